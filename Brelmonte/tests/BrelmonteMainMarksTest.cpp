// The mark icons over the frames: their order and pixel places in cells of
// every size, the error icon in grids and bands, rebuilding without
// duplicates, the current record's icon layer and its width.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <cstdio>
#include <string>
#include <vector>

#include "Brelmonte/tests/BrelmonteLibraryFixture.h"
#include "Brelmonte/tests/BrelmonteFakeOps.h"
#include "Brelmonte/tests/BrelmonteMainDrawSupport.h"
#include "Brelmonte/tests/BrelmonteMainHeadless.h"
#include "ui/tests/GoldenImage.h"
#include "QonBasicLibs/colour/QonZInitLibrary.h"
#include "QonBasicLibs/tiles/QonXTccbHost.h"
#include "QonE/bayer/tests/BayerTestSupport.h"
#include "QonG/QonGLibraryStart.h"
#include "codecs/formats/access/QonBGlobalAccess.h"
#include "QonBasicLibs/drawing/QonZBSBase.h"
#include "QonBasicLibs/drawing/QonZLayer.h"
#include "display/QonGLayer.h"

namespace {

// A 16 x 16 icon with a name.
class Icon : public QonZBSBase {
public:
  explicit Icon(const char* name) { SetName(name); }
  Icon(const Icon& o) : QonZBSBase(o) {}
  QonZBSBase* Clone() override { return new Icon(*this); }
  void GetRect(QonZRect* out) override { *out = QonZRect(0, 0, 16, 16); }
  void GetPlacedRect(QonZRect* out, const QonZScaleOffset* outer) override {
    QonZScaleOffset p;
    GetPlacement(&p, outer);
    const double s = p.GetScale();
    const QonZVector2 o = p.GetOffset();
    *out = QonZRect(int32_t(std::lround(o.x)), int32_t(std::lround(o.y)), int32_t(std::lround(o.x + 16 * s)),
                    int32_t(std::lround(o.y + 16 * s)));
  }
};

// A layer of the nine icons, each named, plus an unrelated element; names
// listed in skip are left out.
QonZLayer* MakeIconSet(const std::vector<std::string>& skip = {}) {
  auto* set = new QonZLayer("icons");
  set->InsertElement(new Icon("BUTTON_OK"), -2, nullptr, nullptr, false, 0);
  for (const char* n : BrelmonteMain::kMarkImageNames) {
    bool left = false;
    for (const std::string& s : skip) left = left || s == n;
    if (!left) set->InsertElement(new Icon(n), -2, nullptr, nullptr, false, 0);
  }
  return set;
}


struct Placed {
  std::string name;
  int32_t x, y;  // pixels from the cell's top-left corner
  bool operator==(const Placed& o) const { return name == o.name && x == o.x && y == o.y; }
};
std::ostream& operator<<(std::ostream& s, const Placed& p) { return s << p.name << "@" << p.x << "," << p.y; }

// The icons of a layer, in pixels of cell 0 of the current layout (cell
// units) or as placed (pixel units).
std::vector<Placed> IconsOf(BrelmonteMain& m, QonZLayer& layer, bool pixel) {
  QonZRect cell;
  m.GetKomaRect(&cell, 0);
  const double k = pixel ? 1.0 : double(cell.Height()) / double(m.GetUnitHeight());
  std::vector<Placed> out;
  for (int32_t i = 0; i < layer.GetCount(); ++i) {
    QonZBSBase* e = layer.GetElement(i);
    if (e->GetName() == nullptr) continue;
    QonZScaleOffset p;
    e->GetPlacement(&p, nullptr);
    out.push_back({e->GetName(), int32_t(std::lround(p.GetOffset().x * k)), int32_t(std::lround(p.GetOffset().y * k))});
    if (dynamic_cast<Icon*>(e) != nullptr) {
      EXPECT_NEAR(1.0, p.GetScale() * k, 1e-9) << e->GetName() << ": icons keep their pixel size";
    }
  }
  return out;
}

// The program's starts that a raw record's parameters need.
class Engine : public breltest::LibraryStart {
public:
  explicit Engine(const std::string& folder) : LibraryStart(folder, 64, false) {}
};

class BrelmonteMainMarks : public ::testing::Test {
protected:
  void SetIcons(const std::vector<std::string>& skip = {}) {
    QonZObjRef set(MakeIconSet(skip));
    m.SetMarkImages(set.object);
  }
  brelfake::Scope fakes;
  BrelmonteMainHeadless m;
};

}  // namespace

