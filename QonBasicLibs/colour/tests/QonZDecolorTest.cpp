// The colour reduction: tables and parameters, the histogram and its
// quotas, palette building, the nearest and diffusing mappings, statuses.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "QonBasicLibs/colour/QonZDecolor.h"

namespace {

// The picture the plain callbacks read: 8-bit colours and weights.
struct Pixel {
  int32_t r, g, b, weight;
};
struct Picture {
  int32_t width = 0, height = 0;
  std::vector<Pixel> pixels;
  std::vector<int32_t> stored;  // indices stored by Decolor, -1 where none
  int32_t failFetchAt = -1;  // pixel number whose fetch fails
  int32_t failStoreAt = -1;
};
Picture g_pic;

int32_t Fetch(int32_t x, int32_t y, int32_t* r, int32_t* g, int32_t* b) {
  const int32_t i = y * g_pic.width + x;
  if (i == g_pic.failFetchAt) return -1;
  const Pixel& p = g_pic.pixels[i];
  *r = p.r;
  *g = p.g;
  *b = p.b;
  return p.weight;
}

int32_t Store(int32_t x, int32_t y, int32_t index) {
  const int32_t i = y * g_pic.width + x;
  if (i == g_pic.failStoreAt) return 1;
  g_pic.stored[i] = index;
  return 0;
}

void SetPicture(int32_t w, int32_t h, std::vector<Pixel> pixels) {
  g_pic = Picture{};
  g_pic.width = w;
  g_pic.height = h;
  g_pic.pixels = std::move(pixels);
  g_pic.stored.assign(static_cast<size_t>(w * h), -1);
}

std::vector<Pixel> Uniform(int32_t n, Pixel p) { return std::vector<Pixel>(static_cast<size_t>(n), p); }

// Random 8-bit colours from a fixed seed.
std::vector<Pixel> Noise(int32_t n, uint32_t seed) {
  std::vector<Pixel> v;
  for (int32_t i = 0; i < n; ++i) {
    seed = seed * 1103515245u + 12345u;
    v.push_back({static_cast<int32_t>(seed >> 24), static_cast<int32_t>((seed >> 16) & 255),
                 static_cast<int32_t>((seed >> 8) & 255), 7});
  }
  return v;
}

// The whole road over the picture: PreScan, ScanHist, Scan, Decolor.
void Reduce(QonZDecolor* d) {
  d->SetFunc2(Fetch, Store, nullptr);
  ASSERT_EQ(d->PreScan(), 0);
  ASSERT_EQ(d->ScanHist(g_pic.width, g_pic.height), 0);
  ASSERT_EQ(d->Scan(g_pic.width, g_pic.height), 0);
  ASSERT_EQ(d->Decolor(g_pic.width, g_pic.height), 0);
}

int CountState(const QonZDecolor& d, int state) {
  int n = 0;
  for (const QonZDecolorNode& e : d.nodes) n += e.state == state;
  return n;
}

uint16_t U(int16_t s) { return static_cast<uint16_t>(s); }

}  // namespace

TEST(QonZDecolor, MinNodeDistance) {
  QonZDecolor d;
  // Chain 0 -> 2 -> 1 -> 3; node 4 is not in it.
  d.nodes = {{3, 10, 10, 10, 0, 2}, {0, 12, 13, 10, 0, 3}, {0, 100, 0, 0, 0, 1}, {0, 11, 11, 11, 0, -1},
             {3, 10, 10, 11, 0, -1}};
  EXPECT_EQ(d.GetMinNodeDistance({0}), 3);   // (0, 3): 1 + 1 + 1
  d.nodes[0].state = 0;
  d.nodes[1].state = 3;
  EXPECT_EQ(d.GetMinNodeDistance({0}), 4);   // (1, 3): 1 + 2 + 1, below (0, 1) at 2 + 3 + 0 = 5
  d.nodes[3].first = 90;  // now (0, 1) is the nearest pair with node 1
  EXPECT_EQ(d.GetMinNodeDistance({0}), 5);
  d.nodes[3].first = 11;
  d.nodes[1].state = 0;
  EXPECT_EQ(d.GetMinNodeDistance({0}), QonZDecolor::kNoDistance);  // no node in state 3
  EXPECT_EQ(d.GetMinNodeDistance({-1}), QonZDecolor::kNoDistance);
  // Indices past the array end the chain; a loop is walked a bounded number of steps.
  d.nodes[3].state = 3;
  d.nodes[3].next = 99;
  EXPECT_EQ(d.GetMinNodeDistance({0}), 3);
  d.nodes[3].next = 0;
  EXPECT_EQ(d.GetMinNodeDistance({0}), 0);  // node 0 met again through the loop
}

