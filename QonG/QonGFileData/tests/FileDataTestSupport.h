// Shared pieces of the file record tests: a folder per test, records over
// files of that folder, a stand-in Bayer input for ".nef" files that reads
// a plain sample dump (so no test needs a real camera file for the chain),
// and outside tools.
#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "QonBasicLibs/QonY/QonYAbsolutePath.h"
#include "QonBasicLibs/core/QonZEngineVersion.h"
#include "QonE/bayer/QonEISInputBayerGP.h"
#include "QonE/bayer/tests/BayerTestSupport.h"
#include "QonE/devchain/QonEDevelopISManager.h"
#include "QonE/server/tests/EngineTestSupport.h"
#include "QonG/QonGDevelopParam.h"
#include "QonG/QonGFileData/QonGFileData.h"
#include "QonG/QonGFileData/QonGFileDataInternal.h"
#include "QonG/QonGGlobal.h"

namespace qontest {

// A ".nef" stands for a dump of kDumpWidth x kDumpHeight 16-bit samples.
class DumpInput : public QonEISInputBayerGP {
public:
  static inline int32_t width = 64;
  static inline int32_t height = 48;
  DumpInput() {
    const double lens[3] = {21.6, 35.0, 35.0};
    SetRawLayout(0, width, height, 0x1000, 0, nullptr, 4095, nullptr, 2 * width, lens);
  }
  static QonEISInputBayerBase* Make() { return new DumpInput(); }
};

// The engine version the library would publish, for one test.
class ScopedEngineVersion {
public:
  explicit ScopedEngineVersion(int32_t v) : old_(GetEngineVersion()) { QonZSetEngineVersion(v); }
  ~ScopedEngineVersion() { QonZSetEngineVersion(old_); }

private:
  int32_t old_;
};

class FileDataTest : public EngineTest {
protected:
  void SetUp() override {
    dir_ = MakeTempFolder();
    ASSERT_FALSE(dir_.empty());
    previous_ = QonEDevelopISManager::SetBayerInputMaker(212, DumpInput::Make);
    // The library's global data with one raw default set for the stand-in
    // input's camera, read from its text as definitions are.
    auto* g = new QonGGlobal();
    ASSERT_NE(g->definitions.Alloc(1, true), nullptr);
    {
      QonGDevelopParam d;
      d.isRaw = 1;
      d.appendix.SetCameraName("GP Camera");
      QonYPathSpecA file = Spec("definition.mvd");
      ASSERT_EQ(d.WriteFile(file, false), 0);
      ASSERT_EQ(g->definitions.At(0)->ReadFile(file), 0);
      std::filesystem::remove(Path("definition.mvd"));
    }
    global_ = g;
    previousGlobal_ = QonGSwapGlobal(g, false, &previousOwned_);
    CurrentRecordId = -1;
    SetFileDataUseNewEngine(1);
    qonfd::SetDebugFlag(0);
  }
  void TearDown() override {
    QonEDevelopISManager::SetBayerInputMaker(212, previous_);
    DumpInput::width = 64;
    DumpInput::height = 48;
    SetFileDataUseNewEngine(1);
    qonfd::SetDebugFlag(0);
    CurrentRecordId = -1;
    QonGSwapGlobal(previousGlobal_, previousOwned_, nullptr);
    delete global_;
    std::filesystem::remove_all(dir_);
  }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  QonYPathSpecA Spec(const std::string& name) const {
    QonYPathSpecA p;
    EXPECT_EQ(p.SetPath(Path(name).c_str()), 0);
    return p;
  }
  void Touch(const std::string& name) { std::ofstream(Path(name)) << "x"; }
  // A dump for the stand-in input: sample (x, y) = (x * 37 + y * 11) & 4095.
  void MakeNef(const std::string& name, int32_t w, int32_t h) {
    DumpInput::width = w;
    DumpInput::height = h;
    std::ofstream f(Path(name), std::ios::binary);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        const uint16_t v = static_cast<uint16_t>((x * 37 + y * 11) & 4095);
        f.put(static_cast<char>(v & 0xFF));
        f.put(static_cast<char>(v >> 8));
      }
  }
  // A record over the named files, in order.
  void Open(QonGFileData& record, const std::vector<std::string>& names, uint8_t acceptAnyKind = 0) {
    std::vector<QonYPathSpecA> paths;
    for (const std::string& n : names) paths.push_back(Spec(n));
    ASSERT_EQ(record.ClearCaches(paths.data(), int32_t(paths.size()), acceptAnyKind), 0);
  }
  bool Exists(const std::string& name) const { return std::filesystem::exists(Path(name)); }
  // Modification time in nanoseconds and inode: a rename over the file
  // changes the inode even when the time stays.
  std::pair<int64_t, uint64_t> Stamp(const std::string& name) const {
    struct stat st {};
    if (::stat(Path(name).c_str(), &st) != 0) return {-1, 0};
    return {int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec, uint64_t(st.st_ino)};
  }
  std::string Tool(const std::vector<std::string>& args) { return ToolText(args, dir_); }

  std::string dir_;
  QonEDevelopISManager::BayerInputMaker previous_ = nullptr;
  QonGGlobal* global_ = nullptr;
  QonGGlobal* previousGlobal_ = nullptr;
  bool previousOwned_ = false;
};

}  // namespace qontest
