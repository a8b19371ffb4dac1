// The tile store with its default section over a private folder, a reader
// adapter over libjpeg and libpng for the loaders, and small helpers of the
// body and element tests: pattern pictures, ".qif" files, pixel rows.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "QonBasicLibs/tiles/QonZTccb.h"
#include "QonBasicLibs/tiles/TccbImageFiles.h"
#include "QonBasicLibs/tiles/tests/TccbImageFileFixture.h"
#include "QonBasicLibs/tiles/tests/TccbTestDecoders.h"

class ElementFileTest : public TccbImageFileTest {
protected:
  void SetUp() override {
    TccbImageFileTest::SetUp();
    reader.decode = DecodeAny;
    QonXTccbHost::SetReaderPrototype(&reader);
    // The previews of ".qif" files are coded without a JPEG writer: a few
    // bytes stand in (they are never decoded here).
    sec->SetCodecHooks(StubDecode, StubEncode);
  }
  static int16_t StubEncode(QonZTccb*, uint8_t** data, int64_t* length, int32_t) {
    *data = new uint8_t[4]{1, 2, 3, 4};
    *length = 4;
    return 0;
  }
  static int16_t StubDecode(QonZTccb*, const uint8_t*, int64_t, int32_t, int32_t, int32_t) { return 0; }
  // A w x h picture whose pixel (x, y) is Px(x, y) (alpha 255).
  static uint32_t Px(int32_t x, int32_t y) {
    return static_cast<uint32_t>(x * 7919 + y * 104729 + 13) | 0xFF000000u;
  }
  QonZTccb* Pattern(int32_t w, int32_t h) {
    QonZTccb* t = New();
    std::vector<uint32_t> px(size_t(w) * size_t(h));
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) px[size_t(y) * size_t(w) + size_t(x)] = Px(x, y);
    EXPECT_EQ(t->CopyBlocksFrom(QonZRect(0, 0, w, h), QonZRect(0, 0, w, h), px.data(), w, h), 0);
    return t;
  }
  // A ".qif" file of the pattern picture.
  void WriteQif(const std::string& path, int32_t w, int32_t h) {
    QonZTccb* t = Pattern(w, h);
    ASSERT_EQ(SaveTccbImageFile(t, path.c_str(), nullptr, 1, nullptr), 0);
    t->DeleteSelf();
  }
  // The image's valid rectangle and its pixels, B G R A, row by row.
  std::vector<uint8_t> All(QonZTccb* t, QonZRect* rect = nullptr) {
    QonZRect r;
    t->GetRect(&r);
    if (rect) *rect = r;
    return Pixels(t, r);
  }
  static void Drop(QonZTccb* t) {
    if (t) t->DeleteSelf();
  }
  static bool HaveTool(const char* name) {
    return RunToolOutput({"sh", "-c", std::string("command -v ") + name + " >/dev/null"});
  }

  MemoryPictureReader reader;
};
