// The N x N convolution against an independent numpy model of its
// arithmetic, bit for bit, over every kernel path and channel mode, and its
// clamps, statuses and mended edge cases.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "imaging/filters/QonFNxN.h"
#include "imaging/filters/tests/FilterTestSupport.h"
#include "platform/tests/RequiredTool.h"

namespace {

struct Kernel {
  int32_t size;
  std::vector<int32_t> taps;  // size x size, row by row
};

// One run of the filter. Left as it is, it convolves 23 x 9 pixels with a kernel that only picks
// the centre; samples must hold width x height x (bits / 16) values.
struct NxNCase {
  std::string name;
  int32_t bits = 48;
  int32_t width = 23;
  int32_t height = 9;
  int32_t channelMode = 4;
  Kernel kernel{3, {0, 0, 0, 0, 1, 0, 0, 0, 0}};
  int32_t divisor = 1;
  int32_t offset = 0;
  int32_t gain = 1;
  uint8_t alphaMode = 0;
  int32_t maxKernelSize = 21;
  int32_t stored = 0;  // kernelSize in the block when not the kernel's own size
  std::vector<uint16_t> samples;
};

// Built on the heap because the block is large: its size is checked below as 16136 bytes.
std::unique_ptr<NxNParam> Block(const NxNCase& r) {
  auto p = std::make_unique<NxNParam>();
  QonFNxN().SetDefaultParam(p.get());
  p->kernelSize = r.stored ? r.stored : r.kernel.size;
  std::memset(p->kernel, 0, sizeof p->kernel);
  // The block keeps rows 63 entries apart whatever the kernel's size, so the centre of a 3 x 3
  // kernel lies at 63 * 1 + 1 = 64.
  for (int32_t y = 0; y < r.kernel.size; ++y)
    for (int32_t x = 0; x < r.kernel.size; ++x) p->kernel[63 * y + x] = r.kernel.taps[size_t(y) * r.kernel.size + x];
  p->divisor = r.divisor;
  p->offset = r.offset;
  p->gain = r.gain;
  p->alphaMode = r.alphaMode;
  p->maxKernelSize = r.maxKernelSize;
  return p;
}

// The filter's output over the whole run; the filter is kept for its flags.
std::vector<uint16_t> Filter(const NxNCase& r, QonFNxN* f) {
  // Two bytes a sample, so 48 bits give 3 channels and 64 bits give 4.
  const int32_t ch = r.bits / 16;
  filtertest::MemoryLines src;
  src.lineBytes = r.width * ch * 2;
  src.lines = r.height;
  src.bytes.resize(r.samples.size() * 2);
  std::memcpy(src.bytes.data(), r.samples.data(), src.bytes.size());
  FilterRunDescription d;
  d.Init();
  d.width = d.imageWidth = r.width;
  d.height = d.imageHeight = r.height;
  d.bitsPerPixel = r.bits;
  d.channelMode = uint8_t(r.channelMode);
  EXPECT_EQ(f->Init(nullptr), 0);
  // The block is freed when this function returns, yet callers read the filter's settings
  // afterwards, so the filter may not depend on it by then.
  const auto p = Block(r);
  FilterRunDescription out;
  EXPECT_EQ(f->Execute(&d, &out, filtertest::MemoryLines::Read, p.get()), 0);
  // The output description must equal the input byte for byte: the convolution changes neither
  // size nor format.
  EXPECT_EQ(std::memcmp(&out, &d, sizeof d), 0);
  std::vector<uint16_t> result(size_t(r.width) * r.height * ch);
  for (int32_t y = 0; y < r.height; ++y)
    EXPECT_EQ(f->ProcessNextLine(&src, result.data() + size_t(y) * r.width * ch), 0) << y;
  // One read for each image line, even where the window reaches past the top or bottom.
  EXPECT_EQ(src.reads, r.height);
  // The flags and the kernel side are read by callers after both calls, so ending and resetting a
  // run must leave them in place.
  f->EndRun();
  f->ResetRun();
  return result;
}

// Runs every case through a fresh filter and compares all of them with one
// run of the model; check (when given) looks further at each case's filter
// and output. The model is given the kernel the filter uses after its clamps
// (the block's top-left N x N part).
using Check = std::function<void(const NxNCase&, const QonFNxN&, const std::vector<uint16_t>&)>;

// Cases run strictly in order, each followed at once by its check. Tests that step through a table
// of expectations with a counter rely on this.
void ExpectModel(const std::vector<NxNCase>& cases, const Check& check = {}) {
  std::ostringstream s;
  std::vector<std::vector<uint16_t>> outputs;
  for (const NxNCase& r : cases) {
    SCOPED_TRACE(r.name);
    QonFNxN f;
    outputs.push_back(Filter(r, &f));
    if (check) check(r, f, outputs.back());
    // Taken after the run, because only then is the clamped size known. A 40 x 40 kernel under a
    // maximum of 21 sends its top-left 21 x 21 taps to the model.
    const int32_t n = f.GetKernelSide();
    const auto p = Block(r);
    s << r.bits << ' ' << r.width << ' ' << r.height << ' ' << r.channelMode << ' ' << n << ' ' << r.divisor << ' '
      << r.offset << ' ' << r.gain << ' ' << int(r.alphaMode) << '\n';
    for (int32_t y = 0; y < n; ++y)
      for (int32_t x = 0; x < n; ++x) s << p->kernel[63 * y + x] << ' ';
    s << '\n';
    for (uint16_t v : r.samples) s << v << ' ';
    s << '\n';
  }
  std::vector<std::vector<int64_t>> models;
  if (!filtertest::RunModel("nxn_model.py", s.str(), &models))
    QON_SKIP_WITHOUT_TOOL("python3 with numpy", "python3-numpy");
  ASSERT_EQ(models.size(), cases.size());
  for (size_t c = 0; c < cases.size(); ++c) {
    SCOPED_TRACE(cases[c].name);
    const std::vector<uint16_t>& got = outputs[c];
    const std::vector<int64_t>& want = models[c];
    ASSERT_EQ(want.size(), got.size());
    // Every mismatch is counted but only the first five are printed, so a broken kernel path does
    // not flood the log.
    int32_t wrong = 0;
    for (size_t i = 0; i < got.size(); ++i)
      if (got[i] != want[i] && wrong++ < 5) ADD_FAILURE() << "sample " << i << ": " << got[i] << " model " << want[i];
    EXPECT_EQ(wrong, 0);
  }
}

// The taps add up to n * n, so a divisor of 25 makes the 5 x 5 box a plain mean.
Kernel Box(int32_t n) { return Kernel{n, std::vector<int32_t>(size_t(n) * n, 1)}; }

// The fixed seed repeats the same kernel on every run. Another standard library may draw other
// numbers, which does no harm as the model is sent the taps actually used.
Kernel RandomKernel(int32_t n, uint32_t seed, int32_t lo, int32_t hi) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int32_t> d(lo, hi);
  Kernel k{n, std::vector<int32_t>(size_t(n) * n)};
  for (auto& v : k.taps) v = d(rng);
  return k;
}

