// The 24-bit reader: a small reader of our own making as its inner reader
// (CMYK, palette with a transparent index, 16-bit pixels), and BMP and PNG
// files through the choosers against ImageMagick's pixels.
#include "codecs/formats/access/QonBGIORDerive.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "codecs/formats/access/QonBGIORAccess.h"
#include "codecs/formats/bmp/tests/BmpTestFiles.h"
#include "codecs/formats/jpeg/tests/JpegTestFiles.h"
#include "codecs/formats/devices/QonBMDeviceAccess.h"
#include "platform/tests/RequiredTool.h"

namespace {

// A reader over a header and top-down rows held in memory.
class FakeReader : public QonBGIOR {
public:
  // info holds the header plus any masks or colour table, at least 40 bytes, because Header()
  // casts it unchecked. rowBytes is the full distance between rows, padding included.
  FakeReader(std::vector<uint8_t> info, std::vector<uint8_t> rows, int32_t rowBytes)
      : info_(std::move(info)), rows_(std::move(rows)), rowBytes_(rowBytes) {}
  // Code and value pairs that a test fills in before opening. They are found by code only;
  // GetPropertyByIndex refuses every index, although the count is reported.
  std::vector<std::pair<uint32_t, uint32_t>> properties;

  uint32_t GetVersion() override { return QON_BDLL_BUILTIN_VERSION; }
  int16_t GetClassName(char* out) override {
    std::strcpy(out, "fake");
    return 0;
  }
  // Takes no notice of its arguments, so the tests can open with null path and null memory, which
  // the base class's Open refuses.
  int16_t Open(const QonBSplitPath*, const uint8_t*, int32_t) override {
    open_ = true;
    return 0;
  }
  int16_t Close() override {
    open_ = false;
    return 0;
  }
  int16_t SetOutputSize(int32_t, int32_t) override { return 0; }
  int16_t GetOutputSize(int32_t* w, int32_t* h, int32_t) override {
    *w = Header()->width;
    *h = Height();
    return 0;
  }
  int32_t GetBitmapInfoSize() override { return int32_t(info_.size()); }
  // Copies the whole block, so out must have room for GetBitmapInfoSize bytes, not just for a
  // header.
  int16_t FillBitmapInfo(plat::BitmapInfo* out) override {
    std::memcpy(out, info_.data(), info_.size());
    return 0;
  }
  // Cuts count to the rows left and returns null when none are. With a buffer the rows are copied;
  // without one the result points into rows_ and lives as long as this reader.
  uint8_t* ReadLines(int32_t count, int32_t* got, uint8_t* buffer) override {
    if (currentLine_ + count > Height()) count = Height() - currentLine_;
    if (count < 1) return nullptr;
    uint8_t* at = rows_.data() + size_t(currentLine_) * rowBytes_;
    if (buffer) std::memcpy(buffer, at, size_t(count) * rowBytes_);
    currentLine_ += count;
    if (got) *got = count;
    return buffer ? buffer : at;
  }
  int16_t StartRead() override {
    currentLine_ = 0;
    return 0;
  }
  int32_t GetPropertyCount() override { return int32_t(properties.size()); }
  int16_t GetPropertyByIndex(int32_t, QonBTypedValue*) override { return -1; }
  int16_t GetProperty(uint32_t code, QonBTypedValue* out) override {
    for (auto& p : properties) {
      if (p.first == code) return out->SetTypedValueLong(p.second, code);
    }
    return -1;
  }

private:
  const plat::BitmapInfoHeader* Header() const { return reinterpret_cast<const plat::BitmapInfoHeader*>(info_.data()); }
  // Stored height is negative for top-down rows, so -12 counts as 12 rows.
  int32_t Height() const { return Header()->height < 0 ? -Header()->height : Header()->height; }
  std::vector<uint8_t> info_, rows_;
  int32_t rowBytes_;
};

// Builds a zeroed header block with room for 4 bytes per colour, and for 12 bytes of masks when
// compression is 3. Header(5, 1, 8, 0, 4) gives 56 bytes and Header(2, 1, 16, 3, 0) gives 52; the
// caller fills in whatever follows byte 40.
std::vector<uint8_t> Header(int32_t w, int32_t h, int32_t bits, uint32_t compression, uint32_t colours) {
  std::vector<uint8_t> info(40 + colours * 4 + (compression == 3 ? 12 : 0), 0);
  auto* hd = reinterpret_cast<plat::BitmapInfoHeader*>(info.data());
  hd->size = 40;
  hd->width = w;
  hd->height = -h;
  hd->planes = 1;
  hd->bitCount = uint16_t(bits);
  hd->compression = compression;
  hd->sizeImage = uint32_t(DIBImageBytes(w, h, bits));
  hd->clrUsed = colours;
  // A recognisable value, so a test can tell that the resolution was carried over into the
  // converted header.
  hd->xPelsPerMeter = 1234;
  return info;
}

// Reads the whole picture in one call into a buffer sized by the reader's output stride, so the
// depth and size must be settled before. A failed read is reported but still returns the zeroed
// buffer.
std::vector<uint8_t> ReadAll(QonBGIOR24& r, int32_t rows) {
  const int32_t bpl = r.GetBytesPerLine();
  std::vector<uint8_t> out(size_t(bpl) * rows);
  int32_t got = 0;
  EXPECT_NE(r.ReadLines(rows, &got, out.data()), nullptr);
  EXPECT_EQ(got, rows);
  return out;
}

TEST(QonBGIOR24Test, CmykBecomesRgb) {
  // With a fourth byte of 255 the first three come out in reverse order: 100, 150, 200 becomes
  // 200, 150, 100. With 200 the values 10, 20 and 30 must all become 0; plain scaling, such as 10
  // * 200 / 255 = 7, would fail.
  const std::vector<uint8_t> pixels = {100, 150, 200, 255, 10, 20, 30, 200};
  for (uint32_t depth : {24u, 32u}) {
    SCOPED_TRACE(depth);
    // The inner reader is a local declared before r, so it is destroyed after the reader that
    // points to it.
    FakeReader inner(Header(2, 1, 32, 4, 0), pixels, 8);
    QonBGIOR24 r;
    ASSERT_EQ(r.SetOutputDepth(depth), 0);
    r.SetInner(&inner);
    ASSERT_EQ(r.Open(nullptr, nullptr, 0), 0);
    std::vector<uint8_t> rows = ReadAll(r, 1);
    const std::vector<uint8_t> expected =
        depth == 24 ? std::vector<uint8_t>{200, 150, 100, 0, 0, 0} : std::vector<uint8_t>{200, 150, 100, 255, 0, 0, 0, 255};
    // At 24 bits the row takes 8 bytes, 6 of pixels and 2 of padding, so only the expected length
    // is compared.
    EXPECT_EQ(std::vector<uint8_t>(rows.begin(), rows.begin() + long(expected.size())), expected);
    r.Close();
  }
}

TEST(QonBGIOR24Test, TransparentIndexGetsAlphaZero) {
  std::vector<uint8_t> info = Header(5, 1, 8, 0, 4);
  // Entry i is blue 10 * i, green 1, red 2, with a fourth byte of 0. The alpha of 255 expected
  // below therefore cannot come from the table.
  for (int i = 0; i < 4; ++i) std::memcpy(info.data() + 40 + 4 * i, std::vector<uint8_t>{uint8_t(10 * i), 1, 2, 0}.data(), 4);
  // Five index bytes padded to a row of 8. Pixels 1 and 3 hold index 3, the one the properties
  // name as transparent.
  FakeReader inner(info, {0, 3, 1, 3, 2, 0, 0, 0}, 8);
  inner.properties = {{QON_PROP_TRANSPARENT, 1}, {QON_PROP_TRANSPARENT_INDEX, 3}};
  QonBGIOR24 r;
  ASSERT_EQ(r.SetOutputDepth(32), 0);
  r.SetInner(&inner);
  ASSERT_EQ(r.Open(nullptr, nullptr, 0), 0);
  // The 40-byte header plus 12 bytes more; output depth 0x8020 in a later test answers 40.
  EXPECT_EQ(r.GetBitmapInfoSize(), 52);
  std::vector<uint8_t> rows = ReadAll(r, 1);
  const uint8_t alphas[5] = {255, 0, 255, 0, 255};
  for (int x = 0; x < 5; ++x) {
    EXPECT_EQ(rows[size_t(x) * 4 + 3], alphas[x]) << x;
  }
  EXPECT_EQ(rows[4 * 2], 10);  // index 1 through the table
}

TEST(QonBGIOR24Test, SixteenBitSourceKeepsTheAlphaOfItsMasks) {
  std::vector<uint8_t> info = Header(2, 1, 16, 3, 0);
  const uint32_t masks[3] = {0x7C00, 0x03E0, 0x001F};  // the top bit is alpha
  std::memcpy(info.data() + 40, masks, 12);
  // Little-endian pixels 0xFFFF and 0x7FFF: equal in all 15 colour bits and different only in the
  // top bit, which none of the three masks covers.
  FakeReader inner(info, {0xFF, 0xFF, 0xFF, 0x7F}, 4);
  QonBGIOR24 r;
  ASSERT_EQ(r.SetOutputDepth(32), 0);
  r.SetInner(&inner);
  ASSERT_EQ(r.Open(nullptr, nullptr, 0), 0);
  std::vector<uint8_t> rows = ReadAll(r, 1);
  // The single alpha bit becomes 128 when set, not 255, and 0 when clear.
  EXPECT_EQ(rows[3], 128);
  EXPECT_EQ(rows[7], 0);
}

TEST(QonBGIOR24Test, DepthsHeaderSizesAndTheOwnLineBuffer) {
  // Twelve rows of 4 * 3 = 12 bytes need no padding. The 144 bytes all differ, so a value read
  // from the wrong place shows up.
  std::vector<uint8_t> rows(12 * 4 * 3);
  for (size_t i = 0; i < rows.size(); ++i) rows[i] = uint8_t(i);
  FakeReader inner(Header(4, 12, 24, 0, 0), rows, 12);
  QonBGIOR24 r;
  // A refused depth leaves the current one, 24, unchanged.
  EXPECT_EQ(r.SetOutputDepth(16), -3);
  EXPECT_EQ(r.GetOutputDepth(), 24u);
  // This value is accepted as well, and the header then reports 32 bits with compression 0.
  ASSERT_EQ(r.SetOutputDepth(0x8020), 0);
  r.SetInner(&inner);
  ASSERT_EQ(r.Open(nullptr, nullptr, 0), 0);
  EXPECT_EQ(r.GetBitmapInfoSize(), 40);
  std::vector<uint8_t> info(40);
  ASSERT_EQ(r.FillBitmapInfo(reinterpret_cast<plat::BitmapInfo*>(info.data())), 0);
  auto* h = reinterpret_cast<plat::BitmapInfoHeader*>(info.data());
  EXPECT_EQ(h->bitCount, 32);
  EXPECT_EQ(h->compression, 0u);
  EXPECT_EQ(h->height, -12);
  EXPECT_EQ(h->xPelsPerMeter, 1234);
  EXPECT_EQ(r.FillBitmapInfo(nullptr), -7);
  int32_t got = 0;
  // Without a caller's buffer the converted rows come back in memory of the reader's own.
  uint8_t* block = r.ReadLines(10, &got, nullptr);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(got, 10);
  // Output rows are 16 bytes apart and source rows 12, so byte 148 of the block must equal source
  // byte 111.
  EXPECT_EQ(block[16 * 9 + 4], rows[12 * 9 + 3]);  // row 9, pixel 1, blue
  EXPECT_EQ(block[16 * 9 + 7], 255);
  // Ten of the twelve rows are already taken, so a request for 5 gets 2.
  EXPECT_NE(r.ReadLines(5, &got, nullptr), nullptr);
  EXPECT_EQ(got, 2) << "cut to the lines left";
}

class QonBGIOR24FileTest : public ::testing::Test {
protected:
  void SetUp() override {
    if (!qon_test::HaveImageMagick()) QON_SKIP_WITHOUT_TOOL("convert", "imagemagick");
    ASSERT_TRUE(dir_.Ok());
    // The fixed seed gives the same picture in each run. A width of 9 makes 27-byte rows that need
    // one byte of padding, so a mistaken stride cannot go unnoticed.
    ASSERT_TRUE(qon_test::Sh("convert -size 9x5 -seed 3 plasma:fractal " + dir_.File("src.png")));
  }
  // Opens, reads and closes one file, and returns its rows without padding to match ImageMagick's
  // packed pixels. For a width of 9 the stride is (27 + 3) / 4 * 4 = 28. Closing at the end is
  // what lets the caller use the same reader for the next file.
  std::vector<uint8_t> Read24(QonBGIOR24& r, const std::string& path) {
    EXPECT_EQ(r.OpenPathText(path.c_str(), &devices_, &readers_, nullptr), 0) << path;
    const int32_t h = r.GetHeight(), w = r.GetWidth(), bpl = r.GetBytesPerLine();
    EXPECT_EQ(bpl, (3 * w + 3) / 4 * 4);
    std::vector<uint8_t> rows = ReadAll(r, h), bgr;
    for (int32_t y = 0; y < h; ++y) bgr.insert(bgr.end(), rows.begin() + y * bpl, rows.begin() + y * bpl + 3 * w);
    EXPECT_EQ(r.Close(), 0);
    return bgr;
  }
  qon_test::TempFolder dir_;
  // The choosers belong to the fixture, so they outlive the readers that the test bodies open
  // through them.
  QonBMDeviceAccess devices_;
  QonBGIORAccessAllNoExifDLL readers_;
};

// Reopened on sources of other depths, every one is converted.
TEST_F(QonBGIOR24FileTest, BmpAndPngFilesGiveImageMagicksPixels) {
  struct Case {
    const char* file;
    const char* form;
  };
  const Case cases[] = {
      {"a.bmp", "BMP3:"},
      {"b.bmp", "-colors 20 -type Palette BMP3:"},
      {"c.bmp", "-define bmp:subtype=RGB565 BMP:"},
      {"e.png", "PNG24:"},
  };
  QonBGIOR24 r;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = dir_.File(c.file);
    // The form ends in a format prefix that must touch the path, so no blank is added between
    // them.
    ASSERT_TRUE(qon_test::Sh("convert " + dir_.File("src.png") + " " + c.form + path));
    std::vector<uint8_t> got = Read24(r, path), expected = qon_test::MagickPixels(path, "bgr");
    if (std::string(c.file) == "c.bmp") {
      // Widening 5 or 6 stored bits to 8 can be done in more than one way, so only the stored bits
      // are compared: 6 for green, every second byte of three, and 5 for blue and red. A full blue
      // of 248 or 255 gives 31 either way.
      for (size_t i = 0; i < got.size(); ++i) got[i] = uint8_t(got[i] >> (i % 3 == 1 ? 2 : 3));
      for (size_t i = 0; i < expected.size(); ++i) expected[i] = uint8_t(expected[i] >> (i % 3 == 1 ? 2 : 3));
    }
    EXPECT_EQ(got, expected);
  }
}

