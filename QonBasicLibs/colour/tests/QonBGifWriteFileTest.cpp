// The GIF writer: exact bytes of the smallest file, pictures decoded by
// outside readers to the reduction's colours, the interlace order, and
// failures that keep the old file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "QonBasicLibs/colour/QonBGifWriteFile.h"
#include "QonBasicLibs/colour/tests/GifTestSupport.h"
#include "QonBasicLibs/core/tests/TestTempFolder.h"
#include "platform/tests/RequiredTool.h"

using namespace giftest;

namespace {

class QonBGifWriteFile : public TestTempFolder {
protected:
  std::string Path(const std::string& name) const { return dir + "/" + name; }
  // Gives bare names without the folder, in whatever order the system lists them. The tests
  // compare it only with a one-name list, so the order does not matter; a longer comparison would
  // need sorting.
  std::vector<std::string> Listing() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
    return names;
  }
};

// Parses the 1 x 1 file with struct: every field and the three 9-bit codes.
const char* kOnePixelCheck = R"PY(
import struct, sys
d = open(sys.argv[1], 'rb').read()
assert d[:6] == b'GIF87a', d[:6]
assert struct.unpack('<HHBBB', d[6:13]) == (1, 1, 0xF7, 0, 0)
table = d[13:13 + 768]
p = 13 + 768
assert struct.unpack('<BHHHHBB', d[p:p + 11]) == (0x2C, 0, 0, 1, 1, 0, 8)
p += 11
n = d[p]
assert n == 4, n
v = int.from_bytes(d[p + 1:p + 1 + n], 'little')
codes = [(v >> (9 * i)) & 511 for i in range(3)]
assert codes[0] == 256 and codes[2] == 257 and v >> 27 == 0, codes
assert d[p + 1 + n:] == b'\x00\x3b'
i = codes[1]
print(i, *table[3 * i:3 * i + 3])
)PY";

// The three 9-bit codes (256 to clear, the pixel's index, 257 to end) take 27 bits, so the picture
// data is a single block of 4 bytes with the top 5 bits zero. A failed assert in the script makes
// python exit with a non-zero status, which the test checks before the printed colour.
TEST_F(QonBGifWriteFile, OnePixelBytes) {
  if (!HaveTool("python3")) QON_SKIP_WITHOUT_TOOL("python3", "python3");
  const QonBGMemoryImage img = Picture(1, 1, 0);
  const std::string gif = Path("one.gif"), script = Path("check.py");
  // The leading :: is needed because the fixture class has the same name as the function, and
  // inside a test the plain name means the class. A result of 1 is success, 0 is failure.
  ASSERT_EQ(::QonBGifWriteFile(gif.c_str(), &img, false, nullptr, nullptr), 1);
  WriteFile(script, kOnePixelCheck);
  int status = -1;
  const std::string out = RunTool(QON_TEST_PYTHON " " + script + " " + gif, &status);
  ASSERT_EQ(status, 0) << out;
  EXPECT_EQ(out, "0 10 230 120\n");  // index 0, the pixel's red, green, blue
}

struct Case {
  int32_t w, h;
  bool interlaced;
  bool transparent;
  uint32_t seed;
};

