// The classic develop pipeline: one raw frame developed line by line
// through a chain of stage filters. The raw-read host hands it a develop
// record and a mosaic line source, lets it build its stages once and pulls
// finished 8-bit (ReadLine) or 16-bit (ReadLine16) lines from it.
//
// Stages are made through one process-wide table keyed by stage class
// (QonFDevelopStageClass). A class whose creator is not installed makes
// Build release what it made and answer kStageMissing, so new stage classes
// join by installing a creator, without touching Build. The pipeline owns
// its lookup tables (three 65536-entry input tables, two optional 12-bit
// gamma tables, the 8-bit output gamma table and three 16-bit output
// curves) and four work lines, and releases every stage on End.
//
// Pixels between the stages (16-bit samples, channel 0 blue, 1 green,
// 2 red): 48-bit mosaic pixels (the sensor value in all three samples),
// 112-bit DirectionPixel values after the demosaic, 64-bit output-stage
// pixels (three colours and a luminance or Y). Working range 0 .. 4087.
//
// One thread builds, pulls and releases a pipeline; several pipelines may
// run at once (the creator table is read atomically, the shared dither
// tables are made once).
#pragma once

#include <cstdint>
#include <memory>

#include "QonBasicLibs/drawing/QonZLevelMap.h"
#include "codecs/raw/host/QonBRawDevelopPipeline.h"
#include "codecs/raw/param/QonFDevelopParam.h"
#include "imaging/filters/GammaDecodeTable16.h"
#include "imaging/filters/GammaEncodeTable.h"
#include "imaging/filters/QonFBase.h"

// The pixel of the demosaic stages: 14 bytes, little-endian.
struct DirectionPixel {
  uint16_t blue;
  uint16_t green;
  uint16_t red;
  uint8_t flat;       // 1 when the site's three colours are final
  uint8_t gap;        // gap strength 0 .. 255
  uint8_t direction;  // 1 .. 255, 128 none
  uint8_t diagonal;   // 1 .. 255, 128 none
  uint8_t marks[4];   // written 0; marks of the alternation smoothing
};
static_assert(sizeof(DirectionPixel) == 14);

// The mosaic site of (row parity * 2 + column parity): 3 red (channel 2),
// 1 green on a red row, 2 green on a blue row, 0 blue (channel 0).
inline constexpr int32_t BayerSiteTable[4] = {3, 1, 2, 0};
inline int32_t BayerSite(int32_t x, int32_t y) { return BayerSiteTable[((y & 1) << 1) | (x & 1)]; }
// The channel a site carries.
inline int32_t BayerSiteChannel(int32_t site) { return site == 3 ? 2 : site == 0 ? 0 : 1; }

// The stage classes of the chain, the keys of the creator table.
enum class QonFDevelopStageClass : int32_t {
  kTMC,
  kDefect,
  kDefectQON,
  kST,
  kRS,
  kSharp,
  kNN,
  kMV0,
  kMV0Dir,
  kRD,
  kRDDir,
  kBL,
  kRefine,
  kNR,
  kOLNoiseCut,
  kNoiseCut,
  kCC,
  kSmartSharp,
  kDGC,
  kAVGC,
  kCount
};
// "QonFDevelopNN" and so on; "" outside the table.
const char* QonFDevelopStageClassName(QonFDevelopStageClass c);

// Makes a new stage of the class, or null.
using QonFDevelopStageCreator = QonFBase* (*)(QonFDevelopStageClass c);
// Installs the creator of a class (null removes it) and answers the one it
// replaces. The pipeline's own stages are installed from the start.
QonFDevelopStageCreator QonFDevelopSetStageCreator(QonFDevelopStageClass c, QonFDevelopStageCreator creator);
QonFDevelopStageCreator QonFDevelopGetStageCreator(QonFDevelopStageClass c);

// The defect-map stage's connection with the calibration map and shot
// record; a defect stage that is not one of these is connected by Execute.
class QonFDevelopMapStage {
public:
  virtual ~QonFDevelopMapStage() = default;
  virtual int16_t ExecuteWithMap(const FilterRunDescription* in, FilterRunDescription* out, FilterLineReader reader,
                                 DefectMapSwitches* map, const DefectShotRecord* record) = 0;
};

