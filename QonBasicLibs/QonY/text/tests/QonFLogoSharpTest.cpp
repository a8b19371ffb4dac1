// Tests of QonFLogoSharp: a neighbourhood filter whose kernel is a disc, for
// glyph masks.
#include "QonBasicLibs/QonY/text/QonFLogoSharp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "QonBasicLibs/QonY/text/tests/QonYMetalTestSupport.h"
#include "QonBasicLibs/core/tests/TestTempFolder.h"
#include "platform/CpuFeatures.h"
#include "platform/tests/RequiredTool.h"

namespace {

using Filter = ::QonFLogoSharp;
using Eval = Filter::Evaluation;

// The context handed to ReadSource. The image is borrowed and must outlive the run; line is the
// cursor that each call moves on, so a new run needs a new Source.
struct Source {
  const std::vector<uint16_t>* channel;
  int32_t width;
  int32_t line;
};

// Hands out the next image row as pixels of three 16-bit channels, with the image in the first and
// constants in the others. A null buffer skips a row but still advances the cursor. No bound is
// checked, so a caller passing a buffer must stop after the image's last row.
int16_t ReadSource(void* context, void* buffer) {
  auto* s = static_cast<Source*>(context);
  if (buffer) {
    auto* b = static_cast<uint16_t*>(buffer);
    for (int32_t x = 0; x < s->width; ++x) {
      b[3 * x] = (*s->channel)[size_t(s->line) * size_t(s->width) + size_t(x)];
      b[3 * x + 1] = 77;
      b[3 * x + 2] = 88;
    }
  }
  ++s->line;
  return 0;
}

// Width and height are those of the pixel strip; the cell dimensions go in separately as the image
// size, from which the disc is scaled. 48 bits match the three channels ReadSource writes.
FilterRunDescription Run(int32_t w, int32_t h, int32_t cellWidth, int32_t cellHeight) {
  FilterRunDescription run;
  run.Init();
  run.width = w;
  run.height = h;
  run.bitsPerPixel = 48;
  run.imageWidth = cellWidth;
  run.imageHeight = cellHeight;
  return run;
}

// The first channel of every output line; the other two are left as the
// caller's buffer held them.
std::vector<uint16_t> Filtered(Filter* f, const LogoSharpParam* p, const std::vector<uint16_t>& image, int32_t w,
                               int32_t h, int32_t cell, Eval e) {
  f->Init(nullptr);
  f->ForceEvaluation(e);
  // The cell height is half the width, yet callers expect the kernel side to follow the full cell
  // value.
  const FilterRunDescription run = Run(w, h, cell, cell / 2);
  Source src{&image, w, 0};
  EXPECT_EQ(f->Execute(&run, nullptr, ReadSource, p), 0);
  // The line buffer is filled once and reused for all rows, so a write to the second channel of
  // the first pixel in any row turns its 5 into something else, such as the source's 77.
  std::vector<uint16_t> out(size_t(w) * size_t(h)), line(size_t(w) * 3, 5);
  for (int32_t y = 0; y < h; ++y) {
    EXPECT_EQ(f->ProcessNextLine(&src, line.data()), 0);
    for (int32_t x = 0; x < w; ++x) out[size_t(y) * size_t(w) + size_t(x)] = line[3 * size_t(x)];
    EXPECT_EQ(line[1], 5);
  }
  // Callers read the kernel, its side and the evaluation used after this point, so those must
  // survive the end and reset of the run.
  f->EndRun();
  f->ResetRun();
  return out;
}

LogoSharpParam Defaults() {
  LogoSharpParam p;
  Filter().SetDefaultParam(&p);
  return p;
}

// The renderer's settings: positive disc, centre 1, no thinning, up to 63.
LogoSharpParam Metallic() {
  // A negative centre divisor selects a centre weight of 1 rather than one derived from the disc's
  // count, and zero thin flags keep all disc rows.
  LogoSharpParam p = Defaults();
  p.negative = 0;
  p.centreDivisor = -1;
  p.thinPositive = p.thinNegative = 0;
  p.largestSize = 63;
  return p;
}

// The fixture shares the tested class's name, so inside this namespace the filter has to be
// reached through the alias Filter.
class QonFLogoSharp : public TestTempFolder {};

TEST_F(QonFLogoSharp, EvaluationsEqualANumpyConvolution) {
  if (!qon_metal_test::HaveNumpy()) QON_SKIP_WITHOUT_TOOL("python3 with numpy", "python3-numpy");
  constexpr int32_t kW = 40, kH = 7;
  // The fixed seed repeats the same image on every run. At 7 rows it is lower than most discs:
  // side 63 reaches 31 rows up and down, so edge replication is exercised heavily.
  std::mt19937 rng(183);
  std::vector<uint16_t> image(size_t(kW) * kH);
  for (auto& v : image) v = uint16_t(rng() & 0xFFFF);
  // With size 16384, d is the cell size itself: cell m gives k = 2m + 1.
  struct Setting {
    LogoSharpParam p;
    const char* name;
  } settings[3] = {{Metallic(), "metallic"}, {Defaults(), "negative"}, {Defaults(), "thinned positive"}};
  // The largest size is raised because the default of 21 would cut the bigger sides in the loop
  // below.
  settings[1].p.largestSize = 63;
  settings[2].p.negative = 0;
  settings[2].p.largestSize = 63;
  std::ostringstream in;
  in << kW << ' ' << kH << '\n';
  for (uint16_t v : image) in << v << ' ';
  in << '\n';
  for (auto& s : settings) {
    s.p.size = 16384;
    in << int(s.p.negative) << ' ' << s.p.centreDivisor << ' ' << int(s.p.negative ? s.p.thinNegative : s.p.thinPositive)
       << ' ' << (s.p.negative ? s.p.thinNegativeFrom : s.p.thinPositiveFrom) << '\n';
  }
  // An independent model: the disc built from the rules, edge-padded 2-D
  // convolution, division truncated toward zero.
  const std::string program = R"(
import sys
import numpy as np
w, h = map(int, sys.stdin.readline().split())
img = np.array(sys.stdin.readline().split(), dtype=np.int64).reshape(h, w)
for line in sys.stdin:
    negative, cdiv, thin, thin_from = map(int, line.split())
    for k in range(3, 64, 2):
        d = float(k // 2)
        c = k // 2
        i, j = np.mgrid[0:k, 0:k]
        inside = np.sqrt(((i - c) ** 2 + (j - c) ** 2).astype(float)) <= d * 1.001
        if thin and k >= thin_from:
            inside &= (i % 2 == 1)
        wgt = np.where(inside, -1 if negative else 1, 0).astype(np.int64)
        wgt[c, c] = 0
        count = int(wgt.sum())
        if cdiv < 0:
            centre = 1
        else:
            centre = abs(count) * 256 // cdiv
        count += centre
        wgt[c, c] = centre
        div = abs(count) or 1
        pad = np.pad(img, c, mode='edge')
        # Each disc row is one run of equal weights: a difference of running
        # sums along x; the centre is added on its own.
        cs = np.concatenate([np.zeros((h + 2 * c, 1), dtype=np.int64), np.cumsum(pad, axis=1)], axis=1)
        s = wgt[c, c] * pad[c:c + h, c:c + w]
        for r in range(k):
            row = wgt[r].copy()
            row[c] = row[c] if r != c else 0
            cols = np.nonzero(row)[0]
            if len(cols) == 0:
                continue
            q0, q1 = cols[0], cols[-1]
            v = int(row[q0])
            assert all(row[q] == v for q in cols)
            s = s + v * (cs[r:r + h, q1 + 1:q1 + 1 + w] - cs[r:r + h, q0:q0 + w])
            if r == c and q0 <= c <= q1:
                s = s - v * pad[c:c + h, c:c + w]
        q = np.where(s < 0, -((-s) // div), s // div)
        print(' '.join(map(str, np.clip(q, 0, 65535).ravel())))
)";
  // The model runs once and prints one image per setting and side. The loops below must keep that
  // order, settings outside and sides 3 to 63 inside, or results are compared with the wrong
  // kernel.
  std::istringstream model(qon_metal_test::RunPython(dir, program, in.str()));
  // One filter serves all the runs, so anything left over from an earlier kernel or evaluation
  // would show up as a mismatch.
  Filter f;
  for (auto& s : settings) {
    for (int32_t k = 3; k <= 63; k += 2) {
      std::vector<uint16_t> want(image.size());
      for (auto& v : want) model >> v;
      ASSERT_TRUE(model) << "model output";
      for (Eval e : {Eval::kFull, Eval::kList, Eval::kSparse}) {
        // For k = 9 the cell is 4, d is 4 x 16384 / 16384 = 4, and the side is 2 x 4 + 1 = 9.
        const std::vector<uint16_t> got = Filtered(&f, &s.p, image, kW, kH, k / 2, e);
        ASSERT_EQ(f.GetKernelSide(), k) << s.name;
        EXPECT_EQ(f.GetLastEvaluation(), e);
        ASSERT_EQ(got, want) << s.name << " k=" << k << " form " << int(e);
      }
    }
  }
}

// The disc's d is cell x size / 16384. For 1000 and 96 that is 5.86, which becomes 6 and gives
// side 13; cell 40 at full size would give 81 and is held to 63.
TEST_F(QonFLogoSharp, KernelSides) {
  struct Case {
    int32_t size, cell, largest, side;
  } cases[] = {
      {96, 10, 63, 3},       // d below 1 counts as 1
      {16384, 31, 63, 63},   // d 31
      {16384, 40, 63, 63},
      {16384, 10, 21, 21},   // the default largest
      {16384, 12, 21, 21},
      {16384, 12, 20, 21},   // an even largest size made odd
      {16384, 40, 100, 63},  // held to 63
      {16384, 4, 63, 9},
      {96, 1000, 63, 13},  // d = 5.86
  };
  for (const Case& c : cases) {
    LogoSharpParam p = Metallic();
    p.size = c.size;
    p.largestSize = c.largest;
    // The cell is the first dimension here and the second in BuildKernel below; both orders must
    // give the same side.
    EXPECT_EQ(Filter::KernelSide(p, c.cell, 1), c.side) << c.cell;
    NxNParam k;
    ASSERT_TRUE(Filter::BuildKernel(&p, 1, c.cell, &k));
    EXPECT_EQ(k.kernelSize, c.side) << c.cell;
    // BuildKernel writes the clamped limit back into the caller's block: 100 becomes 63, but 20
    // stays 20 although the side built from it is 21.
    EXPECT_EQ(p.largestSize, std::min(std::max(c.largest, 3), 63));
  }
}

TEST_F(QonFLogoSharp, DefaultAndMetallicDiscs) {
  Filter f;
  const std::vector<uint16_t> image(20 * 4, 1000);
  // Defaults (no block): a negative disc around (|count| * 256) / 85.
  Filtered(&f, nullptr, image, 20, 4, 1000, Eval::kAuto);
  const NxNParam& k = f.GetParam();
  ASSERT_EQ(k.kernelSize, 13);
  int32_t ones = 0;
  // Kernel rows are 63 entries apart whatever the side, so the centre of this 13 x 13 disc is at
  // 63 x 6 + 6.
  for (int32_t i = 0; i < 13; ++i)
    for (int32_t j = 0; j < 13; ++j)
      if (i != 6 || j != 6) {
        EXPECT_TRUE(k.kernel[63 * i + j] == 0 || k.kernel[63 * i + j] == -1);
        ones += k.kernel[63 * i + j] == -1;
      }
  // Thinning to the odd rows would leave at most 6 x 13 = 78 weights, so this also shows that no
  // rows were dropped.
  EXPECT_GT(ones, 100);
  // Integer division: 112 ones, for example, would give 337. The divisor is then the sum of all
  // weights, 337 - 112 = 225, which keeps flat areas at their value.
  EXPECT_EQ(k.kernel[63 * 6 + 6], ones * 256 / 85);
  EXPECT_EQ(k.divisor, std::abs(k.kernel[63 * 6 + 6] - ones));
  EXPECT_EQ(f.GetLastEvaluation(), (plat::GetCpuFeatures() & plat::kCpuSse) ? Eval::kSparse : Eval::kList);

  // The metallic settings: +1 inside, centre 1; a flat image stays flat.
  LogoSharpParam m = Metallic();
  m.size = 16384;
  EXPECT_EQ(Filtered(&f, &m, image, 20, 4, 8, Eval::kAuto), image);
  EXPECT_EQ(f.GetParam().kernel[63 * 8 + 8], 1);
  // Cell 8 gives side 17. The middle row's first entry is exactly 8 from the centre and counts as
  // inside; the corner, about 11.3 away, does not.
  EXPECT_EQ(f.GetParam().kernel[63 * 8 + 0], 1);
  EXPECT_EQ(f.GetParam().kernel[0], 0);

  // A centre divisor of 0 or a size below 2 keeps that kernel.
  const NxNParam before = f.GetParam();
  // Filtered still expects Execute to succeed here: unusable settings leave the metallic kernel
  // from the previous run in place instead of failing.
  for (int variant = 0; variant < 2; ++variant) {
    LogoSharpParam keep = Defaults();
    (variant ? keep.size : keep.centreDivisor) = variant ? 1 : 0;
    Filtered(&f, &keep, image, 20, 4, 1000, Eval::kAuto);
    EXPECT_EQ(f.GetKernelSide(), before.kernelSize);
    EXPECT_EQ(0, std::memcmp(f.GetParam().kernel, before.kernel, sizeof before.kernel));
  }
  FilterInfo info;
  EXPECT_EQ(f.Init(&info), 0);
  EXPECT_EQ(info.paramSize, 256u);
}

}  // namespace
