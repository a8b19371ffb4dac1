// Pieces of the colour-line stages' tests: a frame handed out a line at a
// time, a stage run over a whole frame, and the numpy model beside these
// tests.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "imaging/filters/QonFBase.h"
#include "imaging/tests/QonFDevelopTestSupport.h"

namespace colourtest {

// Samples are interleaved and rows follow each other without padding, so v must hold w * h * spp
// values and Px checks no bounds. With w = 37 and spp = 4, Px(2, 1) starts at sample (37 + 2) * 4
// = 156.
struct Frame {
  int32_t w = 0, h = 0, spp = 4;
  std::vector<uint16_t> v;
  uint16_t* Px(int32_t x, int32_t y) { return v.data() + (size_t(y) * w + x) * spp; }
  const uint16_t* Px(int32_t x, int32_t y) const { return v.data() + (size_t(y) * w + x) * spp; }
};

inline Frame Random(int32_t w, int32_t h, int32_t spp, uint32_t seed, uint32_t lo = 0, uint32_t hi = 4095) {
  Frame f{w, h, spp, developtest::RandomValues(size_t(w) * h * spp, seed, lo, hi)};
  return f;
}

// px is appended whole for each pixel, so it must have exactly spp entries; any other length
// shifts the samples that follow.
inline Frame Flat(int32_t w, int32_t h, int32_t spp, std::vector<uint16_t> px) {
  Frame f{w, h, spp, {}};
  for (int32_t i = 0; i < w * h; ++i) f.v.insert(f.v.end(), px.begin(), px.end());
  return f;
}

// Random values with a few structures: a vertical and a horizontal edge, a
// one-pixel checkerboard patch, isolated spikes and flat parts.
inline Frame Structured(int32_t w, int32_t h, int32_t spp, uint32_t seed) {
  // Parts without a case below (3, 4 and 7), and a fifth sample, keep these random values.
  Frame f = Random(w, h, spp, seed, 0, 4095);
  std::mt19937 rng(seed + 1);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      uint16_t* p = f.Px(x, y);
      // Four columns by two rows of parts. At 37 x 23 the pixel (20, 15) gives 80 / 37 = 2 and 30
      // / 23 = 1, so part 6. Small frames lack some parts: one of width 1 has only parts 0 and 4
      // at most.
      const int32_t part = (x * 4 / w) + 4 * (y * 2 / h);
      for (int32_t c = 0; c < spp && c < 4; ++c) {
        int32_t v = p[c];
        switch (part) {
          case 0: v = x < w / 8 ? 600 + 200 * c : 3000 - 300 * c; break;
          case 1: v = ((x + y) & 1) ? 3500 : 500; break;
          case 2: v = 2000 + int32_t(rng() % 9) - 4; break;
          case 5: v = y < 3 * h / 4 ? 1000 : 3900; break;
          case 6: v = (x % 7 == 3 && y % 5 == 2) ? 4000 : 1200 + c; break;
          default: break;
        }
        p[c] = uint16_t(v);
      }
    }
  return f;
}

// bits counts a whole pixel, not a sample: four 16-bit samples make 64. The run covers the full
// image, so both pairs of sizes agree.
inline FilterRunDescription Desc(int32_t w, int32_t h, int32_t bits, uint8_t mode = 0) {
  FilterRunDescription d;
  d.Init();
  d.width = d.imageWidth = w;
  d.height = d.imageHeight = h;
  d.bitsPerPixel = bits;
  d.channelMode = mode;
  return d;
}

// Borrows the frame, which must outlive the run. The position lives here, so a stage may pull
// several lines in one call and none in a later one.
struct Feed {
  const Frame* f;
  int32_t next = 0;
  static int16_t Read(void* context, void* line) {
    auto* me = static_cast<Feed*>(context);
    // Past the last row the status is nonzero (-1 as a signed 16-bit value) and the line buffer is
    // left untouched.
    if (me->next >= me->f->h) return int16_t(0xFFFF);
    std::memcpy(line, me->f->Px(0, me->next), size_t(me->f->w) * me->f->spp * 2);
    ++me->next;
    return 0;
  }
};

