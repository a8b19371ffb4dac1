// Profiler sections, their process-wide list and the report.
#include "QonBasicLibs/QonY/QonYPerformanceProfiler.h"

#include <cstdio>
#include <string>

#include "QonBasicLibs/core/QonZList.h"
#include "QonBasicLibs/core/QonZSpinLock.h"
#include "platform/File.h"
#include "platform/PrivateWorkFolder.h"
#include "platform/Threads.h"

namespace {

// Measures named intervals and reports them from one process-wide list of sections. A section
// joins the list when built with profiling on and leaves it when destroyed; Start and Stop work on
// its own atomic state without the list's locks. Code needing both locks takes registrationLock
// before listLock, and the report holds the former throughout so that no listed section can leave
// while it is being read.
struct Registry {
  uint8_t registrationLock = 0;
  uint8_t listLock = 0;
  QonZList sections;
};

// Never destroyed: sections that are statics may leave after it would be.
Registry& Sections() {
  static Registry* r = new Registry;
  return *r;
}

std::atomic<uint8_t> g_enabled{0};

constexpr const char* kTitle = "QonYPerformanceProfiler::WriteReport() : パフォーマンスプロファイル結果";

}  // namespace

QonYPerformanceProfiler::QonYPerformanceProfiler(const char* name) : enabled_(g_enabled.load()) {
  // The switch is sampled once, so the destructor removes just those sections that were added,
  // even if the switch has changed since.
  if (!enabled_) return;
  Registry& r = Sections();
  QonZSpinLockGuard reg(&r.registrationLock);
  name_ = name ? name : "";
  QonZSpinLockGuard list(&r.listLock);
  r.sections.AddTail(this);
}

// g++ 12 misjudges the registry's lock bytes as zero-sized where the guards
// are inlined into this destructor and warns about the release store.
#pragma GCC diagnostic push
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#endif
QonYPerformanceProfiler::~QonYPerformanceProfiler() {
  if (!enabled_) return;
  Registry& r = Sections();
  QonZSpinLockGuard reg(&r.registrationLock);
  QonZSpinLockGuard list(&r.listLock);
  r.sections.Remove(this);
}
#pragma GCC diagnostic pop

void QonYPerformanceProfiler::Start() {
  if (!enabled_) return;
  uint64_t seen = state_.load(std::memory_order_acquire);
  uint32_t me = plat::CurrentThreadId();
  // The counter is read before the interval becomes visible, so a Stop
  // never sees an open interval without its start.
  int64_t now = QonYCounterNow();
  // A failed exchange reloads seen, so the busy test runs again before each retry.
  do {
    if ((seen & 0xFF) != kIdle) {
      ignoredStarts_.fetch_add(1, std::memory_order_relaxed);
      return;
    }
  } while (!state_.compare_exchange_weak(seen, State(me, kClosing), std::memory_order_acq_rel));
  // The kClosing mark claims the section while start_ is written: other Starts count as ignored
  // and a Stop finds no kTiming. The release store then publishes the start time.
  start_.Set(now);
  state_.store(State(me, kTiming), std::memory_order_release);
}

