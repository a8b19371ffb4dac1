// Distortion correction stage: the identity, the perspective switch, the
// fill outside the source, the fit modes' failures and loop, the REALZOOM
// clamp, pixels behind the horizon, the fall-back of a failed make-up, the
// refused window, the same bytes for every thread split, random settings,
// and the geometry against ImageMagick's rotation and perspective.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "QonE/develop/tests/DevelopTestNodes.h"
#include "QonE/geometry/QonEISFilterDistortion.h"
#include "QonE/server/QonEISThread.h"
#include "QonE/server/tests/EngineTestSupport.h"
#include "platform/tests/RequiredTool.h"

namespace {

using qontest::ArraySource;
using qontest::PullRect;
using qontest::Words;
using Stage = ::QonEISFilterDistortion;

// This fixture and the class under test share a name, and inside the unnamed namespace the fixture
// hides the stage. The tests therefore reach the stage through the Stage alias, which is qualified
// with the global scope.
class QonEISFilterDistortion : public ::testing::Test {};
class QonEISFilterDistortionThread : public qontest::EngineTest {};

// Factor from degrees to radians, the unit SetRotation takes here: 3 * kDeg is about 0.0524.
constexpr double kDeg = 3.14159265358979323846 / 180;

// The same size and seed give the same bytes, and the split tests rely on that to build an equal
// source for each chain. The node comes back as a bare pointer, so the caller must hand it to a
// QonZObjRef, as Linked and Chain do.
ArraySource* RandomSource(int32_t w, int32_t h, uint32_t seed) {
  auto* s = new ArraySource(w, h, 48, 6);
  std::mt19937 rng(seed);
  for (uint8_t& b : s->data_) b = uint8_t(rng());
  return s;
}

// Connects a new stage to a source and holds both for the length of a test. Members are
// initialised in the order they are declared, so hold must stay before stage, whose initialiser
// reads hold.object. The stage pointer owns nothing and is valid only as long as hold.
struct Linked {
  QonZObjRef source;
  QonZObjRef hold;
  Stage* stage;
  explicit Linked(QonEImageServer* src) : source(src), hold(new Stage()), stage(static_cast<Stage*>(hold.object)) {
    // A constructor cannot use the ASSERT macros, which return from the function, so a refused
    // connection is reported and the test goes on.
    EXPECT_EQ(stage->Connect(source), 0);
  }
};

TEST_F(QonEISFilterDistortion, WithoutCorrectionOutputIsInputInEveryInterpolation) {
  for (int32_t mode : {2, 3, 4, 5}) {
    SCOPED_TRACE(mode);
    ArraySource* src = RandomSource(40, 30, 5);
    Linked l(src);
    EXPECT_EQ(l.stage->GetFitMode(), 2);
    ASSERT_EQ(l.stage->SetInterpolation(mode), 0);
    ASSERT_EQ(l.stage->SetDistortion(1.0, nullptr), 0);
    QonZRect b, r;
    l.stage->GetBounds(&b);
    l.stage->GetRect(&r);
    EXPECT_EQ(b, QonZRect(0, 0, 40, 30));
    EXPECT_EQ(r, QonZRect(0, 0, 40, 30));
    std::vector<uint8_t> out;
    ASSERT_EQ(PullRect(l.stage, nullptr, &out), 0);
    EXPECT_TRUE(out == src->data_);
    EXPECT_EQ(l.stage->GetMarginH(), 8);
    EXPECT_EQ(l.stage->GetMarginV(), 8);
    // Modes 4 and 5 move the requested window two pixels right and down without changing its size.
    // For 40 x 30 that is (2, 2, 42, 32), so the request is not clipped to the source, which ends
    // at 40 and 30.
    const int32_t shift = mode >= 4 ? 2 : 0;
    EXPECT_EQ(l.stage->GetSourceRequest(), QonZRect(shift, shift, 40 + shift, 30 + shift));
    QonZRect asked;
    // The rectangle reported by GetRequestedRect must be the same window, shift included.
    l.stage->GetRequestedRect(&asked);
    EXPECT_EQ(asked, l.stage->GetSourceRequest());
  }
}

TEST_F(QonEISFilterDistortion, PerspectiveOnlyForTiltsBeyondTheThreshold) {
  struct Row {
    double h, v;
    bool perspective;
  };
  // The second row is not zero but still counts as no tilt, so 1e-11 lies under the threshold. The
  // last two rows tilt one axis each, because either axis alone must switch the perspective on.
  const Row rows[] = {{0, 0, false}, {1e-11, -1e-11, false}, {0.2, 0, true}, {0, -0.3, true}};
  for (const Row& r : rows) {
    Linked l(RandomSource(40, 30, 1));
    l.stage->SetPerspective(r.h, r.v, Stage::kDefaultAngleOfView);
    ASSERT_EQ(l.stage->SetDistortion(1.0, nullptr), 0);
    // The stage has two converters, and both have to take the same decision.
    EXPECT_EQ(l.stage->GetConverter(0).HasPerspective(), r.perspective);
    EXPECT_EQ(l.stage->GetConverter(1).HasPerspective(), r.perspective);
  }
}

TEST_F(QonEISFilterDistortion, OutsideTheSourceTakesTheFillOrBlack) {
  const uint16_t fill[3] = {111, 222, 333};
  for (int32_t mode : {3, 4}) {
    for (bool withFill : {false, true}) {
      SCOPED_TRACE(testing::Message() << mode << " " << withFill);
      Linked l(RandomSource(40, 40, 2));
      l.stage->SetFitMode(0);
      l.stage->SetInterpolation(mode);
      // The corners of the 40 x 40 frame are 28.3 pixels from its centre. Turned by 30 degrees, a
      // corner lands 15 degrees off an axis, about 27.3 pixels out along it, while the source ends
      // at 20. That is over seven pixels outside, so no source pixel should blend into the
      // corners.
      l.stage->SetRotation(30 * kDeg);
      if (withFill) {
        // The fill is set before SetDistortion, like every other setting in this test.
        ASSERT_EQ(l.stage->SetFillPixel(fill), 0);
      }
      ASSERT_EQ(l.stage->SetDistortion(1.0, nullptr), 0);
      const QonZRect r(0, 0, 40, 40);
      std::vector<uint8_t> out;
      ASSERT_EQ(PullRect(l.stage, &r, &out), 0);
      const std::vector<uint16_t> w = Words(out);
      // Pixel numbers of the four corners in a 40 x 40 image: 0, 39, 1560 and 1599. Each is
      // multiplied by 3 below because a pixel is three words.
      for (size_t corner : {size_t(0), size_t(39), size_t(39 * 40), size_t(40 * 40 - 1)})
        for (int c = 0; c < 3; ++c) EXPECT_EQ(w[corner * 3 + c], withFill ? fill[c] : 0);
      // The centre is inside.
      EXPECT_NE(w[(20 * 40 + 20) * 3], withFill ? fill[0] : 0);
    }
  }
}

// A source whose rectangle is not inside its bounds.
class OffsetSource : public ArraySource {
public:
  // The rectangle handed out below has its centre at (40, 40), while the array covers 20 x 20
  // pixels. Fit mode 4 cannot work with such a centre.
  OffsetSource() : ArraySource(20, 20, 48, 6) {}
  int16_t GetRect(QonZRect* out) override {
    *out = QonZRect(30, 30, 50, 50);
    return 0;
  }
};

// A failed SetDistortion must do more than return -1: it puts rotation, tilts, angle of view and
// curve back to their neutral values. Each row therefore starts from settings that would be seen
// if they survived.
TEST_F(QonEISFilterDistortion, FailedMakeUpFallsBackToNoCorrection) {
  struct Row {
    double h, v, view;
    int32_t fit;
    bool offset;
  };
  const double nan = std::nan("");
  // The first three rows give a tilt with an unusable angle of view: zero, 3.2, which is just
  // above pi, and a negative one. The next two have tilts that are not finite. The last has valid
  // angles and fails only through its fit mode and source.
  const Row rows[] = {
      {0.3, 0, 0, 2, false},       {0.3, 0, 3.2, 2, false}, {0, 0.3, -1, 2, false},
      {nan, 0, 0.8, 2, false},     {0, INFINITY, 0.8, 2, false},
      {0, 0, 0.8, 4, true},  // fit mode 4 with the centre outside the bounds
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.h << " " << r.v << " " << r.view << " " << r.fit);
    Linked l(r.offset ? static_cast<ArraySource*>(new OffsetSource()) : RandomSource(40, 30, 3));
    l.stage->SetFitMode(r.fit);
    // Not zero, so that the check for zero further down proves a reset.
    l.stage->SetRotation(0.1);
    l.stage->SetPerspective(r.h, r.v, r.view);
    QonZSplineCurve curve;
    ASSERT_EQ(BuildDistortionProfile(&curve, 0.8, 0.2, 0.03), 0);
    if (r.fit == 4) {
      // Called directly, the make-up reports its own failure, before SetDistortion gets the chance
      // to fall back.
      EXPECT_EQ(l.stage->MakeUpDistortionCnv(), -1);
    }
    EXPECT_EQ(l.stage->SetDistortion(0.7, &curve), -1);
    EXPECT_EQ(l.stage->GetRotation(), 0);
    EXPECT_EQ(l.stage->GetHorizontalTilt(), 0);
    EXPECT_EQ(l.stage->GetVerticalTilt(), 0);
    EXPECT_EQ(l.stage->GetAngleOfView(), Stage::kDefaultAngleOfView);
    EXPECT_EQ(l.stage->GetCurve().GetCount(), 0);
    EXPECT_EQ(l.stage->GetCurveScale(), 0);
    // With the neutral settings the make-up succeeds for every row but the last. There the fit
    // mode and the offset rectangle are still in place, so the second attempt fails as well and
    // the stage is left not set up.
    EXPECT_EQ(l.stage->IsSetUp(), r.fit != 4);
  }
  // Without a source.
  Stage alone;
  // int16_t(0xFFFF) is -1, so this is the same result as the failures above, written as a bit
  // pattern.
  EXPECT_EQ(alone.MakeUpDistortionCnv(), int16_t(0xFFFF));
  EXPECT_EQ(alone.BeginRect(nullptr, nullptr), int16_t(0xFFFF));
  // Refused formats.
  Stage s;
  ArraySource rgb8(4, 4, 24, 3);
  // A source of 24 bits per pixel is refused, while a null source is accepted and returns 0.
  EXPECT_EQ(s.SetSource(&rgb8), -1);
  EXPECT_EQ(s.SetSource(nullptr), 0);
}