TEST(QonZDecolor, ParametersAreClamped) {
  struct Case {
    int32_t in[4];
    int32_t strength, tolerance, mode, kernel;
  } cases[] = {
      {{150, -3, 7, 5}, 100, 0, 0, 2},
      {{-1, 51, -1, -1}, 0, 50, 0, 2},
      {{40, 20, 3, 0}, 40, 20, 3, 0},
      {{100, 50, 1, 1}, 100, 50, 1, 1},
  };
  for (const Case& c : cases) {
    QonZDecolor d;
    EXPECT_EQ(d.SetParam(c.in[0], c.in[1], c.in[2], c.in[3]), 0);
    EXPECT_EQ(d.strength, c.strength);
    EXPECT_EQ(d.tolerance, c.tolerance);
    EXPECT_EQ(d.quantiseMode, c.mode);
    EXPECT_EQ(d.kernel, c.kernel);
  }
  QonZDecolor d;  // the defaults
  EXPECT_EQ(d.strength, 90);
  EXPECT_EQ(d.tolerance, 0);
  EXPECT_EQ(d.kernel, 2);
  EXPECT_EQ(d.transparentIndex, -1);
  EXPECT_EQ(CountState(d, 0), 256);
}

TEST(QonZDecolor, GammaTables) {
  QonZDecolor d;
  EXPECT_EQ(d.SetGamma(1.5, 1.0, 2.2, 100, 9000, 1000), 0);
  EXPECT_EQ(d.precision[0], 256);
  EXPECT_EQ(d.precision[1], 4096);
  EXPECT_EQ(d.precision[2], 1000);
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(d.forward[c][0], 0);
    EXPECT_EQ(d.forward[c][255], d.precision[c] - 1);
    EXPECT_EQ(d.inverse[c][d.precision[c] - 1], 255);
    for (int i = 1; i < 256; ++i) {
      EXPECT_GE(d.forward[c][i], i);  // never below the 8-bit value
      EXPECT_GE(d.forward[c][i], d.forward[c][i - 1]);
    }
  }
  // Gamma 1 over 4096 levels is a plain scale by 4095 / 255.
  EXPECT_EQ(d.forward[1][128], static_cast<int32_t>(128 * 4095 / 255.0 + 0.5));
  // At the default 4096 levels every 8-bit value comes back from gamma space.
  QonZDecolor def;
  for (int c = 0; c < 3; ++c) {
    for (int i = 0; i < 256; ++i) EXPECT_EQ(def.inverse[c][def.forward[c][i]], i) << c << " " << i;
  }
  // Gammas that make no curve still give tables inside the levels.
  QonZDecolor odd;
  odd.SetGamma(-2.0, 0.0, NAN, 4096, 4096, 4096);
  for (int c = 0; c < 3; ++c) {
    for (int i = 0; i < 256; ++i) {
      EXPECT_LE(odd.forward[c][i], 4095);
      EXPECT_GE(odd.forward[c][i], i);
    }
    for (int j = 0; j < 4096; ++j) EXPECT_LE(odd.inverse[c][j], 255);
  }
}

