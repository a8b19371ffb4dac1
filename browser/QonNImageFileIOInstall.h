// Installs the makers of the image-file reader and writer adapters in the
// engine start-up, which then registers one master of each in the tile
// store's host. Called once by the program's start-up before the engine
// starts.
#pragma once

void QonNInstallImageFileAdapters();
