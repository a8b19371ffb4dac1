// The extended combo box: entries with images, selected images and indents
// in the closed field and the dropped list (pixels and golden pictures),
// its notifications, callback texts cut at their buffer, entry records.
#include "ui/ComboBoxEx.h"

#include <gtest/gtest.h>

#include <cstring>

#include "ui/ImageList.h"
#include "ui/tests/DialogTestUtil.h"
#include "ui/tests/GoldenImage.h"
#include "ui/tests/SquareImages.h"

namespace {

using namespace plat;
using plat_test::DialogScope;
using plat_test::Press;
using plat_test::Probe;
using plat_test::Pump;

constexpr ColorRef kFolder = Rgb(200, 160, 40);
constexpr ColorRef kOpen = Rgb(240, 210, 90);
constexpr ColorRef kDrive = Rgb(60, 120, 200);

struct Combo {
  DialogScope scope;
  std::vector<uint32_t> codes;    // WM_NOTIFY codes (display requests left out)
  std::vector<intptr_t> indices;  // their entries
  std::vector<uint32_t> commands; // WM_COMMAND codes from the combo
  std::function<void(NmComboBoxEx*)> dispInfo;
  Probe parent;
  std::unique_ptr<ImageList> images = plat_test::SquareImages({kFolder, kOpen, kDrive});
  ComboBoxEx combo;  // destroyed first: its last notices reach a live parent

