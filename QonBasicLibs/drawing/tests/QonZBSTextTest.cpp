// The text object's rules on top of the cached rendering: content only with
// a text, the cache tied to one profile and one text, the 4-pixel margin,
// the auxiliary and maximum sizes, whole-rectangle rendering, the
// placeholder's pixels, and the names the base library uses.
#include "QonBasicLibs/drawing/QonZBSText.h"

#include <gtest/gtest.h>

#include <vector>

#include "QonBasicLibs/drawing/QonZBSRenderingResultElement.h"
#include "QonBasicLibs/tiles/tests/TccbTestFixture.h"

namespace {

// Records what it is asked to paint; paints the placeholder.
class RecordingText : public QonZBSText {
public:
  using QonZBSText::QonZBSText;
  // The rectangle arrives with its margin already added, and q carries the scale from object to
  // cache pixels. The base still paints, so the cache gets real pixels and the later
  // valid-rectangle checks mean something.
  int16_t PaintToTccb(QonZTccb* tccb, const QonZRect& rect, const QonZScaleOffset& q) override {
    calls.push_back(rect);
    scales.push_back(q.GetScale());
    return QonZBSText::PaintToTccb(tccb, rect, q);
  }
  // Lets a test set the size limit through most. The default of 30000 is far above the 512 x 128
  // box, so it has no effect unless a case lowers it.
  QonZBSSize GetMaxSize() override { return most; }
  std::vector<QonZRect> calls;
  std::vector<double> scales;
  QonZBSSize most{30000, 30000};
};

class QonZBSTextTest : public TccbTest {
protected:
  void SetUp() override {
    TccbTest::SetUp();
    Start(4096, 256, 65536);
  }
  // The results go first, before the base fixture is taken down.
  void TearDown() override {
    results_.DeleteAll();
    TccbTest::TearDown();
  }
  // A new image at each call. The ones a test keeps for itself and does not hand to a text object
  // are deleted by that test with DeleteTccb.
  QonZTccb* Cache() { return sec->CreateTccb(4, nullptr, 0, -1, 0, nullptr); }
  QonZBSRenderingResultElement* Result(int32_t i) {
    return static_cast<QonZBSRenderingResultElement*>(results_.GetAt(i));
  }
  static int32_t ValidCount(QonZBSCachedObject& o) {
    QonZRectList v;
    o.GetValidRects(&v);
    return v.GetCount();
  }
  QonZList results_;
};

// Without a text, Render still succeeds and leaves one result without an image, and nothing is
// painted. With a text the box is 512 x 128 whatever the length, here for a single letter.
TEST_F(QonZBSTextTest, OnlyATextRendersAndItsRectangleIsTheFixedBox) {
  RecordingText t(Cache());
  EXPECT_TRUE(t.IsTextObject());
  EXPECT_EQ(t.GetObjectType(), 2);
  ASSERT_EQ(t.Render(&results_, QonZRect(0, 0, 100, 100), nullptr, 1), 0);
  ASSERT_EQ(results_.GetCount(), 1);
  EXPECT_EQ(Result(0)->images[0], nullptr) << "only the base's pass-down";
  EXPECT_TRUE(t.calls.empty());
  t.EndRender();
  results_.DeleteAll();

  ASSERT_EQ(t.SetText("a"), 0);
  QonZRect r;
  t.GetRect(&r);
  EXPECT_EQ(r, QonZRect(0, 0, 512, 128));
  ASSERT_EQ(t.Render(&results_, QonZRect(0, 0, 100, 100), nullptr, 1), 0);
  ASSERT_EQ(results_.GetCount(), 1);
  EXPECT_EQ(Result(0)->images[0], t.GetCache());
  // The result is limited to the requested 100 x 100, although the whole 128-pixel cell was
  // painted and is valid.
  EXPECT_EQ(Result(0)->rect, QonZRect(0, 0, 100, 100));
  // Painted with a 4-pixel margin; the valid list keeps the grid cell.
  ASSERT_EQ(t.calls.size(), 1u);
  EXPECT_EQ(t.calls[0], QonZRect(-4, -4, 132, 132));
  QonZRectList valid;
  t.GetValidRects(&valid);
  ASSERT_EQ(valid.GetCount(), 1);
  EXPECT_EQ(valid.GetAt(0), QonZRect(0, 0, 128, 128));
  t.EndRender();
}

// Setting an equal text must not cost a repaint, while a different one has to empty both the image
// and the valid list. If only one of them were emptied, old pixels could be shown for the new
// text.
TEST_F(QonZBSTextTest, TheSameTextKeepsTheCacheAnotherEmptiesIt) {
  RecordingText t(Cache());
  t.SetText("abc");
  ASSERT_EQ(t.Render(&results_, QonZRect(0, 0, 100, 100), nullptr, 1), 0);
  t.EndRender();
  struct Step {
    const char* text;
    bool kept;
  } steps[] = {{"abc", true}, {"abd", false}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.text);
    // Renders before the text is set, so that there is something in the cache to keep or to lose
    // in each step.
    ASSERT_EQ(t.Render(&results_, QonZRect(0, 0, 100, 100), nullptr, 1), 0);
    t.EndRender();
    ASSERT_EQ(t.SetText(s.text), 0);
    QonZRect vr;
    t.GetCache()->GetRect(&vr);
    EXPECT_EQ(!vr.IsEmpty(), s.kept);
    EXPECT_EQ(ValidCount(t) > 0, s.kept);
  }
  char text[8];
  ASSERT_EQ(t.GetTextLength(), 3);
  t.GetText(text);
  EXPECT_STREQ(text, "abd");
}

