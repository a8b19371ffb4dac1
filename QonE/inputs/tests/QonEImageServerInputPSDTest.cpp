// The Photoshop input over files that ImageMagick writes (RGB of 8 and 16
// bits, grey, grey with alpha, CMYK) against ImageMagick's own decode, and
// python struct files with and without image resources.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "InputTestSupport.h"
#include "QonBasicLibs/core/QonZStringEx2.h"
#include "QonE/inputs/QonEImageServerInputPSD.h"
#include "platform/tests/RequiredTool.h"

namespace {

using qontest::RunTool;

// A 16-bit PPM as words in red, green, blue order; empty when unreadable.
std::vector<uint16_t> ReadPpm16(const std::string& path, int* w, int* h) {
  std::ifstream f(path, std::ios::binary);
  std::string magic;
  int maxval = 0;
  f >> magic >> *w >> *h >> maxval;
  f.get();
  if (!f || magic != "P6" || maxval != 65535) return {};
  std::vector<uint8_t> raw(size_t(*w) * *h * 6);
  f.read(reinterpret_cast<char*>(raw.data()), std::streamsize(raw.size()));
  std::vector<uint16_t> out(raw.size() / 2);
  for (size_t i = 0; i < out.size(); ++i) out[i] = uint16_t(raw[2 * i] << 8 | raw[2 * i + 1]);
  return out;
}

// Flat 8-bit PSDs, five arguments each: the file, colour mode, channels,
// the sample value, and "1" to write one image resource.
const char* kPsdWriter = R"PY(
import struct, sys
def write(out, mode, ch, value, res):
    mode, ch, value, w, h = int(mode), int(ch), int(value), 3, 2
    block = b'8BIM' + struct.pack('>H', 1005) + b'\0\0' + struct.pack('>I', 16) + b'\0' * 16 if res == '1' else b''
    data = bytes([value]) * (w * h * ch)
    b = b'8BPS' + struct.pack('>H', 1) + b'\0' * 6 + struct.pack('>HIIHH', ch, h, w, 8, mode)
    b += struct.pack('>I', 0) + struct.pack('>I', len(block)) + block + struct.pack('>I', 0) + struct.pack('>H', 0)
    open(out, 'wb').write(b + data)
for i in range(1, len(sys.argv), 5):
    write(*sys.argv[i:i + 5])
)PY";

class QonEImageServerInputPSDTest : public qontest::InputTest {
protected:
  void SetUp() override {
    InputTest::SetUp();
    if (!HaveTools({"convert", "python3"})) QON_SKIP_WITHOUT_TOOL("convert or python3", "imagemagick python3");
  }
  std::string Path(const std::string& name) { return dir_ + "/" + name; }
};

