// How long a folder of 200 synthetic CFA DNGs takes to show in the 5 x 5
// window: to the first cell drawn, to all 25 cells of the first window, and
// to their developed renders. Absolute figures of this machine: reported,
// not asserted.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Brelmonte/tests/BrelmonteLibraryFixture.h"
#include "Brelmonte/tests/BrelmonteFakeText.h"
#include "Brelmonte/tests/BrelmonteMainDrawSupport.h"
#include "Brelmonte/tests/BrelmonteMainHeadless.h"
#include "QonBasicLibs/colour/QonZInitLibrary.h"
#include "QonBasicLibs/tiles/QonXTccbHost.h"
#include "QonE/bayer/tests/BayerTestSupport.h"
#include "QonG/QonGLibraryStart.h"
#include "codecs/formats/access/QonBGlobalAccess.h"
#include "imaging/filters/QonFZoomPorts.h"

namespace {

using Clock = std::chrono::steady_clock;
const int32_t kFiles = std::getenv("QON_TIMING_FILES") ? std::atoi(std::getenv("QON_TIMING_FILES")) : 200;
const int32_t kWaitMs = std::getenv("QON_TIMING_WAIT") ? std::atoi(std::getenv("QON_TIMING_WAIT")) : 120000;

// The program's starts, ended in reverse.
class Engine : public breltest::LibraryStart {
public:
  explicit Engine(const std::string& folder) : LibraryStart(folder, 128, true) {}
};

// Notes the time of every cell draw that found a layer, and of every
// finished render by its level.
class TimedController : public BrelmonteMainHeadless {
public:
  using BrelmonteMain::DrawKoma;
  int32_t DrawKoma(plat::DeviceContext* dc, int32_t cell, const QonZRect& clip) override {
    if (cell >= 0 && cell < GetCellCount() && GetCellLayer(cell) != nullptr && !IsDrawing() &&
        drawn.count(cell) == 0)
      drawn[cell] = Clock::now();
    return BrelmonteMain::DrawKoma(dc, cell, clip);
  }
  std::map<int32_t, Clock::time_point> drawn;
};

double Ms(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

}  // namespace

TEST(BrelmonteMainDrawTiming, TwoHundredRawsInTheFiveByFiveWindow) {
  const std::string dir = qontest::MakeTempFolder();
  ASSERT_FALSE(dir.empty());
  std::vector<std::pair<std::string, std::string>> files;
  for (int32_t i = 0; i < kFiles; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "r%03d.dng", i);
    files.push_back({name, "--width 160 --height 120 --white 4095 --in-ifd0 --gradient " +
                               std::to_string(500 + i * 10) + ":2000:3000"});
  }
  std::filesystem::create_directories(dir + "/raws");
  ASSERT_TRUE(qontest::WriteDngs(dir + "/raws", files)) << "the DNG writer did not run";
  {
    Engine engine(dir);
    ASSERT_TRUE(engine.Ok());
    // The captions' text objects are stand-ins here (the text objects of
    // the program are started by the shell); the painter paints for real.
    brelfake::TextScope text;
    breldraw::Painter painter;
    ASSERT_TRUE(painter.Ok());
    TimedController m;
    // Developed renders of the first window: records whose render ended
    // with code 0 at a level above 0.
    std::map<int32_t, Clock::time_point> developed;
    m.onRenderDone = [&](QonZObjContents* object, int16_t code) {
      const auto q = m.GetRenderQueue();
      if (q.empty() || code != 0 || object == nullptr || q.front().level == 0) return;
      developed.emplace(q.front().recordId, Clock::now());
    };
    m.SetPreviewRect(0, 0, 640, 480, 0);
    QonYPathSpecDirA folder;
    ASSERT_EQ(0, folder.SetFolderText((dir + "/raws/").c_str()));
    const Clock::time_point start = Clock::now();
    ASSERT_EQ(0, m.SelectNewFolder(folder, 0));
    ASSERT_EQ(kFiles, m.GetFileCount());
    ASSERT_EQ(25, m.GetDisplayType());
    std::set<int32_t> window;
    for (int32_t k = 0; k < 25; ++k)
      if (BrelmonteFileData* r = m.GetListData(k, 25)) window.insert(r->RecordId);
    ASSERT_EQ(25u, window.size());
    const bool all = m.PumpUntil([&] { return m.drawn.size() >= 25; }, kWaitMs);
    const bool renders = m.PumpUntil(
        [&] {
          int32_t n = 0;
          for (int32_t id : window) n += developed.count(id) ? 1 : 0;
          return n >= 25;
        },
        kWaitMs);
    m.RequestCancelThread(true);
    Clock::time_point lastDeveloped = start;
    for (int32_t id : window)
      if (developed.count(id) && developed[id] > lastDeveloped) lastDeveloped = developed[id];
    int32_t filled = 0;
    for (int32_t k = 0; k < m.GetCellCount(); ++k) filled += m.GetCellLayer(k) != nullptr;
    std::printf("[ timing ] %zu renders reported, %d of %d cells with a layer, %zu drawn, %zu developed\n",
                m.GetRouted().size(), filled, m.GetCellCount(), m.drawn.size(), developed.size());
    ASSERT_FALSE(m.drawn.empty()) << "no cell was drawn";
    Clock::time_point first = m.drawn.begin()->second, last = first;
    for (const auto& [cell, t] : m.drawn) {
      if (t < first) first = t;
      if (t > last) last = t;
    }
    std::printf("[ timing ] %d synthetic 160 x 120 DNGs in type 25: first cell %.1f ms, %s25 cells %.1f ms, "
                "%sdeveloped renders of the window %.1f ms\n",
                kFiles, Ms(start, first), all ? "" : "(not all) ", Ms(start, last), renders ? "" : "(not all) ",
                renders ? Ms(start, lastDeveloped) : -1.0);
    RecordProperty("first_cell_ms", int(Ms(start, first)));
    RecordProperty("window_cells_ms", int(Ms(start, last)));
    if (renders) RecordProperty("developed_ms", int(Ms(start, lastDeveloped)));
    EXPECT_TRUE(all);
  }
  std::filesystem::remove_all(dir);
}
