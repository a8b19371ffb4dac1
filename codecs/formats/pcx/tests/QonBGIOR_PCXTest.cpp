// Tests of QonBGIOR_PCX: the PCX reader, also the DCX reader in DCX mode (a
// page table of up to 1,024 offsets, each the start of a complete PCX image).
#include "codecs/formats/pcx/QonBGIOR_PCX.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "codecs/formats/pcx/tests/PcxTestSupport.h"
#include "codecs/formats/tiff/tests/TiffTestFiles.h"
#include "platform/tests/RequiredTool.h"

namespace {

using qon_test::Output;
using qon_test::Sh;

// Checks the reader against pictures made and decoded by ImageMagick and netpbm, and against small
// files built in memory for the cases those tools do not write. MakePcx and MakeDcx build the
// blocks, Opened keeps a block together with its reader, and PageAsRgb turns a loaded page into
// bytes that compare directly with a tool's output. Refusals are told apart by the step number the
// reader keeps after a failed call.
bool HavePcxTools() { return Sh("command -v convert && command -v ppmtopcx && command -v pcxtoppm"); }

std::vector<uint8_t> FileBytes(const std::string& path) { return qon_test::Bytes(qon_test::ReadFileText(path)); }

// A PCX image of the given header fields over the given coded data.
std::vector<uint8_t> MakePcx(int bpp, int planes, int width, int height, int bytesPerLine,
                             const std::vector<uint8_t>& data, const std::function<void(QonBPcxHeader&)>& edit = {}) {
  QonBPcxHeader h;
  h.bitsPerPixel = static_cast<uint8_t>(bpp);
  h.planes = static_cast<uint8_t>(planes);
  // The maxima are inclusive, so a width of 65536 is stored as 65535 and still fits the 16-bit
  // field.
  h.xMax = static_cast<uint16_t>(width - 1);
  h.yMax = static_cast<uint16_t>(height - 1);
  h.bytesPerLine = static_cast<uint16_t>(bytesPerLine);
  h.hDpi = h.vDpi = 72;
  // The edit runs after the defaults are set, so a case can spoil one field and keep the rest
  // valid.
  if (edit) edit(h);
  std::vector<uint8_t> out(QON_PCX_HEADER_BYTES);
  h.Store(out.data());
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

// Each offset is the size of the block just before its page is appended. Two pages of 130 bytes
// therefore start at 4100 and 4230, and the unused entries stay 0, which ends the list.
std::vector<uint8_t> MakeDcx(const std::vector<std::vector<uint8_t>>& pages) {
  std::vector<uint8_t> out(QON_DCX_TABLE_BYTES, 0);
  QonBPutLE32(out.data(), QON_DCX_MAGIC);
  for (size_t i = 0; i < pages.size(); ++i) {
    QonBPutLE32(out.data() + 4 + 4 * i, static_cast<uint32_t>(out.size()));
    out.insert(out.end(), pages[i].begin(), pages[i].end());
  }
  return out;
}

// A reader open on its own copy of a block.
struct Opened {
  // Declared before the reader so that it is filled before Open takes its pointer and is destroyed
  // only after the reader.
  std::vector<uint8_t> bytes;
  QonBGIOR_PCX reader;
  explicit Opened(std::vector<uint8_t> file, bool dcx = false) : bytes(std::move(file)) {
    reader.SetDcxMode(dcx);
    // An EXPECT, since the ASSERT macros return from the function and cannot be used in a
    // constructor.
    EXPECT_EQ(reader.Open(nullptr, bytes.data(), static_cast<int32_t>(bytes.size())), 0);
  }
};

TEST(QonBGIOR_PCX, ReadsToolFilesOfEveryDepthPixelExact) {
  if (!HavePcxTools()) QON_SKIP_WITHOUT_TOOL("convert, ppmtopcx or pcxtoppm", "imagemagick netpbm");
  qon_test::TempFolder dir;
  ASSERT_TRUE(dir.Ok());
  struct Case {
    const char* make;  // from x.png (and x.ppm) to f<i>.pcx
    int bpp, planes;
  };
  // The 1-bit file comes last: ImageMagick shows 1-bit pages inverted (bit
  // 0 white, whatever the header's colours), so netpbm is its reference.
  const Case cases[] = {
      {"convert x.ppm -type truecolor f0.pcx", 8, 3},
      {"convert x16.bmp f1.pcx", 8, 1},
      {"ppmtopcx -24bit x.ppm > f2.pcx", 8, 3},
      {"ppmtopcx -8bit x.ppm > f3.pcx", 8, 1},
      {"ppmtopcx x16.ppm > f4.pcx", 1, 4},
      {"ppmtopcx x2.ppm > f5.pcx", 1, 1},
  };
  // An odd width: odd bytes per line at 8 and 24 bits, several bytes at 1.
  ASSERT_TRUE(qon_test::MakeSourcePictures(dir.Path(), 37, 5));
  // The commands are joined with &&, so one failing tool fails the whole make step instead of
  // leaving a file out unnoticed.
  std::string make = "cd " + dir.Path();
  for (const Case& c : cases) make += std::string(" && (") + c.make + ") 2>/dev/null";
  ASSERT_TRUE(Sh(make));
  // 37 x 5 pixels of three bytes are 555 bytes a picture, so picture i starts at i x 555 in the
  // joined reference output.
  const size_t bytes = 37 * 5 * 3;
  const std::string expected =
      Output("cd " + dir.Path() + " && convert f0.pcx f1.pcx f2.pcx f3.pcx f4.pcx -depth 8 rgb:- && " +
             "pcxtoppm f5.pcx 2>/dev/null | convert ppm:- -depth 8 rgb:-");
  // A tool that failed or printed another size would shift the later pictures, so the total of
  // 3330 bytes is checked before any slice is taken.
  ASSERT_EQ(expected.size(), 6 * bytes);
  for (size_t i = 0; i < 6; ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.make);
    std::vector<uint8_t> file = FileBytes(dir.File("f" + std::to_string(i) + ".pcx"));
    ASSERT_GT(file.size(), 128u);
    // Header bytes 3 and 65 hold the bits per pixel and the planes. Checking them shows that the
    // tool really wrote the layout this case is meant to cover.
    EXPECT_EQ(file[3], c.bpp);
    EXPECT_EQ(file[65], c.planes);
    Opened o(file);
    ASSERT_EQ(o.reader.LoadImage(0), 0) << o.reader.GetLastStep();
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing hundreds of raw bytes.
    EXPECT_TRUE(qon_test::PageAsRgb(o.reader) == expected.substr(i * bytes, bytes));
  }
}

TEST(QonBGIOR_PCX, ReadsEveryPageOfADcxFromImageMagick) {
  if (!HavePcxTools()) QON_SKIP_WITHOUT_TOOL("convert, ppmtopcx or pcxtoppm", "imagemagick netpbm");
  qon_test::TempFolder dir;
  ASSERT_TRUE(dir.Ok());
  // True colour, palette and two-colour pages.
  ASSERT_TRUE(qon_test::MakeSourcePictures(dir.Path(), 9, 4));
  ASSERT_TRUE(Sh("cd " + dir.Path() + " && convert x.ppm x16.bmp x2.ppm DCX:f.dcx"));
  const size_t pageBytes = 9 * 4 * 3;
  const std::string expected = Output("convert " + dir.File("f.dcx") + " -depth 8 rgb:-");
  ASSERT_EQ(expected.size(), 3 * pageBytes);
  std::vector<uint8_t> bytes = FileBytes(dir.File("f.dcx"));
  Opened o(bytes, true);
  ASSERT_EQ(o.reader.GetImageCount(), 3);
  for (int page = 0; page < 3; ++page) {
    SCOPED_TRACE(page);
    ASSERT_EQ(o.reader.LoadImage(page), 0) << o.reader.GetLastStep();
    // A second load without an unload is refused with step 10001, and the page already loaded must
    // stay readable, as the comparison below shows.
    EXPECT_EQ(o.reader.LoadImage(page), -1);
    EXPECT_EQ(o.reader.GetLastStep(), 10001u);
    EXPECT_TRUE(qon_test::PageAsRgb(o.reader) == expected.substr(static_cast<size_t>(page) * pageBytes, pageBytes));
    // Needed before the next turn, which would otherwise meet the same refusal.
    EXPECT_EQ(o.reader.UnloadImage(), 0);
  }
  // Pages count from 0, so 3 is the first index past the end.
  EXPECT_EQ(o.reader.LoadImage(3), -1);
  EXPECT_EQ(o.reader.GetLastStep(), 1004u);
  char name[64];
  ASSERT_EQ(o.reader.GetClassName(name), 0);
  EXPECT_STREQ(name, "QonBGIOR_DCX");
}

TEST(QonBGIOR_PCX, ReadsCorpusFilesAsOutsideToolsDo) {
  const std::string root = QON_TEST_CORPUS_DIR;
  if (!std::filesystem::exists(root + "/PCX")) GTEST_SKIP() << "no corpus";
  if (!HavePcxTools()) QON_SKIP_WITHOUT_TOOL("convert, ppmtopcx or pcxtoppm", "imagemagick netpbm");
  struct Case {
    const char* name;
    // The path takes the place of %s, and the output is then piped through convert to get the byte
    // form PageAsRgb gives.
    const char* reference;  // prints the picture as PPM; "%s" is the path
  };
  const Case cases[] = {
      {"PCX/pillow_odd_stride.pcx", "convert '%s' ppm:-"},
      {"PCX/pillow_pil184.pcx", "pcxtoppm '%s' 2>/dev/null"},  // 1 bit: see above
      {"DCX/pillow_hopper.dcx", "convert '%s[0]' ppm:-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = root + "/" + c.name;
    // The mode is set by the caller, here from the file name, because the reader is told whether
    // to expect a page table.
    const bool dcx = std::string(c.name).find(".dcx") != std::string::npos;
    std::vector<uint8_t> bytes = FileBytes(path);
    ASSERT_FALSE(bytes.empty());
    Opened o(bytes, dcx);
    ASSERT_EQ(o.reader.LoadImage(0), 0) << o.reader.GetLastStep();
    char command[1024];
    std::snprintf(command, sizeof command, c.reference, path.c_str());
    std::string expected = Output(std::string(command) + " | convert ppm:- -depth 8 rgb:-");
    ASSERT_FALSE(expected.empty());
    EXPECT_TRUE(qon_test::PageAsRgb(o.reader) == expected);
  }
}

TEST(QonBGIOR_PCX, RefusesBadPagesWithStep10004) {
  // 0xC8 is a run of 8, which exactly fills the 4 x 2 one-plane page. The cases that edit one
  // header field thus have sound pixel data, and only the header can cause the refusal.
  const std::vector<uint8_t> row4 = {0xC8, 0x01};  // 8 bytes of 1
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
  };
  const std::vector<Case> cases = {
      {"manufacturer 11", MakePcx(8, 1, 4, 2, 4, row4, [](QonBPcxHeader& h) { h.manufacturer = 11; })},
      {"version 6", MakePcx(8, 1, 4, 2, 4, row4, [](QonBPcxHeader& h) { h.version = 6; })},
      {"encoding 0", MakePcx(8, 1, 4, 2, 4, row4, [](QonBPcxHeader& h) { h.encoding = 0; })},
      {"2 bits x 1 plane", MakePcx(2, 1, 4, 2, 4, row4)},
      {"4 bits x 1 plane", MakePcx(4, 1, 4, 2, 4, row4)},
      {"2 bits x 4 planes", MakePcx(2, 4, 4, 2, 4, row4)},
      {"Xmax below Xmin", MakePcx(8, 1, 4, 2, 4, row4, [](QonBPcxHeader& h) { h.xMin = 9; })},
      {"Ymax below Ymin", MakePcx(8, 1, 4, 2, 4, row4, [](QonBPcxHeader& h) { h.yMin = 9; })},
      {"8-bit line shorter than the width", MakePcx(8, 1, 4, 2, 3, row4)},
      {"24-bit planes shorter than the width", MakePcx(8, 3, 4, 2, 3, row4)},
      {"1-bit line shorter than the width", MakePcx(1, 1, 20, 2, 2, row4)},
      {"65536 x 65536 x 24 bits", MakePcx(8, 3, 65536, 65536, 0xFFFF, row4)},
      {"a short header", std::vector<uint8_t>(100, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Opening must succeed even for the 100-byte block; the header is judged only when the page is
    // loaded.
    Opened o(c.file);
    EXPECT_EQ(o.reader.LoadImage(0), -1);
    EXPECT_EQ(o.reader.GetLastStep(), 10004u);
    // A refused page must not be left marked as loaded.
    EXPECT_FALSE(o.reader.IsImageLoaded(0));
  }
}

TEST(QonBGIOR_PCX, RefusesBadDcxTables) {
  const std::vector<uint8_t> page = MakePcx(8, 1, 4, 2, 4, {0xC8, 0x01});
  std::vector<uint8_t> good = MakeDcx({page, page});
  // Word 0 is the magic and word 1 + i the offset of page i. Each call changes a fresh copy, so
  // the cases do not affect each other.
  auto withWord = [&](int word, uint32_t value) {
    std::vector<uint8_t> b = good;
    QonBPutLE32(b.data() + 4 * word, value);
    return b;
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    int32_t count;
    uint32_t step;  // of GetImageCount when count is -1, else of LoadImage(0)
  };
  // Page 0 is the one loaded even where the second offset is the bad one: that offset marks where
  // page 0 ends, so a bad value must fail page 0 too.
  const std::vector<Case> cases = {
      {"another magic", withWord(0, 0x12345678), -1, 10009},
      {"a short table", std::vector<uint8_t>(good.begin(), good.begin() + 2000), -1, 10003},
      {"no pages", withWord(1, 0), 0, 1004},
      {"first page outside the file", withWord(1, 0x7FFFFFF0), 2, 10004},
      {"second page before the first", withWord(2, 10), 2, 10004},
      {"second page outside the file", withWord(2, static_cast<uint32_t>(good.size() + 1)), 2, 10004},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Opened o(c.file, true);
    ASSERT_EQ(o.reader.GetImageCount(), c.count);
    // With a count of -1 no load is tried, so the step checked below is still the one
    // GetImageCount left.
    if (c.count >= 0) {
      EXPECT_EQ(o.reader.LoadImage(0), -1);
    }
    EXPECT_EQ(o.reader.GetLastStep(), c.step);
  }
  // The good table: the last page runs to the end of the file.
  Opened o(good, true);
  ASSERT_EQ(o.reader.GetImageCount(), 2);
  // The entry after the last page is 0, so it cannot serve as the end of this page.
  ASSERT_EQ(o.reader.LoadImage(1), 0);
  EXPECT_EQ(o.reader.GetWidth(), 4);
}

TEST(QonBGIOR_PCX, TakesThe256ColourTrailerOnlyWhenThePageHoldsOne) {
  // The pixel value 12 equals the trailer mark, so the picture data itself could be mistaken for
  // the start of a trailer.
  std::vector<uint8_t> data = {0xC8, 0x0C};  // eight pixels of colour 12
  std::vector<uint8_t> trailer(QON_PCX_TRAILER_BYTES, 0);
  trailer[0] = QON_PCX_TRAILER_MARK;
  // Colour 12 follows the mark and twelve colours of three bytes, at 1 + 36 = 37.
  trailer[1 + 3 * 12] = 200;  // colour 12: red 200, green 100, blue 50
  trailer[2 + 3 * 12] = 100;
  trailer[3 + 3 * 12] = 50;
  std::vector<uint8_t> with = data;
  with.insert(with.end(), trailer.begin(), trailer.end());
  Opened a(MakePcx(8, 1, 4, 2, 4, with));
  ASSERT_EQ(a.reader.LoadImage(0), 0);
  // The bytes C8 64 32 are 200, 100 and 50.
  EXPECT_EQ(qon_test::PageAsRgb(a.reader).substr(0, 3), std::string("\xC8\x64\x32"));
  // A page shorter than the trailer keeps the created colours.
  Opened b(MakePcx(8, 1, 4, 2, 4, {0x0C, 0x0C, 0x0C, 0x0C, 0x0C, 0x0C, 0x0C, 0x0C}));
  ASSERT_EQ(b.reader.LoadImage(0), 0);
  plat::RgbQuad c{};
  ASSERT_NE(b.reader.GetBitmapInfo(), nullptr);
  c = b.reader.GetBitmapInfo()->colors[12];
  // The parts are unsigned, so a sum of 0 means that all three are 0.
  EXPECT_EQ(c.red + c.green + c.blue, 0);
}

TEST(QonBGIOR_PCX, HandsOutRowsInEitherLineOrder) {
  // 3 x 3, 8-bit: rows of 1s, 2s and 3s.
  Opened o(MakePcx(8, 1, 3, 3, 3, {0xC3, 1, 0xC3, 2, 0xC3, 3}));
  // Without a loaded page there are no rows to start on, hence step 10000.
  EXPECT_EQ(o.reader.StartRead(), -1);
  EXPECT_EQ(o.reader.GetLastStep(), 10000u);
  ASSERT_EQ(o.reader.LoadImage(0), 0);
  int32_t w = 0, h = 0;
  ASSERT_EQ(o.reader.GetOutputSize(&w, &h, -3), 0);
  // Packs both sizes into one check: 3 x 10 + 3.
  EXPECT_EQ(w * 10 + h, 33);
  EXPECT_EQ(o.reader.GetOutputSize(&w, &h, 1), -1);
  EXPECT_EQ(o.reader.SetLineOrder(3), -3);
  EXPECT_EQ(o.reader.GetLastStep(), 1004u);
  for (int order : {1, 2}) {
    SCOPED_TRACE(order);
    ASSERT_EQ(o.reader.SetLineOrder(order), 0);
    ASSERT_EQ(o.reader.StartRead(), 0);
    const plat::BitmapInfo* info = o.reader.GetBitmapInfo();
    ASSERT_NE(info, nullptr);
    // A negative height is how a bitmap header marks top-down rows, so the sign must follow the
    // line order.
    EXPECT_EQ(info->header.height, order == 1 ? -3 : 3);
    // Rows are padded to 4 bytes, so two 3-pixel rows need 8 bytes and the second starts at index
    // 4. It is the middle row, and so holds 2s in either order.
    uint8_t rows[8] = {};
    int32_t got = 0;
    ASSERT_EQ(o.reader.ReadLines(2, &got, rows), rows);
    EXPECT_EQ(got, 2);
    EXPECT_EQ(rows[0], order == 1 ? 1 : 3);
    EXPECT_EQ(rows[4], 2);
    // A null buffer asks for a pointer to the reader's own rows instead of a copy.
    uint8_t* last = o.reader.ReadLines(5, &got, nullptr);  // cut to the one row left
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last[0], order == 1 ? 3 : 1);
    EXPECT_EQ(o.reader.ReadLines(1, &got, rows), nullptr);
    EXPECT_EQ(got, -1);
    EXPECT_EQ(o.reader.GetLastStep(), 1004u);
  }
  EXPECT_EQ(o.reader.Close(), 0);  // unloads the page only
  EXPECT_FALSE(o.reader.IsImageLoaded(0));
  // Closing again with no page loaded must still succeed.
  EXPECT_EQ(o.reader.Close(), 0);
}

TEST(QonBGIOR_PCX, AnswersItsTexts) {
  for (bool dcx : {false, true}) {
    QonBGIOR_PCX r;
    r.SetDcxMode(dcx);
    // Reused for both properties, so the text has to be checked before the next call replaces it.
    QonBTypedValue v;
    ASSERT_EQ(r.GetPropertyByIndex(1, &v), 0);
    EXPECT_STREQ(reinterpret_cast<const char*>(v.GetData()),
                 dcx ? "PC PaintBrush Format[*.dcx]" : "PC PaintBrush Format[*.pcx]");
    ASSERT_EQ(r.GetPropertyByIndex(2, &v), 0);
    uint32_t depths = 0;
    ASSERT_EQ(v.GetTypedValueLong(&depths), 0);
    EXPECT_EQ(depths, 23u);
    EXPECT_EQ(r.GetPropertyByIndex(3, &v), -1);
  }
}

}  // namespace
