// Damage inside the coded picture data of real raws: copies of the corpus
// CRW, NEF (lossy compressed strip) and DNG (lossless JPEG tiles) and of the
// bundled sample, made here with bytes flipped, a run of zeros, or a block
// inserted inside the coded stream (the container's lengths unchanged), are
// refused as damaged with no output; the undamaged files still develop.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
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
using developtest::ReadBytes;
using developtest::RunOptions;
using developtest::WalkIfds;
using developtest::WriteBytes;

// Where a file's coded stream lies: its first byte and its length, as the
// container gives them.
struct Stream {
  size_t at = 0;
  size_t bytes = 0;
};

// A CRW's raw data record in the root heap.
Stream CrwStream(const std::vector<uint8_t>& d) {
  const size_t heap = Get(d, 2, 4, false);
  if (heap < 14 || heap + 4 > d.size()) return {};
  const size_t table = heap + Get(d, d.size() - 4, 4, false);
  const uint32_t n = Get(d, table, 2, false);
  for (uint32_t i = 0; i < n && table + 2 + 10 * (i + 1) <= d.size(); ++i) {
    const size_t e = table + 2 + 10 * size_t(i);
    if ((Get(d, e, 2, false) & 0x3FFF) == 0x2005) return {heap + Get(d, e + 6, 4, false), Get(d, e + 2, 4, false)};
  }
  return {};
}

// The first strip or tile of a TIFF-based raw's largest directory.
Stream TiffStream(const std::vector<uint8_t>& d) {
  const bool be = d.size() > 8 && d[0] == 'M';
  std::vector<Ifd> ifds;
  std::set<uint32_t> seen;
  WalkIfds(d, be, Get(d, 4, 4, be), 0, &seen, &ifds);
  auto value = [&](size_t e) { return Get(d, e + 8, Get(d, e + 2, 2, be) == 3 ? 2 : 4, be); };
  auto first = [&](size_t e) { return Get(d, e + 4, 4, be) == 1 ? value(e) : Get(d, value(e), 4, be); };
  Stream best;
  uint64_t bestArea = 0;
  for (const Ifd& ifd : ifds) {
    const size_t w = ifd.Entry(256), h = ifd.Entry(257);
    const size_t offsets = ifd.Entry(273) ? ifd.Entry(273) : ifd.Entry(324);
    const size_t counts = ifd.Entry(279) ? ifd.Entry(279) : ifd.Entry(325);
    if (!w || !h || !offsets || !counts) continue;
    const uint64_t area = uint64_t(value(w)) * value(h);
    if (area > bestArea) best = {first(offsets), first(counts)}, bestArea = area;
  }
  return best;
}

struct Damage {
  const char* name;
  double where;  // the damage's place, a fraction of the stream
};

// The damage the table applies: 8 bytes turned to their complement (one
// byte of value bits only leaves the codes in step: no length or code
// tells it), 16 and
// 64 KiB of zeros, 4 KiB copied over from the stream's start, and 512
// bytes inserted (the stream's last 512 bytes dropped, so that what follows
// stays where the container says).
std::vector<uint8_t> Damaged(const std::vector<uint8_t>& d, const Stream& s, const std::string& kind, double where) {
  std::vector<uint8_t> x = d;
  const size_t at = s.at + size_t(double(s.bytes) * where);
  const size_t end = s.at + s.bytes;
  if (kind == "8 flipped bytes") {
    for (size_t i = at; i < std::min(at + 8, end); ++i) x[i] ^= 0xFF;
  } else if (kind == "16 zero bytes" || kind == "64 KiB of zeros") {
    const size_t n = kind[0] == '1' ? 16 : 65536;
    std::fill(x.begin() + long(at), x.begin() + long(std::min(at + n, end)), uint8_t(0));
  } else if (kind == "4 KiB copied over") {
    std::copy(d.begin() + long(s.at), d.begin() + long(s.at + 4096), x.begin() + long(at));
  } else if (kind == "512 bytes inserted") {
    std::vector<uint8_t> block(512);
    for (size_t i = 0; i < block.size(); ++i) block[i] = uint8_t(i * 37 + 11);
    x.erase(x.begin() + long(end) - 512, x.begin() + long(end));
    x.insert(x.begin() + long(at), block.begin(), block.end());
  }
  return x;
}

struct Case {
  std::string name;
  std::vector<uint8_t> bytes;
  std::string extension;
};

