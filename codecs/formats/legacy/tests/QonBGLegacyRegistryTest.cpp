// The older formats in the built-in codec registries: the extension, the
// filter text and the kind of input of each row.
#include <gtest/gtest.h>

#include <string>

#include "codecs/formats/codec/QonBGDecodeNoExifDLL.h"
#include "codecs/formats/codec/QonBGEncodeNoExifDLL.h"
#include "codecs/formats/codec/QonBGIOR_G3NoExifDLL.h"
#include "codecs/formats/gif/tests/GifTestFiles.h"
#include "codecs/formats/legacy/QonBGDq0.h"
#include "codecs/formats/legacy/tests/LegacyTestFiles.h"
#include "codecs/formats/tiff/tests/TiffTestFiles.h"

namespace {

// Checks the built-in decoder and encoder registries row by row, then reads small generated GIF,
// Q0 and MAG pictures back through QonBGIOR_G3NoExifDLL. The registry tests build their registry
// first, then go from a format id to an index and from there to the entry. The reading test goes
// through ReadThroughGeneralLayer, which opens, loads, reads and closes one file and returns its
// pixel bytes, or a marker in angle brackets for the step that failed.
TEST(QonBGLegacyRegistry, DecoderRows) {
  BuildDecoderRegistry();
  struct Row {
    uint32_t id;
    const char* extension;
    const char* filter;
    bool usesStream;
  } rows[] = {
      {12, "gif", "GIF[*.gif]", true},
      {13, "hpi", "Device Independent Bitmap[*.hpi]", true},
      {14, "mag", "Device Independent Bitmap[*.mag]", true},
      {21, "q0", "Device Independent Bitmap[*.q0]", false},
      {22, "rgb", "Device Independent Bitmap[*.rgb]", false},
      {25, "trp", "WrenArt[*.trp]", true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.id);
    const QonBGDecoderEntry* e = GetDecoderRegistryEntry(FindFormatIndex(r.id));
    // The assert leaves the test at a missing row, so the checks below do not go through a null
    // pointer.
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->extension, r.extension);
    EXPECT_EQ(e->filterText, r.filter);
    EXPECT_EQ(e->usesStream, r.usesStream);
    EXPECT_FALSE(e->usesMemoryImage);
    // The lookup gets a path with a folder, such as "x/picture.gif", and must land on the same row
    // as id 12 does.
    EXPECT_EQ(FindFormatIndexByExtension((std::string("x/picture.") + r.extension).c_str()), FindFormatIndex(r.id));
  }
}

TEST(QonBGLegacyRegistry, EncoderRows) {
  // Encoder ids are numbered apart from decoder ids: rgb is 9 here and 22 in the decoder rows.
  BuildEncoderRegistry();
  struct Row {
    uint32_t id;
    const char* extension;
    const char* filter;
  } rows[] = {{9, "rgb", "RGB [*.rgb]"}, {10, "q0", "Q0 [*.q0]"}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.id);
    const QonBGEncoderEntry* e = GetEncoderRegistryEntry(FindEncoderIndex(r.id));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->extension, r.extension);
    EXPECT_EQ(e->filterText, r.filter);
    EXPECT_FALSE(e->usesStream);
  }
  // The GIF encoder answers no extension, so it has no entry.
  EXPECT_EQ(FindEncoderIndex(3), -1);
}

// Every row through the decoder-backed reader of the general layer, as a
// caller reads them: the rows without padding and the bitmap header.
std::string ReadThroughGeneralLayer(int32_t formatId, const std::string& path, int32_t keptBytes,
                                    plat::BitmapInfoHeader* header) {
  QonBGIOR_G3NoExifDLL r;
  r.SetFormatId(formatId);
  QonBSplitPath p(path.c_str());
  if (r.Open(&p, nullptr, 0) != 0 || r.LoadImage(0) != 0) return "<open>";
  const plat::BitmapInfo* info = r.GetBitmapInfo();
  if (info == nullptr) return "<info>";
  *header = info->header;
  if (r.BeginRead() != 0) return "<begin>";
  std::string out;
  const int32_t lineBytes = r.GetBytesPerLine();
  // GetHeight has to be a plain row count: the GIF case below expects a header height of -3 and
  // still gets its 18 bytes.
  while (r.GetCurrentLine() < r.GetHeight()) {
    int32_t got = 0;
    uint8_t* rows = r.ReadLines(3, &got, nullptr);
    if (rows == nullptr) return "<rows>";
    // Rows lie lineBytes apart, padding included. Two 24-bit pixels fill 6 bytes of an 8-byte row,
    // so keptBytes is 6 there.
    for (int32_t i = 0; i < got; ++i) out.append(reinterpret_cast<char*>(rows) + i * lineBytes, keptBytes);
  }
  r.EndRead();
  r.UnloadImage();
  r.Close();
  return out;
}

TEST(QonBGLegacyRegistry, TheGeneralReaderReadsThroughTheDecoders) {
  qon_test::TempFolder dir;
  ASSERT_TRUE(dir.Ok());
  plat::BitmapInfoHeader header{};
  {
    const std::vector<uint8_t> pixels = {0, 1, 2, 3, 3, 2, 1, 0, 1, 1, 2, 2, 0, 0, 3, 3, 2, 1};
    const std::string gif = dir.File("p.gif");
    ASSERT_TRUE(qon_test::WriteFile(gif, qon_test::GifBuilder().Screen(6, 3, qon_test::GreyTable(4)).Descriptor(6, 3)
                                              .Image(2, pixels).Trailer()));
    EXPECT_EQ(ReadThroughGeneralLayer(12, gif, 6, &header), std::string(pixels.begin(), pixels.end()));
    EXPECT_EQ(header.bitCount, 8);
    // A negative height marks rows stored top to bottom.
    EXPECT_EQ(header.height, -3);
  }
  {
    const std::string q0 = dir.File("p.q0");
    QonBGEq0 e(q0.c_str());
    ASSERT_EQ(e.Open(1), 0);
    ASSERT_EQ(e.SetImageInfo(2, 2, 24, 0), 0);
    ASSERT_EQ(e.BeginEncode(0), 0);
    // The last two bytes of each row are zero padding and are missing from the expected string.
    const uint8_t rows[2][8] = {{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}};
    ASSERT_EQ(e.WriteLine(rows[0]), 0);
    ASSERT_EQ(e.WriteLine(rows[1]), 0);
    ASSERT_EQ(e.Close(), 0);
    // The bytes come back in the order they were written, so encoder and decoder agree on the
    // channel order.
    EXPECT_EQ(ReadThroughGeneralLayer(21, q0, 6, &header), std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c"));
    EXPECT_EQ(header.bitCount, 24);
  }
  {
    qon_test::MagPicture m;
    // 7 and 1 are the last column and row: 8 pixels of 4 bits make 4 bytes, and two rows make the
    // 8 expected bytes.
    m.x1 = 7;
    m.y1 = 1;
    m.flagRows.assign(2, qon_test::ByteVector(1, 0));
    m.units = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0, 1, 2, 3, 4, 5, 6, 7, 8};
    const std::string mag = dir.File("p.mag");
    ASSERT_TRUE(qon_test::WriteFile(mag, m.Build()));
    // Cleared so that nothing of the Q0 header carries over into the checks below.
    header = {};
    const std::string lines = ReadThroughGeneralLayer(14, mag, 4, &header);
    EXPECT_EQ(lines, std::string("\x12\x34\x56\x78\x9A\xBC\xDE\xF0", 8));
    EXPECT_EQ(header.bitCount, 4);
    EXPECT_EQ(header.compression, 0u);
  }
}

}  // namespace
