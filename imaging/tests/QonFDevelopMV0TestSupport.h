// The MV0 and refinement tests' pieces: frames of mosaics (random, crops
// of the develop tests' scene, quiet mid-level noise) and a batch checked
// against mv0_model.py in one run of it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "QonE/develop/tests/DevelopTestScene.h"
#include "imaging/tests/QonFDevelopDemosaicTestSupport.h"

namespace mv0test {

using demosaictest::PixelFeed;

// Mosaic kinds: 0 random 12-bit, 1 a crop of the scene's colour bars,
// 2 a crop through a saturated disc, 3 quiet noise about 2000, 4 dark
// (0 .. 300), 5 sharp stripes. The sensor value stands in all three
// samples, as the pipeline hands it on.
inline PixelFeed Mosaic(int kind, int32_t w, int32_t h, uint32_t seed) {
  static const qontest::Scene scene = qontest::MakeScene(384, 256);
  static const std::vector<uint16_t> sceneMosaic = qontest::MakeMosaic(scene, 0);
  std::mt19937 rng(seed);
  auto pick = [&](int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(rng); };
  PixelFeed f{{}, w, h, 48};
  // Crops start on even coordinates so that the phase stays.
  const int32_t bx = 2 * (int32_t(0.53 * 384) / 2), by = 2 * (int32_t(0.8 * 256) / 2);
  const int32_t dx = 2 * (int32_t(0.70 * 384) / 2), dy = 2 * (int32_t(0.17 * 256) / 2);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      int32_t v = 0;
      switch (kind) {
        case 0: v = pick(0, 4087); break;
        case 1: v = sceneMosaic[size_t(by + y % 40) * 384 + bx + x % 160]; break;
        case 2: v = sceneMosaic[size_t(dy + y % 60) * 384 + dx + x % 60]; break;
        case 3: v = 2000 + pick(-3, 3); break;
        case 4: v = pick(0, 300); break;
        default: v = ((x / 3 + y / 2) % 2 ? 3500 : 300) + pick(0, 40); break;
      }
      const uint16_t s = uint16_t(std::min(v, 4087));
      f.px.push_back(DirectionPixel{s, s, s, 0, 0, 0, 0, {}});
    }
  return f;
}

// Random 112-bit pixels: colours, flat flags (one in flatEvery), gap
// strengths, codes; marks 0.
inline PixelFeed RandomPixels(int32_t w, int32_t h, uint32_t seed, int flatEvery, int32_t maxLevel = 4087) {
  std::mt19937 rng(seed);
  auto pick = [&](int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(rng); };
  PixelFeed f{{}, w, h, 112};
  for (int32_t i = 0; i < w * h; ++i) {
    DirectionPixel p{};
    p.blue = uint16_t(pick(0, maxLevel)), p.green = uint16_t(pick(0, maxLevel)), p.red = uint16_t(pick(0, maxLevel));
    p.flat = uint8_t(flatEvery > 0 && pick(0, flatEvery - 1) == 0);
    p.gap = uint8_t(pick(0, 3) == 0 ? pick(0, 255) : pick(0, 60));
    p.direction = uint8_t(pick(1, 255));
    p.diagonal = uint8_t(pick(0, 1) ? 128 : pick(1, 255));
    f.px.push_back(p);
  }
  return f;
}

// Runs mv0_model.py on the JSON; the integers of its answer in order.
inline bool RunModel(const std::string& json, std::vector<int64_t>* out) {
  const std::string dir = developtest::TempDir();
  if (dir.empty()) return false;
  const std::string in = dir + "/in.json", res = dir + "/out.json";
  std::ofstream(in) << json;
  const std::string script = std::string(QON_IMAGING_SOURCE_DIR) + "/tests/mv0_model.py";
  const std::string cmd =
      developtest::Python() + " '" + script + "' '" + in + "' '" + res + "' 2>'" + dir + "/err.txt'";
  const bool ok = std::system(cmd.c_str()) == 0;
  if (!ok) {
    std::ifstream e(dir + "/err.txt");
    const std::string text((std::istreambuf_iterator<char>(e)), {});
    if (text.find("No module named") == std::string::npos) ADD_FAILURE() << "model failed: " << text;
  }
  std::ifstream f(res);
  const std::string text((std::istreambuf_iterator<char>(f)), {});
  std::filesystem::remove_all(dir);
  out->clear();
  for (size_t i = 0; i < text.size();) {
    const bool minus = text[i] == '-';
    size_t j = i + (minus ? 1 : 0);
    if (j >= text.size() || text[j] < '0' || text[j] > '9') {
      ++i;
      continue;
    }
    int64_t v = 0;
    for (; j < text.size() && text[j] >= '0' && text[j] <= '9'; ++j) v = v * 10 + (text[j] - '0');
    out->push_back(minus ? -v : v);
    i = j;
  }
  return ok;
}

// False when the model could not run; else every frame compared.
inline bool CheckBatch(const demosaictest::ModelBatch& b) {
  std::string all = "{\"frames\":[";
  for (size_t i = 0; i < b.frames.size(); ++i) all += (i ? "," : "") + b.frames[i];
  all += "]}";
  std::vector<int64_t> model;
  if (!RunModel(all, &model)) return false;
  size_t at = 0;
  for (size_t i = 0; i < b.got.size(); ++i) {
    const size_t n = b.got[i].size() * 11;
    if (at + n > model.size()) {
      ADD_FAILURE() << b.what[i] << ": the model gave too few values";
      return true;
    }
    EXPECT_TRUE(demosaictest::SameAsModel(
        b.got[i], std::vector<int64_t>(model.begin() + long(at), model.begin() + long(at + n)), b.widths[i]))
        << b.what[i];
    at += n;
  }
  EXPECT_EQ(at, model.size());
  return true;
}

}  // namespace mv0test
