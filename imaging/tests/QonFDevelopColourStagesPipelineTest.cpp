// The colour-line stages inside the classic pipeline: a block with every
// one of them on develops a large synthetic frame, each stage's lines on a
// crop equal the numpy model of the lines that reached it; and four
// pipelines with the luminance pair run at once from four threads.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "QonBasicLibs/core/QonZStorageMemBrowse.h"
#include "codecs/raw/host/QonBRawReadHost.h"
#include "codecs/raw/param/QonBRawReadParam.h"
#include "imaging/QonFDevelop.h"
#include "imaging/QonFDevelopInstall.h"
#include "imaging/tests/QonFDevelopColourStagesSupport.h"
#include "imaging/tests/QonFDevelopSyntheticRawSupport.h"
#include "imaging/tests/QonFDevelopTestSupport.h"
#include "platform/tests/RequiredTool.h"

namespace {

using colourtest::Frame;
using C = QonFDevelopStageClass;

// The crop kept of every stage's input and output lines.
struct Crop {
  int32_t x0, y0, w, h;
};
Crop kCrop{1500, 1000, 64, 48};
constexpr int32_t kMargin = 8;  // beyond every stage's reach

struct Recorded {
  Frame in, out;
};

constexpr C kClasses[] = {C::kOLNoiseCut, C::kNoiseCut, C::kCC, C::kSmartSharp, C::kDGC, C::kAVGC};
QonFDevelopStageCreator gOwn[int32_t(C::kCount)];

// Wraps one stage: its reader and its output lines are copied on the crop.
class Recorder : public QonFBase {
public:
  Recorder(C c, QonFBase* inner) : c_(c), inner_(inner) {}
  int16_t Init(FilterInfo* info) override { return inner_->Init(info); }
  int16_t SetDefaultParam(void* b) override { return inner_->SetDefaultParam(b); }
  int16_t Execute(const FilterRunDescription* in, FilterRunDescription* out, FilterLineReader reader,
                  const void* params) override {
    given_ = reader;
    inSpp_ = in->bitsPerPixel / 16;
    outSpp_ = c_ == C::kDGC ? 5 : c_ == C::kAVGC ? 4 : inSpp_;
    width_ = in->width;
    rec().in = Frame{kCrop.w, kCrop.h, inSpp_, {}};
    rec().out = Frame{kCrop.w, kCrop.h, outSpp_, {}};
    current()[int32_t(c_)] = this;
    return inner_->Execute(in, out, ReaderOf(c_), params);
  }
  int16_t ProcessNextLine(void* ctx, void* line) override {
    const int16_t st = inner_->ProcessNextLine(ctx, line);
    if (st == 0) Keep(rec().out, outLine_++, static_cast<const uint16_t*>(line), outSpp_);
    return st;
  }
  int16_t EndRun() override { return inner_->EndRun(); }
  int16_t ResetRun() override { return inner_->ResetRun(); }
  int16_t CheckBitsPerPixel(int32_t bits) override { return inner_->CheckBitsPerPixel(bits); }

  static std::vector<Recorded>& records() {
    static std::vector<Recorded> r(int32_t(C::kCount));
    return r;
  }
  static Recorder** current() {
    static Recorder* r[int32_t(C::kCount)] = {};
    return r;
  }
  static QonFBase* Make(C c) {
    QonFBase* inner = gOwn[int32_t(c)] ? gOwn[int32_t(c)](c) : nullptr;
    return inner ? new Recorder(c, inner) : nullptr;
  }

private:
  template <int K>
  static int16_t Read(void* ctx, void* line) {
    Recorder* me = current()[K];
    const int16_t st = me->given_(ctx, line);
    if (st == 0) me->Keep(me->rec().in, me->inLine_++, static_cast<const uint16_t*>(line), me->inSpp_);
    return st;
  }
  static FilterLineReader ReaderOf(C c) {
    switch (c) {
      case C::kOLNoiseCut: return Read<int(C::kOLNoiseCut)>;
      case C::kNoiseCut: return Read<int(C::kNoiseCut)>;
      case C::kCC: return Read<int(C::kCC)>;
      case C::kSmartSharp: return Read<int(C::kSmartSharp)>;
      case C::kDGC: return Read<int(C::kDGC)>;
      default: return Read<int(C::kAVGC)>;
    }
  }
  Recorded& rec() { return records()[int32_t(c_)]; }
  void Keep(Frame& f, int32_t y, const uint16_t* line, int32_t spp) {
    if (y < kCrop.y0 || y >= kCrop.y0 + kCrop.h) return;
    f.v.insert(f.v.end(), line + size_t(kCrop.x0) * spp, line + size_t(kCrop.x0 + kCrop.w) * spp);
  }

