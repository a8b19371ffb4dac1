// The TRP decoder on files made from the layout: the three kinds, layer
// records and headers, run-length pictures and bottom-up DIB layers.
#include "codecs/formats/legacy/QonBGDtrp.h"

#include <gtest/gtest.h>

#include <memory>

#include "codecs/formats/codec/QonBGFio.h"
#include "codecs/formats/legacy/tests/LegacyTestFiles.h"

namespace {

using qon_test::ByteVector;
using qon_test::TrpLayer;

// A decoder opened over bytes it keeps.
struct Opened {
  explicit Opened(ByteVector b) : bytes(std::move(b)), stream(bytes.data(), static_cast<int32_t>(bytes.size())) {
    status = decoder.Open();
  }
  ByteVector bytes;
  QonBGFioMem stream;
  QonBGDtrp decoder{&stream};
  int32_t status = -1;
};

// Every row of one image, without padding beyond the row bytes.
std::vector<ByteVector> Rows(QonBGDtrp& d, int32_t image) {
  std::vector<ByteVector> rows;
  int32_t h = 0, rowBytes = 0;
  EXPECT_EQ(d.GetImageInfo(nullptr, &h, &rowBytes, nullptr, nullptr, image, -1), 0);
  EXPECT_EQ(d.BeginDecode(image, -1), 0);
  for (int32_t y = 0; y < h; ++y) {
    ByteVector row(static_cast<size_t>(rowBytes), 0);
    EXPECT_EQ(d.ReadLine(row.data()), 0);
    rows.push_back(row);
  }
  uint8_t spare[64];
  EXPECT_EQ(d.ReadLine(spare), QON_BG_PAST_END);
  EXPECT_EQ(d.EndDecode(), 0);
  return rows;
}

TrpLayer RunLength(int32_t w, int32_t h, ByteVector chunks) {
  TrpLayer l;
  l.type = 4;
  l.width = w;
  l.height = h;
  l.chunks = std::move(chunks);
  return l;
}

// An 8-bit DIB layer whose stored rows (bottom first) hold row index r in
// every byte, and a palette of entries i, i, i, 0.
TrpLayer Dib8(int32_t w, int32_t h) {
  TrpLayer l;
  l.type = 2;
  l.width = w;
  l.height = h;
  for (int32_t i = 0; i < 256; ++i) l.palette.insert(l.palette.end(), {uint8_t(i), uint8_t(i), uint8_t(i), 0});
  const int32_t rowBytes = (w + 3) / 4 * 4;
  for (int32_t r = 0; r < h; ++r) l.rows.insert(l.rows.end(), static_cast<size_t>(rowBytes), static_cast<uint8_t>(r + 1));
  return l;
}

TEST(QonBGDtrp, RunLengthChunksFillThePictureRowByRow) {
  // (3, 10, 20, 30) gives three pixels 30, 20, 10; the last chunk overflows
  // the 4 x 2 picture and its extra pixels are dropped.
  Opened o(qon_test::TrpKindA(4, 2, {3, 10, 20, 30, 2, 1, 2, 3, 9, 7, 8, 9, 0, 0, 0, 0}));
  ASSERT_EQ(o.status, 0);
  EXPECT_EQ(o.decoder.GetImageCount(), 1);
  int32_t bits = 0, rowBytes = 0;
  EXPECT_EQ(o.decoder.GetImageInfo(nullptr, nullptr, &rowBytes, &bits, nullptr, 0, -1), 0);
  EXPECT_EQ(bits, 24);
  EXPECT_EQ(rowBytes, 12);
  const std::vector<ByteVector> rows = Rows(o.decoder, 0);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], ByteVector({30, 20, 10, 30, 20, 10, 30, 20, 10, 3, 2, 1}));
  EXPECT_EQ(rows[1], ByteVector({3, 2, 1, 9, 8, 7, 9, 8, 7, 9, 8, 7}));
  EXPECT_EQ(o.decoder.BeginDecode(1, -1), QON_BG_BAD_ARGUMENT);
  uint8_t header[60];
  EXPECT_EQ(o.decoder.GetProperty(QON_BG_PROP_TRP_LAYER_HEADER, header, 0, 0, -1), -1);
}

TEST(QonBGDtrp, KindsThatAreRefused) {
  for (uint8_t kind : {'B', 'C', 'D', 'E', 'Z', 'a'}) {
    SCOPED_TRACE(kind);
    ByteVector file = qon_test::TrpKindA(1, 1, {1, 1, 1, 1, 0, 0, 0, 0});
    file[0] = kind;
    EXPECT_EQ(Opened(file).status, -1);
  }
  EXPECT_EQ(Opened({}).status, -1);
}

