// Shared pieces of the raw-stage tests: test mosaics, the numpy model run
// through python3 on the same image and rectangle, and the tile check.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "QonE/develop/tests/DevelopTestNodes.h"
#include "QonE/develop/tests/DevelopTestTools.h"
#include "QonE/rawstages/tests/RawStagesReference.h"

namespace qontest {

// A smooth scene with edges and random texture as raw words below limit.
inline std::vector<uint16_t> MakeRawImage(int32_t w, int32_t h, uint32_t seed, int32_t limit = 4095,
                                          int32_t channels = 1) {
  std::mt19937 rng(seed);
  std::vector<uint16_t> v(size_t(w) * h * channels);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      for (int32_t c = 0; c < channels; ++c) {
        const int32_t base = (x * 97 + y * 61 + c * 500) % (limit / 2) + ((x + 2 * y) % 7 == 0 ? limit / 3 : 0);
        const int32_t noise = int32_t(rng() % 200) - 100;
        v[(size_t(y) * w + x) * channels + c] = uint16_t(std::clamp(base + noise, 0, limit));
      }
  return v;
}

inline std::string JsonWords(const std::vector<uint16_t>& v) {
  std::string s = "[";
  for (size_t i = 0; i < v.size(); ++i) {
    if (i) s += ",";
    s += std::to_string(v[i]);
  }
  return s + "]";
}

// The numpy model in a folder of its own; skipped without python3 and numpy.
class RawModel {
public:
  RawModel() {
    // The Debian interpreter first: python3-numpy installs for it.
    for (const char* exe : {QON_TEST_PYTHON})
      if (RunProgram({exe, "-c", "import numpy"}) == 0) {
        python_ = exe;
        break;
      }
    dir_ = std::filesystem::temp_directory_path() / ("qonRawStages" + std::to_string(getpid()) + "_" +
                                                     std::to_string(reinterpret_cast<uintptr_t>(this)));
    std::filesystem::create_directories(dir_);
    script_ = (dir_ / "model.py").string();
    std::ofstream(script_) << kRawStagesReferencePy;
  }
  ~RawModel() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  bool Ready() const { return !python_.empty(); }
  // The interpreter that has numpy.
  const std::string& Python() const { return python_; }

  // Queues a job: the stage and its values (a JSON fragment, each entry
  // followed by a comma) on the image, and the words the node gave.
  void Add(const std::string& stage, const std::string& values, const std::vector<uint16_t>& image, int32_t w,
           int32_t h, int32_t code, const QonZRect& r, std::vector<uint16_t> got, std::string label) {
    std::ostringstream js;
    js << "{\"stage\":\"" << stage << "\"," << values << "\"w\":" << w << ",\"h\":" << h << ",\"code\":" << code
       << ",\"rect\":[" << r.left << "," << r.top << "," << r.right << "," << r.bottom
       << "],\"image\":" << JsonWords(image) << "}";
    jobs_.push_back(js.str());
    got_.push_back(std::move(got));
    labels_.push_back(std::move(label));
  }

  // Runs the model once on every queued job and compares word for word.
  void Check() {
    const std::string in = (dir_ / "in.json").string(), out = (dir_ / "out.txt").string();
    {
      std::ofstream f(in);
      f << "[";
      for (size_t i = 0; i < jobs_.size(); ++i) f << (i ? "," : "") << jobs_[i];
      f << "]";
    }
    ASSERT_EQ(RunProgram({python_, script_, in, out}), 0);
    std::ifstream f(out);
    std::string text;
    for (size_t j = 0; j < jobs_.size(); ++j) {
      SCOPED_TRACE(labels_[j]);
      ASSERT_TRUE(std::getline(f, text));
      std::istringstream words(text);
      std::vector<uint16_t> want;
      for (int32_t v; words >> v;) want.push_back(uint16_t(v));
      ASSERT_EQ(got_[j].size(), want.size());
      for (size_t i = 0; i < want.size(); ++i) ASSERT_EQ(got_[j][i], want[i]) << "word " << i;
    }
    jobs_.clear();
    got_.clear();
    labels_.clear();
  }

private:
  std::string python_;
  std::filesystem::path dir_;
  std::string script_;
  std::vector<std::string> jobs_;
  std::vector<std::vector<uint16_t>> got_;
  std::vector<std::string> labels_;
};

// Pulls the rectangle and queues it for the model's check.
inline void ExpectModel(RawModel& model, QonEImageServer* node, const std::string& stage, const std::string& values,
                        const std::vector<uint16_t>& image, int32_t w, int32_t h, int32_t code, const QonZRect& r) {
  std::ostringstream label;
  label << stage << " " << values << " rect " << r.left << "," << r.top << "," << r.right << "," << r.bottom
        << " code " << code;
  std::vector<uint8_t> got;
  ASSERT_EQ(PullRect(node, &r, &got), 0) << label.str();
  model.Add(stage, values, image, w, h, code, r, Words(got), label.str());
}

// The rectangles every stage is checked on: the whole image (all four
// borders), one starting on an odd column and line inside it, and one on
// an odd column whose right and bottom are the image's.
inline std::vector<QonZRect> ModelRects(int32_t w, int32_t h) {
  return {QonZRect(0, 0, w, h), QonZRect(3, 5, w - 4, h - 2), QonZRect(1, h - 3, w, h)};
}

// The image read as 4 x 3 tiles equals the image read whole.
inline void ExpectTilesEqualWhole(QonEImageServer* node) {
  QonZRect all;
  node->GetRect(&all);
  std::vector<uint8_t> whole;
  ASSERT_EQ(PullRect(node, nullptr, &whole), 0);
  const int32_t bpp = node->GetBytesPerPixel();
  std::vector<uint8_t> joined(whole.size(), 0);
  for (int32_t ty = 0; ty < 3; ++ty)
    for (int32_t tx = 0; tx < 4; ++tx) {
      const QonZRect r(all.left + all.Width() * tx / 4, all.top + all.Height() * ty / 3,
                       all.left + all.Width() * (tx + 1) / 4, all.top + all.Height() * (ty + 1) / 3);
      std::vector<uint8_t> part;
      ASSERT_EQ(PullRect(node, &r, &part), 0);
      for (int32_t y = 0; y < r.Height(); ++y)
        std::memcpy(&joined[(size_t(r.top + y) * all.Width() + r.left) * bpp], &part[size_t(y) * r.Width() * bpp],
                    size_t(r.Width()) * bpp);
    }
  EXPECT_EQ(joined, whole);
}

// Links a stage behind a node; the stage holds the chain.
inline QonZObjRef Link(QonEImageServerFilter* stage, QonZObjRef source) {
  QonZObjRef r(stage);
  EXPECT_EQ(stage->Connect(source), 0);
  return r;
}

}  // namespace qontest
