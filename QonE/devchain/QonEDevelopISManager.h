// The develop-chain manager: everything needed to develop one RAW file. It
// keeps a private raw-read parameter block and the develop options, opens
// the file's Bayer input once, and on every request brings the chain of
// develop stages behind it up to date: nodes whose inputs did not change
// are reused, the others replaced. Nodes are handed out in reference
// holders, so a caller can go on pulling from a node the manager replaced.
//
// Locking: the manager's recursive lock serialises every operation that
// reads or changes the chain. The option setters that take no lock (cache
// and pre-gain modes, stage points, thread settings) store relaxed atomics,
// so a build on another thread reads either the old or the new value.
// Operations that read a second manager (the copy, Rebuild) copy its state
// under its lock first and then work under their own; they never hold both.
//
// Readers: a manager and its copies share nodes, and a node serves one
// reader at a time. The nodes handed out for pulling (the developed, the
// reduced and the analysis node, and the image OpenRawStorage makes) come
// behind a gate (QonEImageServerReadGate) holding a read lock the manager
// shares with its copies, so a second thread's read of the same chain, or
// of a copy's chain, waits until the first one's has ended. The analysis
// scan reads under the same lock. The source node is handed out as it is
// (callers ask it for its file's data); a caller that pulls it from two
// threads must serialise the reads itself. The read lock is never taken
// while the manager's lock is held.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "QonBasicLibs/colour/QonZColorConversionBlock.h"
#include "QonBasicLibs/colour/QonZMatrix3.h"
#include "QonBasicLibs/core/QonZObjContents.h"
#include "QonBasicLibs/core/QonZObjRef.h"
#include "QonBasicLibs/core/QonZRect.h"
#include "QonBasicLibs/core/QonZSpinLock.h"
#include "QonE/devchain/QonEDevelopChainDefaults.h"
#include "QonE/devchain/QonEDevelopChainFrame.h"
#include "QonE/server/QonEISThread.h"
#include "QonE/server/QonEImageServerReadGate.h"
#include "QonE/server/QonEThread.h"
#include "codecs/raw/param/QonBRawReadParam.h"

class QonZProgress;

class QonEImageInfo;
class QonEImageServer;
class QonEISInputBayerBase;
class QonERawInfo;
class QonYPathSpecA;
class QonZStorage;

// The analysis state the automatic exposure and white balance keep.
struct QonEDevelopAnalysisState {
  QonZObjRef scanContext;
  QonZMatrix3 scanMatrix = QonZMatrix3::Identity;
  double scanVector[3] = {0.1, 0.6, 0.3};
  int32_t scanGridArgs[2] = {8, 160};
  QonZObjRef scanResult;
  double exposureByGrid = 100.0;
  double exposureByCalculator = 100.0;
  double whiteBalanceGains[2] = {-1.0, -1.0};
};

// Puts a new default raw-read block (every group at method 0) into the
// holder; 0xFFFF, with the holder left empty, when there is no memory.
int16_t CreateDefaultRawReadParam(QonZObjRef* holder);

class QonEDevelopISManager : public QonZObjContents {
public:
  // A maker of the Bayer input of one RAW kind.
  using BayerInputMaker = QonEISInputBayerBase* (*)();

  QonEDevelopISManager();
  // Shares the other's whole chain: every holder takes a new reference.
  QonEDevelopISManager(const QonEDevelopISManager& other);
  QonEDevelopISManager& operator=(const QonEDevelopISManager&) = delete;
  ~QonEDevelopISManager() override;

  bool CanDelete() override { return true; }
  // A new manager made by the copy constructor; null when memory runs out.
  virtual QonEDevelopISManager* Clone();
  // Takes the other's parameters and options, builds, then lets the source
  // and the three caches take the other's decoded data over (noWait: try
  // the other's locks once). The build's status.
  virtual int16_t Rebuild(QonEDevelopISManager* other, bool noWait);
  // Lets this chain take over the raw data another manager of the same
  // file has decoded, keeping this manager's parameters and options: when
  // the other's first cache holds lines read straight from its source (no
  // stage between them but pipelining nodes) and this chain, with its first
  // cache placed, puts that cache straight behind a source of the same
  // file, class and read mode, the cache takes the other's data over. 0
  // then; else 0xFFFF, with the cache modes as they were.
  int16_t TakeOverDecodedRaw(QonEDevelopISManager* other);

  // --- parameters and options ---
  // A copy of the block (none: the default block) and the three options. 0.
  int16_t SetDevelopParam(const QonBRawReadParam* param, int32_t outputPixelFormat, bool useImageOrientation,
                          int32_t orientation);
  int32_t GetOutputPixelFormat();
  // -1 (nothing stored) when any lies outside 0..2; else 0.
  int16_t SetCacheModes(int32_t first, int32_t second, int32_t third);
  void GetCacheModes(int32_t out[3]) const;
  int16_t SetPreGainModes(int32_t exposureMode, int32_t whiteBalanceMode);
  int16_t GetPreGainModes(int32_t* exposureMode, int32_t* whiteBalanceMode) const;