// The sharpening filter's shape: taps -1 around a centre weight.
Kernel Sharpen(int32_t n, int32_t centre) {
  Kernel k{n, std::vector<int32_t>(size_t(n) * n, -1)};
  // The centre of a 9 x 9 kernel is entry 4 * 9 + 4 = 40. With a centre weight of 240 the taps add
  // up to 240 - 80 = 160, the divisor used with it below, so flat areas keep about their level.
  k.taps[size_t(n / 2) * n + n / 2] = centre;
  return k;
}

// The samples are sized for the default 23 x 9 image, so a caller that changes width or height has
// to resize them too.
NxNCase Random(std::string name, int32_t bits, uint32_t seed, uint32_t hi = 4087) {
  NxNCase r;
  r.name = std::move(name);
  r.bits = bits;
  r.samples = filtertest::RandomSamples(size_t(r.width) * r.height * (bits / 16), seed, 0, hi);
  return r;
}

}  // namespace

TEST(QonFNxN, DefaultIdentityLowersEverySampleByOneAndKeepsZero) {
  std::vector<NxNCase> cases;
  for (int32_t bits : {48, 64}) {
    NxNCase r = Random("identity " + std::to_string(bits), bits, 7);
    r.channelMode = 0;
    // Sets the two ends of the range at known places: 4087 must come out as 4086, and 0 must stay
    // 0 instead of wrapping round.
    r.samples[0] = 4087;
    r.samples[1] = 0;
    cases.push_back(r);
  }
  ExpectModel(cases, [](const NxNCase& r, const QonFNxN&, const std::vector<uint16_t>& out) {
    EXPECT_EQ(out[0], 4086);
    EXPECT_EQ(out[1], 0);
    for (size_t i = 0; i < out.size(); ++i)
      if (r.bits == 48 || i % 4 != 3) {
        ASSERT_EQ(out[i], r.samples[i] ? r.samples[i] - 1 : 0) << i;
      }
  });
}

