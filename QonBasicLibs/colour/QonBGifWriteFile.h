// The GIF file writer: reduces a true-colour picture to one 256-colour
// global palette, maps it to an index image and writes the indices with
// GIF's LZW, optionally interlaced and with one transparent colour.
#pragma once

#include <cstdint>
#include <vector>

#include "QonBasicLibs/colour/QonBGDecolorImage.h"
#include "QonBasicLibs/colour/QonZDecolor.h"

// Writes fileName from source (read with 4 bytes per pixel; a pixel whose
// fourth byte is not 0 is transparent). transparentBGR, when given, is the
// transparent colour (blue, green, red): the file becomes GIF89a with that
// colour as palette entry 0. notify gets the reduction's phases and phase
// 100 while the index image is read out. Returns 1 when the file was
// written; 0 when the size does not fit GIF's 16-bit fields, the reduction
// failed, or the file could not be written whole, in which case an older
// file of that name stays as it was. The file is written beside its target
// and renamed over it. One write at a time in the process (a lock).
int32_t QonBGifWriteFile(const char* fileName, const QonBGDecolorImage* source, bool interlaced,
                         const uint8_t* transparentBGR, QonZDecolorNotify2 notify);

// The file's bytes for an index image (width x height bytes, row after row)
// and a 256-entry palette: header, colour table, the graphic control
// extension when transparent, the image descriptor, the LZW data and the
// trailer. Used by QonBGifWriteFile; sizes must be 1..65535.
std::vector<uint8_t> QonBGifEncode(const uint8_t* indices, int32_t width, int32_t height,
                                   const QonZPixel32* palette, bool interlaced, bool transparent);
