// The develop-chain manager: parameters, source, hand-outs and copies.
#include "QonE/devchain/QonEDevelopISManager.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <new>

#include "QonBasicLibs/QonY/QonYAbsolutePath.h"
#include "QonBasicLibs/core/QonZStorage.h"
#include "QonE/bayer/QonEISInputBayerBase.h"
#include "QonE/bayer/QonEISInputBayerCanon.h"
#include "QonE/bayer/QonEISInputBayerDCR.h"
#include "QonE/bayer/QonEISInputBayerDNG.h"
#include "QonE/bayer/QonEISInputBayerERF.h"
#include "QonE/bayer/QonEISInputBayerMEF.h"
#include "QonE/bayer/QonEISInputBayerMRW.h"
#include "QonE/bayer/QonEISInputBayerNEF.h"
#include "QonE/bayer/QonEISInputBayerORF.h"
#include "QonE/bayer/QonEISInputBayerPEF.h"
#include "QonE/bayer/QonEISInputBayerPana.h"
#include "QonE/bayer/QonEISInputBayerRAF.h"
#include "QonE/bayer/QonEISInputBayerGP.h"
#include "QonE/chain/QonERawInfo.h"
#include "QonE/devchain/QonERawKind.h"
#include "QonE/develop/QonEISDevelopDemosaicHalfBL.h"
#include "QonE/server/QonEImageInfo.h"
#include "QonE/server/QonEImageServer.h"
#include "QonE/server/QonEImageServerFilterCache.h"

namespace {
// Equal to the int16_t(0xFFFF) returned elsewhere here, so callers meet a single failure value
// whichever spelling a method uses.
constexpr int16_t kFail = -1;
// Relaxed order keeps a single load or store whole but orders nothing between two options. Code
// that needs several values to belong together must not rely on these atomics alone.
constexpr auto kRelaxed = std::memory_order_relaxed;

// Process-wide, not per manager: the first default construction sets the shared defaults up, and
// constructors running at the same moment wait until that has finished.
std::once_flag gFirstConstruction;

// The one range check behind both the cache modes and the pre-gain modes.
bool InModeRange(int32_t v) { return v >= 0 && v <= 2; }

// The makers of the Bayer inputs by RAW kind; 110 is made apart (it needs
// the block's dump layout).
struct MakerRow {
  int32_t kind;
  QonEDevelopISManager::BayerInputMaker maker;
};
// Gives the table a plain function pointer per input class. Without memory it returns null, which
// CreateBayerInputOfKind turns into a failure with an emptied holder.
template <class Input>
QonEISInputBayerBase* Make() {
  return new (std::nothrow) Input();
}
// Guards the maker column of gMakers, which SetBayerInputMaker can change while another thread
// looks a kind up.
std::mutex gMakerMutex;
// Searched from the top by kind, so a kind belongs in one row, while one class may serve several:
// both DNG kinds make the same input. kRawKindPlain has no row, so SetBayerInputMaker cannot
// replace how it is made.
MakerRow gMakers[] = {{kRawKindDng, Make<QonEISInputBayerDNG>},
                      {kRawKindLinearDng, Make<QonEISInputBayerDNG>},
                      {kRawKindCRW, Make<QonEISInputBayerCRW>},
                      {kRawKindCanonRawTiff, Make<QonEISInputBayerCanonRawTiff>},
                      {kRawKindCR2, Make<QonEISInputBayerCR2>},
                      {kRawKindNEF, Make<QonEISInputBayerNEF>},
                      {kRawKindORF, Make<QonEISInputBayerORF>},
                      {kRawKindMRW, Make<QonEISInputBayerMRW>},
                      {kRawKindPEF, Make<QonEISInputBayerPEF>},
                      {kRawKindRAF, Make<QonEISInputBayerRAF>},
                      {kRawKindDCR, Make<QonEISInputBayerDCR>},
                      {kRawKindMEF, Make<QonEISInputBayerMEF>},
                      {kRawKindMamiyaPRV, Make<QonEISInputBayerMEF>},
                      {kRawKindERF, Make<QonEISInputBayerERF>},
                      {kRawKindPanaRAW, Make<QonEISInputBayerPanaRAW>}};

// Returns a copy of the pointer, so the maker itself runs after the mutex is released and may take
// as long as it likes. A maker replaced meanwhile counts from the next lookup on.
QonEDevelopISManager::BayerInputMaker MakerOf(int32_t kind) {
  std::lock_guard<std::mutex> g(gMakerMutex);
  for (const MakerRow& r : gMakers)
    if (r.kind == kind) return r.maker;
  return nullptr;
}

// The GP input described by the block's dump layout; null when the block
// gives no usable layout.
QonEISInputBayerBase* MakeGP(const QonBRawReadParam& p) {
  auto* gp = new (std::nothrow) QonEISInputBayerGP();
  if (!gp) return nullptr;
  // The four appendix numbers become the visible area. When they make an empty rectangle, the
  // layout call gets null, meaning that no area was given, in place of a rectangle without pixels.
  const QonZRect visible(p.appendixRect[0], p.appendixRect[1], p.appendixRect[2], p.appendixRect[3]);
  if (gp->SetRawLayout(p.appendixValues[0], p.appendixValues[1], p.appendixValues[2], p.appendixValues[3],
                       p.appendixValues[4], p.appendixWords, p.appendixWhite, visible.IsEmpty() ? nullptr : &visible,
                       p.appendixLineSize, p.appendixLens) != 0) {
    // No reference holder owns the object yet, so it is deleted directly.
    delete gp;
    return nullptr;
  }
  return gp;
}

// A default block: white balance, exposure, dark level and colour matrix
// at method 0.
QonBRawReadParam MakeDefaultRawReadParam() {
  QonBRawReadParam p;
  p.SetWBParam(0, nullptr, nullptr, nullptr, nullptr);
  p.SetBrightnessParam(0, nullptr);
  p.SetDCParam(0);
  p.SetCMParam(0, nullptr, nullptr, nullptr);
  return p;
}

// The cast is unchecked: use it just for holders that carry image servers, such as the source, the
// chain slots, the stage points and the last node, not for the colour transform. An empty holder
// gives null.
QonEImageServer* NodeOf(const QonZObjRef& h) { return static_cast<QonEImageServer*>(h.object); }
}  // namespace

