// The file list in a test window on a private Xvfb (started with
// -displayfd by the fixture, which stops only that server): import's
// screenshot of the window equals the picture the same list composes on
// the headless back end, by ImageMagick's compare (AE, no differing pixel),
// plain and with selected and cut rows drawn by the list itself; an XTest
// double click on a folder item sends code 65; a cut or copy offers the
// forms other programs read, as xclip reads them. Skipped, saying so, when
// Xvfb, cjpeg, import, compare, xclip or XTest is missing.
#if QON_HAVE_X11_BACKEND

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <unistd.h>

#include "browser/QonNFileList3.h"
#include "browser/tests/FileListTestScene.h"
#include "platform/tests/TempFolder.h"
#include "ui/Font.h"
#include "ui/MessageQueue.h"
#include "ui/x11/tests/PeerProcess.h"
#include "ui/x11/tests/XvfbFixture.h"

#ifndef QON_GOLDEN_DIR
#define QON_GOLDEN_DIR QON_BROWSER_SOURCE_DIR "/tests/golden"
#endif
#include "platform/tests/RequiredTool.h"
#include "ui/tests/GoldenImage.h"

// Xlib last: its macros must not reach our headers.
#if QON_HAVE_XTEST
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#endif

namespace {

struct Shown {
  qon_test::ListParent parent;
  QonNFileList3 list;
  bool Make(const std::string& folder) {
    list.desktopFolder = "/nonexistent-desktop";
    list.SetViewMode(5);
    if (!parent.Create(0, "files", plat::kWsVisible, plat::Rect{40, 40, 40 + 640, 40 + 200}, {})) return false;
    if (!list.Create(plat::Rect{0, 0, 640, 200}, parent.Handle())) return false;
    QonNMFolderUpdate d;
    if (!d.SetFromPath(folder)) return false;
    list.ChangeFolder(d);
    return true;
  }
};

// Three JPEGs and a folder, their times fixed.
void MakeFolder(qon_test::TempFolder& dir) {
  for (int i = 0; i < 3; ++i) {
    const std::string p = dir.File("frame" + std::to_string(i) + ".jpg");
    ASSERT_TRUE(qon_test::MakeJpeg(p, 30 + 10 * i, 20 + 10 * i));
    qon_test::SetTime(p, "2023-04-0" + std::to_string(i + 1) + " 12:00:00");
  }
  std::filesystem::create_directory(dir.File("picked"));
  qon_test::SetTime(dir.File("picked"), "2023-01-01 00:00:00");
}

// frame0 cut, frame1 selected (the cut through the list's own marking).
void SelectAndCut(Shown& s, const std::string& folder) {
  auto& lv = s.list.List();
  const int32_t cut = s.list.FindItemByPath(folder + "/frame0.jpg"), picked = s.list.FindItemByPath(folder + "/frame1.jpg");
  ASSERT_TRUE(cut >= 0 && picked >= 0);
  lv.SetItemState(cut, plat::kLvisSelected, plat::kLvisSelected);
  s.list.MarkCutItems(true);
  lv.SetItemState(cut, 0, plat::kLvisSelected);
  lv.SetItemState(picked, plat::kLvisSelected, plat::kLvisSelected);
  ASSERT_EQ(s.list.CutCount(), 1);
}

class QonNFileList3X11 : public plat_test::XvfbFixture<800, 600> {
protected:
  // The list of the folder, prepared alike on both back ends: import's
  // screenshot against the headless picture.
  void ExpectScreenshotEqualsHeadless(const std::string& folder, bool ownerDrawn, void (*prepare)(Shown&, const std::string&)) {
    std::shared_ptr<plat::Bitmap> headless;
    backend_->Uninstall();
    {
      Shown h;
      h.list.ownerDrawn = ownerDrawn;
      ASSERT_TRUE(h.Make(folder));
      if (prepare) prepare(h, folder);
      plat::MessageQueue::Current().DispatchPending();
      h.parent.RecomposeAll();
      headless = h.parent.Compose();
    }
    plat::MessageQueue::Current().DispatchPending();
    backend_->Install();
    ASSERT_TRUE(headless);

    Shown x;
    x.list.ownerDrawn = ownerDrawn;
    ASSERT_TRUE(x.Make(folder));
    if (prepare) prepare(x, folder);
    for (int i = 0; i < 20; ++i) {
      Pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    x.parent.RecomposeAll();
    x.parent.Compose();
    backend_->Sync();
    const std::string expected = folder + "/../headless-" + std::to_string(::getpid()) + ".png";
    const std::string shot = folder + "/../shot-" + std::to_string(::getpid()) + ".png";
    ASSERT_TRUE(plat_test::WritePng(expected, headless->Width(), headless->Height(), plat_test::RgbOf(*headless)));
    int status = 0;
    plat_test::RunAndRead({"import", "-display", server_->Display(), "-window", Id(x.parent.Handle()), "-depth", "8",
                           "png24:" + shot},
                          &status);
    ASSERT_EQ(status, 0) << "import failed";
    // compare writes the metric to stderr; 0 differing pixels.
    const std::string ae = qon_test::RunRead("compare -metric AE " + qon_test::Quote(expected) + " " +
                                             qon_test::Quote(shot) + " null: 2>&1");
    std::remove(expected.c_str());
    std::remove(shot.c_str());
    EXPECT_EQ(ae, "0") << "compare -metric AE of the screenshot against the headless picture";
    EXPECT_EQ(ScreenshotDifference(x.parent), 0);
  }
};

TEST_F(QonNFileList3X11, TheScreenshotEqualsTheHeadlessPicture) {
  for (const auto& [tool, package] : {std::pair{"import", "imagemagick"}, std::pair{"compare", "imagemagick"},
                                      std::pair{"cjpeg", "libjpeg-turbo-progs"}})
    if (plat_test::FindOnPath(tool).empty()) QON_SKIP_WITHOUT_TOOL(tool, package);
  plat::SetFontConfigFile(QON_RESOURCES_DIR "/fonts.conf");
  qon_test::TempFolder dir;
  ASSERT_TRUE(dir.Ok());
  ASSERT_NO_FATAL_FAILURE(MakeFolder(dir));
  ExpectScreenshotEqualsHeadless(dir.Path(), false, nullptr);
}

TEST_F(QonNFileList3X11, SelectedAndCutRowsEqualTheHeadlessPicture) {
  for (const auto& [tool, package] : {std::pair{"import", "imagemagick"}, std::pair{"compare", "imagemagick"},
                                      std::pair{"cjpeg", "libjpeg-turbo-progs"}})
    if (plat_test::FindOnPath(tool).empty()) QON_SKIP_WITHOUT_TOOL(tool, package);
  plat::SetFontConfigFile(QON_RESOURCES_DIR "/fonts.conf");
  qon_test::TempFolder dir;
  ASSERT_TRUE(dir.Ok());
  ASSERT_NO_FATAL_FAILURE(MakeFolder(dir));
  ExpectScreenshotEqualsHeadless(dir.Path(), true, &SelectAndCut);
}

// xclip's reading of one target of the clipboard, our queue pumped
// meanwhile (we answer its requests).
std::string ReadWithXclip(const std::string& display, const std::string& target, std::function<void()> pump) {
  plat_test::PeerProcess xclip;
  if (!xclip.Start({"xclip", "-display", display, "-selection", "clipboard", "-o", "-t", target})) return "?";
  plat_test::PumpUntil(pump, [&] { return xclip.Poll(); }, 5000);
  xclip.Stop();
  return xclip.Output();
}

TEST_F(QonNFileList3X11, CutAndCopyOfferTheFormsOtherProgramsRead) {
  if (plat_test::FindOnPath("xclip").empty()) QON_SKIP_WITHOUT_TOOL("xclip", "xclip");
  qon_test::TempFolder dir;
  for (const char* n : {"a b.jpg", "c.jpg"}) ASSERT_TRUE(qon_test::WriteBytes(dir.File(n), 10));
  Shown s;
  ASSERT_TRUE(s.Make(dir.Path()));
  Pump();
  for (const char* n : {"a b.jpg", "c.jpg"})
    s.list.List().SetItemState(s.list.FindItemByPath(dir.File(n)), plat::kLvisSelected, plat::kLvisSelected);
  const std::string uris = "file://" + dir.Path() + "/a%20b.jpg\r\nfile://" + dir.Path() + "/c.jpg\r\n";
  auto pump = [this] { Pump(); };
  struct Case {
    const char* verb;
    const char* header;
  };
  for (const Case& c : {Case{"copy", "copy"}, Case{"cut", "cut"}}) {
    ASSERT_TRUE(s.list.InvokeVerb(c.verb)) << c.verb;
    Pump();
    const std::string targets = ReadWithXclip(server_->Display(), "TARGETS", pump);
    for (const char* t : {"text/uri-list", "x-special/gnome-copied-files"})
      EXPECT_NE(targets.find(t), std::string::npos) << c.verb << ": " << t << " not among " << targets;
    std::string list = ReadWithXclip(server_->Display(), "text/uri-list", pump);
    EXPECT_EQ(list, uris) << c.verb;
    const std::string copied = ReadWithXclip(server_->Display(), "x-special/gnome-copied-files", pump);
    std::string expected = std::string(c.header) + "\n" + uris;
    // One URI a line, after the header; a last line ending is optional.
    std::string got = copied;
    for (size_t at; (at = got.find("\r\n")) != std::string::npos;) got.replace(at, 2, "\n");
    for (size_t at; (at = expected.find("\r\n")) != std::string::npos;) expected.replace(at, 2, "\n");
    while (!got.empty() && got.back() == '\n') got.pop_back();
    while (!expected.empty() && expected.back() == '\n') expected.pop_back();
    EXPECT_EQ(got, expected) << c.verb;
  }
  EXPECT_EQ(s.list.CutCount(), 2);
}

#if QON_HAVE_XTEST
TEST_F(QonNFileList3X11, AnXTestDoubleClickOnAFolderSendsCode65) {
  qon_test::TempFolder dir;
  std::filesystem::create_directory(dir.File("picked"));
  ASSERT_TRUE(qon_test::WriteBytes(dir.File("a.jpg"), 10));
  Shown s;
  ASSERT_TRUE(s.Make(dir.Path()));
  Pump();
  const int32_t item = s.list.FindItemByPath(dir.File("picked"));
  plat::Rect r;
  ASSERT_TRUE(item >= 0 && s.list.List().GetItemRect(item, &r, plat::kLvirLabel));
  const plat::Point at = s.list.List().ClientToScreen({r.left + 8, (r.top + r.bottom) / 2});
  Display* dpy = XOpenDisplay(server_->Display().c_str());
  ASSERT_NE(dpy, nullptr);
  int xtest[4];
  if (!XQueryExtension(dpy, "XTEST", &xtest[0], &xtest[1], &xtest[2])) {
    XCloseDisplay(dpy);
    GTEST_SKIP() << "the server has no XTest";
  }
  auto count65 = [&] { return std::count(s.parent.codes.begin(), s.parent.codes.end(), 65); };
  XTestFakeMotionEvent(dpy, -1, at.x, at.y, 0);
  XFlush(dpy);
  plat_test::PumpUntil([this] { Pump(); }, [] { return false; }, 60);
  for (int press = 0; press < 2; ++press) {
    XTestFakeButtonEvent(dpy, 1, True, 0);
    XTestFakeButtonEvent(dpy, 1, False, 0);
  }
  XFlush(dpy);
  plat_test::PumpUntil([this] { Pump(); }, [&] { return count65() > 0; }, 3000);
  XCloseDisplay(dpy);
  EXPECT_EQ(count65(), 1);
  // The folder item alone is selected.
  EXPECT_EQ(s.list.List().GetSelectedCount(), 1);
  EXPECT_EQ(s.list.List().GetNextItem(-1, plat::kLvniSelected), item);
}
#endif  // QON_HAVE_XTEST

}  // namespace

#endif  // QON_HAVE_X11_BACKEND
