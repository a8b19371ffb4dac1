// Tests of QonZStorageFile: a byte storage over a file object.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "QonBasicLibs/core/QonZStorageFile.h"
#include "QonBasicLibs/core/tests/TempFolder.h"
#include "platform/File.h"

namespace {

// The stream is a temporary, so the file is flushed and closed before the function returns.
void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(QonZFile4html, OpenCreateAndModes) {
  qon_test::TempFolder tmp;
  ASSERT_TRUE(tmp.Ok());
  std::string p = tmp.File("f.bin");
  QonZFile4html f(p.c_str());
  EXPECT_EQ(f.Open(QON_FILE_READ), QON_FILE_ERR_MISSING);
  EXPECT_EQ(f.Create(QON_FILE_READ), QON_FILE_ERR_CREATE);  // read-only create finds no file
  EXPECT_FALSE(f.IsOpened());
  WriteFile(p, "0123456789");
  // Create refuses an existing file and must leave its bytes alone.
  EXPECT_EQ(f.Create(QON_FILE_READ_WRITE), QON_FILE_ERR_EXISTS);
  EXPECT_EQ(ReadFile(p), "0123456789");
  EXPECT_EQ(f.Open(4), QON_FILE_ERR_MODE);
  // The count is shared by all file objects, so it is compared with its earlier value and not with
  // a fixed number.
  int32_t base = QonZFile4html::OpenCount();
  ASSERT_EQ(f.OpenAlways(QON_FILE_READ_WRITE), 0);  // kept, opened for update
  EXPECT_EQ(QonZFile4html::OpenCount(), base + 1);
  EXPECT_EQ(f.GetMode(), QON_FILE_READ_WRITE);
  EXPECT_EQ(f.Open(QON_FILE_READ), QON_FILE_ERR_ALREADY_OPEN);
  char buf[4];
  int32_t got = 0;
  EXPECT_EQ(f.Read(buf, 4, &got), 0);
  EXPECT_EQ(0, memcmp(buf, "0123", 4));
  int32_t put = 0;
  // The write continues where the read stopped, replacing bytes 4 and 5 and giving "0123ab6789".
  EXPECT_EQ(f.Write("ab", 2, &put), 0);
  EXPECT_EQ(f.SetSize(5), QON_FILE_ERR_SET_SIZE);  // never shrinks
  EXPECT_EQ(f.SetSize(10), 0);
  // Growing from 10 to 12 adds two zero bytes and leaves the position at the new end, as Tell
  // shows.
  EXPECT_EQ(f.SetSize(12), 0);
  int64_t pos = 0, size = 0;
  EXPECT_EQ(f.Tell(&pos), 0);
  EXPECT_EQ(pos, 12);
  EXPECT_EQ(f.Seek(-1, QON_FILE_SEEK_BEGIN), QON_FILE_ERR_SEEK);
  EXPECT_EQ(f.Seek(0, 3), QON_FILE_ERR_SEEK);
  EXPECT_EQ(f.Close(), 0);
  EXPECT_EQ(f.Close(), QON_FILE_ERR_NOT_OPEN);
  EXPECT_TRUE(f.IsOpened());  // Close keeps the mode
  // The size can also be asked for after Close.
  EXPECT_EQ(f.GetSize(&size), 0);
  EXPECT_EQ(size, 12);
  EXPECT_EQ(ReadFile(p), std::string("0123ab6789\0\0", 12));
  EXPECT_EQ(f.Read(buf, 1, &got), QON_FILE_ERR_NOT_OPEN);

  QonZFile4html other(tmp.File("g.bin").c_str());
  EXPECT_EQ(f.RenameTo(&other), 0);
  EXPECT_TRUE(other.Exists());
  EXPECT_FALSE(f.Exists());
  EXPECT_EQ(other.DeleteFile(), 0);
  EXPECT_EQ(other.DeleteFile(), QON_FILE_ERR_DELETE);
}

TEST(QonZFile4html, ReopenOfWrittenFileKeepsItsBytes) {
  qon_test::TempFolder tmp;
  std::string p = tmp.File("w.bin");
  QonZFile4html f(p.c_str());
  ASSERT_EQ(f.Create(QON_FILE_WRITE), 0);
  int32_t put = 0;
  ASSERT_EQ(f.Write("hello", 5, &put), 0);
  // Reopening a file created for writing must neither empty it nor return to its start, because
  // the next write has to land behind "hello".
  ASSERT_EQ(f.Reopen(), 0);
  ASSERT_EQ(f.Write("!", 1, &put), 0);
  f.Close();
  EXPECT_EQ(ReadFile(p), "hello!");
}

TEST(QonZFile4html, WritersAreDeniedWhileReading) {
  qon_test::TempFolder tmp;
  std::string p = tmp.File("s.bin");
  WriteFile(p, "abc");
  // Three objects on one path, each opened separately, so sharing between them is what decides.
  QonZFile4html reader(p.c_str()), reader2(p.c_str()), writer(p.c_str());
  ASSERT_EQ(reader.Open(QON_FILE_READ), 0);
  EXPECT_EQ(reader2.Open(QON_FILE_READ), 0);
  EXPECT_EQ(writer.Open(QON_FILE_WRITE), QON_FILE_ERR_OPEN);
  EXPECT_EQ(ReadFile(p), "abc");  // the refused write open emptied nothing
  // Both readers have to close before the writer gets in. The writer in turn keeps readers out.
  reader.Close();
  reader2.Close();
  EXPECT_EQ(writer.Open(QON_FILE_WRITE), 0);
  EXPECT_EQ(reader.Open(QON_FILE_READ), QON_FILE_ERR_OPEN);
}

TEST(QonZStorageFile, ReadsWritesAndEndOfData) {
  qon_test::TempFolder tmp;
  std::string p = tmp.File("d.bin");
  std::string data(130, 'x');
  for (int i = 0; i < 130; ++i) data[i] = char('A' + i % 26);
  WriteFile(p, data);
  // The caller owns the returned storage. It is not open yet, so Open has to come before any seek
  // or read.
  std::unique_ptr<QonZStorageFile> s(QonZOpenFileStorage(p.c_str()));
  ASSERT_TRUE(s);
  EXPECT_EQ(s->GetKind(), 3);
  EXPECT_EQ(s->GetCapabilities(), 227u);
  EXPECT_EQ(s->GetSize(), 130);  // size of the closed file at the path
  ASSERT_EQ(s->Open(QON_FILE_READ), 0);
  ASSERT_EQ(s->Seek(-30, QON_SEEK_END), 0);  // files count origin 2 forward
  EXPECT_EQ(s->Tell(), 100);
  char buf[100];
  int32_t n = 100;
  // Unlike a plain failure, this still delivers data: 30 of the 100 bytes arrive, n says so, and
  // the position moves on by 30.
  EXPECT_EQ(s->Read(buf, &n), QON_STORAGE_ERR_END);
  EXPECT_EQ(n, 30);
  EXPECT_EQ(s->Tell(), 130);
  EXPECT_EQ(0, memcmp(buf, data.data() + 100, 30));
  EXPECT_EQ(s->Seek(0, QON_SEEK_END), 0);
  EXPECT_EQ(s->Tell(), 130);
  // The target would be 130 - 131 = -1. A refused seek leaves the position where it was.
  EXPECT_EQ(s->Seek(-131, QON_SEEK_CURRENT), QON_STORAGE_ERR_SEEK);
  EXPECT_EQ(s->Tell(), 130);
  n = 1;
  EXPECT_EQ(s->Write("q", &n), QON_STORAGE_ERR_WRITE);  // opened for reading
  EXPECT_EQ(n, 0);
  QonZStringEx2 name;
  EXPECT_EQ(s->GetName(&name), 0);
  EXPECT_EQ(name, p.c_str());
  s->Close();
  ASSERT_EQ(s->Open(QON_FILE_READ_WRITE), 0);
  EXPECT_EQ(s->Tell(), 0);
  // Growing moves the position to the new end; shrinking is refused, as in the file part.
  EXPECT_EQ(s->SetSize(200), 0);
  EXPECT_EQ(s->Tell(), 200);
  EXPECT_EQ(s->GetSize(), 200);
  EXPECT_EQ(s->SetSize(10), QON_STORAGE_ERR_UNEXPECTED);
}

// A file beyond the reach of 32-bit positions: the 64-bit file part reads
// its end, the storage part refuses positions it cannot express.
TEST(QonZStorageFile, FileBeyondFourGiB) {
  qon_test::TempFolder tmp;
  std::string p = tmp.File("big.bin");
  // 4294967396 bytes, 100 more than 32 bits can count.
  const int64_t size = (int64_t{1} << 32) + 100;
  {
    // The scope closes this file before the storage opens it, which matters because it is held
    // with reading and writing denied to others.
    plat::File f;
    ASSERT_TRUE(f.Open(p.c_str(), plat::FileAccess::Write, plat::FileDisposition::CreateNew,
                       plat::FileShare::DenyReadWrite));
    ASSERT_TRUE(f.Resize(size - 4));
    ASSERT_EQ(f.WriteAt(size - 4, "tail", 4), 4);
  }
  QonZStorageFile s(p.c_str());
  ASSERT_EQ(s.Open(QON_FILE_READ), 0);
  int64_t n64 = 0;
  // The qualified name selects the 64-bit version of the file part. The storage's own GetSize
  // cannot express this size and gives 0.
  EXPECT_EQ(s.QonZFile4html::GetSize(&n64), 0);
  EXPECT_EQ(n64, size);
  EXPECT_EQ(s.GetSize(), 0);
  EXPECT_EQ(s.Seek(0, QON_SEEK_END), QON_STORAGE_ERR_SEEK);
  EXPECT_EQ(s.Tell(), 0);
  // Goes past the storage part's limit by seeking in the file part directly, to the start of
  // "tail".
  ASSERT_EQ(s.QonZFile4html::Seek(-4, QON_FILE_SEEK_END), 0);
  char buf[8];
  int32_t got = 0;
  // Eight bytes are asked for and four exist: the short read is reported as an error, with the
  // count and the bytes still delivered.
  EXPECT_EQ(s.QonZFile4html::Read(buf, 8, &got), QON_FILE_ERR_SHORT_READ);
  EXPECT_EQ(got, 4);
  EXPECT_EQ(0, memcmp(buf, "tail", 4));
}

}  // namespace
