// Tests of QonFBSImage: the drawing object of a layer that shows an image
// element.
#include "imaging/elements/QonFBSImage.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "QonBasicLibs/core/QonZFileFormat.h"
#include "QonBasicLibs/core/QonZList.h"
#include "QonBasicLibs/core/QonZObject.h"
#include "QonBasicLibs/core/QonZRectList.h"
#include "QonBasicLibs/drawing/DrawingObjectFactory.h"
#include "QonBasicLibs/drawing/DrawingObjectServices.h"
#include "QonBasicLibs/drawing/QonZArea.h"
#include "QonBasicLibs/drawing/QonZBSRenderingResultElement.h"
#include "display/QonXBSImage.h"
#include "imaging/filters/ZoomedRendering.h"
#include "imaging/elements/QonFImageBodyLink.h"
#include "imaging/elements/QonXImageBodyInline.h"
#include "imaging/elements/QonXImageBodyLink.h"
#include "imaging/elements/tests/ElementFileFixture.h"
#include "imaging/elements/tests/ElementTestElement.h"
#include "imaging/elements/tests/LayerTestObjects.h"
#include "imaging/elements/tests/ElementsTestSupport.h"

namespace {

// A body of a chosen type over its own picture.
class TypedBody : public QonFImageBody {
public:
  // Lets a test label a picture as plain, cache or thumbnail without building the real body
  // classes, so that the choice among bodies can be tested by width alone.
  explicit TypedBody(int32_t type) : type_(type) {}
  int32_t GetBodyType() const override { return type_; }
  // The copy keeps the type; an element that is cloned would otherwise lose the difference between
  // its bodies.
  QonFImageBody* Clone() const override { return new TypedBody(*this); }

private:
  int32_t type_;
};

// Answers every request with one result already holding 64 records.
class FullStack : public QonZBSBase {
public:
  // AddRenderingResult makes the first record and AppendRecord adds more until it refuses, which
  // leaves 64. If the first step fails, the loop is skipped and its status returned.
  int16_t Render(QonZList* results, const QonZRect& update, void*, int32_t mode) override {
    const int16_t s = AddRenderingResult(results, update, QonZScaleOffset(), nullptr, mode, 0, nullptr);
    auto* el = static_cast<QonZBSRenderingResultElement*>(results->GetTail());
    while (s == 0 && el->AppendRecord(QonZScaleOffset(), nullptr, mode, 0, nullptr)) {
    }
    return s;
  }
};

}  // namespace

// Element builds image elements from pictures of chosen widths, so a test can tell from the width
// of the made-up picture which body it came from.
class QonFBSImageTest : public ElementFileTest {
protected:
  // An element whose main body is plain and w x h, with cache bodies of the
  // given widths (height h).
  TestElement* Element(int32_t w, int32_t h, std::vector<int32_t> caches, std::vector<int32_t> thumbnails = {}) {
    auto* e = new TestElement();
    auto add = [&](int32_t type, int32_t width) {
      auto* b = new TypedBody(type);
      // Only the plain body is flagged as main, so each element has exactly one main body.
      b->m_MainFlag = type == QonFImageBody::kBodyPlain ? 1 : 0;
      QonZTccb* t = Pattern(width, h);
      // The body holds on to the picture itself, so the test's own hold is dropped right after.
      EXPECT_EQ(b->AttachTccb(t), 0);
      Drop(t);
      EXPECT_EQ(e->InsertBody(b, -1), 0);
    };
    add(QonFImageBody::kBodyPlain, w);
    for (int32_t c : caches) add(QonFImageBody::kBodyCache, c);
    for (int32_t t : thumbnails) add(QonFImageBody::kBodyThumbnail, t);
    return e;
  }
  static QonZScaleOffset Scale(double s) {
    QonZScaleOffset t;
    t.SetXY(s, 0, 0);
    return t;
  }
};


// Copying an object shares its elements, and a change gives the changed object private clones. The
// checks compare pointers, since equal values alone wouldn't show whether an element is shared.
TEST_F(QonFBSImageTest, CopiesShareElementsUntilOneChangesItsAngle) {
  QonFBSImage a;
  EXPECT_EQ(a.GetImageAngle(), 0.0);
  EXPECT_EQ(a.SetAngle(10.0), static_cast<int16_t>(0xFFFF)) << "no element";
  ASSERT_EQ(a.SetImageElement(Element(8, 4, {}), 1), 0);
  QonFBSImage b(a);
  EXPECT_EQ(b.GetImageElement(), a.GetImageElement());
  QonFImageElement* shared = a.GetImageElement();
  EXPECT_EQ(b.SetAngle(360.0), 0);
  EXPECT_EQ(b.GetImageElement(), shared) << "360 on 0 changes nothing";
  // 720.5 is two full turns and a half degree, so the stored angle is 0.5. The status reports the
  // absent trimming element although the image element was turned, so a caller can't take it to
  // mean that nothing changed.
  EXPECT_EQ(b.SetAngle(720.5), static_cast<int16_t>(0xFFFF)) << "no trimming element";
  EXPECT_NE(b.GetImageElement(), shared);
  EXPECT_EQ(b.GetImageAngle(), 0.5);
  EXPECT_EQ(a.GetImageElement(), shared);
  EXPECT_EQ(a.GetImageAngle(), 0.0);
  EXPECT_EQ(b.SetMirrorHorizontal(1), static_cast<int16_t>(0xFFFF));
  EXPECT_EQ(b.GetImageMirrorHorizontal(), 1);
  EXPECT_EQ(a.GetImageMirrorHorizontal(), 0);

  // With a trimming element both elements are shared, and a turn of the
  // copy gives it private clones of both.
  QonFBSImage c;
  ASSERT_EQ(c.SetImageElement(Element(100, 50, {}), 1), 0);
  ASSERT_EQ(c.SetTrimmingElement(Element(20, 10, {}), 1), 0);
  QonFBSImage d(c);
  QonFImageElement* image = c.GetImageElement();
  QonFImageElement* trimming = c.GetTrimmingElement();
  EXPECT_EQ(d.GetImageElement(), image);
  EXPECT_EQ(d.GetTrimmingElement(), trimming);
  // With both elements present the same call answers 0, and neither of the shared elements is
  // touched.
  ASSERT_EQ(d.SetAngle(30.0), 0);
  EXPECT_NE(d.GetImageElement(), image);
  EXPECT_NE(d.GetTrimmingElement(), trimming);
  EXPECT_EQ(d.GetTrimmingAngle(), 30.0);
  EXPECT_EQ(c.GetImageElement(), image);
  EXPECT_EQ(c.GetTrimmingElement(), trimming);
  EXPECT_EQ(c.GetTrimmingAngle(), 0.0);
  EXPECT_EQ(c.GetImageAngle(), 0.0);
}

