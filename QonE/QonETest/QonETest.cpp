// Self-tests of the develop engine.
#include "QonE/QonETest/QonETest.h"

#include "QonBasicLibs/core/QonZProgress.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <new>
#include <vector>

#include "QonBasicLibs/QonY/QonYAbsolutePath.h"
#include "QonBasicLibs/QonY/QonYDebugLog.h"
#include "QonBasicLibs/core/QonZDebugTextFile.h"
#include "QonBasicLibs/core/QonZRectList.h"
#include "QonBasicLibs/core/QonZSpinLock.h"
#include "QonBasicLibs/core/QonZTime.h"
#include "QonBasicLibs/drawing/TccbPaint.h"
#include "QonBasicLibs/tiles/QonXTccbHost.h"
#include "QonBasicLibs/tiles/QonZTccb.h"
#include "QonBasicLibs/tiles/QonZTccbLineAccess.h"
#include "QonBasicLibs/tiles/QonZTccbSection.h"
#include "QonBasicLibs/tiles/TccbImageFiles.h"
#include "QonBasicLibs/tiles/TccbRectTransfer.h"
#include "QonE/devchain/QonEDevelopISManager.h"
#include "QonE/front/QonEEngineFront.h"
#include "QonE/server/QonEEngineObjects.h"
#include "QonE/server/QonEImageServer.h"
#include "QonE/server/QonEImageServerTccb.h"
#include "codecs/raw/param/QonBRawReadParam.h"

namespace {

// General failure status of these tests, where 0 means success. Statuses from the engine are
// passed on unchanged, so a caller must test for non-zero, not for this value.
constexpr int16_t kFail = -1;
constexpr const char* kModule = "QonE/QonETest";
// Random rects developed first in a split develop; whatever they leave uncovered is then swept
// piece by piece.
constexpr int32_t kRandomPieces = 10;
// Counts differing comparisons, not rounds. The test stops when the count is greater than this, so
// at the 101st, and one round can add up to five.
constexpr int32_t kDifferingLimit = 100;
// The pattern area is 10240 wide and 256 high, and one written line holds 256 pixels, so a line is
// a column of the image. The column number needs two bytes, which the pattern stores in two
// channels.
constexpr int32_t kPatternLines = 10240;
constexpr int32_t kPatternLength = 256;

// Unchecked downcast, as is the one below: the caller must know what the reference holds. An empty
// reference gives null.
QonEImageServer* Server(const QonZObjRef& r) { return static_cast<QonEImageServer*>(r.object); }
QonZTccb* Tccb(const QonZObjRef& r) { return static_cast<QonZTccb*>(r.object); }

// Taken from the steady clock, so a change of the wall clock can't disturb a measurement. The
// value has meaning only as a difference from another call.
int64_t NowMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
// Drops the fraction: 1999 microseconds become 1 ms, and anything under 1000 becomes 0, which
// Effect has to allow for.
int32_t Millis(int64_t micros) { return static_cast<int32_t>(micros / 1000); }

// --- the engine's manager behind the tests' interface ---

class EngineTestManager : public QonETestManager {
public:
  // The reference holds the manager from here on, so whoever constructs this object must not
  // delete the manager as well.
  explicit EngineTestManager(QonEDevelopISManager* m) : ref_(m) {}
  int16_t SetCacheModes(int32_t a, int32_t b, int32_t c) override { return M()->SetCacheModes(a, b, c); }
  // Stage points and the threading mode are switched as a pair, so the manager never stays in one
  // without the other after this call.
  void SetThreads(bool on) override {
    if (on) {
      M()->SetStagePoints();
      M()->SetMultiThread();
    } else {
      M()->ClearStagePoints();
      M()->SetSingleThread();
    }
  }
  int16_t OpenSource(QonYPathSpecA& path) override { return M()->OpenSource(path, nullptr, 0); }
  int16_t SetDevelopParam(const QonBRawReadParam* block, int32_t format, bool useOrientation,
                          int32_t orientation) override {
    return M()->SetDevelopParam(block, format, useOrientation, orientation);
  }
  int16_t GetDevelopedImageServer(QonZObjRef* out) override { return M()->GetDevelopedImageServer(out, true); }
  // Gives an independent wrapper around a cloned manager, or null if either allocation fails. When
  // the wrapper can't be allocated nothing has taken the clone over, so it is deleted by hand.
  QonETestManager* Clone() override {
    QonEDevelopISManager* copy = M()->Clone();
    if (!copy) return nullptr;
    auto* made = new (std::nothrow) EngineTestManager(copy);
    if (!made) delete copy;
    return made;
  }

private:
  QonEDevelopISManager* M() const { return static_cast<QonEDevelopISManager*>(ref_.object); }
  QonZObjRef ref_;
};

// Null on failure. As in Clone, the manager is still ours if the wrapper was not made.
QonETestManager* MakeEngineManager() {
  QonEDevelopISManager* m = MakeDevelopISManager();
  if (!m) return nullptr;
  auto* made = new (std::nothrow) EngineTestManager(m);
  if (!made) delete m;
  return made;
}

// Maker used by MakeTestManager for the whole process; null selects the engine's own manager.
// Atomic, because it may be replaced while another thread reads it.
std::atomic<QonETestManagerMaker> gMaker{nullptr};
// Generator state, one per thread, so draws on another thread can't shift the sequence that a seed
// gives on this one.
thread_local uint32_t tRandom = 1;

}  // namespace

// Hands back the previous maker, so a caller can put it back afterwards. Passing null returns to
// the engine's manager.
QonETestManagerMaker SetTestManagerMaker(QonETestManagerMaker maker) { return gMaker.exchange(maker); }

// The maker is loaded once into a local, so the null test and the call see the same pointer even
// if it is exchanged in between.
QonETestManager* MakeTestManager() {
  const QonETestManagerMaker maker = gMaker.load();
  return maker ? maker() : MakeEngineManager();
}

// --- pieces -------------------------------------------------------------------

void SeedTestRandom(uint32_t seed) { tRandom = seed; }