TEST_F(QonEISFilterDistortion, MagnificationCoversTheFrameWithinTwentyFiveRounds) {
  // Fit modes 1-3 grow the magnification until the mapped frame lies inside
  // the source; each round by at least 1 + t.
  std::mt19937 rng(11);
  int32_t most = 0;
  for (int i = 0; i < 40; ++i) {
    Linked l(RandomSource(60, 40, 4));
    // The remainder is 0 to 2, so the fit mode is 1, 2 or 3, the modes that search for a
    // magnification.
    const int32_t fit = 1 + int32_t(rng() % 3);
    l.stage->SetFitMode(fit);
    l.stage->SetRotation(std::uniform_real_distribution<double>(-0.5, 0.5)(rng));
    l.stage->SetPerspective(std::uniform_real_distribution<double>(-1, 1)(rng),
                            std::uniform_real_distribution<double>(-1, 1)(rng), 0.8);
    QonZSplineCurve curve;
    ASSERT_EQ(BuildDistortionProfile(&curve, std::uniform_real_distribution<double>(0, 1)(rng), 0.3, 0.03), 0);
    // Some random settings cannot be made up. They are left out, and the check of most after the
    // loop makes sure that at least one case was fitted by the search.
    if (l.stage->SetDistortion(1.0, &curve) != 0) continue;
    EXPECT_LE(l.stage->GetFitRounds(), 25);
    most = std::max(most, l.stage->GetFitRounds());
    // Whatever the rounds, the frame pulls.
    std::vector<uint8_t> out;
    EXPECT_EQ(PullRect(l.stage, nullptr, &out), 0);
  }
  EXPECT_GE(most, 1);
  // A frame that is never covered: rounds at t = 0, 0.002, ..., 0.048, each
  // growing f by at least 1 + t, then the search stops.
  double f = 1.0, expected = 1.0;
  int32_t calls = 0;
  // The callback returns the factor by which the frame still overshoots, 0 once it is covered, or
  // a negative value for a failure. This one always asks for 1.001, so the search can end only by
  // running out of rounds.
  EXPECT_EQ(Stage::SearchMagnification(&f, [&](double) {
              ++calls;
              return 1.001;
            }),
            25);
  EXPECT_EQ(calls, 25);
  // Each round grows by the larger of the requested factor and 1 + t. Round 0 has t = 0 and takes
  // 1.001, round 1 already takes 1.002, and round 24 takes 1.048.
  for (int i = 0; i < 25; ++i) expected *= std::max(1.001, 1 + 0.002 * i);
  EXPECT_NEAR(f, expected, 1e-12);
  // Covered in the third round; a failing round stops with -1.
  f = 2;
  calls = 0;
  // The first two calls multiply f by 1.5, giving 2 * 1.5 * 1.5 = 4.5. The third returns 0, which
  // ends the search without touching f, and the result is the number of rounds including that one.
  EXPECT_EQ(Stage::SearchMagnification(&f, [&](double) { return ++calls == 3 ? 0.0 : 1.5; }), 3);
  EXPECT_DOUBLE_EQ(f, 4.5);
  EXPECT_EQ(Stage::SearchMagnification(&f, [](double) { return -1.0; }), -1);
}