TEST(QonBGDtrp, KindFLayers) {
  TrpLayer bits1;
  bits1.type = 0;
  bits1.width = 3;
  bits1.height = 3;
  bits1.palette = {0, 0, 0, 0, 255, 255, 255, 0};
  bits1.rows = {0x20, 0, 0, 0, 0x40, 0, 0, 0, 0x80, 0, 0, 0};
  TrpLayer bits8 = Dib8(3, 3);
  bits8.values[6] = 1001;
  bits8.values[4] = 51;
  bits8.values[5] = 50;
  const std::vector<TrpLayer> layers = {bits8, RunLength(3, 3, {9, 1, 2, 3, 0, 0, 0, 0}), bits1};
  Opened o(qon_test::TrpKindF(3, 3, layers, true));
  ASSERT_EQ(o.status, 0);
  QonBGDtrp& d = o.decoder;
  EXPECT_EQ(d.GetImageCount(), 2);  // n = 2: layers 0, 1 and 2
  const int32_t expectedBits[3] = {8, 24, 1};
  for (int32_t i = 0; i < 3; ++i) {
    int32_t bits = 0;
    EXPECT_EQ(d.GetImageInfo(nullptr, nullptr, nullptr, &bits, nullptr, i, -1), 0);
    EXPECT_EQ(bits, expectedBits[i]);
  }
  EXPECT_EQ(d.GetImageInfo(nullptr, nullptr, nullptr, nullptr, nullptr, 3, -1), QON_BG_BAD_ARGUMENT);
  // DIB rows come out top first: ReadLine 0 gives the last stored row.
  const std::vector<ByteVector> rows8 = Rows(d, 0);
  EXPECT_EQ(rows8[0][0], 3);
  EXPECT_EQ(rows8[2][0], 1);
  EXPECT_EQ(Rows(d, 1)[2], ByteVector({3, 2, 1, 3, 2, 1, 3, 2, 1, 0, 0, 0}));
  const std::vector<ByteVector> rows1 = Rows(d, 2);
  EXPECT_EQ(rows1[0][0], 0x80);
  EXPECT_EQ(rows1[2][0], 0x20);
  // An 8-bit layer has 256 entries, read from 100 bytes into its data.
  EXPECT_EQ(d.GetPaletteCount(0, -1), 256);
  EXPECT_EQ(d.GetPaletteCount(1, -1), 0);
  ByteVector palette(1024);
  ASSERT_EQ(d.GetPalette(palette.data(), 0, -1), 0);
  EXPECT_EQ(ByteVector(palette.begin() + 4 * 77, palette.begin() + 4 * 78), ByteVector({77, 77, 77, 0}));
  ASSERT_EQ(d.GetPalette(palette.data(), 2, -1), 0);
  EXPECT_EQ(ByteVector(palette.begin(), palette.begin() + 8), bits1.palette);
  // Kind 'F' folds values 4 to 6 of the layer header.
  uint8_t stored[60];
  ASSERT_EQ(d.GetProperty(QON_BG_PROP_TRP_LAYER_HEADER, stored, 0, 0, -1), 0);
  QonBGLayerHeader h;
  h.Parse(stored, false);
  EXPECT_EQ(h.value[4], -1);
  EXPECT_EQ(h.value[5], 50);
  EXPECT_EQ(h.value[6], -3);
  EXPECT_EQ(h.value[7], 7);
  EXPECT_EQ(h.text[0], 'a');
  int32_t xy[2] = {9, 9};
  ASSERT_EQ(d.GetProperty(QON_BG_PROP_TRP_LAYER_POSITION, xy, 0, 2, -1), 0);
  EXPECT_EQ(xy[0], 0);
  EXPECT_EQ(xy[1], 0);
  EXPECT_EQ(d.GetProperty(QON_BG_PROP_TRP_LAYER_POSITION, xy, 0, 3, -1), QON_BG_BAD_ARGUMENT);
}

TEST(QonBGDtrp, KindGLayers) {
  TrpLayer a = RunLength(2, 1, {2, 5, 6, 7, 0, 0, 0, 0});
  a.x = 10;
  a.y = 20;
  a.values[6] = 1001;
  a.values[4] = 51;
  TrpLayer b = Dib8(5, 2);
  b.x = 1;
  TrpLayer c = RunLength(1, 2, {1, 1, 1, 1, 1, 2, 2, 2, 0, 0, 0, 0});
  const ByteVector file = qon_test::TrpKindG({a, b, c}, true);
  // Entries at 10, 25 and 40, layer data from 70.
  EXPECT_EQ(file[10 + 1], 10);
  EXPECT_EQ(file[25 + 4 + 1], 5);
  EXPECT_EQ(file[40 + 8], 4);
  EXPECT_EQ(file[70 + 8], 3);  // value 3 of the first layer header
  Opened o(file);
  ASSERT_EQ(o.status, 0);
  QonBGDtrp& d = o.decoder;
  EXPECT_EQ(d.GetImageCount(), 3);
  EXPECT_EQ(d.BeginDecode(3, -1), QON_BG_BAD_ARGUMENT);  // images 0 .. count - 1
  EXPECT_EQ(Rows(d, 0)[0], ByteVector({7, 6, 5, 7, 6, 5, 0, 0}));
  EXPECT_EQ(Rows(d, 1)[1][4], 1);
  EXPECT_EQ(Rows(d, 2)[1], ByteVector({2, 2, 2, 0}));
  int32_t xy[2] = {};
  ASSERT_EQ(d.GetProperty(QON_BG_PROP_TRP_LAYER_POSITION, xy, 0, 0, -1), 0);
  EXPECT_EQ(xy[0], 10);
  EXPECT_EQ(xy[1], 20);
  // Kind 'G' answers the header values as stored.
  uint8_t stored[60];
  ASSERT_EQ(d.GetProperty(QON_BG_PROP_TRP_LAYER_HEADER, stored, 0, 0, -1), 0);
  QonBGLayerHeader h;
  h.Parse(stored, false);
  EXPECT_EQ(h.value[4], 51);
  EXPECT_EQ(h.value[6], 1001);
}

