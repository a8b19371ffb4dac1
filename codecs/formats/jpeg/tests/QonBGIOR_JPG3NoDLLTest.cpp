// The JPEG reader against djpeg and against libjpeg-turbo read directly,
// for files made by cjpeg, jpegtran and ImageMagick and the corpus JPEGs.
#include "codecs/formats/jpeg/QonBGIOR_JPG3NoDLL.h"

#include <gtest/gtest.h>

#include <jpeglib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "codecs/formats/jpeg/tests/JpegTestFiles.h"

namespace {

using qon_test::OutputAnyStatus;
using qon_test::PnmSamples;
using qon_test::Sh;

struct Read {
  int16_t status = -1;
  int32_t width = 0, height = 0, bits = 0, compression = 0;
  std::string rows;       // rows without padding
  int32_t linesRead = 0;  // before the first failure
  std::vector<uint8_t> table;
};

// Reads every row of image 0 at full size, two rows a call into the reader's
// own buffer, as a caller of the general layer does.
Read ReadAll(const std::string& path, bool strict = false) {
  Read r;
  QonBGIOR_JPG3NoDLL reader;
  if (strict) {
    QonBTypedValue v;
    v.SetTypedValueByte(1, QON_PROP_JPEG_STRICT);
    if (reader.SetProperty(QON_PROP_JPEG_STRICT, &v) != 0) return r;
  }
  QonBSplitPath p(path.c_str());
  if ((r.status = reader.Open(&p, nullptr, 0)) != 0) return r;
  if ((r.status = reader.LoadImage(0)) != 0) return r;
  const plat::BitmapInfo* info = reader.GetBitmapInfo();
  if (info == nullptr) return r;
  r.width = info->header.width;
  r.height = info->header.height;
  r.bits = info->header.bitCount;
  r.compression = static_cast<int32_t>(info->header.compression);
  const auto* colours = reinterpret_cast<const uint8_t*>(info->colors);
  r.table.assign(colours, colours + (reader.GetBitmapInfoSize() - 40));
  if ((r.status = reader.BeginRead()) != 0) return r;
  int32_t bytes = r.width * r.bits / 8, stride = reader.GetBytesPerLine();
  r.status = 0;
  while (reader.GetCurrentLine() < reader.GetHeight()) {
    int32_t got = 0;
    uint8_t* rows = reader.ReadLines(2, &got, nullptr);
    if (rows == nullptr) {
      r.status = -1;
      break;
    }
    for (int32_t i = 0; i < got; ++i) r.rows.append(reinterpret_cast<char*>(rows) + i * stride, bytes);
    r.linesRead += got;
  }
  reader.EndRead();
  reader.UnloadImage();
  reader.Close();
  return r;
}

// CMYK scanlines as libjpeg-turbo gives them, read here directly.
std::string LibjpegCmyk(const std::string& path) {
  FILE* f = fopen(path.c_str(), "rb");
  if (f == nullptr) return "";
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr err;
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_decompress(&cinfo);
  jpeg_stdio_src(&cinfo, f);
  jpeg_read_header(&cinfo, TRUE);
  cinfo.out_color_space = JCS_CMYK;
  jpeg_start_decompress(&cinfo);
  std::string out;
  std::vector<uint8_t> row(cinfo.output_width * 4);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW p = row.data();
    jpeg_read_scanlines(&cinfo, &p, 1);
    out.append(reinterpret_cast<char*>(row.data()), row.size());
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  fclose(f);
  return out;
}

class QonBGIOR_JPG3NoDLLTest : public ::testing::Test {
protected:
  void SetUp() override {
    if (!qon_test::HaveJpegTools()) GTEST_SKIP() << "ImageMagick or libjpeg-turbo tools missing";
    ASSERT_TRUE(dir_.Ok());
    ppm_ = dir_.File("in.ppm");
    ASSERT_TRUE(qon_test::MakePpm(ppm_, 61, 37));
  }
  std::string File(const std::string& name) const { return dir_.File(name); }
  qon_test::TempFolder dir_;
  std::string ppm_;
};

TEST_F(QonBGIOR_JPG3NoDLLTest, FullSizeRowsEqualDjpeg) {
  struct Case {
    const char* name;
    std::string make;  // {in} the PPM, {out} the JPEG
    bool grey;
  };
  const std::vector<Case> cases = {
      {"420", "cjpeg -quality 85 {in} > {out}", false},
      {"444", "cjpeg -sample 1x1 {in} > {out}", false},
      {"progressive", "cjpeg -progressive {in} > {out}", false},
      {"restarts", "cjpeg -restart 1 {in} > {out}", false},
      {"grey", "cjpeg -grayscale {in} > {out}", true},
      {"jpegtran", "cjpeg {in} | jpegtran -progressive -optimize > {out}", false},
      {"magick422", "convert {in} -quality 70 -sampling-factor 2x1 jpg:{out}", false},
      {"float", "cjpeg -dct float -smooth 20 {in} > {out}", false},
  };
  for (const Case& c : cases) {
    std::string out = File(std::string(c.name) + ".jpg");
    std::string command = c.make;
    command.replace(command.find("{in}"), 4, ppm_);
    command.replace(command.find("{out}"), 5, out);
    ASSERT_TRUE(Sh(command)) << command;
    Read r = ReadAll(out);
    ASSERT_EQ(r.status, 0) << c.name;
    EXPECT_EQ(r.width, 61) << c.name;
    EXPECT_EQ(r.height, -37) << c.name;
    EXPECT_EQ(r.bits, c.grey ? 8 : 24) << c.name;
    std::string expected = PnmSamples(OutputAnyStatus("djpeg -pnm " + out));
    EXPECT_EQ(r.rows, c.grey ? expected : qon_test::SwapToBgr(expected)) << c.name;
    if (c.grey) {
      ASSERT_EQ(r.table.size(), 1024u);
      for (int i = 0; i < 256; ++i) {
        uint8_t want[4] = {static_cast<uint8_t>(i), static_cast<uint8_t>(i), static_cast<uint8_t>(i), 0};
        ASSERT_EQ(std::memcmp(r.table.data() + 4 * i, want, 4), 0) << i;
      }
    }
  }
}

TEST_F(QonBGIOR_JPG3NoDLLTest, CmykIs32BitsInFileOrder) {
  std::string out = File("cmyk.jpg");
  ASSERT_TRUE(Sh("convert " + ppm_ + " -colorspace CMYK -quality 90 jpg:" + out));
  Read r = ReadAll(out);
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(r.bits, 32);
  EXPECT_EQ(r.compression, 4);
  EXPECT_EQ(r.rows, LibjpegCmyk(out));
}

TEST_F(QonBGIOR_JPG3NoDLLTest, CorpusJpegsEqualDjpeg) {
  for (const char* name : {"pillow_hopper.jpg", "pillow_hopper_gray.jpg"}) {
    std::string path = std::string(QON_TEST_CORPUS_DIR) + "/JPEG/" + name;
    if (!Sh("test -r " + path)) GTEST_SKIP() << "corpus missing";
    Read r = ReadAll(path);
    ASSERT_EQ(r.status, 0) << name;
    std::string expected = PnmSamples(OutputAnyStatus("djpeg -pnm " + path));
    EXPECT_EQ(r.rows, r.bits == 8 ? expected : qon_test::SwapToBgr(expected)) << name;
  }
}

TEST_F(QonBGIOR_JPG3NoDLLTest, TruncatedFileDecodesAsDjpegUnlessStrict) {
  std::string tall = File("tall.ppm"), whole = File("whole.jpg"), cut = File("cut.jpg");
  ASSERT_TRUE(qon_test::MakePpm(tall, 61, 160));
  ASSERT_TRUE(Sh("cjpeg -quality 95 " + tall + " > " + whole));
  std::string bytes = qon_test::ReadFile(whole);
  ASSERT_TRUE(qon_test::WriteFile(cut, bytes.substr(0, bytes.size() / 2)));
  std::string expected = qon_test::SwapToBgr(PnmSamples(OutputAnyStatus("djpeg -pnm " + cut)));
  Read lax = ReadAll(cut);
  ASSERT_EQ(lax.status, 0);
  EXPECT_EQ(lax.rows, expected);

  Read strict = ReadAll(cut, true);
  EXPECT_EQ(strict.status, -1);
  EXPECT_GT(strict.linesRead, 0);
  EXPECT_LT(strict.linesRead, 160);
  // The rows before the damage are djpeg's rows.
  EXPECT_EQ(strict.rows, expected.substr(0, strict.rows.size()));
  EXPECT_EQ(strict.rows.size(), static_cast<size_t>(strict.linesRead) * 61 * 3);
}

TEST_F(QonBGIOR_JPG3NoDLLTest, StatusesOfTheReader) {
  std::string jpg = File("a.jpg"), grey = File("g.jpg"), text = File("t.jpg");
  ASSERT_TRUE(Sh("cjpeg " + ppm_ + " > " + jpg));
  ASSERT_TRUE(Sh("cjpeg -grayscale " + ppm_ + " > " + grey));
  ASSERT_TRUE(qon_test::WriteFile(text, "not a jpeg at all"));

  QonBGIOR_JPG3NoDLL reader;
  QonBSplitPath missing(File("none.jpg").c_str()), notJpeg(text.c_str()), good(jpg.c_str()), g(grey.c_str());
  EXPECT_EQ(reader.Open(&missing, nullptr, 0), -10081);
  EXPECT_EQ(reader.Open(&notJpeg, nullptr, 0), -10084);
  reader.Close();
  ASSERT_EQ(reader.Open(&good, nullptr, 0), 0);
  ASSERT_EQ(reader.LoadImage(0), 0);
  EXPECT_EQ(reader.LoadImage(0), -10001);
  EXPECT_EQ(reader.GetSizeCount(), 2);
  int32_t w = 0, h = 0;
  EXPECT_EQ(reader.GetOutputSize(&w, &h, 1), 0);
  EXPECT_EQ(w, 7);
  EXPECT_EQ(h, 4);
  EXPECT_EQ(reader.GetOutputSize(&w, &h, 2), -10012);
  EXPECT_EQ(reader.SetOutputSize(30, 18), -10021);
  EXPECT_EQ(reader.SetLineOrder(2), -10111);
  EXPECT_EQ(reader.SetFormatIndex(4), -10121);
  QonBTypedValue v;
  EXPECT_EQ(reader.GetPropertyByIndex(2, &v), -10051);
  EXPECT_EQ(reader.GetProperty(0x73000099, &v), -10065);
  EXPECT_EQ(reader.SetProperty(0x73000099, &v), -10071);
  ASSERT_EQ(reader.SetFormatIndex(2), 0);
  ASSERT_EQ(reader.GetProperty(QON_PROP_EXTENSION, &v), 0);
  EXPECT_STREQ(reinterpret_cast<const char*>(v.GetData()), "jfif");
  char name[QON_BDLL_CLASS_NAME_CAPACITY];
  reader.GetClassName(name);
  EXPECT_STREQ(name, "JPEG [*.jfif]");
  EXPECT_EQ(reader.EndRead(), -10101);
  EXPECT_EQ(reader.UnloadImage(), 0);
  EXPECT_EQ(reader.UnloadImage(), -10041);
  reader.Close();

  // Greyscale (and progressive, and CMYK) pictures offer the full size only.
  ASSERT_EQ(reader.Open(&g, nullptr, 0), 0);
  ASSERT_EQ(reader.LoadImage(0), 0);
  EXPECT_EQ(reader.GetSizeCount(), 1);
  EXPECT_EQ(reader.GetOutputSize(&w, &h, 1), -10011);
  EXPECT_EQ(reader.GetOutputSize(&w, &h, -2), 0);
  EXPECT_EQ(w, 61);
  EXPECT_EQ(h, 37);
}

TEST_F(QonBGIOR_JPG3NoDLLTest, ProgressiveFrameBeyondTheMemoryBoundIsRefused) {
  // A progressive file whose frame claims 60000 x 60000 pixels: its
  // coefficient buffers would take gigabytes.
  std::string small = File("p.jpg"), huge = File("huge.jpg");
  ASSERT_TRUE(Sh("cjpeg -progressive " + ppm_ + " > " + small));
  std::string bytes = qon_test::ReadFile(small);
  size_t sof = bytes.find("\xFF\xC2");
  ASSERT_NE(sof, std::string::npos);
  bytes.replace(sof + 5, 4, std::string("\xEA\x60\xEA\x60", 4));
  ASSERT_TRUE(qon_test::WriteFile(huge, bytes));
  QonBGIOR_JPG3NoDLL reader;
  QonBSplitPath p(huge.c_str());
  ASSERT_EQ(reader.Open(&p, nullptr, 0), -10084);
}

TEST_F(QonBGIOR_JPG3NoDLLTest, DensityBecomesPixelsPerMetre) {
  struct Case {
    const char* density;
    int32_t pels;
  };
  for (const Case& c : {Case{"PixelsPerInch -density 300", 11811}, Case{"PixelsPerInch -density 72", 2834},
                        Case{"PixelsPerCentimeter -density 118", 11800}}) {
    std::string out = File("d.jpg");
    ASSERT_TRUE(Sh("convert " + ppm_ + " -units " + c.density + " jpg:" + out));
    QonBGIOR_JPG3NoDLL reader;
    QonBSplitPath p(out.c_str());
    ASSERT_EQ(reader.Open(&p, nullptr, 0), 0);
    ASSERT_EQ(reader.LoadImage(0), 0);
    EXPECT_EQ(reader.GetBitmapInfo()->header.xPelsPerMeter, c.pels) << c.density;
    EXPECT_EQ(reader.GetBitmapInfo()->header.yPelsPerMeter, c.pels) << c.density;
  }
}

// Reads every row at one eighth of the size, three rows a call, into the
// caller's buffer or pointing into the reader's picture.
Read ReadEighth(QonBGIOR_JPG3NoDLL* reader, bool ownBuffer) {
  Read r;
  int32_t w = 0, h = 0;
  if ((r.status = reader->GetOutputSize(&w, &h, 1)) != 0) return r;
  if ((r.status = reader->SetOutputSize(w, h)) != 0) return r;
  r.width = reader->GetWidth();
  r.height = reader->GetHeight();
  if ((r.status = reader->BeginRead()) != 0) return r;
  int32_t stride = reader->GetBytesPerLine();
  std::vector<uint8_t> buffer(static_cast<size_t>(stride) * 3);
  r.status = 0;
  while (reader->GetCurrentLine() < r.height) {
    int32_t got = 0;
    uint8_t* rows = reader->ReadLines(3, &got, ownBuffer ? buffer.data() : nullptr);
    if (rows == nullptr) {
      r.status = -1;
      r.linesRead = got;
      break;
    }
    for (int32_t i = 0; i < got; ++i) r.rows.append(reinterpret_cast<char*>(rows) + i * stride, r.width * 3);
    r.linesRead += got;
  }
  reader->EndRead();
  return r;
}

// The DC-only decode lies near djpeg's scaling by 1/8: with one block of
// every component per output pixel within the rounding of the transform and
// the colour conversion; with 4:2:0 chroma, which djpeg scales from more
// than its DC, near on average.
TEST_F(QonBGIOR_JPG3NoDLLTest, OneEighthSizeIsNearDjpegScaleOneEighth) {
  std::string big = File("big.ppm"), jpg = File("big.jpg");
  ASSERT_TRUE(qon_test::MakePpm(big, 1001, 601));
  struct Case {
    const char* sampling;
    int worst;
    double mean;
  };
  for (const Case& c : {Case{"-sample 1x1", 4, 1.5}, Case{"-sample 2x2", 40, 5.0}}) {
    ASSERT_TRUE(Sh("cjpeg -quality 90 " + std::string(c.sampling) + " " + big + " > " + jpg));
    QonBGIOR_JPG3NoDLL reader;
    QonBSplitPath p(jpg.c_str());
    ASSERT_EQ(reader.Open(&p, nullptr, 0), 0);
    ASSERT_EQ(reader.LoadImage(0), 0);
    EXPECT_EQ(reader.GetSizeCount(), 2);
    int32_t w = 0, h = 0;
    ASSERT_EQ(reader.GetOutputSize(&w, &h, -2), 0);
    EXPECT_EQ(w, 125);
    EXPECT_EQ(h, 75);
    ASSERT_EQ(reader.SetOutputSize(125, 75), 0);
    EXPECT_EQ(reader.GetBytesPerLine(), 376);
    EXPECT_EQ(reader.GetBitmapInfo()->header.height, -75);
    EXPECT_EQ(reader.GetBitmapInfo()->header.sizeImage, 376u * 75);
    // djpeg gives the partial blocks of the right and bottom edges a pixel
    // too (126 x 76): its first 125 columns of 75 rows are compared.
    int dw = 0, dh = 0;
    std::string scaled = qon_test::SwapToBgr(PnmSamples(OutputAnyStatus("djpeg -scale 1/8 -ppm " + jpg), &dw, &dh));
    ASSERT_EQ(dw, 126);
    ASSERT_EQ(dh, 76);
    std::string expected;
    for (int y = 0; y < 75; ++y) expected += scaled.substr(static_cast<size_t>(y) * dw * 3, 125 * 3);
    for (bool ownBuffer : {true, false}) {
      Read r = ReadEighth(&reader, ownBuffer);
      ASSERT_EQ(r.status, 0) << ownBuffer;
      ASSERT_EQ(r.rows.size(), expected.size());
      int worst = 0;
      double sum = 0;
      for (size_t i = 0; i < expected.size(); ++i) {
        int d = std::abs(static_cast<uint8_t>(r.rows[i]) - static_cast<uint8_t>(expected[i]));
        worst = std::max(worst, d);
        sum += d;
      }
      EXPECT_LE(worst, c.worst) << c.sampling << " " << ownBuffer;
      EXPECT_LE(sum / static_cast<double>(expected.size()), c.mean) << c.sampling << " " << ownBuffer;
    }
  }
}

// Cancels every step once armed.
class CancellingProgress : public QonBProgress {
public:
  int16_t Step(int32_t) override { return armed ? 1 : 0; }
  bool armed = false;
};

TEST_F(QonBGIOR_JPG3NoDLLTest, FailedOneEighthDecodeHandsOutNothing) {
  // CMYK pictures have no reduced size; asked for one anyway, the decode
  // fails and no rows come.
  std::string cmyk = File("cmyk.jpg");
  ASSERT_TRUE(Sh("convert " + ppm_ + " -colorspace CMYK jpg:" + cmyk));
  QonBGIOR_JPG3NoDLL reader;
  QonBSplitPath p(cmyk.c_str());
  ASSERT_EQ(reader.Open(&p, nullptr, 0), 0);
  ASSERT_EQ(reader.LoadImage(0), 0);
  EXPECT_EQ(reader.GetSizeCount(), 1);
  int32_t w = 0, h = 0;
  EXPECT_EQ(reader.GetOutputSize(&w, &h, -2), 0);
  EXPECT_EQ(w, 61);
  EXPECT_EQ(reader.GetOutputSize(&w, &h, 1), -10011);
  ASSERT_EQ(reader.SetOutputSize(61 / 8, 37 / 8), 0);
  ASSERT_EQ(reader.BeginRead(), 0);
  int32_t got = 5;
  EXPECT_EQ(reader.ReadLines(2, &got, nullptr), nullptr);
  EXPECT_EQ(got, 0);
  reader.EndRead();
  reader.Close();

  // A decode that fails after one that worked keeps none of the old rows.
  std::string jpg = File("e.jpg");
  ASSERT_TRUE(Sh("cjpeg " + ppm_ + " > " + jpg));
  CancellingProgress progress;
  QonBGIOR_JPG3NoDLL again;
  again.SetProgress(&progress);
  QonBSplitPath q(jpg.c_str());
  ASSERT_EQ(again.Open(&q, nullptr, 0), 0);
  ASSERT_EQ(again.LoadImage(0), 0);
  Read first = ReadEighth(&again, false);
  ASSERT_EQ(first.status, 0);
  ASSERT_EQ(first.linesRead, 4);
  progress.armed = true;  // the next decode is cancelled
  ASSERT_EQ(again.BeginRead(), 0);
  got = 5;
  EXPECT_EQ(again.ReadLines(1, &got, nullptr), nullptr);
  EXPECT_EQ(got, 0);
}

}  // namespace
