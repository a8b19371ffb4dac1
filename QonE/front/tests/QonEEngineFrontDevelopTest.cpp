// Develop and write through the develop-chain manager with a stage table of
// this test's own (a transparent step, the reduced image, a step to RGBA),
// over a DNG written by the Bayer tests' script: which node each output kind writes,
// read back with libtiff; the refusals that come before anything develops;
// and the caller's thread priority around the run, also unprivileged.
#include "QonE/front/QonEEngineFront.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <tiffio.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "QonE/devchain/QonEDevelopChainFrame.h"
#include "QonE/devchain/QonEDevelopISManager.h"
#include "QonE/devchain/tests/DevchainTestSupport.h"
#include "QonE/front/tests/FrontTestSupport.h"
#include "QonE/server/QonEEngineObjects.h"
#include "QonE/server/QonEImageInfo.h"
#include "QonE/server/QonEImageServerFilter.h"
#include "QonE/server/QonEImageServerTccb.h"

namespace {

using qontest::FrontTest;

constexpr int32_t kW = 24, kH = 16;

// Adds one to every raw sample: the reduced image differs from the source.
class PlusOne : public QonEImageServerFilter {
public:
  int32_t GetClassId() override { return 9601; }
  int16_t ReadLine(void* line) override {
    const int16_t st = QonEImageServerFilter::ReadLine(line);
    if (st == 0 && line) {
      QonZRect r;
      GetRequestedRect(&r);
      auto* p = static_cast<uint16_t*>(line);
      for (int32_t i = 0; i < r.Width(); ++i) p[i] = static_cast<uint16_t>(p[i] + 1);
    }
    return st;
  }
};

// Grey RGBA of 8 or 16 bits from the raw samples (0..4095).
class ToRgba : public QonEImageServerFilter {
public:
  explicit ToRgba(int32_t format) : format_(format == 64 ? 64 : 32) {}
  int32_t GetClassId() override { return 9602; }
  int32_t GetPixelFormat() override { return format_; }
  int32_t GetBitsPerPixel() override { return format_; }
  int32_t GetBytesPerPixel() override { return format_ / 8; }
  int16_t GetMinPixel(uint16_t out[4]) override {
    for (int i = 0; i < 4; ++i) out[i] = 0;
    return 0;
  }
  int16_t GetMaxPixel(uint16_t out[4]) override {
    for (int i = 0; i < 4; ++i) out[i] = format_ == 64 ? 65535 : 255;
    return 0;
  }
  int16_t ReadLine(void* line) override {
    QonZRect r;
    GetRequestedRect(&r);
    std::vector<uint16_t> raw(static_cast<size_t>(r.Width()));
    const int16_t st = QonEImageServerFilter::ReadLine(raw.data());
    if (st != 0 || !line) return st;
    for (int32_t x = 0; x < r.Width(); ++x) {
      if (format_ == 64) {
        auto* p = static_cast<uint16_t*>(line) + 4 * x;
        p[0] = p[1] = p[2] = static_cast<uint16_t>(raw[x] * 16);
        p[3] = 65535;
      } else {
        auto* p = static_cast<uint8_t*>(line) + 4 * x;
        p[0] = p[1] = p[2] = static_cast<uint8_t>(raw[x] >> 4);
        p[3] = 255;
      }
    }
    return 0;
  }

private:
  int32_t format_;
};

std::atomic<int32_t> gManagersMade{0};

QonEDevelopISManager* FakeManager() {
  auto* m = new (std::nothrow) QonEDevelopISManager();
  if (!m) return nullptr;
  gManagersMade.fetch_add(1);
  auto t = std::make_shared<QonEDevelopStageTable>();
  auto noSetup = [](QonEImageServerFilter*) -> int16_t { return 0; };
  t->push_back(MakeStageEntry([noSetup](QonEDevelopChainBuild& b) {
    return b.PlaceStage(defectsNode, MakeStageValues(0), [] { return new (std::nothrow) PlusOne(); }, noSetup);
  }));
  t->push_back(MakeReducedImageEntry());
  t->push_back(MakeStageEntry([noSetup](QonEDevelopChainBuild& b) {
    const int32_t f = b.Inputs().outputPixelFormat;
    return b.PlaceStage(backEndNode, MakeStageValues(f), [f] { return new (std::nothrow) ToRgba(f); }, noSetup);
  }));
  m->SetStageTable(t);
  return m;
}

struct TiffImage {
  uint32_t width = 0, height = 0;
  uint16_t bits = 0, spp = 0, photometric = 0;
  std::vector<uint16_t> samples;  // 8-bit samples widened
};

// The first image of the file, or its first sub-IFD's.
bool ReadTiff(const std::string& path, bool subIfd, TiffImage* out) {
  TIFFSetWarningHandler(nullptr);
  TIFF* t = TIFFOpen(path.c_str(), "r");
  if (!t) return false;
  bool ok = true;
  if (subIfd) {
    uint16_t n = 0;
    uint64_t* offsets = nullptr;
    ok = TIFFGetField(t, TIFFTAG_SUBIFD, &n, &offsets) && n > 0 && TIFFSetSubDirectory(t, offsets[0]);
  }
  ok = ok && TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &out->width) && TIFFGetField(t, TIFFTAG_IMAGELENGTH, &out->height);
  TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &out->bits);
  TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &out->spp);
  TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &out->photometric);
  if (ok) {
    std::vector<uint8_t> line(TIFFScanlineSize(t));
    for (uint32_t y = 0; y < out->height && ok; ++y) {
      ok = TIFFReadScanline(t, line.data(), y) >= 0;
      for (size_t i = 0; i < static_cast<size_t>(out->width) * out->spp; ++i)
        out->samples.push_back(out->bits == 16 ? uint16_t(line[2 * i] | (line[2 * i + 1] << 8)) : line[i]);
    }
  }
  TIFFClose(t);
  return ok;
}