// Linear congruential step; the unsigned arithmetic wraps modulo 2^32 by design of the language.
// Bits 16 to 30 are returned, so results run from 0 to 32767. From seed 1 the state becomes
// 2745024 and the result is 41.
int32_t NextTestRandom() {
  tRandom = tRandom * 214013u + 2531011u;
  return static_cast<int32_t>((tRandom >> 16) & 0x7FFF);
}

// Mixed-radix packing with the seconds as the highest digit, so consecutive seconds give seeds far
// apart. March 2nd, 01:00:00 gives 3 + 12 * (2 + 31 * 1) = 399. The largest ordinary time stays
// near 32 million, well inside 32 bits. The year is not part of it.
int32_t TestSeedOf(int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second) {
  return month + 12 * (day + 31 * (hour + 24 * (minute + 60 * second)));
}

// Picks a non-empty rect inside r, with right and bottom exclusive; an empty r comes back
// unchanged. The draws are made in the order left, top, right, bottom, and a side with one
// possible value takes no draw. Changing that order changes the rects a logged seed reproduces.
QonZRect RandomRectInside(const QonZRect& r) {
  const int64_t L = r.left, T = r.top, R = r.right, B = r.bottom;
  if (R - L <= 0 || B - T <= 0) return r;
  // Products in 64 bits: ranges may exceed what 32 bits hold times 32767.
  auto pick = [](int64_t low, int64_t span) { return low + int64_t{NextTestRandom()} * span / 32767; };
  // The left edge may be at most R - 1, so at least one column remains. With L = 0 and R = 100, a
  // draw of 16384 gives 16384 * 99 / 32767 = 49.
  int64_t left = L < R - 1 ? pick(L, R - 1 - L) : L;
  int64_t top = T < B - 1 ? pick(T, B - 1 - T) : T;
  left = std::clamp(left, L, R - 1);
  top = std::clamp(top, T, B - 1);
  // Drawn from left + 1 up to and including R. Continuing with left = 49, the largest draw, 32767,
  // gives 50 + 50 = 100, the full right edge.
  int64_t right = left + 1 < R ? pick(left + 1, R - left - 1) : left + 1;
  int64_t bottom = top + 1 < B ? pick(top + 1, B - top - 1) : top + 1;
  right = std::clamp(right, left + 1, R);
  bottom = std::clamp(bottom, top + 1, B);
  return QonZRect(int32_t(left), int32_t(top), int32_t(right), int32_t(bottom));
}

// Saves the image in the directory of the debug log. The name may not contain a slash, so the file
// can't land elsewhere. *full is empty if the request is refused before a path exists, but is set
// when a later step fails, so the caller can name the file in its message.
int16_t SaveTestDump(QonZTccb* image, const char* name, std::string* full) {
  if (full) full->clear();
  if (!image || !name || !*name || std::string(name).find('/') != std::string::npos) return kFail;
  const std::string log = QonZDebugFilePath();
  const size_t slash = log.rfind('/');
  if (log.empty() || slash == std::string::npos) return kFail;
  const std::string path = log.substr(0, slash + 1) + name;
  if (full) *full = path;
  // A dump of an earlier run is replaced only when it is a plain file of
  // ours; the saver writes a temporary it creates exclusively and without
  // following links, and renames it to the name.
  struct stat st;
  // lstat looks at the entry itself, so a symbolic link under this name is refused as not being a
  // regular file instead of being followed.
  if (::lstat(path.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode) || st.st_uid != ::getuid() || ::unlink(path.c_str()) != 0) return kFail;
  } else if (errno != ENOENT) {
    // The name is free only if the error was ENOENT. With another error nothing is known about the
    // entry, so no dump is written.
    return kFail;
  }
  const int16_t saved = SaveTccbImageFile(image, path.c_str(), nullptr, 0, nullptr);
  return saved;
}

// Returns 0 for equal images, kFail for a different size, a missing image or different pixels, and
// otherwise the status of the failed compare. The three outputs are written only after a completed
// compare, so callers preset them to 0 if they read them after a failure.
int16_t CompareTestImages(QonZTccb* a, QonZTccb* b, int32_t* differing, int32_t* largestError, double* rms,
                          const char* nameA, const char* nameB) {
  QonZRect ra, rb;
  if (a) a->GetRect(&ra);
  if (b) b->GetRect(&rb);
  if (!a || !b || ra != rb) {
    QonZDebugPrintf("サイズが一致していません。\n");
    return kFail;
  }
  int64_t count = 0, equal = 0;
  double deviation = 0.0;
  int32_t mx[4] = {0, 0, 0, 0};
  QonZRect bounds;
  const int16_t st = TccbCompare(a, b, &count, &equal, &deviation, mx, &bounds, nullptr, nullptr);
  if (st != 0) {
    QonZDebugPrintf("比較に失敗しました。");
    return st;
  }
  const int32_t diff = static_cast<int32_t>(count - equal);
  // Takes the first three channels only; the alpha error, mx[3], appears in the log but not in
  // *largestError.
  const int32_t largest = std::max({mx[0], mx[1], mx[2]});
  if (differing) *differing = diff;
  if (largestError) *largestError = largest;
  if (rms) *rms = deviation;
  if (diff == 0) {
    QonZDebugPrintf("一致しました。\n");
    return 0;
  }
  QonZDebugPrintf("結果が食い違っています。\n");
  QonZDebugPrintf("\t全ピクセル数:%d\n", static_cast<int32_t>(count));
  QonZDebugPrintf("\t食い違ったピクセル数:%d\n", diff);
  QonZDebugPrintf("\tRMS誤差:%8.4f\n", deviation);
  QonZDebugPrintf("\t誤差の最大値: B=%d G=%d R=%d A=%d\n", mx[0], mx[1], mx[2], mx[3]);
  QonZDebugPrintf("\t食い違ったピクセル群を囲む最小 RECT: (%4d,%4d)-(%4d,%4d) [%4d,%4d]\n", bounds.left, bounds.top,
                  bounds.right, bounds.bottom, bounds.Width(), bounds.Height());
  // Dumps are made only if both names are given. A failed save is logged and does not change the
  // returned status.
  if (nameA && nameB) {
    QonZDebugPrintf("\t誤差値が大きいので、現像結果をダンプします。\n");
    const char* names[2] = {nameA, nameB};
    QonZTccb* images[2] = {a, b};
    for (int k = 0; k < 2; ++k) {
      std::string full;
      if (SaveTestDump(images[k], names[k], &full) == 0)
        QonZDebugPrintf("\t\t現像結果%d：%s に保存しました。\n", k, full.c_str());
      else
        QonZDebugPrintf("\t\t現像結果%d %s の保存に失敗しました。\n", k, full.empty() ? names[k] : full.c_str());
    }
  }
  return kFail;
}