// 8-bit RGB, grey and grey with alpha: rows equal ImageMagick's decode (the
// alpha channel left out), as blue, green, red.
TEST_F(QonEImageServerInputPSDTest, EightBitRowsEqualImageMagick) {
  const std::string ppm = Path("src.ppm");
  qontest::WritePpm(ppm, 37, 23);
  struct Case {
    const char* name;
    std::vector<std::string> write;
  };
  const Case cases[] = {{"rgb", {"-depth", "8"}},
                        {"grey", {"-colorspace", "gray", "-depth", "8"}},
                        {"grey-alpha", {"-colorspace", "gray", "-depth", "8", "-alpha", "set", "-channel", "A",
                                        "-evaluate", "set", "40%", "+channel"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string psd = Path(std::string(c.name) + ".psd"), back = Path(std::string(c.name) + ".ppm");
    std::vector<std::string> args{"convert", ppm};
    args.insert(args.end(), c.write.begin(), c.write.end());
    args.push_back(psd);
    ASSERT_TRUE(RunTool(args));
    ASSERT_TRUE(RunTool({"convert", psd, "-alpha", "off", "-depth", "8", back}));
    const qontest::Rgb want = qontest::ReadPnm(back);
    ASSERT_EQ(want.width, 37);

    std::unique_ptr<QonEImageServerInputPSD> in(new QonEImageServerInputPSD());
    ASSERT_EQ(in->Open(psd.c_str(), -2, 1), 0);
    EXPECT_EQ(in->GetPixelFormat(), 32);
    const std::vector<uint8_t> ours = qontest::PullRows(in.get());
    ASSERT_EQ(ours.size(), size_t(37 * 23 * 4));
    for (size_t i = 0; i < size_t(37 * 23); ++i) {
      for (int b = 0; b < 3; ++b) ASSERT_EQ(ours[4 * i + b], want.px[3 * i + 2 - b]) << i;
      ASSERT_EQ(ours[4 * i + 3], 255);
    }
  }
}

// 16-bit RGB as format 64 equals ImageMagick's 16-bit decode; format 32 is
// refused for it.
TEST_F(QonEImageServerInputPSDTest, SixteenBitRgb) {
  const std::string ppm = Path("src.ppm"), psd = Path("deep.psd"), back = Path("deep.ppm");
  qontest::WritePpm(ppm, 29, 17);
  ASSERT_TRUE(RunTool({"convert", ppm, "-depth", "16", "-evaluate", "multiply", "1.003", psd}));
  ASSERT_TRUE(RunTool({"convert", psd, "-depth", "16", back}));
  int w = 0, h = 0;
  const std::vector<uint16_t> want = ReadPpm16(back, &w, &h);
  ASSERT_EQ(w, 29);

  std::unique_ptr<QonEImageServerInputPSD> in(new QonEImageServerInputPSD());
  EXPECT_EQ(in->Open(psd.c_str(), 32, 1), -1);
  ASSERT_EQ(in->Open(psd.c_str(), -2, 1), 0);
  ASSERT_EQ(in->GetPixelFormat(), 64);
  uint16_t hi[4];
  in->GetMaxPixel(hi);
  EXPECT_EQ(hi[0], 65535);
  const std::vector<uint8_t> bytes = qontest::PullRows(in.get());
  ASSERT_EQ(bytes.size(), size_t(w) * h * 8);
  std::vector<uint16_t> ours(bytes.size() / 2);
  std::memcpy(ours.data(), bytes.data(), bytes.size());
  for (size_t i = 0; i < size_t(w) * h; ++i) {
    for (int b = 0; b < 3; ++b) ASSERT_EQ(ours[4 * i + b], want[3 * i + 2 - b]) << i;
    ASSERT_EQ(ours[4 * i + 3], 65535);
  }
}

// CMYK: ImageMagick's white and black, and struct files whose four stored
// values are all 0 (black) or all 255 (white). A file without image
// resources does not open.
TEST_F(QonEImageServerInputPSDTest, CmykAndResources) {
  const std::string bare = Path("bare.psd");
  ASSERT_TRUE(RunTool({QON_TEST_PYTHON, "-c", kPsdWriter, Path("stored-0.psd"), "4", "4", "0", "1",
                       Path("stored-255.psd"), "4", "4", "255", "1", bare, "3", "3", "90", "0"}));
  ASSERT_TRUE(RunTool({"convert", "-size", "4x2", "xc:white", "-colorspace", "CMYK", "-depth", "8", Path("im-white.psd")}));
  ASSERT_TRUE(RunTool({"convert", "-size", "4x2", "xc:black", "-colorspace", "CMYK", "-depth", "8", Path("im-black.psd")}));
  const std::pair<const char*, uint8_t> cases[] = {
      {"im-white.psd", 255}, {"im-black.psd", 0}, {"stored-0.psd", 0}, {"stored-255.psd", 255}};
  for (const auto& [name, expected] : cases) {
    SCOPED_TRACE(name);
    std::unique_ptr<QonEImageServerInputPSD> in(new QonEImageServerInputPSD());
    ASSERT_EQ(in->Open(Path(name).c_str(), -2, 1), 0);
    const std::vector<uint8_t> px = qontest::PullRows(in.get());
    ASSERT_FALSE(px.empty());
    for (size_t i = 0; i < px.size(); ++i) ASSERT_EQ(px[i], (i % 4 == 3) ? 255 : expected) << i;
  }
  std::unique_ptr<QonEImageServerInputPSD> in(new QonEImageServerInputPSD());
  EXPECT_EQ(in->Open(bare.c_str(), -2, 1), -1);
  EXPECT_FALSE(in->IsOpen());
  EXPECT_EQ(in->GetClassId(), 231);
}

// Exif data that exiftool writes into the image resources reach the node's
// Exif object and its record.
TEST_F(QonEImageServerInputPSDTest, ExifResourceBecomesNodeExif) {
  if (!HaveTools({"exiftool"})) QON_SKIP_WITHOUT_TOOL("exiftool", "libimage-exiftool-perl");
  const std::string ppm = Path("src.ppm"), psd = Path("exif.psd");
  qontest::WritePpm(ppm, 8, 6);
  ASSERT_TRUE(RunTool({"convert", ppm, "-depth", "8", psd}));
  ASSERT_TRUE(RunTool({"exiftool", "-q", "-overwrite_original", "-Make=QonTestMaker", psd}));
  std::unique_ptr<QonEImageServerInputPSD> in(new QonEImageServerInputPSD());
  ASSERT_EQ(in->Open(psd.c_str(), -2, 1), 0);
  QonZStringEx2 make;
  ASSERT_NE(in->GetImageInfo(), nullptr);
  ASSERT_NE(in->GetImageInfo()->GetTiffExif(), nullptr);
  ASSERT_EQ(in->GetImageInfo()->GetTiffExif()->GetMakeText(&make, 0), 0);
  EXPECT_STREQ(make.GetString(), "QonTestMaker");
  EXPECT_EQ(in->GetImageInfo()->GetOutputFormat(), 25);
}

}  // namespace
