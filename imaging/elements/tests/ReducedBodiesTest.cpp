// Reduced bodies of image elements: the halving pyramid and the single
// reduction against an independent python model of the point sampling and
// against ImageMagick's box filter, cache bodies stored in the image cache
// folder and read back from their files, and the layer image's preparation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "display/QonXBSImage.h"
#include "imaging/elements/DriveTable.h"
#include "imaging/elements/ImageCacheFolder.h"
#include "imaging/elements/QonFBSImage.h"
#include "imaging/elements/QonXImageBodyLink.h"
#include "imaging/elements/QonXImageElement.h"
#include "imaging/elements/ReducedBodies.h"
#include "imaging/elements/tests/ElementFileFixture.h"
#include "imaging/elements/tests/ElementsTestSupport.h"
#include "imaging/filters/ZoomedRendering.h"
#include "platform/MessageBox.h"
#include "platform/tests/RequiredTool.h"

namespace fs = std::filesystem;

namespace {

// One reduced picture in a form that can be compared: the body type, the rectangle it covers and
// its pixels as bytes in the order B, G, R, A. Both the element's bodies and the model's output
// are brought into it.
struct Level {
  int32_t type;
  QonZRect rect;
  std::vector<uint8_t> pixels;
};

class ReducedBodiesTest : public ElementFileTest {
protected:
  void SetUp() override {
    ElementFileTest::SetUp();
    cache = dir + "/cache/";
    // The folder exists from the start, but the cache stays off until a test calls CacheOn();
    // tests of plain bodies never turn it on.
    fs::create_directories(cache);
  }
  void TearDown() override {
    g_ImageCacheFolder.m_Enabled = false;
    g_ImageCacheFolder.m_Folder.clear();
    g_ImageCacheFolder.m_Total = 0;
    g_ImageCacheFolder.SetFreeSpaceProbe(nullptr);
    ElementFileTest::TearDown();
  }
  void CacheOn() {
    g_ImageCacheFolder.m_Folder = cache;
    g_ImageCacheFolder.m_Enabled = true;
    // Reports 2^40 free bytes whatever the disk has, so that storing does not depend on the
    // machine the test runs on.
    g_ImageCacheFolder.SetFreeSpaceProbe([](const char*, uint64_t* b) { return *b = uint64_t(1) << 40, true; });
  }
  // An application element whose main body links a w x h ".qif" picture.
  std::unique_ptr<QonXImageElement> Linked(int32_t w, int32_t h, const std::string& name = "big.qif") {
    // The picture is written anew on each call. A test that needs two elements with separate files
    // has to pass a second name, or the later call overwrites the earlier element's picture.
    WriteQif(P(name), w, h);
    return LinkedTo(P(name));
  }
  std::unique_ptr<QonXImageElement> LinkedTo(const std::string& path) {
    auto e = std::make_unique<QonXImageElement>();
    auto* b = dynamic_cast<QonFImageBodyLink*>(e->CreateBody(QonFImageBody::kBodyLink));
    QonFImageLinkDescriptor d;
    d.SetPath(path.c_str(), false);
    EXPECT_EQ(b->SetLink(&d, true, true), 0);
    // The flag is set before the insertion, and this body becomes the element's first. Reduced()
    // relies on that place when it starts counting at 1.
    b->m_MainFlag = 1;
    EXPECT_EQ(e->InsertBody(b, -1), 0);
    return e;
  }
  // Every body after the first: its type, rectangle and pixels.
  std::vector<Level> Reduced(QonFImageElement* e) {
    std::vector<Level> out;
    for (int32_t i = 1; i < e->GetBodyCount(); ++i) {
      QonFImageBody* b = e->GetBodyAt(i);
      QonZTccb* t = b->MakeUpTccb(false, false, 0, true, nullptr);
      // The rectangle starts out empty and the pixel list has no bytes. A body that yields no
      // image stays like that in the list, so the comparison with the model fails instead of the
      // level being passed over.
      Level l{b->GetBodyType(), QonZRect(0, 0, 0, 0), {}};
      if (t) l.pixels = All(t, &l.rect);
      Drop(t);
      out.push_back(l);
    }
    return out;
  }
  struct Job {
    int32_t w, h;
    std::vector<int32_t> sizes;
  };
  // The python model's levels of the pattern pictures, one list per job.
  std::vector<std::vector<Level>> Model(const std::vector<Job>& jobs) {
    // Runs the script once for all jobs. The arguments are the folder for its pixel files and
    // then, for each job, width, height and sizes, with "/" between jobs: 300 200 160 / 90 300
    // 160.
    std::vector<std::string> args = {QON_TEST_PYTHON,
                                     std::string(QON_IMAGING_SOURCE_DIR) + "/elements/tests/reduced_model.py", dir};
    for (const Job& j : jobs) {
      // Three arguments are there before the first job, so the separator is added from the second
      // job on.
      if (args.size() > 3) args.push_back("/");
      args.push_back(std::to_string(j.w));
      args.push_back(std::to_string(j.h));
      for (int32_t s : j.sizes) args.push_back(std::to_string(s));
    }
    std::vector<uint8_t> text;
    EXPECT_TRUE(RunToolOutput(args, &text));
    // Sized by the jobs beforehand, so that a job without levels, for which the script prints
    // nothing, still has its empty list at its own index.
    std::vector<std::vector<Level>> out(jobs.size());
    std::istringstream in(std::string(text.begin(), text.end()));
    Level l{QonFImageBody::kBodyPlain, QonZRect(0, 0, 0, 0), {}};
    size_t job = 0;
    // Each printed line holds a job number and a rectangle. The loop ends at the end of the text,
    // or at a job number outside the list, before that number can be used as an index.
    while (in >> job >> l.rect.left >> l.rect.top >> l.rect.right >> l.rect.bottom && job < out.size()) {
      // The file's second number is the count of levels this job already has, so the lines of a
      // job must come in level order: the first two of job 0 are level0_0.bin and level0_1.bin.
      const std::string file = "/level" + std::to_string(job) + "_" + std::to_string(out[job].size()) + ".bin";
      l.pixels = elementstest::FileBytes(dir + file);
      out[job].push_back(l);
    }
    return out;
  }
  std::string cache;
};

std::string Text(const QonZRect& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom);
}