int16_t CreateDefaultRawReadParam(QonZObjRef* holder) {
  if (holder == nullptr) return -1;
  auto* block = new (std::nothrow) QonBRawReadParam(MakeDefaultRawReadParam());
  // Runs for a null block too, so a failure does not leave an earlier object in the holder.
  holder->SetLocked(block);
  return block ? 0 : int16_t(0xFFFF);
}

// Every option a copy or a rebuild takes over.
struct QonEDevelopISManager::Options {
  int32_t outputPixelFormat = -2;
  uint8_t useImageOrientation = 1;
  int32_t orientation = 1;
  int32_t openMode = 0;
  int32_t cacheModes[3] = {2, 2, 2};
  // Index 0 is the exposure mode, index 1 the white-balance mode.
  int32_t preGain[2] = {2, 2};
  // From here down the fields are thread settings: a copy takes them over, Rebuild does not.
  uint8_t stagePoints[kStagePointCount] = {};
  int32_t threadCounts[kTimedStageCount] = {};
  int32_t splitModes[kTimedStageCount] = {};
};

// Makes a read lock of its own; just the copy constructor shares an existing one. The process
// defaults must be set up before the loads below read them, hence the call_once at the top.
QonEDevelopISManager::QonEDevelopISManager() : readLock_(std::make_shared<QonEChainReadLock>()) {
  std::call_once(gFirstConstruction, [] {
    SetStagePointDefaults();
    SetMultiThreadDefaults();
  });
  for (int k = 0; k < kCacheCount; ++k) cacheModes_[k].store(GetCacheModeDefault(k), kRelaxed);
  int32_t e = 2, w = 2;
  GetPreGainModeDefaults(&e, &w);
  exposurePreGainMode_.store(e, kRelaxed);
  whiteBalancePreGainMode_.store(w, kRelaxed);
  for (int i = 0; i < kStagePointCount; ++i) stagePoints_[i].store(GetStagePointDefault(i), kRelaxed);
  for (int k = 0; k < kTimedStageCount; ++k) {
    threadCounts_[k].store(GetThreadCountDefault(k), kRelaxed);
    splitModes_[k].store(GetSplitModeDefault(k), kRelaxed);
  }
  // The null block makes SetDevelopParam store the default parameter block, so a manager has
  // usable parameters before a caller sets any.
  SetDevelopParam(nullptr, -2, true, 1);
  ResetChain();
}

// Only the other's lock is taken, since no other thread can know the new object yet. That lock may
// already be held by this thread, as when OpenRawStorage clones its own manager, so it has to be
// recursive.
QonEDevelopISManager::QonEDevelopISManager(const QonEDevelopISManager& other)
    : QonZObjContents(), readLock_(other.readLock_) {
  QonZRecursiveLockGuard g(&other.lock_);
  rawReadParam_ = other.rawReadParam_;
  CopyOptionsFrom(other.SnapshotOptions(), true);
  for (int i = 0; i < kStagePointCount; ++i) threadNodes_[i] = other.threadNodes_[i];
  source_ = other.source_;
  sourcePath_ = other.sourcePath_;
  // A slot's node and the values it was built with are copied as a pair, so the new manager's
  // record still describes the nodes it holds. Both managers then refer to the same nodes, and a
  // later reset of one clears its own holders and not the other's.
  for (int s = 0; s < kSlotCount; ++s) {
    chain_.nodes[s] = other.chain_.nodes[s];
    chain_.values[s] = other.chain_.values[s];
  }
  chain_.branchKind = other.chain_.branchKind;
  chain_.lensHandedOver = other.chain_.lensHandedOver;
  for (int i = 0; i < 3; ++i) chain_.lens[i] = other.chain_.lens[i];
  developState_ = other.developState_;
  for (int i = 0; i < 2; ++i) warningLevels_[i].store(other.warningLevels_[i].load(kRelaxed), kRelaxed);
  colourTransform_ = other.colourTransform_;
  lastNode_ = other.lastNode_;
  analysis_ = other.analysis_;
  stageTable_ = other.stageTable_;
}

QonEDevelopISManager::~QonEDevelopISManager() {
  // Downstream holders first, so each node drops its source after its users.
  lastNode_.SetLocked(nullptr);
  colourTransform_.SetLocked(nullptr);
  // Clearing a holder gives up one reference. A node that a copy or a caller still holds lives on.
  for (int s = kSlotCount - 1; s >= 0; --s) chain_.nodes[s].SetLocked(nullptr);
  for (int i = kStagePointCount - 1; i >= 0; --i) threadNodes_[i].SetLocked(nullptr);
  source_.SetLocked(nullptr);
}

