// The chain drivers over tiled images: format negotiation, the line and
// block paths, masks, widening, progress and lists, against an independent
// numpy model of each step (chain_model.py) and a test filter that records
// what it is handed.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "QonBasicLibs/core/QonZBlend.h"
#include "QonBasicLibs/core/QonZList.h"
#include "QonBasicLibs/tiles/QonZTccbSequential.h"
#include "QonBasicLibs/tiles/tests/TccbTestFixture.h"
#include "imaging/filters/FilterChain.h"
#include "imaging/filters/QonFParamClasses.h"
#include "imaging/filters/QonFSepia.h"
#include "imaging/filters/tests/FilterTestSupport.h"
#include "platform/tests/RequiredTool.h"

namespace {

// 8-bit samples v -> 255 - v; 16-bit colour v -> v + 1500, 16-bit alpha
// v -> 4087 - v. Records the lines it reads.
class TestFilter : public QonFBase {
public:
  // Bits per pixel that CheckBitsPerPixel accepts; tests replace the set to steer the negotiation.
  std::set<int32_t> formats{32};
  bool point = false;
  // Half-open reach around a pixel; {0, 0, 1, 1} is the pixel alone, without neighbours.
  QonZRect area{0, 0, 1, 1};
  // Zero-based number of the ProcessNextLine call that fails; -1 matches no call.
  int32_t failAtLine = -1;
  int16_t initStatus = 0;
  // The samples of each line as the reader delivered them, stored before Transform changes them.
  // The block path through ProcessLine adds nothing here.
  std::vector<std::vector<int64_t>> handed;
  FilterRunDescription run{};
  int32_t endRuns = 0, resets = 0, pointRuns = 0;

  int16_t Init(FilterInfo* info) override {
    if (info) *info = FilterInfo{0, 4};
    return initStatus;
  }
  int16_t SetDefaultParam(void*) override { return 0; }
  int16_t Execute(const FilterRunDescription* in, FilterRunDescription*, FilterLineReader reader,
                  const void*) override {
    // Kept for the tests, and needed by Wide() and Channels(), so Execute has to come before any
    // line or block is processed.
    run = *in;
    reader_ = reader;
    lines_ = 0;
    return 0;
  }
  int16_t ProcessNextLine(void* context, void* out) override {
    // The counter moves on before the test of the old value takes effect, and a failing call
    // returns before it reads: with failAtLine 20, calls 0 to 19 succeed and the next one returns
    // 4321.
    if (lines_++ == failAtLine) return 4321;
    // The reader fills the output buffer itself, and Transform then works in place, so the line is
    // recorded between the two.
    const int16_t st = reader_(context, out);
    if (st != 0) return st;
    const int32_t n = run.width * Channels();
    std::vector<int64_t> line(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i)
      line[size_t(i)] = Wide() ? static_cast<uint16_t*>(out)[i] : static_cast<uint8_t*>(out)[i];
    handed.push_back(line);
    Transform(out, run.width);
    return 0;
  }
  int16_t EndRun() override { return ++endRuns, 0; }
  int16_t ResetRun() override { return ++resets, 0; }
  int16_t CheckBitsPerPixel(int32_t bits) override { return formats.count(bits) ? 0 : kFilterBadFormat; }
  bool IsPointFilter() override { return point; }
  int16_t ProcessLine(void* pixels, int32_t count) override {
    // Lets a test tell which path the driver took: this count rises on the block path, handed
    // grows on the line path.
    ++pointRuns;
    Transform(pixels, count);
    return 0;
  }
  QonZRect* GetAreaOfEffect(QonZRect* out, const FilterRunDescription*, const void*) override {
    *out = area;
    return out;
  }

private:
  bool Wide() const { return run.bitsPerPixel > 32; }
  // 24 and 48 bits mean three channels, anything else four. The alpha branch in Transform depends
  // on this, since in a three-channel line every fourth sample is an ordinary colour.
  int32_t Channels() const { return run.bitsPerPixel == 24 || run.bitsPerPixel == 48 ? 3 : 4; }
  void Transform(void* p, int32_t count) {
    const int32_t ch = Channels();
    for (int32_t i = 0; i < count * ch; ++i) {
      if (!Wide()) {
        auto* b = static_cast<uint8_t*>(p);
        b[i] = uint8_t(255 - b[i]);
      } else {
        auto* s = static_cast<uint16_t*>(p);
        // Results can leave the range of the random samples: colour 4095 becomes 5595, and alpha
        // 4095 wraps to 65528, since 4087 - 4095 is -8. In 8-bit lines the alpha is inverted like
        // the colours.
        s[i] = (ch == 4 && i % 4 == 3) ? uint16_t(4087 - s[i]) : uint16_t(s[i] + 1500);
      }
    }
  }
  FilterLineReader reader_ = nullptr;
  int32_t lines_ = 0;
};

class ApplyFilterToTccbTest : public TccbTest {
protected:
  void SetUp() override {
    TccbTest::SetUp();
    Start(1024);  // blocks of 16 x 16 four-byte and 16 x 8 eight-byte pixels
  }

