// Back-end node.
#include "QonE/server/QonEImageServerFilterBackEnd.h"

#include <new>

#include "QonBasicLibs/colour/QonZColorConversionBlock.h"
#include "QonBasicLibs/colour/QonZSplineCurveSet3.h"
#include "QonE/server/QonEBackEndConversion.h"
#include "QonE/server/QonEConvertLine.h"

// Pulls each 16-bit source line into the front end's line buffer, develops it in place with the
// record's kernels and packs it as 8-bit or 16-bit RGBA. BeginRect prepares the record for the
// source white and the table scale, and ReadLine relies on that for its rows. Without a record the
// line is only rescaled from the source white to the node's maximum, which starts at 255 here.
QonEImageServerFilterBackEnd::QonEImageServerFilterBackEnd() {
  outputFormat_ = 32;
  for (uint16_t& m : maxPixel_) m = 255;
}

int16_t QonEImageServerFilterBackEnd::SetOutputFormat(int32_t format) {
  if (format != 32 && format != 64) return kFail;
  outputFormat_ = format;
  return 0;
}

// Call this before BeginRect: the scale reaches the record only through PrepareRecord, while
// ReadLine looks at tableScale_ itself to choose the packing range.
void QonEImageServerFilterBackEnd::SetTableScale(int32_t scale) {
  if (scale == 1 || scale == 16) tableScale_ = scale;
}

void QonEImageServerFilterBackEnd::PrepareRecord(const uint16_t white[4]) {
  record_->fineTableFactor = tableScale_;
  record_->outputMaximum = tableScale_ == 16 ? maxPixel_[0] : -1;
  record_->SetToneRange(white[0]);  // invalidates the tables
}

int16_t QonEImageServerFilterBackEnd::BeginRect(const QonZRect* rect, QonZProgress* progress) {
  const int32_t format = source_ ? source_->GetPixelFormat() : 0;
  // Checked before the source is opened, so a refused format leaves nothing to close.
  if (format != 48 && format != 64) return kFail;
  const int16_t st = QonEImageServerFilterFrontEnd::BeginRect(rect, progress);
  if (st == 0 && record_) {
    uint16_t white[4];
    SourceWhite(white);
    PrepareRecord(white);
  }
  return st;
}

int16_t QonEImageServerFilterBackEnd::ReadLine(void* line) {
  const int32_t width = openRect_.Width();
  if (width < 1 || openRect_.Height() < 1 || lineBuffer_.GetData() == nullptr) return kFail;
  // Taken before the read, because the base ReadLine moves the current line on and the kernels
  // need the row being developed.
  const int32_t row = GetCurrentLine();
  int16_t st = QonEImageServerFilter::ReadLine(lineBuffer_.GetData());
  if (st != 0) return st;
  if (line == nullptr) return 0;
  const int32_t format = source_->GetPixelFormat();
  uint16_t white[4];
  SourceWhite(white);
  auto* px = reinterpret_cast<uint16_t*>(lineBuffer_.GetData());
  if (record_) {
    // With scale 16 and a node maximum of 255 the kernel's values already end at 255, so sm and tm
    // become equal and the packing no longer scales down from the source white.
    if (tableScale_ > 1)
      for (int i = 0; i < 4; ++i) white[i] = maxPixel_[i];
    const uint8_t matrix = record_->GetBackEndMatrixFlag();
    st = format == 48 ? ApplyBackEndConversionLine48(record_, px, width, 0, matrix, row)
                      : ApplyBackEndConversionLine64(record_, px, width, 0, matrix, row);
    if (st != 0) return st;
  }
  const uint64_t sm = PackMaxPixel(white), tm = PackMaxPixel(maxPixel_);
  const bool from48 = format == 48;
  switch (outputFormat_) {
    case 32: (from48 ? ConvertLine48To32 : ConvertLine64To32)(px, line, width, sm, tm); break;
    case 64: (from48 ? ConvertLine48To64 : ConvertLine64To64)(px, line, width, sm, tm); break;
    default: return kFail;
  }
  return 0;
}

int16_t QonEImageServerFilterBackEnd::GetDevelopedWhite(uint16_t out[4]) {
  uint16_t white[4] = {0, 0, 0, 0};
  if (source_) source_->GetMaxPixel(white);
  uint16_t pixel[4] = {white[0], white[1], white[2], white[3]};
  uint16_t range[4];
  SourceWhite(range);
  if (record_) {
    // Repeats BeginRect's preparation, so the white can be asked for before a rectangle is open.
    PrepareRecord(range);
    const int16_t st = ApplyBackEndConversionLine64(record_, pixel, 1, 0, record_->GetBackEndMatrixFlag(), 0);
    if (st != 0) return st;
    if (tableScale_ > 1)
      for (int i = 0; i < 4; ++i) range[i] = maxPixel_[i];
  }
  ConvertLine64To64(pixel, out, 1, PackMaxPixel(range), PackMaxPixel(maxPixel_));
  return 0;
}

int16_t QonEImageServerFilterBackEnd::SetUserCurves(double gain, const QonZSplineCurveSet3* sets, int32_t count) {
  if (record_ == nullptr) {
    record_ = new (std::nothrow) QonZColorConversionBlock();
    if (record_ == nullptr) return kFail;
    record_->stageValues[0] = highlightMode_;
    record_->stageValues[1] = highlightScale_;
  }
  // The gain accumulates: two calls with gain 2 multiply the exponent by 4. A refused product does
  // not stop the curves from loading; its status is returned at the end.
  int16_t st = record_->SetExponent(record_->exponent * gain);
  if (count == 1 && sets) {
    record_->SetCurveSet4(&sets[0]);
  } else if (count > 1 && sets) {
    QonZSplineCurveSet3 composed = sets[count - 1];
    // With three sets this starts from set 2, composes set 1 into it and then set 0.
    for (int32_t i = count - 2; i >= 0; --i) ComposeCurveSets(composed, composed, sets[i]);
    record_->SetCurveSet4(&composed);
  } else {
    record_->ResetCurveSet4();
  }
  // The exponent setter leaves the tables alone; the curve setters drop
  // them, but only after a curve change, so make sure here.
  record_->InvalidateTables();
  return st;
}