// The switch lives in the shared element and not in the drawing object, so setting it through one
// object shows in its copies. Without an element the answer is 1.
TEST_F(QonFBSImageTest, TheThumbnailSwitchAndTheDataQuestionAskTheImageElement) {
  QonFBSImage a;
  EXPECT_EQ(a.IsThumbnailEnabled(), 1) << "no element";
  EXPECT_FALSE(a.HasData());
  ASSERT_EQ(a.SetImageElement(Element(8, 4, {}), 1), 0);
  EXPECT_EQ(a.IsThumbnailEnabled(), 1);
  EXPECT_FALSE(a.HasData()) << "a plain main body";
  ASSERT_EQ(a.SetThumbnailEnabled(0), 0);
  EXPECT_EQ(a.IsThumbnailEnabled(), 0);
  QonFBSImage copy(a);
  EXPECT_EQ(copy.IsThumbnailEnabled(), 0) << "the shared element's switch";
  ASSERT_EQ(a.SetThumbnailEnabled(1), 0);
  EXPECT_EQ(a.IsThumbnailEnabled(), 1);

  // An inline main body: writing it must encode its picture unless its
  // data is a JPEG or ".qif" file it would copy.
  struct Case {
    const char* what;
    const char* linked;  // null: a new body without data
    bool hasData;
  } cases[] = {
      {"new, without data", nullptr, true},
      {"over an external JPEG", "x.jpg", false},
      {"over an external QIF", "x.qif", false},
      {"over an external TIFF", "x.tif", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QonFImageBodyInline* body = nullptr;
    if (c.linked) {
      // The inline body is built from the link and the link is gone at the end of this block, so
      // the body has to work without it.
      QonXImageBodyLink link;
      QonFImageLinkDescriptor d;
      d.SetPath(P(c.linked).c_str(), false);
      ASSERT_EQ(link.SetLink(&d, false, false), 0);
      body = new QonXImageBodyInline(link);
    } else {
      body = new QonXImageBodyInline(QonZTime(), P("new.jpg").c_str(), 1);
    }
    body->m_MainFlag = 1;
    // Rules out that HasData answers from a picture in memory; the rows differ only in the kind of
    // source.
    EXPECT_FALSE(body->HasSourceImage()) << "no picture in memory in any row";
    auto* e = new TestElement();
    ASSERT_EQ(e->InsertBody(body, -1), 0);
    QonFBSImage b;
    ASSERT_EQ(b.SetImageElement(e, 0), 0);
    EXPECT_EQ(b.HasData(), c.hasData);
  }
}

// The trimming centre lies 30 pixels to the right of the image centre. A turn by 90 degrees takes
// (30, 0) to (0, 30), which is downwards because y grows down, so positive angles turn clockwise
// on screen.
TEST_F(QonFBSImageTest, TheTrimmingElementTurnsAboutTheImageCentre) {
  QonFBSImage a;
  ASSERT_EQ(a.SetImageElement(Element(100, 50, {}), 1), 0);
  ASSERT_EQ(a.SetTrimmingElement(Element(20, 10, {}), 1), 0);
  QonZScaleOffset place;
  place.SetXY(1.0, 70, 20);  // trimming centre (80, 25); image centre (50, 25)
  a.SetTrimmingPlacement(&place);
  ASSERT_EQ(a.SetAngle(90.0), 0);
  EXPECT_EQ(a.GetTrimmingAngle(), 90.0);
  // The image's rectangle turns to 50 x 100 about the centre it keeps at its
  // own top-left frame; the trimming centre must end 30 pixels below it.
  QonZRect ir;
  a.GetExtentRect(&ir);
  double l, t, r, b;
  // The rectangle comes in the trimming element's own coordinates, so its centre is scaled and
  // shifted by the placement before it can be compared with the image's centre.
  a.GetTrimmingElement()->GetImageRectDouble(&l, &t, &r, &b, true, 0);
  const QonZScaleOffset p = a.GetTrimmingPlacement();
  const double tcx = (l + r) * 0.5 * p.GetScale() + p.GetOffset().x;
  const double tcy = (t + b) * 0.5 * p.GetScale() + p.GetOffset().y;
  EXPECT_NEAR(tcx - (ir.left + ir.right) * 0.5, 0.0, 1e-9);
  EXPECT_NEAR(tcy - (ir.top + ir.bottom) * 0.5, 30.0, 1e-9);
}

// DiscardCache answers 0 if it dropped a picture and 1 if it didn't, either because there is none
// or because a rendering still uses it. Render marks the picture as used and EndRender takes the
// mark away.
TEST_F(QonFBSImageTest, DiscardCacheKeepsAPictureInUse) {
  QonFBSImage a;
  ASSERT_EQ(a.SetImageElement(Element(64, 4, {}), 1), 0);
  EXPECT_EQ(a.DiscardCache(), 1) << "no picture";
  a.MakeUpTccb(1, nullptr);
  ASSERT_NE(a.GetMadeUpTccb(), nullptr);
  QonZList results;
  const QonZScaleOffset one;
  ASSERT_EQ(a.Render(&results, QonZRect(0, 0, 64, 4), const_cast<QonZScaleOffset*>(&one), 1), 0);
  EXPECT_EQ(a.IsMadeUpInUse(), 1);
  EXPECT_EQ(a.DiscardCache(), 1);
  EXPECT_NE(a.GetMadeUpTccb(), nullptr);
  a.EndRender();
  EXPECT_EQ(a.DiscardCache(), 0);
  EXPECT_EQ(a.GetMadeUpTccb(), nullptr);
}

// Runs the display template with the layer image as its base, so both the template's own calls and
// the inherited ones are exercised on one object.
TEST_F(QonFBSImageTest, TheDisplayImageBuildsOverTheLayerImage) {
  ::QonXBSImage<QonFBSImage> x;
  ASSERT_EQ(x.SetImageElement(Element(64, 4, {}), 1), 0);
  x.MakeUpTccb(1, nullptr);
  ASSERT_NE(x.GetMadeUpTccb(), nullptr);
  // The probe reports no free memory, which makes ReleaseMemory give up the picture. It is global,
  // so it is reset to null straight after the call.
  SetQonXMemoryProbe([]() -> uint64_t { return 0; });
  EXPECT_EQ(x.ReleaseMemory(), 0);
  SetQonXMemoryProbe(nullptr);
  EXPECT_EQ(x.GetMadeUpTccb(), nullptr) << "low memory gives the picture back";
  x.SetSmallImageSize(160, 1, 0);
  EXPECT_EQ(x.PrepareFirstElement(0), 0);
  // Clones and deletes through the base type, so both go through virtual calls.
  QonZBSBase* c = x.Clone();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->GetObjectType(), 10);
  delete c;
}

