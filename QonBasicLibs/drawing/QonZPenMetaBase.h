// A pen that keeps a 16-bit height field beside its 32-bit target: each
// stamp merges a round brush profile into the heights and shades the rows
// whose heights changed. This class shades in plain grey; the metal and
// lens pens replace the shading.
#pragma once

#include <cstdint>
#include <vector>

#include "QonBasicLibs/drawing/QonZDIB.h"
#include "QonBasicLibs/drawing/QonZPenBase.h"

// Height parameters: full scale K, cap height A, base height B, outer ratio.
struct PenHeightParam {
  int32_t fullScale = 65536;
  int32_t capHeight = 2048;
  int32_t baseHeight = 4096;
  int32_t outerRatio = 3;
};

class QonZPenMetaBase : public QonZPenBase {
public:
  // Longest height line a stamp works with, and so the largest profile.
  static constexpr int32_t kLineSamples = 780;
  static constexpr int32_t kMaxProfile = kLineSamples - 4;

  QonZPenMetaBase() = default;
  ~QonZPenMetaBase() override;

  int16_t Reset() override;
  int16_t SetDrawTarget(uint32_t* pixels, int32_t width, int32_t height) override;
  int16_t DrawAt(int32_t x, int32_t y, QonZRect* changed) override;
  int16_t Terminate() override;

  virtual void CombineHeightLine(uint16_t* heights, const uint16_t* profile, int32_t count);
  virtual void ShadeLine(int32_t x0, int32_t y, const uint16_t* above, const uint16_t* line, const uint16_t* below,
                         int32_t count, uint32_t* pixels);
  virtual void MakeBrushProfile();
  virtual bool AllocateProfile(int32_t size);
  virtual void FreeProfile();
  virtual bool AllocateHeightBuffer(int32_t width, int32_t height);
  virtual void FreeHeightBuffer();
  virtual int16_t SetPenSize(int32_t size);
  virtual int32_t GetPenSize() const { return penSize_; }
  virtual int16_t SetOuterSize(int32_t total);
  virtual int32_t GetProfileSize() const { return profileSize_; }
  virtual int16_t SetHeightParam(const PenHeightParam* param);
  virtual const PenHeightParam* GetHeightParam() const { return active_; }
  virtual int16_t ClearHeights(int32_t value);
  virtual int16_t SetupHeightBuffer(int32_t mode, uint16_t* buffer);
  virtual uint16_t* GetHeightBuffer() const { return heights_; }
  static int64_t HeightBufferSize(int32_t width, int32_t height, int32_t mode);
  virtual int16_t Redraw(const QonZRect* rect, QonZRect* changed);

  const uint16_t* GetProfile() const { return profile_; }
  int32_t shadingMode = 0;  // 0 replace, 1 blend by coverage, 2 replace and keep the coverage in alpha

protected:
  PenHeightParam defaults_;
  PenHeightParam callerParam_;
  void* targetHeader_ = nullptr;
  QonZDIB targetBitmap_;
  int32_t heightWidth_ = 0;
  int32_t heightHeight_ = 0;
  int32_t storageMode_ = 0;
  uint16_t* heights_ = nullptr;
  uint16_t* ownHeights_ = nullptr;
  int32_t penSize_ = 0;
  int32_t profileSize_ = 0;
  uint16_t* profile_ = nullptr;
  const PenHeightParam* active_ = &defaults_;

private:
  int32_t ReadSample(int32_t x, int32_t y) const;
  void ReadLine(uint16_t* line, int32_t x0, int32_t y, int32_t count) const;
  void RebuildLine(uint16_t* line, const uint16_t* above, const uint16_t* below, int32_t x0, int32_t y,
                   int32_t count) const;
  void WriteLine(const uint16_t* samples, int32_t x0, int32_t y, int32_t count);
  void ShadeRow(int32_t row, int32_t x0, int32_t count);
  uint16_t* Line(int32_t row) { return lines_.data() + int64_t((row % 8 + 8) % 8) * lineStride_; }
  bool PrepareLines(int32_t count);
  // Reads the five lines around the first row, rebuilding as they come.
  void ReadFirstLines(const QonZRect& q, int32_t count);

  std::vector<uint16_t> lines_;
  int32_t lineStride_ = 0;
};
