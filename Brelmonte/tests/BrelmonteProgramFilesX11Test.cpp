// The desktop program's work on the files of frames, as a photographer runs
// it on a folder of real raws (read from the test corpus) under a private
// Xvfb, driven by XTest (xdotool): two frames selected by clicks are copied
// through the File menu into a folder chosen in the folder dialog's tree
// and a frame reserved with F7 is moved, sha256sum comparing every file
// with its source, and the frames' image information and group entries
// follow them (read by independent readers of the two files' layouts);
// under a private mount namespace (unshare) a full disk (a small tmpfs), a
// read-only folder, the source folder itself, folders that cannot take the
// frames' data and a raw that vanished while the dialog was open each get
// a message and lose nothing; on a read-only folder of raws a frame's
// edits are told once and still developed into a writable folder, and
// with the work folder on a small file system the low-space warning names
// it. Batch develop writes into a subfolder it makes and into a folder
// picked with 参照 (djpeg reads the JPEGs) and keeps the choice; onto a full
// disk it stops and says what became of every frame, and a typed folder
// that does not exist is named; a raw with spoilt data is named as damaged
// in a batch's end message and shows its error picture in the preview, and
// a save under a name too long or into /proc names its output and why; the
// context menu's batch rename names three frames by the shooting date
// exiftool reads and a number, their side files with them; creating all
// thumbnail files shows its progress window and stops on its Cancel,
// leaving only whole files; a file dragged from a GTK 3 peer onto the main
// dialog opens; the open dialog's file list copies a file for other
// programs (xclip reads it) and pastes theirs. Skipped, saying so, without
// Xvfb, xdotool, sha256sum, unshare, djpeg, exiftool, python3-gi, xclip or
// the corpus.
#if QON_HAVE_X11_BACKEND
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Brelmonte/CMenuFunction.h"
#include "Brelmonte/tests/CBrelmonteAppTestSupport.h"
#include "Brelmonte/tests/FolderDataReaders.h"
#include "browser/QonNGroupData.h"
#include "browser/QonNImageMgr.h"
#include "ui/x11/tests/XvfbServer.h"
// Last: it brings in Xlib, whose macros would clash with the project's names.
#include "Brelmonte/tests/BrelmonteProgramX11Support.h"
#include "platform/tests/RequiredTool.h"

namespace fs = std::filesystem;

namespace {

using progtest::Box;
using progtest::Capture;
using progtest::PainterBox;
using progtest::Started;
using progtest::WaitFor;

// Three raws of three makers from the corpus.
const char* const kRaws[] = {"CRW/digicam_corpus_G2_CRW_0313.CRW", "NEF/immich-edit_Nikon_D2H_lossy.nef",
                             "DNG/twelvemonkeys_test_BMPCC.dng"};

std::string Sha(const std::string& path) {
  const std::string out = Capture("sha256sum '" + path + "' 2>/dev/null");
  return out.size() >= 64 ? out.substr(0, 64) : std::string();
}

// Every file of a folder (not below) with its sha256.
std::map<std::string, std::string> Files(const std::string& folder) {
  std::map<std::string, std::string> m;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec))
    if (e.is_regular_file()) m[e.path().filename().string()] = Sha(e.path().string());
  return m;
}

// The files of folder that carry the base name of name.
std::map<std::string, std::string> FrameFiles(const std::string& folder, const std::string& name) {
  const std::string base = fs::path(name).stem().string();
  std::map<std::string, std::string> m;
  for (const auto& [n, sha] : Files(folder))
    if (fs::path(n).stem().string() == base) m[n] = sha;
  return m;
}

using folderdata::StoredAngles;
using folderdata::StoredGroups;

// The frames themselves: the files of a folder without the folder's own
// side data ("$..." names).
std::map<std::string, std::string> FramesIn(const std::string& folder) {
  std::map<std::string, std::string> m = Files(folder);
  for (auto it = m.begin(); it != m.end();) it = it->first[0] == '$' ? m.erase(it) : std::next(it);
  return m;
}

class BrelmonteProgramFilesX11 : public progtest::ServerSuite {
protected:
  static void SetUpTestSuite() {
    StartServer(1600, 1000);
  }
  void SetUp() override {
    if (server_ == nullptr || server_->Display().empty() || display_ == nullptr)
      QON_SKIP_WITHOUT_TOOL("Xvfb", "xvfb");
    if (plat_test::FindOnPath("xdotool").empty()) QON_SKIP_WITHOUT_TOOL("xdotool", "xdotool");
    if (plat_test::FindOnPath("sha256sum").empty()) QON_SKIP_WITHOUT_TOOL("sha256sum", "coreutils");
    for (const char* r : kRaws)
      if (!fs::exists(std::string(QON_TEST_CORPUS_DIR) + "/" + r)) GTEST_SKIP() << "corpus raw missing: " << r;
    ASSERT_FALSE(home.Path().empty());
    env = progtest::ProgramEnvironment(server_->Display(), home.Path());
    errPath = home.Path() + "/stderr.txt";
    x = "DISPLAY='" + server_->Display() + "' xdotool ";
    // The folder dialog starts in the pictures folder; the frames and the
    // targets lie in it.
    pictures = home.Folder("Pictures");
    raws = home.Folder("Pictures/raws");
    for (const char* r : kRaws) {
      const fs::path from = fs::path(QON_TEST_CORPUS_DIR) / r;
      fs::copy_file(from, raws + from.filename().string());
      fs::permissions(raws + from.filename().string(), fs::perms::owner_read | fs::perms::owner_write);
      names.push_back(from.filename().string());
      originals[from.filename().string()] = Sha(from.string());
    }
    std::sort(names.begin(), names.end());
  }
  std::string Stderr() const { return apptest::ReadFile(errPath); }
  // Whether a user and mount namespace of this process's own can mount a
  // tmpfs (switched off on some machines).
  static bool CanMountInOwnNamespace() {
    return std::system("unshare -rm sh -c 'd=$(mktemp -d) && mount -t tmpfs -o size=64k tmpfs $d && umount $d; "
                       "rmdir $d' 2>/dev/null") == 0;
  }
  // The program on the raws, started in a user and mount namespace of its
  // own once mounts (shell commands, "$0" the pictures folder) are made;
  // its pid, as the system outside sees it, comes from NamespacePid.
  std::unique_ptr<Started> StartInOwnMounts(const std::string& mounts) {
    return std::make_unique<Started>(
        std::vector<std::string>{"/usr/bin/unshare", "-rm", "sh", "-c",
                                 mounts + " && echo $$ > \"$2\" && exec \"$1\" \"$0/raws\"", pictures,
                                 QON_BRELMONTE_PROGRAM, home.Path() + "/pid"},
        env, errPath);
  }
  // "" when the started shell has not written it within 5 s.
  std::string NamespacePid() const {
    std::string pid;
    if (!WaitFor([&] { return !(pid = apptest::ReadFile(home.Path() + "/pid")).empty(); }, std::chrono::seconds(5)))
      return "";
    return pid.substr(0, pid.find('\n'));
  }
  bool Key(Window w, const std::string& keys) {
    return std::system((x + "windowfocus --sync " + std::to_string(w) + " key --delay 60 " + keys).c_str()) == 0;
  }
  // Waits for the main window with its frames listed and the first row
  // drawn.
  Window MainWindow() {
    Window w = 0;
    if (!WaitFor([&] { return (w = progtest::FindMainWindow(display_)) != 0; }, std::chrono::seconds(20))) return 0;
    if (!WaitFor([&] { return (title = progtest::Title(server_->Display(), w)).find("/" + std::to_string(frames)) != std::string::npos; },
                 std::chrono::seconds(20)))
      return 0;
    WaitForCells(w);
    return w;
  }
  // The cells once drawn: the same box twice, and with the frames in one
  // row, as wide as all of them (cells about as wide as they are tall). A
  // cell is drawn once its thumbnail is ready: a slow program shows the
  // first two for a while, and the same box twice is then two cells.
  void WaitForCells(Window w) {
    cells = Box{};
    WaitFor([&] {
      const Box last = cells;
      cells = PainterBox(progtest::Grab(display_, w));
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      const bool all = frames > 3 || cells.Width() * 4 >= frames * cells.Height() * 3;
      return cells.Width() > 3 * 40 && all && cells.left == last.left && cells.right == last.right &&
             cells.bottom == last.bottom;
    }, std::chrono::seconds(20));
  }
  // A click on cell k of the row of three, with ctrl held when asked.
  bool Click(Window w, int k, bool ctrl) {
    const int cx = cells.left + cells.Width() * (2 * k + 1) / 6, cy = cells.top + cells.Height() / 2;
    const std::string id = std::to_string(w);
    std::string c = x + "mousemove --window " + id + " " + std::to_string(cx) + " " + std::to_string(cy) + " sleep 0.1 ";
    c += ctrl ? "keydown ctrl click 1 keyup ctrl" : "click 1";
    const bool ok = std::system(c.c_str()) == 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return ok;
  }
  // The File menu's entry that `keys` choose, then the folder
  // dialog of that title, where `choose` picks the folder and Return
  // takes it.
  bool CopyOrMove(Window w, const std::string& keys, const std::string& title, const std::string& choose,
                  const std::function<void()>& whileOpen = {}) {
    if (!Key(w, "alt+f")) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    if (std::system((x + "key --delay 40 " + keys).c_str()) != 0) return false;
    std::string dialog;
    if (!WaitFor([&] {
          dialog = Capture(x + "search --onlyvisible --name '" + title + "' 2>/dev/null");
          return !dialog.empty();
        }, std::chrono::seconds(10)))
      return false;
    dialog = dialog.substr(0, dialog.find('\n'));
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    if (whileOpen) whileOpen();
    if (std::system((x + "windowfocus --sync " + dialog + " key --delay 80 " + choose + " Return").c_str()) != 0)
      return false;
    return WaitFor([&] { return Capture(x + "search --onlyvisible --name '" + title + "' 2>/dev/null").empty(); },
                   std::chrono::seconds(10));
  }

