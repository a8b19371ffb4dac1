// The corrections of the raw mosaic before the demosaic (neighbour leak and
// green balance, radial shading, colour-grid rescaling, the hot-pixel list)
// against an independent Python model, and their rules on small frames.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "QonBasicLibs/metadata/PixelPointList.h"
#include "imaging/QonFDevelop.h"
#include "imaging/QonFDevelopDefectQON.h"
#include "imaging/QonFDevelopRS.h"
#include "imaging/QonFDevelopST.h"
#include "imaging/QonFDevelopTMC.h"
#include "imaging/tests/QonFDevelopTestSupport.h"
#include "platform/tests/RequiredTool.h"

namespace {

// w x h pixels of three samples handed out a line at a time.
struct Frame {
  int32_t w = 0, h = 0;
  std::vector<uint16_t> s;  // 3 per pixel
  int32_t next = 0;
  // The context is the Frame itself, and next moves on one row per call. After the last row the
  // answer is 0xFFFF, which is -1 as int16_t. A row is w pixels of three 2-byte samples, hence w *
  // 6 bytes.
  static int16_t Read(void* context, void* line) {
    auto* f = static_cast<Frame*>(context);
    if (f->next >= f->h) return int16_t(0xFFFF);
    std::memcpy(line, f->s.data() + size_t(f->next) * f->w * 3, size_t(f->w) * 6);
    ++f->next;
    return 0;
  }
  // Samples are interleaved by pixel: in a frame 16 wide, (5, 4) channel 1 is word (4 * 16 + 5) *
  // 3 + 1 = 208.
  uint16_t& At(int32_t x, int32_t y, int32_t c) { return s[(size_t(y) * w + x) * 3 + c]; }
};

// 48 bits are three samples of 16. The image is as large as the run and the origin is left as Init
// sets it; tests of a run inside a larger image change x, y and the image size afterwards.
FilterRunDescription RunOf(int32_t w, int32_t h, int32_t bits = 48) {
  FilterRunDescription d;
  d.Init();
  d.width = w, d.height = h, d.bitsPerPixel = bits, d.imageWidth = w, d.imageHeight = h;
  return d;
}

// The whole frame through the stage; *status that of Execute or the first
// failing line.
std::vector<uint16_t> Pull(QonFBase& stage, Frame f, const void* params, int16_t* status,
                           const FilterRunDescription* run = nullptr) {
  // Without a run of its own the caller gets one that covers the frame.
  const FilterRunDescription r = run ? *run : RunOf(f.w, f.h);
  std::vector<uint16_t> out(size_t(f.w) * f.h * 3);
  *status = stage.Init(nullptr);
  // Frame::Read is handed over here, while its context, the frame, comes with each ProcessNextLine
  // call.
  if (*status == 0) *status = stage.Execute(&r, nullptr, Frame::Read, params);
  // The loop stops at the first status other than 0, and the rows not reached stay 0 in the
  // result. The frame came by value, so its next can advance without touching the caller's copy.
  for (int32_t y = 0; y < f.h && *status == 0; ++y) *status = stage.ProcessNextLine(&f, out.data() + size_t(y) * f.w * 3);
  // The run is closed after a failure too, so a test can go on with the same stage object for
  // another Pull.
  stage.EndRun();
  stage.ResetRun();
  return out;
}

// Kinds: 0 random 12-bit samples, each its own; 1 a mosaic (one value in
// all three) of gradients with noise; 2 stripes near white (the 4055
// guard); 3 random full 16-bit words.
Frame Make(int kind, int32_t w, int32_t h, uint32_t seed) {
  // A fixed seed gives the same frame in each run, so a mismatch with the model can be reproduced.
  std::mt19937 rng(seed);
  auto pick = [&](int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(rng); };
  Frame f{w, h, {}};
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      int32_t v[3];
      for (int c = 0; c < 3; ++c) v[c] = pick(0, 4087);
      // One value for the three samples, as in a mosaic: at (2, 1) it is 300 + 82 + 17 = 399, give
      // or take 20, cut to 0 .. 4087.
      if (kind == 1) v[0] = v[1] = v[2] = std::clamp(300 + 41 * x + 17 * y + pick(-20, 20), 0, 4087);
      // Two diagonals of three lie in 4040 .. 4070 and the third in 4000 .. 4080, so neighbouring
      // samples fall on both sides of 4055.
      if (kind == 2) v[0] = v[1] = v[2] = (x + y) % 3 ? 4040 + pick(0, 30) : 4000 + pick(0, 80);
      if (kind == 3)
        for (int c = 0; c < 3; ++c) v[c] = pick(0, 65535);
      for (int c = 0; c < 3; ++c) f.s.push_back(uint16_t(v[c]));
    }
  return f;
}

