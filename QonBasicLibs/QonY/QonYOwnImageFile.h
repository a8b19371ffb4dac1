// The program's own container and tiled-image file extensions.
#pragma once

// True when the text, after one leading "." is skipped, is one of "baf",
// "qlf", "qtf", "qbf", "qif", "bci", "blf", "bhf", "qhf", "qmf" (any case).
bool IsOwnImageFileExtension(const char* extension);
