// One child repainted in a 1600 x 1000 top-level window of 160 children:
// composing and presenting only the dirty rectangle against composing the
// whole image again (what the layer did before). Both include the child's
// own WM_PAINT; a back end that counts the presented pixels stands in for
// the screen.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "ui/MessageQueue.h"
#include "ui/WindowBackend.h"

namespace {

using namespace plat;

class Tile : public Window {
public:
  ColorRef colour = Rgb(120, 160, 200);

protected:
  LResult WindowProc(uint32_t m, WParam w, LParam l) override {
    if (m == kWmPaint) {
      PaintContext pc(*this);
      pc.Dc().FillRect(GetClientRect(), SolidBrush(colour));
      pc.Dc().SetBkMode(kTransparent);
      return 0;
    }
    return Window::WindowProc(m, w, l);
  }
};

class CountingBackend : public WindowBackend {
public:
  int64_t pixels = 0;
  void TopLevelPresented(Window&, const Bitmap&, const Rect& dirty) override {
    pixels += int64_t(dirty.Width()) * dirty.Height();
  }
};

struct Scene {
  Window top;
  std::vector<std::unique_ptr<Tile>> tiles;
  CountingBackend backend;
  Scene() {
    top.Create(0, "bench", kWsPopup | kWsVisible, Rect{0, 0, 1600, 1000}, {});
    for (int32_t i = 0; i < 160; ++i) {
      auto t = std::make_unique<Tile>();
      int32_t x = (i % 16) * 100, y = (i / 16) * 100;
      t->Create(0, "", kWsChild | kWsBorder | kWsVisible, Rect{x + 5, y + 5, x + 95, y + 95}, top.Handle());
      tiles.push_back(std::move(t));
    }
    MessageQueue::Current().DispatchPending();
    top.Compose();
    SetWindowBackend(&backend);
  }
  ~Scene() { SetWindowBackend(nullptr); }
  void RepaintOne(int32_t n) {
    Tile& t = *tiles[size_t(n % 160)];
    t.colour ^= 0x00FFFF;
    t.InvalidateRect(nullptr, false);
    t.UpdateWindow();
  }
};

void BM_OneChildDirtyRectangles(benchmark::State& state) {
  Scene s;
  int32_t n = 0;
  for (auto _ : state) {
    s.RepaintOne(n++);
    benchmark::DoNotOptimize(s.top.Compose().get());
  }
  state.counters["presented_px"] = benchmark::Counter(double(s.backend.pixels) / double(state.iterations()));
}
BENCHMARK(BM_OneChildDirtyRectangles);

void BM_OneChildFullRecompose(benchmark::State& state) {
  Scene s;
  int32_t n = 0;
  for (auto _ : state) {
    s.RepaintOne(n++);
    s.top.RecomposeAll();
    benchmark::DoNotOptimize(s.top.Compose().get());
  }
  state.counters["presented_px"] = benchmark::Counter(double(s.backend.pixels) / double(state.iterations()));
}
BENCHMARK(BM_OneChildFullRecompose);

}  // namespace