class QonFBSImageMadeUp : public QonFBSImageTest {};

// At scale 0.125 the image is 500 wide and the 640 body is taken. At 600 the choice is still 640,
// and since that lies within 608..672, five percent either side of the existing picture's width,
// the picture is kept. At 700 the 640 body is too narrow and the 4000 one is built.
TEST_F(QonFBSImageMadeUp, TheBodyNearestTheDestinationWidthIsBuiltAndKeptWithinFivePercent) {
  QonFBSImage a;
  ASSERT_EQ(a.SetImageElement(Element(4000, 2, {160, 640, 4000}), 1), 0);
  // A limit far above 4000 and a minimum of 64 far below 500 keep both settings out of the choice,
  // which then rests on the scale alone.
  ASSERT_EQ(a.SetSizeLimit(30000, 30000), 0);
  ASSERT_EQ(a.SetAuxSize(64, 64), 0);
  a.SetScale(0.125);  // 500 pixels wide
  a.MakeUpTccb(1, nullptr);
  ASSERT_NE(a.GetMadeUpTccb(), nullptr);
  EXPECT_EQ(a.GetMadeUpRect().Width(), 640);
  QonZTccb* first = a.GetMadeUpTccb();
  a.SetScale(0.15);  // 600: 608 < 640 < 672
  a.MakeUpTccb(1, nullptr);
  // The same pointer, not just the same width, shows that nothing was rebuilt.
  EXPECT_EQ(a.GetMadeUpTccb(), first);
  a.SetScale(0.175);  // 700
  a.MakeUpTccb(1, nullptr);
  EXPECT_EQ(a.GetMadeUpRect().Width(), 4000);
}

// 4000 * 0.005 is 20 pixels. With no minimum the 40 body is enough, 64 needs the 160 body, and 200
// passes over 160 as well and takes 640.
TEST_F(QonFBSImageMadeUp, TheMinimumWidthKeepsSmallDisplaysFromTakingTinyBodies) {
  // Shown 20 pixels wide: the minimum 64 passes over the 40 body.
  const struct {
    int32_t minimum;
    int32_t built;
  } rows[] = {{64, 160}, {0, 40}, {200, 640}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.minimum);
    QonFBSImage a;
    ASSERT_EQ(a.SetImageElement(Element(4000, 2, {40, 160, 640, 4000}), 1), 0);
    ASSERT_EQ(a.SetSizeLimit(30000, 30000), 0);
    ASSERT_EQ(a.SetAuxSize(r.minimum, r.minimum), 0);
    a.SetScale(0.005);
    a.MakeUpTccb(1, nullptr);
    ASSERT_NE(a.GetMadeUpTccb(), nullptr);
    EXPECT_EQ(a.GetMadeUpRect().Width(), r.built);
  }
}

// The destination is 500 wide, so the 600 thumbnail would be large enough in both rows. Only the
// quick flag given to BeginRender, which has to come before MakeUpTccb, lets the thumbnail be
// taken; otherwise the 4000 body is built.
TEST_F(QonFBSImageMadeUp, QuickRenderingAcceptsAThumbnailAtTheFirstTry) {
  for (uint8_t quick : {0, 1}) {
    SCOPED_TRACE(quick);
    QonFBSImage a;
    ASSERT_EQ(a.SetImageElement(Element(4000, 2, {4000}, {600}), 1), 0);
    a.SetScale(0.125);
    a.BeginRender(quick);
    a.MakeUpTccb(1, nullptr);
    a.EndRender();
    EXPECT_EQ(a.GetMadeUpRect().Width(), quick ? 600 : 4000);
  }
}

// Areas are given in image pixels while the picture comes from a smaller body. The 640 body starts
// at (4000 - 640) / 2 = 1680, so an area of 0..2000 keeps 2000 - 1680 = 320 columns, and one that
// ends at 1000 misses the picture altogether.
TEST_F(QonFBSImageMadeUp, TrimmingAreasCropInPicturePixels) {
  struct Case {
    const char* what;
    bool hasArea;
    QonZRectD area;
    int32_t trimmingWidth;  // 0: no trimming element
    uint8_t enabled;
    bool picture;
    int32_t width;
  } cases[] = {
      {"outside the image", true, QonZRectD(5000, 0, 6000, 2), 0, 1, false, 0},
      {"inside: cropped to the area", true, QonZRectD(0, 0, 2000, 2), 0, 1, true, 320},
      // The 640 body is drawn centred on the 4000-wide image (x 1680..2320).
      {"inside the image, missing the picture", true, QonZRectD(0, 0, 1000, 2), 0, 1, false, 0},
      {"trimming disabled, area outside", true, QonZRectD(5000, 0, 6000, 2), 0, 0, true, 640},
      {"trimming disabled, area inside", true, QonZRectD(0, 0, 2000, 2), 0, 0, true, 640},
      // A 2000-wide trimming element over x 0..2000 keeps 1680..2000.
      {"trimming element: cropped to it", false, QonZRectD(), 2000, 1, true, 320},
      {"trimming element missing the picture", false, QonZRectD(), 1000, 1, false, 0},
      {"trimming disabled, trimming element", false, QonZRectD(), 2000, 0, true, 640},
      {"trimming disabled, element missing the picture", false, QonZRectD(), 1000, 0, true, 640},
      {"trimming disabled, area and element", true, QonZRectD(0, 0, 1000, 2), 1000, 0, true, 640},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QonFBSImage a;
    ASSERT_EQ(a.SetImageElement(Element(4000, 2, {160, 640, 4000}), 1), 0);
    a.SetScale(0.125);
    QonZArea area;
    area.SetRect(c.area);
    if (c.hasArea) a.SetTrimmingArea(&area, 0);
    if (c.trimmingWidth > 0) {
      ASSERT_EQ(a.SetTrimmingElement(Element(c.trimmingWidth, 2, {}), 1), 0);
    }
    a.SetTrimmingEnabled(c.enabled);
    // Counted after the setup and just before the picture is made, so a difference afterwards can
    // only come from MakeUpTccb.
    const int32_t before = sec->GetCount();
    a.MakeUpTccb(1, nullptr);
    EXPECT_EQ(a.GetMadeUpTccb() != nullptr, c.picture);
    // A picture made and then missed by the area is deleted, not left.
    if (!c.picture) {
      EXPECT_EQ(sec->GetCount(), before);
    }
    if (a.GetMadeUpTccb()) {
      QonZRect r;
      a.GetMadeUpTccb()->GetRect(&r);
      EXPECT_EQ(r.Width(), c.width);
    }
  }
}