  // An image of w x h random pixels (16-bit samples up to 4095).
  QonZTccb* Image(int32_t bpp, int32_t w, int32_t h, uint32_t seed, std::vector<int64_t>* samples = nullptr) {
    QonZTccb* t = sec->CreateTccb(bpp, nullptr, 0, -1, 0, "image");
    EXPECT_NE(t, nullptr);
    std::mt19937 rng(seed);
    std::vector<uint8_t> line(size_t(w) * bpp);
    QonZTccbSequential* s = t->OpenSequential(QonZRect(0, 0, w, h), true, 0, 0, 17, nullptr, nullptr);
    EXPECT_NE(s, nullptr);
    for (int32_t y = 0; y < h; ++y) {
      // Four samples per pixel at either depth; only the sample size differs, one byte for bpp 4
      // and two for bpp 8.
      for (int32_t i = 0; i < w * 4; ++i) {
        if (bpp == 4)
          line[size_t(i)] = uint8_t(rng());
        else
          reinterpret_cast<uint16_t*>(line.data())[i] = uint16_t(rng() % 4096);
      }
      EXPECT_EQ(s->WriteLine(line.data()), 0);
    }
    QonZTccb::CloseSequential(s);
    // The expected samples come from the finished image, after the writer is closed, not from the
    // line buffer, which holds just the last row.
    if (samples) *samples = Read(t, w, h);
    return t;
  }
  // A mask whose bytes come from pick(x, y, channel).
  template <class F>
  QonZTccb* Mask(int32_t w, int32_t h, F pick) {
    // Masks have four bytes per pixel whatever the depth of the image they are used with.
    QonZTccb* t = sec->CreateTccb(4, nullptr, 0, -1, 0, "mask");
    std::vector<uint8_t> line(size_t(w) * 4);
    QonZTccbSequential* s = t->OpenSequential(QonZRect(0, 0, w, h), true, 0, 0, 17, nullptr, nullptr);
    for (int32_t y = 0; y < h; ++y) {
      // pick is called row by row, pixel by pixel, channel by channel, so a pick that draws from a
      // seeded generator gives the same mask each time.
      for (int32_t x = 0; x < w; ++x)
        for (int c = 0; c < 4; ++c) line[size_t(x) * 4 + c] = uint8_t(pick(x, y, c));
      EXPECT_EQ(s->WriteLine(line.data()), 0);
    }
    QonZTccb::CloseSequential(s);
    return t;
  }
  static std::vector<int64_t> Read(QonZTccb* t, int32_t w, int32_t h) {
    const int32_t bpp = t->GetBytesPerPixel();
    std::vector<uint8_t> raw(size_t(w) * h * bpp);
    EXPECT_EQ(t->CopyRectPixels(QonZRect(0, 0, w, h), QonZRect(0, 0, w, h), raw.data(), w, h), 0);
    std::vector<int64_t> v(size_t(w) * h * 4);
    // Both depths come out as one number per sample, four per pixel, so later code can index an
    // image without knowing its depth.
    for (size_t i = 0; i < v.size(); ++i) v[i] = bpp == 4 ? raw[i] : reinterpret_cast<uint16_t*>(raw.data())[i];
    return v;
  }
  static std::string Join(const std::vector<int64_t>& v) {
    std::ostringstream s;
    for (size_t i = 0; i < v.size(); ++i) s << (i ? " " : "") << v[i];
    return s.str();
  }
};

struct ModelCase {
  const char* name;
  int32_t bpp;
  std::set<int32_t> formats;
  // The driver's channel mode: in these cases 1 stands for the colour, 2 for the alpha and 4 for
  // all four channels.
  int32_t mode;
  bool point;
  bool select, blend, widen;
  QonZRect rect, area;
  // Last and with a default, so that a row of the table can leave it out.
  bool colourOnly = false;  // selection: colour bytes 255, alpha 0 everywhere
};

}  // namespace

