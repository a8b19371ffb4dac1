// The preview layer: the level warning's marks, the single preview at the
// bottom, captions through the registered text entries, and the trimming
// mask rebuilt through the monitor transform.
#include "display/QonGLayer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "QonBasicLibs/colour/QonZLookUpTable.h"
#include "QonBasicLibs/colour/QonZcmsTransform.h"
#include "QonBasicLibs/drawing/QonZBSMask.h"
#include "QonBasicLibs/drawing/tests/DrawingFakeServices.h"
#include "QonE/preview/QonEBSPreview.h"
#include "display/QonXDisplayTransforms.h"

namespace {

using Layer = ::QonGLayer;

// A type-13 text object that records what its setters were given.
class FakeText4 : public QonZBSBase {
public:
  explicit FakeText4(QonZTccb* cache) : cache_(cache) {}
  // A clone carries over the recorded values and the call count as well, so a clone of an unused
  // prototype starts at 0 calls.
  FakeText4(const FakeText4& o) = default;
  int32_t GetObjectType() override { return 13; }
  QonZBSBase* Clone() override { return new FakeText4(*this); }
  std::string text;
  std::string face;
  int32_t size = 0;
  uint8_t color[4] = {};
  // The options start at -1 because the caption test expects 0: a setter that was never called
  // would show.
  int32_t makerOption = -1;
  int32_t makerFlag = -1;
  int32_t calls = 0;

private:
  QonZObjRef cache_;
};

// Unchecked cast: only for objects made by the newText4 entry of TextServices or by a test itself.
FakeText4* AsText(QonZBSBase* o) { return static_cast<FakeText4*>(o); }

// Takes the general fakes and replaces the text entries, so the layer's caption code runs against
// FakeText4. The lambdas capture nothing; each one reaches its object through the first argument.
DrawingObjectServices TextServices() {
  DrawingObjectServices s = MakeFakeServices();
  s.newText4 = [](QonZTccb* t) -> QonZBSBase* { return new FakeText4(t); };
  s.setText = [](QonZBSBase* o, const char* bytes, int32_t) -> int16_t {
    // The length argument is ignored, so the text must end with a terminator.
    AsText(o)->text = bytes;
    // Counts setText alone; the prototype check in the caption test relies on it.
    ++AsText(o)->calls;
    return 0;
  };
  s.setTextFont = [](QonZBSBase* o, const char* face, int32_t size) -> int16_t {
    AsText(o)->face = face;
    AsText(o)->size = size;
    return 0;
  };
  s.setTextColor = [](QonZBSBase* o, const uint8_t c[4]) -> int16_t {
    for (int i = 0; i < 4; ++i) AsText(o)->color[i] = c[i];
    return 0;
  };
  s.setMakerFlag = [](QonZBSBase* o, uint8_t flag, int32_t) -> int16_t {
    AsText(o)->makerFlag = flag;
    return 0;
  };
  s.setMakerOption = [](QonZBSBase* o, int32_t option) -> int16_t {
    AsText(o)->makerOption = option;
    return 0;
  };
  return s;
}

// Turns every colour byte into its complement and scribbles on the fourth.
class InvertingTransform : public QonZcmsTransform {
public:
  // Both ways of creating report success without looking at the profiles, so a test can install
  // the transform as it is.
  bool Create(QonZcmsProfile*, QonZcmsProfile*, uint32_t, bool, const QonYPathSpecA*) override { return true; }
  bool CreateMulti(QonZcmsProfile**, uint32_t, const uint32_t*, uint32_t) override { return true; }
  bool IsValid() override { return true; }
  bool Delete() override { return true; }
  bool TranslateColorList(QonZcmsColorList*, QonZcmsColorList*) override { return false; }
  bool TranslateLine(const void* source, void* destination, uint32_t count) override {
    auto* s = static_cast<const uint8_t*>(source);
    auto* d = static_cast<uint8_t*>(destination);
    // The count is in pixels of four bytes. Writing 7 to each fourth byte shows whether the layer
    // puts its own opacity back after the transform: the mask test expects 0xFF and 0x80 there,
    // not 0x07.
    for (uint32_t i = 0; i < count * 4; ++i) d[i] = (i % 4 == 3) ? 7 : static_cast<uint8_t>(255 - s[i]);
    ++calls;
    return true;
  }
  int32_t calls = 0;
};

// The fixture bears the name of the class under test and hides it in this namespace, which is why
// the tests use the alias Layer, bound to the global class.
class QonGLayer : public DrawingStoreTest {
protected:
  // The prototypes and the monitor transform outlive a single layer. They are reset here so that
  // no test sees what another one installed, and before the base fixture takes down its own part.
  void TearDown() override {
    Layer::ReleasePrototypes();
    DisplayTransformSRGB.SetLocked(nullptr);
    DrawingStoreTest::TearDown();
  }
  void UseTextServices() {
    const DrawingObjectServices s = TextServices();
    SetDrawingObjectServices(&s);
  }
  void AddPreview(Layer* layer) {
    QonZObjRef held(new QonEBSPreview());
    // A failed ASSERT leaves only this helper, not the test that called it, so later failures in
    // the test may stem from here.
    ASSERT_EQ(layer->SetPreviewElement(&held), 0);
  }
  static int32_t CountOfType(Layer* layer, int32_t type) {
    int32_t n = 0;
    // The comparison counts as 0 or 1, so the sum is the number of elements of that type.
    for (int32_t i = 0; i < layer->GetCount(); ++i) n += layer->GetElement(i)->GetObjectType() == type;
    return n;
  }
  QonZScaleOffset place{2.0, QonZVector2(5, 6)};
};

// The two marks matter only when shown is true; the loop stops before comparing them otherwise.
struct WarningCase {
  int32_t lower, upper;
  bool shown;
  uint8_t upperMark, lowerMark;
};

TEST_F(QonGLayer, WarningLevelsGiveTheMarks) {
  // Each mark lies one level inside its limit and is held to 0..255: an upper limit of 200 gives
  // 199 and 300 gives 299, so 255; a lower limit of 0 gives 1 and -5 gives -4, so 0. Nothing is
  // shown for 100/100, where the limits meet, or for -10/265, where both lie beyond the byte
  // range.
  const WarningCase cases[] = {
      {0, 256, true, 255, 1},  {-5, 200, true, 199, 0},    {100, 100, false, 0, 0}, {-10, 265, false, 0, 0},
      {0, 240, true, 239, 1},  {254, 300, true, 255, 255}, {255, 300, true, 255, 255},
      {400, 500, true, 255, 255},  // lower marks from 255 up stay at 255
  };
  for (const WarningCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.lower << "/" << c.upper);
    Layer layer;
    AddPreview(&layer);
    QonZBSBase* p = layer.FindPreviewElement();
    // Drawing is switched on first, so that a 0 found afterwards is the work of SetLevelWarning.
    p->SetDrawFlag(1);
    ASSERT_EQ(layer.SetWarningLevels(c.lower, c.upper), 0);
    ASSERT_EQ(layer.SetLevelWarning(true, false), 0);
    // Starts as the opposite of the expected value, so a GetLevelWarning that writes nothing is
    // caught.
    bool shown = !c.shown;
    ASSERT_EQ(layer.GetLevelWarning(&shown), 0);
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(p->GetDrawFlag(), c.shown ? 1 : 0);
    LookUpTableSet* s = p->GetLookUpTableHolder()->GetSet();
    if (!c.shown) continue;
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->GetType(), 0x8002u);
    for (uint8_t u : s->upperLimits) EXPECT_EQ(u, c.upperMark);
    EXPECT_EQ(s->lowerLimit, c.lowerMark);
  }
}

