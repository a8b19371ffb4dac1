// The classic develop pipeline: construction, the stage creator table, Build,
// the line callbacks between the stages, the 2 x 2 binning and release.
#include "imaging/QonFDevelop.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <new>

#include "imaging/QonFDevelopBL.h"
#include "imaging/QonFDevelopCC.h"
#include "imaging/QonFDevelopDGC.h"
#include "imaging/QonFDevelopDefect.h"
#include "imaging/QonFDevelopDefectQON.h"
#include "imaging/QonFDevelopMV0.h"
#include "imaging/QonFDevelopMV0_DIR.h"
#include "imaging/QonFDevelopNN.h"
#include "imaging/QonFDevelopNR.h"
#include "imaging/QonFDevelopOLNoiseCut.h"
#include "imaging/QonFDevelopRD.h"
#include "imaging/QonFDevelopRD_DIR.h"
#include "imaging/QonFDevelopRS.h"
#include "imaging/QonFDevelopRefine.h"
#include "imaging/QonFDevelopST.h"
#include "imaging/QonFDevelopTMC.h"
#include "imaging/QonFNoiseCut.h"
#include "imaging/QonFSmartSharp.h"
#include "imaging/filters/QonFSharp.h"

namespace {

// kCount stands last in the enum, so this is both the length of the two tables below and the bound
// for index checks. A new class goes before kCount and needs an entry at the same position in each
// table.
constexpr int32_t kClassCount = static_cast<int32_t>(QonFDevelopStageClass::kCount);
// The bits 0xFFFF read as a signed 16-bit value, that is -1. It answers null arguments, an
// impossible size and a reader that has nothing to read from.
constexpr int16_t kFail = int16_t(0xFFFF);

// One creator serves the pipeline's own classes, because the class asked for arrives as the
// argument. A failed allocation gives null instead of throwing, and CreateStage turns that null
// into kStageMissing.
QonFBase* CreateOwnStage(QonFDevelopStageClass c) {
  switch (c) {
    case QonFDevelopStageClass::kNN:
      return new (std::nothrow) QonFDevelopNN;
    case QonFDevelopStageClass::kSharp:
      return new (std::nothrow) QonFSharp;
    case QonFDevelopStageClass::kRD:
      return new (std::nothrow) QonFDevelopRD;
    case QonFDevelopStageClass::kRDDir:
      return new (std::nothrow) QonFDevelopRD_DIR;
    case QonFDevelopStageClass::kBL:
      return new (std::nothrow) QonFDevelopBL;
    case QonFDevelopStageClass::kTMC:
      return new (std::nothrow) QonFDevelopTMC;
    case QonFDevelopStageClass::kDefect:
      return new (std::nothrow) QonFDevelopDefect;
    case QonFDevelopStageClass::kDefectQON:
      return new (std::nothrow) QonFDevelopDefectQON;
    case QonFDevelopStageClass::kST:
      return new (std::nothrow) QonFDevelopST;
    case QonFDevelopStageClass::kRS:
      return new (std::nothrow) QonFDevelopRS;
    case QonFDevelopStageClass::kMV0:
      return new (std::nothrow) QonFDevelopMV0;
    case QonFDevelopStageClass::kMV0Dir:
      return new (std::nothrow) QonFDevelopMV0_DIR;
    case QonFDevelopStageClass::kRefine:
      return new (std::nothrow) QonFDevelopRefine;
    case QonFDevelopStageClass::kNR:
      return new (std::nothrow) QonFDevelopNR;
    case QonFDevelopStageClass::kOLNoiseCut:
      return new (std::nothrow) QonFDevelopOLNoiseCut;
    case QonFDevelopStageClass::kNoiseCut:
      return new (std::nothrow) QonFNoiseCut;
    case QonFDevelopStageClass::kCC:
      return new (std::nothrow) QonFDevelopCC;
    case QonFDevelopStageClass::kSmartSharp:
      return new (std::nothrow) QonFSmartSharp;
    case QonFDevelopStageClass::kDGC:
      return new (std::nothrow) QonFDevelopDGC;
    case QonFDevelopStageClass::kAVGC:
      return new (std::nothrow) QonFDevelopAVGC;
    default:
      return nullptr;
  }
}

// The creators, indexed by class; the pipeline's own stages from the start.
std::atomic<QonFDevelopStageCreator> gCreators[kClassCount] = {
    {CreateOwnStage}, {CreateOwnStage}, {CreateOwnStage}, {CreateOwnStage}, {CreateOwnStage}, {CreateOwnStage},
    {CreateOwnStage},
    {CreateOwnStage}, {CreateOwnStage}, {CreateOwnStage}, {CreateOwnStage}, {CreateOwnStage}, {CreateOwnStage},
    {CreateOwnStage},
    {CreateOwnStage}, {CreateOwnStage}, {CreateOwnStage}, {CreateOwnStage}, {CreateOwnStage}, {CreateOwnStage},
};

// The order must follow the enum, since the class value is the index: kSharp is 5 and finds
// "QonFSharp".
const char* const kClassNames[kClassCount] = {
    "QonFDevelopTMC",    "QonFDevelopDefect",     "QonFDevelopDefectQON", "QonFDevelopST",     "QonFDevelopRS",
    "QonFSharp",         "QonFDevelopNN",         "QonFDevelopMV0",       "QonFDevelopMV0_DIR", "QonFDevelopRD",
    "QonFDevelopRD_DIR", "QonFDevelopBL",         "QonFDevelopRefine",    "QonFDevelopNR",     "QonFDevelopOLNoiseCut",
    "QonFNoiseCut",      "QonFDevelopCC",         "QonFSmartSharp",       "QonFDevelopDGC",    "QonFDevelopAVGC",
};

// Tells neutral factors, for which a step or stage can be left out. A NaN fails both comparisons
// and so counts as not neutral.
bool NearOne(double v) { return v >= 1.0 - 1e-10 && v <= 1.0 + 1e-10; }

// The largest stage parameter block the pipeline fills locally.
constexpr size_t kBlockBytes = 4096;

// The offset counts 4-byte words, so word 6 fills bytes 24 to 27. In the block edits below, plain
// b[n] counts bytes instead; b[8] is the first byte of word 2. Copying by memcpy asks nothing of
// the block's alignment or type.
void PutI32(uint8_t* block, size_t word, int32_t v) { std::memcpy(block + 4 * word, &v, 4); }

}  // namespace

