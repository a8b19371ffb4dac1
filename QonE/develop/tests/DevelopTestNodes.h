// Nodes of the develop-stage tests: a source serving an array of pixels of
// any develop format, a pull helper, and probe stages on the develop
// template whose output shows what the template handed the kernel.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <vector>

#include "QonE/develop/QonEISDevelopDemosaicBaseT.h"
#include "QonE/server/QonEImageServer.h"

namespace qontest {

inline QonEImageServer* Node(const QonZObjRef& r) { return static_cast<QonEImageServer*>(r.object); }

// w x h pixels of bpp bytes in a format, with a layout code and levels.
class ArraySource : public QonEImageServer {
public:
  ArraySource(int32_t w, int32_t h, int32_t format, int32_t bpp, int32_t pattern = 0)
      : bounds_(0, 0, w, h), format_(format), bpp_(bpp), pattern_(pattern), data_(size_t(w) * h * bpp) {}
  ArraySource(const std::vector<uint16_t>& samples, int32_t w, int32_t h, int32_t format, int32_t pattern = 0)
      : ArraySource(w, h, format, int32_t(samples.size() * 2 / (size_t(w) * h)), pattern) {
    std::memcpy(data_.data(), samples.data(), data_.size());
  }

  int32_t GetClassId() override { return 9201; }
  int16_t GetBounds(QonZRect* out) override {
    *out = bounds_;
    return 0;
  }
  int32_t GetPixelFormat() override { return format_; }
  int32_t GetBitsPerPixel() override { return bpp_ * 8; }
  int32_t GetBytesPerPixel() override { return bpp_; }
  int16_t GetMinPixel(uint16_t out[4]) override {
    std::memset(out, 0, 8);
    return 0;
  }
  int16_t GetMaxPixel(uint16_t out[4]) override {
    std::memcpy(out, level, 8);
    return 0;
  }
  int32_t GetBayerPattern() override { return pattern_; }
  int16_t BeginRect(const QonZRect* rect, QonZProgress*) override {
    QonZRect r;
    ResolveRect(&r, rect, false);
    if (r.IsEmpty() || (r & bounds_) != r) return kFail;
    open_ = r;
    row_ = r.top;
    ++begins;
    return 0;
  }
  int16_t ReadLine(void* line) override {
    if (row_ >= open_.bottom) return kFail;
    if (line)
      std::memcpy(line, data_.data() + (size_t(row_) * bounds_.Width() + open_.left) * bpp_,
                  size_t(open_.Width()) * bpp_);
    ++row_;
    return 0;
  }
  int16_t EndRect() override { return 0; }

  uint8_t* Pixel(int32_t x, int32_t y) { return data_.data() + (size_t(y) * bounds_.Width() + x) * bpp_; }

