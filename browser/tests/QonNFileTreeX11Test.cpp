// The folder tree and the look-in box on a private Xvfb (started with
// -displayfd by the fixture, which stops only that server): the tree in a
// test window is expanded by an XTest double click, the combo's list is
// opened by an XTest click and an entry chosen by XTest keys, and import's
// screenshot of each window equals the picture the same scene composes on
// the headless back end. Skipped, saying so, without Xvfb, XTest or import.
#if QON_HAVE_X11_BACKEND

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "browser/QonNFolderComboBox.h"
#include "browser/tests/FileListTestScene.h"
#include "browser/tests/FileTreeTestScene.h"
#include "ui/Font.h"
#include "ui/MessageQueue.h"
#include "ui/x11/tests/PeerProcess.h"
#include "ui/x11/tests/XvfbFixture.h"
#include "platform/tests/RequiredTool.h"
// Xlib last: its macros must not reach our headers.
#include <X11/Xlib.h>
#include <X11/keysym.h>
#if QON_HAVE_XTEST
#include <X11/extensions/XTest.h>
#endif

namespace {

using namespace plat;

class QonNFileTreeX11 : public plat_test::XvfbFixture<640, 480> {
protected:
  Display* Dpy() { return static_cast<Display*>(backend_->NativeDisplay()); }
  void Settle() {
    for (int i = 0; i < 20; ++i) {
      Pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  // The owner's composed picture once its windows have painted: messages
  // are dispatched until two compositions in a row are equal and not blank
  // (a slow machine may paint a freshly made window a little later).
  static bool Blank(const Bitmap& b) {
    for (int32_t y = 0; y < b.Height(); ++y)
      for (int32_t x = 0; x < b.Width(); ++x)
        if (b.GetPixel(x, y) != b.GetPixel(0, 0)) return false;
    return true;
  }
  static std::shared_ptr<Bitmap> SettledPicture(qon_test::TreeOwner& owner) {
    std::shared_ptr<Bitmap> last;
    for (int i = 0; i < 100; ++i) {
      MessageQueue::Current().DispatchPending();
      owner.RecomposeAll();
      // A copy: the window composes into the same picture again later (as
      // its children go, say), and comparing it with itself proves nothing.
      std::shared_ptr<Bitmap> composed = owner.Compose();
      if (!composed) return composed;
      std::shared_ptr<Bitmap> now = composed->Copy();
      if (!now) return now;
      bool blank = true, same = last && last->Width() == now->Width() && last->Height() == now->Height();
      const uint32_t first = now->GetPixel(0, 0);
      for (int32_t y = 0; y < now->Height(); ++y)
        for (int32_t x = 0; x < now->Width(); ++x) {
          const uint32_t c = now->GetPixel(x, y);
          blank = blank && c == first;
          same = same && c == last->GetPixel(x, y);
        }
      if (!blank && same) return now;
      last = now;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return last;
  }
  template <class Done>
  bool PumpUntil(Done done) {
    for (int i = 0; i < 400 && !done(); ++i) {
      Pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
  }
};

struct ShownTree {
  qon_test::TreeFixture fixture;
  qon_test::TreeOwner owner;
  QonNFileTree2 tree;
  bool Make() {
    owner.tree = &tree;
    tree.SetSource(fixture.Source());
    if (!owner.Create(0, "tree", kWsPopup | kWsVisible, Rect{40, 40, 40 + 240, 40 + 260}, {})) return false;
    if (!tree.Create(owner.Handle(), 7)) return false;
    tree.MoveWindow(0, 0, 240, 260, true);
    tree.ShowWindow(kSwShow);
    return true;
  }
  TreeItem Data() {
    for (TreeItem c : tree.Children(tree.ComputerItem()))
      if (tree.Control().ItemText(c) == "data") return c;
    return 0;
  }
};

struct ShownCombo {
  qon_test::TreeFixture fixture;
  QonNFolderComboBox combo;
  std::vector<std::string> reports;
  struct Parent : plat::Window {
    std::vector<std::string>* reports = nullptr;
    LResult WindowProc(uint32_t m, WParam w, LParam l) override {
      if (m == QonNNotifyMessage() && w == 0 && l) reports->push_back(reinterpret_cast<const QonNMFolderUpdate*>(l)->path);
      return plat::Window::WindowProc(m, w, l);
    }
  } top;
  bool Make() {
    top.reports = &reports;
    combo.SetTreeSource(fixture.Source());
    if (!top.Create(0, "look in", kWsPopup | kWsVisible, Rect{40, 40, 40 + 300, 40 + 60}, {})) return false;
    if (!combo.Create(kWsChild | kWsVisible, Rect{10, 10, 290, 200}, top.Handle(), 0x1234)) return false;
    uint8_t* list = plat::ItemListFromPath((fixture.data + "/a").c_str());
    const bool ok = combo.SetFolder(list, true);
    plat::ItemListFree(list);
    return ok;
  }
};

#if QON_HAVE_XTEST
TEST_F(QonNFileTreeX11, TheTreeExpandsByAClickAndTheScreenShowsTheHeadlessPicture) {
  if (plat_test::FindOnPath("import").empty()) QON_SKIP_WITHOUT_TOOL("import", "imagemagick");
  plat::SetFontConfigFile(QON_RESOURCES_DIR "/fonts.conf");
  std::shared_ptr<Bitmap> headless;
  backend_->Uninstall();
  // The picture the X tree must show after the double click: expanded,
  // selected and with the keyboard focus. A headless tree given the focus
  // on a slow (sanitizer) run may stay unpainted: it is made again then.
  for (int attempt = 0; attempt < 5 && !(headless && !Blank(*headless)); ++attempt) {
    ShownTree h;
    ASSERT_TRUE(h.Make());
    h.tree.Control().Expand(h.Data(), kTveExpand);
    h.tree.SelectItem(h.Data(), true);
    plat::SetFocus(h.tree.Control().Handle());
    headless = SettledPicture(h.owner);
    h.tree.DestroyWindow();
    h.owner.DestroyWindow();
    MessageQueue::Current().DispatchPending();
  }
  MessageQueue::Current().DispatchPending();
  backend_->Install();
  ASSERT_TRUE(headless);

  ShownTree x;
  ASSERT_TRUE(x.Make());
  Settle();
  const TreeItem data = x.Data();
  Rect label;
  ASSERT_TRUE(x.tree.Control().GetItemRect(data, &label, true));
  const Point at = x.tree.Control().ClientToScreen({label.left + 4, (label.top + label.bottom) / 2});
  Display* d = Dpy();
  XTestFakeMotionEvent(d, -1, at.x, at.y, 0);
  for (int k = 0; k < 2; ++k) {
    XTestFakeButtonEvent(d, 1, True, 0);
    XTestFakeButtonEvent(d, 1, False, 0);
  }
  XSync(d, False);
  ASSERT_TRUE(PumpUntil([&] { return !x.tree.Children(data).empty(); })) << "the double click expanded nothing";
  // The click selected it: the owner heard the mount.
  ASSERT_TRUE(PumpUntil([&] { return !x.owner.reports.empty() && x.owner.reports.back() == x.fixture.data; }));
  Settle();
  auto shown = SettledPicture(x.owner);
  ASSERT_TRUE(shown);
  ASSERT_EQ(shown->Width(), headless->Width());
  long differing = 0;
  for (int32_t y = 0; y < shown->Height(); ++y)
    for (int32_t xx = 0; xx < shown->Width(); ++xx) differing += shown->GetPixel(xx, y) != headless->GetPixel(xx, y);
  EXPECT_EQ(differing, 0) << "the X picture against the headless one";
  if (differing != 0 && std::getenv("QON_TREE_DUMP")) {
    for (auto [name, bmp] : {std::pair{"shown", shown}, {"headless", headless}}) {
      FILE* f = std::fopen((std::string(std::getenv("QON_TREE_DUMP")) + "/" + name + ".ppm").c_str(), "wb");
      if (!f) continue;
      std::fprintf(f, "P6 %d %d 255\n", bmp->Width(), bmp->Height());
      for (int32_t y = 0; y < bmp->Height(); ++y)
        for (int32_t xx = 0; xx < bmp->Width(); ++xx) {
          const uint32_t c = bmp->GetPixel(xx, y);
          const unsigned char rgb[3] = {uint8_t(c & 0xFF), uint8_t(c >> 8), uint8_t(c >> 16)};
          std::fwrite(rgb, 1, 3, f);
        }
      std::fclose(f);
    }
  }
  EXPECT_EQ(ScreenshotDifference(x.owner), 0) << "import -window against the composed picture";
  x.tree.DestroyWindow();
  x.owner.DestroyWindow();
}

TEST_F(QonNFileTreeX11, TheComboListIsOpenedAndAnEntryChosenByXTestAndTheParentHearsThatFolder) {
  if (plat_test::FindOnPath("import").empty()) QON_SKIP_WITHOUT_TOOL("import", "imagemagick");
  plat::SetFontConfigFile(QON_RESOURCES_DIR "/fonts.conf");
  ShownCombo x;
  ASSERT_TRUE(x.Make());
  Settle();
  const size_t before = x.reports.size();
  const int32_t selected = int32_t(x.combo.SendMessage(kCbGetCurSel, 0, 0));
  ASSERT_GT(selected, 0);
  Display* d = Dpy();
  const Rect field = x.combo.GetClientRect();
  const Point at = x.combo.ClientToScreen({field.right - 8, (field.top + field.bottom) / 2});
  XTestFakeMotionEvent(d, -1, at.x, at.y, 0);
  XTestFakeButtonEvent(d, 1, True, 0);
  XTestFakeButtonEvent(d, 1, False, 0);
  XSync(d, False);
  Settle();
  // One entry up from "a" is the mount "data"; Return chooses it.
  for (KeySym key : {KeySym(XK_Up), KeySym(XK_Return)}) {
    const KeyCode code = XKeysymToKeycode(d, key);
    XTestFakeKeyEvent(d, code, True, 0);
    XTestFakeKeyEvent(d, code, False, 0);
    XSync(d, False);
    Settle();
  }
  ASSERT_TRUE(PumpUntil([&] { return x.reports.size() > before; })) << "no folder reached the parent";
  EXPECT_EQ(x.reports.back(), x.fixture.data);
  Settle();
  EXPECT_EQ(ScreenshotDifference(x.top), 0) << "import -window against the composed picture";
  x.combo.DestroyWindow();
  x.top.DestroyWindow();
}
#endif

TEST_F(QonNFileTreeX11, TextAnotherProgramPutsOnTheClipboardRemovesTheCutMark) {
  if (plat_test::FindOnPath("xclip").empty()) QON_SKIP_WITHOUT_TOOL("xclip", "xclip");
  ShownTree x;
  ASSERT_TRUE(x.Make());
  Settle();
  ASSERT_TRUE(x.tree.SelectPath(x.fixture.data + "/a2", false));
  const TreeItem a2 = x.tree.Control().GetNextItem(0, kTvgnCaret);
  ASSERT_TRUE(x.tree.InvokeVerb("cut"));
  Settle();
  ASSERT_EQ(x.tree.CutItem(), a2) << "the X clipboard holds the cut folder";
  plat_test::PeerProcess xclip;
  ASSERT_TRUE(xclip.Start({"xclip", "-display", server_->Display(), "-i", "-selection", "clipboard", "-quiet"},
                          "other text"));
  EXPECT_TRUE(PumpUntil([&] { return x.tree.CutItem() == 0; })) << "the mark stayed";
  TvItem tv;
  tv.mask = kTvifState | kTvifHandle;
  tv.item = a2;
  tv.stateMask = kTvisCut;
  ASSERT_TRUE(x.tree.Control().GetItem(&tv));
  EXPECT_EQ(tv.state & kTvisCut, 0u);
  xclip.Stop();
  x.tree.DestroyWindow();
  x.owner.DestroyWindow();
}

}  // namespace

#endif  // QON_HAVE_X11_BACKEND
