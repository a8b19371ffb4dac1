// Dropping a data object on one item of a folder: the effect the item's
// drop target picks from the keys, the offered effects and what the data
// allows, what arrives (contents checked with sha256sum), and the targets
// that take nothing.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "browser/QonNDropData.h"
#include "browser/QonNDropFilename.h"
#include "browser/QonNShellNamespace.h"
#include "browser/QonNShellOps.h"
#include "platform/tests/TempFolder.h"
#include "ui/DataObject.h"
#include "ui/DragDrop.h"

namespace {

namespace fs = std::filesystem;

std::string Sha256(const std::string& path) {
  std::string out;
  if (FILE* p = ::popen(("sha256sum '" + path + "' 2>/dev/null").c_str(), "r")) {
    char buffer[256];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    ::pclose(p);
  }
  return out.substr(0, out.find(' '));
}

// The parent list and child of a path (freed by the holder).
struct Target {
  uint8_t* parent = nullptr;
  uint8_t* child = nullptr;
  explicit Target(const std::string& path) {
    uint8_t* full = ParsePathToItemIDList(path);
    if (!full) return;
    parent = CopyParentItemIDList(full);
    child = CopyItemIDList(FindLastItemID(full));
    FreeItemIDList(full);
  }
  ~Target() {
    FreeItemIDList(parent);
    FreeItemIDList(child);
  }
};

struct Scene {
  qon_test::TempFolder temp;
  std::string src, dst, a, b, sum;
  Scene() {
    src = temp.File("src");
    dst = temp.File("dst");
    fs::create_directories(src);
    fs::create_directories(dst);
    a = src + "/a.txt";
    b = src + "/b.txt";
    std::ofstream(a) << "alpha";
    std::ofstream(b) << "beta";
    std::ofstream(temp.File("plain.txt")) << "not a program";
    fs::create_directory_symlink(dst, temp.File("to-dst"));
    sum = Sha256(a);
  }
  // The item-id array of a (its folder's list and its own), and a file
  // list naming b when both is set.
  std::unique_ptr<plat::DataObject> Items(bool both) {
    Target t(a);
    std::unique_ptr<plat::DataObject> data(CreateIDListSource({t.parent, t.child}, nullptr, false));
    if (both && data) CreateHDropSource({b}, false, data.get());
    return data;
  }
};

TEST(QonNShellDrop, DropDataOnShellItemPicksOneEffectAndCarriesItOut) {
  constexpr uint32_t kAll = plat::kDropEffectCopy | plat::kDropEffectMove | plat::kDropEffectLink;
  enum DataKind { kFileList, kItemArray, kBoth };
  enum Result { kMoved, kCopied, kLinked, kNothing };
  struct Case {
    const char* what;
    DataKind data;
    const char* target;  // below the scene's folder
    uint32_t effect, keys;
    Result result;
  } cases[] = {
      {"no keys, one mount: move", kFileList, "dst", kAll, 0, kMoved},
      {"Control: copy", kFileList, "dst", kAll, plat::kMkControl, kCopied},
      {"Shift: move", kFileList, "dst", kAll, plat::kMkShift, kMoved},
      {"only copy offered", kFileList, "dst", plat::kDropEffectCopy, 0, kCopied},
      {"Shift without move offered", kFileList, "dst", plat::kDropEffectCopy, plat::kMkShift, kNothing},
      {"a file list allows no link", kFileList, "dst", kAll, plat::kMkControl | plat::kMkShift, kNothing},
      {"item array: link", kItemArray, "dst", kAll, plat::kMkControl | plat::kMkShift, kLinked},
      {"a link to a folder is that folder", kFileList, "to-dst", plat::kDropEffectCopy, 0, kCopied},
      {"a plain file takes nothing", kFileList, "plain.txt", kAll, 0, kNothing},
      {"no such target", kFileList, "gone", kAll, 0, kNothing},
      {"nothing offered", kFileList, "dst", 0, 0, kNothing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scene s;
    std::unique_ptr<plat::DataObject> data;
    if (c.data == kFileList) data.reset(CreateHDropSource({s.a}, false));
    else data = s.Items(c.data == kBoth);
    ASSERT_TRUE(data);
    Target t(s.temp.File(c.target));
    if (!t.child) {
      // A target that is not there has no list: nothing can take the drop.
      EXPECT_EQ(c.result, kNothing);
      continue;
    }
    uint32_t out = 0xDEAD;
    const bool done = DropDataOnShellItem(data.get(), t.parent, t.child, {}, c.effect, c.keys, 0, 0, &out);
    const std::string arrived = s.dst + "/a.txt";
    switch (c.result) {
      case kMoved:
        EXPECT_TRUE(done);
        EXPECT_EQ(out, uint32_t(plat::kDropEffectMove));
        EXPECT_FALSE(fs::exists(s.a));
        EXPECT_EQ(Sha256(arrived), s.sum);
        break;
      case kCopied:
        EXPECT_TRUE(done);
        EXPECT_EQ(out, uint32_t(plat::kDropEffectCopy));
        EXPECT_EQ(Sha256(s.a), s.sum);
        EXPECT_EQ(Sha256(arrived), s.sum);
        EXPECT_FALSE(fs::is_symlink(arrived));
        break;
      case kLinked: {
        EXPECT_TRUE(done);
        EXPECT_EQ(out, uint32_t(plat::kDropEffectLink));
        EXPECT_TRUE(fs::exists(s.a));
        // One new entry: a link whose target is the item.
        std::vector<fs::path> entries;
        for (const auto& e : fs::directory_iterator(s.dst)) entries.push_back(e.path());
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_TRUE(fs::is_symlink(entries[0]));
        EXPECT_EQ(fs::canonical(entries[0]), fs::canonical(s.a));
        break;
      }
      case kNothing:
        EXPECT_FALSE(done);
        EXPECT_EQ(out, 0xDEADu);
        EXPECT_TRUE(fs::exists(s.a));
        EXPECT_TRUE(fs::is_empty(s.dst));
        break;
    }
  }
}

TEST(QonNShellDrop, DropDataOnShellItemTakesTheItemArrayBeforeTheFileListAndRefusesWhatItCannotName) {
  Scene s;
  std::unique_ptr<plat::DataObject> both = s.Items(true);
  ASSERT_TRUE(both);
  Target dst(s.dst);
  ASSERT_TRUE(dst.child);
  uint32_t out = 0;
  ASSERT_TRUE(DropDataOnShellItem(both.get(), dst.parent, dst.child, {}, plat::kDropEffectCopy, 0, 0, 0, &out));
  EXPECT_TRUE(fs::exists(s.dst + "/a.txt"));
  EXPECT_FALSE(fs::exists(s.dst + "/b.txt"));
  // No data, no child, a virtual item, data without items: nothing.
  uint8_t* computer = MakeVirtualItemIDList(kQonNVirtualComputer);
  plat::DataObject empty;
  empty.SetText("/etc/passwd");
  std::unique_ptr<plat::DataObject> relative(CreateHDropSource({"../a.txt"}, false));
  EXPECT_FALSE(DropDataOnShellItem(nullptr, dst.parent, dst.child, {}, 1, 0, 0, 0, nullptr));
  EXPECT_FALSE(DropDataOnShellItem(both.get(), dst.parent, nullptr, {}, 1, 0, 0, 0, nullptr));
  EXPECT_FALSE(DropDataOnShellItem(both.get(), nullptr, computer, {}, 1, 0, 0, 0, nullptr));
  EXPECT_FALSE(DropDataOnShellItem(&empty, dst.parent, dst.child, {}, 1, 0, 0, 0, nullptr));
  if (relative) {
    EXPECT_FALSE(DropDataOnShellItem(relative.get(), dst.parent, dst.child, {}, 1, 0, 0, 0, nullptr));
  }
  FreeItemIDList(computer);
  // The items-on-item form goes the same way (a copy by default).
  EXPECT_TRUE(DropItemsOnShellItem({s.b}, s.temp.File("to-dst"), 0));
  EXPECT_EQ(Sha256(s.dst + "/b.txt"), Sha256(s.b));
  EXPECT_FALSE(DropItemsOnShellItem({s.b}, s.temp.File("plain.txt"), 0));
}

}  // namespace
