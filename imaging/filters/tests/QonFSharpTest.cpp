// The sharpening filter: its kernels against an independent python model of
// their construction, its lines against the numpy N x N model with the built
// kernel, the disabled record, and SetSharpParams.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <sstream>
#include <vector>

#include "imaging/filters/QonFParamClasses.h"
#include "imaging/filters/QonFSharp.h"
#include "imaging/filters/tests/FilterTestSupport.h"
#include "platform/tests/RequiredTool.h"

namespace {

// Asking a temporary filter for its defaults keeps the records below in step with the filter, with
// no second copy of the numbers here.
SharpParam Defaults() {
  SharpParam p;
  QonFSharp().SetDefaultParam(&p);
  return p;
}

// The image size belongs to the record because the kernel depends on it: the same defaults give N
// 9 at a width of 3000 and N 3 at 100.
struct Record {
  const char* name;
  SharpParam p;
  int32_t imageWidth, imageHeight;
};

// The edit is a plain function pointer, so only lambdas without captures can be passed.
SharpParam With(void (*edit)(SharpParam&)) {
  SharpParam p = Defaults();
  edit(p);
  return p;
}

// The order matters: TellingKernels picks records 0 to 3, 9 and 10 by index. New records belong at
// the end, or those indices must move with them.
std::vector<Record> Records() {
  return {
      {"defaults, 3000", Defaults(), 3000, 2000},
      {"defaults, 100", Defaults(), 100, 60},
      {"kernelSize 4", With([](SharpParam& p) { p.kernelSize = 4; }), 3000, 2000},
      {"kernelSize 40, max 21", With([](SharpParam& p) { p.kernelSize = 40; }), 3000, 2000},
      {"kernelSize 2", With([](SharpParam& p) { p.kernelSize = 2; }), 3000, 2000},
      {"max 100", With([](SharpParam& p) { p.kernelSize = 70, p.maxKernelSize = 100; }), 3000, 2000},
      {"smoothing, 3000", With([](SharpParam& p) { p.sharpenMode = 0; }), 3000, 2000},
      {"smoothing, 400", With([](SharpParam& p) { p.sharpenMode = 0; }), 400, 300},
      {"smoothing without thinning", With([](SharpParam& p) { p.sharpenMode = 0, p.smoothRowThinning = 0; }), 400, 300},
      {"sharpen thinning at 9", With([](SharpParam& p) { p.sharpenRowThinning = 1, p.sharpenThinningSize = 9; }),
       3000, 2000},
      {"sharpen thinning at 11", With([](SharpParam& p) { p.sharpenRowThinning = 1, p.sharpenThinningSize = 11; }),
       3000, 2000},
      {"negative amount", With([](SharpParam& p) { p.amount = -3; }), 3000, 2000},
      {"amount 255", With([](SharpParam& p) { p.amount = 255; }), 5000, 100},
      {"amount 300", With([](SharpParam& p) { p.amount = 300, p.radiusFactor = 400; }), 1000, 1000},
      {"amount 0", With([](SharpParam& p) { p.amount = 0; }), 3000, 2000},
      {"negative radius", With([](SharpParam& p) { p.radiusFactor = -1; }), 3000, 2000},
      {"radius 0", With([](SharpParam& p) { p.radiusFactor = 0; }), 3000, 2000},
  };
}

// Flattens one kernel into the form the model returns: a lone 0 when BuildKernel declines the
// record, otherwise 1, N, the divisor, the maximum size and then the N x N taps row by row.
// BuildKernel gets a copy of the block that it may write to, and maxKernelSize is read from that
// copy after the call.
std::vector<int64_t> Ours(const Record& r) {
  SharpParam p = r.p;
  auto k = std::make_unique<NxNParam>();
  if (!QonFSharp::BuildKernel(&p, r.imageWidth, r.imageHeight, k.get())) return {0};
  std::vector<int64_t> v = {1, k->kernelSize, k->divisor, p.maxKernelSize};
  // Rows lie 63 entries apart whatever N is, with the used part in the top left corner. For N 3
  // the centre is at 63 * 1 + 1 = 64, not at 4.
  for (int32_t y = 0; y < k->kernelSize; ++y)
    for (int32_t x = 0; x < k->kernelSize; ++x) v.push_back(k->kernel[63 * y + x]);
  return v;
}

}  // namespace