  // The batch dialog (File menu, by its mnemonic V: it is enabled with
  // the frames reserved), and a click on a point of it in its template's
  // units (268 x 232).
  bool OpenBatchDialog(Window w) {
    if (!Key(w, "alt+f")) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    if (std::system((x + "key --delay 40 v").c_str()) != 0) return false;
    return AwaitBatchDialog();
  }
  // The batch dialog once it shows, however it was asked for.
  bool AwaitBatchDialog() {
    std::string id;
    if (!WaitFor([&] { return !(id = Capture(x + "search --onlyvisible --name '^一括現像処理$' 2>/dev/null")).empty(); },
                 std::chrono::seconds(10)))
      return false;
    batchDialog = Window(std::stoul(id));
    XWindowAttributes a;
    if (!XGetWindowAttributes(display_, batchDialog, &a)) return false;
    batchWidth = a.width, batchHeight = a.height;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return true;
  }
  bool ClickInBatchDialog(double u, double v) {
    const std::string at =
        std::to_string(int(u * batchWidth / 268)) + " " + std::to_string(int(v * batchHeight / 232));
    return std::system(
               (x + "mousemove --window " + std::to_string(batchDialog) + " " + at + " click 1 sleep 0.2").c_str()) ==
           0;
  }

  apptest::Scratch home;
  std::vector<std::string> env;
  std::string errPath, x, pictures, raws;
  Window batchDialog = 0;
  int batchWidth = 0, batchHeight = 0;
  std::vector<std::string> names;  // the raws' names, sorted as the list shows them
  std::map<std::string, std::string> originals;
  Box cells;
  std::string title;  // the main window's, as last read
  int frames = 3;     // the frames the main window waits for
};

// Keys in the File menu, which opens on its first entry. Down passes over
// greyed entries, so counts run over the entries enabled where they are
// used: without reservations the three reserved-frame commands are greyed,
// and 現像と保存 is greyed with several frames selected. Down n times from
// the first entry lands on 選択コマのコピー (n = 8 with one frame selected,
// 7 with several), then 選択コマの移動; the move of reserved frames is
// reached by its mnemonic (M).
std::string Downs(int n) {
  std::string k;
  for (int i = 0; i < n; ++i) k += i ? " Down" : "Down";
  return k;
}
std::string CopySelected(int selected) { return Downs(selected == 1 ? 8 : 6) + " Return"; }
std::string MoveSelected(int selected) { return Downs(selected == 1 ? 9 : 7) + " Return"; }
const std::string kMoveReserved = "m";

}  // namespace

TEST_F(BrelmonteProgramFilesX11, CopiesTwoSelectedFramesAndMovesAReservedOneWithTheirFiles) {
  home.Folder("Pictures/copies");
  const std::string copies = pictures + "copies/", moved = pictures + "moved/";
  home.Folder("Pictures/moved");
  // The folder's data about its frames: an angle for each (the browser's
  // rotation) and a group of the first two, the first its representative,
  // the third the folder's representative.
  const std::string source = raws.substr(0, raws.size() - 1);
  for (int k = 0; k < 3; ++k)
    ASSERT_EQ(QonNImageMgr::SetRotation((raws + names[size_t(k)]).c_str(), 90.0 * (k + 1), nullptr), 1);
  {
    QonNGroupData g;
    ASSERT_EQ(g.Open(source.c_str(), 0), 0);
    ASSERT_EQ(g.BeginUpdate(), 0);
    ASSERT_EQ(g.CreateGroup({names[0], names[1]}, -1), 0);
    ASSERT_EQ(g.SetFolderRepresentative(names[2].c_str()), 0);
    ASSERT_EQ(g.Commit(true), 0);
    g.Close();
  }
  const auto lower = [](std::string t) {
    for (char& c : t) c = char(std::tolower(static_cast<unsigned char>(c)));
    return t;
  };
  const std::string groupsBefore = StoredGroups(source);
  ASSERT_NE(groupsBefore.find(lower(names[0]) + "/GROUP=0"), std::string::npos) << groupsBefore;
  const std::string infoBefore = Sha(raws + "$ImgInfo.qaf");
  // And an album with a comment of the first and of the third.
  const auto section = [&](int k) {
    return "[" + lower(names[size_t(k)]) + "]\r\nCOMMENT=frame " + std::to_string(k) + "\r\nDEGREE=90\r\n";
  };
  std::ofstream(raws + "$album.qon", std::ios::binary) << section(0) << section(2);
  Started app({QON_BRELMONTE_PROGRAM, raws}, env, errPath);
  ASSERT_TRUE(app.Running());
  const Window w = MainWindow();
  ASSERT_NE(w, 0u) << title << "\n" << Stderr();
  ASSERT_GT(cells.Width(), 100) << Stderr();

  // The program writes each frame's parameter file as it shows the frame;
  // on a loaded machine that can come after the window is up.
  ASSERT_TRUE(WaitFor([&] {
    for (int k = 0; k < 2; ++k)
      if (!fs::exists(raws + fs::path(names[size_t(k)]).stem().string() + ".mvd")) return false;
    return true;
  }, std::chrono::seconds(30))) << Stderr();
  // The first two frames: a click and a ctrl+click.
  ASSERT_TRUE(Click(w, 0, false));
  ASSERT_TRUE(Click(w, 1, true));
  // The pictures folder is selected first: Right opens it, Right again
  // goes to its first folder, "copies".
  ASSERT_TRUE(CopyOrMove(w, CopySelected(2), "コピー先フォルダの選択", "Right Right")) << Stderr();
  std::map<std::string, std::string> expected;
  for (int k = 0; k < 2; ++k)
    for (const auto& [n, sha] : FrameFiles(raws, names[size_t(k)])) expected[n] = sha;
  ASSERT_TRUE(WaitFor([&] { return FramesIn(copies) == expected; }, std::chrono::seconds(20)))
      << FramesIn(copies).size() << " files copied, " << expected.size() << " expected\n" << Stderr();
  // Their image information and their group came along; the source's data
  // is as it was.
  const std::map<std::string, double> copiedAngles = {{names[0], 90.0}, {names[1], 180.0}};
  EXPECT_TRUE(WaitFor([&] { return StoredAngles(copies) == copiedAngles; }, std::chrono::seconds(10)))
      << StoredAngles(copies).size() << " elements\n" << Stderr();
  const std::string copiedGroups = StoredGroups(copies);
  EXPECT_NE(copiedGroups.find(lower(names[0]) + "/FLAG=1"), std::string::npos) << copiedGroups;
  EXPECT_NE(copiedGroups.find(lower(names[0]) + "/GROUP=0"), std::string::npos) << copiedGroups;
  EXPECT_NE(copiedGroups.find(lower(names[1]) + "/GROUP=0"), std::string::npos) << copiedGroups;
  EXPECT_EQ(copiedGroups.find(lower(names[2])), std::string::npos) << copiedGroups;
  EXPECT_EQ(Sha(raws + "$ImgInfo.qaf"), infoBefore);
  EXPECT_EQ(StoredGroups(source), groupsBefore);
  EXPECT_EQ(apptest::ReadFile(copies + "$album.qon"), section(0));
  EXPECT_EQ(apptest::ReadFile(raws + "$album.qon"), section(0) + section(2));
  // Each copied frame took its parameter file along; the sources stay.
  for (int k = 0; k < 2; ++k) {
    const std::string stem = fs::path(names[size_t(k)]).stem().string();
    EXPECT_EQ(expected.count(stem + ".mvd"), 1u) << stem;
    EXPECT_EQ(Sha(raws + names[size_t(k)]), originals[names[size_t(k)]]);
  }
  EXPECT_EQ(FramesIn(raws).size(), expected.size() + FrameFiles(raws, names[2]).size());

  // The third frame reserved for copying or moving (F7) and moved by the
  // File menu's move of reserved frames into "moved" (the second folder).
  // F7 marks the current frame: the click must have made the third one
  // current first (the title counts it), or a slow program marks another.
  // On a loaded machine a click can come while the copy's windows are still
  // going away and be lost: it is given again until the title counts it.
  bool current = false;
  for (int tries = 0; tries < 6 && !current; ++tries) {
    ASSERT_TRUE(Click(w, 2, false));
    current = WaitFor([&] { return progtest::TitleEndsWith(server_->Display(), w, "3/3"); }, std::chrono::seconds(5));
  }
  ASSERT_TRUE(current) << progtest::Title(server_->Display(), w);
  ASSERT_TRUE(Key(w, "F7"));
  const std::map<std::string, std::string> third = FrameFiles(raws, names[2]);
  ASSERT_FALSE(third.empty());
  ASSERT_TRUE(CopyOrMove(w, kMoveReserved, "移動先フォルダの選択", "Right Right Down")) << Stderr();
  ASSERT_TRUE(WaitFor([&] { return FrameFiles(raws, names[2]).empty(); }, std::chrono::seconds(20)))
      << [&] {
           std::string in;
           for (const auto& [n, sha] : Files(moved)) in += " " + n;
           return in;
         }() << " moved; left behind:" <<
      [&] {
        std::string left;
        for (const auto& [n, sha] : FrameFiles(raws, names[2])) left += " " + n;
        return left;
      }() << "\n" << Stderr();
  const std::map<std::string, std::string> arrived = Files(moved);
  EXPECT_EQ(arrived.at(names[2]), originals[names[2]]);
  for (const auto& [n, sha] : third)
    if (n != fs::path(names[2]).stem().string() + ".mvd") {
      EXPECT_EQ(arrived.count(n) ? arrived.at(n) : "", sha) << n;
    }
  EXPECT_EQ(arrived.count(fs::path(names[2]).stem().string() + ".mvd"), 1u);
  // Its data moved with it: its angle and its place as the folder's
  // representative (the target had none) are the target's now, gone from
  // the source, whose other entries stay.
  EXPECT_EQ(StoredAngles(moved), (std::map<std::string, double>{{names[2], 270.0}})) << Stderr();
  EXPECT_EQ(StoredAngles(source), copiedAngles);
  const std::string movedGroups = StoredGroups(moved);
  EXPECT_NE(movedGroups.find(lower(names[2]) + "/FLAG=4"), std::string::npos) << movedGroups;
  EXPECT_NE(movedGroups.find("*global/*Representative=" + names[2]), std::string::npos) << movedGroups;
  const std::string leftGroups = StoredGroups(source);
  EXPECT_EQ(leftGroups.find(lower(names[2])), std::string::npos) << leftGroups;
  EXPECT_EQ(leftGroups.find("*Representative=" + names[2]), std::string::npos) << leftGroups;
  EXPECT_NE(leftGroups.find(lower(names[1]) + "/GROUP=0"), std::string::npos) << leftGroups;
  EXPECT_EQ(apptest::ReadFile(moved + "$album.qon"), section(2));
  EXPECT_EQ(apptest::ReadFile(raws + "$album.qon"), section(0));
  // The list shows the two frames left.
  EXPECT_TRUE(WaitFor([&] { return progtest::TitleEndsWith(server_->Display(), w, "/2"); }, std::chrono::seconds(10)))
      << progtest::Title(server_->Display(), w);
  progtest::Close(display_, w);
  EXPECT_EQ(app.Wait(std::chrono::seconds(15)), 0) << Stderr();
}

