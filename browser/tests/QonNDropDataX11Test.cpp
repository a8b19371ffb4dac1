// The dropped-file list on the X clipboard of a private Xvfb, with xclip on
// the other side: our list reads back the same as xclip's text/uri-list
// (decoded by python3's urllib), and a "cut" list xclip offers reads as a
// move of its files. Skipped, saying so, when Xvfb or xclip is missing.
#if QON_HAVE_X11_BACKEND

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "browser/QonNDropData.h"
#include "ui/Clipboard.h"
#include "ui/tests/WindowTestUtil.h"
#include "ui/x11/tests/PeerProcess.h"
#include "ui/x11/tests/XvfbFixture.h"
#include "platform/tests/RequiredTool.h"

// Xlib last: its macros must not reach our headers.
#include <X11/Xlib.h>

namespace {

using plat_test::PeerProcess;

class QonNDropDataX11 : public plat_test::XvfbFixture<320, 240> {
protected:
  void SetUp() override {
    XvfbFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    if (plat_test::FindOnPath("xclip").empty()) QON_SKIP_WITHOUT_TOOL("xclip", "xclip");
    ::setenv("DISPLAY", server_->Display().c_str(), 1);
    ASSERT_TRUE(top.Create(0, "drop", plat::kWsCaption | plat::kWsVisible, plat::Rect{10, 10, 110, 60}, {}));
    Pump();
  }
  void TearDown() override {
    top.DestroyWindow();
    XvfbFixture::TearDown();
  }
  std::function<void()> PumpFn() {
    return [this] { Pump(); };
  }
  std::string Run(const std::vector<std::string>& args, const std::string& input = "") {
    PeerProcess p;
    EXPECT_TRUE(p.Start(args, input));
    EXPECT_TRUE(p.WaitWhile(PumpFn(), 20000)) << args[0] << " did not finish";
    return p.Output();
  }
  bool XclipOffers(PeerProcess& p, const std::string& input, const char* type) {
    if (!p.Start({"xclip", "-i", "-selection", "clipboard", "-quiet", "-t", type}, input)) return false;
    Display* d = static_cast<Display*>(backend_->NativeDisplay());
    const Atom clipboard = XInternAtom(d, "CLIPBOARD", False);
    const ::Window before = XGetSelectionOwner(d, clipboard);
    return plat_test::PumpUntil(PumpFn(), [&] {
      const ::Window now = XGetSelectionOwner(d, clipboard);
      return now != None && now != before;
    }, 20000);
  }
  plat_test::Probe top;
};

TEST_F(QonNDropDataX11, OurListReadsTheSameThroughXclipAndAXclipCutReadsAsMove) {
  const std::vector<std::string> paths = {"/tmp/写真 2024/IMG_0001.CR2", "/tmp/100%/a#b.jpg"};
  std::unique_ptr<plat::DataObject> data(CreateHDropSource(paths, false));
  ASSERT_NE(data, nullptr);
  ASSERT_TRUE(plat::SetClipboardObject(*data, top.Handle()));
  const std::string uris = Run({"xclip", "-o", "-selection", "clipboard", "-t", "text/uri-list"});
  if (qon_test_tools::ToolPresent(!plat_test::FindOnPath("python3").empty(), "python3", "python3")) {
    const std::string decoded = Run({QON_TEST_PYTHON, "-c",
                                     "import sys, urllib.parse\n"
                                     "for l in sys.stdin.read().split('\\r\\n'):\n"
                                     "  if l: print(urllib.parse.unquote(urllib.parse.urlparse(l).path))\n"},
                                    uris);
    EXPECT_EQ(decoded, paths[0] + "\n" + paths[1] + "\n");
  }
  // Read back through the clipboard: the same list, copy and move allowed.
  std::vector<std::string> read;
  uint32_t effects = 0;
  ASSERT_TRUE(GetDropFileList(plat::GetClipboardObject().get(), &read, &effects));
  EXPECT_EQ(read, paths);
  EXPECT_EQ(effects, 3u);

  // Another program's cut.
  PeerProcess peer;
  ASSERT_TRUE(XclipOffers(peer, "cut\nfile:///tmp/cut%20me.jpg", "x-special/gnome-copied-files"));
  std::unique_ptr<plat::DataObject> theirs = plat::GetClipboardObject();
  EXPECT_EQ(GetPreferredDropEffect(theirs.get()), uint32_t(plat::kDropEffectMove));
  ASSERT_TRUE(GetDropFileList(theirs.get(), &read, &effects));
  EXPECT_EQ(read, std::vector<std::string>{"/tmp/cut me.jpg"});
  peer.Stop();
}

}  // namespace

#endif  // QON_HAVE_X11_BACKEND