const char* QonFDevelopStageClassName(QonFDevelopStageClass c) {
  const int32_t i = static_cast<int32_t>(c);
  return i >= 0 && i < kClassCount ? kClassNames[i] : "";
}

// The swap is one atomic step, so the caller gets exactly the creator it displaced and can put it
// back later. An index outside the table changes nothing and answers null, the same answer as for
// a class that had no creator.
QonFDevelopStageCreator QonFDevelopSetStageCreator(QonFDevelopStageClass c, QonFDevelopStageCreator creator) {
  const int32_t i = static_cast<int32_t>(c);
  if (i < 0 || i >= kClassCount) return nullptr;
  return gCreators[i].exchange(creator);
}

QonFDevelopStageCreator QonFDevelopGetStageCreator(QonFDevelopStageClass c) {
  const int32_t i = static_cast<int32_t>(c);
  return i >= 0 && i < kClassCount ? gCreators[i].load() : nullptr;
}

QonBRawDevelopPipeline* QonFDevelopCreatePipeline() { return new (std::nothrow) QonFDevelop; }

QonFDevelop::QonFDevelop() {
  desc_.Init();
  desc_.bitsPerPixel = 48;
}

QonFDevelop::~QonFDevelop() { End(); }

int16_t QonFDevelop::Init(int32_t* record) {
  if (record) {
    record[0] = 1;
    record[1] = static_cast<int32_t>(sizeof(QonFDevelopParam));
  }
  PrepareFilterTables();
  defectMap_ = nullptr;
  return 0;
}

int16_t QonFDevelop::Init(FilterInfo* info) {
  if (info) {
    info->prescan = 1;
    info->paramSize = static_cast<uint32_t>(sizeof(QonFDevelopParam));
  }
  // The cast picks the int32_t* overload. A bare nullptr would fit the FilterInfo* overload
  // equally well and not compile.
  return Init(static_cast<int32_t*>(nullptr));
}

int16_t QonFDevelop::SetDefaultParam(void* block) {
  // The leading :: is needed, because inside the class the plain name finds this member and not
  // the free function that fills a record.
  if (block) ::SetDefaultParam(*static_cast<QonFDevelopParam*>(block));
  return 0;
}

int16_t QonFDevelop::CheckBitsPerPixel(int32_t bits) { return bits == 48 ? 0 : kBadBitsPerPixel; }

// Some slots serve several classes: demosaic_, direction_, defect_ and sharpOut_ each hold one
// stage at a time, and the matching class field tells which. Asking for kBL on a pipeline built
// with kRD therefore gives null, not the other stage.
QonFBase* QonFDevelop::GetStage(QonFDevelopStageClass c) const {
  using C = QonFDevelopStageClass;
  switch (c) {
    case C::kTMC:
      return tmc_;
    case C::kDefect:
    case C::kDefectQON:
      return defectClass_ == c ? defect_ : nullptr;
    case C::kST:
      return st_;
    case C::kRS:
      return rs_;
    case C::kNN:
    case C::kMV0:
    case C::kRD:
    case C::kBL:
      return demosaicClass_ == c ? demosaic_ : nullptr;
    case C::kMV0Dir:
    case C::kRDDir:
      return directionClass_ == c ? direction_ : nullptr;
    case C::kRefine:
      // Only the first pass is handed out; GetRefineCount tells how many there are.
      return refine_[0];
    case C::kNR:
      return nr_;
    case C::kOLNoiseCut:
      return olNoiseCut_;
    case C::kNoiseCut:
      return noiseCut_;
    case C::kCC:
      return cc_;
    case C::kSharp:
      // Sharpening can stand at two places in the chain. The one on the mosaic wins when both
      // exist, and the output slot answers only if it holds this class and not kSmartSharp.
      return sharpRaw_ ? sharpRaw_ : (sharpOutClass_ == c ? sharpOut_ : nullptr);
    case C::kSmartSharp:
      return sharpOutClass_ == c ? sharpOut_ : nullptr;
    case C::kDGC:
      return dgc_;
    case C::kAVGC:
      return avgc_;
    default:
      return nullptr;
  }
}

// ---- Prescan ----

int16_t QonFDevelop::PrescanSource(void* self, void* line) {
  // Adapts the host's line source to the reader form the stages call. The stage passes the
  // pipeline back as self, and the host's own context is taken from sourceContext_, so both fields
  // must be set before a scan starts.
  auto* p = static_cast<QonFDevelop*>(self);
  return static_cast<int16_t>(p->source_ ? p->source_(p->sourceContext_, line) : kFail);
}