// Runs every case through the driver first and gathers its input, its resulting image and the
// lines its filter was handed. One run of the model then answers all cases together, and the
// answers are matched to the cases by position, so each case must add exactly one entry to results
// and to handed.
TEST_F(ApplyFilterToTccbTest, EveryPathEqualsTheModel) {
  // With blocks of 16 x 16 the image spans 3 x 3 blocks, with 16 x 8 it spans 3 x 5, and its last
  // column and last row of blocks are partly filled. The rectangle across starts and ends inside
  // blocks.
  constexpr int32_t W = 40, H = 36;
  const QonZRect across(5, 3, 37, 29), three(-1, -1, 2, 2), pixel(0, 0, 1, 1);
  const ModelCase cases[] = {
      {"32 image, 48/64 filter", 4, {48, 64}, 4, false, false, false, false, across, pixel},
      {"32 image, 48 filter, colour", 4, {48}, 1, false, false, false, false, across, pixel},
      {"32 image, 24 filter, colour", 4, {24}, 1, false, false, false, false, across, pixel},
      {"32 image, alpha only", 4, {32}, 2, false, false, false, false, across, pixel},
      {"32 image, selection", 4, {32}, 4, false, true, false, false, across, pixel},
      {"32 image, selection of the colour", 4, {32}, 4, false, true, false, false, across, pixel, true},
      {"32 image, blend", 4, {32}, 4, false, false, true, false, across, pixel},
      {"32 image, 64 filter, both masks, colour", 4, {64}, 1, false, true, true, false, across, pixel},
      {"32 image, 3x3 widened", 4, {32}, 4, false, false, false, true, QonZRect(12, 9, 22, 19), three},
      {"32 image, 3x3 widened at the corner", 4, {32}, 4, false, true, true, true, QonZRect(30, 26, 40, 36), three},
      {"32 image, point, both masks", 4, {32}, 4, true, true, true, false, across, pixel},
      {"64 image, 32 filter, masks, widened", 8, {32}, 4, false, true, true, true, QonZRect(12, 9, 22, 19), three},
      {"64 image, 32 filter, colour", 8, {32}, 1, false, false, false, false, across, pixel},
      {"64 image, 64 filter, alpha only", 8, {64}, 2, false, false, false, false, across, pixel},
      {"64 image, point, both masks", 8, {64}, 4, true, true, true, false, across, pixel},
  };
  uint32_t seed = 1;
  std::ostringstream in;
  std::vector<std::vector<int64_t>> results;
  std::vector<std::vector<std::vector<int64_t>>> handed;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<int64_t> before;
    // Each case uses two seeds, one for the image and one for the blend mask: 1 and 2 for the
    // first case, 3 and 4 for the second.
    QonZTccb* image = Image(c.bpp, W, H, seed++, &before);
    // Selection: alpha never, colour in a checker pattern; blend: random.
    std::mt19937 rng(seed++);
    const bool colourOnly = c.colourOnly;
    // Cells of 3 x 2 pixels, shifted by one for each channel, so that neighbouring channels of a
    // pixel differ: at (0, 0) channel 0 gives 0, channel 1 gives 255 and channel 2 gives 0.
    QonZTccb* sel = c.select ? Mask(W, H, [colourOnly](int32_t x, int32_t y, int ch) {
      return ch == 3 ? 0 : colourOnly ? 255 : ((x / 3 + y / 2 + ch) % 2) * 255;
    })
                             : nullptr;
    QonZTccb* bld = c.blend ? Mask(W, H, [&](int32_t, int32_t, int) { return int(rng() % 256); }) : nullptr;
    TestFilter f;
    f.formats = c.formats;
    f.point = c.point;
    f.area = c.area;
    FilterGammaContext& shared = GetFilterGammaContext();
    // A context of its own for each case, built on the shared one's two tables.
    FilterGammaContext context(shared.decodeTable, shared.encodeTable);
    // Taken after the image and the masks exist, so the check after the run sees just what the
    // driver itself added or left behind.
    const int32_t images = sec->GetCount();
    ASSERT_EQ(context.ApplyFilterToTccb(image, &f, nullptr, &c.rect, nullptr, nullptr, c.mode, sel, c.widen, bld), 0);
    EXPECT_EQ(sec->GetCount(), images) << "the copy is deleted";
    EXPECT_EQ(f.endRuns, 1);
    EXPECT_EQ(f.resets, 1);
    // Holds in both directions: a point filter must get at least one block, and any other filter
    // none.
    EXPECT_EQ(f.pointRuns > 0, c.point);
    if (c.widen) {
      // 10 x 10 inside: 13 x 13 read; at the image's corner clipped to 11 x 11.
      const int32_t want = c.rect.right == W ? 11 : 13;
      EXPECT_EQ(f.run.width, want);
      EXPECT_EQ(f.run.height, want);
    }
    std::string formats;
    for (int32_t b : c.formats) formats += (formats.empty() ? "" : ",") + std::to_string(b);
    in << W << ' ' << H << ' ' << c.bpp << ' ' << c.mode << ' ' << c.point << ' ' << c.widen << ' ' << formats << ' '
       << c.rect.left << ' ' << c.rect.top << ' ' << c.rect.right << ' ' << c.rect.bottom << ' ' << c.area.left << ' '
       << c.area.top << ' ' << c.area.right << ' ' << c.area.bottom << '\n'
       << Join(before) << '\n'
       << (sel ? Join(Read(sel, W, H)) : "-") << '\n'
       << (bld ? Join(Read(bld, W, H)) : "-") << '\n';
    results.push_back(Read(image, W, H));
    if (c.colourOnly) {
      // Alpha stays everywhere; colour changed inside the rectangle.
      const auto& after = results.back();
      for (size_t i = 3; i < after.size(); i += 4) EXPECT_EQ(after[i], before[i]);
      // Channel 0 of pixel (10, 10), which lies inside the rectangle.
      const size_t inside = (size_t(10) * W + 10) * 4;
      EXPECT_EQ(after[inside], 255 - before[inside]);
    }
    // Point cases still add an empty entry, so that the index stays in step with cases.
    handed.push_back(c.point ? std::vector<std::vector<int64_t>>{} : f.handed);
    image->DeleteSelf();
    if (sel) sel->DeleteSelf();
    if (bld) bld->DeleteSelf();
  }
  std::vector<std::vector<int64_t>> model;
  // The checks in the loop above have run by now; without the tool just the comparison with the
  // model is lost.
  if (!filtertest::RunModel("chain_model.py", in.str(), &model))
    QON_SKIP_WITHOUT_TOOL("python3 with numpy", "python3-numpy");
  // Split the model's answer at its "-1" lines.
  std::vector<std::vector<std::vector<int64_t>>> answers;
  for (const auto& line : model) {
    // A line holding the single number -1 opens the answer of the next case. Its first line is the
    // whole image, and the lines after it are those the filter should have been handed. Samples
    // are not negative, so none can be taken for the marker.
    if (line == std::vector<int64_t>{-1})
      answers.emplace_back();
    else if (!answers.empty())
      answers.back().push_back(line);
  }
  ASSERT_EQ(answers.size(), std::size(cases));
  for (size_t i = 0; i < answers.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    // Guards the [0] and the begin() + 1 below, which need at least the image line.
    ASSERT_GE(answers[i].size(), 1u);
    EXPECT_EQ(results[i], answers[i][0]);
    // Adds where the images part, which is hard to find in a printout of 40 x 36 x 4 = 5760
    // samples.
    for (size_t k = 0; k < results[i].size() && k < answers[i][0].size(); ++k)
      if (results[i][k] != answers[i][0][k]) {
        ADD_FAILURE() << "first difference at sample " << k << ": " << results[i][k] << " against " << answers[i][0][k];
        break;
      }
    // The comparison sits inside EXPECT_TRUE, so a failure prints the short text instead of all
    // the nested lines.
    EXPECT_TRUE(std::vector<std::vector<int64_t>>(answers[i].begin() + 1, answers[i].end()) == handed[i])
        << "lines handed";
  }
}

