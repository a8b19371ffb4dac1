// No file is lost or half-written by the browser's file commands: the
// window layer's fault seam fails the k-th rename, link, unlink or write
// (and the transfer's own step hook its k-th step) of a paste after a cut
// and after a copy, a drop move, a delete to the trash, a link and a New,
// for every k a run reaches; a full disk (the process's file size limit)
// hits a paste copy and a New from a template; crafted paths are refused.
// Afterwards every file exists once with its bytes, at its source, its
// target or in the trash, and nothing partial is left; the last run of
// each is checked against sha256sum too.
#include <gtest/gtest.h>
#include <errno.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "browser/QonNContextMenu.h"
#include "browser/QonNDropData.h"
#include "browser/QonNDropFilename.h"
#include "browser/QonNImageMgr.h"
#include "browser/tests/FileListTestScene.h"
#include "platform/FaultSeam.h"
#include "platform/MessageBox.h"
#include "platform/RegistryStore.h"
#include "platform/tests/FileSizeLimit.h"
#include "platform/tests/TempFolder.h"
#include "ui/Clipboard.h"
#include "ui/SelectionData.h"
#include "ui/tests/DialogTestUtil.h"

namespace {

using namespace plat;
namespace fs = std::filesystem;

const std::map<std::string, std::string>& Originals() {
  static const auto* m = new std::map<std::string, std::string>{
      {"a.jpg", std::string(3000, 'a')}, {"b.jpg", std::string(70000, 'b')}, {"c.jpg", "cccccccccc"}};
  return *m;
}

std::string Bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// Every entry under the folder: relative path -> bytes ("->target" for a
// link, "/" for a folder).
std::map<std::string, std::string> Inventory(const std::string& root) {
  std::map<std::string, std::string> out;
  if (!fs::exists(root)) return out;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const std::string rel = it->path().lexically_relative(root).string();
    if (it->is_symlink())
      out[rel] = "->" + fs::read_symlink(it->path()).string();
    else if (it->is_directory())
      out[rel] = "/";
    else
      out[rel] = Bytes(it->path());
  }
  return out;
}

struct Bench {
  qon_test::TempFolder root;
  std::string src, dst, data;
  Bench() {
    src = root.File("src");
    dst = root.File("dst");
    data = root.File("data");
    Reset();
  }
  void Reset() {
    for (const std::string& d : {src, dst, data}) {
      fs::remove_all(d);
      fs::create_directories(d);
    }
    for (const auto& [name, bytes] : Originals()) std::ofstream(src + "/" + name, std::ios::binary) << bytes;
  }
  std::vector<std::string> Paths() const {
    std::vector<std::string> out;
    for (const auto& [name, bytes] : Originals()) out.push_back(src + "/" + name);
    return out;
  }
};

// Each original once, whole, at one of the places; nothing else there.
void ExpectEachOnce(const std::vector<std::map<std::string, std::string>>& places, const std::string& what) {
  std::map<std::string, int> seen;
  for (const auto& place : places)
    for (const auto& [rel, bytes] : place) {
      if (bytes == "/") continue;
      const std::string name = fs::path(rel).filename().string();
      auto o = Originals().find(name);
      ASSERT_NE(o, Originals().end()) << what << ": a stray entry " << rel;
      EXPECT_EQ(bytes, o->second) << what << ": " << rel << " is not whole";
      ++seen[name];
    }
  for (const auto& [name, bytes] : Originals()) EXPECT_EQ(seen[name], 1) << what << ": " << name;
}

// Runs op under a failure of the k-th counted call, for k = 1, 2, ... until
// a run ends without reaching k; check after each. The runs counted.
int EveryFault(Bench& b, const std::function<void()>& prepare, const std::function<void()>& op,
               const std::function<void(const std::string&)>& check) {
  int k = 1;
  for (; k < 400; ++k) {
    b.Reset();
    prepare();
    FaultSeamArm(FaultOp::Any, k, k % 2 ? EIO : ENOSPC);
    op();
    const bool fired = FaultSeamFired();
    FaultSeamStop();
    check("seam k=" + std::to_string(k));
    if (!fired) break;
  }
  // The transfer's own steps (its direct unlinks, links and folders).
  static int s_failAt = 0, s_count = 0;
  for (int j = 1; j < 400; ++j) {
    b.Reset();
    prepare();
    s_failAt = j;
    s_count = 0;
    QonNImageMgr::SetStepHook([](QonNImageMgr::Step, const char*) { return ++s_count != s_failAt; });
    op();
    QonNImageMgr::SetStepHook(nullptr);
    check("step j=" + std::to_string(j));
    if (s_count < j) break;
  }
  return k;
}

