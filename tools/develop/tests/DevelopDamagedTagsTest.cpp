// The develop program on raw files whose tags contradict the file, on a
// write past the file-size limit and on a stop during the automatic scan of
// a large frame, each run as a child (DevelopChildRun.h):
// - copies of the corpus raws and the bundled sample, damaged here in one
//   tag each (a table: kind, damage, the words of the refusal): colour
//   filter patterns that are no 2 x 2 cell, tables whose count runs past
//   the file or past what the tag holds, raw data that begin inside the
//   header or another record, crops past the sensor's edge, levels and bit
//   depths whose count is not the image's one sample, camera names that are
//   not text. Each is refused as damaged, says why, and leaves nothing;
// - under a small file-size limit (ulimit -f) a develop fails with a
//   message that names the output and the limit: no signal ends it, an
//   existing output keeps its bytes, nothing of the run is left;
// - onto a disk that fills during the write (a small tmpfs in a mount
//   namespace of the run's own) a develop says the disk is full, the same;
// - a develop of a 100-megapixel DNG written here (uncompressed, its
//   samples a hole of the file) ends within 300 ms of a stop signal, at
//   moments from the start through the automatic white-balance scan.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <future>
#include <set>
#include <string>
#include <vector>

#include "DevelopChildRun.h"
#include "DevelopTestSupport.h"

namespace {

namespace fs = std::filesystem;
using developtest::ChildRun;
using developtest::Develop;
using developtest::Get;
using developtest::Ifd;
using developtest::kSanitized;
using developtest::Put;
using developtest::ReadBytes;
using developtest::RunOptions;
using developtest::WalkIfds;
using developtest::WriteBytes;

using Bytes = std::vector<uint8_t>;

// The entry of a tag in the first directory that holds it; 0 when none does.
size_t EntryOf(const Bytes& d, uint16_t tag) {
  const bool be = d.size() > 8 && d[0] == 'M';
  std::vector<Ifd> ifds;
  std::set<uint32_t> seen;
  WalkIfds(d, be, Get(d, 4, 4, be), 0, &seen, &ifds);
  for (const Ifd& ifd : ifds)
    if (size_t e = ifd.Entry(tag)) return e;
  return 0;
}

// The file's TIFF byte order.
bool BigEndian(const Bytes& d) { return d.size() > 8 && d[0] == 'M'; }

// One damage of one tag: false when the file has no such tag.
using Damage = std::function<bool(Bytes*)>;

// The entry's count set to n.
Damage Count(uint16_t tag, uint32_t n) {
  return [=](Bytes* d) {
    const size_t e = EntryOf(*d, tag);
    if (e) Put(*d, e + 4, 4, BigEndian(*d), n);
    return e != 0;
  };
}

// The entry's first value set to v: in the entry, or in its value area
// when its values take more than four bytes.
Damage FirstValue(uint16_t tag, uint32_t v) {
  return [=](Bytes* d) {
    const size_t e = EntryOf(*d, tag);
    if (!e) return false;
    const bool be = BigEndian(*d);
    const uint32_t type = Get(*d, e + 2, 2, be), count = Get(*d, e + 4, 4, be);
    const int size = type == 1 || type == 7 ? 1 : type == 3 ? 2 : 4;
    const size_t at = uint64_t(count) * uint32_t(size) <= 4 ? e + 8 : Get(*d, e + 8, 4, be);
    if (at + size_t(size) > d->size()) return false;
    Put(*d, at, size, be, v);
    return true;
  };
}

// The second SHORT of an entry grown by `by`.
Damage SecondShortGrown(uint16_t tag, uint32_t by) {
  return [=](Bytes* d) {
    const size_t e = EntryOf(*d, tag);
    if (e) Put(*d, e + 10, 2, BigEndian(*d), Get(*d, e + 10, 2, BigEndian(*d)) + by);
    return e != 0;
  };
}

// A LinearizationTable count whose values end `past` bytes after the file.
Damage TableRunningPastTheEnd(uint32_t past) {
  return [=](Bytes* d) {
    const size_t e = EntryOf(*d, 50712);
    if (!e) return false;
    const uint32_t at = Get(*d, e + 8, 4, BigEndian(*d));
    Put(*d, e + 4, 4, BigEndian(*d), uint32_t((d->size() - at + past) / 2));
    return true;
  };
}

// The first bytes of an ASCII entry's text (in the entry, or in its value
// area when it takes more than four bytes) replaced by `bytes`.
Damage TextBytes(uint16_t tag, std::string bytes) {
  return [=](Bytes* d) {
    const size_t e = EntryOf(*d, tag);
    if (!e) return false;
    const uint32_t count = Get(*d, e + 4, 4, BigEndian(*d));
    const size_t at = count <= 4 ? e + 8 : Get(*d, e + 8, 4, BigEndian(*d));
    if (bytes.size() > count || at + bytes.size() > d->size()) return false;
    std::copy(bytes.begin(), bytes.end(), d->begin() + long(at));
    return true;
  };
}

// The CIFF heap's records of a CRW, as the harness finds them.
Damage CiffField(const char* name, uint32_t value) {
  return [=](Bytes* d) {
    for (const developtest::Field& f : developtest::CiffFields(*d))
      if (f.name == name) {
        *d = developtest::WithField(*d, f, value);
        return true;
      }
    return false;
  };
}

// The sensor record's right edge of the visible area (0x1031, value 6 after
// the size word; "sensor width" is value 0)
// moved past the sensor's width.
Damage CrwCropPastTheEdge() {
  return [](Bytes* d) {
    for (const developtest::Field& f : developtest::CiffFields(*d))
      if (f.name == "sensor width") {
        const uint32_t width = Get(*d, f.at, 2, false);
        Put(*d, f.at + 12, 2, false, width + 24);
        return true;
      }
    return false;
  };
}

struct Row {
  const char* kind;    // the corpus folder, or "sample"
  const char* damage;  // what the damage is
  Damage apply;
  const char* says;    // words of the refusal
};

std::vector<fs::path> RawsOf(const std::string& kind) {
  std::vector<fs::path> files;
  if (kind == "sample") {
    if (fs::exists(QON_SAMPLE_RAW)) files.push_back(QON_SAMPLE_RAW);
    return files;
  }
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(fs::path(QON_TEST_CORPUS_DIR) / kind, ec))
    if (e.is_regular_file()) files.push_back(e.path());
  std::sort(files.begin(), files.end());
  return files;
}

