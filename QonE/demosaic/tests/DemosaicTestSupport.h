// Shared pieces of the demosaic tests: random mosaics, a pull of a whole
// node into pixels, the window read of a mosaic with the line buffer's
// period-two edges, and LibRaw's demosaic of a mosaic through dcraw_emu.
#pragma once

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "QonE/develop/QonEDevelopPixels.h"
#include "QonE/develop/tests/DevelopTestDng.h"
#include "QonE/develop/tests/DevelopTestNodes.h"
#include "QonE/develop/tests/DevelopTestScene.h"
#include "QonE/develop/tests/DevelopTestTools.h"
#include "QonE/server/tests/EngineTestSupport.h"

namespace qontest {

inline std::vector<uint16_t> RandomMosaic(int32_t w, int32_t h, uint32_t seed, uint32_t lo = 0, uint32_t hi = 65535) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<uint32_t> d(lo, hi);
  std::vector<uint16_t> m(size_t(w) * h);
  for (auto& v : m) v = uint16_t(d(rng));
  return m;
}

// The mosaic sample at (x, y) as the line window sees it: beyond the image
// the outermost two columns and lines repeat alternately.
inline uint16_t Site(const std::vector<uint16_t>& m, int32_t w, int32_t h, int32_t x, int32_t y) {
  return m[size_t(ReflectIndex(y, h)) * w + ReflectIndex(x, w)];
}

// Pulls the node's whole rectangle as pixels of type P; status in *st.
template <class P>
std::vector<P> PullPixels(QonEImageServer* node, int16_t* st, const QonZRect* rect = nullptr) {
  std::vector<uint8_t> bytes;
  *st = PullRect(node, rect, &bytes);
  std::vector<P> px(bytes.size() / sizeof(P));
  if (!px.empty()) std::memcpy(px.data(), bytes.data(), px.size() * sizeof(P));
  return px;
}

// LibRaw's demosaic at quality q of a 16-bit CFA DNG of the mosaic (white
// level 65535), linear and unscaled: raw colour, unit multipliers, no black
// subtraction, saturation 65535, no maximum adjustment. The image as red,
// green, blue per pixel; false when the program failed.
inline bool LibRawDemosaic(const std::string& folder, const std::vector<uint16_t>& mosaic, int32_t w, int32_t h,
                           int32_t code, int32_t quality, Rgb16Image* out) {
  const std::string dng = folder + "/m" + std::to_string(code) + "q" + std::to_string(quality) + ".dng";
  if (!WriteFileBytes(dng, MakeCfaDng(mosaic.data(), w, h, code))) return false;
  const int rc = RunProgram({"dcraw_emu", "-q", std::to_string(quality), "-4", "-T", "-o", "0", "-r", "1", "1", "1",
                             "1", "-k", "0", "-S", "65535", "-c", "0", dng});
  const bool ok = rc == 0 && ReadRgb16Tiff(dng + ".tiff", out) && out->width == w && out->height == h;
  std::filesystem::remove(dng);
  std::filesystem::remove(dng + ".tiff");
  return ok;
}

// The path of a model script beside these tests (the corpus definition
// names the tree's root).
inline std::string ModelScript(const char* name) {
  const std::string corpus = QON_TEST_CORPUS_DIR;
  const std::string tail = "/../shared/corpus";
  return corpus.substr(0, corpus.size() - tail.size()) + "/QonE/demosaic/tests/" + name;
}

// Runs a Python model of a stage on a JSON text; the integers of its JSON
// answer in order. False when the model could not run.
inline bool RunModel(const char* script, const std::string& json, std::vector<int64_t>* out) {
  const std::string folder = MakeTempFolder();
  if (folder.empty()) return false;
  const std::string in = folder + "/in.json", res = folder + "/out.json";
  std::ofstream(in) << json;
  const bool ok = RunTool({QON_TEST_PYTHON, ModelScript(script), in, res});
  std::ifstream f(res);
  const std::string text((std::istreambuf_iterator<char>(f)), {});
  std::filesystem::remove_all(folder);
  if (!ok) return false;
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
  return true;
}

