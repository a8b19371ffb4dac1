// History lists in a settings INI object: order, limit, gaps and clearing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QonG/QonGHistoryList.h"
#include "QonG/tests/QonGIniText.h"

namespace {

using qon_test::IniFromText;
using qon_test::IniToText;

// Takes plain folder text; a closing slash may be given or left off, as "/P/5/" below shows.
QonYPathSpecDirA Folder(const std::string& text) {
  QonYPathSpecDirA f;
  f.SetFolderText(text.c_str());
  return f;
}

// Reads through ReadFolderHistory, so the result ends where that call ends the list. Its status is
// dropped: a test that needs the return value must call the reader itself.
std::vector<std::string> Folders(QonZIniFileIO* ini) {
  QonZListTemplate<QonYPathSpecDirA> list;
  ReadFolderHistory(ini, &list);
  std::vector<std::string> out;
  for (int32_t i = 0; i < list.GetCount(); ++i) out.push_back(list.GetValueAt(i)->GetFolderText());
  return out;
}

// Both ends count: Names(0, 20) gives 21 names and Names(6, 20) gives 15.
std::vector<std::string> Names(int from, int to) {
  std::vector<std::string> out;
  for (int i = from; i <= to; ++i) out.push_back("/p/" + std::to_string(i));
  return out;
}

TEST(QonGHistoryList, AddPutsTheFolderFirstDropsItsDuplicateAndKeeps21) {
  QonZIniFileIO ini;
  EXPECT_EQ(AddFolderHistory(&ini, Folder("/p/0")), 0);
  // The folder is stored with a closing slash, and the four digits in front match the length of
  // that text: "/p/0/" has 5 characters, "/a/" further down has 3.
  EXPECT_EQ(IniToText(&ini), "[DIRECTORY]\r\nHISTORY00=0005/p/0/\r\n");

  QonZIniFileIO full;
  // Adding goes to the front, so counting down from 20 leaves "/p/0" first and "/p/20" last.
  for (int i = 20; i >= 0; --i) ASSERT_EQ(AddFolderHistory(&full, Folder("/p/" + std::to_string(i))), 0);
  ASSERT_EQ(Folders(&full), Names(0, 20));
  // Entry 5 moves to the front; 0..4 move down, 6.. keep their places.
  ASSERT_EQ(AddFolderHistory(&full, Folder("/P/5/")), 0);
  // "/P/5/" is matched with the stored "/p/5" although case and closing slash differ, and the new
  // spelling replaces the old one.
  std::vector<std::string> moved = {"/P/5", "/p/0", "/p/1", "/p/2", "/p/3", "/p/4"};
  for (const std::string& n : Names(6, 20)) moved.push_back(n);
  EXPECT_EQ(Folders(&full), moved);
  // A new folder keeps the old entries 0..19: 21 in all.
  ASSERT_EQ(AddFolderHistory(&full, Folder("/new")), 0);
  std::vector<std::string> next = {"/new"};
  // moved holds 21 entries; end() - 1 drops its last, "/p/20", so 20 old entries stand behind
  // "/new".
  next.insert(next.end(), moved.begin(), moved.end() - 1);
  EXPECT_EQ(Folders(&full), next);
  std::string text = IniToText(&full);
  // Numbering starts at 00, so the 21st entry has key 20.
  EXPECT_NE(text.find("HISTORY20="), std::string::npos);
  EXPECT_EQ(text.find("HISTORY21="), std::string::npos);
}

TEST(QonGHistoryList, AGapEndsTheListAndTheNextAddDropsWhatFollows) {
  QonZIniFileIO ini;
  ASSERT_TRUE(IniFromText(&ini,
                          "[directory]\r\nHISTORY00=0003/a/\r\nHISTORY01=0003/b/\r\nHISTORY02=0003/c/\r\n"
                          "HISTORY04=0003/e/\r\nHISTORY05=0003/f/\r\n[FILE]\r\nHISTORY00=/x/y.CR2\r\n"));
  EXPECT_EQ(Folders(&ini), (std::vector<std::string>{"/a", "/b", "/c"}));
  // A read by index does not walk the list, so entry 4 is still found behind the missing entry 3.
  EXPECT_STREQ(ReadFolderHistoryEntry(&ini, 4).GetFolderText(), "/e");
  ASSERT_EQ(AddFolderHistory(&ini, Folder("/d")), 0);
  // The lowercase section is found, then written anew under its uppercase name after [FILE]. The
  // old entries 4 and 5 are gone, and [FILE] is unchanged.
  EXPECT_EQ(IniToText(&ini),
            "[FILE]\r\nHISTORY00=/x/y.CR2\r\n"
            "[DIRECTORY]\r\nHISTORY00=0003/d/\r\nHISTORY01=0003/a/\r\nHISTORY02=0003/b/\r\nHISTORY03=0003/c/\r\n");
}

TEST(QonGHistoryList, EmptyAndClearedListsAndRefusedEntries) {
  QonZIniFileIO ini;
  ASSERT_TRUE(IniFromText(&ini, "[DIRECTORY_COPY]\r\n[DIRECTORY_MOVE]\r\nHISTORY00=garbage\r\n"));
  QonZListTemplate<QonYPathSpecDirA> list;
  // The leftover entry proves that a read empties the caller's list even when it returns -1.
  list.AddTail(Folder("/left/over"));
  EXPECT_EQ(ReadCopyFolderHistory(&ini, &list), -1);
  EXPECT_EQ(list.GetCount(), 0);
  // A value that is not in the stored folder form counts as no entry, so the list reads as empty.
  EXPECT_EQ(ReadMoveFolderHistory(&ini, &list), -1);

  ASSERT_EQ(AddCopyFolderHistory(&ini, Folder("/copy")), 0);
  ASSERT_EQ(AddMoveFolderHistory(&ini, Folder("/move")), 0);
  EXPECT_STREQ(ReadCopyFolderHistoryEntry(&ini, 0).GetFolderText(), "/copy");
  EXPECT_STREQ(ReadMoveFolderHistoryEntry(&ini, 0).GetFolderText(), "/move");
  EXPECT_EQ(ClearCopyFolderHistory(&ini), 0);
  // Clearing a list that is already empty still succeeds.
  EXPECT_EQ(ClearCopyFolderHistory(&ini), 0);
  for (int i : {0, 1, 20}) EXPECT_FALSE(ReadCopyFolderHistoryEntry(&ini, i).IsValid());
  EXPECT_STREQ(ReadMoveFolderHistoryEntry(&ini, 0).GetFolderText(), "/move");

  // An empty folder or file would hide the whole list behind it: refused.
  EXPECT_EQ(AddMoveFolderHistory(&ini, QonYPathSpecDirA()), -1);
  EXPECT_EQ(AddFileHistory(&ini, QonYPathSpecA()), -1);
  EXPECT_STREQ(ReadMoveFolderHistoryEntry(&ini, 0).GetFolderText(), "/move");
}

TEST(QonGHistoryList, FileListComparesWholePaths) {
  QonZIniFileIO ini;
  QonYPathSpecA a, b, a2;
  a.SetText("/photos/IMG_1.CR2");
  b.SetText("/photos/IMG_1.JPG");
  a2.SetText("/photos/img_1.cr2");
  ASSERT_EQ(AddFileHistory(&ini, a), 0);
  ASSERT_EQ(AddFileHistory(&ini, b), 0);
  ASSERT_EQ(AddFileHistory(&ini, a2), 0);
  // Paths that differ only in case are the same file, so the third add replaces the first; another
  // extension makes another file.
  EXPECT_EQ(IniToText(&ini), "[FILE]\r\nHISTORY00=/photos/img_1.cr2\r\nHISTORY01=/photos/IMG_1.JPG\r\n");
  QonZListTemplate<QonYPathSpecA> list;
  EXPECT_EQ(ReadFileHistory(&ini, &list), 0);
  ASSERT_EQ(list.GetCount(), 2);
  EXPECT_TRUE(list.GetValueAt(1)->IsEqual(b));
  EXPECT_EQ(ClearFileHistory(&ini), 0);
  EXPECT_FALSE(ReadFileHistoryEntry(&ini, 0).IsValid());
  EXPECT_EQ(ReadFileHistory(&ini, &list), -1);
}

}  // namespace