QonEDevelopISManager* QonEDevelopISManager::Clone() { return new (std::nothrow) QonEDevelopISManager(*this); }

// Takes no lock itself; both callers hold the manager's lock, which keeps SetDevelopParam out but
// not the lock-free setters. While cache modes 0, 1, 2 are being changed to 2, 2, 2, a snapshot
// can therefore read 2, 1, 2.
QonEDevelopISManager::Options QonEDevelopISManager::SnapshotOptions() const {
  Options o;
  o.outputPixelFormat = outputPixelFormat_.load(kRelaxed);
  o.useImageOrientation = useImageOrientation_.load(kRelaxed);
  o.orientation = orientation_.load(kRelaxed);
  o.openMode = openMode_.load(kRelaxed);
  for (int k = 0; k < kCacheCount; ++k) o.cacheModes[k] = cacheModes_[k].load(kRelaxed);
  o.preGain[0] = exposurePreGainMode_.load(kRelaxed);
  o.preGain[1] = whiteBalancePreGainMode_.load(kRelaxed);
  for (int i = 0; i < kStagePointCount; ++i) o.stagePoints[i] = stagePoints_[i].load(kRelaxed);
  for (int k = 0; k < kTimedStageCount; ++k) {
    o.threadCounts[k] = threadCounts_[k].load(kRelaxed);
    o.splitModes[k] = splitModes_[k].load(kRelaxed);
  }
  return o;
}

// Stores the options and builds nothing; they count from the next build.
void QonEDevelopISManager::CopyOptionsFrom(const Options& o, bool withThreadSettings) {
  outputPixelFormat_.store(o.outputPixelFormat, kRelaxed);
  useImageOrientation_.store(o.useImageOrientation, kRelaxed);
  orientation_.store(o.orientation, kRelaxed);
  openMode_.store(o.openMode, kRelaxed);
  for (int k = 0; k < kCacheCount; ++k) cacheModes_[k].store(o.cacheModes[k], kRelaxed);
  exposurePreGainMode_.store(o.preGain[0], kRelaxed);
  whiteBalancePreGainMode_.store(o.preGain[1], kRelaxed);
  // Rebuild stops here. An option added above this line is taken over by Rebuild and by copies,
  // one added below it by copies alone.
  if (!withThreadSettings) return;
  for (int i = 0; i < kStagePointCount; ++i) stagePoints_[i].store(o.stagePoints[i], kRelaxed);
  for (int k = 0; k < kTimedStageCount; ++k) {
    threadCounts_[k].store(o.threadCounts[k], kRelaxed);
    splitModes_[k].store(o.splitModes[k], kRelaxed);
  }
}

// Works in two steps, first copying the other's state into locals and then building under its own
// lock. If both locks were held at once, two managers rebuilding from one another on two threads
// could wait for each other for ever.
int16_t QonEDevelopISManager::Rebuild(QonEDevelopISManager* other, bool noWait) {
  if (!other) return kFail;
  // The other's state, copied under its lock alone.
  QonBRawReadParam param;
  Options opts;
  // These holders keep the other's nodes alive once its lock is released, even if it resets its
  // chain in the meantime.
  QonZObjRef otherSource, otherCaches[3];
  QonEDevelopAnalysisState otherAnalysis;
  {
    QonZRecursiveLockGuard g(&other->lock_);
    param = other->rawReadParam_;
    opts = other->SnapshotOptions();
    otherSource = other->source_;
    otherCaches[0] = other->chain_.nodes[cacheNode1];
    otherCaches[1] = other->chain_.nodes[cacheNode2];
    otherCaches[2] = other->chain_.nodes[cacheNode3];
    otherAnalysis = other->analysis_;
  }
  QonZRecursiveLockGuard g(&lock_);
  rawReadParam_ = param;
  // The stage points and thread settings stay this manager's own.
  CopyOptionsFrom(opts, false);
  // The build has to come before the take-over, because it makes the nodes that receive the data.
  // When it fails, the parameters and options stored above remain, while the analysis state is
  // still this manager's earlier one.
  const int16_t st = BuildLocked(false);
  if (st != 0) return st;
  // Decoded data and cached tiles move over where both sides have the node;
  // a node that cannot take them over refuses, which changes nothing.
  const int32_t cacheSlots[3] = {cacheNode1, cacheNode2, cacheNode3};
  const int32_t flag = noWait ? 1 : 0;
  // A manager and its copy can hold the very same source, and then there is nothing to move. The
  // same test guards the caches below.
  if (otherSource.object && source_.object && otherSource.object != source_.object)
    NodeOf(source_)->TakeOverFrom(NodeOf(otherSource), flag);
  for (int k = 0; k < 3; ++k) {
    QonZObjRef& mine = chain_.nodes[cacheSlots[k]];
    if (otherCaches[k].object && mine.object && otherCaches[k].object != mine.object)
      NodeOf(mine)->TakeOverFrom(NodeOf(otherCaches[k]), flag);
  }
  // Comes last, so that the analysis answers are taken over only together with a chain that was
  // built from the same parameters.
  analysis_ = otherAnalysis;
  return st;
}

