// Sampling the colour under a window pixel of a layer: by the element's
// type in modes 0 and 1, by rendering in mode 2.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "QonBasicLibs/core/QonZRectList.h"
#include "QonBasicLibs/drawing/DrawingObjectServices.h"
#include "QonBasicLibs/drawing/QonZBSBase.h"
#include "QonBasicLibs/drawing/QonZBSBitmap.h"
#include "QonBasicLibs/drawing/QonZLayer.h"
#include "display/ui/QonXLayerDisp.h"
#include "display/ui/QonXPicView.h"
#include "display/ui/tests/DisplayTestSupport.h"

namespace {

// The bytes are read in host order: on a little-endian machine c[0] is the lowest byte, so {0, 0,
// 0, 255} becomes 0xFF000000.
uint32_t AsWord(const uint8_t c[4]) {
  uint32_t v;
  std::memcpy(&v, c, 4);
  return v;
}

class OtherElement : public QonZBSBase {
public:
  // 32 is none of the text kinds sampled below (2, 9, 12, 13), and mode 0 must give nothing for
  // it.
  int32_t GetObjectType() override { return 32; }
};

// A text element of a given kind covering a fixed window rectangle; its
// colour comes only through the text-colour service.
class FakeText : public QonZBSBase {
public:
  FakeText(int32_t type, const QonZRect& area, const uint8_t rgb[3]) : type_(type), area_(area) {
    for (int i = 0; i < 3; ++i) colour[i] = rgb[i];
  }
  int32_t GetObjectType() override { return type_; }
  // The first query rectangle that meets the area ends the test, so the count rises by one at
  // most, however many overlap. A null query or a miss goes on to the base class with the
  // arguments unchanged.
  int16_t HitTestRects(int32_t* indices, int32_t* count, QonZRectList* query, bool precise,
                       const QonZScaleOffset* outer, const QonZRect* margins) override {
    for (int32_t i = 0; query && i < query->GetCount(); ++i)
      if (QonZRect::Intersects(query->GetAt(i), area_)) {
        indices[0] = GetElementIndex();
        *count += 1;
        return 0;
      }
    return QonZBSBase::HitTestRects(indices, count, query, precise, outer, margins);
  }
  uint8_t colour[3];
  // When set, the text-colour service returns -1 before it writes a byte, so the caller's buffer
  // must come back unchanged.
  bool refuse = false;

private:
  int32_t type_;
  QonZRect area_;
};

DrawingObjectServices TextColourService() {
  DrawingObjectServices s{};
  // The cast holds only while every text element reaching the service is a FakeText. Three bytes
  // are written and c[3] is left alone, so the opacity the tests expect has to come from the
  // element's lookup table holder.
  s.getTextColor = [](QonZBSBase* text, uint8_t c[3]) -> int16_t {
    auto* fake = static_cast<FakeText*>(text);
    if (fake->refuse) return -1;
    for (int i = 0; i < 3; ++i) c[i] = fake->colour[i];
    return 0;
  };
  return s;
}

class QonXPicViewTest : public DisplayTest {
protected:
  // The layer starts with one 40 x 30 bitmap whose pixel (x, y) is Px(x, y), so a sampled colour
  // can be checked against the source position it should come from. Index 0 is made current
  // because mode 0 samples the current element.
  void SetUp() override {
    DisplayTest::SetUp();
    display = std::make_unique<QonXLayerDisp>(&painter);
    view.display = display.get();
    QonZTccb* source = sec->CreateTccb(4, nullptr, 0, -1, 0, nullptr);
    std::vector<uint32_t> px(40 * 30);
    for (int32_t y = 0; y < 30; ++y)
      for (int32_t x = 0; x < 40; ++x) px[size_t(y * 40 + x)] = Px(x, y);
    ASSERT_EQ(source->CopyBlocksFrom(QonZRect(0, 0, 40, 30), QonZRect(0, 0, 40, 30), px.data(), 40, 30), 0);
    ASSERT_EQ(layer.InsertElement(new QonZBSBitmap(source), -2, nullptr, nullptr, true, 0), 0);
    layer.SetCurrentIndex(0);
  }
  // The services go first: the text test registers a local object that no longer exists here, and
  // registers it again at the end of each round. The display was built on the fixture's painter,
  // so it is released before the base class tears down.
  void TearDown() override {
    SetDrawingObjectServices(nullptr);
    layer.DeleteAllElements(nullptr, nullptr);
    display.reset();
    DisplayTest::TearDown();
  }

