// The engine's whole-file loader: an image file read whole into a new tile
// image of the engine's section, by file kind. Container files of the tile
// store (".qif") load directly through the section; PNG files are decoded
// by libpng into 4-byte pixels (blue, green, red, alpha). Other kinds give
// null. The option is the loader's own and not looked at by these kinds.
#pragma once

#include <cstdint>

class QonZTccb;

// A new tile image holding the whole file, or null; the caller deletes it
// through its section (DeleteSelf).
QonZTccb* LoadImageFileToTccb(const char* path, int32_t option);
