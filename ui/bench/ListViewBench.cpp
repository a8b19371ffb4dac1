// A report-mode list view filled with callback items and its first screen
// painted: 100 items against 10,000 in the same run (the ratio benchmark
// reports both times, their ratio and the ratio of the hidden items), and
// a repaint of a whole screen of report text against a blit of the same
// area ("text/blit").
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "ui/ListView.h"
#include "ui/MessageQueue.h"
#include "ui/bench/ReferenceBlit.h"

namespace {

using namespace plat;

// Answers every cell once; the list keeps the answers.
class Owner : public Window {
protected:
  LResult WindowProc(uint32_t m, WParam w, LParam l) override {
    if (m == kWmNotify && reinterpret_cast<NotifyHeader*>(l)->code == kLvnGetDispInfo) {
      auto& di = *reinterpret_cast<LvDispInfo*>(l);
      if (di.item.mask & kLvifText) {
        char text[64];
        if (di.item.subItem == 0) std::snprintf(text, sizeof text, "IMG_%05d.CR2", di.item.item);
        else if (di.item.subItem == 1) std::snprintf(text, sizeof text, "%d,%03dKB", 10 + di.item.item % 90, di.item.item % 1000);
        else std::snprintf(text, sizeof text, "2026/12/%02d 10:%02d:%02d", 1 + di.item.item % 28, di.item.item % 60, di.item.item % 59);
        CopyCallbackText(di.item.text, di.item.textMax, text);
        di.item.mask |= kLvifDiSetItem;
      }
      return 0;
    }
    return Window::WindowProc(m, w, l);
  }
};

// The windows are made once; each fill empties the list, inserts the
// items and paints the first screen.
struct Setup {
  Owner owner;
  ListView list;
  Setup() {
    // One font for every list, as a program makes its fonts once.
    static const bool fonts = SetFontConfigFile(QON_RESOURCES_DIR "/fonts.conf");
    (void)fonts;
    owner.Create(0, "bench", kWsPopup | kWsVisible, Rect{0, 0, 420, 620}, {});
    list.Create(0, "", kWsChild | kWsVisible | kLvsReport | kLvsShowSelAlways, Rect{10, 10, 410, 610}, owner.Handle(), 7);
    int32_t c = 0;
    for (auto [text, width] : {std::pair{"name", 150}, std::pair{"size", 90}, std::pair{"date", 150}}) {
      LvColumn col;
      col.mask = kLvcfText | kLvcfWidth;
      col.text = text;
      col.width = width;
      list.InsertColumn(c++, col);
    }
    MessageQueue::Current().DispatchPending();
    owner.Compose();
  }
  void Fill(int32_t items) {
    list.DeleteAllItems();
    list.SetItemCount(items);
    for (int32_t i = 0; i < items; ++i) {
      LvItem it;
      it.mask = kLvifText | kLvifParam;
      it.item = i;
      it.text = kTextCallback;
      it.lParam = i;
      list.InsertItem(it);
      list.SetItemText(i, 1, kTextCallback);
      list.SetItemText(i, 2, kTextCallback);
    }
    MessageQueue::Current().DispatchPending();
    owner.Compose();
  }
};

using Blit = plat_bench::ReferenceBlit;

void BM_ListViewInsertAndPaintFirstScreen(benchmark::State& state) {
  Setup s;
  for (auto _ : state) {
    s.Fill(int32_t(state.range(0)));
    benchmark::DoNotOptimize(s.list.GetItemCount());
  }
  state.counters["items"] = double(state.range(0));
}
BENCHMARK(BM_ListViewInsertAndPaintFirstScreen)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond);

// Both sizes in one run: "t10000/t100" against "hidden10000/hidden100"
// (the items below the first screen).
void BM_ListViewGrowthInHiddenItems(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  double small = 0, large = 0;
  int32_t visible = 0;
  Setup s;
  for (auto _ : state) {
    auto t0 = Clock::now();
    s.Fill(100);
    auto t1 = Clock::now();
    s.Fill(10000);
    auto t2 = Clock::now();
    visible = s.list.GetCountPerPage() + 1;
    small += std::chrono::duration<double>(t1 - t0).count();
    large += std::chrono::duration<double>(t2 - t1).count();
  }
  const double n = double(state.iterations());
  state.counters["ms100"] = 1e3 * small / n;
  state.counters["ms10000"] = 1e3 * large / n;
  state.counters["t10000/t100"] = small > 0 ? large / small : 0;
  state.counters["hidden10000/hidden100"] = double(10000 - visible) / double(100 - visible);
}
BENCHMARK(BM_ListViewGrowthInHiddenItems)->Unit(benchmark::kMillisecond);

// A whole screen of report text painted again (texts kept, widths cached)
// against a blit of the same area.
void BM_ListViewReportTextOverBlit(benchmark::State& state) {
  Setup s;
  s.Fill(1000);
  Blit b;
  using Clock = std::chrono::steady_clock;
  double paint = 0, blit = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    s.list.InvalidateRect(nullptr, true);
    s.list.UpdateWindow();
    s.owner.Compose();
    auto t1 = Clock::now();
    b.Run();
    auto t2 = Clock::now();
    benchmark::DoNotOptimize(b.dst->Bits());
    paint += std::chrono::duration<double>(t1 - t0).count();
    blit += std::chrono::duration<double>(t2 - t1).count();
  }
  state.counters["text/blit"] = blit > 0 ? paint / blit : 0;
  state.counters["rows"] = s.list.GetCountPerPage();
}
BENCHMARK(BM_ListViewReportTextOverBlit);

}  // namespace
