// The MV16 main stage's kernel against the frozen scalar copy, pixel for
// pixel over whole images, the margins included: every pixel the stage
// computes is computed again by the scalar copy from the same input table.
// Test-made mosaics (random, step edges, saturated, flat, tiny and odd
// sizes) go through the pre-pass and the stage on one and two threads in
// every split mode, with the 128-bit and the 256-bit kernels; the corpus
// raws' mosaics (LibRaw's unprocessed_raw) go through them too. The stage
// itself, which computes eight pixels at once with the 256-bit kernels,
// gives the bytes of the checked stage, which computes them one by one.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <filesystem>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "DemosaicTestSupport.h"
#include "Mv16ScalarKernel.h"
#include "Mv16TestSupport.h"
#include "QonE/bayer/tests/BayerTestSupport.h"
#include "QonE/demosaic/QonEISDevelopDemosaicMV16.h"
#include "QonE/demosaic/QonEISDevelopDemosaicMV16Preprocess.h"
#include "QonE/develop/tests/DevelopTestTools.h"
#include "QonE/server/tests/StageTestSupport.h"
#include "platform/tests/RequiredTool.h"

namespace {

using qontest::ArraySource;

class QonEISDevelopDemosaicMV16Kernel : public qontest::EngineTest {};

// The stage, each pixel checked against the scalar copy on the same table.
class CheckedMv16 : public ::QonEISDevelopDemosaicMV16 {
public:
  std::atomic<int64_t> pixels{0}, wrong{0};
  std::string first;

protected:
  void DevelopPixel(_QONEMV1xPIXEL* out, const _QONEMV16PPIXEL* const* table, int32_t x, int32_t phase) override {
    ::QonEISDevelopDemosaicMV16::DevelopPixel(out, table, x, phase);
    _QONEMV1xPIXEL want;
    mv16scalar::DevelopPixel(table, x, phase, t1_, t2_, &want);
    ++pixels;
    if (std::memcmp(out, &want, sizeof want) != 0 && wrong++ == 0)
      first = "x " + std::to_string(x) + " phase " + std::to_string(phase) + ": blue " + std::to_string(out->blue) +
              "/" + std::to_string(want.blue) + " green " + std::to_string(out->green) + "/" +
              std::to_string(want.green) + " red " + std::to_string(out->red) + "/" + std::to_string(want.red);
  }
};

// The pre-pass with 256-bit lanes gives the bytes of its scalar form, at
// thresholds from the lowest to beyond the lanes' range.
void CheckPrePass(const std::vector<uint16_t>& m, int32_t w, int32_t h, int32_t code) {
  const bool wideByDefault = QonEMV16UseWideLanes(true);
  if (!wideByDefault) return;
  for (int32_t t : {16, 150, 2000, 32767, 40000}) {
    QonEMV16UseWideLanes(false);
    const std::vector<_QONEMV16PPIXEL> want = qontest::Mv16PrePass(m, w, h, code, t);
    QonEMV16UseWideLanes(true);
    const std::vector<_QONEMV16PPIXEL> got = qontest::Mv16PrePass(m, w, h, code, t);
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i)
      if (std::memcmp(&got[i], &want[i], sizeof got[i]) != 0) {
        ADD_FAILURE() << "pre-pass, threshold " << t << ": first difference at x " << i % size_t(w) << " y "
                      << i / size_t(w) << " of " << w << " x " << h << " code " << code;
        break;
      }
  }
}