class QonFDevelop : public QonFBase, public QonBRawDevelopPipeline {
public:
  // Statuses of the pipeline beyond the filters' shared ones.
  static constexpr int16_t kStageMissing = -10003;   // a stage or work line could not be made
  static constexpr int16_t kBadBitsPerPixel = -30001;
  static constexpr int32_t kWhite = 4087;

  QonFDevelop();
  ~QonFDevelop() override;

  // --- the raw-read host's interface ---
  // {1, size of QonFDevelopParam} into record when given; makes sure of the
  // dither tables; clears the defect map. 0.
  int16_t Init(int32_t* record) override;
  // Measures the two colour-grid scale factors through a temporary
  // rescaling stage and writes them into param's rsScale. The first failing
  // status, kStageMissing when the stage cannot be made.
  int16_t Prescan(const QonBRawRunGeometry* desc, QonBRawLineSource source, void* context, QonFDevelopParam* param,
                  int32_t reserved) override;
  int16_t ReadLine(void* context, uint8_t* line) override;
  // Measures a calibration frame into map (a DefectMap) by mode through a
  // temporary defect stage; the scan's status, kStageMissing when the stage
  // cannot be made, kFilterFailed for a map that is not a DefectMap.
  int16_t ScanDefects(const QonBRawRunGeometry* desc, QonBRawLineSource source, void* context,
                      DefectMapSwitches* map, int32_t mode, const DefectShotRecord* record);
  int16_t End() override;
  int16_t Reset() override;
  int16_t Build(const QonBRawRunGeometry* desc, QonBRawRunGeometry* outDesc, QonBRawLineSource source,
                const QonFDevelopParam* param, DefectMapSwitches* defectMap,
                const DefectShotRecord* defectRecord) override;
  int16_t ReadLine16(void* context, uint8_t* line) override;

  // --- the filter family's operations ---
  int16_t Init(FilterInfo* info) override;
  int16_t SetDefaultParam(void* block) override;
  // Build with no defect map and no shot record.
  int16_t Execute(const FilterRunDescription* in, FilterRunDescription* out, FilterLineReader reader,
                  const void* params) override;
  int16_t ProcessNextLine(void* lineContext, void* outLine) override;
  int16_t EndRun() override { return End(); }
  int16_t ResetRun() override { return Reset(); }
  // 0 for 48, else kBadBitsPerPixel.
  int16_t CheckBitsPerPixel(int32_t bits) override;

  // --- what the tests and later stages read ---
  const QonFDevelopParam& GetParam() const { return param_; }
  const FilterRunDescription& GetRunDescription() const { return desc_; }
  int32_t GetLineCounter() const { return lineCounter_; }
  bool IsBuilt() const { return built_; }
  const uint16_t* GetInputTable(int32_t c) const { return lutBuffer_[c].get(); }
  QonFBase* GetStage(QonFDevelopStageClass c) const;
  int32_t GetRefineCount() const { return refineCount_; }
  bool GetLumaSharpen() const { return lumaSharpen_ != 0; }

  // The three 65536-entry input tables of a record (linearisation, or
  // curves and gains when a tone curve has 2 points or more).
  static void BuildInputTables(const QonFDevelopParam& p, uint16_t* t0, uint16_t* t1, uint16_t* t2);
  // The highlight repair of one output-stage pixel by the record's modes.
  static void RepairHighlights(const QonFDevelopParam& p, uint16_t px[4]);
  // The matrix, gamma B and encoding steps of the colour line on count
  // output-stage pixels whose first three samples hold the input.
  void ConvertColourLine(uint16_t* px, int32_t count) const;
  // The conversion of DGCInput back from Y, Cb, Cr, on count pixels.
  static void YCbCrToRgb(uint16_t* px, int32_t count);

private:
  struct Tables;
  int16_t BuildCommon(const FilterRunDescription& desc, const QonFDevelopParam* param, DefectMapSwitches* defectMap,
                      const DefectShotRecord* defectRecord);
  int16_t BuildStages();
  // Fills a stage's default parameter block with the record's values.
  using BlockEdit = void (*)(uint8_t* block, const QonFDevelopParam& p);
  // Creates the stage into slot (kStageMissing when it cannot be made).
  int16_t CreateStage(QonFDevelopStageClass c, QonFBase** slot);
  // Initialises and connects a created stage: with fixed as its block, or
  // its defaults changed by edit, or (both null) its own defaults.
  int16_t ConnectStage(QonFBase* stage, const FilterRunDescription& run, FilterLineReader reader, const void* fixed,
                       BlockEdit edit, bool init = true);
  int16_t MakeStage(QonFDevelopStageClass c, QonFBase** slot, const FilterRunDescription& run,
                    FilterLineReader reader, const void* fixed, BlockEdit edit);
  static void ReleaseStage(QonFBase*& stage);
  int16_t FinalLine(uint8_t* line);
  int16_t Pull(QonFBase* stage, void* line) { return stage->ProcessNextLine(this, line); }
  int16_t ReadSourceView(uint8_t** pixels);

