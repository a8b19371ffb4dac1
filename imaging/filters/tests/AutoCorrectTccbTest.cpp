// The prescan driver and the block-wise automatic correction over 32-bit
// tiled images, against the numpy model of the auto-correction filter
// (cmy3_model.py: its prescan and the 8-bit tables encode(tone(decode(i))))
// and the hue-selective filter run line by line.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "QonBasicLibs/tiles/QonZTccbSequential.h"
#include "QonBasicLibs/tiles/tests/TccbTestFixture.h"
#include "imaging/filters/FilterChain.h"
#include "imaging/filters/QonFCMY3.h"
#include "imaging/filters/QonFPGE7.h"
#include "imaging/filters/tests/CMY3TestSupport.h"
#include "imaging/filters/tests/FilterTestSupport.h"
#include "platform/tests/RequiredTool.h"

namespace {

// A prescan-only filter that takes 64-bit lines and keeps what it is handed.
class RecordingFilter : public QonFBase {
public:
  FilterRunDescription run{};
  std::vector<std::vector<uint16_t>> lines;
  int32_t resets = 0;
  int16_t Init(FilterInfo*) override { return 0; }
  int16_t PreScan(const FilterRunDescription* d, FilterLineReader reader, void* context, void* result,
                  uint32_t) override {
    run = *d;
    for (int32_t y = 0; y < d->height; ++y) {
      std::vector<uint16_t> line(size_t(d->width) * 4);
      const int16_t st = reader(context, line.data());
      if (st != 0) return st;
      lines.push_back(line);
    }
    *static_cast<int32_t*>(result) = 77;
    return 0;
  }
  int16_t SetDefaultParam(void*) override { return 0; }
  int16_t Execute(const FilterRunDescription*, FilterRunDescription*, FilterLineReader, const void*) override {
    return 0;
  }
  int16_t ProcessNextLine(void*, void*) override { return 0; }
  int16_t EndRun() override { return 0; }
  int16_t ResetRun() override { return ++resets, 0; }
  int16_t CheckBitsPerPixel(int32_t bits) override { return bits == 64 ? 0 : kFilterBadFormat; }
};

struct Progress {
  std::vector<QonZRect> bands;
  QonZRect whole;
  int16_t answer = 0;
  static int16_t Call(void* c, const QonZRect& band, const QonZRect& whole) {
    auto* p = static_cast<Progress*>(c);
    p->bands.push_back(band);
    p->whole = whole;
    return p->answer;
  }
};

using cmy3test::AllWords;
using cmy3test::Record;
using cmy3test::SettingsWords;
using cmy3test::Wide;

class AutoCorrectTest : public TccbTest {
protected:
  void SetUp() override {
    TccbTest::SetUp();
    Start(1024);  // blocks of 16 x 16 pixels
    FilterGammaContext& shared = GetFilterGammaContext();
    context = std::make_unique<FilterGammaContext>(shared.decodeTable, shared.encodeTable);
  }
  // w x h pixels from pick(x, y) (0xAARRGGBB).
  template <class F>
  QonZTccb* Image(int32_t w, int32_t h, F pick) {
    QonZTccb* t = sec->CreateTccb(4, nullptr, 0, -1, 0, "image");
    std::vector<uint32_t> px(size_t(w) * h);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) px[size_t(y) * w + x] = pick(x, y);
    EXPECT_EQ(t->CopyBlocksFrom(QonZRect(0, 0, w, h), QonZRect(0, 0, w, h), px.data(), w, h), 0);
    return t;
  }
  QonZTccb* Random(int32_t w, int32_t h, uint32_t seed) {
    std::mt19937 rng(seed);
    return Image(w, h, [&](int32_t, int32_t) { return uint32_t(rng()); });
  }
  static std::vector<uint32_t> Pixels(QonZTccb* t, int32_t w, int32_t h) {
    std::vector<uint32_t> px(size_t(w) * h);
    EXPECT_EQ(t->CopyRectPixels(QonZRect(0, 0, w, h), QonZRect(0, 0, w, h), px.data(), w, h), 0);
    return px;
  }
  // The model's three 8-bit tables for a record.
  static bool Tables(const CMY3Param& p, std::vector<int64_t>* lut) {
    std::ostringstream in;
    in << "lut8";
    for (int i = 0; i < 10; ++i) in << ' ' << AllWords(p)[size_t(i)];
    in << '\n';
    std::vector<std::vector<int64_t>> out;
    if (!filtertest::RunModel("cmy3_model.py", in.str(), &out) || out.size() != 1 || out[0].size() != 768)
      return false;
    *lut = out[0];
    return true;
  }
  static uint32_t Mapped(const std::vector<int64_t>& lut, uint32_t px) {
    uint32_t out = px & 0xFF000000u;
    for (int c = 0; c < 3; ++c) out |= uint32_t(lut[size_t(256 * c + ((px >> (8 * c)) & 0xFF))]) << (8 * c);
    return out;
  }

