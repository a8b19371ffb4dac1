// Tests of QonZFileFormat: the system's chunked container file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "QonBasicLibs/core/QonZFileFormat.h"
#include "TempFolder.h"
#include "platform/tests/FileSizeLimit.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Copies the whole file into memory. A path that cannot be opened gives an empty vector, so a
// missing file and an empty one look alike here.
Bytes Slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), {});
}

// Opening truncates, so the file then holds exactly b. The stream is a temporary that closes at
// the end of the statement, so the bytes can be read back by the next one.
void Spit(const std::string& path, const Bytes& b) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), b.size());
}

void Append(Bytes* b, std::initializer_list<uint8_t> v) { b->insert(b->end(), v); }

// The 76-byte header as written by hand from the layout; order bytes and
// the following integers come from the caller.
Bytes Header(std::initializer_list<uint8_t> orderVersionFirst) {
  // The text is 31 bytes long and zeros pad it to 64. Three 4-byte integers then bring the header
  // to 76.
  const std::string text = "QON Multi purpose file format.\x1A";
  Bytes b(text.begin(), text.end());
  b.resize(64, 0);
  Append(&b, orderVersionFirst);
  return b;
}

// After the order bytes come version 1 and the header's own size, 76, both least significant byte
// first.
const Bytes kLittleHeader = Header({0, 0, 0, 0, 1, 0, 0, 0, 76, 0, 0, 0});

class FileFormatTest : public ::testing::Test {
protected:
  // Must stay declared before path_, whose initializer calls dir_.File(). Members are initialized
  // in order of declaration.
  qon_test::TempFolder dir_;
  std::string path_ = dir_.File("c.dat");
};

}  // namespace

