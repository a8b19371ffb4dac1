// The font of the text makers, fitted so that the laid-out lines stay
// within the drawing layer's coordinate limit.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "QonBasicLibs/QonY/text/QonYTextMaker.h"

namespace plat {
class DeviceContext;
class Font;
}  // namespace plat

// The makers' font at a height in tenths of a point, in the character set.
std::shared_ptr<plat::Font> QonYMakeTextFont(const TextLogFont& logFont, uint8_t charSet, int32_t height);

struct QonYFittedTextFont {
  std::shared_ptr<plat::Font> font;  // selected into the context
  std::vector<int32_t> widths;       // each line's width
  int32_t maxWidth = 0;              // the widest line
  int32_t maxHeight = 0;             // the tallest line
  int32_t height = 0;                // the fitted height (tenths of a point)
};

// From the start height on, the font shrinks for the widest line, the
// tallest line and the height of all lineCount lines together until each
// lies within limit. False when a font cannot be made or the height falls
// below smallest.
bool QonYFitTextFont(plat::DeviceContext& dc, const TextLogFont& logFont, uint8_t charSet,
                     const std::vector<std::string>& lines, int32_t lineCount, int32_t height, int32_t limit,
                     int32_t smallest, QonYFittedTextFont* out);
