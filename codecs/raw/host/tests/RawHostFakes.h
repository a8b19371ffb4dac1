// Fakes for the raw-kind dispatcher tests: a reader of known size and lines,
// a pipeline that records its calls and pulls lines through the host's
// sources, and a storage that counts how many of its kind are alive.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "QonBasicLibs/core/QonZStorageMemory.h"
#include "codecs/raw/host/QonBRawDevelopPipeline.h"
#include "codecs/raw/host/QonBRawReadBase.h"
#include "codecs/raw/param/QonFDevelopParam.h"

namespace rawhost_test {

// What the fakes do and what they saw; reset by each test.
struct FakeLog {
  // Reader behaviour.
  int32_t width = 8, height = 4;
  // Only fullWidth is tested: at 0 or more GetFullSize succeeds and hands out fullHeight as it
  // stands.
  int32_t fullWidth = -1, fullHeight = -1;  // -1: GetFullSize fails
  // openStatus answers the first Open counted in this log, reopenStatus each later one, even when
  // a new reader object makes the call.
  int16_t openStatus = 0, reopenStatus = 0;
  int16_t prepareStatus = -1;
  bool prepareTone = false;
  int32_t prepareMatrixCount = 0;
  // High enough that height ends the image by default; a smaller value makes the reader run dry
  // early.
  int32_t linesAvailable = 1 << 30;
  // Pipeline behaviour.
  int16_t initStatus = 0, prescanStatus = 0, buildStatus = 0;
  // Seen.
  std::vector<std::string> calls;
  int32_t createdKind = -2;
  // The constructors and destructors move the alive counts, so a log reset while a fake still
  // lives leaves its count at -1 once that fake is destroyed.
  int32_t opens = 0, closes = 0, readersAlive = 0, pipelinesAlive = 0;
  std::vector<bool> openHadArea;
  // The storage position on entry to each Open, failed ones included; -1 stands for a null
  // storage.
  std::vector<int32_t> openTell;
  int32_t area[4] = {};
  QonBRawRunGeometry buildDesc;
  QonFDevelopParam builtRecord;
  bool buildHadEnvironment = false;
  bool buildHadShot = false;
  DefectShotRecord builtShot;
  std::vector<uint16_t> lastSource;
  int32_t prescanLines = 0;
};

// An inline function's static is one object across all translation units, so a test and the fakes
// it triggers see the same log.
inline FakeLog& Log() {
  static FakeLog log;
  return log;
}

class FakeReader : public QonBRawReadBase {
public:
  FakeReader() { ++Log().readersAlive; }
  ~FakeReader() override { --Log().readersAlive; }

  int16_t Open(QonZStorage* storage, int32_t* width, int32_t* height, const int32_t* area, int32_t* left,
               int32_t* top) override {
    FakeLog& g = Log();
    const bool second = g.opens > 0;
    ++g.opens;
    g.openHadArea.push_back(area != nullptr);
    g.openTell.push_back(storage ? storage->Tell() : -1);
    if (area)
      for (int i = 0; i < 4; ++i) g.area[i] = area[i];
    const int16_t st = second ? g.reopenStatus : g.openStatus;
    // A failed open leaves the outputs, the row counter and the storage position untouched, but it
    // has already been logged.
    if (st != 0) return st;
    // Since openTell is taken before this seek, a second Open on a storage that was not rewound
    // logs 5 instead of the start position.
    if (storage) storage->Seek(5, QON_SEEK_BEGIN);  // as if a header had been read
    *width = g.width;
    *height = g.height;
    if (left) *left = area ? area[0] : 0;
    if (top) *top = area ? area[1] : 0;
    row_ = 0;
    line_.assign(static_cast<size_t>(g.width), 0);
    open_ = true;
    return 0;
  }
  int16_t Close() override {
    ++Log().closes;
    open_ = false;
    return 0;
  }
  uint16_t* ReadNextLine() override {
    // Lines end at the smaller of linesAvailable and height; a closed reader also gives null.
    if (!open_ || row_ >= Log().linesAvailable || row_ >= Log().height) return nullptr;
    // Each sample tells its row and column: row 2, x 3 gives 2004. The cast wraps values above
    // 65535, which begin in row 65 at x 535.
    for (size_t x = 0; x < line_.size(); ++x) line_[x] = static_cast<uint16_t>(row_ * 1000 + x + 1);
    ++row_;
    // The buffer belongs to the reader and is overwritten by the next call.
    return line_.data();
  }
  int16_t GetFullSize(int32_t* w, int32_t* h) override {
    if (Log().fullWidth < 0) return -1;
    *w = Log().fullWidth;
    *h = Log().fullHeight;
    return 0;
  }
  int16_t PrepareDevelop(QonFDevelopParam* record, const QonBRawReadParam*, int32_t* flag) override {
    FakeLog& g = Log();
    if (g.prepareStatus != 0) return g.prepareStatus;
    *flag = 3;
    if (g.prepareTone) {
      record->outCurveOn = 1;
      // A half-slope curve, so entry 1000 holds 500; only curve 1 is filled.
      for (int k = 0; k < QonFDevelopParam::kToneEntries; ++k) record->outCurveTable[1][k] = static_cast<uint16_t>(k / 2);
    }
    record->matrixCount = g.prepareMatrixCount;
    record->colourMatrix[0] = QonZMatrix3(2, 0, 0, 0, 4, 0, 0, 0, 8);
    record->outGammaValue[1] = 2.5;
    return 0;
  }

private:
  std::vector<uint16_t> line_;
  int32_t row_ = 0;
  bool open_ = false;
};

// The kind is a template argument, so each instance is a plain function without parameters that
// can still log which kind was asked for. The caller owns the reader.
template <int32_t Kind>
QonBRawReadBase* CreateFakeReader() {
  Log().createdKind = Kind;
  return new FakeReader;
}

class FakePipeline : public QonBRawDevelopPipeline {
public:
  FakePipeline() { ++Log().pipelinesAlive; }
  ~FakePipeline() override { --Log().pipelinesAlive; }

