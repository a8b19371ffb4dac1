// A synthetic neighbourhood stage over 48-bit lines for the thread, pipelining
// and cache tests: a weighted (2r + 1) x (2r + 1) sum per channel, and a
// diagnostic pixel derived from the result, so every output byte depends on
// the whole neighbourhood and on nothing that differs between threads.
#pragma once

#include <sys/resource.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <vector>

#include "QonBasicLibs/tiles/QonZTccb.h"
#include "QonBasicLibs/tiles/QonZTccbLineAccess.h"
#include "QonE/server/QonEISFilterNxNBase.h"
#include "platform/Threads.h"

namespace qontest {

inline uint16_t Weight(int32_t dx, int32_t dy) { return static_cast<uint16_t>(1 + ((dx + 3) * 5 + (dy + 3) * 3) % 7); }

// Output channel c of a pixel from its neighbourhood, given a reader of
// source samples at offsets (dx, dy).
template <class Sample>
uint16_t BoxValue(int32_t r, int32_t c, Sample&& s) {
  uint32_t sum = 0;
  for (int32_t dy = -r; dy <= r; ++dy)
    for (int32_t dx = -r; dx <= r; ++dx) sum += uint32_t{Weight(dx, dy)} * s(dx, dy, c);
  return static_cast<uint16_t>(sum ^ (sum >> 16));
}

inline uint32_t DiagnosticOf(const uint16_t* p, int32_t x) {
  return (uint32_t{p[0]} | (uint32_t{p[1]} << 16)) ^ (uint32_t{p[2]} * 2654435761u) ^ static_cast<uint32_t>(x);
}

class BoxStage : public QonEISFilterNxNBase {
public:
  explicit BoxStage(int32_t radius = 2, int32_t threads = 1, int32_t mode = LEFT_RIGHT) : radius_(radius) {
    SetThreadCount(threads, nullptr);
    SetSplitMode(mode);
  }
  ~BoxStage() override { QuitWorker(); }

  int32_t GetClassId() override { return 9100; }
  int32_t GetMaxThreadCount() override { return maxThreads; }
  int32_t GetLinesPerJob(int32_t) override { return linesPerJob; }
  int16_t GetNeighbourhood(int32_t* nx, int32_t* ny, int32_t) override {
    *nx = *ny = radius_;
    return 0;
  }
  int16_t ComputeLine(void* output, const void* input, int32_t width, uint32_t* diagnostic, int32_t part,
                      int32_t threadCount) override {
    if (part == failPart.load()) return static_cast<int16_t>(0x1234);
    if (part == 1) {
      workerNice.store(getpriority(PRIO_PROCESS, plat::CurrentThreadId()));
      workerTid.store(plat::CurrentThreadId());
    }
    auto* out = static_cast<uint16_t*>(output);
    (void)width;
    uint32_t acc = 0;
    ForEachPixel(part, threadCount, [&](int32_t x) {
      uint16_t* o = out + 3 * int64_t{x};
      if (radius_ == 0) {
        const auto* in = static_cast<const uint16_t*>(input);
        for (int c = 0; c < 3; ++c) o[c] = static_cast<uint16_t>(in[3 * int64_t{x} + c] ^ 0x5A5A);
      } else {
        auto* const* lines = static_cast<uint8_t* const*>(input);
        for (int c = 0; c < 3; ++c)
          o[c] = BoxValue(radius_, c, [&](int32_t dx, int32_t dy, int32_t ch) {
            const auto* l = reinterpret_cast<const uint16_t*>(lines[dy]);
            return l[3 * (int64_t{x} + dx) + ch];
          });
      }
      for (int32_t k = 0; k < cost; ++k) acc = acc * 1664525u + o[k % 3];
      if (diagnostic) diagnostic[x] = DiagnosticOf(o, pullRect_.left + x);
    });
    spin.fetch_add(acc, std::memory_order_relaxed);
    return 0;
  }
  int16_t OnEndRect() override {
    ++endRects;
    return 0;
  }

  int32_t radius_;
  // Set before SetThreadCount and BeginRect.
  int32_t maxThreads = 2;
  int32_t linesPerJob = 1;
  int32_t cost = 0;
  std::atomic<uint32_t> spin{0};
  int32_t endRects = 0;
  std::atomic<int32_t> failPart{-1};
  std::atomic<int32_t> workerNice{-100};
  std::atomic<uint32_t> workerTid{0};
};

// The rectangle's pixels of a tile image, line by line.
inline std::vector<uint8_t> TccbBytes(QonZTccb* t, const QonZRect& r) {
  std::vector<uint8_t> out;
  if (t == nullptr) return out;
  QonZTccbLineAccess a;
  if (a.Open(t, 1, false, &r) != 0) return out;
  const int32_t bpp = t->GetBytesPerPixel();
  std::vector<uint8_t> line(static_cast<size_t>(r.Width()) * bpp);
  for (int32_t y = r.top; y < r.bottom; ++y) {
    if (a.ReadLine(line.data()) != 0) return {};
    out.insert(out.end(), line.begin(), line.end());
  }
  return out;
}

}  // namespace qontest
