// The PhotoCD decoder of the codec layer (format id 15): one 24-bit row per
// library call, the 90-degree part of the rotation ignored. Without the
// PhotoCD library (none is shipped) Open answers 1003 and CheckSignature
// false.
#pragma once

#include <cstdint>

#include "codecs/formats/codec/QonBGCodecBase.h"
#include "codecs/formats/pcd/QonBPcdLibrary.h"

class QonBGDpcd : public QonBGDecodeBase {
public:
  explicit QonBGDpcd(const char* path);
  ~QonBGDpcd() override;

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

  int32_t GetDefaultLevel() const { return defaultLevel_; }

private:
  int32_t LookUp(int32_t resolution, int32_t* index) const;

  char* path_ = nullptr;
  bool loaded_ = false;
  QonBPcdFile* file_ = nullptr;
  int32_t levelWidth_[QON_PCD_LEVELS] = {};
  int32_t levelHeight_[QON_PCD_LEVELS] = {};
  int32_t levelNumber_[QON_PCD_LEVELS] = {};
  int32_t levelCount_ = 0, defaultLevel_ = 0;
  uint32_t rotation_ = 0;
  uint8_t* information_ = nullptr;
  int32_t decodeWidth_ = 0, decodeHeight_ = 0;
};
