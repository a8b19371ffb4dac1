// The text calls of DeviceContext: glyph runs, extents, ExtTextOut and
// DrawText's line layout.
#include <algorithm>
#include <vector>

#include "ui/DeviceContext.h"
#include "ui/EnhMetaRecorder.h"

namespace plat {

namespace {

// U+00A0 is not in the list, so a no-break space neither allows a break nor is trimmed from a
// line's end.
bool IsBlank(char32_t c) { return c == U' ' || c == U'\t' || c == 0x3000; }

// Characters between which a line may break without a blank: ideographs,
// kana, CJK symbols and punctuation, full-width forms, Hangul.
bool IsCjk(char32_t c) {
  return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x20000 && c <= 0x3FFFF);
}

// One character after prefix handling; the & itself is gone and survives as the underline mark on
// the character it preceded.
struct Item {
  char32_t c;
  bool underline;
};

// Layout of one DrawText call.
class TextLayout {
public:
  // The font is held by reference and must outlive the layout. A tab is eight average character
  // widths, and the fallback keeps tabWidth_ above zero because Advance divides by it.
  TextLayout(const Font& font, uint32_t format) : font_(font), format_(format) {
    tabWidth_ = 8 * font.Metrics().aveCharWidth;
    if (tabWidth_ <= 0) tabWidth_ = 8;
  }

  // Width of items [from, to) drawn from a line start (tabs expanded when
  // asked), trailing blanks left out.
  int32_t Measure(const std::vector<Item>& items, size_t from, size_t to) const {
    while (to > from && IsBlank(items[to - 1].c)) --to;
    // Summed in 64 bits and capped at the end, so a very long line yields INT32_MAX instead of
    // wrapping round.
    int64_t w = 0;
    for (size_t i = from; i < to; ++i) w = Advance(items[i].c, w);
    return static_cast<int32_t>(std::min<int64_t>(w, INT32_MAX));
  }
  // Takes and returns a pen position counted from the line start, not a device x, since tab stops
  // are multiples of tabWidth_. With tabWidth_ 64, a tab at 50 leads to 64 and a tab at 64 leads
  // to 128, so a tab moves at least one unit.
  int64_t Advance(char32_t c, int64_t pen) const {
    if (c == U'\t' && (format_ & kDtExpandTabs)) return (pen / tabWidth_ + 1) * tabWidth_;
    return pen + font_.Advance(c);
  }

  // Splits a paragraph into lines no wider than maxWidth where breaks
  // allow; a word wider than the line stays whole.
  void Wrap(const std::vector<Item>& p, int32_t maxWidth, std::vector<std::vector<Item>>& lines) const {
    size_t start = 0;
    const size_t n = p.size();
    // An empty paragraph still takes up one blank line.
    if (n == 0) {
      lines.emplace_back();
      return;
    }
    while (start < n) {
      size_t end = n;
      size_t lastBreak = 0;
      bool over = false;
      int64_t pen = 0, inked = 0;  // width so far, and up to its last non-blank
      for (size_t i = start; i < n; ++i) {
        const bool blank = IsBlank(p[i].c);
        // A break falls before a non-blank character, so blanks stay at the end of the line they
        // follow and are trimmed there. Requiring i > start keeps a line from being empty of
        // items, which would stop the loop from advancing.
        const bool canBreak = i > start && !blank && (IsBlank(p[i - 1].c) || IsCjk(p[i - 1].c) || IsCjk(p[i].c));
        if (canBreak) {
          // The current word is already too wide, so the line ends at the first break after it.
          if (over) {
            end = i;
            break;
          }
          lastBreak = i;
        }
        pen = Advance(p[i].c, pen);
        if (!blank) inked = pen;
        // Blanks do not count towards overflow, so a line whose text just fits is not broken by
        // the spaces after it.
        if (i > start && !blank && inked > maxWidth) {
          if (lastBreak > start) {
            end = lastBreak;
            break;
          }
          // No earlier break exists on this line; scanning goes on until the overlong word ends.
          over = true;
        }
      }
      lines.emplace_back(p.begin() + static_cast<ptrdiff_t>(start), p.begin() + static_cast<ptrdiff_t>(end));
      while (!lines.back().empty() && IsBlank(lines.back().back().c)) lines.back().pop_back();
      start = end;
      // Blanks at a break belong to neither line.
      while (start < n && IsBlank(p[start].c)) ++start;
    }
  }

private:
  const Font& font_;
  uint32_t format_;
  int64_t tabWidth_;
};

}  // namespace