TEST_F(QonEISFilterDistortion, RealZoomClampsTheOvershootOfTheCubic) {
  // Columns 0, 0, 65535, 65535, 0, 0 repeating, every line alike: between two
  // bright columns the cubic rises above 65535 and must be held there.
  const int32_t w = 60, h = 40;
  auto* src = new ArraySource(w, h, 48, 6);
  // One period of the columns. Only the gap between columns 2 and 3 has bright pixels at both ends
  // and dark ones beyond them, which is the shape that makes the cubic overshoot.
  const uint16_t pattern[6] = {0, 0, 65535, 65535, 0, 0};
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c) std::memcpy(src->Pixel(x, y) + 2 * c, &pattern[x % 6], 2);
  Linked l(src);
  l.stage->SetFitMode(0);
  l.stage->SetInterpolation(4);
  QonZSplineCurve curve;
  ASSERT_EQ(BuildDistortionProfile(&curve, 0.9, 0.1, 0.03), 0);
  ASSERT_EQ(l.stage->SetDistortion(1.0, &curve), 0);
  // Ten pixels inside the frame on every side, to keep the edges of the source out of the
  // interpolation.
  const QonZRect r(10, 10, 50, 30);
  std::vector<uint8_t> out;
  ASSERT_EQ(PullRect(l.stage, &r, &out), 0);
  const std::vector<uint16_t> words = Words(out);
  int32_t checked = 0;
  int32_t hint = -1;
  for (int32_t y = r.top; y < r.bottom; ++y)
    for (int32_t x = r.left; x < r.right; ++x) {
      int64_t X, Y;
      // The same mapping the stage offers for its pixels tells the test where in the source each
      // output pixel was sampled.
      ASSERT_TRUE(Stage::MapPixel(l.stage->GetConverter(0), x, y, &hint, &X, &Y));
      // X is fixed point with 16 fraction bits. The upper eight of them give the place between two
      // columns as 0 to 255.
      const int64_t fx = (X & 0xFFFF) >> 8;
      // Keeps positions between columns 2 and 3 of a period and from 32/256 to 224/256 of the gap,
      // an eighth to seven eighths. Close to a column the overshoot shrinks towards nothing and
      // would not test the clamp.
      if ((X >> 16) % 6 != 2 || fx < 32 || fx > 224) continue;
      ++checked;
      // A value above 65535 that was cut to 16 bits instead of held would wrap to a small number
      // and show up here as a dark pixel.
      EXPECT_EQ(words[(size_t(y - r.top) * r.Width() + (x - r.left)) * 3], 65535) << x << "," << y;
    }
  // Without this the test would also pass if the filter above had let no pixel through.
  EXPECT_GT(checked, 10);
}

