// The flat-aware direction judgements and the alternation helpers; all four
// judgements against an independent Python model on random neighbourhoods
// built to reach every rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <vector>

#include "QonE/demosaic/QonEDirectionJudge.h"
#include "QonE/demosaic/tests/DemosaicTestSupport.h"
#include "platform/tests/RequiredTool.h"

namespace {

struct Judged {
  int32_t result = 0;
  uint32_t diagonal = 7, gap = 7;
  uint8_t flat = 9;
  int32_t e1 = -1, e2 = -1, centre = 0;
};

// kind: 0 JudgeDirectionRB, 1 JudgeDirectionG, 2 JudgeFlatDirectionRB,
// 3 JudgeFlatDirectionG; v = centre, up, down, left, right, ul, ur, dl, dr.
Judged Judge(int kind, int32_t strength, const int32_t* v) {
  Judged j;
  j.centre = v[0];
  uint16_t a = 0xBEEF, b = 0xBEEF, c = uint16_t(v[0]);
  switch (kind) {
    case 0:
      j.result = JudgeDirectionRB(&j.diagonal, &j.gap, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]);
      j.flat = 0;
      return j;
    case 1:
      j.result = JudgeDirectionG(&j.diagonal, &j.gap, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]);
      j.flat = 0;
      return j;
    case 2:
      j.result = JudgeFlatDirectionRB(strength, &j.diagonal, &j.gap, &j.flat, &a, &b, v[1], v[2], v[3], v[4], v[5],
                                      v[6], v[7], v[8]);
      break;
    default:
      j.result = JudgeFlatDirectionG(strength, &j.diagonal, &j.gap, &j.flat, &a, &b, &c, v[1], v[2], v[3], v[4], v[5],
                                     v[6], v[7], v[8]);
      j.centre = c;
      break;
  }
  j.e1 = a == 0xBEEF ? -1 : a;
  j.e2 = b == 0xBEEF ? -1 : b;
  return j;
}

TEST(JudgeFlatDirection, WorkedCases) {
  EXPECT_EQ(PairGap(5, 9, 1, 3), 2);
  EXPECT_EQ(PairGap(1, 3, 5, 9), 2);
  EXPECT_LE(PairGap(1, 6, 3, 9), 0);
  EXPECT_LE(PairGap(3, 9, 1, 6), 0);
  EXPECT_EQ(qon_judge_detail::FlatThreshold(150, 0), 37);
  EXPECT_EQ(qon_judge_detail::FlatThreshold(150, 4087), 187);

  // Eight equal values: flat in both flat variants, with the averages.
  const int32_t eq[9] = {700, 700, 700, 700, 700, 700, 700, 700, 700};
  for (int kind : {2, 3}) {
    const Judged j = Judge(kind, 150, eq);
    EXPECT_EQ(j.flat, 1);
    EXPECT_EQ(j.result, 128);
    EXPECT_EQ(j.diagonal, 128u);
    EXPECT_EQ(j.gap, 0u);
    EXPECT_EQ(j.e1, 700);
    EXPECT_EQ(j.e2, 700);
    EXPECT_EQ(j.centre, 700);
  }
  // up = down = 100, left = right = 300, diagonals 200: 128 in every form.
  const int32_t cross[9] = {200, 100, 100, 300, 300, 200, 200, 200, 200};
  for (int kind : {0, 2}) {
    const Judged j = Judge(kind, 150, cross);
    EXPECT_EQ(j.result, 128) << kind;
    EXPECT_EQ(j.gap, 200u) << kind;
    EXPECT_EQ(j.flat, 0) << kind;
  }
  // A left column of 0 and a right column of 1000: 255.
  const int32_t cols[9] = {200, 100, 100, 300, 300, 0, 1000, 0, 1000};
  for (int kind : {0, 2}) EXPECT_EQ(Judge(kind, 150, cols).result, 255) << kind;
  // A site that is not flat keeps the caller's estimates.
  const Judged j = Judge(2, 150, cols);
  EXPECT_EQ(j.e1, -1);
  EXPECT_EQ(j.e2, -1);
}

// Neighbourhoods from a few shared levels plus jitter, so that pairs
// separate, enclose and overlap by every size the rules tell apart.
std::vector<std::array<int32_t, 11>> Neighbourhoods(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  auto pick = [&](int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(rng); };
  const int32_t scales[] = {0, 3, 20, 50, 70, 150, 400, 2000};
  const int32_t strengths[] = {150, 150, 0, 40, 300, 1000};
  std::vector<std::array<int32_t, 11>> out;
  for (size_t i = 0; i < n; ++i) {
    std::array<int32_t, 11> k{};
    k[0] = pick(0, 3);
    k[1] = strengths[pick(0, 5)];
    const int32_t base = pick(0, 4087);
    int32_t level[5];
    for (int32_t& l : level) l = pick(-1, 1) * scales[pick(0, 7)];
    const int32_t jitter = scales[pick(0, 4)];
    const int32_t layout = pick(0, 7);
    for (int p = 0; p < 9; ++p) {
      // Layouts tie the positions to the levels in different groupings.
      int32_t g = 0;
      switch (layout) {
        case 0: g = 0; break;
        case 1: g = p == 0 ? 0 : p <= 2 ? 1 : p <= 4 ? 2 : 0; break;     // vertical, horizontal
        case 2: g = p == 5 || p == 8 ? 1 : p == 6 || p == 7 ? 2 : 0; break;  // diagonals
        case 3: g = p == 5 || p == 7 ? 1 : p == 6 || p == 8 ? 2 : 0; break;  // columns
        case 4: g = p == 5 || p == 6 ? 1 : p == 7 || p == 8 ? 2 : 0; break;  // rows
        // One diagonal inside the other, the orthogonal pairs apart.
        case 6: g = p == 6 ? 1 : p == 7 ? 2 : p == 3 || p == 4 ? 4 : p >= 5 ? 0 : 3; break;
        case 7: g = p == 5 ? 1 : p == 8 ? 2 : p == 3 || p == 4 ? 4 : p >= 5 ? 0 : 3; break;
        default: g = pick(0, 2); break;
      }
      k[size_t(2 + p)] = std::clamp(base + level[g] + pick(-jitter, jitter), 0, 65535);
    }
    out.push_back(k);
  }
  return out;
}

