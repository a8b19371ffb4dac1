// The Bayer input fed by another node.
#include "QonE/bayer/QonEISInputBayerFilter.h"

#include <memory>

#include "QonBasicLibs/colour/QonZColorSpace.h"
#include "QonBasicLibs/colour/QonZPlanckianLocus.h"
#include "QonBasicLibs/metadata/QonZTiffExif.h"
#include "QonE/bayer/QonEISInputBayerChart.h"
#include "QonE/chain/QonERawInfo.h"
#include "QonE/server/QonEEngineObjects.h"
#include "QonE/server/QonEImageInfo.h"

namespace {
// Presents another node's output as a Bayer input. ReadHeader asks the source for format,
// rectangles and levels and adds a colour record made here; the line calls then hand the source's
// lines through. Queries go to the source set at that moment, but ReadFormatLine and EndRect use
// pulling_, which BeginRect fixes, so they work only between a successful BeginRect and its
// EndRect.
constexpr int16_t kFail = -1;

// The cast is unchecked, so a holder given to SetSource must contain an image server. An empty
// holder gives null.
QonEImageServer* NodeOf(const QonZObjRef& h) { return static_cast<QonEImageServer*>(h.object); }

// Red and blue gains y / x and y / z of a white point.
void GainsOfWhite(QonERawBalanceItem& wb, const QonZVector2& w) {
  // For x = 0.3127 and y = 0.3290, z is 0.3583 and the gains are about 1.052 for red and 0.918 for
  // blue; x = y = 1/3 gives 1 and 1. Neither x nor z may be 0.
  const double z = 1.0 - w.x - w.y;
  wb.redGain = w.y / w.x;
  wb.blueGain = w.y / z;
}
}  // namespace

QonEISInputBayerFilter::~QonEISInputBayerFilter() {
  // Closed here while the format state still exists (the base cannot).
  if (IsOpen()) Detach();
  pulling_.SetLocked(nullptr);
  source_.SetLocked(nullptr);
}

// Returned by value: a caller takes it once and works on that copy, so its test for an empty
// holder and its later calls concern the same node even if SetSource runs between them.
QonZObjRef QonEISInputBayerFilter::CurrentSource() { return source_; }

int16_t QonEISInputBayerFilter::SetSource(QonZObjRef source) {
  source_ = source;
  return 0;
}

int16_t QonEISInputBayerFilter::GetSource(QonZObjRef* out) {
  if (!out) return kFail;
  QonZObjRef s = CurrentSource();
  // Without a source, out keeps what it held.
  if (!s.object) return kFail;
  *out = s;
  return 0;
}

int16_t QonEISInputBayerFilter::SetLevels(const uint16_t* levels) {
  for (int i = 0; i < 4; ++i) levels_[i] = levels ? levels[i] : 0;
  return 0;
}

int16_t QonEISInputBayerFilter::GetRect(QonZRect* out) {
  if (!out) return kFail;
  QonZObjRef s = CurrentSource();
  if (!s.object) {
    *out = QonZRect(0, 0, 0, 0);
    return 0;
  }
  return NodeOf(s)->GetRect(out);
}

int32_t QonEISInputBayerFilter::GetBayerPattern() {
  QonZObjRef s = CurrentSource();
  return s.object ? NodeOf(s)->GetBayerPattern() : 0;
}

bool QonEISInputBayerFilter::IsCostlySource() {
  QonZObjRef s = CurrentSource();
  return s.object ? NodeOf(s)->IsCostlySource() : true;
}

int16_t QonEISInputBayerFilter::BeginRect(const QonZRect* rect, QonZProgress* progress) {
  QonZObjRef s = CurrentSource();
  if (!s.object) return kFail;
  int16_t st = NodeOf(s)->BeginRect(rect, progress);
  if (st != 0) return st;
  // Set before the base begins, so that ReadFormatLine has its node as soon as the base's
  // rectangle is open.
  pulling_ = s;
  st = QonEISInputBayerBase::BeginRect(rect, progress);
  if (st != 0) {
    // The source's rectangle is already open here and must be closed again, because EndRect fails
    // once pulling_ is empty.
    NodeOf(s)->EndRect();
    pulling_.SetLocked(nullptr);
  }
  return st;
}

int16_t QonEISInputBayerFilter::EndRect() {
  QonZObjRef s = pulling_;
  if (!s.object) return kFail;
  // Emptied before either EndRect call, so the rectangle counts as ended even when one fails, and
  // a second EndRect returns kFail. The local reference s still holds the node.
  pulling_.SetLocked(nullptr);
  const int16_t st = NodeOf(s)->EndRect();
  if (st != 0) {
    // The base is ended even after the source failed; its own status is dropped in favour of the
    // source's.
    QonEISInputBayerBase::EndRect();
    return st;
  }
  return QonEISInputBayerBase::EndRect();
}

int16_t QonEISInputBayerFilter::ReadFormatLine(QonZStorage*, void* buffer, int32_t, const QonZRect*, const QonZRect*,
                                               const uint16_t*, const uint16_t*, int32_t) {
  QonEImageServer* s = NodeOf(pulling_);
  if (!s) return kFail;
  // The row argument is ignored, so rows must be asked for once each and in order; a skipped or
  // repeated row would shift the lines after it.
  return s->ReadLine(buffer);
}