TEST_F(ApplyFilterToTccbTest, NegotiationRefusesWithoutTouchingTheImage) {
  const struct {
    int32_t bpp;
    std::set<int32_t> formats;
    int32_t mode;
    int16_t status;
    // Bits per pixel that Execute must be handed; not compared in the refused rows, which hold 0.
    int32_t agreed;
  } cases[] = {
      {4, {24}, 0, kFilterFailed, 0},    {4, {24}, 4, kFilterFailed, 0},    {4, {48}, 2, kFilterFailed, 0},
      {4, {8}, 1, kFilterBadFormat, 0},  {4, {24, 48}, 1, 0, 24},           {4, {48, 64}, 1, 0, 64},
      {4, {32, 64}, 4, 0, 32},           {8, {24}, 4, 0, 32},               {8, {64}, 4, 0, 64},
  };
  for (const auto& c : cases) {
    std::vector<int64_t> before;
    QonZTccb* image = Image(c.bpp, 20, 20, 7, &before);
    TestFilter f;
    f.formats = c.formats;
    const QonZRect r(2, 2, 18, 18);
    EXPECT_EQ(GetFilterGammaContext().ApplyFilterToTccb(image, &f, nullptr, &r, nullptr, nullptr, c.mode, nullptr, 0,
                                                        nullptr),
              c.status)
        << c.bpp << " " << c.mode;
    if (c.status != 0) {
      EXPECT_EQ(Read(image, 20, 20), before) << "byte for byte as it was";
      // The refusal has to come before the first line is read.
      EXPECT_TRUE(f.handed.empty());
    } else {
      EXPECT_EQ(f.run.bitsPerPixel, c.agreed);
    }
    // ResetRun is expected once whether the formats were agreed or refused.
    EXPECT_EQ(f.resets, 1);
    image->DeleteSelf();
  }
  // A failing Init stops before anything else, EndRun included.
  QonZTccb* image = Image(4, 8, 8, 3);
  TestFilter f;
  f.initStatus = 77;
  EXPECT_EQ(GetFilterGammaContext().ApplyFilterToTccb(image, &f, nullptr, nullptr, nullptr, nullptr, 4, nullptr, 0, nullptr), 77);
  EXPECT_EQ(f.endRuns, 0);
}