TEST(JudgeFlatDirection, AllFourEqualTheModelOnEveryRule) {
  const auto cases = Neighbourhoods(40000, 176);
  std::ostringstream json;
  json << "{\"cases\":[";
  for (size_t i = 0; i < cases.size(); ++i) {
    json << (i ? "," : "") << "[";
    for (size_t k = 0; k < 11; ++k) json << (k ? "," : "") << cases[i][k];
    json << "]";
  }
  json << "]}";
  std::vector<int64_t> model;
  if (!qontest::RunModel("judge_model.py", json.str(), &model)) QON_SKIP_WITHOUT_TOOL("python3", "python3");
  ASSERT_EQ(model.size(), cases.size() * 8);
  std::map<int, std::set<int64_t>> reached;
  int failures = 0;
  for (size_t i = 0; i < cases.size() && failures < 10; ++i) {
    const auto& k = cases[i];
    const Judged j = Judge(k[0], k[1], k.data() + 2);
    const int64_t* m = model.data() + 8 * i;
    reached[k[0]].insert(m[7]);
    const bool same = j.result == m[0] && j.diagonal == m[1] && j.gap == m[2] && j.flat == m[3] && j.e1 == m[4] &&
                      j.e2 == m[5] && j.centre == m[6];
    if (!same) {
      ++failures;
      ADD_FAILURE() << "case " << i << " kind " << k[0] << " rule " << m[7] << ": " << j.result << "/" << m[0] << " "
                    << j.diagonal << "/" << m[1] << " " << j.gap << "/" << m[2] << " " << int(j.flat) << "/" << m[3];
    }
  }
  // Every rule of every cascade was reached.
  const std::set<int64_t> rb = {10, 11, 12, 13, 14, 20, 21, 22, 23, 24, 30, 31, 32, 33, 34};
  const std::set<int64_t> g = {14, 15, 16, 17, 18, 20, 21, 22, 23, 24, 30, 31, 32, 33, 34};
  for (int kind = 0; kind < 4; ++kind) {
    std::set<int64_t> want = kind % 2 ? g : rb;
    if (kind >= 2) want.insert(1);
    for (int64_t r : want) EXPECT_TRUE(reached[kind].count(r)) << "kind " << kind << " never reached rule " << r;
  }
}

TEST(JudgeFlatDirection, AlternationHelpers) {
  struct Case {
    int32_t t;
    uint16_t a, b, c, d;
    uint16_t smooth, average;
    uint8_t mark;
  };
  const Case cases[] = {
      {15, 100, 200, 100, 200, 150, 100, 1},  // gap 100
      {100, 100, 200, 100, 200, 200, 200, 0},  // gap not above the threshold
      {15, 100, 110, 120, 130, 110, 110, 0},  // a ramp
      {-1, 65535, 0, 65535, 0, 32767, 65535, 1},
  };
  for (const Case& k : cases) {
    uint8_t m1 = 0, m2 = 0;
    EXPECT_EQ(SmoothAlternation121(k.t, k.a, k.b, k.c, k.d, &m1), k.smooth);
    EXPECT_EQ(AverageAlternation(k.t, k.a, k.b, k.c, k.d, &m2), k.average);
    EXPECT_EQ(m1, k.mark);
    EXPECT_EQ(m2, k.mark);
  }
  // Four 7-sample pixels: channel 0 (1, 2, 1), channel 1 averaged, the rest
  // of pixel p copied.
  const uint16_t px[28] = {100, 10, 5, 1, 2, 3, 4,  200, 90, 6, 11, 12, 13, 14,
                           100, 30, 7, 0, 0, 0, 0,  200, 80, 8, 0,  0,  0,  0};
  uint16_t out[7] = {};
  uint8_t mark = 0;
  SmoothAlternationRB(out, 15, px, &mark);
  const uint16_t want[7] = {150, 20, 6, 11, 12, 13, 14};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(out[i], want[i]) << i;
  EXPECT_EQ(mark, 1);

  std::mt19937 rng(5);
  for (int i = 0; i < 2000; ++i) {
    int32_t in[4], o[4];
    for (int32_t& v : in) v = std::uniform_int_distribution<int32_t>(-5, 5)(rng);
    SplitTopTwo(in, o);
    std::vector<int32_t> s(in, in + 4);
    std::sort(s.begin(), s.end());
    EXPECT_EQ(std::max(o[2], o[3]), s[1]);
    EXPECT_EQ(std::min(o[0], o[1]), s[2]);
    EXPECT_EQ(std::min(o[2], o[3]), s[0]);
    EXPECT_EQ(std::max(o[0], o[1]), s[3]);
  }
}

}  // namespace