TEST_F(QonGLayer, FreshLayerShowsNoWarningAndWithAreaKeepsDrawing) {
  Layer layer;
  bool shown = true;
  EXPECT_EQ(layer.GetLevelWarning(&shown), Layer::kFailure);
  EXPECT_TRUE(shown);  // untouched without a preview
  EXPECT_EQ(layer.SetLevelWarning(true, false), Layer::kFailure);
  AddPreview(&layer);
  QonZBSBase* p = layer.FindPreviewElement();
  p->SetDrawFlag(1);
  EXPECT_EQ(layer.SetLevelWarning(true, false), 0);
  // With its initial levels the layer has no warning to show, and without the area option the
  // preview is then not drawn at all. With the option, two lines on, drawing comes back.
  EXPECT_EQ(p->GetDrawFlag(), 0);
  EXPECT_EQ(layer.SetLevelWarning(true, true), 0);
  EXPECT_EQ(p->GetDrawFlag(), 1);
  ASSERT_NE(p->GetLookUpTableHolder()->GetSet(), nullptr);
  EXPECT_EQ(p->GetLookUpTableHolder()->GetSet()->GetType(), 0x19002u);
  layer.SetWarningLevels(0, 128);
  EXPECT_EQ(layer.SetLevelWarning(true, true), 0);
  // With levels that do show a warning, bit 0x1000 is gone from the type: 0x19002 becomes 0x18002,
  // which is the 0x8002 of the plain warning plus 0x10000.
  EXPECT_EQ(p->GetLookUpTableHolder()->GetSet()->GetType(), 0x18002u);
  ASSERT_EQ(layer.GetLevelWarning(&shown), 0);
  EXPECT_TRUE(shown);
}

