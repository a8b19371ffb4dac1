// Helpers of the GDI picture and GDI layer tests: pictures recorded as
// enhanced metafiles, Windows metafiles written by the python3 fixture
// script of the drawing layer's tests, records in chunks, and the pixels an
// object paints.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "QonBasicLibs/QonY/text/QonYBSGDI.h"
#include "QonBasicLibs/QonY/text/TextObjectServices.h"
#include "QonBasicLibs/core/QonZFileFormat.h"
#include "QonBasicLibs/core/QonZFileFormatMemory.h"
#include "QonBasicLibs/drawing/DrawingObjectServices.h"
#include "QonBasicLibs/drawing/tests/TccbHostFixture.h"
#include "QonBasicLibs/tiles/TccbDefaultSection.h"
#include "ui/DeviceContext.h"
#include "ui/EnhMetafile.h"

namespace qon_gdi_test {

// A picture recorded by draw, bounded by R2_NOP pixels at (0, 0) and
// (w, h): its rectangle is (0, 0, w, h).
inline plat::EnhMetafile* Record(int32_t w, int32_t h, const std::function<void(plat::DeviceContext*)>& draw) {
  std::unique_ptr<plat::DeviceContext> rec = plat::DeviceContext::CreateEnhMetafile();
  rec->SetROP2(plat::kR2Nop);
  rec->SetPixel(0, 0, 0);
  rec->SetPixel(w, h, 0);
  rec->SetROP2(plat::kR2CopyPen);
  draw(rec.get());
  return rec->CloseEnhMetafile();
}

inline void Box(plat::DeviceContext* dc, plat::ColorRef c, int32_t l, int32_t t, int32_t r, int32_t b) {
  dc->SelectPen(plat::NullPen());
  dc->SelectBrush(plat::SolidBrush(c));
  dc->Rectangle(l, t, r, b);
}

inline std::string RunCommand(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  if (pclose(p) != 0) out.clear();
  return out;
}

inline bool HavePython3() { return std::system(QON_TEST_PYTHON " -I -S -c 'import struct' >/dev/null 2>&1") == 0; }

inline std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

inline bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return bool(f);
}

// A placeable header before bits: box, units, and a checksum that is right
// unless told otherwise.
inline std::vector<uint8_t> Placeable(const std::vector<uint8_t>& bits, int16_t l, int16_t t, int16_t r, int16_t b,
                               bool goodSum = true) {
  std::vector<uint8_t> h(22, 0);
  const uint16_t w[] = {0xCDD7, 0x9AC6, 0, uint16_t(l), uint16_t(t), uint16_t(r), uint16_t(b), 96, 0, 0};
  uint16_t x = 0;
  for (int i = 0; i < 10; ++i) {
    h[2 * i] = uint8_t(w[i]), h[2 * i + 1] = uint8_t(w[i] >> 8);
    x ^= w[i];
  }
  if (!goodSum) x ^= 1;
  h[20] = uint8_t(x), h[21] = uint8_t(x >> 8);
  h.insert(h.end(), bits.begin(), bits.end());
  return h;
}

// QON_SEED_FOLDER=<folder>: the record becomes a seed of the GDI layer's
// fuzz target.
inline void Seed(const std::string& name, const std::vector<uint8_t>& record) {
  const char* seeds = std::getenv("QON_SEED_FOLDER");
  if (seeds) WriteBytes(std::string(seeds) + "/" + name, record);
}

class GdiTest : public TccbHostTest {
protected:
  void SetUp() override {
    TccbHostTest::SetUp();
    saved_ = GetDrawingObjectServices();
    SetDrawingObjectServices(nullptr);
    QonYInstallTextObjectServices();
  }
  void TearDown() override {
    SetDrawingObjectServices(&saved_);
    TccbHostTest::TearDown();
  }
  static QonZTccb* NewImage() { return CreateTccbInDefaultSection(4, nullptr, 0, 0, nullptr); }
  static QonYBSGDI* NewObject() { return new QonYBSGDI(NewImage()); }
  // The Windows metafile fixtures in dir (false without python3).
  bool MakeWmfFixtures() {
    return HavePython3() &&
           RunCommand(QON_TEST_PYTHON " -I -S '" QON_RESOURCES_DIR "/../ui/tests/metafile_fixtures.py' '" + dir +
                      "'") == "ok\n";
  }

  // The BGRA pixels (as 32-bit values) the object paints into rect of a new
  // image, in tiles of the given size.
  static std::vector<uint32_t> Painted(QonYBSGDI* o, const QonZRect& rect, const QonZScaleOffset& q,
                                       int32_t tile = 1 << 20) {
    QonZTccb* image = NewImage();
    std::vector<uint32_t> px;
    if (!image) return px;
    for (int32_t y = rect.top; y < rect.bottom; y += tile)
      for (int32_t x = rect.left; x < rect.right; x += tile)
        EXPECT_EQ(o->PaintToTccb(image, QonZRect(x, y, std::min(rect.right, x + tile), std::min(rect.bottom, y + tile)),
                                 q),
                  0);
    for (int32_t y = rect.top; y < rect.bottom; ++y)
      for (int32_t x = rect.left; x < rect.right; ++x) px.push_back(Get(image, x, y));
    Delete(image);
    return px;
  }

  // One object's record as the data of a chunk, and read back from one.
  std::vector<uint8_t> Written(QonZBSBase* o) {
    const std::string path = dir + "/record.qon";
    QonZFileFormat f;
    EXPECT_EQ(f.CreateFile(path.c_str()), 0);
    EXPECT_EQ(f.BeginChunk(3, 0), 0);
    EXPECT_EQ(o->WriteTo(&f, 0, 0, 0, 0, false), 0);
    EXPECT_EQ(f.EndChunk(), 0);
    EXPECT_EQ(f.Close(), 0);
    const std::vector<uint8_t> all = ReadBytes(path);
    return std::vector<uint8_t>(all.begin() + 96, all.end());  // after the file and chunk headers
  }
  static int16_t ReadInto(QonZBSBase* o, const std::vector<uint8_t>& data) {
    QonZFileFormatMemory f(QonZFileFormatMemory::OneChunk(3, data.data(), data.size(), false));
    EXPECT_EQ(f.OpenRead("memory"), 0);
    EXPECT_EQ(f.ReadNextChunk(nullptr, nullptr, nullptr), 0);
    return o->ReadFrom(&f, 0, 0, false);
  }

  DrawingObjectServices saved_{};
};

}  // namespace qon_gdi_test
