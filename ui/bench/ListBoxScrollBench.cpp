// A 500-row owner-drawn list box scrolled by one page (the parent draws
// every row that comes into view, the layer composes the window) against
// a plain blit of the same area, in the same run; the third benchmark
// reports the ratio of the two as "scroll/blit".
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

#include "ui/ControlDrawing.h"
#include "ui/ListBox.h"
#include "ui/MessageQueue.h"
#include "ui/bench/ReferenceBlit.h"

namespace {

using namespace plat;

class Owner : public Window {
protected:
  LResult WindowProc(uint32_t m, WParam w, LParam l) override {
    if (m == kWmMeasureItem) {
      reinterpret_cast<MeasureItemInfo*>(l)->itemHeight = 18;
      return 1;
    }
    if (m == kWmDrawItem) {
      const auto* di = reinterpret_cast<const DrawItemInfo*>(l);
      bool sel = di->itemState & kOdsSelected;
      di->dc->FillRect(di->item, SolidBrush(sel ? Rgb(0, 120, 215) : (di->itemId & 1) ? Rgb(245, 245, 245) : Rgb(255, 255, 255)));
      di->dc->FillRect(Rect{di->item.left + 2, di->item.top + 2, di->item.left + 16, di->item.bottom - 2},
                       SolidBrush(Rgb(uint32_t(di->itemId * 7), 90, 160)));
      di->dc->SetBkMode(kTransparent);
      di->dc->TextOut(di->item.left + 20, di->item.top + 2, "IMG_" + std::to_string(1000 + di->itemId) + ".CR2");
      return 1;
    }
    return Window::WindowProc(m, w, l);
  }
};

struct Setup {
  Owner owner;
  ListBox list;
  Setup() {
    owner.Create(0, "bench", kWsPopup | kWsVisible, Rect{0, 0, 420, 620}, {});
    list.Create(0, "", kWsChild | kWsVisible | kWsVScroll | kLbsOwnerDrawFixed | kLbsNotify, Rect{10, 10, 410, 610},
                owner.Handle(), 7);
    for (int i = 0; i < 500; ++i) list.AddString("", uintptr_t(i));
    MessageQueue::Current().DispatchPending();
    owner.Compose();
  }
  // One page down (back to the top at the end), painted and composed.
  void ScrollPage() {
    int32_t rows = list.VisibleRows();
    int32_t next = list.TopIndex() + rows;
    list.SetTopIndex(next + rows > list.Count() ? 0 : next);
    list.UpdateWindow();
    owner.Compose();
  }
};

using Blit = plat_bench::ReferenceBlit;

void BM_ListBoxScrollOnePage(benchmark::State& state) {
  Setup s;
  for (auto _ : state) s.ScrollPage();
}
BENCHMARK(BM_ListBoxScrollOnePage);

void BM_BlitOfTheSameArea(benchmark::State& state) {
  Blit b;
  for (auto _ : state) {
    b.Run();
    benchmark::DoNotOptimize(b.dst->Bits());
  }
}
BENCHMARK(BM_BlitOfTheSameArea);

void BM_ScrollOverBlitRatio(benchmark::State& state) {
  Setup s;
  Blit b;
  double scroll = 0, blit = 0;
  using Clock = std::chrono::steady_clock;
  for (auto _ : state) {
    auto t0 = Clock::now();
    s.ScrollPage();
    auto t1 = Clock::now();
    b.Run();
    auto t2 = Clock::now();
    benchmark::DoNotOptimize(b.dst->Bits());
    scroll += std::chrono::duration<double>(t1 - t0).count();
    blit += std::chrono::duration<double>(t2 - t1).count();
  }
  state.counters["scroll/blit"] = blit > 0 ? scroll / blit : 0;
  state.counters["rows/page"] = s.list.VisibleRows();
}
BENCHMARK(BM_ScrollOverBlitRatio);

}  // namespace