// The measured scales go into param alone; param_ was copied before the measurement and keeps the
// old ones. They take effect when the caller hands the same record to Build. With a null param the
// defaults are used and the result is dropped.
int16_t QonFDevelop::Prescan(const QonBRawRunGeometry* desc, QonBRawLineSource source, void* context,
                             QonFDevelopParam* param, int32_t reserved) {
  if (param)
    param_ = *param;
  else
    ::SetDefaultParam(param_);
  const QonFDevelopStageCreator create = QonFDevelopGetStageCreator(QonFDevelopStageClass::kRS);
  std::unique_ptr<QonFBase> rs(create ? create(QonFDevelopStageClass::kRS) : nullptr);
  if (!rs || !desc) return kStageMissing;
  FilterRunDescription run;
  run.Init();
  // The geometry is laid over the first bytes of the run description, so the two types must agree
  // in layout over that length. Fields beyond it keep what Init gave them, which is why Init comes
  // first.
  std::memcpy(&run, desc, sizeof *desc);
  source_ = source;
  filterSource_ = nullptr;
  sourceContext_ = context;
  alignas(8) uint8_t block[kBlockBytes] = {};
  int16_t status = rs->Init(nullptr);
  if (status == 0) status = rs->SetDefaultParam(block);
  if (status == 0) status = rs->PreScan(&run, PrescanSource, this, block, static_cast<uint32_t>(reserved));
  if (status == 0 && param) {
    // The stage's block begins with the two factors as doubles, at bytes 0 and 8. The rescaling
    // step in BuildStages writes them back in the same layout, so the two places must change
    // together.
    std::memcpy(&param->rsScale[0], block, sizeof(double));
    std::memcpy(&param->rsScale[1], block + sizeof(double), sizeof(double));
  }
  // Both calls are made whatever the status, before the unique_ptr deletes the stage on return.
  rs->EndRun();
  rs->ResetRun();
  return status;
}

int16_t QonFDevelop::ScanDefects(const QonBRawRunGeometry* desc, QonBRawLineSource source, void* context,
                                 DefectMapSwitches* map, int32_t mode, const DefectShotRecord* record) {
  const QonFDevelopStageCreator create = QonFDevelopGetStageCreator(QonFDevelopStageClass::kDefect);
  std::unique_ptr<QonFBase> stage(create ? create(QonFDevelopStageClass::kDefect) : nullptr);
  // An installed creator may return a stage of another type. The scan needs this one, so any other
  // type is answered like a stage that could not be made.
  auto* defect = dynamic_cast<QonFDevelopDefect*>(stage.get());
  if (!defect || !desc) return kStageMissing;
  auto* m = dynamic_cast<DefectMap*>(map);
  if (!m) return kFail;
  FilterRunDescription run;
  run.Init();
  std::memcpy(&run, desc, sizeof *desc);
  source_ = source;
  filterSource_ = nullptr;
  sourceContext_ = context;
  defect->Init(nullptr);
  const int16_t status = QonFDevelopDefect::Scan(&run, PrescanSource, this, m, mode, record);
  defect->EndRun();
  defect->ResetRun();
  return status;
}

// ---- Build ----

int16_t QonFDevelop::Build(const QonBRawRunGeometry* desc, QonBRawRunGeometry* outDesc, QonBRawLineSource source,
                           const QonFDevelopParam* param, DefectMapSwitches* defectMap,
                           const DefectShotRecord* defectRecord) {
  if (!desc) return kFail;
  if (desc->refusal) return kFilterRunRefused;
  if (const int16_t st = CheckBitsPerPixel(desc->bitsPerPixel)) return st;
  FilterRunDescription run;
  run.Init();
  std::memcpy(&run, desc, sizeof *desc);
  // The output geometry is a plain copy of the input and is written before the stages are built,
  // so it is filled even when BuildCommon then fails.
  if (outDesc) *outDesc = *desc;
  source_ = source;
  // One of the two sources is set and the other cleared. SourceLine asks source_ first, so Execute
  // has to clear source_ or a host source from an earlier Build would be read instead of its
  // reader.
  filterSource_ = nullptr;
  return BuildCommon(run, param, defectMap, defectRecord);
}

int16_t QonFDevelop::Execute(const FilterRunDescription* in, FilterRunDescription* out, FilterLineReader reader,
                             const void* params) {
  if (!in) return kFail;
  if (in->reservedFlag) return kFilterRunRefused;
  if (const int16_t st = CheckBitsPerPixel(in->bitsPerPixel)) return st;
  if (out) *out = *in;
  source_ = nullptr;
  filterSource_ = reader;
  return BuildCommon(*in, static_cast<const QonFDevelopParam*>(params), nullptr, nullptr);
}

