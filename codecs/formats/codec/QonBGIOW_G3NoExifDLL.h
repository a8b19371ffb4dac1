// Writers of the general image layer that hand every line to a codec-layer
// encoder. QonBGIOWEncoderWriter holds what they share: the format row
// (texts, accepted depths, encoder id) chosen by SetFormatIndex, quality and
// progressive options, properties and line transfer. QonBGIOW_G3NoExifDLL
// writes through the encoder front end (TIFF, PNG, Q0, RGB, PSD, and JPEG by
// id). Every failure answers -1; the encoders' own statuses are not passed
// on.
#pragma once

#include <cstdint>

#include "codecs/formats/access/QonBGIOR.h"
#include "codecs/formats/access/QonBGIOW.h"
#include "codecs/formats/codec/QonBGEncodeNoExifDLL.h"

// Writer option codes.
constexpr uint32_t QON_OPT_QUALITY = 0x73000005;      // 32-bit value
constexpr uint32_t QON_OPT_PROGRESSIVE = 0x73000006;  // one byte
constexpr uint32_t QON_OPT_0A = 0x7300000a;

class QonBGIOWEncoderWriter : public QonBGIOW {
public:
  struct FormatRow {
    const char* extension;
    const char* filterText;
    uint32_t depths;  // value of property 0x73000004
    uint32_t encoderId;
  };

  void SetFormatIndex(int32_t index) { formatIndex_ = index; }
  int32_t GetFormatIndex() const { return formatIndex_; }
  int16_t GetQuality() const { return quality_; }
  bool GetProgressive() const { return progressive_ != 0; }

  uint32_t GetVersion() override { return QON_BDLL_BUILTIN_VERSION; }
  int16_t GetClassName(char* out) override;
  int32_t GetPropertyCount() override { return 1; }
  int16_t GetPropertyByIndex(int32_t index, QonBTypedValue* out) override;
  int16_t GetProperty(uint32_t code, QonBTypedValue* out) override;
  // Every line through the encoder; the first failure answers -1 and leaves
  // written untouched.
  int16_t WriteLines(int32_t count, int32_t* written, const uint8_t* buffer) override;
  int16_t SetBitmapInfo(const plat::BitmapInfo* info, uint32_t size) override;
  int16_t SetImageCount(int32_t n) override { return n == 1 ? 0 : -1; }
  int32_t GetImageCount() override { return 1; }
  int16_t ReservedW13(uint32_t) override { return -1; }
  int16_t BeginImage(int32_t index) override { return index == 0 ? 0 : -1; }
  void Option18(uint32_t*) override {}
  int16_t EndImage() override { return 0; }
  // Index 0, 1, 2: SetOption of 0x73000005, 0x73000006, 0x7300000a; 0 for
  // every index.
  int16_t SetOptionByIndex(int32_t index, const QonBTypedValue* value) override;
  int16_t SetOption(uint32_t code, const QonBTypedValue* value) override;

protected:
  // The row of the format index, or null outside the table.
  virtual const FormatRow* GetFormatRow() const = 0;
  // The encoder's line and bitmap-information calls; -1 without one.
  virtual int32_t EncoderWriteLine(const uint8_t* line) = 0;
  virtual int32_t EncoderSetBitmapInfo(const plat::BitmapInfo* info, uint32_t size, int32_t image) = 0;
  // The JPEG rows take the progressive flag and the quality.
  bool IsJpegRow() const { return formatIndex_ == 0 || formatIndex_ == 1; }
  void RememberPath(const QonBSplitPath* path) {
    if (path) lastPath_.CopySplitPath(*path);
  }

  int32_t width_ = 0;
  int32_t height_ = 0;
  int32_t rowBytes_ = 0;
  int16_t quality_ = 75;
  uint8_t progressive_ = 0;
  int32_t imageIndex_ = 0;
  int32_t formatIndex_ = -1;
  QonBSplitPath lastPath_;
};

class QonBGIOW_G3NoExifDLL : public QonBGIOWEncoderWriter {
public:
  QonBGIOW_G3NoExifDLL() = default;
  ~QonBGIOW_G3NoExifDLL() override;

  int16_t OpenOnStream(QonBMWrite* stream) override;
  // With a path the front end creates the file; without one the writer's
  // stream is required.
  int16_t Create(const QonBSplitPath* path, const uint8_t* data, int32_t size) override;
  int16_t Close() override;
  int16_t BeginWrite() override;
  int16_t EndWrite() override;

  QonBGEncodeNoExifDLL* GetFrontEnd() { return frontEnd_; }

protected:
  const FormatRow* GetFormatRow() const override;
  int32_t EncoderWriteLine(const uint8_t* line) override;
  int32_t EncoderSetBitmapInfo(const plat::BitmapInfo* info, uint32_t size, int32_t image) override;

private:
  // A fresh front end and the row's encoder id; false outside the table.
  bool Renew(uint32_t* id);

  QonBGEncodeNoExifDLL* frontEnd_ = nullptr;
  QonBWriteBGFio* adapter_ = nullptr;
};