  std::unique_ptr<FilterGammaContext> context;
};

const CMY3Param kWarm = Record({-120, 40, 220, 350, 330, 1900, 30, 60, 40, 20});

}  // namespace

using RunFilterPreScan = AutoCorrectTest;
using AutoCorrectTccb = AutoCorrectTest;

TEST_F(RunFilterPreScan, HandsTheFilter64BitLinesDecodedThroughTheContextsTables) {
  constexpr int32_t W = 40, H = 36;
  QonZTccb* image = Random(W, H, 5);
  const auto px = Pixels(image, W, H);
  FilterGammaContext own(2.2, 1.4, 1.0, 255, 200, 255, 1.8, 1.8, 1.8, 255, 255, 255);
  RecordingFilter f;
  int32_t result = 0;
  const QonZRect rect(3, 5, 37, 30);
  ASSERT_EQ(own.RunFilterPreScan(image, &f, &result, &rect, nullptr), 0);
  EXPECT_EQ(result, 77);
  EXPECT_EQ(f.resets, 1);
  EXPECT_EQ(f.run.bitsPerPixel, 64);
  EXPECT_EQ(f.run.channelMode, 0);
  EXPECT_EQ((std::vector<int32_t>{f.run.x, f.run.y, f.run.width, f.run.height, f.run.imageWidth, f.run.imageHeight}),
            (std::vector<int32_t>{3, 5, 34, 25, W, H}));
  ASSERT_EQ(f.lines.size(), 25u);
  for (int32_t y = 0; y < 25; ++y)
    for (int32_t x = 0; x < 34; ++x) {
      const uint32_t p = px[size_t(y + 5) * W + size_t(x + 3)];
      const uint16_t* got = f.lines[size_t(y)].data() + size_t(x) * 4;
      for (int c = 0; c < 3; ++c)
        ASSERT_EQ(got[c], own.decodeTable->Get(c, uint8_t(p >> (8 * c)))) << x << "," << y << " " << c;
      ASSERT_EQ(got[3], std::min<uint32_t>((p >> 24) * 16 + 7, 4087));
    }
  EXPECT_EQ(own.lineSource, nullptr);
  // Settings are for the auto-correction filter only.
  const auto settings = CMY3CorrectionSettings::Defaults();
  EXPECT_EQ(own.RunFilterPreScan(image, &f, &result, nullptr, &settings), kFilterFailed);
}