TEST_F(QonBGIOR24FileTest, NoReaderOrSecondOpen) {
  QonBGIOR24 r;
  EXPECT_EQ(r.OpenPathText(dir_.File("x.unknown").c_str(), &devices_, &readers_, nullptr), -1);
  const std::string path = dir_.File("a.bmp");
  ASSERT_TRUE(qon_test::Sh("convert " + dir_.File("src.png") + " BMP3:" + path));
  ASSERT_EQ(r.OpenPathText(path.c_str(), &devices_, &readers_, nullptr), 0);
  // Opening an open reader is refused with -8 and leaves the first file open, as the successful
  // Close shows.
  EXPECT_EQ(r.OpenPathText(path.c_str(), &devices_, &readers_, nullptr), -8);
  EXPECT_EQ(r.Close(), 0);
  EXPECT_EQ(r.OpenPathText(dir_.File("missing.bmp").c_str(), &devices_, &readers_, nullptr) != 0, true);
  // A memory block through built-in reader 0, the BMP reader.
  const std::string bytes = qon_test::ReadFileText(path);
  QonBGIOR24 m;
  EXPECT_EQ(m.OpenMemory(nullptr, 10, 0, &readers_), -3);
  ASSERT_EQ(m.OpenMemory(reinterpret_cast<const uint8_t*>(bytes.data()), int32_t(bytes.size()), 0, &readers_), 0);
  std::vector<uint8_t> rows = ReadAll(m, m.GetHeight()), bgr;
  // Each row contributes 27 bytes of pixels out of a stride of 28.
  for (int32_t y = 0; y < 5; ++y) bgr.insert(bgr.end(), rows.begin() + y * 28, rows.begin() + y * 28 + 27);
  EXPECT_EQ(bgr, qon_test::MagickPixels(path, "bgr"));
  EXPECT_EQ(m.Close(), 0);
}

