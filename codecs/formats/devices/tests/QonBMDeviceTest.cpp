// Tests of QonBMDevice: media devices and their streams.
#include "codecs/formats/devices/QonBMDevice.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "QonBasicLibs/core/QonZStorageMemoryWrite.h"
#include "codecs/formats/devices/QonBMDeviceAccess.h"
#include "platform/tests/TempFolder.h"

namespace {

// Exercises the media streams, folder listing and device chooser against temporary folders and
// memory blocks. CheckReadStream holds the expectations shared by the file, memory and storage
// read streams, so each of their tests only opens its stream over the same ten digits, places it
// at the start and hands it over. The write tests compare the target file and the number of folder
// entries before and after Close, which shows both when the target changes and whether a temporary
// file stays behind.
void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// Runs the shared read cases over any read stream holding "0123456789".
void CheckReadStream(QonBMRead* s) {
  // The start values differ from the results expected of the first read, so a stream that leaves
  // them unwritten is noticed.
  int16_t status = 99;
  int32_t got = -1;
  uint8_t buf[16] = {};
  ASSERT_NE(s->Read(4, &got, buf, &status), nullptr);
  EXPECT_EQ(got, 4);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 4), "0123");
  // Without a buffer the answer points into the stream's own bytes.
  const uint8_t* p = s->Read(2, &got, nullptr, &status);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(p), 2), "45");
  // More than remains: the rest, then -5 and nothing.
  ASSERT_NE(s->Read(10, &got, buf, &status), nullptr);
  // Four and two bytes are already consumed, so a request for ten gets the last four of the
  // ten-byte stream.
  EXPECT_EQ(got, 4);
  EXPECT_EQ(s->Read(1, &got, buf, &status), nullptr);
  EXPECT_EQ(status, -5);
  EXPECT_EQ(got, 0);

  struct SeekCase {
    int32_t offset, origin;
    int16_t status;
    int32_t position;
  } seeks[] = {
      {3, QON_BM_SEEK_START, 0, 3}, {-100, QON_BM_SEEK_CURRENT, 0, 0}, {2, QON_BM_SEEK_CURRENT, 0, 2},
      {-1, QON_BM_SEEK_END, 0, 9},  {50, QON_BM_SEEK_START, 0, 10},    {0, 3, -3, 10},
      // Targets are computed in 64 bits: no wrap-around past the 32-bit range.
      {INT32_MAX, QON_BM_SEEK_END, 0, 10}, {INT32_MIN, QON_BM_SEEK_CURRENT, 0, 0},
  };
  // The cases run in order, each from where the one before ended: -100 from position 3 stops at 0,
  // and 50 stops at the end, 10. The unknown origin 3 answers -3 and leaves the position at 10.
  for (const SeekCase& c : seeks) {
    EXPECT_EQ(s->Seek(c.offset, c.origin), c.status) << c.offset << "/" << c.origin;
    EXPECT_EQ(s->Tell(), c.position) << c.offset << "/" << c.origin;
  }
  s->SeekTo(0);
  uint8_t all[10];
  EXPECT_EQ(s->ReadFully(10, &got, all, &status), 0);
  EXPECT_EQ(got, 10);
  EXPECT_EQ(s->GetSize(), 10);
}

TEST(QonBMRead_MSDOS, ReadsAndSeeksThroughTheMapping) {
  qon_test::TempFolder tmp;
  WriteFile(tmp.File("a.bin"), "0123456789");
  WriteFile(tmp.File("empty.bin"), "");
  QonBMRead_MSDOS s;
  QonBSplitPath path(tmp.File("a.bin").c_str());
  ASSERT_EQ(s.Open(&path, nullptr, 0), 0);
  EXPECT_TRUE(s.IsOpen());
  CheckReadStream(&s);
  EXPECT_EQ(s.Close(), 0);
  // A second Close reports -1, and a closed stream also answers -1 for its size and as its read
  // status.
  EXPECT_EQ(s.Close(), -1);
  EXPECT_EQ(s.GetSize(), -1);
  int16_t status = 0;
  EXPECT_EQ(s.Read(1, nullptr, nullptr, &status), nullptr);
  EXPECT_EQ(status, -1);

  QonBSplitPath empty(tmp.File("empty.bin").c_str());
  // An empty file is refused just like a missing one.
  EXPECT_EQ(s.Open(&empty, nullptr, 0), -1);
  QonBSplitPath missing(tmp.File("missing.bin").c_str());
  EXPECT_EQ(s.Open(&missing, nullptr, 0), -1);
}

