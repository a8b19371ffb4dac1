// The developed-thumbnail cache file: its trailer checked byte for byte by
// python3's struct under two time zones, its JPEG decoded by djpeg, and the
// read checks (stale, damaged, wrong engine) deleting the file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "QonBasicLibs/core/QonZStorageMemBrowse.h"
#include "QonBasicLibs/core/QonZTime.h"
#include "QonBasicLibs/core/tests/ScopedTimeZone.h"
#include "QonBasicLibs/core/QonZEngineVersion.h"
#include "QonBasicLibs/drawing/QonZBSBitmap.h"
#include "QonBasicLibs/tiles/QonXTccbHost.h"
#include "QonBasicLibs/tiles/QonZTccb.h"
#include "QonBasicLibs/tiles/QonYTccbSection.h"
#include "QonG/QonGDevelopParam.h"
#include "QonG/QonGFileData/tests/FileDataTestSupport.h"
#include "QonG/QonGFileData/QonGFileDataThumbnailCache.h"
#include "QonG/tests/QonGToolSupport.h"
#include "codecs/jpeg/tests/JpegTestSupport.h"
#include "platform/tests/RequiredTool.h"

namespace {

using Cache = QonGThumbnailCacheFile;

// 27 Oct 2024 02:30:00 in Berlin, the second time (standard time).
constexpr int64_t kRepeatedHourSecond = 1729992600;
// The same instant is 12:00 in Berlin, on summer time, so the two zones must give different digits
// in the trailer.
constexpr int64_t kSummerNoon = 1719828000;  // 1 Jul 2024 10:00 UTC

// Opening truncates an existing file, and the temporary stream closes at the end of the statement,
// so the next step finds the whole content on disk.
void WriteBytes(const std::string& path, const Bytes& b) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

// Without the zone file the C library would quietly take the name as UTC, and the Berlin digits
// would fail for no fault of the cache.
bool HaveBerlin() { return access("/usr/share/zoneinfo/Europe/Berlin", R_OK) == 0; }

class QonGFileDataThumbnailCache : public qontest::FileDataTest {
protected:
  void SetUp() override {
    FileDataTest::SetUp();
    sec = QonXTccbHost::GetDefaultSection();
    dir = dir_;
    frames = dir + "/frames";
    std::filesystem::create_directory(frames);
    // The cache file lies beside IMG_0001.nef with the same base name; the record tests expect the
    // record to find this very path by itself.
    path = frames + "/IMG_0001.mvi";
  }
  // A w x h image in four flat quadrants (red, green, blue, white from
  // the top left, clockwise), so an orientation shows at the corners.
  QonZTccb* Quadrants(int32_t w, int32_t h) {
    // The caller owns the result: it goes back through DeleteTccb, or to a bitmap surface by way
    // of HoldThumbnail.
    QonZTccb* t = sec->CreateTccb(4, nullptr, 0, -1, 0, nullptr);
    std::vector<uint32_t> px(size_t(w) * h);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        const bool right = x >= w / 2, bottom = y >= h / 2;
        // Pixels are 0xAARRGGBB. Top left is red, top right green, bottom left blue and bottom
        // right white; the corner colours expected after turning rest on this.
        px[size_t(y) * w + x] = !bottom ? (right ? 0xFF00FF00u : 0xFFFF0000u) : (right ? 0xFFFFFFFFu : 0xFF0000FFu);
      }
    EXPECT_EQ(t->CopyBlocksFrom(QonZRect(0, 0, w, h), QonZRect(0, 0, w, h), px.data(), w, h), 0);
    return t;
  }
  uint32_t Get(QonZTccb* t, int32_t x, int32_t y) {
    uint32_t v = 0;
    EXPECT_EQ(t->GetPixel(x, y, &v), 0);
    return v;
  }
  // A raw record of the frames folder over a 64 x 48 dump, its set's
  // engine selector and orientation given.
  void RawRecord(QonGFileData& rec, int32_t selector, int32_t orientation = 1) {
    MakeNef("frames/IMG_0001.nef", 64, 48);
    Open(rec, {"frames/IMG_0001.nef"});
    // A failed ASSERT leaves this helper but not the calling test, which then goes on without a
    // set in the record.
    ASSERT_EQ(rec.GetKindFlag(), 1);
    QonGDevelopParam* set = new QonGDevelopParam();
    set->isRaw = 1;
    // The selector travels in paramVersion. It decides whether the cache may be written at all and
    // which engine mode byte goes into the trailer.
    set->paramVersion = selector;
    set->userOrientation = orientation;
    rec.DevelopParam.SetLocked(set);
  }
  // A bitmap surface of the developed thumbnail over a new image.
  static void HoldThumbnail(QonGFileData& rec, QonZTccb* image) {
    QonZBSBitmap* b = new QonZBSBitmap(4);
    b->SetTccb(image);
    rec.ImageCache3.SetLocked(b);
  }
  QonZTccbSection* sec = nullptr;
  std::string dir, frames, path;
};