TEST_F(RunFilterPreScan, DerivesTheModelsRecordAndReportFromA32BitImage) {
  constexpr int32_t W = 64, H = 48;
  QonZTccb* image = Image(W, H, [](int32_t x, int32_t y) {
    const uint32_t v = uint32_t(40 + x * 2 + (y % 7) * 3);
    return 0xFF000000u | (v + 10) << 16 | v << 8 | (v + 25);
  });
  auto settings = CMY3CorrectionSettings::Defaults();
  settings.maxShadowLift = 300, settings.shadowFullPercent = 40;
  std::ostringstream in;
  in << "prescan8 " << W << ' ' << H << " 1 1 300 300";
  in << SettingsWords(settings);
  for (uint32_t p : Pixels(image, W, H))
    for (int c = 0; c < 4; ++c) in << ' ' << ((p >> (8 * c)) & 0xFF);
  in << '\n';
  std::vector<std::vector<int64_t>> model;
  if (!filtertest::RunModel("cmy3_model.py", in.str(), &model) || model.size() != 2)
    QON_SKIP_WITHOUT_TOOL("python3 with numpy", "python3-numpy");
  QonFCMY3 f;
  CMY3Param got{};
  ASSERT_EQ(context->RunFilterPreScan(image, &f, &got, nullptr, &settings), 0);
  EXPECT_EQ(Wide(got), model[0]);
  EXPECT_GT(got.shadowLift512, 0);
  // ResetRun has freed the report; the words tell the decisions.
  EXPECT_EQ(f.GetReport(), nullptr);
}

TEST_F(AutoCorrectTccb, DefaultsWithoutPrescanChangeNothingAndReportTheWholeRectOnce) {
  constexpr int32_t W = 40, H = 36;
  QonZTccb* image = Random(W, H, 7);
  const auto before = Pixels(image, W, H);
  CMY3Param defaults;
  QonFCMY3::ResetParam(&defaults);
  Progress progress;
  char report[8] = "xxxxxxx";
  ASSERT_EQ(context->AutoCorrectTccb(image, &defaults, 0, nullptr, 0, nullptr, &progress, Progress::Call, report,
                                     sizeof report, nullptr, nullptr, nullptr),
            0);
  EXPECT_EQ(Pixels(image, W, H), before);
  ASSERT_EQ(progress.bands.size(), 1u);
  EXPECT_EQ(progress.bands[0], QonZRect(0, 0, W, H));
  EXPECT_EQ(progress.whole, QonZRect(0, 0, W, H));
  EXPECT_STREQ(report, "");
  // The callback's answer is the status.
  progress.answer = 9;
  EXPECT_EQ(context->AutoCorrectTccb(image, &defaults, 0, nullptr, 0, nullptr, &progress, Progress::Call, nullptr, 0,
                                     nullptr, nullptr, nullptr),
            9);
}

TEST_F(AutoCorrectTccb, AnEmptyRectResetsBothBlocksAndAnswers0) {
  QonZTccb* image = Random(20, 20, 8);
  CMY3Param tone = kWarm;
  PGE7Param hue;
  QonFPGE7().SetDefaultParam(&hue);
  Progress progress;
  const QonZRect empty(5, 5, 5, 9);
  ASSERT_EQ(context->AutoCorrectTccb(image, &tone, 1, &hue, 1, &empty, &progress, Progress::Call, nullptr, 0, nullptr,
                                     nullptr, nullptr),
            0);
  EXPECT_EQ(AllWords(tone), AllWords(Record({0, 0, 0, 0, 256, 2043})));
  EXPECT_FALSE(QonFPGE7::IsParamActive(hue));
  EXPECT_EQ(std::vector<uint8_t>(reinterpret_cast<uint8_t*>(&hue), reinterpret_cast<uint8_t*>(&hue) + sizeof hue),
            std::vector<uint8_t>(sizeof hue, 0));
  EXPECT_TRUE(progress.bands.empty());
  // Without the flags the blocks are left as they are.
  tone = kWarm;
  QonFPGE7().SetDefaultParam(&hue);
  ASSERT_EQ(context->AutoCorrectTccb(image, &tone, 0, &hue, 0, &empty, nullptr, nullptr, nullptr, 0, nullptr, nullptr,
                                     nullptr),
            0);
  EXPECT_EQ(AllWords(tone), AllWords(kWarm));
  EXPECT_TRUE(QonFPGE7::IsParamActive(hue));
}