  int16_t Init(int32_t* record) override {
    Log().calls.push_back(record ? "Init(record)" : "Init");
    return Log().initStatus;
  }
  int16_t Prescan(const QonBRawRunGeometry* desc, QonBRawLineSource source, void* context, QonFDevelopParam* param,
                  int32_t) override {
    FakeLog& g = Log();
    g.calls.push_back("Prescan");
    if (g.prescanStatus != 0) return g.prescanStatus;
    std::vector<uint16_t> line(static_cast<size_t>(desc->width) * 3);
    for (int32_t y = 0; y < desc->height; ++y) {
      // Only the low 16 bits count as status: -1 becomes 0xFFFF, is seen as nonzero, and the cast
      // below turns it back into -1.
      const int32_t st = source(context, line.data()) & 0xFFFF;
      if (st != 0) return static_cast<int16_t>(st);
      ++g.prescanLines;
    }
    // Set only after every line was pulled, so these scales in the record show a complete prescan.
    param->rsScale[0] = 0.5;
    param->rsScale[1] = 2.0;
    return 0;
  }
  int16_t ReadLine(void* context, uint8_t* line) override { return Pull(context, line, 4); }
  int16_t ReadLine16(void* context, uint8_t* line) override { return Pull(context, line, 8); }
  int16_t End() override {
    Log().calls.push_back("End");
    return 0;
  }
  int16_t Reset() override {
    Log().calls.push_back("Reset");
    return 0;
  }
  // Keeps the geometry, shrink factor and line source that ReadLine and ReadLine16 use later, so
  // it must run before them. desc and param must not be null; defectMap and shot may be. The state
  // is stored even when buildStatus reports a failure.
  int16_t Build(const QonBRawRunGeometry* desc, QonBRawRunGeometry*, QonBRawLineSource source,
                const QonFDevelopParam* param, DefectMapSwitches* defectMap, const DefectShotRecord* shot) override {
    FakeLog& g = Log();
    g.calls.push_back("Build");
    g.buildDesc = *desc;
    g.builtRecord = *param;
    g.buildHadEnvironment = defectMap != nullptr;
    g.buildHadShot = shot != nullptr;
    if (shot) g.builtShot = *shot;
    desc_ = *desc;
    factor_ = param->shrinkFactor;
    source_ = source;
    return g.buildStatus;
  }

private:
  int16_t Pull(void* context, uint8_t* line, int bytesPerPixel) {
    std::vector<uint16_t>& src = Log().lastSource;
    // The source line is shrinkFactor times wider than the output, at three words per pixel: width
    // 4 and factor 2 give 24 words. Refilling with 0xABCD makes words the source leaves unwritten
    // stand out in lastSource.
    src.assign(static_cast<size_t>(desc_.width) * factor_ * 3, 0xABCD);
    const int32_t st = source_(context, src.data()) & 0xFFFF;
    if (st != 0) return static_cast<int16_t>(st);
    // Output bytes can outnumber source words, so the index wraps: width 8, factor 1 and 8 bytes
    // per pixel need 64 bytes from 24 words. Each byte is the low half of its word.
    for (int32_t i = 0; i < desc_.width * bytesPerPixel; ++i) line[i] = static_cast<uint8_t>(src[i % src.size()]);
    return 0;
  }

  QonBRawRunGeometry desc_;
  int32_t factor_ = 1;
  QonBRawLineSource source_ = nullptr;
};

inline QonBRawDevelopPipeline* CreateFakePipeline() { return new FakePipeline; }

// A memory storage whose live instances are counted.
class CountedStorage : public QonZStorageMemory {
public:
  // The base is constructed before bytes_, so it receives the address of an array that is zeroed
  // only after the base constructor returns.
  CountedStorage() : QonZStorageMemory(bytes_, sizeof bytes_) { ++alive; }
  ~CountedStorage() override { --alive; }
  // Kept outside FakeLog, so resetting the log does not change it.
  static inline int alive = 0;

private:
  uint8_t bytes_[64] = {};
};

}  // namespace rawhost_test
