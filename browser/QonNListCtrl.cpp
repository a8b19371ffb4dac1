// The list view inside the file list.
#include "browser/QonNListCtrl.h"

#include <algorithm>

#include "QonBasicLibs/colour/QonZColorLookupTables.h"
#include "browser/QonNFileData.h"
#include "browser/QonNFileList3.h"
#include "ui/DrawingTypes.h"
#include "ui/ImageList.h"
#include "ui/SystemColors.h"
#include "ui/WindowMessages.h"

namespace {

constexpr int32_t kSaturation = 96;
// The two ends of every channel in a group colour: the weak one stays at 159 and the strong one is
// 255, so the strips are pale tints.
constexpr int32_t kLow = 255 - kSaturation;  // 159
constexpr size_t kWidthCacheLimit = 20000;

int32_t CeilDiv(int32_t a, int32_t b) { return (a + b - 1) / b; }

// The length of the last UTF-8 character of a non-empty text.
size_t LastCharLength(const std::string& s) {
  // Needs a non-empty text, since the size less one would wrap round otherwise. Continuation bytes
  // (10xxxxxx) are stepped over backwards to the lead byte: for "aあ", 4 bytes, n goes from 3 to 1
  // and the result is 3.
  size_t n = s.size() - 1;
  while (n > 0 && (uint8_t(s[n]) & 0xC0) == 0x80) --n;
  return s.size() - n;
}

}  // namespace

QonNListCtrl::QonNListCtrl() {
  plat::FontDescription d;
  d.faceName = "ＭＳ Ｐゴシック";
  d.height = 12;
  d.weight = plat::kWeightNormal;
  d.charSet = 128;
  d.quality = 2;
  font_ = plat::Font::Create(d);
}

QonNListCtrl::~QonNListCtrl() = default;

// Neighbouring groups land 32 hue steps apart, and after 32 groups the hues shift by one. Group 3
// gives 96 and group 35 gives 97; groups 3 and 11 share a hue.
uint8_t QonNListCtrl::GroupHue(int32_t group) {
  if (group < 0) return 0;
  return uint8_t(((group % 8) * 32 + group / 32) % 256);
}

// Splits the hue circle into six stretches, in each of which one channel is 255, one is kLow and
// the third climbs or falls between them. Rising stretches count steps from their start, falling
// ones to their end. Group 3 has hue 96, so red is kLow, green 255 and blue is raised by 96 - 85 =
// 11 steps.
plat::ColorRef QonNListCtrl::GroupColour(int32_t group) {
  InitBlendTables();
  const int32_t h = GroupHue(group);
  auto up = [](int32_t steps, int32_t span) { return kLow + CeilDiv(ProductTable8[steps][kSaturation], span); };
  if (h <= 43) return plat::Rgb(255, uint32_t(up(h, 43)), kLow);
  if (h <= 84) return plat::Rgb(uint32_t(up(85 - h, 42)), 255, kLow);
  if (h <= 128) return plat::Rgb(kLow, 255, uint32_t(up(h - 85, 43)));
  if (h <= 169) return plat::Rgb(kLow, uint32_t(up(170 - h, 42)), 255);
  if (h <= 213) return plat::Rgb(uint32_t(up(h - 170, 43)), kLow, 255);
  return plat::Rgb(255, kLow, uint32_t(up(255 - h, 42)));
}

// The item data is the record's pointer itself. Callers must take null, which comes back for an
// index out of range or an item whose data is zero.
QonNFileListdata* QonNListCtrl::RecordOf(int32_t item) const {
  if (item < 0 || item >= GetItemCount()) return nullptr;
  return reinterpret_cast<QonNFileListdata*>(GetItemData(item));
}

