// The browser's image functions: JPEG names, the supported extensions (also
// built from several threads at once), sizes read with and without a format
// reader, the band-by-band load, and writing a tiled image with the writer
// options its flags set (read back by ImageMagick).
#include "browser/QonNImageFunctions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "QonBasicLibs/tiles/QonZTccb.h"
#include "browser/QonNIO.h"
#include "browser/tests/ThumbChainTestFiles.h"
#include "codecs/formats/access/QonBGIOWAccess.h"
#include "codecs/formats/access/QonBProgress.h"
#include "codecs/formats/bmp/QonBGIOW_BMP.h"
#include "codecs/formats/devices/QonBTypedValue.h"
#include "platform/tests/RequiredTool.h"

namespace {

using thumb_test::ChainTest;

// An extension passed in wins over the one in the name: "a.jpg" with "png" is no JPEG, while
// "b.png" with "JPG" is. With null the name decides, and a dot in a folder name does not count, as
// "dir.jpg/file" shows.
TEST(QonNImageFunctionsNames, JpegFileNames) {
  struct Case {
    const char* name;
    const char* extension;
    int32_t jpeg;
  };
  for (const Case& c : {Case{"A.JPEG", nullptr, 1}, Case{"a.jpg", "png", 0}, Case{"b.png", "JPG", 1},
                        Case{"c.Jfif", nullptr, 1}, Case{"d.jpe", nullptr, 1}, Case{"e.png", nullptr, 0},
                        Case{"noext", nullptr, 0}, Case{"dir.jpg/file", nullptr, 0}}) {
    EXPECT_EQ(IsJpegFileName(c.name, c.extension), c.jpeg) << c.name;
  }
}

// A reader chooser that counts the readers it makes.
class CountingReaders : public QonBGIORAccessAllNoExifDLL {
public:
  QonBGIOR* FindByPath(const QonBSplitPath* path) override {
    // Lookups by path and creations by index share one counter, so a count of zero rules out both
    // ways of getting a reader.
    ++made;
    return QonBGIORAccessAllNoExifDLL::FindByPath(path);
  }
  QonBGIOR* CreateByIndex(int32_t index) override {
    ++made;
    return QonBGIORAccessAllNoExifDLL::CreateByIndex(index);
  }
  int32_t made = 0;
};

// A BMP writer that records the options it is given.
class RecordingWriter : public QonBGIOW_BMP {
public:
  // The options go into a list owned by someone else, because the writer may already be released
  // when the test examines them.
  explicit RecordingWriter(std::vector<uint32_t>* options) : options_(options) {}
  int16_t SetOption(uint32_t code, const QonBTypedValue* value) override {
    options_->push_back(code);
    // The option is passed on as well, so the writer still produces a real BMP that can be read
    // back.
    return QonBGIOW_BMP::SetOption(code, value);
  }

private:
  std::vector<uint32_t>* options_;
};

class RecordingWriters : public QonBGIOWAccessAllNoExifDLL {
public:
  // Whatever the name, the result is a BMP writer, so the files written through this chooser
  // should end in ".bmp".
  QonBGIOW* FindByFileName(const char*) override { return new RecordingWriter(&options); }
  // The writer came from a plain new above, so it is deleted here and not handed to the base
  // chooser.
  int16_t ReleaseObject(QonBGIOW* object) override {
    delete object;
    return 0;
  }
  // Options of all writers made by this chooser add up, which is why the test below uses a new
  // chooser for each case.
  std::vector<uint32_t> options;
};

// A progress object that records its range and steps.
class StepRecorder : public QonBProgress {
public:
  int16_t SetRange(int32_t first, int32_t last) override {
    range = last - first;
    return 0;
  }
  int16_t Step(int32_t position) override {
    steps.push_back(position);
    return 0;
  }
  // Stays at -1 when no range is ever set, which no real image height can match.
  int32_t range = -1;
  std::vector<int32_t> steps;
};

class QonNImageFunctions : public ChainTest {
protected:
  void SetUp() override {
    ChainTest::SetUp();
    if (!HaveTools()) QON_SKIP_WITHOUT_TOOL("convert, cjpeg, djpeg or jpegtran", "imagemagick libjpeg-turbo-progs");
  }
};

TEST_F(QonNImageFunctions, SupportedExtensionsIgnoreCaseAndAreBuiltOnce) {
  const int32_t count = GetReaderCount(&readers_);
  EXPECT_EQ(count, readers_.GetClassCount());
  // Valid indexes run from 0 to count - 1; the first one beyond gives an empty string.
  EXPECT_EQ(GetReaderExtension(&readers_, count), "") << "past the last reader";
  // First uses from several threads at once build one list.
  std::vector<int32_t> results(8, -1);
  std::vector<std::thread> threads;
  // i is captured by value because the loop goes on changing it. Each thread writes its own
  // element, so no lock is needed, and even and odd threads ask in different case.
  for (size_t i = 0; i < results.size(); ++i)
    threads.emplace_back([&, i] { results[i] = IsSupportedExtension(i % 2 ? "jpg" : "JPG", &readers_); });
  // The results may be read only after all threads have been joined.
  for (std::thread& t : threads) t.join();
  for (int32_t r : results) EXPECT_EQ(r, 1);
  // The counter belongs to the process and not to the test, so the value must be 1 no matter who
  // asked first.
  EXPECT_EQ(GetExtensionListBuilds(), 1) << "one build for the whole process";
  struct Case {
    const char* extension;
    int32_t supported;
  };
  for (const Case& c : {Case{"jpg", 1}, Case{"JPG", 1}, Case{"Tif", 1}, Case{"bmp", 1}, Case{"xyz", 0},
                        Case{"", 0}}) {
    // With a null chooser the process-wide one answers.
    EXPECT_EQ(IsSupportedExtension(c.extension, nullptr), c.supported) << c.extension;
  }
  std::string ext;
  EXPECT_EQ(IsSupportedImageFile("/a/b.JPG", nullptr, &ext), 1);
  // The extension is returned as it is written in the path, with its case kept, although the match
  // ignores case.
  EXPECT_EQ(ext, "JPG");
  EXPECT_EQ(IsSupportedImageFile("/a/b.xyz", nullptr, &ext), 0);
  // The extension list is already built at this point, yet without a chooser the answer must be
  // no: the list alone does not make a format supported.
  QonNSetReaderChooser(nullptr);
  EXPECT_EQ(IsSupportedExtension("jpg", nullptr), 0) << "no chooser at all";
}

TEST_F(QonNImageFunctions, SizesWithAndWithoutAReader) {
  const std::string bmp = Make("a.BMP", "-size 33x21 xc:red BMP3:");
  const std::string tif = Make("b.tif", "-size 17x9 xc:blue");
  const std::string jpg = Make("c.jpg", "-size 40x30 xc:green");
  CountingReaders counting;
  // The starting values are impossible sizes, so a call that leaves them untouched is noticed.
  int32_t w = -1, h = -1;
  // No devices are passed for the BMP and the TIFF, since reading their headers does not need any.
  GetImageFileSize(bmp, &counting, nullptr, &w, &h);
  EXPECT_EQ(w, 33);
  EXPECT_EQ(h, 21);
  GetImageFileSize(tif, &counting, nullptr, &w, &h);
  EXPECT_EQ(w, 17);
  EXPECT_EQ(h, 9);
  EXPECT_EQ(counting.made, 0) << "BMP and TIFF sizes come from the headers";
  GetImageFileSize(jpg, &counting, &devices_, &w, &h);
  EXPECT_EQ(w, 40);
  EXPECT_EQ(h, 30);
  EXPECT_GT(counting.made, 0);
  EXPECT_EQ(QonNGetReaderChooser(), &counting) << "a given chooser replaces the process-wide one";
  // The process-wide pointer now refers to the local chooser. It is set back to the fixture's
  // chooser, which the calls below with a null chooser use and which outlives this test body.
  QonNSetReaderChooser(&readers_);
  GetImageFileSize(dir + "/missing.jpg", nullptr, nullptr, &w, &h);
  // A failed call sets both sizes to zero instead of leaving the 40 x 30 of the call before.
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);
  GetImageFileSize("", nullptr, nullptr, &w, &h);
  EXPECT_EQ(w, 0);
  // Here 1 means success and 0 failure, unlike the status codes, where 0 is success. A null output
  // pointer counts as failure even for a good file.
  EXPECT_EQ(ReadImageSize(jpg, &w, &h, nullptr, nullptr), 1);
  EXPECT_EQ(w, 40);
  EXPECT_EQ(h, 30);
  EXPECT_EQ(ReadImageSize(jpg, nullptr, &h, nullptr, nullptr), 0);
  EXPECT_EQ(ReadImageSize(dir + "/missing.jpg", &w, &h, nullptr, nullptr), 0);
}

