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
#include "platform/tests/RequiredTool.h"

namespace {

using qon_test::OutputAnyStatus;
using qon_test::PnmSamples;
using qon_test::Sh;

// What a read returned, kept for comparison. The status starts at -1, so a helper that gives up
// before it has stored one still reports a failure.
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
    // The strict setting is given to the reader before Open, and so is in force for the whole
    // read.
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
  // Taken from the header, where the height is negative for rows stored top down; the loop below
  // therefore asks GetHeight() instead.
  r.height = info->header.height;
  r.bits = info->header.bitCount;
  r.compression = static_cast<int32_t>(info->header.compression);
  const auto* colours = reinterpret_cast<const uint8_t*>(info->colors);
  // Whatever follows the 40-byte header is the colour table; for a grey picture that is 256
  // entries of four bytes, 1024 in all.
  r.table.assign(colours, colours + (reader.GetBitmapInfoSize() - 40));
  if ((r.status = reader.BeginRead()) != 0) return r;
  // Only the pixel bytes of a row are kept: 61 pixels of 24 bits are 183 bytes, while the step to
  // the next row includes the padding.
  int32_t bytes = r.width * r.bits / 8, stride = reader.GetBytesPerLine();
  r.status = 0;
  while (reader.GetCurrentLine() < reader.GetHeight()) {
    int32_t got = 0;
    uint8_t* rows = reader.ReadLines(2, &got, nullptr);
    if (rows == nullptr) {
      // The rows gathered so far and their count stay in the result, which the strict test needs,
      // and the closing calls still run.
      r.status = -1;
      break;
    }
    // The count comes from the reader, since the last call may return fewer rows than asked for:
    // 37 rows end with a single one.
    for (int32_t i = 0; i < got; ++i) r.rows.append(reinterpret_cast<char*>(rows) + i * stride, bytes);
    r.linesRead += got;
  }
  reader.EndRead();
  reader.UnloadImage();
  reader.Close();
  return r;
}

