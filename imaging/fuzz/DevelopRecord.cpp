// Fuzz target: a develop record whose levels, linearisation points, tone
// curves, gains, matrices, gammas, highlight modes, shrink factor and view
// come from the bytes, built into the classic pipeline with the
// nearest-neighbour demosaic and developed over a small mosaic taken from
// the rest of the input, through both line reads.
// fuzz-max-len: 16384
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "imaging/QonFDevelop.h"

namespace {

struct Reader {
  const uint8_t* p;
  size_t n, at = 0;
  uint8_t U8() { return at < n ? p[at++] : 0; }
  int32_t I32() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t(U8()) << (8 * i);
    return int32_t(v);
  }
  uint16_t U16() { return uint16_t(U8() | U8() << 8); }
  double F64() {
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v |= uint64_t(U8()) << (8 * i);
    double d;
    std::memcpy(&d, &v, 8);
    return d;
  }
  // A double of a small range, or now and then a raw one (inf, NaN, ...).
  double Value(double scale) { return U8() == 255 ? F64() : (int32_t(U16()) - 16384) * scale; }
};

struct Feed {
  std::vector<uint16_t> m;
  int32_t w, h, next = 0;
  static int32_t Read(void* context, void* line) {
    auto* f = static_cast<Feed*>(context);
    if (f->next >= f->h) return 0xFFFF;
    uint16_t* out = static_cast<uint16_t*>(line);
    for (int32_t x = 0; x < f->w; ++x) out[3 * x] = out[3 * x + 1] = out[3 * x + 2] = f->m[size_t(f->next) * f->w + x];
    ++f->next;
    return 0;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 16384) return 0;
  Reader r{data, size};
  QonFDevelopParam p;
  p.sharpRawStrength = 0;
  p.nrStrength = 0;
  p.demosaicMethod = 3;
  for (int c = 0; c < 3; ++c) {
    p.black[c] = r.I32();
    p.inputScale[c] = r.I32();
    p.saturation[c] = r.I32();
  }
  p.linPointCount = int8_t(r.U8());
  for (int c = 0; c < 3; ++c)
    for (int i = 0; i < 6; ++i) p.linPoints[c][i] = {int32_t(r.U16()) - 1000, int32_t(r.U16()) - 1000};
  const int curvePoints = r.U8() % 6;
  for (int c = 0; c < 3; ++c) {
    QonZVector2 pts[5];
    for (int i = 0; i < curvePoints && i < 5; ++i) pts[i] = {r.Value(1e-4), r.Value(1e-4)};
    p.toneCurve[c].SetPoints(pts, std::min(curvePoints, 5), r.U8() & 1);
  }
  p.gainRed = r.Value(1e-3), p.gainBlue = r.Value(1e-3), p.gainAll = r.Value(1e-3);
  p.matrixCount = int8_t(r.U8()) % 20;
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 9; ++k) p.colourMatrix[i].m[k] = r.Value(1e-4), p.selectMatrix[i].m[k] = r.Value(1e-4);
  p.gammaAValue = r.Value(1e-3);
  p.gammaBValue = r.Value(1e-3);
  for (double& g : p.outGammaValue) g = r.Value(1e-3);
  p.highlightHalve = r.U8() & 1;
  p.highlightScaled = r.U8() & 1;
  p.highlightGain = r.I32();
  p.highlightCompress = r.I32();
  p.outCurveOn = r.U8() & 1;
  for (int c = 0; c < 3; ++c)
    for (int i = 0; i < 4088; i += 511) p.outCurveTable[c][i] = r.U16();
  p.sharpOutStrength = 0;
  p.dgcOn = 0;
  const uint8_t view = r.U8();
  p.outputMode = view % 9;
  p.shrinkFactor = 1 + r.U8() % 4;
  const int32_t w = 1 + r.U8() % 12, h = 1 + r.U8() % 8, f = p.shrinkFactor;
  Feed feed{std::vector<uint16_t>(size_t(w) * f * h * f), w * f, h * f};
  for (auto& v : feed.m) v = r.U16();
  QonBRawRunGeometry g;
  g.width = g.fullWidth = w;
  g.height = g.fullHeight = h;
  QonFDevelop d;
  d.Init(static_cast<int32_t*>(nullptr));
  if (d.Build(&g, nullptr, Feed::Read, &p, nullptr, nullptr) != 0) return 0;
  std::vector<uint8_t> line(size_t(w) * 8);
  for (int32_t y = 0; y < h; ++y) {
    if (view & 0x80)
      d.ReadLine16(&feed, line.data());
    else
      d.ReadLine(&feed, line.data());
  }
  d.End();
  return 0;
}