TEST_F(QonNImageFunctions, LoadImageBandsReadsBandsOfATwentieth) {
  struct Case {
    int32_t height;
    // A band is height / 20 lines, but at least one, and each step reports the lines done so far.
    // Height 45 gives bands of 2 up to 44 and a last one of 1; height 7 gives 7 / 20 = 0, raised
    // to 1.
    std::vector<int32_t> steps;
  };
  for (const Case& c : {Case{7, {1, 2, 3, 4, 5, 6, 7}}, Case{45, {2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28,
                                                                 30, 32, 34, 36, 38, 40, 42, 44, 45}}}) {
    SCOPED_TRACE(c.height);
    // The fixed seed makes the random picture repeatable. At 23 pixels a 24-bit row is 69 bytes,
    // which BMP pads to 72, so an error in the row stride would show in the pixels.
    const std::string bmp = Make("l" + std::to_string(c.height) + ".bmp",
                                 "-seed 9 -size 23x" + std::to_string(c.height) +
                                     " plasma:fractal -depth 8 -type TrueColor BMP3:");
    QonZTccb* tccb = sec->CreateTccb(4, nullptr, 0, -1, 0, nullptr);
    StepRecorder progress;
    ASSERT_EQ(LoadImageBands(bmp, tccb, 0, nullptr, nullptr, -1, -1, 0, 0, &progress), 1);
    EXPECT_EQ(progress.range, c.height);
    EXPECT_EQ(progress.steps, c.steps);
    QonZRect r;
    tccb->GetRect(&r);
    // The load itself gives the empty image its rectangle. This must hold before the copy, as px
    // is sized for exactly 23 x height pixels.
    ASSERT_EQ(r, QonZRect(0, 0, 23, c.height));
    std::vector<uint32_t> px(size_t(23) * size_t(c.height));
    ASSERT_EQ(tccb->CopyRectPixels(r, r, px.data(), 23, c.height), 0);
    const std::vector<uint8_t> ref = thumb_test::MagickBgr(bmp, "");
    // The lowest byte of a pixel is blue, so channel ch sits at bit 8 * ch and lines up with the
    // blue-first reference. The top byte is not compared.
    for (size_t i = 0; i < px.size(); ++i)
      for (int ch = 0; ch < 3; ++ch) ASSERT_EQ((px[i] >> (8 * ch)) & 0xFF, ref[3 * i + size_t(ch)]) << i;
    sec->DeleteTccb(tccb);
  }
  EXPECT_EQ(LoadImageBands(dir + "/missing.bmp", nullptr, 0, nullptr, nullptr, -1, -1, 0, 0, nullptr), 0);
}

