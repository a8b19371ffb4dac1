// The input-method feed without a server: injected preedit reaches the
// focus edit as composition messages and is drawn inline, underlined; the
// commit ends the composition and types the text; the order of messages
// is the order of the feed, keys included.
#include "ui/InputMethod.h"

#include <gtest/gtest.h>

#include "ui/Edit.h"
#include "ui/tests/WindowTestUtil.h"

namespace {

using namespace plat;
using plat_test::LayerScope;
using plat_test::Probe;

// Dark pixels of one row of a bitmap between x0 and x1.
int DarkIn(const Bitmap& b, int32_t y, int32_t x0, int32_t x1) {
  int n = 0;
  for (int32_t x = x0; x < x1; ++x) {
    ColorRef c = b.GetPixel(x, y);
    if (RedOf(c) + GreenOf(c) + BlueOf(c) < 200) ++n;
  }
  return n;
}

TEST(InputMethod, InjectedPreeditIsDrawnInlineAndTheCommitTypesTheText) {
  LayerScope scope;
  Probe top;
  Edit edit;
  ASSERT_TRUE(top.Create(0, "ime", kWsPopup | kWsVisible, Rect{0, 0, 300, 60}, {}));
  ASSERT_TRUE(edit.Create(0, "", kWsChild | kWsVisible | kEsAutoHScroll, Rect{5, 5, 290, 35}, top.Handle(), 10));
  SetFocus(edit.Handle());
  std::vector<uint32_t> order;
  int32_t hook = MessageQueue::Current().AddPreTranslateHook([&](Message& m) {
    if (m.window == edit.Handle() && ((m.message >= kWmImeStartComposition && m.message <= kWmImeComposition) ||
                                      m.message == kWmChar))
      order.push_back(m.message);
    return false;
  });
  InjectText("ab");
  MessageQueue::Current().DispatchPending();
  order.clear();
  Rect caret = edit.CaretRect();
  int32_t x0 = edit.XFromPosition(2);
  ImeUpdateComposition(U"にほん", 3);
  MessageQueue::Current().DispatchPending();
  EXPECT_EQ(edit.Preedit(), U"にほん");
  EXPECT_EQ(edit.Text(), "ab");
  top.Compose();
  // The underline: the row under the text, across the preedit.
  const Bitmap& image = *edit.ClientBitmap();
  int32_t underline = DarkIn(image, caret.bottom - 1, x0 + 1, x0 + 30);
  EXPECT_GE(underline, 28) << "no underline under the preedit";
  EXPECT_EQ(DarkIn(image, caret.bottom - 1, 0, x0 - 1), 0) << "the underline reaches before the preedit";

  ImeUpdateComposition(U"日本", 2);
  ImeCommit("日本");
  InjectText("!");
  MessageQueue::Current().DispatchPending();
  EXPECT_EQ(edit.Text(), "ab日本!");
  EXPECT_EQ(edit.Preedit(), U"");
  EXPECT_EQ(order, (std::vector<uint32_t>{kWmImeStartComposition, kWmImeComposition, kWmImeComposition,
                                          kWmImeEndComposition, kWmChar, kWmChar, kWmChar}));
  top.Compose();
  // No underline any more (the caret's own column left out).
  EXPECT_EQ(DarkIn(*edit.ClientBitmap(), caret.bottom - 1, 0, edit.CaretRect().left), 0);
  MessageQueue::Current().RemovePreTranslateHook(hook);
  // The caret as an input method's window is placed by: the edit's, in
  // the top-level window.
  WindowHandle where;
  Rect spot;
  ASSERT_TRUE(CaretPosition(&where, &spot));
  EXPECT_EQ(where, top.Handle());
  EXPECT_EQ(spot.left, edit.CaretRect().left + 5);
}

}  // namespace