TEST(QonZDecolor, UniformImageBuildsOneColour) {
  SetPicture(10, 7, Uniform(70, {200, 100, 50, 7}));
  QonZDecolor d;
  Reduce(&d);
  EXPECT_EQ(CountState(d, 3), 1);
  const QonZDecolorNode& e = d.nodes[0];
  EXPECT_EQ(e.state, 3);
  EXPECT_EQ(e.count, 490);
  const int32_t cell = d.CellOf(d.forward[0][200], d.forward[1][100], d.forward[2][50]);
  EXPECT_EQ(d.cells[cell].quota, 256);
  EXPECT_EQ(d.freeSlots, 256);
  for (int32_t i : g_pic.stored) EXPECT_EQ(i, 0);
  QonZPixel32 pal[256];
  EXPECT_EQ(d.GetPalette(pal), 256);
  EXPECT_EQ(pal[0].red, 200);
  EXPECT_EQ(pal[0].green, 100);
  EXPECT_EQ(pal[0].blue, 50);
  EXPECT_EQ(pal[1].red + pal[1].green + pal[1].blue + pal[1].fourth, 0);  // free entries are black
}

TEST(QonZDecolor, CellWeightsAreCompressed) {
  // One pixel of weight 1000 counts 125 (1000^0.7 = 125.89); weights that
  // pass 32 bits in one cell keep their sum.
  struct Case {
    int32_t weight;
    int pixels;
    uint64_t raw;
  } cases[] = {{1000, 1, 1000}, {0x7FFFFFFE, 4, 4ull * 0x7FFFFFFE}};
  for (const Case& c : cases) {
    SetPicture(c.pixels, 1, Uniform(c.pixels, {10, 20, 30, c.weight}));
    QonZDecolor d;
    d.SetFunc2(Fetch, Store, nullptr);
    d.PreScan();
    ASSERT_EQ(d.ScanHist(c.pixels, 1), 0);
    const int32_t cell = d.CellOf(d.forward[0][10], d.forward[1][20], d.forward[2][30]);
    EXPECT_EQ(d.cells[cell].weight, c.raw);
    ASSERT_EQ(d.Scan(c.pixels, 1), 0);
    const uint64_t compressed = static_cast<uint64_t>(std::pow(static_cast<double>(c.raw), 0.7));
    EXPECT_EQ(d.cells[cell].weight, compressed);
    EXPECT_EQ(d.totalWeight, compressed);
    EXPECT_EQ(d.cells[cell].quota, 256);
  }
  EXPECT_EQ(static_cast<uint64_t>(std::pow(1000.0, 0.7)), 125u);
}

TEST(QonZDecolor, ZeroQuotaCells) {
  // Three cells: A heavy, B and C light enough for no quota of their own.
  // The first extra pass lists B and C and gives 1 to the heavier only,
  // whichever comes first in cell order (the last of a list never gets
  // one); the second pass over all cells raises the heaviest, A, and then
  // the free slots are used up.
  struct Case {
    int fixedEntries;  // entries taken out of the free slots
    std::vector<Pixel> pixels;
    std::vector<int32_t> quotas;
  } cases[] = {
      {0, {{0, 0, 0, 1000000}, {255, 0, 0, 300}, {0, 255, 0, 100}}, {255, 1, 0}},
      {0, {{0, 0, 0, 1000000}, {0, 255, 0, 300}, {255, 0, 0, 100}}, {255, 1, 0}},
      // Three free slots, two cells: only the second pass runs and raises
      // the heavier one (125 and 1 after compression give quotas 2 and 0).
      {253, {{0, 0, 0, 1000}, {255, 255, 255, 1}}, {3, 0}},
  };
  for (const Case& c : cases) {
    const int32_t n = static_cast<int32_t>(c.pixels.size());
    SetPicture(n, 1, c.pixels);
    QonZDecolor d;
    const QonZPixel32 grey{128, 128, 128, 0};
    for (int i = 0; i < c.fixedEntries; ++i) ASSERT_EQ(d.SetPalette(255 - i, &grey, 2), 0);
    d.SetFunc2(Fetch, Store, nullptr);
    d.PreScan();
    ASSERT_EQ(d.ScanHist(n, 1), 0);
    ASSERT_EQ(d.Scan(n, 1), 0);
    for (int32_t i = 0; i < n; ++i) {
      const Pixel& p = c.pixels[i];
      EXPECT_EQ(d.cells[d.CellOf(d.forward[0][p.r], d.forward[1][p.g], d.forward[2][p.b])].quota, c.quotas[i])
          << i;
    }
  }
}