TEST_F(QonGLayer, OnePreviewAtTheBottom) {
  UseTextServices();
  Layer layer;
  // The caption goes in first on purpose: the preview added later must still end up beneath it, at
  // index 0.
  ASSERT_EQ(layer.AppendText("caption", &place, nullptr, 128), 0);
  AddPreview(&layer);
  AddPreview(&layer);
  // One caption and one preview: the second AddPreview replaced the first.
  EXPECT_EQ(layer.GetCount(), 2);
  EXPECT_EQ(CountOfType(&layer, Layer::kTypePreview), 1);
  EXPECT_EQ(layer.GetElement(0)->GetObjectType(), Layer::kTypePreview);
  EXPECT_EQ(layer.ReleasePreviewImages(), 0);
  QonZObjRef empty;
  EXPECT_EQ(layer.SetPreviewElement(&empty), Layer::kFailure);
  // Several previews put in by other means: the search from the end finds
  // the last.
  auto* extra = new QonEBSPreview();
  ASSERT_EQ(layer.InsertElement(extra, -2, nullptr, nullptr, false, 0), 0);
  QonZBSBase* found = nullptr;
  ASSERT_EQ(layer.GetPreviewElement(&found, true), 0);
  EXPECT_EQ(found, extra);
  ASSERT_EQ(layer.GetPreviewElement(&found, false), 0);
  EXPECT_EQ(found, layer.GetElement(0));
}

TEST_F(QonGLayer, CaptionThroughTheTextEntries) {
  UseTextServices();
  Layer layer;
  // A caption needs a placement; without one the call fails.
  EXPECT_EQ(layer.AppendText("a", nullptr, nullptr, 128), Layer::kFailure);
  ASSERT_EQ(layer.AppendText("first", &place, nullptr, 128), 0);
  ASSERT_EQ(layer.AppendText("second", &place, nullptr, 128), 0);
  // The second caption took the place of the first, so a layer holds one text at a time.
  ASSERT_EQ(CountOfType(&layer, Layer::kTypeText), 1);
  QonZBSBase* t = nullptr;
  ASSERT_EQ(layer.GetTextElement(&t, false), 0);
  FakeText4* f = AsText(t);
  EXPECT_EQ(f->text, "second");
  EXPECT_EQ(f->face, Layer::kDefaultFont);
  // Compared with the literal too, so that a change of the constant itself does not pass
  // unnoticed.
  EXPECT_EQ(f->face, "ＭＳ　Ｐ明朝");
  EXPECT_EQ(f->size, 128);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(f->color[i], Layer::kCaptionInk[i]);
  // Only its glyphs cover what lies beneath.
  EXPECT_EQ(t->IsTransparent(), 1);
  EXPECT_EQ(f->makerOption, 0);
  EXPECT_EQ(f->makerFlag, 0);
  EXPECT_EQ(t->GetDrawFlag(), 1);
  EXPECT_EQ(t->GetDrawMode(), 2);
  EXPECT_EQ(t->GetDrawOption(), 1);
  QonZScaleOffset got;
  t->GetPlacement(&got, nullptr);
  EXPECT_FALSE(got != place);

  ASSERT_EQ(layer.SetTextScale(0.5), 0);
  t->GetPlacement(&got, nullptr);
  EXPECT_DOUBLE_EQ(got.GetScale(), 0.5);

  // A null text removes the caption and counts as success.
  ASSERT_EQ(layer.AppendText(nullptr, &place, nullptr, 128), 0);
  EXPECT_EQ(layer.GetTextElement(nullptr, false), Layer::kFailure);
  EXPECT_EQ(layer.SetTextScale(2.0), 0);  // nothing to scale

  // A prototype is cloned, with the font asked for.
  Layer::SetTextPrototype(new FakeText4(nullptr));
  ASSERT_EQ(layer.AppendText("third", &place, "Serif", 64), 0);
  // The null text above took the former element out of the layer, so t must be fetched again
  // before it is used.
  ASSERT_EQ(layer.GetTextElement(&t, false), 0);
  EXPECT_NE(t, Layer::GetTextPrototype());
  EXPECT_EQ(AsText(t)->face, "Serif");
  // The text was set on the clone; a count above 0 would mean that the shared prototype itself had
  // been altered.
  EXPECT_EQ(AsText(Layer::GetTextPrototype())->calls, 0);
}

TEST_F(QonGLayer, CaptionWithoutTextEntryFails) {
  Layer layer;
  EXPECT_EQ(layer.AppendText("x", &place, nullptr, 128), Layer::kFailure);
  // The failed call leaves no half-made element behind. The same holds below, where an object can
  // be made but not filled.
  EXPECT_EQ(layer.GetCount(), 0);
  InstallFakes();  // a text object but none of the type-13 setters
  EXPECT_EQ(layer.AppendText("x", &place, nullptr, 128), Layer::kFailure);
  EXPECT_EQ(layer.GetCount(), 0);
}