// Draws glyphs from x along the baseline, held to limit and the clip, and returns the width
// advanced. Colours are blended as plain XRGB values, with the bitmap's layout converting on read
// and write.
int32_t DeviceContext::DrawRun(const Font& font, int32_t x, int32_t baseline, const std::u32string& text,
                               const Rect& limit) {
  int64_t pen = x;
  const uint32_t fg = ColorRefToXrgb(textColour_);
  for (char32_t c : text) {
    const std::shared_ptr<const Glyph> glyph = font.GetGlyph(c);
    const Glyph& g = *glyph;
    const int64_t gx = pen + g.left, gy = int64_t{baseline} - g.top;
    // The pen moves before the skip below, so blank glyphs and contexts without a bitmap still
    // count in the returned width.
    pen += g.advance;
    if (!bitmap_ || g.width == 0 || g.rows == 0) continue;
    const Rect box = ClampedRect(gx, gy, gx + g.width, gy + g.rows);
    const PixelLayout& l = bitmap_->Layout();
    ForEachClipped(Intersect(box, limit), [&](const Rect& part) {
      for (int32_t y = part.top; y < part.bottom; ++y) {
        uint8_t* row = bitmap_->Row(y);
        // Coverage is one byte per pixel in rows of g.width. It is indexed from the unclipped
        // origin gx, gy, so a glyph cut off at the left or top still shows the right part.
        const uint8_t* cov = g.coverage.data() + (int64_t{y} - gy) * g.width;
        for (int32_t px = part.left; px < part.right; ++px) {
          const uint32_t a = cov[int64_t{px} - gx];
          if (a == 0) continue;
          uint32_t out = fg;
          // Full coverage writes the colour without reading the pixel back.
          if (a < 255) {
            const uint32_t d = l.Read(row, px);
            out = 0;
            for (int shift = 0; shift <= 16; shift += 8) {
              const uint32_t dc = (d >> shift) & 0xFF, fc = (fg >> shift) & 0xFF;
              // Weighted mean rounded to nearest by the 127: background 200, text 50 and coverage
              // 100 give (200 * 155 + 50 * 100 + 127) / 255 = 141.
              out |= ((dc * (255 - a) + fc * a + 127) / 255) << shift;
            }
          }
          l.Write(row, px, out);
        }
      }
    });
  }
  return static_cast<int32_t>(std::clamp<int64_t>(pen - x, 0, INT32_MAX));
}

// Plain sum of advances on one line: tabs are not expanded, line breaks and & have no special
// meaning, and trailing blanks count, unlike in TextLayout::Measure.
Size DeviceContext::GetTextExtent(std::string_view text) const {
  std::shared_ptr<Font> font = CurrentFont();
  if (!font) return Size{};
  int64_t w = 0;
  for (char32_t c : DecodeUtf8(text)) w += font->Advance(c);
  return Size{static_cast<int32_t>(std::min<int64_t>(w, INT32_MAX)), font->Metrics().height};
}

bool DeviceContext::GetTextMetrics(TextMetrics* out) const {
  std::shared_ptr<Font> font = CurrentFont();
  if (!font) return false;
  *out = font->Metrics();
  return true;
}