TEST(QonZDecolor, FewColoursAreReproduced) {
  // 40 colours in different cells, each on a run of pixels: each gets its
  // own entry and maps back to exactly its colour, with or without diffusion.
  std::vector<Pixel> pixels;
  for (int k = 0; k < 40; ++k) {
    const Pixel p{(k * 37) % 256, (k * 91 + 13) % 256, (k * 53 + 200) % 256, 7};
    for (int i = 0; i < 9; ++i) pixels.push_back(p);
  }
  for (int strength : {0, 90}) {
    SetPicture(36, 10, pixels);
    QonZDecolor d;
    d.SetParam(strength, 0, 0, 2);
    Reduce(&d);
    QonZPixel32 pal[256];
    d.GetPalette(pal);
    EXPECT_LE(CountState(d, 3), 40);
    for (size_t i = 0; i < pixels.size(); ++i) {
      const QonZPixel32& q = pal[g_pic.stored[i]];
      EXPECT_EQ(q.red, pixels[i].r) << i;
      EXPECT_EQ(q.green, pixels[i].g) << i;
      EXPECT_EQ(q.blue, pixels[i].b) << i;
    }
  }
}

TEST(QonZDecolor, NoiseStaysInsideThePalette) {
  // Far more colours than entries: the cells fill, merge and thin; every
  // index stored names a built or preset colour, and the mean error stays
  // small against the 4096 levels of each channel.
  SetPicture(96, 64, Noise(96 * 64, 5));
  QonZDecolor d;
  d.SetParam(0, 0, 0, 2);
  Reduce(&d);
  EXPECT_GT(CountState(d, 3), 200);
  int64_t error = 0;
  for (size_t i = 0; i < g_pic.stored.size(); ++i) {
    const int32_t idx = g_pic.stored[i];
    ASSERT_TRUE(idx >= 0 && idx < 256);
    const QonZDecolorNode& e = d.nodes[idx];
    EXPECT_TRUE(e.state == 1 || e.state == 3 || e.state == 4) << int(e.state);
    const Pixel& p = g_pic.pixels[i];
    error += d.Distance(e, d.forward[0][p.r], d.forward[1][p.g], d.forward[2][p.b]);
  }
  EXPECT_LT(error / static_cast<int64_t>(g_pic.stored.size()), 3 * 600);
}

TEST(QonZDecolor, DiffusionKeepsTheMeanLevel) {
  // Black and white presets only, a flat grey: the share of white pixels
  // follows the grey's gamma-space level for every kernel; without
  // diffusion every pixel is the nearer black.
  const int32_t w = 64, h = 64;
  const double level = std::pow(128 / 255.0, 1.5);
  for (int kernel = 0; kernel <= 2; ++kernel) {
    for (int strength : {0, 100}) {
      SetPicture(w, h, Uniform(w * h, {128, 128, 128, 7}));
      QonZDecolor d;
      d.SetParam(strength, 0, 0, kernel);
      const QonZPixel32 black{0, 0, 0, 0}, white{255, 255, 255, 0};
      ASSERT_EQ(d.SetPalette(0, &black, 1), 0);
      ASSERT_EQ(d.SetPalette(1, &white, 1), 0);
      for (int i = 2; i < 256; ++i) ASSERT_EQ(d.SetPalette(i, &white, 2), 0);
      d.SetFunc2(Fetch, Store, nullptr);
      d.PreScan();
      ASSERT_EQ(d.Decolor(w, h), 0);
      int white_count = 0;
      for (int32_t i : g_pic.stored) {
        ASSERT_TRUE(i == 0 || i == 1);
        white_count += i;
      }
      const double share = white_count / double(w * h);
      if (strength == 0)
        EXPECT_EQ(white_count, 0);
      else
        EXPECT_NEAR(share, level, 0.03) << "kernel " << kernel;
    }
  }
}