class DevelopCodedDamage : public ::testing::Test {
protected:
  void SetUp() override {
    char templ[] = "/tmp/develop-coded-damage-XXXXXX";
    ASSERT_NE(::mkdtemp(templ), nullptr);
    root_ = templ;
    fs::create_directories(root_ + "/tmp");
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  // Develops every case's bytes, four at a time: each run's answer and
  // whether it left its output.
  void DevelopAll(const std::vector<Case>& cases, std::vector<ChildRun>* runs, std::vector<bool>* wrote) {
    runs->assign(cases.size(), ChildRun());
    wrote->assign(cases.size(), false);
    const size_t kParallel = 4;
    for (size_t first = 0; first < cases.size(); first += kParallel) {
      std::vector<std::future<void>> running;
      for (size_t i = first; i < std::min(cases.size(), first + kParallel); ++i)
        running.push_back(std::async(std::launch::async, [&, i] {
          const std::string raw = root_ + "/case" + std::to_string(i) + cases[i].extension;
          const std::string out = root_ + "/out" + std::to_string(i) + ".jpg";
          WriteBytes(raw, cases[i].bytes);
          RunOptions o;
          o.tmpdir = root_ + "/tmp";
          o.limitSeconds = kSanitized ? 120 : 30;
          (*runs)[i] = Develop(raw, out, o);
          (*wrote)[i] = fs::exists(out);
          fs::remove(raw);
        }));
      for (auto& r : running) r.get();
    }
  }
  // A develop refused as damaged, with nothing written.
  static void ExpectRefusedAsDamaged(const ChildRun& run, bool wrote) {
    EXPECT_TRUE(run.exited) << "signal " << run.signal;
    EXPECT_EQ(run.exit, 1) << run.err;
    EXPECT_NE(run.err.find("the raw data is damaged or cut short"), std::string::npos) << run.err;
    EXPECT_FALSE(wrote) << "a refused develop left its output";
  }
  std::string root_;
};

TEST_F(DevelopCodedDamage, DamageInsideTheCodedDataIsRefusedAsDamaged) {
  // The kinds, each with the damage of the held-out runs and more: the
  // places lie in the coded part of the stream (a CRW's record starts with
  // the packed low bits, a quarter of it).
  struct Source {
    fs::path file;
    bool ciff;
  };
  const fs::path corpus = QON_TEST_CORPUS_DIR;
  std::vector<Source> sources = {{QON_SAMPLE_RAW, true}};
  for (const char* kind : {"CRW", "NEF", "DNG"}) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(corpus / kind, ec))
      if (e.is_regular_file()) sources.push_back({e.path(), std::string(kind) == "CRW"});
  }
  const std::vector<std::pair<std::string, std::vector<double>>> kDamage = {
      {"8 flipped bytes", {0.45, 0.6}},  {"16 zero bytes", {0.5, 0.9}},     {"64 KiB of zeros", {0.6}},
      {"4 KiB copied over", {0.55}}, {"512 bytes inserted", {0.5, 0.8}},
  };
  std::vector<Case> cases;
  for (const Source& src : sources) {
    const std::vector<uint8_t> d = ReadBytes(src.file);
    if (d.empty()) continue;
    const Stream s = src.ciff ? CrwStream(d) : TiffStream(d);
    ASSERT_GT(s.bytes, 70000u) << src.file;
    ASSERT_LE(s.at + s.bytes, d.size()) << src.file;
    // The file as the camera wrote it: the checks pass it (its pictures'
    // bytes are the golden figures of the corpus develop tests).
    cases.push_back({src.file.filename().string() + ": undamaged", d, src.file.extension().string()});
    for (const auto& [kind, places] : kDamage)
      for (double where : places)
        cases.push_back({src.file.filename().string() + ": " + kind + " at " + std::to_string(int(where * 100)) + " %",
                         Damaged(d, s, kind, where), src.file.extension().string()});
  }
  if (sources.size() < 4) std::printf("corpus raws missing in %s: only the sample was damaged\n", corpus.c_str());
  std::vector<ChildRun> runs;
  std::vector<bool> wrote;
  DevelopAll(cases, &runs, &wrote);
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    if (cases[i].name.ends_with(": undamaged")) {
      EXPECT_TRUE(runs[i].exited) << "signal " << runs[i].signal;
      EXPECT_EQ(runs[i].exit, 0) << runs[i].err;
      EXPECT_TRUE(wrote[i]);
      continue;
    }
    ExpectRefusedAsDamaged(runs[i], wrote[i]);
  }
}

TEST_F(DevelopCodedDamage, SingleChangedBytesInsideTheCodedDataAreRefused) {
  // One byte changed at a fixed place inside the coded data of the sample
  // and of the corpus raws, each a place where the picture came out wrong
  // with exit 0 or would decode differently from the file as written: a NEF
  // value that runs past its curve, a CRW code or marker out of step, a DNG
  // tile whose codes end away from its end marker.
  struct Row {
    const char* file;  // in the corpus; null: the sample
    size_t at;         // the byte, inside the coded stream
    uint8_t value;
  };
  const Row kRows[] = {
      {nullptr, 1804599, 179},  // a CRW code out of step
      {nullptr, 2281582, 117},
      {nullptr, 1500001, 255},  // a marker inside the codes
      {"NEF/immich-edit_Nikon_D2H_lossy.nef", 1646017, 125},  // the lower half magenta
      {"NEF/immich-edit_Nikon_D2H_lossy.nef", 2426774, 184},
      {"NEF/immich-edit_Nikon_D2H_lossy.nef", 2841764, 50},
      {"NEF/immich-edit_Nikon_D2H_lossy.nef", 2381703, 218},
      {"DNG/twelvemonkeys_test_BMPCC.dng", 57055, 167},
      {"DNG/twelvemonkeys_test_BMPCC.dng", 338987, 238},
      {"DNG/twelvemonkeys_test_BMPCC.dng", 591019, 132},
  };
  std::vector<Case> cases;
  for (const Row& row : kRows) {
    const fs::path file = row.file ? fs::path(QON_TEST_CORPUS_DIR) / row.file : fs::path(QON_SAMPLE_RAW);
    std::vector<uint8_t> d = ReadBytes(file);
    if (d.empty()) continue;
    const Stream s = row.file && fs::path(row.file).extension() != ".CRW" ? TiffStream(d) : CrwStream(d);
    ASSERT_GE(row.at, s.at) << file;
    ASSERT_LT(row.at, s.at + s.bytes) << file;
    ASSERT_NE(d[row.at], row.value) << file;
    d[row.at] = row.value;
    cases.push_back({file.filename().string() + ": byte " + std::to_string(row.at) + " = " +
                         std::to_string(row.value),
                     std::move(d), file.extension().string()});
  }
  if (cases.size() < std::size(kRows)) std::printf("corpus raws missing in %s\n", QON_TEST_CORPUS_DIR);
  std::vector<ChildRun> runs;
  std::vector<bool> wrote;
  DevelopAll(cases, &runs, &wrote);
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    ExpectRefusedAsDamaged(runs[i], wrote[i]);
  }
}

}  // namespace