TEST(QonBMRead_Mem, ReadsACallerBlock) {
  const char* text = "0123456789";
  QonBMRead_Mem s;
  int16_t status = 0;
  EXPECT_EQ(s.Read(1, nullptr, nullptr, &status), nullptr);
  EXPECT_EQ(status, -1);
  EXPECT_EQ(s.Seek(0, 2), -1);
  ASSERT_EQ(s.Open(nullptr, reinterpret_cast<const uint8_t*>(text), 10), 0);
  const uint8_t* p = s.Read(1, nullptr, nullptr, &status);
  // The same address comes back, not a copy, so the caller's block has to stay alive while such
  // pointers are in use.
  EXPECT_EQ(p, reinterpret_cast<const uint8_t*>(text));
  // Takes back the one-byte read above, since CheckReadStream expects to begin at "0".
  s.SeekTo(0);
  CheckReadStream(&s);
}

TEST(QonBMRead_ZStorage, ReadsAMemoryStorage) {
  QonZStorageMemoryWrite storage;
  int32_t n = 10;
  ASSERT_EQ(storage.Write("0123456789", &n), 0);
  storage.Seek(0, QON_SEEK_BEGIN);
  QonBMRead_ZStorage s;
  EXPECT_EQ(s.OpenStorage(nullptr), -1);
  EXPECT_FALSE(s.IsOpen());
  ASSERT_EQ(s.OpenStorage(&storage), 0);
  EXPECT_TRUE(s.IsOpen());
  CheckReadStream(&s);
  EXPECT_EQ(s.Close(), 0);
}

// GoogleTest builds a new fixture for each test, so the folder starts empty and FilesInFolder
// counts just what that test left there.
class QonBMWrite_MSDOSTest : public ::testing::Test {
protected:
  qon_test::TempFolder tmp;
  size_t FilesInFolder() {
    size_t n = 0;
    for (auto& e : std::filesystem::directory_iterator(tmp.Path())) (void)e, ++n;
    return n;
  }
};

TEST_F(QonBMWrite_MSDOSTest, CreateReplacesTheFileOnlyAtClose) {
  std::string target = tmp.File("out.bin");
  WriteFile(target, "old");
  QonBMDevice_MSDOS device;
  QonBMWrite* w = device.CreateWrite();
  QonBSplitPath path(target.c_str());
  ASSERT_EQ(w->Create(&path, nullptr, 0), 0);
  int32_t written = 0;
  EXPECT_EQ(w->Write(5, &written, reinterpret_cast<const uint8_t*>("hello")), 0);
  EXPECT_EQ(written, 5);
  // The five bytes are accepted, yet the target still shows its old content until Close.
  EXPECT_EQ(qon_test::ReadFileText(target), "old");
  EXPECT_EQ(w->Seek(1, QON_BM_SEEK_START), 0);
  int32_t got = 0;
  // Written bytes can be read back before the save: from offset 1 of "hello" three bytes give
  // "ell".
  uint8_t* back = w->Read(3, &got, nullptr);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(back), 3), "ell");
  // Unlike the read streams, which stop at 0, the write stream refuses a target before the start.
  EXPECT_EQ(w->Seek(-1, QON_BM_SEEK_START), -1);
  EXPECT_EQ(w->Seek(0, 7), -3);
  EXPECT_EQ(w->GetSize(), 5);
  EXPECT_EQ(w->Close(), 0);
  EXPECT_EQ(qon_test::ReadFileText(target), "hello");
  EXPECT_EQ(FilesInFolder(), 1u);
  // The stream came from the device's CreateWrite, so it is handed back to the same device.
  EXPECT_EQ(device.DeleteWrite(w), 0);
}

TEST_F(QonBMWrite_MSDOSTest, FailedWriteLeavesTheOldFileAndNoTemporary) {
  std::string target = tmp.File("out.bin");
  WriteFile(target, "old");
  QonBMWrite_MSDOS w;
  QonBSplitPath path(target.c_str());
  ASSERT_EQ(w.Create(&path, nullptr, 0), 0);
  EXPECT_EQ(w.Write(2, nullptr, reinterpret_cast<const uint8_t*>("ne")), 0);
  // A write that would pass the 32-bit range fails and spoils the save.
  ASSERT_EQ(w.Seek(INT32_MAX - 1, QON_BM_SEEK_START), 0);
  EXPECT_EQ(w.Write(4, nullptr, reinterpret_cast<const uint8_t*>("wxyz")), -1);
  // One failed write makes Close report -1, and the two bytes written successfully before it do
  // not reach the target either.
  EXPECT_EQ(w.Close(), -1);
  EXPECT_EQ(qon_test::ReadFileText(target), "old");
  EXPECT_EQ(FilesInFolder(), 1u);

  // Destroyed without Close: the temporary file goes too.
  {
    // The inner block ends the stream's life before the checks below look at the folder.
    QonBMWrite_MSDOS w2;
    ASSERT_EQ(w2.Create(&path, nullptr, 0), 0);
    w2.Write(2, nullptr, reinterpret_cast<const uint8_t*>("ab"));
  }
  EXPECT_EQ(qon_test::ReadFileText(target), "old");
  EXPECT_EQ(FilesInFolder(), 1u);
  QonBSplitPath noFolder(tmp.File("none/x.bin").c_str());
  EXPECT_EQ(w.Create(&noFolder, nullptr, 0), -1);
}