  // The line callbacks; each takes the pipeline as context.
  static int16_t SourceLine(void* self, void* line);
  static int16_t DefectInput(void* self, void* line);
  static int16_t MosaicLine(void* self, void* line);
  static int16_t LinearLine(void* self, void* line);
  static int16_t SharpRawInput(void* self, void* line);
  static int16_t DirectionInput(void* self, void* line);
  static int16_t DemosaicInput(void* self, void* line);
  static int16_t RefineInput(void* self, void* line);
  static int16_t NRInput(void* self, void* line);
  static int16_t PostDemosaicLine(void* self, void* line);
  static int16_t NoiseCutInput(void* self, void* line);
  static int16_t ColourLine(void* self, void* line);
  static int16_t SharpOutInput(void* self, void* line);
  static int16_t DGCInput(void* self, void* line);
  static int16_t AVGCInput(void* self, void* line);
  static int16_t PrescanSource(void* self, void* line);

  int16_t BinnedLine(uint16_t* out);

  QonFDevelopParam param_;
  FilterRunDescription desc_{};
  QonBRawLineSource source_ = nullptr;
  FilterLineReader filterSource_ = nullptr;

  QonFBase* tmc_ = nullptr;
  QonFBase* defect_ = nullptr;
  QonFBase* st_ = nullptr;
  QonFBase* rs_ = nullptr;
  QonFBase* sharpRaw_ = nullptr;
  QonFBase* direction_ = nullptr;
  QonFBase* demosaic_ = nullptr;
  int32_t refineCount_ = 0;
  QonFBase* refine_[5] = {};
  QonFBase* nr_ = nullptr;
  QonFBase* cc_ = nullptr;
  QonFBase* sharpOut_ = nullptr;
  QonFBase* olNoiseCut_ = nullptr;
  QonFBase* noiseCut_ = nullptr;
  QonFBase* dgc_ = nullptr;
  QonFBase* avgc_ = nullptr;
  QonFDevelopStageClass sharpOutClass_ = QonFDevelopStageClass::kSharp;
  QonFDevelopStageClass defectClass_ = QonFDevelopStageClass::kDefect;
  QonFDevelopStageClass demosaicClass_ = QonFDevelopStageClass::kRD;
  QonFDevelopStageClass directionClass_ = QonFDevelopStageClass::kRDDir;

  GammaEncodeTable outGamma_;
  QonZLevelMap outCurve_[3];
  uint16_t outCode16_[3][kWhite] = {};  // outCurve_ at 0 .. 4086, rounded
  std::unique_ptr<uint16_t[]> lutBuffer_[3];

  // Pointer-sized: the host's own object travels here.
  void* sourceContext_ = nullptr;

  std::unique_ptr<uint8_t[]> lineOut_;       // W x 8
  std::unique_ptr<uint8_t[]> lineDemosaic_;  // W x 14
  std::unique_ptr<uint8_t[]> lineBinned_;    // W x 6
  std::unique_ptr<uint8_t[]> lineSource_;    // F x W x 6
  int32_t refineCursor_ = 0;
  int32_t lineCounter_ = 0;
  int32_t shrink_ = 1;

  GammaEncodeTable16 gammaA_;
  uint8_t gammaAOn_ = 0;
  GammaEncodeTable16 gammaB_;
  uint8_t gammaBOn_ = 0;

  DefectMapSwitches* defectMap_ = nullptr;
  DefectShotRecord defectRecord_;
  uint8_t lumaSharpen_ = 0;
  bool built_ = false;
};

// Makes a new classic develop pipeline for the raw-read host (null when
// memory is short).
QonBRawDevelopPipeline* QonFDevelopCreatePipeline();