  std::unique_ptr<QonXLayerDisp> display;
  QonXPicView view;
  QonZLayer layer;
};

TEST_F(QonXPicViewTest, BitmapColourPerModeUnderTheView) {
  ASSERT_EQ(display->LayerZoomUpdate(QonZScaleOffset(2.0, QonZVector2(10, 20))), 0);
  // A window point maps back as (point - offset) / 2. (24, 42) gives (7, 11); (25, 43) gives (7.5,
  // 11.5), still inside that doubled pixel; (88, 78) gives the last pixel, (39, 29).
  struct Case {
    int32_t mode;
    int32_t x, y;
    uint32_t want;
  } cases[] = {
      {0, 10 + 2 * 7, 20 + 2 * 11, Px(7, 11)},
      {1, 10 + 2 * 7 + 1, 20 + 2 * 11 + 1, Px(7, 11)},
      {1, 10 + 2 * 39, 20 + 2 * 29, Px(39, 29)},
  };
  for (const Case& c : cases) {
    uint8_t colour[4] = {0, 0, 0, 255};
    EXPECT_EQ(view.GetColorAt(colour, c.x, c.y, &layer, c.mode, nullptr), 0) << c.mode;
    EXPECT_EQ(AsWord(colour), c.want) << c.mode << " " << c.x << "," << c.y;
  }
  // Mode 1 off the bitmap finds no element.
  uint8_t colour[4] = {0, 0, 0, 255};
  // (5, 5) lies above and to the left of the view's offset (10, 20).
  EXPECT_EQ(view.GetColorAt(colour, 5, 5, &layer, 1, nullptr), QonXPicView::kNothing);
}

TEST_F(QonXPicViewTest, RenderedColourInModeTwo) {
  ASSERT_EQ(display->LayerZoomUpdate(QonZScaleOffset(1.0, QonZVector2(3, 4))), 0);
  QonZTccb* scratch = Kept(NewImage());
  uint8_t colour[4] = {0, 0, 0, 255};
  // At scale 1 the offset alone is undone: (15, 13) - (3, 4) is (12, 9).
  EXPECT_EQ(view.GetColorAt(colour, 3 + 12, 4 + 9, &layer, 2, scratch), 0);
  EXPECT_EQ(AsWord(colour), Px(12, 9));
}

TEST_F(QonXPicViewTest, OtherTypesAndNoElementGiveNothing) {
  QonZLayer other;
  ASSERT_EQ(other.InsertElement(new OtherElement, -2, nullptr, nullptr, true, 0), 0);
  other.SetCurrentIndex(0);
  QonZLayer empty;
  uint8_t colour[4] = {0, 0, 0, 255};
  EXPECT_EQ(view.GetColorAt(colour, 1, 1, &other, 0, nullptr), QonXPicView::kNothing);
  EXPECT_EQ(view.GetColorAt(colour, 1, 1, &empty, 0, nullptr), QonXPicView::kNothing);
  EXPECT_EQ(view.GetColorAt(colour, 1, 1, &empty, 1, nullptr), QonXPicView::kNothing);
  // None of the three calls above may touch the buffer, so it still holds its starting value.
  EXPECT_EQ(AsWord(colour), 0xFF000000u);
  EXPECT_EQ(view.PickElementAt(1, 1, &empty, true), -1);
}

TEST_F(QonXPicViewTest, TextKindsGiveTheirColourAndOpacityWhereTheyLie) {
  const DrawingObjectServices services = TextColourService();
  SetDrawingObjectServices(&services);
  const uint8_t rgb[3] = {11, 22, 33};
  // Red is the lowest byte here and the opacity the highest. Off the text the call still succeeds
  // with the text's colour, but the top byte is 0.
  const uint32_t onText = 11u | 22u << 8 | 33u << 16 | 200u << 24;
  const uint32_t offText = 11u | 22u << 8 | 33u << 16;
  struct Case {
    int32_t mode;
    int32_t x, y;
    uint32_t want;
  } cases[] = {
      {0, 55, 55, onText},   // current element, on it
      {0, 5, 5, offText},    // current element, off it: no opacity
      {1, 55, 55, onText},   // the element under the point
      {1, 5, 5, Px(5, 5)},   // the bitmap under the point
      {2, 5, 5, Px(5, 5)},   // rendered: the text service is not asked
  };
  for (int32_t type : {2, 9, 12, 13}) {
    auto* text = new FakeText(type, QonZRect(50, 50, 60, 60), rgb);
    text->GetLookUpTableHolder()->SetOpacity(200);
    ASSERT_EQ(layer.InsertElement(text, -2, nullptr, nullptr, true, 0), 0);
    // The bitmap keeps index 0, so the new text is element 1; mode 0 would otherwise sample the
    // bitmap.
    layer.SetCurrentIndex(1);
    for (const Case& c : cases) {
      uint8_t colour[4] = {0, 0, 0, 255};
      EXPECT_EQ(view.GetColorAt(colour, c.x, c.y, &layer, c.mode, Kept(NewImage())), 0) << type << " " << c.mode;
      EXPECT_EQ(AsWord(colour), c.want) << type << " mode " << c.mode << " at " << c.x << "," << c.y;
    }
    // A refusing service, and then none at all, sample nothing.
    uint8_t colour[4] = {0, 0, 0, 255};
    text->refuse = true;
    EXPECT_EQ(view.GetColorAt(colour, 55, 55, &layer, 1, nullptr), QonXPicView::kNothing) << type;
    text->refuse = false;
    SetDrawingObjectServices(nullptr);
    EXPECT_EQ(view.GetColorAt(colour, 55, 55, &layer, 0, nullptr), QonXPicView::kNothing) << type;
    EXPECT_EQ(AsWord(colour), 0xFF000000u) << type;
    // The next kind needs the service again, and with element 1 deleted its text lands at index 1
    // too.
    SetDrawingObjectServices(&services);
    layer.DeleteElement(1, nullptr, nullptr);
  }
}

}  // namespace