// Rebuilds the expected picture by hand: cut the image to the trimming rectangle, then draw the
// trimming picture over it with the same placement. A 10 x 10 element at (5, 6) covers 5..15 by
// 6..16, which lies wholly inside the 40 x 20 image.
TEST_F(QonFBSImageMadeUp, TheTrimmingElementsPictureIsDrawnAsTheZoomDrawsIt) {
  QonFBSImage a;
  ASSERT_EQ(a.SetImageElement(Element(40, 20, {}), 1), 0);
  ASSERT_EQ(a.SetTrimmingElement(Element(10, 10, {}), 1), 0);
  QonZScaleOffset f;
  f.SetXY(1.0, 5, 6);
  a.SetTrimmingPlacement(&f);
  a.MakeUpTccb(1, nullptr);
  ASSERT_NE(a.GetMadeUpTccb(), nullptr);
  QonZRect got;
  const std::vector<uint8_t> pixels = All(a.GetMadeUpTccb(), &got);
  EXPECT_TRUE(Same(got, QonZRect(5, 6, 15, 16)));
  QonZTccb* picture = Pattern(40, 20);
  QonZTccb* want = sec->DuplicateTccbRect(QonZRect(5, 6, 15, 16), picture, true, -1, 0, nullptr);
  QonZTccb* trim = Pattern(10, 10);
  ASSERT_EQ(RenderTccbZoomed(trim, want, QonZRect(5, 6, 15, 16), &f, 3, 1, nullptr), 0);
  EXPECT_EQ(pixels, All(want));
  Drop(want);
  Drop(trim);
  Drop(picture);
}

class QonFBSImageRender : public QonFBSImageTest {
protected:
  // Adds `below` and then a new image object to `layer`, which owns both,
  // and returns the image.
  static QonFBSImage* StackOver(QonZList* layer, QonZBSBase* below) {
    // The object below must be added first to get index 0. Both need the owning list, since the
    // image finds the object under it through that list.
    auto* image = new QonFBSImage();
    layer->AddTail(below);
    layer->AddTail(image);
    below->SetOwningList(layer);
    image->SetOwningList(layer);
    return image;
  }
  // Renders a transparent 40 x 20 image over `below` (both in `layer`) whole
  // at scale 1 into `results`, which must hold one record.
  void RenderTransparentOver(QonZBSBase* below, QonZList* layer, QonZList* results, QonFBSImage** image,
                             QonZBSRenderingResultElement** record) {
    *image = StackOver(layer, below);
    // The results come back through pointers because ASSERT needs a function that returns nothing;
    // callers use ASSERT_NO_FATAL_FAILURE so that they never go on with null pointers.
    ASSERT_EQ((*image)->SetImageElement(Element(40, 20, {}), 1), 0);
    (*image)->SetTransparent(1);
    const QonZScaleOffset one;
    ASSERT_EQ((*image)->Render(results, QonZRect(0, 0, 40, 20), const_cast<QonZScaleOffset*>(&one), 1), 0);
    ASSERT_EQ(results->GetCount(), 1);
    *record = static_cast<QonZBSRenderingResultElement*>(results->GetAt(0));
  }
};

// The image covers 30..70 by 30..50. The side bands run only along those 20 rows while the top and
// bottom ones take the full width, so nothing is asked for twice: 3000 + 600 + 600 + 5000 + 800
// for the image = 10000.
TEST_F(QonFBSImageRender, RequestsOutsideGoDownWholeAndAroundInFourBands) {
  QonZList layer;
  auto* below = new Recorder();
  QonFBSImage* image = StackOver(&layer, below);
  ASSERT_EQ(image->SetImageElement(Element(40, 20, {}), 1), 0);
  QonZScaleOffset at;
  at.SetXY(1.0, 30, 30);
  image->SetPlacement(at, nullptr);
  const QonZScaleOffset one;
  void* dest = const_cast<QonZScaleOffset*>(&one);
  {
    QonZList results;
    ASSERT_EQ(image->Render(&results, QonZRect(0, 0, 10, 10), dest, 1), 0);
    ASSERT_EQ(below->requests.size(), 1u);
    EXPECT_TRUE(Same(below->requests[0], QonZRect(0, 0, 10, 10)));
  }
  below->requests.clear();
  QonZList results;
  ASSERT_EQ(image->Render(&results, QonZRect(0, 0, 100, 100), dest, 1), 0);
  const QonZRect want[] = {{0, 0, 100, 30}, {0, 30, 30, 50}, {70, 30, 100, 50}, {0, 50, 100, 100}};
  ASSERT_EQ(below->requests.size(), 4u);
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(Same(below->requests[size_t(i)], want[i])) << i;
  // Four bands and the image's own result, which comes first in the list.
  ASSERT_EQ(results.GetCount(), 5);
  auto* own = static_cast<QonZBSRenderingResultElement*>(results.GetAt(0));
  EXPECT_TRUE(Same(own->rect, QonZRect(30, 30, 70, 50)));
  EXPECT_EQ(own->images[0], image->GetMadeUpTccb());
  image->EndRender();
}