TEST_F(FileFormatTest, WritesTheLayoutByteForByte) {
  {
    QonZFileFormat f;
    ASSERT_EQ(f.CreateFile(path_.c_str()), 0);
    ASSERT_EQ(f.BeginChunk(5, 7), 0);
    ASSERT_EQ(f.WriteData("0123456789", 10), 0);
    ASSERT_EQ(f.EndChunk(), 0);
    ASSERT_EQ(f.BeginChunk(300, -1), 0);
    ASSERT_EQ(f.WriteData("xyz", 3), 0);
    ASSERT_EQ(f.EndChunk(), 0);
    ASSERT_EQ(f.Close(), 0);
  }
  Bytes want = kLittleHeader;
  // The chunk size counts its own header: 20 + 10 data bytes = 30. After it come a 1, type 5,
  // subtype 7 and the header size 20.
  Append(&want, {30, 0, 0, 0, 1, 0, 0, 0, 5, 0, 0, 0, 7, 0, 0, 0, 20, 0, 0, 0});
  Append(&want, {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'});
  // Size 20 + 3 = 23. Type 300 is 0x2C + 1 * 256, and subtype -1 is stored as four 0xFF bytes.
  Append(&want, {23, 0, 0, 0, 1, 0, 0, 0, 0x2C, 1, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 20, 0, 0, 0, 'x', 'y', 'z'});
  EXPECT_EQ(Slurp(path_), want);

  QonZFileFormat r;
  ASSERT_EQ(r.OpenRead(path_.c_str()), 0);
  EXPECT_FALSE(r.IsByteSwapped());
  int32_t type = 0, sub = 0;
  int64_t len = 0;
  ASSERT_EQ(r.ReadNextChunk(&type, &sub, &len), 0);
  EXPECT_EQ(type, 5);
  EXPECT_EQ(sub, 7);
  // The reported length is the data alone, 30 - 20, and not the stored chunk size.
  EXPECT_EQ(len, 10);
  char data[4] = {};
  // Only 3 of 10 bytes are taken, so the next ReadNextChunk has to skip the other 7 itself. The
  // zeroed fourth byte of data ends the string for the comparison.
  ASSERT_EQ(r.ReadData(data, 3), 0);  // the rest of the chunk stays unread
  EXPECT_EQ(std::string(data), "012");
  ASSERT_EQ(r.ReadNextChunk(&type, &sub, &len), 0);
  EXPECT_EQ(type, 300);
  EXPECT_EQ(sub, -1);
  // Puts the chunk just begun back, so the next ReadNextChunk returns type 300 again. Only one
  // step back is possible: a second call without a read in between gives -10713.
  EXPECT_EQ(r.UnreadChunk(), 0);
  EXPECT_EQ(r.UnreadChunk(), -10713);
  ASSERT_EQ(r.ReadNextChunk(&type, nullptr, nullptr), 0);
  EXPECT_EQ(type, 300);
  // Running past the last chunk gives -10707, the same code that a damaged chunk size gives
  // further down, so callers cannot tell the two apart by the code.
  EXPECT_EQ(r.ReadNextChunk(nullptr, nullptr, nullptr), -10707);
  EXPECT_EQ(r.Close(), 0);
  EXPECT_EQ(r.Close(), -10703);
}

TEST_F(FileFormatTest, ReadsByteSwappedContainer) {
  // Non-zero order bytes mark the swapped container. The version and the size 76 follow with the
  // most significant byte first.
  Bytes b = Header({1, 2, 3, 4, 0, 0, 0, 1, 0, 0, 0, 76});
  // Size 24 is the 20-byte header plus 4 data bytes, and type 302 is 1 * 256 + 0x2E.
  Append(&b, {0, 0, 0, 24, 0, 0, 0, 1, 0, 0, 1, 0x2E, 0, 0, 0, 2, 0, 0, 0, 20, 0x12, 0x34, 0x56, 0x78});
  Spit(path_, b);
  QonZFileFormat r;
  ASSERT_EQ(r.OpenRead(path_.c_str()), 0);
  EXPECT_TRUE(r.IsByteSwapped());
  int32_t type = 0, sub = 0;
  int64_t len = 0;
  ASSERT_EQ(r.ReadNextChunk(&type, &sub, &len), 0);
  EXPECT_EQ(type, 302);
  EXPECT_EQ(sub, 2);
  EXPECT_EQ(len, 4);
  uint8_t d[4];
  ASSERT_EQ(r.ReadData(d, 4), 0);
  // ReadData hands over the bytes as stored. Numbers inside the data have to go through GetUInt32,
  // which applies the container's byte order.
  EXPECT_EQ(r.GetUInt32(d), 0x12345678u);
  EXPECT_EQ(r.ReadNextChunk(nullptr, nullptr, nullptr), -10707);
}

TEST_F(FileFormatTest, RefusesBadHeadersAndChunkSizes) {
  Bytes v2 = Header({0, 0, 0, 0, 2, 0, 0, 0, 76, 0, 0, 0});
  // Fifty bytes end inside the zero padding, before any of the three integers.
  Bytes shortHeader(kLittleHeader.begin(), kLittleHeader.begin() + 50);
  // The field open is the status expected from OpenRead and next the one from ReadNextChunk, which
  // is not used when opening fails. Sizes 0 and 5 are smaller than the 20-byte chunk header; with
  // size 0, skipping by the stored size would never move on.
  const struct { const char* what; Bytes file; int16_t open, next; } cases[] = {
      {"version 2", v2, -10708, 0},
      {"short header", shortHeader, -10707, 0},
      {"empty container", kLittleHeader, 0, -10707},
      {"size 0", [] { Bytes b = kLittleHeader; Append(&b, {0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 20, 0, 0, 0}); return b; }(), 0, -10707},
      {"size 5", [] { Bytes b = kLittleHeader; Append(&b, {5, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 20, 0, 0, 0}); return b; }(), 0, -10707},
      {"cut chunk header", [] { Bytes b = kLittleHeader; Append(&b, {30, 0, 0, 0, 1, 0}); return b; }(), 0, -10707},
  };
  for (const auto& c : cases) {
    Spit(path_, c.file);
    QonZFileFormat r;
    ASSERT_EQ(r.OpenRead(path_.c_str()), c.open) << c.what;
    if (c.open != 0) {
      EXPECT_FALSE(r.IsOpen());
      EXPECT_EQ(r.CloseFile(), -10703) << c.what;  // the stream was closed
      continue;
    }
    // Repeated calls keep failing instead of looping on one header.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(r.ReadNextChunk(nullptr, nullptr, nullptr), c.next) << c.what;
  }
}

TEST_F(FileFormatTest, CreateRulesAndChunkStateErrors) {
  Spit(path_, {'o', 'l', 'd'});
  QonZFileFormat f;
  // CreateNewFile refuses a path that exists and leaves its content alone, while CreateFile
  // accepts the same path below.
  EXPECT_EQ(f.CreateNewFile(path_.c_str()), -10701);
  EXPECT_EQ(Slurp(path_), (Bytes{'o', 'l', 'd'}));
  ASSERT_EQ(f.CreateFile(path_.c_str()), 0);
  // One object handles one open file at a time; a second create before Close is refused with
  // -10702.
  EXPECT_EQ(f.CreateFile(path_.c_str()), -10702);

  // The old file stays whole until the new one is complete.
  EXPECT_EQ(Slurp(path_), (Bytes{'o', 'l', 'd'}));

  // Data and EndChunk both need an open chunk, and chunks do not nest. Each refusal leaves the
  // object usable, as the calls that follow show.
  EXPECT_EQ(f.WriteData("a", 1), -10706);
  EXPECT_EQ(f.EndChunk(), -10710);
  ASSERT_EQ(f.BeginChunk(1, 2), 0);
  EXPECT_EQ(f.BeginChunk(1, 2), -10709);
  // A write of length 0 is an error even inside a chunk, yet a chunk without any data is allowed:
  // EndChunk succeeds right after.
  EXPECT_EQ(f.WriteData("a", 0), -10706);
  ASSERT_EQ(f.EndChunk(), 0);
  ASSERT_EQ(f.Close(), 0);
  EXPECT_EQ(f.GetFileSize(), -10707);
  // The 76-byte header plus the 20-byte header of the one empty chunk.
  EXPECT_EQ(Slurp(path_).size(), 96u);

  const std::string fresh = dir_.File("new.dat");
  ASSERT_EQ(f.CreateNewFile(fresh.c_str()), 0);
  // The header is already counted before any chunk is begun, so a container closed at once is a
  // complete, readable one.
  EXPECT_EQ(f.GetFileSize(), 76);
  ASSERT_EQ(f.Close(), 0);
  EXPECT_EQ(Slurp(fresh), kLittleHeader);
  EXPECT_EQ(f.Rename(fresh.c_str(), path_.c_str()), -10714);  // never replaces
  EXPECT_EQ(f.DeleteFile(fresh.c_str()), 0);
  EXPECT_EQ(f.DeleteFile(fresh.c_str()), -10712);
}

TEST_F(FileFormatTest, DestructorEndsAnOpenChunk) {
  {
    // Neither EndChunk nor Close is called. For the reader below to find a chunk of length 4, the
    // destructor has to fill in the size and also put the finished file at path_.
    QonZFileFormat f;
    ASSERT_EQ(f.CreateFile(path_.c_str()), 0);
    ASSERT_EQ(f.BeginChunk(9, 0), 0);
    ASSERT_EQ(f.WriteData("abcd", 4), 0);
  }
  QonZFileFormat r;
  ASSERT_EQ(r.OpenRead(path_.c_str()), 0);
  int64_t len = 0;
  ASSERT_EQ(r.ReadNextChunk(nullptr, nullptr, &len), 0);
  EXPECT_EQ(len, 4);
}

namespace {
using qon_test::FileSizeLimit;
}  // namespace

TEST_F(FileFormatTest, AFullDiskKeepsTheOldContainer) {
  QonZFileFormat f;
  ASSERT_EQ(f.CreateFile(path_.c_str()), 0);
  ASSERT_EQ(f.BeginChunk(7, 1), 0);
  ASSERT_EQ(f.WriteData("old", 3), 0);
  ASSERT_EQ(f.EndChunk(), 0);
  ASSERT_EQ(f.Close(), 0);
  const Bytes old = Slurp(path_);

  // 64 KiB is eight times the limit set below, so the write cannot fit whatever the buffering.
  const std::vector<uint8_t> big(64 * 1024, 0x5A);
  {
    // The block ends the limit object's life before the checks and the later save through the
    // link.
    FileSizeLimit limit(8192);
    ASSERT_EQ(f.CreateFile(path_.c_str()), 0);
    ASSERT_EQ(f.BeginChunk(7, 2), 0);
    EXPECT_EQ(f.WriteData(big.data(), static_cast<int64_t>(big.size())), -10706);
    // The status is ignored on purpose of the contract tested next: whatever EndChunk returns,
    // Close must still report the failed write.
    f.EndChunk();
    EXPECT_EQ(f.Close(), -10706);  // reported, not counted as written
  }
  EXPECT_EQ(Slurp(path_), old);
  // Counts what is left in the folder. Only c.dat may remain, so a failed save has to remove its
  // partial output.
  int files = 0;
  for (auto& e : std::filesystem::directory_iterator(dir_.Path())) files += e.is_regular_file();
  EXPECT_EQ(files, 1);  // no temporary file left behind

  // A container saved through a link replaces the link's target.
  std::string link = dir_.File("link.dat");
  // A relative link target is resolved from the link's own folder, so "c.dat" names path_. After
  // the save the link must still be a link, and c.dat must hold the new, empty container.
  ASSERT_EQ(symlink("c.dat", link.c_str()), 0);
  ASSERT_EQ(f.CreateFile(link.c_str()), 0);
  ASSERT_EQ(f.Close(), 0);
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(Slurp(path_), kLittleHeader);
}