namespace {

// Whether the node reads the source's lines unchanged: it is the source,
// or pipelining nodes lead from it to the source.
bool ReadsStraightFrom(QonEImageServer* node, QonEImageServer* source) {
  // Climbs one source at a time, starting with what the node itself reads from. For cache, thread
  // node, source: the first hop finds the thread node and goes on, the second finds the source and
  // returns true. With a demosaic stage above the cache the first hop returns false. The limit of
  // 16 ends the walk even if the links formed a ring.
  for (int32_t hops = 0; node && hops < 16; ++hops) {
    auto* filter = dynamic_cast<QonEImageServerFilter*>(node);
    QonEImageServer* up = filter ? filter->GetSource() : nullptr;
    // A node without a source gives null here, which would match a null source. The caller
    // therefore has to test the source for null as well.
    if (up == source) return true;
    if (!dynamic_cast<QonEISThread*>(up)) return false;
    node = up;
  }
  return false;
}

}  // namespace

// First collects the other's source, first cache, path and mode, then checks that both sides
// describe the same raw data, and only then changes this chain: it switches the first cache on,
// builds and moves the data. Refusals before that point leave this manager as it was.
int16_t QonEDevelopISManager::TakeOverDecodedRaw(QonEDevelopISManager* other) {
  if (!other || other == this) return kFail;
  QonZObjRef otherSource, otherCache;
  std::string otherPath;
  int32_t otherMode = 0;
  bool straight = false;
  {
    // The other's chain is read under its lock alone: its builds link the
    // nodes under it.
    QonZRecursiveLockGuard g(&other->lock_);
    // Copied holders, so the old cache and its source stay alive for the take-over after the
    // other's lock is gone.
    otherSource = other->source_;
    otherCache = other->chain_.nodes[cacheNode1];
    otherPath = other->sourcePath_;
    otherMode = other->openMode_.load(kRelaxed);
    straight = ReadsStraightFrom(NodeOf(otherCache), NodeOf(otherSource));
  }
  // An empty slot and a node of another class both give null, and both are refused below.
  auto* old = dynamic_cast<QonEImageServerFilterCache*>(NodeOf(otherCache));
  QonEImageServer* oldSource = NodeOf(otherSource);
  if (!old || !oldSource || !straight || !old->HasCachedData()) return kFail;

  QonZRecursiveLockGuard g(&lock_);
  QonEImageServer* mySource = NodeOf(source_);
  // The paths are compared as text, so one file opened under two spellings is refused. A shared
  // source is refused because there is nothing to gain, and a source that is not costly can simply
  // be read again.
  if (!mySource || mySource == oldSource || sourcePath_.empty() || sourcePath_ != otherPath ||
      openMode_.load(kRelaxed) != otherMode || mySource->GetClassId() != oldSource->GetClassId() ||
      !mySource->IsCostlySource())
    return kFail;
  // The old cache's lines will stand in for lines of this source, so area and pixel format must
  // agree exactly.
  QonZRect myBounds, oldBounds;
  if (mySource->GetBounds(&myBounds) != 0 || oldSource->GetBounds(&oldBounds) != 0 || !(myBounds == oldBounds) ||
      mySource->GetPixelFormat() != oldSource->GetPixelFormat())
    return kFail;
  // Kept for the way back: after a failure these modes are stored again. After a success mode 1
  // stays stored for the first cache, so that later builds ask for it too.
  int32_t modes[3];
  GetCacheModes(modes);
  SetCacheModes(1, modes[1], modes[2]);
  int16_t st = BuildLocked(false);
  auto* mine = dynamic_cast<QonEImageServerFilterCache*>(NodeOf(chain_.nodes[cacheNode1]));
  // The order of the tests matters: the chain is known to be built and the cache to sit straight
  // behind the source before any data moves. Raw lines put into a cache behind a developing stage
  // would pass for that stage's output.
  if (st == 0 && mine && ReadsStraightFrom(mine, mySource) && mine->TakeOverFrom(old, 0) == 0 && mine->HasCachedData())
    return 0;
  // Nothing taken over: the chain goes back to the modes it had, so that
  // no cache reads the whole source before the first line.
  SetCacheModes(modes[0], modes[1], modes[2]);
  // Drops whatever an unfinished take-over left in the cache. It must precede the rebuild, which
  // may replace the node and leave this pointer without an object.
  if (mine) mine->Invalidate(nullptr);
  BuildLocked(false);
  return kFail;
}

// --- parameters and options -------------------------------------------------

int16_t QonEDevelopISManager::SetDevelopParam(const QonBRawReadParam* param, int32_t outputPixelFormat,
                                              bool useImageOrientation, int32_t orientation) {
  // The parameter block is no atomic, so the lock keeps a build from reading it half written.
  QonZRecursiveLockGuard g(&lock_);
  // The block is copied, so the caller may change or free its own afterwards. The chain is not
  // touched; the next build picks the new parameters up.
  rawReadParam_ = param ? *param : MakeDefaultRawReadParam();
  outputPixelFormat_.store(outputPixelFormat, kRelaxed);
  useImageOrientation_.store(useImageOrientation ? 1 : 0, kRelaxed);
  orientation_.store(orientation, kRelaxed);
  return 0;
}

int32_t QonEDevelopISManager::GetOutputPixelFormat() { return outputPixelFormat_.load(kRelaxed); }