// Writes the same picture in either direction: forward starts at column 0, otherwise at column
// 10239. The tile-image test depends on this, since it compares images written from opposite ends.
// The image is expected to cover the whole pattern area.
int16_t WriteTccbTestPattern(QonZTccb* image, bool forward) {
  if (!image) return kFail;
  QonZTccbLineAccess access;
  const QonZRect area(0, 0, kPatternLines, kPatternLength);
  int16_t st = access.Open(image, forward ? 8 : 7, true, &area);
  if (st != 0) return st;
  std::vector<uint8_t> line;
  try {
    line.resize(size_t{kPatternLength} * 4);
  } catch (const std::bad_alloc&) {
    // The access is already open here, so it has to be closed on this path too.
    access.Close();
    return kFail;
  }
  for (int32_t k = 0; k < kPatternLines && st == 0; ++k) {
    // Pixel values come from the column c, not from the loop count k, which keeps both directions
    // identical. Going backward, k = 0 gives c = 10239, stored as 39 in p[1] and 255 in p[2].
    const int32_t c = forward ? k : kPatternLines - 1 - k;
    for (int32_t i = 0; i < kPatternLength; ++i) {
      uint8_t* p = &line[size_t(i) * 4];
      p[0] = uint8_t(i);
      p[1] = uint8_t(c >> 8);
      p[2] = uint8_t(c & 255);
      p[3] = 255;
    }
    st = access.WriteLine(line.data());
  }
  // Close runs after a failed write as well. Its own status is returned only if the writes
  // succeeded, so the first error is the one reported.
  const int16_t closed = access.Close();
  return st != 0 ? st : closed;
}

// Logs both rects and the verdict, then flushes. A missing image counts as a size mismatch, its
// rect being printed as default-constructed.
int16_t VerifyTccbPair(QonZTccb* image0, QonZTccb* image1) {
  QonZRect r0, r1;
  if (image0) image0->GetRect(&r0);
  if (image1) image1->GetRect(&r1);
  QonZDebugPrintf("TCCB0(%d,%d,%d,%d)\n", r0.left, r0.top, r0.right, r0.bottom);
  QonZDebugPrintf("TCCB1(%d,%d,%d,%d)\n", r1.left, r1.top, r1.right, r1.bottom);
  int16_t result = 0;
  if (r0 != r1 || !image0 || !image1) {
    QonZDebugPrintf("TCCB の大きさが異なってしまいました。\n");
    result = kFail;
  } else {
    // Tells the two kinds of failure apart: CompareTestImages sets this above 0 only when pixels
    // differ, so a failure that leaves it at 0 means the compare itself did not complete.
    int32_t differing = 0;
    const int16_t st = CompareTestImages(image0, image1, &differing, nullptr, nullptr, nullptr, nullptr);
    if (st == 0) {
      QonZDebugPrintf("正常です。\n");
    } else if (differing > 0) {
      QonZDebugPrintf("TCCB の内容が異なっています。\n");
      result = kFail;
    } else {
      QonZDebugPrintf("TCCB の比較に失敗しました。\n");
      result = kFail;
    }
  }
  QonZDebugFlush();
  return result;
}

// Reads the server's whole output into a new tile image. With a null holder the image is dropped
// on return and just the status counts, which is how the image-server test forces a develop. The
// holder is untouched on failure.
int16_t DevelopToTileImage(QonEImageServer* server, QonZObjRef* holder) {
  QonZObjRef node(new (std::nothrow) QonEImageServerTccb());
  auto* tccb = static_cast<QonEImageServerTccb*>(node.object);
  if (!tccb || !server) return kFail;
  const int16_t st = tccb->LoadFromServer(server, nullptr, 1, nullptr, 0, 1, 0);
  if (st == 0 && holder) *holder = node;
  return st;
}

