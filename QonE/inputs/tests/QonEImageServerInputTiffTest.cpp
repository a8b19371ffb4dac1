// The TIFF inputs over files made on the spot: ImageMagick and tiffcp files
// against libtiff's TIFFReadScanline value for value, python struct files
// for what the tools do not write (no photometric tag, ReferenceBlackWhite,
// JPEG data, broken strip tables), and compression 65000 strips written by
// the decompressor tests' encoder.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "QonBasicLibs/core/QonZStorageMemBrowse.h"
#include "QonE/inputs/QonEImageServerInputJpegBase.h"
#include "QonE/inputs/QonEImageServerInputTiff.h"
#include "TiffTestSupport.h"
#include "codecs/raw/decompress/QonZDecompressorKodak.h"
#include "codecs/raw/decompress/tests/RawTestFiles.h"
#include "platform/tests/RequiredTool.h"

namespace {

using qontest::LibtiffImage;
using qontest::RunTool;

// The python list 0, 1, ..., n - 1.
std::string Counting(int n) {
  // Builds the list as text for a python spec: the comma goes before each number but the first, so
  // Counting(3) gives "[0,1,2]" and Counting(0) gives "[]".
  std::string s = "[";
  for (int i = 0; i < n; ++i) s += (i ? "," : "") + std::to_string(i);
  return s + "]";
}

// Words is public and static because ExpectLibtiffPixels, a free function outside the fixture,
// calls it on nodes of its own. The protected helpers are reached from the test bodies, which
// derive from this class.
class QonEImageServerInputTiffTest : public qontest::InputTest {
public:
  // Every row in the node's bytes, as words for format 64.
  static std::vector<uint16_t> Words(QonEImageServer* node, const QonZRect* rect = nullptr, int16_t* st = nullptr) {
    // A null rect and a null status pointer are passed on as they are; callers that care about a
    // failed row hand in st and check it before they look at the values.
    std::vector<uint8_t> bytes = qontest::PullRows(node, rect, st);
    std::vector<uint16_t> out;
    if (node->GetPixelFormat() == 64) {
      // Two bytes make one word, so a format 64 pixel of 8 bytes becomes 4 words. The copy goes
      // through memcpy because a byte buffer must not be read through a uint16_t pointer; the
      // words are in the machine's own byte order.
      out.resize(bytes.size() / 2);
      std::memcpy(out.data(), bytes.data(), out.size() * 2);
    } else {
      // Each byte becomes one word with its value unchanged (200 stays 200, it is not scaled to 16
      // bits), so both formats give 4 entries a pixel and can be compared by the same loop.
      out.assign(bytes.begin(), bytes.end());
    }
    return out;
  }

protected:
  void SetUp() override {
    InputTest::SetUp();
    if (!HaveTools({"convert", "tiffcp", "python3"}))
      QON_SKIP_WITHOUT_TOOL("tiffcp, convert or python3", "libtiff-tools imagemagick python3");
  }
  std::string Path(const std::string& name) { return dir_ + "/" + name; }
  // Struct-made TIFFs (see kTiffWriterScript), one python run for all of
  // them: (name, spec) pairs, their paths in the same order.
  std::vector<std::string> StructTiffs(const std::vector<std::pair<std::string, std::string>>& files,
                                       bool bigEndian = false) {
    // The script gets three arguments for each file: output path, byte order and spec. With one
    // file the command is python, -c, the script, then those three.
    std::vector<std::string> args{QON_TEST_PYTHON, "-c", qontest::kTiffWriterScript}, paths;
    for (const auto& [name, spec] : files) {
      paths.push_back(Path(name));
      // The byte order is given as python's struct prefix, ">" for big endian and "<" for little
      // endian; one call uses the same order for the whole list.
      args.insert(args.end(), {paths.back(), bigEndian ? ">" : "<", spec});
    }
    // EXPECT, not ASSERT, because gtest's fatal assertions return without a value and so cannot
    // stand in a function that returns one. After a failed run the paths are still returned, and
    // the caller goes on with them.
    EXPECT_TRUE(RunTool(args));
    return paths;
  }
  std::string StructTiff(const std::string& name, const std::string& spec, bool bigEndian = false) {
    // Index 0 exists even when the tool failed, since a path is added for each entry before the
    // run.
    return StructTiffs({{name, spec}}, bigEndian)[0];
  }
  // Statuses of ReadLine over the whole image.
  static std::vector<int16_t> RowStatuses(QonEImageServer* node) {
    // The list stays empty when BeginRect refuses. Otherwise it ends at the first nonzero status,
    // which is itself included: two good rows followed by a refusal give {0, 0, -1}.
    std::vector<int16_t> out;
    QonZRect r;
    node->GetRect(&r);
    if (node->BeginRect(&r, nullptr) != 0) return out;
    // One row buffer is used again for each line, as just the statuses are kept. Its size follows
    // the node's own pixel format, so it must be taken after the open.
    std::vector<uint8_t> line(size_t(r.Width()) * node->GetBytesPerPixel());
    for (int32_t y = r.top; y < r.bottom; ++y) {
      int16_t st = node->ReadLine(line.data());
      out.push_back(st);
      if (st != 0) break;
    }
    // Reached after a failed row too, because the loop leaves by break and not by return; each
    // successful BeginRect is therefore paired with an EndRect.
    node->EndRect();
    return out;
  }
};

// The TIFF input over the file, asked for the format at the reduction:
// every pixel (f x, f y) of libtiff's rows under the input's mapping, and a
// rectangle inside the image at its columns.
void ExpectLibtiffPixels(const std::string& tif, int32_t requested, int32_t f) {
  SCOPED_TRACE(tif + " format " + std::to_string(requested) + " reduction " + std::to_string(f));
  LibtiffImage ref;
  // A failed ASSERT here leaves this function but not the calling test, which goes on with its
  // next file or format. The trace above tells which combination failed.
  ASSERT_TRUE(qontest::ReadWithLibtiff(tif, &ref));
  std::unique_ptr<QonEImageServerInputTiff> in(new QonEImageServerInputTiff());
  // The reduction has to be set before the open, because the bounds checked below are already the
  // reduced ones.
  ASSERT_EQ(in->SetReduction(f), 0);
  ASSERT_EQ(in->Open(tif.c_str(), requested, 1), 0);
  const int32_t format = in->GetPixelFormat();
  // With -2 the file decides: 16 bits a sample give format 64, and the other depths, bilevel
  // included, give 32. An explicit request must come back unchanged.
  EXPECT_EQ(format, requested == -2 ? (ref.bits == 16 ? 64 : 32) : requested);
  QonZRect bounds;
  in->GetBounds(&bounds);
  // Whole-number division drops a partial last column or row: 67 x 45 becomes 22 x 15 at reduction
  // 3 and 33 x 22 at reduction 2.
  ASSERT_EQ(bounds, QonZRect(0, 0, int32_t(ref.width) / f, int32_t(ref.height) / f));
  uint16_t maxPixel[4];
  in->GetMaxPixel(maxPixel);
  EXPECT_EQ(maxPixel[0], format == 64 ? 65535 : 255);
  int16_t st = 0;
  const std::vector<uint16_t> ours = QonEImageServerInputTiffTest::Words(in.get(), nullptr, &st);
  ASSERT_EQ(st, 0);
  ASSERT_EQ(ours.size(), size_t(bounds.Width()) * bounds.Height() * 4);
  // Counts each wrong value but prints the first three alone, so that a broken mapping does not
  // flood the log. The increment sits behind the comparison and runs just for mismatches; the
  // check after the loops fails the test with the full count.
  int wrong = 0;
  for (int32_t y = 0; y < bounds.Height(); ++y)
    for (int32_t x = 0; x < bounds.Width(); ++x) {
      // A reduced pixel is one source pixel, not an average: at reduction 3, output column 21 is
      // compared with source column 63.
      const std::vector<uint16_t> want = qontest::ExpectedPixel(ref, uint32_t(x * f), uint32_t(y * f), format);
      for (int b = 0; b < 4; ++b)
        if (ours[(size_t(y) * bounds.Width() + x) * 4 + b] != want[b] && wrong++ < 3)
          ADD_FAILURE() << "pixel " << x << "," << y << " byte " << b;
    }
  EXPECT_EQ(wrong, 0);
  // The rectangle below reaches column 40 and row 30. That fits the 67 x 45 pictures at full size
  // but lies outside a 33 x 22 or 22 x 15 reduced one.
  if (f != 1) return;
  const QonZRect part(5, 3, 40, 30);
  const std::vector<uint16_t> sub = QonEImageServerInputTiffTest::Words(in.get(), &part, &st);
  ASSERT_EQ(st, 0);
  // Right and bottom are exclusive, so columns 5 to 39 and rows 3 to 29 give 35 x 27 pixels. The
  // pull uses the node that already served the whole image, so it also shows that reading can
  // start over.
  ASSERT_EQ(sub.size(), size_t(35 * 27 * 4));
  for (int32_t y = 0; y < 27; ++y)
    for (int32_t x = 0; x < 35; ++x)
      for (int b = 0; b < 4; ++b)
        ASSERT_EQ(sub[(size_t(y) * 35 + x) * 4 + b], ours[(size_t(y + 3) * bounds.Width() + x + 5) * 4 + b]);
}

// ImageMagick RGB files of 8 and 16 bits in both byte orders and several
// strip heights; 16 bits also as format 32 (the high bytes) and reduced.
TEST_F(QonEImageServerInputTiffTest, RgbFilesEqualLibtiffScanlines) {
  const std::string ppm = Path("src.ppm");
  // The odd size leaves a short last strip in some files: 45 rows in strips of 7 are six full
  // strips and one of 3 rows, whereas strips of 5 or 3 come out even.
  qontest::WritePpm(ppm, 67, 45);
  struct File {
    const char* name;
    std::vector<std::string> options;
    std::vector<std::pair<int32_t, int32_t>> opens;  // format, reduction
  };
  const File files[] = {
      {"rgb8-lsb", {"-depth", "8", "-endian", "LSB", "-define", "tiff:rows-per-strip=7"}, {{-2, 1}, {32, 3}}},
      {"rgb8-msb", {"-depth", "8", "-endian", "MSB", "-define", "tiff:rows-per-strip=1"}, {{-2, 1}}},
      {"rgb16-lsb", {"-depth", "16", "-endian", "LSB", "-define", "tiff:rows-per-strip=5"}, {{-2, 1}, {32, 2}}},
      {"rgb16-msb", {"-depth", "16", "-endian", "MSB", "-define", "tiff:rows-per-strip=3"}, {{64, 1}, {32, 1}}},
  };
  for (const File& file : files) {
    const std::string tif = Path(std::string(file.name) + ".tif");
    std::vector<std::string> args{"convert", ppm, "-compress", "none", "-type", "TrueColor"};
    // The options go between the input and the output path, since convert applies them in order
    // and takes the last argument as the file to write.
    args.insert(args.end(), file.options.begin(), file.options.end());
    args.push_back(tif);
    ASSERT_TRUE(RunTool(args)) << file.name;
    for (const auto& [format, f] : file.opens) ExpectLibtiffPixels(tif, format, f);
  }
}

// ImageMagick grey files with photometric 0 and 1, bilevel files of both
// photometrics, and tiffcp copies in either byte order.
TEST_F(QonEImageServerInputTiffTest, GreyBilevelAndTiffcpFilesEqualLibtiffScanlines) {
  const std::string ppm = Path("src.ppm");
  qontest::WritePpm(ppm, 67, 45);
  struct File {
    const char* name;
    std::vector<std::string> args;  // the tool's arguments before the output
  };
  const std::string rgb = Path("rgb.tif");
  // The first entry writes the very path held in rgb, which the two tiffcp entries read, so it
  // must stay ahead of them. It is skipped in the comparison below, being just their source. The
  // bilevel rows also cover a width that is no multiple of 8: 67 pixels take 9 bytes, with 5
  // unused bits at the end.
  const File files[] = {
      {"rgb", {"convert", ppm, "-compress", "none", "-type", "TrueColor", "-depth", "8"}},
      {"grey-black", {"convert", ppm, "-compress", "none", "-type", "Grayscale", "-depth", "8", "-define",
                      "tiff:photometric=min-is-black"}},
      {"grey-white", {"convert", ppm, "-compress", "none", "-type", "Grayscale", "-depth", "8", "-define",
                      "tiff:photometric=min-is-white", "-define", "tiff:rows-per-strip=6"}},
      {"bilevel-white", {"convert", ppm, "-compress", "none", "-type", "Bilevel", "-define",
                         "tiff:photometric=min-is-white"}},
      {"bilevel-black", {"convert", ppm, "-compress", "none", "-type", "Bilevel", "-define",
                         "tiff:photometric=min-is-black", "-define", "tiff:rows-per-strip=2"}},
      {"tiffcp-big", {"tiffcp", "-c", "none", "-B", "-r", "4", rgb}},
      {"tiffcp-little", {"tiffcp", "-c", "none", "-L", "-r", "9", rgb}},
  };
  for (const File& file : files) {
    const std::string tif = Path(std::string(file.name) + ".tif");
    std::vector<std::string> args = file.args;
    args.push_back(tif);
    ASSERT_TRUE(RunTool(args)) << file.name;
    if (tif != rgb) ExpectLibtiffPixels(tif, -2, 1);
  }
}

// Grey without a PhotometricInterpretation is white-is-zero.
TEST_F(QonEImageServerInputTiffTest, GreyWithoutPhotometricIsInverted) {
  // Each tag is (number, TIFF type, values), with type 3 for 16-bit and 4 for 32-bit integers. Tag
  // 262, the photometric one, is left out on purpose; the 8 data bytes are two rows of four pixels
  // in a single strip.
  const std::string tif = StructTiff("nophoto.tif",
                                     "{'data': [0, 50, 100, 255, 7, 8, 9, 10], 'tags': ["
                                     "(256, 3, [4]), (257, 3, [2]), (258, 3, [8]), (259, 3, [1]),"
                                     "(273, 4, ['D+0']), (277, 3, [1]), (278, 3, [2]), (279, 4, [8])]}");
  std::unique_ptr<QonEImageServerInputTiff> in(new QonEImageServerInputTiff());
  ASSERT_EQ(in->Open(tif.c_str(), -2, 1), 0);
  EXPECT_EQ(in->GetPhotometric(), 0);
  const std::vector<uint16_t> px = Words(in.get());
  const uint8_t stored[8] = {0, 50, 100, 255, 7, 8, 9, 10};
  ASSERT_EQ(px.size(), 32u);
  for (int i = 0; i < 8; ++i) {
    // Stored 0 must come out as 255 and stored 50 as 205. The alpha byte is not part of the
    // inversion and stays 255.
    EXPECT_EQ(px[4 * i], 255 - stored[i]);
    EXPECT_EQ(px[4 * i + 2], 255 - stored[i]);
    EXPECT_EQ(px[4 * i + 3], 255);
  }
}

// ReferenceBlackWhite (red-first pairs) becomes the limits in blue, green,
// red order; MinSampleValue / MaxSampleValue apply without it.
TEST_F(QonEImageServerInputTiffTest, ChannelLimitsFromTags) {
  struct Case {
    const char* name;
    const char* limitTags;
    uint16_t minima[3], maxima[3];
  };
  // Type 5 values are numerator and denominator pairs, so the first case reads red 0 to 255, green
  // and blue 128 to 255, listed here blue first. In the second, 70000 does not fit 16 bits and is
  // held at 65535. The third turns 1, 2, 3 into 3, 2, 1. In the last, the number of values does
  // not match the three samples, and the limits stay 0 and 255.
  const Case cases[] = {
      {"rbw", "(532, 5, [0, 1, 255, 1, 128, 1, 255, 1, 128, 1, 255, 1])", {128, 128, 0}, {255, 255, 255}},
      {"rbw-big", "(532, 5, [10, 1, 70000, 1, 20, 1, 200, 1, 30, 1, 300, 1])", {30, 20, 10}, {300, 200, 65535}},
      {"minmax", "(280, 3, [1, 2, 3]), (281, 3, [200, 210, 220])", {3, 2, 1}, {220, 210, 200}},
      {"minmax-wrong-count", "(280, 3, [1, 2]), (281, 3, [200])", {0, 0, 0}, {255, 255, 255}},
  };
  std::vector<std::pair<std::string, std::string>> files;
  for (const Case& c : cases)
    files.emplace_back(std::string(c.name) + ".tif",
                       std::string("{'data': [0, 1, 2, 3, 4, 5], 'tags': [(256, 3, [2]), (257, 3, [1]),"
                                   "(258, 3, [8, 8, 8]), (262, 3, [2]), (273, 4, ['D+0']), (277, 3, [3]),"
                                   "(278, 3, [1]), ") +
                           c.limitTags + "]}");
  const std::vector<std::string> paths = StructTiffs(files);
  // The paths come back in the order the specs were added, so index i names the same case in both
  // lists.
  for (size_t i = 0; i < paths.size(); ++i) {
    const Case& c = cases[i];
    const std::string& tif = paths[i];
    SCOPED_TRACE(c.name);
    std::unique_ptr<QonEImageServerInputTiff> in(new QonEImageServerInputTiff());
    ASSERT_EQ(in->Open(tif.c_str(), -2, 1), 0);
    uint16_t lo[4], hi[4];
    in->GetMinPixel(lo);
    in->GetMaxPixel(hi);
    for (int ch = 0; ch < 3; ++ch) {
      EXPECT_EQ(lo[ch], c.minima[ch]) << ch;
      EXPECT_EQ(hi[ch], c.maxima[ch]) << ch;
    }
    // The limit tags describe the three colours; the alpha maximum is 255 in each case, even where
    // blue goes up to 300.
    EXPECT_EQ(hi[3], 255);
  }
}

// JPEGInterchangeFormat: the JPEG base decodes the data, with its
// reductions.
TEST_F(QonEImageServerInputTiffTest, JpegInterchangeFormatServedByJpegReader) {
  if (!HaveTools({"cjpeg"})) QON_SKIP_WITHOUT_TOOL("cjpeg", "libjpeg-turbo-progs");
  const std::string jpg = MakeJpeg("inside", {"-quality", "90"}, 64, 48);
  const std::vector<uint8_t> bytes = qontest::ReadAll(jpg);
  std::string list = "[";
  for (size_t i = 0; i < bytes.size(); ++i) list += (i ? "," : "") + std::to_string(bytes[i]);
  list += "]";
  // The spec has no strip offsets, bit depth or photometric tag: tags 513 and 514, the place and
  // length of the JPEG stream, are what leads to the pixels. The final true makes this a
  // big-endian file.
  const std::string tif = StructTiff("jpeg.tif", "{'data': " + list + ", 'tags': [(256, 3, [64]), (257, 3, [48]),"
                                     "(259, 3, [6]), (513, 4, ['D+0']), (514, 4, [" + std::to_string(bytes.size()) +
                                     "])]}", true);

  QonZStorageMemBrowse mem(bytes.data(), int32_t(bytes.size()));
  // The expected rows come from the JPEG reader attached straight to the same bytes. Decoder
  // rounding is thus the same on both sides, and a difference points to how the TIFF input hands
  // the data over.
  std::unique_ptr<QonEImageServerInputJpegBase> direct(new QonEImageServerInputJpegBase());
  ASSERT_EQ(direct->Attach(&mem, -2), 0);
  const std::vector<uint8_t> want = qontest::PullRows(direct.get());
  ASSERT_FALSE(want.empty());

  std::unique_ptr<QonEImageServerInputTiff> in(new QonEImageServerInputTiff());
  ASSERT_EQ(in->Open(tif.c_str(), -2, 1), 0);
  // A TIFF header takes 8 bytes, so image data cannot start before that.
  EXPECT_GE(in->GetJpegOffset(), 8);
  const int32_t* list2 = in->GetReductionList();
  // The list ends with 0, and the terminator is compared as well, so a further reduction in the
  // list would fail here.
  EXPECT_EQ(std::vector<int32_t>(list2, list2 + 5), (std::vector<int32_t>{1, 2, 4, 8, 0}));
  EXPECT_EQ(qontest::PullRows(in.get()), want);
  in->Close();

  ASSERT_EQ(in->SetReduction(2), 0);
  ASSERT_EQ(in->Open(tif.c_str(), -2, 1), 0);
  QonZRect b;
  in->GetBounds(&b);
  EXPECT_EQ(b, QonZRect(0, 0, 32, 24));
}

// What the strip table or the tags state but the file cannot hold is refused
// with -1: at the open, or at the first row that needs it.
TEST_F(QonEImageServerInputTiffTest, BrokenLayoutsAreRefused) {
  // Two pixels by four rows of 8-bit RGB: 6 bytes a row and 24 in all, which is what Counting(24)
  // supplies. Strip offsets and rows per strip are missing here because the cases vary them.
  const std::string rgb = "(256, 3, [2]), (257, 3, [4]), (258, 3, [8, 8, 8]), (262, 3, [2]), (277, 3, [3]),";
  struct Case {
    const char* name;
    std::string tags;
    int16_t open;        // status of Open
    int32_t goodRows;    // rows read before the refusal (when opened)
  };
  // Two cases open and fail later. With one row a strip and two offsets, rows 0 and 1 are read and
  // row 2 has no strip; with two rows a strip, row 2 is the first to need the offset past the end.
  // Among those refused at the open, 4294967280 is 16 below 2^32, so 24 bytes from there pass the
  // 32-bit range, and a width of 2147483647 needs about 6 GB for a row.
  const std::vector<Case> cases = {
      {"no-offsets", rgb + "(278, 3, [1])", -1, 0},
      {"zero-offsets", rgb + "(273, 4, []), (278, 3, [1])", -1, 0},
      {"planar-2", rgb + "(273, 4, ['D+0']), (278, 3, [4]), (284, 3, [2])", -1, 0},
      {"rows-beyond-strips", rgb + "(273, 4, ['D+0', 'D+6']), (278, 3, [1])", 0, 2},
      {"offset-beyond-file", rgb + "(273, 4, ['D+0', 'D+100000']), (278, 3, [2])", 0, 2},
      {"offset-beyond-32-bits", rgb + "(273, 4, [4294967280]), (278, 3, [4])", -1, 0},
      {"width-beyond-file", "(256, 4, [2147483647]), (257, 3, [1]), (258, 3, [8, 8, 8]), (262, 3, [2]),"
                            "(273, 4, ['D+0']), (277, 3, [3]), (278, 3, [1])", -1, 0},
      {"unknown-layout", "(256, 3, [2]), (257, 3, [4]), (258, 3, [4]), (273, 4, ['D+0']), (277, 3, [1])", -1, 0},
  };
  std::vector<std::pair<std::string, std::string>> files;
  for (const Case& c : cases)
    files.emplace_back(std::string(c.name) + ".tif", "{'data': " + Counting(24) + ", 'tags': [" + c.tags + "]}");
  const std::vector<std::string> paths = StructTiffs(files);
  for (size_t i = 0; i < paths.size(); ++i) {
    const Case& c = cases[i];
    const std::string& tif = paths[i];
    SCOPED_TRACE(c.name);
    std::unique_ptr<QonEImageServerInputTiff> in(new QonEImageServerInputTiff());
    ASSERT_EQ(in->Open(tif.c_str(), -2, 1), c.open);
    if (c.open != 0) continue;
    const std::vector<int16_t> st = RowStatuses(in.get());
    // The refusal itself is in the list, hence the one more than the good rows. The size is
    // asserted first, so back() is not called on an empty list.
    ASSERT_EQ(st.size(), size_t(c.goodRows) + 1);
    EXPECT_EQ(st.back(), -1);
  }

  // A layout given directly needs rows per strip and strip offsets.
  QonEImageServerInputTiffBase base;
  const uint16_t lo[4] = {0, 0, 0, 0}, hi[4] = {255, 255, 255, 255};
  const QonZRect r(0, 0, 4, 4);
  // No rows per strip, then no offsets, then a compression 65000 layout are refused. The last call
  // goes to the same object and must succeed, so a refusal may not leave the object unusable.
  EXPECT_EQ(base.SetStripLayout(32, 25, r, lo, hi, 0, {8}, 1, 2, false, nullptr), -1);
  EXPECT_EQ(base.SetStripLayout(32, 25, r, lo, hi, 4, {}, 1, 2, false, nullptr), -1);
  EXPECT_EQ(base.SetStripLayout(32, 54, r, lo, hi, 4, {8}, 65000, 6, false, nullptr), -1);
  EXPECT_EQ(base.SetStripLayout(32, 25, r, lo, hi, 4, {8}, 1, 2, false, nullptr), 0);
}

// A reduction is only for RGB served as format 32; a wrong format request
// fails.
TEST_F(QonEImageServerInputTiffTest, FormatAndReductionRequests) {
  const std::string ppm = Path("g.ppm");
  qontest::WritePpm(ppm, 20, 10);
  const std::string grey = Path("g.tif");
  ASSERT_TRUE(RunTool({"convert", ppm, "-type", "Grayscale", "-depth", "8", "-compress", "none", grey}));
  std::unique_ptr<QonEImageServerInputTiff> in(new QonEImageServerInputTiff());
  // The same node is opened again right after the refusal, so a failed open must leave it closed
  // and ready for another try.
  EXPECT_EQ(in->Open(grey.c_str(), 64, 1), -1);
  EXPECT_FALSE(in->IsOpen());
  ASSERT_EQ(in->Open(grey.c_str(), 32, 1), 0);
  const int32_t* list = in->GetReductionList();
  // Full size followed by the 0 that ends the list: grey offers no other reduction.
  EXPECT_EQ(list[0], 1);
  EXPECT_EQ(list[1], 0);
  EXPECT_FALSE(in->IsCostlySource());
  EXPECT_EQ(in->GetClassId(), 221);
  in->Close();
  // A target size chooses no reduction for grey.
  in->SetTargetSize(5);
  ASSERT_EQ(in->Open(grey.c_str(), -2, 1), 0);
  EXPECT_EQ(in->GetReduction(), 1);
}

// Compression 65000 YCbCr strips: the luminance of each pixel divided by 8,
// in all three channels.
TEST_F(QonEImageServerInputTiffTest, Compression65000ServesLuminance) {
  qon_rawtest::DcrFile f;
  f.photometric = 6;
  f.width = 37;
  f.height = 12;
  // The largest value is 36 * 97 + 11 * 31 = 3833, so the remainder by 4096 changes nothing at
  // this size; it keeps the values within 12 bits should the picture grow.
  for (int y = 0; y < f.height; ++y)
    for (int x = 0; x < f.width; ++x) f.values.push_back(uint16_t((x * 97 + y * 31) % 4096));
  // Chroma has half the resolution both ways, with the odd width rounded up: 37 x 12 luminance
  // values go with 19 x 6 pairs.
  for (int i = 0; i < 19 * 6; ++i) {
    f.cb.push_back(uint16_t(i % 50));
    f.cr.push_back(uint16_t(i % 70));
  }
  std::vector<uint8_t> file = qon_rawtest::WriteDcr(f);
  ASSERT_TRUE(f.ok);
  const std::string path = Path("kodak.tif");
  {
    // The inner block closes the stream, so the file is complete on disk before the input opens
    // it.
    std::ofstream o(path, std::ios::binary);
    o.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
  }
  // What the decompressor itself gives.
  QonZStorageMemBrowse mem(file.data(), int32_t(file.size()));
  // The decompressor reads from the current position, so the TIFF header and tags must be skipped
  // first.
  mem.Seek(int32_t(f.dataOffset), QON_SEEK_BEGIN);
  QonZDecompressorKodak dec;
  ASSERT_EQ(dec.Begin(&mem, 65000, 6, f.width, f.height, 0), 0);
  std::vector<uint16_t> row(size_t(f.width) * 3);
  std::vector<uint8_t> want;
  for (int y = 0; y < f.height; ++y) {
    ASSERT_EQ(dec.ReadLine(row.data()), 0);
    for (int x = 0; x < f.width; ++x) {
      // Clipping has to come before the cast: a value of 3832 gives 479, which is served as 255
      // but would wrap to 223 in a byte. The division yields an int, so both arguments of std::min
      // have the same type.
      const uint8_t v = uint8_t(std::min(row[size_t(x) * 3] / 8, 255));
      want.insert(want.end(), {v, v, v, 255});
    }
  }
  dec.End();

  std::unique_ptr<QonEImageServerInputTiff> in(new QonEImageServerInputTiff());
  ASSERT_EQ(in->Open(path.c_str(), -2, 1), 0);
  EXPECT_EQ(in->GetLayout(), 54);
  EXPECT_EQ(qontest::PullRows(in.get()), want);
  // A second rectangle decodes again from the first row.
  const QonZRect part(3, 2, 30, 9);
  const std::vector<uint8_t> sub = qontest::PullRows(in.get(), &part);
  ASSERT_EQ(sub.size(), size_t(27 * 7 * 4));
  // The rectangle starts (2 * 37 + 3) * 4 = 308 bytes into the full picture, and its first row is
  // 27 pixels of 4 bytes.
  EXPECT_EQ(0, std::memcmp(sub.data(), want.data() + (size_t(2) * f.width + 3) * 4, 27 * 4));
  // Closed before the file is written anew under the same path; the last open then uses this node
  // again on the new content.
  in->Close();

  // Without StripByteCounts the data are refused.
  f.stripByteCounts = false;
  file = qon_rawtest::WriteDcr(f);
  {
    std::ofstream o(path, std::ios::binary | std::ios::trunc);
    o.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
  }
  EXPECT_EQ(in->Open(path.c_str(), -2, 1), -1);
}

}  // namespace
