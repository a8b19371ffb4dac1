// Scrambled image files: round trips of many sizes, the bytes of an
// independent Python model, the header by Python struct and zlib, wrong
// keys and crafted headers.
#include "QonBasicLibs/metadata/QonZScrambledFile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "QonBasicLibs/core/QonZByteOrder.h"
#include "QonBasicLibs/core/QonZStorageMemBrowse.h"
#include "QonBasicLibs/core/QonZStorageMemoryWrite.h"
#include "QonBasicLibs/core/tests/TestTempFolder.h"
#include "QonBasicLibs/metadata/QonZTiffExif.h"
#include "QonBasicLibs/metadata/QonZTiffExifIFD.h"
#include "QonBasicLibs/metadata/tests/TiffExifTestTools.h"
#include "platform/tests/RequiredTool.h"

namespace {

std::vector<uint8_t> Random(size_t n, uint32_t seed) {
  std::mt19937 g(seed);
  std::vector<uint8_t> b(n);
  for (auto& c : b) c = uint8_t(g());
  return b;
}

std::vector<uint8_t> Bytes(QonZStorageMemoryWrite& m) { return {m.GetData(), m.GetData() + m.GetSize()}; }

std::vector<uint8_t> Scramble(const QonZScrambleKey& key, const std::vector<uint8_t>& plain,
                              QonZBuffer<uint8_t>* extra = nullptr) {
  QonZStorageMemBrowse in(plain.data(), int32_t(plain.size()));
  QonZStorageMemoryWrite out;
  EXPECT_EQ(ConvertScrambledFile(key, &in, &out, 1, extra, nullptr, 0), 0);
  return Bytes(out);
}

int16_t Unscramble(const QonZScrambleKey& key, const std::vector<uint8_t>& file, std::vector<uint8_t>* plain,
                   QonZBuffer<uint8_t>* extra = nullptr, QonZTiffExif* exif = nullptr) {
  QonZStorageMemBrowse in(file.data(), int32_t(file.size()));
  QonZStorageMemoryWrite out;
  const int16_t st = ConvertScrambledFile(key, &in, &out, 0, extra, exif, 0);
  *plain = Bytes(out);
  return st;
}

// An independent model of the layout: each line of the job file (argv 1),
// "xHEXKEY IN OUT", writes the scrambled form of IN (no extra block, no
// Exif) to OUT.
const char kPythonModel[] = R"PY(#!/usr/bin/env python3
"""Independent model of the scrambled-file layout: scramble_model.py KEY IN OUT
writes the scrambled form of IN (no extra block, no Exif) to OUT."""
import struct
import sys
import zlib

M32 = 0xFFFFFFFF


def selector(i, low, high):
    i32 = i if i < 2**31 else i - 2**32
    lo = (i32 & M32) ^ low
    hi = ((i32 | (i32 >> 31)) & M32) ^ high
    return (hi << 32) | lo


def scramble_block(b, start, n, low, high):
    if n < 2:
        return
    for i in range(n):
        x = selector(i, low, high)
        j = x % (n - 1)
        if j >= i:
            j += 1
        bi, bj = b[start + i], b[start + j]
        op = x % 3
        if op == 0:
            b[start + i], b[start + j] = bj, bi
        elif op == 1:
            b[start + i], b[start + j] = (~bj) & 0xFF, (~bi) & 0xFF
        else:
            b[start + i] = bi ^ bj


def scramble_buffer(low, high, b, start, size):
    if size < 2:
        return
    if size < 256:
        mn, mx = 128, max(size, 128)
    elif size < 65536:
        mn, mx = size // 2, size
    else:
        mn, mx = 32768, 65536
    key = (high << 32) | low
    done, blk = 0, 0
    while done < size:
        length = mn if mn >= mx else mn + selector(blk + size, low, high) % (mx - mn + 1)
        length = min(length, size - done)
        k = (key + blk) & 0xFFFFFFFFFFFFFFFF
        scramble_block(b, start + done, length, k & M32, k >> 32)
        done += length
        blk += 1


def main():
    for line in open(sys.argv[1]):
        hexkey, src, dst = line.split()
        key = bytes.fromhex(hexkey[1:])
        h = 0
        for c in key:
            h ^= c
            h = ((h << 6) | (h >> 58)) & 0xFFFFFFFFFFFFFFFF
        low, high = h & M32, h >> 32
        data = bytearray(open(src, "rb").read())
        for off in range(0, len(data), 4194304):
            scramble_buffer(low, high, data, off, min(4194304, len(data) - off))
        crc = zlib.crc32(key) if key else 0
        header = b"QON Scramble file format.\x1a\x00" + bytes(37)
        header += struct.pack("<6I", 0, 1, 256, crc, 0, 0) + bytes(168)
        assert len(header) == 256
        open(dst, "wb").write(header + bytes(data))


main()
)PY";