// The first pass paints because the cache is empty, the second finds its own profile and does not.
// Changing to the secondary profile repaints, and so does the last pass, where the forced primary
// profile wins over the secondary one given to BeginRender.
TEST_F(QonZBSTextTest, AProfileSwitchEmptiesTheCacheAtTheNextRendering) {
  RecordingText t(Cache());
  t.SetText("abc");
  struct Pass {
    uint8_t secondary;
    bool forcePrimary;
    bool repaints;
    uint8_t profile;
  } passes[] = {{0, false, true, 0}, {0, false, false, 0}, {1, false, true, 1},
                {1, false, false, 1}, {1, true, true, 0}};
  for (const Pass& p : passes) {
    SCOPED_TRACE(testing::Message() << int(p.secondary) << p.forcePrimary);
    if (p.forcePrimary) t.ForcePrimaryProfile();
    ASSERT_EQ(t.BeginRender(p.secondary), 0);
    // calls grows over all passes, so a repaint is recognised by comparing with the count before
    // this Render.
    const size_t before = t.calls.size();
    ASSERT_EQ(t.Render(&results_, QonZRect(0, 0, 100, 100), nullptr, 1), 0);
    EXPECT_EQ(t.calls.size() > before, p.repaints);
    EXPECT_EQ(t.GetCacheProfile(), p.profile);
    t.EndRender();
  }
}

