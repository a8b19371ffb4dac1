// The file window base on the headless back end: the record order (folders
// last when descending, 64-bit sizes through the file list with sparse
// files), the watch counter's table, the image information held while the
// folder stays and written back after the save timer's tick, on leaving
// the folder and on destruction, the drop menu by the allowed effects and
// the deferred drop of all files that share a base name.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "browser/QonNFileList3.h"
#include "browser/QonNFileWnd3.h"
#include "browser/QonNGroupData.h"
#include "browser/QonNImageMgr.h"
#include "browser/tests/FileListWindowScene.h"
#include "imaging/elements/FolderImageInfo.h"
#include "imaging/elements/QonXImageElement.h"
#include "platform/tests/TempFolder.h"
#include "ui/MessageQueue.h"
#include "ui/tests/DialogTestUtil.h"

namespace {

using namespace plat;
namespace fs = std::filesystem;

class FileWnd : public QonNFileWnd3 {
public:
  std::vector<int32_t> codes;
  bool Make(WindowHandle parent = {}) {
    return Create(0, "files", parent ? kWsChild | kWsVisible : kWsPopup | kWsVisible, Rect{0, 0, 200, 100}, parent,
                  parent ? 4661 : 0);
  }
};

QonNFileData Record(const std::string& name, bool folder, int32_t w, int32_t h, uint64_t size) {
  QonNFileData r;
  r.name = name;
  r.path = "/x/" + name;
  r.flags = folder ? kQonNFileFolder : 0;
  if (w > 0) r.imageRect = QonZRect(0, 0, w, h);
  r.fileSize = size;
  return r;
}

TEST(QonNFileWnd3, PixelCountDescendingPutsFoldersLast) {
  FileWnd wnd;
  std::vector<QonNFileData> records{Record("b.jpg", false, 100, 100, 1), Record("sub", true, 0, 0, 0),
                                    Record("a.jpg", false, 300, 200, 1), Record("c.jpg", false, 10, 10, 1),
                                    Record("dir", true, 0, 0, 0)};
  std::vector<const QonNFileData*> order;
  for (const QonNFileData& r : records) order.push_back(&r);
  auto sorted = [&](int32_t column, bool ascending) {
    std::vector<const QonNFileData*> o = order;
    wnd.SetSortOrder(column, ascending);
    std::stable_sort(o.begin(), o.end(), [&](auto x, auto y) { return wnd.CompareRecords(x, y) < 0; });
    std::string names;
    for (auto* r : o) names += r->name + " ";
    return names;
  };
  EXPECT_EQ(sorted(1, true), "dir sub c.jpg b.jpg a.jpg ");
  EXPECT_EQ(sorted(1, false), "a.jpg b.jpg c.jpg sub dir ");
  // Descending turns the folder rule round too.
  EXPECT_EQ(sorted(0, false), "c.jpg b.jpg a.jpg sub dir ");
  EXPECT_EQ(wnd.CompareRecords(nullptr, &records[0]), 0);
}

TEST(QonNFileWnd3, SizesCompareAs64BitNumbersInTheList) {
  qon_test::TempFolder dir;
  auto sparse = [&](const char* name, uint64_t bytes) {
    std::ofstream(dir.File(name)).close();
    return ::truncate(dir.File(name).c_str(), off_t(bytes)) == 0;
  };
  ASSERT_TRUE(sparse("five.jpg", 5ull << 30));
  ASSERT_TRUE(sparse("three.jpg", 3ull << 30));
  ASSERT_TRUE(sparse("small.jpg", 10));
  // The list view mode (names only): no cell of the details probes the
  // files, so the sort alone reads them.
  plat_test::DialogScope scope;
  qon_test::ListParent parent;
  QonNFileList3 list;
  list.desktopFolder = "/nonexistent-desktop";
  list.SetViewMode(4);
  ASSERT_TRUE(parent.Create(0, "files", kWsPopup | kWsVisible, Rect{0, 0, 400, 200}, {}));
  ASSERT_TRUE(list.Create(Rect{0, 0, 400, 200}, parent.Handle()));
  QonNMFolderUpdate d;
  ASSERT_TRUE(d.SetFromPath(dir.Path()));
  list.ChangeFolder(d);
  plat_test::Pump();
  struct {
    QonNFileList3& list;
  } s{list};
  s.list.SortBy(2, true);
  std::vector<std::string> names;
  for (int32_t i = 0; i < s.list.List().GetItemCount(); ++i) names.push_back(s.list.RecordAt(i)->name);
  EXPECT_EQ(names, (std::vector<std::string>{"small.jpg", "three.jpg", "five.jpg"}));
  EXPECT_EQ(s.list.RecordAt(2)->fileSize, 5ull << 30);
}

TEST(QonNFileWnd3, SuspensionCountsFollowTheTable) {
  FileWnd w;
  struct Step {
    bool resume;
    int32_t mode;
    bool change;  // a change arrives before the step
    bool rescan;  // the answer
    int32_t count;
    bool active;
  };
  const Step steps[] = {
      {false, 0, false, false, 1, true},  // suspended once
      {false, 0, true, false, 2, true},   // twice, a change arrives
      {true, 0, false, false, 1, true},   // resumed once: still suspended
      {true, 0, false, true, 0, true},    // resumed again: one rescan
      {true, 0, false, false, 0, true},   // and only once; the count stays at 0
      {false, 1, true, false, 0, false},  // switched off, a change arrives
      {true, 0, false, false, 0, false},  // a resume while off reports nothing
      {true, 1, false, true, 0, true},    // switched on: the pending change
  };
  int i = 0;
  for (const Step& s : steps) {
    if (s.change) w.NoteFolderChange();
    EXPECT_EQ(w.ResumeWatch(s.resume, s.mode), s.rescan) << i;
    EXPECT_EQ(w.WatchSuspendCount(), s.count) << i;
    EXPECT_EQ(w.WatchActive(), s.active) << i;
    ++i;
  }
}

bool HasEntry(const std::string& path) {
  QonXImageElement* e = LoadFileFromFolderImageInfo(path.c_str(), nullptr);
  delete e;
  return e != nullptr;
}

bool StoreRotation(FileWnd& w, const std::string& path) {
  QonXImageElement* e = QonNImageMgr::GetOrCreateElement(path.c_str(), w.ImageInfoHandle());
  if (!e) return false;
  e->SetAngle(90);
  const bool ok = w.StoreImageElement(path, e);
  delete e;
  return ok;
}

TEST(QonNFileWnd3, ImageInformationIsWrittenBackAfterItsTimeOnLeavingAndOnDestroy) {
  qon_test::TempFolder dir, other;
  for (const char* n : {"a.jpg", "b.jpg", "c.jpg"}) ASSERT_TRUE(qon_test::WriteBytes(dir.File(n), 4));
  plat_test::DialogScope scope;
  {
    FileWnd w;
    w.imageInfoEnabled = true;
    ASSERT_TRUE(w.Make());
    ASSERT_TRUE(w.SetFolder(dir.Path(), false));
    EXPECT_TRUE(w.LocalDrive());
    ASSERT_TRUE(w.OpenImageInfo(false));
    EXPECT_TRUE(w.SaveTimerActive());
    ASSERT_TRUE(StoreRotation(w, dir.File("a.jpg")));
    // The same folder again without force: nothing changes, still open.
    EXPECT_FALSE(w.SetFolder(dir.Path() + "/", false));
    EXPECT_TRUE(w.ImageInfoOpen());
    EXPECT_FALSE(HasEntry(dir.File("a.jpg")));  // held: not written yet
    // The save timer's tick (5 s after the last use) writes it back.
    w.SendMessage(kWmTimer, QonNFileWnd3::kSaveTimer, 0);
    EXPECT_FALSE(w.ImageInfoOpen());
    EXPECT_FALSE(w.SaveTimerActive());
    EXPECT_TRUE(HasEntry(dir.File("a.jpg")));
    // Leaving the folder writes it back.
    ASSERT_TRUE(StoreRotation(w, dir.File("b.jpg")));
    EXPECT_TRUE(w.ImageInfoOpen());
    ASSERT_TRUE(w.SetFolder(other.Path(), false));
    EXPECT_TRUE(HasEntry(dir.File("b.jpg")));
    ASSERT_TRUE(w.SetFolder(dir.Path(), false));
    ASSERT_TRUE(StoreRotation(w, dir.File("c.jpg")));
    w.DestroyWindow();
  }
  // Destroyed: written back.
  EXPECT_TRUE(HasEntry(dir.File("c.jpg")));
  EXPECT_DOUBLE_EQ(QonNImageMgr::GetRotation(dir.File("c.jpg").c_str(), nullptr), 90.0);
}

TEST(QonNFileWnd3, AFolderWithAnAlbumTakesItsItemsIntoItsFirstImageInformationOnly) {
  qon_test::TempFolder dir;
  for (const char* n : {"a.jpg", "b.jpg"}) ASSERT_TRUE(qon_test::WriteBytes(dir.File(n), 4));
  std::ofstream(dir.File("$album.qon"), std::ios::binary)
      << "[a.jpg]\r\nDEGREE=90\r\nCOMMENT=two\\swords\r\n[b.jpg]\r\nDEGREE=180\r\n[../up.jpg]\r\nDEGREE=90\r\n";
  plat_test::DialogScope scope;
  auto comment = [](const std::string& path) {
    QonXImageElement* e = LoadFileFromFolderImageInfo(path.c_str(), nullptr);
    const std::string text = e && e->GetName() ? e->GetName() : "(none)";
    delete e;
    return text;
  };
  {
    FileWnd w;
    w.imageInfoEnabled = true;
    ASSERT_TRUE(w.Make());
    ASSERT_TRUE(w.SetFolder(dir.Path(), false));
    ASSERT_TRUE(w.OpenImageInfo(false));
    EXPECT_TRUE(w.ImageInfoModified());
    w.DestroyWindow();
  }
  EXPECT_DOUBLE_EQ(QonNImageMgr::GetRotation(dir.File("a.jpg").c_str(), nullptr), 90.0);
  EXPECT_DOUBLE_EQ(QonNImageMgr::GetRotation(dir.File("b.jpg").c_str(), nullptr), 180.0);
  EXPECT_EQ(comment(dir.File("a.jpg")), "two words");
  EXPECT_FALSE(fs::exists(fs::path(dir.Path()).parent_path() / "up.jpg"));
  // The folder has its image information now: a changed album is not taken again.
  std::ofstream(dir.File("$album.qon"), std::ios::binary) << "[a.jpg]\r\nDEGREE=270\r\n";
  {
    FileWnd w;
    w.imageInfoEnabled = true;
    ASSERT_TRUE(w.Make());
    ASSERT_TRUE(w.SetFolder(dir.Path(), false));
    ASSERT_TRUE(w.OpenImageInfo(false));
    EXPECT_FALSE(w.ImageInfoModified());
    w.DestroyWindow();
  }
  EXPECT_DOUBLE_EQ(QonNImageMgr::GetRotation(dir.File("a.jpg").c_str(), nullptr), 90.0);
}

std::vector<std::string> MenuTexts(const MenuPtr& m) {
  std::vector<std::string> out;
  for (int32_t i = 0; i < m->GetMenuItemCount(); ++i) {
    if (MenuPtr sub = m->GetSubMenu(i)) {
      out.push_back("[" + m->GetMenuString(uint32_t(i), kMfByPosition));
      for (const std::string& t : MenuTexts(sub)) out.push_back(" " + t);
      out.push_back("]");
    } else if (m->GetMenuState(uint32_t(i), kMfByPosition) & kMfSeparator) {
      out.push_back("-");
    } else {
      std::string t = m->GetMenuString(uint32_t(i), kMfByPosition);
      if (m->GetMenuState(uint32_t(i), kMfByPosition) & kMfDefault) t += " *";
      out.push_back(t);
    }
  }
  return out;
}

TEST(QonNFileWnd3, TheRightDropMenuFollowsTheAllowedEffects) {
  FileWnd w;
  struct Row {
    uint32_t defaultEffect, allowed;
    bool newer, group;
    std::vector<std::string> expected;
  };
  const Row rows[] = {
      {2, 7, false, false, {"ここに移動(&M) *", "ここにｺﾋﾟｰ(&C)", "ｼｮｰﾄｶｯﾄをここに作成(&S)", "-", "ｷｬﾝｾﾙ"}},
      {1, 1, true, true,
       {"ここにｺﾋﾟｰ(&C) *", "ここに更新されたﾌｧｲﾙのみをｺﾋﾟｰ(&U)", "[同一ﾍﾞｰｽ名のﾌｧｲﾙの一括処理(&W)",
        " 同一ﾍﾞｰｽ名のﾌｧｲﾙの一括ｺﾋﾟｰ", " 同一ﾍﾞｰｽ名で更新されたﾌｧｲﾙのみの一括ｺﾋﾟｰ", "]", "-", "ｷｬﾝｾﾙ"}},
      {1, 3, false, true,
       {"ここに移動(&M)", "ここにｺﾋﾟｰ(&C) *", "[同一ﾍﾞｰｽ名のﾌｧｲﾙの一括処理(&W)", " 同一ﾍﾞｰｽ名のﾌｧｲﾙの一括移動",
        " 同一ﾍﾞｰｽ名のﾌｧｲﾙの一括ｺﾋﾟｰ", "]", "-", "ｷｬﾝｾﾙ"}},
      {4, 4, true, true, {"ｼｮｰﾄｶｯﾄをここに作成(&S) *", "-", "ｷｬﾝｾﾙ"}},
  };
  for (const Row& r : rows) {
    w.offerCopyNewer = r.newer;
    w.offerGroupOps = r.group;
    EXPECT_EQ(MenuTexts(w.BuildDropMenu(r.defaultEffect, r.allowed)), r.expected) << r.allowed;
  }
}

TEST(QonNFileWnd3, MovingAllWithTheSameBaseNameTakesTheCompanionsAlong) {
  qon_test::TempFolder from, to;
  for (const char* n : {"IMG_0001.CRW", "IMG_0001.THM", "IMG_0001.JPG", "IMG_0002.JPG"})
    ASSERT_TRUE(qon_test::WriteBytes(from.File(n), 6));
  plat_test::DialogScope scope;
  qon_test::ListParent parent;
  ASSERT_TRUE(parent.Create(0, "parent", kWsPopup | kWsVisible, Rect{0, 0, 300, 200}, {}));
  FileWnd w;
  ASSERT_TRUE(w.Make(parent.Handle()));
  ASSERT_TRUE(w.SetFolder(to.Path(), true));
  // Without the right button the default effect is taken as it is; the
  // move waits for code 57.
  EXPECT_EQ(w.ShowDropMenu(0x202, 3, 10, 10, {from.File("IMG_0001.CRW")}, 0), 0u);
  EXPECT_TRUE(w.DropPending());
  EXPECT_TRUE(fs::exists(from.File("IMG_0001.CRW")));
  plat_test::Pump();
  EXPECT_FALSE(w.DropPending());
  for (const char* n : {"IMG_0001.CRW", "IMG_0001.THM", "IMG_0001.JPG"}) {
    EXPECT_TRUE(fs::exists(to.File(n))) << n;
    EXPECT_FALSE(fs::exists(from.File(n))) << n;
  }
  EXPECT_TRUE(fs::exists(from.File("IMG_0002.JPG")));
  // The busy bracket went to the parent around the operation.
  std::vector<int32_t> busy;
  for (int32_t c : parent.codes)
    if (c == 18 || c == 38 || c == 39 || c == 19) busy.push_back(c);
  EXPECT_EQ(busy, (std::vector<int32_t>{18, 38, 39, 19}));
  // A move that is not allowed is not carried out; an empty target does
  // nothing.
  EXPECT_EQ(w.ShowDropMenu(0x202, 1, 10, 10, {from.File("IMG_0002.JPG")}, 0), 0u);
  EXPECT_FALSE(w.DropPending());
  EXPECT_FALSE(w.PerformPendingDrop());
}

TEST(QonNFileWnd3, ARenamedFileTakesItsImageInformationAndGroupAlong) {
  qon_test::TempFolder dir;
  for (const char* n : {"a.qlf", "b.qlf", "c.qlf"}) ASSERT_TRUE(qon_test::WriteBytes(dir.File(n), 4));
  ASSERT_EQ(QonNImageMgr::SetRotation(dir.File("a.qlf").c_str(), 270, nullptr), 1);
  {
    QonNGroupData g;
    ASSERT_EQ(g.Open(dir.Path().c_str(), 0), 0);
    ASSERT_EQ(g.CreateGroup({"a.qlf", "b.qlf", "c.qlf"}, -1), 0);
    ASSERT_EQ(g.Close(), 0);
  }
  {
    // The list view mode (names only, no probes of the files); the
    // program's own image files listed whatever readers are installed.
    plat_test::DialogScope scope;
    qon_test::ListParent parent;
    QonNFileList3 list;
    list.desktopFolder = "/nonexistent-desktop";
    list.contentFilter &= ~QonNFileList3::kListImagesOnly;
    list.SetViewMode(4);
    ASSERT_TRUE(parent.Create(0, "files", kWsPopup | kWsVisible, Rect{0, 0, 400, 200}, {}));
    ASSERT_TRUE(list.Create(Rect{0, 0, 400, 200}, parent.Handle()));
    QonNMFolderUpdate d;
    ASSERT_TRUE(d.SetFromPath(dir.Path()));
    list.ChangeFolder(d);
    plat_test::Pump();
    struct {
      QonNFileList3& list;
    } s{list};
    int32_t item = -1;
    for (int32_t i = 0; i < list.List().GetItemCount(); ++i)
      if (list.RecordAt(i)->name == "a.qlf") item = i;
    ASSERT_GE(item, 0);
    s.list.SelectOnly(item);
    Edit* edit = s.list.List().EditLabel(item);
    ASSERT_NE(edit, nullptr);
    edit->SendMessage(kWmSetText, 0, LParam("z.qlf"));
    SetFocus(edit->Handle());
    InjectKey(kVkReturn, true);
    InjectKey(kVkReturn, false);
    plat_test::Pump();
    ASSERT_TRUE(fs::exists(dir.File("z.qlf")));
  }
  EXPECT_DOUBLE_EQ(QonNImageMgr::GetRotation(dir.File("z.qlf").c_str(), nullptr), 270.0);
  EXPECT_FALSE(HasEntry(dir.File("a.qlf")));
  QonNGroupData g;
  ASSERT_EQ(g.Open(dir.Path().c_str(), 0), 0);
  EXPECT_EQ(g.GetEntry("z.qlf", false)->group, 0);
  EXPECT_EQ(g.GetEntry("a.qlf", false)->group, -1);
  std::vector<std::string> members;
  g.GetGroupMembers(0, &members);
  std::sort(members.begin(), members.end());
  EXPECT_EQ(members, (std::vector<std::string>{"b.qlf", "c.qlf", "z.qlf"}));
}

}  // namespace