// Filters two equal images with the same masks and rectangle; the two filters differ in what
// IsPointFilter answers, so any difference in the pixels comes from the path taken.
TEST_F(ApplyFilterToTccbTest, PointFiltersTakeTheBlockPathWithTheLinePathsResult) {
  for (int32_t bpp : {4, 8}) {
    std::mt19937 rng(5);
    // Two of every three consecutive x + ch values are selected, alpha included, so the selection
    // changes within a pixel as well as between pixels.
    QonZTccb* sel = Mask(50, 40, [](int32_t x, int32_t, int ch) { return (x + ch) % 3 ? 255 : 0; });
    QonZTccb* bld = Mask(50, 40, [&](int32_t, int32_t, int) { return int(rng() % 256); });
    QonZTccb* a = Image(bpp, 50, 40, 9);
    // The same seed as a, hence the same pixels.
    QonZTccb* b = Image(bpp, 50, 40, 9);
    TestFilter point, line;
    // The filter takes the image's own depth, 32 or 64 bits, so no conversion is needed on either
    // path.
    point.formats = line.formats = {bpp * 8};
    point.point = true;
    const QonZRect r(3, 5, 47, 38);
    FilterGammaContext& g = GetFilterGammaContext();
    ASSERT_EQ(g.ApplyFilterToTccb(a, &point, nullptr, &r, nullptr, nullptr, 4, sel, 0, bld), 0);
    ASSERT_EQ(g.ApplyFilterToTccb(b, &line, nullptr, &r, nullptr, nullptr, 4, sel, 0, bld), 0);
    EXPECT_GT(point.pointRuns, 0);
    // The block path must not fall back to lines, not even for part of the rectangle.
    EXPECT_TRUE(point.handed.empty());
    EXPECT_EQ(line.pointRuns, 0);
    EXPECT_EQ(Read(a, 50, 40), Read(b, 50, 40)) << bpp;
    for (QonZTccb* t : {a, b, sel, bld}) t->DeleteSelf();
  }
}

namespace {

struct ProgressLog {
  ApplyFilterToTccbTest* test = nullptr;
  QonZTccb* image = nullptr;
  // Four samples per pixel over the full image, rows outside the filtered rectangle included.
  std::vector<int64_t> want;  // the image after the run
  int32_t width = 0;
  std::vector<QonZRect> bands;
  QonZRect whole;
  // Starts true and is only ever cleared, so one wrong pixel in any band shows at the end.
  bool written = true;
  // Number of the report, counted from 1, that answers 555; -1 lets the run finish.
  int32_t stopAt = -1;
  static int16_t Report(void* context, const QonZRect& band, const QonZRect& whole) {
    auto* p = static_cast<ProgressLog*>(context);
    // Added before the return below compares the count, so the first report already counts as 1.
    p->bands.push_back(band);
    p->whole = whole;
    // What the band covers is in the image already.
    for (int32_t y = band.top; y < band.bottom; ++y)
      for (int32_t x = band.left; x < band.right; ++x) {
        uint32_t v = 0;
        p->image->GetPixel(x, y, &v);
        const size_t at = (size_t(y) * p->width + x) * 4;
        // Packs the expected samples as GetPixel delivers them, channel 0 in the lowest byte and
        // alpha in the highest.
        const uint32_t w = uint32_t(p->want[at] | p->want[at + 1] << 8 | p->want[at + 2] << 16 | p->want[at + 3] << 24);
        if (v != w) p->written = false;
      }
    return int32_t(p->bands.size()) == p->stopAt ? int16_t(555) : int16_t(0);
  }
};

}  // namespace