using qontest::ScopedEngineVersion;

// One damaged trailer: bytes overwrite the good one from offset on, and timeShift is added to the
// file time asked about. Expected is 0 for a match, -1 for a format error and -2 for another time.
struct TrailerCase {
  const char* name;
  int32_t offset;  // -1: no change
  std::string bytes;
  int32_t engineVersion;
  int64_t timeShift;
  int16_t expected;
};

}  // namespace

// Selector 0 goes with engine 10 or 15, selector 1 with 15 alone; the other pairs tried are
// refused.
TEST_F(QonGFileDataThumbnailCache, AllowedBySelectorAndEngineVersion) {
  struct {
    int32_t selector, version;
    bool allowed;
  } cases[] = {{0, 10, true}, {0, 15, true}, {1, 15, true}, {1, 10, false},
               {-1, 15, false}, {2, 15, false}, {0, -1, false}, {0, 12, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(Cache::IsAllowed(c.selector, c.version), c.allowed) << c.selector << "/" << c.version;
    // Selectors other than 1 fall back to mode 0, even -1 and 2. The mode alone therefore does not
    // tell that a selector is allowed; IsAllowed has to be asked.
    EXPECT_EQ(Cache::EngineModeFor(c.selector), c.selector == 1 ? 1 : 0);
  }
}

TEST_F(QonGFileDataThumbnailCache, TrailerBytesUnderUtcAndBerlinPerPythonStruct) {
  struct {
    const char* zone;
    int64_t time;
    const char* digits;
  } zones[] = {{"UTC", kSummerNoon, "20240701100000"},
               {"Europe/Berlin", kSummerNoon, "20240701120000"},
               {"Europe/Berlin", kRepeatedHourSecond, "20241027023000"}};
  QonZTccb* img = Quadrants(64, 48);
  for (const auto& z : zones) {
    if (std::string(z.zone) != "UTC" && !HaveBerlin())
      QON_SKIP_WITHOUT_TOOL("time zone data (Europe/Berlin)", "tzdata");
    qon_test::ScopedTimeZone tz(z.zone);
    // The version field has seven bytes, so "1.0.4 build 77" is cut to "1.0.4 b" in the expected
    // output.
    ASSERT_EQ(Cache::Write(path.c_str(), img, 1, 1, "1.0.4 build 77", z.time), 0);
    // The interpreter sees the same TZ and reads the trailer on its own.
    bool ok = false;
    // The fields add up to 64 bytes: signature at 0, a blank at 18, version at 19, engine mode at
    // 26, the date digits from 32 to 45 and the length at 56. The length is hexadecimal text,
    // 00000040 for 64. The JPEG's end marker must stand directly before the signature.
    const std::string out = qon_test::RunPython(qon_test::TempFolder(dir), R"(
import struct, sys
d = open(')" + path + R"(', 'rb').read()
t = d[-64:]
sig, blank, ver, mode, zero1, y, mo, da, h, mi, s, zero2, ln = struct.unpack('<18sc7sB5s4s2s2s2s2s2s10s8s', t)
assert zero1 == b'\0' * 5 and zero2 == b'\0' * 10, 'zeros'
assert d[-66:-64] == b'\xff\xd9', 'jpeg end'
print(sig.decode(), blank == b' ', ver.decode(), mode, (y + mo + da + h + mi + s).decode(), ln.decode())
)",
                                                 &ok);
    ASSERT_TRUE(ok) << out;
    EXPECT_EQ(out, std::string("MORVELIN THUMBNAIL True 1.0.4 b 1 ") + z.digits + " 00000040\n") << z.zone;
    EXPECT_EQ(Cache::CheckTrailer(nullptr, 15, z.time), -1);
  }
  sec->DeleteTccb(img);
}

