// The RGB dump reader: its gamma table and a dump that ends early.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "QonBasicLibs/core/QonZStorageMemBrowse.h"
#include "codecs/raw/host/QonBRawReaderFactory.h"
#include "codecs/raw/readers/QonBRawReadRGB.h"

TEST(QonBRawReadRGB, FirstByteOfEachPixelThroughTheGammaTable) {
  // Pixels (255, 0, 0), (128, 9, 9), (1, 255, 255), (0, 1, 2).
  const std::vector<uint8_t> dump = {255, 0, 0, 128, 9, 9, 1, 255, 255, 0, 1, 2};
  // The gamma is the exponent on value / 255, scaled to 4087 and rounded. At 1.0 the byte 128
  // gives 2051.5, so 2052; at 2.0 it gives 1029.8, so 1030. The byte 1 gives 16 and, squared, 0.
  // The second and third bytes of a pixel have no influence.
  struct Case {
    double gamma;
    std::vector<uint16_t> line;
  } cases[] = {{1.0, {4087, 2052, 16, 0}}, {2.0, {4087, 1030, 0, 0}}};
  for (const Case& c : cases) {
    QonZStorageMemBrowse storage(dump.data(), int32_t(dump.size()));
    QonBRawReadRGB r;
    EXPECT_EQ(r.SetDumpSize(4, 1), 0);
    EXPECT_EQ(r.SetGamma(c.gamma), 0);
    int32_t w = 0, h = 0, left = -1, top = -1;
    ASSERT_EQ(r.Open(&storage, &w, &h, nullptr, &left, &top), 0);
    EXPECT_EQ(w, 4);
    EXPECT_EQ(h, 1);
    EXPECT_EQ(left, 0);
    EXPECT_EQ(top, 0);
    const uint16_t* l = r.ReadNextLine();
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(std::vector<uint16_t>(l, l + 4), c.line) << c.gamma;
    EXPECT_EQ(r.ReadNextLine(), nullptr);
  }
}

TEST(QonBRawReadRGB, DumpCutInTheLastLineDeliversTheLinesBefore) {
  // The dispatcher's reader: 352 x 287 at gamma 1.0.
  std::unique_ptr<QonBRawReadBase> base(QonBRawReaderFactory::Create(1000));
  ASSERT_NE(base, nullptr);
  EXPECT_EQ(base->GetRawKind(), 1000);
  // A line is 352 * 3 = 1056 bytes. The dump holds 286 of them and 100 bytes of the last.
  std::vector<uint8_t> dump(size_t(352) * 3 * 286 + 100, 128);
  QonZStorageMemBrowse storage(dump.data(), int32_t(dump.size()));
  int32_t w = 0, h = 0;
  ASSERT_EQ(base->Open(&storage, &w, &h, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(w, 352);
  EXPECT_EQ(h, 287);
  // The line counter and the dump size are reached through the concrete class, so the base pointer
  // is cast.
  auto* r = static_cast<QonBRawReadRGB*>(base.get());
  for (int y = 0; y < 286; ++y) {
    const uint16_t* l = r->ReadNextLine();
    ASSERT_NE(l, nullptr) << y;
    ASSERT_EQ(l[351], 2052) << y;
  }
  EXPECT_EQ(r->ReadNextLine(), nullptr);
  // The line that failed is not counted.
  EXPECT_EQ(r->GetCurrentLine(), 286);
  // A size set while open waits for the next Open.
  r->SetDumpSize(4000, 1);
  EXPECT_EQ(r->ReadNextLine(), nullptr);
  EXPECT_EQ(r->Close(), 0);
  EXPECT_EQ(r->GetSize(&w, &h), -1);
}

TEST(QonBRawReadRGB, OpenRefuses) {
  // 4 x 4 pixels need 48 bytes, so the 64 here suffice and the first case is refused for its area
  // alone.
  std::vector<uint8_t> dump(64, 0);
  QonZStorageMemBrowse storage(dump.data(), int32_t(dump.size()));
  const int32_t area[4] = {0, 0, 2, 2};
  struct Case {
    int32_t width, height;
    const int32_t* area;
  } cases[] = {{4, 4, area}, {0, 4, nullptr}, {4, 0, nullptr}, {-3, 4, nullptr}};
  for (const Case& c : cases) {
    QonBRawReadRGB r;
    // A size of zero or below is judged by Open, which leaves the reader closed.
    r.SetDumpSize(c.width, c.height);
    int32_t w = 0, h = 0;
    EXPECT_EQ(r.Open(&storage, &w, &h, c.area, nullptr, nullptr), -1) << c.width << " " << c.height;
    EXPECT_FALSE(r.IsOpen());
  }
  QonBRawReadRGB r;
  EXPECT_EQ(r.Open(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), -1);
}