// The paint scale is the cache size over the 512 x 128 box, with the tighter side deciding. 2048 x
// 512 gives 4, a width of 1024 alone gives 2, and a limit of 256 x 256 gives 256 / 512 = 0.5. An
// auxiliary size of 100000 is cut to 1024, and 1024 / 512 = 2 wins over 1024 / 128 = 8.
TEST_F(QonZBSTextTest, SmallCachesGrowToTheAuxiliarySizeLargeOnesStayWithinTheMaximum) {
  struct Case {
    const char* name;
    QonZBSSize aux;
    QonZBSSize most;
    double paintScale;  // object to cache pixels
  } cases[] = {
      {"plain", {0, 0}, {30000, 30000}, 1.0},
      {"auxiliary 2048 x 512", {2048, 512}, {30000, 30000}, 4.0},
      {"auxiliary width only", {1024, 0}, {30000, 30000}, 2.0},
      {"maximum 256", {0, 0}, {256, 256}, 0.5},
      // a stored auxiliary size beyond the limit gives a cache of the limit
      {"auxiliary beyond the limit", {100000, 100000}, {1024, 1024}, 2.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingText t(Cache());
    t.most = c.most;
    ASSERT_EQ(t.SetAuxSize(c.aux.width, c.aux.height), 0);
    t.SetText("x");
    ASSERT_EQ(t.Render(&results_, QonZRect(0, 0, 100, 100), nullptr, 1), 0);
    ASSERT_FALSE(t.scales.empty());
    EXPECT_DOUBLE_EQ(t.scales[0], c.paintScale);
    // The result's placement leads back from cache pixels to the object, so its scale is the
    // inverse: a cache painted at 4 is shown at 0.25.
    EXPECT_DOUBLE_EQ(Result(results_.GetCount() - 1)->placements[0].GetScale(), 1.0 / c.paintScale);
    t.EndRender();
    results_.DeleteAll();
  }
}

// With the whole-rectangle flag a 10 x 10 request paints and shows the full box. The 4-pixel
// margin is added around it and not clipped, giving (-4, -4, 516, 132).
TEST_F(QonZBSTextTest, WholeRectangleAndModeZero) {
  RecordingText t(Cache());
  t.SetText("x");
  EXPECT_EQ(t.SetWholeRect(1), 1);
  ASSERT_EQ(t.Render(&results_, QonZRect(0, 0, 10, 10), nullptr, 1), 0);
  ASSERT_EQ(results_.GetCount(), 1);
  EXPECT_EQ(Result(0)->rect, QonZRect(0, 0, 512, 128));
  ASSERT_EQ(t.calls.size(), 1u);
  EXPECT_EQ(t.calls[0], QonZRect(-4, -4, 516, 132));
  t.EndRender();
  results_.DeleteAll();

  // Mode 0 paints into an empty cache; with pixels it only shows them.
  RecordingText u(Cache());
  u.SetText("x");
  ASSERT_EQ(u.Render(&results_, QonZRect(0, 0, 10, 10), nullptr, 0), 0);
  EXPECT_EQ(u.calls.size(), 1u);
  EXPECT_EQ(ValidCount(u), 1);
  // This request lies in the cell from 256 to 384, which has not been painted. Since the cache
  // already has pixels, mode 0 adds nothing, and both the paint count and the valid list stay at
  // one.
  ASSERT_EQ(u.Render(&results_, QonZRect(300, 0, 310, 10), nullptr, 0), 0);
  EXPECT_EQ(u.calls.size(), 1u);
  EXPECT_EQ(ValidCount(u), 1);
  u.EndRender();
}

// The points sit on both sides of the edges: (460, 115) is clear, while x = 461 and y = 116 are
// already outside. (60, 100) lies within the box and is not clear, so the clear area is only a
// part of it.
TEST_F(QonZBSTextTest, PlaceholderPixels) {
  QonZBSText t(Cache());
  QonZTccb* target = Cache();
  ASSERT_EQ(t.PaintToTccb(target, QonZRect(0, 0, 512, 128), QonZScaleOffset()), 0);
  // The inner box is (51, 12, 461, 116).
  struct Case {
    int32_t x, y;
    bool clear;
  } cases[] = {{0, 0, false}, {100, 20, true}, {60, 100, false}, {51, 12, false},
               {52, 12, true}, {460, 115, true}, {461, 20, false}, {300, 116, false}};
  for (const Case& c : cases) {
    uint8_t px[4] = {};
    ASSERT_EQ(target->GetPixel(c.x, c.y, px), 0);
    const uint8_t want[4] = {0xFF, 0xFF, uint8_t(c.clear ? 0xFF : 0x80), uint8_t(c.clear ? 0x00 : 0x80)};
    EXPECT_EQ(std::vector<uint8_t>(px, px + 4), std::vector<uint8_t>(want, want + 4)) << c.x << "," << c.y;
  }
  // This image was not handed to the text object, so the test deletes it.
  sec->DeleteTccb(target);
}

// A clone takes over the text and the whole-rectangle flag but has a cache image of its own, so
// painting one object does not touch the pixels of the other.
TEST_F(QonZBSTextTest, CopiesKeepTheTextAndTheFlags) {
  QonZBSText t(Cache());
  t.SetText("copy me");
  t.SetWholeRect(1);
  QonZBSBase* c = t.Clone();
  auto* copy = static_cast<QonZBSText*>(c);
  char text[16];
  copy->GetText(text);
  EXPECT_STREQ(text, "copy me");
  EXPECT_EQ(copy->IsWholeRect(), 1);
  EXPECT_NE(copy->GetCache(), t.GetCache());
  delete c;
}

// The base library's names for the owner callback and the image renewal.
TEST_F(QonZBSTextTest, OwnerCallbackAndRenewalAreTheCacheFunctions) {
  EXPECT_EQ(QonZBSImageOwnerCallback, &QonZBSCachedObject::DisposeRequestFunc);
  RecordingText t(Cache());
  t.SetText("x");
  QonZBSBase plain;
  EXPECT_EQ(plain.RenewImage(), 1);
  EXPECT_EQ(t.RenewImage(), 1) << "an empty image is not renewed";
  ASSERT_EQ(t.Render(&results_, QonZRect(0, 0, 10, 10), nullptr, 1), 0);
  QonZTccb* old = t.GetCache();
  EXPECT_EQ(t.RenewImage(), 1) << "a rendering uses the image";
  // The rendering has to end before the image can be replaced, as the refused renewal just above
  // shows.
  t.EndRender();
  QonZTccb* other = Cache();
  // The callback answers 1 and changes nothing for an image that is not the object's cache. For
  // the object's own image it answers 0, and the object then has another one. From there on old
  // serves only as an address to compare with.
  EXPECT_EQ(QonZBSImageOwnerCallback(&t, other), 1) << "not the owner's image";
  EXPECT_EQ(t.GetCache(), old);
  EXPECT_EQ(QonZBSImageOwnerCallback(&t, old), 0);
  EXPECT_NE(t.GetCache(), old);
  EXPECT_EQ(t.ResetRendering(), 1);
  sec->DeleteTccb(other);
}

}  // namespace