// CMYK scanlines as libjpeg-turbo gives them at 1/denominator of the size,
// read here directly.
std::string LibjpegCmyk(const std::string& path, unsigned denominator = 1) {
  FILE* f = fopen(path.c_str(), "rb");
  if (f == nullptr) return "";
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr err;
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_decompress(&cinfo);
  jpeg_stdio_src(&cinfo, f);
  jpeg_read_header(&cinfo, TRUE);
  // Fixed here so that files stored as YCCK are also given out as CMYK, four bytes a pixel.
  cinfo.out_color_space = JCS_CMYK;
  cinfo.scale_num = 1;
  cinfo.scale_denom = denominator;
  jpeg_start_decompress(&cinfo);
  std::string out;
  // Allocated after jpeg_start_decompress, when output_width already includes the scaling.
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
    if (!qon_test::HaveJpegTools())
      QON_SKIP_WITHOUT_TOOL("convert, cjpeg, djpeg or jpegtran", "imagemagick libjpeg-turbo-progs");
    ASSERT_TRUE(dir_.Ok());
    ppm_ = dir_.File("in.ppm");
    // Both sides are odd and not multiples of 8, which brings in partial edge blocks, row padding
    // (183 bytes a row) and sizes that do not halve evenly.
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
    // Replaces the first occurrence only, so a template must name each placeholder exactly once;
    // if one were absent, replace would throw on the failed find.
    command.replace(command.find("{in}"), 4, ppm_);
    command.replace(command.find("{out}"), 5, out);
    ASSERT_TRUE(Sh(command)) << command;
    Read r = ReadAll(out);
    ASSERT_EQ(r.status, 0) << c.name;
    EXPECT_EQ(r.width, 61) << c.name;
    // The negative height marks a bitmap whose first row is the top one, the order in which djpeg
    // writes its rows too.
    EXPECT_EQ(r.height, -37) << c.name;
    EXPECT_EQ(r.bits, c.grey ? 8 : 24) << c.name;
    std::string expected = PnmSamples(OutputAnyStatus("djpeg -pnm " + out));
    // djpeg writes one sample a pixel for grey files and red-green-blue otherwise, so only the
    // colour output has to be swapped.
    EXPECT_EQ(r.rows, c.grey ? expected : qon_test::SwapToBgr(expected)) << c.name;
    if (c.grey) {
      ASSERT_EQ(r.table.size(), 1024u);
      // Entry i must be the grey level i with a zero fourth byte, so that an 8-bit sample serves
      // directly as its own index.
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
  // Compared without any swap or inversion: the four channels must come through just as
  // libjpeg-turbo delivers them.
  EXPECT_EQ(r.rows, LibjpegCmyk(out));
}

TEST_F(QonBGIOR_JPG3NoDLLTest, CorpusJpegsEqualDjpeg) {
  for (const char* name : {"pillow_hopper.jpg", "pillow_hopper_gray.jpg"}) {
    std::string path = std::string(QON_TEST_CORPUS_DIR) + "/JPEG/" + name;
    // Skipping returns from the whole test, so one absent file also leaves out those after it.
    if (!Sh("test -r " + path)) GTEST_SKIP() << "corpus missing";
    Read r = ReadAll(path);
    ASSERT_EQ(r.status, 0) << name;
    std::string expected = PnmSamples(OutputAnyStatus("djpeg -pnm " + path));
    EXPECT_EQ(r.rows, r.bits == 8 ? expected : qon_test::SwapToBgr(expected)) << name;
  }
}

TEST_F(QonBGIOR_JPG3NoDLLTest, TruncatedFileDecodesAsDjpegUnlessStrict) {
  std::string tall = File("tall.ppm"), whole = File("whole.jpg"), cut = File("cut.jpg");
  // 160 rows at high quality leave several complete block rows in the first half of the file, so
  // the strict read has something to return before it fails.
  ASSERT_TRUE(qon_test::MakePpm(tall, 61, 160));
  ASSERT_TRUE(Sh("cjpeg -quality 95 " + tall + " > " + whole));
  std::string bytes = qon_test::ReadFile(whole);
  ASSERT_TRUE(qon_test::WriteFile(cut, bytes.substr(0, bytes.size() / 2)));
  // djpeg warns about the early end and exits with 2, so its output has to be taken whatever the
  // status.
  std::string expected = qon_test::SwapToBgr(PnmSamples(OutputAnyStatus("djpeg -pnm " + cut)));
  Read lax = ReadAll(cut);
  // Without the strict setting the missing part is no error: the read reaches the last row and
  // matches what djpeg fills in.
  ASSERT_EQ(lax.status, 0);
  EXPECT_EQ(lax.rows, expected);

  Read strict = ReadAll(cut, true);
  EXPECT_EQ(strict.status, -1);
  // The strict read has to stop partway: after at least one row, yet short of the 160.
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
  // A missing file and a file that is not a JPEG have different statuses. The same reader object
  // is then closed and opened again on a good file.
  EXPECT_EQ(reader.Open(&missing, nullptr, 0), -10081);
  EXPECT_EQ(reader.Open(&notJpeg, nullptr, 0), -10084);
  reader.Close();
  ASSERT_EQ(reader.Open(&good, nullptr, 0), 0);
  ASSERT_EQ(reader.LoadImage(0), 0);
  // An image that is already loaded is not loaded a second time.
  EXPECT_EQ(reader.LoadImage(0), -10001);
  EXPECT_EQ(reader.GetSizeCount(), 4);
  int32_t w = 0, h = 0;
  // -2 is the smallest size; sizes are rounded up, never truncated.
  EXPECT_EQ(reader.GetOutputSize(&w, &h, -2), 0);
  // 61 / 8 is 7.625 and 37 / 8 is 4.625, so the smallest size is 8 x 5.
  EXPECT_EQ(w, 8);
  EXPECT_EQ(h, 5);
  // Four sizes have the indices 0 to 3, so 4 is one past the end. Of the negative indices, -1
  // means full size and -2 the smallest, while -4 is refused.
  EXPECT_EQ(reader.GetOutputSize(&w, &h, 4), -10012);
  EXPECT_EQ(reader.GetOutputSize(&w, &h, -4), -10012);
  // Only an offered size is accepted, not the nearest one: half of 61 x 37 is 31 x 19, so the
  // truncated 30 x 18 fails, as does 7 x 4 at one eighth.
  EXPECT_EQ(reader.SetOutputSize(30, 18), -10021);
  EXPECT_EQ(reader.SetOutputSize(61 / 8, 37 / 8), -10021);
  EXPECT_EQ(reader.SetLineOrder(2), -10111);
  EXPECT_EQ(reader.SetFormatIndex(4), -10121);
  QonBTypedValue v;
  EXPECT_EQ(reader.GetPropertyByIndex(2, &v), -10051);
  EXPECT_EQ(reader.GetProperty(0x73000099, &v), -10065);
  EXPECT_EQ(reader.SetProperty(0x73000099, &v), -10071);
  // The format index selects the name under which the reader presents itself: with 2 both the
  // extension property and the class name show jfif.
  ASSERT_EQ(reader.SetFormatIndex(2), 0);
  ASSERT_EQ(reader.GetProperty(QON_PROP_EXTENSION, &v), 0);
  EXPECT_STREQ(reinterpret_cast<const char*>(v.GetData()), "jfif");
  char name[QON_BDLL_CLASS_NAME_CAPACITY];
  reader.GetClassName(name);
  EXPECT_STREQ(name, "JPEG [*.jfif]");
  // Ending a read that was never begun is an error, as is the second unload below.
  EXPECT_EQ(reader.EndRead(), -10101);
  EXPECT_EQ(reader.UnloadImage(), 0);
  EXPECT_EQ(reader.UnloadImage(), -10041);
  reader.Close();

  // Greyscale pictures offer the reduced sizes as well.
  ASSERT_EQ(reader.Open(&g, nullptr, 0), 0);
  ASSERT_EQ(reader.LoadImage(0), 0);
  EXPECT_EQ(reader.GetSizeCount(), 4);
  EXPECT_EQ(reader.GetOutputSize(&w, &h, 1), 0);
  // 30.5 and 18.5 are rounded up to 31 x 19.
  EXPECT_EQ(w, 31);
  EXPECT_EQ(h, 19);
  EXPECT_EQ(reader.GetOutputSize(&w, &h, -1), 0);
  EXPECT_EQ(w, 61);
  EXPECT_EQ(h, 37);
}

TEST_F(QonBGIOR_JPG3NoDLLTest, ProgressiveFrameBeyondTheMemoryBoundIsRefused) {
  // A progressive file whose frame claims 60000 x 60000 pixels: its
  // coefficient buffers would take gigabytes.
  std::string small = File("p.jpg"), huge = File("huge.jpg");
  ASSERT_TRUE(Sh("cjpeg -progressive " + ppm_ + " > " + small));
  std::string bytes = qon_test::ReadFile(small);
  // FF C2 is the marker of a progressive frame header, which holds the dimensions to be changed.
  size_t sof = bytes.find("\xFF\xC2");
  ASSERT_NE(sof, std::string::npos);
  // Past the marker (2 bytes), the segment length (2) and the precision (1) come height and width,
  // two bytes each with the high byte first; 0xEA60 is 60000. That is below libjpeg's own limit of
  // 65500, so the library does not refuse the dimensions by itself.
  bytes.replace(sof + 5, 4, std::string("\xEA\x60\xEA\x60", 4));
  ASSERT_TRUE(qon_test::WriteFile(huge, bytes));
  QonBGIOR_JPG3NoDLL reader;
  QonBSplitPath p(huge.c_str());
  // The refusal comes from Open, before an image is loaded, with the same status as for a file
  // that is not a JPEG.
  ASSERT_EQ(reader.Open(&p, nullptr, 0), -10084);
}

TEST_F(QonBGIOR_JPG3NoDLLTest, DensityBecomesPixelsPerMetre) {
  struct Case {
    const char* density;
    int32_t pels;
  };
  // Dots per inch are divided by 0.0254 and cut, not rounded: 300 gives 11811.02 and so 11811, 72
  // gives 2834.65 and so 2834. Dots per centimetre are multiplied by 100.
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

// Reads every row at size index i, three rows a call, into the caller's
// buffer or the reader's own.
Read ReadAtSize(QonBGIOR_JPG3NoDLL* reader, int32_t index, bool ownBuffer) {
  Read r;
  int32_t w = 0, h = 0;
  // The size is asked for first because SetOutputSize takes only the exact dimensions of an
  // offered size.
  if ((r.status = reader->GetOutputSize(&w, &h, index)) != 0) return r;
  if ((r.status = reader->SetOutputSize(w, h)) != 0) return r;
  r.width = reader->GetWidth();
  // Positive here, since it comes from GetHeight(); ReadAll stores the header's negative height in
  // the same field.
  r.height = reader->GetHeight();
  r.bits = reader->GetBitmapInfo()->header.bitCount;
  if ((r.status = reader->BeginRead()) != 0) return r;
  int32_t stride = reader->GetBytesPerLine();
  std::vector<uint8_t> buffer(static_cast<size_t>(stride) * 3);
  r.status = 0;
  while (reader->GetCurrentLine() < r.height) {
    int32_t got = 0;
    uint8_t* rows = reader->ReadLines(3, &got, ownBuffer ? buffer.data() : nullptr);
    if (rows == nullptr) {
      r.status = -1;
      // Unlike in ReadAll, the count set by the failed call replaces the total.
      r.linesRead = got;
      break;
    }
    // Rows are taken through the returned pointer, so the same line serves both the caller's
    // buffer and the reader's own.
    for (int32_t i = 0; i < got; ++i) r.rows.append(reinterpret_cast<char*>(rows) + i * stride, r.width * r.bits / 8);
    r.linesRead += got;
  }
  reader->EndRead();
  return r;
}

// The largest difference of two sample strings of one size; 256 when the
// sizes differ.
int WorstDifference(const std::string& a, const std::string& b) {
  // Samples differ by 255 at most, so 256 cannot be mistaken for a real difference.
  if (a.size() != b.size()) return 256;
  int worst = 0;
  for (size_t i = 0; i < a.size(); ++i)
    worst = std::max(worst, std::abs(static_cast<uint8_t>(a[i]) - static_cast<uint8_t>(b[i])));
  return worst;
}

// Sizes 1 to 3 are djpeg's -scale 1/2, 1/4 and 1/8: its sizes (partial edge
// blocks rounded up) and its pixels.
TEST_F(QonBGIOR_JPG3NoDLLTest, ReducedSizesEqualDjpegScale) {
  std::string odd = File("odd.ppm");
  // 97 x 61 divides evenly by none of the scales: the sizes are 49 x 31, 25 x 16 and 13 x 8.
  ASSERT_TRUE(qon_test::MakePpm(odd, 97, 61));
  struct Case {
    const char* name;
    std::string make;  // {in} the PPM, {out} the JPEG
    bool grey;
  };
  const std::vector<Case> cases = {
      {"420", "cjpeg -quality 90 {in} > {out}", false},
      {"444", "cjpeg -sample 1x1 {in} > {out}", false},
      {"progressive", "cjpeg -progressive {in} > {out}", false},
      {"grey", "cjpeg -grayscale {in} > {out}", true},
      {"magick422", "convert {in} -quality 80 -sampling-factor 2x1 jpg:{out}", false},
  };
  for (const Case& c : cases) {
    std::string out = File(std::string(c.name) + ".jpg");
    std::string command = c.make;
    command.replace(command.find("{in}"), 4, odd);
    command.replace(command.find("{out}"), 5, out);
    ASSERT_TRUE(Sh(command)) << command;
    QonBGIOR_JPG3NoDLL reader;
    QonBSplitPath p(out.c_str());
    ASSERT_EQ(reader.Open(&p, nullptr, 0), 0) << c.name;
    ASSERT_EQ(reader.LoadImage(0), 0) << c.name;
    ASSERT_EQ(reader.GetSizeCount(), 4) << c.name;
    // One loaded image is read at each size in turn, so changing the size after a finished read,
    // without loading again, is tested as well.
    for (int32_t index = 1; index < 4; ++index) {
      const std::string scale = "-scale 1/" + std::to_string(1 << index);
      int dw = 0, dh = 0;
      std::string expected = PnmSamples(OutputAnyStatus("djpeg " + scale + " -pnm " + out), &dw, &dh);
      if (!c.grey) expected = qon_test::SwapToBgr(expected);
      int32_t w = 0, h = 0;
      ASSERT_EQ(reader.GetOutputSize(&w, &h, index), 0);
      EXPECT_EQ(w, dw) << c.name << " " << scale;
      EXPECT_EQ(h, dh) << c.name << " " << scale;
      // Index 2 reads into the caller's buffer, 1 and 3 into the reader's own, which covers both
      // ways of calling ReadLines.
      Read r = ReadAtSize(&reader, index, index % 2 == 0);
      ASSERT_EQ(r.status, 0) << c.name << " " << scale;
      const plat::BitmapInfoHeader& header = reader.GetBitmapInfo()->header;
      EXPECT_EQ(header.width, dw);
      EXPECT_EQ(header.height, -dh);
      EXPECT_EQ(header.bitCount, c.grey ? 8 : 24);
      // Rows are padded to four bytes: 13 colour pixels are 39 bytes and take 40, so the 8 rows at
      // one eighth give an image size of 320.
      EXPECT_EQ(reader.GetBytesPerLine(), (dw * (c.grey ? 1 : 3) + 3) / 4 * 4);
      EXPECT_EQ(header.sizeImage, static_cast<uint32_t>(reader.GetBytesPerLine() * dh));
      // A difference of one level is allowed per sample, whereas the full-size tests ask for equal
      // bytes.
      EXPECT_LE(WorstDifference(r.rows, expected), 1) << c.name << " " << scale;
    }
    // Back at full size the header is the full one again.
    Read full = ReadAtSize(&reader, 0, false);
    ASSERT_EQ(full.status, 0) << c.name;
    // 97 colour pixels are 291 bytes, padded to 292; 61 such rows make 17812.
    EXPECT_EQ(reader.GetBitmapInfo()->header.sizeImage,
              static_cast<uint32_t>(reader.GetBytesPerLine() * 61));
    EXPECT_EQ(full.rows.size(), static_cast<size_t>(97 * 61 * (c.grey ? 1 : 3))) << c.name;
  }
}

TEST_F(QonBGIOR_JPG3NoDLLTest, ReducedSizesOfOddPicturesRoundUp) {
  // Width and height against djpeg's for each scale; 97 x 61 at 1/8 is
  // 13 x 8 (the partial blocks at the edges give a pixel each).
  struct Case {
    int width, height;
  };
  // The small cases test the lower limit: 1 x 1 stays 1 x 1 at each scale, 9 x 7 becomes 2 x 1 at
  // one eighth and 16 x 17 becomes 2 x 3.
  for (const Case& c : {Case{97, 61}, Case{1001, 601}, Case{9, 7}, Case{1, 1}, Case{16, 17}}) {
    std::string ppm = File("s.ppm"), jpg = File("s.jpg");
    ASSERT_TRUE(qon_test::MakePpm(ppm, c.width, c.height));
    ASSERT_TRUE(Sh("cjpeg " + ppm + " > " + jpg));
    QonBGIOR_JPG3NoDLL reader;
    QonBSplitPath p(jpg.c_str());
    ASSERT_EQ(reader.Open(&p, nullptr, 0), 0);
    ASSERT_EQ(reader.LoadImage(0), 0);
    for (int32_t index = 0; index < 4; ++index) {
      int dw = 0, dh = 0;
      // Called for the dimensions alone. If djpeg gives no picture they stay 0 and the comparisons
      // below fail.
      PnmSamples(OutputAnyStatus("djpeg -scale 1/" + std::to_string(1 << index) + " -pnm " + jpg), &dw, &dh);
      int32_t w = 0, h = 0;
      ASSERT_EQ(reader.GetOutputSize(&w, &h, index), 0);
      EXPECT_EQ(w, dw) << c.width << "x" << c.height << " at " << index;
      EXPECT_EQ(h, dh) << c.width << "x" << c.height << " at " << index;
      if (c.width == 97 && index == 3) {
        EXPECT_EQ(w, 13);
        EXPECT_EQ(h, 8);
      }
    }
  }
}

TEST_F(QonBGIOR_JPG3NoDLLTest, CmykReducedSizesEqualLibjpegScaled) {
  std::string cmyk = File("cmyk.jpg");
  ASSERT_TRUE(Sh("convert " + ppm_ + " -colorspace CMYK -quality 90 jpg:" + cmyk));
  QonBGIOR_JPG3NoDLL reader;
  QonBSplitPath p(cmyk.c_str());
  ASSERT_EQ(reader.Open(&p, nullptr, 0), 0);
  ASSERT_EQ(reader.LoadImage(0), 0);
  for (int32_t index = 1; index < 4; ++index) {
    Read r = ReadAtSize(&reader, index, false);
    ASSERT_EQ(r.status, 0) << index;
    EXPECT_EQ(r.bits, 32);
    EXPECT_EQ(reader.GetBitmapInfo()->header.compression, 4u);
    // Equal bytes are required here, without the tolerance of one level used against djpeg's
    // colour output.
    EXPECT_EQ(r.rows, LibjpegCmyk(cmyk, 1u << index)) << index;
  }
}

// Cancels every step once armed.
class CancellingProgress : public QonBProgress {
public:
  // A result other than 0 asks the reader to stop.
  int16_t Step(int32_t) override { return armed ? 1 : 0; }
  bool armed = false;
};

TEST_F(QonBGIOR_JPG3NoDLLTest, CancelledReducedReadHandsOutNothing) {
  std::string jpg = File("e.jpg");
  ASSERT_TRUE(Sh("cjpeg " + ppm_ + " > " + jpg));
  // Declared before the reader, which is handed a pointer to it, so that it is destroyed after the
  // reader.
  CancellingProgress progress;
  QonBGIOR_JPG3NoDLL reader;
  reader.SetProgress(&progress);
  QonBSplitPath q(jpg.c_str());
  ASSERT_EQ(reader.Open(&q, nullptr, 0), 0);
  ASSERT_EQ(reader.LoadImage(0), 0);
  // An undisturbed read comes first, to show that the later failure is due to the cancelling
  // alone. At one eighth it gives 5 rows, in calls of 3 and 2.
  Read first = ReadAtSize(&reader, 3, false);
  ASSERT_EQ(first.status, 0);
  ASSERT_EQ(first.linesRead, 5);
  progress.armed = true;  // the next read is cancelled
  // Beginning succeeds even when armed; the cancellation shows up in ReadLines. The one-eighth
  // size chosen for the first read is not set again.
  ASSERT_EQ(reader.BeginRead(), 0);
  // Starts at a value other than -1, so the check below proves that ReadLines wrote the count
  // itself.
  int32_t got = 5;
  EXPECT_EQ(reader.ReadLines(1, &got, nullptr), nullptr);
  EXPECT_EQ(got, -1);
  // A cancelled read still has to be ended, and ending it is not an error.
  EXPECT_EQ(reader.EndRead(), 0);
}

}  // namespace
