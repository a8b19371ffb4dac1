// One file into a new layer of drawing objects. The extension after the
// last '.' chooses (without regard to ASCII case):
//   ".qlf", ".baf"  the layer stream of a container
//   ".qtf", ".txt"  one text object;  ".wmf", ".emf"  one GDI object
//   ".BCI"          a calendar layer file, merged into the new layer
//   ".psd", ".pdd"  every image of the file, blend records applied
//   ".trp"          every image of the file, layer records applied
//   anything else   one bitmap object
// Images of layered files come through the host's reader prototype (without
// one, layered files load as one bitmap object). An image whose layer
// information cannot be read is passed over; the file fails only when no
// image loads or a loaded image cannot be read whole.
#pragma once

#include <cstdint>

#include "QonBasicLibs/drawing/QonZLayer.h"

class QonZProgress;
class QonZTccb;

// Blend-mode key of a layered file's blend record (four characters in file
// order) to its table code; 0x1002 for keys the table does not know.
uint32_t BlendKeyCode(const uint8_t key[4]);

// A new layer, or null (nothing it made is left behind). The optimize mode
// goes to every line writer; alpha, the largest size, id and image name to
// the single-object loaders; bytes per pixel and pattern also give the fill
// of layered-file objects. A null factory means CreateLayerObjectByType.
QonZLayer* LoadLayerImageFile(const char* name, uint8_t optimizeMode, uint8_t alpha, int32_t bytesPerPixel,
                              const void* pattern, int32_t patternLength, uint32_t id, const char* tccbName,
                              int32_t maxWidth, int32_t maxHeight, QonZProgress* progress, bool readImage,
                              bool blendRecord, bool smallImage, bool loadToMemory, bool textConversion,
                              QonZLayerFactory factory);

// Alpha 0 on every pixel of the valid rectangle whose B, G, R equal colour.
// Both functions work on 4-byte images only and leave others alone.
void KeyOutColour(QonZTccb* tccb, const uint8_t colour[3]);
// Over target's valid rectangle, alpha = source's byte channel (0, 1, 2;
// any other value byte 3). Nothing changes when an accessor cannot be had.
void CopyChannelToAlpha(QonZTccb* target, QonZTccb* source, int32_t channel);
// Every type-2 text replaced in place by the type-9 text made from it; 0.
int16_t ConvertTextLayers(QonZLayer* layer);
// Asks the image objects for their small images, those of linked files that
// are found first.
void RequestSmallImages(QonZLayer* layer);
void RequestSmallImagesOfLink(QonZLayer* layer, void* descriptor);
