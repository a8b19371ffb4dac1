// Running the zoom filter over an image in memory, and handing the same run
// to the numpy model beside these tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "imaging/filters/QonFZoom.h"
#include "imaging/filters/tests/FilterTestSupport.h"

namespace zoomtest {

// Samples as integers (8- or 16-bit), line by line.
struct Image {
  int32_t width = 0;
  int32_t height = 0;
  int32_t bits = 24;
  // Holds width * height * Channels() values, the channels of a pixel next to each other and no
  // padding between lines.
  std::vector<int32_t> samples;

  // 8 bits give 1 channel, 24 and 48 give 3, 32 and 64 give 4; from 48 bits on a sample takes two
  // bytes.
  int32_t Channels() const { return bits == 8 ? 1 : bits >= 48 ? bits / 16 : bits / 8; }
  bool Wide() const { return bits >= 48; }
  // Wide samples go out low byte first: 4087 (0x0FF7) becomes F7 0F. Zoom puts its output samples
  // together in the same order.
  std::vector<uint8_t> Bytes() const {
    std::vector<uint8_t> b;
    for (int32_t v : samples) {
      b.push_back(uint8_t(v));
      if (Wide()) b.push_back(uint8_t(v >> 8));
    }
    return b;
  }
};

// Smooth ramps with a few edges and noisy patches, so that both the linear
// and the spline paths are taken.
inline Image Picture(int32_t w, int32_t h, int32_t bits, uint32_t seed, int32_t alphaZeroPercent = 10) {
  // Equal arguments give the same picture with one standard library; uniform_int_distribution may
  // draw other values with another. alphaZeroPercent matters only for four-channel pictures.
  Image im;
  im.width = w;
  im.height = h;
  im.bits = bits;
  const int32_t ch = im.Channels();
  const int32_t top = im.Wide() ? 4087 : 255;
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int32_t> any(0, top), small(-3, 3), pct(0, 99);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      for (int32_t c = 0; c < ch; ++c) {
        int32_t v;
        // Patches are three pixels wide and two lines high, and adding c gives the colours of one
        // pixel different patterns: at (0, 0) channel 0 is noise, 1 a ramp and 2 a hard edge. The
        // ramp is clamped because its noise of up to 3 either way can leave 0..top.
        const int32_t region = (x / 3 + y / 2 + c) % 3;
        // With the default of 10 percent, about 10 in 100 alphas are zero, 45 are full and 45 are
        // random.
        if (ch == 4 && c == 3) v = pct(rng) < alphaZeroPercent ? 0 : pct(rng) < 50 ? top : any(rng);
        else if (region == 0) v = any(rng);
        else if (region == 1) v = std::clamp((x * 7 + y * 5) * top / 100 % (top + 1) + small(rng), 0, top);
        else v = (x + y) % 5 < 2 ? top / 8 : top - top / 8;
        im.samples.push_back(v);
      }
  return im;
}

inline Image Flat(int32_t w, int32_t h, int32_t bits, int32_t value) {
  Image im;
  im.width = w;
  im.height = h;
  im.bits = bits;
  im.samples.assign(size_t(w) * h * im.Channels(), value);
  return im;
}

// Param copies these settings into the filter's parameters, except mmx and sse, which Prepared
// hands to SetProcessorFlags.
struct Config {
  int32_t destWidth = 0;
  int32_t destHeight = 0;
  int32_t destBits = -1;
  int32_t mode = 0;
  double stepX = -1.0, stepY = -1.0;
  double originX = 0.0, originY = 0.0;
  bool mmx = false, sse = false;
};

// If Execute refuses the run, only status, kernel and simd are filled in. A status of -2 means
// that a line failed after a successful start; samples then holds the lines before it.
struct Result {
  int16_t status = -1;
  QonFZoom::Kernel kernel = QonFZoom::Kernel::None;
  bool simd = false;
  int32_t width = 0, height = 0, bits = 0;
  double stepX = 0, stepY = 0;
  std::vector<int32_t> samples;  // every line, as integers
  int32_t reads = 0;
};

inline std::unique_ptr<AreaParam> Param(const Config& s) {
  auto p = std::make_unique<AreaParam>();
  // The defaults go in first, so parameters that Config does not carry keep the filter's own
  // values; called later, this would overwrite the settings below.
  QonFZoom().SetDefaultParam(p.get());
  p->destWidth = s.destWidth;
  p->destHeight = s.destHeight;
  p->destBitsPerPixel = s.destBits;
  p->mode = s.mode;
  p->stepX = s.stepX;
  p->stepY = s.stepY;
  p->originX = s.originX;
  p->originY = s.originY;
  return p;
}

inline FilterRunDescription Describe(const Image& im) {
  FilterRunDescription d;
  d.Init();
  d.width = d.imageWidth = im.width;
  d.height = d.imageHeight = im.height;
  d.bitsPerPixel = im.bits;
  return d;
}

// A zoom prepared over an image's lines, kept beside it.
struct Prepared {
  // param->callbackContext points at this member, so a Prepared must stay where it was built.
  // Declared before zoom, the lines and parameters are also destroyed after it.
  filtertest::MemoryLines src;
  std::unique_ptr<AreaParam> param;
  FilterRunDescription in;
  FilterRunDescription out;
  QonFZoom zoom;
  int16_t status = -1;
  Prepared(const Image& im, const Config& c, int32_t failAt = -1) : param(Param(c)), in(Describe(im)) {
    src.bytes = im.Bytes();
    // The height must not be 0. A 24-bit image of 10 x 4 has 120 bytes, so 30 per line.
    src.lineBytes = int32_t(src.bytes.size() / size_t(im.height));
    src.lines = im.height;
    src.failAt = failAt;
    param->callbackContext = &src;
    out.Init();
    // Comes before Execute, which prepares the run; the kernel and SIMD form are asked for only
    // afterwards.
    zoom.SetProcessorFlags(c.mmx, c.sse);
    status = zoom.Execute(&in, &out, &filtertest::MemoryLines::Read, param.get());
  }
};

// Each destination line is written into a buffer of exactly its size.
inline Result Zoom(const Image& im, const Config& s, bool produce = true) {
  Prepared run(im, s);
  QonFZoom& zoom = run.zoom;
  const FilterRunDescription& out = run.out;
  filtertest::MemoryLines& src = run.src;
  Result r;
  r.status = run.status;
  // Read before the status check, so that a refused run reports them too.
  r.kernel = zoom.GetKernel();
  r.simd = zoom.UsesSimdForm();
  if (r.status != 0) return r;
  r.width = out.width;
  r.height = out.height;
  r.bits = out.bitsPerPixel;
  r.stepX = zoom.GetStepX();
  r.stepY = zoom.GetStepY();
  if (!produce) return r;
  // An 8-bit image zoomed to 16 bits has one two-byte sample per pixel, not two channels. That is
  // why the sample count below comes from the source's channels and not from r.bits.
  const bool wide = r.bits >= 48 || (im.bits == 8 && r.bits == 16);
  const int32_t samples = r.width * (im.Channels());
  for (int32_t y = 0; y < r.height; ++y) {
    std::vector<uint8_t> line(size_t(samples) * (wide ? 2 : 1));
    if (zoom.ProcessNextLine(nullptr, line.data()) != 0) {
      r.status = -2;
      return r;
    }
    for (int32_t i = 0; i < samples; ++i) r.samples.push_back(wide ? line[2 * i] | line[2 * i + 1] << 8 : line[i]);
  }
  // Taken before the extra call below, so reads made by that call would not be counted.
  r.reads = src.reads;
  std::vector<uint8_t> extra(size_t(samples) * 2 + 8);
  EXPECT_EQ(zoom.ProcessNextLine(nullptr, extra.data()), -1) << "a line past the last one";
  zoom.EndRun();
  return r;
}

inline const char* KernelName(QonFZoom::Kernel k) {
  using K = QonFZoom::Kernel;
  // There is no default case, so compilers that check enum switches can point out a kernel without
  // a name. The name is the first field of a model case line.
  switch (k) {
    case K::None: return "None";
    case K::CopyLine: return "CopyLine";
    case K::NearestNeighbour: return "NearestNeighbour";
    case K::EnlargeSpline: return "EnlargeSpline";
    case K::EnlargeSplineAlpha: return "EnlargeSplineAlpha";
    case K::EnlargeSpline8: return "EnlargeSpline8";
    case K::EnlargeBilinear8: return "EnlargeBilinear8";
    case K::AreaCoverage: return "AreaCoverage";
    case K::AreaCoverageRgb: return "AreaCoverageRgb";
    case K::AreaCoverageAlpha: return "AreaCoverageAlpha";
    case K::AreaCoverageWide: return "AreaCoverageWide";
    case K::AreaBox: return "AreaBox";
    case K::AreaBoxRgb: return "AreaBoxRgb";
    case K::AreaBoxAlpha: return "AreaBoxAlpha";
    case K::AreaCoverageRgb16: return "AreaCoverageRgb16";
    case K::AreaCoverageWide16: return "AreaCoverageWide16";
    case K::AreaBoxRgb16: return "AreaBoxRgb16";
    case K::Halve8: return "Halve8";
  }
  return "?";
}

// One model case line for a run the filter made.
inline std::string ModelCase(const Image& im, const Config& s, const Result& r) {
  std::ostringstream o;
  char num[64];
  o << KernelName(r.kernel) << ' ' << im.width << ' ' << im.height << ' ' << im.Channels() << ' ' << (im.Wide() ? 1 : 0)
    << ' ' << (r.bits >= 48 || (im.bits == 8 && r.bits == 16) ? 1 : 0) << ' ' << r.width << ' ' << r.height;
  // 17 significant digits carry a double through text unchanged. The steps are the ones the filter
  // reports, since those in Config may still be -1; the origins come from Config.
  for (double v : {r.stepX, r.stepY, s.originX, s.originY}) {
    std::snprintf(num, sizeof num, " %.17g", v);
    o << num;
  }
  // Clearing the lowest bit makes modes 10 and 11 count alike: both set the last flag to 1, while
  // mode 2 or 3 leaves it 0.
  const int32_t m = s.mode & ~1;
  o << ' ' << (r.simd ? 1 : 0) << ' ' << (m == 8 || m == 10 || m == 16 || m == 64 ? 1 : 0);
  for (int32_t v : im.samples) o << ' ' << v;
  o << '\n';
  return o.str();
}

}  // namespace zoomtest