QonZScrambleKey Key(const char* text) {
  QonZScrambleKey k;
  SetHashedName(&k, text);
  return k;
}

}  // namespace

TEST(QonZScrambledFile, RoundTripsOfManySizes) {
  const QonZScrambleKey key = Key("thumbnail key");
  for (size_t n : {size_t(1), size_t(2), size_t(255), size_t(256), size_t(65535), size_t(65536), size_t(4194321)}) {
    const std::vector<uint8_t> plain = Random(n, uint32_t(n));
    const std::vector<uint8_t> file = Scramble(key, plain);
    ASSERT_EQ(file.size(), n + 256) << n;
    if (n == 1) {
      EXPECT_EQ(file[256], plain[0]);
    } else if (n >= 256) {
      EXPECT_NE(0, std::memcmp(file.data() + 256, plain.data(), 256)) << n;
    }
    std::vector<uint8_t> back;
    ASSERT_EQ(Unscramble(key, file, &back), 0) << n;
    EXPECT_TRUE(back == plain) << n;
  }
}

TEST(QonZScrambledFile, BlocksUndoThemselves) {
  for (int32_t n : {2, 3, 127, 128, 1000}) {
    std::vector<uint8_t> b = Random(size_t(n), 7), original = b;
    ScrambleBlock(b.data(), n, 0x12345678u, 0x9abcdef0u, 1);
    if (n > 3) {
      EXPECT_NE(b, original) << n;
    }
    ScrambleBlock(b.data(), n, 0x12345678u, 0x9abcdef0u, 0);
    EXPECT_EQ(b, original) << n;
  }
}

TEST(QonZScrambledFile, KeysExtensionsAndHash) {
  QonZScrambleKey k = Key(nullptr);
  EXPECT_EQ(k.low, 0u);
  EXPECT_EQ(k.high, 0u);
  EXPECT_STREQ(k.text.GetString(), "");
  k = Key("ab");
  // ('a' rotated by 6) XOR 'b', rotated by 6.
  const uint64_t h = ((uint64_t{'a'} << 6) ^ 'b') << 6;
  EXPECT_EQ(k.low, uint32_t(h));
  EXPECT_EQ(k.high, uint32_t(h >> 32));
  EXPECT_TRUE(IsOwnImageFileExtension(".QIF"));
  EXPECT_TRUE(IsOwnImageFileExtension("qif"));
  EXPECT_TRUE(IsOwnImageFileExtension("qmf"));
  EXPECT_FALSE(IsOwnImageFileExtension("qifx"));
  EXPECT_FALSE(IsOwnImageFileExtension("..qif"));
  EXPECT_FALSE(IsOwnImageFileExtension(nullptr));
  int32_t count = 0;
  const char* const* table = GetOwnImageFileExtensions(&count);
  ASSERT_EQ(count, 10);
  EXPECT_STREQ(table[0], "baf");
  EXPECT_STREQ(table[9], "qmf");
}

class QonZScrambledFileTools : public TestTempFolder {};

TEST_F(QonZScrambledFileTools, SameBytesAsPythonModelAndHeaderByStruct) {
  if (!qon_test::HaveTool("python3")) QON_SKIP_WITHOUT_TOOL("python3", "python3");
  const std::string model = dir + "/model.py";
  qon_test::WriteAll(model, std::vector<uint8_t>(kPythonModel, kPythonModel + std::strlen(kPythonModel)));
  struct Job {
    std::string text, out;
    std::vector<uint8_t> plain;
  };
  std::vector<Job> jobs;
  std::string lines;
  for (const char* text : {"k", "thumbnail key", "", "\xe6\x97\xa5\xe6\x9c\xac"}) {
    // One size past 65535 for the large-block rule.
    for (size_t n : {size_t(1), size_t(200), size_t(3000), size_t(jobs.empty() ? 65600 : 300)}) {
      const size_t i = jobs.size();
      jobs.push_back({text, dir + "/s" + std::to_string(i), Random(n, uint32_t(n + 11))});
      const std::string in = dir + "/p" + std::to_string(i);
      qon_test::WriteAll(in, jobs.back().plain);
      std::string hex = "x";
      for (unsigned char c : std::string(text)) {
        char h[3];
        std::snprintf(h, sizeof h, "%02x", c);
        hex += h;
      }
      lines += hex + " " + in + " " + jobs.back().out + "\n";
    }
  }
  qon_test::WriteAll(dir + "/jobs", std::vector<uint8_t>(lines.begin(), lines.end()));
  ASSERT_EQ(std::system((QON_TEST_PYTHON " '" + model + "' '" + dir + "/jobs'").c_str()), 0);
  for (const Job& j : jobs)
    EXPECT_TRUE(qon_test::ReadAll(j.out) == Scramble(Key(j.text.c_str()), j.plain)) << j.text << " " << j.plain.size();
  // The header as Python reads it: signature, mode, size and zlib's CRC.
  const std::vector<uint8_t> file = Scramble(Key("thumbnail key"), Random(10, 1));
  qon_test::WriteAll(dir + "/h", file);
  const std::string check =
      qon_test::Shell(QON_TEST_PYTHON
                      " -c \"import struct,zlib,sys; b=open(sys.argv[1],'rb').read(); "
                      "z,m,s,c,e,x=struct.unpack_from('<6I',b,64); "
                      "print(b[:27]==b'QON Scramble file format.\\x1a\\x00', b[27:64]==bytes(37), z, m, s, "
                      "c==zlib.crc32(b'thumbnail key'), e, x, b[88:256]==bytes(168))\" '" +
                      dir + "/h'");
  EXPECT_EQ(check, "True True 0 1 256 True 0 0 True\n");
}