bool DeviceContext::ExtTextOut(int32_t x, int32_t y, uint32_t options, const Rect* given, std::string_view text) {
  if (recorder_) {
    std::shared_ptr<Font> font = CurrentFont();
    // Recorded with the caller's own coordinates and rectangle, before map_ is applied further
    // down.
    recorder_->Text(map_, x, y, options, given, text, font.get(), GetTextExtent(text), path_.Recording());
    if (!path_.Recording()) return true;
  }
  // Tested ahead of bitmap_, so text can be added to a path in a context that has no bitmap.
  if (path_.Recording()) return PathText(x, y, text);
  if (!bitmap_) return false;
  // The origin and the rectangle in pixels.
  Rect mapped;
  const Rect* rect = given;
  if (!map_.IsIdentity()) {
    const Point d = map_.ToDevice(Point{x, y});
    x = d.x, y = d.y;
    // The mapped copy is local, leaving the caller's rectangle untouched.
    if (given) mapped = map_.ToDevice(*given), rect = &mapped;
  }
  // Comes before the empty-text and font checks, so a call with no text can serve to fill a
  // rectangle.
  if ((options & kEtoOpaque) && rect) FillDeviceRect(*rect, SolidBrush(bkColour_));
  if (text.empty()) return true;
  std::shared_ptr<Font> font = CurrentFont();
  if (!font) return false;
  const Size extent = GetTextExtent(text);
  // y is the top of the character cell; the baseline passed to DrawRun lies one ascent below it.
  const Rect cell = ClampedRect(x, y, int64_t{x} + extent.cx, int64_t{y} + extent.cy);
  const Rect everywhere{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
  // Clipping needs both the option and a rectangle; otherwise the limit takes in the whole 32-bit
  // plane.
  const Rect limit = (options & kEtoClipped) && rect ? *rect : everywhere;
  if (bkMode_ == kOpaque) FillDeviceRect(Intersect(cell, limit), SolidBrush(bkColour_));
  DrawRun(*font, x, static_cast<int32_t>(std::clamp<int64_t>(int64_t{y} + font->Metrics().ascent, INT32_MIN,
                                                               INT32_MAX)),
          DecodeUtf8(text), limit);
  return true;
}

bool DeviceContext::TextOut(int32_t x, int32_t y, std::string_view text) {
  return ExtTextOut(x, y, 0, nullptr, text);
}

// Parses the text into paragraphs, breaks them into lines and measures those before anything is
// drawn, because alignment and kDtCalcRect need the widths and the total height first. Returns 0
// without a font or rectangle.
int32_t DeviceContext::DrawText(std::string_view text, Rect* rect, uint32_t format) {
  std::shared_ptr<Font> font = CurrentFont();
  if (!font || !rect) return 0;
  const TextMetrics& m = font->Metrics();
  const TextLayout layout(*font, format);

  // Characters with their prefix marks, split into paragraphs.
  std::vector<std::vector<Item>> paragraphs(1);
  const std::u32string chars = DecodeUtf8(text);
  for (size_t i = 0; i < chars.size(); ++i) {
    char32_t c = chars[i];
    bool underline = false;
    // "&F" gives an underlined F and "&&" a plain &. An & that ends the text has nothing to mark
    // and is kept as a character.
    if (c == U'&' && !(format & kDtNoPrefix) && i + 1 < chars.size()) {
      c = chars[++i];
      underline = c != U'&';
    }
    if (c == U'\r' || c == U'\n') {
      // Line breaks are dropped here, so "a\nb" becomes "ab" on a single line.
      if (format & kDtSingleLine) continue;
      if (c == U'\r' && i + 1 < chars.size() && chars[i + 1] == U'\n') ++i;
      paragraphs.emplace_back();
      continue;
    }
    paragraphs.back().push_back(Item{c, underline});
  }
  // A line break at the very end starts no further line; no text, no line.
  if (paragraphs.size() > 1 && paragraphs.back().empty()) paragraphs.pop_back();
  // "\n" alone therefore gives no line, while "\n\n" gives two blank ones.
  if (paragraphs.size() == 1 && paragraphs[0].empty()) paragraphs.clear();

  std::vector<std::vector<Item>> lines;
  for (const auto& p : paragraphs) {
    if ((format & kDtWordBreak) && !(format & kDtSingleLine))
      layout.Wrap(p, rect->Width(), lines);
    else
      lines.push_back(p);
  }
  std::vector<int32_t> widths;
  int32_t widest = 0;
  for (const auto& line : lines) {
    widths.push_back(layout.Measure(line, 0, line.size()));
    widest = std::max(widest, widths.back());
  }
  const int64_t lineHeight = int64_t{m.height} + ((format & kDtExternalLeading) ? m.externalLeading : 0);
  const int64_t total = lineHeight * static_cast<int64_t>(lines.size());
  // Left and top stay, right comes from the widest line and bottom from the total height; nothing
  // is drawn.
  if (format & kDtCalcRect) {
    *rect = ClampedRect(rect->left, rect->top, int64_t{rect->left} + widest, int64_t{rect->top} + total);
    return static_cast<int32_t>(std::min<int64_t>(total, INT32_MAX));
  }

  int64_t top = rect->top;
  // Vertical placement applies to single-line text only. A 16 high line centred in a 40 high
  // rectangle starts 12 below its top; a line taller than the rectangle starts above it.
  if (format & kDtSingleLine) {
    if (format & kDtVCenter)
      top = rect->top + (int64_t{rect->Height()} - lineHeight) / 2;
    else if (format & kDtBottom)
      top = int64_t{rect->bottom} - lineHeight;
  }
  const Rect everywhere{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
  const Rect limit = (format & kDtNoClip) ? everywhere : *rect;
  // Encoded once for the bitmap's pixel layout, as FillClipped gets the raw value, whereas DrawRun
  // encodes through Write.
  const uint32_t underlineColour = bitmap_ ? bitmap_->Layout().Encode(ColorRefToXrgb(textColour_)) : 0;
  // Without a bitmap the loop is skipped, but the height is still returned.
  for (size_t li = 0; li < lines.size() && bitmap_; ++li) {
    const int64_t y = top + lineHeight * static_cast<int64_t>(li);
    int64_t x = rect->left;
    if (format & kDtCenter)
      x = rect->left + (int64_t{rect->Width()} - widths[li]) / 2;
    else if (format & kDtRight)
      x = int64_t{rect->right} - widths[li];
    // widths[li] leaves out trailing blanks, so the background ends with the last visible
    // character.
    if (bkMode_ == kOpaque)
      FillDeviceRect(Intersect(ClampedRect(x, y, x + widths[li], y + lineHeight), limit), SolidBrush(bkColour_));
    const int64_t baseline = y + m.ascent;
    // Runs between tabs, each from its tab stop.
    int64_t pen = 0;
    std::u32string run;
    int64_t runStart = 0;
    for (const Item& item : lines[li]) {
      // A tab draws the run gathered so far and starts the next at the tab stop. Without
      // kDtExpandTabs it joins the run like any other character, matching Advance.
      if (item.c == U'\t' && (format & kDtExpandTabs)) {
        DrawRun(*font, static_cast<int32_t>(std::clamp<int64_t>(x + runStart, INT32_MIN, INT32_MAX)),
                static_cast<int32_t>(std::clamp<int64_t>(baseline, INT32_MIN, INT32_MAX)), run, limit);
        run.clear();
        pen = layout.Advance(item.c, pen);
        runStart = pen;
        continue;
      }
      const int64_t next = layout.Advance(item.c, pen);
      // One pixel row just below the baseline, as wide as the character's advance.
      if (item.underline)
        FillClipped(Intersect(ClampedRect(x + pen, baseline + 1, x + next, baseline + 2), limit), underlineColour,
                    kR2CopyPen);
      run.push_back(item.c);
      pen = next;
    }
    // The loop draws a run only on reaching a tab, so the last one is drawn here.
    DrawRun(*font, static_cast<int32_t>(std::clamp<int64_t>(x + runStart, INT32_MIN, INT32_MAX)),
            static_cast<int32_t>(std::clamp<int64_t>(baseline, INT32_MIN, INT32_MAX)), run, limit);
  }
  // For centred or bottom text the result runs from the rectangle's top to the text's lower edge:
  // offset 12 plus height 16 gives 28. It can be negative when the line starts far above the
  // rectangle.
  const int64_t result = (format & kDtSingleLine) && (format & (kDtVCenter | kDtBottom)) ? top - rect->top + total : total;
  return static_cast<int32_t>(std::clamp<int64_t>(result, INT32_MIN, INT32_MAX));
}

}  // namespace plat
