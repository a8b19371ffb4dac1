// Image reader adapter that the tile-store host keeps as a prototype and
// clones per use; the image-file layers above provide it. Statuses are
// 16-bit, 0 for success.
#pragma once

#include <cstdint>

class QonZImageFileIOLayerInfo;

// A byte stream an adapter can read an image from or write one into instead
// of a file. Seek origins: 0 from the start, 1 from the current position,
// 2 from the end; Seek answers the new position.
class QonZImageFileFIO {
public:
  virtual ~QonZImageFileFIO() = default;
  virtual int16_t Read(void* buffer, int64_t count, int64_t* read) = 0;
  virtual int16_t Write(const void* buffer, int64_t count) = 0;
  virtual int64_t Seek(int64_t offset, int32_t origin) = 0;
  virtual int64_t GetSize() = 0;
  virtual int64_t Tell() = 0;
  virtual void SetGrowStep(int64_t bytes) = 0;
};

class QonZImageFileIORead {
public:
  virtual ~QonZImageFileIORead() = default;
  virtual QonZImageFileIOLayerInfo* NewLayerInfo() = 0;
  virtual void DeleteLayerInfo(QonZImageFileIOLayerInfo* info) = 0;
  // A new reader of the same kind; Delete gives it back.
  virtual QonZImageFileIORead* Clone() = 0;
  virtual void Delete(QonZImageFileIORead* reader) = 0;
  virtual int16_t OpenMemory(const void* data, uint32_t size, const char* format) = 0;
  // Opens an image held in a byte stream the caller keeps until Close; the
  // base reads no streams (-10004).
  virtual int16_t OpenFIO(QonZImageFileFIO* /*stream*/, const char* /*format*/) { return -10004; }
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