void ExpectSameLevels(const std::vector<Level>& ours, const std::vector<Level>& model) {
  // An ASSERT, since the loop indexes both lists with the length of ours.
  ASSERT_EQ(ours.size(), model.size());
  for (size_t i = 0; i < ours.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(ours[i].type, model[i].type);
    EXPECT_EQ(Text(ours[i].rect), Text(model[i].rect));
    // Compared inside EXPECT_TRUE so that a difference is reported as one failed line rather than
    // with a print-out of pixel bytes.
    EXPECT_TRUE(ours[i].pixels == model[i].pixels);
  }
}

}  // namespace

TEST_F(ReducedBodiesTest, HalvingMakesEachLevelFromThePreviousOneAndASecondCallAddsNothing) {
  auto e = Linked(3000, 40);
  // The sides go 3000, 1500, 750, 375, 187, and the next half, 93, is below the target of 160.
  // With the flag for halving on, the loop therefore adds four bodies.
  ASSERT_EQ(MakeReducedBodies(QonFImageBody::kBodyPlain, e.get(), 160, true, 64, 64), 0);
  const std::vector<Level> levels = Reduced(e.get());
  ExpectSameLevels(levels, Model({{3000, 40, {1500, 750, 375, 187}}})[0]);
  // Each picture is centred on (s / 2, s / 2): 93 ends the loop below 160.
  ASSERT_EQ(levels.size(), 4u);
  // Halving 3000 x 40 gives 1500 x 20. The picture is placed about (750, 750), so its lines run
  // from 740 to 760 instead of starting at 0.
  EXPECT_EQ(Text(levels[0].rect), "0,740,1500,760");
  EXPECT_EQ(Text(levels[3].rect), "0,93,187,95") << "not 92: its row would sample row 184";

  ASSERT_EQ(MakeReducedBodies(QonFImageBody::kBodyPlain, e.get(), 160, true, 64, 64), 0);
  // The main body and the four levels; the sizes already present are recognized and not built
  // twice.
  EXPECT_EQ(e->GetBodyCount(), 5);
  // The single reduction is covered by the pyramid's 187 (in 160..2999).
  ASSERT_EQ(MakeReducedBodies(QonFImageBody::kBodyPlain, e.get(), 160, false, 64, 64), 0);
  EXPECT_EQ(e->GetBodyCount(), 5);
}