int16_t QonEDevelopISManager::SetCacheModes(int32_t first, int32_t second, int32_t third) {
  // All three are checked before the first store, so 0, 1, 3 changes nothing rather than the first
  // two modes.
  if (!InModeRange(first) || !InModeRange(second) || !InModeRange(third)) return kFail;
  cacheModes_[0].store(first, kRelaxed);
  cacheModes_[1].store(second, kRelaxed);
  cacheModes_[2].store(third, kRelaxed);
  return 0;
}

void QonEDevelopISManager::GetCacheModes(int32_t out[3]) const {
  for (int k = 0; k < kCacheCount; ++k) out[k] = cacheModes_[k].load(kRelaxed);
}

int16_t QonEDevelopISManager::SetPreGainModes(int32_t exposureMode, int32_t whiteBalanceMode) {
  if (!InModeRange(exposureMode) || !InModeRange(whiteBalanceMode)) return kFail;
  exposurePreGainMode_.store(exposureMode, kRelaxed);
  whiteBalancePreGainMode_.store(whiteBalanceMode, kRelaxed);
  return 0;
}

int16_t QonEDevelopISManager::GetPreGainModes(int32_t* exposureMode, int32_t* whiteBalanceMode) const {
  // Either pointer may be null when the caller wants just the other mode.
  if (exposureMode) *exposureMode = exposurePreGainMode_.load(kRelaxed);
  if (whiteBalanceMode) *whiteBalanceMode = whiteBalancePreGainMode_.load(kRelaxed);
  return 0;
}

// --- stage points and threads -----------------------------------------------

void QonEDevelopISManager::ClearStagePoints() {
  for (auto& p : stagePoints_) p.store(0, kRelaxed);
}

void QonEDevelopISManager::SetStagePoints() {
  // Cleared first, so that the result is exactly the four points below, whatever was switched on
  // before.
  ClearStagePoints();
  for (int32_t p : {kAfterDemosaicPreprocess, kAfterDemosaic, kAfterDc, kAfterCnrH}) stagePoints_[p].store(1, kRelaxed);
}

void QonEDevelopISManager::SetStagePoint(int32_t point, bool on) {
  // An index outside the table is ignored without a sign to the caller.
  if (point >= 0 && point < kStagePointCount) stagePoints_[point].store(on ? 1 : 0, kRelaxed);
}

uint8_t QonEDevelopISManager::GetStagePoint(int32_t point) const {
  return point >= 0 && point < kStagePointCount ? stagePoints_[point].load(kRelaxed) : 0;
}

void QonEDevelopISManager::SetSingleThread() {
  for (int k = 0; k < kTimedStageCount; ++k) {
    threadCounts_[k].store(1, kRelaxed);
    splitModes_[k].store(1, kRelaxed);
  }
}

void QonEDevelopISManager::SetMultiThread() {
  // Starts from one thread and split mode 1 everywhere. The table then raises four stages, and the
  // other six of the ten keep these values.
  SetSingleThread();
  // Each row is a timed stage and its split mode; the thread count is the same for the four.
  const int32_t split[4][2] = {{kTimedMV16, 0}, {kTimedMV17, 0}, {kTimedCnrH, 1}, {kTimedDistortion, 1}};
  const int32_t count = MultiThreadCount();
  for (const auto& t : split) {
    threadCounts_[t[0]].store(count, kRelaxed);
    splitModes_[t[0]].store(t[1], kRelaxed);
  }
}

int32_t QonEDevelopISManager::GetThreadCount(int32_t kind) const {
  return kind >= 0 && kind < kTimedStageCount ? threadCounts_[kind].load(kRelaxed) : -1;
}

int32_t QonEDevelopISManager::GetSplitMode(int32_t kind) const {
  return kind >= 0 && kind < kTimedStageCount ? splitModes_[kind].load(kRelaxed) : -1;
}

// Does not take the manager's lock, so timings can be asked for while a long build runs on another
// thread.
int16_t QonEDevelopISManager::GetStagePointStats(int32_t point, QonEISThread::Statistics* out) {
  if (!out || point < 0 || point >= kStagePointCount) return kFail;
  // A copy of the holder keeps the node alive while it is read.
  QonZObjRef node = threadNodes_[point];
  auto* t = dynamic_cast<QonEISThread*>(NodeOf(node));
  if (!t) return kFail;
  t->GetStatistics(out);
  return 0;
}

int16_t QonEDevelopISManager::GetTimedStageStats(int32_t kind, QonEThread::Statistics* out) {
  // Indexed by the timed stage's number, so the order must follow that numbering: kind 0 reads
  // mv15Node, kind 9 distortionNode.
  static const int32_t kSlots[kTimedStageCount] = {mv15Node,   mv16Node,  mv17Node,     mv20Node,  cnrPreNode,
                                                   cnrHNode,   cnrVNode,  sharpPreNode, sharpNode, distortionNode};
  if (!out || kind < 0 || kind >= kTimedStageCount) return kFail;
  QonZRecursiveLockGuard g(&lock_);
  // Null when the stage has no node in the current chain or its node keeps no such timing record.
  // The manager's lock keeps the slot from being replaced during the read.
  auto* t = dynamic_cast<QonEThread*>(NodeOf(chain_.nodes[kSlots[kind]]));
  if (!t) return kFail;
  t->GetStatistics(out);
  return 0;
}

// --- source -----------------------------------------------------------------