// Writes the samples as a JSON member of triples, such as "pixels":[[1,2,3],[4,5,6]], without a
// comma before or after it.
std::string Pixels(const Frame& f) {
  std::ostringstream o;
  o << "\"pixels\":[";
  for (size_t i = 0; i < f.s.size(); i += 3) o << (i ? "," : "") << "[" << f.s[i] << "," << f.s[i + 1] << "," << f.s[i + 2] << "]";
  o << "]";
  return o.str();
}

// Collects the cases of one test so that Python starts once for the whole test. Entry i of frames,
// got and what belong together, and got must list its numbers in the order in which the model
// prints them.
struct Batch {
  std::vector<std::string> frames;
  std::vector<std::vector<double>> got;
  std::vector<std::string> what;
  void Add(const std::string& stage, const Frame& f, const std::string& extra, std::vector<double> out,
           const std::string& label) {
    // The extra text goes straight behind the pixels, so it is either empty or starts with its own
    // comma, as the text of Num and Listed does.
    frames.push_back("{\"stage\":\"" + stage + "\",\"w\":" + std::to_string(f.w) + ",\"h\":" + std::to_string(f.h) +
                     "," + Pixels(f) + extra + "}");
    got.push_back(std::move(out));
    what.push_back(label);
  }
  void Add(const std::string& stage, const Frame& f, const std::string& extra, const std::vector<uint16_t>& out,
           const std::string& label) {
    // A double holds each 16-bit sample exactly, so samples and the prescan's doubles can share
    // one comparison.
    Add(stage, f, extra, std::vector<double>(out.begin(), out.end()), label);
  }
};

// Runs corrections_model.py; false when it could not run (no python3 or
// numpy); else every frame's numbers compared (exactly, or within 1e-9 of
// the magnitude for the prescan's doubles).
bool Check(const Batch& b) {
  const std::string dir = developtest::TempDir();
  // Without a directory to work in, the answer is false and the caller skips the test.
  if (dir.empty()) return false;
  std::string all = "{\"frames\":[";
  for (size_t i = 0; i < b.frames.size(); ++i) all += (i ? "," : "") + b.frames[i];
  all += "]}";
  std::ofstream(dir + "/in.json") << all;
  const std::string cmd = developtest::Python() + " '" + std::string(QON_IMAGING_SOURCE_DIR) +
                          "/tests/corrections_model.py' '" + dir + "/in.json' '" + dir + "/out.json' 2>'" + dir +
                          "/err.txt'";
  // A status of 0 is taken as success; otherwise the text in err.txt decides between skipping and
  // failing.
  const bool ok = std::system(cmd.c_str()) == 0;
  std::ifstream e(dir + "/err.txt");
  const std::string err((std::istreambuf_iterator<char>(e)), {});
  std::ifstream f(dir + "/out.json");
  std::string text((std::istreambuf_iterator<char>(f)), {});
  // Both result files have been read by now, so the directory can go before the first of the later
  // returns.
  std::filesystem::remove_all(dir);
  if (!ok) {
    // A missing interpreter or module means the comparison could not run. Another error is a
    // failure of the model: it is recorded and true is returned, so that the caller does not hide
    // it behind a skip.
    if (err.find("No module named") != std::string::npos || err.find("not found") != std::string::npos) return false;
    ADD_FAILURE() << "model failed: " << err;
    return true;
  }
  // With brackets and commas turned into blanks, the nested arrays become one flat run of numbers
  // that a stream can read.
  for (char& c : text)
    if (c == '[' || c == ']' || c == ',') c = ' ';
  std::istringstream in(text);
  std::vector<double> model;
  for (double v; in >> v;) model.push_back(v);
  // Runs through the model's numbers across the frames without being set back, so each frame
  // starts where the one before it ended.
  size_t at = 0;
  for (size_t i = 0; i < b.got.size(); ++i) {
    int bad = 0;
    for (size_t k = 0; k < b.got[i].size(); ++k, ++at) {
      // Once the numbers have run out the later frames cannot be lined up either, so the
      // comparison ends here.
      if (at >= model.size()) {
        ADD_FAILURE() << b.what[i] << ": the model gave too few numbers";
        return true;
      }
      const double m = model[at], g = b.got[i][k];
      // For samples this is an exact test: at 65535 the tolerance is about 0.00007, far less than
      // one step. The count rises on a mismatch alone, so a frame reports at most five.
      if (std::abs(m - g) > 1e-9 * std::max(1.0, std::abs(m)) && bad++ < 5)
        ADD_FAILURE() << b.what[i] << " at " << k << " (pixel " << k / 3 << "): " << g << " vs model " << m;
    }
  }
  // Numbers left over would mean that model and test disagree about the size of a result.
  EXPECT_EQ(at, model.size());
  return true;
}