TEST_F(AutoCorrectTccb, BlocksGoThroughTheModelsTablesWithAndWithoutMasks) {
  std::vector<int64_t> lut;
  if (!Tables(kWarm, &lut)) QON_SKIP_WITHOUT_TOOL("python3 with numpy", "python3-numpy");
  constexpr int32_t W = 40, H = 36;
  const QonZRect rect(5, 3, 37, 29);  // across partly covered blocks
  auto inside = [&](int32_t x, int32_t y) { return rect.left <= x && x < rect.right && rect.top <= y && y < rect.bottom; };
  std::mt19937 rng(11);
  // Selection: blue bytes 0, green and red 255 (alpha 0); blend: random.
  QonZTccb* select = Image(W, H, [](int32_t, int32_t) { return 0x00FFFF00u; });
  std::vector<uint32_t> blendPx(size_t(W) * H);
  for (auto& v : blendPx) v = uint32_t(rng());
  QonZTccb* blend = Image(W, H, [&](int32_t x, int32_t y) { return blendPx[size_t(y) * W + x]; });
  const struct {
    const char* name;
    QonZTccb* select;
    QonZTccb* blend;
  } cases[] = {{"no masks", nullptr, nullptr}, {"selection", select, nullptr}, {"blend", nullptr, blend},
               {"both", select, blend}};
  uint32_t seed = 20;
  for (const auto& c : cases) {
    QonZTccb* image = Random(W, H, seed++);
    const auto before = Pixels(image, W, H);
    CMY3Param tone = kWarm;
    Progress progress;
    ASSERT_EQ(context->AutoCorrectTccb(image, &tone, 0, nullptr, 0, &rect, &progress, Progress::Call, nullptr, 0,
                                       c.select, nullptr, c.blend),
              0)
        << c.name;
    EXPECT_EQ(AllWords(tone), AllWords(kWarm));
    ASSERT_FALSE(progress.bands.empty());
    EXPECT_EQ(progress.bands.back().bottom, rect.bottom);
    const auto after = Pixels(image, W, H);
    for (int32_t y = 0; y < H; ++y)
      for (int32_t x = 0; x < W; ++x) {
        const size_t i = size_t(y) * W + x;
        const uint32_t old = before[i], top = Mapped(lut, old);
        uint32_t want = old;
        if (inside(x, y)) {
          const uint32_t channels = c.select ? 0x00FFFF00u : 0x00FFFFFFu;
          if (!c.blend) {
            want = (old & ~channels) | (top & channels);
          } else {
            // The blend by hand: w = mask_c x mask_alpha / 255.
            const uint32_t m = blendPx[i], a = m >> 24;
            want = old;
            for (int ch = 0; ch < 3; ++ch) {
              if (!((channels >> (8 * ch)) & 0xFF)) continue;
              const uint32_t w = ((m >> (8 * ch)) & 0xFF) * a / 255;
              const uint32_t b = (old >> (8 * ch)) & 0xFF, t = (top >> (8 * ch)) & 0xFF;
              want = (want & ~(0xFFu << (8 * ch))) | (((255 - w) * b + w * t) / 255) << (8 * ch);
            }
          }
        }
        ASSERT_EQ(after[i], want) << c.name << " at " << x << "," << y;
      }
  }
}