class DevelopDamagedTags : public developtest::RunFolderTest {
protected:
  // Every file of the run's work folders (swap, lock, settings).
  std::vector<std::string> LeftInWorkFolders() const {
    std::vector<std::string> left;
    for (const std::string& work : Names(root_ + "/tmp"))
      for (const std::string& name : Names(root_ + "/tmp/" + work)) left.push_back(work + "/" + name);
    return left;
  }
};

constexpr char kPattern[] = "damaged: its colour filter pattern is not a 2 x 2 red, green and blue cell";
constexpr char kTable[] = "damaged: a table's count runs past the file or past what its tag holds";
constexpr char kCrop[] = "damaged: its crop or active area lies outside the sensor";
constexpr char kOffset[] = "damaged: its raw data begin inside the file's header or another of its parts";
constexpr char kName[] = "damaged: its camera name is not text";
constexpr char kTags[] = "damaged: its tags contradict its data";

TEST_F(DevelopDamagedTags, AreRefusedAsDamagedWithTheirCause) {
  const Row rows[] = {
      {"NEF", "CFARepeatPatternDim 0xFFFF", FirstValue(33421, 0xFFFF), kPattern},
      {"NEF", "CFARepeatPatternDim count 0", Count(33421, 0), kPattern},
      {"NEF", "CFAPattern byte 0x80", FirstValue(33422, 0x80), kPattern},
      {"NEF", "CFAPattern count 0", Count(33422, 0), kPattern},
      {"DNG", "CFAPattern byte 0x80", FirstValue(33422, 0x80), kPattern},
      {"DNG", "CFARepeatPatternDim count 0", Count(33421, 0), kPattern},
      {"DNG", "CFARepeatPatternDim 0xFFFF", FirstValue(33421, 0xFFFF), kPattern},
      {"DNG", "LinearizationTable past what a count can hold", Count(50712, 0x80000000u), kTable},
      {"DNG", "LinearizationTable longer than the sample values", Count(50712, 0x10001), kTable},
      // The directory cannot be read: the file's kind is not known.
      {"DNG", "LinearizationTable past the file's end", TableRunningPastTheEnd(4096), "damaged or cut short"},
      {"DNG", "ColorMatrix1 count 0xFFFFFFFF", Count(50721, 0xFFFFFFFFu), kTable},
      {"DNG", "ColorMatrix1 count 8", Count(50721, 8), kTable},
      {"DNG", "AsShotNeutral count 2", Count(50728, 2), kTable},
      {"DNG", "DefaultCropSize past the sensor's edge", SecondShortGrown(50720, 40), kCrop},
      {"DNG", "first tile offset 1", FirstValue(324, 1), kOffset},
      {"CRW", "raw data offset 1", CiffField("raw data offset", 1), kOffset},
      {"CRW", "crop past the sensor's edge", CrwCropPastTheEdge(), kCrop},
      {"sample", "raw data offset 1", CiffField("raw data offset", 1), kOffset},
      {"sample", "crop past the sensor's edge", CrwCropPastTheEdge(), kCrop},
      // Per-sample tags whose count is not the image's one sample, camera
      // names that are not text: the camera name record pointing at its
      // heap's first bytes (a maker "" and a model of binary bytes), or its
      // maker's bytes zeroed.
      {"DNG", "WhiteLevel count 2 for its one sample", Count(50717, 2), kTable},
      {"DNG", "BlackLevel count 2 for its 1 x 1 pattern of one sample", Count(50714, 2), kTable},
      {"DNG", "BitsPerSample count 2 for its one sample", Count(258, 2), kTags},
      {"DNG", "UniqueCameraModel of binary bytes", TextBytes(50708, "\x0b\xe3[w"), kName},
      {"NEF", "Model of binary bytes", TextBytes(272, "\x01\xe3"), kName},
      {"CRW", "camera name record at its heap's first bytes", CiffField("camera name offset", 0), kName},
      {"CRW", "camera name's maker zeroed", CiffField("camera name", 0), kName},
      {"sample", "camera name record at its heap's first bytes", CiffField("camera name offset", 0), kName},
  };
  struct Case {
    std::string name;
    std::string says;
    Bytes bytes;
    std::string extension;
  };
  std::vector<Case> cases;
  for (const Row& row : rows)
    for (const fs::path& raw : RawsOf(row.kind)) {
      Case c{std::string(row.kind) + " " + raw.filename().string() + ": " + row.damage, row.says, ReadBytes(raw),
             raw.extension().string()};
      ASSERT_TRUE(row.apply(&c.bytes)) << c.name << ": the tag was not found";
      cases.push_back(std::move(c));
    }
  if (cases.empty()) GTEST_SKIP() << "neither the corpus nor the bundled sample is there";
  // Four at a time, each into its own output folder.
  std::vector<ChildRun> runs(cases.size());
  std::vector<std::vector<std::string>> left(cases.size());
  for (size_t first = 0; first < cases.size(); first += 4) {
    std::vector<std::future<void>> running;
    for (size_t i = first; i < std::min(cases.size(), first + 4); ++i)
      running.push_back(std::async(std::launch::async, [&, i] {
        const std::string folder = root_ + "/out/" + std::to_string(i);
        fs::create_directories(folder);
        const std::string raw = root_ + "/case" + std::to_string(i) + cases[i].extension;
        WriteBytes(raw, cases[i].bytes);
        runs[i] = Develop(raw, folder + "/developed.jpg", Options());
        left[i] = Names(folder);
        fs::remove(raw);
      }));
    for (auto& r : running) r.get();
  }
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_TRUE(runs[i].exited) << "signal " << runs[i].signal;
    EXPECT_EQ(runs[i].exit, 1) << runs[i].err;
    EXPECT_NE(runs[i].err.find(cases[i].says), std::string::npos) << runs[i].err;
    EXPECT_EQ(left[i], std::vector<std::string>()) << "the run wrote into the output folder";
  }
  EXPECT_EQ(LeftInWorkFolders(), std::vector<std::string>());
}