TEST(QonFNxN, KernelPathsEqualTheModel) {
  // The last two fields are the expected answers of UsesSparseList and UsesUnitLists. In this
  // table the 3x3, 4x4 and 17x17 kernels use neither, the others both.
  struct Case {
    const char* name;
    Kernel kernel;
    int32_t divisor;
    int32_t offset;
    int32_t gain;
    bool sparse;
    bool unit;
  } kernels[] = {
      {"5x5 box", Box(5), 25, 0, 1, true, true},
      {"sparse ring", Kernel{5, {0, 0, 3, 0, 0, 0, 0, 0, 0, 0, -2, 0, 9, 0, -2, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0}}, 7,
       5, 1, true, true},
      {"random 7x7", RandomKernel(7, 11, -60, 90), 400, -30, 3, true, true},
      {"random 17x17 (over 252 differences)", RandomKernel(17, 13, -9, 9), 300, 0, 1, false, false},
      {"sharpen 9x9", Sharpen(9, 240), 160, 0, 1, true, true},
      {"3x3 full", RandomKernel(3, 5, -4, 9), 13, 2, 1, false, false},
      {"even 4x4", RandomKernel(4, 8, -3, 7), 9, 0, 2, false, false},
      {"divisor 513", RandomKernel(5, 12, -5, 20), 513, 1, 1, true, true},
  };
  std::vector<NxNCase> cases;
  std::vector<std::pair<bool, bool>> paths;
  for (const Case& c : kernels)
    for (int32_t bits : {48, 64}) {
      // Samples cover the full 16 bits here, not just the usual range up to 4087, so overflow in
      // the sums would show.
      NxNCase r = Random(std::string(c.name) + " " + std::to_string(bits), bits, 21, 65535);
      r.channelMode = 0;
      r.kernel = c.kernel;
      r.divisor = c.divisor;
      r.offset = c.offset;
      r.gain = c.gain;
      cases.push_back(r);
      // Added once per case, not per kernel, to keep paths in step with cases.
      paths.emplace_back(c.sparse, c.unit);
    }
  size_t at = 0;
  ExpectModel(cases, [&](const NxNCase& r, const QonFNxN& f, const std::vector<uint16_t>&) {
    // These must stay EXPECT: a fatal assertion would leave the lambda before at is advanced and
    // shift the expectations of all later cases.
    EXPECT_EQ(f.UsesSparseList(), paths[at].first) << r.name;
    EXPECT_EQ(f.UsesUnitLists(), paths[at].second) << r.name;
    ++at;
  });
}

TEST(QonFNxN, ChannelModesAndAlphaModesEqualTheModel) {
  // Kernels chosen for their sums: 25 over 25, 36 over 36, a divisor of 513, and one whose taps
  // cancel out, 1 - 1 - 1 + 1 = 0.
  const struct {
    Kernel kernel;
    int32_t divisor;
  } kernels[] = {{Box(5), 25}, {RandomKernel(3, 3, -2, 6), 1}, {Sharpen(5, 60), 36}, {Box(3), 513},
                 {Kernel{3, {1, -1, 0, 0, 0, 0, 0, -1, 1}}, 4}};
  std::vector<NxNCase> cases;
  int32_t index = 0;
  for (const auto& k : kernels) {
    ++index;
    for (int32_t mode : {3, 4, 5, 1})
      for (uint8_t alphaMode : {0, 1, 2, 7}) {
        // The alpha mode is varied only for channel mode 5. Each kernel therefore gives 3 + 4 = 7
        // cases, 35 in all.
        if (mode != 5 && alphaMode != 0) continue;
        NxNCase r = Random("kernel " + std::to_string(index) + " mode " + std::to_string(mode) + " alpha " +
                               std::to_string(alphaMode),
                           64, 30 + index);
        // Some transparent and nearly transparent pixels, so that weights
        // and normalisers of 0 occur.
        for (size_t i = 3; i < r.samples.size(); i += 4 * 7) r.samples[i] = uint16_t(i % 3 == 0 ? 0 : 40);
        r.kernel = k.kernel;
        r.divisor = k.divisor;
        r.channelMode = mode;
        r.alphaMode = alphaMode;
        cases.push_back(r);
      }
  }
  ExpectModel(cases, [](const NxNCase& r, const QonFNxN&, const std::vector<uint16_t>& out) {
    // In channel mode 5, alpha mode 1 may only lower a pixel's alpha or keep it, and mode 2 may
    // only raise or keep it. This holds whatever the kernel, so it is checked apart from the
    // model.
    if (r.channelMode != 5 || (r.alphaMode != 1 && r.alphaMode != 2)) return;
    for (size_t i = 3; i < out.size(); i += 4) {
      if (r.alphaMode == 1) {
        ASSERT_LE(out[i], r.samples[i]) << i;
      } else {
        ASSERT_GE(out[i], r.samples[i]) << i;
      }
    }
  });
}

