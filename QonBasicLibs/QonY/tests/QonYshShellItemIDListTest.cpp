// Item-ID list objects and the shell wrappers over a temporary tree.
#include "QonBasicLibs/QonY/QonYshShellItemIDList.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "QonBasicLibs/core/tests/TempFolder.h"

namespace {

using List = std::unique_ptr<QonYshShellItemIDList>;

// Goes through the list's own text form, two uppercase hexadecimal digits per byte, so a
// comparison covers the size fields and the terminator as well as the names.
std::string Hex(const QonYshShellItemIDList& l) {
  QonZStringEx2 out;
  l.ToHexText(out);
  return out.GetString();
}

// The display flag is handed on to GetPathText. For the temporary folder used below, both settings
// give the same absolute path.
std::string PathOf(const QonYshShellItemIDList& l, bool display = false) {
  QonZStringEx2 out;
  l.GetPathText(out, display);
  return out.GetString();
}

// Each item is a 16-bit little-endian size that counts its own two bytes, followed by the name,
// and a zero size ends the list. "/tmp" therefore becomes 05 00 (2 + 3 bytes), 74 6D 70 for "tmp",
// then 00 00. The root folder has no items, so only the terminator remains.
TEST(QonYshShellItemIDList, HexTextRoundTripAndRefusals) {
  List root(new QonYshShellItemIDList());
  EXPECT_EQ(Hex(*root), "0000");
  List path(QonYshShellItemIDList::CreateFromPath("/tmp", nullptr));
  ASSERT_TRUE(path);
  EXPECT_EQ(Hex(*path), "0500746D70" "0000");
  struct Case {
    const char* text;
    const char* back;
    int16_t status;
  } cases[] = {
      {"0000", "0000", 0},
      {"0500746D700000", "0500746D700000", 0},
      {"0500746d700000", "0500746D700000", 0},
      {"000", "0000", -10005},        // odd length: the empty list
      {"00", "0000", 0},
      {"0500746D70", "0000", -10005},  // no terminator
      {"0900746D700000", "0000", -10005},  // item runs past the end
      {"02000000", "0000", -10005},    // item without a name
      {"00000000", "0000", -10005},    // bytes after the terminator
      {"05002F2F2F0000", "0000", -10005},  // "/" inside a name
      {"0500746DZZ0000", "0000", -10005},
  };
  // A refused text still yields a list object, the empty one, so the result is used without a null
  // check and only the status tells refusal from a real empty list. The status starts at 1, a
  // value no case expects, so a call that left it unwritten would be caught.
  for (const Case& c : cases) {
    int16_t status = 1;
    List l(QonYshShellItemIDList::FromHexText(c.text, &status));
    EXPECT_EQ(Hex(*l), c.back) << c.text;
    EXPECT_EQ(status, c.status) << c.text;
  }
}

TEST(QonYshShellItemIDList, ShapeOperations) {
  // Items of 20 and 30 bytes.
  std::vector<uint8_t> raw(52, 'x');
  // The sizes sit at offsets 0 and 20, and the terminator at 50, giving 20 + 30 + 2 = 52 bytes.
  // Dropping the last item leaves 20 + 2 = 22, and the last item alone needs 30 + 2 = 32, because
  // every list carries its own terminator.
  raw[0] = 20, raw[1] = 0, raw[20] = 30, raw[21] = 0, raw[50] = 0, raw[51] = 0;
  EXPECT_EQ(QonYshShellItemIDList::SizeOfList(raw.data()), 52u);
  EXPECT_EQ(QonYshShellItemIDList::SizeWithoutLast(raw.data()), 22u);
  EXPECT_EQ(QonYshShellItemIDList::SizeOfList(nullptr), 0u);
  List l(QonYshShellItemIDList::ConstructFromRaw(raw.data()));
  EXPECT_EQ(l->GetItemCount(), 2);
  List parent(l->GetParent());
  EXPECT_EQ(parent->GetSize(), 22u);
  List last(l->GetLastItem());
  EXPECT_EQ(last->GetSize(), 32u);
  List grand(parent->GetParent());
  EXPECT_EQ(Hex(*grand), "0000");
  // The empty list is where climbing stops: its parent is null, while its last item is another
  // empty list. A loop over GetParent can therefore end on null.
  EXPECT_EQ(grand->GetParent(), nullptr);
  List lastOfRoot(grand->GetLastItem());
  EXPECT_EQ(Hex(*lastOfRoot), "0000");
  // An empty or a null first part adds nothing, so the result equals the second part, with one
  // terminator and not two.
  List joined(QonYshShellItemIDList::Combine(grand.get(), last.get()));
  EXPECT_EQ(Hex(*joined), Hex(*last));
  List joined2(QonYshShellItemIDList::Combine(nullptr, l.get()));
  EXPECT_TRUE(joined2->IsEqual(*l));
  EXPECT_FALSE(parent->IsEqual(*l));
  EXPECT_TRUE(grand->IsEqual(*lastOfRoot));
  EXPECT_FALSE(grand->IsEqual(*l));
}

TEST(QonYshShellItemIDList, TreeQueriesEnumerationAndLinks) {
  qon_test::TempFolder t;
  ASSERT_TRUE(t.Ok());
  // The paths built from the lists are compared as text, so links in the temporary folder's own
  // path are resolved first. With a null buffer realpath allocates the result, which is freed
  // after the string has copied it.
  char* real = realpath(t.Path().c_str(), nullptr);
  std::string base = real;
  free(real);
  std::ofstream(base + "/a.jpg") << "a";
  mkdir((base + "/sub").c_str(), 0700);
  ASSERT_EQ(symlink((base + "/sub").c_str(), (base + "/link").c_str()), 0);

  List folder(QonYshShellItemIDList::CreateFromPath(base.c_str(), nullptr));
  ASSERT_TRUE(folder);
  EXPECT_EQ(PathOf(*folder), base);
  EXPECT_EQ(PathOf(*folder, true), base);
  EXPECT_TRUE(folder->IsFileSystemFolder());
  EXPECT_TRUE(folder->HasSubFolder());
  List top(folder->GetTopFileSystemFolder());
  ASSERT_TRUE(top);
  EXPECT_EQ(PathOf(*top), "/");

  // The enumeration state lives in the folder object: BeginEnum starts it, NextItem advances it
  // until null, and a later BeginEnum starts again from the first item.
  ASSERT_TRUE(folder->BeginEnum(0x60, nullptr));
  std::vector<std::string> seen;
  while (QonYshShellItemIDList* item = folder->NextItem(false)) {
    seen.push_back(PathOf(*item));
    // A link to a folder counts as a link and not as a folder, although its target is one.
    // ResolveLink returns a new list for the target, which the caller owns.
    if (seen.back() == base + "/link") {
      EXPECT_TRUE(item->IsFileSystemLink());
      EXPECT_FALSE(item->IsFileSystemFolder());
      List target(item->ResolveLink());
      ASSERT_TRUE(target);
      EXPECT_EQ(PathOf(*target), base + "/sub");
    }
    if (seen.back() == base + "/a.jpg") {
      EXPECT_TRUE(item->IsFileSystemFile());
      EXPECT_EQ(item->ResolveLink(), nullptr);
      QonYshDescriptionID d;
      EXPECT_TRUE(item->GetDescriptionID(&d));
      EXPECT_EQ(d.descriptionId, plat::kShellDescFile);
    }
    // NextItem passes ownership of each item to the caller, so the loop deletes it before asking
    // for the next one.
    delete item;
  }
  EXPECT_EQ(seen, (std::vector<std::string>{base + "/a.jpg", base + "/link", base + "/sub"}));
  EXPECT_EQ(folder->NextItem(false), nullptr);
  ASSERT_TRUE(folder->BeginEnum(0x40, nullptr));
  // Asking for a relative item gives a list with just the entry's own name, without the folder's
  // items in front, so its path text is "/a.jpg".
  List relative(folder->NextItem(true));
  EXPECT_EQ(PathOf(*relative), "/a.jpg");
  folder->EndEnum();

  // A path that does not exist gives no list at all, unlike a refused hex text, which gives an
  // empty one.
  List missing(QonYshShellItemIDList::CreateFromPath((base + "/none").c_str(), nullptr));
  EXPECT_FALSE(missing);
  List file(QonYshShellItemIDList::CreateFromPath((base + "/a.jpg").c_str(), nullptr));
  EXPECT_EQ(file->BindToFolder(), nullptr);
  QonYshFileInfo info;
  ASSERT_TRUE(file->GetFileInfo(&info, 0));
  EXPECT_EQ(info.displayName, "a.jpg");
  EXPECT_EQ(info.typeName, "JPG File");
}

TEST(QonYshShellItemIDList, SpecialFolders) {
  qon_test::TempFolder t;
  ASSERT_TRUE(t.Ok());
  // The value is copied into a string at once, since a later setenv may invalidate the pointer
  // that getenv returned.
  std::string old = getenv("XDG_DATA_HOME") ? getenv("XDG_DATA_HOME") : "";
  setenv("XDG_DATA_HOME", t.Path().c_str(), 1);
  List data(QonYshShellItemIDList::CreateSpecialFolderItemIDList(kQonYFolderLocalAppData, nullptr));
  List desktop(QonYshShellItemIDList::CreateSpecialFolderItemIDList(kQonYFolderDesktop, nullptr));
  List unknown(QonYshShellItemIDList::CreateSpecialFolderItemIDList(0x7777, nullptr));
  // The environment is put back before the first assertion, because a failing ASSERT leaves the
  // test at once and would leak the temporary folder into later tests. A variable that was set but
  // empty is removed, as if it had been unset.
  old.empty() ? unsetenv("XDG_DATA_HOME") : setenv("XDG_DATA_HOME", old.c_str(), 1);
  ASSERT_TRUE(data);
  EXPECT_EQ(PathOf(*data), t.Path());
  EXPECT_EQ(Hex(*desktop), "0000");
  EXPECT_FALSE(unknown);
}

TEST(QonYshWrappers, VersionsAndInterfaces) {
  QonYshBase::ComponentVersion v[] = {{true, 5, 81}, {true, 4, 71}, {false, 9, 9}};
  // A version packs the major number into the upper 16 bits: 5.81 is 5 x 65536 + 81 = 327761. The
  // entry marked false takes no part, although its 9.9 would be the largest.
  EXPECT_EQ(QonYshBase::CombineVersions(v, 3), 5u * 65536 + 81);
  // The limit lies at 4.70, which is 0x40046; 4.69 is still refused.
  EXPECT_FALSE(QonYshShellFolder::DescriptionAllowed(0x40045));
  EXPECT_TRUE(QonYshShellFolder::DescriptionAllowed(0x40046));
  EXPECT_GE(QonYshBase::GetShellVersion(), 0x40046u);

  std::unique_ptr<QonYshShellFolder> desktop(QonYshShellFolder::GetDesktopFolder());
  ASSERT_TRUE(desktop);
  uint32_t before = desktop->AddRef();  // 2 after the call
  QonZInterfaceId unknown = {{9, 9, 9}};
  EXPECT_EQ(desktop->QueryInterface(unknown), nullptr);
  QonZInterfaceId iunknown;
  std::memcpy(iunknown.bytes, plat::kShellIidUnknown.bytes, 16);
  EXPECT_EQ(desktop->QueryInterface(iunknown), nullptr);  // no wrapper registered
  // A count only one higher than before shows that the two failed queries kept no reference. The
  // two releases that follow balance the two AddRef calls.
  EXPECT_EQ(desktop->AddRef(), before + 1);
  desktop->Release();
  desktop->Release();
  std::unique_ptr<QonYshShellFolder> shared(desktop->Share());
  EXPECT_TRUE(shared);

  QonYshShellLink link;
  std::unique_ptr<QonYshBase> persist(link.QueryInterface(kQonYshIidPersistFile));
  ASSERT_TRUE(persist);
  EXPECT_NE(dynamic_cast<QonYshPersistFile*>(persist.get()), nullptr);
}

}  // namespace