TEST_F(ApplyFilterToTccbTest, ProgressComesInBandsOf32RowsBehindTheWriter) {
  for (bool point : {false, true}) {
    SCOPED_TRACE(point ? "block path" : "line path");
    constexpr int32_t W = 20, H = 150;
    std::vector<int64_t> before;
    QonZTccb* image = Image(4, W, H, 11, &before);
    ProgressLog log;
    log.image = image;
    log.width = W;
    log.want = before;
    // Rows 2 to 139, which are 138 rows: four bands of 32 and one of 10. The top is not 0, so
    // bands counted from the image's edge instead of the rectangle's would show.
    const QonZRect r(0, 2, W, 140);
    // In mode 4 the test filter inverts all four bytes, so inside the rectangle the expected value
    // is 255 minus the old one; the other rows stay as they were.
    for (int32_t y = r.top; y < r.bottom; ++y)
      for (int32_t i = 0; i < W * 4; ++i) log.want[size_t(y) * W * 4 + i] = 255 - before[size_t(y) * W * 4 + i];
    TestFilter f;
    f.point = point;
    ASSERT_EQ(GetFilterGammaContext().ApplyFilterToTccb(image, &f, nullptr, &r, &log, ProgressLog::Report, 4, nullptr,
                                                        0, nullptr),
              0);
    EXPECT_TRUE(log.written);
    EXPECT_EQ(log.whole, r);
    ASSERT_FALSE(log.bands.empty());
    // Consecutive bands of the rectangle's width from its top to its bottom.
    int32_t top = r.top;
    // Each band must start where the one before ended, which rules out gaps, overlaps and a wrong
    // order. The check after the loop makes sure that the last one reaches the bottom.
    for (size_t i = 0; i < log.bands.size(); ++i) {
      EXPECT_EQ(log.bands[i].top, top) << i;
      EXPECT_EQ(log.bands[i].left, 0);
      EXPECT_EQ(log.bands[i].right, W);
      // A height of 32 is asked of the line path alone, and the last band may be shorter. Bands of
      // the block path may have other heights.
      if (!point && i + 1 < log.bands.size()) {
        EXPECT_EQ(log.bands[i].Height(), 32) << i;
      }
      top = log.bands[i].bottom;
    }
    EXPECT_EQ(top, r.bottom);
    if (!point) {
      EXPECT_EQ(log.bands.size(), size_t(5));  // 32, 32, 32, 32, 10
    }
    image->DeleteSelf();

    // A non-zero answer stops the run with it: the rows below stay.
    QonZTccb* image2 = Image(4, W, H, 11);
    ProgressLog stop;
    stop.image = image2;
    stop.width = W;
    // Valid for image2 too, because it is made from the same seed and filtered over the same
    // rectangle.
    stop.want = log.want;
    // Stops at the first report, long before row 139 on the line path, where that report covers 32
    // rows.
    stop.stopAt = 1;
    TestFilter f2;
    f2.point = point;
    EXPECT_EQ(GetFilterGammaContext().ApplyFilterToTccb(image2, &f2, nullptr, &r, &stop, ProgressLog::Report, 4,
                                                        nullptr, 0, nullptr),
              555);
    EXPECT_EQ(stop.bands.size(), 1u);
    const auto after = Read(image2, W, H);
    const size_t last = (size_t(139) * W) * 4;
    // 255 - v differs from v for every integer v, so an unchanged byte shows that the row was not
    // filtered.
    EXPECT_EQ(after[last], before[last]) << "the last row is not filtered";
    EXPECT_EQ(f2.resets, 1);
    image2->DeleteSelf();
  }
}

TEST_F(ApplyFilterToTccbTest, AFailingLineEndsTheRunWithItsStatus) {
  QonZTccb* image = Image(4, 20, 40, 2);
  TestFilter f;
  // The 21st line fails: 20 lines are recorded before it, and the image has 40 rows, so the
  // failure falls in the middle of the run. Unlike after a failing Init, EndRun is expected here.
  f.failAtLine = 20;
  EXPECT_EQ(GetFilterGammaContext().ApplyFilterToTccb(image, &f, nullptr, nullptr, nullptr, nullptr, 4, nullptr, 0, nullptr), 4321);
  EXPECT_EQ(f.endRuns, 1);
  EXPECT_EQ(f.resets, 1);
  EXPECT_EQ(f.handed.size(), 20u);
  image->DeleteSelf();
}