TEST_F(ReducedBodiesTest, ASingleReductionOrNoneWhenThePictureIsNotLarger) {
  const struct {
    int32_t w, h, target;
    std::vector<int32_t> sizes;
  } rows[] = {
      {300, 200, 160, {160}},  // the longer side is fitted to the target
      {90, 300, 160, {160}},   // so is a tall one's
      {160, 100, 160, {}},     // not larger than the target
      {120, 80, 160, {}},
  };
  // All rows go to the model in one run, and the job number keeps them apart, so model[i] belongs
  // to rows[i].
  std::vector<Job> jobs;
  for (const auto& r : rows) jobs.push_back({r.w, r.h, r.sizes});
  const std::vector<std::vector<Level>> model = Model(jobs);
  for (size_t i = 0; i < std::size(rows); ++i) {
    const auto& r = rows[i];
    SCOPED_TRACE(std::to_string(r.w) + "x" + std::to_string(r.h));
    auto e = Linked(r.w, r.h);
    EXPECT_EQ(MakeReducedBodies(QonFImageBody::kBodyPlain, e.get(), r.target, false, 64, 64), 0);
    ExpectSameLevels(Reduced(e.get()), model[i]);
    EXPECT_EQ(MakeReducedBodies(QonFImageBody::kBodyPlain, e.get(), r.target, false, 64, 64), 0);
    // The main body plus one for each expected size, so a picture that is not larger than the
    // target must still have just its main body.
    EXPECT_EQ(e->GetBodyCount(), 1 + static_cast<int32_t>(r.sizes.size())) << "a second call adds nothing";
  }
}

TEST_F(ReducedBodiesTest, EachInterpolatedLevelIsTheZoomedRenderingOfThePreviousOne) {
  auto e = Linked(3000, 40);
  // The last argument is 128 here and in the ImageMagick test, where interpolated pictures are
  // expected; the tests against the point-sampling model pass 64. The next half after 375 would be
  // 187, below the target of 300.
  ASSERT_EQ(MakeReducedBodies(QonFImageBody::kBodyPlain, e.get(), 300, true, 128, 128), 0);
  const std::vector<Level> levels = Reduced(e.get());
  ASSERT_EQ(levels.size(), 3u);  // 1500, 750, 375
  // The chain starts from the pattern in memory and continues with the test's own renderings. The
  // element's levels are only compared, never used as a source, so a wrong level cannot vouch for
  // the next one.
  QonZTccb* previous = Pattern(3000, 40);
  int32_t s = 1500;
  for (const Level& level : levels) {
    SCOPED_TRACE(s);
    QonZRect r;
    previous->GetRect(&r);
    // The smaller factor fits the longer side. For the first level these are 1500 / 3000 = 0.5 and
    // 1500 / 40 = 37.5, so 0.5 is taken.
    const double k = std::min(double(s) / r.Width(), double(s) / r.Height());
    // The offset carries the middle of the source rectangle to (s / 2, s / 2). For the first level
    // it is 750 - 0.5 * 3000 / 2 = 0 across and 750 - 0.5 * 40 / 2 = 740 down.
    const QonZScaleOffset place(k, QonZVector2(s / 2.0 - k * (r.left + r.right) / 2.0,
                                               s / 2.0 - k * (r.top + r.bottom) / 2.0));
    // The level's rectangle lies within the mapped source rectangle; the
    // rendering into it is the level.
    const QonZRect mapped = place.TransformRect(r);
    EXPECT_TRUE(level.rect.left >= mapped.left && level.rect.top >= mapped.top && level.rect.right <= mapped.right &&
                level.rect.bottom <= mapped.bottom && level.rect.Width() == s)
        << Text(level.rect) << " in " << Text(mapped);
    QonZTccb* expected = New();
    ASSERT_EQ(RenderTccbZoomed(previous, expected, level.rect, &place, 0, 2, nullptr), 0);
    QonZRect er;
    // All() fills er here, so this has to come before the rectangles are compared.
    EXPECT_TRUE(All(expected, &er) == level.pixels);
    EXPECT_EQ(Text(er), Text(level.rect));

    Drop(previous);
    // The rendering just checked is the source of the next level. The old source is dropped at
    // each step and the last one after the loop.
    previous = expected;
    s /= 2;
  }
  Drop(previous);
}

