// The list view inside the file list. In details view with fixed owner
// drawing it draws every row itself: a colour strip for files of a group,
// the small icon with its overlay (shared, shortcut) and mark icons, the
// names of scrambled files in red (light red on the highlight), and every
// cell's text cut to its width with "..." (whole characters only).
// In the other views the list view draws itself.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "ui/ControlDrawing.h"
#include "ui/Font.h"
#include "ui/ListView.h"

class QonNFileList3;
class QonNFileListdata;

class QonNListCtrl : public plat::ListView {
public:
  static constexpr int32_t kStripWidth = 20;
  static constexpr plat::ColorRef kScrambledText = plat::Rgb(255, 0, 0);
  static constexpr plat::ColorRef kScrambledHighlightText = plat::Rgb(255, 0xC0, 0xC0);

  QonNListCtrl();
  ~QonNListCtrl() override;

  // Draw the group strip and indent the icon by 2 more pixels.
  bool groupColours = true;
  // The source of the overlay and mark icons (set by the list).
  QonNFileList3* owner = nullptr;

  // The hue byte of a group: ((g mod 8) x 32 + g div 32) mod 256.
  static uint8_t GroupHue(int32_t group);
  // The strip colour of a group (full brightness, saturation 96 of 255).
  static plat::ColorRef GroupColour(int32_t group);

  // One row, from the parent's WM_DRAWITEM.
  void DrawItem(const plat::DrawItemInfo& info);
  void DrawMainCell(plat::DeviceContext& dc, const plat::Rect& cell, const plat::Rect& row, uint32_t format,
                    int32_t item);
  void DrawSubItemCell(plat::DeviceContext& dc, const plat::Rect& cell, const plat::Rect& row, uint32_t format,
                       int32_t item, int32_t subItem);
  // The text, or its longest head of whole characters followed by "..."
  // that fits the width; "" when not even one character and "..." fit.
  std::string FitText(plat::DeviceContext& dc, const std::string& text, int32_t width);
  // The measured width of a text in the list's font (kept, so a text is
  // measured once).
  int32_t TextWidth(plat::DeviceContext& dc, const std::string& text);
  int64_t Measurements() const { return measurements_; }

private:
  QonNFileListdata* RecordOf(int32_t item) const;

  std::shared_ptr<plat::Font> font_;
  std::unordered_map<std::string, int32_t> widths_;
  int64_t measurements_ = 0;
};
