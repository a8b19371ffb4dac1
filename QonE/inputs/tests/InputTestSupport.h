// Shared pieces of the input tests: JPEG files made on the spot by the
// outside tools, their decodes by djpeg, and pulling every row of a node.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "QonE/server/QonEEngineObjects.h"
#include "QonE/server/QonEImageInfo.h"
#include "QonE/server/QonEImageServer.h"
#include "QonE/server/tests/EngineTestSupport.h"
#include "QonBasicLibs/metadata/QonZTiffExif.h"

namespace qontest {

// A test picture: gradients with a sharp diagonal edge and some texture.
inline void WritePpm(const std::string& path, int w, int h) {
  std::ofstream f(path, std::ios::binary);
  f << "P6\n" << w << " " << h << "\n255\n";
  std::vector<uint8_t> row(static_cast<size_t>(w) * 3);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      row[3 * x] = static_cast<uint8_t>(x * 255 / w);
      row[3 * x + 1] = static_cast<uint8_t>(y * 255 / h);
      row[3 * x + 2] = static_cast<uint8_t>(x > y ? 220 : (x * y) % 97);
    }
    f.write(reinterpret_cast<const char*>(row.data()), static_cast<std::streamsize>(row.size()));
  }
}

// Pixels of a PPM or PGM as red, green, blue; empty when unreadable.
struct Rgb {
  int width = 0, height = 0;
  std::vector<uint8_t> px;
};
inline Rgb ReadPnm(const std::string& path) {
  Rgb out;
  std::ifstream f(path, std::ios::binary);
  std::string magic;
  int maxval = 0;
  f >> magic >> out.width >> out.height >> maxval;
  f.get();
  if (!f || (magic != "P6" && magic != "P5") || maxval != 255) return Rgb();
  const size_t n = static_cast<size_t>(out.width) * out.height;
  std::vector<uint8_t> raw(magic == "P6" ? 3 * n : n);
  f.read(reinterpret_cast<char*>(raw.data()), static_cast<std::streamsize>(raw.size()));
  if (magic == "P6") {
    out.px = raw;
  } else {
    for (uint8_t v : raw) out.px.insert(out.px.end(), {v, v, v});
  }
  return out;
}

// Every row of the rectangle (null: GetRect) in the node's byte layout.
inline std::vector<uint8_t> PullRows(QonEImageServer* node, const QonZRect* rect = nullptr, int16_t* status = nullptr) {
  QonZRect r;
  node->ResolveRect(&r, rect, false);
  std::vector<uint8_t> all;
  int16_t st = node->BeginRect(&r, nullptr);
  if (st == 0) {
    std::vector<uint8_t> line(static_cast<size_t>(r.Width()) * node->GetBytesPerPixel());
    for (int32_t y = r.top; y < r.bottom && st == 0; ++y) {
      st = node->ReadLine(line.data());
      if (st == 0) all.insert(all.end(), line.begin(), line.end());
    }
    node->EndRect();
  }
  if (status) *status = st;
  return all;
}

// The engine prototypes every node clones, set for each test.
// Our blue-green-red(-alpha) pixels against an RGB decode, within the
// bounds of the JPEG input's own comparison with djpeg (our decoder
// upsamples chroma otherwise): largest difference 16, mean 1.5.
inline bool CloseToDecode(const std::vector<uint8_t>& ours, size_t bytesPerPixel, const Rgb& ref) {
  int most = 0;
  double sum = 0;
  const size_t n = ref.px.size() / 3;
  if (ours.size() < n * bytesPerPixel) return false;
  for (size_t i = 0; i < n; ++i)
    for (size_t c = 0; c < 3; ++c) {
      const int d = std::abs(int(ours[bytesPerPixel * i + 2 - c]) - int(ref.px[3 * i + c]));
      most = std::max(most, d);
      sum += d;
    }
  return n > 0 && most <= 16 && sum / (3.0 * n) <= 1.5;
}

class InputTest : public EngineTest {
protected:
  void SetUp() override {
    SetImageInfoPrototype(new QonEImageInfo());
    SetTiffExifPrototype(new QonZTiffExif());
    dir_ = Folder();
  }
  void TearDown() override {
    SetImageInfoPrototype(nullptr);
    SetTiffExifPrototype(nullptr);
  }
  static bool HaveTools(std::initializer_list<const char*> tools) {
    for (const char* t : tools)
      if (!RunTool({"sh", "-c", std::string("command -v ") + t})) return false;
    return true;
  }
  // A JPEG made by cjpeg with the options from a w x h test picture.
  std::string MakeJpeg(const std::string& name, std::vector<std::string> options, int w = 67, int h = 45) {
    const std::string ppm = dir_ + "/" + name + ".ppm", jpg = dir_ + "/" + name + ".jpg";
    WritePpm(ppm, w, h);
    std::vector<std::string> args{"cjpeg"};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), {"-outfile", jpg, ppm});
    EXPECT_TRUE(RunTool(args)) << name;
    return jpg;
  }
  // djpeg's decode with the accurate transform and replicated chroma.
  Rgb Djpeg(const std::string& jpg, const std::string& scale = "") {
    const std::string out = jpg + ".pnm";
    std::vector<std::string> args{"djpeg", "-nosmooth", "-dct", "int", "-pnm"};
    if (!scale.empty()) args.insert(args.end(), {"-scale", scale});
    args.push_back(jpg);
    if (!RunTool(args, out)) return Rgb();
    return ReadPnm(out);
  }
  std::string dir_;
};

}  // namespace qontest