  C c_;
  std::unique_ptr<QonFBase> inner_;
  FilterLineReader given_ = nullptr;
  int32_t inSpp_ = 4, outSpp_ = 4, width_ = 0, inLine_ = 0, outLine_ = 0;
};

struct RecorderScope {
  RecorderScope() {
    for (Recorded& r : Recorder::records()) r = Recorded{};
    for (C c : kClasses) gOwn[int32_t(c)] = QonFDevelopSetStageCreator(c, Recorder::Make);
  }
  ~RecorderScope() {
    for (C c : kClasses) QonFDevelopSetStageCreator(c, gOwn[int32_t(c)]);
  }
};

// Every colour-line stage on, chroma smoothing included.
QonFDevelopParam EveryStage(bool luma) {
  QonFDevelopParam p = developtest::PlainParam(1);
  p.olNoiseCutOn = 1;
  p.noiseCutStrength = 160;
  p.noiseCutParam[2] = 3;  // impulse factor
  p.ccOn = 1;
  p.sharpOutStrength = 200;
  p.sharpOutMode = 24;
  p.smartSharpParam[1] = 128, p.smartSharpParam[2] = 64, p.smartSharpParam[3] = 150, p.smartSharpParam[5] = 64;
  p.lumaSharpenOn = luma ? 1 : 0;
  p.dgcOn = 1;
  p.dgcParam = 200;
  return p;
}

// The classic pipeline as the host makes it, with every colour-line stage
// of EveryStage switched on in the host's record; the record it built with
// is kept for the model.
class EveryStageDevelop : public QonFDevelop {
public:
  int16_t Build(const QonBRawRunGeometry* desc, QonBRawRunGeometry* outDesc, QonBRawLineSource source,
                const QonFDevelopParam* param, DefectMapSwitches* defectMap,
                const DefectShotRecord* defectRecord) override {
    if (!param) return QonFDevelop::Build(desc, outDesc, source, param, defectMap, defectRecord);
    QonFDevelopParam& p = Built();
    p = *param;
    const QonFDevelopParam on = EveryStage(true);
    p.olNoiseCutOn = on.olNoiseCutOn;
    p.noiseCutStrength = on.noiseCutStrength;
    p.noiseCutParam[2] = on.noiseCutParam[2];
    p.ccOn = on.ccOn;
    p.sharpOutStrength = on.sharpOutStrength;
    p.sharpOutMode = on.sharpOutMode;
    for (int i : {1, 2, 3, 5}) p.smartSharpParam[i] = on.smartSharpParam[i];
    p.lumaSharpenOn = on.lumaSharpenOn;
    p.dgcOn = on.dgcOn;
    p.dgcParam = on.dgcParam;
    return QonFDevelop::Build(desc, outDesc, source, &p, defectMap, defectRecord);
  }
  static QonFDevelopParam& Built() {
    static QonFDevelopParam p;
    return p;
  }
  static QonBRawDevelopPipeline* Make() { return new EveryStageDevelop; }
};

// A smooth scene with edges and noise, as a red-green / green-blue mosaic.
std::vector<uint16_t> Mosaic(int32_t w, int32_t h) {
  std::vector<uint16_t> m(size_t(w) * h);
  uint32_t s = 12345;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      s = s * 1664525u + 1013904223u;
      int32_t v = 600 + (x * 7 + y * 3) % 1500 + ((x / 40 + y / 30) & 1) * 900 + int32_t(s >> 27);
      if ((x & 1) != (y & 1)) v += 200;  // green sites
      m[size_t(y) * w + x] = uint16_t(std::min(v, 4087));
    }
  return m;
}