TEST_F(QonGFileDataThumbnailCache, JpegPartDecodesWithDjpegAndReadsBackTurned) {
  if (!HaveTool("djpeg")) QON_SKIP_WITHOUT_TOOL("djpeg", "libjpeg-turbo-progs");
  qon_test::ScopedTimeZone tz("UTC");
  QonZTccb* img = Quadrants(64, 48);
  struct {
    int32_t orientation;
    int32_t width, height;
    // Orientation 6 stores the 64 x 48 image as 48 x 64, with the shown top right (green) at the
    // top left. Orientation 3 is a half turn, which brings the white bottom right corner there.
    uint32_t topLeft;  // stored form's top-left colour: 6 turns the shown image back a quarter left
  } cases[] = {{1, 64, 48, 0xFF0000}, {6, 48, 64, 0x00FF00}, {3, 64, 48, 0xFFFFFF}};
  for (const auto& c : cases) {
    ASSERT_EQ(Cache::Write(path.c_str(), img, c.orientation, 0, nullptr, kSummerNoon), 0);
    Bytes file = ReadFileBytes(path);
    ASSERT_GT(file.size(), 64u);
    // The trailer is cut off, so djpeg judges the JPEG part alone.
    WriteBytes(dir + "/part.jpg", Bytes(file.begin(), file.end() - 64));
    int status = 0;
    // The second line of the PNM header holds width and height, and the first 20 bytes are enough
    // to reach it.
    const std::string info =
        RunTool("djpeg -pnm '" + dir + "/part.jpg' | head -c 20 | sed -n 2p", &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(info, std::to_string(c.width) + " " + std::to_string(c.height) + "\n") << c.orientation;

    QonZTccb* back = sec->CreateTccb(4, nullptr, 0, -1, 0, nullptr);
    // Reading returns the stored form and does not turn it again: the size and corner expected
    // below are those of the file.
    ASSERT_EQ(Cache::Read(path.c_str(), back, 15, kSummerNoon), 0);
    QonZRect r;
    back->GetRect(&r);
    EXPECT_EQ(r.right - r.left, c.width);
    EXPECT_EQ(r.bottom - r.top, c.height);
    // Sampled four pixels in from the corner, with a tolerance of 24 a channel, because JPEG
    // coding is lossy. The mask drops the alpha byte.
    const uint32_t p = Get(back, 4, 4) & 0xFFFFFF;
    for (int shift : {0, 8, 16})
      EXPECT_NEAR(int(p >> shift & 0xFF), int(c.topLeft >> shift & 0xFF), 24) << c.orientation << " " << shift;
    sec->DeleteTccb(back);
    EXPECT_TRUE(std::filesystem::exists(path));
  }
  sec->DeleteTccb(img);
}

TEST_F(QonGFileDataThumbnailCache, TrailerChecksByTable) {
  qon_test::ScopedTimeZone tz("UTC");
  uint8_t good[64];
  ASSERT_EQ(Cache::MakeTrailer(good, 0, "abc", kSummerNoon), 0);
  const TrailerCase cases[] = {
      {"valid", -1, "", 15, 0, 0},
      {"valid for engine 10", -1, "", 10, 0, 0},
      {"version text ignored", 19, "\xff\x01zzzzz", 15, 0, 0},
      {"length 65", 56, "00000041", 15, 0, -1},
      {"length not hex", 56, "zzzzzzzz", 15, 0, -1},
      {"signature", 0, "X", 15, 0, -1},
      {"no library data", -1, "", -1, 0, -1},
      {"engine mode 1 on 10", 26, "\x01", 10, 0, -1},
      {"engine mode 2", 26, "\x02", 15, 0, -1},
      {"month not digits", 36, "xx", 15, 0, -1},
      {"one second later", -1, "", 15, 1, -2},
      {"one second earlier", -1, "", 15, -1, -2},
  };
  for (const TrailerCase& c : cases) {
    // A start and an end marker stand in for the JPEG, since the check looks at the last 64 bytes.
    // The trailer thus begins at byte 4, which the copy below adds to the offset.
    Bytes b = {0xFF, 0xD8, 0xFF, 0xD9};
    b.insert(b.end(), good, good + 64);
    if (c.offset >= 0) std::memcpy(b.data() + 4 + c.offset, c.bytes.data(), c.bytes.size());
    QonZStorageMemBrowse s(b.data(), int32_t(b.size()));
    EXPECT_EQ(Cache::CheckTrailer(&s, c.engineVersion, kSummerNoon + c.timeShift), c.expected) << c.name;
  }
  // Under 64 bytes: a format error before any seek.
  for (size_t n : {0, 8, 63}) {
    // Takes the last n bytes of a good trailer. With 8 the length field is still complete and
    // correct, so the size of the storage alone must cause the refusal.
    Bytes b(good + 64 - n, good + 64);
    QonZStorageMemBrowse s(b.data(), int32_t(b.size()));
    EXPECT_EQ(Cache::CheckTrailer(&s, 15, kSummerNoon), -1) << n;
  }
  // The engine mode byte follows the selector.
  uint8_t one[64];
  ASSERT_EQ(Cache::MakeTrailer(one, 1, nullptr, kSummerNoon), 0);
  EXPECT_EQ(one[26], 1);
  // Without version text the seven bytes are zeros, not blanks.
  EXPECT_EQ(Bytes(one + 19, one + 26), Bytes(7, 0));
  // A negative file time has no digits to write, so no trailer is made; Write relies on this to
  // stop early.
  EXPECT_EQ(Cache::MakeTrailer(one, 0, nullptr, -1), -1);
}

TEST_F(QonGFileDataThumbnailCache, RepeatedHourMatchesEitherInstant) {
  if (!HaveBerlin()) QON_SKIP_WITHOUT_TOOL("time zone data (Europe/Berlin)", "tzdata");
  qon_test::ScopedTimeZone tz("Europe/Berlin");
  // The trailer keeps local digits without an offset from UTC. Both 00:30 and 01:30 UTC were
  // 02:30:00 in Berlin that night, so the two instants give the same trailer and each must be
  // accepted.
  for (int64_t written : {kRepeatedHourSecond - 3600, kRepeatedHourSecond}) {
    uint8_t t[64];
    ASSERT_EQ(Cache::MakeTrailer(t, 0, nullptr, written), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(t + 32), 14), "20241027023000");
    QonZStorageMemBrowse s(t, 64);
    EXPECT_EQ(Cache::CheckTrailer(&s, 15, written), 0) << written;
    // Two hours, not one: an hour after the first instant the clock shows 02:30:00 again, and that
    // would match.
    EXPECT_EQ(Cache::CheckTrailer(&s, 15, written + 7200), -2);
  }
}