// Shared by Build and Execute. The order is release, copy of the record, size check, input tables,
// stages, output curves, work lines, and last the built flag. The stages are connected with
// pointers into param_ and desc_, so those are filled before BuildStages. Each failure leaves the
// pipeline unbuilt, with its stages released.
int16_t QonFDevelop::BuildCommon(const FilterRunDescription& desc, const QonFDevelopParam* param,
                                 DefectMapSwitches* defectMap, const DefectShotRecord* defectRecord) {
  // A pipeline built before is released first: Build on a built pipeline
  // must not leak its stages.
  End();
  if (param)
    param_ = *param;
  else
    ::SetDefaultParam(param_);
  defectMap_ = defectMap;
  if (defectRecord) defectRecord_ = *defectRecord;
  desc_ = desc;
  desc_.bitsPerPixel = 48;
  lineCounter_ = 0;
  refineCursor_ = 0;
  lumaSharpen_ = 0;

  // Width and height are those of the developed image; the mosaic is f times as large each way. A
  // width of 1000 with f = 2 reads source lines of 2000 pixels.
  const int32_t w = desc_.width, h = desc_.height, f = param_.shrinkFactor;
  // A run of no pixels, a shrink factor below 1 or a full-resolution size
  // beyond 32 bits cannot be developed.
  if (w < 1 || h < 1 || f < 1 || int64_t(w) * f > INT32_MAX / 8 || int64_t(h) * f > INT32_MAX) return kFail;
  shrink_ = f;

  // Input tables.
  for (auto& t : lutBuffer_) {
    // With 65536 entries, every 16-bit sample is a valid index and LinearLine needs no range
    // check.
    t.reset(new (std::nothrow) uint16_t[65536]);
    if (!t) {
      End();
      return kFilterNoMemory;
    }
  }
  BuildInputTables(param_, lutBuffer_[0].get(), lutBuffer_[1].get(), lutBuffer_[2].get());

  // A gamma of one changes nothing, so the table is not set up and the flag lets the line code
  // skip the step.
  gammaAOn_ = NearOne(param_.gammaAValue) ? 0 : 1;
  if (gammaAOn_) gammaA_.Init(param_.gammaAValue, param_.gammaAValue, param_.gammaAValue, 255, 255, 255, 0);
  gammaBOn_ = NearOne(param_.gammaBValue) ? 0 : 1;
  if (gammaBOn_) gammaB_.Init(param_.gammaBValue, param_.gammaBValue, param_.gammaBValue, 255, 255, 255, 0);

  int16_t status = BuildStages();
  if (status == 0) {
    outGamma_.Init(param_.outGammaValue[0], param_.outGammaValue[1], param_.outGammaValue[2], 255, 255, 255, 0);
    for (int c = 0; c < 3 && status == 0; ++c) {
      // The first argument is the reciprocal of the record's value: 2.0 gives 0.5.
      status = outCurve_[c].Set(1.0 / param_.outGammaValue[c], 0.0, 4087.0, 0.0, 65535.0, 4088);
      // The 16-bit codes of the curve, rounded, for every working value.
      for (int32_t v = 0; v < kWhite && status == 0; ++v) {
        const double e = std::floor(outCurve_[c].Evaluate(v) + 0.5);
        // The test is written as "not above zero" so that a NaN also becomes 0; converting a NaN
        // to an integer is undefined. Values from 65535 up are held at 65535. The table ends at
        // 4086, one below kWhite, so kWhite itself is not a valid index.
        outCode16_[c][v] = !(e > 0.0) ? 0 : e >= 65535.0 ? 65535 : uint16_t(e);
      }
    }
  }
  if (status == 0) {
    // Bytes per pixel: 8 for output-stage pixels, 14 for a DirectionPixel, 6 for mosaic pixels.
    // With w = 100 and f = 2 the four lines take 800, 1400, 600 and 1200 bytes.
    lineOut_.reset(new (std::nothrow) uint8_t[size_t(w) * 8]);
    lineDemosaic_.reset(new (std::nothrow) uint8_t[size_t(w) * 14]);
    lineBinned_.reset(new (std::nothrow) uint8_t[size_t(w) * 6]);
    lineSource_.reset(new (std::nothrow) uint8_t[size_t(w) * size_t(f) * 6]);
    if (!lineOut_ || !lineDemosaic_ || !lineBinned_ || !lineSource_) status = kStageMissing;
  }
  // BuildStages returns at its first failure and may leave finished stages in their slots; this is
  // where they are released.
  if (status != 0) {
    Reset();
    return status;
  }
  // Set last, so that IsBuilt is true only after every step has succeeded.
  built_ = true;
  return 0;
}

// The slot is overwritten without releasing what it held, so it must be empty. BuildCommon sees to
// that by calling End first.
int16_t QonFDevelop::CreateStage(QonFDevelopStageClass c, QonFBase** slot) {
  const QonFDevelopStageCreator create = QonFDevelopGetStageCreator(c);
  *slot = create ? create(c) : nullptr;
  return *slot ? 0 : kStageMissing;
}

int16_t QonFDevelop::ConnectStage(QonFBase* stage, const FilterRunDescription& run, FilterLineReader reader,
                                  const void* fixed, BlockEdit edit, bool init) {
  if (init) {
    if (const int16_t st = stage->Init(nullptr)) return st;
  }
  // An edited block lives in this stack frame and ends with the call, so a stage must take what it
  // needs from it during Execute. A fixed block points into param_ and lives as long as the
  // pipeline.
  alignas(8) uint8_t block[kBlockBytes] = {};
  const void* params = fixed;
  if (!fixed && edit) {
    if (const int16_t st = stage->SetDefaultParam(block)) return st;
    // The edit comes after the stage has filled in its defaults, so the bytes it does not touch
    // keep them.
    edit(block, param_);
    params = block;
  }
  return stage->Execute(&run, nullptr, reader, params);
}

