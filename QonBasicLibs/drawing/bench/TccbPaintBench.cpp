// Packing a 6000 x 4000 image of 8-byte pixels into an RGB buffer against a
// plain band read of the same image, and the rotated-area scan converter
// against the rectangle fill. Figures in bytes (or pixels) per second.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "QonBasicLibs/drawing/QonZArea.h"
#include "QonBasicLibs/drawing/TccbPaint.h"
#include "QonBasicLibs/tiles/QonYTccbFileIO.h"
#include "QonBasicLibs/tiles/QonZTccb.h"
#include "QonBasicLibs/tiles/QonZTccbManager.h"
#include "QonBasicLibs/tiles/QonZTccbSection.h"
#include "QonBasicLibs/tiles/QonZTccbSequential.h"
#include "platform/PrivateWorkFolder.h"

namespace {

constexpr int32_t kBlock = 65536;
constexpr int32_t kWidth = 6000, kHeight = 4000;

struct Store {
  std::string dir;
  QonYTccbFileIO io;
  QonZTccbManager mgr;
  QonZTccbSection* sec = nullptr;
  QonZTccb* wide = nullptr;
  QonZTccb* narrow = nullptr;

  Store() {
    dir = plat::PrivateWorkFolder() + "/paint-bench-" + std::to_string(getpid());
    std::filesystem::create_directories(dir);
    const int64_t image = int64_t{kWidth} * kHeight * 12;
    mgr.InitRealMemory(image * 2, nullptr, 0, kBlock);
    sec = mgr.CreateSection(int64_t{kBlock} * 64, "bench", dir.c_str(), &io, image * 2);
    wide = sec->CreateTccb(8, nullptr, 0, -1, 0, nullptr);
    narrow = sec->CreateTccb(4, nullptr, 0, -1, 0, nullptr);
    std::vector<uint16_t> line(size_t(kWidth) * 4);
    for (size_t i = 0; i < line.size(); ++i) line[i] = uint16_t(i * 2654435761u >> 16);
    QonZTccbSequential* s = wide->OpenSequential({0, 0, kWidth, kHeight}, true, 0, 0, 17, nullptr, nullptr);
    for (int32_t y = 0; y < kHeight; ++y) {
      line[0] = uint16_t(y);
      s->WriteLine(line.data());
    }
    QonZTccb::CloseSequential(s);
    const uint32_t black = 0xFF000000;
    TccbFillRect(narrow, {0, 0, kWidth, kHeight}, &black);
  }
  ~Store() {
    mgr.Term();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

Store& TheStore() {
  static Store s;
  return s;
}

constexpr int64_t kWideBytes = int64_t{kWidth} * kHeight * 8;

void BM_PlainSequentialRead(benchmark::State& state) {
  Store& st = TheStore();
  for (auto _ : state) {
    QonZTccbSequential* s = st.wide->OpenSequential({0, 0, kWidth, kHeight}, false, 0, 0, 17, nullptr, nullptr);
    uint64_t sum = 0;
    for (int32_t y = 0; y < kHeight; ++y) sum += s->ReadLine()[0];
    QonZTccb::CloseSequential(s);
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(state.iterations() * kWideBytes);
}
BENCHMARK(BM_PlainSequentialRead)->Unit(benchmark::kMillisecond);

// Packing into the caller's buffer, kept between calls (the ratio the
// packer is held to), and into a fresh buffer each time (first-touch page
// faults of 144 MB included).
void BM_TccbToRgbBuffer(benchmark::State& state) {
  Store& st = TheStore();
  QonZBuffer<uint8_t> buf;
  if (!state.range(0)) TccbToRgbBuffer(st.wide, &buf, nullptr);  // touch the pages once
  for (auto _ : state) {
    if (state.range(0)) buf.Free();
    if (TccbToRgbBuffer(st.wide, &buf, nullptr) != 0) state.SkipWithError("pack failed");
    benchmark::DoNotOptimize(buf.GetData());
  }
  state.SetBytesProcessed(state.iterations() * kWideBytes);
}
BENCHMARK(BM_TccbToRgbBuffer)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_TccbFillRect(benchmark::State& state) {
  Store& st = TheStore();
  const uint32_t px = 0xFF204060;
  for (auto _ : state) TccbFillRect(st.narrow, {0, 0, kWidth, kHeight}, &px);
  state.SetItemsProcessed(state.iterations() * int64_t{kWidth} * kHeight);
}
BENCHMARK(BM_TccbFillRect)->Unit(benchmark::kMillisecond);

// A rectangle of the image's size turned by 30 degrees: items are the
// pixels of the destination rectangle the painter walks.
void BM_PaintAreaToTccb30(benchmark::State& state) {
  Store& st = TheStore();
  QonZAreaRectRotate a;
  a.SetRect({600, 400, 5400, 3600});
  a.SetAngle(30.0);
  const uint8_t colour[3] = {10, 20, 30}, opacity = 255;
  for (auto _ : state) PaintAreaToTccb(st.narrow, &a, nullptr, colour, &opacity, nullptr, true, nullptr, 0);
  const QonZRect r = a.GetBounds().GetBoundingRect() & QonZRect(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX);
  state.SetItemsProcessed(state.iterations() * int64_t{r.Width()} * r.Height());
}
BENCHMARK(BM_PaintAreaToTccb30)->Unit(benchmark::kMillisecond);

}  // namespace