// A JPEG through the choosers: every reduced size is djpeg's -scale size with
// its pixels; the origin pair is (0, 0); FinishAccess ends the reading and
// unloads the picture, so the next query starts again at full size.
TEST_F(QonBGIOR24FileTest, JpegSizesPairAndFinishAccess) {
  if (!qon_test::HaveJpegTools())
    QON_SKIP_WITHOUT_TOOL("convert, cjpeg, djpeg or jpegtran", "imagemagick libjpeg-turbo-progs");
  const std::string jpg = dir_.File("odd.jpg");
  ASSERT_TRUE(qon_test::Sh("convert -size 97x61 -seed 5 plasma:fractal -quality 90 " + jpg));
  QonBGIOR24 r;
  ASSERT_EQ(r.OpenPathText(jpg.c_str(), &devices_, &readers_, nullptr), 0);
  // Index 0 is full size and 1 to 3 are the halves, quarters and eighths. djpeg rounds up, so
  // 97x61 at 1/8 becomes 13x8.
  ASSERT_EQ(r.GetSizeCount(), 4);
  // Starting from -1 shows that GetPair really writes the zeros.
  int32_t x = -1, y = -1;
  ASSERT_EQ(r.GetPair(&x, &y), 0);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  EXPECT_EQ(r.GetPair(nullptr, nullptr), 0);
  for (int32_t index = 1; index < 4; ++index) {
    SCOPED_TRACE(index);
    int dw = 0, dh = 0;
    // djpeg's PPM samples are in red, green, blue order and are swapped to match the reader's
    // rows.
    const std::string expected = qon_test::SwapToBgr(qon_test::PnmSamples(
        qon_test::OutputAnyStatus("djpeg -scale 1/" + std::to_string(1 << index) + " -ppm " + jpg), &dw, &dh));
    int32_t w = 0, h = 0;
    ASSERT_EQ(r.GetOutputSize(&w, &h, index), 0);
    EXPECT_EQ(w, dw);
    EXPECT_EQ(h, dh);
    ASSERT_EQ(r.SetOutputSize(w, h), 0);
    ASSERT_EQ(r.GetHeight(), dh);
    // The stride is asked again in each turn because it changes with the output size.
    const int32_t bpl = r.GetBytesPerLine();
    std::vector<uint8_t> rows = ReadAll(r, dh);
    std::string bgr;
    for (int32_t row = 0; row < dh; ++row)
      bgr.append(reinterpret_cast<const char*>(rows.data()) + size_t(row) * bpl, size_t(3 * dw));
    ASSERT_EQ(bgr.size(), expected.size());
    int worst = 0;
    for (size_t i = 0; i < bgr.size(); ++i)
      worst = std::max(worst, std::abs(int(uint8_t(bgr[i])) - int(uint8_t(expected[i]))));
    // A difference of one step per sample is accepted, so the two decoders need not round alike.
    EXPECT_LE(worst, 1);
    ASSERT_EQ(r.FinishAccess(), 0);
    EXPECT_FALSE(r.IsImageLoaded(0));
    EXPECT_EQ(r.FinishAccess(), 0) << "nothing loaded";
    EXPECT_EQ(r.GetHeight(), 61) << "loaded again at full size";
  }
  EXPECT_EQ(r.Close(), 0);
  QonBGIOR24 none;
  // A reader that was never opened answers -6, unlike an open one with nothing loaded, which
  // answers 0.
  EXPECT_EQ(none.FinishAccess(), -6);
  EXPECT_EQ(none.GetPair(&x, &y), -6);
}

}  // namespace
