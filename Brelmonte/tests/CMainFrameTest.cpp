// The main frame headless: the menu bar without the debug mode, the
// recent entries of the File menu and the drop-downs, the key hints, the
// status bar's panes and pictures, the path compaction, the hand-over of
// a later start, closing with the window's place kept, keys as key
// indexes, the button popups and the golden pictures of the bars.
#include "Brelmonte/CMainFrame.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cwchar>
#include <functional>
#include <string>
#include <vector>

#include "Brelmonte/QonExpIconStatic.h"
#include "Brelmonte/tests/CMainFrameDouble.h"
#include "QonG/QonGGlobal.h"
#include "QonG/QonGHistoryList.h"
#include "ui/KeyState.h"
#include "ui/MessageQueue.h"
#include "ui/SystemColors.h"
#include "ui/tests/GoldenImage.h"
#include "ui/tests/WindowTestUtil.h"

namespace {

using frametest::DialogScope;
using frametest::MainDialogDouble;

// Sent messages act before they return, while posted ones wait until here. A check placed before
// Pump therefore sees just what the sent messages did, which the hand-over tests rely on.
void Pump() { plat::MessageQueue::Current().DispatchPending(); }

// A global settings object of its own for the test.
class GlobalScope {
public:
  // The swap hands back the former object and writes its ownership flag to owned_; false is passed
  // for the new one because it is a member of this scope. The members' initialisers have run by
  // now, so they can't overwrite what the swap stores.
  GlobalScope() { previous_ = QonGSwapGlobal(&global, false, &owned_); }
  // Puts the former object back with its former ownership flag. Where a test uses both,
  // GlobalScope is declared before Frame, so the frame is destroyed while the test's settings are
  // still in place.
  ~GlobalScope() { QonGSwapGlobal(previous_, owned_, &owned_); }
  QonGGlobal global;

private:
  QonGGlobal* previous_ = nullptr;
  bool owned_ = false;
};

// Creates a main frame and keeps the result in ok, since a constructor can't use ASSERT; tests
// check ok first. The files stand for the names of a command line and begin as the frame's pending
// names.
struct Frame {
  explicit Frame(bool debug = false, std::vector<std::string> files = {}) {
    CMainFrameSetup setup;
    setup.debugMode = debug;
    setup.installFolder = QON_RESOURCES_DIR;
    setup.commandLineFiles = std::move(files);
    frame.SetQuitOnDestroy(false);
    ok = frame.CreateMainFrame(setup);
    // A fixed place and size make the widths of the panes and the golden pictures independent of
    // where the frame would open by itself.
    if (ok) frame.MoveWindow(20, 20, 900, 640, false);
  }
  ~Frame() {
    // The closing test has already destroyed the window when it gets here, hence the question
    // first. Draining comes last in the body, after the window is gone but before the members are
    // destroyed.
    if (frame.IsAlive()) frame.DestroyWindow();
    plat_test::LayerScope::Drain();
  }
  // Declared before frame so that it is constructed first and destroyed last; the frame lives
  // wholly inside the layer scope.
  plat_test::LayerScope scope;
  CMainFrame frame;
  bool ok = false;
};

// Searches depth first through the submenus. For a popup item just its submenu is searched; the
// popup's own id is not compared.
bool HasAnywhere(const plat::Menu& m, uint32_t id) {
  for (const plat::MenuItem& it : m.Items()) {
    if (it.IsPopup() ? HasAnywhere(*it.submenu, id) : it.id == id) return true;
  }
  return false;
}

TEST(CMainFrame, WithoutDebugModeTheBarEndsWithHelpAndNoDebugCommandRemains) {
  for (bool debug : {false, true}) {
    Frame f(debug);
    ASSERT_TRUE(f.ok);
    const plat::MenuPtr& bar = f.frame.GetMenu();
    ASSERT_TRUE(bar);
    const std::string last = bar->GetMenuString(uint32_t(bar->GetMenuItemCount() - 1), plat::kMfByPosition);
    EXPECT_EQ(last, debug ? "デバッグ・テスト機能" : "ヘルプ(&H)");
    EXPECT_EQ(bar->GetMenuString(0, plat::kMfByPosition), "ファイル(&F)");
    // One expectation covers both rounds: with debug true each of these ids must be found, with
    // debug false none may be left in any submenu.
    for (uint32_t id : {32959u, 32960u, 32805u, 32807u}) EXPECT_EQ(HasAnywhere(*bar, id), debug) << id;
    // The debug menu opens raw files without header after its dumps.
    if (debug) {
      plat::Menu* holder = nullptr;
      int32_t dump = -1, generic = -1;
      // Find gives the menu that holds the command and the position in it, so the two positions
      // can be compared: the raw-file command comes directly after the dump command.
      ASSERT_TRUE(bar->Find(32780, plat::kMfByCommand, &holder, &dump));
      ASSERT_TRUE(bar->Find(32805, plat::kMfByCommand, &holder, &generic));
      EXPECT_EQ(generic, dump + 1);
      EXPECT_EQ(holder->GetMenuString(32805, plat::kMfByCommand), "汎用ﾌｫｰﾏｯﾄを開く");
    }
    // No separators left at an end or doubled.
    std::function<void(const plat::Menu&)> tidy = [&](const plat::Menu& m) {
      // A separator at index 0 or at the last index fails. EXPECT doesn't stop the loop, so the
      // look at the following item needs its own bound check.
      for (size_t i = 0; i < m.Items().size(); ++i) {
        const plat::MenuItem& it = m.Items()[i];
        if (it.IsPopup()) tidy(*it.submenu);
        if (!it.IsSeparator()) continue;
        EXPECT_NE(i, 0u);
        EXPECT_NE(i + 1, m.Items().size());
        if (i + 1 < m.Items().size()) {
          EXPECT_FALSE(m.Items()[i + 1].IsSeparator());
        }
      }
    };
    tidy(*bar);
    // The File menu ends with the exit command while no history exists.
    plat::MenuPtr file = bar->GetSubMenu(0);
    EXPECT_EQ(file->GetMenuItemID(file->GetMenuItemCount() - 1), 57665);
  }
}

TEST(CMainFrame, TwelveHistoryEntriesGiveTenMenuItemsAndTwelveDropDownItems) {
  GlobalScope g;
  // Counts down so that entry 0 is added last. The lists put the newest entry first, which makes
  // IMG_0 and day0 the top items and IMG_11 the oldest.
  for (int i = 11; i >= 0; --i) {
    QonYPathSpecA file;
    ASSERT_EQ(file.SetText(("/photos/day" + std::to_string(i) + "/IMG_" + std::to_string(i) + ".CRW").c_str()), 0);
    ASSERT_EQ(AddFileHistory(&g.global.settings, file), 0);
    QonYPathSpecDirA folder;
    ASSERT_EQ(folder.SetFolderText(("/photos/day" + std::to_string(i) + "/").c_str()), 0);
    ASSERT_EQ(AddFolderHistory(&g.global.settings, folder), 0);
  }
  Frame f;
  ASSERT_TRUE(f.ok);
  plat::MenuPtr file = f.frame.GetMenu()->GetSubMenu(0);
  int32_t exit = -1;
  for (int32_t i = 0; i < file->GetMenuItemCount(); ++i)
    if (file->GetMenuItemID(i) == 57665) exit = i;
  ASSERT_GE(exit, 0);
  std::vector<int32_t> ids;
  std::vector<std::string> texts;
  // Whatever follows the exit command is the history part; ids and texts are collected in step, so
  // an index means the same item in both.
  for (int32_t i = exit + 1; i < file->GetMenuItemCount(); ++i) {
    ids.push_back(file->GetMenuItemID(i));
    texts.push_back(file->GetMenuString(uint32_t(i), plat::kMfByPosition));
  }
  // Id 0 is a separator. Files take 32896 to 32905 and folders 32906 to 32915, ten of each
  // although twelve were stored, which with the two separators makes 22 items.
  std::vector<int32_t> want{0};
  for (int32_t i = 0; i < 10; ++i) want.push_back(32896 + i);
  want.push_back(0);
  for (int32_t i = 0; i < 10; ++i) want.push_back(32906 + i);
  EXPECT_EQ(ids, want);
  // Index 0 is the separator, so the first file is at 1. Ten files and the second separator
  // follow, which puts the first folder at 1 + 10 + 1 = 12. Files show their bare name, folders
  // their path without the closing slash.
  EXPECT_EQ(texts[1], "IMG_0.CRW");
  EXPECT_EQ(texts[12], "/photos/day0");
  EXPECT_EQ(f.frame.BuildHistoryPopup(32808)->GetMenuItemCount(), 12);
  EXPECT_EQ(f.frame.BuildHistoryPopup(32809)->GetMenuItemCount(), 12);
  // The drop-downs number their items from 1, so command 12 is the twelfth entry, IMG_11. They are
  // not cut to ten as the File menu is.
  EXPECT_EQ(f.frame.BuildHistoryPopup(32808)->GetMenuString(12, plat::kMfByCommand), "IMG_11.CRW");
  // Rebuilding does not add a second set.
  f.frame.UpdateRecentMenus();
  // The items up to and including exit number exit + 1; the 22 history items must have been
  // replaced, not appended again.
  EXPECT_EQ(file->GetMenuItemCount(), exit + 1 + 22);

  // The recent commands open their entry through the main dialog.
  MainDialogDouble d;
  DialogScope scope(&d);
  // The id's distance from the first of its range is the entry: 32897 - 32896 = 1 gives the file
  // of day1, and 32915 - 32906 = 9 gives the folder of day9. Both open with the full stored path,
  // not with the menu text.
  f.frame.SendMessage(plat::kWmCommand, plat::MakeWParam(32897, 0), 0);
  f.frame.SendMessage(plat::kWmCommand, plat::MakeWParam(32915, 0), 0);
  EXPECT_EQ(d.calls, (std::vector<std::string>{"File /photos/day1/IMG_1.CRW", "Folder /photos/day9"}));
}

TEST(CMainFrame, UpdateMenuTextsWritesTheAssignedKeys) {
  GlobalScope g;
  QonGKeyAssign& keys = g.global.environment.KeyAssign;
  // The first argument is the function and the second the key index. F1 is 0, and Ctrl+F is 17,
  // which agrees with Ctrl+S arriving as 30 in the key test: S comes 13 letters after F.
  keys.AddKey(15, QonGEnvironmentBase::FUNCTION_KEY(17));  // open file: Ctrl+F
  keys.AddKey(17, QonGEnvironmentBase::FUNCTION_KEY(56));
  keys.AddKey(13, QonGEnvironmentBase::FUNCTION_KEY(0));   // previous frame: F1
  Frame f;
  ASSERT_TRUE(f.ok);
  f.frame.UpdateMenuTexts();
  const plat::MenuPtr& bar = f.frame.GetMenu();
  // The hint follows a tab behind the item's text. A command without an assigned key must end with
  // its text alone, so a hint that stood there before has to be removed and not just left
  // unwritten.
  EXPECT_EQ(bar->GetMenuString(32808, plat::kMfByCommand), "ファイルを開く(&O)...\tCtrl+F");
  EXPECT_EQ(bar->GetMenuString(32809, plat::kMfByCommand), "フォルダを開く(&D)...") << "no key: hint gone";
  EXPECT_EQ(bar->GetMenuString(32916, plat::kMfByCommand), "前のコマへ\tF1");
  EXPECT_EQ(bar->GetMenuString(32967, plat::kMfByCommand), "25%(&1)");
  EXPECT_EQ(bar->GetMenuString(57665, plat::kMfByCommand), "ｱﾌﾟﾘｹｰｼｮﾝの終了(&X)");
}

// A pane's width from the bar's right edges (the last pane's edge is the
// bar's end).
int32_t PartWidth(plat::StatusBar& bar, int32_t part) {
  int32_t rights[8] = {};
  const int32_t n = int32_t(bar.SendMessage(plat::kSbGetParts, 8, plat::LParam(rights)));
  if (part < 0 || part >= n) return -1;
  return rights[part] - (part > 0 ? rights[part - 1] : 0);
}

TEST(CMainFrame, StatusPanesTakeTheirWidthsAndTheColourBoxSitsInPaneFour) {
  Frame f;
  ASSERT_TRUE(f.ok);
  plat::StatusBar& bar = f.frame.StatusBar();
  ASSERT_EQ(bar.PartCount(), 6);
  // Without a readout or marks, panes 2, 3 and 4 are closed to width 0. They still count as parts,
  // so the pane numbers don't shift when they open.
  EXPECT_EQ(PartWidth(bar, 0), 150);
  EXPECT_EQ(PartWidth(bar, 2), 0);
  EXPECT_EQ(PartWidth(bar, 3), 0);
  EXPECT_EQ(PartWidth(bar, 4), 0);
  EXPECT_EQ(PartWidth(bar, 5), 18);
  EXPECT_EQ(bar.GetPartRect(5).right, bar.GetClientRect().right) << "pane 1 stretches";
  EXPECT_FALSE(f.frame.ColorBox()->IsShown());

  const std::string readout = "R:123 G:45 B:6";
  f.frame.SetStatusText(3, readout, plat::Rgb(10, 200, 30));
  auto dc = bar.GetDC();
  // Measured through the bar's own device context, so the expected width follows the font the bar
  // uses instead of a fixed number.
  const int32_t textWidth = dc->GetTextExtent(readout).cx;
  bar.ReleaseDC(std::move(dc));
  // The pane must hold the text, the inset on both sides and the gap between panes; without the
  // last two the readout would be clipped.
  EXPECT_EQ(PartWidth(bar, 3), textWidth + 2 * plat::StatusBar::kTextInset + plat::StatusBar::kPartGap);
  EXPECT_EQ(PartWidth(bar, 4), 20);
  EXPECT_EQ(PartWidth(bar, 5), 18);
  EXPECT_EQ(bar.GetPartText(3), readout);
  QonExpColorStatic* box = f.frame.ColorBox();
  ASSERT_TRUE(box->IsShown());
  EXPECT_EQ(box->Color(), plat::Rgb(10, 200, 30));
  const plat::Rect pane = bar.GetPartRect(4);
  const plat::Rect boxRect{box->ScreenToClient({0, 0}).x * -1, 0, 0, 0};
  // The box's corner goes through screen coordinates into those of the bar, because pane
  // rectangles are given in the bar's coordinates.
  const plat::Point origin = bar.ScreenToClient(box->ClientToScreen({0, 0}));
  const plat::Rect c = box->GetClientRect();
  EXPECT_EQ(origin.x, pane.left + 1);
  EXPECT_EQ(origin.y, pane.top + 1);
  // The box keeps one pixel free at the left and top and two at the right and bottom. Its client
  // rectangle starts at 0, so right and bottom are its size and are added to the origin.
  EXPECT_EQ(origin.x + c.right, pane.right - 2) << pane.left << " " << pane.right << " " << c.right;
  EXPECT_EQ(origin.y + c.bottom, pane.bottom - 2);
  (void)boxRect;
  // An empty readout takes the box and its pane away again.
  f.frame.SetStatusText(3, "");
  // An empty text must reverse all that the readout opened: the text pane, the colour pane and the
  // box itself, which would otherwise lie over a neighbouring pane.
  EXPECT_EQ(PartWidth(bar, 3), 0);
  EXPECT_EQ(PartWidth(bar, 4), 0);
  EXPECT_FALSE(box->IsShown());
}

// Whether text is well-formed UTF-8, by the C library's own decoder.
bool IsUtf8(const std::string& text) {
  locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
  // Where the system has no C.UTF-8 locale the answer is true, so the expectations pass without
  // having examined the text.
  if (!utf8) return true;
  // uselocale changes the calling thread's locale only. The old one must be set again before the
  // new one is freed, since a locale in use may not be freed.
  locale_t old = uselocale(utf8);
  std::mbstate_t st{};
  const char* p = text.c_str();
  // With a null target nothing is stored and the characters are just counted. A malformed or
  // cut-off sequence gives size_t(-1).
  const size_t n = std::mbsrtowcs(nullptr, &p, 0, &st);
  uselocale(old);
  freelocale(utf8);
  return n != size_t(-1);
}

TEST(CMainFrame, ALongPathIsShortenedToPaneOneKeepingItsNameAndWholeCharacters) {
  Frame f;
  ASSERT_TRUE(f.ok);
  plat::StatusBar& bar = f.frame.StatusBar();
  std::string path = "/home";
  // Thirty folders of Japanese characters make the path far wider than pane 1 of a 900 pixel
  // frame, so it has to be shortened.
  for (int i = 0; i < 30; ++i) path += "/撮影フォルダ" + std::to_string(i);
  path += "/最後の写真_0042.CRW";
  f.frame.SetStatusText(1, path);
  const std::string shown = bar.GetPartText(1);
  auto dc = bar.GetDC();
  const plat::Rect pane = bar.GetPartRect(1);
  EXPECT_LE(dc->GetTextExtent(shown).cx, pane.right - pane.left - 2 * plat::StatusBar::kTextInset);
  EXPECT_NE(shown, path);
  // rfind from position 0 finds the text at the very start or not at all. The first folder stays,
  // the dropped folders become one \"...\", and the file name stays whole at the end.
  EXPECT_EQ(shown.rfind("/home/.../", 0), 0u) << shown;
  EXPECT_EQ(shown.substr(shown.size() - std::string("/最後の写真_0042.CRW").size()), "/最後の写真_0042.CRW");
  EXPECT_TRUE(IsUtf8(shown));
  // A short path stays whole; a pane narrower than the name cuts the name
  // by whole characters.
  EXPECT_EQ(CMainFrame::CompactPath(*dc, "/a/b.CRW", 500), "/a/b.CRW");
  // These characters take three bytes each in UTF-8, so a cut at a byte position could split one.
  // Several widths move the cut to different places in the name.
  for (int32_t width : {10, 25, 40, 60, 90}) {
    const std::string cut = CMainFrame::CompactPath(*dc, "/x/写真写真写真写真写真.CRW", width);
    EXPECT_TRUE(IsUtf8(cut)) << width;
    EXPECT_NE(cut.find("..."), std::string::npos) << width;
  }
  bar.ReleaseDC(std::move(dc));
  // Other panes keep the shortened path fitted after the widths change.
  f.frame.SetStatusText(3, "R:1 G:2 B:3", 0);
  // The readout opens panes 3 and 4 at the cost of the stretching pane 1. Its path has to be
  // fitted again and can't come out longer than before.
  EXPECT_LE(bar.GetPartText(1).size(), shown.size());
}

TEST(CMainFrame, BusyAndMarkIconsFollowTheController) {
  Frame f;
  ASSERT_TRUE(f.ok);
  MainDialogDouble d;
  // Declared after the double, so the frame lets go of the pointer before the double is destroyed.
  // Both go before the frame, whose window is then destroyed without a main dialog.
  DialogScope scope(&d);
  // The icons don't watch the main dialog; the frame asks it for its state in this call, so a
  // changed field shows no effect until the next call.
  f.frame.UpdateStatusIcons();
  EXPECT_FALSE(f.frame.BusyIcon()->Busy());
  EXPECT_FALSE(f.frame.MarkIcon()->IsShown());
  d.busy = true;
  d.markWidth = 48;
  f.frame.UpdateStatusIcons();
  EXPECT_TRUE(f.frame.BusyIcon()->Busy());
  EXPECT_TRUE(f.frame.MarkIcon()->IsShown());
  // The pane's picture, inside its gap, holds the icons whole.
  EXPECT_EQ(PartWidth(f.frame.StatusBar(), 2), 48 + plat::StatusBar::kPartGap);
  EXPECT_EQ(f.frame.MarkIcon()->GetClientRect().right, 48);
  const plat::Rect pane = f.frame.StatusBar().GetPartRect(2);
  const plat::Point origin = f.frame.StatusBar().ScreenToClient(f.frame.MarkIcon()->ClientToScreen({0, 0}));
  EXPECT_EQ(origin.y, pane.top - 2);
  // The icon starts two pixels above the pane and is two pixels taller, so both end at the same
  // bottom. For a pane from 2 to 20 it starts at 0 and is 20 high.
  EXPECT_EQ(f.frame.MarkIcon()->GetClientRect().bottom, pane.bottom - pane.top + 2);
}

// ---- hand-over ----

plat::LResult Ask(CMainFrame& frame, intptr_t what, const std::vector<std::string>* names = nullptr) {
  // Sends a request by its number: -2 asks whether the frame is ready and -3 hands over names. The
  // request to open, -4, is posted instead. The vector travels as a bare pointer, which works
  // because sender and frame share a process and the call waits for the answer.
  return frame.SendMessage(CMainFrame::InstanceMessage(), plat::WParam(what), plat::LParam(names));
}

TEST(CMainFrame, TwoHandOversBeforeOneOpenRequestOpenBothSetsOnce) {
  Frame f;
  ASSERT_TRUE(f.ok);
  MainDialogDouble d;
  DialogScope scope(&d);
  const std::vector<std::string> a{"/a/1.CRW", "/a/2.CRW"}, b{"/b/3.NEF"};
  EXPECT_EQ(Ask(f.frame, -2), 1);
  EXPECT_EQ(Ask(f.frame, -3, &a), 1);
  EXPECT_EQ(Ask(f.frame, -3, &b), 1);
  EXPECT_TRUE(d.handedOver.empty()) << "opened by the posted request only";
  Pump();
  // One opening with three names shows that the second set was appended to the first, and that no
  // later request opened the same names again.
  ASSERT_EQ(d.handedOver.size(), 1u);
  EXPECT_EQ(d.handedOver[0], (std::vector<std::string>{"/a/1.CRW", "/a/2.CRW", "/b/3.NEF"}));
  EXPECT_TRUE(f.frame.PendingNames().empty());
  // An empty hand-over changes nothing and posts nothing.
  const std::vector<std::string> none;
  // Answer 0 means that nothing was taken. The unchanged count after the next Pump shows that the
  // earlier names were not opened again either.
  EXPECT_EQ(Ask(f.frame, -3, &none), 0);
  Pump();
  EXPECT_EQ(d.handedOver.size(), 1u);
}

// While a long run of the main dialog works on the frame list, a hand-over
// is taken for later (answer 2) and opened when the run ends, the later of
// two replacing the earlier (each would open anew); an open request during
// the run opens nothing.
TEST(CMainFrame, NamesHandedOverDuringALongRunOpenWhenItEndsTheLaterOnly) {
  Frame f;
  ASSERT_TRUE(f.ok);
  MainDialogDouble d;
  DialogScope scope(&d);
  d.held = true;
  const std::vector<std::string> a{"/a"}, b{"/b/1.CRW", "/b/2.CRW"};
  EXPECT_EQ(Ask(f.frame, -2), 1);
  EXPECT_EQ(Ask(f.frame, -3, &a), CMainFrame::kNamesTakenForLater);
  EXPECT_EQ(Ask(f.frame, -3, &b), CMainFrame::kNamesTakenForLater);
  Pump();
  // Posts the open request by hand, so the test doesn't depend on whether the frame posted one of
  // its own while the list was held.
  f.frame.PostMessage(CMainFrame::InstanceMessage(), plat::WParam(-4), 0);
  Pump();
  EXPECT_TRUE(d.handedOver.empty());
  // Here the later set replaces the earlier one, unlike in the test above, where sets that arrive
  // while nothing is held are joined.
  EXPECT_EQ(f.frame.PendingNames(), b);
  d.held = false;
  // The end of the run just posts the open request; the names reach the main dialog in the
  // following Pump, once the caller has returned to the message loop.
  f.frame.OpenWaitingNames();
  EXPECT_TRUE(d.handedOver.empty()) << "opened by the posted request only";
  Pump();
  ASSERT_EQ(d.handedOver.size(), 1u);
  EXPECT_EQ(d.handedOver[0], b);
  // Nothing waits: nothing more is opened.
  f.frame.OpenWaitingNames();
  Pump();
  EXPECT_EQ(d.handedOver.size(), 1u);
  EXPECT_EQ(Ask(f.frame, -3, &a), CMainFrame::kNamesTaken);
}

TEST(CMainFrame, NamesWaitForTheMainDialogInsteadOfBeingDropped) {
  Frame f(false, {"/cmd/line.CRW"});
  ASSERT_TRUE(f.ok);
  const std::vector<std::string> a{"/early/1.CRW"};
  EXPECT_EQ(Ask(f.frame, -3, &a), 1);
  Pump();  // the open request finds no main dialog
  // The request was used up without effect, but the names stay. Those of the command line come
  // first because they were pending since creation.
  EXPECT_EQ(f.frame.PendingNames(), (std::vector<std::string>{"/cmd/line.CRW", "/early/1.CRW"}));
  MainDialogDouble d;
  DialogScope scope(&d);
  // The main dialog's own request at the end of its initialisation.
  f.frame.PostMessage(CMainFrame::InstanceMessage(), plat::WParam(-4), 0);
  Pump();
  ASSERT_EQ(d.handedOver.size(), 1u);
  EXPECT_EQ(d.handedOver[0], (std::vector<std::string>{"/cmd/line.CRW", "/early/1.CRW"}));
}

// A child that asks its frame whether it is ready while the frame closes.
class ClosingProbe : public plat::Window {
public:
  // Stays -1 if the question was never asked, so an answer of 0 proves both that the probe asked
  // and that the frame said it was not ready.
  plat::LResult answer = -1;

protected:
  plat::LResult WindowProc(uint32_t m, plat::WParam w, plat::LParam l) override {
    // Asks during its own destruction, while the parent's handle still takes messages; after that
    // there would be no parent to ask.
    if (m == plat::kWmDestroy)
      answer = plat::SendMessage(GetParent(), CMainFrame::InstanceMessage(), plat::WParam(-2), 0);
    return plat::Window::WindowProc(m, w, l);
  }
};

TEST(CMainFrame, ClosingAnswersNotReadyAndKeepsThePlaceInTheSettings) {
  GlobalScope g;
  for (bool maximised : {false, true}) {
    Frame f;
    ASSERT_TRUE(f.ok);
    ClosingProbe probe;
    ASSERT_TRUE(probe.Create(0, "", plat::kWsChild, plat::Rect{0, 0, 4, 4}, f.frame.Handle()));
    f.frame.MoveWindow(40, 30, 1000, 700, false);
    f.frame.ShowWindow(plat::kSwShowNormal);
    // Taken before maximising, because the settings must keep the normal rectangle in both rounds.
    // If the maximised one were stored, restoring the window later would have no normal size to
    // return to.
    const plat::Rect normal = f.frame.GetWindowRect();
    if (maximised) f.frame.ShowWindow(plat::kSwShowMaximized);
    // The close is sent, not posted, so the window is destroyed and its place stored by the time
    // the call returns, and no Pump is needed.
    f.frame.SendMessage(plat::kWmClose);
    EXPECT_FALSE(f.frame.IsAlive());
    EXPECT_EQ(probe.answer, 0) << "closing had begun";
    const QonZRect r = g.global.environment.RectMainFrame;
    EXPECT_EQ(g.global.environment.MainFrameMax, maximised);
    EXPECT_EQ(r.left, normal.left);
    EXPECT_EQ(r.top, normal.top);
    EXPECT_EQ(r.right, normal.right);
    EXPECT_EQ(r.bottom, normal.bottom);
  }
}

TEST(CMainFrame, TheWindowKeepsItsMinimumSize) {
  Frame f;
  ASSERT_TRUE(f.ok);
  // The frame these tests use, 900 by 640, lies above this minimum and is therefore not enlarged
  // by it.
  const plat::MinMaxInfo info = f.frame.GetMinMaxInfo();
  EXPECT_EQ(info.minTrackSize.x, 800);
  EXPECT_EQ(info.minTrackSize.y, 600);
}

// ---- keys ----

TEST(CMainFrame, FunctionKeysReachTheControllerAsKeyIndexes) {
  Frame f;
  ASSERT_TRUE(f.ok);
  f.frame.ShowWindow(plat::kSwShow);
  // Injected keys go to the window with the focus, so the frame has to be shown and focused first.
  plat::SetFocus(f.frame.Handle());
  MainDialogDouble d;
  DialogScope scope(&d);
  auto key = [&](int32_t vk) {
    // Pumping after each press and release has the key handled while the state of Ctrl is still
    // the one meant for it.
    plat::InjectKey(vk, true);
    Pump();
    plat::InjectKey(vk, false);
    Pump();
  };
  key(plat::kVkF1 + 6);  // F7
  key(plat::kVkF1 + 7);  // F8
  key(plat::kVkDelete);
  key('A');              // nothing without Ctrl
  plat::InjectKey(plat::kVkControl, true);
  key('S');
  plat::InjectKey(plat::kVkControl, false);
  Pump();
  // F7 is index 6 because F1 is 0, Delete is 63 and Ctrl+S is 30. Neither the plain A nor Ctrl by
  // itself leaves an entry.
  EXPECT_EQ(d.keys, (std::vector<int32_t>{6, 7, 63, 30}));
  // The menu commands of the function keys run their index too.
  f.frame.SendMessage(plat::kWmCommand, plat::MakeWParam(32848, 0), 0);
  f.frame.SendMessage(plat::kWmCommand, plat::MakeWParam(32849, 0), 0);
  EXPECT_EQ(d.keys.back(), 7);
  EXPECT_EQ(d.keys[d.keys.size() - 2], 6);
  EXPECT_GT(d.cursorUpdates, 0);
}

// ---- popups ----

std::vector<plat::MenuPtr> g_tracked;
// The item id that Track answers with in place of a user's choice. TrackerScope clears the tracked
// menus but not this, so a test sets it before opening a popup.
int32_t g_choice = 0;
// Takes the place of the popup's modal loop, which would wait for input. It keeps the menu for
// later checks and returns the choice at once; the state is global because the tracker is a plain
// function.
int32_t Track(const plat::MenuPtr& menu, int32_t, int32_t, CMainFrame*) {
  g_tracked.push_back(menu);
  return g_choice;
}

struct TrackerScope {
  TrackerScope() {
    g_tracked.clear();
    CMainFrame::SetPopupTracker(&Track);
  }
  ~TrackerScope() { CMainFrame::SetPopupTracker(nullptr); }
};

TEST(CMainFrame, TheDropDownArrowOpensTheHistoryAndTheChoiceIsOpened) {
  GlobalScope g;
  // Counts down as well, so f0 is the newest entry. Items are numbered from 1, and choice 2 is
  // therefore f1.
  for (int i = 2; i >= 0; --i) {
    QonYPathSpecA file;
    ASSERT_EQ(file.SetText(("/p/f" + std::to_string(i) + ".CRW").c_str()), 0);
    AddFileHistory(&g.global.settings, file);
  }
  Frame f;
  ASSERT_TRUE(f.ok);
  // The tool bar is created hidden. It must be shown, and the frame with it, before a point on the
  // screen can hit one of its buttons.
  f.frame.ShowToolBar(true);
  f.frame.ShowWindow(plat::kSwShow);
  Pump();
  MainDialogDouble d;
  DialogScope scope(&d);
  TrackerScope tracker;
  g_choice = 2;
  plat::ToolBar& bar = f.frame.ToolBar();
  const plat::Rect r = bar.GetItemRect(bar.CommandToIndex(32808));
  // Four pixels inside the right edge lies on the button's drop-down arrow. A click further left
  // would press the button itself instead of opening the history.
  const plat::Point arrow = bar.ClientToScreen({r.right - 4, (r.top + r.bottom) / 2});
  plat::InjectMouseMove(arrow);
  Pump();
  // Checks that the point belongs to the tool bar before clicking, so a wrong layout is reported
  // as such and not just as a missing popup.
  EXPECT_EQ(plat::WindowFromPoint(arrow), bar.Handle()) << r.left << " " << r.right << " shown " << bar.IsVisible();
  plat::InjectMouseButton(arrow, plat::kVkLButton, true);
  Pump();
  plat::InjectMouseButton(arrow, plat::kVkLButton, false);
  Pump();
  ASSERT_EQ(g_tracked.size(), 1u);
  EXPECT_EQ(g_tracked[0]->GetMenuItemCount(), 3);
  EXPECT_EQ(d.calls, (std::vector<std::string>{"File /p/f1.CRW"}));
}

TEST(CMainFrame, ButtonPopupsRunTheirChoice) {
  Frame f;
  ASSERT_TRUE(f.ok);
  MainDialogDouble d;
  DialogScope scope(&d);
  TrackerScope tracker;
  struct Case {
    uint32_t button;
    int32_t choice;
    const char* call;
  } cases[] = {{32838, 3, "Zoom 2"},    {32838, 8, "Zoom 7"},     {32838, 10, "Mode 6"},
               {32840, 4, "Warning 3"}, {32778, 4, "Settings 2"}, {57664, 2, "Help"}};
  for (const Case& c : cases) {
    d.calls.clear();
    g_choice = c.choice;
    // The popup is tracked and the choice carried out inside this sent command, so the call can be
    // checked right after it. In these cases a zoom item is one above its type: 3 gives zoom 2 and
    // 8 gives zoom 7.
    f.frame.SendMessage(plat::kWmCommand, plat::MakeWParam(c.button, 0), 0);
    EXPECT_EQ(d.calls, std::vector<std::string>{c.call}) << c.button << " " << c.choice;
  }
  // The mode popup's states: fit checked with zoom and mode 0, the zoom
  // items from the controller's function states.
  plat::MenuPtr mode = f.frame.BuildModePopup();
  EXPECT_TRUE(mode->GetMenuState(1, plat::kMfByCommand) & plat::kMfChecked);
  // The double answers checked for function 21 alone and disabled for 23 alone. Items 4 and 6
  // showing just these states ties them to those two functions.
  EXPECT_TRUE(mode->GetMenuState(4, plat::kMfByCommand) & plat::kMfChecked) << "function 21 checked";
  EXPECT_TRUE(mode->GetMenuState(6, plat::kMfByCommand) & plat::kMfGrayed) << "function 23 not enabled";
  d.warningMode = 2;
  plat::MenuPtr warning = f.frame.BuildWarningPopup();
  // The item is one above the mode, so mode 2 checks item 3, just as choice 4 set warning 3 above.
  EXPECT_TRUE(warning->GetMenuState(3, plat::kMfByCommand) & plat::kMfChecked);
  EXPECT_FALSE(warning->GetMenuState(1, plat::kMfByCommand) & plat::kMfChecked);
}

// The update pass of the frame's own commands, run over a menu of them.
class UpdatedFrame : public CMainFrame {
public:
  using CMainFrame::OnUpdateCommandUi;
};

TEST(CMainFrame, MenuStatesComeFromTheMainDialog) {
  // Declared before the frame for the same reason as in Frame, which can't be used here because
  // the update method has to be made public.
  plat_test::LayerScope layer;
  UpdatedFrame frame;
  frame.SetQuitOnDestroy(false);
  ASSERT_TRUE(frame.CreateMainFrame(CMainFrameSetup{}));
  MainDialogDouble d;
  d.warningMode = 2;
  plat::MenuPtr m = plat::Menu::Create();
  // 32969 is the view's; 32895 fit (function 25), 32940 warning 2, 32901 a
  // recent file, 32964 print.
  for (uint32_t id : {32895u, 32940u, 32939u, 32901u, 32964u, 32916u})
    m->AppendMenu(plat::kMfString | plat::kMfGrayed, id, "x");
  // Added enabled, unlike the others, so that finding it greyed at the end shows that the update
  // pass did it.
  m->AppendMenu(plat::kMfString, 32963, "key settings");
  // Offers every item of the menu to the frame's update method once, so a later pass shows the
  // states the main dialog has by then.
  auto pass = [&] {
    for (int32_t i = 0; i < m->GetMenuItemCount(); ++i) {
      plat::CommandUi ui(*m, i);
      frame.OnUpdateCommandUi(ui);
    }
  };
  pass();  // without a main dialog only the recent entries change
  EXPECT_TRUE(m->GetMenuState(32895, plat::kMfByCommand) & plat::kMfGrayed);
  EXPECT_FALSE(m->GetMenuState(32901, plat::kMfByCommand) & plat::kMfGrayed);
  DialogScope scope(&d);
  pass();
  EXPECT_FALSE(m->GetMenuState(32895, plat::kMfByCommand) & plat::kMfGrayed);
  EXPECT_TRUE(m->GetMenuState(32940, plat::kMfByCommand) & plat::kMfChecked);
  EXPECT_FALSE(m->GetMenuState(32939, plat::kMfByCommand) & plat::kMfChecked);
  EXPECT_TRUE(m->GetMenuState(32964, plat::kMfByCommand) & plat::kMfGrayed) << "no set to print";
  EXPECT_FALSE(m->GetMenuState(32916, plat::kMfByCommand) & plat::kMfGrayed);
  EXPECT_TRUE(m->GetMenuState(32963, plat::kMfByCommand) & plat::kMfGrayed) << "key settings open nothing";
  frame.DestroyWindow();
}

TEST(CMainFrame, DisplaySettingsOnOkBecomeTheGlobalSettings) {
  GlobalScope g;
  Frame f;
  ASSERT_TRUE(f.ok);
  struct Editing : MainDialogDouble {
    bool ok = true;
    int32_t changed = 0;
    bool EditDisplaySettings(QonGEnvironment* copy) override {
      // The copy is changed on Cancel too. The global value staying 5 therefore shows that the
      // frame edits a copy and takes it over only after true is returned.
      copy->HilightWarningLevel = 77;
      return ok;
    }
    void DisplaySettingsChanged() override { ++changed; }
  } d;
  DialogScope scope(&d);
  g.global.environment.HilightWarningLevel = 5;
  d.ok = false;
  f.frame.SendMessage(plat::kWmCommand, plat::MakeWParam(32870, 0), 0);
  EXPECT_EQ(g.global.environment.HilightWarningLevel, 5) << "Cancel leaves the settings";
  EXPECT_EQ(d.changed, 0);
  d.ok = true;
  f.frame.SendMessage(plat::kWmCommand, plat::MakeWParam(32870, 0), 0);
  EXPECT_EQ(g.global.environment.HilightWarningLevel, 77);
  // One notice after two runs: the cancelled one must not tell the main dialog that settings
  // changed.
  EXPECT_EQ(d.changed, 1);
}

TEST(CMainFrame, ToolTipsNameTheButtons) {
  Frame f;
  ASSERT_TRUE(f.ok);
  struct Case {
    uint32_t id;
    const char* text;
  } cases[] = {{32808, "ファイルを開く"}, {32859, "トーンカーブ"}, {32838, "プレビューの操作モード"}, {32916, "前のコマへ"},
               {57664, "バージョン情報"}, {32999, ""}};
  for (const Case& c : cases) {
    plat::ToolTipTextNotify n;
    n.header.from = f.frame.ToolBar().Handle();
    n.header.idFrom = c.id;
    n.header.code = plat::kTtnNeedText;
    // Passes just the header, yet the answer is read from n.text: the frame reaches the enclosing
    // structure through it. An id without a text, such as 32999, has to leave the text empty.
    plat::SendNotify(f.frame.Handle(), n.header);
    EXPECT_EQ(n.text, c.text) << c.id;
  }
}

TEST(CMainFrame, TheModeButtonShowsTheZoomOrTool) {
  Frame f;
  ASSERT_TRUE(f.ok);
  MainDialogDouble d;
  DialogScope scope(&d);
  plat::ToolBar& bar = f.frame.ToolBar();
  struct Case {
    // With mode 0 the picture is 22 plus the zoom type, so zoom 3 gives 25. With modes 5 to 7 it
    // is 24 plus the mode and the zoom doesn't matter: zoom 2 with mode 6 gives 30. Display types
    // 25 and 1000 disable the button but still choose its picture.
    int32_t zoom, mode, display, image;
    bool enabled;
  } cases[] = {{0, 0, 1, 22, true}, {3, 0, 1, 25, true}, {6, 0, 1, 28, true}, {2, 5, 1, 29, true},
               {2, 6, 1, 30, true}, {2, 7, 25, 31, false}, {4, 0, 1000, 26, false}};
  for (const Case& c : cases) {
    d.zoomType = c.zoom;
    d.layerMode = c.mode;
    d.displayType = c.display;
    f.frame.UpdateModeButton();
    const int32_t i = bar.CommandToIndex(32838);
    ASSERT_GE(i, 0);
    EXPECT_EQ(bar.Button(i).image, c.image);
    EXPECT_EQ((bar.GetState(32838) & plat::kTbStateEnabled) != 0, c.enabled);
  }
  // Changing picture and state must leave the button where it is, or the buttons after it would
  // move.
  EXPECT_EQ(bar.CommandToIndex(32838), 11) << "the button keeps its place";
  EXPECT_EQ(bar.CommandToIndex(57664), 27);
}

TEST(CMainFrame, ToolBarStripsReplaceLightGreyAndHideTheirButtons) {
  Frame f;
  ASSERT_TRUE(f.ok);
  for (int32_t which = 0; which < 3; ++which) {
    const auto& strip = f.frame.Strip(which);
    ASSERT_TRUE(strip) << which;
    // The mode button uses pictures up to 31, and at 24 pixels each the strip must reach (31 + 1)
    // * 24 = 768.
    EXPECT_GE(strip->Width(), 32 * 24);
    EXPECT_EQ(strip->Height(), 24);
    for (int32_t y = 0; y < strip->Height(); ++y)
      for (int32_t x = 0; x < strip->Width(); ++x) ASSERT_NE(strip->GetPixel(x, y), plat::Rgb(192, 192, 192));
  }
  plat::ToolBar& bar = f.frame.ToolBar();
  // The buttons are hidden by state and not removed, so they can still be looked up by their
  // command.
  for (int32_t hidden : {32818, 32821, 32822, 32827, 32854, 32855, 32857, 32947})
    EXPECT_TRUE(bar.GetState(hidden) & plat::kTbStateHidden) << hidden;
  for (int32_t shown : {32808, 32809, 32838, 57664}) EXPECT_FALSE(bar.GetState(shown) & plat::kTbStateHidden);
  EXPECT_EQ(bar.Button(0).style & plat::kBtnsDropDown, plat::kBtnsDropDown);
  EXPECT_EQ(bar.Button(bar.CommandToIndex(32838)).image, 22);
  EXPECT_FALSE(bar.IsShown()) << "the view shows it";
}

// ---- pictures ----

// The window's composed pixels inside a child's rectangle.
std::shared_ptr<plat::Bitmap> Cut(CMainFrame& frame, plat::Window& child) {
  std::shared_ptr<plat::Bitmap> all = frame.Compose();
  const plat::Rect fr = frame.GetWindowRect();
  // Both rectangles are in screen coordinates, while the composed picture starts at the frame's
  // corner. With the frame at 20, 20 and the child at 28, 50, copying starts at 8, 30.
  const plat::Rect cr = child.GetWindowRect();
  auto out = plat::Bitmap::CreateSection(cr.right - cr.left, cr.bottom - cr.top, 32);
  for (int32_t y = 0; y < out->Height(); ++y)
    for (int32_t x = 0; x < out->Width(); ++x)
      out->SetPixel(x, y, all->GetPixel(cr.left - fr.left + x, cr.top - fr.top + y));
  return out;
}

TEST(CMainFrame, GoldenToolBarAndStatusBar) {
  Frame f;
  ASSERT_TRUE(f.ok);
  MainDialogDouble d;
  DialogScope scope(&d);
  d.busy = true;
  d.markWidth = 40;
  f.frame.ShowToolBar(true);
  f.frame.ShowWindow(plat::kSwShow);
  f.frame.SetStatusText(0, "レディ");
  f.frame.SetStatusText(1, "/home/user/写真/2024/IMG_0001.CRW");
  f.frame.SetStatusText(3, "R:200 G:120 B:40", plat::Rgb(200, 120, 40));
  f.frame.UpdateStatusIcons();
  // Paints the frame and its children at once. Cut reads pixels already drawn, so anything left to
  // a later paint would be absent from the pictures.
  f.frame.RedrawWindow(nullptr, nullptr, plat::kRdwInvalidate | plat::kRdwAllChildren | plat::kRdwUpdateNow);
  Pump();
  EXPECT_GOLDEN(*Cut(f.frame, f.frame.ToolBar()), "CMainFrame_toolbar");
  EXPECT_GOLDEN(*Cut(f.frame, f.frame.StatusBar()), "CMainFrame_statusbar");
}

}  // namespace