TEST_F(QonEISFilterDistortion, FixedMappingFollowsTheConverterAndStopsAtTheHorizon) {
  QonZSplineCurve curve;
  ASSERT_EQ(BuildDistortionProfile(&curve, 0.7, 0.4, 0.03), 0);
  struct Row {
    double rotation, h, v;
    bool radial;
  };
  // Curve alone, rotation alone, both, perspective alone, and all of them together, since the
  // fixed point mapping has to agree with the converter for each combination.
  const Row rows[] = {{0, 0, 0, true}, {0.2, 0, 0, false}, {0.2, 0, 0, true}, {0, 0.5, -0.5, false},
                      {0.1, -0.4, 0.3, true}};
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.rotation << " " << r.h << " " << r.v << " " << r.radial);
    Linked l(RandomSource(400, 300, 6));
    l.stage->SetFitMode(0);
    l.stage->SetRotation(r.rotation);
    l.stage->SetPerspective(r.h, r.v, 0.8);
    ASSERT_EQ(l.stage->SetDistortion(1.0, r.radial ? &curve : nullptr), 0);
    const QonZDistortionCnv& cnv = l.stage->GetConverter(0);
    int32_t hint = -1;
    // Steps of 13 and 17 sample 24 rows and 24 columns, 576 points spread over the frame.
    for (int32_t y = 0; y < 300; y += 13)
      for (int32_t x = 0; x < 400; x += 17) {
        int64_t X, Y;
        ASSERT_TRUE(Stage::MapPixel(cnv, x, y, &hint, &X, &Y));
        const QonZVector2 q = cnv.MapToSource({double(x), double(y)});
        // 0.05 pixel is about 3277 steps of the 1/65536 grid, which leaves room for the rounding
        // of the fixed point path against the converter's doubles.
        EXPECT_NEAR(X / 65536.0, q.x, 0.05);
        EXPECT_NEAR(Y / 65536.0, q.y, 0.05);
      }
  }
  // A strong keystone: far enough above the frame the projective divisor
  // changes sign; those pixels have no source position.
  Linked l(RandomSource(400, 300, 6));
  l.stage->SetFitMode(0);
  l.stage->SetPerspective(1.0, 0, 2.5);
  ASSERT_EQ(l.stage->SetDistortion(1.0, nullptr), 0);
  const QonZDistortionCnv& cnv = l.stage->GetConverter(0);
  const double* m = cnv.GetPerspective().GetMatrixB();
  bool behind = false, front = false;
  int32_t hint = -1;
  // Goes far beyond the 300 lines of the frame, because the sign change lies well outside it.
  for (int32_t y = -20000; y < 20000; y += 50) {
    const double dy = y - cnv.GetOutputCentreRoundedY();
    int64_t X, Y;
    const bool mapped = Stage::MapPixel(cnv, 200, y, &hint, &X, &Y);
    // The divisor as a function of the line alone: x = 200 is the centre column of a frame 400
    // wide, so no horizontal term is needed. At dy = 0 it equals m[8], whose sign therefore marks
    // the side on which the frame lies.
    const double wd = m[5] * dy / cnv.GetPerspective().GetScale() + m[8];
    // Within a thousandth of m[8] around zero, fixed point and double may disagree about the sign,
    // so these lines are not judged.
    if (std::fabs(wd) < 1e-3 * std::fabs(m[8])) continue;
    // A pixel must map exactly when its divisor has the sign found at the centre.
    EXPECT_EQ(mapped, (wd > 0) == (m[8] > 0)) << y;
    behind |= !mapped;
    front |= mapped;
  }
  // Both sides must have been met, otherwise the loop never crossed the horizon and proved nothing
  // about it.
  EXPECT_TRUE(behind);
  EXPECT_TRUE(front);
}

// Bounds only: lines of zeros.
class HugeSource : public QonEImageServer {
public:
  int32_t GetClassId() override { return 9999; }
  int16_t GetBounds(QonZRect* out) override {
    *out = QonZRect(0, 0, 40000, 40000);
    return 0;
  }
  int32_t GetPixelFormat() override { return 48; }
  int32_t GetBitsPerPixel() override { return 48; }
  int32_t GetBytesPerPixel() override { return 6; }
  int16_t GetMinPixel(uint16_t out[4]) override {
    // Eight bytes are the four words of out. The parameter is really a pointer, so sizeof out
    // would give the size of a pointer instead.
    std::memset(out, 0, 8);
    return 0;
  }
  int16_t GetMaxPixel(uint16_t out[4]) override {
    std::memset(out, 0xFF, 8);
    return 0;
  }
  int16_t BeginRect(const QonZRect*, QonZProgress*) override { return 0; }
  // Reports success and leaves the buffer alone. The test that uses this source looks only at the
  // results of opening a rectangle.
  int16_t ReadLine(void*) override { return 0; }
  int16_t EndRect() override { return 0; }
};

// The frame would take 40000 * 40000 * 6 bytes, 9.6 GB. At 45 degrees the full output reaches
// across the whole source, so BeginRect has to return an error instead of trying to hold such a
// window.
TEST_F(QonEISFilterDistortion, AWindowThatCannotBeHadIsRefused) {
  Linked l(new HugeSource());
  l.stage->SetFitMode(0);
  l.stage->SetRotation(45 * kDeg);
  ASSERT_EQ(l.stage->SetDistortion(1.0, nullptr), 0);
  EXPECT_EQ(l.stage->BeginRect(nullptr, nullptr), int16_t(0xFFFF));
  // A small rotation of a narrow band fits.
  l.stage->SetRotation(0.5 * kDeg);
  ASSERT_EQ(l.stage->SetDistortion(1.0, nullptr), 0);
  // Half a degree over 40000 columns climbs 40000 * sin(0.5 degrees), about 349 lines. Four output
  // lines therefore need only some 353 source lines, and the request must be accepted.
  const QonZRect band(0, 20000, 40000, 20004);
  ASSERT_EQ(l.stage->BeginRect(&band, nullptr), 0);
  // Closes the accepted request before the next one is opened.
  l.stage->EndRect();
  // An empty request.
  const QonZRect empty(5, 5, 5, 9);
  EXPECT_EQ(l.stage->BeginRect(&empty, nullptr), -1);
}

// The stage behind a source, optionally behind a pipelining node.
struct Chain {
  QonZObjRef end;
  Stage* stage;
  Chain(ArraySource* src, int32_t threads, int32_t split, bool pipe) {
    QonZObjRef source(src);
    stage = new Stage();
    QonZObjRef s(stage);
    // Thread count and split mode are set before the source is connected and before Apply makes up
    // the mapping.
    stage->SetThreadCount(threads, nullptr);
    stage->SetSplitMode(split);
    EXPECT_EQ(stage->Connect(source), 0);
    end = s;
    if (pipe) {
      auto* t = new QonEISThread();
      QonZObjRef tr(t);
      EXPECT_EQ(t->Connect(s), 0);
      end = tr;
    }
  }
};