// Seventeen significant digits bring a double back unchanged from its text, so the model computes
// with the same value as the stage.
std::string Num(const char* name, double v) {
  std::ostringstream o;
  o.precision(17);
  o << ",\"" << name << "\":" << v;
  return o.str();
}

// Single pixels, single rows and single columns are included because there a neighbour is missing
// on one or both sides. Even and odd widths end on different sites of the mosaic.
const int32_t kSizes[][2] = {{9, 7}, {16, 5}, {1, 1}, {1, 4}, {5, 1}, {2, 2}, {3, 6}};

// ---- neighbour leak and green balance ----

TEST(QonFDevelopTMC, EqualsTheModelInEveryMode) {
  Batch batch;
  uint32_t seed = 1;
  struct P {
    int32_t k, a, b;
  };
  // Five modes, three parameter sets, four kinds and seven sizes make 420 frames for one start of
  // Python.
  for (int32_t mode = 0; mode <= 4; ++mode)
    for (const P p : {P{37, 300, 700}, P{255, 4096, -2000}, P{1000, -900, 25000}})
      for (int kind = 0; kind < 4; ++kind)
        for (const auto& s : kSizes) {
          // The seed rises with each frame, so no two cases share their noise.
          const Frame f = Make(kind, s[0], s[1], seed++);
          TMCParam prm;
          prm.mode = mode, prm.coefficient = p.k, prm.a = p.a, prm.b = p.b;
          QonFDevelopTMC stage;
          int16_t st = 0;
          const auto out = Pull(stage, f, &prm, &st);
          ASSERT_EQ(st, 0);
          batch.Add("tmc", f, Num("mode", mode) + Num("k", p.k) + Num("a", p.a) + Num("b", p.b), out,
                    "mode " + std::to_string(mode) + " kind " + std::to_string(kind) + " " + std::to_string(s[0]) +
                        "x" + std::to_string(s[1]));
        }
  if (!Check(batch)) QON_SKIP_WITHOUT_TOOL("python3 with numpy", "python3-numpy");
}

TEST(QonFDevelopTMC, RulesOfTheModes) {
  const Frame f = Make(0, 10, 6, 77);
  for (int32_t mode = 0; mode <= 4; ++mode) {
    SCOPED_TRACE(mode);
    TMCParam prm;
    prm.mode = mode;
    // With a coefficient of 0 no leak is taken off, which leaves bare the way each mode fills the
    // three samples.
    prm.coefficient = 0;
    QonFDevelopTMC stage;
    int16_t st = 0;
    const auto out = Pull(stage, f, &prm, &st);
    ASSERT_EQ(st, 0);
    for (int32_t y = 0; y < 6; ++y)
      for (int32_t x = 0; x < 10; ++x) {
        const size_t i = (size_t(y) * 10 + x) * 3;
        // Mode 2 has no left neighbour in column 0, and mode 3 no right one in the last column, 9.
        // There the three samples pass as they are; elsewhere the first one is written to all
        // three.
        const bool copied = (mode == 2 && x == 0) || (mode == 3 && x == 9);
        // Sites 0 and 3 are blue and red. The green sites are left out in mode 4, where the
        // balance may move them even with k = 0.
        const int32_t site = BayerSite(x, y);
        // k = 0 gives back the first sample; red and blue never change in
        // mode 4 (whatever its weights).
        if (mode < 4 || site == 0 || site == 3) {
          for (int c = 0; c < 3; ++c) EXPECT_EQ(out[i + c], copied ? f.s[i + c] : f.s[i]) << x << "," << y;
        }
      }
  }
  // Mode 5 (or below 0) answers 0xFFFF.
  for (const int32_t mode : {5, -1}) {
    TMCParam prm;
    prm.mode = mode;
    prm.coefficient = 10;
    QonFDevelopTMC stage;
    int16_t st = 0;
    Pull(stage, f, &prm, &st);
    // The status is signed and 0xFFFF comes back as -1, so it is cast before it is compared.
    EXPECT_EQ(uint16_t(st), 0xFFFF) << mode;
  }
  QonFDevelopTMC stage;
  FilterInfo info;
  EXPECT_EQ(stage.Init(&info), 0);
  EXPECT_EQ(info.prescan, 1u);
  EXPECT_EQ(info.paramSize, 272u);
  TMCParam block;
  // Values other than the defaults are put in first, so the checks below show that SetDefaultParam
  // really writes both fields.
  block.mode = 9, block.coefficient = 9;
  EXPECT_EQ(stage.SetDefaultParam(&block), 0);
  EXPECT_EQ(block.mode, 3);
  EXPECT_EQ(block.coefficient, 0);
  FilterRunDescription run = RunOf(4, 4, 64);
  // A run of 64 bits per pixel, that is four samples, is refused before a line is read.
  EXPECT_EQ(stage.Execute(&run, nullptr, Frame::Read, nullptr), -30001);
  run = RunOf(4, 4);
  run.reservedFlag = 1;
  // 35530 does not fit a signed 16-bit status; it is stored as 35530 - 65536 = -30006.
  EXPECT_EQ(uint16_t(stage.Execute(&run, nullptr, Frame::Read, nullptr)), 35530);
}