// Each stage's recorded output lines on the crop, within the margin,
// equal the model of its recorded input lines, and each stage changed
// some of them; skipped without python3 and numpy.
void ExpectStagesEqualTheModel(const QonFDevelopParam& p, bool luma) {
  const uint8_t sharpMode = luma ? 5 : 0;
  std::vector<colourtest::ModelCase> cases;
  auto words = [&](C c) -> std::vector<int32_t> {
    if (c == C::kNoiseCut)
      return {p.noiseCutStrength, p.noiseCutParam[0], p.noiseCutParam[1], p.noiseCutParam[2], p.noiseCutParam[3]};
    if (c == C::kSmartSharp) {
      std::vector<int32_t> v = {p.sharpOutStrength, p.sharpOutParam1, p.sharpOutMode};
      v.insert(v.end(), p.smartSharpParam, p.smartSharpParam + 6);
      return v;
    }
    if (c == C::kDGC) return {p.dgcParam};
    return {};
  };
  const char* names[] = {"olnoisecut", "noisecut", "cc", "smartsharp", "dgc", "avgc"};
  for (size_t i = 0; i < 6; ++i) {
    const Recorded& r = Recorder::records()[int32_t(kClasses[i])];
    ASSERT_EQ(r.in.v.size(), size_t(kCrop.w) * kCrop.h * r.in.spp) << names[i];
    const uint8_t mode = (kClasses[i] == C::kCC || kClasses[i] == C::kSmartSharp) ? sharpMode : 0;
    cases.push_back({names[i], r.in, r.out.spp, mode, words(kClasses[i])});
  }
  std::vector<Frame> model;
  if (!colourtest::Models(cases, &model)) QON_SKIP_WITHOUT_TOOL("python3 with numpy", "python3-numpy");
  for (size_t i = 0; i < 6; ++i) {
    const Frame& ours = Recorder::records()[int32_t(kClasses[i])].out;
    int32_t bad = 0, changed = 0;
    for (int32_t y = kMargin; y < kCrop.h - kMargin; ++y)
      for (int32_t x = kMargin; x < kCrop.w - kMargin; ++x)
        for (int32_t c = 0; c < ours.spp; ++c) {
          bad += ours.Px(x, y)[c] != model[i].Px(x, y)[c];
          if (kClasses[i] == C::kDGC)
            changed += c == 4 && ours.Px(x, y)[4] != cases[i].in.Px(x, y)[3];
          else
            changed += c < cases[i].in.spp && ours.Px(x, y)[c] != cases[i].in.Px(x, y)[c];
        }
    EXPECT_EQ(bad, 0) << names[i];
    EXPECT_GT(changed, 0) << names[i] << " left its lines unchanged";
  }
}

// A frame of 3000 x 2000 in optimised builds; unoptimised and sanitizer
// builds, many times slower, take 640 x 400 through the same code.
#if defined(__OPTIMIZE__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
constexpr int32_t kFullW = 3000, kFullH = 2000;
#else
constexpr int32_t kFullW = 640, kFullH = 400;
#endif

// The full-size frame with luminance sharpening (chroma smoothing on Y, Cb,
// Cr); a smaller one with the colours sharpened.
TEST(QonFDevelopColourStages, EveryStageDevelopsAndEqualsTheModelChain) {
  struct Run {
    bool luma;
    int32_t w, h;
  };
  for (const Run run : {Run{true, kFullW, kFullH}, Run{false, 320, 200}}) {
    const bool luma = run.luma;
    const int32_t w = run.w, h = run.h;
    const std::vector<uint16_t> mosaic = Mosaic(w, h);
    kCrop = Crop{w / 2, h / 2, 64, 48};
    SCOPED_TRACE(luma ? "luminance sharpening" : "colour sharpening");
    RecorderScope scope;
    QonFDevelop d;
    QonFDevelopParam p = EveryStage(luma);
    developtest::MosaicFeed feed{mosaic, w, h};
    const QonBRawRunGeometry g = developtest::Geometry(w, h);
    ASSERT_EQ(d.Build(&g, nullptr, developtest::MosaicFeed::Read, &p, nullptr, nullptr), 0);
    for (C c : kClasses) ASSERT_NE(d.GetStage(c), nullptr) << QonFDevelopStageClassName(c);
    std::vector<uint8_t> line(size_t(w) * 8);
    for (int32_t y = 0; y < h; ++y) ASSERT_EQ(d.ReadLine16(&feed, line.data()), 0) << y;
    d.End();

    ExpectStagesEqualTheModel(p, luma);
    if (HasFatalFailure() || IsSkipped()) return;
  }
}