TEST_F(BrelmonteProgramFilesX11, AFullDiskAReadOnlyFolderTheSourceFolderAndAVanishedRawLoseNothing) {
  if (plat_test::FindOnPath("unshare").empty()) QON_SKIP_WITHOUT_TOOL("unshare", "util-linux");
  // A private mount namespace: "full" a tmpfs of 1 MiB, smaller than each
  // raw; "ro" a read-only tmpfs.
  if (!CanMountInOwnNamespace()) GTEST_SKIP() << "unshare cannot mount a tmpfs here (user namespaces switched off)";
  for (const char* f : {"Pictures/copies", "Pictures/full", "Pictures/nogroup", "Pictures/noinfo", "Pictures/ro"})
    home.Folder(f);
  // Two folders that take files but not the frame's data: one whose image
  // information is a folder, one whose group data's folder is a file.
  home.Folder("Pictures/noinfo/$ImgInfo.qaf");
  std::ofstream(pictures + "nogroup/$qonfldr.fld") << "not a folder";
  // The frame has image information and a group entry.
  const std::string source = raws.substr(0, raws.size() - 1);
  ASSERT_EQ(QonNImageMgr::SetRotation((raws + names[0]).c_str(), 90.0, nullptr), 1);
  {
    QonNGroupData g;
    ASSERT_EQ(g.Open(source.c_str(), 0), 0);
    ASSERT_EQ(g.BeginUpdate(), 0);
    ASSERT_EQ(g.CreateGroup({names[0], names[1]}, -1), 0);
    ASSERT_EQ(g.Commit(true), 0);
    g.Close();
  }
  const std::string infoBefore = Sha(raws + "$ImgInfo.qaf"), groupsBefore = Sha(raws + "$qonfldr.fld/$qongrp.dat");
  ASSERT_FALSE(groupsBefore.empty());
  const auto app = StartInOwnMounts("mount -t tmpfs -o size=1m tmpfs \"$0/full\" && "
                                    "mount -t tmpfs -o ro,size=64k tmpfs \"$0/ro\"");
  ASSERT_TRUE(app->Running());
  const Window w = MainWindow();
  ASSERT_NE(w, 0u) << title << "\n" << Stderr();
  const std::string pid = NamespacePid();
  ASSERT_FALSE(pid.empty()) << Stderr();
  // The program's view of a folder (its mounts are its own).
  const auto seen = [&](const std::string& folder) { return Files("/proc/" + pid + "/root" + folder); };
  ASSERT_TRUE(fs::exists("/proc/" + pid + "/root" + pictures + "full")) << "no view of the program's mounts";

  // The pictures folder's folders in the tree: copies, full, raws, ro. A
  // dialog starts on the newest folder of its history, else on the
  // pictures folder.
  const std::vector<std::string> order = {"copies", "full", "nogroup", "noinfo", "raws", "ro"};
  std::string copyFrom, moveFrom;
  const auto keysTo = [&](const std::string& from, const std::string& to) {
    const int t = int(std::find(order.begin(), order.end(), to) - order.begin());
    std::string k;
    if (from.empty()) {
      k = "Right Right";
      for (int i = 0; i < t; ++i) k += " Down";
    } else {
      const int s = int(std::find(order.begin(), order.end(), from) - order.begin());
      for (int i = s; i < t; ++i) k += " Down";
      for (int i = t; i < s; ++i) k += " Up";
      if (k.empty()) k = "Right";  // a folder without folders: stays
    }
    return k;
  };
  struct Case {
    const char* what;
    bool copy;
    const char* target;
    const char* says;
  };
  const Case cases[] = {
      {"copy onto a full disk", true, "full", "コピーに失敗しました。\n保存先の空き容量が足りません。"},
      {"move onto a full disk", false, "full", "移動に失敗しました。\n保存先の空き容量が足りません。"},
      {"copy into a read-only folder", true, "ro", "コピーに失敗しました。\n保存先は読み取り専用です。"},
      {"move into a read-only folder", false, "ro", "移動に失敗しました。\n保存先は読み取り専用です。"},
      {"move into the source folder", false, "raws", "同じ名前のファイルがあるため"},
      {"copy where the image information cannot be written", true, "noinfo",
       "コピー先に画像情報またはグループ情報を書き込めないため、コピーを中止しました。"},
      {"move where the group data cannot be written", false, "nogroup",
       "移動先に画像情報またはグループ情報を書き込めないため、移動を中止しました。"},
      {"copy of a raw that vanished", true, "copies", "見つからないため"},
  };
  ASSERT_TRUE(Click(w, 0, false));
  const std::string frame = names[0];
  const std::map<std::string, std::string> before = FrameFiles(raws, frame);
  ASSERT_GE(before.size(), 2u) << "the raw and its parameter file";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const size_t told = Stderr().size();
    std::string& from = c.copy ? copyFrom : moveFrom;
    const bool vanish = std::string(c.what).find("vanished") != std::string::npos;
    ASSERT_TRUE(CopyOrMove(w, c.copy ? CopySelected(1) : MoveSelected(1),
                           c.copy ? "コピー先フォルダの選択" : "移動先フォルダの選択", keysTo(from, c.target),
                           [&] {
                             if (vanish) fs::remove(raws + frame);
                           }))
        << Stderr();
    from = c.target;
    std::string said;
    EXPECT_TRUE(WaitFor([&] {
      said = Stderr().substr(told);
      return said.find(c.says) != std::string::npos;
    }, std::chrono::seconds(20))) << said;
    // Nothing arrived, nothing of the frame went missing or changed.
    std::map<std::string, std::string> there = seen(pictures + c.target + "/");
    there.erase("$qonfldr.fld");
    EXPECT_TRUE(there.empty() || std::string(c.target) == "raws") << there.begin()->first;
    EXPECT_EQ(Sha(raws + "$ImgInfo.qaf"), infoBefore);
    EXPECT_EQ(Sha(raws + "$qonfldr.fld/$qongrp.dat"), groupsBefore);
    std::map<std::string, std::string> now = FrameFiles(raws, frame);
    std::map<std::string, std::string> kept = before;
    if (vanish) kept.erase(frame);
    EXPECT_EQ(now, kept);
    if (!vanish) {
      EXPECT_EQ(now[frame], originals[frame]);
    }
    EXPECT_EQ(progtest::Title(server_->Display(), w).substr(progtest::Title(server_->Display(), w).size() - 2), "/3");
  }
  progtest::Close(display_, w);
  EXPECT_EQ(app->Wait(std::chrono::seconds(15)), 0) << Stderr();
}