// A transparent image adds its record to the result of the object below instead of making one of
// its own: record 0 belongs to the object below and record 1 to the image. The order is the
// drawing order, bottom first.
TEST_F(QonFBSImageRender, AMergingImageStacksOnWhatLiesBelowUpToSixtyFourLayers) {
  QonZList layer, results;
  QonFBSImage* image = nullptr;
  QonZBSRenderingResultElement* el = nullptr;
  ASSERT_NO_FATAL_FAILURE(RenderTransparentOver(new Recorder(), &layer, &results, &image, &el));
  EXPECT_EQ(el->count, 2);
  EXPECT_EQ(el->images[1], image->GetMadeUpTccb());
  EXPECT_EQ(image->IsMadeUpInUse(), 1);
}

// The picture is built once and reused, yet it gets a higher id with each rendering, so an
// unchanged id means the same rendering and an unchanged pointer doesn't.
TEST_F(QonFBSImageRender, EveryRenderingGivesThePictureTheNextId) {
  QonFBSImage a;
  ASSERT_EQ(a.SetImageElement(Element(40, 20, {}), 1), 0);
  const QonZScaleOffset one;
  void* dest = const_cast<QonZScaleOffset*>(&one);
  std::vector<uint32_t> ids;
  QonZTccb* first = nullptr;
  for (int i = 0; i < 3; ++i) {
    QonZList results;
    ASSERT_EQ(a.Render(&results, QonZRect(0, 0, 40, 20), dest, 1), 0);
    ASSERT_EQ(results.GetCount(), 1);
    auto* el = static_cast<QonZBSRenderingResultElement*>(results.GetAt(0));
    ASSERT_EQ(el->images[0], a.GetMadeUpTccb());
    if (!first) first = a.GetMadeUpTccb();
    EXPECT_EQ(a.GetMadeUpTccb(), first);
    ids.push_back(el->images[0]->GetId());
    // The records point at the picture, so they are deleted before EndRender releases it.
    results.DeleteAll();
    a.EndRender();
  }
  EXPECT_EQ(a.GetMadeUpTccb()->GetId(), ids.back());
  // One picture, renumbered by each rendering from the counter.
  EXPECT_LT(ids[0], ids[1]);
  EXPECT_LT(ids[1], ids[2]);
  // Asking for the next id also uses one up, so the copy's picture made below must get a number
  // above it.
  const uint32_t next = QonZTccbIdCounterNext();
  EXPECT_GT(next, ids[2]);
  // A copy's picture is a picture of its own with an id of its own.
  QonFBSImage b(a);
  ASSERT_NE(b.GetMadeUpTccb(), nullptr);
  EXPECT_GT(b.GetMadeUpTccb()->GetId(), next);
}

// ---- records ----

namespace {

// Header words of the record in a one-chunk container, read by python's
// struct module.
std::vector<long> PythonHead(const std::string& path, int words) {
  const std::vector<uint8_t> data = elementstest::ChunkData(path);
  const std::string bin = path + ".bin";
  std::ofstream(bin, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), long(data.size()));
  std::string out;
  const std::string script = "import struct,sys; d=open(sys.argv[1],'rb').read(); "
                             "print(len(d), *struct.unpack_from('<" + std::to_string(words) + "I', d, 0))";
  std::vector<long> v;
  if (!elementstest::RunCommand(elementstest::Python() + " -c " + elementstest::Quote(script) + " " +
                                    elementstest::Quote(bin),
                                &out))
    return v;
  std::istringstream in(out);
  long x;
  while (in >> x) v.push_back(x);
  return v;
}

}  // namespace

class QonFBSImageRecord : public QonFBSImageTest {
protected:
  // Returns the path of the container and not its bytes, so the file can be read back as it is or
  // taken apart with ChunkData.
  std::string Written(QonFBSImage* a) {
    const std::string path = dir + "/image.rec";
    EXPECT_EQ(elementstest::WriteRecord(path, [&](QonZFileFormat* f) { return a->WriteTo(f, 0, 0, 0, 0, false); }),
              0);
    return path;
  }
  int16_t ReadInto(QonFBSImage* b, const std::string& path) {
    return elementstest::ReadRecord(path, [&](QonZFileFormat* f) { return b->ReadFrom(f, 0, 0, false); });
  }
};