TEST_F(QonGFileDataThumbnailCache, ReadOfStaleOrDamagedFileDeletesIt) {
  qon_test::ScopedTimeZone tz("UTC");
  const std::string raw = frames + "/IMG_0001.CR2";
  WriteBytes(raw, Bytes(10, 1));
  // The shell's touch sets the time independently of the library, and the value read back is
  // checked before anything relies on it.
  ASSERT_EQ(system(("touch -d '2024-07-01 10:00:00 UTC' '" + raw + "'").c_str()), 0);
  QonZTime mtime;
  ASSERT_EQ(mtime.SetFromFileModified(raw.c_str()), 0);
  ASSERT_EQ(mtime.GetValue(), kSummerNoon);
  QonZTccb* img = Quadrants(32, 32);
  QonZTccb* back = sec->CreateTccb(4, nullptr, 0, -1, 0, nullptr);

  // The raw file touched a second later: stale.
  ASSERT_EQ(Cache::Write(path.c_str(), img, 1, 0, nullptr, mtime.GetValue()), 0);
  ASSERT_EQ(system(("touch -d '2024-07-01 10:00:01 UTC' '" + raw + "'").c_str()), 0);
  ASSERT_EQ(mtime.SetFromFileModified(raw.c_str()), 0);
  // The file itself is intact; one second of difference in the raw file's time makes it stale. The
  // failed read deletes it, so each part below writes the file anew.
  EXPECT_EQ(Cache::Read(path.c_str(), back, 15, mtime.GetValue()), -2);
  EXPECT_FALSE(std::filesystem::exists(path));

  // A length field of 65.
  ASSERT_EQ(Cache::Write(path.c_str(), img, 1, 0, nullptr, mtime.GetValue()), 0);
  Bytes file = ReadFileBytes(path);
  // The length is the last field, so the final eight bytes are replaced; hexadecimal 41 is 65, one
  // more than a trailer has.
  std::memcpy(file.data() + file.size() - 8, "00000041", 8);
  WriteBytes(path, file);
  EXPECT_EQ(Cache::Read(path.c_str(), back, 15, mtime.GetValue()), -1);
  EXPECT_FALSE(std::filesystem::exists(path));

  // A file that is no JPEG at all, and one cut inside the trailer.
  for (Bytes junk : {Bytes(100, 'x'), Bytes(file.begin(), file.end() - 1)}) {
    WriteBytes(path, junk);
    EXPECT_NE(Cache::Read(path.c_str(), back, 15, mtime.GetValue()), 0);
    EXPECT_FALSE(std::filesystem::exists(path));
  }
  // Missing: the open's status, nothing else.
  EXPECT_NE(Cache::Read(path.c_str(), back, 15, mtime.GetValue()), 0);
  sec->DeleteTccb(back);
  sec->DeleteTccb(img);
}