// Two independent decoders must give the same pixels as the reduction run directly through
// ReducedRgb, and giftext must agree on the structure. An error made alike in the writer and in a
// home-made decoder would not be noticed, which is why outside tools do the reading.
TEST_F(QonBGifWriteFile, OutsideReadersDecodeTheReducedColours) {
  if (!HaveTool("convert") || !HaveTool("giftopnm") || !HaveTool("giftext"))
    QON_SKIP_WITHOUT_TOOL("convert, giftopnm or giftext", "imagemagick netpbm giflib-tools");
  const uint8_t key[3] = {40, 50, 60};  // blue, green, red
  // The interlaced heights are chosen for their passes: with 3 rows the pass that starts at row 4
  // is empty, while with 9 rows the first pass holds both row 0 and row 8.
  const Case cases[] = {
      {1, 1, false, false, 0},    {3, 5, false, false, 7},    {17, 3, true, false, 8}, {5, 3, true, true, 9},
      {301, 200, false, false, 10},  // noise: the code table fills and clears many times
      {255, 129, true, true, 11},    {1, 9, true, false, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + (c.interlaced ? " interlaced" : "") +
                 (c.transparent ? " transparent" : ""));
    const QonBGMemoryImage img = Picture(c.w, c.h, c.seed, c.transparent ? key : nullptr, 3);
    const std::string gif = Path("p.gif");
    ASSERT_EQ(::QonBGifWriteFile(gif.c_str(), &img, c.interlaced, c.transparent ? key : nullptr, nullptr), 1);
    const std::string expected = ReducedRgb(img, c.transparent ? key : nullptr);
    int status = -1;
    EXPECT_TRUE(SamePixels(RunTool("convert " + gif + " -depth 8 rgb:-", &status), expected));
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(SamePixels(PpmPixels(RunTool("giftopnm " + gif, &status)), expected));
    EXPECT_EQ(status, 0);

    const std::string bytes = ReadFile(gif);
    // This is an ASSERT because the substr calls below throw when they start past the end. The
    // header and screen fields take 13 bytes, the colour table 768 and the image descriptor 10.
    ASSERT_GT(bytes.size(), 13u + 768u + 10u);
    // The transparency block belongs to the 89a version of the format, so the signature has to
    // change with it.
    EXPECT_EQ(bytes.substr(0, 6), c.transparent ? "GIF89a" : "GIF87a");
    const std::string text = RunTool("giftext " + gif, &status);
    EXPECT_EQ(status, 0) << text;
    EXPECT_NE(text.find("Screen Size - Width = " + std::to_string(c.w) + ", Height = " + std::to_string(c.h)),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("BitsPerPixel = 8, BackGround = 0,"), std::string::npos) << text;
    EXPECT_NE(text.find(c.interlaced ? "Image is Interlaced." : "Image is Non Interlaced."), std::string::npos);
    EXPECT_NE(text.find("GIF file terminated normally."), std::string::npos);
    if (c.transparent) {
      // The block follows the colour table directly. Its packed byte 5 is disposal 1 shifted left
      // by two, plus the transparency bit: 4 + 1. The explicit length 8 is needed because the
      // literal contains zero bytes, at which a plain conversion would stop.
      EXPECT_EQ(bytes.substr(13 + 768, 8), std::string("\x21\xF9\x04\x05\x00\x00\x00\x00", 8));
      EXPECT_NE(text.find("Disposal Mode: 1"), std::string::npos) << text;
      EXPECT_NE(text.find("Transparency on: yes"), std::string::npos) << text;
      EXPECT_NE(text.find("Transparent Index: 0"), std::string::npos) << text;
      // The table's entry 0 is the caller's colour as given.
      EXPECT_EQ(bytes.substr(13, 3), std::string("\x3C\x32\x28", 3));
      const std::string info = RunTool("identify -verbose " + gif);
      EXPECT_NE(info.find("alpha: 1-bit"), std::string::npos) << info;
    } else {
      EXPECT_EQ(text.find("Ext Code"), std::string::npos);
    }
  }
}