class QonEEngineFrontDevelop : public FrontTest {
protected:
  void SetUp() override {
    FrontTest::SetUp();
    previous_ = SetDevelopISManagerMaker(FakeManager);
    gManagersMade = 0;
    ASSERT_TRUE(qontest::WriteDng(dir_, "a.dng", "--width 24 --height 16 --white 4095 --maxraw 4095 --expect " + Path("a.u16")));
    dump_ = qontest::ReadU16File(Path("a.u16"));
    ASSERT_EQ(dump_.size(), size_t(kW * kH));
  }
  void TearDown() override {
    SetDevelopISManagerMaker(previous_);
    SetDevelopThreadPriority(0);
    FrontTest::TearDown();
  }
  // DevelopAndWriteImage of a file with the manager and the usual options.
  int16_t Develop(const std::string& out, int32_t kind, int32_t format, QonEDevelopWriteCallback cb = nullptr,
                  void* ctx = nullptr, const char* source = "a.dng", int32_t iccMode = kIccProfileOfSource) {
    QonEDevelopRequest request;
    request.iccProfileMode = iccMode;
    request.sourcePath = PathSpec(source);
    request.outputPath = PathSpec(out);
    request.applyOrientation = true;
    request.kind = kind;
    request.outputFormat = format;
    // A DNG carries a thumbnail and the source's metadata.
    const bool dng = kind == 2 || kind == 10;
    request.exifKind = dng ? 3 : 0;
    request.thumbnailMode = kind == 10 ? 1 : dng ? 2 : 0;
    request.jpegForced = 0;
    request.jpegQuality = 93;
    request.jpegMode = 2;
    request.exifVersion = 544;
    request.reduction = 1;
    request.useManager = true;
    request.callback = cb;
    request.callbackContext = ctx;
    return DevelopAndWriteImage(request);
  }
  QonEDevelopISManagerMaker previous_ = nullptr;
  std::vector<uint16_t> dump_;
};

// What the callback saw of the result before the write.
struct Seen {
  int32_t format = 0;
  std::vector<uint16_t> samples;  // 16-bit words of the rows (8-bit bytes widened)
  int policy = -1;
  int16_t answer = 0;
};
int16_t Record(void* ctx, QonZObjRef* result) {
  auto* s = static_cast<Seen*>(ctx);
  auto* node = static_cast<QonEImageServer*>(result->object);
  s->format = node->GetPixelFormat();
  const std::vector<uint8_t> bytes = qontest::PullRows(node);
  s->samples.clear();
  if (s->format == 32) {
    for (uint8_t b : bytes) s->samples.push_back(b);
  } else {
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) s->samples.push_back(uint16_t(bytes[i] | (bytes[i + 1] << 8)));
  }
  s->policy = sched_getscheduler(0);
  return s->answer;
}

