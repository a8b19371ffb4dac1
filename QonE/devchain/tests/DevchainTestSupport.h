// Shared pieces of the develop-chain tests: a tile store and a folder per
// test, DNG and raw-dump fixtures, and a block that describes a dump.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "QonBasicLibs/QonY/QonYAbsolutePath.h"
#include "QonBasicLibs/tiles/QonXTccbHost.h"
#include "QonE/bayer/tests/BayerTestSupport.h"
#include "QonE/server/tests/EngineTestSupport.h"
#include "codecs/raw/param/QonBRawReadParam.h"

namespace qontest {

class DevchainTest : public EngineTest {
protected:
  void SetUp() override {
    dir_ = MakeTempFolder();
    ASSERT_FALSE(dir_.empty());
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  QonYPathSpecA PathSpec(const std::string& name) const {
    QonYPathSpecA p;
    EXPECT_EQ(p.SetPath(Path(name).c_str()), 0);
    return p;
  }
  bool MakeDng(const std::string& name, const std::string& args) { return WriteDng(dir_, name, args); }
  // A dump of w x h 16-bit little-endian samples.
  void MakeDump(const std::string& name, int32_t w, int32_t h) {
    std::ofstream f(Path(name), std::ios::binary);
    for (int32_t i = 0; i < w * h; ++i) {
      const uint16_t v = static_cast<uint16_t>((i * 37) & 4095);
      f.put(static_cast<char>(v & 0xFF));
      f.put(static_cast<char>(v >> 8));
    }
  }
  std::string dir_;
};

// A block whose dump layout is w x h 16-bit little-endian samples at full
// scale 4095, layout code 0.
inline QonBRawReadParam DumpBlock(int32_t w, int32_t h) {
  QonBRawReadParam p;
  p.SetAppendix(0, w, h, 0x1000, 0, nullptr, 4095, nullptr, 2 * w, 0.0, 0.0, 0.0);
  p.SetWBParam(0, nullptr, nullptr, nullptr, nullptr);
  p.SetBrightnessParam(0, nullptr);
  p.SetCMParam(0, nullptr, nullptr, nullptr);
  return p;
}

}  // namespace qontest