TEST_F(QonBMWrite_MSDOSTest, OpenExistingWritesInPlace) {
  std::string target = tmp.File("in.bin");
  WriteFile(target, "abcdef");
  QonBMWrite_MSDOS w;
  QonBSplitPath path(target.c_str());
  QonBSplitPath missing(tmp.File("missing").c_str());
  EXPECT_EQ(w.OpenExisting(&missing, nullptr, 0), -1);
  ASSERT_EQ(w.OpenExisting(&path, nullptr, 0), 0);
  // Two back from the end of six bytes is offset 4, so "ef" is replaced and "abcd" stays.
  EXPECT_EQ(w.Seek(-2, QON_BM_SEEK_END), 0);
  EXPECT_EQ(w.Write(2, nullptr, reinterpret_cast<const uint8_t*>("XY")), 0);
  // Checked before Close: with OpenExisting the bytes reach the target directly, in contrast to
  // Create.
  EXPECT_EQ(qon_test::ReadFileText(target), "abcdXY");
  EXPECT_EQ(w.Close(), 0);
}

TEST(QonBMDir_MSDOS, ListsInSystemOrderWithDotEntries) {
  qon_test::TempFolder tmp;
  QonBMDir_MSDOS dir;
  // The separator is needed because a split path counts the text after the last one as file name,
  // and Open lists the folder part.
  QonBSplitPath folder((tmp.Path() + "/").c_str());
  ASSERT_EQ(dir.Open(&folder, 0, 0), 0);
  EXPECT_EQ(dir.GetCount(), 2);  // "." and ".."
  // An open listing refuses another Open, hence the Close before each new one.
  EXPECT_EQ(dir.Open(&folder, 0, 0), -1);
  dir.Close();

  WriteFile(tmp.File("a.JPG"), "x");
  ASSERT_EQ(dir.Open(&folder, 0, 0), 0);
  EXPECT_EQ(dir.GetCount(), 3);
  bool found = false;
  QonBSplitPath entry;
  while (dir.ReadNext(&entry) == 0) found = found || std::string(entry.GetSplitPathText()) == tmp.File("a.JPG");
  EXPECT_TRUE(found);
  // Position 3 equals the entry count and is allowed as the end, where ReadNext answers -1.
  // Position 4 is already refused.
  EXPECT_EQ(dir.Seek(3, QON_BM_SEEK_START), 0);
  EXPECT_EQ(dir.ReadNext(&entry), -1);
  EXPECT_EQ(dir.Seek(4, QON_BM_SEEK_START), -1);
  EXPECT_EQ(dir.Seek(0, QON_BM_SEEK_CURRENT), -3);
  EXPECT_EQ(dir.Seek(0, QON_BM_SEEK_START), 0);
  EXPECT_EQ(dir.ReadNext(&entry), 0);
  dir.Close();

  // Without the trailing separator the parent folder is listed.
  QonBSplitPath noSlash(tmp.Path().c_str());
  ASSERT_EQ(dir.Open(&noSlash, 0, 0), 0);
  // The parent holds at least the temporary folder itself besides "." and "..".
  EXPECT_GT(dir.GetCount(), 2);
  QonBSplitPath first;
  ASSERT_EQ(dir.ReadNext(&first), 0);
  EXPECT_STREQ(first.GetSplitPathFolder(), noSlash.GetSplitPathFolder());
}

TEST(QonBMDeviceAccess, ServesTheFileSystemDeviceForEveryPath) {
  QonBMDeviceAccess chooser;
  EXPECT_EQ(chooser.GetClassCount(), 1);
  // With one class, 0 is the only valid index.
  EXPECT_EQ(chooser.CreateObject(1), nullptr);
  QonBMDevice* d = chooser.FindByFileName("/x/y.bmp");
  ASSERT_NE(d, nullptr);
  char name[260];
  EXPECT_EQ(d->GetClassName(name), 0);
  EXPECT_STREQ(name, "MS-DOS");
  EXPECT_EQ(d->GetVersion(), 0x301u);
  EXPECT_EQ(d->DeleteRead(nullptr), -3);
  EXPECT_EQ(chooser.DeleteDevice(d), 0);
  EXPECT_EQ(chooser.DeleteObject(nullptr), 0);
  QonBMDevice_Mem mem;
  // The memory device accepts a null stream with 0, where the file system device above answers -3.
  EXPECT_EQ(mem.DeleteRead(nullptr), 0);
}

}  // namespace