// ---- radial shading ----

TEST(QonFDevelopST, EqualsTheModel) {
  Batch batch;
  std::mt19937 rng(5);
  auto real = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
  uint32_t seed = 50;
  // A count of 1 gives no curve, 2 is the shortest one, and 64 and 70 are long ones.
  for (const int32_t count : {2, 3, 5, 64, 70, 1})
    for (const bool centred : {true, false})
      for (const auto& s : {std::array<int32_t, 2>{13, 9}, std::array<int32_t, 2>{6, 1}, std::array<int32_t, 2>{1, 5}}) {
        STParam p;
        // The centre may fall outside the frame. When it is not set here, the default takes the
        // centre of the image, as CurvesCentreAndClamps checks.
        if (!centred) p.centreX = real(-5, 20), p.centreY = real(-5, 12);
        std::ostringstream pts;
        pts.precision(17);
        pts << ",\"counts\":[";
        for (int c = 0; c < 3; ++c) {
          // Green gets two points at most, so the channels have curves of different lengths in one
          // frame.
          p.count[c] = c == 1 ? std::min(count, 2) : count;
          pts << (c ? "," : "") << p.count[c];
        }
        pts << "],\"points\":[";
        for (int c = 0; c < 3; ++c) {
          pts << (c ? "," : "") << "[";
          // The whole array is filled and sent, also past the count, so the model sees the same
          // block as the stage. The positions are drawn independently and need not ascend.
          for (int i = 0; i < STParam::kMaxPoints; ++i) {
            // Gains from below 0 to far above 1 (the products clamp).
            p.points[c][i] = QonZVector2(real(0, 1.4), real(-0.3, 25.0));
            pts << (i ? "," : "") << "[" << p.points[c][i].x << "," << p.points[c][i].y << "]";
          }
          pts << "]";
        }
        pts << "]";
        Frame f = Make(3, s[0], s[1], seed++);
        FilterRunDescription run = RunOf(s[0], s[1]);
        // The run starts at (3, 2) inside a larger image. Radii must therefore come from the
        // position in the image: column 0 of the run is column 3 there.
        run.x = 3, run.y = 2, run.imageWidth = s[0] + 8, run.imageHeight = s[1] + 5;
        QonFDevelopST stage;
        int16_t st = 0;
        const auto out = Pull(stage, f, &p, &st, &run);
        ASSERT_EQ(st, 0);
        batch.Add("st", f,
                  pts.str() + Num("cx", p.centreX) + Num("cy", p.centreY) + Num("ox", 3) + Num("oy", 2) +
                      Num("fullW", run.imageWidth) + Num("fullH", run.imageHeight),
                  out, "count " + std::to_string(count));
      }
  // The prescan on frames with empty and zero bins.
  for (const auto& s : kSizes) {
    // The seed's parity picks the kind: full 16-bit noise for odd seeds, the gradient mosaic for
    // even ones.
    const Frame f = Make(seed % 2 ? 3 : 1, s[0] * 3, s[1] * 2, seed);
    ++seed;
    QonFDevelopST stage;
    STParam block;
    // PreScan reads through the context and moves next, so it gets a copy that can change.
    Frame feed = f;
    const FilterRunDescription run = RunOf(f.w, f.h);
    ASSERT_EQ(stage.PreScan(&run, Frame::Read, &feed, &block, 0), 0);
    // The three counts come first, then the x and y of each point, channel by channel; the model
    // has to print them in this order.
    std::vector<double> got = {double(block.count[0]), double(block.count[1]), double(block.count[2])};
    for (int c = 0; c < 3; ++c)
      for (int b = 0; b < block.count[c]; ++b) got.push_back(block.points[c][b].x), got.push_back(block.points[c][b].y);
    batch.Add("st_prescan", f, "", got, "prescan " + std::to_string(f.w) + "x" + std::to_string(f.h));
  }
  if (!Check(batch)) QON_SKIP_WITHOUT_TOOL("python3 with numpy", "python3-numpy");
}