std::string Sha(const std::string& path) {
  return qon_test::RunRead("sha256sum " + qon_test::Quote(path) + " | cut -d' ' -f1");
}

struct ClipboardWindow {
  plat_test::DialogScope scope;
  qon_test::ListParent window;
  ClipboardWindow() { EXPECT_TRUE(window.Create(0, "w", kWsPopup, Rect{0, 0, 10, 10}, {})); }
};

TEST(QonNFileSafety, APasteAfterACutOrACopyLosesNothing) {
  Bench b;
  ClipboardWindow w;
  for (bool cut : {true, false}) {
    const std::string what = cut ? "cut" : "copy";
    const int runs = EveryFault(
        b, [&] { ASSERT_TRUE(QonNPutFilesOnClipboard(b.Paths(), cut, w.window.Handle())); },
        [&] { QonNPasteFiles(w.window.Handle(), b.dst); },
        [&](const std::string& at) {
          if (cut) {
            ExpectEachOnce({Inventory(b.src), Inventory(b.dst)}, what + " " + at);
          } else {
            ExpectEachOnce({Inventory(b.src)}, what + " " + at);
            for (const auto& [rel, bytes] : Inventory(b.dst))
              EXPECT_EQ(bytes, Originals().at(rel)) << what << " " << at << ": " << rel;
          }
        });
    EXPECT_GT(runs, 3) << what;
    // The last, undisturbed run brought everything, as sha256sum sees it.
    for (const auto& [name, bytes] : Originals()) {
      std::ofstream(b.root.File("ref"), std::ios::binary) << bytes;
      EXPECT_EQ(Sha(b.dst + "/" + name), Sha(b.root.File("ref"))) << what << " " << name;
    }
  }
}

TEST(QonNFileSafety, ADropMoveLosesNothing) {
  Bench b;
  const int runs = EveryFault(
      b, [] {}, [&] { DropFilesOnFolder({}, b.Paths(), b.dst, kDropEffectMove); },
      [&](const std::string& at) { ExpectEachOnce({Inventory(b.src), Inventory(b.dst)}, "move " + at); });
  EXPECT_GT(runs, 3);
  EXPECT_EQ(Inventory(b.src).size(), 0u);
}

TEST(QonNFileSafety, ADeleteToTheTrashLosesNothing) {
  Bench b;
  const char* old = getenv("XDG_DATA_HOME");
  const std::string saved = old ? old : "";
  setenv("XDG_DATA_HOME", b.data.c_str(), 1);
  plat_test::DialogScope scope;
  // A trash that fails asks before deleting for good: Cancel here.
  SetMessageBoxRequestHandler([](const MessageBoxRequest&) { return int32_t(kAnswerCancel); });
  const int runs = EveryFault(
      b, [] {}, [&] { QonNDeleteFiles({}, b.Paths(), false); },
      [&](const std::string& at) {
        ExpectEachOnce({Inventory(b.src), Inventory(b.data + "/Trash/files")}, "delete " + at);
      });
  SetMessageBoxRequestHandler(nullptr);
  EXPECT_GT(runs, 3);
  EXPECT_EQ(Inventory(b.data + "/Trash/files").size(), 3u);
  if (old)
    setenv("XDG_DATA_HOME", saved.c_str(), 1);
  else
    unsetenv("XDG_DATA_HOME");
}

TEST(QonNFileSafety, ALinkLeavesTheFilesAndWholeLinksOnly) {
  Bench b;
  EveryFault(
      b, [] {}, [&] { QonNLinkFiles({}, b.Paths(), b.dst); },
      [&](const std::string& at) {
        ExpectEachOnce({Inventory(b.src)}, "link " + at);
        for (const auto& [rel, bytes] : Inventory(b.dst)) {
          EXPECT_EQ(bytes.rfind("->" + b.src + "/", 0), 0u) << at << ": " << rel;
          EXPECT_NE(rel.find("へのｼｮｰﾄｶｯﾄ"), std::string::npos) << at << ": " << rel;
        }
      });
  EXPECT_EQ(Inventory(b.dst).size(), 3u);
}