  // --- stage points and thread settings ---
  void SetStagePoints();
  void ClearStagePoints();
  void SetStagePoint(int32_t point, bool on);
  uint8_t GetStagePoint(int32_t point) const;
  void SetMultiThread();
  void SetSingleThread();
  // The value for kind 0..9; -1 for any other kind.
  int32_t GetThreadCount(int32_t kind) const;
  int32_t GetSplitMode(int32_t kind) const;
  // The pipelining node's timing record at the point; -1 without a block,
  // for an index outside 0..10 or when no node is held there.
  int16_t GetStagePointStats(int32_t point, QonEISThread::Statistics* out);
  // The timing record of the timed stage's node; -1 as above.
  int16_t GetTimedStageStats(int32_t kind, QonEThread::Statistics* out);

  // --- source ---
  // The input for the file's RAW kind into the holder: 0xFFFF (holder left
  // alone) for a switched-off kind; kind 110 only with a block, which
  // describes the dump; an empty holder and -1 for a kind without input.
  static int16_t CreateBayerInput(QonZObjRef* holder, QonYPathSpecA& path, const QonBRawReadParam* param);
  // The same for a RAW kind the caller has detected (DetectAndSetRawKind).
  static int16_t CreateBayerInputOfKind(QonZObjRef* holder, int32_t kind, const QonBRawReadParam* param);
  // Replaces the maker of a kind (null: none); the previous maker.
  static BayerInputMaker SetBayerInputMaker(int32_t kind, BayerInputMaker maker);
  // Resets the chain and opens the file's input with the read mode; with a
  // storage the input reads it from its beginning. The chain is not built.
  int16_t OpenSource(QonYPathSpecA& path, QonZStorage* storage, int32_t readMode);
  // The same for a file whose RAW kind the caller has detected.
  int16_t OpenSourceOfKind(QonYPathSpecA& path, int32_t kind, QonZStorage* storage, int32_t readMode);
  // What may stand in for a freshly made source before it opens (tests: a
  // generated chart in place of a file); true when it replaced the holder's
  // node. None is set unless a caller sets one; the previous is returned.
  using SourceReplacer = bool (*)(QonZObjRef* holder, const char* path);
  static SourceReplacer SetSourceReplacer(SourceReplacer replacer);
  // An image of the file without touching this manager's chain: the
  // input's sub-image when it has one, else the chain of a clone that opens
  // the file with the read mode the options ask for.
  int16_t OpenRawStorage(QonZObjRef* out, QonYPathSpecA& path, QonZStorage* storage, uint32_t options,
                         int32_t subImage, bool useImageOrientation, int32_t orientation);

  // --- results ---
  int16_t GetSourceImageServer(QonZObjRef* out);
  // Builds; the last node into out. The build's failure (out left alone).
  int16_t GetDevelopedImageServer(QonZObjRef* out, bool fullSize);
  // Brings the chain up to date; 0 or 0xFFFF.
  int16_t BuildDevelopChain(bool fullSize);
  // Every node holder released and every stored value back to neutral. 0.
  int16_t ResetChain();

  // --- services for the file record ---
  QonEImageInfo* GetImageInfo();
  QonERawInfo* GetRawInfoOfImage();
  QonZRect GetImageRect();
  QonZRect GetImageValidRect();
  bool IsDataAtHand();
  static bool IsValidShrinkFactor(int32_t factor);
  int32_t GetOutputWhiteLevel();
  int16_t GetAnalysisSourceImageServer(QonZObjRef* out);
  int16_t GetReducedImageServer(QonZObjRef* out);
  int16_t ClearReducedCaches();
  // The largest reduction of the half-size stage that keeps the larger side
  // at least minimum (1 when none fits); -1 when the build fails. The
  // answer may lie outside the factors the block takes (1, 2, 4): callers
  // apply IsValidShrinkFactor.
  int32_t GetPreviewReduction(int32_t minimum);
  int16_t SetColorTransform(QonZObjRef transform);
  int16_t ClearColorTransform();
  // A level of exactly -1.0 is off; the warning stage needs both set.
  int16_t SetWarningLevels(double first, double second);
  int16_t ClearWarningLevels();

