// What the Q0 and RGB codecs share: a pixel file of raw 24-bit rows (red,
// green, blue, top row first, no padding) beside a small text side file
// that gives the size. The decoder maps both files by name; the encoder
// creates both by name. The formats differ in their extensions, the side
// text and its parse, and in whether a closed decoder keeps its names.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "codecs/formats/codec/QonBGCodecBase.h"

struct QonBGSideFileKind {
  const char* pixelExtension;  // "q0": the extension length decides the name rule
  const char* sideExtension;
  const char* decoderFilter;
  const char* encoderFilter;
  bool sideStartsWithWord;  // the numbers follow a first word
  int32_t numbersNeeded;    // at least this many numbers in the side text
  bool namesSurviveClose;   // a closed decoder can be opened again
  std::string (*sideText)(int32_t width, int32_t height);
};

// The pixel and side names for a name ending in a dot and an extension as
// long as the kind's pixel extension, with at least two characters before
// the dot; false (both empty) for any other name.
bool QonBGDeriveSideNames(const QonBGSideFileKind& kind, const char* name, std::string* pixelName,
                          std::string* sideName);

// Parses a side text: width, height and up to two more values. 0, or 1011
// when too few numbers are found, a size is below 1 or a row of width x 3
// bytes does not fit 32 bits.
int32_t QonBGParseSideText(const QonBGSideFileKind& kind, const char* text, int32_t size, int32_t values[4]);

class QonBGDsideFile : public QonBGDecodeBase {
public:
  QonBGDsideFile(const QonBGSideFileKind& kind, const char* name);
  ~QonBGDsideFile() override;

  // 1010 when the decoder has no file names.
  int32_t Open() override;
  int32_t Close() override;
  bool CheckSignature() override { return false; }
  int32_t GetImageInfo(int32_t* width, int32_t* height, int32_t* rowBytes, int32_t* bits, int32_t* compression,
                       int32_t image, int32_t resolution) override;
  int32_t GetProperty(uint32_t id, void* out, int32_t item, int32_t image, int32_t resolution) override;
  int32_t BeginDecode(int32_t image, int32_t resolution) override;
  int32_t EndDecode() override;
  // 1013 at the height; 1011 for a short row, which does not advance.
  int32_t ReadLine(uint8_t* out) override;
  int32_t GetLinePosition() override { return open_ && decoding_ ? line_ : 0; }
  // 1002 outside 0 .. height.
  int32_t SetLinePosition(int32_t line) override;
  int32_t DoOpen() override;
  void DoClose() override;
  bool UsesStream() override { return false; }
  bool UsesMemoryImage() override { return false; }

  const std::string& PixelName() const { return pixelName_; }
  const std::string& SideName() const { return sideName_; }
  // The third and fourth values of the side file (kept, not used).
  int32_t Extra(int32_t i) const { return extra_[i & 1]; }

private:
  void CloseStreams();

  const QonBGSideFileKind& kind_;
  std::string pixelName_, sideName_;
  std::unique_ptr<QonBGFioMemMap> pixel_, side_;
  int32_t width_ = 0, height_ = 0;
  int32_t extra_[2] = {0, 0};
  std::vector<uint8_t> lineBuffer_;
};

class QonBGEsideFile : public QonBGEncodeBase {
public:
  // With both names given they are used as they stand; with only the name
  // the two are derived from it.
  QonBGEsideFile(const QonBGSideFileKind& kind, const char* name, const char* sideName);
  ~QonBGEsideFile() override;

  int32_t Open(int32_t mode) override;
  int32_t Close() override;
  bool IsOpen() override { return open_; }
  int32_t SetImageInfo(int32_t width, int32_t height, int32_t bits, int32_t image) override;
  int32_t GetImageInfo(int32_t* width, int32_t* height, int32_t* rowBytes, int32_t* bits, int32_t* compression,
                       int32_t image, int32_t resolution) override;
  int32_t SetProperty(uint32_t id, const void* value, int32_t item, int32_t image, int32_t resolution) override;
  int32_t GetProperty(uint32_t id, void* out, int32_t item, int32_t image, int32_t resolution) override;
  // Takes a row of blue, green, red pixels.
  int32_t WriteLine(const uint8_t* line) override;
  int32_t GetLineBytes() override { return rowBytes_; }
  // Writes the side file.
  int32_t BeginEncode(int32_t reserved) override;
  int32_t EndEncode() override;
  bool IsEncoding() override { return writing_; }
  int32_t GetLinePosition() override { return line_; }
  bool UsesStream() override { return false; }

  void ResetEncode();
  void ResetWrite();

private:
  const QonBGSideFileKind& kind_;
  std::string pixelName_, sideName_;
  std::unique_ptr<QonBGFio> pixel_, side_;
  bool writing_ = false;
  bool open_ = false;
  int32_t width_ = 0, height_ = 0, rowBytes_ = 0, bits_ = 0;
  int32_t line_ = 0;
  std::vector<uint8_t> lineBuffer_;
};