TEST(QonZDecolor, NearestMappingIgnoresModeAndKernel) {
  SetPicture(32, 16, Noise(32 * 16, 9));
  QonZDecolor ref;
  ref.SetParam(0, 0, 0, 0);
  Reduce(&ref);
  const std::vector<int32_t> expected = g_pic.stored;
  for (size_t i = 0; i < expected.size(); ++i) {
    const Pixel& p = g_pic.pixels[i];
    EXPECT_EQ(expected[i], ref.GetNearest(ref.forward[0][p.r], ref.forward[1][p.g], ref.forward[2][p.b]));
  }
  for (int32_t mode : {1, 2, 3, 77}) {
    for (int32_t kernel : {1, 2, -5}) {
      QonZDecolor d;
      d.SetParam(0, 0, 0, 0);
      d.quantiseMode = mode;  // set behind SetParam's back: never read
      d.kernel = kernel;
      SetPicture(32, 16, Noise(32 * 16, 9));
      Reduce(&d);
      EXPECT_EQ(g_pic.stored, expected);
    }
  }
}

TEST(QonZDecolor, QuantiseModesChangeTheDiffusedError) {
  // A display of fewer bits sees other entry colours, so the diffused
  // result differs by mode while staying inside the palette.
  std::vector<std::vector<int32_t>> results;
  for (int32_t mode = 0; mode <= 3; ++mode) {
    SetPicture(48, 32, Noise(48 * 32, 3));
    QonZDecolor d;
    d.SetParam(100, 0, mode, 2);
    Reduce(&d);
    for (int32_t i : g_pic.stored) ASSERT_TRUE(i >= 0 && i < 256);
    results.push_back(g_pic.stored);
  }
  EXPECT_NE(results[0], results[1]);
  EXPECT_NE(results[1], results[3]);
}

TEST(QonZDecolor, TransparentEntry) {
  // Entry 0 transparent: every pixel fetched as 0x7FFF maps to 0, with and
  // without diffusion; the table keeps the caller's 8-bit colour.
  for (int strength : {0, 90}) {
    std::vector<Pixel> pixels = Noise(20 * 6, 4);
    for (size_t i = 0; i < pixels.size(); i += 2) pixels[i].weight = 0x7FFF;
    SetPicture(20, 6, pixels);
    QonZDecolor d;
    d.SetParam(strength, 0, 0, 2);
    const QonZPixel32 key{7, 200, 33, 0};
    ASSERT_EQ(d.SetPalette(0, &key, 5), 0);
    d.SetFunc2(Fetch, Store, nullptr);
    ASSERT_EQ(d.PreScan(), 0);
    EXPECT_EQ(d.transparentIndex, 0);
    ASSERT_EQ(d.ScanHist(20, 6), 0);
    ASSERT_EQ(d.Scan(20, 6), 0);
    ASSERT_EQ(d.Decolor(20, 6), 0);
    for (size_t i = 0; i < pixels.size(); ++i) {
      if (i % 2 == 0)
        EXPECT_EQ(g_pic.stored[i], 0);
      else
        EXPECT_NE(g_pic.stored[i], 0);
    }
    QonZPixel32 pal[256];
    d.GetPalette(pal);
    EXPECT_EQ(pal[0].blue, 7);
    EXPECT_EQ(pal[0].green, 200);
    EXPECT_EQ(pal[0].red, 33);
  }
}