TEST(QonFNxN, SizesAreClampedAndStoredBack) {
  struct Case {
    // stored and maxKernelSize go into the block, used and usedMax are expected back, and
    // kernelSide is how many taps a side are filled in.
    const char* name;
    int32_t stored;
    int32_t maxKernelSize;
    int32_t used;
    int32_t usedMax;
    int32_t kernelSide;
  } sizes[] = {
      {"size 2 runs as 3", 2, 21, 3, 21, 3},
      {"size 40 under 21", 40, 21, 21, 21, 40},
      {"maximum 100 as 63", 63, 100, 63, 63, 63},
  };
  std::vector<NxNCase> cases;
  for (const Case& c : sizes) {
    NxNCase r = Random(c.name, 48, 4);
    r.width = 9;
    r.height = 5;
    // Random made samples for 23 x 9, so the surplus is cut to 9 * 5 * 3 = 135. The image is then
    // smaller than the windows of 21 and 63, which reach past its edges at every pixel.
    r.samples.resize(size_t(r.width) * r.height * 3);
    r.kernel = RandomKernel(c.kernelSide, 9, -2, 3);
    // Outside the random range of -2 to 3, so the corner tap is never 0 and always counts.
    r.kernel.taps[0] = 5;
    r.stored = c.stored;
    r.maxKernelSize = c.maxKernelSize;
    r.divisor = 17;
    cases.push_back(r);
  }
  size_t at = 0;
  ExpectModel(cases, [&](const NxNCase& r, const QonFNxN& f, const std::vector<uint16_t>&) {
    const Case& c = sizes[at++];
    EXPECT_EQ(f.GetParam().kernelSize, c.used) << c.name;
    EXPECT_EQ(f.GetParam().maxKernelSize, c.usedMax) << c.name;
    const auto p = Block(r);
    QonZRect area;
    // A fresh filter that has run nothing must give the same clamped size from the block alone.
    EXPECT_EQ(*QonFNxN().GetAreaOfEffect(&area, nullptr, p.get()), NeighbourhoodArea(c.used)) << c.name;
  });
}