QonEDevelopISManager::BayerInputMaker QonEDevelopISManager::SetBayerInputMaker(int32_t kind, BayerInputMaker maker) {
  std::lock_guard<std::mutex> g(gMakerMutex);
  for (MakerRow& r : gMakers) {
    if (r.kind == kind) {
      BayerInputMaker prev = r.maker;
      // A null maker is stored like any other: creating an input of that kind then fails until a
      // maker is set again.
      r.maker = maker;
      return prev;
    }
  }
  // Null also comes back for a kind whose previous maker was null, so the answer alone does not
  // tell an unknown kind from an emptied one.
  return nullptr;
}

int16_t QonEDevelopISManager::CreateBayerInput(QonZObjRef* holder, QonYPathSpecA& path,
                                               const QonBRawReadParam* param) {
  if (!holder) return kFail;
  return CreateBayerInputOfKind(holder, DetectAndSetRawKind(path, false), param);
}

int16_t QonEDevelopISManager::CreateBayerInputOfKind(QonZObjRef* holder, int32_t kind,
                                                     const QonBRawReadParam* param) {
  if (!holder) return kFail;
  // Returns before the holder is touched. The status is the same -1 as for a missing input, so
  // whoever reuses a filled holder must clear it on failure, as OpenSourceOfKind does.
  if (!IsRawKindEnabled(kind)) return static_cast<int16_t>(0xFFFF);
  QonEISInputBayerBase* input = nullptr;
  if (kind == kRawKindPlain) {
    // Without a parameter block there is no layout to describe the dump, so the input stays null
    // and the call fails.
    if (param) input = MakeGP(*param);
  } else if (BayerInputMaker make = MakerOf(kind)) {
    input = make();
  }
  // Also runs with null, which releases what the holder had before.
  holder->SetLocked(input);
  return input ? 0 : kFail;
}

namespace {
std::atomic<QonEDevelopISManager::SourceReplacer> gSourceReplacer{nullptr};
}  // namespace

QonEDevelopISManager::SourceReplacer QonEDevelopISManager::SetSourceReplacer(SourceReplacer replacer) {
  return gSourceReplacer.exchange(replacer);
}

int16_t QonEDevelopISManager::OpenSource(QonYPathSpecA& path, QonZStorage* storage, int32_t readMode) {
  // The kind is detected before the manager's lock is taken, so other threads are not held up by
  // it.
  return OpenSourceOfKind(path, DetectAndSetRawKind(path, false), storage, readMode);
}

int16_t QonEDevelopISManager::OpenSourceOfKind(QonYPathSpecA& path, int32_t kind, QonZStorage* storage,
                                               int32_t readMode) {
  QonZRecursiveLockGuard g(&lock_);
  // Releases the nodes that read from the old source before that source is replaced. It does not
  // release source_ itself.
  ResetChain();
  // Mode and path are stored before the input opens and stay after a failure. The empty source_ is
  // what then marks the manager as having no file.
  openMode_.store(readMode, kRelaxed);
  sourcePath_ = path.GetFullPathText() ? path.GetFullPathText() : "";
  const int16_t made = CreateBayerInputOfKind(&source_, kind, &rawReadParam_);
  if (made != 0) {
    // Needed for a switched-off kind, where the holder is left alone and would still carry the
    // input of the file opened before.
    source_.SetLocked(nullptr);
    return made;
  }
  if (SourceReplacer replace = gSourceReplacer.load()) replace(&source_, path.GetFullPathText());
  auto* input = static_cast<QonEISInputBayerBase*>(source_.object);
  int16_t st = input->SetReadMode(readMode);
  if (st != 0) {
    source_.SetLocked(nullptr);
    return st;
  }
  const int32_t format = readMode != 0 ? 48 : -2;
  if (storage) {
    // The storage may stand anywhere after earlier reads: OpenRawStorage, for one, gives the same
    // storage to the sub-image attempt and then to its clone.
    st = QonZStorageSeek(storage, 0, 0);
    if (st == 0) st = input->Attach(storage, format);
  } else {
    st = input->Open(path.GetFullPathText(), format, 0);
  }
  if (st != 0) {
    source_.SetLocked(nullptr);
    return st;
  }
  return 0;
}