// A file-size limit below what the run writes: the write fails as on a
// full disk, an existing output of that name keeps its bytes, nothing of
// the run is left. Below the output's size (a TIFF of 11 MiB) the output is
// named; below the tile swap file's first 10 MiB the work folder.
TEST_F(DevelopDamagedTags, AWritePastTheFileSizeLimitFailsAsOnAFullDisk) {
  const std::string raw = QON_SAMPLE_RAW;
  if (!fs::exists(raw)) GTEST_SKIP() << "the bundled sample is missing: " << raw;
  struct Limit {
    const char* output;
    long bytes;
    std::string says;
  };
  const std::string tif = root_ + "/out/developed.tif";
  const Limit limits[] = {
      {"developed.tif", 21L << 19,
       "the output " + tif + " could not be written: a write reached the file-size limit of 10 MiB (ulimit -f), as "
       "on a full disk"},
      {"developed.jpg", 256L << 10,
       "the tile swap file cannot take its first 10 MiB: the file-size limit is 256 KiB (ulimit -f), as on a full "
       "disk"},
  };
  const Bytes before = {'o', 'l', 'd', '\n'};
  for (const Limit& limit : limits) {
    SCOPED_TRACE(limit.output);
    const std::string out = root_ + "/out/" + limit.output;
    WriteBytes(out, before);
    RunOptions o = Options();
    o.fileSizeLimit = limit.bytes;
    const ChildRun r = Develop(raw, out, o);
    EXPECT_TRUE(r.exited) << "signal " << r.signal << ": " << r.err;
    EXPECT_EQ(r.exit, 1) << r.err;
    EXPECT_NE(r.err.find(limit.says), std::string::npos) << r.err;
    EXPECT_EQ(ReadBytes(out), before);
    EXPECT_EQ(Names(root_ + "/out"), std::vector<std::string>{limit.output});
    EXPECT_EQ(LeftInWorkFolders(), std::vector<std::string>());
    fs::remove(out);
  }
}