// The head is twelve words, 48 bytes. After version and head size come the offset of the image
// element, the offset of the area with its class code, the offset of the trimming element, that of
// the trimming placement, and the end. The comparisons also fix the order in which the parts are
// stored.
TEST_F(QonFBSImageRecord, TheHeadAndTheTrimmingAreaSurviveASaveAndLoad) {
  QonFBSImage a;
  ASSERT_EQ(a.SetImageElement(Element(8, 4, {}), 1), 0);
  ASSERT_EQ(a.SetTrimmingElement(Element(4, 4, {}), 1), 0);
  QonZArea area;
  area.SetRect(QonZRectD(1, 2, 7, 3));
  a.SetTrimmingArea(&area, 0);
  const std::string path = Written(&a);
  // QON_SEED_FOLDER=<folder>: the record becomes a seed of the fuzz target.
  if (const char* seeds = std::getenv("QON_SEED_FOLDER")) {
    const std::vector<uint8_t> bytes = elementstest::ChunkData(path);
    std::ofstream(std::string(seeds) + "/image-area-trimming", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
  }
  const std::vector<long> w = PythonHead(path, 12);
  ASSERT_EQ(w.size(), 13u) << QON_TEST_PYTHON " reads the head";
  EXPECT_EQ(w[1], 1);
  EXPECT_EQ(w[2], 48);
  EXPECT_GE(w[3], 48 + QonZBSBase::kRecordSize);
  EXPECT_GT(w[4], w[3]);
  EXPECT_EQ(w[5], long(QonZArea::kClassCode));
  EXPECT_GT(w[6], w[4]);
  EXPECT_EQ(w[7], 0) << "an identity trimming placement is not written";
  EXPECT_EQ(w[8], w[0]) << "the end offset is the record's length";
  for (int i = 9; i < 13; ++i) EXPECT_EQ(w[size_t(i)], 0);

  // Reading fills elements that are already there and creates none, so the object gets two empty
  // ones first.
  auto read = [&](QonFBSImage* b) {
    b->SetImageElement(new TestElement(), 1);
    b->SetTrimmingElement(new TestElement(), 1);
    return ReadInto(b, path);
  };
  {
    // A stored area can be created only through the call hook. Without one the record still loads
    // with status 0, and only the area is left out.
    QonFBSImage b;
    EXPECT_EQ(read(&b), 0);
    EXPECT_EQ(b.GetTrimmingArea(), nullptr) << "no hook: no area";
  }
  QonFInstallAreaHook();
  QonFBSImage b;
  EXPECT_EQ(read(&b), 0);
  // The hook is global and is removed before the assertions, so a failing one can't leave it
  // installed.
  QonZInstallCallHook(nullptr);
  ASSERT_NE(b.GetTrimmingArea(), nullptr);
  const QonZRectD r = b.GetTrimmingArea()->GetBounds();
  EXPECT_EQ(r.x1, 1);
  EXPECT_EQ(r.y1, 2);
  EXPECT_EQ(r.x2, 7);
  EXPECT_EQ(r.y2, 3);
  EXPECT_FALSE(b.GetTrimmingPlacement() != QonZScaleOffset());
  EXPECT_EQ(b.GetTrimmingElement()->GetBodyCount(), 0);
}

// An area given in layer coordinates is converted to image coordinates once. If saving or loading
// converted it again, the crop would drift with each cycle, which the second round would show.
TEST_F(QonFBSImageRecord, ACropUnderAPlacementStaysWhereItWasThroughSavesAndLoads) {
  QonFInstallAreaHook();
  struct Case {
    const char* what;
    double scale, x, y;
  } cases[] = {{"identity", 1.0, 0, 0}, {"moved", 1.0, 30, -12}, {"scaled and moved", 0.25, 100, 40}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QonFBSImage a;
    ASSERT_EQ(a.SetImageElement(Element(4000, 2, {640}), 1), 0);
    QonZScaleOffset place;
    place.SetXY(c.scale, c.x, c.y);
    ASSERT_EQ(a.SetPlacement(place, nullptr), 0);
    // Given in layer coordinates: the part of the layer over x 0..2000 of
    // the image.
    QonZArea area;
    // For scale 0.25 and offset (100, 40) the area is 100..600 by 40..40.5. Taken back to the
    // image, (600 - 100) / 0.25 = 2000 and (40.5 - 40) / 0.25 = 2.
    area.SetRect(QonZRectD(c.x, c.y, c.x + 2000 * c.scale, c.y + 2 * c.scale));
    a.SetTrimmingArea(&area, 1);
    const QonZRectD want = a.GetTrimmingArea()->GetBounds();
    EXPECT_NEAR(want.x1, 0, 1e-9);
    EXPECT_NEAR(want.x2, 2000, 1e-9);
    a.MakeUpTccb(1, nullptr);
    ASSERT_NE(a.GetMadeUpTccb(), nullptr);
    QonZRect crop;
    a.GetMadeUpTccb()->GetRect(&crop);
    // GetMadeUpRect covers the picture before the crop. The area ends at the image's middle, so
    // half the width stays whichever body was built: 320 of 640, or 2000 of 4000.
    EXPECT_EQ(crop.Width() * 2, a.GetMadeUpRect().Width()) << "the left half of the picture";
    // Two save-and-load cycles: area, placement and crop stay.
    QonFBSImage b1, b2;
    // The second cycle saves the object loaded by the first one, so an error that a single load
    // hides can add up.
    QonFBSImage* from = &a;
    for (QonFBSImage* to : {&b1, &b2}) {
      const std::string path = Written(from);
      to->SetImageElement(new TestElement(), 1);
      ASSERT_EQ(ReadInto(to, path), 0);
      ASSERT_NE(to->GetTrimmingArea(), nullptr);
      const QonZRectD r = to->GetTrimmingArea()->GetBounds();
      EXPECT_NEAR(r.x1, want.x1, 1e-9);
      EXPECT_NEAR(r.y1, want.y1, 1e-9);
      EXPECT_NEAR(r.x2, want.x2, 1e-9);
      EXPECT_NEAR(r.y2, want.y2, 1e-9);
      QonZScaleOffset got;
      to->GetPlacement(&got, nullptr);
      EXPECT_FALSE(got != place);
      // The test's bodies are not stored: the same pictures again.
      ASSERT_EQ(to->SetImageElement(a.GetImageElement()->Clone(), 1), 0);
      to->MakeUpTccb(1, nullptr);
      ASSERT_NE(to->GetMadeUpTccb(), nullptr);
      QonZRect r2;
      to->GetMadeUpTccb()->GetRect(&r2);
      EXPECT_TRUE(Same(r2, crop));
      from = to;
    }
  }
  QonZInstallCallHook(nullptr);
}

// Offsets are checked against both ends: a part may not start inside the 48-byte head nor lie past
// the data, and the end offset may not exceed the length by even one byte. Such records answer
// -10707, a wrong version -10708 and a cut record 1.
TEST_F(QonFBSImageRecord, OffsetsOutsideTheRecordAndMissingElementsAreRefused) {
  QonFBSImage a;
  ASSERT_EQ(a.SetImageElement(Element(8, 4, {}), 1), 0);
  const std::vector<uint8_t> good = elementstest::ChunkData(Written(&a));
  ASSERT_GT(good.size(), 48u);
  const elementstest::RecordDamage cases[] = {
      {"version 2", 0, 2, 0, -10708},
      {"header size past the end", 4, 0x7FFFFFF0u, 0, -10707},
      {"image element past the end", 8, uint32_t(good.size() + 4), 0, -10707},
      {"area inside the head", 12, 20, 0, -10707},
      {"end offset past the end", 28, uint32_t(good.size() + 1), 0, -10707},
      {"cut inside the head", 0, 1, 20, 1},
      {"cut inside the base part", 0, 1, 100, 1},
  };
  for (const elementstest::RecordDamage& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir + "/bad.rec";
    elementstest::WriteRawContainer(path, elementstest::Damaged(good, c));
    QonFBSImage b;
    // The element is needed for the damage to be what fails: without one even the good record is
    // refused, and with the same -10707, as the last check shows.
    b.SetImageElement(new TestElement(), 1);
    elementstest::ExpectDamageStatus(ReadInto(&b, path), c);
  }
  QonFBSImage none;
  const std::string path = dir + "/good.rec";
  elementstest::WriteRawContainer(path, good);
  EXPECT_EQ(ReadInto(&none, path), -10707) << "no element to read into";
}

// The maker is asked for type 11 and the object reports 10. The two elements must be different
// objects, because a record holds them separately and reading fills each from its own part.
TEST_F(QonFBSImageTest, TheLayerMakerGivesAnImageObjectTwoFreshElements) {
  const DrawingObjectServices saved = GetDrawingObjectServices();
  QonFInstallLayerImageServices([]() -> QonFImageElement* { return new TestElement(); });
  QonZBSBase* made = CreateLayerObjectByType(11);
  auto* image = dynamic_cast<QonFBSImage*>(made);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->GetObjectType(), 10);
  EXPECT_NE(image->GetImageElement(), nullptr);
  EXPECT_NE(image->GetTrimmingElement(), nullptr);
  EXPECT_NE(image->GetImageElement(), image->GetTrimmingElement());
  delete made;
  SetDrawingObjectServices(&saved);
  QonZInstallCallHook(nullptr);
}

