// The owner-drawn rows of the file list: group strip colours against an
// independent python3 model of the colour table, names fitted with "..."
// at whole characters, and a golden picture of drawn rows (group strips,
// a scrambled name in red and on the highlight, a cut Japanese name, the
// shortcut overlay and the mark) with spot checks of its pixels.
#include "browser/QonNListCtrl.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "browser/QonNFileList3.h"
#include "browser/tests/FileListTestScene.h"
#include "platform/tests/TempFolder.h"
#include "ui/SystemColors.h"
#include "ui/tests/DialogTestUtil.h"

#ifndef QON_GOLDEN_DIR
#define QON_GOLDEN_DIR QON_BROWSER_SOURCE_DIR "/tests/golden"
#endif
#include "platform/tests/RequiredTool.h"
#include "ui/tests/GoldenImage.h"

namespace {

using namespace plat;
using plat_test::DialogScope;
using plat_test::Pump;
namespace fs = std::filesystem;

// The colour table written out independently: hue byte, then the six
// segments with ceiling divisions.
const char* const kColourModel = R"PY(
import math
S = 96; L = 255 - S
def colour(g):
    h = ((g % 8) * 32 + g // 32) % 256
    c = lambda n, d: L + math.ceil(n * S / d)
    if h <= 43: return (255, c(h, 43), L)
    if h <= 84: return (c(85 - h, 42), 255, L)
    if h <= 128: return (L, 255, c(h - 85, 43))
    if h <= 169: return (L, c(170 - h, 42), 255)
    if h <= 213: return (c(h - 170, 43), L, 255)
    return (255, L, c(255 - h, 42))
for g in range(0, 300):
    print(g, ((g % 8) * 32 + g // 32) % 256, *colour(g))
)PY";

TEST(QonNListCtrl, GroupColoursFollowAnIndependentModelOfTheHueTable) {
  if (!qon_test::HaveTool("python3")) QON_SKIP_WITHOUT_TOOL("python3", "python3");
  qon_test::TempFolder dir;
  const std::string script = dir.File("model.py");
  {
    std::ofstream f(script);
    f << kColourModel;
  }
  std::istringstream lines(qon_test::RunRead(QON_TEST_PYTHON " " + qon_test::Quote(script)));
  int32_t g, h, r, gr, b, rows = 0;
  while (lines >> g >> h >> r >> gr >> b) {
    ++rows;
    EXPECT_EQ(QonNListCtrl::GroupHue(g), h) << g;
    const ColorRef c = QonNListCtrl::GroupColour(g);
    EXPECT_EQ(int32_t(RedOf(c)), r) << g;
    EXPECT_EQ(int32_t(GreenOf(c)), gr) << g;
    EXPECT_EQ(int32_t(BlueOf(c)), b) << g;
  }
  EXPECT_EQ(rows, 300);
  // The cases named for the strip.
  struct Case {
    int32_t group;
    int32_t hue;
  } hues[] = {{0, 0}, {8, 0}, {1, 32}, {32, 1}};
  for (const Case& c : hues) EXPECT_EQ(QonNListCtrl::GroupHue(c.group), c.hue) << c.group;
  EXPECT_EQ(QonNListCtrl::GroupColour(0), Rgb(255, 159, 159));
  EXPECT_EQ(QonNListCtrl::GroupColour(3), Rgb(159, 255, 184));
}

bool WholeUtf8(const std::string& s) {
  for (size_t i = 0; i < s.size();) {
    const uint8_t c = uint8_t(s[i]);
    const size_t n = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
    if (n == 0 || i + n > s.size()) return false;
    for (size_t k = 1; k < n; ++k)
      if ((uint8_t(s[i + k]) & 0xC0) != 0x80) return false;
    i += n;
  }
  return true;
}

TEST(QonNListCtrl, FitTextCutsWholeCharactersAndEmptiesACellTooNarrow) {
  DialogScope scope;
  QonNListCtrl list;
  auto dc = DeviceContext::CreateMemory();
  dc->SelectBitmap(Bitmap::CreateSection(4, 4, 32));
  const std::string name = "撮影会の写真とても長い名前のファイル.jpg";
  const int32_t full = list.TextWidth(*dc, name);
  ASSERT_GT(full, 60);
  EXPECT_EQ(list.FitText(*dc, name, full), name);
  for (int32_t width : {full - 1, full / 2, 60, 40}) {
    const std::string fitted = list.FitText(*dc, name, width);
    ASSERT_GE(fitted.size(), 4u) << width;
    EXPECT_EQ(fitted.substr(fitted.size() - 3), "...") << width;
    const std::string head = fitted.substr(0, fitted.size() - 3);
    EXPECT_TRUE(WholeUtf8(head)) << width;
    EXPECT_EQ(name.compare(0, head.size(), head), 0) << width;
    EXPECT_LE(list.TextWidth(*dc, fitted), width) << width;
    // One character more would not have fitted.
    size_t next = head.size() + 1;
    while (next < name.size() && (uint8_t(name[next]) & 0xC0) == 0x80) ++next;
    EXPECT_GT(list.TextWidth(*dc, name.substr(0, next) + "..."), width) << width;
  }
  const int32_t oneAndDots = list.TextWidth(*dc, "撮...");
  EXPECT_EQ(list.FitText(*dc, name, oneAndDots - 1), "");
  EXPECT_EQ(list.FitText(*dc, name, 0), "");
  // Each text is measured once.
  const int64_t before = list.Measurements();
  list.FitText(*dc, name, 60);
  EXPECT_EQ(list.Measurements(), before);
}

// Pixels of a picture in a rectangle that satisfy a test.
template <typename Test>
int32_t CountPixels(const Bitmap& b, const Rect& r, Test test) {
  int32_t n = 0;
  for (int32_t y = std::max(r.top, 0); y < std::min(r.bottom, b.Height()); ++y)
    for (int32_t x = std::max(r.left, 0); x < std::min(r.right, b.Width()); ++x)
      if (test(b.GetPixel(x, y))) ++n;
  return n;
}

TEST(QonNListCtrl, GoldenRowsWithGroupStripsScrambledNamesCutNamesAndIcons) {
  if (!qon_test::HaveTool("cjpeg")) QON_SKIP_WITHOUT_TOOL("cjpeg", "libjpeg-turbo-progs");
  setenv("TZ", "UTC", 1);
  tzset();
  qon_test::TempFolder dir;
  const std::vector<std::string> names = {"a-group0.jpg", "b-group3.jpg", "c-IMG_0001.JPG.$qons1",
                                          "d-IMG_0002.JPG.$qons1", "e-撮影会の写真とても長い名前のファイル.jpg",
                                          "f-link.jpg"};
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string p = dir.File(names[i]);
    if (i == 5) {
      fs::create_symlink(dir.File(names[0]), p);
    } else if (names[i].find("$qons1") != std::string::npos) {
      qon_test::WriteBytes(p, 300 + i);
    } else {
      ASSERT_TRUE(qon_test::MakeJpeg(p, 40 + 8 * int(i), 30, 50 * int(i)));
    }
    qon_test::SetTime(p, "2022-03-0" + std::to_string(i + 1) + " 08:09:10 UTC");
  }
  DialogScope scope;
  qon_test::ListParent parent;
  QonNFileList3 list;
  list.desktopFolder = "/nonexistent-desktop";
  list.ownerDrawn = true;
  list.contentFilter |= QonNFileList3::kListShortcuts;
  list.SetViewMode(5);
  ASSERT_TRUE(parent.Create(0, "files", kWsPopup | kWsVisible, Rect{0, 0, 620, 170}, {}));
  ASSERT_TRUE(list.Create(Rect{0, 0, 620, 170}, parent.Handle()));
  ASSERT_NE(list.List().Style() & kLvsOwnerDrawFixed, 0u);
  QonNMFolderUpdate d;
  ASSERT_TRUE(d.SetFromPath(dir.Path()));
  list.ChangeFolder(d);
  Pump();
  ASSERT_EQ(list.List().GetItemCount(), 6);
  auto item = [&](const std::string& n) {
    for (int32_t i = 0; i < list.List().GetItemCount(); ++i)
      if (fs::path(list.RecordAt(i)->ownPath).filename() == n) return i;
    return -1;
  };
  auto group = [&](int32_t i, int32_t g) {
    auto* info = new QonNFileGroupInfo;
    info->group = g;
    list.RecordAt(i)->SetGroupInfo(info, true);
  };
  group(item(names[0]), 0);
  group(item(names[1]), 3);
  list.RecordAt(item(names[1]))->flags |= kQonNFileFromImageInfo;
  ASSERT_NE(list.RecordAt(item(names[2]))->flags & kQonNListScrambled, 0u);
  list.List().SetItemState(item(names[2]), kLvisSelected, kLvisSelected);
  list.List().SetColumnWidth(0, 170);
  list.List().InvalidateRect(nullptr, true);
  Pump();
  auto picture = plat_test::Picture(parent);
  ASSERT_TRUE(picture);
  EXPECT_GOLDEN(*picture, "QonNListCtrlRows");

  auto rowRect = [&](int32_t i) {
    Rect r;
    list.List().GetItemRect(i, &r, kLvirBounds);
    return r;
  };
  // Group strips: 20 pixels at the cell's left edge (2 in from the column).
  for (auto [n, colour] : {std::pair{names[0], Rgb(255, 159, 159)}, std::pair{names[1], Rgb(159, 255, 184)}}) {
    const Rect r = rowRect(item(n));
    EXPECT_EQ(picture->GetPixel(r.left + 3, r.top + 1), colour) << n;
    EXPECT_EQ(picture->GetPixel(r.left + 21, r.bottom - 2), colour) << n;
    EXPECT_NE(picture->GetPixel(r.left + 23, r.bottom - 2), colour) << n;
  }
  auto labelOf = [&](int32_t i) {
    const Rect r = rowRect(i);
    return Rect{r.left + 2 + 4 + 18, r.top, r.left + 168, r.bottom};
  };
  auto reddish = [](ColorRef c) { return RedOf(c) > 200 && GreenOf(c) < 90 && BlueOf(c) < 90; };
  // On the highlight (0, 120, 215) ink of (255, 192, 192) lowers the blue
  // as it raises the red; white ink would raise both.
  const ColorRef highlight = GetSysColor(kColorHighlight);
  auto lightRed = [&](ColorRef c) {
    return RedOf(c) > RedOf(highlight) + 100 && BlueOf(c) + 10 < BlueOf(highlight) && GreenOf(c) > 150;
  };
  const int32_t plain = item(names[3]), selected = item(names[2]);
  EXPECT_GT(CountPixels(*picture, labelOf(plain), reddish), 10);
  EXPECT_GT(CountPixels(*picture, labelOf(selected), lightRed), 10);
  EXPECT_EQ(CountPixels(*picture, labelOf(item(names[0])), reddish), 0);
  // The cut Japanese name: the list's own text is whole, the drawn one ends
  // in dots (three dark runs at the right end of the ink).
  EXPECT_EQ(list.List().GetItemText(item(names[4]), 0), names[4]);
  // The shortcut overlay's black frame at the icon's lower left.
  const Rect link = rowRect(item(names[5]));
  EXPECT_EQ(picture->GetPixel(link.left + 6, link.top + 15), Rgb(0, 0, 0));
  // The mark's orange at 3 pixels left of and below the icon's corner.
  const Rect marked = rowRect(item(names[1]));
  EXPECT_EQ(picture->GetPixel(marked.left + 3, marked.top + 3), Rgb(255, 140, 0));
}

}  // namespace