// Widths are cached by text alone, so they hold only for font_; setting another font would require
// clearing widths_.
int32_t QonNListCtrl::TextWidth(plat::DeviceContext& dc, const std::string& text) {
  auto found = widths_.find(text);
  if (found != widths_.end()) return found->second;
  std::shared_ptr<plat::Font> old;
  if (font_) old = dc.SelectFont(font_);
  const int32_t w = dc.GetTextExtent(text).cx;
  if (font_) dc.SelectFont(old);
  ++measurements_;
  // A full cache is emptied before the insertion, so the width just measured is always in it on
  // return.
  if (widths_.size() >= kWidthCacheLimit) widths_.clear();
  widths_.emplace(text, w);
  return w;
}

// Drops whole characters from the end until the rest plus "..." fits: "abcd" tries "abc...",
// "ab...", "a...". If even one character with the dots is too wide the result is empty, never the
// dots alone.
std::string QonNListCtrl::FitText(plat::DeviceContext& dc, const std::string& text, int32_t width) {
  if (TextWidth(dc, text) <= width) return text;
  std::string head = text;
  while (!head.empty()) {
    head.resize(head.size() - LastCharLength(head));
    if (head.empty()) break;
    const std::string candidate = head + "...";
    if (TextWidth(dc, candidate) <= width) return candidate;
  }
  return "";
}

void QonNListCtrl::DrawItem(const plat::DrawItemInfo& info) {
  if (!info.dc || info.itemId < 0 || info.itemId >= GetItemCount()) return;
  plat::DeviceContext& dc = *info.dc;
  const plat::Rect row = info.item;
  int32_t x = row.left;
  for (int32_t c = 0; c < 100; ++c) {
    plat::LvColumn column;
    column.mask = plat::kLvcfFormat | plat::kLvcfWidth | plat::kLvcfSubItem;
    if (!GetColumn(c, &column)) break;
    const int32_t width = GetColumnWidth(c);
    // Since x starts at row.left, this skips only leading columns of zero width.
    if (x + width > row.left) {
      const plat::Rect cell{x + 2, row.top, x + width - 2, row.bottom};
      if (column.subItem == 0)
        DrawMainCell(dc, cell, row, column.format, info.itemId);
      else
        DrawSubItemCell(dc, cell, row, column.format, info.itemId, column.subItem);
    }
    x += width;
    if (x > row.right) break;
  }
}

