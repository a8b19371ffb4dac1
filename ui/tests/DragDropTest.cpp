// Drag and drop inside the program (the direct path, headless): the drag
// starts past the drag distance, the target hears enter, over and drop or
// leave, the effect follows Shift and Control, Escape and the other button
// cancel; another program's drag reaches targets in the same sequence; the
// drag image is shaped by its mask and never under the pointer; targets
// scroll near their edge.
#include "ui/DragDrop.h"

#include <gtest/gtest.h>

#include "ui/ControlMessages.h"
#include "ui/DragImage.h"
#include "ui/tests/DropRecorder.h"
#include "ui/tests/WindowTestUtil.h"

namespace {

using namespace plat;
using plat_test::LayerScope;
using plat_test::Probe;

using Recorder = plat_test::DropRecorder;

// Queues a whole mouse gesture as injected input, dispatches it once, and compares the value
// DoDragDrop returned with the log the target kept. The source window starts the drag from its own
// button-down handler, and the recorder registered on the target window logs what that window
// hears. Drags from another program skip the source and call the external entry points directly.
// The image and edge-scrolling tests use the fixture mainly for its layer, clock and target
// window.
class DragDrop : public ::testing::Test {
protected:
  void SetUp() override {
    source.handler = [this](Probe&, uint32_t m, WParam, LParam) -> std::optional<LResult> {
      if (m == kWmLButtonDown) {
        // The call returns once the drag has ended, so result holds the final effect. Copy, move
        // and link are all allowed here, which lets the held keys alone decide between them.
        result = DoDragDrop(data, kDropEffectCopy | kDropEffectMove | kDropEffectLink);
        return 0;
      }
      return std::nullopt;
    };
    ASSERT_TRUE(source.Create(0, "source", kWsPopup | kWsVisible, Rect{0, 0, 100, 100}, {}));
    ASSERT_TRUE(target.Create(0, "target", kWsPopup | kWsVisible, Rect{200, 0, 300, 100}, {}));
    ASSERT_TRUE(RegisterDragDrop(target.Handle(), &recorder));
    data.SetFileList({"/photos/写真.jpg"});
  }
  // The recorder was registered by address and, as a later member, is destroyed before the target
  // window, so the registration has to go first.
  void TearDown() override { RevokeDragDrop(target.Handle()); }

