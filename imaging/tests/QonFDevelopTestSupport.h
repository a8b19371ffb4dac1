// Shared pieces of the develop pipeline's tests: a mosaic line source, a
// recording stage table, the numpy models beside these tests and small
// helpers for outside tools.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "imaging/QonFDevelop.h"

namespace developtest {

// A mosaic of w x h sensor values handed out a line at a time as 48-bit
// grey pixels (the value in all three samples); failAt names the read that
// fails (-1 none).
struct MosaicFeed {
  std::vector<uint16_t> m;
  int32_t w = 0, h = 0;
  int32_t next = 0, reads = 0, failAt = -1;

  static int32_t Read(void* context, void* line) {
    auto* f = static_cast<MosaicFeed*>(context);
    if (f->reads++ == f->failAt || f->next >= f->h) return 0xFFFF;
    uint16_t* out = static_cast<uint16_t*>(line);
    const uint16_t* row = f->m.data() + size_t(f->next) * f->w;
    for (int32_t x = 0; x < f->w; ++x) out[3 * x] = out[3 * x + 1] = out[3 * x + 2] = row[x];
    ++f->next;
    return 0;
  }
};

inline QonBRawRunGeometry Geometry(int32_t w, int32_t h) {
  QonBRawRunGeometry g;
  g.width = w;
  g.height = h;
  g.fullWidth = w;
  g.fullHeight = h;
  return g;
}

inline std::vector<uint16_t> RandomValues(size_t n, uint32_t seed, uint32_t lo, uint32_t hi) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<uint32_t> d(lo, hi);
  std::vector<uint16_t> v(n);
  for (auto& s : v) s = uint16_t(d(rng));
  return v;
}

// A block that develops the plainest way: no mosaic sharpening, no
// alternation smoothing, linear tables up to 4087, gamma 1 and no highlight
// repair, at shrink factor f and demosaic method 3.
inline QonFDevelopParam PlainParam(int32_t f = 1) {
  QonFDevelopParam p;
  p.sharpRawStrength = 0;
  p.nrStrength = 0;
  p.demosaicMethod = 3;
  p.shrinkFactor = f;
  for (int c = 0; c < 3; ++c) {
    p.inputScale[c] = 4087;
    p.outGammaValue[c] = 1.0;
  }
  p.highlightHalve = 0;
  return p;
}

inline std::string Python() { return QON_TEST_PYTHON; }
inline std::string ModelScript() { return std::string(QON_IMAGING_SOURCE_DIR) + "/tests/develop_model.py"; }
// A fresh folder under $QON_TEST_TMP (or /tmp); every folder made is removed
// with its contents when the test program exits, whatever the test did.
inline std::string TempDir() {
  struct Made {
    std::vector<std::string> dirs;
    ~Made() {
      std::error_code ec;
      for (const std::string& d : dirs) std::filesystem::remove_all(d, ec);
    }
  };
  static Made made;
  const char* t = std::getenv("QON_TEST_TMP");
  std::string base = t && *t ? t : "/tmp";
  std::filesystem::create_directories(base);
  std::string dir = base + "/qon-develop-XXXXXX";
  std::vector<char> buf(dir.begin(), dir.end());
  buf.push_back(0);
  if (!mkdtemp(buf.data())) {
    ADD_FAILURE() << "no folder under " << base << ": " << std::strerror(errno);
    return "";
  }
  made.dirs.push_back(buf.data());
  return buf.data();
}

// Runs the model in a mode on the input text; the integers of each line it
// prints. False when it could not run (python3 or numpy missing).
inline bool RunModel(const std::string& mode, const std::string& input, std::vector<std::vector<int64_t>>* out) {
  const std::string dir = TempDir();
  if (dir.empty()) return false;
  const std::string in = dir + "/in.txt", res = dir + "/out.txt";
  std::ofstream(in) << input;
  const std::string cmd =
      Python() + " '" + ModelScript() + "' " + mode + " < '" + in + "' > '" + res + "' 2>'" + dir + "/err.txt'";
  const bool ok = std::system(cmd.c_str()) == 0;
  std::ifstream f(res);
  out->clear();
  std::string line;
  while (std::getline(f, line)) {
    std::istringstream values(line);
    out->emplace_back();
    int64_t v = 0;
    while (values >> v) out->back().push_back(v);
  }
  std::filesystem::remove_all(dir);
  return ok;
}

