// The FlashPix decoder of the codec layer (format id 10): every resolution
// level of the file as 32-bit blue-green-red-alpha rows with bit-field
// masks; the full size is read line by line, any other level rendered whole
// when decoding begins. All library calls go through the locked wrappers.
#pragma once

#include <cstdint>
#include <vector>

#include "codecs/formats/codec/QonBGCodecBase.h"
#include "codecs/formats/fpx/QonBFpxLibrary.h"

// Level tables: level 0 the full size, each next level the one before halved.
struct QonBFpxLevels {
  std::vector<int32_t> widths, heights;
  // False when the tables cannot be made.
  bool Build(int32_t width, int32_t height, int32_t count);
  void Clear();
  int32_t Count() const { return static_cast<int32_t>(widths.size()); }
};

// The level count a resolution record gives: at least 1, at most 32 (a
// 32-bit side halves to 0 long before).
int32_t QonBFpxLevelCountOf(int16_t recordCount);

class QonBGDfpx : public QonBGDecodeBase {
public:
  explicit QonBGDfpx(const char* path);
  ~QonBGDfpx() override;

  int32_t Open() override;
  int32_t Close() override;
  bool CheckSignature() override;
  int32_t GetImageInfo(int32_t* width, int32_t* height, int32_t* rowBytes, int32_t* bits, int32_t* compression,
                       int32_t image, int32_t resolution) override;
  int32_t GetProperty(uint32_t id, void* out, int32_t item, int32_t image, int32_t resolution) override;
  int32_t BeginDecode(int32_t image, int32_t resolution) override;
  int32_t EndDecode() override;
  int32_t ReadLine(uint8_t* out) override;
  int32_t GetLinePosition() override { return open_ && decoding_ ? line_ : 0; }
  int32_t SetLinePosition(int32_t line) override;
  int32_t DoOpen() override;
  void DoClose() override;
  int32_t ResetDecode() override;
  int32_t GetResolutionCount(int32_t image) override;
  bool UsesStream() override { return false; }
  bool UsesMemoryImage() override { return false; }

  bool IsDirect() const { return direct_; }

private:
  // Width, height and level index of a resolution; 1002 when there is none.
  int32_t LookUp(int32_t resolution, int32_t* width, int32_t* height, int32_t* index) const;

  char* path_ = nullptr;
  int32_t fullWidth_ = 0, fullHeight_ = 0;
  QonBFpxImage image_ = nullptr;
  QonBFpxWorld world_ = nullptr;
  int32_t defaultLevel_ = 0;
  QonBFpxLevels levels_;
  uint8_t* rendering_ = nullptr;
  bool direct_ = false;
  int32_t decodeWidth_ = 0, decodeHeight_ = 0;
  int32_t fullSizeLevels_ = 0;
};