TEST(QonFDevelopST, CurvesCentreAndClamps) {
  QonFDevelopST stage;
  FilterInfo info;
  EXPECT_EQ(stage.Init(&info), 0);
  EXPECT_EQ(info.paramSize, 3360u);
  STParam p;
  p.count[2] = 2;
  p.points[2][0] = QonZVector2(0.0, 1.0);
  p.points[2][1] = QonZVector2(1.0, 3.0);
  FilterRunDescription run = RunOf(40, 30);
  Frame f = Make(1, 40, 30, 3);
  // Execute alone sets up the centre and the curves that the getters below read, so no line has to
  // be pulled.
  ASSERT_EQ(stage.Execute(&run, nullptr, Frame::Read, &p), 0);
  // A centre at -100000 is the image's; a two-point curve is linear in r².
  EXPECT_EQ(stage.GetCentreX(), 20.0);
  EXPECT_EQ(stage.GetCentreY(), 15.0);
  // The squared half diagonal, 400 + 225 = 625, is where the curve reaches position 1.
  const double r2 = 20.0 * 20 + 15.0 * 15;
  // From 1.0 to 3.0 the gain is 1 + 2 * 0.5 = 2.0 at half the squared radius and 1.5 at a quarter.
  // Beyond the last point it stays at 3.0.
  EXPECT_DOUBLE_EQ(stage.Gain(2, r2 / 2), 2.0);
  EXPECT_DOUBLE_EQ(stage.Gain(2, r2 / 4), 1.5);
  EXPECT_DOUBLE_EQ(stage.Gain(2, 2 * r2), 3.0);
  // Fewer than two points: unchanged samples.
  int16_t st = 0;
  STParam none;
  none.count[0] = 1;
  const auto same = Pull(stage, f, &none, &st);
  ASSERT_EQ(st, 0);
  EXPECT_EQ(same, f.s);
  // A product beyond 65535 clamps, a negative gain gives 0.
  STParam big;
  big.count[0] = big.count[1] = 2;
  big.points[0][0] = QonZVector2(0, 100), big.points[0][1] = QonZVector2(1, 100);
  big.points[1][0] = QonZVector2(0, -2), big.points[1][1] = QonZVector2(1, -2);
  const auto clamped = Pull(stage, f, &big, &st);
  ASSERT_EQ(st, 0);
  for (size_t i = 0; i < clamped.size(); i += 3) {
    // The expected product is formed in 64 bits and then cut: 600 gives 60000, while 700 would
    // give 70000 and ends at 65535.
    EXPECT_EQ(clamped[i], std::min<int64_t>(65535, int64_t(f.s[i]) * 100));
    EXPECT_EQ(clamped[i + 1], 0);
    // Channel 2 has no curve in this block, so its samples must pass while the other two change.
    EXPECT_EQ(clamped[i + 2], f.s[i + 2]);
  }
}

TEST(QonFDevelopST, PrescanRecoversAVignettedFlatField) {
  const int32_t w = 240, h = 160;
  Frame f{w, h, {}};
  // Half the diagonal, sqrt(120² + 80²) or about 144.2, is the unit of the radii below.
  const double cx = w / 2, cy = h / 2, r = std::sqrt(cx * cx + cy * cy);
  // Brightness falls with the square of the radius to 0.65 at the corner, so 3000 becomes 1950
  // there.
  auto fall = [](double rn) { return 1.0 - 0.35 * rn * rn; };
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const double rn = std::hypot(x - cx, y - cy) / r;
      const uint16_t v = uint16_t(std::lround(3000 * fall(rn)));
      for (int c = 0; c < 3; ++c) f.s.push_back(v);
    }
  QonFDevelopST stage;
  STParam block;
  const FilterRunDescription run = RunOf(w, h);
  Frame feed = f;
  ASSERT_EQ(stage.PreScan(&run, Frame::Read, &feed, &block, 0), 0);
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(block.count[c], 32);
    for (int b = 1; b < block.count[c]; ++b) {
      // The right gain is the brightness in the centre over that at the point's radius; at 0.5 it
      // is 1 / 0.9125, about 1.096.
      const double truth = fall(0) / fall(block.points[c][b].x);
      EXPECT_NEAR(block.points[c][b].y, truth, 0.01 * truth) << c << " bin " << b;
    }
  }
  // Corrected with its own curves, the field is flat within 1.5 % (the
  // corners lie beyond the last bin's mean radius and take its gain).
  int16_t st = 0;
  const auto out = Pull(stage, f, &block, &st);
  ASSERT_EQ(st, 0);
  for (size_t i = 0; i < out.size(); i += 3) {
    // Turns the index of a sample back into column and row: with w = 240, pixel 245 is (5, 1).
    const int32_t x = int32_t(i / 3 % w), y = int32_t(i / 3 / w);
    // Each position is judged by the channel its mosaic site carries, since the other two samples
    // take the gains of their own curves.
    const int32_t ch = BayerSiteChannel(BayerSite(x, y));
    ASSERT_NEAR(out[i + ch], 3000, 45) << x << "," << y;
  }
}

