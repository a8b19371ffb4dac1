// The control resource manager's lookups and the device-independent image
// button with a scripted pointer: state images and their fallbacks, the
// display layer, press and hover tracking.
#include "Brelmonte/TccbCtrlButton.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Brelmonte/tests/CBrelTestSupport.h"
#include "QonBasicLibs/core/QonZScaleOffset.h"
#include "QonBasicLibs/drawing/QonZBSBitmap.h"

namespace ctrlbutton_test {
using cbrel_test::Argb;

// A named w x h image in one colour.
QonZBSBitmap* Named(const char* name, uint32_t colour, int32_t w = 4, int32_t h = 3) {
  return cbrel_test::MakeBitmap(w, h, std::vector<uint32_t>(size_t(w * h), colour), name);
}

// A button whose pointer walks a path while the button is held; Render
// calls are recorded.
struct Button : ::TccbCtrlButton {
  std::vector<QonZPoint> path;
  size_t step = 0;
  struct Call {
    QonZRect area;
    QonZPoint offset;
  };
  std::vector<Call> renders;
  uint32_t GetButtonState() override { return step < path.size() ? 1u : 0u; }
  QonZPoint* GetCursorPoint(QonZPoint* out) override {
    *out = path[std::min(step, path.size() - 1)];
    return out;
  }
  void Idle(plat::Window*) override { ++step; }
  void Render(const QonZRect& area, const QonZPoint& offset) override { renders.push_back({area, offset}); }
  // The colour of the display layer's image.
  uint32_t Shown() {
    auto* b = static_cast<QonZBSBitmap*>(m_display.GetElement(0));
    return b ? cbrel_test::PixelOf(b, 0, 0) : 0;
  }
};

class TccbCtrlButton : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(store.Ok()); }
  cbrel_test::TileStore store;
};
class TccbResMgr : public TccbCtrlButton {};

uint32_t Colour(int32_t i) { return Argb(uint8_t(10 * i), 0, 0); }

TEST_F(TccbResMgr, FindElementComparesNamesByteForByteAndPositionsResolve) {
  auto layer = cbrel_test::LayerOf({Named("N", Colour(0)), Named(nullptr, Colour(1)), Named("PS", Colour(2)),
                                    Named("ps", Colour(3)), Named("N", Colour(4))});
  ::TccbResMgr m;
  EXPECT_EQ(m.FindElement("N"), -1);  // no layer
  EXPECT_EQ(m.GetElement(0), nullptr);
  EXPECT_FALSE(m.HasResourceLayer());
  EXPECT_EQ(m.SetResourceLayer(nullptr), ::TccbResMgr::kNoLayer);
  ASSERT_EQ(m.SetResourceLayer(layer.get()), 0);
  EXPECT_NE(m.GetElement(0), layer->GetElement(0));  // its own copy
  struct Find {
    const char* name;
    int32_t want;
  } finds[] = {{"N", 0}, {"", 1}, {"PS", 2}, {"ps", 3}, {"P", -1}, {"N ", -1}, {"Ps", -1}};
  for (const Find& f : finds) EXPECT_EQ(m.FindElement(f.name), f.want) << "'" << f.name << "'";
  EXPECT_EQ(m.GetElementCount(), 5);
  EXPECT_NE(m.GetElementImage("PS"), nullptr);
  EXPECT_EQ(m.GetElementImage("D"), nullptr);
  // Positions: -1 the current element, -2 the last, -3 the one after the
  // current; others outside give null.
  EXPECT_EQ(m.GetResourceLayer("N"), nullptr);
  auto colourAt = [&](int32_t position) {
    QonZBSBase* e = m.GetElement(position);
    return e ? cbrel_test::PixelOf(static_cast<QonZBSBitmap*>(e), 0, 0) : 0u;
  };
  EXPECT_EQ(colourAt(::TccbResMgr::kLast), Colour(4));
  EXPECT_EQ(colourAt(5), 0u);
  EXPECT_EQ(colourAt(-4), 0u);
  // A further copy replaces the first; a null one keeps it.
  auto other = cbrel_test::LayerOf({Named("X", Colour(9))});
  ASSERT_EQ(m.SetResourceLayer(other.get()), 0);
  EXPECT_EQ(m.GetElementCount(), 1);
  EXPECT_EQ(m.SetResourceLayer(nullptr), ::TccbResMgr::kNoLayer);
  EXPECT_EQ(m.FindElement("X"), 0);
  m.ReleaseResourceLayer();
  EXPECT_EQ(m.GetElementCount(), 0);
}

