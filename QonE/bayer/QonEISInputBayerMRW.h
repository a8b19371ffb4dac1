// The Bayer input of Minolta MRW files. The Minolta maker-note metadata
// parses the container; the raw lines start 8 bytes after the MRM block's
// length (past the block's own tag and length) and are 16-bit words when
// the file is long enough for them, else big-endian 12-bit pairs. The
// layout code is 2 (G B / R G) for the "DiMAGE A200" and 0 (R G / G B)
// for the others.
#pragma once

#include <cstdint>
#include <vector>

#include "QonE/bayer/QonEISInputBayerBase.h"

class QonEISInputBayerMRW : public QonEISInputBayerBase {
public:
  static constexpr int32_t kClassId = 404;

  QonEISInputBayerMRW();
  ~QonEISInputBayerMRW() override;

  int32_t GetClassId() override { return kClassId; }
  int32_t GetBayerPattern() override { return cameraCode_ == 100 ? 2 : 0; }
  QonEImageServerInput* CreateNew() override { return new QonEISInputBayerMRW(); }

  int16_t ReadHeader(QonZStorage* storage, int32_t pixelFormat, int32_t* outFormat, QonZRect* outRect,
                     uint16_t outMinima[4], uint16_t outMaxima[4], QonEImageInfo* info) override;
  int16_t ReadFormatLine(QonZStorage* storage, void* buffer, int32_t pixelFormat, const QonZRect* imageRect,
                         const QonZRect* currentRect, const uint16_t minima[4], const uint16_t maxima[4],
                         int32_t row) override;
  int16_t CloseFormat() override { return FreeNothing(); }

  int32_t GetSampleWidth() const { return sampleWidth_; }
  int64_t GetDataOffset() const { return dataOffset_; }
  int32_t GetCameraCode() const { return cameraCode_; }

  // The white balance of the WBG block: scales s and signed coefficients m
  // give c_k = m_k / (64 << s_k); the "DiMAGE A200" (code 100) reads red
  // c2 / c3, blue c1 / c0, gain (c3 + c0) / 2, the others red c0 / c1, blue
  // c3 / c2, gain (c2 + c1) / 2. All 1.0 for a zero divisor.
  static void BlockBalance(int32_t cameraCode, const uint8_t scales[4], const int16_t m[4], double* red,
                           double* blue, double* gain);

  // The white balance of the camera settings' words R, G and B: brightness
  // G / 256, red and blue R and B over G; false for G = 0.
  static bool SettingsBalance(double r, double g, double b, double* bright, double* red, double* blue);

private:
  int32_t sampleWidth_ = 0;
  int64_t dataOffset_ = 0;
  uint8_t bigEndian_ = 0;
  std::vector<uint8_t> line_;
  int32_t cameraCode_ = -1;
};