// Runs the mosaic through the pre-pass and the checked stage in every
// thread and split setting, both kernel widths; failures name the case.
void CheckMosaic(const std::vector<uint16_t>& m, int32_t w, int32_t h, int32_t code, int32_t t1 = 200,
                 int32_t t2 = 100) {
  CheckPrePass(m, w, h, code);
  const bool wideByDefault = QonEMV16UseWideLanes(true);
  struct Setting {
    int32_t threads, mode;
  };
  for (bool wide : {false, true}) {
    if (QonEMV16UseWideLanes(wide) != wide) continue;
    for (Setting set : {Setting{1, QonEThread::ODD_EVEN}, Setting{2, QonEThread::ODD_EVEN},
                        Setting{2, QonEThread::LEFT_RIGHT}, Setting{2, QonEThread::MTDA_SIMPLE}}) {
      SCOPED_TRACE(::testing::Message() << w << " x " << h << " code " << code << (wide ? " wide" : " narrow")
                                        << " threads " << set.threads << " mode " << set.mode);
      // The stage itself (with the 256-bit kernels eight pixels at once)
      // and the stage pixel by pixel, each pixel checked.
      const auto develop = [&](::QonEISDevelopDemosaicMV16* mv) {
        QonZObjRef s(new ArraySource(m, w, h, 17, code));
        auto* pre = new ::QonEISDevelopDemosaicMV16Preprocess();
        QonZObjRef hp(pre);
        EXPECT_EQ(pre->Connect(s), 0);
        EXPECT_EQ(mv->Connect(hp), 0);
        EXPECT_EQ(mv->SetParam(t1, t2), 0);
        mv->SetThreadCount(set.threads, nullptr);
        mv->SetSplitMode(set.mode);
        int16_t st = -2;
        std::vector<_QONEMV1xPIXEL> px = qontest::PullPixels<_QONEMV1xPIXEL>(mv, &st);
        EXPECT_EQ(st, 0);
        EXPECT_EQ(px.size(), m.size());
        return px;
      };
      auto* checked = new CheckedMv16();
      QonZObjRef hc(checked);
      const std::vector<_QONEMV1xPIXEL> want = develop(checked);
      EXPECT_GE(checked->pixels.load(), int64_t(m.size()));
      EXPECT_EQ(checked->wrong.load(), 0) << "first: " << checked->first;
      auto* plain = new ::QonEISDevelopDemosaicMV16();
      QonZObjRef hplain(plain);
      const std::vector<_QONEMV1xPIXEL> got = develop(plain);
      ASSERT_EQ(got.size(), want.size());
      for (size_t i = 0; i < got.size(); ++i)
        if (std::memcmp(&got[i], &want[i], sizeof got[i]) != 0) {
          ADD_FAILURE() << "stage: first difference at x " << i % size_t(w) << " y " << i / size_t(w) << ": blue "
                        << got[i].blue << "/" << want[i].blue << " green " << got[i].green << "/" << want[i].green
                        << " red " << got[i].red << "/" << want[i].red;
          break;
        }
    }
  }
  QonEMV16UseWideLanes(wideByDefault);
}

