// The scrambled-image loader: the format code of an inner extension, the
// files it refuses, force-JPEG's two tries, and a scrambled JPEG loaded into
// the image the landed JPEG reader makes of the plain file.
#include "browser/QonNScramble.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "QonBasicLibs/core/QonZStorageMemBrowse.h"
#include "QonBasicLibs/tiles/tests/TccbImageFileFixture.h"
#include "browser/QonNScrambledPath.h"
#include "browser/tests/ScrambleTestFiles.h"
#include "codecs/formats/access/QonBGIORAccess.h"
#include "codecs/formats/bmp/tests/BmpTestFiles.h"
#include "codecs/jpeg/JpegReadFacade.h"
#include "platform/tests/RequiredTool.h"

namespace {

// Makes small pictures with ImageMagick, scrambles each under kKey into a sibling file with the
// extra extension, and loads that sibling back to check pixels, refusals and try counters. The
// fixture's Make returns the path of the plain picture, so a test adds the scrambled extension
// itself, and Pixels reads a loaded image out for comparison. Images that do load belong to the
// test and go back through sec->DeleteTccb. The test of names needs no files or tools and so
// stands outside the fixture.
constexpr const char* kKey = "loader key";

TEST(QonNScrambleNames, ImageKindFromExtensionAndScrambledNames) {
  struct Case {
    const char* extension;
    int32_t kind;
  };
  for (const Case& c : {Case{"JPG", 1}, Case{"Jfif", 1}, Case{"jpeg", 1}, Case{"jpe", 1}, Case{"BMP", 0},
                        Case{"tif", 18}, Case{"tiff", -2}, Case{"png", -2}, Case{"", -2}}) {
    EXPECT_EQ(QonNScramble::GetImageKindFromExtension(c.extension), c.kind) << c.extension;
  }
  // A null extension gets the same -2 as an unknown or empty one.
  EXPECT_EQ(QonNScramble::GetImageKindFromExtension(nullptr), -2);

  struct Name {
    const char* path;
    bool scrambled;
    const char* inner;
  };
  // The extension counts only with its dot and with a name in front of it: "/a/.$qons1" and
  // "x$qons1" are not scrambled and come back unchanged as the inner path.
  for (const Name& n : {Name{"/a/b.jpg.$qons1", true, "/a/b.jpg"}, Name{"B.JPG.$QONS1", true, "B.JPG"},
                        Name{"b.jpg", false, "b.jpg"}, Name{"/a/.$qons1", false, "/a/.$qons1"},
                        Name{"x$qons1", false, "x$qons1"}}) {
    // Starts at -1, a value no case expects, so the 0 for an ordinary name shows that it was
    // written.
    int32_t kind = -1;
    std::string inner;
    EXPECT_EQ(StripScrambledExtension(n.path, &kind, &inner), n.scrambled) << n.path;
    EXPECT_EQ(kind, n.scrambled ? 1 : 0);
    EXPECT_EQ(inner, n.inner);
    EXPECT_EQ(GetEntryNameOfPath(n.path, &kind), n.inner);
  }
}

// The fixture has the loader's own name, so inside the tests below the bare name means the fixture
// and the loader must be written ::QonNScramble.
class QonNScramble : public TccbImageFileTest {
protected:
  void SetUp() override {
    TccbImageFileTest::SetUp();
    if (!qon_test::HaveJpegTools())
      QON_SKIP_WITHOUT_TOOL("convert, cjpeg, djpeg or jpegtran", "imagemagick libjpeg-turbo-progs");
  }
  // Runs convert and leaves two files, the plain picture and its scrambled sibling. "xc:blue
  // BMP3:" with e.bmp becomes "xc:blue BMP3:<dir>/e.bmp", while arguments without a closing colon
  // get a space before the output name.
  std::string Make(const std::string& name, const std::string& convertArgs) {
    const std::string plain = dir + "/" + name;
    const size_t colon = convertArgs.rfind(' ');
    // "args FORMAT:" puts the format before the output name.
    if (colon != std::string::npos && convertArgs.back() == ':') {
      EXPECT_TRUE(qon_test::Sh("convert " + convertArgs + plain));
    } else {
      EXPECT_TRUE(qon_test::Sh("convert " + convertArgs + " " + plain));
    }
    EXPECT_TRUE(qon_test::ScrambleFile(plain, plain + ".$qons1", kKey));
    return plain;
  }
  // Reads the whole image row by row, *w values to a row. A width of 0 skips the copy and gives an
  // empty vector.
  std::vector<uint32_t> Pixels(QonZTccb* t, int32_t* w, int32_t* h) {
    QonZRect r;
    t->GetRect(&r);
    *w = r.Width();
    *h = r.Height();
    std::vector<uint32_t> px(size_t(*w) * size_t(*h));
    if (*w > 0) {
      EXPECT_EQ(t->CopyRectPixels(r, QonZRect(0, 0, *w, *h), px.data(), *w, *h), 0);
    }
    return px;
  }
  // Held by the fixture, so it outlives the loaders that the tests point at it.
  QonBGIORAccessAllNoExifDLL readers_;
};

TEST_F(QonNScramble, ScrambledJpegLoadsAsTheLandedReaderDecodesThePlainFile) {
  const std::string plain = Make("big.jpg", "-size 1000x800 gradient:yellow-navy");
  int32_t mode = 1;
  QonZTccb* image = LoadScrambledImage(plain + ".$qons1", &mode, kKey);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(mode, 0) << "the longer side is below 1200: mode cleared";
  int32_t w = 0, h = 0;
  const std::vector<uint32_t> got = Pixels(image, &w, &h);
  EXPECT_EQ(w, 1000);
  EXPECT_EQ(h, 800);

  const std::string bytes = qon_test::ReadFileText(plain);
  QonZStorageMemBrowse memory(reinterpret_cast<const uint8_t*>(bytes.data()), int32_t(bytes.size()));
  QonZTccb* reference = sec->CreateTccb(4, nullptr, 0, -1, 0, nullptr);
  ASSERT_EQ(ReadJpegToTccb(&memory, reference, false), 0);
  int32_t rw = 0, rh = 0;
  // Compared inside EXPECT_TRUE so that a mismatch does not print two vectors of 800,000 pixels.
  EXPECT_TRUE(Pixels(reference, &rw, &rh) == got);
  sec->DeleteTccb(reference);
  sec->DeleteTccb(image);
}

TEST_F(QonNScramble, FilesItDoesNotLoad) {
  const std::string plain = Make("c.jpg", "-size 16x16 xc:red");
  // The same container under a name without the scrambled extension.
  std::filesystem::copy_file(plain + ".$qons1", dir + "/copy.jpg");
  const std::string png = Make("d.png", "-size 16x16 xc:red");
  struct Case {
    std::string path;
    const char* key;
  };
  // Each case fails on one condition: the outer name, a plain file, an inner extension of kind -2,
  // the key, or a file that is not there.
  for (const Case& c : {Case{dir + "/copy.jpg", kKey}, Case{plain, kKey}, Case{png + ".$qons1", kKey},
                        Case{plain + ".$qons1", "wrong key"}, Case{dir + "/missing.jpg.$qons1", kKey}}) {
    SCOPED_TRACE(c.path);
    int32_t mode = 1;
    ::QonNScramble loader(c.key);
    loader.SetReaderChooser(&readers_);
    EXPECT_EQ(loader.Load(c.path, &mode), nullptr);
    // The mode is cleared on a failed load too.
    EXPECT_EQ(mode, 0);
  }
}

TEST_F(QonNScramble, ForceJpegOnABitmapTriesJpegThenTheGeneralPath) {
  const std::string bmp = Make("e.bmp", "-size 20x10 xc:blue BMP3:");
  ::QonNScramble loader(kKey);
  loader.SetReaderChooser(&readers_);
  int32_t mode = 0;
  QonZTccb* plainWay = loader.Load(bmp + ".$qons1", &mode);
  EXPECT_NE(plainWay, nullptr) << "not forced: the general path as a bitmap";
  EXPECT_EQ(loader.GetJpegTries(), 0);
  EXPECT_EQ(loader.GetLastPath(), 2);
  if (plainWay) sec->DeleteTccb(plainWay);
  loader.SetForceJpeg(true);
  EXPECT_EQ(loader.Load(bmp + ".$qons1", &mode), nullptr) << "bitmap bytes are no JPEG either way";
  EXPECT_EQ(loader.GetJpegTries(), 1);
  // Two general tries over both loads: the unforced one, and the one that follows the failed JPEG
  // try.
  EXPECT_EQ(loader.GetGeneralTries(), 2);
}

TEST_F(QonNScramble, ScrambledBitmapThroughTheGeneralPathKeepsItsPixels) {
  const std::string bmp = Make("f.bmp", "-size 9x5 gradient:red-lime BMP3:");
  ::QonNScramble loader(kKey);
  loader.SetReaderChooser(&readers_);
  int32_t mode = 1;
  QonZTccb* image = loader.Load(bmp + ".$qons1", &mode);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(mode, 0);
  int32_t w = 0, h = 0;
  const std::vector<uint32_t> px = Pixels(image, &w, &h);
  ASSERT_EQ(w, 9);
  ASSERT_EQ(h, 5);
  const std::vector<uint8_t> bgr = qon_test::MagickPixels(bmp, "bgr");
  ASSERT_EQ(bgr.size(), size_t(9 * 5 * 3));
  for (size_t i = 0; i < px.size(); ++i) {
    // Blue goes to the low byte: the bytes 10, 20, 30 (hex) become 0x302010. The mask below drops
    // the top byte, which the reference does not have.
    const uint32_t expected = uint32_t(bgr[3 * i]) | uint32_t(bgr[3 * i + 1]) << 8 | uint32_t(bgr[3 * i + 2]) << 16;
    EXPECT_EQ(px[i] & 0xFFFFFF, expected) << i;
  }
  sec->DeleteTccb(image);
}

}  // namespace
