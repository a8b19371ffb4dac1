// Shared pieces of the engine-front tests: a folder per test, the fixture
// script beside this file, and the engine prototypes every node clones.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "QonBasicLibs/QonY/QonYAbsolutePath.h"
#include "QonE/bayer/tests/BayerTestSupport.h"
#include "QonE/devchain/QonERawKind.h"
#include "QonE/inputs/tests/InputTestSupport.h"

namespace qontest {

inline std::string FrontScript() { return SourceRoot() + "/QonE/front/tests/front_fixtures.py"; }

class FrontTest : public InputTest {
protected:
  void SetUp() override {
    InputTest::SetUp();
    dir_ = MakeTempFolder();
    ASSERT_FALSE(dir_.empty());
  }
  void TearDown() override {
    SetRawKindSwitches(true, true, true);
    std::filesystem::remove_all(dir_);
    InputTest::TearDown();
  }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  QonYPathSpecA PathSpec(const std::string& name) const {
    QonYPathSpecA p;
    EXPECT_EQ(p.SetPath(Path(name).c_str()), 0);
    return p;
  }
  // front_fixtures.py with the words of args.
  bool Fixture(const std::vector<std::string>& args) {
    std::vector<std::string> argv{QON_TEST_PYTHON, FrontScript()};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunTool(argv);
  }
};

}  // namespace qontest