// ---- colour-grid rescaling ----

TEST(QonFDevelopRS, EqualsTheModel) {
  Batch batch;
  uint32_t seed = 90;
  struct F {
    double red, blue;
  };
  const int32_t sizes[][2] = {{30, 20}, {7, 9}, {2, 3}, {1, 1}, {1, 6}, {41, 12}};
  for (const F fac : {F{1.0008, 0.9993}, F{1.002, 1.0}, F{0.998, 1.0015}, F{1.0, 1.0}, F{1.3, 0.85}})
    for (const auto& s : sizes)
      for (int kind : {0, 1, 3}) {
        const Frame f = Make(kind, s[0], s[1], seed++);
        // 34 doubles are the 272 bytes that Init reports as paramSize. The first two are the red
        // and the blue factor, and the rest stay 0.
        double block[34] = {fac.red, fac.blue};
        QonFDevelopRS stage;
        int16_t st = 0;
        const auto out = Pull(stage, f, block, &st);
        if (st == int16_t(0xFFFF)) continue;  // a shift beyond the window (large factors on tall frames)
        ASSERT_EQ(st, 0);
        for (size_t i = 0; i < out.size(); i += 3) {
          const int32_t x = int32_t(i / 3 % s[0]), y = int32_t(i / 3 / s[0]);
          // Green is the grid to which the others are fitted, so its pixels must come through with
          // all six bytes unchanged, whatever the factors.
          if (BayerSiteChannel(BayerSite(x, y)) == 1) {
            ASSERT_EQ(std::memcmp(&out[i], &f.s[i], 6), 0) << "green";
          }
        }
        batch.Add("rs", f, Num("red", fac.red) + Num("blue", fac.blue), out,
                  std::to_string(fac.red) + " " + std::to_string(s[0]) + "x" + std::to_string(s[1]));
      }
  // The prescan on rows whose red grid is shrunk (a frame of a few rows).
  for (const int32_t w : {60, 24, 25, 26}) {
    const Frame f = Make(1, w, 5, seed++);
    QonFDevelopRS stage;
    double block[34] = {};
    Frame feed = f;
    const FilterRunDescription run = RunOf(w, 5);
    ASSERT_EQ(stage.PreScan(&run, Frame::Read, &feed, block, 0), 0);
    batch.Add("rs_prescan", f, "", std::vector<double>{block[0], block[1]}, "prescan " + std::to_string(w));
  }
  if (!Check(batch)) QON_SKIP_WITHOUT_TOOL("python3 with numpy", "python3-numpy");
}

TEST(QonFDevelopRS, ScaleCopiesAndWindow) {
  // Within a quarter width the scale is 1/s; at the edges 0.7/s + 0.3.
  const double s = 1.0015;
  // The distances are counted from the centre of a width of 100, so 25 is the last one inside the
  // quarter width.
  for (const double d : {0.0, 10.0, -25.0, 25.0})
    EXPECT_DOUBLE_EQ(QonFDevelopRS::TaperedScale(1 / s, d, 100), 1 / s) << d;
  // At the edge 0.7 / 1.0015 + 0.3 is about 0.99895, against 0.99850 in the middle: the correction
  // weakens towards the edge, and to the same degree on both sides.
  EXPECT_NEAR(QonFDevelopRS::TaperedScale(1 / s, 50.0, 100), 0.7 / s + 0.3, 1e-15);
  EXPECT_NEAR(QonFDevelopRS::TaperedScale(1 / s, -50.0, 100), 0.7 / s + 0.3, 1e-15);
  // Factors of exactly 1.0 only copy.
  const Frame f = Make(0, 20, 10, 4);
  QonFDevelopRS stage;
  int16_t st = 0;
  // Without a parameter block the stage behaves as with two factors of 1.0 and hands the samples
  // through.
  EXPECT_EQ(Pull(stage, f, nullptr, &st), f.s);
  EXPECT_EQ(st, 0);
  // A shift beyond the nine-line window answers 0xFFFF.
  double block[34] = {0.9, 1.0};
  // The shift grows with the distance from the centre, so the frame is 100 rows high; the status
  // of the first failing call is what Pull returns.
  Pull(stage, Make(1, 8, 100, 5), block, &st);
  EXPECT_EQ(uint16_t(st), 0xFFFF);
  FilterInfo info;
  EXPECT_EQ(stage.Init(&info), 0);
  EXPECT_EQ(info.prescan, 1u);
  EXPECT_EQ(info.paramSize, 272u);
}