TEST_F(ApplyFilterToTccbTest, ListsSkipDisabledClassesAndStopAtAFailingOne) {
  QonZTccb* image = Image(4, 24, 24, 4);
  // Made from the same seed as image and given sepia alone, it shows what image must look like
  // after the list.
  QonZTccb* sepiaOnly = Image(4, 24, 24, 4);
  QonZList list;
  auto* off = CreateFilterParamClass(kFilterIdMono, nullptr);
  off->SetEnabled(false);
  list.AddTail(off);
  list.AddTail(CreateFilterParamClass(kFilterIdSepia2, nullptr));
  // Painting takes 48-bit lines only: all four channels of a 32-bit image
  // cannot be agreed, 0xFFFF.
  list.AddTail(CreateFilterParamClass(kFilterIdKaiga, nullptr));
  list.AddTail(CreateFilterParamClass(kFilterIdMono, nullptr));
  // The list returns the status of the class that failed. What sepia did before it stays in the
  // image; nothing is rolled back.
  EXPECT_EQ(ApplyFilterParamList(image, &list, nullptr, nullptr, nullptr, 4, nullptr, 0), kFilterFailed);
  std::unique_ptr<QonFBaseParamClass> sepia(CreateFilterParamClass(kFilterIdSepia2, nullptr));
  EXPECT_EQ(ApplyFilterParamClass(sepiaOnly, sepia.get(), nullptr, nullptr, nullptr, 4, nullptr, 0), 0);
  const auto a = Read(image, 24, 24), b = Read(sepiaOnly, 24, 24);
  EXPECT_EQ(a, b) << "sepia ran, neither mono did";
  // The sepia of a colour pixel is not grey: mono did not run after it.
  bool grey = true;
  // grey survives only if the three colours are equal in every pixel, so one tinted pixel is
  // enough to clear it.
  for (size_t i = 0; i < a.size(); i += 4) grey &= a[i] == a[i + 1] && a[i] == a[i + 2];
  EXPECT_FALSE(grey);
  // A null list and an empty one both count as success.
  EXPECT_EQ(ApplyFilterParamList(image, nullptr, nullptr, nullptr, nullptr, 4, nullptr, 0), 0);
  QonZList empty;
  EXPECT_EQ(ApplyFilterParamList(image, &empty, nullptr, nullptr, nullptr, 4, nullptr, 0), 0);
  image->DeleteSelf();
  sepiaOnly->DeleteSelf();
}

TEST_F(ApplyFilterToTccbTest, MaskPixelSelectedCases) {
  // (mask pixel, selection) -> whether the blend can change a channel.
  const struct {
    // The lowest byte is channel 0 and the highest is alpha. A product of 254 gives a weight of
    // 254 / 255 = 0 in whole numbers, and 255 gives 1, hence the limit at 254. The alpha channel
    // is weighted by its own byte alone.
    uint32_t mask, selection;
    bool want;
  } cases[] = {
      {0x00FFFFFFu, 0xFFFFFFFFu, false},  // alpha 0
      {0x01000000u, 0xFF000000u, true},   // alpha selected
      {0xFF0000FFu, 0x000000FFu, true},   // 255 x 255 > 254
      {0x01000001u, 0x000000FFu, false},  // 1 x 1
      {0xFF0000FEu, 0x000000FFu, true},   // 254 x 255 > 254
      {0x0100FF00u, 0x000000FFu, false},  // channel 1 not selected, channel 0 is 0
      {0x80000002u, 0x000000FFu, true},   // 2 x 128 = 256 > 254
      {0x7F000002u, 0x000000FFu, false},  // 2 x 127 = 254
      {0x7F020000u, 0x00FF0000u, false},  // channel 2: 2 x 127
      {0x80020000u, 0x00FF0000u, true},   // channel 2: 2 x 128
  };
  for (const auto& c : cases) EXPECT_EQ(QonZBlendHasEffect(c.mask, c.selection), c.want) << std::hex << c.mask;
  // The blend formula on one pixel: w = mask_c x mask_a / 255.
  uint8_t top[4] = {200, 100, 0, 255}, base[4] = {0, 50, 255, 0}, mask[4] = {255, 128, 64, 200};
  BlendPixelsByMask(top, base, mask, 1, 4);
  // The weights are 200, 100 and 50, each rounded down.
  const int w0 = 255 * 200 / 255, w1 = 128 * 200 / 255, w2 = 64 * 200 / 255;
  // 200 x 200 / 255 = 156; the base sample is 0 and adds nothing.
  EXPECT_EQ(base[0], (w0 * 200) / 255);
  // (155 x 50 + 100 x 100) / 255 = 69, rounded down once, after the sum.
  EXPECT_EQ(base[1], ((255 - w1) * 50 + w1 * 100) / 255);
  EXPECT_EQ(base[2], ((255 - w2) * 255 + w2 * 0) / 255);
  // The alpha is weighted by the mask's alpha directly, not by its product with itself: 200 x 255
  // / 255 = 200.
  EXPECT_EQ(base[3], ((255 - 200) * 0 + 200 * 255) / 255);
}