// Paints in layers, each over the one before: background, group strip, icon, overlay, mark, label.
void QonNListCtrl::DrawMainCell(plat::DeviceContext& dc, const plat::Rect& cell, const plat::Rect& row, uint32_t,
                                int32_t item) {
  const plat::ColorRef window = plat::GetSysColor(plat::kColorWindow);
  dc.FillSolidRect(cell, window);
  const uint32_t state = GetItemState(item, ~0u);
  QonNFileListdata* record = RecordOf(item);
  int32_t iconX = cell.left + 2;
  bool scrambled = false;
  if (record) {
    if (groupColours) {
      // The icon moves right even for a file without a group, so that all icons stay in line while
      // group colours are on.
      iconX += 2;
      if (record->groupInfo && record->groupInfo->group >= 0)
        dc.FillSolidRect(plat::Rect{cell.left, cell.top, std::min(cell.left + kStripWidth, cell.right), cell.bottom},
                         GroupColour(record->groupInfo->group));
    }
    scrambled = (record->flags & kQonNListScrambled) != 0;
  }
  // The icon with its overlay and mark.
  if (plat::ImageList* images = GetImageList(plat::kLvsilSmall)) {
    plat::LvItem lv;
    lv.mask = plat::kLvifImage;
    lv.item = item;
    if (GetItem(&lv) && lv.image >= 0 && lv.image < images->Count())
      images->Draw(dc, lv.image, iconX, row.top, plat::kIldTransparent);
  }
  if (owner) {
    // The overlay's number sits above the low eight state bits: 0x200 gives 2. Values other than 1
    // and 2 draw nothing.
    const uint32_t overlay = (state & plat::kLvisOverlayMask) >> 8;
    if (plat::ImageList* overlays = owner->OverlayIcons())
      if ((overlay == 1 || overlay == 2) && int32_t(overlay) < overlays->Count())
        overlays->Draw(dc, int32_t(overlay), iconX, row.top, plat::kIldTransparent);
    if (record && (record->flags & kQonNFileFromImageInfo))
      if (plat::ImageList* marks = owner->MarkIcons())
        if (marks->Count() > 0) marks->Draw(dc, 0, iconX - 3, row.top + 3, plat::kIldTransparent);
  }
  // The label.
  const bool marked = (state & (plat::kLvisSelected | plat::kLvisDropHilited)) != 0;
  plat::ColorRef text = scrambled ? kScrambledText : plat::GetSysColor(plat::kColorWindowText);
  plat::ColorRef back = window;
  if (marked) {
    back = plat::GetSysColor(plat::kColorHighlight);
    text = scrambled ? kScrambledHighlightText : plat::GetSysColor(plat::kColorHighlightText);
  }
  // With cell.left at 2 and group colours on, iconX is 6 and the label starts at 24.
  plat::Rect label{iconX + 18, cell.top, cell.right, cell.bottom};
  if (label.right <= label.left) return;
  const std::string name = GetItemText(item, 0);
  const std::string fitted = FitText(dc, name, label.Width());
  // A name shown whole gets a highlight just as wide as its text; a shortened one keeps the full
  // label width. The width comes from the cache that FitText has filled.
  if (fitted == name) label.right = std::min(label.right, label.left + TextWidth(dc, name));
  const plat::ColorRef oldText = dc.SetTextColor(text);
  const plat::ColorRef oldBack = dc.SetBkColor(back);
  const int32_t oldMode = dc.SetBkMode(plat::kOpaque);
  std::shared_ptr<plat::Font> oldFont;
  if (font_) oldFont = dc.SelectFont(font_);
  // The opaque flag fills the label rectangle with the back colour, which is how the selection bar
  // appears; clipping keeps the text inside it.
  dc.ExtTextOut(label.left, row.top + 2, plat::kEtoOpaque | plat::kEtoClipped, &label, fitted);
  if (font_) dc.SelectFont(oldFont);
  dc.SetBkMode(oldMode);
  dc.SetBkColor(oldBack);
  dc.SetTextColor(oldText);
}

void QonNListCtrl::DrawSubItemCell(plat::DeviceContext& dc, const plat::Rect& cell, const plat::Rect& row,
                                   uint32_t format, int32_t item, int32_t subItem) {
  // A column narrower than its 2-pixel margins on both sides yields an inverted rectangle, which
  // ends here.
  if (cell.right <= cell.left) return;
  const std::string fitted = FitText(dc, GetItemText(item, subItem), cell.Width());
  const plat::ColorRef oldText = dc.SetTextColor(plat::GetSysColor(plat::kColorWindowText));
  const plat::ColorRef oldBack = dc.SetBkColor(plat::GetSysColor(plat::kColorWindow));
  const int32_t oldMode = dc.SetBkMode(plat::kOpaque);
  std::shared_ptr<plat::Font> oldFont;
  if (font_) oldFont = dc.SelectFont(font_);
  // Clears the whole cell first, because the text after it is drawn transparent and would
  // otherwise leave old pixels around it.
  dc.ExtTextOut(cell.left, row.top + 2, plat::kEtoOpaque, &cell, "");
  plat::Rect r = cell;
  uint32_t align = plat::kDtLeft;
  // Compared for equality, so any other format value is drawn left-aligned.
  if (format == plat::kLvcfmtRight) align = plat::kDtRight;
  if (format == plat::kLvcfmtCenter) align = plat::kDtCenter;
  dc.SetBkMode(plat::kTransparent);
  // Without kDtNoPrefix an "&" in the text would be taken as an underline mark and not shown.
  dc.DrawText(fitted, &r, plat::kDtSingleLine | plat::kDtVCenter | plat::kDtNoPrefix | align);
  if (font_) dc.SelectFont(oldFont);
  dc.SetBkMode(oldMode);
  dc.SetBkColor(oldBack);
  dc.SetTextColor(oldText);
}