  Combo() {
    parent.handler = [this](Probe&, uint32_t m, WParam w, LParam l) -> std::optional<LResult> {
      if (m == kWmCommand && LoWord(uint32_t(w)) == 77) commands.push_back(HiWord(uint32_t(w)));
      if (m != kWmNotify) return std::nullopt;
      auto* nm = reinterpret_cast<NmComboBoxEx*>(l);
      if (nm->header.code == kCbenGetDispInfo) {
        if (dispInfo) dispInfo(nm);
        return 0;
      }
      codes.push_back(nm->header.code);
      indices.push_back(nm->item.item);
      return 0;
    };
    EXPECT_TRUE(parent.Create(0, "parent", kWsPopup | kWsVisible, Rect{0, 0, 200, 60}, {}));
    EXPECT_TRUE(combo.Create(0, "", kWsChild | kWsVisible | kCbsDropDownList, Rect{10, 10, 170, 150},
                             parent.Handle(), 77));
    combo.SendMessage(kCbemSetImageList, 0, LParam(images.get()));
    // The folders on the way to the current one, indented by depth.
    const struct {
      const char* text;
      int32_t image, selected, indent;
    } path[] = {{"Desktop", 0, 1, 0}, {"Computer", 2, 2, 1}, {"Photos (d:)", 2, 2, 2}, {"2026", 0, 1, 3}};
    for (const auto& p : path) Add(p.text, p.image, p.selected, p.indent, LParam(p.indent + 100));
    Pump();
  }
  int32_t Add(const char* text, int32_t image, int32_t selected, int32_t indent, LParam param, intptr_t at = -1) {
    ComboBoxExItem it;
    it.mask = kCbeifText | kCbeifImage | kCbeifSelectedImage | kCbeifIndent | kCbeifLParam;
    it.item = at;
    it.text = const_cast<char*>(text);
    it.image = image;
    it.selectedImage = selected;
    it.indent = indent;
    it.param = param;
    return int32_t(combo.SendMessage(kCbemInsertItem, 0, LParam(&it)));
  }
};

// The leftmost x of a colour in a row band of a bitmap, -1 when absent.
int32_t LeftmostX(const Bitmap& b, int32_t top, int32_t bottom, ColorRef c) {
  for (int32_t x = 0; x < b.Width(); ++x)
    for (int32_t y = std::max(top, 0); y < std::min(bottom, b.Height()); ++y)
      if (b.GetPixel(x, y) == c) return x;
  return -1;
}

TEST(ComboBoxEx, EntriesAreDrawnWithImageSelectedImageAndIndent) {
  Combo c;
  c.combo.SendMessage(kCbSetCurSel, 3);
  SetFocus(c.combo.Handle());
  // The closed field: the selected entry without its indent, its selected
  // image while the field has the focus.
  auto field = plat_test::Picture(c.parent);
  const Rect f = c.combo.GetWindowRect();
  EXPECT_EQ(LeftmostX(*field, f.top, f.bottom, kOpen), f.left + 2 + 2 + 2);  // edge, margin, clear border
  EXPECT_EQ(LeftmostX(*field, f.top, f.bottom, kFolder), -1);
  EXPECT_GOLDEN(*field, "ComboBoxExField");
  // The list: each entry indented by its depth.
  c.combo.Combo()->ShowDropDown(true);
  ListBox* list = c.combo.Combo()->List();
  ASSERT_TRUE(list->IsVisible());
  auto dropped = plat_test::Picture(*list);
  std::vector<int32_t> xs;
  for (int32_t i = 0; i < 4; ++i) {
    Rect r = list->ItemRect(i);
    Rect w = list->GetWindowRect();
    const int32_t top = r.top + (w.Height() - list->GetClientRect().Height()) / 2;
    const ColorRef colour = i == 3 ? kOpen : (i == 0 ? kFolder : kDrive);  // row 3 highlighted: its selected image
    xs.push_back(LeftmostX(*dropped, top, top + r.Height(), colour));
  }
  for (int32_t i = 1; i < 4; ++i) EXPECT_EQ(xs[size_t(i)] - xs[0], i * ComboBoxEx::kIndentWidth) << i;
  EXPECT_GOLDEN(*dropped, "ComboBoxExList");
  c.combo.Combo()->ShowDropDown(false);
}

TEST(ComboBoxEx, NotificationsAndEntryRecords) {
  Combo c;
  EXPECT_EQ(c.codes, std::vector<uint32_t>(4, kCbenInsertItem));
  EXPECT_EQ(c.indices, (std::vector<intptr_t>{0, 1, 2, 3}));
  c.codes.clear();
  c.indices.clear();
  EXPECT_EQ(c.Add("Inserted", 0, 0, 1, 7, 1), 1);
  EXPECT_EQ(c.combo.SendMessage(kCbemDeleteItem, 2), 4);  // "Computer" went; four are left
  EXPECT_EQ(c.codes, (std::vector<uint32_t>{kCbenInsertItem, kCbenDeleteItem}));
  EXPECT_EQ(c.indices, (std::vector<intptr_t>{1, 2}));
  // The folder combo's way: the selected entry's value.
  c.combo.SendMessage(kCbSetCurSel, 2);
  ComboBoxExItem get;
  get.mask = kCbeifLParam | kCbeifIndent | kCbeifText | kCbeifImage;
  get.item = -1;
  char small[6];
  get.text = small;
  get.textMax = sizeof small;
  ASSERT_EQ(c.combo.SendMessage(kCbemGetItem, 0, LParam(&get)), 1);
  EXPECT_EQ(get.param, 102);
  EXPECT_EQ(get.indent, 2);
  EXPECT_EQ(get.image, 2);
  EXPECT_STREQ(small, "Photo");  // cut at the buffer
  EXPECT_EQ(c.combo.SendMessage(kCbGetItemData, 1), 7);
  // A change by the user reaches the parent as the combo's CBN_SELCHANGE.
  SetFocus(c.combo.Combo()->Handle());
  Press(kVkDown);
  EXPECT_EQ(c.combo.SendMessage(kCbGetCurSel), 3);
  EXPECT_NE(std::find(c.commands.begin(), c.commands.end(), kCbnSelChange), c.commands.end());
  // Rows only through entries; a reset deletes each with its notice.
  EXPECT_EQ(c.combo.SendMessage(kCbAddString, 0, LParam("x")), kCbErr);
  c.codes.clear();
  c.combo.SendMessage(kCbResetContent);
  EXPECT_EQ(c.codes, std::vector<uint32_t>(4, kCbenDeleteItem));
  EXPECT_EQ(c.combo.Count(), 0);
  EXPECT_EQ(c.combo.SendMessage(kCbGetCount), 0);
}

TEST(ComboBoxEx, CallbackTextIsAskedAndCutAtItsBuffer) {
  Combo c;
  static std::string longText(600, 'n');
  int asked = 0;
  c.dispInfo = [&](NmComboBoxEx* nm) {
    if (!(nm->item.mask & kCbeifText)) return;
    ++asked;
    nm->item.text = longText.data();  // longer than the buffer it was given
  };
  ComboBoxExItem it;
  it.mask = kCbeifText | kCbeifImage;
  it.text = kTextCallback;
  it.image = 0;
  int32_t i = int32_t(c.combo.SendMessage(kCbemInsertItem, 0, LParam(&it)));
  ComboBoxExItem get;
  get.mask = kCbeifText;
  get.item = i;
  std::vector<char> buf(1000, 'x');
  get.text = buf.data();
  get.textMax = int32_t(buf.size());
  ASSERT_EQ(c.combo.SendMessage(kCbemGetItem, 0, LParam(&get)), 1);
  EXPECT_EQ(std::strlen(buf.data()), size_t(ComboBoxEx::kCallbackTextCapacity - 1));
  EXPECT_EQ(asked, 1);
  c.combo.SendMessage(kCbSetCurSel, i);
  plat_test::Picture(c.parent);  // drawn from the cut text
  EXPECT_GE(asked, 2);
}

}  // namespace