int32_t QonYPerformanceProfiler::Stop() {
  if (!enabled_) return 0;
  // Read first, so the atomic work below is not counted in the interval.
  int64_t now = QonYCounterNow();
  uint32_t me = plat::CurrentThreadId();
  uint64_t seen = state_.load(std::memory_order_acquire);
  if (static_cast<uint32_t>(seen >> 8) != me) {
    // The Stop of a Start that was ignored changes nothing.
    int32_t n = ignoredStarts_.load(std::memory_order_relaxed);
    // Uses up one ignored Start. If thread A owns the interval and B's Start raised the count to
    // 1, B's Stop lowers it to 0 and A's interval stays open.
    while (n > 0)
      if (ignoredStarts_.compare_exchange_weak(n, n - 1, std::memory_order_relaxed)) return 0;
  }
  if ((seen & 0xFF) != kTiming) return 0;
  // Changes the low byte and keeps the owner: for thread 5, 0x501 (timing) becomes 0x502
  // (closing), and 0x500 (idle) at the end.
  uint64_t closing = (seen & ~uint64_t(0xFF)) | kClosing;
  // Of several competing Stops one wins this exchange, so the plain totals below have a single
  // writer.
  if (!state_.compare_exchange_strong(seen, closing, std::memory_order_acq_rel)) return 0;
  int64_t elapsed = QonYCounterMicroseconds(start_.GetStart(), now);
  // Intervals of 30 and 10 give total 40, count 2, maximum 30 and minimum 10, reported as an
  // average of 20.
  total_ += elapsed;
  count_ += 1;
  if (elapsed > maximum_) maximum_ = elapsed;
  if (elapsed < minimum_) minimum_ = elapsed;
  // Must follow the totals: once the state is idle another thread may open and close an interval.
  state_.store(closing & ~uint64_t(0xFF), std::memory_order_release);
  return static_cast<int32_t>(elapsed);
}

void QonYPerformanceProfiler::SetEnabled(uint8_t enabled) { g_enabled.store(enabled); }

bool QonYPerformanceProfiler::IsProfilingEnabled() { return g_enabled.load() != 0; }

int32_t QonYPerformanceProfiler::BuildReportText(QonZTextBuffer* out) {
  if (!out) return -1;
  Registry& r = Sections();
  QonZSpinLockGuard reg(&r.registrationLock);
  out->Clear();
  int32_t n;
  {
    // The count stays valid after this lock is released, because joining and leaving also need
    // registrationLock, held here until the end.
    QonZSpinLockGuard list(&r.listLock);
    n = r.sections.GetCount();
  }
  int32_t lines = 0;
  for (int32_t i = 0; i < n; ++i) {
    QonYPerformanceProfiler* s;
    {
      QonZSpinLockGuard list(&r.listLock);
      s = static_cast<QonYPerformanceProfiler*>(r.sections.GetAtSeq(i));
    }
    // Also keeps the average below from dividing by zero.
    if (!s || s->count_ == 0) continue;
    QonZStringEx2 line;
    line.Format("%s\t平均=%d 最小=%d 最大=%d (単位=μ秒：計測回数=%d回)\r\n", QonZStringEx2(s->name_).GetString(),
                static_cast<int32_t>(s->total_ / s->count_), static_cast<int32_t>(s->minimum_),
                static_cast<int32_t>(s->maximum_), s->count_);
    out->Append(line.GetString());
    ++lines;
  }
  return lines;
}

int32_t QonYPerformanceProfiler::WriteReport(const QonYPathSpecA& path) {
  if (!path.IsValid()) return -1;
  std::string file = path.GetFullPathText();
  if (file.empty()) return -1;
  QonZTextBuffer body;
  int32_t lines = BuildReportText(&body);
  // Returns before the file is opened, so an existing report is not replaced when there is nothing
  // to write.
  if (lines <= 0) return lines;
  plat::File f;
  if (!f.Open(file.c_str(), plat::FileAccess::Write, plat::FileDisposition::CreateAlways,
              plat::FileShare::DenyReadWrite, plat::FileHint::Normal, true))
    return -1;
  std::string title = std::string(kTitle) + "\r\n";
  f.WriteAt(0, title.data(), static_cast<int64_t>(title.size()));
  int64_t n = body.GetLength();
  if (f.WriteAt(static_cast<int64_t>(title.size()), body.GetText(), n) != n) return -1;
  return lines;
}

bool QonYPerformanceProfiler::DefaultReportPath(QonYPathSpecA* out) {
  std::string folder = plat::PrivateWorkFolder();
  // An empty folder must stop here, or the path would become "/MVDRep10.log" in the root folder.
  if (folder.empty() || !out) return false;
  return out->SetPath((folder + "/" + kReportName).c_str()) == 0;
}