// The stage's output over the whole frame (outSpp samples a pixel); status
// in *st.
inline Frame RunStage(QonFBase& stage, const Frame& in, int32_t outSpp, const void* params, uint8_t mode = 0,
                 int16_t* st = nullptr) {
  // The first nonzero status stops the later steps, and rows not yet produced stay zero. EndRun
  // and ResetRun are called even then, so a test can pass the same stage object in again.
  int16_t s = stage.Init(nullptr);
  const FilterRunDescription d = Desc(in.w, in.h, 16 * in.spp, mode);
  Feed feed{&in};
  Frame out{in.w, in.h, outSpp, std::vector<uint16_t>(size_t(in.w) * in.h * outSpp)};
  if (s == 0) s = stage.Execute(&d, nullptr, Feed::Read, params);
  for (int32_t y = 0; y < in.h && s == 0; ++y) s = stage.ProcessNextLine(&feed, out.Px(0, y));
  stage.EndRun();
  stage.ResetRun();
  if (st) *st = s;
  return out;
}

struct ModelCase {
  std::string stage;
  Frame in;
  int32_t outSpp;
  uint8_t mode;
  std::vector<int32_t> params;
};

// The model's outputs of the cases, in one run of the model; false when
// python3 with numpy is missing.
inline bool Models(const std::vector<ModelCase>& cases, std::vector<Frame>* outs) {
  const std::string dir = developtest::TempDir();
  if (dir.empty()) return false;
  std::ofstream list(dir + "/list.txt");
  for (size_t i = 0; i < cases.size(); ++i) {
    const ModelCase& c = cases[i];
    const std::string in = dir + "/in" + std::to_string(i), out = dir + "/out" + std::to_string(i);
    // The temporary stream closes at the end of this statement, so the samples are on disk before
    // the model starts. They are raw 16-bit values in the machine's byte order.
    std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char*>(c.in.v.data()), c.in.v.size() * 2);
    list << in << " " << out << " " << c.stage << " " << c.in.w << " " << c.in.h << " " << c.in.spp << " "
         << int(c.mode);
    for (int32_t p : c.params) list << " " << p;
    list << "\n";
  }
  // Closing flushes the list; the model reads it as its standard input in the next step.
  list.close();
  const std::string cmd = developtest::Python() + " '" + std::string(QON_IMAGING_SOURCE_DIR) +
                          "/tests/colour_stages_model.py' batch < '" + dir + "/list.txt' 2>'" + dir + "/err.txt'";
  bool ok = std::system(cmd.c_str()) == 0;
  outs->clear();
  for (size_t i = 0; i < cases.size() && ok; ++i) {
    const ModelCase& c = cases[i];
    std::ifstream f(dir + "/out" + std::to_string(i), std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    Frame out{c.in.w, c.in.h, c.outSpp, std::vector<uint16_t>(bytes.size() / 2)};
    std::memcpy(out.v.data(), bytes.data(), out.v.size() * 2);
    // A 37 x 23 case with four samples must come back as 3404 samples. An output file that can't
    // be opened reads as empty and fails this check too.
    ok = out.v.size() == size_t(c.in.w) * c.in.h * c.outSpp;
    outs->push_back(std::move(out));
  }
  std::filesystem::remove_all(dir);
  return ok;
}

inline bool Model(const std::string& stage, const Frame& in, int32_t outSpp, uint8_t mode,
                  const std::vector<int32_t>& params, Frame* out) {
  std::vector<Frame> outs;
  // On false, *out keeps what it held.
  if (!Models({ModelCase{stage, in, outSpp, mode, params}}, &outs)) return false;
  *out = std::move(outs[0]);
  return true;
}

// The first differing samples, as a message; empty when equal.
inline std::string Differences(const Frame& a, const Frame& b) {
  // Only the total number of samples is compared, not width, height or samples a pixel; positions
  // in the message follow a's shape.
  if (a.v.size() != b.v.size()) return "sizes differ";
  std::string msg;
  int32_t n = 0;
  // n counts every difference, since n++ runs for each unequal pair, while only the first five are
  // spelled out. For w = 3 and spp = 4, sample 20 is pixel 5 and reads "(2,1) s0".
  for (size_t i = 0; i < a.v.size(); ++i)
    if (a.v[i] != b.v[i] && n++ < 5) {
      const size_t px = i / a.spp;
      msg += "(" + std::to_string(px % a.w) + "," + std::to_string(px / a.w) + ") s" + std::to_string(i % a.spp) +
             ": " + std::to_string(a.v[i]) + " vs " + std::to_string(b.v[i]) + "; ";
    }
  if (n) msg += std::to_string(n) + " samples differ";
  return msg;
}

}  // namespace colourtest