// If connecting fails, the created stage stays in the slot. The caller need not delete it, since
// the release of the whole pipeline covers it.
int16_t QonFDevelop::MakeStage(QonFDevelopStageClass c, QonFBase** slot, const FilterRunDescription& run,
                               FilterLineReader reader, const void* fixed, BlockEdit edit) {
  if (const int16_t st = CreateStage(c, slot)) return st;
  return ConnectStage(*slot, run, reader, fixed, edit);
}

// A stage that the record does not ask for leaves its slot null, and the line callbacks pass over
// a null slot. The callbacks look at the slots when a line is pulled, not when a stage is
// connected, so a stage may be connected before the one that feeds it exists.
int16_t QonFDevelop::BuildStages() {
  using C = QonFDevelopStageClass;
  const QonFDevelopParam& p = param_;
  // The run at source size, for the stages that work ahead of the binning. With a developed width
  // of 1000 and a shrink factor of 2 it is 2000 wide; at factor 1 it equals desc_.
  FilterRunDescription full = desc_;
  full.width = desc_.width * shrink_;
  full.height = desc_.height * shrink_;
  const FilterRunDescription& d = desc_;
  // A copy of the run with another pixel size: 112 bits for the 14-byte demosaic pixels, 64 for
  // the output-stage pixels.
  auto at = [&](int32_t bits) {
    FilterRunDescription r = desc_;
    r.bitsPerPixel = bits;
    return r;
  };
  int16_t st = 0;

  // 1. Neighbour-difference correction of the mosaic.
  if (p.tmcParam.coefficient > 0 && (st = MakeStage(C::kTMC, &tmc_, full, SourceLine, &p.tmcParam, nullptr)))
    return st;
  // 2. Defect map, else the hot-pixel list.
  if (defectMap_) {
    defectClass_ = C::kDefect;
    if ((st = CreateStage(C::kDefect, &defect_))) return st;
    if (auto* mapStage = dynamic_cast<QonFDevelopMapStage*>(defect_)) {
      // This branch does not go through ConnectStage, so Init has to be called here.
      // ExecuteWithMap then takes the place of Execute, which has no way to pass the map and the
      // shot record.
      if ((st = defect_->Init(nullptr))) return st;
      if ((st = mapStage->ExecuteWithMap(&full, nullptr, DefectInput, defectMap_, &defectRecord_))) return st;
    } else if ((st = ConnectStage(defect_, full, DefectInput, nullptr, nullptr))) {
      return st;
    }
  } else if (p.hotPixels.count >= 1) {
    defectClass_ = C::kDefectQON;
    if ((st = MakeStage(C::kDefectQON, &defect_, full, DefectInput, &p.pixelPoints, nullptr))) return st;
  }
  // 3. Radial shading.
  if ((p.stParam.count[0] >= 2 || p.stParam.count[1] >= 2 || p.stParam.count[2] >= 2) &&
      (st = MakeStage(C::kST, &st_, d, MosaicLine, &p.stParam, nullptr)))
    return st;
  // 4. Colour-grid rescaling.
  if (!NearOne(p.rsScale[0]) || !NearOne(p.rsScale[1])) {
    // The edits must capture nothing, since BlockEdit is a plain function pointer. They therefore
    // read the record through q and not through p.
    st = MakeStage(C::kRS, &rs_, d, LinearLine, nullptr, [](uint8_t* b, const QonFDevelopParam& q) {
      std::memcpy(b, &q.rsScale[0], sizeof(double));
      std::memcpy(b + sizeof(double), &q.rsScale[1], sizeof(double));
    });
    if (st) return st;
  }
  // 5. Sharpening on the mosaic.
  if (p.sharpRawStrength > 0) {
    st = MakeStage(C::kSharp, &sharpRaw_, d, SharpRawInput, nullptr, [](uint8_t* b, const QonFDevelopParam& q) {
      // The strength goes to bytes 4 to 7, and the last line of this edit fills bytes 24 to 27.
      // Byte 9 is left at the stage's default.
      PutI32(b, 1, q.sharpRawStrength);
      b[8] = 1;
      b[10] = 0;
      PutI32(b, 6, 3);
    });
    if (st) return st;
  }
  // 6. Demosaic (and the direction stage before it).
  const FilterRunDescription d112 = at(112);
  if (p.demosaicMethod == 3) {
    demosaicClass_ = C::kNN;
    // This method has no direction stage before it, so it reads 48-bit mosaic pixels straight from
    // DirectionInput, while the other methods take 112-bit pixels from DemosaicInput.
    if ((st = MakeStage(C::kNN, &demosaic_, d, DirectionInput, nullptr, nullptr))) return st;
  } else if (p.demosaicMethod == 4) {
    demosaicClass_ = C::kMV0;
    directionClass_ = C::kMV0Dir;
    st = MakeStage(C::kMV0, &demosaic_, d112, DemosaicInput, nullptr, [](uint8_t* b, const QonFDevelopParam& q) {
      PutI32(b, 0, q.demosaicParam);
      PutI32(b, 1, q.mv0Param2);
    });
    if (st) return st;
    st = MakeStage(C::kMV0Dir, &direction_, d, DirectionInput, nullptr,
                   [](uint8_t* b, const QonFDevelopParam& q) { PutI32(b, 0, q.mv0DirParam); });
    if (st) return st;
  } else {
    // Method 0 takes kRD; every value other than 0, 3 and 4 ends at kBL, for example 1 or a
    // negative number.
    const bool rd = p.demosaicMethod == 0;
    demosaicClass_ = rd ? C::kRD : C::kBL;
    directionClass_ = C::kRDDir;
    if (rd) {
      st = MakeStage(C::kRD, &demosaic_, d112, DemosaicInput, nullptr, [](uint8_t* b, const QonFDevelopParam& q) {
        PutI32(b, 0, q.demosaicParam);
        b[4] = q.rdFlag;
      });
    } else {
      st = MakeStage(C::kBL, &demosaic_, d112, DemosaicInput, nullptr, nullptr);
    }
    if (st) return st;
    st = MakeStage(C::kRDDir, &direction_, d, DirectionInput, nullptr,
                   [](uint8_t* b, const QonFDevelopParam&) { b[0] = 0; });
    if (st) return st;
  }
  // 7. Refinement, at most five.
  if (p.refineCount >= 1) {
    // Five is the length of refine_; a record asking for 8 passes gets 5.
    const int32_t n = std::min(p.refineCount, 5);
    for (int32_t i = 0; i < n; ++i) {
      // The passes share one reader, which cannot tell from its arguments who is asking.
      // RefineInput works that out from refineCursor_.
      st = MakeStage(C::kRefine, &refine_[i], d112, RefineInput, nullptr, nullptr);
      refineCount_ = i + 1;
      if (st) {
        for (int32_t k = 0; k <= i; ++k) ReleaseStage(refine_[k]);
        refineCount_ = 0;
        return st;
      }
    }
  }
  // 8. Alternation smoothing.
  if (p.nrStrength != 0) {
    st = MakeStage(C::kNR, &nr_, d112, NRInput, nullptr,
                   [](uint8_t* b, const QonFDevelopParam& q) { PutI32(b, 0, q.nrStrength); });
    if (st) return st;
  }
  const FilterRunDescription d64 = at(64);
  // 9, 10. Noise reduction after the demosaic.
  if (p.olNoiseCutOn && (st = MakeStage(C::kOLNoiseCut, &olNoiseCut_, d64, PostDemosaicLine, nullptr, nullptr)))
    return st;
  if (p.noiseCutStrength > 0) {
    st = MakeStage(C::kNoiseCut, &noiseCut_, d64, NoiseCutInput, nullptr, [](uint8_t* b, const QonFDevelopParam& q) {
      PutI32(b, 0, q.noiseCutStrength);
      for (int i = 0; i < 4; ++i) PutI32(b, size_t(1 + i), q.noiseCutParam[i]);
    });
    if (st) return st;
  }
  // 11. Chroma smoothing.
  // The colour line carries Y, Cb, Cr when the luminance is sharpened
  // after it: the stage then smooths samples 1 and 2 as they stand.
  if (p.ccOn) {
    FilterRunDescription dc = d64;
    // The test must agree with the value lumaSharpen_ gets in step 12, that is, switched on and a
    // strength other than 0. The field itself cannot be used here, as it is still 0 from
    // BuildCommon.
    dc.channelMode = p.lumaSharpenOn && p.sharpOutStrength != 0 ? 5 : 0;
    if ((st = MakeStage(C::kCC, &cc_, dc, ColourLine, nullptr, nullptr))) return st;
  }
  // 12. Sharpening after the colour correction.
  if (p.sharpOutStrength != 0) {
    FilterRunDescription ds = d64;
    ds.channelMode = p.lumaSharpenOn ? 5 : 0;
    // Sign and mode choose the stage. A strength of -40 makes kSharp with 40; +40 with a mode of 0
    // or more makes kSmartSharp; +40 with a negative mode makes kSharp with sharpOutParam1 in word
    // 6.
    if (p.sharpOutStrength < 0) {
      sharpOutClass_ = C::kSharp;
      st = MakeStage(C::kSharp, &sharpOut_, ds, SharpOutInput, nullptr, [](uint8_t* b, const QonFDevelopParam& q) {
        PutI32(b, 1, -q.sharpOutStrength);
        b[8] = 0;
        b[9] = 0;
        PutI32(b, 6, 3);
      });
    } else if (p.sharpOutMode >= 0) {
      sharpOutClass_ = C::kSmartSharp;
      st = MakeStage(C::kSmartSharp, &sharpOut_, ds, SharpOutInput, nullptr,
                     [](uint8_t* b, const QonFDevelopParam& q) {
                       PutI32(b, 0, q.sharpOutStrength);
                       PutI32(b, 1, q.sharpOutParam1);
                       PutI32(b, 2, q.sharpOutMode);
                       // Words 3 to 8, directly after the strength, the first parameter and the
                       // mode in words 0 to 2.
                       for (int i = 0; i < 6; ++i) PutI32(b, size_t(3 + i), q.smartSharpParam[i]);
                     });
    } else {
      sharpOutClass_ = C::kSharp;
      st = MakeStage(C::kSharp, &sharpOut_, ds, SharpOutInput, nullptr, [](uint8_t* b, const QonFDevelopParam& q) {
        PutI32(b, 1, q.sharpOutStrength);
        b[8] = 1;
        b[10] = 0;
        PutI32(b, 6, q.sharpOutParam1);
      });
    }
    lumaSharpen_ = p.lumaSharpenOn ? 1 : 0;
    if (st) return st;
  } else {
    lumaSharpen_ = 0;
  }
  // 13. Local luminance adjustment: both made before either is set up.
  if (p.dgcOn) {
    // A failing step sets st, the later steps are then skipped, and one return at the end reports
    // it. Both stages have had Init by the time they are connected, hence the false passed to
    // ConnectStage, which would otherwise run it again.
    st = CreateStage(C::kDGC, &dgc_);
    if (st == 0) st = CreateStage(C::kAVGC, &avgc_);
    if (st == 0) st = dgc_->Init(nullptr);
    if (st == 0) st = avgc_->Init(nullptr);
    if (st == 0)
      st = ConnectStage(dgc_, d64, DGCInput, nullptr,
                        [](uint8_t* b, const QonFDevelopParam& q) { PutI32(b, 0, q.dgcParam); }, false);
    if (st == 0) st = ConnectStage(avgc_, at(80), AVGCInput, nullptr, nullptr, false);
    if (st) return st;
  }
  return 0;
}