TEST(QonZDecolor, StatusesOfBothCodeSets) {
  struct Set {
    QonZDecolorCodeSet set;
    uint16_t store, state, index, fetch, missing;
  } sets[] = {{QonZDecolorCodeSet::Exported, 54731, 54732, 54733, 54734, 54735},
              {QonZDecolorCodeSet::GifWriter, 55134, 55132, 55131, 55135, 55133}};
  for (const Set& s : sets) {
    QonZDecolor d(s.set);
    const QonZPixel32 px{};
    EXPECT_EQ(U(d.SetPalette(-1, &px, 1)), s.index);
    EXPECT_EQ(U(d.SetPalette(256, &px, 1)), s.index);
    for (int32_t state : {3, 4, 6, -1}) EXPECT_EQ(U(d.SetPalette(3, &px, state)), s.state);
    for (int32_t state : {0, 1, 2, 5}) EXPECT_EQ(d.SetPalette(3, &px, state), 0);
    EXPECT_EQ(d.SetPalette(3, &px, 0), 0);
    d.PreScan();
    EXPECT_EQ(U(d.ScanHist(2, 2)), s.missing);
    EXPECT_EQ(U(d.Scan(2, 2)), s.missing);
    d.SetFunc2(Fetch, nullptr, nullptr);
    EXPECT_EQ(U(d.Decolor(2, 2)), s.missing);  // mapping needs the store too
    SetPicture(2, 2, Uniform(4, {1, 2, 3, 7}));
    g_pic.failFetchAt = 3;
    EXPECT_EQ(U(d.ScanHist(2, 2)), s.fetch);
    EXPECT_EQ(U(d.Scan(2, 2)), s.fetch);
    d.SetFunc2(Fetch, Store, nullptr);
    for (int strength : {0, 50}) {
      d.SetParam(strength, 0, 0, 2);
      g_pic.failFetchAt = 3;
      EXPECT_EQ(U(d.Decolor(2, 2)), s.fetch);
      g_pic.failFetchAt = -1;
      g_pic.failStoreAt = 2;
      EXPECT_EQ(U(d.Decolor(2, 2)), s.store);
      g_pic.failStoreAt = -1;
      EXPECT_EQ(d.Decolor(2, 2), 0);
    }
  }
}

namespace {
std::vector<std::pair<int32_t, int32_t>> g_calls;
int32_t g_stopAt = -1;  // percent at which the notify with result answers -7
int32_t Notify2(int32_t phase, int32_t percent) {
  g_calls.push_back({phase, percent});
  return percent == g_stopAt ? -7 : 0;
}
void Notify1(int32_t phase, int32_t percent) { g_calls.push_back({phase + 10, percent}); }
}  // namespace

TEST(QonZDecolor, NotifyProgressAndStop) {
  SetPicture(3, 4, Uniform(12, {9, 9, 9, 7}));
  QonZDecolor d;
  d.SetFunc2(Fetch, Store, Notify2);
  d.PreScan();
  g_calls.clear();
  g_stopAt = -1;
  ASSERT_EQ(d.ScanHist(3, 4), 0);
  const std::vector<std::pair<int32_t, int32_t>> hist = {{0, 0}, {0, 0}, {0, 25}, {0, 50}, {0, 75}, {0, 100}};
  EXPECT_EQ(g_calls, hist);
  g_stopAt = 50;
  EXPECT_EQ(d.Scan(3, 4), -7);
  EXPECT_EQ(d.Decolor(3, 4), -7);
  // The notify without result, once set, is the only one called.
  d.SetFunc(Fetch, Store, Notify1);
  g_calls.clear();
  EXPECT_EQ(d.Decolor(3, 4), 0);
  ASSERT_FALSE(g_calls.empty());
  for (const auto& c : g_calls) EXPECT_EQ(c.first, 12);
}