TEST_F(QonBGifWriteFile, InterlacedRowOrder) {
  // An interlaced file holds the rows in the four passes' order: its data
  // equals that of the plain file of the rows taken in that order.
  struct Order {
    int32_t h;
    std::vector<int32_t> rows;
  } orders[] = {{3, {0, 2, 1}}, {10, {0, 8, 4, 2, 6, 1, 3, 5, 7, 9}}, {1, {0}}, {2, {0, 1}}};
  QonZPixel32 pal[256];
  for (int i = 0; i < 256; ++i) pal[i] = QonZPixel32{uint8_t(i), uint8_t(i), uint8_t(i), 0};
  for (const Order& o : orders) {
    const int32_t w = 7;
    std::vector<uint8_t> rows(static_cast<size_t>(w * o.h)), reordered(rows.size());
    // 29 is odd, so the values do not repeat within 256 bytes. The largest picture here has 70,
    // which makes all its rows different and shows up any swap.
    for (size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<uint8_t>(i * 29 % 256);
    for (int32_t k = 0; k < o.h; ++k)
      std::copy_n(rows.begin() + o.rows[k] * w, w, reordered.begin() + k * w);
    std::vector<uint8_t> inter = QonBGifEncode(rows.data(), w, o.h, pal, true, false);
    const std::vector<uint8_t> plain = QonBGifEncode(reordered.data(), w, o.h, pal, false, false);
    ASSERT_EQ(inter.size(), plain.size());
    // The flags are the last of the descriptor's ten bytes, at offset 13 + 768 + 9 = 790.
    const size_t flags = 13 + 768 + 9;
    EXPECT_EQ(inter[flags], 0x40);
    EXPECT_EQ(plain[flags], 0x00);
    // The interlace bit is the one permitted difference; once it is cleared, the two files must
    // match byte for byte.
    inter[flags] = 0;
    EXPECT_EQ(inter, plain) << o.h;
  }
}

TEST_F(QonBGifWriteFile, CodeWidthBoundaries) {
  // Index runs whose code counts cross the 9-, 10- and 11-bit limits and the
  // full table, as a grey-ramp palette shows them: decoded exactly by netpbm.
  if (!HaveTool("giftopnm")) QON_SKIP_WITHOUT_TOOL("giftopnm", "netpbm");
  QonZPixel32 pal[256];
  for (int i = 0; i < 256; ++i) pal[i] = QonZPixel32{uint8_t(i), uint8_t(i), uint8_t(i), 0};
  uint32_t seed = 1;
  // Codes 0 to 257 are taken from the start, which leaves 512 - 258 = 254 entries before 9 bits
  // run out and 4096 - 258 = 3838 before the table is full. The list has lengths on both sides of
  // these, and around the powers of two.
  for (int32_t n : {253, 254, 255, 256, 257, 258, 509, 510, 511, 512, 513, 1021, 1022, 1023, 1024, 1025,
                    2045, 2046, 2047, 2048, 2049, 3837, 3838, 3839, 3840, 3841}) {
    // The first 256 pixels count up, so that each is one code; the rest is noise.
    std::vector<uint8_t> idx(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
      // The fixed start value gives the same noise in each run. The bytes are taken from bit 16 up
      // because the low bits of such a generator repeat after a short period.
      seed = seed * 1103515245u + 12345u;
      idx[i] = i < 256 ? static_cast<uint8_t>(i) : static_cast<uint8_t>(seed >> 16);
    }
    const std::vector<uint8_t> gif = QonBGifEncode(idx.data(), n, 1, pal, false, false);
    const std::string path = Path("w.gif");
    WriteFile(path, std::string(gif.begin(), gif.end()));
    std::string expected;
    // In the grey ramp entry v is the colour (v, v, v), so each index stands for three equal
    // bytes.
    for (uint8_t v : idx) expected.append(3, static_cast<char>(v));
    int status = -1;
    const std::string out = RunTool("giftopnm " + path, &status);
    EXPECT_EQ(status, 0) << n;
    EXPECT_TRUE(SamePixels(PpmPixels(out), expected)) << n;
  }
}

TEST_F(QonBGifWriteFile, SizesOutsideTheFieldsAreRefused) {
  const std::string gif = Path("big.gif");
  // The file exists beforehand, so that the check below can show that a refused call leaves it as
  // it was.
  WriteFile(gif, "old");
  // Width and height are 16-bit fields in a GIF, with 65535 as the largest value. Each is taken
  // one too far on its own; cut to 16 bits, 65536 would be written as 0.
  struct Size {
    int32_t w, h;
  } sizes[] = {{65536, 1}, {1, 65536}, {70000, 2}};
  for (const Size& s : sizes) {
    QonBGMemoryImage img;
    ASSERT_EQ(img.Create(s.w, s.h, 4), 0);
    EXPECT_EQ(::QonBGifWriteFile(gif.c_str(), &img, false, nullptr, nullptr), 0);
  }
  QonBGMemoryImage empty;  // never created: no pixels
  EXPECT_EQ(::QonBGifWriteFile(gif.c_str(), &empty, false, nullptr, nullptr), 0);
  EXPECT_EQ(ReadFile(gif), "old");
  // The largest width still fits.
  QonBGMemoryImage wide;
  ASSERT_EQ(wide.Create(65535, 1, 4), 0);
  ASSERT_EQ(::QonBGifWriteFile(gif.c_str(), &wide, false, nullptr, nullptr), 1);
  const std::string bytes = ReadFile(gif);
  // Both fields are little-endian: FF FF is 65535 and 01 00 is 1. The length is given because of
  // the zero byte.
  EXPECT_EQ(bytes.substr(6, 4), std::string("\xFF\xFF\x01\x00", 4));
}

TEST_F(QonBGifWriteFile, UnwritableTargetsGiveZero) {
  const QonBGMemoryImage img = Picture(9, 4, 3);
  WriteFile(Path("file"), "x");
  // One folder does not exist, and the other path goes through a regular file as if it were a
  // folder.
  std::vector<std::string> targets = {Path("missing/x.gif"), Path("file/x.gif")};
  const std::string locked = Path("locked");
  std::filesystem::create_directory(locked);
  WriteFile(locked + "/old.gif", "old");
  if (geteuid() != 0) {  // permissions do not hold back the superuser
    // The folder loses its write permission while old.gif keeps its own, so the failure comes from
    // not being able to add or replace entries in the folder.
    chmod(locked.c_str(), 0500);
    targets.push_back(locked + "/old.gif");
  }
  for (const std::string& t : targets) EXPECT_EQ(::QonBGifWriteFile(t.c_str(), &img, false, nullptr, nullptr), 0) << t;
  // The permission is given back so that the folder's contents can be deleted afterwards.
  chmod(locked.c_str(), 0700);
  EXPECT_EQ(ReadFile(locked + "/old.gif"), "old");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(locked), {}), 1);
}

