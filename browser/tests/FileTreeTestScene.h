// A folder tree over a test home and a mount table the test holds: a home
// with XDG folders (its desktop folder named by user-dirs.dirs), mounts
// that are folders of the test, and an owner window that keeps a copy of
// every code-0 report and the other codes it receives.
#pragma once

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "browser/QonNBrowserDefs.h"
#include "browser/QonNFileTree2.h"
#include "browser/QonNShellOps.h"
#include "platform/tests/TempFolder.h"
#include "ui/tests/DialogTestUtil.h"

namespace qon_test {

namespace fs = std::filesystem;

// Collects what a folder tree tells its owner window while the tree runs over a temporary home and
// a table of three mounts. TreeFixture lays out the folders and describes them as a source, and
// TreeScene joins fixture, owner and tree and offers lookups by item text. TreeScene sets the
// owner's tree pointer and the tree's source before it creates either window, so a report that
// comes during creation can already be fetched.
class TreeOwner : public plat::Window {
public:
  QonNFileTree2* tree = nullptr;
  std::vector<std::string> reports;  // the paths of the code-0 reports, copied
  std::vector<uint32_t> codes;       // every other code

protected:
  plat::LResult WindowProc(uint32_t m, plat::WParam w, plat::LParam l) override {
    if (m == QonNNotifyMessage()) {
      if (w == 0) {
        QonNMFolderUpdate copy;
        // The lParam of code 0 is a number by which the tree hands out its report, not a pointer
        // to it. A failed fetch still adds "<lost>", so reports has one entry for each code-0
        // notification.
        reports.push_back(tree && tree->CopyReport(uint64_t(l), &copy) ? copy.path : "<lost>");
      } else {
        codes.push_back(uint32_t(w));
      }
      return 0;
    }
    return plat::Window::WindowProc(m, w, l);
  }
};

struct TreeFixture {
  TempFolder temp;
  std::string home, desktop, documents, usb, data;
  std::vector<QonNNamespaceItem> mounts;

  TreeFixture() {
    home = temp.File("home");
    desktop = home + "/Schreibtisch";
    documents = home + "/Dokumente";
    usb = temp.File("media/USBSTICK");
    data = temp.File("mnt/data");
    // create_directories makes the missing parents too, so data/a/b/c also gives a and a/b.
    for (const std::string& d : {desktop + "/Alpha", desktop + "/beta", desktop + "/.versteckt", desktop + "/Trash",
                                 documents + "/Briefe", usb + "/DCIM/100CANON", data + "/a/b/c", data + "/a/b2",
                                 data + "/a2", data + "/z"})
      fs::create_directories(d);
    // Makes data/a reachable by a second path, through the desktop.
    fs::create_directory_symlink(data + "/a", desktop + "/zu-a");
    std::ofstream(desktop + "/notes.txt") << "x";
    fs::create_directories(home + "/.config");
    // $HOME is written literally here; Source passes the test home to the function that looks up
    // the desktop folder.
    std::ofstream(home + "/.config/user-dirs.dirs")
        << "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n";
    // The first entry is the machine's real root; the other two are plain folders of the fixture
    // that only this table presents as drives.
    mounts = {{"/", "/", kQonNNotVirtual, kQonNDriveFixed, IconOfDriveKind(kQonNDriveFixed)},
              {"USBSTICK", usb, kQonNNotVirtual, kQonNDriveRemovable, IconOfDriveKind(kQonNDriveRemovable)},
              {"data", data, kQonNNotVirtual, kQonNDriveFixed, IconOfDriveKind(kQonNDriveFixed)}};
  }
  QonNFileTreeSource Source() {
    QonNFileTreeSource s;
    s.home = home;
    s.desktopFolder = GetXdgDesktopFolder(home);
    s.documentsFolder = documents;
    // Captures this and copies mounts at each call, so a test can change the table later, but the
    // fixture must outlive the source.
    s.computerChildren = [this] { return mounts; };
    return s;
  }
};

template <class Tree = QonNFileTree2>
struct TreeScene {
  plat_test::DialogScope scope;
  TreeFixture fixture;
  TreeOwner owner;
  Tree tree;
  explicit TreeScene(bool shown = false, int32_t width = 260, int32_t height = 320) {
    owner.tree = &tree;
    tree.SetSource(fixture.Source());
    // Shortens the watch thread's pause before the tree window exists, so tests need not wait long
    // for it.
    tree.WatchThread().SetPauseRoundMs(5);
    EXPECT_TRUE(owner.Create(0, "tree", plat::kWsPopup | (shown ? uint32_t(plat::kWsVisible) : 0u), plat::Rect{0, 0, width, height},
                             {}));
    EXPECT_TRUE(tree.Create(owner.Handle(), 7));
    if (shown) {
      tree.MoveWindow(0, 0, width, height, true);
      tree.ShowWindow(plat::kSwShow);
    }
    plat_test::Pump();
  }
  ~TreeScene() {
    // The child window goes before its owner, and both go while the tree, owner and fixture
    // objects are still alive, since members are destroyed only after this body.
    tree.DestroyWindow();
    owner.DestroyWindow();
  }
  // The child of an item by its text; 0 when none.
  plat::TreeItem Child(plat::TreeItem parent, const std::string& text) {
    for (plat::TreeItem c : tree.Children(parent))
      if (tree.Control().ItemText(c) == text) return c;
    return 0;
  }
  std::vector<std::string> Texts(plat::TreeItem parent) {
    std::vector<std::string> out;
    for (plat::TreeItem c : tree.Children(parent)) out.push_back(tree.Control().ItemText(c));
    return out;
  }
  plat::TreeItem Mount(const std::string& text) { return Child(tree.ComputerItem(), text); }
  uint32_t State(plat::TreeItem item) {
    plat::TvItem tv;
    tv.mask = plat::kTvifState | plat::kTvifHandle;
    tv.item = item;
    // Asks for the low eight state bits only.
    tv.stateMask = 0xFF;
    tree.Control().GetItem(&tv);
    return tv.state;
  }
  int32_t ChildCount(plat::TreeItem item) {
    plat::TvItem tv;
    // Reads the children field stored with the item, which is separate from the list that Children
    // walks.
    tv.mask = plat::kTvifChildren | plat::kTvifHandle;
    tv.item = item;
    tree.Control().GetItem(&tv);
    return tv.children;
  }
  // Pumps (real time) until done or the limit.
  template <class Done>
  bool PumpUntil(Done done, int32_t limitMs = 2000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    // The condition is tested before the clock, so one that already holds returns true without
    // pumping, and the last pump's effect is still seen before the wait gives up.
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      plat_test::Pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }
  void PumpFor(int32_t ms) {
    // A condition that never holds makes the wait last its full time; the false result means
    // nothing here.
    PumpUntil([] { return false; }, ms);
  }
};

}  // namespace qon_test
