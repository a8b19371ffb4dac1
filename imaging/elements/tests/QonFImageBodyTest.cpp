// Tests of QonFImageBody: one way in which the image model holds the pixels of
// one picture.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QonBasicLibs/core/QonZList.h"
#include "QonBasicLibs/drawing/QonZTccbElement.h"
#include "QonBasicLibs/tiles/tests/TccbTestFixture.h"
#include "imaging/elements/QonFImageBody.h"
#include "imaging/elements/QonFImageBodyLink.h"
#include "imaging/elements/tests/BodyTestOwner.h"
#include "imaging/elements/tests/ElementsTestSupport.h"

using namespace elementstest;

namespace {

class QonFImageBodyTest : public TccbTest {
protected:
  void SetUp() override {
    TccbTest::SetUp();
    Start(65536, 256);
  }
  // A body of its own picture (a 40 x 30 image), owned by owner.
  void Attach(QonFImageBody* body) {
    // The body takes its own hold on the picture in AttachTccb, so the test's hold is released at
    // once. The owner is set last, and it supplies angle, mirrors and filters.
    QonZTccb* t = PatternImage(40, 30);
    ASSERT_EQ(body->AttachTccb(t), 0);
    t->DeleteSelf();
    body->SetOwner(&owner);
  }
  // Takes null as well, so that a MakeUpTccb that failed can be passed straight in.
  static void Drop(QonZTccb* t) {
    if (t) t->DeleteSelf();
  }
  // Counts the filter, mirror and render calls, which is how a test tells a kept image from one
  // made anew.
  BodyTestOwner owner;
};

}  // namespace

TEST_F(QonFImageBodyTest, RectangleComesFromTheSourceOnceOneIsAttached) {
  QonFImageBody body;
  QonZRect r(9, 9, 9, 9);
  // With neither source nor rectangle the status is 2 and the output is not touched, hence the odd
  // 9, 9, 9, 9 beforehand.
  EXPECT_EQ(body.GetImageRect(&r, false, 0), 2);
  EXPECT_EQ(r, QonZRect(9, 9, 9, 9));
  const QonZRect set(1, 2, 30, 40);
  // A rectangle can be set only while there is no source. Once a picture is attached its own
  // rectangle counts, and the same call gives -1.
  EXPECT_EQ(body.SetImageRect(&set), 0);
  ASSERT_EQ(body.GetImageRect(&r, false, 0), 0);
  EXPECT_EQ(r, set);
  Attach(&body);
  EXPECT_TRUE(body.IsDirty());
  EXPECT_EQ(body.SetImageRect(&set), -1);
  ASSERT_EQ(body.GetImageRect(&r, false, 0), 0);
  EXPECT_EQ(r, QonZRect(0, 0, 40, 30));
  ASSERT_EQ(body.GetImageRect(&r, true, 0), 0);  // the owner's turned rectangle
  EXPECT_EQ(r, QonZRect(0, 0, 30, 40));
  // Detaching reports -1 but still takes effect: the dirty flag and the known rectangle are both
  // gone afterwards.
  EXPECT_EQ(body.AttachTccb(nullptr), static_cast<int16_t>(0xFFFF));
  EXPECT_FALSE(body.IsDirty());
  EXPECT_EQ(body.m_ImageRectValid, 0);
}

TEST_F(QonFImageBodyTest, RequestsThatAskForNothingReturnThePlainClone) {
  QonFImageBody body;
  Attach(&body);
  // So small an angle counts as no turn at all, and a request for a turned image then needs no
  // rendering.
  owner.m_Angle = 5e-11;
  for (bool filtered : {false, true}) {
    for (bool transformed : {false, true}) {
      QonZTccb* t = body.MakeUpTccb(filtered, transformed, 1, true, nullptr);
      ASSERT_NE(t, nullptr);
      // The caller gets a clone and never the source's own picture, so releasing the clone leaves
      // the body intact.
      EXPECT_NE(t, body.GetSource()->GetData());
      EXPECT_EQ(Get(t, 3, 4), Px(3, 4));
      Drop(t);
    }
  }
  EXPECT_FALSE(body.HasFilteredTccb());
  EXPECT_FALSE(body.HasTransformedTccb());
  EXPECT_EQ(owner.filters + owner.mirrors + owner.renders, 0);
  // Nothing has to be derived, so the image is ready for any mode, even 7, which was never
  // rendered.
  EXPECT_TRUE(body.IsImageReady(2, true, true, 7));
  QonFImageBody empty;
  EXPECT_EQ(empty.MakeUpTccb(false, false, 0, true, nullptr), nullptr);
  EXPECT_FALSE(empty.IsImageReady(1, false, false, 0));
}

