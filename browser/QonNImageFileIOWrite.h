// The image-file writer the tile store and the image elements save general
// image files and JPEG into memory through. As with the reader, a master
// object is registered and cloned, and every opening happens on a clone.
// Encoding is done by a writer of the general format layer; the output is
// 24 bits per pixel except for a Photoshop target whose writer takes 32.
//
// A GIF target with a key colour (block 4 of the layer record) gets the key
// colour where the caller's 32-bit pixels have alpha 0, and pixels that
// happen to have the key colour are moved off it (second byte 0xFE) so
// that they stay opaque. That is done on the adapter's own line; the
// caller's line is never changed.
//
// Statuses: 0; -10005 a refused open, nothing open or a bad argument;
// -10004 a stream format other than exactly "jpg" or "jpeg".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "QonBasicLibs/tiles/QonZImageFileIOWrite.h"

class QonBGIOW;
class QonBGIOWAccess;
class QonBGIOWAccess_JpegNoDLL;
class QonBMDevice;
class QonBMDeviceAccess;
class QonNImageFileFIOMem;
class QonNImageFileIOTaviFIOWrite;

class QonNImageFileIOWrite : public QonZImageFileIOWrite {
public:
  // The grow step of a memory target is width x height / 4 + 1024 bytes,
  // at most this.
  static constexpr int64_t kMaxGrowStep = int64_t(64) << 20;

  QonNImageFileIOWrite(QonBMDeviceAccess* devices, QonBGIOWAccess* writers, uint8_t master);
  ~QonNImageFileIOWrite() override;
  QonNImageFileIOWrite(const QonNImageFileIOWrite&) = delete;
  QonNImageFileIOWrite& operator=(const QonNImageFileIOWrite&) = delete;

  QonZImageFileIOLayerInfo* NewLayerInfo() override;
  void DeleteLayerInfo(QonZImageFileIOLayerInfo* info) override;
  QonZImageFileIOWrite* Clone() override;
  void Delete(QonZImageFileIOWrite* writer) override;
  int16_t Open(const char* name) override;
  // Finishes the file; the writer's final status (a failed save is not 0).
  int16_t Close() override;
  int16_t SetParam(int32_t value) override {
    param_ = value;
    return 0;
  }
  int32_t GetParam() override { return param_; }
  // The record's whole-image size (entry -1) and blocks 1 (a one-byte
  // writer option), 2 (the quality) and 4 (the key colour of a GIF); source
  // lines of 24 or 32 bits per pixel.
  int16_t BeginWrite(QonZImageFileIOLayerInfo* info, int32_t bitsPerPixel) override;
  int16_t WriteLine(const uint8_t* line) override;
  void EndWrite() override;
  int16_t OpenFIO(QonZImageFileFIO* stream, const char* format) override;
  int16_t OpenMemory(const char* format) override;
  // The bytes written into memory (null without a memory target).
  const uint8_t* GetMemoryData() override;
  uint32_t GetMemorySize() override;
  void FreeMemory() override;

  bool IsMaster() const { return master_ != 0; }
  int32_t GetOutputDepth() const { return outDepth_; }
  // 0 other, 1 Photoshop, 2 GIF.
  int32_t GetTargetKind() const { return kind_; }
  // The memory target (null when none).
  const QonNImageFileFIOMem* GetMemoryStream() const { return memory_; }

private:
  void ReleaseWriter();

  uint8_t master_;
  QonBMDeviceAccess* devices_;
  QonBGIOWAccess* writers_;
  std::string path_;
  QonBGIOW* writer_ = nullptr;
  QonBGIOWAccess* writerOwner_ = nullptr;
  QonBMDevice* device_ = nullptr;
  int32_t param_ = 0;
  std::vector<uint8_t> line_;
  int32_t width_ = 0;
  int32_t outDepth_ = 24;
  int32_t srcDepth_ = 32;
  int32_t kind_ = 0;
  uint8_t key_[4] = {0xFE, 0xFF, 0xFF, 0xFF};
  bool hasKey_ = false;
  bool opened_ = false;
  bool begun_ = false;
  QonBGIOWAccess_JpegNoDLL* jpegChooser_ = nullptr;
  QonNImageFileIOTaviFIOWrite* bridge_ = nullptr;
  QonNImageFileFIOMem* memory_ = nullptr;
};
