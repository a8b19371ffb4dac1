// The font of the text makers, fitted so that the laid-out lines stay within
// the drawing layer's coordinate limit.
#include "QonBasicLibs/QonY/text/QonYTextFontFit.h"

#include <algorithm>
#include <cmath>

#include "QonBasicLibs/core/QonZDoubleMath.h"
#include "ui/DeviceContext.h"
#include "ui/Font.h"

namespace {

// Cuts toward zero, so a shrunken height never rounds up past the limit it was computed for.
int32_t Trunc(double v) { return QonZSaturateToInt(std::trunc(v)); }

}  // namespace

std::shared_ptr<plat::Font> QonYMakeTextFont(const TextLogFont& logFont, uint8_t charSet, int32_t height) {
  TextLogFont request = logFont;
  request.charSet = charSet;
  request.height = height;
  // The record's own width is dropped, so the height alone sets the size.
  request.width = 0;
  return plat::Font::CreatePointFont(QonYFontDescription(request));
}

// Measures all lines, then scales the height by limit over the extent that is too large and
// measures again with the new font. A widest line of 48000 at height 7200 with limit 32000 gives
// 4800. The result counts only after a fresh measure.
bool QonYFitTextFont(plat::DeviceContext& dc, const TextLogFont& logFont, uint8_t charSet,
                     const std::vector<std::string>& lines, int32_t lineCount, int32_t height, int32_t limit,
                     int32_t smallest, QonYFittedTextFont* out) {
  if (!out) return false;
  out->widths.assign(lines.size(), 0);
  for (;;) {
    out->font = QonYMakeTextFont(logFont, charSet, height);
    if (!out->font) return false;
    dc.SelectFont(out->font);
    int32_t maxW = 0, maxH = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
      const plat::Size e = dc.GetTextExtent(lines[i]);
      out->widths[i] = e.cx;
      // A negative extent gives no usable ratio, so measuring stops and the height drops to 0.8 of
      // itself, from 7200 to 5760.
      if (e.cx < 0 || e.cy < 0) {
        if (e.cx < 0) maxW = e.cx;
        if (e.cy < 0) maxH = e.cy;
        break;
      }
      maxW = std::max(maxW, e.cx);
      maxH = std::max(maxH, e.cy);
    }
    out->maxWidth = maxW;
    out->maxHeight = maxH;
    out->height = height;
    // The product is taken in 64 bits, because many lines of a tall font can exceed 32.
    const int64_t total = int64_t{maxH} * lineCount;
    if (maxW >= 0 && maxW <= limit && maxH >= 0 && maxH <= limit && total <= limit) return true;
    if (maxW < 0)
      height = Trunc(height * 0.8);
    else if (maxW > limit)
      height = Trunc(double(height) * limit / maxW);
    else if (maxH < 0)
      height = Trunc(height * 0.8);
    else if (maxH > limit)
      height = Trunc(double(height) * limit / maxH);
    else
      height = Trunc(double(height) * limit / double(total));
    if (height < smallest) return false;
  }
}