namespace {

// An element whose link bodies can be copied into inline bodies, as the
// application's element does.
class EmbeddingElement : public TestElement {
public:
  // Embedding works on private clones, so a clone has to be an EmbeddingElement too; a plain
  // TestElement would lose the copy into an inline body.
  QonFImageElement* Clone() const override { return new EmbeddingElement(*this); }
  QonFImageBody* CreateInlineBodyCopy(QonFImageBodyLink* link) override {
    return link ? new QonXImageBodyInline(*link) : nullptr;
  }
};

// Counts the resets of its write state.
class CountingBody : public QonFImageBody {
public:
  // The counter belongs to the test and has to outlive the body. Clones share it, so their resets
  // are counted as well.
  explicit CountingBody(int* resets) : resets_(resets) {}
  QonFImageBody* Clone() const override { return new CountingBody(*this); }
  int16_t ResetWriteState() override {
    ++*resets_;
    return 0;
  }

private:
  int* resets_;
};

}  // namespace

class QonFBSImageLinked : public QonFBSImageTest {
protected:
  // An element with one main link body over a w x h ".qif" at name.
  EmbeddingElement* element(const char* name, int32_t w, int32_t h) {
    // The file is written before the link is set, so the link always points at an existing
    // picture.
    WriteQif(P(name), w, h);
    auto* e = new EmbeddingElement();
    auto* link = new QonXImageBodyLink();
    QonFImageLinkDescriptor d;
    d.SetPath(P(name).c_str(), false);
    link->SetLink(&d, true, true);
    link->m_MainFlag = 1;
    EXPECT_EQ(e->InsertBody(link, -1), 0);
    return e;
  }
};

// EmbedLinkedImages answers 0 if it replaced a link body and 1 if there was nothing to do, either
// because neither element was asked for or because no link body remains.
TEST_F(QonFBSImageLinked, EmbeddingReplacesLinkBodiesInPrivateClones) {
  QonFBSImage a;
  ASSERT_EQ(a.SetImageElement(element("a.qif", 12, 8), 1), 0);
  ASSERT_EQ(a.SetTrimmingElement(element("b.qif", 6, 4), 1), 0);
  EXPECT_EQ(a.EmbedLinkedImages(0, 0), 1) << "nothing asked";
  // The copy is made before embedding and shares the linked elements, so it shows whether the
  // change stays with the object it was asked of.
  QonFBSImage b(a);
  QonFImageElement* shared = a.GetImageElement();
  ASSERT_EQ(a.EmbedLinkedImages(1, 1), 0);
  for (QonFImageElement* e : {a.GetImageElement(), a.GetTrimmingElement()}) {
    ASSERT_EQ(e->GetBodyCount(), 1);
    EXPECT_EQ(e->GetBodyAt(0)->GetBodyType(), QonFImageBody::kBodyInline);
    QonZRect r;
    // An inline body that lost its source would still have the right type; a width above zero
    // shows that the picture can be read through it.
    ASSERT_EQ(e->GetBodyAt(0)->GetImageRect(&r, true, 0), 0);
    EXPECT_GT(r.Width(), 0);
  }
  EXPECT_NE(a.GetImageElement(), shared);
  EXPECT_EQ(b.GetImageElement(), shared) << "the copy keeps the linked element";
  EXPECT_EQ(b.GetImageElement()->GetBodyAt(0)->GetBodyType(), QonFImageBody::kBodyLink);
  EXPECT_EQ(a.EmbedLinkedImages(1, 1), 1) << "no link body left";
}

TEST_F(QonFBSImageLinked, EqualObjectsShareTheirElementsAndTheWriteOptionReachesEveryBody) {
  QonFBSImage a, b;
  ASSERT_EQ(a.SetImageElement(element("a.qif", 16, 4), 1), 0);
  // A clone gives b an element equal to a's but separate from it, the starting point for Optimize
  // to merge them.
  ASSERT_EQ(b.SetImageElement(a.GetImageElement()->Clone(), 1), 0);
  ASSERT_NE(a.GetImageElement(), b.GetImageElement());
  QonZBSBase other;
  // An object that isn't an image can't share elements; the call still answers 0 and leaves a as
  // it is.
  EXPECT_EQ(a.Optimize(&other, 0, 0), 0);
  a.MakeUpTccb(1, nullptr);
  b.MakeUpTccb(1, nullptr);
  ASSERT_NE(a.GetMadeUpTccb(), nullptr);
  ASSERT_NE(b.GetMadeUpTccb(), nullptr);
  EXPECT_EQ(a.Optimize(&b, 0, 0), 0);
  EXPECT_EQ(a.GetImageElement(), b.GetImageElement()) << "one element for both";
  EXPECT_EQ(a.GetTrimmingElement(), nullptr);
  // The one element goes with the last of the two (a sanitizer sees a
  // double release).
  QonFBSImage c;
  int resets = 0;
  auto* image = new TestElement();
  auto* trim = new TestElement();
  ASSERT_EQ(image->InsertBody(new CountingBody(&resets), -1), 0);
  ASSERT_EQ(image->InsertBody(new CountingBody(&resets), -1), 0);
  ASSERT_EQ(trim->InsertBody(new CountingBody(&resets), -1), 0);
  ASSERT_EQ(c.SetImageElement(image, 1), 0);
  ASSERT_EQ(c.SetTrimmingElement(trim, 1), 0);
  ASSERT_EQ(c.SetWriteOption(1), 0);
  // Two bodies in the image element and one in the trimming element make three resets: bodies that
  // are not the main one are reached too, each exactly once.
  EXPECT_EQ(resets, 3);
  EXPECT_EQ(c.GetWriteOption(), 1);
}