TEST_F(BrelmonteMainMarks, MarksAreLaidOutLeftToRightInTheirOrderAtSixteenPixelSteps) {
  SetIcons();
  struct Case {
    const char* name;
    int32_t type, width, height;
    int32_t mark;
    std::vector<Placed> icons;
  };
  const std::vector<Case> cases = {
      {"1 4 32 in 25", 25, 800, 600, 1 | 4 | 32, {{"MARK_DEVELOP", 4, 4}, {"MARK_COPY", 20, 4}, {"MARK_R", 36, 4}}},
      {"all in 1000", 1000, 1200, 800, 63,
       {{"MARK_DEVELOP", 4, 4}, {"MARK_COPY", 20, 4}, {"MARK_DELETE", 36, 4}, {"MARK_B", 52, 4}, {"MARK_G", 68, 4},
        {"MARK_R", 84, 4}}},
      {"8 16 in 100", 100, 700, 500, 8 | 16, {{"MARK_B", 4, 4}, {"MARK_G", 20, 4}}},
      {"none", 25, 800, 600, 0, {}},
      {"high bits only", 25, 800, 600, 64 | 256, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BrelmonteMainHeadless h;
    QonZObjRef set(MakeIconSet());
    h.SetMarkImages(set.object);
    AddFrames(h, 3, {c.mark});
    h.SetPreviewRect(0, 0, c.width, c.height, 0);
    h.SetDisplayType(c.type, true, false);
    for (bool pixel : {false, true}) {
      QonGLayer layer;
      ASSERT_EQ(0, h.AppendMarkLayer(&layer, h.GetListData(0, c.type), pixel, false));
      EXPECT_EQ(c.icons, IconsOf(h, layer, pixel)) << (pixel ? "pixel units" : "cell units");
    }
  }
}

TEST_F(BrelmonteMainMarks, ErrorIconSitsInTheCellsTopSquareInGridsAndBands) {
  struct Case {
    const char* name;
    int32_t type, width, height;
    bool force;
    int32_t state;
    int32_t mark;
  };
  const std::vector<Case> cases = {
      {"failed in 10 x 10", 100, 1000, 800, false, BrelmonteFileData::kRenderFailed, 1 | 2},
      {"forced in 10 x 10", 100, 1000, 800, true, BrelmonteFileData::kRenderDone, 0},
      {"failed in 5 x 5", 25, 1000, 800, false, BrelmonteFileData::kRenderFailed, 32},
      {"failed in band 5", 5, 1500, 300, false, BrelmonteFileData::kRenderFailed, 4},
      {"failed in band 3", 3, 1500, 300, false, BrelmonteFileData::kRenderFailed, 0},
      {"failed in band 2", 2, 1500, 300, false, BrelmonteFileData::kRenderFailed, 0},
      {"done: no error icon", 100, 1000, 800, false, BrelmonteFileData::kRenderDone, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BrelmonteMainHeadless h;
    QonZObjRef set(MakeIconSet());
    h.SetMarkImages(set.object);
    AddFrames(h, 3, {c.mark});
    h.SetPreviewRect(0, 0, c.width, c.height, 0);
    h.SetDisplayType(c.type, true, false);
    BrelmonteFileData* r = h.GetListData(0, c.type);
    r->renderState = c.state;
    QonGLayer layer;
    ASSERT_EQ(0, h.AppendMarkLayer(&layer, r, false, c.force));
    QonZRect cell;
    h.GetKomaRect(&cell, 0);
    const std::vector<Placed> icons = IconsOf(h, layer, false);
    const bool expectError = c.force || c.state == BrelmonteFileData::kRenderFailed;
    ASSERT_EQ(expectError, !icons.empty() && icons.back().name == "ERROR_IMAGE");
    if (!expectError) continue;
    const Placed& e = icons.back();
    // Centred on a 64 x 48 place in the square picture at the top left of
    // the cell (the bands' information box right of it stays clear); the
    // whole icon inside the cell.
    const int32_t side = std::min(cell.Width(), cell.Height());
    EXPECT_EQ((side - 64) / 2, e.x);
    EXPECT_EQ((side - 48) / 2, e.y);
    EXPECT_LE(e.y + 48, cell.Height());
  }
}

TEST_F(BrelmonteMainMarks, ChangingMarksRebuildsTheCellsIconsWithoutDuplicates) {
  SetIcons();
  AddFrames(m, 30, {0, 1 | 4});
  m.SetPreviewRect(0, 0, 800, 600, 0);
  m.SetDisplayType(25, true, false);
  m.SetStartListIndex(0, 25, false);
  BrelmonteFileData* r = m.GetListData(1, 25);
  const int32_t cell = m.GetVisibleListIndex(r->fileIndex) - m.GetStartListIndex(25);
  ASSERT_EQ(1, cell);
  // The cell shows a picture and its caption below the icons.
  auto* layer = new QonGLayer();
  auto* caption = new QonZBSBase();
  caption->SetName("caption");
  layer->InsertElement(caption, -2, nullptr, nullptr, false, 0);
  ASSERT_TRUE(m.SetCellLayer(cell, layer));
  ASSERT_EQ(0, m.UpdateMark(r, false));
  EXPECT_EQ((std::vector<Placed>{{"caption", 0, 0}, {"MARK_DEVELOP", 4, 4}, {"MARK_COPY", 20, 4}}),
            IconsOf(m, *layer, false));
  r->SetUserMark(2 | 8);
  ASSERT_EQ(0, m.UpdateMark(r, false));
  r->SetUserMark(2 | 8);
  ASSERT_EQ(0, m.UpdateMark(r, false));
  EXPECT_EQ((std::vector<Placed>{{"caption", 0, 0}, {"MARK_DELETE", 4, 4}, {"MARK_B", 20, 4}}),
            IconsOf(m, *layer, false));
  // Skip cell leaves the cell alone.
  r->SetUserMark(32);
  ASSERT_EQ(0, m.UpdateMark(r, true));
  EXPECT_EQ(3, layer->GetCount());

  // A resize of the area rebuilds the icons for the new cell size: the
  // pixel spacing stays.
  r->SetUserMark(32 | 16);
  QonZRect before;
  m.GetKomaRect(&before, 0);
  ASSERT_TRUE(m.SetPreviewRect(0, 0, 1500, 1100, 0));
  QonZRect after;
  m.GetKomaRect(&after, 0);
  ASSERT_NE(before.Height(), after.Height());
  EXPECT_EQ((std::vector<Placed>{{"caption", 0, 0}, {"MARK_G", 4, 4}, {"MARK_R", 20, 4}}), IconsOf(m, *layer, false));
  r->SetUserMark(1);
  m.ResizeMarkLayer();
  EXPECT_EQ((std::vector<Placed>{{"caption", 0, 0}, {"MARK_COPY", 4, 4}}), IconsOf(m, *layer, false));
}

TEST_F(BrelmonteMainMarks, CurrentRecordsIconLayerIsInPixelsAndHiddenForSeveralSelected) {
  SetIcons();
  AddFrames(m, 4, {1 | 4 | 32, 0, 8});
  m.SetPreviewRect(0, 0, 800, 600, 0);
  m.SetDisplayType(25, true, false);
  m.SetStartListIndex(0, 25, false);
  EXPECT_EQ(0, m.GetMarkLayerWidth());  // no layer yet
  BrelmonteFileData* r = m.GetListData(0, 25);
  m.SetCurrentIndex(r->fileIndex);
  SetItemSelected(r, true);
  ASSERT_EQ(0, m.UpdateMark(r, true));
  ASSERT_NE(nullptr, m.GetPreviewMarkLayer());
  EXPECT_EQ((std::vector<Placed>{{"MARK_DEVELOP", 4, 4}, {"MARK_COPY", 20, 4}, {"MARK_R", 36, 4}}),
            IconsOf(m, *m.GetPreviewMarkLayer(), true));
  // To the last icon's right edge: the pane draws from the layer's origin.
  EXPECT_EQ(36 + 16, m.GetMarkLayerWidth());
  SetItemSelected(m.GetListData(2, 25), true);
  EXPECT_EQ(0, m.GetMarkLayerWidth());  // two selected
  for (int32_t i = 0; i < m.GetFileCount(); ++i) SetItemSelected(m.GetFileData(i), false);
  // Another record's update leaves the current record's layer alone.
  SetItemSelected(r, true);
  ASSERT_EQ(0, m.UpdateMark(m.GetListData(2, 25), true));
  EXPECT_EQ(52, m.GetMarkLayerWidth());
  for (int32_t i = 0; i < m.GetFileCount(); ++i) SetItemSelected(m.GetFileData(i), false);
}

TEST_F(BrelmonteMainMarks, MissingIconsAreReportedAndNoIconSetAddsNothing) {
  AddFrames(m, 2, {16, 4});
  m.SetPreviewRect(0, 0, 800, 600, 0);
  m.SetDisplayType(25, true, false);
  QonGLayer layer;
  // Before the window side hands its icons over: nothing, no failure.
  EXPECT_EQ(0, m.AppendMarkLayer(&layer, m.GetListData(0, 25), false, true));
  EXPECT_EQ(0, layer.GetCount());
  EXPECT_EQ(0, m.AppendMarkLayer(nullptr, m.GetListData(0, 25), false, false));
  // A set without "MARK_G": the green mark fails with -999, others show.
  SetIcons({"MARK_G"});
  EXPECT_EQ(-999, m.AppendMarkLayer(&layer, m.GetListData(0, 25), false, false));
  EXPECT_EQ(0, layer.GetCount());
  EXPECT_EQ(0, m.AppendMarkLayer(&layer, m.GetListData(1, 25), false, false));
  EXPECT_EQ(1, layer.GetCount());
  EXPECT_EQ(-999, m.AddLayer(&layer, nullptr, 0, 0, true));
}

TEST_F(BrelmonteMainMarks, TrimmingIconFollowsTheMarksOfATrimmedRawFrame) {
  const std::string dir = qontest::MakeTempFolder();
  ASSERT_FALSE(dir.empty());
  ASSERT_TRUE(qontest::WriteDngs(dir, {{"t.dng", "--width 96 --height 64 --white 4095 --in-ifd0"}}));
  {
    Engine engine(dir);
    ASSERT_TRUE(engine.Ok());
    BrelmonteMainHeadless h;
    QonZObjRef set(MakeIconSet());
    h.SetMarkImages(set.object);
    QonYPathSpecA p;
    p.SetPath((dir + "/t.dng").c_str());
    BrelmonteFileData* r = h.AddRecord(&p, 1);
    ASSERT_NE(nullptr, r);
    r->NoWrite = 1;
    h.SetPreviewRect(0, 0, 800, 600, 0);
    h.SetDisplayType(25, true, false);
    ASSERT_EQ(0, r->SetUserMark(1 | 4 | 32));
    QonGLayer untrimmed;
    ASSERT_EQ(0, h.AppendMarkLayer(&untrimmed, r, true, false));
    EXPECT_EQ(3, untrimmed.GetCount());
    ASSERT_EQ(0, r->ResetOutputRect(QonZRect(4, 6, 40, 30)));
    QonGLayer trimmed;
    ASSERT_EQ(0, h.AppendMarkLayer(&trimmed, r, true, false));
    EXPECT_EQ((std::vector<Placed>{{"MARK_DEVELOP", 4, 4}, {"MARK_COPY", 20, 4}, {"MARK_R", 36, 4},
                                   {"MARK_TRIMING", 52, 4}}),
              IconsOf(h, trimmed, true));
  }
  std::filesystem::remove_all(dir);
}

// The status-bar entries paint the current frame's icons, and the
// developing icon, into the pane's rectangle and nowhere else.
TEST(BrelmonteMainMarksStatus, GoldenMarkPaneAndDevelopingIcon) {
  brelpreview::TileStore store;
  ASSERT_TRUE(store.Ok());
  breldraw::Painter painter;
  ASSERT_TRUE(painter.Ok());
  brelfake::Scope fakes;
  BrelmonteMainHeadless m;
  const plat::ColorRef grey = plat::Rgb(212, 208, 200);
  breldraw::Canvas before(120, 48, grey);
  // Nothing to draw yet: no mark layer, no icons.
  m.DrawMarkIcon(before.dc.get(), QonZRect(4, 4, 100, 24));
  m.DrawDevelopingStatusIcon(before.dc.get(), QonZRect(4, 24, 40, 44));
  EXPECT_EQ(0, before.CountOther(QonZRect(0, 0, 120, 48), grey));

  QonZObjRef set(breldraw::MakeBitmapIconSet());
  m.SetMarkImages(set.object);
  AddFrames(m, 2, {1 | 4 | 32});
  m.SetCurrentIndex(0);
  SetItemSelected(m.GetFileData(0), true);
  ASSERT_EQ(0, m.UpdateMark(m.GetFileData(0), true));
  ASSERT_NE(nullptr, m.GetPreviewMarkLayer());
  EXPECT_EQ(52, m.GetMarkLayerWidth());
  breldraw::Canvas c(120, 48, grey);
  const QonZRect pane(4, 4, 4 + m.GetMarkLayerWidth() + 8, 24);
  m.DrawMarkIcon(c.dc.get(), pane);
  m.DrawDevelopingStatusIcon(c.dc.get(), QonZRect(4, 24, 40, 44));
  EXPECT_GOLDEN(*c.bitmap, "BrelmonteMainMarks_statusIcons");
  // Develop, copy and red from x 4 of the pane, 2 pixels below its top.
  EXPECT_EQ(plat::Rgb(0x20, 0xC0, 0x20), c.At(pane.left + 4, pane.top + 2));
  EXPECT_EQ(plat::Rgb(0x20, 0x60, 0xE0), c.At(pane.left + 20, pane.top + 2));
  EXPECT_EQ(plat::Rgb(0xFF, 0x00, 0x00), c.At(pane.left + 36, pane.top + 2));
  // The developing icon 4 pixels below its rectangle's top.
  EXPECT_EQ(plat::Rgb(0xFF, 0xA0, 0x00), c.At(4, 28));
  EXPECT_EQ(0, c.CountOther(QonZRect(pane.right, 0, 120, 24), grey)) << "nothing right of the pane";
  EXPECT_EQ(0, c.CountOther(QonZRect(40, 24, 120, 48), grey));
  EXPECT_FALSE(m.GetSecondLayerDisp().GetView() != QonZScaleOffset()) << "its own placement given back";
  SetItemSelected(m.GetFileData(0), false);
}

// Forty raw frames whose marks lie in their parameter files: a folder this
// large has its files read on several threads when it is opened, and every
// frame still gets its own marks, counted once each.
TEST(BrelmonteMainMarksOpen, ALargeFolderOpensWithEachFramesStoredMarks) {
  brelfake::Scope fakes;
  const std::string dir = qontest::MakeTempFolder();
  ASSERT_FALSE(dir.empty());
  constexpr int kFrames = 40;
  std::vector<std::pair<std::string, std::string>> dngs;
  for (int i = 0; i < kFrames; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "f%02d.dng", i);
    dngs.emplace_back(name, "--width 32 --height 32 --white 4095 --in-ifd0");
  }
  ASSERT_TRUE(qontest::WriteDngs(dir, dngs));
  // Each of the six mark bits on some frames and off on others.
  const auto markOf = [](int i) { return int32_t(1 + (i * 7 + 3) % 63); };
  {
    Engine engine(dir);
    ASSERT_TRUE(engine.Ok());
    QonYPathSpecDirA folder;
    folder.SetFolderText(dir.c_str());
    {
      BrelmonteMainHeadless h;
      ASSERT_EQ(0, h.SelectNewFolder(folder, 0));
      ASSERT_EQ(kFrames, h.GetFileCount());
      for (int i = 0; i < kFrames; ++i) {
        BrelmonteFileData* r = h.GetListData(i, 25);
        r->NoWrite = 0;
        ASSERT_EQ(0, r->SetUserMark(markOf(i)));
        ASSERT_EQ(0, r->WriteDevelopParam()) << i;
      }
    }
    BrelmonteMainHeadless h;
    ASSERT_EQ(0, h.SelectNewFolder(folder, 0));
    ASSERT_EQ(kFrames, h.GetFileCount());
    int32_t counts[6] = {};
    for (int i = 0; i < kFrames; ++i) {
      EXPECT_EQ(markOf(i), h.GetListData(i, 25)->GetUserMark()) << i;
      for (int b = 0; b < 6; ++b) counts[b] += (markOf(i) >> b) & 1;
    }
    for (int b = 0; b < 6; ++b) EXPECT_EQ(counts[b], h.GetMarkedItemCount(25, b)) << b;
  }
  std::filesystem::remove_all(dir);
}