TEST(QonBGDtrp, LayerHeaderReset) {
  QonBGLayerHeader h;
  h.value[1] = h.value[4] = h.value[7] = 5;
  h.text[3] = 'x';
  h.Reset();
  EXPECT_EQ(h.value[1], 0);
  EXPECT_EQ(h.value[4], -1);
  EXPECT_EQ(h.value[5], -1);
  EXPECT_EQ(h.value[6], -1);
  EXPECT_EQ(h.value[7], 0);
  EXPECT_EQ(h.text[3], 0);
  const uint8_t folded[4][2] = {{0xE8, 0x03}, {0xE9, 0x03}, {0xEA, 0x03}, {51, 0}};  // 1000, 1001, 1002, 51
  const int32_t expected[4] = {-2, -3, -4, -1};
  for (int32_t i = 0; i < 4; ++i) {
    uint8_t bytes[60] = {};
    bytes[52] = folded[i][0];
    bytes[53] = folded[i][1];
    h.Parse(bytes, true);
    EXPECT_EQ(h.value[6], expected[i]);
  }
}

TEST(QonBGDtrp, BrokenFilesFailToOpen) {
  std::vector<TrpLayer> two = {Dib8(3, 3), Dib8(3, 3)};
  ByteVector tooMany = qon_test::TrpKindF(3, 3, two, true);
  tooMany[10] = 88;  // more layers than the header has types for
  ByteVector shortHeader = qon_test::TrpKindF(3, 3, two, true);
  shortHeader.resize(shortHeader.size() - Dib8(3, 3).Data(false, true).size() + 30);
  ByteVector unreachable = qon_test::TrpKindF(3, 3, two, true);
  unreachable.resize(unreachable.size() - Dib8(3, 3).Data(false, true).size() - 5);
  ByteVector shortChunks = qon_test::TrpKindA(10, 10, {50, 1, 2, 3, 7});
  ByteVector shortG = qon_test::TrpKindG({RunLength(2, 2, {1, 1, 1, 1, 0, 0, 0, 0})}, true);
  shortG.resize(12);
  struct Case {
    const char* name;
    ByteVector file;
  } cases[] = {
      {"kind F with 89 layers", tooMany},
      {"short layer header", shortHeader},
      {"layer header past the end", unreachable},
      {"run-length chunk cut short", shortChunks},
      {"kind A header cut short", ByteVector({'A', 0, 0, 0, 0, 0})},
      {"kind F header cut short", ByteVector(50, 'F')},
      {"kind G entry cut short", shortG},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Opened o(c.file);
    EXPECT_EQ(o.status, -1);
    EXPECT_FALSE(o.decoder.IsOpen());
  }
}

TEST(QonBGDtrp, ARunLengthLayerThatCannotBeDecoded) {
  // The chunk walk at Open stops at the short read; decoding the layer
  // needs whole chunks.
  ByteVector file = qon_test::TrpKindG({RunLength(4, 4, {2, 1, 1, 1, 2})}, true);
  Opened o(file);
  ASSERT_EQ(o.status, 0);
  EXPECT_EQ(o.decoder.BeginDecode(0, -1), -1);
  EXPECT_FALSE(o.decoder.IsDecoding());
}

TEST(QonBGDtrp, DibLayersWithoutRunLengths) {
  // The switch off: a 24-bit layer is a DIB too.
  TrpLayer l;
  l.type = 4;
  l.width = 2;
  l.height = 2;
  l.rows = {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0};
  Opened o(qon_test::TrpKindG({l}, false));
  ASSERT_EQ(o.status, 0);
  const std::vector<ByteVector> rows = Rows(o.decoder, 0);
  EXPECT_EQ(rows[0], ByteVector({7, 8, 9, 10, 11, 12, 0, 0}));
  EXPECT_EQ(rows[1], ByteVector({1, 2, 3, 4, 5, 6, 0, 0}));
}

}  // namespace