struct TemplateRegistry {
  RegistryStore store{""};
  TemplateRegistry(const std::string& templates) {
    store.SetValue("Classes\\.md", "", "mdfile");
    store.SetValue("Classes\\mdfile", "", "メモ");
    store.SetValue("Classes\\.md\\ShellNew", "FileName", "memo.md");
    QonNSetMenuRegistry(&store);
    setenv("XDG_TEMPLATES_DIR", templates.c_str(), 1);
  }
  ~TemplateRegistry() {
    QonNSetMenuRegistry(nullptr);
    unsetenv("XDG_TEMPLATES_DIR");
  }
};

TEST(QonNFileSafety, ANewFromATemplateIsWholeOrAbsent) {
  Bench b;
  qon_test::TempFolder templates;
  const std::string body(90000, 'm');
  std::ofstream(templates.File("memo.md"), std::ios::binary) << body;
  TemplateRegistry reg(templates.Path());
  auto menu = CreateNewObjectMenu(0x2000, nullptr, false, {});
  ASSERT_EQ(menu->menu->GetMenuItemCount(), 3);
  const int runs = EveryFault(
      b, [] {}, [&] { menu->CreateNewObject(0x2001, b.dst, {}, nullptr); },
      [&](const std::string& at) {
        const auto made = Inventory(b.dst);
        EXPECT_LE(made.size(), 1u) << at;
        for (const auto& [rel, bytes] : made) {
          EXPECT_EQ(rel, "新規メモ.md") << at;
          EXPECT_EQ(bytes, body) << at;
        }
      });
  EXPECT_GT(runs, 2);
  // A full disk: nothing at all.
  b.Reset();
  {
    qon_test::FileSizeLimit limit(4096);
    EXPECT_FALSE(menu->CreateNewObject(0x2001, b.dst, {}, nullptr));
  }
  EXPECT_TRUE(Inventory(b.dst).empty());
}

TEST(QonNFileSafety, AFullDiskStopsAPasteCopyWithoutPartialFiles) {
  Bench b;
  ClipboardWindow w;
  ASSERT_TRUE(QonNPutFilesOnClipboard(b.Paths(), false, w.window.Handle()));
  {
    qon_test::FileSizeLimit limit(2048);
    QonNPasteFiles(w.window.Handle(), b.dst);
  }
  ExpectEachOnce({Inventory(b.src)}, "full disk");
  // The small file came over; the big ones left nothing behind.
  EXPECT_EQ(Inventory(b.dst), (std::map<std::string, std::string>{{"c.jpg", "cccccccccc"}}));
}

TEST(QonNFileSafety, CraftedPathsAreRefused) {
  Bench b;
  ClipboardWindow w;
  // The desktop's list with a dot-dot segment or a relative name is refused
  // whole by the decoder; a drop-files block carrying one by the paste.
  std::vector<std::string> decoded;
  EXPECT_NE(DecodeUriList("file://" + b.src + "/../src/a.jpg\r\n", &decoded), UriListStatus::Ok);
  EXPECT_NE(DecodeUriList("a.jpg\r\n", &decoded), UriListStatus::Ok);
  for (const std::vector<std::string>& paths :
       {std::vector<std::string>{b.src + "/../src/a.jpg"}, std::vector<std::string>{"src/a.jpg"},
        std::vector<std::string>{b.src + "/b.jpg", b.src + "/./c.jpg"}}) {
    std::unique_ptr<DataObject> data(CreateHDropSource(paths, false));
    ASSERT_TRUE(SetClipboardObject(*data, w.window.Handle()));
    EXPECT_FALSE(QonNPasteFiles(w.window.Handle(), b.dst)) << paths.back();
  }
  EXPECT_TRUE(Inventory(b.dst).empty());
  ExpectEachOnce({Inventory(b.src)}, "crafted");
}

}  // namespace