TEST(QonFSharp, KernelsEqualTheModelOfTheirConstruction) {
  std::ostringstream in;
  const auto records = Records();
  for (const auto& r : records) {
    // Each record becomes one line of eleven numbers in the order the model reads them. The int
    // casts make the flags print as digits even if their type is a character type.
    const SharpParam& p = r.p;
    in << p.radiusFactor << ' ' << p.amount << ' ' << int(p.sharpenMode) << ' ' << int(p.smoothRowThinning) << ' '
       << int(p.sharpenRowThinning) << ' ' << p.smoothThinningSize << ' ' << p.sharpenThinningSize << ' '
       << p.maxKernelSize << ' ' << p.kernelSize << ' ' << r.imageWidth << ' ' << r.imageHeight << '\n';
  }
  std::vector<std::vector<int64_t>> model;
  if (!filtertest::RunModel("sharp_model.py", in.str(), &model)) QON_SKIP_WITHOUT_TOOL("python3", "python3");
  // The sizes must agree before the loop indexes the model's rows by record number.
  ASSERT_EQ(model.size(), records.size());
  for (size_t i = 0; i < records.size(); ++i) EXPECT_EQ(Ours(records[i]), model[i]) << records[i].name;
}

TEST(QonFSharp, TellingKernels) {
  // Expected tap counts leave out the centre. In the first two rows the taps add up to the
  // divisor, so a flat area keeps its value: 240 - 80 = 160 and 12 - 4 = 8. A divisor of 0 marks a
  // row that checks only N.
  const struct {
    size_t record;
    int32_t n, divisor, centre, minusTaps, plusTaps;
  } cases[] = {
      {0, 9, 160, 240, 80, 0},  // every neighbour inside the radius
      {1, 3, 8, 12, 4, 0},      // the diagonals lie outside 1.001
      {2, 5, 0, 0, 0, 0},       // r = 2.0
      {3, 21, 0, 0, 0, 0},
  };
  const auto records = Records();
  for (const auto& c : cases) {
    // BuildKernel takes a pointer it may write through, so it works on a copy and the shared
    // records stay as they were.
    SharpParam p = records[c.record].p;
    auto k = std::make_unique<NxNParam>();
    ASSERT_TRUE(QonFSharp::BuildKernel(&p, records[c.record].imageWidth, records[c.record].imageHeight, k.get()));
    EXPECT_EQ(k->kernelSize, c.n) << records[c.record].name;
    if (c.divisor == 0) continue;
    const int32_t m = c.n / 2;
    int32_t minus = 0, plus = 0;
    for (int32_t y = 0; y < c.n; ++y)
      for (int32_t x = 0; x < c.n; ++x)
        if (x != m || y != m) minus += k->kernel[63 * y + x] == -1, plus += k->kernel[63 * y + x] == 1;
    EXPECT_EQ(k->divisor, c.divisor);
    EXPECT_EQ(k->kernel[63 * m + m], c.centre);
    EXPECT_EQ(minus, c.minusTaps);
    EXPECT_EQ(plus, c.plusTaps);
  }
  // kernelSize 4: N 5 with r = 2.0, so (0, 2) is inside and (1, 0) is not.
  SharpParam p = records[2].p;
  auto k = std::make_unique<NxNParam>();
  ASSERT_TRUE(QonFSharp::BuildKernel(&p, 3000, 2000, k.get()));
  // Row 0, column 2 is exactly 2 away from the centre (2, 2), so a tap on the radius counts as
  // inside. Column 1 is sqrt(1 + 4), about 2.24, away and falls outside.
  EXPECT_EQ(k->kernel[63 * 0 + 2], -1);
  EXPECT_EQ(k->kernel[63 * 0 + 1], 0);
  // Row thinning from the thinning size on: N 9 thins at 9, not at 11.
  for (const auto& [record, thinned] : std::vector<std::pair<size_t, bool>>{{9, true}, {10, false}}) {
    SharpParam q = records[record].p;
    ASSERT_TRUE(QonFSharp::BuildKernel(&q, 3000, 2000, k.get()));
    // Row 0, column 4 stands straight above the centre at (4, 4), well inside the radius, so a 0
    // there can come only from its row being thinned. Row 1 keeps its tap in both records.
    EXPECT_EQ(k->kernel[63 * 0 + 4], thinned ? 0 : -1) << records[record].name;
    EXPECT_EQ(k->kernel[63 * 1 + 4], -1);
  }
  QonFSharp f;
  QonZRect area;
  FilterRunDescription d;
  d.Init();
  d.imageWidth = 3000, d.imageHeight = 2000;
  f.GetAreaOfEffect(&area, &d, nullptr);
  // The area reaches N / 2 pixels to each side, and its right and bottom edges are exclusive: N 9
  // gives -4 to 5. Below, kernelSize 40 is held to 21, which gives -10 to 11.
  EXPECT_EQ(area, QonZRect(-4, -4, 5, 5));
  SharpParam fixed = records[3].p;
  f.GetAreaOfEffect(&area, &d, &fixed);
  EXPECT_EQ(area, QonZRect(-10, -10, 11, 11));
}