// ImageMagick's box filter halves exactly. The interpolated zoom honours the
// placement's origin only across lines (its horizontal kernels start at the
// fetched margin), so the picture varies down its lines alone and its two
// edge columns, which meet the margin, are left out.
TEST_F(ReducedBodiesTest, AnInterpolatedHalfIsImageMagicksBoxFilter) {
  if (!HaveConvert()) QON_SKIP_WITHOUT_TOOL("convert", "imagemagick");
  const int32_t w = 40, h = 3000;
  std::vector<uint32_t> px(size_t(w) * h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) px[size_t(y) * w + x] = Px(0, y);
  QonZTccb* t = New();
  ASSERT_EQ(t->CopyBlocksFrom(QonZRect(0, 0, w, h), QonZRect(0, 0, w, h), px.data(), w, h), 0);
  ASSERT_EQ(SaveTccbImageFile(t, P("tall.qif").c_str(), nullptr, 1, nullptr), 0);
  Drop(t);
  auto e = LinkedTo(P("tall.qif"));
  // The target is exactly half the height and halving is off, so one body of 20 x 1500 is made.
  ASSERT_EQ(MakeReducedBodies(QonFImageBody::kBodyPlain, e.get(), 1500, false, 64, 128), 0);
  const std::vector<Level> levels = Reduced(e.get());
  ASSERT_EQ(levels.size(), 1u);
  // Upright this time: the 20 columns are centred on 1500 / 2 = 750, while the lines fill 0 to
  // 1500.
  EXPECT_EQ(Text(levels[0].rect), "740,0,760,1500");

  const std::string pam = P("tall.pam"), raw = P("half.rgba");
  {
    // The stream lives in a block of its own, so the file is flushed and closed before convert
    // reads it.
    std::ofstream f(pam, std::ios::binary);
    f << "P7\nWIDTH " << w << "\nHEIGHT " << h << "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
    for (uint32_t p : px) {
      // A pixel word holds alpha in its top byte, then red, green and blue, whereas the file wants
      // R, G, B, A: 0x80102030 is written as 10 20 30 80.
      const char rgba[4] = {char(p >> 16), char(p >> 8), char(p), char(p >> 24)};
      f.write(rgba, 4);
    }
  }
  // The exclamation mark makes ImageMagick take the size as given, without fitting it to the
  // aspect ratio. From 40 x 3000 to 20 x 1500, each result pixel covers a block of 2 x 2.
  ASSERT_TRUE(RunToolOutput({"convert", pam, "-filter", "box", "-resize", "20x1500!", "rgba:" + raw}));
  const std::vector<uint8_t> im = elementstest::FileBytes(raw);
  // 20 * 1500 * 4 = 120000 bytes on both sides; the loop below reads our pixels with indexes taken
  // from the other list.
  ASSERT_EQ(im.size(), levels[0].pixels.size());
  int worst = 0;
  size_t at = 0;
  for (size_t i = 0; i < im.size(); i += 4) {
    const size_t x = (i / 4) % 20;
    if (x == 0 || x == 19) continue;
    for (int c = 0; c < 4; ++c) {
      // For c = 0, 1, 2 the offset into our bytes is 2, 1, 0, which swaps red and blue; alpha is
      // the fourth byte in both.
      const int ours = levels[0].pixels[i + (c == 3 ? 3 : 2 - c)];  // B G R A against R G B A
      const int d = std::abs(ours - int(im[i + c]));
      if (d > worst) worst = d, at = i / 4;
    }
  }
  // One step of difference in a channel is allowed for rounding. The worst pixel is remembered, so
  // a failure names its column and line.
  EXPECT_LE(worst, 1) << "pixel " << at % 20 << "," << at / 20;
}