int16_t QonEDevelopISManager::OpenRawStorage(QonZObjRef* out, QonYPathSpecA& path, QonZStorage* storage,
                                             uint32_t options, int32_t subImage, bool useImageOrientation,
                                             int32_t orientation) {
  if (!out) return kFail;
  QonZRecursiveLockGuard g(&lock_);
  QonZObjRef temp;
  // The trial input lives in a local holder, so this manager's own source and chain stay as they
  // are.
  int16_t st = CreateBayerInput(&temp, path, &rawReadParam_);
  if (st != 0) return st;
  auto* input = static_cast<QonEISInputBayerBase*>(temp.object);
  // The sub-image goes through a holder of its own, so that a node the
  // caller's holder held before is never taken for the input's answer.
  QonZObjRef sub;
  if (storage) {
    st = QonZStorageSeek(storage, 0, 0);
    if (st == 0)
      st = input->OpenEmbeddedFromStorageOriented(&sub, storage, options, subImage, useImageOrientation, orientation);
  } else {
    st = input->OpenEmbeddedFromPathOriented(&sub, path.GetFullPathText(), options, subImage, useImageOrientation,
                                             orientation);
  }
  // The node decides, not the status: whenever the input produced one it is handed out, along with
  // the status that came with it.
  if (sub.object) {
    *out = sub;
    return st;
  }
  // Asked before the trial input is released in the next line, as the answer comes from that
  // input.
  const int32_t mode = input->GetReadModeForOptions(options);
  temp.SetLocked(nullptr);
  if (mode <= 0) return kFail;
  // The holder owns the clone, so each return below releases it.
  QonZObjRef cloneRef(Clone());
  auto* clone = static_cast<QonEDevelopISManager*>(cloneRef.object);
  if (!clone) return kFail;
  // The clone keeps this manager's raw parameters but gets the caller's orientation and its own
  // modes. They are set before its build, and this manager's options do not change.
  clone->useImageOrientation_.store(useImageOrientation ? 1 : 0, kRelaxed);
  clone->orientation_.store(orientation, kRelaxed);
  clone->SetPreGainModes(1, 1);
  clone->SetCacheModes(0, 0, 0);
  st = clone->OpenSource(path, storage, mode);
  if (st != 0) return st;
  QonZRecursiveLockGuard cg(&clone->lock_);
  st = clone->BuildLocked(false);
  if (st == 0) {
    if (clone->lastNode_.object) {
      // Called on this manager, yet the gate fits the clone's chain as well, because a copy shares
      // the read lock.
      st = HandOutForReading(out, &clone->lastNode_);
    } else {
      st = kFail;
    }
  }
  // Comes after the hand-out: the caller's holder now keeps the image alive, and the clone can let
  // go of its own references.
  clone->ResetChain();
  return st;
}

// --- results ----------------------------------------------------------------

int16_t QonEDevelopISManager::HandOut(QonZObjRef* out, QonZObjRef* from) {
  // The holder's own assignment takes both lock bytes by the pair protocol,
  // and only once when they are the same holder.
  if (out != from) *out = *from;
  // An empty source holder has by now emptied out as well, and that is reported as a failure.
  return from->object ? 0 : kFail;
}

int16_t QonEDevelopISManager::HandOutForReading(QonZObjRef* out, QonZObjRef* from) {
  // An empty holder takes the plain path, so no gate is made around nothing and the caller gets an
  // emptied holder with -1.
  if (out == from || !from->object) return HandOut(out, from);
  return QonEImageServerReadGate::Wrap(out, *from, readLock_);
}

int16_t QonEDevelopISManager::GetSourceImageServer(QonZObjRef* out) {
  if (!out) return kFail;
  QonZRecursiveLockGuard g(&lock_);
  // Builds nothing; with no file open, out ends up empty and the status is -1.
  return HandOut(out, &source_);
}

int16_t QonEDevelopISManager::GetDevelopedImageServer(QonZObjRef* out, bool fullSize) {
  if (!out) return kFail;
  // One lock spans build and hand-out, so no other thread can replace the last node between the
  // two.
  QonZRecursiveLockGuard g(&lock_);
  const int16_t st = BuildLocked(fullSize);
  if (st != 0) return st;
  return HandOutForReading(out, &lastNode_);
}

int16_t QonEDevelopISManager::BuildDevelopChain(bool fullSize) {
  QonZRecursiveLockGuard g(&lock_);
  return BuildLocked(fullSize);
}

// Keeps the source, its path, the raw parameters and the options, so the next build can start
// again from the open file.
int16_t QonEDevelopISManager::ResetChain() {
  QonZRecursiveLockGuard g(&lock_);
  lastNode_.SetLocked(nullptr);
  for (int i = kStagePointCount - 1; i >= 0; --i) threadNodes_[i].SetLocked(nullptr);
  chain_.Reset();
  // The colour transform goes too, as do the warning levels below. Since OpenSource resets the
  // chain, both have to be set after the file is opened.
  colourTransform_.SetLocked(nullptr);
  developState_.InitColorConversionBlock();
  warningLevels_[0].store(-1.0, kRelaxed);
  warningLevels_[1].store(-1.0, kRelaxed);
  analysis_.scanContext.SetLocked(nullptr);
  analysis_.scanResult.SetLocked(nullptr);
  // These values repeat the initialisers of QonEDevelopAnalysisState, so a change to either place
  // must be made in both.
  analysis_.scanMatrix = QonZMatrix3::Identity;
  analysis_.scanVector[0] = 0.1;
  analysis_.scanVector[1] = 0.6;
  analysis_.scanVector[2] = 0.3;
  analysis_.scanGridArgs[0] = 8;
  analysis_.scanGridArgs[1] = 160;
  analysis_.exposureByGrid = 100.0;
  analysis_.exposureByCalculator = 100.0;
  analysis_.whiteBalanceGains[0] = analysis_.whiteBalanceGains[1] = -1.0;
  return 0;
}

// --- services for the file record -------------------------------------------

QonEImageInfo* QonEDevelopISManager::GetImageInfo() {
  // The result is a plain pointer without a reference, and the lock ends with the return.
  QonZRecursiveLockGuard g(&lock_);
  return source_.object ? NodeOf(source_)->GetImageInfo() : nullptr;
}

QonERawInfo* QonEDevelopISManager::GetRawInfoOfImage() {
  QonZRecursiveLockGuard g(&lock_);
  QonEImageInfo* info = GetImageInfo();
  return info ? info->GetRawInfo() : nullptr;
}