namespace {

// Records the rectangles a contributor query hands below.
class QueryRecorder : public QonZBSBase {
public:
  // Copies the rectangles, since the list belongs to the caller. It puts its own index into the
  // first slot it is handed and adds one to the count, so an image that also contributes has to
  // keep its own entry clear of that slot.
  int16_t HitTestRects(int32_t* indices, int32_t* count, QonZRectList* query, bool, const QonZScaleOffset*,
                       const QonZRect*) override {
    for (int32_t i = 0; i < query->GetCount(); ++i) asked.push_back(query->GetAt(i));
    indices[0] = GetElementIndex();
    ++*count;
    return 0;
  }
  std::vector<QonZRect> asked;
};

}  // namespace

// Object 0 is the recorder and object 1 the image. A transparent image counts only where its pixel
// isn't clear and lets the query through to the object below, while an opaque one counts where it
// is hit and hides what it covers.
TEST_F(QonFBSImageRender, ContributorsSkipTransparentPixelsAndSeeOpaqueImagesCover) {
  QonZList layer;
  auto* below = new QueryRecorder();
  QonFBSImage* image = StackOver(&layer, below);
  auto* e = Element(40, 20, {});
  QonZTccb* see = Pattern(40, 20);
  const uint32_t clear = 0;
  ASSERT_EQ(see->SetPixel(5, 5, &clear), 0);
  QonFImageBody* main = e->GetBodyAt(0);
  // Replaces the main body's picture with the one that has a clear pixel at (5, 5). This has to
  // happen before MakeUpTccb, which builds the picture the query looks at.
  ASSERT_EQ(main->AttachTccb(see), 0);
  Drop(see);
  ASSERT_EQ(image->SetImageElement(e, 1), 0);
  image->MakeUpTccb(1, nullptr);
  ASSERT_NE(image->GetMadeUpTccb(), nullptr);
  int32_t indices[4] = {};
  int32_t count = 0;
  image->SetTransparent(1);
  QonZRectList pixel(QonZRect(5, 5, 6, 6));
  ASSERT_EQ(image->HitTestRects(indices, &count, &pixel, true, nullptr, nullptr), 0);
  EXPECT_EQ(count, 1) << "only the object below";
  EXPECT_EQ(indices[0], 0);
  QonZRectList opaque(QonZRect(6, 5, 7, 6));
  // The count is added to and not set by the query, so it goes back to zero before each one.
  count = 0;
  ASSERT_EQ(image->HitTestRects(indices, &count, &opaque, true, nullptr, nullptr), 0);
  EXPECT_EQ(count, 2);
  // The topmost contributor comes first, so the image's index 1 stands ahead of the object below.
  EXPECT_EQ(indices[0], 1);
  image->SetTransparent(0);
  below->asked.clear();
  count = 0;
  // The query reaches from 30 to 50 and the opaque image ends at 40. Columns 30..40 are hidden, so
  // only 40..50 is passed on, and both objects still count.
  QonZRectList wide(QonZRect(30, 0, 50, 10));
  ASSERT_EQ(image->HitTestRects(indices, &count, &wide, true, nullptr, nullptr), 0);
  EXPECT_EQ(count, 2);
  ASSERT_EQ(below->asked.size(), 1u);
  EXPECT_TRUE(Same(below->asked[0], QonZRect(40, 0, 50, 10))) << "only the part outside";
}

// A result takes at most 64 records. The image's record is left out without an error, but its
// picture is marked as in use all the same, so EndRender is needed here as after any rendering.
TEST_F(QonFBSImageRender, AFullStackGetsNoRecordButThePictureStaysInUse) {
  QonZList layer, results;
  QonFBSImage* image = nullptr;
  QonZBSRenderingResultElement* el = nullptr;
  ASSERT_NO_FATAL_FAILURE(RenderTransparentOver(new FullStack(), &layer, &results, &image, &el));
  EXPECT_EQ(el->count, 64);
  EXPECT_NE(el->images[63], image->GetMadeUpTccb());
  EXPECT_EQ(image->IsMadeUpInUse(), 1);
  image->EndRender();
}

// The object answers where its image element's main body lives: nothing
// without an element, a link over a file in a plain folder (not on a disc),
// and no link once the picture is embedded.
TEST_F(QonFBSImageLinked, MainBodyQueriesFollowTheImageElement) {
  QonFBSImage a;
  // Captures the object by reference and asks afresh on each call, so one lambda serves all three
  // states. The first number tells whether the main body is a link, the others where it lies.
  auto where = [&a] {
    return std::vector<int>{a.IsMainBodyLink(), a.IsMainBodyOnDisc(), a.IsMainBodyOnFCD(), a.IsMainBodyOnFPX(),
                            a.IsMainBodyOnPCD()};
  };
  EXPECT_EQ(where(), (std::vector<int>{0, 0, 0, 0, 0}));
  ASSERT_EQ(a.SetImageElement(element("a.qif", 12, 8), 1), 0);
  EXPECT_EQ(where(), (std::vector<int>{1, 0, 0, 0, 0}));
  ASSERT_EQ(a.EmbedLinkedImages(1, 1), 0);
  EXPECT_EQ(where(), (std::vector<int>{0, 0, 0, 0, 0}));
}