TEST_F(QonBGifWriteFile, WriteFailureKeepsTheOldFile) {
  // A file-size limit below the GIF's size makes the write fail part-way.
  const QonBGMemoryImage img = Picture(120, 80, 5);
  const std::string gif = Path("out.gif");
  WriteFile(gif, "old contents");
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // By default SIGXFSZ ends the process. When it is ignored, the write that crosses the limit
  // returns an error instead, and that is the path under test.
  void (*previous)(int) = signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  // Only the soft limit is lowered, because an ordinary process may raise that again but not a
  // lowered hard limit. The first 781 bytes, header and table, still fit into 2000.
  small.rlim_cur = 2000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const int32_t result = ::QonBGifWriteFile(gif.c_str(), &img, false, nullptr, nullptr);
  // The limit and the signal handler are restored before the first check, since the limit holds
  // for the whole process and would also hit test output sent to a file.
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, previous);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(ReadFile(gif), "old contents");
  EXPECT_EQ(Listing(), std::vector<std::string>{"out.gif"});  // no temporary left
  // Without the limit the same call replaces the file.
  EXPECT_EQ(::QonBGifWriteFile(gif.c_str(), &img, false, nullptr, nullptr), 1);
  EXPECT_EQ(ReadFile(gif).substr(0, 6), "GIF87a");
  EXPECT_EQ(Listing(), std::vector<std::string>{"out.gif"});
}

// The callback is a plain function without a context argument, so its record and its stop phase
// have to be globals. A test that uses them must set both before the call.
std::vector<std::pair<int32_t, int32_t>> g_calls;
int32_t g_stopPhase = -1;
int32_t Notify(int32_t phase, int32_t percent) {
  g_calls.push_back({phase, percent});
  // Any phase other than g_stopPhase gets 0, which lets the work go on; the non-zero answer asks
  // for a stop.
  return phase == g_stopPhase ? -3 : 0;
}

TEST_F(QonBGifWriteFile, NotifyPhasesAndStop) {
  const QonBGMemoryImage img = Picture(6, 4, 2);
  const std::string gif = Path("n.gif");
  g_calls.clear();
  g_stopPhase = 100;  // the read-out's results are ignored
  ASSERT_EQ(::QonBGifWriteFile(gif.c_str(), &img, false, nullptr, Notify), 1);
  // Repeated calls of one phase are folded into one entry, leaving the order in which the phases
  // began.
  std::vector<int32_t> phases;
  for (const auto& c : g_calls)
    if (phases.empty() || phases.back() != c.first) phases.push_back(c.first);
  EXPECT_EQ(phases, (std::vector<int32_t>{0, 1, 2, 100}));
  std::vector<int32_t> readout;
  for (const auto& c : g_calls)
    if (c.first == 100) readout.push_back(c.second);
  // The picture has 4 rows and the read-out reports once for each, before it is done: row k gives
  // k * 100 / 4, so 100 is not reached.
  EXPECT_EQ(readout, (std::vector<int32_t>{0, 25, 50, 75}));
  const std::string before = ReadFile(gif);
  // The stopped calls ask for an interlaced file while the one on disk is plain, so a file written
  // in spite of the stop would differ from the saved bytes.
  for (int32_t phase : {0, 1, 2}) {
    g_stopPhase = phase;
    EXPECT_EQ(::QonBGifWriteFile(gif.c_str(), &img, true, nullptr, Notify), 0);
    EXPECT_EQ(ReadFile(gif), before);
  }
  g_stopPhase = -1;
}

}  // namespace
