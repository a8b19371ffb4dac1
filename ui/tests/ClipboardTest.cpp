// The in-process clipboard: opening and owning, the viewer chain passing
// WM_DRAWCLIPBOARD on, WM_CHANGECBCHAIN keeping it, listeners, ownership
// lost to another program, and the edit's cut, copy and paste through it.
#include "ui/Clipboard.h"

#include <gtest/gtest.h>

#include "ui/ClipboardText.h"
#include "ui/tests/ClipboardNotices.h"
#include "ui/tests/WindowTestUtil.h"

namespace {

using namespace plat;
using plat_test::LayerScope;
using plat_test::Probe;
using Viewer = plat_test::ClipboardWatcher;

class Clipboard : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(a.Create(0, "a", kWsPopup, Rect{0, 0, 10, 10}, {}));
    ASSERT_TRUE(b.Create(0, "b", kWsPopup, Rect{0, 0, 10, 10}, {}));
  }
  LayerScope scope;
  Probe a, b;
};

TEST_F(Clipboard, OwnerFormatsAndTheLossOfOwnership) {
  ASSERT_TRUE(OpenClipboard(a.Handle()));
  EXPECT_FALSE(OpenClipboard(b.Handle()));  // open already
  EXPECT_FALSE(SetClipboardData(kCfText, {'x', 0}));  // not emptied
  ASSERT_TRUE(EmptyClipboard());
  FormatId mine = RegisterClipboardFormat("QON DROPEFFECT");
  ASSERT_TRUE(SetClipboardData(mine, {4, 0, 0, 0, 6, 0, 0, 0}));
  ASSERT_TRUE(CloseClipboard());
  EXPECT_EQ(GetClipboardOwner(), a.Handle());
  EXPECT_TRUE(IsClipboardFormatAvailable(mine));
  EXPECT_FALSE(IsClipboardFormatAvailable(kCfText));
  EXPECT_EQ(GetClipboardData(mine), (Bytes{4, 0, 0, 0, 6, 0, 0, 0}));
  // b takes it over: a hears it lost its data.
  DataObject text;
  text.SetText("日本");
  ASSERT_TRUE(SetClipboardObject(text, b.Handle()));
  EXPECT_NE(a.Last(kWmDestroyClipboard), nullptr);
  EXPECT_EQ(GetClipboardOwner(), b.Handle());
  EXPECT_EQ(GetClipboardText(), "日本");
  EXPECT_FALSE(IsClipboardFormatAvailable(mine));
  // Another program takes it: no owner of ours any more.
  ClipboardTakenByOtherProgram();
  EXPECT_NE(b.Last(kWmDestroyClipboard), nullptr);
  EXPECT_EQ(GetClipboardOwner(), WindowHandle{});
  EXPECT_FALSE(GetClipboardText());
}

TEST_F(Clipboard, ViewerChainAndListenersHearEveryChange) {
  std::vector<std::string> log;
  Viewer v1, v2;
  v1.log = v2.log = &log;
  v1.name = "v1";
  v2.name = "v2";
  ASSERT_TRUE(v1.Create(0, "v1", kWsPopup, Rect{0, 0, 10, 10}, {}));
  ASSERT_TRUE(v2.Create(0, "v2", kWsPopup, Rect{0, 0, 10, 10}, {}));
  v1.next = SetClipboardViewer(v1.Handle());
  v2.next = SetClipboardViewer(v2.Handle());
  EXPECT_EQ(v2.next, v1.Handle());
  AddClipboardFormatListener(a.Handle());
  log.clear();
  SetClipboardText("one");
  ClipboardTakenByOtherProgram();
  EXPECT_EQ(log, (std::vector<std::string>{"v2:draw", "v1:draw", "v2:draw", "v1:draw"}));
  // v1 leaves: the head passes the removal down to the one before it.
  log.clear();
  ChangeClipboardChain(v1.Handle(), v1.next);
  EXPECT_EQ(log, (std::vector<std::string>{"v2:chain"}));
  EXPECT_EQ(v2.next, WindowHandle{});
  log.clear();
  SetClipboardText("two");
  EXPECT_EQ(log, (std::vector<std::string>{"v2:draw"}));
  ChangeClipboardChain(v2.Handle(), v2.next);
  EXPECT_EQ(GetClipboardViewer(), WindowHandle{});
  plat_test::LayerScope::Drain();
  RemoveClipboardFormatListener(a.Handle());
}

TEST_F(Clipboard, OurDataThenAnotherProgramsGiveTheSameNoticesAsOnX11) {
  std::vector<std::string> log;
  Viewer v1, v2, owner;
  v1.log = v2.log = owner.log = &log;
  v1.name = "v1";
  v2.name = "v2";
  owner.name = "owner";
  for (Viewer* v : {&v1, &v2, &owner}) ASSERT_TRUE(v->Create(0, v->name, kWsPopup, Rect{0, 0, 10, 10}, {}));
  v1.next = SetClipboardViewer(v1.Handle());
  v2.next = SetClipboardViewer(v2.Handle());
  AddClipboardFormatListener(owner.Handle());
  log.clear();
  DataObject data;
  data.SetText("ours");
  ASSERT_TRUE(SetClipboardObject(data, owner.Handle()));
  MessageQueue::Current().DispatchPending();
  ClipboardTakenByOtherProgram();
  MessageQueue::Current().DispatchPending();
  EXPECT_EQ(log, plat_test::kOursThenAnotherProgramsNotices);
  RemoveClipboardFormatListener(owner.Handle());
  ChangeClipboardChain(v2.Handle(), v2.next);
  ChangeClipboardChain(v1.Handle(), v1.next);
  EXPECT_EQ(GetClipboardViewer(), WindowHandle{});
}

TEST_F(Clipboard, ListenersArePostedAnUpdate) {
  AddClipboardFormatListener(a.Handle());
  SetClipboardText("x");
  MessageQueue::Current().DispatchPending();
  EXPECT_EQ(a.Numbers({kWmClipboardUpdate}).size(), 1u);
  RemoveClipboardFormatListener(a.Handle());
  SetClipboardText("y");
  MessageQueue::Current().DispatchPending();
  EXPECT_EQ(a.Numbers({kWmClipboardUpdate}).size(), 1u);
}

}  // namespace
