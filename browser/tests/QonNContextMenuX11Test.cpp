// Paste of another program's files from the X clipboard of a private Xvfb,
// with xclip offering them: the desktop's "cut" moves and its "copy"
// copies, a bare text/uri-list copies, and "cut" files that are already in
// the folder stay untouched. Files are compared by sha256sum. Skipped,
// saying so, when Xvfb or xclip is missing.
#if QON_HAVE_X11_BACKEND

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "browser/QonNContextMenu.h"
#include "browser/tests/FileListTestScene.h"
#include "ui/SelectionData.h"
#include "platform/tests/TempFolder.h"
#include "ui/tests/WindowTestUtil.h"
#include "ui/x11/tests/PeerProcess.h"
#include "ui/x11/tests/XvfbFixture.h"
#include "platform/tests/RequiredTool.h"

// Xlib last: its macros must not reach our headers.
#include <X11/Xlib.h>

namespace {

using plat_test::PeerProcess;
namespace fs = std::filesystem;

// Each test has xclip own the CLIPBOARD selection through XclipOffers, pastes into a folder with
// QonNPasteFiles on behalf of the window top, and then compares hashes and looks at which files
// exist.
class QonNContextMenuX11 : public plat_test::XvfbFixture<320, 240> {
protected:
  void SetUp() override {
    XvfbFixture::SetUp();
    // A skip or fatal failure in the base SetUp only returns from that function, so it has to be
    // checked here before server_ is used.
    if (IsSkipped() || HasFatalFailure()) return;
    if (plat_test::FindOnPath("xclip").empty()) QON_SKIP_WITHOUT_TOOL("xclip", "xclip");
    ::setenv("DISPLAY", server_->Display().c_str(), 1);
    ASSERT_TRUE(top.Create(0, "paste", plat::kWsCaption | plat::kWsVisible, plat::Rect{10, 10, 110, 60}, {}));
    Pump();
  }
  void TearDown() override {
    // gtest runs TearDown even after SetUp skipped or failed. The window goes first, while the
    // base fixture still has its server.
    top.DestroyWindow();
    XvfbFixture::TearDown();
  }
  // Feeds input to xclip as the clipboard content of the given type and returns true once the
  // selection has a new owner. It returns false if xclip does not start or 20 seconds pass. With
  // -quiet xclip stays in the foreground, so p remains the process that serves the data.
  bool XclipOffers(PeerProcess& p, const std::string& input, const char* type) {
    if (!p.Start({"xclip", "-i", "-selection", "clipboard", "-quiet", "-t", type}, input)) return false;
    Display* d = static_cast<Display*>(backend_->NativeDisplay());
    const Atom clipboard = XInternAtom(d, "CLIPBOARD", False);
    const ::Window before = XGetSelectionOwner(d, clipboard);
    return plat_test::PumpUntil([this] { Pump(); }, [&] {
      const ::Window now = XGetSelectionOwner(d, clipboard);
      // The comparison with before keeps an earlier owner from being taken for this xclip.
      return now != None && now != before;
    }, 20000);
  }
  plat_test::Probe top;
};

// The cut drops the path that sha256sum prints after the hash, so files in different folders
// compare equal.
std::string Sha(const std::string& path) {
  return qon_test::RunRead("sha256sum " + qon_test::Quote(path) + " | cut -d' ' -f1");
}

TEST_F(QonNContextMenuX11, TheDesktopsCutMovesItsCopyAndABareUriListCopy) {
  qon_test::TempFolder from, to;
  struct Row {
    const char* name;
    const char* type;
    const char* header;  // "" for a bare uri-list
    bool moves;
  };
  const Row rows[] = {
      {"cut me.jpg", "x-special/gnome-copied-files", "cut\n", true},
      {"copy me.jpg", "x-special/gnome-copied-files", "copy\n", false},
      {"listed.jpg", "text/uri-list", "", false},
  };
  for (const Row& r : rows) {
    const std::string source = from.File(r.name);
    std::ofstream(source) << "bytes of " << r.name;
    // Hashed before the paste, because a move leaves no source to read afterwards.
    const std::string sha = Sha(source);
    PeerProcess peer;
    const std::string uri = plat::EncodeUriList({source});
    // A uri-list line ends in CR LF. The desktop's form is the verb, a newline and the URIs
    // without a final line end, so the last two characters are dropped there; the bare list keeps
    // them.
    const std::string offered = std::string(r.header) + (r.header[0] ? uri.substr(0, uri.size() - 2) : uri);
    ASSERT_TRUE(XclipOffers(peer, offered, r.type)) << r.name;
    EXPECT_TRUE(QonNPasteFiles(top.Handle(), to.Path())) << r.name;
    // An X selection is served by its owner on request, so xclip may end only after the paste has
    // read it.
    peer.Stop();
    EXPECT_EQ(Sha(to.File(r.name)), sha) << r.name;
    EXPECT_EQ(fs::exists(source), !r.moves) << r.name;
  }
}

TEST_F(QonNContextMenuX11, CutFilesAlreadyInTheFolderStayUntouched) {
  qon_test::TempFolder to;
  std::ofstream(to.File("here.jpg")) << "already here";
  const std::string sha = Sha(to.File("here.jpg"));
  PeerProcess peer;
  const std::string uri = plat::EncodeUriList({to.File("here.jpg")});
  ASSERT_TRUE(XclipOffers(peer, "cut\n" + uri.substr(0, uri.size() - 2), "x-special/gnome-copied-files"));
  // Source and target folder are the same here, and the paste still reports success.
  EXPECT_TRUE(QonNPasteFiles(top.Handle(), to.Path()));
  peer.Stop();
  EXPECT_EQ(Sha(to.File("here.jpg")), sha);
  // The listing also shows that no second copy was left under another name.
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(to.Path())) names.push_back(e.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"here.jpg"});
}

}  // namespace

#endif  // QON_HAVE_X11_BACKEND