TEST_F(AutoCorrectTccb, HueSelectiveBlocksEqualTheFilterRunLineByLine) {
  constexpr int32_t W = 40, H = 36;
  std::mt19937 rng(31);
  std::vector<uint32_t> blendPx(size_t(W) * H);
  for (auto& v : blendPx) v = uint32_t(rng());
  QonZTccb* blend = Image(W, H, [&](int32_t x, int32_t y) { return blendPx[size_t(y) * W + x]; });
  for (QonZTccb* mask : {static_cast<QonZTccb*>(nullptr), blend}) {
    QonZTccb* image = Random(W, H, mask ? 41 : 40);
    const auto before = Pixels(image, W, H);
    CMY3Param tone = kWarm;
    ASSERT_EQ(context->AutoCorrectTccb(image, &tone, 0, nullptr, 1, nullptr, nullptr, nullptr, nullptr, 0, nullptr,
                                       nullptr, mask),
              0);
    // The expectation: the tables of the auto-correction filter, then the
    // hue-selective filter's own 32-bit line, blended by hand.
    QonFCMY3 cmy3;
    FilterRunDescription d;
    d.Init();
    d.bitsPerPixel = 64, d.width = 1, d.height = 1;
    ASSERT_EQ(cmy3.Execute(&d, nullptr, nullptr, &kWarm), 0);
    QonFPGE7 pge7;
    d.bitsPerPixel = 32, d.width = W;
    ASSERT_EQ(pge7.Execute(&d, nullptr, nullptr, nullptr), 0);
    FilterGammaContext& g = *context;
    std::vector<uint32_t> want = before;
    for (auto& p : want) {
      uint32_t out = p & 0xFF000000u;
      for (int c = 0; c < 3; ++c) {
        const uint16_t t = cmy3.GetToneTable(c)[g.decodeTable->Get(c, uint8_t(p >> (8 * c)))];
        out |= uint32_t(t > 4087 ? 255 : g.encodeTable->Get(c, t)) << (8 * c);
      }
      p = out;
    }
    // With the blend mask each filter's result is blended over what it got.
    auto blendOver = [&](std::vector<uint32_t>* base, const std::vector<uint32_t>& top, bool alpha) {
      for (size_t i = 0; i < base->size(); ++i) {
        const uint32_t m = blendPx[i], a = m >> 24;
        uint32_t r = (*base)[i] & (alpha ? 0u : 0xFF000000u);
        for (int ch = 0; ch < (alpha ? 4 : 3); ++ch) {
          const uint32_t w = ch == 3 ? a : ((m >> (8 * ch)) & 0xFF) * a / 255;
          const uint32_t b = ((*base)[i] >> (8 * ch)) & 0xFF, t = (top[i] >> (8 * ch)) & 0xFF;
          r |= (((255 - w) * b + w * t) / 255) << (8 * ch);
        }
        (*base)[i] = r;
      }
    };
    if (mask) {
      const std::vector<uint32_t> mapped = want;
      want = before;
      blendOver(&want, mapped, false);
    }
    std::vector<uint32_t> enhanced = want;
    ASSERT_EQ(pge7.ProcessLine(enhanced.data(), int32_t(enhanced.size())), 0);
    if (mask)
      blendOver(&want, enhanced, true);
    else
      want = enhanced;
    EXPECT_EQ(Pixels(image, W, H), want) << (mask ? "blend" : "no masks");
  }
}

TEST_F(AutoCorrectTccb, ThePrescanReachesTheRecordAndTheReportWholeOrCut) {
  constexpr int32_t W = 60, H = 40;
  QonZTccb* image = Image(W, H, [](int32_t x, int32_t y) {
    const uint32_t v = uint32_t(std::min(255, 30 + x * 3 + (y % 5)));
    return 0xFF000000u | v << 16 | v << 8 | std::min<uint32_t>(v + 30, 255);
  });
  const auto settings = CMY3CorrectionSettings::Defaults();
  std::ostringstream in;
  in << "prescan8 " << W << ' ' << H << " -1 -1 300 300";
  in << SettingsWords(settings);
  const auto before = Pixels(image, W, H);
  for (uint32_t p : before)
    for (int c = 0; c < 4; ++c) in << ' ' << ((p >> (8 * c)) & 0xFF);
  in << '\n';
  std::vector<std::vector<int64_t>> model;
  if (!filtertest::RunModel("cmy3_model.py", in.str(), &model) || model.size() != 2)
    QON_SKIP_WITHOUT_TOOL("python3 with numpy", "python3-numpy");
  std::string text;
  for (int64_t b : model[1]) text.push_back(char(b));
  ASSERT_NE(text.find("無効"), std::string::npos) << text;

  CMY3Param tone = kWarm;
  std::vector<char> whole(4096, 'x');
  ASSERT_EQ(context->AutoCorrectTccb(image, &tone, 1, nullptr, 0, nullptr, nullptr, nullptr, whole.data(),
                                     whole.size(), nullptr, &settings, nullptr),
            0);
  EXPECT_EQ(Wide(tone), model[0]);
  EXPECT_EQ(std::string(whole.data()), text);
  EXPECT_NE(Pixels(image, W, H), before);

  // Cut inside the first three-byte character: the copy ends before it.
  const size_t at = text.find("無効");
  for (size_t size : {at + 1, at + 2, at + 3, size_t(1)}) {
    std::vector<char> cut(size + 4, 'x');
    QonZTccb* again = Image(W, H, [&](int32_t x, int32_t y) { return before[size_t(y) * W + x]; });
    tone = kWarm;
    ASSERT_EQ(context->AutoCorrectTccb(again, &tone, 1, nullptr, 0, nullptr, nullptr, nullptr, cut.data(), size,
                                       nullptr, &settings, nullptr),
              0);
    const size_t want = size == 1 ? 0 : size == at + 3 ? at : std::min(at, size - 1);
    EXPECT_EQ(std::string(cut.data()), text.substr(0, want)) << size;
    EXPECT_EQ(std::string(cut.data() + size, 4), "xxxx") << size;
  }
}