inline bool HaveTool(const char* name) {
  const std::string cmd = std::string("command -v ") + name + " > /dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

// A stage that only records: its creation, its connection (bits per
// pixel) and its release, in one shared log.
struct StageLog {
  std::vector<std::string> made, released;
  std::vector<int32_t> bits;
  static StageLog& Get() {
    static StageLog log;
    return log;
  }
};

class RecordingStage : public QonFBase {
public:
  explicit RecordingStage(QonFDevelopStageClass c) : c_(c) { StageLog::Get().made.push_back(Name()); }
  ~RecordingStage() override { StageLog::Get().released.push_back(Name()); }
  int16_t Init(FilterInfo*) override { return 0; }
  int16_t SetDefaultParam(void*) override { return 0; }
  int16_t Execute(const FilterRunDescription* in, FilterRunDescription*, FilterLineReader, const void*) override {
    StageLog::Get().bits.push_back(in->bitsPerPixel);
    return 0;
  }
  int16_t ProcessNextLine(void*, void*) override { return 0xFFFF; }
  int16_t EndRun() override { return 0; }
  int16_t ResetRun() override { return 0; }
  int16_t CheckBitsPerPixel(int32_t) override { return 0; }
  std::string Name() const { return QonFDevelopStageClassName(c_); }

private:
  QonFDevelopStageClass c_;
};

inline QonFBase* CreateRecording(QonFDevelopStageClass c) { return new RecordingStage(c); }

// Installs the recording creator for every class while it lives, or only
// clears the classes given as missing; restores the table afterwards.
class StageTableScope {
public:
  StageTableScope() {
    for (int32_t i = 0; i < int32_t(QonFDevelopStageClass::kCount); ++i)
      saved_[i] = QonFDevelopSetStageCreator(QonFDevelopStageClass(i), CreateRecording);
    StageLog::Get() = StageLog{};
  }
  void Remove(QonFDevelopStageClass c) { QonFDevelopSetStageCreator(c, nullptr); }
  ~StageTableScope() {
    for (int32_t i = 0; i < int32_t(QonFDevelopStageClass::kCount); ++i)
      QonFDevelopSetStageCreator(QonFDevelopStageClass(i), saved_[i]);
  }

private:
  QonFDevelopStageCreator saved_[int32_t(QonFDevelopStageClass::kCount)] = {};
};

// Develops the whole frame through ReadLine16: h lines of w pixels of four
// samples; status of the first failing line in *status.
inline std::vector<uint16_t> Develop16(QonFDevelop& d, void* context, int32_t w, int32_t h, int16_t* status) {
  std::vector<uint16_t> out(size_t(w) * h * 4);
  *status = 0;
  for (int32_t y = 0; y < h && *status == 0; ++y)
    *status = d.ReadLine16(context, reinterpret_cast<uint8_t*>(out.data() + size_t(y) * w * 4));
  return out;
}

// The record and mosaic of a nearest-neighbour develop for the model.
inline std::string JsonOfDevelop(const QonFDevelopParam& p, const std::vector<uint16_t>& mosaic, int32_t w, int32_t h) {
  std::ostringstream o;
  o.precision(17);
  o << "{\"width\":" << w << ",\"height\":" << h << ",\"black\":[" << p.black[0] << "," << p.black[1] << ","
    << p.black[2] << "],\"inputScale\":[" << p.inputScale[0] << "," << p.inputScale[1] << "," << p.inputScale[2]
    << "],\"saturation\":[" << p.saturation[0] << "," << p.saturation[1] << "," << p.saturation[2]
    << "],\"linPointCount\":0,\"linPoints\":[[],[],[]],\"curves\":[[],[],[]],\"gainRed\":1,\"gainBlue\":1,"
       "\"gainAll\":1,\"gammaB\":"
    << p.gammaBValue << ",\"outGamma\":" << p.outGammaValue[0] << ",\"halve\":" << int(p.highlightHalve)
    << ",\"matrices\":[";
  for (int i = 0; i < p.matrixCount; ++i) {
    o << (i ? "," : "") << "[";
    for (int k = 0; k < 9; ++k) o << (k ? "," : "") << p.colourMatrix[i].m[k];
    o << "]";
  }
  o << "],\"mosaic\":[";
  for (size_t i = 0; i < mosaic.size(); ++i) o << (i ? "," : "") << mosaic[i];
  o << "]}";
  return o.str();
}

}  // namespace developtest