// The raws' folder a read-only bind mount and the work folder (TMPDIR) a
// tmpfs of 80 MB, in the program's own mount namespace. The low-space
// warning names the work folder's mount point. A frame's NR raised three
// steps by its field's arrow: one message, naming the folder and why; a
// further edit says nothing more. Saves into a writable folder develop the
// edits: the NR 3 JPEG differs from the NR 0 one (djpeg decodes both,
// ImageMagick compares them). The raws' folder is as it was.
TEST_F(BrelmonteProgramFilesX11, EditsInAReadOnlyFolderAreToldOnceAndStillDevelopedAndTheLowSpacePlaceIsNamed) {
  if (plat_test::FindOnPath("unshare").empty()) QON_SKIP_WITHOUT_TOOL("unshare", "util-linux");
  if (plat_test::FindOnPath("djpeg").empty()) QON_SKIP_WITHOUT_TOOL("djpeg", "libjpeg-turbo-progs");
  if (plat_test::FindOnPath("compare").empty()) QON_SKIP_WITHOUT_TOOL("compare", "imagemagick");
  if (!CanMountInOwnNamespace()) GTEST_SKIP() << "unshare cannot mount a tmpfs here (user namespaces switched off)";
  const std::string out = home.Folder("Pictures/out"), work = home.Path() + "/tmp";
  const std::map<std::string, std::string> before = Files(raws);
  const auto app = StartInOwnMounts("mount --bind \"$0/raws\" \"$0/raws\" && mount -o remount,bind,ro \"$0/raws\" && "
                                    "mount -t tmpfs -o size=80m tmpfs '" + work + "'");
  ASSERT_TRUE(app->Running());
  const Window w = MainWindow();
  ASSERT_NE(w, 0u) << title << "\n" << Stderr();
  const std::string pid = NamespacePid();
  ASSERT_FALSE(pid.empty()) << Stderr();
  // The warning of the start, for the work folder's file system.
  EXPECT_TRUE(WaitFor([&] { return Stderr().find(work + ": の空き容量が") != std::string::npos; },
                      std::chrono::seconds(20)))
      << Stderr();
  EXPECT_EQ(Stderr().find("/: の空き容量"), std::string::npos) << Stderr();

  // The first frame in the preview (a double click), its NR field on the
  // panel.
  const int cx = cells.left + cells.Width() / 6, cy = cells.top + cells.Height() / 2;
  ASSERT_EQ(std::system((x + "mousemove --window " + std::to_string(w) + " " + std::to_string(cx) + " " +
                         std::to_string(cy) + " click --repeat 2 --delay 80 1").c_str()),
            0);
  ASSERT_TRUE(WaitFor([&] { return progtest::Title(server_->Display(), w).find("%)") != std::string::npos; },
                      std::chrono::seconds(20)))
      << progtest::Title(server_->Display(), w);
  std::vector<progtest::TreeNode> tree;
  const progtest::TreeNode *nr = nullptr, *up = nullptr, *down = nullptr, *field = nullptr;
  const auto findNr = [&] {
    tree = progtest::WindowTree(display_, w);
    nr = progtest::FindNode(tree, [](const progtest::TreeNode& n) {
      return n.type == "CBrelEditSliderCtrl" && n.id == 424 && n.visible && n.enabled;
    });
    if (nr == nullptr) return false;
    const auto part = [&](const char* type, int id) {
      return progtest::FindNode(tree, [&](const progtest::TreeNode& n) { return n.type == type && n.id == id; },
                                nr->handle);
    };
    up = part("CBrelTccbButton", 1002), down = part("CBrelTccbButton", 1003), field = part("CBrelEdit", 1004);
    return up != nullptr && down != nullptr && field != nullptr;
  };
  ASSERT_TRUE(WaitFor(findNr, std::chrono::seconds(20))) << "no NR field with its arrows on the panel";
  // The field's number ("%3.0f"), -1 when there is none.
  const auto shownNr = [&] {
    if (!findNr()) return -1.0;
    const size_t digits = field->text.find_first_not_of(' ');
    return digits == std::string::npos ? -1.0 : progtest::ShownValue(field->text.substr(digits));
  };
  ASSERT_EQ(shownNr(), 0.0) << field->text;
  const auto clickArrow = [&](bool raise, int times) {
    const progtest::TreeNode* b = raise ? up : down;
    return std::system((x + "mousemove --window " + std::to_string(w) + " " +
                        std::to_string((b->rect.left + b->rect.right) / 2) + " " +
                        std::to_string((b->rect.top + b->rect.bottom) / 2) + " click --repeat " +
                        std::to_string(times) + " --delay 250 1").c_str()) == 0;
  };
  const std::string kFailed = "現像パラメータの書き込みに失敗しました。";
  const auto told = [&] {
    const std::string e = Stderr();
    int n = 0;
    for (size_t at = e.find(kFailed); at != std::string::npos; at = e.find(kFailed, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(told(), 0) << "browsing the folder told of a write";

  ASSERT_TRUE(clickArrow(true, 3));
  EXPECT_TRUE(WaitFor([&] { return shownNr() == 3.0; }, std::chrono::seconds(10))) << field->text;
  EXPECT_TRUE(WaitFor([&] { return told() >= 1; }, std::chrono::seconds(10))) << Stderr();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(told(), 1) << Stderr();
  EXPECT_NE(Stderr().find(kFailed + "\n" + raws.substr(0, raws.size() - 1) + "\n保存先は読み取り専用です。"),
            std::string::npos)
      << Stderr();
  // A further edit (up and down again) tells nothing more.
  ASSERT_TRUE(clickArrow(true, 1));
  ASSERT_TRUE(WaitFor([&] { return shownNr() == 4.0; }, std::chrono::seconds(10))) << field->text;
  ASSERT_TRUE(clickArrow(false, 1));
  ASSERT_TRUE(WaitFor([&] { return shownNr() == 3.0; }, std::chrono::seconds(10))) << field->text;

  // Develop and save (Ctrl+S) into the writable folder: a path typed into
  // the name field, 保存 clicked.
  const auto save = [&](const std::string& path) {
    if (std::system((x + "windowfocus --sync " + std::to_string(w) + " key ctrl+s").c_str()) != 0) return false;
    Window dialog = 0;
    std::vector<progtest::TreeNode> t;
    const progtest::TreeNode *name = nullptr, *ok = nullptr;
    if (!WaitFor([&] {
          for (Window found : progtest::ProgramWindows(display_))
            if (progtest::Title(server_->Display(), found) == "現像と保存") dialog = found;
          if (dialog == 0) return false;
          t = progtest::WindowTree(display_, dialog);
          name = progtest::FindNode(t, [](const progtest::TreeNode& n) { return n.id == 1113 && n.visible; });
          ok = progtest::FindButton(t, 1);
          return name != nullptr && ok != nullptr;
        }, std::chrono::seconds(10)))
      return false;
    const auto at = [&](const progtest::TreeNode& n) {
      return std::to_string(dialog) + " " + std::to_string((n.rect.left + n.rect.right) / 2) + " " +
             std::to_string((n.rect.top + n.rect.bottom) / 2);
    };
    if (std::system((x + "mousemove --window " + at(*name) + " click 1 key End shift+Home type '" + path + "'").c_str()) !=
            0 ||
        std::system((x + "mousemove --window " + at(*ok) + " click 1").c_str()) != 0)
      return false;
    return WaitFor([&] { return Capture("djpeg -outfile /dev/null '" + path + "' 2>&1 && echo ok") == "ok\n"; },
                   std::chrono::seconds(60));
  };
  ASSERT_TRUE(save(out + "nr3.jpg")) << Stderr();
  ASSERT_TRUE(clickArrow(false, 3));
  ASSERT_TRUE(WaitFor([&] { return shownNr() == 0.0; }, std::chrono::seconds(10))) << field->text;
  ASSERT_TRUE(save(out + "nr0.jpg")) << Stderr();
  const std::string differ = Capture("compare -metric AE '" + out + "nr3.jpg' '" + out + "nr0.jpg' null: 2>&1");
  std::printf("[ figure ] pixels that differ between the NR 3 and NR 0 saves: %s\n", differ.c_str());
  EXPECT_GT(std::atof(differ.c_str()), 0.0) << differ;
  // NR 3 again, saved beside the two: the same pixels as the first NR 3
  // save (the edit in memory is what is developed).
  ASSERT_TRUE(clickArrow(true, 3));
  ASSERT_TRUE(WaitFor([&] { return shownNr() == 3.0; }, std::chrono::seconds(10))) << field->text;
  ASSERT_TRUE(save(out + "again.jpg")) << Stderr();
  EXPECT_EQ(Capture("compare -metric AE '" + out + "nr3.jpg' '" + out + "again.jpg' null: 2>&1"), "0");
  EXPECT_EQ(told(), 1) << Stderr();
  progtest::Close(display_, w);
  EXPECT_EQ(app->Wait(std::chrono::seconds(15)), 0) << Stderr();
  EXPECT_EQ(told(), 1) << Stderr();
  EXPECT_EQ(Files(raws), before);
}

TEST_F(BrelmonteProgramFilesX11, BatchDevelopWritesIntoTheSubfolderAndTheChosenFolderAndKeepsTheChoice) {
  if (plat_test::FindOnPath("djpeg").empty()) QON_SKIP_WITHOUT_TOOL("djpeg", "libjpeg-turbo-progs");
  home.Folder("Pictures/chosen");
  const std::string chosen = pictures + "chosen/", sub = raws + "developed/";
  Started app({QON_BRELMONTE_PROGRAM, raws}, env, errPath);
  ASSERT_TRUE(app.Running());
  const Window w = MainWindow();
  ASSERT_NE(w, 0u) << title << "\n" << Stderr();
  // The first two frames reserved for developing (F8).
  ASSERT_TRUE(Click(w, 0, false));
  ASSERT_TRUE(Click(w, 1, true));
  ASSERT_TRUE(Key(w, "F8"));
  const auto jpegs = [&](const std::string& folder) {
    std::vector<std::string> found;
    for (const auto& [n, sha] : Files(folder))
      if (fs::path(n).extension() == ".jpg") found.push_back(n);
    return found;
  };
  const std::vector<std::string> expected = {fs::path(names[0]).stem().string() + ".jpg",
                                             fs::path(names[1]).stem().string() + ".jpg"};
  const auto decoded = [&](const std::string& folder) {
    for (const std::string& n : expected)
      if (Capture("djpeg -outfile /dev/null '" + folder + n + "' 2>&1 && echo ok") != "ok\n") return false;
    return true;
  };
  const auto open = [&] { return OpenBatchDialog(w); };
  const auto click = [&](double u, double v) { return ClickInBatchDialog(u, v); };
  const Window& dialog = batchDialog;
  const int &width = batchWidth, &height = batchHeight;
  const auto dark = [&](int u0, int v0, int u1, int v1) {
    const progtest::Pixels p = progtest::Grab(display_, dialog);
    int n = 0;
    for (int y = v0 * height / 232; y < v1 * height / 232 && y < p.height; ++y)
      for (int xx = u0 * width / 268; xx < u1 * width / 268 && xx < p.width; ++xx)
        if ((p.At(xx, y) & 0xFF) < 0x60 && ((p.At(xx, y) >> 8) & 0xFF) < 0x60) ++n;
    return n;
  };

  // "サブフォルダを作成する" with the name "developed", then 実行開始.
  ASSERT_TRUE(open()) << Stderr();
  ASSERT_TRUE(click(20, 33));
  ASSERT_TRUE(click(86, 46));
  ASSERT_EQ(std::system((x + "key ctrl+a type --delay 30 developed").c_str()), 0);
  ASSERT_TRUE(click(182, 218));
  EXPECT_TRUE(WaitFor([&] { return jpegs(sub) == expected && decoded(sub); }, std::chrono::seconds(60)))
      << jpegs(sub).size() << " JPEGs in the subfolder\n" << Stderr();
  EXPECT_TRUE(jpegs(raws).empty());

  // Reopened: the name is shown again. 参照 opens the folder picker on
  // the folder last opened, "raws"; Up picks "chosen", the folder above
  // it in the pictures folder; the folder edit shows it; 実行開始 writes
  // there.
  ASSERT_TRUE(open()) << Stderr();
  EXPECT_GT(dark(26, 40, 146, 52), 20) << "the subfolder name is not shown";
  ASSERT_TRUE(click(232, 73));
  std::string picker;
  ASSERT_TRUE(WaitFor([&] {
    picker = Capture(x + "search --onlyvisible --name '^保存先フォルダの選択$' 2>/dev/null");
    return !picker.empty();
  }, std::chrono::seconds(10))) << Stderr();
  picker = picker.substr(0, picker.find('\n'));
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  ASSERT_EQ(std::system((x + "windowfocus --sync " + picker + " key --delay 80 Up Return").c_str()), 0);
  EXPECT_TRUE(WaitFor([&] { return dark(26, 67, 206, 79) > 20; }, std::chrono::seconds(5)))
      << "the chosen folder is not shown";
  ASSERT_TRUE(click(182, 218));
  EXPECT_TRUE(WaitFor([&] { return jpegs(chosen) == expected && decoded(chosen); }, std::chrono::seconds(60)))
      << jpegs(chosen).size() << " JPEGs in the chosen folder\n" << Stderr();
  EXPECT_TRUE(jpegs(raws).empty());

  // The choice is kept in the settings.
  progtest::Close(display_, w);
  EXPECT_EQ(app.Wait(std::chrono::seconds(15)), 0) << Stderr();
  const std::string settings = apptest::ReadFile(home.Path() + "/data/QON/MORVELIN Vantor 1.0/MVDUser0.ini");
  EXPECT_NE(settings.find("ResultFolderType=ABSOLUTE"), std::string::npos);
  EXPECT_NE(settings.find("developed"), std::string::npos);
  EXPECT_NE(settings.find(chosen.substr(0, chosen.size() - 1)), std::string::npos);
}

TEST_F(BrelmonteProgramFilesX11, ABatchOntoAFullDiskSaysWhatBecameOfEveryFrameAndAMissingFolderIsNamed) {
  if (plat_test::FindOnPath("unshare").empty()) QON_SKIP_WITHOUT_TOOL("unshare", "util-linux");
  if (!CanMountInOwnNamespace()) GTEST_SKIP() << "unshare cannot mount a tmpfs here (user namespaces switched off)";
  home.Folder("Pictures/full");
  // "full": a tmpfs of 256 KB in the program's own mount namespace, too
  // small for any of the three frames' JPEGs.
  const auto app = StartInOwnMounts("mount -t tmpfs -o size=256k tmpfs \"$0/full\"");
  ASSERT_TRUE(app->Running());
  const Window w = MainWindow();
  ASSERT_NE(w, 0u) << title << "\n" << Stderr();
  const std::string pid = NamespacePid();
  ASSERT_FALSE(pid.empty()) << Stderr();
  const std::string full = "/proc/" + pid + "/root" + pictures + "full/";
  ASSERT_TRUE(fs::exists(full)) << "no view of the program's mounts";
  // The three frames selected and reserved (F8).
  ASSERT_TRUE(Click(w, 0, false));
  ASSERT_TRUE(Key(w, "ctrl+a F8"));
  const auto said = [&](size_t from, const std::string& text) {
    return WaitFor([&] { return Stderr().find(text, from) != std::string::npos; }, std::chrono::seconds(60));
  };
  // A typed folder that does not exist, then 実行開始: named as not found,
  // the dialog stays. Then the full disk's folder.
  ASSERT_TRUE(OpenBatchDialog(w)) << Stderr();
  const std::string missing = pictures + "nowhere/deeper";
  size_t told = Stderr().size();
  ASSERT_TRUE(ClickInBatchDialog(110, 73));
  ASSERT_EQ(std::system((x + "key ctrl+a type --delay 20 '" + missing + "'").c_str()), 0);
  ASSERT_TRUE(ClickInBatchDialog(182, 218));
  EXPECT_TRUE(said(told, missing + " が見つかりません。")) << Stderr().substr(told);
  EXPECT_EQ(Stderr().find("保存先フォルダが設定されていません", told), std::string::npos);
  told = Stderr().size();
  ASSERT_TRUE(ClickInBatchDialog(110, 73));
  ASSERT_EQ(std::system((x + "key ctrl+a type --delay 20 '" + pictures + "full'").c_str()), 0);
  ASSERT_TRUE(ClickInBatchDialog(182, 218));
  // The batch stops at the first frame, which did not fit; the message
  // names it, its output and the full disk, and counts every frame.
  const std::string first = fs::path(names[0]).stem().string() + ".jpg";
  EXPECT_TRUE(said(told, "書き出し: 0個、失敗: 1個、未処理: 2個")) << Stderr().substr(told);
  EXPECT_NE(Stderr().find("1個のフレームを現像できませんでした。保存先フォルダを確認してください。\n" + names[0] +
                              ": 現像結果の書き込みに失敗しました。\n" + pictures + "full/" + first +
                              "\n保存先の空き容量が足りません。\n書き出し: 0個、失敗: 1個、未処理: 2個",
                          told),
            std::string::npos)
      << Stderr().substr(told);
  EXPECT_TRUE(Files(full).empty()) << "the full disk holds " << Files(full).begin()->first;
  progtest::Close(display_, w);
  EXPECT_EQ(app->Wait(std::chrono::seconds(15)), 0) << Stderr();
}

// A raw that cannot be developed is told, and a save that cannot be written
// names its output and why, in one start of the program on the bundled
// sample and a copy of it with 200 bytes spoilt at its middle (the develop
// tool calls it damaged): a batch of both (ファイル > 選択コマの一括現像
// clicked, 実行開始) writes the good one, which djpeg reads, and its end
// message names the damaged frame as such and counts one written and one
// failed; the damaged frame opened in the preview shows its error picture
// (the error icon and its name, not an empty area); in the good frame's
// save dialog a 300-byte name, then a folder that takes no file (/proc),
// give the failed write naming the output and why, and nothing is written.
TEST_F(BrelmonteProgramFilesX11, ADamagedRawAndASaveThatCannotBeWrittenAreToldWhy) {
  if (plat_test::FindOnPath("djpeg").empty()) QON_SKIP_WITHOUT_TOOL("djpeg", "libjpeg-turbo-progs");
  const fs::path bundled = fs::path(QON_RESOURCES_DIR) / "sample" / "canon_powershot_g2_CRW_0304.CRW";
  if (!fs::exists(bundled)) GTEST_SKIP() << "the bundled sample is missing";
  const std::string folder = home.Folder("Pictures/spoilt");
  const std::string damaged = folder + "b_damaged.CRW";
  fs::copy_file(bundled, folder + "a_good.CRW");
  fs::copy_file(bundled, damaged);
  {
    std::fstream f(damaged, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(std::streamoff(fs::file_size(damaged) / 2));
    std::mt19937 bytes(240);
    for (int i = 0; i < 200; ++i) f.put(char(bytes() & 0xFF));
    ASSERT_TRUE(f.good());
  }
  frames = 2;
  Started app({QON_BRELMONTE_PROGRAM, folder}, env, errPath);
  ASSERT_TRUE(app.Running());
  const Window w = MainWindow();
  ASSERT_NE(w, 0u) << title << "\n" << Stderr();
  const Box grid = cells;
  const auto said = [&](size_t from, const std::string& text) {
    return WaitFor([&] { return Stderr().find(text, from) != std::string::npos; }, std::chrono::seconds(60));
  };
  const plat::MenuPtr bar = CMenuFunction::CreateMenuBar();

  // --- both frames in a batch.
  ASSERT_TRUE(Key(w, "ctrl+a"));
  ASSERT_TRUE(progtest::ClickMenuItem(display_, x, w, *bar, 32966)) << "no 選択コマの一括現像 to click";
  ASSERT_TRUE(AwaitBatchDialog()) << Stderr();
  size_t told = Stderr().size();
  ASSERT_TRUE(ClickInBatchDialog(182, 218));
  EXPECT_TRUE(said(told, "書き出し: 1個、失敗: 1個、未処理: 0個")) << Stderr().substr(told);
  EXPECT_NE(Stderr().find("1個のフレームを現像できませんでした。\nb_damaged.CRW: Fileの読込に失敗しました\n" + damaged +
                              "\nRAWデータが壊れているか、途中で切れています。\n書き出し: 1個、失敗: 1個、未処理: 0個",
                          told),
            std::string::npos)
      << Stderr().substr(told);
  EXPECT_EQ(Capture("djpeg -outfile /dev/null '" + folder + "a_good.jpg' 2>&1 && echo ok"), "ok\n");
  EXPECT_FALSE(fs::exists(folder + "b_damaged.jpg"));

  // --- the damaged frame in the preview. What its picture area shows
  // besides the grey: the box of it and how many pixels are the error
  // icon's red.
  struct Shown {
    Box area, drawn;
    int red = 0;
  };
  const auto shown = [&] {
    const progtest::Pixels p = progtest::Grab(display_, w);
    Shown s;
    s.area = progtest::BackgroundBox(p);
    Box d{s.area.right, s.area.bottom, s.area.left, s.area.top};
    for (int y = s.area.top; y < s.area.bottom; ++y)
      for (int xx = s.area.left; xx < s.area.right; ++xx) {
        const uint32_t c = p.At(xx, y);
        if (c == progtest::kPreviewBackground) continue;
        d.left = std::min(d.left, xx), d.top = std::min(d.top, y);
        d.right = std::max(d.right, xx + 1), d.bottom = std::max(d.bottom, y + 1);
        if ((c >> 16) >= 0xB0 && ((c >> 8) & 0xFF) < 0x60 && (c & 0xFF) < 0x60) ++s.red;
      }
    s.drawn = d.Empty() ? Box{} : d;
    return s;
  };
  ASSERT_EQ(std::system((x + "mousemove --window " + std::to_string(w) + " " +
                         std::to_string(grid.left + grid.Width() * 3 / 4) + " " +
                         std::to_string(grid.top + grid.Height() / 2) + " click --repeat 2 --delay 80 1")
                            .c_str()),
            0);
  ASSERT_TRUE(WaitFor([&] { return progtest::TitleEndsWith(server_->Display(), w, "%)   2/2"); },
                      std::chrono::seconds(20)))
      << progtest::Title(server_->Display(), w);
  Shown s;
  EXPECT_TRUE(WaitFor([&] {
    s = shown();
    const int dx = (s.drawn.left + s.drawn.right) - (s.area.left + s.area.right);
    return s.area.Width() > 200 && !s.drawn.Empty() && s.red > 50 && s.drawn.Width() < s.area.Width() / 2 &&
           s.drawn.Height() < s.area.Height() / 2 && std::abs(dx) < s.area.Width() / 4;
  }, std::chrono::seconds(30)))
      << "the preview's area " << s.area.Width() << " x " << s.area.Height() << " shows " << s.drawn.Width() << " x "
      << s.drawn.Height() << " with " << s.red << " red pixels";

  // --- the good frame (前のコマへ clicked), its picture shown; two saves
  // that cannot be written.
  ASSERT_TRUE(progtest::ClickMenuItem(display_, x, w, *bar, 32916)) << "no 前のコマへ to click";
  EXPECT_TRUE(WaitFor([&] {
    s = shown();
    return s.drawn.Width() > s.area.Width() * 3 / 4;
  }, std::chrono::seconds(30))) << "the good frame's picture covers " << s.drawn.Width() << " of " << s.area.Width();
  std::set<std::string> before;
  for (const auto& e : fs::directory_iterator(folder)) before.insert(e.path().filename().string());
  const std::string longName = std::string(296, 'n') + ".jpg";
  const struct {
    std::string typed, target, why;
  } kSaves[] = {
      {longName, folder + longName, "ファイル名が長すぎます。"},
      {"/proc/out.jpg", "/proc/out.jpg", "保存先にはファイルを作れません。"},
  };
  for (const auto& save : kSaves) {
    if (save.typed[0] == '/' && !fs::exists("/proc/self")) continue;
    told = Stderr().size();
    ASSERT_TRUE(Key(w, "ctrl+s"));
    std::string dialog;
    ASSERT_TRUE(WaitFor([&] {
      dialog = Capture(x + "search --onlyvisible --name '^現像と保存$' 2>/dev/null");
      return !dialog.empty();
    }, std::chrono::seconds(10))) << Stderr().substr(told);
    dialog = dialog.substr(0, dialog.find('\n'));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // The offered name is selected: the typed one replaces it.
    ASSERT_EQ(std::system((x + "windowfocus --sync " + dialog + " type --delay 2 '" + save.typed + "'").c_str()), 0);
    ASSERT_EQ(std::system((x + "key Return").c_str()), 0);
    EXPECT_TRUE(said(told, "現像結果の書き込みに失敗しました。\n" + save.target + "\n" + save.why))
        << Stderr().substr(told);
  }
  std::set<std::string> after;
  for (const auto& e : fs::directory_iterator(folder)) after.insert(e.path().filename().string());
  EXPECT_EQ(after, before) << "a save that failed left a file";
  progtest::Close(display_, w);
  EXPECT_EQ(app.Wait(std::chrono::seconds(15)), 0) << Stderr();
}

TEST_F(BrelmonteProgramFilesX11, BatchRenameFromTheContextMenuNamesThreeFramesByDateAndNumberWithTheirFiles) {
  if (plat_test::FindOnPath("exiftool").empty()) QON_SKIP_WITHOUT_TOOL("exiftool", "libimage-exiftool-perl");
  // Three frames that carry a shooting date: the DNG gives way to the
  // bundled sample.
  const fs::path bundled = fs::path(QON_RESOURCES_DIR) / "sample" / "canon_powershot_g2_CRW_0304.CRW";
  if (!fs::exists(bundled)) GTEST_SKIP() << "the bundled sample is missing";
  for (const std::string& n : names)
    if (fs::path(n).extension() == ".dng") fs::remove(raws + n), originals.erase(n);
  fs::copy_file(bundled, raws + bundled.filename().string());
  originals[bundled.filename().string()] = Sha(bundled.string());
  // Each raw's shooting date as exiftool reads it (YYMMDD).
  std::map<std::string, std::string> dateOf;  // by the raw's sha256
  for (const auto& [n, sha] : originals)
    dateOf[sha] = Capture("exiftool -s3 -d %y%m%d -DateTimeOriginal '" + raws + n + "'").substr(0, 6);
  Started app({QON_BRELMONTE_PROGRAM, raws}, env, errPath);
  ASSERT_TRUE(app.Running());
  const Window w = MainWindow();
  ASSERT_NE(w, 0u) << title << "\n" << Stderr();
  // Run in a window of 1600 x 1000 (the others keep the program's 800 x
  // 600).
  XMoveResizeWindow(display_, w, 0, 0, 1600, 1000);
  XSync(display_, False);
  WaitFor([&] {
    XWindowAttributes now;
    return XGetWindowAttributes(display_, w, &now) && now.width == 1600;
  }, std::chrono::seconds(5));
  WaitForCells(w);
  ASSERT_GT(cells.Width(), 100);
  // The program writes each frame's parameter file as it shows the frame;
  // on a loaded machine that can come after the cells are up.
  ASSERT_TRUE(WaitFor([&] {
    for (const auto& [n, sha] : originals)
      if (!fs::exists(raws + fs::path(n).stem().string() + ".mvd")) return false;
    return true;
  }, std::chrono::seconds(30))) << [&] {
    std::string listing;
    for (const auto& [n, sha] : Files(raws)) listing += n + "\n";
    return listing;
  }() << Stderr();
  // The side files the frames have by now, by their base names.
  std::map<std::string, std::vector<std::string>> sides;
  for (const auto& [n, sha] : Files(raws))
    if (!originals.count(n)) sides[fs::path(n).stem().string()].push_back(fs::path(n).extension().string());

  // All frames selected (Ctrl+A); the context menu's last entry is the
  // batch rename.
  ASSERT_TRUE(Key(w, "ctrl+a"));
  const int cx = cells.left + cells.Width() / 6, cy = cells.top + cells.Height() / 2;
  ASSERT_EQ(std::system((x + "mousemove --window " + std::to_string(w) + " " + std::to_string(cx) + " " +
                         std::to_string(cy) + " click 3 sleep 0.5 key Up sleep 0.2 key Return").c_str()),
            0);
  std::string id;
  ASSERT_TRUE(WaitFor([&] { return !(id = Capture(x + "search --onlyvisible --name '^複数ファイルの一括リネーム$' 2>/dev/null")).empty(); },
                      std::chrono::seconds(10))) << Stderr();
  const Window dialog = Window(std::stoul(id));
  XWindowAttributes a;
  ASSERT_TRUE(XGetWindowAttributes(display_, dialog, &a));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // A point in the template's units (330 x 262).
  const auto click = [&](int u, int v) {
    return std::system((x + "mousemove --window " + std::to_string(dialog) + " " + std::to_string(u * a.width / 330) +
                        " " + std::to_string(v * a.height / 262) + " click 1 sleep 0.3").c_str()) == 0;
  };
  // 領域A "trip_", 領域B the shooting date (the list's second entry),
  // 領域C the number from 1; OK.
  ASSERT_TRUE(click(90, 46));
  ASSERT_EQ(std::system((x + "key ctrl+a type --delay 30 trip_").c_str()), 0);
  ASSERT_TRUE(click(115, 64));
  ASSERT_EQ(std::system((x + "key Home Down Return").c_str()), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_TRUE(click(244, 249));

  // Every raw is there, under trip_YYMMDD-N with its own date, the numbers
  // one apart; its side files carry the new name; no old name is left.
  std::map<std::string, std::string> now;
  ASSERT_TRUE(WaitFor([&] {
    now = Files(raws);
    int renamed = 0;
    for (const auto& [n, sha] : now) renamed += dateOf.count(sha) && n.rfind("trip_", 0) == 0;
    return renamed == 3;
  }, std::chrono::seconds(20))) << Stderr();
  std::vector<int> numbers;
  for (const auto& [n, sha] : now) {
    if (!dateOf.count(sha)) continue;
    const std::string stem = fs::path(n).stem().string();
    ASSERT_EQ(stem.substr(0, 12), "trip_" + dateOf[sha] + "-") << n;
    const std::string digits = stem.substr(12);
    ASSERT_FALSE(digits.empty()) << n;
    ASSERT_EQ(digits.find_first_not_of("0123456789"), std::string::npos) << n;
    numbers.push_back(std::stoi(digits));
    // The frame's side files followed (compared by the old name's set).
    std::string old;
    for (const auto& [o, sha2] : originals)
      if (sha2 == sha) old = fs::path(o).stem().string();
    for (const std::string& ext : sides[old]) EXPECT_EQ(now.count(stem + ext), 1u) << stem + ext;
    EXPECT_FALSE(sides[old].empty()) << old << " had no side files";
  }
  std::sort(numbers.begin(), numbers.end());
  EXPECT_EQ(numbers, (std::vector<int>{numbers[0], numbers[0] + 1, numbers[0] + 2}));
  for (const auto& [n, sha] : now)
    for (const auto& [o, sha2] : originals) EXPECT_NE(fs::path(n).stem(), fs::path(o).stem()) << n;
  progtest::Close(display_, w);
  EXPECT_EQ(app.Wait(std::chrono::seconds(15)), 0) << Stderr();
}

TEST_F(BrelmonteProgramFilesX11, CreatingAllThumbnailFilesShowsItsProgressAndStopsOnCancelLeavingWholeFiles) {
  if (plat_test::FindOnPath("djpeg").empty()) QON_SKIP_WITHOUT_TOOL("djpeg", "libjpeg-turbo-progs");
  // Forty frames, names of one raw (hard links): more than the cells show,
  // so that most thumbnail files are made by the command.
  for (const std::string& n : names) fs::remove(raws + n);
  const std::string first = raws + "f00.CRW";
  fs::copy_file(fs::path(QON_TEST_CORPUS_DIR) / kRaws[0], first);
  frames = 40;
  for (int i = 1; i < frames; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "f%02d.CRW", i);
    fs::create_hard_link(first, raws + name);
  }
  const auto thumbnails = [&] {
    std::vector<std::string> found;
    for (const auto& [n, sha] : Files(raws))
      if (fs::path(n).extension() == ".mvi") found.push_back(n);
    return found;
  };
  Started app({QON_BRELMONTE_PROGRAM, raws}, env, errPath);
  ASSERT_TRUE(app.Running());
  const Window w = MainWindow();
  ASSERT_NE(w, 0u) << title << "\n" << Stderr();
  // The thumbnail files of the shown cells, once written, go.
  size_t shown = 0;
  WaitFor([&] {
    const size_t now = thumbnails().size();
    const bool same = now > 0 && now == shown;
    shown = now;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    return same;
  }, std::chrono::seconds(30));
  for (const std::string& n : thumbnails()) fs::remove(raws + n);

  // 設定 > 全処理対象画像のサムネイル作成 (four Downs from the first
  // entry: Down passes over the greyed キー設定): the progress window; its Cancel.
  ASSERT_TRUE(Key(w, "alt+o"));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ASSERT_EQ(std::system((x + "key --delay 40 " + Downs(4) + " Return").c_str()), 0);
  const std::string search = x + "search --onlyvisible --name '^全処理対象画像のサムネイルファイル\\(mvi\\)の作成$' 2>/dev/null";
  std::string id;
  ASSERT_TRUE(WaitFor([&] { return !(id = Capture(search)).empty(); }, std::chrono::seconds(10))) << Stderr();
  const Window progress = Window(std::stoul(id));
  XWindowAttributes a;
  ASSERT_TRUE(XGetWindowAttributes(display_, progress, &a));
  // Cancel at (100, 51) of the template's 200 x 66 units.
  ASSERT_EQ(std::system((x + "mousemove --window " + std::to_string(progress) + " " + std::to_string(100 * a.width / 200) +
                         " " + std::to_string(51 * a.height / 66) + " click 1").c_str()),
            0);
  ASSERT_TRUE(WaitFor([&] { return Capture(search).empty(); }, std::chrono::seconds(20))) << "the window stays";
  const std::vector<std::string> made = thumbnails();
  std::printf("[ figure ] %zu of %d thumbnail files made before the cancel took\n", made.size(), frames);
  EXPECT_LT(int(made.size()), frames) << "the command did not stop";
  // Every thumbnail file there is whole: djpeg decodes each; nothing but
  // the raws, their parameter files and the thumbnail files lies there.
  for (const std::string& n : made)
    EXPECT_EQ(Capture("djpeg -outfile /dev/null '" + raws + n + "' 2>/dev/null && echo ok"), "ok\n") << n;
  for (const auto& [n, sha] : Files(raws)) {
    const std::string ext = fs::path(n).extension().string();
    EXPECT_TRUE(ext == ".CRW" || ext == ".mvd" || ext == ".mvi") << n;
  }
  progtest::Close(display_, w);
  EXPECT_EQ(app.Wait(std::chrono::seconds(15)), 0) << Stderr();
}

TEST_F(BrelmonteProgramFilesX11, AFileDraggedFromAGtkPeerOntoTheMainDialogOpens) {
  const std::string python = "/usr/bin/python3";
  if (std::system((python + " -c \"import gi; gi.require_version('Gtk', '3.0'); from gi.repository import Gtk\" "
                   "2>/dev/null").c_str()) != 0)
    QON_SKIP_WITHOUT_TOOL("python3-gi", "python3-gi");
  const std::string other = home.Folder("Pictures/other") + "dropped.nef";
  fs::copy_file(fs::path(QON_TEST_CORPUS_DIR) / kRaws[1], other);
  Started app({QON_BRELMONTE_PROGRAM, raws}, env, errPath);
  ASSERT_TRUE(app.Running());
  const Window w = MainWindow();
  ASSERT_NE(w, 0u) << title << "\n" << Stderr();
  // The peer's window lies at the top left corner, clear of the main
  // window (placed in the middle).
  XWindowAttributes a;
  ASSERT_TRUE(XGetWindowAttributes(display_, w, &a));
  Window child = 0;
  int wx = 0, wy = 0;
  XTranslateCoordinates(display_, w, DefaultRootWindow(display_), 0, 0, &wx, &wy, &child);
  ASSERT_GT(wx, 200) << "the main window covers the peer's place";
  const std::string ready = home.Path() + "/peer.txt";
  const std::string script = (fs::path(QON_RESOURCES_DIR).parent_path() / "Brelmonte/tests/gtk_drag_source.py").string();
  Started peer({python, script, ready, other}, env, home.Path() + "/peer-stderr.txt");
  ASSERT_TRUE(peer.Running());
  ASSERT_TRUE(WaitFor([&] { return apptest::ReadFile(ready) == "ready\n"; }, std::chrono::seconds(15)))
      << apptest::ReadFile(home.Path() + "/peer-stderr.txt");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // Pressed on the peer, moved in steps onto the frame cells, released.
  const int tx = wx + cells.left + cells.Width() / 2, ty = wy + cells.top + cells.Height() / 2 + 40;
  std::string drag = x + "mousemove 80 60 sleep 0.2 mousedown 1 sleep 0.2";
  for (int i = 1; i <= 6; ++i)
    drag += " mousemove " + std::to_string(80 + (tx - 80) * i / 6) + " " + std::to_string(60 + (ty - 60) * i / 6) +
            " sleep 0.15";
  ASSERT_EQ(std::system((drag + " sleep 0.3 mouseup 1").c_str()), 0);
  // The dropped file is opened anew: the list holds it alone, and the
  // peer hears that its drop was taken as a copy.
  EXPECT_TRUE(WaitFor([&] { return progtest::Title(server_->Display(), w).find("1/1") != std::string::npos; },
                      std::chrono::seconds(15)))
      << progtest::Title(server_->Display(), w) << "\n" << Stderr();
  EXPECT_TRUE(WaitFor([&] { return apptest::ReadFile(ready) == "dropped 2\n"; }, std::chrono::seconds(5)))
      << apptest::ReadFile(ready);
  progtest::Close(display_, w);
  EXPECT_EQ(app.Wait(std::chrono::seconds(15)), 0) << Stderr();
  // The file history's newest entry is the dropped file.
  const std::string settings = apptest::ReadFile(home.Path() + "/data/QON/MORVELIN Vantor 1.0/MVDUser0.ini");
  EXPECT_NE(settings.find("dropped.nef"), std::string::npos);
}

TEST_F(BrelmonteProgramFilesX11, TheOpenDialogsFileListCopiesAFileToOtherProgramsAndPastesTheirs) {
  if (plat_test::FindOnPath("xclip").empty()) QON_SKIP_WITHOUT_TOOL("xclip", "xclip");
  // The open dialog starts on the desktop folder: one raw there; another
  // program's file elsewhere.
  const std::string desktop = home.Folder("Desktop"), theirs = home.Folder("theirs") + "pasted.nef";
  fs::copy_file(fs::path(QON_TEST_CORPUS_DIR) / kRaws[0], desktop + "mine.CRW");
  fs::copy_file(fs::path(QON_TEST_CORPUS_DIR) / kRaws[1], theirs);
  Started app({QON_BRELMONTE_PROGRAM, raws}, env, errPath);
  ASSERT_TRUE(app.Running());
  const Window w = MainWindow();
  ASSERT_NE(w, 0u) << title << "\n" << Stderr();
  ASSERT_TRUE(Key(w, "ctrl+o"));
  std::string id;
  ASSERT_TRUE(WaitFor([&] { return !(id = Capture(x + "search --onlyvisible --name '^ファイルを開く$' 2>/dev/null")).empty(); },
                      std::chrono::seconds(10))) << Stderr();
  const Window dialog = Window(std::stoul(id.substr(0, id.find('\n'))));
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  XWindowAttributes a;
  ASSERT_TRUE(XGetWindowAttributes(display_, dialog, &a));
  // The list's first item and a free place of the list, as parts of the
  // dialog's size; the context menu's entries by their mnemonics.
  const auto menuAt = [&](double fx, double fy, const char* key) {
    return std::system((x + "mousemove --window " + std::to_string(dialog) + " " + std::to_string(int(fx * a.width)) +
                        " " + std::to_string(int(fy * a.height)) + " click 3 sleep 0.6 key " + key + " sleep 0.5")
                           .c_str()) == 0;
  };
  // コピー(C) on the raw: other programs read it as a file:// URI, and as
  // a copy in the desktop's copied-files form.
  ASSERT_TRUE(menuAt(0.367, 0.206, "c"));
  const std::string uri = "file://" + desktop + "mine.CRW";
  std::string read;
  EXPECT_TRUE(WaitFor([&] {
    read = Capture("timeout 5 xclip -o -display '" + server_->Display() + "' -selection clipboard -t text/uri-list 2>&1");
    return read.find(uri) != std::string::npos;
  }, std::chrono::seconds(5))) << read;
  EXPECT_EQ(Capture("timeout 5 xclip -o -display '" + server_->Display() +
                    "' -selection clipboard -t x-special/gnome-copied-files 2>&1"),
            "copy\n" + uri);
  // xclip offers another program's file; 貼り付け(P) on the list's free
  // place copies it into the folder, byte for byte.
  const std::string offered = home.Path() + "/offered.txt";
  std::ofstream(offered) << "file://" << theirs << "\r\n";
  Started xclip({"/usr/bin/xclip", "-display", server_->Display(), "-selection", "clipboard", "-t", "text/uri-list",
                 "-quiet", offered},
                env, home.Path() + "/xclip.txt");
  ASSERT_TRUE(xclip.Running());
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  ASSERT_TRUE(menuAt(0.686, 0.6, "p"));
  EXPECT_TRUE(WaitFor([&] { return Sha(desktop + "pasted.nef") == Sha(theirs); }, std::chrono::seconds(10)))
      << Stderr();
  EXPECT_EQ(Sha(theirs), originals[names[1]]);
  ASSERT_EQ(std::system((x + "windowfocus --sync " + std::to_string(dialog) + " key Escape").c_str()), 0);
  progtest::Close(display_, w);
  EXPECT_EQ(app.Wait(std::chrono::seconds(15)), 0) << Stderr();
}

#endif  // QON_HAVE_X11_BACKEND