// The unshare options that give a process a mount namespace of its own in
// which it may mount a tmpfs: "-m" for root (CI), "-Urm" through a user
// namespace otherwise; "" when the machine allows neither (the reason in
// *why).
std::string TmpfsNamespace(const std::string& probe, std::string* why) {
  if (!developtest::HaveTool("unshare")) {
    *why = "no unshare program";
    return "";
  }
  for (const char* options : {"-m", "-Urm"}) {
    if (std::string(options) == "-m" && ::geteuid() != 0) continue;
    const developtest::Result r = developtest::Shell(std::string("unshare ") + options +
                                                     " sh -c 'mount -t tmpfs -o size=64k qon-probe \"$1\"' sh " +
                                                     developtest::Quote(probe) + " 2>&1");
    if (r.exit == 0) return options;
    *why = "no tmpfs can be mounted in a namespace of our own (unshare " + std::string(options) + "): " + r.out;
  }
  return "";
}

// A develop onto a disk that fills up during the write (a tmpfs smaller than
// the output, mounted in a mount namespace of the run's own): the message
// says the disk is full, naming the output, an existing output keeps its
// bytes and nothing of the run is left on the disk. The TIFF (11.6 MB)
// leaves more than 8 MiB free once its partial file is gone.
TEST_F(DevelopDamagedTags, AWriteOntoAFullDiskSaysTheDiskIsFull) {
  const std::string raw = QON_SAMPLE_RAW;
  if (!fs::exists(raw)) GTEST_SKIP() << "the bundled sample is missing: " << raw;
  const std::string disk = root_ + "/disk";
  fs::create_directories(disk);
  std::string why;
  const std::string options = TmpfsNamespace(disk, &why);
  if (options.empty()) GTEST_SKIP() << why;
  struct Case {
    const char* output;
    const char* size;
    bool older;  // an older output of that name is there first
  };
  for (const Case& c : {Case{"developed.tif", "10m", true}, Case{"developed.jpg", "128k", false}}) {
    SCOPED_TRACE(c.output);
    // Inside the namespace: mount, develop, then what the disk holds (the
    // mount goes with the namespace).
    const std::string script =
        "mount -t tmpfs -o size=$5 qon-full \"$1\" || exit 9; [ \"$6\" = 1 ] && echo old > \"$1/$4\"; "
        "TMPDIR=\"$2\" " QON_DEVELOP_PROGRAM " \"$3\" \"$1/$4\" 2>&1; echo \"rc=$?\"; echo \"left:\"; ls -A \"$1\"; "
        "[ \"$6\" = 1 ] && cat \"$1/$4\"";
    const developtest::Result r = developtest::Shell(
        "unshare " + options + " sh -c " + developtest::Quote(script) + " sh " + developtest::Quote(disk) + " " +
        developtest::Quote(root_ + "/tmp") + " " + developtest::Quote(raw) + " " + c.output + " " + c.size + " " +
        (c.older ? "1" : "0"));
    const std::string out = disk + "/" + c.output;
    EXPECT_NE(r.out.find("the output " + out + " could not be written: the disk of the output folder " + disk +
                         " is full, or its quota is used up"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("rc=1\n"), std::string::npos) << r.out;
    const std::string left = r.out.substr(std::min(r.out.find("left:\n"), r.out.size()));
    EXPECT_EQ(left, c.older ? "left:\n" + std::string(c.output) + "\nold\n" : "left:\n")
        << "the disk holds only what was there before: " << r.out;
    EXPECT_EQ(LeftInWorkFolders(), std::vector<std::string>());
  }
}

// A 100-megapixel CFA DNG of 16-bit samples in one strip: the directory and
// its values lead, the samples follow as a hole of the file (no disk space,
// zeros when read).
void WriteLargeDng(const std::string& path, uint32_t width, uint32_t height) {
  Bytes d = {'I', 'I', 42, 0, 8, 0, 0, 0};
  struct Entry {
    uint16_t tag, type;
    uint32_t count, value;
  };
  const uint32_t dataAt = 256;
  const Entry entries[] = {
      {254, 4, 1, 0},         {256, 4, 1, width},       {257, 4, 1, height},     {258, 3, 1, 16},
      {259, 3, 1, 1},         {262, 3, 1, 32803},       {271, 2, 4, 0x006E6F51}, {272, 2, 4, 0x00676942},
      {273, 4, 1, dataAt},    {277, 3, 1, 1},           {278, 4, 1, height},     {279, 4, 1, width * height * 2},
      {284, 3, 1, 1},         {33421, 3, 2, 0x00020002}, {33422, 1, 4, 0x02010100}, {50706, 1, 4, 0x00000401},
      {50708, 2, 4, 0x00676942},
  };
  d.resize(10);
  Put(d, 8, 2, false, uint32_t(std::size(entries)));
  for (const Entry& e : entries) {
    const size_t at = d.size();
    d.resize(at + 12);
    Put(d, at, 2, false, e.tag);
    Put(d, at + 2, 2, false, e.type);
    Put(d, at + 4, 4, false, e.count);
    Put(d, at + 8, 4, false, e.value);
  }
  d.resize(dataAt, 0);  // the next-IFD offset 0, then padding
  WriteBytes(path, d);
  fs::resize_file(path, uint64_t{dataAt} + uint64_t{width} * height * 2);
}

TEST_F(DevelopDamagedTags, AStopDuringTheAutomaticScanOfALargeFrameEndsItAtOnceLeavingNothing) {
  const std::string dng = root_ + "/large.dng";
  WriteLargeDng(dng, 12288, 8192);
  // From the start (reading the frame) to the middle of the scan.
  for (int ms : {150, 600, 1200}) {
    SCOPED_TRACE("signal after " + std::to_string(ms) + " ms");
    RunOptions o = Options();
    o.signalAfterMs = ms;
    o.signal = SIGTERM;
    const ChildRun r = Develop(dng, root_ + "/out/large.jpg", o);
    ASSERT_GE(r.afterSignal, 0) << "it ended before the signal: " << r.err;
    EXPECT_EQ(r.signal, SIGTERM) << r.err;
    // A hung stop is killed at the run's limit (then not ended by SIGTERM);
    // the latency is a figure, printed here and measured by
    // tools/develop/bench-stop-write.
    std::printf("signal after %d ms: gone %.3f s later\n", ms, r.afterSignal);
    EXPECT_EQ(Names(root_ + "/out"), std::vector<std::string>());
    EXPECT_EQ(LeftInWorkFolders(), std::vector<std::string>());
  }
}

}  // namespace
