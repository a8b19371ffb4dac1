// Full-HD frames onto an X window of a private Xvfb, through MIT-SHM and
// through XPutImage, in one run (each blit waits for the server).
#include <benchmark/benchmark.h>

#include <memory>

#include "ui/Bitmap.h"
#include "ui/DeviceContext.h"
#include "ui/MessageQueue.h"
#include "ui/x11/X11Backend.h"
#include "ui/x11/tests/XvfbServer.h"

namespace {

// Measures how long a 1920x1080 frame takes to reach an X window with shared memory on and off.
// The benchmarks share one Stage, which starts the server, installs the backend and paints the
// source bitmap once; BlitFrames then picks the mode and times Blit alone. If the setup fails,
// backend stays null and the benchmark is skipped.
struct Stage {
  plat_test::XvfbServer server{1920, 1080};
  std::unique_ptr<plat::X11Backend> backend;
  plat::Window window;
  std::shared_ptr<plat::Bitmap> frame;
  Stage() {
    if (server.Display().empty()) return;
    backend = plat::X11Backend::Open(server.Display().c_str());
    if (!backend) return;
    backend->Install();
    window.Create(0, "bench", plat::kWsPopup | plat::kWsVisible, plat::Rect{0, 0, 1920, 1080}, {});
    plat::MessageQueue::Current().DispatchPending();
    frame = plat::Bitmap::CreateSection(1920, 1080, 32);
    auto dc = plat::DeviceContext::CreateMemory();
    dc->SelectBitmap(frame);
    // Draws 135 bands of 8 rows; one colour component follows y and wraps, so the bands at 0 and
    // 256 match.
    for (int32_t y = 0; y < 1080; y += 8)
      dc->FillRect(plat::Rect{0, y, 1920, y + 8}, plat::SolidBrush(plat::Rgb(uint32_t(y) & 0xFF, 90, 200)));
  }
  ~Stage() {
    // The window goes while its backend is still installed.
    window.DestroyWindow();
    if (backend) backend->Uninstall();
  }
};

// Made on first use; its end at exit stops the server.
Stage& TheStage() {
  static Stage s;
  return s;
}

void BlitFrames(benchmark::State& state, bool shm) {
  Stage& s = TheStage();
  if (!s.backend) {
    state.SkipWithError("Xvfb is not installed or did not start");
    return;
  }
  s.backend->SetUseShm(shm);
  // Checked after the switch, so that a fallback is not reported as MIT-SHM.
  if (shm && !s.backend->UsingShm()) {
    state.SkipWithError("the server offers no MIT-SHM");
    return;
  }
  unsigned long x = s.backend->XWindowOf(s.window.Handle());
  for (auto _ : state) benchmark::DoNotOptimize(s.backend->Blit(x, *s.frame, s.frame->Bounds()));
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * int64_t(1920) * 1080 * 4);
}

void BM_Frame1080pMitShm(benchmark::State& state) { BlitFrames(state, true); }
void BM_Frame1080pXPutImage(benchmark::State& state) { BlitFrames(state, false); }

BENCHMARK(BM_Frame1080pMitShm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Frame1080pXPutImage)->Unit(benchmark::kMillisecond);

}  // namespace
