// Golden images of the window-layer tests: a window's pixels compared with
// a PNG checked in beside the tests (platform/tests/golden/). The images
// are written only on purpose: with QON_UPDATE_GOLDEN=1 in the
// environment the test writes the PNG instead of comparing. PNGs are
// written and decoded by ImageMagick; without it the check is skipped.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/Bitmap.h"
#include "platform/tests/DrawingTestUtil.h"

#ifndef QON_PLATFORM_TEST_DIR
#define QON_PLATFORM_TEST_DIR "platform/tests"
#endif

namespace plat_test {

inline std::string GoldenPath(const std::string& name) {
  return std::string(QON_PLATFORM_TEST_DIR) + "/golden/" + name + ".png";
}

// Compares (or, with QON_UPDATE_GOLDEN=1, writes) the golden image;
// answers a message for a mismatch, "" when equal, "skip: ..." when it
// cannot check.
inline std::string CheckGolden(const plat::Bitmap& image, const std::string& name) {
  if (!qon_test::HaveProgram("convert")) return "skip: ImageMagick's convert is not installed";
  const char* tmpRoot = std::getenv("QON_TEST_TMP");
  std::string bmp = std::string(tmpRoot ? tmpRoot : "/tmp") + "/golden-" + name + "-" + std::to_string(::getpid()) + ".bmp";
  if (!qon_test::WriteBmp(image, bmp)) return "could not write " + bmp;
  const char* update = std::getenv("QON_UPDATE_GOLDEN");
  if (update && std::string(update) == "1") {
    std::string cmd = "convert '" + bmp + "' -strip -define png:color-type=2 'PNG24:" + GoldenPath(name) + "'";
    int rc = std::system(cmd.c_str());
    std::remove(bmp.c_str());
    return rc == 0 ? "" : "convert failed writing " + GoldenPath(name);
  }
  std::vector<uint8_t> got = qon_test::MagickRgba({bmp});
  std::vector<uint8_t> want = qon_test::MagickRgba({GoldenPath(name)});
  std::remove(bmp.c_str());
  if (want.empty()) return "no golden image " + GoldenPath(name) + " (QON_UPDATE_GOLDEN=1 writes it)";
  if (got.size() != want.size()) return "size differs from " + GoldenPath(name);
  size_t differing = 0, first = 0;
  for (size_t i = 0; i < got.size(); i += 4)
    if (got[i] != want[i] || got[i + 1] != want[i + 1] || got[i + 2] != want[i + 2]) {
      if (differing++ == 0) first = i / 4;
    }
  if (differing == 0) return "";
  int32_t w = image.Width();
  return std::to_string(differing) + " pixels differ from " + GoldenPath(name) + ", first at (" +
         std::to_string(int64_t(first) % w) + ", " + std::to_string(int64_t(first) / w) + ")";
}

#define EXPECT_GOLDEN(image, name)                                     \
  do {                                                                 \
    std::string golden_msg_ = plat_test::CheckGolden((image), (name)); \
    if (golden_msg_.rfind("skip:", 0) == 0) GTEST_SKIP() << golden_msg_; \
    EXPECT_EQ(golden_msg_, "");                                        \
  } while (0)

}  // namespace plat_test
