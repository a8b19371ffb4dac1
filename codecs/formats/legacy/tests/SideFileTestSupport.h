// Helpers of the Q0 and RGB tests: pictures from ImageMagick as raw RGB,
// writing them through an encoder and reading them back.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "codecs/formats/legacy/QonBGSideFilePair.h"
#include "codecs/formats/tiff/tests/TiffTestFiles.h"

namespace qon_test {

// A picture of ImageMagick's built-in rose at the size, as raw RGB bytes
// ("" without ImageMagick).
inline std::string RosePicture(const std::string& folder, int32_t w, int32_t h, std::string* png) {
  *png = folder + "/rose.png";
  const std::string size = std::to_string(w) + "x" + std::to_string(h) + "!";
  if (!Sh("convert rose: -resize " + size + " " + *png)) return "";
  return Output("convert " + *png + " -depth 8 rgb:-");
}

// RGB bytes to blue, green, red (and back).
inline std::string Swapped(std::string bytes) {
  for (size_t i = 0; i + 2 < bytes.size(); i += 3) std::swap(bytes[i], bytes[i + 2]);
  return bytes;
}

// Writes rows of blue, green, red; the first failing status or 0.
inline int32_t WritePicture(QonBGEsideFile& e, int32_t w, int32_t h, const std::string& bgr) {
  int32_t status = e.Open(1);
  if (status == 0) status = e.SetImageInfo(w, h, 24, 0);
  if (status == 0) status = e.BeginEncode(0);
  std::vector<uint8_t> row(static_cast<size_t>(e.GetLineBytes() > 0 ? e.GetLineBytes() : 0));
  for (int32_t y = 0; y < h && status == 0; ++y) {
    std::copy(bgr.begin() + y * w * 3, bgr.begin() + (y + 1) * w * 3, row.begin());
    status = e.WriteLine(row.data());
  }
  if (status == 0) status = e.EndEncode();
  const int32_t closed = e.Close();
  return status != 0 ? status : closed;
}

struct ReadBack {
  int32_t status = -1;
  int32_t width = 0, height = 0, rowBytes = 0, bits = 0;
  std::string bgr;  // rows without padding
  int32_t afterLast = 0;
};

inline ReadBack ReadPicture(QonBGDsideFile& d) {
  ReadBack r;
  r.status = d.Open();
  if (r.status != 0) return r;
  d.GetImageInfo(&r.width, &r.height, &r.rowBytes, &r.bits, nullptr, 0, -1);
  r.status = d.BeginDecode(0, -1);
  std::vector<uint8_t> row(static_cast<size_t>(r.rowBytes));
  for (int32_t y = 0; y < r.height && r.status == 0; ++y) {
    r.status = d.ReadLine(row.data());
    EXPECT_EQ(d.GetLinePosition(), y + 1);
    r.bgr.append(row.begin(), row.begin() + r.width * 3);
  }
  r.afterLast = d.ReadLine(row.data());
  if (r.status == 0) r.status = d.EndDecode();
  if (r.status == 0) r.status = d.Close();
  return r;
}

// Side-text parse cases: the text, the status and the first two values.
struct SideCase {
  const char* text;
  int32_t status, width, height;
};

inline void CheckSideTexts(const QonBGSideFileKind& kind, const std::vector<SideCase>& cases) {
  for (const SideCase& c : cases) {
    SCOPED_TRACE(c.text);
    int32_t values[4];
    const std::string text = c.text;
    EXPECT_EQ(QonBGParseSideText(kind, text.c_str(), static_cast<int32_t>(text.size()), values), c.status);
    if (c.status == 0) {
      EXPECT_EQ(values[0], c.width);
      EXPECT_EQ(values[1], c.height);
    }
  }
}

// Name cases: the given name and the pixel and side names ("" for none).
struct NameCase {
  const char* name;
  const char* pixel;
  const char* side;
};

inline void CheckNames(const QonBGSideFileKind& kind, const std::vector<NameCase>& cases) {
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.name ? c.name : "null");
    std::string pixel, side;
    EXPECT_EQ(QonBGDeriveSideNames(kind, c.name, &pixel, &side), *c.pixel != '\0');
    EXPECT_EQ(pixel, c.pixel);
    EXPECT_EQ(side, c.side);
  }
}

}  // namespace qon_test
