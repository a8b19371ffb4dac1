// The filtered view of shared images: computed rectangle by rectangle on
// demand, dropped in parts, the filter shared with private copies, and what
// surfaces render from.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "QonBasicLibs/core/QonZList.h"
#include "QonBasicLibs/drawing/QonZBSBitmap.h"
#include "QonBasicLibs/drawing/QonZBSRenderingResultElement.h"
#include "QonBasicLibs/drawing/QonZTccbElement.h"
#include "QonBasicLibs/tiles/tests/TccbTestFixture.h"

namespace {

// Inverts the colour of what it is asked for; counts its calls.
class Invert : public QonZTccbFilter {
public:
  explicit Invert(int* calls) : calls_(calls) {}
  QonZFilterObject* Copy() const override { return new Invert(calls_); }
  QonZTccb* MakeOutput(QonZTccb* source) override { return source->CloneEmpty(-1, 0, nullptr); }
  int16_t ComputeRect(QonZTccb* out, QonZTccb* src, const QonZRect& rect, QonZRect* made) override {
    ++*calls_;
    QonZRect valid;
    src->GetRect(&valid);
    const QonZRect r = rect & valid;
    for (int32_t y = r.top; y < r.bottom; ++y)
      for (int32_t x = r.left; x < r.right; ++x) {
        uint32_t v = 0;
        if (src->GetPixel(x, y, &v) != 0) return -1;
        v ^= 0x00FFFFFFu;
        if (out->SetPixel(x, y, &v) != 0) return -1;
      }
    *made = r;
    return 0;
  }

private:
  int* calls_;
};

class QonZTccbElementFilterTest : public TccbTest {
protected:
  void SetUp() override {
    TccbTest::SetUp();
    Start(16384, 256);
  }
  QonZTccb* Image(int32_t w, int32_t h) { return PatternImage(w, h); }
};

TEST_F(QonZTccbElementFilterTest, FilteredPixelsAreComputedOncePerMissingPart) {
  int calls = 0;
  Invert filter(&calls);
  QonZTccbElement* e = QonZTccbElement::Create(Image(100, 80));
  EXPECT_EQ(e->GetFiltered(nullptr), e->GetData()) << "no filter: the image itself";
  ASSERT_EQ(e->SetFilter(&filter), 0);
  EXPECT_NE(e->GetFilter(), &filter) << "the element keeps a copy";

  const QonZRect left(0, 0, 50, 80);
  QonZTccb* out = e->GetFiltered(&left);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(Get(out, 10, 10), Px(10, 10) ^ 0x00FFFFFFu);
  const QonZRect inside(10, 10, 20, 20);
  EXPECT_EQ(e->GetFiltered(&inside), out);
  EXPECT_EQ(calls, 1) << "already up to date";
  // The whole image: only the right half is missing.
  EXPECT_EQ(e->GetFiltered(nullptr), out);
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(Get(out, 99, 79), Px(99, 79) ^ 0x00FFFFFFu);

  EXPECT_EQ(e->InvalidateFiltered(&inside), 1) << "parts remain";
  EXPECT_EQ(e->GetFiltered(nullptr), out);
  EXPECT_EQ(calls, 3) << "the dropped part again";
  const QonZRect all(0, 0, 100, 80);
  EXPECT_EQ(e->InvalidateFiltered(&all), 0) << "nothing remains: the image goes";
  EXPECT_EQ(e->InvalidateFiltered(nullptr), 1);
  EXPECT_EQ(e->Release(), 0);
}

TEST_F(QonZTccbElementFilterTest, PrivateCopySharesTheFilterAndSurfacesRenderTheOutput) {
  int calls = 0;
  Invert filter(&calls);
  QonZBSBitmap a(Image(64, 64));
  EXPECT_EQ(a.SetFilter(&filter, 0), 0xFFFF);
  QonZBSBitmap b(a);
  ASSERT_EQ(a.GetElement(0), b.GetElement(0));
  ASSERT_NE(a.GetElement(0)->GetFiltered(nullptr), nullptr);
  EXPECT_EQ(calls, 1);
  // The writer gets its own element; the filter and its output come along.
  QonZTccb* w = b.GetTccbForWrite(0);
  ASSERT_NE(w, nullptr);
  ASSERT_NE(a.GetElement(0), b.GetElement(0));
  EXPECT_EQ(b.GetElement(0)->GetFilter(), a.GetElement(0)->GetFilter());
  EXPECT_TRUE(b.GetElement(0)->IsModified());
  // The writer drops the filtered image while the element is still shared,
  // so both compute again, each into its own output.
  QonZTccb* fa = a.GetElement(0)->GetFiltered(nullptr);
  ASSERT_NE(fa, nullptr);
  EXPECT_EQ(calls, 2);
  QonZTccb* fb = b.GetElement(0)->GetFiltered(nullptr);
  ASSERT_NE(fb, nullptr);
  EXPECT_EQ(calls, 3);
  EXPECT_NE(fa, fb);

  // Rendering draws from the filtered image.
  QonZList results;
  ASSERT_EQ(a.BeginRender(0), 0);
  ASSERT_EQ(a.Render(&results, QonZRect(0, 0, 64, 64), nullptr, 1), 0);
  auto* r = static_cast<QonZBSRenderingResultElement*>(results.GetHead());
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->images[0], a.GetElement(0)->GetFiltered(nullptr));
  EXPECT_NE(r->images[0], a.GetTccb(0));
  a.EndRender();
  while (QonZListElement* e = results.RemoveHead()) delete e;
}

TEST_F(QonZTccbElementFilterTest, DiscardKeepsFilteredImagesThatARenderingNames) {
  int calls = 0;
  Invert filter(&calls);
  QonZBSBitmap b(Image(256, 256));
  b.SetFilter(&filter, 0);
  b.EnableCache();
  const QonZScaleOffset half(0.5, QonZPoint(0, 0));
  QonZList results;
  ASSERT_EQ(b.BeginRender(0), 0);
  ASSERT_EQ(b.Render(&results, QonZRect(0, 0, 64, 64), const_cast<QonZScaleOffset*>(&half), 1), 0);
  ASSERT_NE(b.GetCacheImage(), nullptr);
  const int computed = calls;
  EXPECT_GT(computed, 0);
  // Asked while the rendering runs: neither the cache nor the filter's
  // output goes.
  EXPECT_EQ(QonZBSBitmap::DisposeRequestFunc(&b, b.GetCacheImage()), 1);
  const QonZRect all(0, 0, 256, 256);
  EXPECT_NE(b.GetElement(0)->GetFiltered(&all), nullptr);
  const int whole = calls;
  EXPECT_EQ(b.EndRender(), 0);
  while (QonZListElement* e = results.RemoveHead()) delete e;
  // Afterwards both go.
  EXPECT_EQ(sec->DiscardOldest(), 0);
  EXPECT_EQ(b.GetCacheImage(), nullptr);
  EXPECT_NE(b.GetElement(0)->GetFiltered(&all), nullptr);
  EXPECT_GT(calls, whole) << "computed again";
}

}  // namespace
