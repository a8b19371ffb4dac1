// Tests of QonYStorageFile: a read-only file storage for large image files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <atomic>
#include <random>
#include <thread>
#include <string>
#include <vector>

#include "QonBasicLibs/core/QonYStorageFile.h"
#include "QonBasicLibs/core/QonYStorageFileRead.h"
#include "QonBasicLibs/core/tests/TempFolder.h"
#include "platform/File.h"

namespace {

// Reads generated files back through QonYStorageFile and QonYStorageFileRead and compares bytes,
// counts, positions and status codes with what the file holds. MakeFile writes a file and returns
// its bytes as the reference. kWays lists nine settings and OpenIn applies one before opening, so
// several tests run the same steps in each way. Counts go by pointer: the caller sets the wanted
// number and the call replaces it with the number delivered, so it must be set again before the
// next read.
std::vector<uint8_t> MakeFile(const std::string& path, size_t n) {
  std::vector<uint8_t> v(n);
  // Spreads the index over the byte so that data from a wrong offset is likely to differ; index 1
  // gives 2654435761 >> 13 = 324027, whose low byte is 187.
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>((i * 2654435761u) >> 13);
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before a
  // test opens the file.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(v.data()), (std::streamsize)n);
  return v;
}

struct Way {
  bool mapping, overlapped;
  uint32_t hints;
};
const Way kWays[] = {
    {true, false, 0}, {true, true, 0},  {true, false, 2},  {true, false, 3},  {false, false, 0},
    {false, false, 1}, {false, true, 0}, {false, true, 2}, {false, true, 3},
};

// The three settings are applied before Open, and its status is returned for the caller to assert.
int16_t OpenIn(QonYStorageFile& f, const Way& w) {
  f.useMapping = w.mapping;
  f.overlapped = w.overlapped;
  f.SetAccessHints(w.hints);
  return f.Open(QON_FILE_READ);
}

TEST(QonYStorageFile, SeekAndEndOfDataInEveryWay) {
  qon_test::TempFolder tmp;
  std::string p = tmp.File("k.bin");
  auto data = MakeFile(p, 1000);
  for (const Way& w : kWays) {
    QonYStorageFile f(p.c_str());
    ASSERT_EQ(OpenIn(f, w), 0);
    // A second Open is refused, and the checks below show that the first one stays usable.
    EXPECT_EQ(f.Open(QON_FILE_READ), -1);
    EXPECT_EQ(f.GetSize(), 1000);
    EXPECT_EQ(f.Seek(1001, QON_SEEK_BEGIN), QON_STORAGE_ERR_SEEK);
    EXPECT_EQ(f.Seek(-1, QON_SEEK_BEGIN), QON_STORAGE_ERR_SEEK);
    EXPECT_EQ(f.Seek(0, QON_SEEK_END), 0);  // the end itself is a position
    EXPECT_EQ(f.Tell(), 1000);
    uint8_t buf[16];
    int32_t n = 4;
    EXPECT_EQ(f.Read(buf, &n), QON_STORAGE_ERR_END);
    EXPECT_EQ(n, 0);
    ASSERT_EQ(f.Seek(999, QON_SEEK_BEGIN), 0);
    // 999 - 4 = 995 leaves five bytes before the end at 1000, so the request for ten below
    // delivers five together with the end status.
    ASSERT_EQ(f.Seek(-4, QON_SEEK_CURRENT), 0);
    n = 10;
    EXPECT_EQ(f.Read(buf, &n), QON_STORAGE_ERR_END);
    EXPECT_EQ(n, 5);
    EXPECT_EQ(0, memcmp(buf, data.data() + 995, 5));
    EXPECT_EQ(f.Tell(), 1000);
    n = 1;
    EXPECT_EQ(f.Write(buf, &n), QON_STORAGE_ERR_WRITE);
    EXPECT_EQ(f.SetSize(5), QON_STORAGE_ERR_MEMORY);
    EXPECT_EQ(f.Close(), 0);
    // Closing twice is reported, and a closed storage has no position: Seek fails and Tell gives
    // -1.
    EXPECT_EQ(f.Close(), -1);
    EXPECT_EQ(f.Seek(0, QON_SEEK_BEGIN), QON_STORAGE_ERR_SEEK);
    EXPECT_EQ(f.Tell(), -1);
  }
}

// Random reads and jumps over a file larger than the windows deliver the
// file's bytes in every way of reading.
TEST(QonYStorageFile, RandomReadsMatchTheFile) {
  qon_test::TempFolder tmp;
  std::string p = tmp.File("r.bin");
  const int32_t size = 600000;
  auto data = MakeFile(p, size);
  for (const Way& w : kWays) {
    QonYStorageFile f(p.c_str());
    ASSERT_EQ(OpenIn(f, w), 0);
    // The fixed seed gives each way the same jumps and lengths, so a failing way and step can be
    // repeated.
    std::mt19937 rng(7);
    std::vector<uint8_t> buf(40000);
    int32_t pos = 0;
    for (int i = 0; i < 60; ++i) {
      // Jumps at steps 3, 10, 17 and so on; the steps between read on from where the last read
      // ended, which also tests the position kept by the storage.
      if (i % 7 == 3) {
        pos = static_cast<int32_t>(rng() % size);
        ASSERT_EQ(f.Seek(pos, QON_SEEK_BEGIN), 0);
      }
      int32_t want = static_cast<int32_t>(rng() % 40000) + 1;
      int32_t n = want;
      int16_t st = f.Read(buf.data(), &n);
      // Near the end the read is short: at 590000 a request for 20000 must give 10000 and the end
      // status. At the end itself it gives 0 until the next jump.
      int32_t expect = std::min(want, size - pos);
      ASSERT_EQ(n, expect) << "way " << (&w - kWays) << " step " << i;
      EXPECT_EQ(st, expect < want ? QON_STORAGE_ERR_END : 0);
      ASSERT_EQ(0, memcmp(buf.data(), data.data() + pos, (size_t)n));
      pos += n;
      EXPECT_EQ(f.Tell(), pos);
    }
  }
}

TEST(QonYStorageFile, WindowSizesAndMappedAlignment) {
  qon_test::TempFolder tmp;
  std::string p = tmp.File("w.bin");
  MakeFile(p, 200000);
  struct Row {
    bool mapping;
    uint32_t hints;
    int32_t back, forward, ahead;
  } rows[] = {
      {true, 0, 16777216, 16777216, 16777216}, {true, 1, 16777216, 16777216, 16777216},
      {true, 2, 65536, 2146304, 2097152},      {true, 3, 1048576, 1048576, 1048576},
      {false, 0, 0, 262144, 262144},           {false, 1, 4096, 4096, 4096},
      {false, 2, 0, 4096, 8192},               {false, 3, 4096, 4096, 4096},
  };
  for (const Row& r : rows) {
    QonYStorageFile f(p.c_str());
    f.useMapping = r.mapping;
    f.SetAccessHints(r.hints);
    ASSERT_EQ(f.Open(QON_FILE_READ), 0);
    EXPECT_EQ(f.BackMargin(), r.back);
    EXPECT_EQ(f.ForwardSize(), r.forward);
    EXPECT_EQ(f.ReadAheadSize(), r.ahead);
  }
  QonYStorageFile f(p.c_str());
  ASSERT_EQ(f.Open(QON_FILE_READ), 0);
  EXPECT_EQ(f.Granularity(), 65536);
  QonZObjRef holder;
  // Asks for 100 bytes at 70000. The window starts at the multiple of 65536 below, so it carries
  // 70000 - 65536 = 4464 extra bytes in front, and the position moves to its end, 70100.
  ASSERT_EQ(f.StartRead(&holder, 100, 70000), 0);
  auto* w = static_cast<QonYStorageFileAsyncRead*>(holder.object);
  EXPECT_EQ(w->Offset(), 65536);
  EXPECT_EQ(w->Length(), 100 + 4464);
  EXPECT_EQ(f.Tell(), 65536 + 4564);
  int32_t avail = 0;
  EXPECT_NE(w->GetData(70000, -1, &avail), nullptr);
  // The window ends at 70100, so 100 bytes remain from 70000; asking for 101 without a count
  // pointer therefore gives null.
  EXPECT_EQ(avail, 100);
  EXPECT_EQ(w->GetData(70000, 101, nullptr), nullptr);  // must fit without a count
  // One byte before the window's start is outside it.
  EXPECT_EQ(w->GetData(65535, -1, &avail), nullptr);
  // The file has 200000 bytes, so this offset is the end and nothing can be read. Both refused
  // calls get the same holder and must leave its window in place, as w is used again below.
  EXPECT_EQ(f.StartRead(&holder, 1, 200000), -1);
  EXPECT_EQ(f.StartRead(&holder, 0, 0), -1);
  f.Close();
  EXPECT_NE(w->GetData(70000, 4, nullptr), nullptr);  // the holder keeps its window
}

// A read-ahead whose bytes no longer exist fails; the storage reports it
// rather than serving the buffer.
TEST(QonYStorageFile, FailedAsynchronousReadIsReported) {
  qon_test::TempFolder tmp;
  std::string p = tmp.File("t.bin");
  MakeFile(p, 1000000);
  QonYStorageFile f(p.c_str());
  f.useMapping = false;
  f.overlapped = true;
  ASSERT_EQ(f.Open(QON_FILE_READ), 0);
  {
    plat::File cut;
    ASSERT_TRUE(cut.Open(p.c_str(), plat::FileAccess::Write, plat::FileDisposition::OpenExisting,
                         plat::FileShare::DenyNone));
    // The storage was opened at 1000000 bytes; now only the first 100000 exist, so the read at
    // 200000 has nothing behind it.
    ASSERT_TRUE(cut.Resize(100000));
  }
  QonZObjRef holder;
  // Starting the read succeeds; its failure shows only when the data is asked for.
  ASSERT_EQ(f.StartRead(&holder, 5000, 200000), 0);
  auto* w = static_cast<QonYStorageFileAsyncRead*>(holder.object);
  int32_t avail = -1;
  EXPECT_EQ(w->GetData(-1, -1, &avail), nullptr);
  EXPECT_FALSE(w->IsPending());
  // The seek still succeeds beyond the cut, so it is the read that must report the error and
  // deliver no bytes.
  ASSERT_EQ(f.Seek(500000, QON_SEEK_BEGIN), 0);
  uint8_t buf[10];
  int32_t n = 10;
  EXPECT_EQ(f.Read(buf, &n), QON_STORAGE_ERR_READ);
  EXPECT_EQ(n, 0);
}

TEST(QonYStorageFile, RefusesFilesOfTwoGiBAndMissingFiles) {
  qon_test::TempFolder tmp;
  std::string p = tmp.File("huge.bin");
  {
    plat::File f;
    ASSERT_TRUE(f.Open(p.c_str(), plat::FileAccess::Write, plat::FileDisposition::CreateNew,
                       plat::FileShare::DenyReadWrite));
    // The low 32 bits of this size are just 10, so a size check on those bits alone would take the
    // file for a tiny one.
    ASSERT_TRUE(f.Resize((int64_t{1} << 32) + 10));
  }
  // Compared again after the refused opens, which must not leave the count raised.
  int32_t before = QonYStorageFile::OpenCount();
  QonYStorageFile big(p.c_str());
  EXPECT_EQ(big.Open(QON_FILE_READ), -1);
  EXPECT_FALSE(big.IsOpened());
  EXPECT_TRUE(big.Exists());
  QonYStorageFile missing(tmp.File("none").c_str());
  EXPECT_FALSE(missing.Exists());
  EXPECT_EQ(missing.Open(QON_FILE_READ), -1);
  EXPECT_EQ(missing.Open(QON_FILE_READ_WRITE), -1);
  uint8_t b[4];
  int32_t n = 4;
  // Through the storage interface an unopened file looks like one at its end, with zero bytes; the
  // base class call below reports that it is not open.
  EXPECT_EQ(missing.Read(b, &n), QON_STORAGE_ERR_END);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(QonYStorageFile::OpenCount(), before);
  EXPECT_EQ(missing.Create(QON_FILE_WRITE), -1);
  EXPECT_EQ(missing.QonZFile4html::Read(b, 4, &n), QON_FILE_ERR_NOT_OPEN);
}

TEST(QonYStorageFileRead, WholeFileMapped) {
  qon_test::TempFolder tmp;
  std::string p = tmp.File("m.bin");
  auto data = MakeFile(p, 5000);
  QonYStorageFileRead r(p.c_str());
  ASSERT_TRUE(r.IsOpen());
  EXPECT_EQ(r.GetSize(), 5000);
  EXPECT_EQ(r.GetKind(), 6);
  std::vector<uint8_t> buf(6000);
  int32_t n = 3000;
  EXPECT_EQ(r.Read(buf.data(), &n), 0);
  int32_t rest = 0;
  // After 3000 of 5000 bytes the pointer stands on byte 3000 with 2000 left.
  EXPECT_EQ(r.GetPointer(&rest)[0], data[3000]);
  EXPECT_EQ(rest, 2000);
  n = 3000;
  // Appends behind the first part, so the comparison below covers all 5000 bytes.
  EXPECT_EQ(r.Read(buf.data() + 3000, &n), QON_STORAGE_ERR_END);
  EXPECT_EQ(n, 2000);
  EXPECT_EQ(0, memcmp(buf.data(), data.data(), 5000));
  EXPECT_EQ(r.SetSize(9000), QON_STORAGE_ERR_UNSUPPORTED);
  n = 1;
  EXPECT_EQ(r.Write(buf.data(), &n), QON_STORAGE_ERR_UNSUPPORTED);
  r.Close(false);
  n = 1;
  // A closed reader and one whose file is missing both answer -1, unlike QonYStorageFile, which
  // gives the end status.
  EXPECT_EQ(r.Read(buf.data(), &n), -1);

  QonYStorageFileRead missing(tmp.File("nope").c_str());
  n = 1;
  EXPECT_EQ(missing.Read(buf.data(), &n), -1);
}

}  // namespace

