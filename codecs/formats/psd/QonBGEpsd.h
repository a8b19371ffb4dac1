// The Photoshop document encoder of the codec layer (encoder id 12, "psd"):
// gathers 24-bit or 32-bit lines into colour planes and writes the file at
// EndEncode, uncompressed: 24 bits as a plain RGB document, 32 bits as one
// transparent layer "LAYER-1" plus the merged image over white.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "codecs/formats/codec/QonBGCodecBase.h"
#include "codecs/formats/codec/QonBGFio.h"

// A plane could not be allocated.
constexpr int32_t QON_BG_NO_MEMORY = 1014;

class QonBGEpsd : public QonBGEncodeBase {
public:
  explicit QonBGEpsd(const char* path);
  ~QonBGEpsd() override;

  int32_t Open(int32_t mode) override;
  int32_t Close() override;
  bool IsOpen() override { return open_; }
  int32_t SetImageInfo(int32_t width, int32_t height, int32_t bits, int32_t image) override;
  int32_t GetImageInfo(int32_t* width, int32_t* height, int32_t* rowBytes, int32_t* bits, int32_t* compression,
                       int32_t image, int32_t resolution) override;
  int32_t SetProperty(uint32_t id, const void* value, int32_t item, int32_t image, int32_t resolution) override;
  int32_t GetProperty(uint32_t id, void* out, int32_t item, int32_t image, int32_t resolution) override;
  int32_t WriteLine(const uint8_t* line) override;
  int32_t GetLineBytes() override { return rowBytes_; }
  int32_t BeginEncode(int32_t reserved) override;
  int32_t EndEncode() override;
  bool IsEncoding() override { return encoding_; }
  int32_t GetLinePosition() override { return row_; }
  bool UsesStream() override { return false; }
  bool Capability27() override { return false; }
  bool FoundByExtension() override { return true; }

  virtual void DoClose();
  virtual void ResetEncode();

private:
  void FreePlanes();
  // Writes the whole document; false when a write fell short.
  bool WriteDocument();

  std::string path_;
  std::unique_ptr<QonBGFio> file_;
  bool encoding_ = false;
  bool open_ = false;
  bool writeFailed_ = false;
  int32_t width_ = 0;
  int32_t height_ = 0;
  int32_t rowBytes_ = 0;
  int32_t bits_ = 0;
  int32_t row_ = 0;
  std::unique_ptr<uint8_t[]> planes_[4];  // red, green, blue, alpha
};