TEST_F(QonNImageFunctions, WriteTccbSetsTheOptionsOfItsFlags) {
  std::vector<uint32_t> px(31 * 17);
  // Spreads varied colours over the image. From i = 415 the product needs more than 24 bits, but
  // the OR keeps the top byte at 0xFF, so each pixel stays opaque.
  for (size_t i = 0; i < px.size(); ++i) px[i] = 0xFF000000u | uint32_t(i * 40503u);
  QonZTccb* tccb = sec->CreateTccb(4, nullptr, 0, -1, 0, nullptr);
  ASSERT_EQ(tccb->CopyBlocksFrom(QonZRect(0, 0, 31, 17), QonZRect(0, 0, 31, 17), px.data(), 31, 17), 0);
  struct Case {
    uint32_t flags;
    // Bit 0 of flags asks for the first option and bit 1 for the second, independently of each
    // other; the quality option is expected for each value of flags.
    bool flag0, flag1;
  };
  for (const Case& c : {Case{0, false, false}, Case{1, true, false}, Case{2, false, true}, Case{3, true, true}}) {
    SCOPED_TRACE(c.flags);
    RecordingWriters writers;
    const std::string out = dir + "/w" + std::to_string(c.flags) + ".bmp";
    ASSERT_EQ(WriteTccbToImageFile(out, tccb, &writers, &devices_, 80, c.flags), 0);
    // Only the presence of an option is checked, not its order, value or how often it was set.
    auto has = [&](uint32_t code) {
      return std::find(writers.options.begin(), writers.options.end(), code) != writers.options.end();
    };
    EXPECT_TRUE(has(kQonNWriteQualityOption));
    EXPECT_EQ(has(kQonNWriteFlag0Option), c.flag0);
    EXPECT_EQ(has(kQonNWriteFlag1Option), c.flag1);
    const std::vector<uint8_t> back = thumb_test::MagickBgr(out, "");
    // BMP stores the pixels without loss, so after this size check they must match exactly, with
    // no tolerance as for JPEG.
    ASSERT_EQ(back.size(), px.size() * 3);
    for (size_t i = 0; i < px.size(); ++i)
      for (int ch = 0; ch < 3; ++ch) ASSERT_EQ((px[i] >> (8 * ch)) & 0xFF, back[3 * i + size_t(ch)]) << i;
  }
  // A missing image or a missing writer chooser gives -1, while a successful write gives 0.
  EXPECT_EQ(WriteTccbToImageFile(dir + "/x.bmp", nullptr, nullptr, &devices_, 80, 0), -1);
  EXPECT_EQ(WriteTccbToImageFile(dir + "/x.bmp", tccb, nullptr, nullptr, 80, 0), -1) << "no writer chooser";
  sec->DeleteTccb(tccb);
}

}  // namespace
