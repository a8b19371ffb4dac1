// Radial shading correction of the mosaic.
#include "imaging/QonFDevelopST.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "imaging/QonFDevelop.h"

// Multiplies each channel of a mosaic line by a gain that depends on the distance from the optical
// centre, and can measure such gains from a frame. Execute turns the block's points into curves
// over squared pixel distance and restarts the line counter; each ProcessNextLine then reads one
// line into the caller's buffer and corrects it there through Gain. PreScan works only with the
// run and reader it is given and writes its curves into the caller's block, which has the layout
// Execute takes.
int16_t QonFDevelopST::Init(FilterInfo* info) {
  if (info) *info = FilterInfo{1, kParamBytes};
  PrepareFilterTables();
  return 0;
}

int16_t QonFDevelopST::SetDefaultParam(void* block) {
  if (block) {
    const STParam p;
    std::memcpy(block, &p, sizeof p);
  }
  return 0;
}

int16_t QonFDevelopST::CheckBitsPerPixel(int32_t bits) { return bits == 48 ? 0 : kFilterBadFormat; }

int16_t QonFDevelopST::Execute(const FilterRunDescription* in, FilterRunDescription* out, FilterLineReader reader,
                               const void* params) {
  if (!in) return kFilterFailed;
  if (in->reservedFlag) return kFilterRunRefused;
  if (const int16_t st = CheckBitsPerPixel(in->bitsPerPixel)) return st;
  // Starting from the defaults keeps a null params from reusing the block of the previous run.
  param_ = STParam{};
  if (params) std::memcpy(&param_, params, sizeof param_);
  reader_ = reader;
  run_ = *in;
  if (out) *out = *in;
  cx_ = param_.centreX, cy_ = param_.centreY;
  const double hw = in->imageWidth / 2, hh = in->imageHeight / 2;  // integer halves
  // centreX alone decides: at -100000 or below both coordinates are replaced, whatever centreY
  // holds.
  if (param_.centreX <= -100000.0) cx_ = hw, cy_ = hh;
  const double r = std::sqrt(hw * hw + hh * hh);
  int16_t status = 0;
  for (int32_t c = 0; c < 3; ++c) {
    curve_[c].FreePoints();
    // A curve holds at most 64 points.
    const int32_t n = std::min(param_.count[c], STParam::kMaxPoints);
    on_[c] = n >= 2;
    if (!on_[c]) continue;
    QonZVector2 pts[STParam::kMaxPoints];
    for (int32_t i = 0; i < n; ++i) {
      // Point radii are fractions of the half diagonal. For a 4000 x 3000 image r is 2500, so a
      // point at 0.5 lands at 1250 * 1250 = 1562500. Squaring here spares the line loop a square
      // root per pixel.
      const double rr = param_.points[c][i].x * r;
      pts[i] = QonZVector2(rr * rr, param_.points[c][i].y);
    }
    status = curve_[c].SetPoints(pts, n, true);
  }
  line_ = 0;
  return status;
}

double QonFDevelopST::Gain(int32_t c, double r2) const {
  const QonZSplineCurve& k = curve_[c];
  const QonZVector2* p = k.GetPoints();
  const int32_t n = k.GetCount();
  if (n < 2) return 1.0;
  if (r2 <= p[0].x) return p[0].y;
  if (r2 >= p[n - 1].x) return p[n - 1].y;
  return k.EvaluateLinear(r2, false);
}

