// Shared pieces of the demosaic-stage tests: line feeds of 48-bit and
// 112-bit pixels, a whole-frame pull through one stage, mosaics of several
// kinds and the Python models in demosaic_model.py.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "imaging/QonFDevelop.h"
#include "imaging/tests/QonFDevelopTestSupport.h"

namespace demosaictest {

// w x h pixels handed out a line at a time; bits 48 (the first three
// samples of each pixel) or 112 (whole DirectionPixels).
struct PixelFeed {
  std::vector<DirectionPixel> px;
  int32_t w = 0, h = 0, bits = 112, next = 0;
  static int16_t Read(void* context, void* line) {
    auto* f = static_cast<PixelFeed*>(context);
    if (f->next >= f->h) return int16_t(0xFFFF);
    const DirectionPixel* row = f->px.data() + size_t(f->next) * f->w;
    if (f->bits == 112) {
      std::memcpy(line, row, sizeof(DirectionPixel) * size_t(f->w));
    } else {
      auto* out = static_cast<uint16_t*>(line);
      for (int32_t x = 0; x < f->w; ++x)
        out[3 * x] = row[x].blue, out[3 * x + 1] = row[x].green, out[3 * x + 2] = row[x].red;
    }
    ++f->next;
    return 0;
  }
};

inline FilterRunDescription Run(int32_t w, int32_t h, int32_t bits) {
  FilterRunDescription d;
  d.Init();
  d.width = w, d.height = h, d.bitsPerPixel = bits, d.imageWidth = w, d.imageHeight = h;
  return d;
}

// Connects the stage to the feed and pulls the whole frame; the status of
// Execute or of the first failing line in *status.
inline std::vector<DirectionPixel> Pull(QonFBase& stage, PixelFeed& feed, const void* params, int16_t* status) {
  const FilterRunDescription run = Run(feed.w, feed.h, feed.bits);
  std::vector<DirectionPixel> out(size_t(feed.w) * feed.h);
  *status = stage.Init(nullptr);
  if (*status == 0) *status = stage.Execute(&run, nullptr, PixelFeed::Read, params);
  for (int32_t y = 0; y < feed.h && *status == 0; ++y)
    *status = stage.ProcessNextLine(&feed, out.data() + size_t(y) * feed.w);
  stage.EndRun();
  return out;
}

// Mosaic kinds: 0 random 12-bit, 1 smooth gradients with noise, 2 sharp
// edges and stripes, 3 saturated (white 4087 and full 16-bit words),
// 4 low levels (below the ratio floor of 400).
inline uint16_t MosaicValue(int kind, int32_t x, int32_t y, std::mt19937& rng) {
  auto pick = [&](int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(rng); };
  switch (kind) {
    case 0:
      return uint16_t(pick(0, 4087));
    case 1:
      return uint16_t(std::clamp(200 + 37 * x + 23 * y + pick(-15, 15), 0, 4087));
    case 2:
      return uint16_t(((x / 3 + y / 2) % 2 ? 3500 : 300) + ((x + y) % 2) * 200 + pick(0, 30));
    case 3:
      return uint16_t(pick(0, 3) == 0 ? 65535 : pick(0, 1) ? 4087 : pick(3000, 4087));
    default:
      return uint16_t(pick(0, 450));
  }
}

inline std::string Json(const char* stage, const PixelFeed& f, const std::string& extra) {
  std::ostringstream o;
  o << "{\"stage\":\"" << stage << "\",\"w\":" << f.w << ",\"h\":" << f.h << extra << ",\"pixels\":[";
  for (size_t i = 0; i < f.px.size(); ++i) {
    const DirectionPixel& p = f.px[i];
    o << (i ? "," : "") << "[" << p.blue << "," << p.green << "," << p.red << "," << int(p.flat) << "," << int(p.gap)
      << "," << int(p.direction) << "," << int(p.diagonal);
    for (uint8_t m : p.marks) o << "," << int(m);
    o << "]";
  }
  o << "]}";
  return o.str();
}

// Frames and the stage's pixels for them, checked against the model in one
// run of it.
struct ModelBatch {
  std::vector<std::string> frames;
  std::vector<std::vector<DirectionPixel>> got;
  std::vector<std::string> what;
  std::vector<int32_t> widths;
  void Add(const std::string& json, std::vector<DirectionPixel> pixels, int32_t w, const std::string& label) {
    frames.push_back(json);
    got.push_back(std::move(pixels));
    widths.push_back(w);
    what.push_back(label);
  }
};

bool RunModel(const std::string& json, std::vector<int64_t>* out);
::testing::AssertionResult SameAsModel(const std::vector<DirectionPixel>& got, const std::vector<int64_t>& m,
                                       int32_t w);

// False when the model could not run; else every frame compared.
inline bool CheckBatch(const ModelBatch& b) {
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
    EXPECT_TRUE(SameAsModel(b.got[i], std::vector<int64_t>(model.begin() + long(at), model.begin() + long(at + n)),
                            b.widths[i]))
        << b.what[i];
    at += n;
  }
  EXPECT_EQ(at, model.size());
  return true;
}

// Runs demosaic_model.py on the JSON; the integers of its answer in order.
inline bool RunModel(const std::string& json, std::vector<int64_t>* out) {
  const std::string dir = developtest::TempDir();
  if (dir.empty()) return false;
  const std::string in = dir + "/in.json", res = dir + "/out.json";
  std::ofstream(in) << json;
  const std::string script = std::string(QON_IMAGING_SOURCE_DIR) + "/tests/demosaic_model.py";
  const std::string cmd =
      developtest::Python() + " '" + script + "' '" + in + "' '" + res + "' 2>'" + dir + "/err.txt'";
  const bool ok = std::system(cmd.c_str()) == 0;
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

// Compares pixels with the model's, all 14 bytes; at most a few reports.
inline ::testing::AssertionResult SameAsModel(const std::vector<DirectionPixel>& got, const std::vector<int64_t>& m,
                                              int32_t w) {
  if (m.size() != got.size() * 11) return ::testing::AssertionFailure() << "model gave " << m.size() << " values";
  std::ostringstream bad;
  int n = 0;
  for (size_t i = 0; i < got.size(); ++i) {
    const DirectionPixel& p = got[i];
    const int64_t v[11] = {p.blue,     p.green,    p.red,      p.flat,     p.gap,     p.direction,
                           p.diagonal, p.marks[0], p.marks[1], p.marks[2], p.marks[3]};
    for (int k = 0; k < 11; ++k)
      if (v[k] != m[11 * i + k]) {
        if (n++ < 6) bad << " (" << i % w << "," << i / w << ")[" << k << "] " << v[k] << " vs " << m[11 * i + k];
        break;
      }
  }
  if (n) return ::testing::AssertionFailure() << n << " pixels differ:" << bad.str();
  return ::testing::AssertionSuccess();
}

}  // namespace demosaictest