namespace {

// Several threads share one overlapped reader while read-ahead workers
// fill the next windows. The file holds the words 0, 1, 2, ...: every read
// must deliver consecutive words, and together the reads cover the file
// exactly once.
TEST(QonYStorageFileStress, SharedOverlappedReader) {
  qon_test::TempFolder tmp;
  std::string p = tmp.File("s.bin");
  const int32_t words = 3 << 18;
  {
    std::vector<uint32_t> w(words);
    for (int32_t i = 0; i < words; ++i) w[i] = static_cast<uint32_t>(i);
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(w.data()), words * 4);
  }
  for (bool mapping : {false, true}) {
    QonYStorageFile f(p.c_str());
    f.useMapping = mapping;
    f.overlapped = true;
    f.SetAccessHints(QON_ACCESS_SMALL_WINDOWS);
    ASSERT_EQ(f.Open(QON_FILE_READ), 0);
    std::atomic<int> bad{0};
    std::atomic<int64_t> total{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
      threads.emplace_back([&, t] {
        std::mt19937 rng(t);
        std::vector<uint32_t> buf(3000);
        for (;;) {
          // Lengths are whole words, and so is the file, so the shared position stays on a word
          // boundary whichever thread reads next.
          int32_t n = static_cast<int32_t>(rng() % 3000 + 1) * 4;
          int16_t st = f.Read(buf.data(), &n);
          if (n % 4 != 0 || (st != 0 && st != QON_STORAGE_ERR_END)) ++bad;
          // A gap inside one read means that another thread moved the position, or a window
          // changed, while it was being filled.
          for (int32_t k = 1; k < n / 4; ++k)
            if (buf[k] != buf[0] + static_cast<uint32_t>(k)) ++bad;
          total += n;
          if (n == 0) break;
        }
      });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(bad.load(), 0);
    // Bytes served twice would raise the sum, and bytes skipped would lower it.
    EXPECT_EQ(total.load(), int64_t{words} * 4);
  }
}

// A file cut while it is open: the pages of a mapped window past the new
// end are gone. Read on to the end, every way serves only the file's own
// bytes (a window read before the cut may still serve what it holds) and
// ends with a status short of the old end, never with a fault.
TEST(QonYStorageFile, AFileCutWhileOpenEndsEarlyWithoutAFault) {
  qon_test::TempFolder tmp;
  std::string p = tmp.File("cut.bin");
  const size_t whole = 1 << 20, left = 100000, from = 50000;
  for (const Way& w : kWays) {
    SCOPED_TRACE(testing::Message() << "mapping " << w.mapping << " overlapped " << w.overlapped << " hints "
                                    << w.hints);
    // Written anew for each way, because the previous pass cut the file.
    auto data = MakeFile(p, whole);
    QonYStorageFile f(p.c_str());
    ASSERT_EQ(OpenIn(f, w), 0);
    std::vector<uint8_t> buf(whole);
    int32_t n = 4096;
    ASSERT_EQ(f.Read(buf.data(), &n), 0);
    // The read-ahead the first read started finishes before the cut: a
    // read racing a truncate may be handed the pages the kernel is zeroing.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(::truncate(p.c_str(), static_cast<off_t>(left)), 0);
    // Starts 50000 bytes before the cut, so reading crosses from bytes that still exist into the
    // removed part.
    ASSERT_EQ(f.Seek(static_cast<int32_t>(from), QON_SEEK_BEGIN), 0);
    size_t at = from;
    int16_t st = 0;
    while (st == 0) {
      n = 65536;
      st = f.Read(buf.data(), &n);
      // Must stay ahead of the comparison, which would otherwise run past the end of data.
      ASSERT_LE(at + static_cast<size_t>(n), whole);
      EXPECT_EQ(std::memcmp(buf.data(), data.data() + at, static_cast<size_t>(n)), 0) << at;
      at += static_cast<size_t>(n);
      // Leaves the loop if a read gives no bytes but status 0; the status check below then fails
      // instead of the test hanging.
      if (n == 0) break;
    }
    EXPECT_TRUE(st == QON_STORAGE_ERR_END || st == QON_STORAGE_ERR_READ) << st;
    EXPECT_LT(at, whole);
  }
}

}  // namespace