TEST(QonZScrambledFile, WrongKeysAndCraftedHeadersFail) {
  const std::vector<uint8_t> plain = Random(5000, 3);
  std::vector<uint8_t> file = Scramble(Key("right"), plain), back;
  EXPECT_EQ(Unscramble(Key("wrong"), file, &back), -1);
  EXPECT_EQ(Unscramble(Key(""), file, &back), -1);
  // Truncated headers.
  for (size_t n : {size_t(0), size_t(10), size_t(255)}) {
    std::vector<uint8_t> cut(file.begin(), file.begin() + long(n));
    if (n == 0) cut.push_back(0);
    EXPECT_EQ(Unscramble(Key("right"), cut, &back), -1) << n;
  }
  // Block sizes past the end of the file, alone and overflowing together.
  struct {
    uint32_t extra, exif;
  } sizes[] = {{0x7FFFFFFF, 0}, {0, 0xFFFFFFFF}, {0x80000000u, 0x80000000u}, {5000, 1}, {1, 5000}};
  for (const auto& s : sizes) {
    std::vector<uint8_t> bad = file;
    for (int k = 0; k < 4; ++k) {
      bad[80 + k] = uint8_t(s.extra >> (8 * k));
      bad[84 + k] = uint8_t(s.exif >> (8 * k));
    }
    QonZBuffer<uint8_t> extra;
    QonZTiffExif exif;
    EXPECT_EQ(Unscramble(Key("right"), bad, &back, &extra, &exif), -1) << s.extra << " " << s.exif;
    EXPECT_EQ(extra.GetData(), nullptr);
  }
  // Another mode word.
  std::vector<uint8_t> mode = file;
  mode[68] = 2;
  EXPECT_EQ(Unscramble(Key("right"), mode, &back), -1);
  EXPECT_EQ(Unscramble(Key("right"), file, &back), 0);
  EXPECT_TRUE(back == plain);
}

TEST(QonZScrambledFile, ExtraBlockAndExifTravelScrambled) {
  const QonZScrambleKey key = Key("k2");
  QonZTiffExif exif;
  exif.InsertIfd(QonZTiffExifIFD(), -1);
  ASSERT_EQ(exif.SetMake("Maker", 0), 0);
  const std::vector<uint8_t> plain = Random(777, 5);
  QonZBuffer<uint8_t> extra(300, true);
  for (int32_t i = 0; i < 300; ++i) extra.GetData()[i] = uint8_t(i);
  QonZStorageMemBrowse in(plain.data(), int32_t(plain.size()));
  QonZStorageMemoryWrite out;
  ASSERT_EQ(ConvertScrambledFile(key, &in, &out, 1, &extra, &exif, 0), 0);
  std::vector<uint8_t> file = Bytes(out);
  const uint32_t exifSize = uint32_t(file[84]) | uint32_t(file[85]) << 8;
  EXPECT_EQ(file[80] | file[81] << 8, 300);
  ASSERT_GT(exifSize, 0u);
  EXPECT_EQ(file.size(), 256 + 300 + exifSize + 777);
  EXPECT_NE(0, std::memcmp(file.data() + 256, extra.GetData(), 300));

  QonZBuffer<uint8_t> extraBack;
  QonZTiffExif exifBack;
  uint8_t header[256];
  QonZStorageMemBrowse s(file.data(), int32_t(file.size()));
  ASSERT_EQ(ReadScrambledHeader(key, &s, &extraBack, header, &exifBack), 0);
  EXPECT_EQ(s.Tell(), int32_t(256 + 300 + exifSize));
  ASSERT_EQ(extraBack.GetCount(), 300);
  EXPECT_EQ(0, std::memcmp(extraBack.GetData(), extra.GetData(), 300));
  QonZStringEx2 make;
  ASSERT_EQ(exifBack.GetMakeText(&make, 0), 0);
  EXPECT_STREQ(make.GetString(), "Maker");
  std::vector<uint8_t> back;
  ASSERT_EQ(Unscramble(key, file, &back), 0);
  EXPECT_TRUE(back == plain);
}