int16_t QonEISInputBayerFilter::OpenEmbeddedImage(QonZObjRef* out, QonZStorage*, QonZTiffExif*, uint32_t, int32_t) {
  // Returns success with an empty holder, so a caller has to test the holder, not the status.
  if (out) out->SetLocked(nullptr);
  return 0;
}

int16_t QonEISInputBayerFilter::ReadHeader(QonZStorage* storage, int32_t pixelFormat, int32_t* outFormat,
                                           QonZRect* outRect, uint16_t outMinima[4], uint16_t outMaxima[4],
                                           QonEImageInfo* info) {
  QonZObjRef held = CurrentSource();
  QonEImageServer* source = NodeOf(held);
  if (!source) return kFail;
  int32_t baseFormat = 0;
  // Runs first so that the source's values below replace the base's. The base's format goes to a
  // local that is not used further.
  int16_t st = QonEISInputBayerBase::ReadHeader(storage, pixelFormat, &baseFormat, nullptr, outMinima, outMaxima, info);
  if (st != 0) return st;
  const int32_t format = source->GetPixelFormat();
  // -2 accepts whatever format the source has; any other request must match exactly, as no
  // conversion is done here.
  if (pixelFormat != -2 && pixelFormat != format) return kFail;

  QonERawInfo record;
  if (outFormat) *outFormat = format;
  if (info) {
    // Copied before SetRawInfo and SetTiffExif at the end, so that what those two store comes
    // last.
    if (QonEImageInfo* from = source->GetImageInfo()) info->Assign(*from);
  }
  if (outRect) source->GetBounds(outRect);
  source->GetMinPixel(outMinima);
  // One level that is not 0 is enough to report all four as they stand: the start values 0, 0, 0,
  // 65535 are reported, zeros included.
  const bool ownLevels = levels_[0] || levels_[1] || levels_[2] || levels_[3];
  if (ownLevels) {
    for (int i = 0; i < 4; ++i) outMaxima[i] = levels_[i];
  } else {
    source->GetMaxPixel(outMaxima);
  }
  source->GetRect(&visibleRect_);

  record.tmc.set = 1;
  record.tmc.first = record.tmc.second = 0;
  record.asShotBrightness.set = 1;
  record.asShotBrightness.value = 1.0;
  record.asShotWB.set = 1;
  record.asShotWB.redGain = record.asShotWB.blueGain = 1.0;
  record.blackLevelSet = 1;
  for (uint16_t& b : record.blackLevels) b = 0;
  record.cameraMatrix[0].set = 1;
  record.cameraMatrix[0].matrix = QonZMatrix3::Identity;

  if (source->GetClassId() == QonEISGenerateColorBar::kClassId) {
    // The chart's own colours are XYZ: the generator passes them through
    // and the calibration turns them into sRGB for the D65 white.
    QonZVector2 primaries[3], white;
    GetSRGBChromaticities(primaries, &white);
    const QonZMatrix3 identity = QonZMatrix3::Identity;
    // This changes the source node itself, and the setting is not undone here.
    st = static_cast<QonEISGenerateColorBar*>(source)->SetColorMatrix(&identity, nullptr);
    if (st != 0) return st;
    double kelvin = 0.0, tint = 0.0;
    ChromaticityToKelvin(&kelvin, white, &tint);
    QonZMatrix3 m, reversed;
    // Built for the white x = y = 1/3, whose gains are 1 and 1; the sRGB white enters through the
    // gains of calibration1WB instead.
    st = BuildXYZToRGBMatrix(m, primaries, QonZVector2(1.0 / 3.0, 1.0 / 3.0));
    if (st != 0) return st;
    m.Reversed(reversed);
    record.calibration1Matrix.set = 1;
    record.calibration1Matrix.matrix = reversed;
    record.calibration1WB.set = 1;
    GainsOfWhite(record.calibration1WB, white);
    record.calibration1WB.kelvin = kelvin;
    record.calibration1WB.tint = tint;
  } else {
    // Both matrices are the identity, so the two calibrations differ only in white balance: gains
    // 1 and 1 at 5200, 0.5 and 2.0 at 3000. The chart branch fills only the first.
    record.calibration1Matrix.set = 1;
    record.calibration1Matrix.matrix = QonZMatrix3::Identity;
    record.calibration1WB.set = 1;
    record.calibration1WB.redGain = record.calibration1WB.blueGain = 1.0;
    record.calibration1WB.kelvin = 5200.0;
    record.calibration1WB.tint = 0.003;
    record.calibration2Matrix.set = 1;
    record.calibration2Matrix.matrix = QonZMatrix3::Identity;
    record.calibration2WB.set = 1;
    record.calibration2WB.redGain = 0.5;
    record.calibration2WB.blueGain = 2.0;
    record.calibration2WB.kelvin = 3000.0;
    record.calibration2WB.tint = 0.0;
  }
  if (!info) return 0;
  st = info->SetRawInfo(&record);
  // Done even if SetRawInfo failed, whose status is returned afterwards. Without a clone the
  // metadata stay as they are and no error is reported; a clone is deleted on return.
  std::unique_ptr<QonZTiffExif> exif(CloneTiffExifPrototype());
  if (exif) {
    exif->SetReadOption(false);
    info->SetTiffExif(exif.get());
  }
  return st;
}