// The FNV-1a hash of a pre-pass -> main stage pair's output bytes on a fixed
// set of 61 x 47 mosaics (the scene with noise at 12 bits, quiet noise
// around mid levels, random full-range and 14-bit samples, every code):
// make(source) links the pair to the mosaic and answers the main stage. A
// faster kernel must keep the value its straightforward form gave.
template <class Pixel, class Make>
uint64_t MainStageHash(Make&& make) {
  const int32_t w = 61, h = 47;
  uint64_t hash = 1469598103934665603ull;
  for (int32_t code = 0; code < 4; ++code) {
    std::vector<std::vector<uint16_t>> mosaics;
    std::vector<uint16_t> scene = MakeMosaic(MakeScene(w, h), code);
    AddNoise(&scene, 12, uint64_t(code) + 5);
    mosaics.push_back(scene);
    mosaics.push_back(RandomMosaic(w, h, 500 + code, 1900, 2100));
    mosaics.push_back(RandomMosaic(w, h, 600 + code));
    mosaics.push_back(RandomMosaic(w, h, 700 + code, 0, 16383));
    for (const std::vector<uint16_t>& m : mosaics) {
      QonZObjRef hold;
      QonEImageServer* main = make(QonZObjRef(new ArraySource(m, w, h, 17, code)), &hold);
      int16_t st = -2;
      const std::vector<Pixel> px = PullPixels<Pixel>(main, &st);
      if (st != 0 || px.size() != m.size()) return 0;
      const uint8_t* b = reinterpret_cast<const uint8_t*>(px.data());
      for (size_t i = 0; i < px.size() * sizeof(Pixel); ++i) hash = (hash ^ b[i]) * 1099511628211ull;
    }
  }
  return hash;
}

}  // namespace qontest

namespace qontest {

// PSNR (peak 4095) of demosaiced pixels against the scene they came from,
// leaving out a border of b pixels.
// With a predicate, only over the pixels (x, y) it accepts.
// The scene is 12-bit data: words above its white (4095) are compared as
// white, as the picture shows them and as LibRaw's output holds them (it
// clips at white); ScenePsnrUnclipped compares the words as written.
template <class Where = bool (*)(int32_t, int32_t)>
double ScenePsnrAt(const std::vector<_QONZPIXEL48>& px, const Scene& sc, int32_t b, Where where, uint16_t white) {
  std::vector<uint16_t> ours, truth;
  const auto clip = [white](uint16_t v) { return v < white ? v : white; };
  for (int32_t y = b; y < sc.height - b; ++y)
    for (int32_t x = b; x < sc.width - b; ++x) {
      if constexpr (!std::is_pointer_v<Where>) {
        if (!where(x, y)) continue;
      }
      const _QONZPIXEL48& p = px[size_t(y) * sc.width + x];
      ours.insert(ours.end(), {clip(p.red), clip(p.green), clip(p.blue)});
      truth.insert(truth.end(), {sc.At(x, y, 0), sc.At(x, y, 1), sc.At(x, y, 2)});
    }
  return Psnr(ours.data(), truth.data(), ours.size(), 4095);
}

template <class Where = bool (*)(int32_t, int32_t)>
double ScenePsnr(const std::vector<_QONZPIXEL48>& px, const Scene& sc, int32_t b, Where where = nullptr) {
  return ScenePsnrAt(px, sc, b, where, 4095);
}

inline double ScenePsnrUnclipped(const std::vector<_QONZPIXEL48>& px, const Scene& sc, int32_t b) {
  return ScenePsnrAt(px, sc, b, static_cast<bool (*)(int32_t, int32_t)>(nullptr), 65535);
}

inline double ScenePsnr(const Rgb16Image& img, const Scene& sc, int32_t b) {
  std::vector<_QONZPIXEL48> px(size_t(img.width) * img.height);
  for (size_t i = 0; i < px.size(); ++i) px[i] = {img.rgb[3 * i + 2], img.rgb[3 * i + 1], img.rgb[3 * i]};
  return ScenePsnr(px, sc, b);
}

// LibRaw's PSNR at qualities 0, 1 and 3 on the mosaic of a scene (layout
// code 0), leaving out a border of b pixels, as ", LibRaw qN x dB" each;
// empty without dcraw_emu.
inline std::string LibRawFigures(const std::vector<uint16_t>& mosaic, const Scene& sc, int32_t b) {
  if (!HaveProgram("dcraw_emu")) return "";
  std::ostringstream out;
  const std::string folder = MakeTempFolder();
  for (int32_t quality : {0, 1, 3}) {
    Rgb16Image ref;
    if (LibRawDemosaic(folder, mosaic, sc.width, sc.height, 0, quality, &ref))
      out << ", LibRaw q" << quality << " " << ScenePsnr(ref, sc, b) << " dB";
  }
  std::filesystem::remove_all(folder);
  return out.str();
}

// The corpus photo as a 12-bit scene (8-bit samples times 4095 / 255);
// false when it is absent or unreadable.
bool LoadCorpusScene(Scene* out);

}  // namespace qontest