// The caller owns the copy and deletes it. Running out of memory is turned into null, so no
// exception reaches the callers, which work with statuses.
QonBRawReadParam* CloneRawReadParam(const QonBRawReadParam& block) {
  try {
    return new QonBRawReadParam(block);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

namespace {
// What a read is given to see a cancel: the cancel's answer, without the
// read's own counting reaching the cancel's display.
class CancelOnly : public QonZProgress {
public:
  // The pointer is borrowed, so the cancel must outlive this object; ReadWithCancel keeps it on
  // the stack for a single read.
  explicit CancelOnly(QonZProgress* cancel) : cancel_(cancel) {}
  bool IsCancelled() override { return cancel_ && cancel_->IsCancelled(); }

private:
  QonZProgress* cancel_;
};

// A read's status, kQonETestCancelled when the cancel said so.
int16_t ReadWithCancel(QonEImageServer* server, const QonZRect& r, QonZProgress* cancel) {
  if (!cancel) return server->ReadRect(&r, nullptr);
  // Asked before the read, so a cancel between two pieces takes effect without starting another
  // develop.
  if (cancel->IsCancelled()) return kQonETestCancelled;
  CancelOnly seen(cancel);
  const int16_t st = server->ReadRect(&r, &seen);
  // A read that finished with 0 stays good even if the cancel came in meanwhile; the next read
  // will notice it. Only a failed read is turned into a cancel.
  return st != 0 && cancel->IsCancelled() ? kQonETestCancelled : st;
}

// A copy of the server's tile image for the holder, under its lock.
int16_t DuplicateInto(QonZObjRef* holder, QonZTccb* image) {
  // Held over the whole duplication, so that other users of the image's lock can't change it
  // halfway through.
  QonZRecursiveLockGuard g(image->GetLock());
  QonZTccb* copy = image->GetSection()->DuplicateTccb(image, -1, 0, nullptr);
  if (!copy) return kFail;
  holder->SetLocked(copy);
  return 0;
}
}  // namespace

// Develops the area at once when pieces <= 0, otherwise as random pieces followed by a sweep of
// the rest. *result, and *timeMs if given, are set only when everything succeeded; the image is
// built in a local reference until then. The time includes the copying and the log output.
int16_t DevelopIntoTccb(QonZObjRef* result, const QonZRect& area, QonEImageServer* server, int32_t* timeMs,
                        int32_t* randomPhaseMs, int32_t pieces, QonZProgress* cancel) {
  if (!result || !server) return kFail;
  const int64_t t0 = NowMicros();
  QonZObjRef made;
  int16_t st = 0;
  if (pieces <= 0) {
    QonZDebugPrintf("\t\t(%4d,%4d)-(%4d,%4d) [%4d,%4d] Developing at once...", area.left, area.top, area.right,
                    area.bottom, area.Width(), area.Height());
    QonZDebugFlush();
    st = ReadWithCancel(server, area, cancel);
    if (st == 0) {
      // The image belongs to the server and may be used only until ReleaseTccb, hence the
      // duplicate made in between. The release pairs with GetTccb also when that gave null.
      QonZTccb* image = server->GetTccb();
      st = image ? DuplicateInto(&made, image) : kFail;
      server->ReleaseTccb();
    }
    if (st == 0)
      QonZDebugPrintf("Done !\n");
    else
      QonZDebugPrintf("ERROR(%d)\n", st);
  } else {
    // The part of the area not yet developed. The loop ends when it is empty, which can happen
    // before all random pieces were drawn, for example if one of them covers the whole area.
    QonZRectList left(area);
    // Stays -1 if the area was covered before k reached pieces; the random phase then lasted until
    // the end.
    int64_t randomEnd = -1;
    for (int32_t k = 0; left.GetCount() > 0; ++k) {
      if (k == pieces) randomEnd = NowMicros();
      // Random pieces may overlap earlier ones, so the same pixels can be requested again. From k
      // == pieces on, each piece is taken from the uncovered list and excluded from it below, so
      // the loop comes to an end.
      const QonZRect piece = k < pieces ? RandomRectInside(area) : left.GetAt(0);
      QonZDebugPrintf("\t\t(%4d,%4d)-(%4d,%4d) [%4d,%4d] Developing (%d)...", piece.left, piece.top, piece.right,
                      piece.bottom, piece.Width(), piece.Height(), k);
      QonZDebugFlush();
      st = ReadWithCancel(server, piece, cancel);
      if (st != 0) {
        QonZDebugPrintf("ERROR(%d)\n", st);
        break;
      }
      QonZTccb* image = server->GetTccb();
      if (!image) {
        st = kFail;
      } else if (!made.object) {
        // The first piece brings a duplicate of the server's entire image, which gives the result
        // its size. Later pieces are copied into it at their own position.
        st = DuplicateInto(&made, image);
      } else {
        st = TccbCopyRect(image, piece, Tccb(made), piece.GetTopLeft());
      }
      // Placed before the status check, so a failed copy gives the image back too.
      server->ReleaseTccb();
      if (st != 0) {
        QonZDebugPrintf("ERROR(%d)\n", st);
        break;
      }
      QonZDebugPrintf("Done !\n");
      QonZDebugFlush();
      left.ExcludeRect(piece);
    }
    // Written in split mode alone. The end time is that of the first sweep piece, with k ==
    // pieces, or now if no sweep was needed.
    if (st == 0 && randomPhaseMs) *randomPhaseMs = Millis((randomEnd >= 0 ? randomEnd : NowMicros()) - t0);
  }
  if (st != 0) return st;
  if (timeMs) *timeMs = Millis(NowMicros() - t0);
  *result = made;
  return 0;
}

// Runs one complete develop with a manager of its own, so results of different settings don't come
// from a shared manager. With rect given, just that rect is read and duplicated, and pieces, seed,
// trimming and the times are ignored.
int16_t DevelopTestImage(QonZObjRef* result, QonYPathSpecA& path, const QonBRawReadParam* block,
                         bool useImageOrientation, int32_t orientation, bool cache, bool threads, bool trimming,
                         int32_t* timeMs, int32_t* randomPhaseMs, int32_t pieces, int32_t seed, const QonZRect* rect,
                         QonZProgress* cancel) {
  if (!result) return kFail;
  // Declared before serverRef, so the server's reference is released first and the manager's after
  // it.
  QonZObjRef managerRef(MakeTestManager());
  auto* manager = static_cast<QonETestManager*>(managerRef.object);
  if (!manager) return kFail;
  if (cache)
    manager->SetCacheModes(2, 2, 2);
  else
    manager->SetCacheModes(0, 0, 0);
  manager->SetThreads(threads);
  QonZObjRef serverRef;
  int16_t st = manager->OpenSource(path);
  if (st == 0) st = manager->SetDevelopParam(block, 32, useImageOrientation, orientation);
  if (st == 0) st = manager->GetDevelopedImageServer(&serverRef);
  // A success status without a server is treated as a failure, since everything below dereferences
  // it.
  if (st == 0 && !serverRef.object) st = kFail;
  if (st != 0) {
    QonZDebugPrintf("現像チェイン IS 生成失敗(Cache=%d / MultiThread=%d) (%d)\n", cache ? 1 : 0, threads ? 1 : 0, st);
    return st;
  }
  QonEImageServer* server = Server(serverRef);
  if (rect) {
    st = ReadWithCancel(server, *rect, cancel);
    if (st == 0) {
      QonZTccb* image = server->GetTccb();
      st = image ? DuplicateInto(result, image) : kFail;
      server->ReleaseTccb();
    }
    return st;
  }
  QonZRect area;
  st = trimming ? server->GetRect(&area) : server->GetBounds(&area);
  if (st != 0) return st;
  // Seeded directly before the pieces are drawn, so calls with the same seed, area and piece count
  // cut identical rects and differ just in cache and threads.
  SeedTestRandom(static_cast<uint32_t>(seed));
  st = DevelopIntoTccb(result, area, server, timeMs, randomPhaseMs, pieces, cancel);
  if (st == 0) {
    QonZRect got;
    if (auto* image = Tccb(*result)) image->GetRect(&got);
    // The image's rect must match the requested area in position as well as size. On a mismatch
    // *result already holds the image, so callers must go by the status.
    if (got != area) {
      QonZDebugPrintf("要求した現像サイズと、現像されたサイズが異なります。\n");
      st = kFail;
    }
  }
  return st;
}

// --- the reliability test -------------------------------------------------------

namespace {

// Totals over all comparisons of a reliability run. Its differingResults also decides when the run
// is abandoned.
struct Statistics {
  int32_t differingResults = 0;
  int32_t largestError = 0;
  double largestRms = 0.0;
  int32_t largestDiffering = 0;

  void Add(int16_t compared, int32_t differing, int32_t error, double rms) {
    // Any non-zero status counts as differing, including a size mismatch or a compare that failed.
    // Those add to the count while their values are still the callers' zeros, leaving the maxima
    // alone.
    if (compared == 0) return;
    ++differingResults;
    largestError = std::max(largestError, error);
    largestRms = std::max(largestRms, rms);
    largestDiffering = std::max(largestDiffering, differing);
  }
};

// The format must take an int and then a double. From 2000 ms to 500 ms it prints 25 % and a
// factor of 4. A time of 0 ms would divide by zero, so the value concerned is printed as 0.
void Effect(const char* format, int32_t oldMs, int32_t newMs) {
  const int32_t percent = oldMs != 0 ? 100 * newMs / oldMs : 0;
  const double factor = newMs != 0 ? double(oldMs) / double(newMs) : 0.0;
  QonZDebugPrintf(format, percent, factor);
}

// The format must hold exactly one int conversion. Output beyond 63 bytes is cut off by snprintf.
// "%06d" with 3 gives 000003.
std::string Named(const char* format, int32_t value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, format, value);
  return buffer;
}

// The six develops of an iteration, in the order they run.
struct Develop {
  const char* announce;
  // Format for the times. At-once entries print one number, split entries add the random-phase
  // time.
  const char* report;
  bool pieces, cache, threads;
};
// The order is relied on elsewhere: the effect lines and the comparison pairs address these
// entries by index, so moving one means changing both.
constexpr Develop kDevelops[6] = {
    {"\t一括現像(Cache Off / MultiThread Off)\n", "\t\t一括現像(Cache Off / MultiThread Off) : %5d ms\n", false, false,
     false},
    {"\t一括現像(Cache Off / MultiThread On )\n", "\t\t一括現像(Cache Off / MultiThread On ) : %5d ms\n", false, false,
     true},
    {"\t分割現像(Cache Off / MultiThread Off)\n", "\t\t分割現像(Cache Off / MultiThread Off) : %5d ms (%5d ms)\n", true,
     false, false},
    {"\t分割現像(Cache On  / MultiThread Off)\n", "\t\t分割現像(Cache On  / MultiThread Off) : %5d ms (%5d ms)\n", true,
     true, false},
    {"\t分割現像(Cache Off / MultiThread On )\n", "\t\t分割現像(Cache Off / MultiThread On ) : %5d ms (%5d ms)\n", true,
     false, true},
    {"\t分割現像(Cache On  / MultiThread On )\n", "\t\t分割現像(Cache On  / MultiThread On ) : %5d ms (%5d ms)\n", true,
     true, true},
};

}  // namespace

// Repeats rounds of six develops with differing settings and compares their images. Differing
// images go into the log and the statistics but do not change the returned status, which is that
// of the last develop, or the cancel status. With no iterations it returns kFail.
int16_t RunDevelopReliabilityTest(QonYPathSpecA& path, const QonBRawReadParam* block, bool useImageOrientation,
                                  int32_t orientation, bool trimming, int32_t iterations, QonZProgress* progress) {
  QonBRawReadParam working;
  if (block) working = *block;
  // Kept untouched for the whole run, so that later rounds can tell whether the working block
  // changed while the develops used it. The check right below makes sure that copying and
  // comparing work before anything is concluded from them.
  const QonBRawReadParam reference = working;
  if (!(reference == working)) {
    QonZDebugPrintf("\tQonBRawReadParam の =、または == オペレータが異常です。\n");
    return kFail;
  }
  QonZDebugPrintf("現像信頼性テスト開始(総テスト回数=%d)\n", iterations);
  QonZDebugPrintf("ランダムRect生成数=%d\n", kRandomPieces);
  QonZDebugPrintf("テストRAWファイル:%s\n", path.GetFullPathText());
  if (trimming)
    QonZDebugPrintf("テスト領域:現像有効領域のみ(トリミングあり)\n");
  else
    QonZDebugPrintf("テスト領域:RAWファイル全域(トリミングしない)\n");

  // The first round's at-once image without cache and threads; each later round is compared with
  // it.
  QonZObjRef first;
  Statistics stats;
  int16_t last = kFail;
  // The progress counts the develops, six a round; the test also ends once
  // the differing results pass their limit, so it shows whichever end is
  // nearer: the rounds done, or the differing results against the limit.
  const int64_t steps = int64_t(iterations > 0 ? iterations : 0) * 6;
  // One position per develop as long as the total fits in 32 bits, otherwise a fixed range of
  // 10000.
  const int32_t scale = steps > 0 && steps <= INT32_MAX ? int32_t(steps) : 10000;
  const auto advance = [&](int64_t developsDone) {
    if (!progress || steps <= 0) return;
    const int64_t byRounds = developsDone * scale / steps;
    const int64_t byLimit = int64_t(stats.differingResults) * scale / (kDifferingLimit + 1);
    // Shows the nearer end. With 100 iterations the scale is 600; after 10 rounds byRounds is 60,
    // but 50 differing results give 50 * 600 / 101 = 297, so 297 is shown.
    progress->SetPos(int32_t(std::min<int64_t>(std::max(byRounds, byLimit), scale)), false);
  };
  if (progress) progress->Begin(scale);
  for (int32_t i = 0; i < iterations; ++i) {
    if (progress && progress->IsCancelled()) {
      last = kQonETestCancelled;
      break;
    }
    advance(int64_t(i) * 6);
    last = kFail;
    QonZTime now;
    now.SetCurrent();
    int32_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    now.GetLocal(&year, &month, &day, &hour, &minute, &second);
    // One seed for the whole round, and it is logged, so the rects of a round can be produced
    // again.
    const int32_t seed = TestSeedOf(month, day, hour, minute, second);
    QonZDebugPrintf("%d / %d 回目のテスト : RandomSeed = %d (%04d/%02d/%02d %02d:%02d:%02d)\n", i + 1, iterations, seed,
                    year, month, day, hour, minute, second);
    QonZDebugFlush();

    // All six images stay alive until the round ends, because the comparisons come after the last
    // develop.
    QonZObjRef results[6];
    int32_t times[6] = {0, 0, 0, 0, 0, 0}, phases[6] = {0, 0, 0, 0, 0, 0};
    for (int32_t k = 0; k < 6; ++k) {
      const Develop& d = kDevelops[k];
      QonZDebugPrintf("%s", d.announce);
      last = DevelopTestImage(&results[k], path, &working, useImageOrientation, orientation, d.cache, d.threads,
                              trimming, &times[k], d.pieces ? &phases[k] : nullptr, d.pieces ? kRandomPieces : 0,
                              seed, nullptr, progress);
      // Leaves just the loop over the develops; the same test after it ends the rounds.
      if (last == kQonETestCancelled) break;
      if (last != 0) {
        QonZDebugFlush();
        return last;
      }
      advance(int64_t(i) * 6 + k + 1);
    }
    if (last == kQonETestCancelled) break;
    QonZDebugPrintf("\t現像結果レポート：\n");
    // The at-once formats use just the first number; printf evaluates and ignores surplus
    // arguments, so one call serves both kinds.
    for (int32_t k = 0; k < 6; ++k) QonZDebugPrintf(kDevelops[k].report, times[k], phases[k]);
    Effect("\t\tマルチスレッドによる効果(一括): %d %% (%6.4f 倍)\n", times[0], times[1]);
    // The split develops are judged by their random phase, where rects may overlap and repeat
    // work. The sweep after it takes uncovered parts only.
    Effect("\t\tマルチスレッドによる効果(分割): %d %% (%6.4f 倍)\n", phases[2], phases[4]);
    Effect("\t\tキャッシュによる効果: %d %% (%6.4f 倍)\n", phases[2], phases[3]);
    Effect("\t\tキャッシュ & マルチスレッドによる効果: %d %% (%6.4f 倍)\n", phases[2], phases[5]);
    QonZDebugFlush();

    int32_t differing = 0, error = 0;
    double rms = 0.0;
    if (!first.object) {
      // The first round has nothing to compare with, so its statistics come from the four pairs
      // below alone.
      first = results[0];
    } else {
      if (!(working == reference))
        QonZDebugPrintf("\t初回、今回 の現像パラメータが変化しました。メモリが壊された可能性があります。\n");
      QonZDebugPrintf("\t映像比較中(初回、今回)...");
      const std::string a = Named("%06d初回.qif", i), b = Named("%06d今回.qif", i);
      const int16_t compared = CompareTestImages(Tccb(first), Tccb(results[0]), &differing, &error, &rms, a.c_str(),
                                                 b.c_str());
      if (compared != 0) {
        QonZDebugPrintf("\t再一括現像(Cache Off / MultiThread Off)\n");
        QonZObjRef again;
        // A third develop with the same settings shows which of the two differing images can be
        // reproduced: the first round's, this round's or neither. It affects the log, not the
        // statistics.
        last = DevelopTestImage(&again, path, &working, useImageOrientation, orientation, false, false, trimming,
                                nullptr, nullptr, 0, seed, nullptr, progress);
        if (last == kQonETestCancelled) break;
        if (last != 0) {
          QonZDebugFlush();
          return last;
        }
        if (CompareTestImages(Tccb(first), Tccb(again), nullptr, nullptr, nullptr, nullptr, nullptr) == 0)
          QonZDebugPrintf("\t再現像したら、初回結果と一致しました。\n");
        else if (CompareTestImages(Tccb(results[0]), Tccb(again), nullptr, nullptr, nullptr, nullptr, nullptr) == 0)
          QonZDebugPrintf("\t再現像したら、今の現像結果と一致しました。\n");
        else
          QonZDebugPrintf("\t再現像したら、初回結果とも今の現像結果とも一致しませんでした。\n");
      }
      stats.Add(compared, differing, error, rms);
    }
    // Each pair sets result 2, the split develop without cache and threads, against another
    // setting. Result 1 is not among them and serves for the timing.
    struct Pair {
      const char* announce;
      int32_t a, b;
      const char* nameA;
      const char* nameB;
    } pairs[4] = {
        {"\t映像比較中(分割、一括)...", 2, 0, "%010d分割.qif", "%010d一括.qif"},
        {"\t映像比較中(Cache Off MT Off、Chache On  MT Off)...", 2, 3, "%010dCOffMOff.qif", "%010dCOnMOff.qif"},
        {"\t映像比較中(Cache Off MT Off、Chache Off MT On )...", 2, 4, "%010dCOffMOff.qif", "%010dCOffMOn.qif"},
        {"\t映像比較中(Cache Off MT Off、Chache On  MT On )...", 2, 5, "%010dCOffMOff.qif", "%010dCOnMOn.qif"},
    };
    for (const Pair& p : pairs) {
      QonZDebugPrintf("%s", p.announce);
      // Named by the seed here, while the comparison with the first round uses the round number.
      const std::string a = Named(p.nameA, seed), b = Named(p.nameB, seed);
      differing = error = 0;
      rms = 0.0;
      const int16_t compared = CompareTestImages(Tccb(results[p.a]), Tccb(results[p.b]), &differing, &error, &rms,
                                                 a.c_str(), b.c_str());
      stats.Add(compared, differing, error, rms);
    }
    QonZDebugPrintf("\tテスト経過レポート：\n");
    QonZDebugPrintf("\t\tトータルテスト回数:%d\n", i + 1);
    QonZDebugPrintf("\t\t異なる結果を示した回数:%d\n", stats.differingResults);
    QonZDebugPrintf("\t\tB,G,R,Aの誤差の最大:%d\n", stats.largestError);
    QonZDebugPrintf("\t\tRMS誤差の最大:%8.4f\n", stats.largestRms);
    QonZDebugPrintf("\t\t異なるピクセル数の最大:%d\n", stats.largestDiffering);
    QonZDebugFlush();
    advance(int64_t(i + 1) * 6);
    if (stats.differingResults > kDifferingLimit) {
      QonZDebugPrintf("\t\t異なる結果の回数が %d 回を超えたので、テストを中止します。\n", kDifferingLimit);
      break;
    }
  }
  if (progress) progress->End();
  QonZDebugFlush();
  return last;
}

// --- the tile-image test ----------------------------------------------------------

QonETestTccbMultiThread::~QonETestTccbMultiThread() {
  // The worker has to be finished before the images it writes are released.
  Quit();
  image0_.SetLocked(nullptr);
  image1_.SetLocked(nullptr);
}

// The worker's half of a round. It writes the pattern twice from the far end into image1_, while
// the main thread writes from the near end. busy_ is set for the duration, and the main thread
// keeps working on the images as long as IsBusy says so.
int16_t QonETestTccbMultiThread::OneShotFunc() {
  return QonYDebugLog::Instance().RunGuarded<int16_t>("OneShotFunc()", kModule, __LINE__, kFail, [&]() -> int16_t {
    busy_.store(1, std::memory_order_release);
    // A reference of its own, so the image stays alive for both writes.
    QonZObjRef hold = image1_;
    int16_t st = WriteTccbTestPattern(Tccb(hold), false);
    if (st == 0) st = WriteTccbTestPattern(Tccb(hold), false);
    busy_.store(0, std::memory_order_release);
    return st;
  });
}

// The main thread's half. With separate images it fills image0_ and then calls for memory control
// while the worker writes. With a shared image it writes image1_ at the same time as the worker,
// then runs Optimize on both images until the worker is done.
int16_t QonETestTccbMultiThread::AccessTccbMain(bool sameImage) {
  return QonYDebugLog::Instance().RunGuarded<int16_t>("AccessTccbMain()", kModule, __LINE__, kFail, [&]() -> int16_t {
    if (!sameImage) {
      int16_t st = WriteTccbTestPattern(Tccb(image0_), true);
      // Limited to 100 calls, so the main thread then goes on to WaitJob even if the worker is
      // still writing.
      for (int32_t n = 0; st == 0 && n < 100 && IsBusy(); ++n) QonXTccbHost::ControlRealMem();
      return st;
    }
    int16_t st = WriteTccbTestPattern(Tccb(image1_), true);
    while (st == 0 && IsBusy()) {
      QonZTccb* a = Tccb(image0_);
      // Optimize is called under the lock of image0_, taken anew in each pass so it is free in
      // between.
      QonZRecursiveLockGuard g(a->GetLock());
      st = a->GetSection()->Optimize(a, Tccb(image1_), nullptr, true, 1, nullptr, nullptr);
    }
    return st;
  });
}

int16_t QonETestTccbMultiThread::Iteration(int32_t i, bool sameImage) {
  if (!sameImage)
    QonZDebugPrintf("２つのスレッドで異なる TCCB をアクセスするテスト (%d 回目)\n", i);
  else
    QonZDebugPrintf("２つのスレッドで同一 TCCB をアクセスするテスト (%d 回目)\n", i);
  // The shared pass replaces image1_ alone. image0_ keeps the pattern from the separate pass
  // before it and serves as the expected picture, so a shared pass can't come first.
  for (QonZObjRef* h : sameImage ? std::vector<QonZObjRef*>{&image1_} : std::vector<QonZObjRef*>{&image0_, &image1_}) {
    QonZTccb* made = CreateEngineTccb(4);
    if (!made) {
      QonZDebugPrintf("TCCBの生成に失敗\n");
      noImage_ = true;  // ends the test without the failure report
      return kFail;
    }
    h->SetLocked(made);
  }
  if (RequestJob() != 0) {
    QonZDebugPrintf("スレッドのトリガーに失敗\n");
    return kFail;
  }
  const int16_t mainStatus = AccessTccbMain(sameImage);
  // Waited for before either status is looked at, so a failure on the main thread doesn't return
  // while the worker still uses the images. If both failed, the main status is returned.
  const int16_t subStatus = WaitJob();
  QonZDebugPrintf("テストステータス: Main=%d Sub=%d\n", mainStatus, subStatus);
  if (mainStatus != 0) return mainStatus;
  if (subStatus != 0) return subStatus;
  return VerifyTccbPair(Tccb(image0_), Tccb(image1_));
}

// Dumps whichever images exist. Without a debug log path there is no directory to save to, so it
// does nothing.
void QonETestTccbMultiThread::ReportFailure() {
  QonZObjRef* holders[2] = {&image0_, &image1_};
  if (QonZDebugFilePath().empty()) return;
  for (int k = 0; k < 2; ++k) {
    QonZTccb* image = Tccb(*holders[k]);
    if (!image) {
      QonZDebugPrintf("\t\t結果%dは生成されていませんでした。\n", k);
      continue;
    }
    std::string full;
    const std::string name = "MultiTccbTest" + std::to_string(k) + ".qif";
    if (SaveTestDump(image, name.c_str(), &full) == 0)
      QonZDebugPrintf("\t\t結果%d：%s に保存しました。\n", k, full.c_str());
    else
      QonZDebugPrintf("\t\t結果%d %s の保存に失敗しました。\n", k, full.empty() ? name.c_str() : full.c_str());
  }
}

// Each iteration runs the separate pass and then the shared one, which needs the image the former
// leaves behind. The first failure ends the loop, and the images are then dumped, except when one
// could not be created.
int16_t QonETestTccbMultiThread::Run(int32_t iterations) {
  iterations_ = iterations;
  int16_t st = 0;
  if (iterations_ <= 0) {
    st = kFail;
  } else if ((st = Begin()) != 0) {
    QonZDebugPrintf("スレッドの生成に失敗\n");
  } else {
    for (int32_t i = 0; i < iterations_ && st == 0; ++i) {
      st = Iteration(i, false);
      if (st == 0) st = Iteration(i, true);
    }
    if (noImage_) {
      QonZDebugFlush();
      return kFail;
    }
    if (st == 0) {
      QonZDebugPrintf("テストはすべて正常に終了しました。\n");
      QonZDebugFlush();
      return 0;
    }
  }
  ReportFailure();
  QonZDebugFlush();
  return st;
}

int16_t RunTccbMultiThreadTest(int32_t iterations) {
  QonETestTccbMultiThread test;
  return test.Run(iterations);
}

// --- the image-server test -----------------------------------------------------------

QonETestISMultiThread::~QonETestISMultiThread() {
  // Stops the worker first, since it uses the manager, server and block released below. Servers go
  // before the managers they came from, and the owned parameter blocks go last.
  Quit();
  mainServer_.SetLocked(nullptr);
  workerServer_.SetLocked(nullptr);
  mainManager_.SetLocked(nullptr);
  workerManager_.SetLocked(nullptr);
  delete mainBlock_;
  delete workerBlock_;
}

// The worker asks for the image server at shrink factor 1 while the main thread switches between 2
// and 4. It touches only its own manager, block and server, so whatever the two threads share lies
// behind the cloned managers.
int16_t QonETestISMultiThread::OneShotFunc() {
  return QonYDebugLog::Instance().RunGuarded<int16_t>("OneShotFunc()", kModule, __LINE__, kFail, [&]() -> int16_t {
    busy_.store(1, std::memory_order_release);
    auto* manager = static_cast<QonETestManager*>(workerManager_.object);
    workerBlock_->SetShrinkFactor(1);
    int16_t st = manager->SetDevelopParam(workerBlock_, -2, true, 1);
    if (st == 0) st = manager->GetDevelopedImageServer(&workerServer_);
    busy_.store(0, std::memory_order_release);
    return st;
  });
}

int16_t QonETestISMultiThread::AccessTccbMain() {
  return QonYDebugLog::Instance().RunGuarded<int16_t>("AccessTccbMain()", kModule, __LINE__, kFail, [&]() -> int16_t {
    auto* manager = static_cast<QonETestManager*>(mainManager_.object);
    int32_t f = 2;
    int16_t st = 0;
    // Runs at least once, even if the worker has already finished. The factor goes 2, 4, then 8,
    // which is set back to 2, so each pass changes the parameters.
    do {
      mainBlock_->SetShrinkFactor(f);
      st = manager->SetDevelopParam(mainBlock_, -2, true, 1);
      if (st == 0) st = manager->GetDevelopedImageServer(&mainServer_);
      // No holder is passed: the image is thrown away, as the aim is to make the server develop
      // while the worker sets up its own.
      if (st == 0) st = DevelopToTileImage(Server(mainServer_), nullptr);
      f *= 2;
      if (f > 4) f = 2;
    } while (st == 0 && IsBusy());
    return st;
  });
}

// Prepares one manager, block and server per thread and lets both threads work at once in each
// iteration. Early returns may leave things half prepared; the destructor releases them.
int16_t QonETestISMultiThread::Run(QonYPathSpecA& path, const QonBRawReadParam* block, int32_t iterations) {
  iterations_ = iterations;
  if (iterations_ <= 0 || !block) return kFail;
  // Two copies, because each thread sets its own shrink factor in its block.
  mainBlock_ = CloneRawReadParam(*block);
  workerBlock_ = CloneRawReadParam(*block);
  if (!mainBlock_ || !workerBlock_) return kFail;
  mainManager_.SetLocked(MakeTestManager());
  auto* manager = static_cast<QonETestManager*>(mainManager_.object);
  if (!manager) return kFail;
  manager->SetCacheModes(2, 2, 2);
  int16_t st = manager->OpenSource(path);
  if (st != 0) return st;
  // Cloned after the cache modes are set and the source is open; the worker never opens a source
  // itself.
  workerManager_.SetLocked(manager->Clone());
  if (!workerManager_.object) return kFail;
  st = Begin();
  if (st != 0) {
    QonZDebugPrintf("スレッドの生成に失敗\n");
    return st;
  }
  for (int32_t i = 0; i < iterations_; ++i) {
    QonZDebugPrintf("２つのスレッドで同時に同一の IS から現像結果を取得するテスト (%d / %d 回目)\n", i, iterations_);
    st = RequestJob();
    if (st != 0) {
      QonZDebugPrintf("スレッドのトリガーに失敗\n");
      return st;
    }
    const int16_t mainStatus = AccessTccbMain();
    // As in the tile-image test, the worker is waited for before a failed main status may return,
    // since the next step would release what it uses.
    const int16_t subStatus = WaitJob();
    QonZDebugPrintf("テストステータス: Main=%d Sub=%d\n", mainStatus, subStatus);
    if (mainStatus != 0) return mainStatus;
    if (subStatus != 0) return subStatus;
  }
  QonZDebugPrintf("テストはすべて正常に終了しました。\n");
  return 0;
}

int16_t RunISMultiThreadTest(QonYPathSpecA& path, const QonBRawReadParam* block, int32_t iterations) {
  QonETestISMultiThread test;
  const int16_t st = test.Run(path, block, iterations);
  // Flushed here, so the log is written out whichever way Run returned.
  QonZDebugFlush();
  return st;
}
