// Self-tests of the develop engine, started from the debug menu. They write
// their findings to the debug log (QonZDebugPrintf) and answer 0 when they
// passed:
// - the develop reliability test develops one RAW file again and again,
//   whole and in random pieces, with the caches and the pipelining threads
//   on and off, and compares the results with each other and with the
//   first iteration's;
// - the tile-image test lets two threads write tile images at the same
//   time, on different images and on the same one, while the main thread
//   runs the tile store's memory control and block merging;
// - the image-server test lets two threads develop from one opened source
//   through two develop-chain managers at the same time.
// Differing images are dumped as ".qif" files beside the debug log.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "QonBasicLibs/QonY/QonYOneShotThread.h"
#include "QonBasicLibs/core/QonZObjContents.h"
#include "QonBasicLibs/core/QonZObjRef.h"
#include "QonBasicLibs/core/QonZRect.h"

class QonZProgress;

class QonBRawReadParam;
class QonEImageServer;
class QonYPathSpecA;
class QonZTccb;

// --- the develop road of the tests -------------------------------------------

// What the self-tests ask of a develop-chain manager. The default maker
// puts the engine's QonEDevelopISManager behind it; tests install their own.
class QonETestManager : public QonZObjContents {
public:
  ~QonETestManager() override = default;
  virtual int16_t SetCacheModes(int32_t first, int32_t second, int32_t third) = 0;
  // On: pipelining after the demosaic preprocess, the demosaic and the
  // horizontal noise stage, two threads for the stages that split. Off: no
  // stage points, one thread everywhere.
  virtual void SetThreads(bool on) = 0;
  virtual int16_t OpenSource(QonYPathSpecA& path) = 0;
  virtual int16_t SetDevelopParam(const QonBRawReadParam* block, int32_t pixelFormat, bool useImageOrientation,
                                  int32_t orientation) = 0;
  virtual int16_t GetDevelopedImageServer(QonZObjRef* out) = 0;
  // A manager sharing this one's opened source; null when none can be made.
  virtual QonETestManager* Clone() = 0;
};

using QonETestManagerMaker = QonETestManager* (*)();
// Installs a maker (null: the engine's manager); the previous one.
QonETestManagerMaker SetTestManagerMaker(QonETestManagerMaker maker);
// A new manager from the installed maker, or null.
QonETestManager* MakeTestManager();

// --- pieces -----------------------------------------------------------------

// The tests' generator: state = state x 214013 + 2531011, value = bits
// 16..30 of the state (0..32767). One per thread.
void SeedTestRandom(uint32_t seed);
int32_t NextTestRandom();
// The seed of a local time: month + 12 (day + 31 (hour + 24 (minute + 60 second))).
int32_t TestSeedOf(int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second);

// A random non-empty rectangle inside r (drawn left, top, right, bottom);
// an empty r comes back unchanged.
QonZRect RandomRectInside(const QonZRect& r);

// Compares two 4-byte tile images. 0 when equal; -1 when they differ (the
// outputs then hold the differing-pixel count, the largest B/G/R error and
// the RMS error) or the sizes differ; the comparison's failure otherwise.
// With both names the two images are dumped beside the debug log.
int16_t CompareTestImages(QonZTccb* a, QonZTccb* b, int32_t* differing, int32_t* largestError, double* rms,
                          const char* nameA, const char* nameB);

// Saves the image as name in the debug log's folder, creating the file
// exclusively and never through a link; full receives the path. 0, or the
// failure.
int16_t SaveTestDump(QonZTccb* image, const char* name, std::string* full);

// The pattern of the tile-image test into (0, 0)-(10240, 256): 10240 lines
// along y, forward from the left or backward from the right.
int16_t WriteTccbTestPattern(QonZTccb* image, bool forward);
// 0 when both images have the same valid rectangle and pixels.
int16_t VerifyTccbPair(QonZTccb* image0, QonZTccb* image1);

