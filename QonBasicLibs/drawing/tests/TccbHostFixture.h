// The tile-store host over a private folder, for tests whose code makes its
// images in the default section.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "QonBasicLibs/core/tests/TestTempFolder.h"
#include "QonBasicLibs/tiles/QonXTccbHost.h"
#include "QonBasicLibs/tiles/QonZTccb.h"
#include "QonBasicLibs/tiles/QonZTccbSection.h"
#include "QonBasicLibs/tiles/TccbSystemServices.h"
#include "QonBasicLibs/tiles/tests/TccbFakeMachine.h"

// Runs each test on its own host, set up over the folder that the base class provides. The base
// therefore goes first and the fake machine is installed before Init; TearDown undoes the steps in
// reverse.
class TccbHostTest : public TestTempFolder {
protected:
  void SetUp() override {
    TestTempFolder::SetUp();
    TccbFakeMachine::Install();
    ASSERT_EQ(QonXTccbHost::Init(64 * TccbFakeMachine::kMB, 256 * TccbFakeMachine::kMB, dir.c_str(), true, true,
                                 64 * TccbFakeMachine::kMB, 65536),
              0);
  }
  void TearDown() override {
    QonXTccbHost::Term();
    TccbSystemServices::Install(nullptr);
    TestTempFolder::TearDown();
  }
  // Reports a failed read but carries on, returning v, which starts at 0.
  static uint32_t Get(QonZTccb* t, int32_t x, int32_t y) {
    uint32_t v = 0;
    EXPECT_EQ(t->GetPixel(x, y, &v), 0);
    return v;
  }
  // An image is deleted through the section that holds it; null is ignored.
  static void Delete(QonZTccb* t) {
    if (t) t->GetSection()->DeleteTccb(t);
  }
};