// ---- release ----

void QonFDevelop::ReleaseStage(QonFBase*& stage) {
  if (!stage) return;
  // The run is ended while the stage still exists. The slot is passed by reference and set to null
  // afterwards, so a second release does nothing and no callback can reach a deleted stage.
  stage->EndRun();
  stage->ResetRun();
  delete stage;
  stage = nullptr;
}

// Can be called at any time and repeatedly, also on a half-built pipeline, because empty slots are
// skipped. The record and the run description stay readable afterwards. The defect map belongs to
// the caller and is not deleted.
int16_t QonFDevelop::End() {
  for (auto& t : lutBuffer_) t.reset();
  ReleaseStage(sharpRaw_);
  ReleaseStage(tmc_);
  ReleaseStage(defect_);
  ReleaseStage(st_);
  ReleaseStage(rs_);
  ReleaseStage(direction_);
  ReleaseStage(demosaic_);
  // Goes over all five slots and not refineCount_, so the result does not depend on how far the
  // passes were built.
  for (int32_t i = 0; i < 5; ++i) ReleaseStage(refine_[i]);
  ReleaseStage(nr_);
  ReleaseStage(cc_);
  ReleaseStage(sharpOut_);
  ReleaseStage(olNoiseCut_);
  ReleaseStage(noiseCut_);
  ReleaseStage(dgc_);
  ReleaseStage(avgc_);
  refineCount_ = 0;
  lineOut_.reset();
  lineDemosaic_.reset();
  lineBinned_.reset();
  lineSource_.reset();
  built_ = false;
  return 0;
}