int16_t QonFDevelopST::ProcessNextLine(void* lineContext, void* outLine) {
  if (!reader_) return kFilterFailed;
  if (const int16_t st = reader_(lineContext, outLine)) return st;
  // Counted only after a successful read, so a failed line does not shift the rows that follow.
  const int32_t y = line_++;
  auto* s = static_cast<uint16_t*>(outLine);
  if (!on_[0] && !on_[1] && !on_[2]) return 0;
  // run_.x and run_.y move the line into full-image coordinates, so a partial run gets the same
  // gains as the whole frame.
  const double dy = run_.y + y - cy_;
  for (int32_t x = 0; x < run_.width; ++x) {
    const double dx = run_.x + x - cx_;
    const double r2 = dx * dx + dy * dy;
    for (int32_t c = 0; c < 3; ++c) {
      if (!on_[c]) continue;
      const double v = Gain(c, r2) * s[3 * x + c];
      // The product is cut, not rounded: 1000.9 is stored as 1000.
      s[3 * x + c] = v < 0 ? 0 : v > 65535.0 ? 65535 : uint16_t(v);
    }
  }
  return 0;
}

int16_t QonFDevelopST::PreScan(const FilterRunDescription* run, FilterLineReader reader, void* lineContext,
                               void* result, uint32_t) {
  if (!run || !reader || !result) return kFilterFailed;
  const int32_t w = run->width, h = run->height;
  if (w < 1 || h < 1) return kFilterFailed;
  std::unique_ptr<uint16_t[]> line(new (std::nothrow) uint16_t[size_t(w) * 3]);
  if (!line) return kNoWorkLine;
  const double cx = w / 2, cy = h / 2;  // integer halves, as the bins count pixels
  const double r = std::sqrt(cx * cx + cy * cy);
  double radius[3][64] = {}, level[3][64] = {};
  int64_t count[3][64] = {};
  int32_t largest = 0;
  int16_t status = 0;
  for (int32_t y = 0; y < h; ++y) {
    status = reader(lineContext, line.get());
    if (status) break;
    for (int32_t x = 0; x < w; ++x) {
      const double dx = x - cx, dy = y - cy;
      const double rn = r > 0 ? std::sqrt(dx * dx + dy * dy) / r : 0.0;
      const int32_t bin = int32_t(std::floor(rn * 31 + 0.5));
      if (bin >= 64) continue;
      largest = std::max(largest, bin);
      // Each site feeds only the channel it carries, so the three channels fill their bins from
      // different pixels.
      const int32_t ch = BayerSiteChannel(BayerSite(x, y));
      radius[ch][bin] += rn;
      level[ch][bin] += line[3 * size_t(x) + ch];
      ++count[ch][bin];
    }
  }
  STParam out;
  // The caller's block is read first so that the fields not set below survive; result must
  // therefore already hold an STParam.
  std::memcpy(&out, result, sizeof out);
  for (int32_t c = 0; c < 3; ++c) {
    out.count[c] = largest + 1;
    double value[64] = {};
    bool filled[64] = {};
    for (int32_t b = 0; b <= largest; ++b)
      if (count[c][b] > 0) {
        filled[b] = true;
        value[b] = level[c][b] / double(count[c][b]);
      }
    // An empty bin: the mean of the nearest filled bin, at its own radius.
    for (int32_t b = 0; b <= largest; ++b) {
      // Bin b covers radii from (b - 0.5) / 31 up to (b + 0.5) / 31, so both the mean radius and b
      // / 31 lie inside it and the points stay in rising order.
      double rad = count[c][b] > 0 ? radius[c][b] / double(count[c][b]) : b / 31.0;
      double v = value[b];
      if (!filled[b])
        for (int32_t d = 1; d <= largest; ++d) {
          if (b - d >= 0 && filled[b - d]) {
            v = value[b - d];
            break;
          }
          if (b + d <= largest && filled[b + d]) {
            v = value[b + d];
            break;
          }
        }
      value[b] = v;
      out.points[c][b] = QonZVector2(rad, 1.0);
    }
    // Bin 0 keeps the gain 1.0 set above. With level 3000 in bin 0 and 2000 in bin b, the gain is
    // 1.5.
    for (int32_t b = 1; b <= largest; ++b) out.points[c][b].y = value[b] > 0 ? value[0] / value[b] : 1.0;
    for (int32_t b = largest + 1; b < STParam::kMaxPoints; ++b) out.points[c][b] = QonZVector2();
  }
  std::memcpy(result, &out, sizeof out);
  return status;
}