namespace {

// The filter's lines over an image, in 48 or 64 bits.
std::vector<uint16_t> Sharpen(const SharpParam* p, int32_t bits, int32_t w, int32_t h, int32_t imageWidth,
                              const std::vector<uint16_t>& samples, int16_t* status) {
  // A new filter for each call keeps the kernel and the line window of one run from reaching the
  // next.
  QonFSharp f;
  return filtertest::RunLines(f, p, bits, w, h, imageWidth, samples, status);
}

}  // namespace

TEST(QonFSharp, SharpenedLinesEqualTheConvolutionModelWithTheBuiltKernel) {
  const int32_t w = 29, h = 13;
  const struct {
    const char* name;
    SharpParam p;
    int32_t bits, imageWidth;
  } cases[] = {
      {"defaults 3x3", Defaults(), 48, 100},
      {"defaults 9x9", Defaults(), 48, 3000},
      {"defaults 9x9, 64 bits", Defaults(), 64, 3000},
      {"smoothing 7x7 thinned", With([](SharpParam& p) { p.sharpenMode = 0; }), 48, 300},
      {"kernelSize 5 amount 200", With([](SharpParam& p) { p.kernelSize = 5, p.amount = 200; }), 48, 3000},
  };
  std::ostringstream in;
  std::vector<std::vector<uint16_t>> ours;
  for (const auto& c : cases) {
    // Three samples per pixel at 48 bits and four at 64; the sample count and the model's input
    // both follow from this.
    const int32_t ch = c.bits / 16;
    auto samples = filtertest::RandomSamples(size_t(w) * h * ch, 11 + c.bits, 0, 4087);
    int16_t st = -1;
    // The picture is only 29 pixels wide, but the filter is told the width of the whole image.
    // That is how so small a picture is run through the 9 x 9 kernel.
    ours.push_back(Sharpen(&c.p, c.bits, w, h, c.imageWidth, samples, &st));
    ASSERT_EQ(st, 0) << c.name;
    // The kernel is built a second time from the same block and image width, because the model
    // receives finished taps. This test therefore covers the convolution, and the construction of
    // the kernel is left to the tests above.
    SharpParam p = c.p;
    auto k = std::make_unique<NxNParam>();
    ASSERT_TRUE(QonFSharp::BuildKernel(&p, c.imageWidth, h, k.get()));
    in << c.bits << ' ' << w << ' ' << h << " 4 " << k->kernelSize << ' ' << k->divisor << " 0 1 0\n";
    // Only the N x N used taps are written, without the gaps of the 63-entry rows, since the model
    // takes N from the header line.
    for (int32_t y = 0; y < k->kernelSize; ++y)
      for (int32_t x = 0; x < k->kernelSize; ++x) in << k->kernel[63 * y + x] << ' ';
    for (uint16_t s : samples) in << s << ' ';
    in << '\n';
  }
  std::vector<std::vector<int64_t>> model;
  if (!filtertest::RunModel("nxn_model.py", in.str(), &model))
    QON_SKIP_WITHOUT_TOOL("python3 with numpy", "python3-numpy");
  ASSERT_EQ(model.size(), ours.size());
  // none
  for (size_t i = 0; i < ours.size(); ++i)
    EXPECT_EQ(std::vector<int64_t>(ours[i].begin(), ours[i].end()), model[i]) << cases[i].name;
}