TEST_F(QonFImageBodyTest, KeptRotatedImagesAreReusedOnlyForTheirModeOrModeZero) {
  QonFImageBody body;
  Attach(&body);
  owner.m_Angle = 30;
  struct Step {
    int32_t mode;
    int renders;
    uint32_t blue;  // the mode the image was made with
  };
  // One turned image is kept, together with its mode. Mode 1 renders, mode 2 replaces it, mode 0
  // takes whatever is there, mode 2 finds its own, and mode 1 must render a third time because its
  // first image was replaced.
  for (const Step& s : {Step{1, 1, 1}, Step{2, 2, 2}, Step{0, 2, 2}, Step{2, 2, 2}, Step{1, 3, 1}}) {
    SCOPED_TRACE(s.mode);
    QonZTccb* t = body.MakeUpTccb(false, true, s.mode, true, nullptr);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(owner.renders, s.renders);
    // The test owner's render leaves the mode in the blue byte, so the pixel itself tells which
    // rendering was returned.
    EXPECT_EQ(Get(t, 0, 0) & 0xFF, s.blue);
    EXPECT_EQ(body.GetTransformedMode(), static_cast<int32_t>(s.blue));
    Drop(t);
  }
  // Filtered and turned: the filter runs once, the turn per mode.
  owner.packageCount = 1;
  owner.m_MirrorHorizontal = 1;
  QonZTccb* a = body.MakeUpTccb(true, true, 1, true, nullptr);
  // Mode 0 accepts the image just made with mode 1, so neither the filter nor the mirror runs
  // again.
  QonZTccb* b = body.MakeUpTccb(true, true, 0, true, nullptr);
  // The filtered image without a turn is an intermediate step of the first request and was kept,
  // which leaves the filter count at 1.
  QonZTccb* c = body.MakeUpTccb(true, false, 0, true, nullptr);
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(owner.filters, 1);
  EXPECT_EQ(owner.mirrors, 1);
  // The filter marks red with 0x11 and the mirror marks green with 0x22, so this pixel has been
  // through both.
  EXPECT_EQ(Get(a, 5, 5) & 0x00FFFF00u, 0x00112200u);
  EXPECT_EQ(Get(c, 5, 5) & 0x00FF0000u, 0x00110000u);
  // Green still has the pattern's value: the mirror must work on a copy and not on the kept
  // filtered image.
  EXPECT_EQ(Get(c, 5, 5) & 0x0000FF00u, Px(5, 5) & 0x0000FF00u);
  EXPECT_TRUE(body.IsImageReady(2, true, true, 1));
  // The kept image was made with mode 1, and a request for mode 2 is not satisfied by it.
  EXPECT_FALSE(body.IsImageReady(2, true, true, 2));
  Drop(a);
  Drop(b);
  Drop(c);
  // A failing filter leaves no half-made image.
  body.ReleaseImagesByMask(15);
  // The kept images were released first. Otherwise the request would be answered from them and the
  // failing filter never be called.
  owner.failFilters = true;
  EXPECT_EQ(body.MakeUpTccb(true, true, 1, true, nullptr), nullptr);
  EXPECT_FALSE(body.HasFilteredTccb());
  EXPECT_FALSE(body.HasFilteredTransformedTccb());
}

TEST_F(QonFImageBodyTest, DerivedImagesTakeFreshSerialsAndGoWithoutTheKeepFlag) {
  QonFImageBody body;
  Attach(&body);
  owner.packageCount = 1;
  owner.m_Angle = 90;
  Drop(body.MakeUpTccb(true, false, 1, true, nullptr));
  Drop(body.MakeUpTccb(false, true, 1, true, nullptr));
  ASSERT_TRUE(body.HasFilteredTccb() && body.HasTransformedTccb());
  // Serials grow with each use. The filtered image was made first and so has the lower one.
  EXPECT_LT(body.GetFilteredTccb()->GetSerial(), body.GetTransformedTccb()->GetSerial());
  Drop(body.MakeUpTccb(true, false, 1, true, nullptr));  // used again: now the newest
  EXPECT_GT(body.GetFilteredTccb()->GetSerial(), body.GetTransformedTccb()->GetSerial());
  // The body's callback declines to give its images up.
  EXPECT_EQ(sec->DiscardOldest(), 1);
  // DiscardOldest walks images that the section may ask back, but the body holds on to both of its
  // own.
  EXPECT_TRUE(body.HasFilteredTccb() && body.HasTransformedTccb());

  // Clones duplicate the derived images and share the source.
  QonFImageBody* copy = body.Clone();
  ASSERT_NE(copy, nullptr);
  // A clone starts without an owner. It belongs to no element until somebody inserts it or sets
  // one.
  EXPECT_EQ(copy->GetOwner(), nullptr);
  EXPECT_EQ(copy->GetSource(), body.GetSource());
  // Both bodies count on the same source object, which must outlive the first of them to go.
  // Deleting the copy brings the count back to 1.
  EXPECT_EQ(body.GetSource()->GetCount(), 2);
  ASSERT_TRUE(copy->HasFilteredTccb());
  EXPECT_NE(copy->GetFilteredTccb(), body.GetFilteredTccb());
  delete copy;
  EXPECT_EQ(body.GetSource()->GetCount(), 1);

  // A clean body that does not keep holds nothing derived afterwards.
  body.SetDirty(false);
  // The keep flag is false here. The returned picture is still valid, while the derived images go,
  // including those kept by earlier requests.
  QonZTccb* t = body.MakeUpTccb(true, true, 1, false, nullptr);
  ASSERT_NE(t, nullptr);
  Drop(t);
  EXPECT_FALSE(body.HasFilteredTccb() || body.HasTransformedTccb() || body.HasFilteredTransformedTccb());
}