// One complete set of stage settings. Angles are in radians, and a negative a stands for no
// distortion curve, in which case b is ignored.
struct Settings {
  int32_t fit, interpolation;
  double rotation, h, v, view, a, b;
};

// SetDistortion and SetDistortionParam build the mapping from the values set so far, so they must
// come last. Their result is not returned: after a failed make-up the caller sees either the
// uncorrected picture or a failing pull.
void Apply(Stage* s, const Settings& p) {
  s->SetFitMode(p.fit);
  s->SetInterpolation(p.interpolation);
  s->SetRotation(p.rotation);
  s->SetPerspective(p.h, p.v, p.view);
  if (p.a < 0)
    s->SetDistortion(1.0, nullptr);
  else
    s->SetDistortionParam(1.0, p.a, p.b, 0.03);
}

// The first pull of each case, with one thread, split 1 and no pipeline node, gives the reference.
// The 24 combinations of threads, split and pipeline must then give the same bytes. 151 and 37 are
// primes, so no division among 2, 3 or 7 threads comes out even and blocks of unequal size are
// covered.
TEST_F(QonEISFilterDistortionThread, SameBytesWithEverySplitAndPipeline) {
  const Settings cases[] = {
      {2, 3, 3 * kDeg, 0, 0, 0.8, 0.8, 0.3},  {3, 4, -2 * kDeg, 0.3, -0.2, 0.8, -1, 0},
      {1, 2, 0.1, -0.4, 0.1, 1.0, 0.3, 0.5},  {4, 5, 0, 0, 0, 0.8, 0.9, 0.1},
  };
  for (const Settings& p : cases) {
    SCOPED_TRACE(testing::Message() << "fit " << p.fit << " interpolation " << p.interpolation);
    std::vector<uint8_t> ref;
    {
      Chain c(RandomSource(151, 37, 9), 1, 1, false);
      Apply(c.stage, p);
      ASSERT_EQ(PullRect(qontest::Node(c.end), nullptr, &ref), 0);
    }
    for (int32_t threads : {1, 2, 3, 7})
      for (int32_t split : {0, 1, 2})
        for (bool pipe : {false, true}) {
          SCOPED_TRACE(testing::Message() << threads << " threads, split " << split << ", pipe " << pipe);
          Chain c(RandomSource(151, 37, 9), threads, split, pipe);
          Apply(c.stage, p);
          // MTDA_SIMPLE splits in two whatever the count.
          EXPECT_EQ(c.stage->GetThreadCount(), split == 2 ? std::min(threads, 2) : threads);
          std::vector<uint8_t> got;
          ASSERT_EQ(PullRect(qontest::Node(c.end), nullptr, &got), 0);
          ASSERT_TRUE(got == ref);
        }
  }
}

// FNV-1a over the pulled bytes.
uint64_t Fnv1a(const std::vector<uint8_t>& bytes) {
  // Start value and prime of the 64-bit hash. The product wraps modulo 2^64, which the hash needs
  // and unsigned arithmetic guarantees. Empty input returns the start value.
  uint64_t h = 0xcbf29ce484222325ull;
  for (uint8_t b : bytes) h = (h ^ b) * 0x100000001b3ull;
  return h;
}

// The bytes of fixed settings on a random image stay those recorded when the
// kernels were first checked: a faster kernel must not change one of them.
// Rows cover the mapping's branches (curve only, rotation only, both, the
// perspective with and without them, a plain scale) in every interpolation,
// with and without a fill, on one, two and five threads.
TEST_F(QonEISFilterDistortionThread, OutputBytesStayTheSame) {
  // The hash belongs to the settings together with the 263 x 181 source of seed 77 and the fill
  // below. Changing any of these invalidates the recorded value.
  struct Row {
    Settings p;
    bool fill;
    uint64_t hash;
  };
  const Row rows[] = {
      {{2, 3, 3 * kDeg, 0, 0, 0.8, 0.8, 0.3}, false, 0xaae2378387dc507aull},
      {{2, 4, 3 * kDeg, 0, 0, 0.8, 0.8, 0.3}, false, 0xb0a139d7d01b2282ull},
      {{2, 5, -4 * kDeg, 0, 0, 0.8, 0.8, 0.3}, false, 0x68681cc0cd33da6ull},
      {{2, 2, 3 * kDeg, 0, 0, 0.8, 0.8, 0.3}, false, 0xcb086e8087b58182ull},
      {{0, 3, 0, 0, 0, 0.8, 0.9, -0.4}, false, 0xb9815f10d651f10full},
      {{0, 4, 0, 0, 0, 0.8, 0.2, 0.6}, false, 0x810c111dd2226762ull},
      {{3, 3, 7 * kDeg, 0, 0, 0.8, -1, 0}, true, 0xb017b5159aa1db82ull},
      {{3, 4, 7 * kDeg, 0, 0, 0.8, -1, 0}, true, 0x14ab6fb7d8747cceull},
      {{1, 3, 2 * kDeg, 0.4, -0.3, 0.9, 0.8, 0.3}, false, 0xce94824edead3b8aull},
      {{1, 4, -2 * kDeg, -0.3, 0.2, 0.9, 0.8, 0.3}, true, 0x6cfcc59980f585d6ull},
      {{0, 3, 0, 0.5, 0, 0.8, -1, 0}, false, 0x2e871bf1d0d31a6bull},
      {{4, 3, 0, 0, 0, 0.8, 0.9, 0.1}, false, 0xc5fc5b6ca0d59e33ull},
      {{4, 4, 0, 0, 0, 0.8, 0.9, 0.1}, false, 0xf7b48099592c3e76ull},
  };
  const uint16_t fill[3] = {1234, 40000, 65535};
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "fit " << r.p.fit << " interpolation " << r.p.interpolation << " rotation "
                                    << r.p.rotation);
    // The pixel forms differ only in REALZOOM.
    const bool realZoom = r.p.interpolation >= Stage::kRealZoom;
    for (int32_t form : {Stage::kFormPortable, Stage::kFormSse41, Stage::kFormAvx2}) {
      // Leaves out forms this processor lacks. For interpolations below kRealZoom the forms do not
      // differ, so running the portable one is enough.
      if (!Stage::HasKernelForm(form) || (!realZoom && form != Stage::kFormPortable)) continue;
      // The form is chosen for the class and not for one stage, so it has to be set before the
      // pull and put back after the loops.
      Stage::SetKernelForm(form);
      for (int32_t threads : {1, 2, 5}) {
        Chain c(RandomSource(263, 181, 77), threads, QonEThread::LEFT_RIGHT, false);
        if (r.fill) {
          ASSERT_EQ(c.stage->SetFillPixel(fill), 0);
        }
        Apply(c.stage, r.p);
        std::vector<uint8_t> got;
        ASSERT_EQ(PullRect(qontest::Node(c.end), nullptr, &got), 0);
        // On a mismatch the message shows the hash that was found, in the same hexadecimal
        // notation as the table.
        EXPECT_EQ(Fnv1a(got), r.hash) << std::hex << "0x" << Fnv1a(got) << " " << threads << " form " << form;
      }
    }
  }
  Stage::SetKernelForm(Stage::kFormAuto);
}

