// A tile-store manager with one section over a private temporary folder.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "QonBasicLibs/core/QonZMemVirtual.h"
#include "QonBasicLibs/core/QonZMemVirtualHandle.h"
#include "QonBasicLibs/core/tests/TestTempFolder.h"
#include "QonBasicLibs/tiles/QonZTccb.h"
#include "QonBasicLibs/tiles/QonZTccbManager.h"
#include "QonBasicLibs/tiles/QonZTccbSection.h"

class TccbTest : public TestTempFolder {
protected:
  // A pool of poolBlocks blocks of blockSize bytes and one section.
  void Start(int32_t blockSize = 65536, int32_t poolBlocks = 64, int64_t virtualBlocks = 4096) {
    ASSERT_EQ(mgr.InitRealMemory(int64_t{blockSize} * poolBlocks, nullptr, 0, blockSize), 0);
    sec = mgr.CreateSection(int64_t{blockSize} * 16, "sec", dir.c_str(), nullptr, int64_t{blockSize} * virtualBlocks);
    ASSERT_NE(sec, nullptr);
  }
  void TearDown() override {
    mgr.Term();
    TestTempFolder::TearDown();
  }
  int32_t RefCount(int32_t handle) {
    QonZMemVirtualHandle h;
    EXPECT_TRUE(sec->GetVirtualMemory()->GetHandleInfo(handle, &h));
    return h.refCount;
  }

public:
  static uint32_t Px(int32_t x, int32_t y) { return static_cast<uint32_t>(x * 7919 + y * 104729) | 0xFF000000u; }

protected:
  // A w x h image of the section whose pixels are Px(x, y).
  QonZTccb* PatternImage(int32_t w, int32_t h) {
    QonZTccb* t = sec->CreateTccb(4, nullptr, 0, -1, 0, nullptr);
    std::vector<uint32_t> px(size_t(w) * size_t(h));
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) px[size_t(y) * size_t(w) + size_t(x)] = Px(x, y);
    EXPECT_EQ(t->CopyBlocksFrom(QonZRect(0, 0, w, h), QonZRect(0, 0, w, h), px.data(), w, h), 0);
    return t;
  }
  uint32_t Get(QonZTccb* t, int32_t x, int32_t y) {
    uint32_t v = 0;
    EXPECT_EQ(t->GetPixel(x, y, &v), 0);
    return v;
  }

  QonZTccbManager mgr;
  QonZTccbSection* sec = nullptr;
};