int16_t QonFDevelop::Reset() { return End(); }

// ---- line callbacks ----

int16_t QonFDevelop::SourceLine(void* self, void* line) {
  auto* p = static_cast<QonFDevelop*>(self);
  // The host source takes precedence over the filter reader; with neither set, the pull fails
  // instead of leaving the line unfilled.
  if (p->source_) return static_cast<int16_t>(p->source_(p->sourceContext_, line));
  if (p->filterSource_) return p->filterSource_(p->sourceContext_, line);
  return kFail;
}

int16_t QonFDevelop::DefectInput(void* self, void* line) {
  auto* p = static_cast<QonFDevelop*>(self);
  // The correction stage feeds this reader only at shrink factor 1; otherwise the line comes from
  // the source directly.
  if (p->tmc_ && p->shrink_ == 1) return p->Pull(p->tmc_, line);
  return SourceLine(self, line);
}

int16_t QonFDevelop::MosaicLine(void* self, void* line) {
  auto* p = static_cast<QonFDevelop*>(self);
  if (p->shrink_ != 1) return p->BinnedLine(static_cast<uint16_t*>(line));
  // The defect stage already pulls the correction stage through DefectInput, so the latest stage
  // present is asked and the earlier one is not run a second time.
  if (p->defect_) return p->Pull(p->defect_, line);
  if (p->tmc_) return p->Pull(p->tmc_, line);
  return SourceLine(self, line);
}

// Makes one line from f source rows, using the first 2 x 2 sites of each f x f cell. With f = 4
// and x = 1, k is 4: red comes from column 4 and green from column 5 of the first row, green from
// column 4 and blue from column 5 of the second. It is called for f of 2 or more, so k + 1 stays
// inside the row.
int16_t QonFDevelop::BinnedLine(uint16_t* out) {
  const int32_t w = desc_.width, f = shrink_;
  const uint16_t* src = reinterpret_cast<const uint16_t*>(lineSource_.get());
  // Either way a whole row of f times w pixels lands in lineSource_, so each read overwrites the
  // row before. That is why the first row's samples are moved to out before the second read.
  auto read = [&]() { return defect_ ? Pull(defect_, lineSource_.get()) : SourceLine(this, lineSource_.get()); };
  // Each sample is read from the channel of its own site.
  int16_t st = read();
  if (st) return st;
  for (int32_t x = 0; x < w; ++x) {
    const size_t k = size_t(f) * x;
    out[3 * x + 1] = src[3 * (k + 1) + 1];  // green of the red row
    out[3 * x + 2] = src[3 * k + 2];        // red
  }
  st = read();
  if (st) return st;
  for (int32_t x = 0; x < w; ++x) {
    const size_t k = size_t(f) * x;
    out[3 * x + 0] = src[3 * (k + 1) + 0];  // blue
    // The first row's green was parked in out by the loop above. The sum is taken in 32 bits, as
    // two samples can exceed 65535, and the half is cut off: 100 and 103 give 101.
    out[3 * x + 1] = uint16_t((uint32_t(out[3 * x + 1]) + src[3 * k + 1]) / 2);
  }
  // The remaining rows of the cell are read and dropped, so that the next call starts on the first
  // row of the next cell. With f = 2 there are none.
  for (int32_t i = 2; i < f; ++i) st = read();
  return st;
}