// REALZOOM's forms agree where rows are partly smooth: a gentle ramp with
// noise of about the smoothness limit, so channels of one pixel take the
// line and the cubic in every mix, and overshoots meet both clamps.
TEST_F(QonEISFilterDistortionThread, RealZoomFormsAgreeOnNearlySmoothRows) {
  if (!Stage::HasKernelForm(Stage::kFormSse41)) GTEST_SKIP() << "no SSE4.1";
  // Serves only as the template for the copies below and is never connected. It stays a bare
  // pointer until the reference on the last line of the test takes it over and releases it.
  auto* base = new ArraySource(200, 120, 48, 6);
  std::mt19937 rng(31);
  for (int32_t y = 0; y < 120; ++y)
    for (int32_t x = 0; x < 200; ++x)
      for (int c = 0; c < 3; ++c) {
        // Grows by 3 per column and 2 per line. The channels lie 9000 apart, so they meet the
        // noise at different levels.
        const int32_t ramp = x * 3 + y * 2 + c * 9000 + 20;
        const int32_t edge = (x / 37 + y / 23) % 5 == 0 ? 65535 - ramp : ramp;  // steps both ways
        // The noise runs from -17 to 17, so neighbours in a row differ by up to 3 + 34 = 37 within
        // a block. The 20 in the ramp is more than the noise, so words stay between 3 and 65532.
        const int32_t v = std::clamp<int32_t>(edge + int32_t(rng() % 35) - 17, 0, 65535);
        // Copies the low two bytes of a 32-bit value, which come first on the little-endian
        // processors that have these forms.
        std::memcpy(&base->data_[(size_t(y) * 200 + x) * 6 + 2 * c], &v, 2);
      }
  const Settings cases[] = {{2, 4, 3 * kDeg, 0, 0, 0.8, 0.8, 0.3}, {1, 5, -1 * kDeg, 0.3, 0.1, 0.9, 0.5, 0.2}};
  for (const Settings& p : cases) {
    std::vector<uint8_t> got[3];
    const int32_t forms[3] = {Stage::kFormPortable, Stage::kFormSse41, Stage::kFormAvx2};
    for (int i = 0; i < 3; ++i) {
      got[i] = {};
      // The result of a form the processor lacks stays empty, so it must not be compared. The AVX2
      // check below asks again for that reason.
      if (!Stage::HasKernelForm(forms[i])) continue;
      Stage::SetKernelForm(forms[i]);
      auto* copy = new ArraySource(200, 120, 48, 6);
      // Each chain takes over its source and releases it with itself, so every form needs a copy
      // of its own.
      copy->data_ = base->data_;
      Chain c(copy, 1, QonEThread::LEFT_RIGHT, false);
      Apply(c.stage, p);
      EXPECT_EQ(PullRect(qontest::Node(c.end), nullptr, &got[i]), 0);
    }
    Stage::SetKernelForm(Stage::kFormAuto);
    EXPECT_TRUE(got[0] == got[1]) << "interpolation " << p.interpolation;
    if (Stage::HasKernelForm(Stage::kFormAvx2)) {
      EXPECT_TRUE(got[0] == got[2]) << "interpolation " << p.interpolation;
    }
  }
  QonZObjRef drop(base);
}

TEST_F(QonEISFilterDistortion, SkippedLinesKeepTheMapping) {
  const Settings p{2, 3, 5 * kDeg, 0.2, 0, 0.8, 0.7, 0.2};
  std::vector<uint8_t> all;
  {
    Linked l(RandomSource(64, 48, 12));
    Apply(l.stage, p);
    ASSERT_EQ(PullRect(l.stage, nullptr, &all), 0);
  }
  // Two threads compute blocks of lines: skips fall inside and at the
  // start of blocks.
  for (int32_t threads : {1, 2}) {
    SCOPED_TRACE(threads);
    Linked l(RandomSource(64, 48, 12));
    l.stage->SetThreadCount(threads, nullptr);
    Apply(l.stage, p);
    std::vector<bool> skip(48, false);
    for (int i = 0; i < 48; i += 3) skip[i] = true;
    for (int i = 30; i < 40; ++i) skip[i] = true;
    std::vector<uint8_t> skipped;
    ASSERT_EQ(PullRect(l.stage, nullptr, &skipped, &skip), 0);
    const size_t line = 64 * 6;
    for (int y = 0; y < 48; ++y)
      if (!skip[y]) {
        // Only delivered lines are compared. A line that follows skipped ones must be mapped by
        // its own position and not by the number of lines handed out before it.
        EXPECT_TRUE(std::equal(all.begin() + y * line, all.begin() + (y + 1) * line, skipped.begin() + y * line))
            << y;
      }
  }
}