TEST_F(QonEISDevelopDemosaicMV16Kernel, MatchesTheScalarCopyOnTestMadeMosaics) {
  struct Case {
    const char* what;
    int32_t w, h;
    uint32_t lo, hi;  // uniform samples, or ...
    int32_t kind;     // 0 uniform, 1 step edges, 2 saturated with holes, 3 scene with noise, 4 few levels
  } cases[] = {
      {"three by two", 3, 2, 0, 65535, 0},
      {"two by two", 2, 2, 0, 65535, 0},
      {"three by five", 3, 5, 0, 4095, 0},
      {"seven by four", 7, 4, 0, 65535, 0},
      {"odd width, full range", 37, 23, 0, 65535, 0},
      {"odd width, 12-bit noise", 61, 17, 0, 4095, 0},
      {"narrow range", 33, 19, 1900, 2100, 0},
      {"levels below 64", 29, 15, 0, 80, 0},
      {"flat", 24, 12, 1234, 1234, 0},
      {"black", 9, 9, 0, 0, 0},
      {"step edges", 41, 21, 0, 0, 1},
      {"saturated with holes", 35, 18, 0, 0, 2},
      {"scene with noise", 101, 26, 0, 0, 3},
      {"lines of several hundred pixels", 517, 7, 0, 65535, 0},
      // Samples from a handful of levels: equal differences everywhere, so
      // which of equal extremes leaves a set decides the result.
      {"few levels", 63, 31, 0, 0, 4},
      // Nothing but black and saturation: the largest differences.
      {"black and saturated", 39, 27, 0, 0, 5},
  };
  for (const Case& c : cases)
    for (int32_t code = 0; code < 4; ++code) {
      SCOPED_TRACE(c.what);
      std::vector<uint16_t> m;
      std::mt19937 rng(uint32_t(c.w * 131 + c.h * 7 + code));
      if (c.kind == 0) {
        m = qontest::RandomMosaic(c.w, c.h, uint32_t(c.w + 100 * code), c.lo, c.hi);
      } else if (c.kind == 3) {
        m = qontest::MakeMosaic(qontest::MakeScene(c.w, c.h), code);
        qontest::AddNoise(&m, 40, uint64_t(code) + 3);
      } else {
        m.resize(size_t(c.w) * c.h);
        std::uniform_int_distribution<uint32_t> any(0, 99), noise(0, 30);
        for (int32_t y = 0; y < c.h; ++y)
          for (int32_t x = 0; x < c.w; ++x) {
            uint32_t v;
            if (c.kind == 4)
              v = std::array<uint32_t, 6>{500, 520, 1500, 1520, 3000, 3060}[any(rng) % 6];
            else if (c.kind == 5)
              v = any(rng) < 50 ? 0u : 65535u;
            else if (c.kind == 1)  // vertical, horizontal and diagonal steps of several heights
              v = (x > c.w / 3 ? 9000u : 300u) + (y > c.h / 2 ? 20000u : 0u) + (x + y > c.w / 2 ? 30000u : 0u) +
                  noise(rng);
            else  // clipped at the top with dark pixels here and there
              v = any(rng) < 10 ? noise(rng) * 100 : (any(rng) < 70 ? 65535u : 65535u - noise(rng) * 50);
            m[size_t(y) * c.w + x] = uint16_t(std::min<uint32_t>(v, 65535));
          }
      }
      CheckMosaic(m, c.w, c.h, code);
    }
  // Thresholds at their lowest and wide.
  const std::vector<uint16_t> m = qontest::RandomMosaic(45, 13, 77, 0, 16383);
  CheckMosaic(m, 45, 13, 1, 16, 16);
  CheckMosaic(m, 45, 13, 2, 5000, 3000);
}

// A window of each corpus raw's mosaic (as LibRaw unpacks it).
TEST_F(QonEISDevelopDemosaicMV16Kernel, MatchesTheScalarCopyOnCorpusRaws) {
  const char* files[] = {"CRW/digicam_corpus_G2_CRW_0313.CRW", "DNG/twelvemonkeys_test_BMPCC.dng",
                         "NEF/immich-edit_Nikon_D2H_lossy.nef", "RW2/immich-edit_Panasonic_DMC-LX7.rw2",
                         "KDC/digicam_corpus_P003908.KDC"};
  int32_t tried = 0;
  for (const char* f : files) {
    const std::string path = qontest::CorpusFile(f);
    if (path.empty()) continue;
    if (!qontest::HaveProgram("unprocessed_raw")) QON_SKIP_WITHOUT_TOOL("unprocessed_raw", "libraw-bin");
    SCOPED_TRACE(f);
    const std::string folder = qontest::MakeTempFolder();
    int w = 0, h = 0;
    const std::vector<uint16_t> raw = qontest::UnprocessedRaw(path, folder, &w, &h);
    std::filesystem::remove_all(folder);
    if (raw.empty()) continue;  // a kind LibRaw's tool does not unpack
    ++tried;
    // 512 x 256 from the middle (even offsets keep the mosaic's phases).
    const int32_t cw = std::min(w, 512), ch = std::min(h, 256);
    const int32_t x0 = ((w - cw) / 2) & ~1, y0 = ((h - ch) / 2) & ~1;
    std::vector<uint16_t> m(size_t(cw) * ch);
    for (int32_t y = 0; y < ch; ++y)
      std::memcpy(&m[size_t(y) * cw], &raw[size_t(y0 + y) * w + x0], size_t(cw) * 2);
    CheckMosaic(m, cw, ch, 0);
  }
  if (tried == 0) GTEST_SKIP() << "no corpus raw present";
}

}  // namespace