// Reads the whole server into a new tile-image node for the holder (when
// given). The load's status; -1 when the node cannot be made.
int16_t DevelopToTileImage(QonEImageServer* server, QonZObjRef* holder);
// A new copy of the block (null when it cannot be allocated).
QonBRawReadParam* CloneRawReadParam(const QonBRawReadParam& block);

// Develops the area of the server into a tile image for the holder: at
// once (pieces 0), or in pieces random pieces first and then the parts
// still missing. Times in milliseconds when asked for. A cancel, when
// given, is asked during each read and between the pieces: once it says
// cancelled, kQonETestCancelled.
int16_t DevelopIntoTccb(QonZObjRef* result, const QonZRect& area, QonEImageServer* server, int32_t* timeMs,
                        int32_t* randomPhaseMs, int32_t pieces, QonZProgress* cancel = nullptr);
// One develop as the reliability test needs it (rect given: just that
// rectangle, read once); cancel as above.
int16_t DevelopTestImage(QonZObjRef* result, QonYPathSpecA& path, const QonBRawReadParam* block,
                         bool useImageOrientation, int32_t orientation, bool cache, bool threads, bool trimming,
                         int32_t* timeMs, int32_t* randomPhaseMs, int32_t pieces, int32_t seed, const QonZRect* rect,
                         QonZProgress* cancel = nullptr);

// --- the tests -----------------------------------------------------------------

// A progress, when given, counts the rounds; a cancel is seen within a
// develop (kQonETestCancelled). It is asked from the thread the test runs
// on.
constexpr int16_t kQonETestCancelled = 2;
int16_t RunDevelopReliabilityTest(QonYPathSpecA& path, const QonBRawReadParam* block, bool useImageOrientation,
                                  int32_t orientation, bool trimming, int32_t iterations,
                                  QonZProgress* progress = nullptr);
int16_t RunTccbMultiThreadTest(int32_t iterations);
int16_t RunISMultiThreadTest(QonYPathSpecA& path, const QonBRawReadParam* block, int32_t iterations);

// The worker of the tile-image test: writes the pattern backwards twice
// into tile image 1 while the main thread works on its own.
class QonETestTccbMultiThread : public QonYOneShotThread {
public:
  QonETestTccbMultiThread() = default;
  ~QonETestTccbMultiThread() override;

  int16_t Run(int32_t iterations);
  bool IsBusy() const { return busy_.load(std::memory_order_acquire) != 0; }

protected:
  int16_t DoJob() override { return OneShotFunc(); }
  virtual int16_t OneShotFunc();

private:
  int16_t AccessTccbMain(bool sameImage);
  int16_t Iteration(int32_t i, bool sameImage);
  void ReportFailure();

  QonZObjRef image0_;
  QonZObjRef image1_;
  int32_t iterations_ = 0;
  bool noImage_ = false;
  // Read by the main thread while the worker runs.
  std::atomic<uint8_t> busy_{0};
};

// The worker of the image-server test: develops full size through its own
// manager while the main thread develops at reductions 2 and 4.
class QonETestISMultiThread : public QonYOneShotThread {
public:
  QonETestISMultiThread() = default;
  ~QonETestISMultiThread() override;

  int16_t Run(QonYPathSpecA& path, const QonBRawReadParam* block, int32_t iterations);
  bool IsBusy() const { return busy_.load(std::memory_order_acquire) != 0; }

protected:
  int16_t DoJob() override { return OneShotFunc(); }
  virtual int16_t OneShotFunc();

private:
  int16_t AccessTccbMain();

  QonZObjRef mainManager_;
  QonZObjRef workerManager_;
  QonBRawReadParam* mainBlock_ = nullptr;
  QonBRawReadParam* workerBlock_ = nullptr;
  QonZObjRef mainServer_;
  QonZObjRef workerServer_;
  int32_t iterations_ = 0;
  std::atomic<uint8_t> busy_{0};
};
