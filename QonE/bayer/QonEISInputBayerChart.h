// Generated sources for testing the develop chain on known colours.
//
// QonEISGenerate is a node without a source that computes its lines as they
// are read (16-bit RGB, format 48, stored blue, green, red; black levels 0).
// QonEISGenerateColorBar draws a chart of rectangular patches on a uniform
// background from colours given in CIE XYZ: the 24 colours of the usual
// colour checker by default, each patch flat or swept in lightness or
// saturation in RGB, L*u*v* or L*a*b*.
#pragma once

#include <cstdint>
#include <vector>

#include "QonBasicLibs/colour/QonZMatrix3.h"
#include "QonBasicLibs/core/QonZObjRef.h"
#include "QonBasicLibs/core/QonZRect.h"
#include "QonE/bayer/QonEISInputBayerPEF.h"
#include "QonE/server/QonEImageServer.h"

// The process-wide switch of the chart test (bit 1 of the debug settings
// value): one flag for every input that knows test charts.
inline bool& TestChartsEnabled() { return QonEISInputBayerPEF::testChartsEnabled; }

class QonEISGenerate : public QonEImageServer {
public:
  int32_t GetPixelFormat() override { return 48; }
  int32_t GetBitsPerPixel() override { return 48; }
  int32_t GetBytesPerPixel() override { return 6; }
  int16_t GetMinPixel(uint16_t out[4]) override;
  int16_t GetMaxPixel(uint16_t out[4]) override;
  // The rectangle (none: the node's own, not clipped); 0xFFFF when it
  // leaves no column or no line. Then PrepareRect.
  int16_t BeginRect(const QonZRect* rect, QonZProgress* progress) override;
  // The next line (none: skipped).
  int16_t ReadLine(void* line) override;
  int16_t EndRect() override;

  // The four levels (none: 4095 each). 0.
  int16_t SetLevels(const uint16_t* levels);
  // The same under its owning name.
  int16_t SetUpperLevels(const uint16_t* levels) { return SetLevels(levels); }

protected:
  virtual int16_t PrepareRect() { return 0; }
  virtual int16_t GenerateLine(uint16_t* line, int32_t x, int32_t y, int32_t count) = 0;
  virtual int16_t FinishRect() { return 0; }

  uint16_t levels_[4] = {4095, 4095, 4095, 4095};
  QonZRect rect_;
  int32_t line_ = 0;
};

class QonEISGenerateColorBar : public QonEISGenerate {
public:
  static constexpr int32_t kClassId = 700;
  static constexpr int32_t kBuiltInPatches = 24;

  QonEISGenerateColorBar();
  int32_t GetClassId() override { return kClassId; }
  int16_t GetBounds(QonZRect* out) override;

  // XYZ colours (none: the first count built-in colours, at most 24). A
  // count below 1: 0xFFFF and an empty list. The held list itself (see
  // GetPatchColours) is kept when the count equals the held one, else
  // 0xFFFF and no change.
  int16_t SetPatches(const double (*colours)[3], int32_t count);
  // The background's XYZ colour (none: the D65 white at the level). 0.
  int16_t SetWhitePoint(const double* xyz, double level);
  // Margins left, top, right, bottom, gap, patch width and height, patches
  // per row. 0.
  int16_t SetLayout(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t gap, int32_t width,
                    int32_t height, int32_t perRow);
  // 0 flat, 1/2 lightness/saturation in RGB, 3/4 in L*u*v*, 5/6 in L*a*b*. 0.
  int16_t SetColorSpaceMode(int32_t mode);
  int32_t GetColorSpaceMode() const { return mode_; }
  // The XYZ-to-RGB matrix and white point (x, y, z scaled): both given are
  // stored; a matrix alone takes the D65 white; neither builds the sRGB
  // matrix for D65. 0 or the colour library's failure.
  int16_t SetColorMatrix(const QonZMatrix3* matrix, const double* white);
  const QonZMatrix3& GetColorMatrix() const { return matrix_; }
  // The lightness reached at the right end of the L*u*v*/L*a*b* lightness
  // sweeps (100, the top of L*, as the RGB sweep reaches). 0.
  int16_t SetLightnessScale(double scale);
  double GetLightnessScale() const { return lightnessScale_; }

  // The setters under their owning names (the same behaviour).
  int16_t SetColourSpace(const QonZMatrix3* matrix, const double* white) { return SetColorMatrix(matrix, white); }
  int16_t SetBackground(const double* xyz, double level) { return SetWhitePoint(xyz, level); }
  int16_t SetPatchColours(const double (*colours)[3], int32_t count) { return SetPatches(colours, count); }
  int16_t SetPattern(int32_t code) { return SetColorSpaceMode(code); }
  // The held XYZ list (count GetPatchCount), null when empty.
  const double (*GetPatchColours() const)[3];
  const double* GetBackground() const { return background_; }
  const double* GetWhitePoint() const { return white_; }
  int32_t GetPatchCount() const { return static_cast<int32_t>(patches_.size()); }
  // The rectangle of patch i (empty for no such patch).
  QonZRect GetPatchRect(int32_t i) const;

protected:
  int16_t PrepareRect() override;
  int16_t GenerateLine(uint16_t* line, int32_t x, int32_t y, int32_t count) override;
  int16_t FinishRect() override;

private:
  struct Patch {
    double xyz[3];
  };
  void PatchPixel(uint16_t* out, int32_t patch, int32_t offset) const;
  void ToPixel(uint16_t* out, const double* xyz) const;

  int32_t layout_[8] = {44, 72, 44, 72, 40, 256, 256, 6};
  int32_t mode_ = 0;
  double background_[3] = {0, 0, 0};
  std::vector<Patch> patches_;
  QonZMatrix3 matrix_;
  double white_[3] = {0, 0, 0};
  uint16_t backgroundPixel_[3] = {0, 0, 0};
  std::vector<uint16_t> patchPixels_;
  double lightnessScale_ = 100.0;
};

// The chart a file name asks for: -1 when the base name does not start
// with "@macbeth" or the extension is not ".dng" (letter case ignored);
// else -2 for the default chart, or the colour-space mode (0..6) of the
// gradation chart that "-grad" followed by "-RGB-L", "-RGB-S", "-LUV-L",
// "-LUV-S", "-LAB-L" or "-LAB-S" names (anything else after "-grad": 0).
int32_t ChartModeForPath(const char* path);
// When the chart test is on and the path names a chart: a generator set up
// for it behind a new Bayer filter input replaces the holder's node. True
// when the holder was replaced.
bool ReplaceByChartSource(QonZObjRef* holder, const char* path);
