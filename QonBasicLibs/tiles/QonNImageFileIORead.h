// Image reader adapter that the tile-store host keeps as a prototype and
// clones per use; the image-file layers above provide it. Statuses are
// 16-bit, 0 for success.
#pragma once

#include <cstdint>

class QonZImageFileIOLayerInfo;

class QonNImageFileIORead {
public:
  virtual ~QonNImageFileIORead() = default;
  virtual QonZImageFileIOLayerInfo* NewLayerInfo() = 0;
  virtual void DeleteLayerInfo(QonZImageFileIOLayerInfo* info) = 0;
  // A new reader of the same kind; Delete gives it back.
  virtual QonNImageFileIORead* Clone() = 0;
  virtual void Delete(QonNImageFileIORead* reader) = 0;
  virtual int16_t OpenMemory(const void* data, uint32_t size, const char* format) = 0;
  virtual int16_t Close() = 0;
  virtual int16_t ReadLayerInfo(QonZImageFileIOLayerInfo* info, int32_t index) = 0;
  // Only 32 bits per pixel are accepted.
  virtual int16_t BeginRead(int32_t bitsPerPixel, int32_t image, int32_t layer) = 0;
  // The next line of 32-bit pixels (B, G, R, A), or null.
  virtual const uint8_t* ReadLine() = 0;
  virtual void EndRead() = 0;
  // Opens a file on this clone; the base has no file access (-10004).
  virtual int16_t Open(const char* /*name*/) { return -10004; }
  // The layers of the open file (0 without one).
  virtual int32_t GetLayerCount() { return 0; }
  // The whole-image size of a file without reading its pixels: Open, layer
  // information of layer 0, the size of its first layer, Close. -1 when no
  // layer information can be made.
  virtual int16_t GetImageSize(const char* name, int32_t* width, int32_t* height);
};