// A frame of smooth detail whose red sites are sampled at positions scaled
// by m about the centre (so that a factor of m undoes it).
Frame ShiftedRed(int32_t w, int32_t h, double m) {
  Frame f{w, h, {}};
  auto scene = [](double x, double y) {
    // Slow waves between 600 and 3400 give slopes from which a shift of a fraction of a pixel can
    // be measured, and they stay clear of clipping.
    return 2000 + 900 * std::sin(0.09 * x + 0.05 * y) + 500 * std::sin(0.031 * x - 0.3 * y);
  };
  const double c = 0.5 * w;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const bool red = BayerSite(x, y) == 3;
      // Only columns are scaled, not rows. With w = 400 and m = 1.0012, the red site in column 0
      // shows the scene at 200 - 200 * 1.0012 = -0.24.
      const uint16_t v = uint16_t(std::lround(scene(red ? c + (x - c) * m : x, y)));
      for (int k = 0; k < 3; ++k) f.s.push_back(v);
    }
  return f;
}

TEST(QonFDevelopRS, PrescanFindsAShiftedRedGrid) {
  struct Case {
    int32_t w;
    double m, red;
  };
  // The expected factor carries half the excess of m over 1, so 1.0012 gives 1.0006. On the frame
  // 24 wide it stays at 1.0 in spite of the shift.
  for (const Case c : {Case{400, 1.0012, 1.0006}, Case{400, 1.0, 1.0}, Case{24, 1.0012, 1.0}}) {
    SCOPED_TRACE(c.w);
    const Frame f = ShiftedRed(c.w, 8, c.m);
    QonFDevelopRS stage;
    double block[34] = {};
    Frame feed = f;
    const FilterRunDescription run = RunOf(c.w, 8);
    ASSERT_EQ(stage.PreScan(&run, Frame::Read, &feed, block, 0), 0);
    EXPECT_NEAR(block[0], c.red, 0.0001);
    // Blue sites were sampled in place, so their factor has to stay at 1.
    EXPECT_NEAR(block[1], 1.0, 0.0001);
  }
  // Through the pipeline, the factors land in the record.
  const Frame f = ShiftedRed(400, 8, 1.0012);
  QonFDevelop d;
  QonFDevelopParam p;
  QonBRawRunGeometry g;
  g.width = g.fullWidth = 400;
  g.height = g.fullHeight = 8;
  // The pipeline's source returns int32_t where a stage's reader returns int16_t, so Frame::Read
  // cannot be passed as it is. Here the end of the frame is the positive number 65535.
  struct Feed {
    const Frame* f;
    int32_t next = 0;
    static int32_t Read(void* c, void* line) {
      auto* s = static_cast<Feed*>(c);
      if (s->next >= s->f->h) return 0xFFFF;
      std::memcpy(line, s->f->s.data() + size_t(s->next++) * s->f->w * 3, size_t(s->f->w) * 6);
      return 0;
    }
  } feed{&f};
  ASSERT_EQ(d.Prescan(&g, Feed::Read, &feed, &p, 0), 0);
  // The pipeline stores the prescan's two factors as rsScale, red first.
  EXPECT_NEAR(p.rsScale[0], 1.0006, 0.0001);
  EXPECT_NEAR(p.rsScale[1], 1.0, 0.0001);
}

// ---- the hot-pixel list ----

PixelPointList List(const std::vector<std::pair<int32_t, int32_t>>& points, int32_t largestX = 200,
                    int32_t largestY = 200) {
  PixelPointList l;
  // One place more than there are points, so an empty list still asks for a capacity of 1.
  EXPECT_EQ(l.Init(largestX, largestY, int32_t(points.size()) + 1), 0);
  for (const auto& p : points) EXPECT_EQ(l.AddPoint(p.first, p.second), 0);
  // Sorting comes after the last AddPoint, so callers may pass the points in any order.
  EXPECT_EQ(l.SortAndIndex(), 0);
  return l;
}

// Gives the model the same positions as the stage, as pairs of column and row in the order in
// which they were drawn.
std::string Listed(const std::vector<std::pair<int32_t, int32_t>>& points) {
  std::string s = ",\"listed\":[";
  for (size_t i = 0; i < points.size(); ++i)
    s += (i ? ",[" : "[") + std::to_string(points[i].first) + "," + std::to_string(points[i].second) + "]";
  return s + "]";
}

