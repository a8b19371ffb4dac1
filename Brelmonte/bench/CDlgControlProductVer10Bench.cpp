// The develop control panel's exposure slider dragged 100 steps with auto
// apply on against a controller that only counts its real-time calls: the
// time of each step on the user-interface thread, reported, not checked.
#include <benchmark/benchmark.h>

#include <string>

#include "Brelmonte/CDlgControlProductVer10.h"
#include "Brelmonte/tests/BrelmonteMainHeadless.h"
#include "QonBasicLibs/tiles/QonXTccbHost.h"
#include "QonG/QonGDPDA.h"
#include "QonG/QonGDevelopParam.h"
#include "ui/Font.h"
#include "ui/tests/WindowTestUtil.h"

namespace {

// Stands in for the real controller, so a step's time covers the panel's own work and not any
// developing.
class CountingController : public BrelmonteMainHeadless {
public:
  void ChangeDevelopParamRealTime(bool) override { ++realTimes; }
  int16_t Function(int32_t, int32_t, int32_t, int32_t) override { return 0; }
  int64_t realTimes = 0;
};

// Sets the valid flag on the listed items by copying each one, changing the copy and writing it
// back. GetAt's result is dereferenced directly, so every index must exist in the set.
template <class Set>
void MakeValid(Set& set, std::initializer_list<int32_t> indexes) {
  for (int32_t i : indexes) {
    typename Set::ItemType item(*set.GetAt(i));
    item.valid = 1;
    set.SetAt(i, &item);
  }
}

void BM_DragExposureSlider100Steps(benchmark::State& state) {
  const std::string source = __FILE__;
  // The font configuration is found relative to this source file's own path, not the working
  // directory.
  plat::SetFontConfigFile(source.substr(0, source.rfind('/')) + "/../../resources/fonts.conf");
  if (QonXTccbHost::Init(64 * QonXTccbHost::kMB, 10 * QonXTccbHost::kMB, nullptr, false, false,
                         64 * QonXTccbHost::kMB, 0x10000) != 0) {
    state.SkipWithError("no tile store");
    return;
  }
  {
    // The inner block ends the lives of the controller, panel and windows before Term shuts the
    // tile store down.
    plat_test::LayerScope layer;
    CountingController controller;
    // The panel gets one raw frame to work on, both current and selected.
    AddFrames(controller, 1);
    BrelmonteFileData* frame = controller.GetFileData(0);
    frame->GetKindFlag();
    frame->IsRaw = 1;
    controller.SetCurrentIndex(0);
    SetItemSelected(frame, true);
    plat::Window main;
    main.Create(0, "main", 0, plat::Rect{0, 0, 900, 600}, plat::WindowHandle{});
    brelwin::CDlgControlProductVer10 panel(&controller);
    panel.Create(main.Handle());
    QonGDevelopParam set;
    MakeValid(set.da, {5, 6});
    set.da.SetMethod(6);
    MakeValid(set.brightness, {0, 1});
    panel.SetDevelopParam(&set);
    panel.SetAutoApply(1, false);
    auto& slider = panel.m_exposureSlider;
    int32_t step = 0;
    for (auto _ : state) {
      // From -2 EV up, one slider step (0.1 EV) each time.
      const double value = -2.0 + 0.04 * (step++ % 100);
      // Imitates the scroll message of a thumb being dragged, with the position in the high word.
      // Step 0 sends -2.0, step 50 sends 0.0 and step 99 sends 1.96.
      slider.SendMessage(plat::kWmHScroll, plat::MakeWParam(plat::kTbThumbTrack, uint16_t(slider.ValueToPos(value))),
                         slider.m_slider.Handle().ToLParam());
    }
    // A value of 1 means one real-time call per slider step on average.
    state.counters["real_time_calls_per_step"] = double(controller.realTimes) / double(state.iterations());
    panel.DestroyWindow();
    main.DestroyWindow();
  }
  QonXTccbHost::Term();
}
// The fixed count makes the run exactly one pass over the 100 values; otherwise the library would
// choose the number of iterations.
BENCHMARK(BM_DragExposureSlider100Steps)->Iterations(100)->Unit(benchmark::kMicrosecond);

}  // namespace
