// Fixtures of the thumbnail chain's tests: the tile store over a private
// folder with the process-wide choosers set, pictures made by ImageMagick and
// libjpeg's tools, line pulls, and the numpy models of thumb_chain_model.py.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "QonBasicLibs/tiles/tests/TccbImageFileFixture.h"
#include "browser/QonNGIOR.h"
#include "browser/QonNImageFunctions.h"
#include "browser/tests/ScrambleTestFiles.h"
#include "codecs/formats/access/QonBGIORAccess.h"
#include "codecs/formats/devices/QonBMDeviceAccess.h"

namespace thumb_test {

// The interpreter of the Debian packages (python3-numpy) when present.
inline std::string Python() { return QON_TEST_PYTHON; }

inline bool HaveNumpy() { return qon_test::Sh(Python() + " -c 'import numpy'"); }

// The first line the model script prints for the arguments ("" when it fails).
inline std::string RunModel(const std::string& args) {
  const std::string script = std::string(QON_BROWSER_SOURCE_DIR) + "/tests/thumb_chain_model.py";
  std::string out = qon_test::OutputAnyStatus(Python() + " '" + script + "' " + args);
  const size_t nl = out.find('\n');
  return nl == std::string::npos ? out : out.substr(0, nl);
}

// Every line the model script prints for the arguments.
inline std::vector<std::string> RunModelLines(const std::string& args) {
  const std::string script = std::string(QON_BROWSER_SOURCE_DIR) + "/tests/thumb_chain_model.py";
  const std::string out = qon_test::OutputAnyStatus(Python() + " '" + script + "' " + args);
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < out.size()) {
    const size_t nl = out.find('\n', start);
    lines.push_back(out.substr(start, nl == std::string::npos ? std::string::npos : nl - start));
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  return lines;
}

// Every line of a line source, GetStride bytes each, read chunk lines at a
// time; lines gets the count read.
inline std::vector<uint8_t> PullLines(QonNGIOR* source, int32_t* lines = nullptr, int32_t chunk = 7) {
  const int32_t stride = source->GetStride(), height = source->GetHeight();
  std::vector<uint8_t> out;
  if (stride <= 0 || height <= 0) return out;
  out.assign(size_t(stride) * size_t(height), 0);
  int32_t done = 0;
  while (done < height) {
    int32_t got = 0;
    source->ReadLines(std::min(chunk, height - done), &got, out.data() + size_t(done) * size_t(stride));
    if (got <= 0) break;
    done += got;
  }
  if (lines) *lines = done;
  return out;
}

inline bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return bool(f);
}

// The whole file as bytes.
inline std::vector<uint8_t> FileBytes(const std::string& path) {
  const std::string text = qon_test::ReadFileText(path);
  return std::vector<uint8_t>(text.begin(), text.end());
}

// ImageMagick's blue-green-red pixels of a picture after the options.
inline std::vector<uint8_t> MagickBgr(const std::string& file, const std::string& options) {
  const std::string out = qon_test::OutputAnyStatus("convert '" + file + "' " + options + " -depth 8 bgr:-");
  return std::vector<uint8_t>(out.begin(), out.end());
}

// The corpus beside the project (empty when it is absent).
inline std::string CorpusFile(const std::string& relative) {
  const std::string path = std::string(QON_BROWSER_SOURCE_DIR) + "/../../shared/corpus/" + relative;
  return std::filesystem::exists(path) ? path : "";
}