TEST_F(ReducedBodiesTest, CacheBodiesAreStoredFilesThatReadBack) {
  // With the cache off nothing is built: a picture whose pixels cannot be
  // read (its header can) answers 2 all the same.
  WriteQif(P("cut.qif"), 3000, 40);
  // Half the file is cut away, and the header check below makes sure that the size can still be
  // read.
  fs::resize_file(P("cut.qif"), fs::file_size(P("cut.qif")) / 2);
  for (const char* name : {"cut.qif", "whole.qif"}) {
    SCOPED_TRACE(name);
    if (std::string(name) == "whole.qif") WriteQif(P(name), 3000, 40);
    QonZRect header;
    ASSERT_EQ(GetImageFileRect(&header, P(name).c_str()), 0);
    // The intact picture gives the same answer as the cut one, so the 2 comes from the cache being
    // off and not from the state of the file.
    auto off = LinkedTo(P(name));
    EXPECT_EQ(MakeReducedBodies(QonFImageBody::kBodyCache, off.get(), 160, true, 64, 64), 2) << "cache off";
    EXPECT_EQ(off->GetBodyCount(), 1);
  }
  EXPECT_TRUE(fs::is_empty(cache));

  CacheOn();
  auto e = Linked(3000, 40);
  ASSERT_EQ(MakeReducedBodies(QonFImageBody::kBodyCache, e.get(), 160, true, 64, 64), 0);
  // The same pictures as plain bodies.
  auto plain = Linked(3000, 40, "same.qif");
  ASSERT_EQ(MakeReducedBodies(QonFImageBody::kBodyPlain, plain.get(), 160, true, 64, 64), 0);
  std::vector<Level> same = Reduced(plain.get());
  // The two lists should differ in nothing but the body type, which is set to the cache type here
  // so that the common comparison can be used.
  for (Level& m : same) m.type = QonFImageBody::kBodyCache;
  ExpectSameLevels(Reduced(e.get()), same);
  // Two empty lists would also compare equal; this makes sure there were levels to compare.
  EXPECT_EQ(same.size(), 4u);

  // The names: the main file's key, class "w" (64), quality 90, the size.
  const std::string source = P("big.qif");
  std::string prefix;
  ASSERT_EQ(MakeCacheImageName(&prefix, source.c_str(), 0, nullptr, 0, false), 0);
  std::vector<std::string> names;
  for (int32_t i = 1; i < e->GetBodyCount(); ++i) {
    auto* b = dynamic_cast<QonFImageBodyLink*>(e->GetBodyAt(i));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->m_KindCode, 64);
    EXPECT_EQ(b->m_QualityCode, 64);
    EXPECT_FALSE(b->IsDirty());
    // Taken in the order of the bodies, from 1500 down to 187, so the comparison with the expected
    // names checks the order too.
    names.push_back(fs::path(b->GetLink().GetPath(0)).filename().string());
  }
  // After the prefix come the class letter, the quality as two hex digits (5A is 90) and the
  // picture's size. The last one is 187 x 2, since 5 lines halved leave 2.
  const std::vector<std::string> expected = {prefix + "w5A_1500x20.qif", prefix + "w5A_750x10.qif",
                                             prefix + "w5A_375x5.qif", prefix + "w5A_187x2.qif"};
  EXPECT_EQ(names, expected);
  std::vector<std::string> files;
  for (const auto& f : fs::directory_iterator(cache)) files.push_back(f.path().filename().string());
  // A directory is listed in no fixed order, so both lists are sorted. Their equality also shows
  // that no other file was left in the folder.
  std::sort(files.begin(), files.end());
  std::vector<std::string> sorted = expected;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(files, sorted);
  // The cache's own search finds them again.
  const int64_t seconds = -1;
  auto found = SearchCacheImages(source.c_str(), 0, 0, &seconds, 0);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->size(), 4u);

  EXPECT_EQ(MakeReducedBodies(QonFImageBody::kBodyCache, e.get(), 160, true, 64, 64), 0);
  EXPECT_EQ(e->GetBodyCount(), 5) << "a second call adds nothing";

  // Class 128 stores in storage mode 1: a body over the file alone reads the
  // same pixels; a truncated file gives no picture and no crash.
  auto hi = Linked(400, 30, "hi.qif");
  ASSERT_EQ(MakeReducedBodies(QonFImageBody::kBodyCache, hi.get(), 200, false, 128, 128), 0);
  ASSERT_EQ(hi->GetBodyCount(), 2);
  // The pixels are taken while the stored file is still whole; the loop cuts that file in its
  // second round.
  const Level inMemory = Reduced(hi.get())[0];
  const std::string stored = dynamic_cast<QonFImageBodyLink*>(hi->GetBodyAt(1))->GetLink().GetPath(0);
  // The literal is split because a hex escape takes every hex digit that follows it; written in
  // one piece, the 65 would become part of the escape.
  EXPECT_NE(stored.find("\xB7" "65_200x15.qif"), std::string::npos) << stored;
  for (bool truncate : {false, true}) {
    SCOPED_TRACE(truncate);
    if (truncate) fs::resize_file(stored, fs::file_size(stored) / 2);
    // A new body that has only the path, so its pixels can come from nowhere but the file.
    QonXImageBodyCache fresh;
    QonFImageLinkDescriptor d;
    d.SetPath(stored.c_str(), false);
    fresh.SetLink(&d, true, false);
    QonZTccb* t = fresh.MakeUpTccb(false, false, 0, false, nullptr);
    if (truncate) {
      EXPECT_EQ(t, nullptr);
    } else {
      ASSERT_NE(t, nullptr);
      QonZRect r;
      EXPECT_TRUE(All(t, &r) == inMemory.pixels);
      EXPECT_EQ(r.Width(), 200);
    }
    Drop(t);
  }
}