TEST_F(QonEISFilterDistortion, RandomSettingsPullCleanly) {
  std::mt19937 rng(2024);
  auto uni = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); };
  for (int i = 0; i < 60; ++i) {
    // A braced list is evaluated from left to right, so the draws reach the generator in a fixed
    // order. The ranges go past what is accepted on purpose: angles of view from -0.5 to 3.5,
    // interpolation up to 6, and in about one case of four no curve.
    const Settings p{int32_t(rng() % 6), 2 + int32_t(rng() % 5), uni(-1, 1),  uni(-1.5, 1.5),
                     uni(-1.5, 1.5),     uni(-0.5, 3.5),         rng() % 4 ? uni(0, 1.5) : -1, uni(-1, 1)};
    SCOPED_TRACE(testing::Message() << "case " << i);
    Linked l(RandomSource(48, 36, uint32_t(i)));
    Apply(l.stage, p);
    std::vector<uint8_t> out;
    const int16_t st = PullRect(l.stage, nullptr, &out);
    // A refused setting may end in a failing pull, but 0 and -1 are the only results allowed.
    // Settings whose make-up failed can still pull, because the stage falls back to no correction.
    EXPECT_TRUE(st == 0 || st == -1) << st;
    if (p.interpolation == 6) {
      // Interpolation 6 is not available, so a pull with it must fail whatever the other settings
      // are.
      EXPECT_NE(st, 0);
    }
  }
}

// --- Geometry against ImageMagick ---

struct Image {
  int32_t w = 0, h = 0;
  std::vector<double> v;  // grey
  // Outside the image the value is 0, the same black the dots lie on.
  double At(int32_t x, int32_t y) const { return (x < 0 || y < 0 || x >= w || y >= h) ? 0 : v[size_t(y) * w + x]; }
};

// The samples arrive as blue, green, red, while the file wants red first and, at a maximum of
// 65535, the high byte of each sample first. Hence the channel loop runs backwards and the bytes
// are written one by one.
bool WritePpm16(const std::string& path, const std::vector<uint16_t>& bgr, int32_t w, int32_t h) {
  std::ofstream f(path, std::ios::binary);
  f << "P6\n" << w << " " << h << "\n65535\n";
  for (size_t i = 0; i < size_t(w) * h; ++i)
    for (int c = 2; c >= 0; --c) {
      const uint16_t s = bgr[i * 3 + c];
      f.put(char(s >> 8));
      f.put(char(s & 0xFF));
    }
  return bool(f);
}

bool ReadPgmOrPpm16(const std::string& path, Image* out) {
  std::ifstream f(path, std::ios::binary);
  std::string magic;
  int32_t maxv = 0;
  f >> magic >> out->w >> out->h >> maxv;
  // Takes the single white space that ends the header. Left in place, it would be read as the
  // first sample byte and shift all the others by one.
  f.get();
  if (!f || maxv != 65535 || (magic != "P6" && magic != "P5")) return false;
  const int ch = magic == "P6" ? 3 : 1;
  out->v.assign(size_t(out->w) * out->h, 0);
  for (size_t i = 0; i < out->v.size(); ++i) {
    double sum = 0;
    for (int c = 0; c < ch; ++c) {
      // The declarators of one declaration are evaluated in order, so the high byte is read first.
      // At the end of the file get returns -1 and sets the failure state, so a file cut short
      // makes the final return false.
      const int hi = f.get(), lo = f.get();
      sum += hi * 256 + lo;
    }
    out->v[i] = sum / ch;
  }
  return bool(f);
}

// Centroid of the intensity above the background within r of p.
bool Centroid(const Image& im, QonZVector2 p, int32_t r, QonZVector2* c) {
  double sx = 0, sy = 0, s = 0;
  const int32_t cx = int32_t(std::lround(p.x)), cy = int32_t(std::lround(p.y));
  if (cx - r < 0 || cy - r < 0 || cx + r >= im.w || cy + r >= im.h) return false;
  for (int32_t y = cy - r; y <= cy + r; ++y)
    for (int32_t x = cx - r; x <= cx + r; ++x) {
      const double v = im.At(x, y);
      sx += v * x;
      sy += v * y;
      s += v;
    }
  if (s <= 0) return false;
  *c = {sx / s, sy / s};
  return true;
}

class QonEISFilterDistortionMagick : public qontest::EngineTest {
protected:
  static constexpr int32_t kW = 240, kH = 180;

  // Dots of deviation 1.2 on a grid of 24 pixels, at fractional places.
  static std::vector<uint16_t> Dots(std::vector<QonZVector2>* centres) {
    std::vector<uint16_t> px(size_t(kW) * kH * 3, 0);
    // Rows run from 24 to 144 and columns from 24 to 216, which makes 6 * 9 = 54 dots, none of
    // them close to the border.
    for (int32_t gy = 24; gy < kH - 12; gy += 24)
      for (int32_t gx = 24; gx < kW - 12; gx += 24) {
        // The fractions change from dot to dot: column 24 gives 24.3, column 48 gives 48.6 and
        // column 72 gives 72.0. An error that cancels out at whole pixels is thus still seen.
        const QonZVector2 c(gx + 0.3 * ((gx / 24) % 3), gy + 0.25 * ((gy / 24) % 3));
        centres->push_back(c);
        // Six pixels are five deviations, where the dot has faded to almost nothing, so cutting it
        // off there does not move its centroid.
        for (int32_t y = gy - 6; y <= gy + 6; ++y)
          for (int32_t x = gx - 6; x <= gx + 6; ++x) {
            const double d2 = (x - c.x) * (x - c.x) + (y - c.y) * (y - c.y);
            const uint16_t v = uint16_t(std::lround(40000 * std::exp(-d2 / (2 * 1.2 * 1.2))));
            for (int ch = 0; ch < 3; ++ch) px[(size_t(y) * kW + x) * 3 + ch] = std::max(px[(size_t(y) * kW + x) * 3 + ch], v);
          }
      }
    return px;
  }