TEST_F(QonFImageBodyTest, ReleaseImagesKeepsADirtySourceAndDropsACleanOne) {
  QonFImageBody dirty;
  Attach(&dirty);
  owner.m_Angle = 45;
  Drop(dirty.MakeUpTccb(false, true, 1, true, nullptr));
  // Derived images can be made again, so they go in any case. The source of a dirty body is the
  // only copy of its picture and stays.
  EXPECT_EQ(dirty.ReleaseImages(), 0);
  EXPECT_FALSE(dirty.HasTransformedTccb());
  EXPECT_NE(dirty.GetSource(), nullptr);
  // For the dirty body even mask 15 is not plain success: the status is 1 instead of 0.
  EXPECT_EQ(dirty.ReleaseImagesByMask(15), 1);

  QonFImageBody clean;
  Attach(&clean);
  // AttachTccb made the body dirty, so the flag is cleared by hand to get a clean body with a
  // source.
  clean.SetDirty(false);
  EXPECT_EQ(clean.ReleaseImages(), 0);
  EXPECT_EQ(clean.GetSource(), nullptr);
}

TEST_F(QonFImageBodyTest, BodyListsWithPlainBodiesNeverCompareEqual) {
  QonZList a, b;
  EXPECT_TRUE(QonFImageBody::CompareBodyLists(a, b));
  a.AddTail(new QonFImageBody);
  EXPECT_FALSE(QonFImageBody::CompareBodyLists(a, b));
  b.AddTail(new QonFImageBody);
  // Two fresh plain bodies are alike in every field, yet the lists differ. Only the empty lists
  // above and the link bodies below can compare equal.
  EXPECT_FALSE(QonFImageBody::CompareBodyLists(a, b));

  QonZList c, d;
  QonFImageLinkDescriptor one, other;
  // The paths differ only in upper and lower case, which is not a difference for the comparison.
  one.SetPath("/img/A.jpg", false);
  other.SetPath("/img/a.JPG", false);
  auto* x = new QonFImageBodyLink;
  auto* y = new QonFImageBodyLink;
  x->SetLink(&one, false, false);
  y->SetLink(&other, false, false);
  c.AddTail(x);
  d.AddTail(y);
  EXPECT_TRUE(QonFImageBody::CompareBodyLists(c, d));
  QonZTime t;
  t.SetValue(1000);
  // A stamp on just one side is enough to make the lists differ, even though the links still
  // match.
  x->SetTimeStamp(&t);
  EXPECT_FALSE(QonFImageBody::CompareBodyLists(c, d));
}

class QonFImageBodyRecord : public TestTempFolder {};