TEST_F(AutoCorrectTccb, RefusesImagesOtherThan32Bits) {
  QonZTccb* wide = sec->CreateTccb(8, nullptr, 0, -1, 0, "wide");
  std::vector<uint16_t> line(16 * 4, 1000);
  QonZTccbSequential* s = wide->OpenSequential(QonZRect(0, 0, 16, 16), true, 0, 0, 17, nullptr, nullptr);
  ASSERT_NE(s, nullptr);
  for (int y = 0; y < 16; ++y) ASSERT_EQ(s->WriteLine(line.data()), 0);
  QonZTccb::CloseSequential(s);
  CMY3Param tone = kWarm;
  EXPECT_EQ(context->AutoCorrectTccb(wide, &tone, 1, nullptr, 1, nullptr, nullptr, nullptr, nullptr, 0, nullptr,
                                     nullptr, nullptr),
            kFilterFailed);
}



namespace {

// A pool of 16 blocks of real memory, held by locks of another image but
// for one: a block that is paged in fits, a block that also needs a private
// copy (one still shared with the image's default block) does not.
class AutoCorrectSmallStore : public AutoCorrectTest {
protected:
  void SetUp() override {
    TccbTest::SetUp();
    Start(1024, 16);
    FilterGammaContext& shared = GetFilterGammaContext();
    context = std::make_unique<FilterGammaContext>(shared.decodeTable, shared.encodeTable);
  }
  void TearDown() override {
    ReleaseHeld();
    AutoCorrectTest::TearDown();
  }
  // Read-locks blocks of a 16 x 1024 filler image until the pool is full,
  // then lets the last one go: one block of real memory stays unlocked.
  void HoldAllButOne() {
    filler_ = Random(16, 1024, 90);
    for (int32_t row = 0; row < 64; ++row) {
      QonZTccbBlockRef ref;
      if (filler_->LockBlockRead(&ref, 0, row) != 0) break;
      held_.push_back(ref);
    }
    ASSERT_FALSE(held_.empty());
    ASSERT_LT(held_.size(), 64u) << "the pool should be full by now";
    filler_->UnlockBlock(&held_.back(), false);
    held_.pop_back();
  }
  void ReleaseHeld() {
    for (QonZTccbBlockRef& ref : held_) filler_->UnlockBlock(&ref, false);
    held_.clear();
  }

private:
  QonZTccb* filler_ = nullptr;
  std::vector<QonZTccbBlockRef> held_;
};

}  // namespace

