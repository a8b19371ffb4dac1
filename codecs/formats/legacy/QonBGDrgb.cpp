// The RGB side file: "width height 0 0" without a line end.
#include "codecs/formats/legacy/QonBGDrgb.h"

#include <cstdio>

namespace {

std::string RgbSideText(int32_t width, int32_t height) {
  char text[64];
  std::snprintf(text, sizeof text, "%d %d %d %d", width, height, 0, 0);
  return text;
}

}  // namespace

const QonBGSideFileKind kQonBGRgbKind = {
    "rgb", "qpr", "Device Independent Bitmap[*.rgb]", "RGB [*.rgb]", false, 4, true, RgbSideText,
};