TEST_F(QonFImageBodyRecord, WritesTheStoredBytes) {
  const std::string file = dir + "/b.qaf";
  QonFImageBody body;
  body.m_KindCode = 5;
  body.m_QualityCode = -2;
  const QonZRect r(1, 2, 300, 200);
  body.SetImageRect(&r);
  body.m_MainFlag = 1;
  ASSERT_EQ(WriteRecord(file, [&](QonZFileFormat* f) { return body.WriteTo(f, nullptr, 0, 0, 0, 0, 0); }), 0);
  // The numbers are stored lowest byte first: version 1, time offset 0, kind 5, quality -2 as
  // feffffff, then the rectangle, with 300 = 0x12c as 2c010000. Two flag bytes and 18 zero bytes
  // follow, which makes 52 bytes.
  EXPECT_EQ(Hex(ChunkData(file)), "01000000" "00000000" "05000000" "feffffff" "01000000" "02000000" "2c010000"
                                  "c8000000" "0101" + std::string(36, '0'));
  QonZTime t;
  t.SetValue(0x12345678);
  body.SetTimeStamp(&t);
  ASSERT_EQ(WriteRecord(file, [&](QonZFileFormat* f) { return body.WriteTo(f, nullptr, 0, 0, 0, 0, 0); }), 0);
  const std::vector<uint8_t> data = ChunkData(file);
  // The set time adds a record of 16 bytes behind the 52, and the offset field changes from 0 to
  // 52 = 0x34.
  ASSERT_EQ(data.size(), 68u);
  EXPECT_EQ(Hex(std::vector<uint8_t>(data.begin() + 4, data.begin() + 8)), "34000000");
  EXPECT_EQ(Hex(std::vector<uint8_t>(data.begin() + 52, data.end())), "01000000" "78563412" "00000000" "00000000");
  auto m = ModelRead(file, "body");
  EXPECT_EQ(m["time_offset"], "52");
  EXPECT_EQ(m["time"], std::to_string(0x12345678));
  EXPECT_EQ(m["rect"], "[1, 2, 300, 200]");
  EXPECT_EQ(m["quality"], "-2");
  EXPECT_EQ(m["zero"], "true");

  QonFImageBody back;
  ASSERT_EQ(ReadRecord(file, [&](QonZFileFormat* f) { return back.ReadFrom(f, nullptr, 0); }), 0);
  QonZTime got;
  EXPECT_EQ(back.GetTimeStamp(&got)->GetValue(), 0x12345678);
  QonZRect rr;
  ASSERT_EQ(back.GetImageRect(&rr, false, 0), 0);
  EXPECT_EQ(rr, r);
  EXPECT_EQ(back.m_KindCode, 5);
  EXPECT_EQ(back.m_MainFlag, 1);
}

TEST_F(QonFImageBodyRecord, RefusesOtherVersionsAndTimeRecordsOutsideTheData) {
  const std::string file = dir + "/bad.qaf";
  // Everything behind the version and the time offset: 44 bytes, so that a head of 8 completes the
  // 52. The kind is 5, which differs from the default.
  const std::string tail = "05000000" "80000000" "00000000" "00000000" "0a000000" "0a000000" "0100" +
                           std::string(36, '0');
  // A valid time record of 16 bytes: version 1 and the value 16. Placed behind the tail it starts
  // at byte 52.
  const std::string time = "01000000" "10000000" "00000000" "00000000";
  struct Case {
    std::string hex;
    int16_t status;
  };
  // In the 68 bytes of tail and time, offset 0x40 = 64 lies inside, but a record of 16 bytes would
  // end at 80. A start within the data is not enough, the end has to fit too.
  const Case cases[] = {
      {"02000000" "00000000" + tail, -10708},
      {"01000000" "34000000" + tail, -10707},                    // time record missing
      {"01000000" "40000000" + tail + time, -10707},             // past the data
      {"01000000" "ffffffff" + tail + time, -10707},
      {"01000000" "34000000" + tail + "02000000" "10000000" "0000000000000000", -10708},
      {"01000000", -10707},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hex);
    WriteRawContainer(file, FromHex(c.hex));
    QonFImageBody body;
    EXPECT_EQ(ReadRecord(file, [&](QonZFileFormat* f) { return body.ReadFrom(f, nullptr, 0); }), c.status);
    // 128 is the value of a new body. A 5 here would mean that fields were taken over before the
    // whole record had been checked.
    EXPECT_EQ(body.m_KindCode, 128);
    EXPECT_EQ(body.m_ImageRectValid, 0);
  }
}

TEST_F(QonFImageBodyTest, OptimizeLetsBodiesOfTheSamePictureShareTheirSource) {
  QonFImageBody a, b, other;
  QonZTccb* t = PatternImage(40, 30);
  ASSERT_EQ(a.AttachTccb(t), 0);
  // Attaching one picture to two bodies still gives each its own source object, and that is the
  // state Optimize is meant to merge.
  ASSERT_EQ(b.AttachTccb(t), 0);
  t->DeleteSelf();
  QonZTccb* u = PatternImage(30, 30);
  ASSERT_EQ(other.AttachTccb(u), 0);
  u->DeleteSelf();
  ASSERT_NE(a.GetSource(), b.GetSource());
  // A picture of another size is no error: the status is 0 and the sources stay apart.
  EXPECT_EQ(a.Optimize(&other, true, nullptr), 0);
  EXPECT_NE(a.GetSource(), other.GetSource());
  EXPECT_EQ(a.Optimize(&b, false, nullptr), 0);
  EXPECT_EQ(a.GetSource(), b.GetSource());
  // The shared source is counted twice, once for each body, so either may be destroyed first.
  EXPECT_EQ(b.GetSource()->GetCount(), 2);
  // Null as the other body is accepted and changes nothing.
  EXPECT_EQ(a.Optimize(nullptr, true, nullptr), 0);
}
