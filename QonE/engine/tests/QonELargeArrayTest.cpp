// Large arrays: a kept block comes back cleared or constructed, never with
// the last array's contents.
#include <gtest/gtest.h>

#include <cstdint>

#include "QonE/engine/QonELargeArray.h"

namespace {

struct Defaulted {
  int32_t a = 7;
  int32_t b = -1;
};

TEST(QonELargeArray, KeptBlocksComeBackClearedOrConstructed) {
  constexpr size_t kCount = (size_t{3} << 20) / sizeof(uint32_t) + 6;  // a size no other test uses
  const void* first = nullptr;
  {
    QonELargeArray<uint32_t> dirty;
    ASSERT_TRUE(dirty.AllocateZeroed(kCount));
    for (size_t i = 0; i < kCount; ++i) ASSERT_EQ(dirty[i], 0u);
    for (size_t i = 0; i < kCount; ++i) dirty[i] = 0xA5A5A5A5u;
    first = dirty.get();
  }
  QonELargeArray<uint32_t> again;
  ASSERT_TRUE(again.AllocateZeroed(kCount));
  EXPECT_EQ(again.get(), first);  // the kept block
  for (size_t i = 0; i < kCount; ++i) ASSERT_EQ(again[i], 0u) << i;

  // The same bytes as records with defaults: each constructed.
  for (size_t i = 0; i < kCount; ++i) again[i] = 0x5A5A5A5Au;
  again.Reset();
  QonELargeArray<Defaulted> records;
  ASSERT_TRUE(records.Allocate(kCount * sizeof(uint32_t) / sizeof(Defaulted)));
  EXPECT_EQ(static_cast<const void*>(records.get()), first);
  for (size_t i = 0; i < records.size(); ++i) {
    ASSERT_EQ(records[i].a, 7);
    ASSERT_EQ(records[i].b, -1);
  }
  EXPECT_FALSE(QonELargeArray<uint32_t>().AllocateZeroed(0));
}

}  // namespace
