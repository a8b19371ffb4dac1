// The image-file reader the tile store and the image elements load general
// image files and JPEG in memory through. One object made with the master
// flag is registered and only cloned (and asked for layer records); every
// opening happens on a clone, which belongs to the thread that made it.
// Decoding is done by a 24/32-bit reader of the general format layer; lines
// come out as 32-bit pixels (blue, green, red, alpha).
//
// Statuses: 0; -10004 a refused or failed open; -10005 nothing open, a bad
// argument or a format other than exactly "jpg" or "jpeg" for a stream.
#pragma once

#include <cstdint>
#include <vector>

#include "QonBasicLibs/QonY/QonZImageFileIOLayerInfo.h"
#include "QonBasicLibs/tiles/QonZImageFileIORead.h"

class QonBGIOR24;
class QonBGIORAccess;
class QonBGIORAccess_JpegNoDLL;
class QonBMDeviceAccess;
class QonNImageFileIOTaviFIORead;

// The layer record both adapters hand out.
class QonNImageFileIOLayerInfo : public QonZImageFileIOLayerInfo {
public:
  ~QonNImageFileIOLayerInfo() override = default;
};

class QonNImageFileIORead : public QonZImageFileIORead {
public:
  QonNImageFileIORead(QonBMDeviceAccess* devices, QonBGIORAccess* readers, uint8_t master);
  ~QonNImageFileIORead() override;
  QonNImageFileIORead(const QonNImageFileIORead&) = delete;
  QonNImageFileIORead& operator=(const QonNImageFileIORead&) = delete;

  QonZImageFileIOLayerInfo* NewLayerInfo() override;
  void DeleteLayerInfo(QonZImageFileIOLayerInfo* info) override;
  // A clone with the same choosers and no master flag (null without memory).
  QonZImageFileIORead* Clone() override;
  void Delete(QonZImageFileIORead* reader) override;
  int16_t Open(const char* name) override;
  int16_t Close() override;
  int32_t GetLayerCount() override;
  // The record's whole-image size (index -1), its layer position, its flag
  // (bit 2 of the reader's option 0x73000009) and one entry per size the
  // reader can decode the layer at (a JPEG offers its reduced scales).
  int16_t ReadLayerInfo(QonZImageFileIOLayerInfo* info, int32_t layer) override;
  // 32 bits only; sizeIndex -1 is the full size.
  int16_t BeginRead(int32_t bitsPerPixel, int32_t layer, int32_t sizeIndex) override;
  // The next line, or null after the last one or without a reading.
  const uint8_t* ReadLine() override;
  void EndRead() override;
  // A ".bmp" or ".tif" file from its headers alone; other files are opened.
  int16_t GetImageSize(const char* name, int32_t* width, int32_t* height) override;
  // A JPEG from a byte stream (format exactly "jpg" or "jpeg"), the caller
  // keeping it alive until Close.
  int16_t OpenFIO(QonZImageFileFIO* stream, const char* format) override;
  // A JPEG from memory kept alive by the caller until Close.
  int16_t OpenMemory(const void* data, uint32_t size, const char* format) override;

  bool IsMaster() const { return master_ != 0; }
  // The decoder of the open file (null when none).
  QonBGIOR24* GetReader() const { return reader_; }

private:
  int16_t SelectLayer(int32_t layer);
  void ClearLayerOptionBit(QonZImageFileIOLayerInfo* info);
  void DropReader();

  uint8_t master_;
  QonBMDeviceAccess* devices_;
  QonBGIORAccess* readers_;
  QonBGIOR24* reader_ = nullptr;
  std::vector<uint8_t> line_;
  int32_t linesLeft_ = 0;
  QonBGIORAccess_JpegNoDLL* jpegChooser_ = nullptr;
  QonNImageFileIOTaviFIORead* bridge_ = nullptr;
  QonZImageFileFIO* memory_ = nullptr;
};