namespace {

// How a filter of the factory treats the alpha of a 32-bit image.
enum class AlphaRule {
  Kept,         // every alpha byte as it was
  Transformed,  // alpha filtered like the colours (neighbourhood filters in all channels)
};

// One filter of the factory: its id, the driver's channel mode, its alpha
// rule, and an edit of its default block (null: the defaults).
struct FactoryRow {
  int32_t id;
  int32_t channelMode;
  AlphaRule alpha;
  // A plain function pointer, so the lambdas in the table must not capture anything. It gets a
  // block that already holds the filter's defaults and changes single bytes of it.
  void (*edit)(uint8_t* block);
};

}  // namespace

TEST_F(ApplyFilterToTccbTest, EveryFactoryFilterRunsThroughItsParameterClass) {
  const FactoryRow rows[] = {
      {kFilterIdMono, 4, AlphaRule::Kept, nullptr},
      {kFilterIdSepia2, 4, AlphaRule::Kept, nullptr},
      {kFilterIdMetal, 4, AlphaRule::Kept, nullptr},
      {kFilterIdCMY3, 4, AlphaRule::Kept, nullptr},
      {kFilterIdPGE7, 4, AlphaRule::Kept, nullptr},
      {kFilterIdSharp, 1, AlphaRule::Kept, nullptr},
      {kFilterIdSharp, 4, AlphaRule::Transformed, nullptr},
      {kFilterIdKaiga, 1, AlphaRule::Kept, nullptr},
      // The colour stage on, so that random pixels change as well.
      {kFilterIdSkin, 4, AlphaRule::Kept, [](uint8_t* b) { b[8] = 10; }},
      {kFilterIdSkin, 1, AlphaRule::Kept, [](uint8_t* b) { b[4] = 20; }},
  };
  // Neither side is a multiple of the 16-pixel block, so partly filled blocks are covered too.
  const int32_t w = 40, h = 30;
  for (const auto& row : rows) {
    std::unique_ptr<QonFBaseParamClass> c(CreateFilterParamClass(row.id, nullptr));
    ASSERT_NE(c, nullptr) << row.id;
    // The size comes from the class, because each filter has a parameter block of its own length.
    std::vector<uint8_t> block(size_t(c->GetParamSize()));
    ASSERT_EQ(c->GetParam(block.data()), 0) << row.id << ": the class makes its filter's defaults";
    if (row.edit) {
      row.edit(block.data());
      // Needed since the edit changed a copy; without it the class would run with its defaults.
      ASSERT_EQ(c->SetParam(block.data()), 0);
    }
    std::vector<int64_t> before;
    // Seeded with the filter's id, so two rows for the same filter start from the same pixels and
    // differ just in mode or edit.
    QonZTccb* image = Image(4, w, h, uint32_t(row.id), &before);
    ASSERT_EQ(ApplyFilterParamClass(image, c.get(), nullptr, nullptr, nullptr, row.channelMode, nullptr, 0), 0)
        << row.id << " in channel mode " << row.channelMode;
    const auto after = Read(image, w, h);
    bool colourChanged = false, alphaKept = true;
    // One changed colour byte in the image is enough for colourChanged, while alphaKept needs
    // every alpha byte to be unchanged.
    for (size_t i = 0; i < after.size(); i += 4) {
      colourChanged |= after[i] != before[i] || after[i + 1] != before[i + 1] || after[i + 2] != before[i + 2];
      alphaKept &= after[i + 3] == before[i + 3];
    }
    EXPECT_TRUE(colourChanged) << row.id << " in channel mode " << row.channelMode;
    // Checked in both directions: a row marked Transformed fails if no alpha byte changed.
    EXPECT_EQ(alphaKept, row.alpha == AlphaRule::Kept) << row.id << " in channel mode " << row.channelMode;
    image->DeleteSelf();
  }
}