TEST_F(ReducedBodiesTest, StoreNeedsASourceKey) {
  CacheOn();
  QonZTccb* image = Pattern(20, 10);
  QonXImageElement e;
  QonFImageBody plain;
  // A plain body has no file from which a key could be made. A link body without a path gets an
  // answer of its own, and with neither an image nor a file to store the answer is kFailure.
  EXPECT_EQ(StoreReducedBody(&e, &plain, image, 64, 64, nullptr), kReducedNoKey);
  QonXImageBodyLink pathless;
  EXPECT_EQ(StoreReducedBody(&e, &pathless, image, 64, 64, nullptr), kReducedNoPath);
  EXPECT_EQ(StoreReducedBody(&e, &plain, nullptr, 64, 64, nullptr), QonFImageTypes::kFailure);
  // A file that is no picture stops before the store.
  auto linked = Linked(40, 20);
  // The temporary stream is closed at the end of this statement, so the text is on disk before the
  // next call opens the file.
  std::ofstream(P("junk.qif")) << "not a picture";
  EXPECT_NE(StoreReducedBody(linked.get(), linked->GetMainBody(), nullptr, 64, 64, P("junk.qif").c_str()), 0);
  EXPECT_EQ(linked->GetBodyCount(), 1);
  // A copy of a picture file: its size is in the name, the body over the copy.
  ASSERT_EQ(StoreReducedBody(linked.get(), linked->GetMainBody(), nullptr, 16, 16, P("big.qif").c_str()), 0);
  ASSERT_EQ(linked->GetBodyCount(), 2);
  const std::string copy = dynamic_cast<QonFImageBodyLink*>(linked->GetBodyAt(1))->GetLink().GetPath(0);
  EXPECT_NE(copy.find("G3C_40x20.qif"), std::string::npos) << copy;
  EXPECT_EQ(fs::file_size(copy), fs::file_size(P("big.qif")));
  // Same source, class, quality and size give the same name again, and the file already there must
  // stay as it is.
  EXPECT_EQ(StoreReducedBody(linked.get(), linked->GetMainBody(), nullptr, 16, 16, P("big.qif").c_str()), 7)
      << "no overwrite";
  Drop(image);
}

TEST_F(ReducedBodiesTest, FujiColorLowResolutionCopies) {
  const struct {
    const char* path;
    const char* low;
  } rows[] = {
      {"E:/PICS/FH000123.JPG", "E:/PICS/low_res/FL000123.JPG"},
      {"E:/pics/fh7.jpg", "E:/pics/low_res/fL7.jpg"},
      {"FH1.JPG", "low_res/FL1.JPG"},
      {"E:/FH/IMG1.JPG", nullptr},
      {"E:/PICS/F", nullptr},
  };
  for (const auto& r : rows) {
    std::string low;
    EXPECT_EQ(FujiColorLowResPath(&low, r.path), r.low != nullptr) << r.path;
    if (r.low) {
      EXPECT_EQ(low, r.low);
    }
  }
}

namespace {

// Drive E: is a CD-ROM drive; no disc is ever in it.
int32_t CdDriveE(const char* root) { return root[0] == 'E' ? DriveTable::kCdRom : 0; }

class NoDisc : public DiscIdentifier {
public:
  int16_t Open(const char*) override { return -1; }
  int32_t GetKind() override { return 3; }
  // The same digits as in the disc path used below, so the missing disc shows through Open's -1
  // and not through a different identifier.
  std::string GetId(int32_t) override { return "123456789012"; }
};

// The handler is a plain function without a pointer to any state, so the texts it receives are
// collected in a global.
std::vector<std::string> g_prompts;
int32_t CancelPrompt(const plat::MessageBoxRequest& r) {
  g_prompts.push_back(r.text);
  return plat::kAnswerCancel;
}

}  // namespace

