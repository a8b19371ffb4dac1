// Image writer adapter that the tile-store host keeps as a prototype and
// clones per use; the image-file layers above provide it. Statuses are
// 16-bit, 0 for success.
#pragma once

#include <cstdint>

class QonZImageFileFIO;
class QonZImageFileIOLayerInfo;

class QonZImageFileIOWrite {
public:
  virtual ~QonZImageFileIOWrite() = default;
  virtual QonZImageFileIOLayerInfo* NewLayerInfo() = 0;
  virtual void DeleteLayerInfo(QonZImageFileIOLayerInfo* info) = 0;
  virtual QonZImageFileIOWrite* Clone() = 0;
  virtual void Delete(QonZImageFileIOWrite* writer) = 0;
  virtual int16_t OpenMemory(const char* format) = 0;
  virtual int16_t Close() = 0;
  virtual int16_t BeginWrite(QonZImageFileIOLayerInfo* info, int32_t bitsPerPixel) = 0;
  virtual int16_t WriteLine(const uint8_t* line) = 0;
  virtual void EndWrite() = 0;
  virtual const uint8_t* GetMemoryData() = 0;
  virtual uint32_t GetMemorySize() = 0;
  virtual void FreeMemory() = 0;
  // Opens a target file on this clone; the base has no file access (-10005).
  virtual int16_t Open(const char* /*name*/) { return -10005; }
  // Writes into a byte stream the caller keeps until Close; the base writes
  // no streams (-10005).
  virtual int16_t OpenFIO(QonZImageFileFIO* /*stream*/, const char* /*format*/) { return -10005; }
  // A value kept for the caller; the base keeps none.
  virtual int16_t SetParam(int32_t /*value*/) { return 0; }
  virtual int32_t GetParam() { return 0; }
};