TEST_F(QonGFileDataThumbnailCache, FailedWriteLeavesTheOldFileAndNoTemporary) {
  qon_test::ScopedTimeZone tz("UTC");
  WriteBytes(path, Bytes{'o', 'l', 'd'});
  QonZTccb* img = Quadrants(16, 16);
  // Unknown file time: no trailer can be made, so nothing is written.
  EXPECT_EQ(Cache::Write(path.c_str(), img, 1, 0, nullptr, -1), -1);
  // An image with nothing in it does not encode.
  QonZTccb* empty = sec->CreateTccb(4, nullptr, 0, -1, 0, nullptr);
  EXPECT_NE(Cache::Write(path.c_str(), empty, 6, 0, nullptr, kSummerNoon), 0);
  EXPECT_EQ(Cache::Write(path.c_str(), nullptr, 1, 0, nullptr, kSummerNoon), -1);
  // After three failures of different kinds the old bytes must be unchanged: a write may replace
  // the file only once the new content is complete.
  EXPECT_EQ(ReadFileBytes(path), (Bytes{'o', 'l', 'd'}));
  int entries = 0;
  // The folder held one file at the start, so a temporary left behind by a failed write would
  // raise the count to 2.
  for (const auto& e : std::filesystem::directory_iterator(frames)) entries += e.is_regular_file() ? 1 : 0;
  EXPECT_EQ(entries, 1);
  sec->DeleteTccb(empty);
  sec->DeleteTccb(img);
}

