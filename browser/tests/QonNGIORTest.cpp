// The line source over the format layer's reader: scrambled files opened
// with their key from memory, the names and format codes, the bound on the
// restored size, and the forwarded reads against the plain file's.
#include "browser/QonNGIOR.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>

#include "browser/tests/ScrambleTestFiles.h"
#include "codecs/formats/access/QonBGIORAccess.h"
#include "codecs/formats/devices/QonBMDeviceAccess.h"
#include "platform/tests/TempFolder.h"
#include "platform/tests/RequiredTool.h"

namespace {

// Checks the scrambled-file reader by comparison: a small JPEG is made, scrambled under one key,
// and read both ways. The fixture writes the two files and holds the device and reader tables that
// each Open borrows. Tests set the key text, open, select a layer and, where pixels matter, pull
// every row through ReadAllLines. Other tests cover an empty key, a PNG inside the container, the
// forwarded calls and containers that must be refused.
constexpr const char* kKey = "secret key";

// Needs an open reader with a selected layer, since height and stride size the buffer. It asks for
// four rows at a time and advances by the number delivered, so 40 rows take ten full calls, or
// more if some come short.
std::vector<uint8_t> ReadAllLines(::QonNGIOR& r) {
  std::vector<uint8_t> all;
  const int32_t h = r.GetHeight(), stride = r.GetStride();
  std::vector<uint8_t> line(size_t(stride) * 4);
  EXPECT_EQ(r.BeginRead(), 0);
  for (int32_t y = 0; y < h;) {
    int32_t got = 0;
    // A call that succeeds but delivers no row also ends the loop; otherwise y would never
    // advance.
    if (!r.ReadLines(4, &got, line.data()) || got < 1) {
      ADD_FAILURE() << "line " << y;
      break;
    }
    all.insert(all.end(), line.begin(), line.begin() + size_t(got) * stride);
    y += got;
  }
  r.EndRead();
  return all;
}

class QonNGIOR : public ::testing::Test {
protected:
  void SetUp() override {
    // Without the external image tools there is no JPEG to scramble, so each test of the fixture
    // is skipped, not failed.
    if (!qon_test::HaveJpegTools())
      QON_SKIP_WITHOUT_TOOL("convert, cjpeg, djpeg or jpegtran", "imagemagick libjpeg-turbo-progs");
    ASSERT_TRUE(dir_.Ok());
    jpg_ = dir_.File("a.jpg");
    ASSERT_TRUE(qon_test::Sh("convert -size 64x40 gradient:red-blue " + jpg_));
    ASSERT_TRUE(qon_test::ScrambleFile(jpg_, dir_.File("a.jpg.$qons1"), kKey));
  }
  qon_test::TempFolder dir_;
  std::string jpg_;
  QonBMDeviceAccess devices_;
  QonBGIORAccessAllNoExifDLL readers_;
};

TEST_F(QonNGIOR, FixtureHeaderReadByPython) {
  const std::string fields = qon_test::PythonHeaderFields(dir_.File("a.jpg.$qons1"), kKey);
  if (fields.empty()) QON_SKIP_WITHOUT_TOOL("python3", "python3");
  // magic | mode 1 | header 256 | key check | no extra | no Exif | CRC of the key
  const size_t bar = fields.rfind('|');
  ASSERT_NE(bar, std::string::npos);
  const std::string crc = fields.substr(bar + 1, fields.find('\n') - bar - 1);
  // The text after the last bar is the key's CRC. Putting it back in as the fourth field proves
  // that the header's key check equals that CRC without writing its value into the test.
  EXPECT_EQ(fields.substr(0, bar + 1), "QON Scramble file format.|1|256|" + crc + "|0|0|") << fields;
}

TEST_F(QonNGIOR, ScrambledJpegOpensFromMemoryAndReadsAsThePlainFile) {
  ::QonNGIOR plain;
  ASSERT_EQ(plain.Open(jpg_, &devices_, &readers_, nullptr), 0);
  ASSERT_EQ(plain.SelectLayer(0), 0);
  // The pixels of the plain file, opened without a key, are the reference for both scrambled
  // names.
  const std::vector<uint8_t> expected = ReadAllLines(plain);
  const std::string bytes = qon_test::ReadFileText(jpg_);

  for (const char* name : {"a.jpg.$qons1", "A.JPG.$QONS1"}) {
    SCOPED_TRACE(name);
    if (std::string(name) != "a.jpg.$qons1") {
      // The second round renames the same container to upper case, so the suffix must be
      // recognised without regard to case.
      ASSERT_EQ(rename(dir_.File("a.jpg.$qons1").c_str(), dir_.File(name).c_str()), 0);
    }
    ::QonNGIOR r;
    r.SetKeyText(kKey);
    ASSERT_EQ(r.Open(dir_.File(name), &devices_, &readers_, nullptr), 0);
    EXPECT_EQ(r.GetLastFormatCode(), 1);
    // The count must match before the memcmp, which reads that many bytes from both sides.
    ASSERT_EQ(r.GetFileImage().GetCount(), int32_t(bytes.size()));
    EXPECT_EQ(std::memcmp(r.GetFileImage().GetData(), bytes.data(), bytes.size()), 0);
    ASSERT_EQ(r.SelectLayer(0), 0);
    EXPECT_EQ(r.GetWidth(), 64);
    EXPECT_EQ(r.GetHeight(), 40);
    EXPECT_EQ(ReadAllLines(r), expected);
    // Close frees the image, then forwards; the second only forwards.
    QonBGIOR24 inner;
    // Close on a reader that was never opened gives the value the second Close below must pass on.
    const int16_t innerSecond = inner.Close();
    EXPECT_EQ(r.Close(), 0);
    EXPECT_EQ(r.GetFileImage().GetCount(), 0);
    EXPECT_EQ(r.Close(), innerSecond);
    EXPECT_EQ(r.GetKeyText(), kKey) << "the key survives Close";
  }
}

TEST_F(QonNGIOR, EmptyKeyHandsTheNameToTheInnerReader) {
  ::QonNGIOR r;
  QonBGIOR24 direct;
  const std::string name = dir_.File("a.jpg.$qons1");
  // Both opens get the same scrambled name, so equal results show that without a key nothing is
  // restored first.
  EXPECT_EQ(r.Open(name, &devices_, &readers_, nullptr), direct.OpenPathText(name.c_str(), &devices_, &readers_, nullptr));
  EXPECT_EQ(r.GetFileImage().GetCount(), 0);
  EXPECT_EQ(r.GetLastFormatCode(), -1) << "no memory open";
}

TEST_F(QonNGIOR, InnerPngGivesFormatMinusTwo) {
  const std::string png = dir_.File("b.png");
  ASSERT_TRUE(qon_test::Sh("convert -size 8x8 xc:red " + png));
  ASSERT_TRUE(qon_test::ScrambleFile(png, dir_.File("b.png.$qons1"), kKey));
  ::QonNGIOR r;
  r.SetKeyText(kKey);
  // The container itself is valid and the key fits; Open fails because of what is inside, and the
  // format code tells this apart from the -1 of a reader that opened nothing from memory.
  EXPECT_NE(r.Open(dir_.File("b.png.$qons1"), &devices_, &readers_, nullptr), 0);
  EXPECT_EQ(r.GetLastFormatCode(), -2);
}

TEST_F(QonNGIOR, ClassNameOfThePlainReader) {
  ::QonNGIOR r;
  EXPECT_EQ(r.GetClassName(nullptr), kQonNFail);
  // Filled with x so that the empty text afterwards proves the call wrote the terminator even
  // though it answers failure.
  char text[8] = "xxxxxxx";
  EXPECT_EQ(r.GetClassName(text), kQonNFail);
  EXPECT_STREQ(text, "");
  // No file has been opened at this point, so a true answer says nothing about a loaded image.
  EXPECT_TRUE(r.IsOpen());
  EXPECT_EQ(r.Prepare(), 0);
  EXPECT_EQ(r.Release(), 0);
  EXPECT_EQ(r.GetUpstream(), nullptr);
  EXPECT_EQ(r.SetUpstream(&r), 0);
  EXPECT_EQ(r.GetUpstream(), &r);
}

// The fault: the plain size is bounded before anything is allocated; a
// damaged container answers 0xFFFF.
TEST_F(QonNGIOR, DamagedOrOversizedContainersAreRefused) {
  const std::string good = qon_test::ReadFileText(dir_.File("a.jpg.$qons1"));
  struct Case {
    const char* what;
    std::string bytes;
    const char* key;
  };
  std::string badExtra = good;
  // Only these two header bytes differ from the good container; the key still fits, so the refusal
  // comes from the extra block they describe.
  badExtra[80] = '\xff';
  badExtra[81] = '\xff';
  const Case cases[] = {
      {"wrong key", good, "other"},
      {"header only", good.substr(0, 256), kKey},
      {"cut header", good.substr(0, 100), kKey},
      {"extra block beyond the file", badExtra, kKey},
      {"empty", "", kKey},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir_.File("d.jpg.$qons1");
    // The temporary stream closes at the end of the statement, so the bytes are on disk before
    // Open, and each case replaces the file of the one before.
    std::ofstream(path, std::ios::binary) << c.bytes;
    ::QonNGIOR r;
    r.SetKeyText(c.key);
    EXPECT_EQ(r.Open(path, &devices_, &readers_, nullptr), kQonNFail);
    EXPECT_EQ(r.GetFileImage().GetCount(), 0);
  }
  // A sparse container whose plain part exceeds 1 GiB: refused at once.
  const std::string huge = dir_.File("h.jpg.$qons1");
  std::ofstream(huge, std::ios::binary) << good.substr(0, 256);
  // Extends the valid 256-byte header to 1 GiB + 4096 bytes without writing data. Less the header,
  // 1 GiB + 3840 bytes remain, just over the bound.
  ASSERT_EQ(truncate(huge.c_str(), (int64_t(1) << 30) + 4096), 0);
  ::QonNGIOR r;
  r.SetKeyText(kKey);
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(r.Open(huge, &devices_, &readers_, nullptr), kQonNFail);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(200)) << "nothing restored";
  QonZBuffer<uint8_t> out;
  // Called directly as well, to show that the restoring function itself keeps the bound and leaves
  // the output buffer unallocated.
  EXPECT_EQ(QonNRestoreScrambledFile(huge, kKey, &out), kQonNFail);
  EXPECT_EQ(out.GetData(), nullptr);
}

}  // namespace
