// Modal loops (owners disabled and given back, nesting, WM_QUIT, sent
// messages) and the message boxes that run in them.
#include "ui/ModalLoop.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/MessageBox.h"
#include "ui/ModalMessageBox.h"
#include "ui/tests/WindowTestUtil.h"

namespace {

using namespace plat;
using plat_test::LayerScope;
using plat_test::Probe;

// Drives modal loops from inside, since RunModalLoop blocks its caller until the loop ends. Each
// scenario first posts a message or starts a worker, then enters the loop; a Probe handler picks
// the message up there, nests another loop, quits, ends the loop or injects keys. What the
// handlers see is stored in locals and checked after the loop returns. Message boxes are tested
// both in a real modal loop and through the handler that only records them.
constexpr uint32_t kStartInner = kWmApp + 1;
constexpr uint32_t kQuitNow = kWmApp + 2;
constexpr uint32_t kFromWorker = kWmApp + 3;

TEST(ModalLoop, NestedLoopRepostsQuitAndGivesTheOwnersBack) {
  LayerScope scope;
  Probe main, outer, inner;
  ASSERT_TRUE(main.Create(0, "main", kWsVisible, Rect{0, 0, 400, 300}, {}));
  ASSERT_TRUE(outer.Create(0, "outer", kWsPopup | kWsCaption, Rect{20, 20, 200, 150}, main.Handle()));
  ASSERT_TRUE(inner.Create(0, "inner", kWsPopup | kWsCaption, Rect{40, 40, 180, 120}, outer.Handle()));
  struct Seen {
    bool mainEnabled, outerEnabled;
  } inInner{}, afterInner{};
  int32_t innerResult = 0;
  outer.handler = [&](Probe&, uint32_t m, WParam, LParam) -> std::optional<LResult> {
    if (m != kStartInner) return std::nullopt;
    // Queued before the inner loop starts, so the quit is posted while both loops are running.
    PostMessage(inner.Handle(), kQuitNow);
    innerResult = RunModalLoop(inner.Handle(), kModalDisableOwners | kModalShowWindow);
    // Taken before returning to the outer loop: the inner loop has given back outer, which it
    // disabled, but main was disabled by the outer loop and must stay so.
    afterInner = {main.IsWindowEnabled(), outer.IsWindowEnabled()};
    return 0;
  };
  inner.handler = [&](Probe&, uint32_t m, WParam, LParam) -> std::optional<LResult> {
    if (m != kQuitNow) return std::nullopt;
    inInner = {main.IsWindowEnabled(), outer.IsWindowEnabled()};
    EXPECT_EQ(ModalLoopDepth(), 2);
    EXPECT_TRUE(IsInModalLoop(inner.Handle()));
    MessageQueue::Current().PostQuit(7);
    return 0;
  };
  PostMessage(outer.Handle(), kStartInner);
  int32_t outerResult = RunModalLoop(outer.Handle(), kModalDisableOwners | kModalShowWindow);
  // -1 is the result of a loop ended by a quit instead of by EndModalLoop. innerResult starts at
  // 0, so it also shows that the inner loop ran.
  EXPECT_EQ(innerResult, -1);
  EXPECT_EQ(outerResult, -1);
  EXPECT_FALSE(inInner.mainEnabled);
  EXPECT_FALSE(inInner.outerEnabled);
  EXPECT_FALSE(afterInner.mainEnabled);  // the outer loop still runs
  EXPECT_TRUE(afterInner.outerEnabled);
  EXPECT_TRUE(main.IsWindowEnabled());
  EXPECT_EQ(GetActiveWindow(), main.Handle());
  EXPECT_EQ(ModalLoopDepth(), 0);
  // The quit comes out once more for the thread's own loop.
  Message m;
  // Get returns false for a quit message. The single PostQuit(7) ended the inner loop, was posted
  // again, ended the outer one and was posted again, still carrying its 7.
  EXPECT_FALSE(MessageQueue::Current().Get(&m));
  EXPECT_EQ(m.wParam, 7u);
  // A window disabled before stays disabled after.
  inner.handler = nullptr;
  outer.handler = [&](Probe&, uint32_t msg, WParam, LParam) -> std::optional<LResult> {
    if (msg == kStartInner) EndModalLoop(outer.Handle(), 42);
    return std::nullopt;
  };
  // The loop may enable again only the owners it disabled itself; main is already disabled when
  // this one starts.
  main.EnableWindow(false);
  PostMessage(outer.Handle(), kStartInner);
  EXPECT_EQ(RunModalLoop(outer.Handle(), kModalDisableOwners), 42);
  EXPECT_FALSE(main.IsWindowEnabled());
  // The loop for outer has ended, so there is nothing left to end and the call reports false.
  EXPECT_FALSE(EndModalLoop(outer.Handle(), 1));
}

TEST(ModalLoop, MessagesSentFromWorkersArriveInTheLoop) {
  LayerScope scope;
  Probe dialog;
  ASSERT_TRUE(dialog.Create(0, "dialog", kWsPopup | kWsCaption | kWsVisible, Rect{0, 0, 100, 100}, {}));
  dialog.handler = [&](Probe& self, uint32_t m, WParam w, LParam) -> std::optional<LResult> {
    if (m != kFromWorker) return std::nullopt;
    // Ends the loop while the worker still waits for this very send. The handler's answer of 30
    // must reach the worker all the same, apart from the loop's own result of 300.
    if (w == 3) EndModalLoop(self.Handle(), 300);
    return LResult(w * 10);
  };
  WindowHandle h = dialog.Handle();
  std::vector<LResult> answers;
  std::thread worker([&] {
    for (WParam i = 1; i <= 3; ++i) answers.push_back(SendMessage(h, kFromWorker, i));
  });
  EXPECT_EQ(RunModalLoop(h, 0), 300);
  // The vector is the worker's until the join. The loop ended on the third and last send, so no
  // further send needs this thread.
  worker.join();
  EXPECT_EQ(answers, (std::vector<LResult>{10, 20, 30}));
}

TEST(ModalLoop, MessageBoxesAnswerByButtonsDefaultAndKeys) {
  struct Case {
    const char* what;
    MessageButtons buttons;
    // Counts from 1 in button order: with YesNo, 2 means No.
    int32_t defaultButton;
    // Played in order. For Yes/No with Escape, Tab, Enter, the Escape must leave the box open, Tab
    // moves from Yes to No, and Enter takes No.
    std::vector<int32_t> keys;
    int32_t answer;
  } cases[] = {
      {"Yes/No default 2, Enter", MessageButtons::YesNo, 2, {kVkReturn}, kAnswerNo},
      {"Yes/No default 1, Enter", MessageButtons::YesNo, 1, {kVkReturn}, kAnswerYes},
      {"Yes/No/Cancel default 3, Enter", MessageButtons::YesNoCancel, 3, {kVkReturn}, kAnswerCancel},
      {"Yes/No/Cancel, Escape", MessageButtons::YesNoCancel, 1, {kVkEscape}, kAnswerCancel},
      {"Yes/No ignores Escape, Tab then Enter", MessageButtons::YesNo, 1, {kVkEscape, kVkTab, kVkReturn}, kAnswerNo},
      {"OK/Cancel default 2, Left then Enter", MessageButtons::OkCancel, 2, {kVkLeft, kVkReturn}, kAnswerOk},
      {"Retry/Cancel, Enter", MessageButtons::RetryCancel, 1, {kVkReturn}, kAnswerRetry},
      {"OK, Escape", MessageButtons::Ok, 1, {kVkEscape}, kAnswerOk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LayerScope scope;
    Probe main;
    ASSERT_TRUE(main.Create(0, "main", kWsVisible, Rect{0, 0, 640, 480}, {}));
    bool ownerDisabled = false;
    main.handler = [&](Probe&, uint32_t m, WParam, LParam) -> std::optional<LResult> {
      if (m != kStartInner) return std::nullopt;
      // Has to be read while the box is open, because the owner is enabled again by the time the
      // call returns.
      ownerDisabled = !main.IsWindowEnabled();
      // The keys below are meant for the box, so it must hold the focus before they are injected.
      EXPECT_EQ(GetFocus(), CurrentModalMessageBox());
      for (int32_t k : c.keys) {
        InjectKey(k, true);
        InjectKey(k, false);
      }
      return 0;
    };
    // Posted ahead of the blocking call, so the box's own loop delivers it and the handler finds
    // the box open.
    PostMessage(main.Handle(), kStartInner);
    MessageBoxRequest r{"上書きしますか？", "上書き保存の確認", MessageIcon::Question, c.buttons, c.defaultButton};
    EXPECT_EQ(RunModalMessageBoxRequest(r), c.answer);
    EXPECT_TRUE(ownerDisabled);
    EXPECT_TRUE(main.IsWindowEnabled());
    EXPECT_EQ(GetActiveWindow(), main.Handle());
    EXPECT_FALSE(CurrentModalMessageBox());
  }
  // The recording handler keeps caption, text, icon and buttons and
  // answers the default button.
  ClearRecordedMessages();
  EXPECT_EQ(ShowMessageBox(MessageBoxRequest{"ファイルを削除します", "削除の確認", MessageIcon::Warning,
                                             MessageButtons::YesNo, 2}),
            kAnswerNo);
  EXPECT_EQ(ShowMessageBox("止まりました", "エラー", MessageIcon::Stop), kAnswerOk);
  ASSERT_EQ(RecordedMessageCount(), 2);
  EXPECT_STREQ(RecordedMessage(0), "ファイルを削除します");
  EXPECT_STREQ(RecordedMessageCaption(0), "削除の確認");
  EXPECT_EQ(RecordedMessageIcon(0), MessageIcon::Warning);
  EXPECT_EQ(RecordedMessageButtons(0), MessageButtons::YesNo);
  EXPECT_EQ(RecordedMessageDefaultButton(0), 2);
  EXPECT_STREQ(RecordedMessageCaption(1), "エラー");
  EXPECT_EQ(RecordedMessageIcon(1), MessageIcon::Stop);
  ClearRecordedMessages();
}

}  // namespace