TEST_F(TccbResMgr, CurrentAndAfterCurrentFollowTheLayersCurrentElement) {
  auto layer = cbrel_test::LayerOf({Named("a", Colour(0)), Named("b", Colour(1)), Named("c", Colour(2))});
  struct Case {
    int32_t current, position;
    uint32_t want;
  } cases[] = {{0, -1, Colour(0)}, {1, -1, Colour(1)}, {1, -3, Colour(2)}, {2, -3, 0u}, {-1, -3, 0u}, {-1, -1, 0u}};
  for (const Case& c : cases) {
    layer->SetCurrentIndex(c.current);
    struct Mgr : ::TccbResMgr {
      QonZLayer* Layer() { return m_layer; }
    } m;
    ASSERT_EQ(m.SetResourceLayer(layer.get()), 0);
    m.Layer()->SetCurrentIndex(c.current);  // the copy's own current element
    QonZBSBase* e = m.GetElement(c.position);
    EXPECT_EQ(e ? cbrel_test::PixelOf(static_cast<QonZBSBitmap*>(e), 0, 0) : 0u, c.want)
        << c.current << " " << c.position;
  }
}

TEST_F(TccbCtrlButton, MissingStateImagesFallBack) {
  struct Case {
    std::vector<const char*> names;
    // The element shown for each state 0..7 (its index in the layer).
    std::vector<int32_t> want;
  } cases[] = {
      {{"N", "P", "S", "PS", "D", "DP", "DS", "DPS"}, {0, 1, 2, 3, 4, 5, 6, 7}},
      // Without "P": pressed shows "N"; odd states without their own take
      // "P"'s place, which is "N".
      {{"N", "S", "D"}, {0, 0, 1, 0, 2, 0, 0, 0}},
      // Without "N": element 0 in every state without its own.
      {{"x", "P", "DS"}, {0, 1, 0, 1, 0, 1, 2, 1}},
      {{"PS", "N"}, {1, 1, 1, 0, 1, 1, 1, 1}},
  };
  for (const Case& c : cases) {
    std::vector<QonZBSBitmap*> e;
    for (size_t i = 0; i < c.names.size(); ++i) e.push_back(Named(c.names[i], Colour(int32_t(i))));
    auto layer = cbrel_test::LayerOf(e);
    Button b;
    ASSERT_EQ(b.LoadImages(layer.get()), 0);
    b.SetRect(QonZRect(0, 0, 4, 3));
    for (uint32_t s = 0; s < 8; ++s) {
      EXPECT_EQ(b.GetStateImageIndex(s), c.want[s]) << c.names[0] << " state " << s;
      b.m_state = s ^ 1;  // always a change
      b.SetState(s);
      EXPECT_EQ(b.Shown(), Colour(c.want[s])) << c.names[0] << " state " << s;
    }
  }
  Button b;
  EXPECT_EQ(b.LoadImages(nullptr), ::TccbResMgr::kNoLayer);
}