TEST_F(QonEEngineFrontDevelop, EachOutputKindWritesItsNode) {
  QonZRect crop;  // the DNG input's visible rectangle
  {
    QonYPathSpecA path = PathSpec("a.dng");
    QonZObjRef source;
    ASSERT_EQ(CreateManagedDevelopImageServer(nullptr, path, nullptr, 1, 32, true, 1, nullptr, &source, -1, nullptr), 0);
    static_cast<QonEImageServer*>(source.object)->GetRect(&crop);
    ASSERT_FALSE(crop.IsEmpty());
  }
  std::vector<uint16_t> raw, plusOne, rgba16, rgba8;
  for (int32_t y = crop.top; y < crop.bottom; ++y)
    for (int32_t x = crop.left; x < crop.right; ++x) {
      const uint16_t v = dump_[size_t(y) * kW + x];
      raw.push_back(v);
      plusOne.push_back(uint16_t(v + 1));
      rgba16.insert(rgba16.end(), {uint16_t((v + 1) * 16), uint16_t((v + 1) * 16), uint16_t((v + 1) * 16), 65535});
      rgba8.insert(rgba8.end(), {uint16_t((v + 1) >> 4), uint16_t((v + 1) >> 4), uint16_t((v + 1) >> 4), 255});
    }
  struct Case {
    int32_t kind, format;
    int32_t nodeFormat;
    const std::vector<uint16_t>* samples;
  } cases[] = {
      {10, -2, 17, &raw},      // the manager's source node: the DNG input
      {2, -2, 17, &plusOne},   // the reduced node behind the first step
      {0, 49, 64, &rgba16},    // the developed node, 16 bits
      {0, 25, 32, &rgba8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " format " << c.format);
    Seen seen;
    // Stop before the write: the callback has what the output would get.
    seen.answer = 99;
    EXPECT_EQ(Develop("x.out", c.kind, c.format, Record, &seen), 99);
    EXPECT_EQ(seen.format, c.nodeFormat);
    EXPECT_TRUE(seen.samples == *c.samples);
  }
  // The developed TIFFs as libtiff reads them.
  ASSERT_EQ(Develop("developed.tif", 0, 49), 0);
  ASSERT_EQ(Develop("developed8.tif", 0, 25), 0);
  for (auto [file, bits, want] : {std::tuple{"developed.tif", 16, &rgba16}, {"developed8.tif", 8, &rgba8}}) {
    SCOPED_TRACE(file);
    TiffImage img;
    ASSERT_TRUE(ReadTiff(Path(file), false, &img));
    EXPECT_EQ(img.width, uint32_t(crop.Width()));
    EXPECT_EQ(img.height, uint32_t(crop.Height()));
    EXPECT_EQ(img.bits, bits);
    ASSERT_EQ(img.spp, 3);
    std::vector<uint16_t> rgb;
    for (size_t i = 0; i < want->size(); i += 4) rgb.insert(rgb.end(), {(*want)[i + 2], (*want)[i + 1], (*want)[i]});
    EXPECT_TRUE(img.samples == rgb);
  }
}

// Whether the TIFF file carries an ICC profile (tag 34675).
bool TiffHasIccProfile(const std::string& path) {
  TIFF* t = TIFFOpen(path.c_str(), "r");
  if (!t) return false;
  uint32_t size = 0;
  void* data = nullptr;
  const bool has = TIFFGetField(t, TIFFTAG_ICCPROFILE, &size, &data) == 1 && size > 0;
  TIFFClose(t);
  return has;
}

// Gives the result's record a small ICC profile, then lets the write go on.
int16_t GiveProfile(void*, QonZObjRef* result) {
  QonEImageInfo* info = static_cast<QonEImageServer*>(result->object)->GetImageInfo();
  if (!info) return 1;
  QonZBuffer<uint8_t> profile;
  static const uint8_t kBytes[] = {'n', 'o', 't', ' ', 'a', 'n', ' ', 'I', 'C', 'C'};
  if (!profile.Alloc(int32_t(sizeof kBytes), true)) return 2;
  std::memcpy(profile.GetData(), kBytes, sizeof kBytes);
  return info->SetIccProfile(&profile);
}

// The request's ICC choice decides whether the source's profile is
// written, whatever the process-wide mode says.
TEST_F(QonEEngineFrontDevelop, TheRequestChoosesTheIccProfile) {
  const int32_t before = GetOutputIccProfileMode();
  struct Case {
    int32_t global, request;
    bool profile;
  };
  for (const Case& c :
       {Case{kIccProfileNone, kIccProfileOfSource, true}, Case{kIccProfileOfSource, kIccProfileNone, false}}) {
    SCOPED_TRACE(testing::Message() << "request " << c.request);
    SetOutputIccProfileMode(c.global);
    ASSERT_EQ(Develop("icc.tif", kImageOutputTiff, kOutputFormatTiffRgb8, GiveProfile, nullptr, "a.dng", c.request),
              0);
    EXPECT_EQ(TiffHasIccProfile(Path("icc.tif")), c.profile);
  }
  SetOutputIccProfileMode(before);
}

std::atomic<int32_t> gDetections{0};
int32_t CountingDetector(QonYPathSpecA& path, bool force) {
  gDetections.fetch_add(1);
  return DetectRawKind(path, force);
}

