// The Q0 side file: "F_ALL(V1.00)", the size line and a fixed third line.
#include "codecs/formats/legacy/QonBGDq0.h"

#include <cstdio>

namespace {

std::string Q0SideText(int32_t width, int32_t height) {
  char text[128];
  std::snprintf(text, sizeof text, "%s\r\n %4d %4d %4d %4d\r\n   1.00   255   255   255   0\r\n", "F_ALL(V1.00)",
                width, height, 0, 0);
  return text;
}

}  // namespace

const QonBGSideFileKind kQonBGQ0Kind = {
    "q0", "fal", "Device Independent Bitmap[*.q0]", "Q0 [*.q0]", true, 2, false, Q0SideText,
};