TEST_F(TccbCtrlButton, SetStateWithTheCurrentMaskRendersNothingAndOffsetsFollowTheImage) {
  auto layer = cbrel_test::LayerOf({Named("N", Colour(0), 10, 8), Named("P", Colour(1), 10, 8)});
  Button b;
  ASSERT_EQ(b.LoadImages(layer.get()), 0);
  b.SetRect(QonZRect(20, 30, 36, 40));
  b.SetState(0);
  EXPECT_TRUE(b.renders.empty());
  b.SetState(1);
  ASSERT_EQ(b.renders.size(), 1u);
  EXPECT_EQ(b.renders[0].area, QonZRect(0, 0, 10, 8));  // the button at the origin, cut to the image
  EXPECT_EQ(b.renders[0].offset, QonZPoint(0, 0));
  b.SetState(1);
  EXPECT_EQ(b.renders.size(), 1u);
  // An image whose top-left lies at (-6, -3): offset (3, 1), the area
  // (0, 0, 4, 5) moved right 3 and down 1.
  QonZBSBitmap* shifted = Named("N", Colour(5), 10, 8);
  shifted->SetPlacement(QonZScaleOffset(1.0, QonZPoint(-6, -3)), nullptr);
  auto moved = cbrel_test::LayerOf({shifted});
  Button c;
  ASSERT_EQ(c.LoadImages(moved.get()), 0);
  c.SetRect(QonZRect(0, 0, 16, 10));
  c.SetState(2);
  ASSERT_EQ(c.renders.size(), 1u);
  EXPECT_EQ(c.renders[0].offset, QonZPoint(3, 1));
  EXPECT_EQ(c.renders[0].area, QonZRect(3, 1, 7, 6));
  // No layer: the whole button at the origin, no offset.
  Button none;
  none.SetRect(QonZRect(5, 5, 17, 25));
  none.SetState(4);
  ASSERT_EQ(none.renders.size(), 1u);
  EXPECT_EQ(none.renders[0].area, QonZRect(0, 0, 12, 20));
}

TEST_F(TccbCtrlButton, PushLatchDisabledAndEdges) {
  auto layer = cbrel_test::LayerOf({Named("N", Colour(0))});
  struct Case {
    const char* what;
    uint32_t mode, start;
    std::vector<QonZPoint> path;
    int32_t want;
    uint32_t after;
  } cases[] = {
      {"push, released inside", ::TccbCtrlButton::kPush, 0, {{3, 3}, {5, 5}}, 1, ::TccbCtrlButton::kPointerOver},
      {"push, moved out and released outside", ::TccbCtrlButton::kPush, 0, {{3, 3}, {12, 3}}, 0, 0},
      {"push, out and back in", ::TccbCtrlButton::kPush, 0, {{12, 3}, {9, 9}}, 1, ::TccbCtrlButton::kPointerOver},
      {"push, on the right edge", ::TccbCtrlButton::kPush, 0, {{10, 3}}, 0, 0},
      {"push, on the bottom edge", ::TccbCtrlButton::kPush, 0, {{3, 10}}, 0, 0},
      {"push, released before the loop", ::TccbCtrlButton::kPush, 0, {}, 1, 0},
      {"latch", ::TccbCtrlButton::kLatch, 0, {{30, 30}}, 1, ::TccbCtrlButton::kPressed},
      {"disabled push", ::TccbCtrlButton::kPush, ::TccbCtrlButton::kDisabled, {{3, 3}}, 0, ::TccbCtrlButton::kDisabled},
      {"disabled latch", ::TccbCtrlButton::kLatch, ::TccbCtrlButton::kDisabled, {{3, 3}}, 0, ::TccbCtrlButton::kDisabled},
      {"another mode", 7, 0, {{3, 3}}, 0, 0},
  };
  for (const Case& c : cases) {
    Button b;
    ASSERT_EQ(b.LoadImages(layer.get()), 0);
    b.SetRect(QonZRect(100, 100, 110, 110));
    b.m_mode = c.mode;
    b.m_state = c.start;
    b.path = c.path;
    EXPECT_EQ(b.TrackPress(QonZPoint(2, 2), nullptr), c.want) << c.what;
    EXPECT_EQ(b.GetState(), c.after) << c.what;
  }
  struct Hover {
    QonZPoint p;
    uint32_t start;
    int32_t want;
    uint32_t after;
  } hovers[] = {{{0, 0}, 0, 1, 2}, {{9, 9}, 0, 1, 2}, {{10, 5}, 2, 0, 0}, {{5, 10}, 2, 0, 0},
                {{-1, 5}, 2, 0, 0}, {{5, 5}, 4, 0, 4}, {{5, 5}, 6, 0, 6}};
  for (const Hover& h : hovers) {
    Button b;
    b.SetRect(QonZRect(100, 100, 110, 110));
    b.m_state = h.start;
    EXPECT_EQ(b.TrackHover(h.p, nullptr), h.want) << h.p.x << "," << h.p.y;
    EXPECT_EQ(b.GetState(), h.after) << h.p.x << "," << h.p.y;
  }
}

}  // namespace ctrlbutton_test
