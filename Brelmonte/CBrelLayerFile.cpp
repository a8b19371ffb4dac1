// Layer-stream container files of bitmap objects.
#include "Brelmonte/CBrelLayerFile.h"

#include <cstring>

#include "QonBasicLibs/core/QonZFileFormat.h"
#include "QonBasicLibs/drawing/QonZBSBitmap.h"
#include "QonBasicLibs/drawing/QonZLayer.h"

namespace {
constexpr int32_t kBitmapChunk = 2;

// Stores the lowest byte first whatever the machine's byte order: -2 becomes FE FF FF FF.
void PutI32(uint8_t* p, int32_t v) {
  const uint32_t u = uint32_t(v);
  p[0] = uint8_t(u);
  p[1] = uint8_t(u >> 8);
  p[2] = uint8_t(u >> 16);
  p[3] = uint8_t(u >> 24);
}
}  // namespace

int16_t CBrelWriteLayerFile(const char* path, QonZLayer* layer) {
  if (!path || !layer) return -1;
  // Checks each element before the file is created, so a refused layer touches nothing on disk.
  // The static_cast in the writing loop relies on this check.
  for (int32_t i = 0; i < layer->GetCount(); ++i) {
    QonZBSBase* e = layer->GetElement(i);
    if (!e || e->GetObjectType() != QonZBSBitmap::kType) return -1;
  }
  QonZFileFormat file;
  int16_t st = file.CreateFile(path);
  if (st != 0) return st;
  // Version 1, no name, the last element current, value, render mode and
  // the element count.
  uint8_t header[QonZLayer::kHeaderSize] = {};
  // Seven fields of four bytes fill offsets 0 to 27; any header bytes after them stay zero.
  const int32_t fields[7] = {1, 0, 0, -2, layer->GetLayerValue(), layer->GetRenderMode(), layer->GetCount()};
  for (int32_t k = 0; k < 7; ++k) PutI32(header + 4 * k, fields[k]);
  // Each step runs only if the one before returned 0, and st keeps the first failure, which also
  // skips the bitmap loop. A layer of three bitmaps gives four chunks.
  if ((st = file.BeginChunk(QonZLayer::kChunkHeader, 0)) == 0 && (st = file.WriteData(header, sizeof header)) == 0)
    st = file.EndChunk();
  for (int32_t i = 0; st == 0 && i < layer->GetCount(); ++i) {
    auto* b = static_cast<QonZBSBitmap*>(layer->GetElement(i));
    if ((st = file.BeginChunk(kBitmapChunk, 0)) != 0) break;
    if ((st = b->WriteTo(&file, 0, 0, 0, 0, false)) != 0) break;
    st = file.EndChunk();
  }
  if (st != 0) {
    file.Abandon();
    return st;
  }
  return file.CloseFile();
}
