// Node base: reductions, placement, pixel clearing, progress, Exif and
// image-information companions, and ReadRect into a tile image.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "EngineTestSupport.h"
#include "QonBasicLibs/core/QonZProgress.h"
#include "QonBasicLibs/metadata/QonZTiffExif.h"
#include "QonBasicLibs/tiles/QonZTccb.h"
#include "QonE/server/QonEEngineObjects.h"
#include "QonE/server/QonEImageInfo.h"

namespace {

using qontest::PatternSource;

// A source that offers reductions, next to the plain PatternSource, which accepts no reduction of
// 2. The list is static because callers get a bare pointer to it, and its closing 0 is an end
// mark, not a factor.
class ReducingSource : public PatternSource {
public:
  ReducingSource() : PatternSource(4000, 3000, 32) {}
  const int32_t* GetReductionList() override {
    static const int32_t kList[] = {1, 2, 4, 8, 0};
    return kList;
  }
};

class QonEImageServerTest : public qontest::EngineTest {};

TEST_F(QonEImageServerTest, ChooseReductionKeepsTheMinimum) {
  ReducingSource r;
  PatternSource plain(4000, 3000, 32);
  struct Case {
    QonEImageServer* node;
    // The choice is the largest factor that keeps the size at or above the minimum. For 4000 and
    // 1000 that is 4, since 8 would give 500. A minimum of 5000 can't be met, so it stays at 1.
    int32_t size, minimum, want;
  } cases[] = {{&r, 4000, 1000, 4}, {&r, 4000, 5000, 1}, {&r, 4000, 500, 8}, {&r, 4000, 4000, 1},
               {&plain, 4000, 1, 1}};
  for (const Case& c : cases) EXPECT_EQ(c.node->ChooseReduction(c.size, c.minimum), c.want) << c.minimum;
  // The 4000 side decides: 4000 / 4 is 1000, whereas the 3000 side would already fall to 750 and
  // allow only 2.
  EXPECT_EQ(r.ChooseReductionForMinSize(1000), 4);
  EXPECT_EQ(r.GetReductionForSize(4000), 1);  // no target size
  r.SetTargetSize(900);
  // With a target of 900, factor 4 leaves 1000 and is accepted, while 8 would leave 500.
  EXPECT_EQ(r.GetReductionForSize(4000), 4);

  EXPECT_EQ(r.SetReduction(4), 0);
  // 3 is not in the list. The refusal must leave the earlier reduction of 4 in force.
  EXPECT_EQ(r.SetReduction(3), QonEImageServer::kFail);
  EXPECT_EQ(r.GetReduction(), 4);
  EXPECT_EQ(plain.SetReduction(2), QonEImageServer::kFail);
}

TEST_F(QonEImageServerTest, PlacementFollowsTheReductionUntilSet) {
  ReducingSource r;
  r.SetReduction(4);
  QonZScaleOffset p;
  ASSERT_EQ(r.GetInfo(&p), 0);
  EXPECT_EQ(p.GetScale(), 4.0);
  EXPECT_EQ(p.GetIntOffset(), QonZPoint(0, 0));
  r.SetInfo(QonZScaleOffset(0.5, QonZPoint(10, 20)));
  // Once a placement has been set, a new reduction no longer changes it: the scale stays 0.5 and
  // does not become 8.
  r.SetReduction(8);
  ASSERT_EQ(r.GetInfo(&p), 0);
  EXPECT_EQ(p.GetScale(), 0.5);
  EXPECT_EQ(p.GetIntOffset(), QonZPoint(10, 20));
}

TEST_F(QonEImageServerTest, ClearPixelsZeroesEveryKnownFormat) {
  PatternSource s(1, 1, 32);
  struct Case {
    // The size can't be computed as format / 8: 304 takes 6 bytes, just like 48.
    int32_t format, size;
  } cases[] = {{17, 2}, {24, 3}, {32, 4}, {48, 6}, {304, 6}, {64, 8}};
  for (const Case& c : cases) {
    // Three pixels and one guard byte, which must still be 0xEE afterwards.
    std::vector<uint8_t> px(c.size * 3 + 1, 0xEE);
    EXPECT_EQ(s.ClearPixels(px.data(), c.format, 3), 0) << c.format;
    EXPECT_EQ(std::vector<uint8_t>(px.begin(), px.end() - 1), std::vector<uint8_t>(c.size * 3, 0)) << c.format;
    EXPECT_EQ(px.back(), 0xEE) << c.format;
  }
  uint8_t px[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(s.ClearPixels(px, 99, 1), QonEImageServer::kFail);
  // A count of 0 succeeds without writing. The check of px[0] covers this call and the refused
  // format before it.
  EXPECT_EQ(s.ClearPixels(px, 24, 0), 0);
  EXPECT_EQ(px[0], 1);
}

// Raises the cancel flag from inside the callback once position has reached 3. StepProgress has to
// look at the flag after the callback, because step 3 itself must already report the cancellation.
class CancelAt : public QonZProgress {
public:
  void OnProgress(int32_t) override {
    if (position >= 3) cancelled = 1;
  }
};

TEST_F(QonEImageServerTest, StepProgressReportsCancellation) {
  PatternSource s(10, 10, 32);
  CancelAt progress;
  ASSERT_EQ(s.SetProgress(&progress, 10), 0);
  EXPECT_EQ(progress.started, 1);
  EXPECT_EQ(s.StepProgress(1), 0);
  EXPECT_EQ(s.StepProgress(2), 0);
  EXPECT_EQ(s.StepProgress(3), QonEImageServer::kCancelled);
  EXPECT_EQ(s.EndProgress(), 0);
  // Ending the progress brings it to 100 percent even though the run was cancelled.
  EXPECT_EQ(progress.percent, 100);
  // The observer would cancel any position from 3 up, so success at 4 shows that it is no longer
  // asked.
  EXPECT_EQ(s.StepProgress(4), 0);  // detached
}

TEST_F(QonEImageServerTest, CompanionsCloneThePrototypes) {
  {
    // No prototype is installed yet, so there is nothing to clone. This holds only if earlier
    // tests have cleared theirs.
    PatternSource bare(1, 1, 32);
    EXPECT_EQ(bare.GetImageInfo(), nullptr);
    EXPECT_EQ(bare.GetTiffExif(), nullptr);
    EXPECT_EQ(bare.SetTiffExif(nullptr), QonEImageServer::kFail);
  }
  auto* info = new QonEImageInfo();
  // A value that marks the prototype, so the node's record can be recognised as a clone of it
  // although it is a different object.
  info->SetColorSpace(1);
  SetImageInfoPrototype(info);
  SetTiffExifPrototype(new QonZTiffExif());
  {
    PatternSource s(1, 1, 32);
    ASSERT_NE(s.GetImageInfo(), nullptr);
    EXPECT_NE(s.GetImageInfo(), info);
    EXPECT_EQ(s.GetImageInfo()->GetColorSpace(), 1);
    QonZTiffExif* own = s.GetTiffExif();
    ASSERT_NE(own, nullptr);
    // Handing a node its own record must keep that record. Deleting the old one before copying
    // would read freed memory.
    EXPECT_EQ(s.SetTiffExif(own), 0);
    EXPECT_EQ(s.GetTiffExif(), own);
    QonZTiffExif other;
    ASSERT_EQ(other.InsertIfd(QonZTiffExifIFD(), -1), 0);
    ASSERT_EQ(other.SetMake("M", 0), 0);
    // A record from elsewhere is copied, not adopted: other lives on the stack and has to stay
    // independent of the node.
    EXPECT_EQ(s.SetTiffExif(&other), 0);
    ASSERT_NE(s.GetTiffExif(), &other);
    QonZStringEx2 make;
    EXPECT_EQ(s.GetTiffExif()->GetMakeText(&make, 0), 0);
    EXPECT_EQ(make, "M");

    s.GetImageInfo()->SetOrientation(6);
    EXPECT_EQ(s.SetImageInfo(nullptr), 0);  // back to the defaults
    EXPECT_EQ(s.GetImageInfo()->GetOrientation(), 1);
    QonEImageInfo given;
    given.SetOutputOption(7);
    EXPECT_EQ(s.SetImageInfo(&given), 0);
    EXPECT_EQ(s.GetImageInfo()->GetOutputOption(), 7);
    // The same self-assignment for the image information, where the output option 7 must survive.
    EXPECT_EQ(s.SetImageInfo(s.GetImageInfo()), 0);
    EXPECT_EQ(s.GetImageInfo()->GetOutputOption(), 7);

    QonZObjRef diag;
    EXPECT_EQ(s.GetDiagnosticImage(&diag), QonEImageServer::kFail);
  }
  // Cleared only after the node's scope has ended, so the following tests start without
  // prototypes.
  SetImageInfoPrototype(nullptr);
  SetTiffExifPrototype(nullptr);
}

TEST_F(QonEImageServerTest, ReadRectWidens48BitLinesWithTheOpaqueAlpha) {
  // The image covers (5,3)-(75,43), and the rectangle leaves out its first columns and rows. A
  // mix-up of image and rectangle offsets would therefore show in the pixels.
  PatternSource s(70, 40, 48, 5, 3);
  const QonZRect r(10, 5, 75, 43);
  ASSERT_EQ(s.ReadRect(&r, nullptr), 0);
  EXPECT_EQ(s.ends, 1);
  QonZTccb* t = s.GetTccb();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->GetBytesPerPixel(), 8);
  QonZRect valid;
  t->GetRect(&valid);
  EXPECT_EQ(valid, r);
  // The first pixel, the last one inside the exclusive right and bottom edges, and one in the
  // middle.
  for (auto [x, y] : {std::pair{10, 5}, std::pair{74, 42}, std::pair{40, 20}}) {
    uint16_t px[4];
    ASSERT_EQ(t->GetPixel(x, y, px), 0);
    const std::vector<uint8_t> want = s.Pixel(x, y);
    // Only 6 of the 8 bytes come from the source. The fourth 16-bit value is filled in by ReadRect
    // and is checked separately.
    EXPECT_EQ(std::memcmp(px, want.data(), 6), 0) << x << "," << y;
    EXPECT_EQ(px[3], 0xABCD);
  }
  const int32_t before = TccbCount();
  EXPECT_EQ(s.ReleaseTccb(), 0);
  EXPECT_EQ(s.GetTccb(), nullptr);
  EXPECT_EQ(TccbCount(), before - 1);
}

TEST_F(QonEImageServerTest, ReadRectOtherDepthsAndFailures) {
  PatternSource s32(20, 10, 32);
  ASSERT_EQ(s32.ReadRect(nullptr, nullptr), 0);
  uint8_t px[4];
  ASSERT_EQ(s32.GetTccb()->GetPixel(19, 9, px), 0);
  EXPECT_EQ(std::vector<uint8_t>(px, px + 4), s32.Pixel(19, 9));

  // Taken while s32 still holds its tile image, so that image is part of the baseline and s32 must
  // not be read again before the count is compared.
  const int32_t before = TccbCount();
  PatternSource s24(20, 10, 24);
  EXPECT_EQ(s24.ReadRect(nullptr, nullptr), QonEImageServer::kFail);
  // The 24-bit read fails only after the source was begun, so ReadRect must still close it on the
  // way out.
  EXPECT_EQ(s24.begins, 1);
  EXPECT_EQ(s24.ends, 1);

  PatternSource failing(20, 10, 64);
  // Rows 0 to 5 arrive before the failure. The partly filled tile image must be dropped and not
  // offered by GetTccb.
  failing.failRow = 6;
  EXPECT_EQ(failing.ReadRect(nullptr, nullptr), QonEImageServer::kFail);
  EXPECT_EQ(failing.GetTccb(), nullptr);
  EXPECT_EQ(failing.ends, 1);
  EXPECT_EQ(TccbCount(), before);

  const QonZRect outside(15, 0, 30, 5);  // the source refuses it
  EXPECT_EQ(s32.ReadRect(&outside, nullptr), QonEImageServer::kFail);
  // The 1 dates from the first read. A refused BeginRect opened nothing, so ReadRect must not
  // follow it with EndRect.
  EXPECT_EQ(s32.ends, 1);
}

}  // namespace