// Without the disc in a drive, the copy of the picture itself asks for it
// only while the 512-768 copy is missing too.
TEST_F(ReducedBodiesTest, AFujiColorPictureAsksForItsDiscOnlyWithoutItsLowResolutionCopy) {
  CacheOn();
  // Registered by address although it lives on this test's stack, which is why the identifier, the
  // probe and the handler are reset at the end.
  NoDisc noDisc;
  g_DriveTable.SetProbe(&CdDriveE);
  g_DriveTable.SetDiscIdentifier(&noDisc);
  plat::SetMessageBoxRequestHandler(&CancelPrompt);
  const std::string disc = "FCD123456789012:/PICS/FH000123.JPG";
  std::vector<size_t> prompts;
  for (bool withLowCopy : {false, true}) {
    SCOPED_TRACE(withLowCopy);
    QonXImageElement e;
    auto* main = dynamic_cast<QonFImageBodyLink*>(e.CreateBody(QonFImageBody::kBodyLink));
    QonFImageLinkDescriptor d;
    d.SetPath(disc.c_str(), false);
    main->SetLink(&d, false, false);
    // The picture cannot be opened to learn its size, so the rectangle is set by hand.
    const QonZRect full(0, 0, 3072, 2048);
    main->SetImageRect(&full);
    main->m_MainFlag = 1;
    ASSERT_EQ(e.InsertBody(main, -1), 0);
    ASSERT_TRUE(main->IsOnFujiColorCD());
    if (withLowCopy) {
      QonFImageBody* low = e.CreateBody(QonFImageBody::kBodyCache);
      // The longer side is 768, which is within the 512-768 range of the low resolution copy; the
      // pixels are attached, so no file is needed for them.
      QonZTccb* t = Pattern(768, 4);
      ASSERT_EQ(low->AttachTccb(t), 0);
      Drop(t);
      ASSERT_EQ(e.InsertBody(low, -1), 0);
    }
    g_prompts.clear();
    EXPECT_NE(MakeReducedBodies(QonFImageBody::kBodyCache, &e, 160, true, 64, 64), 0) << "the disc is not in";
    prompts.push_back(g_prompts.size());
    if (!withLowCopy) {
      ASSERT_FALSE(g_prompts.empty());
      EXPECT_EQ(g_prompts.back(), MakeInsertDiscMessage(disc.c_str()));
    }
  }
  // The two rounds are compared with each other instead of with fixed numbers, because other
  // prompts may come in both; having the low copy must save exactly one.
  EXPECT_EQ(prompts[0], prompts[1] + 1);
  plat::SetMessageBoxRequestHandler(nullptr);
  g_DriveTable.SetDiscIdentifier(nullptr);
  g_DriveTable.SetProbe(nullptr);
}

TEST_F(ReducedBodiesTest, TheLayerImagesPreparationAddsThem) {
  ::QonXBSImage<QonFBSImage> x;
  x.SetSmallImageSize(160, 1, 0);
  auto plain = Linked(3000, 40);
  // The raw pointer is passed to the layer image and is not deleted here; the test goes on using
  // it to look at the bodies.
  QonXImageElement* element = plain.release();
  // With the cache off this succeeds without adding a body. The four plain ones come from the
  // separate call below.
  ASSERT_EQ(x.SetImageElement(element, 1), 0);  // kind 4, the cache off
  EXPECT_EQ(element->GetBodyCount(), 1);
  EXPECT_EQ(x.MakeUpAllSmallImages(), 0);  // kind 0
  ASSERT_EQ(element->GetBodyCount(), 5);
  for (int32_t i = 1; i < 5; ++i) EXPECT_EQ(element->GetBodyAt(i)->GetBodyType(), QonFImageBody::kBodyPlain);

  CacheOn();
  ::QonXBSImage<QonFBSImage> y;
  y.SetSmallImageSize(160, 0, 0);  // no halving: one body
  QonXImageElement* cached = Linked(3000, 40, "other.qif").release();
  ASSERT_EQ(y.SetImageElement(cached, 1), 0);
  // With the cache on, setting the element is enough: the reduced body is there without a call of
  // MakeUpAllSmallImages().
  ASSERT_EQ(cached->GetBodyCount(), 2);
  EXPECT_EQ(cached->GetBodyAt(1)->GetBodyType(), QonFImageBody::kBodyCache);
  QonZRect r;
  ASSERT_EQ(cached->GetBodyAt(1)->GetImageRect(&r, false, 0), 0);
  EXPECT_EQ(r.Width(), 160);
}