TEST(QonFSharp, ADisabledRecordPassesLinesThroughUnchanged) {
  const int32_t w = 17, h = 6;
  for (int32_t bits : {48, 64})
    for (auto edit : {+[](SharpParam& p) { p.amount = 0; }, +[](SharpParam& p) { p.radiusFactor = -5; }}) {
      const SharpParam p = With(edit);
      // Samples cover the full 16-bit range rather than stopping at 4087, so clamping on the
      // pass-through path would show as a difference.
      auto samples = filtertest::RandomSamples(size_t(w) * h * (bits / 16), 5, 0, 65535);
      int16_t st = -1;
      EXPECT_EQ(Sharpen(&p, bits, w, h, 3000, samples, &st), samples) << bits;
      EXPECT_EQ(st, 0);
    }
  // A failed read is still returned.
  const SharpParam off = With([](SharpParam& p) { p.amount = 0; });
  // Six bytes per pixel at 48 bits, three lines; the second read is the one that fails.
  filtertest::MemoryLines src = filtertest::NumberedLines(w * 6, 3);
  src.failAt = 1;
  FilterRunDescription d;
  d.Init();
  d.width = w, d.height = 3, d.bitsPerPixel = 48;
  QonFSharp f;
  ASSERT_EQ(f.Execute(&d, nullptr, filtertest::MemoryLines::Read, &off), 0);
  EXPECT_TRUE(f.IsPassThrough());
  std::vector<uint8_t> line(size_t(w) * 6);
  EXPECT_EQ(f.ProcessNextLine(&src, line.data()), 0);
  EXPECT_EQ(f.ProcessNextLine(&src, line.data()), -1);
  d.bitsPerPixel = 32;
  // The format is checked even though amount 0 would leave nothing to compute, so a disabled
  // record does not let 32 bits through.
  EXPECT_EQ(f.Execute(&d, nullptr, filtertest::MemoryLines::Read, &off), kFilterBadFormat);
  f.ResetRun();
  // ResetRun has to clear the pass-through state, because the same object can be used for another
  // run.
  EXPECT_FALSE(f.IsPassThrough());
}

TEST(QonFSharp, SetSharpParamsWritesItsFieldsAndClearsSharpenMode) {
  QonFSharpParamClass c;
  EXPECT_EQ(c.SetSharpParams(200, 40, 7, 2), 0);
  SharpParam p;
  ASSERT_EQ(c.GetParam(&p), 0);
  // The expected block starts from the defaults, then takes the four arguments and a sharpenMode
  // of 0, which the call sets without being asked.
  SharpParam want = Defaults();
  want.radiusFactor = 200, want.amount = 40, want.kernelSize = 7, want.alphaMode = 2, want.sharpenMode = 0;
  // Comparing the whole block byte for byte also catches a change to a field that SetSharpParams
  // is not meant to touch.
  EXPECT_EQ(std::memcmp(&p, &want, sizeof p), 0);
  // CreateFilter hands back a raw pointer that the caller owns, hence the unique_ptr.
  std::unique_ptr<QonFBase> f(c.CreateFilter());
  ASSERT_NE(f, nullptr);
  FilterInfo info;
  f->Init(&info);
  EXPECT_EQ(info.paramSize, 256u);
  EXPECT_EQ(info.prescan, 0u);
}
