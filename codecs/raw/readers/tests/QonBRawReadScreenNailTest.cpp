// The embedded-preview reader against djpeg of the bytes exiftool extracts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "QonBasicLibs/core/QonZStorageMemBrowse.h"
#include "QonBasicLibs/core/tests/TempFolder.h"
#include "codecs/raw/readers/QonBRawReadScreenNail.h"
#include "codecs/raw/readers/tests/PefTestFiles.h"
#include "platform/tests/RequiredTool.h"

using namespace qon_peftest;

namespace {

// Largest difference a colour sample of our decoder may show against
// libjpeg's (without its smoothed chroma upsampling) on a smooth picture;
// 4 is measured.
constexpr int kTolerance = 4;

// A smooth w x h picture as binary PPM (colour) or PGM (grey).
std::vector<uint8_t> Picture(int w, int h, bool grey) {
  // The binary PNM header carries the magic, the size and the maximum sample 255, so one byte per
  // sample follows with no padding between rows.
  std::string head = std::string(grey ? "P5\n" : "P6\n") + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
  std::vector<uint8_t> b(head.begin(), head.end());
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Both ramps span the full 0 to 255 whatever the size, which needs w and h of at least 2 or
      // the division is by zero.
      b.push_back(uint8_t(x * 255 / (w - 1)));
      if (grey) continue;
      b.push_back(uint8_t(y * 255 / (h - 1)));
      // For 75 x 50 this runs from 128 - 12 = 116 to 128 + 18 = 146, so the cast to a byte does
      // not wrap.
      b.push_back(uint8_t(128 + (x - y) / 4));
    }
  return b;
}

// True when the shell reports exit status 0; the tools' messages are dropped so that they do not
// clutter the test output.
bool RunShell(const std::string& command) { return std::system((command + " 2>/dev/null").c_str()) == 0; }

class QonBRawReadScreenNailTest : public ::testing::Test {
protected:
  void SetUp() override {
    if (!HaveTool("cjpeg") || !HaveTool("djpeg") || !HaveTool("exiftool"))
      QON_SKIP_WITHOUT_TOOL("cjpeg, djpeg or exiftool", "libjpeg-turbo-progs libimage-exiftool-perl");
  }
  // A PEF carrying a JPEG of the picture as its IFD1 preview.
  std::vector<uint8_t> PefWithPreview(int w, int h, bool grey) {
    const std::string src = dir.File(grey ? "p.pgm" : "p.ppm"), jpg = dir.File("p.jpg");
    WriteAllBytes(src, Picture(w, h, grey));
    // EXPECT rather than ASSERT, because ASSERT macros need a function returning void.
    EXPECT_TRUE(RunShell("cjpeg -quality 90 -outfile '" + jpg + "' '" + src + "'"));
    PefFile f;
    // The raw picture is 16 x 8, unlike the previews asked for, so a reader reporting the raw size
    // would be noticed.
    f.width = 16;
    f.height = 8;
    f.values = Ramp(16, 8, 3);
    f.note = Note(NoteValues());
    const std::string bytes = ReadAllText(jpg);
    f.preview.assign(bytes.begin(), bytes.end());
    return WritePef(f);
  }
  qon_test::TempFolder dir;
};

}  // namespace

TEST_F(QonBRawReadScreenNailTest, RowsEqualDjpegOfTheExtractedPreview) {
  // Neither side is a multiple of 8, so the last blocks on the right and at the bottom are partly
  // padding that must not reach the rows.
  const int w = 75, h = 50;
  const std::vector<uint8_t> file = PefWithPreview(w, h, false);
  const std::string pef = dir.File("a.pef"), thumb = dir.File("t.jpg"), ppm = dir.File("t.ppm");
  WriteAllBytes(pef, file);
  ASSERT_TRUE(RunShell("exiftool -b -ThumbnailImage '" + pef + "' > '" + thumb + "'"));
  ASSERT_TRUE(RunShell("djpeg -nosmooth -pnm -outfile '" + ppm + "' '" + thumb + "'"));
  const Pnm lib = ParsePnm(ReadAllText(ppm));
  ASSERT_EQ(lib.width, w);
  ASSERT_EQ(lib.height, h);
  ASSERT_EQ(lib.channels, 3);

  QonZStorageMemBrowse storage(file.data(), int32_t(file.size()));
  QonBRawReadScreenNail r;
  int32_t rw = 0, rh = 0;
  ASSERT_EQ(r.Open(&storage, &rw, &rh), 0);
  EXPECT_EQ(rw, w);
  EXPECT_EQ(rh, h);
  // The refused second call must leave the first one working, since the rows below are read from
  // it.
  EXPECT_EQ(r.Open(&storage, &rw, &rh), -1);  // already open
  int worst = 0;
  for (int y = 0; y < h; ++y) {
    const uint8_t* row = r.ReadNextLine();
    ASSERT_NE(row, nullptr) << y;
    for (int x = 0; x < w; ++x) {
      // The tool's samples are interleaved red, green, blue: pixel (2, 1) starts at (1 * 75 + 2) *
      // 3 = 231. The reader's pixels take four bytes, hence 4 * x and the mirrored index 2 - c.
      const uint16_t* rgb = &lib.values[size_t(y * w + x) * 3];
      // Blue, green, red, alpha.
      for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(int(row[4 * x + c]) - int(rgb[2 - c])));
      ASSERT_EQ(row[4 * x + 3], 255) << x << " " << y;
    }
  }
  // Checked once after the loops, so a bad decode gives one failure with its largest error instead
  // of thousands.
  EXPECT_LE(worst, kTolerance);
  EXPECT_EQ(r.ReadNextLine(), nullptr);
  EXPECT_EQ(r.Close(), 0);
  EXPECT_FALSE(r.HoldsAnything());
  EXPECT_EQ(r.Close(), -1);
  EXPECT_EQ(r.ReadNextLine(), nullptr);
  // Open again after Close.
  storage.Seek(0, QON_SEEK_BEGIN);
  EXPECT_EQ(r.Open(&storage, nullptr, nullptr), 0);
  EXPECT_NE(r.ReadNextLine(), nullptr);
}

TEST_F(QonBRawReadScreenNailTest, GreyPreviewOrNoneFailsAndHoldsNothing) {
  const std::vector<uint8_t> grey = PefWithPreview(40, 30, true);
  PefFile f;
  f.values = Ramp(f.width, f.height, 3);
  f.note = Note(NoteValues());
  const std::vector<uint8_t> none = WritePef(f);
  // A preview that is no JPEG.
  f.preview.assign(600, 0x5A);
  // The same record as the file without a preview, now with 600 bytes that lack the FF D8 a JPEG
  // starts with.
  const std::vector<uint8_t> broken = WritePef(f);
  const std::vector<uint8_t>* files[] = {&grey, &none, &broken};
  for (const std::vector<uint8_t>* file : files) {
    SCOPED_TRACE(file == &grey ? "grey" : file == &none ? "none" : "no JPEG");
    QonZStorageMemBrowse storage(file->data(), int32_t(file->size()));
    QonBRawReadScreenNail r;
    // No picture has a size of -7, so finding it again shows that a failed Open leaves the
    // caller's variable alone.
    int32_t w = -7, h = -7;
    EXPECT_EQ(r.Open(&storage, &w, &h), -1);
    EXPECT_FALSE(r.IsOpen());
    EXPECT_FALSE(r.HoldsAnything());
    EXPECT_EQ(w, -7);
    EXPECT_EQ(r.ReadNextLine(), nullptr);
    EXPECT_EQ(r.Close(), -1);
  }
}