TEST_F(QonGLayer, MaskColourGoesThroughTheMonitorTransform) {
  auto* transform = new InvertingTransform();
  DisplayTransformSRGB.SetLocked(transform);
  Layer layer;
  const QonZRect area(10, 20, 30, 40);
  EXPECT_EQ(layer.SetMaskArea(&area), Layer::kFailure);  // no preview
  AddPreview(&layer);
  // There is no mask yet to take the option: it comes into being with the first area.
  EXPECT_EQ(layer.SetMaskOption(1), Layer::kFailure);
  ASSERT_EQ(layer.SetMaskArea(&area), 0);
  QonZBSBase* m = nullptr;
  ASSERT_EQ(layer.GetMaskElement(&m, false), 0);
  // The mask is the last element and so lies above the preview.
  EXPECT_EQ(layer.GetElement(layer.GetCount() - 1), m);
  auto* mask = static_cast<QonZBSMask*>(m);
  // The layer's initial mask colour is grey 128, and 255 - 128 = 127 = 0x7F. The fourth byte is
  // the layer's 255, not the 7 the transform wrote.
  EXPECT_EQ(Pixel(mask->GetImage(), 0, 0), 0xFF7F7F7Fu);  // grey inverted, opaque kept
  EXPECT_EQ(mask->GetInnerRect(), area);
  EXPECT_EQ(m->GetDrawFlag(), 0);  // opaque: no blend
  EXPECT_EQ(m->GetDrawOption(), 1);
  EXPECT_EQ(m->GetDrawMode(), 2);
  QonZRect outer;
  m->GetRect(&outer);
  EXPECT_EQ(outer, QonZRect(-16, -16, 16, 16));
  EXPECT_EQ(layer.GetMaskArea(), area);

  // The same colour the layer starts with, so the call succeeds without running the transform
  // again.
  const uint8_t grey[4] = {128, 128, 128, 255};
  EXPECT_EQ(layer.SetMaskColor(grey), 0);
  ASSERT_EQ(layer.GetMaskElement(&m, false), 0);
  EXPECT_EQ(transform->calls, 1);  // unchanged colour: nothing rebuilt

  const uint8_t tint[4] = {10, 20, 30, 128};
  ASSERT_EQ(layer.SetMaskColor(tint), 0);
  EXPECT_EQ(transform->calls, 2);
  // The rebuilt mask replaces the old one, which is why m is fetched anew on the next line.
  EXPECT_EQ(CountOfType(&layer, Layer::kTypeMask), 1);
  ASSERT_EQ(layer.GetMaskElement(&m, false), 0);
  // 10, 20 and 30 turn into 245, 235 and 225, or F5, EB and E1. The first byte is the lowest of
  // the word, and the opacity of 128 stays on top as 80.
  EXPECT_EQ(Pixel(static_cast<QonZBSMask*>(m)->GetImage(), 3, 3), 0x80E1EBF5u);
  EXPECT_EQ(m->GetDrawFlag(), 1);  // see-through colour blends
  EXPECT_EQ(layer.GetMaskArea(), area);

  // Left and right are equal, so the area has no width. The mask element is dropped, yet the layer
  // still remembers the rectangle.
  const QonZRect flat(5, 5, 5, 9);
  ASSERT_EQ(layer.SetMaskArea(&flat), 0);
  EXPECT_EQ(layer.GetMaskElement(nullptr, false), Layer::kFailure);
  EXPECT_EQ(layer.GetMaskArea(), flat);
}

TEST_F(QonGLayer, CloneIsALayerOfElementsWithTheOwnFields) {
  UseTextServices();
  Layer layer;
  AddPreview(&layer);
  ASSERT_EQ(layer.AppendText("c", &place, nullptr, 128), 0);
  layer.SetWarningLevels(3, 99);
  const uint8_t tint[4] = {1, 2, 3, 4};
  layer.SetMaskColor(tint);
  std::unique_ptr<QonZLayer> copy(layer.Clone());
  // The copy arrives as a QonZLayer pointer; the cast proves that it is the derived class and not
  // just a plain layer with the same elements.
  auto* g = dynamic_cast<Layer*>(copy.get());
  ASSERT_NE(g, nullptr);
  // Preview and caption only: with no mask area set, the colour is stored without making a mask
  // element.
  EXPECT_EQ(g->GetCount(), 2);
  EXPECT_NE(g->GetElement(0), layer.GetElement(0));
  EXPECT_EQ(g->GetElement(1)->GetObjectType(), Layer::kTypeText);
  EXPECT_EQ(g->GetLowerWarningLevel(), 3);
  EXPECT_EQ(g->GetUpperWarningLevel(), 99);
  EXPECT_EQ(g->GetMaskColor()[3], 4);
}

}  // namespace