// Optimised builds develop the whole synthetic camera frame through the
// host and keep a crop in its middle; unoptimised and sanitizer builds
// read the same file but develop only the lines down to a crop near the top.
#if defined(__OPTIMIZE__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
constexpr bool kWholeHostFrame = true;
#else
constexpr bool kWholeHostFrame = false;
#endif

// A camera raw file made here, 3072 x 2046, read by the raw-read host with
// the classic pipeline doing every colour-line stage (chroma smoothing on
// Y, Cb, Cr before luminance sharpening): each stage's lines on a crop
// equal the model of the lines that reached it.
TEST(QonFDevelopColourStages, EveryStageThroughTheHostEqualsTheModelChain) {
  constexpr int32_t kW = rawtest::kKyoceraWidth, kH = rawtest::kKyoceraHeight;
  const std::vector<uint8_t> file = rawtest::KyoceraFile(Mosaic(kW, kH), 10, 144);
  kCrop = kWholeHostFrame ? Crop{kW / 2, kH / 2, 64, 48} : Crop{kW / 2, 40, 64, 48};
  RecorderScope scope;
  const QonBRawDevelopPipelineFactory previous = QonBRawInstallDevelopPipelineFactory(EveryStageDevelop::Make);
  QonBRawReadHost host;
  QonZStorageMemBrowse mem(file.data(), static_cast<int32_t>(file.size()));
  QonBRawReadParam param;
  int32_t w = 0, h = 0;
  const int16_t st =
      host.ReadRaw(&mem, false, &param, 70, &w, &h, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr);
  int32_t lines = 0;
  const int32_t wanted = kWholeHostFrame ? h : kCrop.y0 + kCrop.h + 16;
  while (st == 0 && lines < wanted && host.ReadLine64()) ++lines;
  host.Release();
  QonBRawInstallDevelopPipelineFactory(previous);
  ASSERT_EQ(st, 0);
  EXPECT_GE(w, 3000);
  EXPECT_GE(h, 2000);
  ASSERT_EQ(lines, wanted);
  const QonFDevelopParam& p = EveryStageDevelop::Built();
  ASSERT_TRUE(p.ccOn && p.lumaSharpenOn && p.dgcOn && p.olNoiseCutOn);
  ExpectStagesEqualTheModel(p, true);
}

// Four pipelines with the luminance pair, started at once from four
// threads on the process's first use of the shared tables; each equals a
// run on this thread afterwards.
TEST(QonFDevelopColourStagesThread, FourPipelinesAtOnceEqualOneThread) {
  const int32_t w = 160, h = 120;
  const std::vector<uint16_t> mosaic = Mosaic(w, h);
  auto develop = [&](std::vector<uint16_t>* out, int16_t* st) {
    QonFDevelop d;
    QonFDevelopParam p = EveryStage(true);
    developtest::MosaicFeed feed{mosaic, w, h};
    const QonBRawRunGeometry g = developtest::Geometry(w, h);
    *st = d.Build(&g, nullptr, developtest::MosaicFeed::Read, &p, nullptr, nullptr);
    if (*st == 0) *out = developtest::Develop16(d, &feed, w, h, st);
  };
  std::vector<uint16_t> outs[4];
  int16_t sts[4] = {1, 1, 1, 1};
  std::atomic<int32_t> ready{0};
  std::vector<std::thread> threads;
  for (int32_t i = 0; i < 4; ++i)
    threads.emplace_back([&, i] {
      ready.fetch_add(1);
      while (ready.load() < 4) std::this_thread::yield();
      develop(&outs[i], &sts[i]);
    });
  for (auto& t : threads) t.join();
  std::vector<uint16_t> single;
  int16_t st = 1;
  develop(&single, &st);
  ASSERT_EQ(st, 0);
  for (int32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(sts[i], 0) << i;
    EXPECT_TRUE(outs[i] == single) << i;
  }
}

}  // namespace