  // --- automatic analysis (QonEDevelopAutoAnalysis.cpp) ---
  // The white-balance calculator of the file's parameters, the colour
  // matrix and luminance vector the file record derives from them, and the
  // scan node's two result values. 0.
  int16_t SetScanContext(QonZObjRef calculator, const double matrix[9], const double vector[3], int32_t bandPercent,
                         int32_t gridSize);
  // Drops the scan result and the cached answers. 0.
  int16_t ClearAnalysisResults();
  // The scan result into out, scanning first when there is none; 0, else
  // the failure (out emptied). A progress whose cancel is asked ends the
  // scan between two lines with the cancelled status; nothing is kept.
  int16_t RunAnalysisScan(QonZObjRef* out, QonZProgress* progress = nullptr);
  // Method 0: from the scan grid; 10: by the exposure calculator; -1 for
  // any other method.
  int16_t CalcAutoExposure(double* out, double lower, double upper, int32_t method,
                           QonZProgress* progress = nullptr);
  int16_t CalcAutoExposureByGrid(double* out, double lower, double upper, QonZProgress* progress = nullptr);
  int16_t CalcAutoExposureByCalculator(double* out, double lower, double upper, QonZProgress* progress = nullptr);
  int16_t GetAutoExposureCalc(QonZObjRef* out, QonZProgress* progress = nullptr);
  // Red and blue gains (green 1) within the limits; cached.
  int16_t CalcAutoWhiteBalance(double* redGain, double* blueGain, double lower, double upper,
                               QonZProgress* progress = nullptr);
  int16_t CalcAutoWhiteBalanceForFile(double* redGain, double* blueGain, double lower, double upper);
  int16_t GetAutoWBCalc(QonZObjRef* out);

  // --- the stage table ---
  // The table this manager's builds run (none: the process default).
  void SetStageTable(std::shared_ptr<const QonEDevelopStageTable> table);

  // Read access for the stage groups and tests.
  QonEDevelopChainState& ChainState() { return chain_; }
  QonZObjRef& ThreadNodeHolder(int32_t point) { return threadNodes_[point]; }
  QonZObjRef& LastNodeHolder() { return lastNode_; }
  QonZObjRef& SourceHolder() { return source_; }
  QonZColorConversionBlock& DevelopStateBlock() { return developState_; }
  QonEDevelopAnalysisState& AnalysisState() { return analysis_; }
  QonZRecursiveSpinLock& Lock() { return lock_; }
  // The read lock this manager's gates share with its copies'.
  const std::shared_ptr<QonEChainReadLock>& ReadLock() const { return readLock_; }

  // --- test access ---
  // One holder of the chain: its slot, its node's class id (-1 when empty),
  // the node and the values it was built with.
  struct ChainHolderView {
    int32_t slot = 0;
    int32_t classId = -1;
    QonEImageServer* node = nullptr;
    const QonEDevelopStageValues* values = nullptr;
  };
  // Every holder in slot order, as the last build left it.
  std::vector<ChainHolderView> ListChainHolders();
  // The class ids of the chain from the source to the last node built.
  std::vector<int32_t> ListChainClasses();

private:
  struct Options;
  void CopyOptionsFrom(const Options& o, bool withThreadSettings);
  Options SnapshotOptions() const;
  int16_t BuildLocked(bool fullSize);
  int16_t HandOut(QonZObjRef* out, QonZObjRef* from);
  // HandOut behind a gate of the read lock (an own holder gets the node).
  int16_t HandOutForReading(QonZObjRef* out, QonZObjRef* from);
  QonEImageServer* LastNodeBuilt();

  mutable QonZRecursiveSpinLock lock_;
  std::shared_ptr<QonEChainReadLock> readLock_;
  QonBRawReadParam rawReadParam_;
  std::atomic<int32_t> outputPixelFormat_{-2};
  std::atomic<uint8_t> useImageOrientation_{1};
  std::atomic<int32_t> orientation_{1};
  std::atomic<int32_t> openMode_{0};
  std::string sourcePath_;  // the full path the source was opened from
  std::atomic<int32_t> cacheModes_[3] = {2, 2, 2};
  std::atomic<int32_t> exposurePreGainMode_{2};
  std::atomic<int32_t> whiteBalancePreGainMode_{2};
  QonZObjRef threadNodes_[kStagePointCount];
  std::atomic<uint8_t> stagePoints_[kStagePointCount] = {};
  std::atomic<int32_t> threadCounts_[kTimedStageCount] = {};
  std::atomic<int32_t> splitModes_[kTimedStageCount] = {};
  QonZObjRef source_;
  QonEDevelopChainState chain_;
  QonZColorConversionBlock developState_;
  std::atomic<double> warningLevels_[2] = {-1.0, -1.0};
  QonZObjRef colourTransform_;
  QonZObjRef lastNode_;
  QonEDevelopAnalysisState analysis_;
  std::shared_ptr<const QonEDevelopStageTable> stageTable_;
};