int16_t QonFDevelop::LinearLine(void* self, void* line) {
  auto* p = static_cast<QonFDevelop*>(self);
  // The shading stage is used only at shrink factor 1; a binned line goes from MosaicLine straight
  // to the tables.
  const int16_t st = (p->st_ && p->shrink_ == 1) ? p->Pull(p->st_, line) : MosaicLine(self, line);
  if (st) return st;
  uint16_t* s = static_cast<uint16_t*>(line);
  const uint16_t *t0 = p->lutBuffer_[0].get(), *t1 = p->lutBuffer_[1].get(), *t2 = p->lutBuffer_[2].get();
  for (int32_t x = 0, w = p->desc_.width; x < w; ++x, s += 3) {
    // Each sample has its own table, so the three equal values of a mosaic pixel can differ from
    // here on. The change is made in place.
    s[0] = t0[s[0]];
    s[1] = t1[s[1]];
    s[2] = t2[s[2]];
  }
  return 0;
}

int16_t QonFDevelop::SharpRawInput(void* self, void* line) {
  auto* p = static_cast<QonFDevelop*>(self);
  return p->rs_ ? p->Pull(p->rs_, line) : LinearLine(self, line);
}

int16_t QonFDevelop::DirectionInput(void* self, void* line) {
  auto* p = static_cast<QonFDevelop*>(self);
  const int16_t st = p->sharpRaw_ ? p->Pull(p->sharpRaw_, line) : SharpRawInput(self, line);
  // Returns a failure before touching the line, and also the finished line when gamma A is
  // neutral.
  if (st || !p->gammaAOn_) return st;
  uint16_t* s = static_cast<uint16_t*>(line);
  const size_t n = size_t(p->desc_.width) * 3;
  // The index modulo 3 is the channel. Samples are held at kWhite before the lookup, since the
  // tables so far can give more than the working range: 5000 is looked up as 4087.
  for (size_t i = 0; i < n; ++i) s[i] = p->gammaA_.Get(int32_t(i % 3), std::min<int32_t>(s[i], kWhite));
  return 0;
}

int16_t QonFDevelop::DemosaicInput(void* self, void* line) {
  auto* p = static_cast<QonFDevelop*>(self);
  return p->direction_ ? p->Pull(p->direction_, line) : DirectionInput(self, line);
}

int16_t QonFDevelop::RefineInput(void* self, void* line) {
  // The cursor is the depth of the pass that asks; it is put back after
  // the pull, since a pass may ask for several lines in one of its own
  // (its window fills two lines at the top), each from the pass behind it.
  auto* p = static_cast<QonFDevelop*>(self);
  const int32_t depth = p->refineCursor_ + 1;
  p->refineCursor_ = depth;
  // With three passes, refine_[0] asks at cursor 0 and gets refine_[1]; that one asks at 1 and
  // gets refine_[2]; that one asks at 2, depth 3 reaches the count, and the line comes from the
  // demosaic.
  const int16_t st = depth >= p->refineCount_ ? p->Pull(p->demosaic_, line) : p->Pull(p->refine_[depth], line);
  p->refineCursor_ = depth - 1;
  return st;
}

int16_t QonFDevelop::NRInput(void* self, void* line) {
  auto* p = static_cast<QonFDevelop*>(self);
  if (p->refineCount_ >= 1) {
    // The chain is entered from its last pass, slot 0, so the cursor must stand at 0 before the
    // pull.
    p->refineCursor_ = 0;
    return p->Pull(p->refine_[0], line);
  }
  return p->demosaic_ ? p->Pull(p->demosaic_, line) : kFail;
}

int16_t QonFDevelop::PostDemosaicLine(void* self, void* line) {
  auto* p = static_cast<QonFDevelop*>(self);
  // The pull goes to a work line, as demosaic pixels take 14 bytes each and the caller's line has
  // room for 8.
  uint8_t* dp = p->lineDemosaic_.get();
  const int16_t st = p->nr_ ? p->Pull(p->nr_, dp) : NRInput(self, dp);
  if (st) return st;
  uint16_t* out = static_cast<uint16_t*>(line);
  // Copies blue, green and red and drops the other 8 bytes: pixel 2 moves from byte 28 to byte 16.
  // The fourth output sample is not written here.
  for (int32_t x = 0, w = p->desc_.width; x < w; ++x) std::memcpy(out + 4 * x, dp + 14 * size_t(x), 6);
  return 0;
}

int16_t QonFDevelop::NoiseCutInput(void* self, void* line) {
  auto* p = static_cast<QonFDevelop*>(self);
  return p->olNoiseCut_ ? p->Pull(p->olNoiseCut_, line) : PostDemosaicLine(self, line);
}

int16_t QonFDevelop::SharpOutInput(void* self, void* line) {
  auto* p = static_cast<QonFDevelop*>(self);
  return (p->cc_ && p->shrink_ == 1) ? p->Pull(p->cc_, line) : ColourLine(self, line);
}

int16_t QonFDevelop::AVGCInput(void* self, void* line) {
  auto* p = static_cast<QonFDevelop*>(self);
  // Unlike the other readers this one has no earlier line to fall back on; without the stage
  // before it, or with binning, the pull fails.
  return (p->dgc_ && p->shrink_ == 1) ? p->Pull(p->dgc_, line) : kFail;
}