  // Declared first, so the layer is built before the windows and destroyed after them.
  LayerScope scope;
  Probe source, target;
  Recorder recorder;
  DataObject data;
  // A value that is no drop effect: if it is still there, the source never reached DoDragDrop,
  // which kDropEffectNone would not show.
  uint32_t result = 0xDEAD;
};

TEST_F(DragDrop, EffectFollowsTheKeysAndEscapeOrTheOtherButtonCancels) {
  for (const plat_test::DragCase& c : plat_test::kDragCases) {
    std::vector<int32_t> keys;
    if (c.shift) keys.push_back(kVkShift);
    if (c.control) keys.push_back(kVkControl);
    // The cases share one fixture, so the log, the dropped list and the result of the previous
    // drag must be cleared.
    recorder.log.clear();
    recorder.dropped.reset();
    result = 0xDEAD;
    InjectMouseButton({10, 10}, kVkLButton, true);
    // The keys go down before the pointer reaches the target and come up after the button, so
    // enter, over and drop see the same keys.
    for (int32_t k : keys) InjectKey(k, true);
    InjectMouseMove({20, 10});  // past the drag distance, still over the source
    // The first point inside the target gives "enter", the next one "over"; the recorder logs a
    // run of overs once.
    InjectMouseMove({250, 50});
    InjectMouseMove({260, 60});
    std::string ending = c.ending;
    if (ending == "escape") {
      InjectKey(kVkEscape, true);
      InjectKey(kVkEscape, false);
    } else if (ending == "right") {
      InjectMouseButton({260, 60}, kVkRButton, true);
      InjectMouseButton({260, 60}, kVkRButton, false);
    }
    // In the cancelled cases the drag is already over, so this release must not add a drop after
    // "leave". It also leaves the button up for the next case.
    InjectMouseButton({260, 60}, kVkLButton, false);
    for (int32_t k : keys) InjectKey(k, false);
    MessageQueue::Current().DispatchPending();
    EXPECT_EQ(result, c.effect) << c.what;
    EXPECT_EQ(recorder.log, c.log) << c.what;
    EXPECT_EQ(bool(recorder.dropped), c.effect != kDropEffectNone) << c.what;
    if (recorder.dropped) {
      EXPECT_EQ(*recorder.dropped, std::vector<std::string>{"/photos/写真.jpg"});
    }
    EXPECT_FALSE(InDragDrop());
    EXPECT_EQ(GetCapture(), WindowHandle{}) << c.what;
  }
}

TEST_F(DragDrop, AReleaseInsideTheDragDistanceDragsNothing) {
  InjectMouseButton({10, 10}, kVkLButton, true);
  // Two pixels across and one down stay within the drag distance. DoDragDrop still runs and
  // answers kDropEffectNone, replacing 0xDEAD.
  InjectMouseMove({12, 11});
  InjectMouseButton({12, 11}, kVkLButton, false);
  MessageQueue::Current().DispatchPending();
  EXPECT_EQ(result, kDropEffectNone);
  EXPECT_TRUE(recorder.log.empty());
}

TEST_F(DragDrop, AnotherProgramsDragGivesTheSameSequence) {
  auto d = std::make_shared<DataObject>(data);
  EXPECT_EQ(ExternalDragOver(d, {50, 50}, kMkLButton, kDropEffectCopy), kDropEffectNone);  // over no target
  EXPECT_EQ(ExternalDragOver(d, {250, 50}, kMkLButton, kDropEffectCopy), kDropEffectCopy);
  EXPECT_EQ(ExternalDragOver(d, {255, 50}, kMkLButton, kDropEffectCopy), kDropEffectCopy);
  // No button is in the key state any more, since the release is what drops.
  EXPECT_EQ(ExternalDrop({255, 50}, 0, kDropEffectCopy), kDropEffectCopy);
  EXPECT_EQ(recorder.log, (std::vector<std::string>{"enter", "over", "drop 1"}));
  EXPECT_EQ(recorder.entered, std::vector<std::string>{"/photos/写真.jpg"});
  recorder.log.clear();
  // The drop ended the first drag, so the same target hears "enter" again. It hears it even though
  // the answer is no effect.
  ExternalDragOver(d, {250, 50}, kMkLButton | kMkShift, kDropEffectCopy);  // move not allowed: none
  ExternalDragLeave();
  EXPECT_EQ(recorder.log, (std::vector<std::string>{"enter", "leave"}));
}

TEST_F(DragDrop, DragImageIsShapedByItsMaskAndNeverUnderThePointer) {
  auto colour = Bitmap::CreateSection(8, 4, 32);
  auto mask = Bitmap::CreateSection(8, 4, 32);
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 8; ++x) mask->SetPixel(x, y, x < 4 ? 0xFFFFFF : 0);  // left half clear
  DragImage image;
  // The hot spot (2, 2) is the point of the image that stays at the pointer: at (250, 50) the 8 x
  // 4 window starts at (248, 48).
  ASSERT_TRUE(image.Begin(colour, mask, Point{2, 2}));
  EXPECT_EQ(image.Shape().Bounds(), (Rect{4, 0, 8, 4}));
  EXPECT_EQ(DragImage::ActiveImage(), &image);
  image.Show(true);
  image.Move({250, 50});
  Window* popup = Window::FromHandle(image.Handle());
  ASSERT_TRUE(popup);
  EXPECT_EQ(popup->GetWindowRect(), (Rect{248, 48, 256, 52}));
  // This point lies in the opaque half, which starts at 248 + 4 = 252, so the mask alone would not
  // let it through to the target.
  EXPECT_EQ(WindowFromPoint({252, 50}), target.Handle());
  image.End();
  EXPECT_EQ(DragImage::ActiveImage(), nullptr);
}

TEST_F(DragDrop, TargetsScrollNearTheirEdgeAfterTheDelay) {
  Probe list;
  ASSERT_TRUE(list.Create(0, "list", kWsPopup | kWsVisible | kWsVScroll, Rect{400, 0, 500, 200}, {}));
  Recorder t;
  Rect c = list.GetClientRect();
  Point nearBottom = list.ClientToScreen(Point{20, c.bottom - 3});
  EXPECT_FALSE(t.DragScroll(list.Handle(), nearBottom));  // arms
  EXPECT_FALSE(t.DragScroll(list.Handle(), nearBottom));
  scope.clock.Advance(kDragScrollDelayMs);
  EXPECT_TRUE(t.DragScroll(list.Handle(), nearBottom));
  const auto* s = list.Last(kWmVScroll);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->w, WParam(kSbLineDown));
  // No time has passed since the last scroll, so the repeat waits for the interval, which is
  // separate from the first delay.
  EXPECT_FALSE(t.DragScroll(list.Handle(), nearBottom));  // the interval
  scope.clock.Advance(kDragScrollIntervalMs);
  // Going from the bottom edge to the top keeps the scrolling armed: the interval is enough,
  // without a second delay.
  EXPECT_TRUE(t.DragScroll(list.Handle(), list.ClientToScreen(Point{20, 2})));
  EXPECT_EQ(list.Last(kWmVScroll)->w, WParam(kSbLineUp));
  EXPECT_FALSE(t.DragScroll(list.Handle(), list.ClientToScreen(Point{20, 100})));  // the middle
}

}  // namespace