// A line source over lines held in memory: width x height pixels of bits
// per pixel, lines rounded up to 4 bytes, top-down.
class MemorySource : public QonNGIOR {
public:
  MemorySource(int32_t width, int32_t height, int32_t bits)
      : width_(width), height_(height), bits_(bits), stride_((width * bits / 8 + 3) & ~3),
        lines_(size_t(stride_) * size_t(height), 0) {}
  uint8_t* Line(int32_t y) { return lines_.data() + size_t(y) * size_t(stride_); }
  int32_t GetInfoSize() override { return 40; }
  int16_t GetInfo(plat::BitmapInfo* out) override {
    if (!out) return kQonNFail;
    std::memset(out, 0, 40);
    out->header.size = 40;
    out->header.width = width_;
    out->header.height = -height_;
    out->header.planes = 1;
    out->header.bitCount = uint16_t(bits_);
    out->header.sizeImage = uint32_t(stride_ * height_);
    return 0;
  }
  uint8_t* ReadLines(int32_t count, int32_t* got, uint8_t* buffer) override {
    int32_t n = 0;
    for (; n < count && next_ < height_; ++n, ++next_)
      std::memcpy(buffer + size_t(n) * size_t(stride_), Line(next_), size_t(stride_));
    if (got) *got = n;
    return n > 0 ? buffer : nullptr;
  }
  int16_t Rewind() override {
    next_ = 0;
    ++rewinds_;
    return 0;
  }
  int64_t GetImageBytes() override { return int64_t(stride_) * height_; }
  int32_t GetHeight() override { return height_; }
  int32_t GetWidth() override { return width_; }
  int32_t GetStride() override { return stride_; }
  int32_t Rewinds() const { return rewinds_; }
  int32_t NextLine() const { return next_; }

private:
  int32_t width_, height_, bits_, stride_;
  std::vector<uint8_t> lines_;
  int32_t next_ = 0;
  int32_t rewinds_ = 0;
};

// A memory source of 24-bit lines from ImageMagick's pixels of a picture.
inline std::unique_ptr<MemorySource> MagickSource(const std::string& file, int32_t width, int32_t height) {
  const std::vector<uint8_t> bgr = MagickBgr(file, "");
  if (bgr.size() != size_t(width) * size_t(height) * 3) return nullptr;
  auto source = std::make_unique<MemorySource>(width, height, 24);
  for (int32_t y = 0; y < height; ++y)
    std::memcpy(source->Line(y), bgr.data() + size_t(y) * size_t(width) * 3, size_t(width) * 3);
  return source;
}

class ChainTest : public TccbImageFileTest {
protected:
  void SetUp() override {
    TccbImageFileTest::SetUp();
    QonNSetReaderChooser(&readers_);
    QonNSetDeviceChooser(&devices_);
  }
  void TearDown() override {
    QonNSetReaderChooser(nullptr);
    QonNSetDeviceChooser(nullptr);
    TccbImageFileTest::TearDown();
  }
  static bool HaveTools() { return qon_test::HaveJpegTools(); }
  // A picture made by convert from the arguments (the last word may be a
  // "FORMAT:" prefix of the output).
  std::string Make(const std::string& name, const std::string& convertArgs) {
    const std::string path = dir + "/" + name;
    const bool prefix = !convertArgs.empty() && convertArgs.back() == ':';
    EXPECT_TRUE(qon_test::Sh("convert " + convertArgs + (prefix ? "" : " ") + path)) << convertArgs;
    return path;
  }
  // A smooth picture of the size (blurred plasma) as a JPEG of the sampling
  // ("1x1", "2x1" or "2x2"), made by cjpeg.
  std::string MakeJpeg(const std::string& name, int32_t w, int32_t h, const std::string& sampling) {
    const std::string ppm = dir + "/" + name + ".ppm", jpg = dir + "/" + name + ".jpg";
    EXPECT_TRUE(qon_test::Sh("convert -seed 11 -size " + std::to_string(w) + "x" + std::to_string(h) +
                             " plasma:fractal -blur 0x8 -depth 8 ppm:" + ppm));
    EXPECT_TRUE(qon_test::Sh("cjpeg -quality 95 -sample " + sampling + " -outfile " + jpg + " " + ppm));
    return jpg;
  }
  QonBMDeviceAccess devices_;
  QonBGIORAccessAllNoExifDLL readers_;
};

}  // namespace thumb_test
