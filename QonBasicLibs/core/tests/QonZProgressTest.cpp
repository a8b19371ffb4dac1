// Tests of QonZProgress: progress interface of long operations.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "QonBasicLibs/core/QonZProgress.h"

namespace {

// Keeps each report in order, so a row can check both the values and that no repeated percentage
// was sent.
struct Recorder : QonZProgress {
  void OnProgress(int32_t p) override { reports.push_back(p); }
  std::vector<int32_t> reports;
};

struct Step {
  std::function<int16_t(QonZProgress&)> call;
  int16_t status;
};

struct Case {
  const char* name;
  std::vector<Step> steps;
  std::vector<int32_t> reports;
};

int16_t Begin(QonZProgress& p, int32_t t) { return p.Begin(t); }

// Follow the row with total 1000. Position 1 is 0.1 percent but reports 1, since work has begun;
// position 2 is still 1 and sends nothing. 995 gives 99, and 1000 stays at 99, because 100 is sent
// only by ending the run. End then reports it.
TEST(Progress, ReportsOnlyChangedPercentages) {
  using P = QonZProgress&;
  // In the "relative total" row the position stays at 50 while the total moves. Adding 50 to the
  // total of 50 makes 50 of 100, so the report falls from 99 to 50; a total of 25 lies below the
  // position and gives 99. A Begin made while suspended starts no run, which is why End after
  // Resume returns -1.
  const Case cases[] = {
      {"no total keeps 0",
       {{[](P p) { return Begin(p, 0); }, 0}, {[](P p) { return p.SetPos(5, false); }, 0}},
       {0}},
      {"1, 99 and 100 at the edges",
       {{[](P p) { return Begin(p, 1000); }, 0},
        {[](P p) { return p.SetPos(1, false); }, 0},
        {[](P p) { return p.SetPos(2, false); }, 0},
        {[](P p) { return p.SetPos(995, false); }, 0},
        {[](P p) { return p.SetPos(1000, false); }, 0},
        {[](P p) { return p.End(); }, 0}},
       {0, 1, 99, 100}},
      {"relative steps",
       {{[](P p) { return Begin(p, 100); }, 0},
        {[](P p) { return p.SetPos(10, true); }, 0},
        {[](P p) { return p.SetPos(0, true); }, 0},
        {[](P p) { return p.SetPos(10, true); }, 0}},
       {0, 10, 20}},
      {"begin while running ends the old run",
       {{[](P p) { return Begin(p, 10); }, 0}, {[](P p) { return Begin(p, 10); }, 0}},
       {0, 100, 0}},
      {"relative total",
       {{[](P p) { return Begin(p, 50); }, 0},
        {[](P p) { return p.SetPos(50, false); }, 0},
        {[](P p) { return p.SetTotal(0, true); }, 0},
        {[](P p) { return p.SetTotal(50, true); }, 0},
        {[](P p) { return p.SetTotal(25, false); }, 0}},
       {0, 99, 50, 99}},
      {"idle object refuses",
       {{[](P p) { return p.End(); }, -1},
        {[](P p) { return p.SetPos(3, false); }, -1},
        {[](P p) { return p.SetTotal(3, false); }, -1}},
       {}},
      {"suspended object does nothing",
       {{[](P p) { p.Suspend(); return Begin(p, 10); }, 0},
        {[](P p) { return p.SetPos(5, false); }, 0},
        {[](P p) { return p.End(); }, 0},
        {[](P p) { p.Resume(); return p.End(); }, -1},
        {[](P p) { return Begin(p, 10); }, 0},
        {[](P p) { return p.SetPos(5, false); }, 0}},
       {0, 50}},
      {"negative total and overflowing steps stay in range",
       {{[](P p) { return Begin(p, -10); }, 0},
        {[](P p) { return p.SetPos(5, false); }, 0},
        {[](P p) { return p.SetTotal(INT32_MAX, false); }, 0},
        {[](P p) { return p.SetPos(INT32_MAX, false); }, 0},
        {[](P p) { return p.SetPos(INT32_MAX, true); }, 0}},
       {0, 1, 99, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Recorder r;
    // The steps share one object and build on each other, so their order matters; the status is
    // checked at each step, the reports only after the last.
    for (size_t i = 0; i < c.steps.size(); ++i) EXPECT_EQ(c.steps[i].call(r), c.steps[i].status) << "step " << i;
    EXPECT_EQ(r.reports, c.reports);
  }
}

// The run is still open when p is destroyed. By the time the base destructor runs, the derived
// part is gone, so no call can reach its OnProgress and no closing 100 appears in seen.
TEST(Progress, DestructionReachesNoDerivedReport) {
  struct External : QonZProgress {
    explicit External(std::vector<int32_t>* out) : out(out) {}
    void OnProgress(int32_t p) override { out->push_back(p); }
    std::vector<int32_t>* out;
  };
  std::vector<int32_t> seen;
  {
    External p(&seen);
    p.Begin(10);
    // Cancelling only sets this field. The operation has to ask IsCancelled itself in order to
    // stop.
    p.cancelled = 1;
    EXPECT_TRUE(p.IsCancelled());
  }
  EXPECT_EQ(seen, std::vector<int32_t>{0});
}

}  // namespace