// Takes no lock, so the caller must hold it, and must go on holding it while it uses the returned
// pointer, which carries no reference.
QonEImageServer* QonEDevelopISManager::LastNodeBuilt() {
  if (BuildLocked(false) != 0) return nullptr;
  return NodeOf(lastNode_);
}

QonZRect QonEDevelopISManager::GetImageRect() {
  QonZRecursiveLockGuard g(&lock_);
  QonZRect r(0, 0, 0, 0);
  // Asking for the size can set off a build. If that fails, the rectangle stays 0, 0, 0, 0.
  if (QonEImageServer* last = LastNodeBuilt()) last->GetBounds(&r);
  return r;
}

QonZRect QonEDevelopISManager::GetImageValidRect() {
  QonZRecursiveLockGuard g(&lock_);
  QonZRect r(0, 0, 0, 0);
  if (QonEImageServer* last = LastNodeBuilt()) last->GetRect(&r);
  return r;
}

bool QonEDevelopISManager::IsDataAtHand() {
  QonZRecursiveLockGuard g(&lock_);
  if (!source_.object) return false;
  if (NodeOf(source_)->IsDataAtHand()) return true;
  // The source may have to decode again while the first cache still holds its lines, so the cache
  // is asked second. Nothing is built for the answer.
  auto* cache = dynamic_cast<QonEImageServerFilterCache*>(NodeOf(chain_.nodes[cacheNode1]));
  return cache && cache->HasCachedData();
}

bool QonEDevelopISManager::IsValidShrinkFactor(int32_t factor) { return factor == 1 || factor == 2 || factor == 4; }

int32_t QonEDevelopISManager::GetOutputWhiteLevel() {
  QonZRecursiveLockGuard g(&lock_);
  // Looks at the chain as the last build left it; before a build, or after a reset, the answer is
  // -1.
  QonEImageServer* backEnd = NodeOf(chain_.nodes[backEndNode]);
  if (!backEnd) return -1;
  uint16_t levels[4] = {0, 0, 0, 0};
  if (backEnd->GetMaxPixel(levels) != 0) return -1;
  // The lowest of the first three levels is the one that all three reach: 4000, 4095 and 3900 give
  // 3900. The fourth is left out.
  return std::min({levels[0], levels[1], levels[2]});
}

int16_t QonEDevelopISManager::GetAnalysisSourceImageServer(QonZObjRef* out) {
  if (!out) return kFail;
  QonZRecursiveLockGuard g(&lock_);
  // Does not build: prefers the first cache when the chain has one and otherwise falls back to the
  // source, which here goes out behind the gate too.
  if (chain_.nodes[cacheNode1].object) return HandOutForReading(out, &chain_.nodes[cacheNode1]);
  return HandOutForReading(out, &source_);
}

int16_t QonEDevelopISManager::GetReducedImageServer(QonZObjRef* out) {
  if (!out) return kFail;
  QonZRecursiveLockGuard g(&lock_);
  const int16_t st = BuildLocked(false);
  if (st != 0) return st;
  // A build can succeed without filling this slot; out is then emptied and the status is -1.
  return HandOutForReading(out, &chain_.nodes[kSlotReducedImage]);
}

int16_t QonEDevelopISManager::ClearReducedCaches() {
  QonZRecursiveLockGuard g(&lock_);
  // The first cache is left alone, so its lines need not be read from the source again.
  for (int32_t slot : {cacheNode2, cacheNode3})
    if (auto* cache = dynamic_cast<QonEImageServerFilterCache*>(NodeOf(chain_.nodes[slot]))) cache->Invalidate(nullptr);
  return 0;
}

int32_t QonEDevelopISManager::GetPreviewReduction(int32_t minimum) {
  QonZRecursiveLockGuard g(&lock_);
  QonEImageServer* last = LastNodeBuilt();
  if (!last) return -1;
  QonZRect r;
  if (last->GetRect(&r) != 0) return -1;
  // The longer side counts, so portrait and landscape get the same answer: 6000 by 4000 and 4000
  // by 6000 both pass 6000.
  const int32_t s = std::max(r.Width(), r.Height());
  // A temporary stage that serves just for its reduction rule; it is not linked into the chain.
  QonEISDevelopDemosaicHalfBL half;
  return half.ChooseReduction(s, minimum);
}

int16_t QonEDevelopISManager::SetColorTransform(QonZObjRef transform) {
  QonZRecursiveLockGuard g(&lock_);
  // Stored for the next build; nodes already built are not changed by this call.
  colourTransform_ = transform;
  return 0;
}

int16_t QonEDevelopISManager::ClearColorTransform() {
  QonZRecursiveLockGuard g(&lock_);
  colourTransform_.SetLocked(nullptr);
  return 0;
}

int16_t QonEDevelopISManager::SetWarningLevels(double first, double second) {
  // Two separate stores without the lock, so a build running at that moment can read one new level
  // and one old.
  warningLevels_[0].store(first, kRelaxed);
  warningLevels_[1].store(second, kRelaxed);
  return 0;
}

int16_t QonEDevelopISManager::ClearWarningLevels() { return SetWarningLevels(-1.0, -1.0); }

void QonEDevelopISManager::SetStageTable(std::shared_ptr<const QonEDevelopStageTable> table) {
  // Keeps the table from being exchanged while a build on another thread is using it.
  QonZRecursiveLockGuard g(&lock_);
  stageTable_ = std::move(table);
}