  QonZRect bounds_;
  int32_t format_;
  int32_t bpp_;
  int32_t pattern_;
  std::vector<uint8_t> data_;
  uint16_t level[4] = {4095, 4095, 4095, 65535};
  QonZRect open_;
  int32_t row_ = 0;
  int32_t begins = 0;
};

// Pulls a rectangle (null: the node's) of a node: the first failing status
// and the bytes of the lines read.
inline int16_t PullRect(QonEImageServer* node, const QonZRect* rect, std::vector<uint8_t>* out,
                        const std::vector<bool>* skip = nullptr) {
  out->clear();
  QonZRect r;
  node->ResolveRect(&r, rect, false);
  int16_t st = node->BeginRect(rect, nullptr);
  if (st != 0) return st;
  const size_t bytes = size_t(r.Width()) * node->GetBytesPerPixel();
  std::vector<uint8_t> line(bytes);
  for (int32_t y = r.top; y < r.bottom && st == 0; ++y) {
    const bool skipped = skip && size_t(y - r.top) < skip->size() && (*skip)[y - r.top];
    std::fill(line.begin(), line.end(), 0xEE);
    st = node->ReadLine(skipped ? nullptr : line.data());
    out->insert(out->end(), line.begin(), line.end());
  }
  const int16_t ended = node->EndRect();
  return st != 0 ? st : ended;
}

// The 16-bit words of pulled bytes.
inline std::vector<uint16_t> Words(const std::vector<uint8_t>& bytes) {
  std::vector<uint16_t> w(bytes.size() / 2);
  std::memcpy(w.data(), bytes.data(), w.size() * 2);
  return w;
}

// The source index the line window reads for index i of n: beyond the ends
// the first or last two repeat alternately.
inline int32_t ReflectIndex(int32_t i, int32_t n) {
  if (i < 0) return (-i) & 1;
  if (i >= n) return (n - 1) - ((i - (n - 1)) & 1);
  return i;
}

struct ProbePixel {
  uint16_t v[4];
};

// A 17-to-64 stage whose pixel x of each line holds (column, line, phase of
// the pixel, part) in the probe mode, or (column, line, phase, a weighted
// sum of the (2m + 1)-square window) in the window mode; with keep output
// the kept pixel is the low bytes of those words. Its margins are set
// freely; it runs on up to two threads.
class ProbeStage : public QonEISDevelopDemosaicBaseT<uint16_t, 17, ProbePixel, 64> {
public:
  ProbeStage(int32_t margin, bool probe, int32_t threads = 1, int32_t mode = LEFT_RIGHT)
      : margin_(margin), probe_(probe) {
    SetThreadCount(threads, nullptr);
    SetSplitMode(mode);
  }
  int32_t GetClassId() override { return 9202; }
  int32_t GetMaxThreadCount() override { return 2; }
  int16_t GetMargins(int32_t* h, int32_t* v, int32_t) override {
    *h = margin_;
    *v = margin_;
    ++margins;
    return marginStatus;
  }
  int16_t DevelopLine(ProbePixel* out, const uint16_t* const* t, int32_t width, int32_t phase, uint32_t* keep,
                      int32_t part, int32_t threadCount) override {
    ++calls[part];
    (void)width;
    ForEachPixel(part, threadCount, [&](int32_t x) {
      ProbePixel& p = out[x];
      p.v[0] = static_cast<uint16_t>(work_.left + x);
      p.v[1] = static_cast<uint16_t>(line_);
      p.v[2] = static_cast<uint16_t>(QonEDevelopPhaseAt(phase, x));
      if (probe_) {
        p.v[3] = static_cast<uint16_t>(part);
      } else {
        uint32_t sum = 0;
        for (int32_t dy = -margin_; dy <= margin_; ++dy)
          for (int32_t dx = -margin_; dx <= margin_; ++dx)
            sum = sum * 31 + t[dy][x + dx] * uint32_t(3 + dx + 2 * dy);
        p.v[3] = static_cast<uint16_t>(sum ^ (sum >> 16));
      }
      if (keep) keep[x] = (p.v[0] & 0xFF) | (p.v[1] & 0xFF) << 8 | (p.v[3] & 0xFF) << 16 | 0xFF000000u;
    });
    return 0;
  }
  int16_t EndDevelop() override {
    ++ends;
    return 0;
  }

  int32_t margin_;
  bool probe_;
  int16_t marginStatus = 0;
  std::atomic<int32_t> calls[2] = {0, 0};
  int32_t margins = 0;
  int32_t ends = 0;
};

// The copy kernel of the template's own cost: raw samples to grey colour.
class CopyStage : public QonEISDevelopDemosaicBaseT<uint16_t, 17, _QONZPIXEL48, 48> {
public:
  explicit CopyStage(int32_t threads = 2, int32_t mode = LEFT_RIGHT) {
    SetThreadCount(threads, nullptr);
    SetSplitMode(mode);
  }
  int32_t GetClassId() override { return 9203; }
  int32_t GetMaxThreadCount() override { return 2; }
  int16_t GetMargins(int32_t* h, int32_t* v, int32_t) override {
    *h = 1;
    *v = 1;
    return 0;
  }
  int16_t DevelopLine(_QONZPIXEL48* out, const uint16_t* const* t, int32_t, int32_t, uint32_t*, int32_t part,
                      int32_t threadCount) override {
    const uint16_t* m = t[0];
    ForEachPixel(part, threadCount, [&](int32_t x) { out[x] = {m[x], m[x], m[x]}; });
    return 0;
  }
  int16_t EndDevelop() override { return 0; }
};

}  // namespace qontest