TEST(QonFNxN, LargeKernelsGainZeroDivisorZeroAndShortRunsStayDefined) {
  std::vector<NxNCase> cases;
  // Products past 32 (and 64) bits.
  NxNCase big = Random("entries near 2^30", 64, 50, 65535);
  big.channelMode = 4;
  // An entry of 2^30 times a sample near 2^16 is about 2^46, and the gain of 2^20 takes it to
  // about 2^66.
  big.kernel = Kernel{3, {1 << 30, -(1 << 30), 1 << 30, 7, 1 << 30, 7, -(1 << 29), 1 << 30, 3}};
  big.gain = 1 << 20;
  big.divisor = 3;
  cases.push_back(big);
  big.channelMode = 0;
  big.name = "entries near 2^30, plain";
  cases.push_back(big);
  // A gain of 0 where it would divide: every pixel is the centre pixel.
  NxNCase zeroGain = Random("gain 0, alpha-weighted", 64, 51);
  zeroGain.kernel = Box(3);
  zeroGain.gain = 0;
  for (int32_t mode : {3, 4}) {
    // The case is copied into the list, so one object can be changed and pushed again.
    zeroGain.channelMode = mode;
    cases.push_back(zeroGain);
  }
  // A divisor without a reciprocal counts as 1.
  NxNCase zeroDivisor = Random("divisor -5 counts as 1", 48, 52);
  zeroDivisor.kernel = Box(3);
  zeroDivisor.divisor = -5;
  cases.push_back(zeroDivisor);
  // Two lines under a 7-line window: the reader is asked for 2 lines only
  // (Filter checks the count) and the last line repeats below.
  NxNCase shortRun = Random("two lines, 7x7", 48, 60);
  shortRun.height = 2;
  // 23 * 2 * 3 = 138 samples, to fit the reduced height.
  shortRun.samples.resize(size_t(shortRun.width) * 2 * 3);
  shortRun.kernel = RandomKernel(7, 61, -3, 5);
  shortRun.divisor = 11;
  cases.push_back(shortRun);
  ExpectModel(cases, [](const NxNCase& r, const QonFNxN&, const std::vector<uint16_t>& out) {
    if (r.gain == 0) {
      EXPECT_EQ(out, r.samples);
    }
  });

  // The list holds its own copy, so the case can be reused here. Divisor 0 has to give the same
  // picture as divisor 1, not merely avoid a division.
  zeroDivisor.divisor = 0;
  QonFNxN f0, f1;
  const std::vector<uint16_t> out0 = Filter(zeroDivisor, &f0);
  EXPECT_EQ(f0.GetReciprocal(), 0x7FFFFFFF);
  zeroDivisor.divisor = 1;
  EXPECT_EQ(Filter(zeroDivisor, &f1), out0);
}

TEST(QonFNxN, FormatsAndStatuses) {
  QonFNxN f;
  FilterInfo info;
  EXPECT_EQ(f.Init(&info), 0);
  EXPECT_EQ(info.prescan, 0u);
  EXPECT_EQ(info.paramSize, 16136u);
  for (int32_t bits : {8, 24, 32, 16, 0}) EXPECT_EQ(f.CheckBitsPerPixel(bits), kFilterBadFormat) << bits;
  EXPECT_EQ(int16_t(f.CheckBitsPerPixel(24)), -30001);
  EXPECT_EQ(f.CheckBitsPerPixel(48), 0);
  EXPECT_EQ(f.CheckBitsPerPixel(64), 0);
  FilterRunDescription d;
  d.Init();
  d.width = 4;
  d.height = 4;
  // The description has a size but has been given no accepted format yet, so the run is refused
  // before the null reader matters.
  EXPECT_EQ(f.Execute(&d, nullptr, nullptr, nullptr), kFilterBadFormat);
  EXPECT_EQ(f.PreScan(&d, nullptr, nullptr, nullptr, 0), kFilterNotSupported);
  EXPECT_EQ(f.ProcessLine(nullptr, 0), kFilterNotSupported);
  EXPECT_FALSE(f.IsPointFilter());
  NxNParam p;
  // Filled with a pattern first, so that a field SetDefaultParam failed to write would show up,
  // the zeros included.
  std::memset(&p, 0x55, sizeof p);
  f.SetDefaultParam(&p);
  EXPECT_EQ(p.kernelSize, 3);
  // Row 1, column 1 at 63 entries a row: the centre of the 3 x 3 identity.
  EXPECT_EQ(p.kernel[64], 1);
  EXPECT_EQ(p.kernel[0], 0);
  EXPECT_EQ(p.divisor, 1);
  EXPECT_EQ(p.gain, 1);
  EXPECT_EQ(p.maxKernelSize, 21);
  EXPECT_EQ(p.reserved[58], 0);
  // A reader failure comes back from ProcessNextLine.
  d.bitsPerPixel = 48;
  filtertest::MemoryLines src = filtertest::NumberedLines(4 * 6, 4);
  src.failAt = 2;
  ASSERT_EQ(f.Execute(&d, nullptr, filtertest::MemoryLines::Read, nullptr), 0);
  std::vector<uint16_t> line(12);
  EXPECT_EQ(f.ProcessNextLine(&src, line.data()), 0);
  EXPECT_EQ(f.ProcessNextLine(&src, line.data()), -1);
  EXPECT_EQ(f.ResetRun(), 0);
}
