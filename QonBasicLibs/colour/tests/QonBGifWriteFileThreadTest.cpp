// Two GIF writes and an outside reduction run at once each give what they
// give alone: the writer and the adapters share one process-wide context
// under one lock.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "QonBasicLibs/colour/QonBGifWriteFile.h"
#include "QonBasicLibs/colour/tests/GifTestSupport.h"
#include "QonBasicLibs/core/tests/TestTempFolder.h"

using namespace giftest;

class Thread : public TestTempFolder {};

TEST_F(Thread, ConcurrentWritesGiveTheBytesOfEachAlone) {
  const uint8_t key[3] = {9, 8, 7};
  // The pictures differ in size, seed and key, so state carried over from one run into another
  // would change the result.
  const QonBGMemoryImage a = Picture(97, 61, 21), b = Picture(64, 80, 22, key, 5), c = Picture(40, 33, 23);
  const std::string aloneA = dir + "/a.gif", aloneB = dir + "/b.gif";
  ASSERT_EQ(QonBGifWriteFile(aloneA.c_str(), &a, false, nullptr, nullptr), 1);
  ASSERT_EQ(QonBGifWriteFile(aloneB.c_str(), &b, true, key, nullptr), 1);
  // The wanted results are taken before any thread starts, with nothing else running.
  const std::string wantA = ReadFile(aloneA), wantB = ReadFile(aloneB), wantC = ReducedRgb(c, nullptr);
  constexpr int kRounds = 4;
  // The vectors get their full size here, so no thread makes them grow. Each thread writes only
  // its own vectors, which therefore need no lock.
  std::vector<std::string> gotA(kRounds), gotB(kRounds), gotC(kRounds);
  std::vector<int32_t> resA(kRounds), resB(kRounds);
  std::thread ta([&] {
    for (int i = 0; i < kRounds; ++i) {
      // Thread and round are both part of the name, so no two writes share a target file.
      const std::string p = dir + "/ta" + std::to_string(i) + ".gif";
      resA[i] = QonBGifWriteFile(p.c_str(), &a, false, nullptr, nullptr);
      gotA[i] = ReadFile(p);
    }
  });
  std::thread tb([&] {
    for (int i = 0; i < kRounds; ++i) {
      const std::string p = dir + "/tb" + std::to_string(i) + ".gif";
      resB[i] = QonBGifWriteFile(p.c_str(), &b, true, key, nullptr);
      gotB[i] = ReadFile(p);
    }
  });
  std::thread tc([&] {
    for (int i = 0; i < kRounds; ++i) gotC[i] = ReducedRgb(c, nullptr);
  });
  // The results may be read only after all three joins.
  ta.join();
  tb.join();
  tc.join();
  for (int i = 0; i < kRounds; ++i) {
    EXPECT_EQ(resA[i], 1);
    EXPECT_EQ(resB[i], 1);
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing whole binary files.
    EXPECT_TRUE(gotA[i] == wantA) << i;
    EXPECT_TRUE(gotB[i] == wantB) << i;
    EXPECT_TRUE(gotC[i] == wantC) << i;
  }
}