// An image one block wide with random data in its first two block rows, and
// a rectangle of ten: the two rows lock in the one free block of real
// memory, the third (still the default block) needs a copy besides and
// cannot be locked. That lock ends the run with its status: the two rows
// went through the model's tables and were reported, the rest is as it was,
// and the same lock outside the run fails alike.
TEST_F(AutoCorrectSmallStore, ABlockThatCannotBeLockedEndsTheRunWithTheLocksStatus) {
  std::vector<int64_t> lut;
  if (!Tables(kWarm, &lut)) QON_SKIP_WITHOUT_TOOL("python3 with numpy", "python3-numpy");
  constexpr int32_t W = 16, H = 160, Done = 32;
  QonZTccb* image = Random(W, Done, 50);
  const auto before = Pixels(image, W, H);
  HoldAllButOne();
  const QonZRect rect(0, 0, W, H);
  CMY3Param tone = kWarm;
  Progress progress;
  const int16_t status = context->AutoCorrectTccb(image, &tone, 0, nullptr, 0, &rect, &progress, Progress::Call,
                                                  nullptr, 0, nullptr, nullptr, nullptr);
  QonZTccbBlockRef ref;
  const int16_t again = image->LockBlockWrite(&ref, 0, Done / 16, false);
  ReleaseHeld();
  EXPECT_NE(status, 0);
  EXPECT_EQ(status, again);
  ASSERT_EQ(progress.bands.size(), 2u);
  EXPECT_EQ(progress.bands.back(), QonZRect(0, 16, W, Done));
  const auto after = Pixels(image, W, H);
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x) {
      const size_t i = size_t(y) * W + x;
      ASSERT_EQ(after[i], y < Done ? Mapped(lut, before[i]) : before[i]) << x << "," << y;
    }
}

namespace {

// A store of 24 pages of virtual memory: a corrected copy of a shared block
// cannot be given a page of its own once they are all in use.
class AutoCorrectFewPages : public AutoCorrectTest {
protected:
  void SetUp() override {
    TccbTest::SetUp();
    Start(1024, 16, 24);
    FilterGammaContext& shared = GetFilterGammaContext();
    context = std::make_unique<FilterGammaContext>(shared.decodeTable, shared.encodeTable);
  }
};

}  // namespace

// An image one block wide whose random rows take every page, and a
// rectangle of four block rows more: the first row past the data locks (a
// copy of the default block) but its correction cannot be kept. The run
// ends with that status instead of reporting the lost row as done; the rows
// before it are corrected, the rest is as it was.
TEST_F(AutoCorrectFewPages, ABlockThatCannotBeKeptEndsTheRunWithTheUnlocksStatus) {
  std::vector<int64_t> lut;
  if (!Tables(kWarm, &lut)) QON_SKIP_WITHOUT_TOOL("python3 with numpy", "python3-numpy");
  constexpr int32_t W = 16;
  QonZTccb* image = sec->CreateTccb(4, nullptr, 0, -1, 0, "image");
  std::mt19937 rng(50);
  int32_t rows = 0;
  for (;; ++rows) {
    ASSERT_LT(rows, 64) << "the pages should be used up by now";
    std::vector<uint32_t> block(16 * 16);
    for (uint32_t& v : block) v = uint32_t(rng());
    const QonZRect at(0, rows * 16, W, rows * 16 + 16);
    if (image->CopyBlocksFrom(at, QonZRect(0, 0, 16, 16), block.data(), 16, 16) != 0) break;
  }
  ASSERT_GE(rows, 2);
  const int32_t done = rows * 16, H = done + 64;
  const auto before = Pixels(image, W, H);
  const QonZRect rect(0, 0, W, H);
  CMY3Param tone = kWarm;
  Progress progress;
  EXPECT_NE(context->AutoCorrectTccb(image, &tone, 0, nullptr, 0, &rect, &progress, Progress::Call, nullptr, 0,
                                     nullptr, nullptr, nullptr),
            0);
  ASSERT_FALSE(progress.bands.empty());
  EXPECT_EQ(progress.bands.back().bottom, done);
  const auto after = Pixels(image, W, H);
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x) {
      const size_t i = size_t(y) * W + x;
      ASSERT_EQ(after[i], y < done ? Mapped(lut, before[i]) : before[i]) << x << "," << y;
    }
}
