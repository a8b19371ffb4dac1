// Writes a layer of bitmap objects as a layer-stream container file (the
// form LoadLayerImageFile reads for ".qlf"): the layer header chunk, then
// one chunk per bitmap object.
#pragma once

#include <cstdint>

class QonZLayer;

// 0, or the container's status; -1 for a null layer or an element that is
// no bitmap object. The file is replaced only when the whole stream was
// written.
int16_t CBrelWriteLayerFile(const char* path, QonZLayer* layer);