  // Our output and ImageMagick's of the same dots; every dot's centroid
  // (found near where the stage's converter puts it) within 0.25 pixel.
  void Compare(const Settings& p, const std::vector<std::string>& distort) {
    std::vector<QonZVector2> centres;
    const std::vector<uint16_t> dots = Dots(&centres);
    const std::string dir = qontest::MakeTempFolder();
    ASSERT_FALSE(dir.empty());
    const std::string in = dir + "/dots.ppm", outPath = dir + "/im.ppm";
    ASSERT_TRUE(WritePpm16(in, dots, kW, kH));
    // Black beyond the edges matches what the stage delivers when no fill is set.
    std::vector<std::string> args = {"convert", in, "-virtual-pixel", "Black"};
    args.insert(args.end(), distort.begin(), distort.end());
    args.insert(args.end(), {"-depth", "16", outPath});
    if (!qontest::RunTool(args)) {
      // The folder is removed on this path too, before the test is skipped because the tool could
      // not be run.
      std::filesystem::remove_all(dir);
      QON_SKIP_WITHOUT_TOOL("convert", "imagemagick");
    }
    Image theirs;
    ASSERT_TRUE(ReadPgmOrPpm16(outPath, &theirs));
    // The picture is in memory by now, and the checks that follow may leave the function, so the
    // folder goes first.
    std::filesystem::remove_all(dir);
    ASSERT_EQ(theirs.w, kW);
    ASSERT_EQ(theirs.h, kH);

    auto* src = new ArraySource(kW, kH, 48, 6);
    std::memcpy(src->data_.data(), dots.data(), src->data_.size());
    Linked l(src);
    Apply(l.stage, p);
    const QonZRect r(0, 0, kW, kH);
    std::vector<uint8_t> out;
    ASSERT_EQ(PullRect(l.stage, &r, &out), 0);
    Image ours;
    ours.w = kW;
    ours.h = kH;
    const std::vector<uint16_t> w = Words(out);
    // Takes the middle word of each pixel. The dots are grey, so any of the three would do.
    for (size_t i = 0; i < size_t(kW) * kH; ++i) ours.v.push_back(w[i * 3 + 1]);

    int32_t compared = 0;
    double worst = 0;
    for (const QonZVector2& c : centres) {
      // Both centroids are searched around the place the converter predicts. The window of 5
      // pixels to each side is smaller than half the grid spacing of 24, which keeps neighbouring
      // dots out.
      const QonZVector2 at = l.stage->GetConverter(0).MapToOutput(c);
      QonZVector2 a, b;
      // Dots that the correction moved to the border or beyond it are left out.
      if (!Centroid(ours, at, 5, &a) || !Centroid(theirs, at, 5, &b)) continue;
      ++compared;
      worst = std::max(worst, (a - b).GetLength());
      EXPECT_NEAR(a.x, b.x, 0.25) << c.x << "," << c.y;
      EXPECT_NEAR(a.y, b.y, 0.25) << c.x << "," << c.y;
      // And where the converter says.
      EXPECT_NEAR(a.x, at.x, 0.3);
      EXPECT_NEAR(a.y, at.y, 0.3);
    }
    // More than 30 of the 54 dots must remain, or the agreement would rest on too few points.
    EXPECT_GT(compared, 30);
    RecordProperty("worst", std::to_string(worst));
  }
};

// For example, the dot at (216, 24.25) lies (96, -65.75) from the centre. Three degrees clockwise
// take it to about (219.31, 29.36), and both pictures must have it there.
TEST_F(QonEISFilterDistortionMagick, RotationMatchesSrt) {
  // Centre (120, 90) here is (120.5, 90.5) there; both turn clockwise.
  Compare({0, 3, 3 * kDeg, 0, 0, 0.8, -1, 0}, {"-distort", "SRT", "120.5,90.5 3"});
}

TEST_F(QonEISFilterDistortionMagick, KeystonesMatchPerspective) {
  for (double tilt : {0.5, -0.5}) {
    for (bool horizontal : {true, false}) {
      SCOPED_TRACE(testing::Message() << tilt << (horizontal ? " horizontal" : " vertical"));
      const Settings p{0, 3, 0, horizontal ? tilt : 0, horizontal ? 0 : tilt, Stage::kDefaultAngleOfView, -1, 0};
      // The four point pairs the stage solves from: edge midpoints on the
      // source side, the same scaled by the edge factors on the output side.
      Linked probe(RandomSource(kW, kH, 1));
      Apply(probe.stage, p);
      const QonZPerspectiveTransform& t = probe.stage->GetConverter(0).GetPerspective();
      const double hw = kW / 2.0, hh = kH / 2.0;
      // Positions relative to the centre of the frame. No three of them lie on a line, which four
      // point pairs need in order to fix a perspective.
      const QonZVector2 srcPts[4] = {{0, -hh}, {hw, 0}, {0, hh}, {-hw, 0}};
      std::string pairs;
      for (const QonZVector2& s : srcPts) {
        const QonZVector2 d = t.MapInverse(s);
        char buf[160];
        // Each pair names the source point first and its output point second. Adding half the
        // frame and 0.5 turns centred positions into ImageMagick's, where pixel centres lie at
        // halves: (0, -90) becomes 120.5,0.5.
        std::snprintf(buf, sizeof buf, "%s%.9f,%.9f %.9f,%.9f", pairs.empty() ? "" : "  ", s.x + hw + 0.5,
                      s.y + hh + 0.5, d.x + hw + 0.5, d.y + hh + 0.5);
        pairs += buf;
      }
      Compare(p, {"-distort", "Perspective", pairs});
    }
  }
}

}  // namespace
