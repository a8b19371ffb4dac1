// The resize and depth nodes of the thumbnail chain.
//
// QonNFltZoom resizes its upstream to a target size with the resampling
// zoom filter, pulling upstream lines only as the filter needs them; asked
// for 48 or 64 bits it widens 8-bit samples to 16-bit containers holding
// 12-bit linear values (gamma 1.8). QonNFlt16to8 turns such linear lines
// back into 8-bit gamma-encoded lines, optionally adding an opaque fourth
// byte.
#pragma once

#include <cstdint>

#include "QonBasicLibs/colour/GammaDecodeTable.h"
#include "QonBasicLibs/core/QonZBuffer.h"
#include "browser/QonNFilter.h"
#include "imaging/filters/GammaEncodeTable.h"
#include "imaging/filters/QonFZoom.h"

// The parameter block of QonNFltZoom::SetParams.
struct QonNFltZoomParams {
  int32_t width;
  int32_t height;
  int32_t bitsPerPixel;
  int32_t smooth;
};

// The parameter block of QonNFlt16to8::SetParams.
struct QonNFlt16to8Params {
  double gamma[3];
  uint8_t gain[3];
};

// An input depth the zoom cannot take.
constexpr int16_t kQonNZoomBadDepth = 0x1001;

class QonNFltZoom : public QonNFilter {
public:
  QonNFltZoom();
  ~QonNFltZoom() override;

  // The own info block (as many bytes as the upstream's GetInfoSize);
  // 0xFFFF without buffer, info block or upstream.
  int16_t GetInfo(plat::BitmapInfo* out) override;
  uint8_t* ReadLines(int32_t count, int32_t* got, uint8_t* buffer) override;
  // Restarts the zoom filter: 0 and the line counter at 0, else 0xFFFF.
  int16_t Rewind() override;
  int64_t GetImageBytes() override;
  int32_t GetLineOrder() override { return 1; }
  int32_t GetHeight() override { return out_.height; }
  int32_t GetWidth() override { return out_.width; }
  int32_t GetStride() override { return out_.bytesPerLine; }
  // 0; 0x1001 for an input of other than 8, 24 or 32 bits; 0xFFFF when the
  // zoom filter or the upstream's info block is not usable.
  int16_t Prepare() override;
  int16_t Release() override;
  // A QonNFltZoomParams block: SetTargetFlags (width, height, bits, smooth, 0).
  int16_t SetParams(const void* block) override;
  int32_t SkipLines(int32_t n) override;

  // Starts the zoom filter for the target: 0, or -1 for a refused depth or
  // size, before Prepare, or when the filter does not start. bits -1 keeps
  // the input depth; otherwise the input's own or 48 or 64. Modes select the
  // resampling kind: 0 -> 10, 1 -> 2, 2 -> 4, 3 -> 16 (the halving chain).
  virtual int16_t SetTarget(int32_t width, int32_t height, int32_t bits, int32_t mode);
  // Mode 2 when fine, else 1 when smooth, else 0; then SetTarget.
  virtual int16_t SetTargetFlags(int32_t width, int32_t height, int32_t bits, int32_t smooth, int32_t fine);

  int32_t GetMode() const { return mode_; }
  bool IsStarted() const { return started_ != 0; }
  bool IsPrepared() const { return prepared_ != 0; }
  bool IsSameSize() const { return sameSize_ != 0; }
  // What the zoom filter was given, for inspection.
  const AreaParam& GetZoomParams() const { return params_; }
  const QonFZoom& GetZoom() const { return zoom_; }
  const GammaDecodeTable& GetDecodeTable() const { return decode_; }
  // The widening step of 48- and 64-bit output, in place on lines of the
  // output's width and stride: each of the first three 16-bit samples v of
  // a pixel becomes decode entry min(v >> 4, 255); a fourth is kept.
  void WidenLines(uint8_t* buffer, int32_t lines) const;

private:
  static int16_t SupplyLine(void* context, void* buffer);
  static int16_t RewindUpstream(void* context);

  QonFZoom zoom_;
  FilterRunDescription description_{};
  AreaParam params_{};
  uint8_t prepared_ = 0;
  uint8_t started_ = 0;
  QonZBuffer<uint8_t> info_;
  int32_t sameSize_ = 0;
  GammaDecodeTable decode_;
  int32_t mode_ = 0;
  QonZBuffer<uint8_t> scratch_;
};

class QonNFlt16to8 : public QonNFilter {
public:
  QonNFlt16to8();
  ~QonNFlt16to8() override;

  // Copies the 40-byte info block; 0xFFFF without one.
  int16_t GetInfo(plat::BitmapInfo* out) override;
  uint8_t* ReadLines(int32_t count, int32_t* got, uint8_t* buffer) override;
  int64_t GetImageBytes() override;
  int32_t GetStride() override { return out_.bytesPerLine; }
  // Frees the info block; 0.
  int16_t Release() override;
  // "QonNFlt16to8"; 0.
  int16_t GetClassName(char* out) override;
  // A QonNFlt16to8Params block (null: nothing changes); 0.
  int16_t SetParams(const void* block) override;

  // 0; the base Prepare's status; 0xFFFF for an input of other than 16, 48
  // or 64 bits or without an info block.
  int16_t Prepare16to8(int32_t addAlpha);
  void SetGamma(double gamma0, double gamma1, double gamma2, uint8_t gain0, uint8_t gain1, uint8_t gain2);
  // SetGamma with n / 10 for every channel and gains 255; 0.
  int16_t SetGammaTenths(int32_t tenths);

  bool IsDefaultConversion() const { return defaultConversion_ != 0; }
  const GammaEncodeTable& GetEncodeTable() const { return encode_; }

private:
  QonZBuffer<uint8_t> info_;
  GammaEncodeTable encode_;
  int32_t addAlpha_ = 0;
  int32_t defaultConversion_ = 1;
  double gammas_[3] = {1.8, 1.8, 1.8};
  uint8_t gains_[3] = {255, 255, 255};
};
