// The function dispatcher: every id against a list and a preview of three
// synthetic raw frames, the re-entry guard during a batch develop, the
// marks, the display switch, the cursor keys and the state queries.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Brelmonte/tests/BrelmonteMainFunctionDouble.h"
#include "Brelmonte/tests/BrelmonteMainHeadless.h"
#include "QonG/QonGDevelopParam.h"

namespace {

using brelfunction::Controller;
using brelfunction::Engine;

// What a command may change, as far as the tests see it.
struct Snapshot {
  int32_t displayType, layerMode, zoomType, selected, current, start;
  std::vector<int32_t> marks;
  int32_t toneCurve, histogram, copyMoves, renames, paramSaves, openDialogs, confirmations, developed;
  bool screennail, grid;
  bool operator==(const Snapshot& o) const {
    return displayType == o.displayType && layerMode == o.layerMode && zoomType == o.zoomType &&
           selected == o.selected && current == o.current && start == o.start && marks == o.marks &&
           toneCurve == o.toneCurve && histogram == o.histogram && copyMoves == o.copyMoves &&
           renames == o.renames && paramSaves == o.paramSaves && openDialogs == o.openDialogs &&
           confirmations == o.confirmations && developed == o.developed && screennail == o.screennail &&
           grid == o.grid;
  }
};

Snapshot Take(Controller& c) {
  Snapshot s{c.GetDisplayType(), c.GetLayerMode(), c.GetZoomType(), BrelmonteSelectedCount.load(),
             c.GetCurrentIndex(), c.GetStartListIndex(c.GetDisplayType()), {}, c.toneCurve, c.histogram,
             int32_t(c.copyMoves.size()), c.renames, c.paramSaves, c.openDialogs, c.confirmations,
             int32_t(c.developed.size()), c.GetEnvironment().bDispScreennail, c.GetTrimGrid()};
  for (int32_t i = 0; i < c.GetFileCount(); ++i) s.marks.push_back(c.GetMark(i));
  return s;
}

class BrelmonteMainFunction : public ::testing::Test {
protected:
  void SetUp() override {
    dir = qontest::MakeTempFolder();
    ASSERT_FALSE(dir.empty());
    engine = std::make_unique<Engine>(dir);
    ASSERT_TRUE(engine->Ok());
    ASSERT_TRUE(qontest::WriteDngs(dir, {{"f0.dng", "--width 96 --height 64 --white 4095 --in-ifd0"},
                                         {"f1.dng", "--width 96 --height 64 --white 4095 --in-ifd0"},
                                         {"f2.dng", "--width 96 --height 64 --white 4095 --in-ifd0"}}));
  }
  void TearDown() override {
    c.reset();
    engine.reset();
    if (!dir.empty()) std::filesystem::remove_all(dir);
  }
  // Three raw frames, frame 0 current and selected, opened as a folder,
  // shown in the display type.
  void Make(int32_t type) {
    c.reset();
    c = std::make_unique<Controller>();
    c->folder = dir;
    for (int32_t i = 0; i < 3; ++i) {
      QonYPathSpecA p;
      p.SetPath((dir + "/f" + std::to_string(i) + ".dng").c_str());
      auto* r = new BrelmonteFileData(&p, 1, 0);
      c->AddFileData(r);
      r->NoWrite = 1;  // no parameter file: every setup starts alike
    }
    c->SortItem();
    c->SetOpenMode(1);
    c->SetPreviewRect(0, 0, 800, 600, 0);
    c->SetCurrentIndex(0);
    SetItemSelected(c->GetFileData(0), true);
    c->SetDisplayType(type, true, false);
    if (type == 1) {
      // A preview layer without a develop-preview element: the trimming's
      // dimmed outside is then never made (its process-wide mask prototype
      // would hold a tile image past the end of this test's tile store).
      c->build = [] { return new QonGLayer(); };
      c->SetStartListIndex(0, 1, false);
      c->RequestCreateLayer(true);
    }
  }
  std::string dir;
  std::unique_ptr<Engine> engine;
  std::unique_ptr<Controller> c;
};

// Every id in a list (type 25) and in the preview of three raw frames,
// frame 0 current and the only one selected, opened as a folder: the state
// query (enabled, checked), the result and whether anything the tests see
// changed (display type, layer and zoom mode, selection, current frame, first
// visible index, marks, the window side's calls, the settings' screennail
// switch, the grid). The window side answers every dialog with Cancel; the
// user-default save of id 88 answers what the parameter library answers.
constexpr int32_t kAnyResult = 0x7FFF;
struct Outcome {
  int32_t enabled, checked, result, changes;
};
struct Row {
  int32_t id;
  Outcome list, preview;
};
const Row kRows[] = {
      {0, {0, 0, 0, 0}, {0, 0, 0, 0}},
      {1, {1, 0, 0, 0}, {1, 0, 0, 0}},
      {2, {0, 0, 0, 0}, {0, 0, 0, 0}},
      {3, {0, 0, 0, 0}, {0, 0, 0, 0}},
      {4, {1, 0, 0, 1}, {0, 0, 0, 1}},
      {5, {0, 0, 0, 0}, {0, 0, 0, 0}},
      {6, {0, 0, 0, 0}, {0, 0, 0, 0}},
      {7, {0, 0, 0, 0}, {1, 0, 0, 1}},
      {8, {0, 0, 0, 0}, {1, 0, 0, 1}},
      {9, {0, 0, 0, 0}, {1, 0, 0, 1}},
      {10, {0, 0, 0, 0}, {0, 0, 0, 0}},
      {11, {0, 0, 0, 0}, {0, 0, 0, 0}},
      {12, {0, 0, 0, 0}, {0, 0, 0, 0}},
      {13, {0, 0, 0, 0}, {0, 0, 0, 0}},
      {14, {0, 0, 0, 0}, {1, 0, 0, 1}},
      {15, {0, 0, 0, 1}, {0, 0, 0, 1}},
      {16, {0, 0, 0, 1}, {0, 0, 0, 1}},
      {17, {0, 0, 0, 0}, {0, 0, 0, 1}},
      {18, {0, 0, 0, 0}, {0, 0, 0, 1}},
      {19, {0, 0, 0, 0}, {1, 0, 0, 1}},
      {20, {0, 0, 0, 0}, {1, 0, 0, 1}},
      {21, {0, 0, 0, 0}, {1, 0, 0, 1}},
      {22, {0, 0, 0, 0}, {1, 0, 0, 1}},
      {23, {0, 0, 0, 0}, {1, 0, 0, 1}},
      {24, {0, 0, 0, 0}, {1, 0, 0, 1}},
      {25, {0, 1, 0, 0}, {1, 1, 0, 0}},
      {26, {0, 0, 0, 0}, {1, 0, 0, 1}},
      {27, {0, 0, 0, 1}, {1, 0, 0, 1}},
      {28, {0, 0, 0, 1}, {1, 0, 0, 1}},
      {29, {0, 0, 0, 1}, {1, 0, 0, 1}},
      {30, {1, 0, 0, 0}, {1, 0, 0, 0}},
      {31, {1, 0, 0, 0}, {0, 0, 0, 0}},
      {32, {1, 0, 0, 0}, {0, 0, 0, 0}},
      {33, {0, 0, 0, 0}, {0, 0, 0, 0}},
      {34, {0, 0, 0, 0}, {0, 0, 0, 0}},
      {35, {0, 0, 0, 0}, {0, 0, 0, 0}},
      {36, {0, 0, 0, 0}, {0, 0, 0, 0}},
      {37, {0, 0, 0, 1}, {0, 0, 0, 1}},
      {38, {0, 0, 0, 1}, {0, 0, 0, 1}},
      {39, {0, 0, 0, 1}, {0, 0, 0, 1}},
      {40, {0, 0, 0, 1}, {0, 0, 0, 1}},
      {41, {0, 0, 0, 1}, {0, 0, 0, 1}},
      {42, {0, 0, 0, 0}, {0, 0, 0, 0}},
      {43, {0, 0, 0, 0}, {0, 0, 0, 0}},
      {44, {1, 0, 0, 1}, {0, 0, 0, 1}},
      {45, {1, 0, 1, 0}, {1, 0, 1, 0}},
      {46, {1, 0, 1, 0}, {1, 0, 1, 0}},
      {47, {0, 0, 0, 0}, {0, 0, 0, 0}},
      {48, {1, 0, 0, 0}, {1, 0, 0, 0}},
      {49, {1, 0, 0, 0}, {1, 0, 0, 0}},
      {50, {1, 0, 0, 1}, {1, 0, 0, 1}},
      {51, {0, 0, 100, 0}, {0, 0, -1, 0}},
      {52, {0, 0, 100, 0}, {0, 0, -1, 0}},
      {53, {0, 0, 100, 0}, {0, 0, -1, 0}},
      {54, {0, 0, 100, 0}, {0, 0, -1, 0}},
      {55, {0, 0, 100, 0}, {0, 0, -1, 0}},
      {56, {0, 0, 100, 0}, {0, 0, -1, 0}},
      {57, {0, 0, 0, 0}, {0, 0, 0, 0}},
      {58, {1, 0, 0, 1}, {1, 1, 0, 0}},
      {59, {1, 0, 0, 1}, {1, 0, 0, 1}},
      {60, {0, 0, 0, 1}, {0, 0, 0, 1}},
      {61, {1, 0, 0, 1}, {0, 0, 0, 0}},
      {62, {1, 0, 0, 1}, {0, 0, 0, 0}},
      {63, {0, 0, 0, 1}, {0, 0, 0, 0}},
      {64, {0, 0, 0, 1}, {0, 0, 0, 0}},
      {65, {1, 0, 0, 1}, {0, 0, 0, 0}},
      {66, {1, 0, 0, 1}, {0, 0, 0, 0}},
      {67, {0, 0, 0, 0}, {0, 0, 0, 0}},
      {68, {0, 0, 0, 0}, {0, 0, 0, 0}},
      {69, {0, 0, 0, 0}, {0, 0, 0, 0}},
      {70, {0, 0, 0, 0}, {0, 0, 0, 0}},
      {71, {1, 0, 0, 0}, {0, 0, 0, 0}},
      {72, {1, 0, 0, 0}, {0, 0, 0, 0}},
      {73, {0, 0, 0, 0}, {1, 0, 0, 1}},
      {74, {0, 0, 0, 0}, {0, 0, 0, 0}},
      {75, {0, 0, 0, 0}, {0, 0, 0, 0}},
      {76, {1, 0, 0, 1}, {0, 0, 0, 1}},
      {77, {1, 0, 0, 1}, {0, 0, 0, 0}},
      {78, {0, 0, 0, 0}, {0, 0, 0, 0}},
      {79, {1, 0, 0, 1}, {0, 0, 0, 0}},
      {80, {1, 0, 0, 0}, {1, 0, 0, 0}},
      {81, {0, 0, 0, 0}, {1, 0, 0, 0}},
      {82, {1, 0, 0, 1}, {0, 0, 0, 0}},
      {83, {0, 0, 0, 0}, {1, 0, 0, 1}},
      {84, {0, 0, 0, 0}, {1, 0, 0, 1}},
      {85, {0, 0, 0, 0}, {1, 0, 0, 1}},
      {86, {0, 0, 0, 0}, {0, 0, 0, 0}},
      {87, {1, 0, 0, 0}, {1, 0, 0, 0}},
      {88, {1, 0, kAnyResult, 0}, {1, 0, kAnyResult, 0}},
      {89, {0, 0, 0, 0}, {0, 0, 0, 0}},
      {10000, {1, 0, 0, 0}, {1, 0, 0, 0}},
      {10001, {0, 0, 0, 0}, {0, 0, 0, 0}},
      {10002, {0, 0, 0, 0}, {0, 0, 0, 0}},
      {100, {0, 0, 0, 0}, {0, 0, 0, 0}},
      {-5, {0, 0, 0, 0}, {0, 0, 0, 0}},
};

TEST_F(BrelmonteMainFunction, EveryIdAgainstAListAndAPreview) {
  for (const Row& row : kRows) {
    for (int32_t type : {25, 1}) {
      const Outcome& want = type == 1 ? row.preview : row.list;
      Make(type);
      ASSERT_TRUE(c->GetFileData(0)->IsReady());
      uint8_t checked = 7;
      EXPECT_EQ(c->GetFunctionState(row.id, &checked) ? 1 : 0, want.enabled) << row.id << " in " << type;
      EXPECT_EQ(checked, want.checked) << row.id << " in " << type;
      const Snapshot before = Take(*c);
      const int16_t result = c->Function(row.id, -1, -1, 0);
      if (want.result != kAnyResult) {
        EXPECT_EQ(result, want.result) << row.id << " in " << type;
      }
      EXPECT_EQ(before == Take(*c) ? 0 : 1, want.changes) << row.id << " in " << type;
      EXPECT_EQ(c->GetGuard(), 0);
    }
  }
}

// While a batch develop (id 2) runs, a second id 2 from a key is dropped;
// with the pass argument it runs as a nested call, after which the outer
// command is still guarded, so a later command inside it is dropped too.
TEST_F(BrelmonteMainFunction, BatchDevelopDropsCommandsWhileItRunsAndANestedCallKeepsTheGuard) {
  Make(25);
  c->SetMark(0, 4);
  ASSERT_TRUE(c->GetFunctionState(2, nullptr));
  int32_t depth = 0;
  int16_t dropped = -7, nested = -7, later = -7;
  uint8_t guardAfterNested = 0;
  c->onDevelop = [&] {
    if (depth++ > 0) return;
    dropped = c->Function(2, -1, -1, 0);
    EXPECT_EQ(c->developed.size(), 1u);  // no second batch started
    nested = c->Function(2, -1, -1, BrelmonteMain::kPassGuard);
    guardAfterNested = c->GetGuard();
    later = c->Function(37, -1, -1, 0);
  };
  EXPECT_EQ(c->Function(2, -1, -1, 0), 0);
  EXPECT_EQ(dropped, 0);
  EXPECT_EQ(nested, 0);
  EXPECT_EQ(c->developed, (std::vector<int32_t>{0, 0}));  // the outer and the nested batch
  EXPECT_EQ(guardAfterNested, 1);
  EXPECT_EQ(later, 0);
  EXPECT_EQ(c->toneCurve, 0);
  // Once the batch has ended, commands run again.
  EXPECT_EQ(c->GetGuard(), 0);
  EXPECT_EQ(c->Function(37, -1, -1, 0), 0);
  EXPECT_EQ(c->toneCurve, 1);
}

TEST_F(BrelmonteMainFunction, DisplaySwitchShowsTheListFromThePreviewAndThePreviewFromAList) {
  Make(1);
  EXPECT_EQ(c->Function(60, -1, -1, 0), 0);
  EXPECT_EQ(c->GetDisplayType(), 1000);
  EXPECT_EQ(c->Function(60, -1, -1, 0), 0);
  EXPECT_EQ(c->GetDisplayType(), 1);
  // Also as the inner command of a running one, and the guard stays.
  c->onToneCurve = [&] {
    EXPECT_EQ(c->Function(60, -1, -1, BrelmonteMain::kPassGuard), 0);
    EXPECT_EQ(c->GetGuard(), 1);
  };
  EXPECT_EQ(c->Function(37, -1, -1, 0), 0);
  EXPECT_EQ(c->GetDisplayType(), 1000);
  EXPECT_EQ(c->GetGuard(), 0);
}

TEST_F(BrelmonteMainFunction, DeleteReservationOfOneFrameIgnoresTheArgumentAndOfSeveralSetsThem) {
  Make(25);
  c->SetMark(0, 1 | 8);  // copy reservation and the blue mark
  struct Step {
    int32_t argument;
    int32_t mark;
  } steps[] = {{0, 2 | 8}, {1, 8}, {2, 2 | 8}, {1, 8}};
  for (const Step& s : steps) {
    EXPECT_EQ(c->Function(39, -1, -1, s.argument), 0);
    EXPECT_EQ(c->GetMark(0), s.mark) << s.argument;
  }
  // Copy reservation of one frame clears the delete reservation.
  c->SetMark(0, 2);
  EXPECT_EQ(c->Function(40, -1, -1, 2), 0);
  EXPECT_EQ(c->GetMark(0), 1);
  // Three selected, argument 1: every one gets it.
  c->SetMark(0, 0);
  c->SetMark(1, 2);
  SetItemSelected(c->GetFileData(1), true);
  SetItemSelected(c->GetFileData(2), true);
  EXPECT_EQ(c->Function(39, -1, -1, 1), 0);
  for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(c->GetMark(i) & 2, 2) << i;
}

TEST_F(BrelmonteMainFunction, DevelopReservationOfAFrameNotReadyChangesNoMarkButTheStatusText) {
  Make(25);
  c->GetFileData(0)->error = 1;
  ASSERT_FALSE(c->GetFileData(0)->IsReady());
  const int32_t texts = c->zoomTextUpdates;
  EXPECT_EQ(c->Function(41, -1, -1, 0), 0);
  EXPECT_EQ(c->GetMark(0), 0);
  EXPECT_EQ(c->zoomTextUpdates, texts + 1);
  c->GetFileData(0)->error = 0;
  EXPECT_EQ(c->Function(41, -1, -1, 0), 0);
  EXPECT_EQ(c->GetMark(0), 4);
}

TEST_F(BrelmonteMainFunction, UserDefaultFromTwoSelectedAnswersMinusTwo) {
  Make(25);
  SetItemSelected(c->GetFileData(1), true);
  EXPECT_EQ(c->Function(88, -1, -1, 0), -2);
  SetItemSelected(c->GetFileData(1), false);
  c->SetCurrentIndex(-1);
  EXPECT_EQ(c->Function(88, -1, -1, 0), -2);
}

TEST_F(BrelmonteMainFunction, CursorKeysMoveThroughAListAndStopAtItsEnd) {
  Controller list;
  AddFrames(list, 20);
  list.SetPreviewRect(0, 0, 800, 600, 0);
  list.SetDisplayType(1000, true, false);
  list.SelectFileIndex(list.GetListData(17, 1000)->fileIndex, true, true, true, 1);
  ASSERT_EQ(BrelmonteSelectedCount.load(), 1);
  ASSERT_EQ(list.SearchImageIndex(list.GetCurrentIndex(), 1000), 17);
  EXPECT_EQ(list.MoveKoma(62), 0);  // six columns down, clamped to the last
  EXPECT_EQ(list.SearchImageIndex(list.GetCurrentIndex(), 1000), 19);
  EXPECT_EQ(list.MoveKoma(62), 100);
  EXPECT_EQ(list.MoveKoma(61), 100);
  struct Key {
    int32_t key, result, position;
  } keys[] = {{59, 0, 18}, {60, 0, 12}, {61, 0, 13}, {62, 0, 19}, {60, 0, 13}};
  for (const Key& k : keys) {
    EXPECT_EQ(list.ExecuteKeyFunction(k.key), k.result) << k.key;
    EXPECT_EQ(list.SearchImageIndex(list.GetCurrentIndex(), 1000), k.position) << k.key;
  }
  // Two selected: no move.
  SetItemSelected(list.GetListData(0, 1000), true);
  EXPECT_EQ(list.MoveKoma(59), -1);
  SetItemSelected(list.GetListData(0, 1000), false);
  for (int32_t i = 0; i < list.GetFileCount(); ++i) SetItemSelected(list.GetFileData(i), false);
}

TEST_F(BrelmonteMainFunction, KeysAnswerMinusOneInThePreviewAndOthersGoThroughTheKeyTable) {
  Make(1);
  const int32_t current = c->GetCurrentIndex();
  for (int32_t key : {59, 60, 61, 62}) {
    EXPECT_EQ(c->ExecuteKeyFunction(key), -1) << key;
    EXPECT_EQ(c->GetCurrentIndex(), current);
  }
  c->SetKey(5, 37);
  c->SetKey(6, 38);
  EXPECT_EQ(c->ExecuteKeyFunction(5), 0);
  EXPECT_EQ(c->ExecuteKeyFunction(6), 0);
  EXPECT_EQ(c->ExecuteKeyFunction(7), 0);  // no function
  EXPECT_EQ(c->toneCurve, 1);
  EXPECT_EQ(c->histogram, 1);
}

TEST_F(BrelmonteMainFunction, SkinToolNeedsTwoWhiteBalancePresetsEvenInThePreview) {
  Make(1);
  QonGDevelopParam* set = c->GetDevelopParam(c->GetFileData(0));
  ASSERT_NE(set, nullptr);
  uint8_t checked = 7;
  EXPECT_TRUE(c->GetFunctionState(9, &checked));
  EXPECT_EQ(checked, 0);
  // Only one preset left available.
  int32_t kept = -1;
  for (int32_t i = 0; i < 46; ++i) {
    if (set->wb.GetAt(i)->valid && kept < 0) {
      kept = i;
      continue;
    }
    set->wb.SetAt(i, nullptr);
  }
  ASSERT_GE(kept, 0);
  EXPECT_FALSE(c->GetFunctionState(9, &checked));
  EXPECT_EQ(c->Function(9, -1, -1, 0), 0);
  EXPECT_EQ(c->GetLayerMode(), 0);
  // Beyond the ids: disabled, and unchecked is written.
  checked = 7;
  EXPECT_FALSE(c->GetFunctionState(10002, &checked));
  EXPECT_EQ(checked, 0);
}

}  // namespace