TEST_F(QonGFileDataThumbnailCache, RecordWritesOnlyWhatItMayAndReadsItBack) {
  qon_test::ScopedTimeZone tz("UTC");
  // Fixes the engine at 15, where selectors 0 and 1 are both allowed; refusals then come from the
  // case's own values.
  ScopedEngineVersion engine(15);
  struct {
    const char* name;
    int32_t selector;
    uint8_t noWrite, make, replace, held, existing;
    // The record's answers: 0 written, 1 nothing held to write, 2 a file is there and replace is
    // off, 3 writing not allowed, -1 the held object is no bitmap surface.
    int16_t expected;
  } cases[] = {
      {"never installed set", -1, 0, 0, 0, 1, 0, 3},
      {"selector 2", 2, 0, 0, 0, 1, 0, 3},
      {"worker copy", 0, 1, 0, 0, 1, 0, 3},
      {"nothing held", 0, 0, 0, 0, 0, 0, 1},
      {"file there", 0, 0, 0, 0, 1, 1, 2},
      {"file there, replace", 1, 0, 0, 1, 1, 1, 0},
      {"written", 0, 0, 1, 0, 1, 0, 0},
      {"held object no bitmap surface", 0, 0, 0, 0, 2, 0, -1},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(path);
    if (c.existing) WriteBytes(path, Bytes{'o', 'l', 'd'});
    QonGFileData rec;
    RawRecord(rec, c.selector);
    rec.NoWrite = c.noWrite;
    if (c.held == 1) HoldThumbnail(rec, Quadrants(40, 30));
    // A parameter set is put where a bitmap surface belongs, to show that the held object's type
    // is checked before it is used.
    if (c.held == 2) rec.ImageCache3.SetLocked(new QonGDevelopParam());
    EXPECT_EQ(rec.WriteDevelopedThumbnail(c.make, c.replace, nullptr), c.expected) << c.name;
    const bool written = c.expected == 0;
    // A refused write neither creates a file nor removes the one already there.
    EXPECT_EQ(std::filesystem::exists(path), written || c.existing) << c.name;
    if (!written) continue;
    // The engine mode byte follows the selector; the record reads the file
    // back into a bitmap surface of kind 4.
    const Bytes file = ReadFileBytes(path);
    // The trailer starts 64 bytes before the end and the mode byte is at 26 in it.
    EXPECT_EQ(file[file.size() - 64 + 26], c.selector == 1 ? 1 : 0) << c.name;
    QonZObjRef out;
    ASSERT_EQ(rec.ReadDevelopedThumbnail(&out), 0) << c.name;
    QonZBSBitmap* b = QonZBSBitmap::FromBS(out.object);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->GetKind(), 4);
    QonZRect r;
    b->GetTccb()->GetRect(&r);
    EXPECT_EQ(std::vector<int32_t>({r.right - r.left, r.bottom - r.top}), std::vector<int32_t>({40, 30}));
  }
}

TEST_F(QonGFileDataThumbnailCache, TouchedRawFileMakesTheRecordsCacheStale) {
  qon_test::ScopedTimeZone tz("UTC");
  ScopedEngineVersion engine(15);
  {
    // This record lives in its own block and is gone before the raw file's time changes; a new one
    // opens the file afterwards.
    QonGFileData rec;
    RawRecord(rec, 0, 6);
    HoldThumbnail(rec, Quadrants(40, 30));
    ASSERT_EQ(rec.WriteDevelopedThumbnail(0, 0, nullptr), 0);
    // Orientation 6: stored turned back, 30 x 40.
    QonZObjRef out;
    ASSERT_EQ(rec.ReadDevelopedThumbnail(&out), 0);
    QonZRect r;
    QonZBSBitmap::FromBS(out.object)->GetTccb()->GetRect(&r);
    EXPECT_EQ(std::vector<int32_t>({r.right, r.bottom}), std::vector<int32_t>({30, 40}));
  }
  // The new time lies before the stored one. The cache is stale all the same, since the times must
  // be equal and not merely in order.
  ASSERT_EQ(system(("touch -d '2020-01-02 03:04:05 UTC' '" + frames + "/IMG_0001.nef'").c_str()), 0);
  QonGFileData rec;
  Open(rec, {"frames/IMG_0001.nef"});
  QonZObjRef out;
  EXPECT_EQ(rec.ReadDevelopedThumbnail(&out), -2);
  EXPECT_EQ(out.object, nullptr);
  EXPECT_FALSE(std::filesystem::exists(path));
  // Deleting what is not there, and a non-raw record reading.
  EXPECT_EQ(rec.DeleteDevelopedThumbnail(), -1);
  Touch("frames/IMG_0002.JPG");
  QonGFileData jpeg;
  Open(jpeg, {"frames/IMG_0002.JPG"});
  EXPECT_EQ(jpeg.ReadDevelopedThumbnail(&out), -1);
}