TEST(QonFDevelopDefectQON, EqualsTheModel) {
  Batch batch;
  uint32_t seed = 200;
  std::mt19937 rng(8);
  const int32_t sizes[][2] = {{16, 12}, {9, 7}, {1, 1}, {1, 6}, {5, 1}, {3, 3}};
  for (const auto& s : sizes)
    for (const int32_t density : {12, 3, 1})
      for (const bool offset : {false, true}) {
        const Frame f = Make(seed % 2 ? 0 : 1, s[0], s[1], seed);
        ++seed;
        const int32_t ox = offset ? 5 : 0, oy = offset ? 3 : 0;
        std::vector<std::pair<int32_t, int32_t>> pts;
        // The area drawn from is 8 columns and 4 rows larger than the run. With the offset of (5,
        // 3) it still covers the whole run and leaves points on each side of it.
        for (int32_t y = 0; y < s[1] + 4; ++y)
          for (int32_t x = 0; x < s[0] + 8; ++x)
            if (int32_t(rng() % uint32_t(density)) == 0) pts.push_back({x, y});
        const PixelPointList list = List(pts);
        FilterRunDescription run = RunOf(s[0], s[1]);
        // Listed positions count in the image: with x = 5, a point in column 5 belongs to column 0
        // of the run.
        run.x = ox, run.y = oy;
        QonFDevelopDefectQON stage;
        int16_t st = 0;
        const auto out = Pull(stage, f, &list, &st, &run);
        ASSERT_EQ(st, 0);
        batch.Add("defect_qon", f, Listed(pts) + Num("ox", ox) + Num("oy", oy), out,
                  std::to_string(s[0]) + "x" + std::to_string(s[1]) + " one in " + std::to_string(density));
      }
  if (!Check(batch)) QON_SKIP_WITHOUT_TOOL("python3 with numpy", "python3-numpy");
}

TEST(QonFDevelopDefectQON, RulesOfTheList) {
  // A flat field with listed pixels: a lone one, two two columns apart on
  // one row with their column neighbours listed too, one outside the run.
  Frame f{16, 10, std::vector<uint16_t>(16 * 10 * 3, 900)};
  // A bright pixel whose same-colour neighbours are at 900 and not listed, so the repair has to
  // bring back exactly 900.
  f.At(5, 4, 0) = f.At(5, 4, 1) = f.At(5, 4, 2) = 4000;
  // Left of (8, 6) the next unlisted same-colour site is (4, 6) of level 500.
  for (int c = 0; c < 3; ++c) f.At(4, 6, c) = 500, f.At(12, 6, c) = 1300;
  for (const int32_t x : {6, 8, 10}) f.At(x, 6, 0) = f.At(x, 6, 1) = f.At(x, 6, 2) = 3000;
  // Column 40 lies beyond the 16 columns of the run; the other points lie inside it.
  std::vector<std::pair<int32_t, int32_t>> pts = {{5, 4}, {6, 6}, {8, 6}, {10, 6}, {40, 2}};
  // Around (8, 6) also the rows two above and below are listed.
  for (const int32_t x : {6, 8, 10}) pts.push_back({x, 4}), pts.push_back({x, 8});
  const PixelPointList list = List(pts);
  QonFDevelopDefectQON stage;
  int16_t st = 0;
  const auto out = Pull(stage, f, &list, &st);
  ASSERT_EQ(st, 0);
  auto at = [&](int32_t x, int32_t y) { return out[(size_t(y) * 16 + x) * 3]; };
  EXPECT_EQ(at(5, 4), 900);  // flat value
  // (8, 6): its nine sites are all listed; the row beyond (6, 6) and
  // (10, 6) gives (4, 6) and (12, 6).
  EXPECT_EQ(at(8, 6), (500 + 1300) / 2);
  EXPECT_EQ(at(4, 6), 500);  // unlisted pixels pass
  // Nothing without a list; a listed position outside the run is ignored.
  const FilterRunDescription small = RunOf(4, 4);
  // A missing list is refused by Execute itself, before a line is asked for.
  EXPECT_EQ(uint16_t(stage.Execute(&small, nullptr, Frame::Read, nullptr)), 0xFFFF);
  Frame g = Make(0, 12, 6, 1);
  // Column 12 and row 6 are the first ones outside a frame of 12 x 6, so this checks the exact
  // bounds of the run.
  const PixelPointList outside = List({{12, 2}, {3, 6}, {-0, 7}});
  const auto same = Pull(stage, g, &outside, &st);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(same, g.s);
}

}  // namespace
