// The rows of a decoder run ahead on a thread: the same rows in the same
// order whatever the reader's pace, nothing decoded past a failing row,
// and a stop that ends a thread waiting on a full ring.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "codecs/raw/decompress/QonZRawDamage.h"
#include "codecs/raw/decompress/QonZRowsAhead.h"

namespace {

// Row r of a made-up decoder: values that differ in every row and column.
uint16_t Value(int32_t r, int32_t x) { return uint16_t(r * 7919 + x * 31 + (r ^ x)); }

QonZRowsAhead::DecodeRow Counting(int32_t width, std::atomic<int32_t>* decoded, int32_t failAt = -1,
                                  uint32_t failure = 0) {
  return [=](uint16_t* row) -> uint32_t {
    const int32_t r = decoded->fetch_add(1);
    for (int32_t x = 0; x < width; ++x) row[x] = Value(r, x);
    return failAt >= 0 && r >= failAt ? failure : 0;
  };
}

TEST(QonZRowsAheadThread, GivesTheDecodersRowsInOrderAtEveryPace) {
  // Wide rows hold a ring of 16, narrow ones 128: both wrap many times.
  for (int32_t width : {40000, 3000}) {
    for (bool slowReader : {false, true}) {
      SCOPED_TRACE(testing::Message() << width << (slowReader ? " slow reader" : " fast reader"));
      const int32_t rows = 700;
      std::atomic<int32_t> decoded{0};
      QonZRowsAhead ahead;
      ASSERT_TRUE(ahead.Start(width, rows, Counting(width, &decoded)));
      std::vector<uint16_t> row(static_cast<size_t>(width));
      int32_t bad = 0;
      for (int32_t r = 0; r < rows; ++r) {
        if (slowReader && r % 50 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        // Every fifth row is dropped unseen, as a reader skipping rows does.
        const bool drop = r % 5 == 3;
        ASSERT_EQ(ahead.Next(drop ? nullptr : row.data()), 0u);
        if (drop) continue;
        for (int32_t x = 0; x < width; ++x) bad += row[size_t(x)] != Value(r, x);
      }
      EXPECT_EQ(bad, 0);
      // Past the last row: a decoder out of data, no wait.
      EXPECT_EQ(ahead.Next(row.data()), QON_RAW_DAMAGE_DATA_ENDED);
      ahead.Stop();
      EXPECT_EQ(decoded.load(), rows);
    }
  }
}

TEST(QonZRowsAheadThread, NothingIsDecodedPastAFailingRow) {
  const int32_t width = 64, rows = 500, failAt = 37;
  std::atomic<int32_t> decoded{0};
  QonZRowsAhead ahead;
  ASSERT_TRUE(ahead.Start(width, rows, Counting(width, &decoded, failAt, QON_RAW_DAMAGE_UNKNOWN_CODE)));
  std::vector<uint16_t> row(static_cast<size_t>(width));
  for (int32_t r = 0; r < failAt; ++r) ASSERT_EQ(ahead.Next(row.data()), 0u);
  // The failing row comes with its pixels and its status; every later one
  // with the status alone.
  EXPECT_EQ(ahead.Next(row.data()), QON_RAW_DAMAGE_UNKNOWN_CODE);
  EXPECT_EQ(row[5], Value(failAt, 5));
  for (int32_t r = failAt + 1; r < failAt + 4; ++r) {
    EXPECT_EQ(ahead.Next(row.data()), QON_RAW_DAMAGE_UNKNOWN_CODE);
    EXPECT_EQ(row[5], 0);
  }
  ahead.Stop();
  EXPECT_EQ(decoded.load(), failAt + 1);
}

TEST(QonZRowsAheadThread, StopEndsAThreadWaitingOnAFullRingAndStartBeginsAfresh) {
  const int32_t width = 100, rows = 100000;
  std::atomic<int32_t> decoded{0};
  QonZRowsAhead ahead;
  ASSERT_TRUE(ahead.Start(width, rows, Counting(width, &decoded)));
  std::vector<uint16_t> row(static_cast<size_t>(width));
  for (int32_t r = 0; r < 10; ++r) ASSERT_EQ(ahead.Next(row.data()), 0u);
  // The thread fills its ring (128 rows of 100 values) and waits.
  while (decoded.load() < 10 + 128) std::this_thread::yield();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(decoded.load(), 10 + 128);
  ahead.Stop();
  EXPECT_FALSE(ahead.Running());
  EXPECT_EQ(ahead.Next(row.data()), QON_RAW_DAMAGE_DATA_ENDED);

  // A second start on another decoder: its own rows from the first.
  std::atomic<int32_t> again{0};
  ASSERT_TRUE(ahead.Start(width, 3, Counting(width, &again)));
  for (int32_t r = 0; r < 3; ++r) {
    ASSERT_EQ(ahead.Next(row.data()), 0u);
    EXPECT_EQ(row[9], Value(r, 9));
  }
  // No rows, no width or no decoder: nothing starts.
  EXPECT_FALSE(ahead.Start(0, 10, Counting(1, &again)));
  EXPECT_FALSE(ahead.Start(10, 0, Counting(10, &again)));
  EXPECT_FALSE(ahead.Start(10, 10, nullptr));
  EXPECT_FALSE(ahead.Running());
}

}  // namespace