// One develop detects the file's kind once; the steps behind it are handed
// the kind.
TEST_F(QonEEngineFrontDevelop, OneDevelopDetectsTheKindOnce) {
  const RawKindDetector previous = SetRawKindDetector(CountingDetector);
  for (auto [kind, format] :
       {std::pair{kImageOutputTiff, 25}, {kImageOutputDngReduced, -2}, {kImageOutputDngSource, -2}}) {
    SCOPED_TRACE(testing::Message() << "kind " << kind);
    gDetections = 0;
    // Stopped before the write: the develop has run its whole road.
    Seen seen;
    seen.answer = 99;
    EXPECT_EQ(Develop("once.out", kind, format, Record, &seen), 99);
    EXPECT_EQ(gDetections.load(), 1);
  }
  SetRawKindDetector(previous);
}

TEST_F(QonEEngineFrontDevelop, RefusalsComeBeforeAnythingDevelops) {
  ASSERT_TRUE(Fixture({"tiff", Path("plain.tif")}));
  std::ofstream(Path("x.bmp")) << "BM";
  struct Case {
    const char* source;
    int32_t kind, format;
  } cases[] = {
      {"plain.tif", 0, 25},  // not a RAW kind
      {"x.bmp", 1, -2},
      {"a.dng", 0, 24},      // TIFF code 24
      {"a.dng", 0, 48},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    EXPECT_EQ(Develop("out.tif", c.kind, c.format, nullptr, nullptr, c.source), -1);
    EXPECT_EQ(gManagersMade.load(), 0);
    EXPECT_FALSE(std::filesystem::exists(Path("out.tif")));
  }
  // An output kind without a class writes nothing either.
  EXPECT_EQ(Develop("out.x", 7, -2), -1);
  EXPECT_FALSE(std::filesystem::exists(Path("out.x")));
}

TEST_F(QonEEngineFrontDevelop, CallerIsLoweredWhileItRunsAndGivenBackAfter) {
  SetDevelopThreadPriority(11);
  const int before = sched_getscheduler(0);
  errno = 0;
  const int niceBefore = getpriority(PRIO_PROCESS, 0);
  Seen seen;
  ASSERT_EQ(Develop("cb.tif", 0, 49, Record, &seen), 0);
  EXPECT_EQ(seen.policy, SCHED_BATCH) << "lowered while it runs";
  EXPECT_EQ(sched_getscheduler(0), before) << "given back on return";
  EXPECT_EQ(getpriority(PRIO_PROCESS, 0), niceBefore);
  EXPECT_TRUE(std::filesystem::exists(Path("cb.tif")));
  // Also when the run fails.
  seen.answer = 5;
  EXPECT_EQ(Develop("stopped.tif", 0, 49, Record, &seen), 5);
  EXPECT_FALSE(std::filesystem::exists(Path("stopped.tif")));
  EXPECT_EQ(sched_getscheduler(0), before);
  // Code 0 leaves the thread alone.
  SetDevelopThreadPriority(0);
  ASSERT_EQ(Develop("cb0.tif", 0, 49, Record, &seen), 5);
  EXPECT_EQ(seen.policy, before);
}

// The run as an unprivileged user: the priority it lowers comes back. A
// raised nice value would not (shown for contrast).
TEST_F(QonEEngineFrontDevelop, PriorityComesBackUnprivileged) {
  std::ofstream(Path("x.bmp")) << "BM";
  const std::string bmp = Path("x.bmp");
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    int code = 0;
    if (getuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(10);
    for (int32_t priority : {10, 11, 13}) {
      SetDevelopThreadPriority(priority);
      QonEDevelopRequest request;
      if (request.sourcePath.SetPath(bmp.c_str()) != 0) _exit(11);
      request.outputPath.SetPath("/nonexistent/out.tif");
      request.applyOrientation = true;
      request.kind = kImageOutputTiff;
      request.outputFormat = 25;
      request.jpegForced = 0;
      request.jpegQuality = 93;
      request.exifVersion = 544;
      request.reduction = 1;
      request.useManager = true;
      if (DevelopAndWriteImage(request) != -1)
        code |= 1;
      if (sched_getscheduler(0) != SCHED_OTHER) code |= 2;
      errno = 0;
      if (getpriority(PRIO_PROCESS, 0) != 0 || errno != 0) code |= 4;
    }
    // What a nice-value lowering would leave behind.
    if (setpriority(PRIO_PROCESS, 0, 10) == 0 && setpriority(PRIO_PROCESS, 0, 0) == 0) code |= 8;
    _exit(code);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
