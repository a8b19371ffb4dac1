// Front-end node.
#include "QonE/server/QonEImageServerFilterFrontEnd.h"

#include <climits>
#include <new>

#include "QonBasicLibs/colour/QonZColorConversionBlock.h"
#include "QonE/server/QonEConvertLine.h"
#include "QonE/server/QonEImageInfo.h"

// Turns each line of a source into 16-bit RGB or RGBA. BeginRect sizes a buffer for one source
// line and gives the record its tone range, ReadLine pulls a line into that buffer and converts it
// into the caller's line, and EndRect drops the buffer. The setters fill the fields those steps
// read. SetDevelopState copies a record together with the highlight values held at that moment, so
// these must be set first; the node owns the copy and deletes it here.
QonEImageServerFilterFrontEnd::~QonEImageServerFilterFrontEnd() { delete record_; }

int32_t QonEImageServerFilterFrontEnd::GetBitsPerPixel() {
  switch (outputFormat_) {
    case 17: return 16;
    case 24: return 24;
    case 32: return 32;
    case 48:
    case 304: return 48;
    case 64: return 64;
    default: return 0;
  }
}

int32_t QonEImageServerFilterFrontEnd::GetBytesPerPixel() {
  switch (outputFormat_) {
    case 17: return 2;
    case 24: return 3;
    case 32: return 4;
    case 48:
    case 304: return 6;
    case 64: return 8;
    default: return 0;
  }
}

int16_t QonEImageServerFilterFrontEnd::GetMinPixel(uint16_t out[4]) {
  for (int i = 0; i < 4; ++i) out[i] = 0;
  return 0;
}

int16_t QonEImageServerFilterFrontEnd::GetMaxPixel(uint16_t out[4]) {
  for (int i = 0; i < 4; ++i) out[i] = maxPixel_[i];
  return 0;
}

void QonEImageServerFilterFrontEnd::SourceWhite(uint16_t out[4]) {
  if (sourceWhiteSet_) {
    for (int i = 0; i < 4; ++i) out[i] = sourceWhite_[i];
  } else if (source_) {
    source_->GetMaxPixel(out);
  } else {
    for (int i = 0; i < 4; ++i) out[i] = 0;
  }
}

int16_t QonEImageServerFilterFrontEnd::BeginRect(const QonZRect* rect, QonZProgress* progress) {
  ResolveRect(&openRect_, rect, false);
  const int32_t width = openRect_.Width();
  if (width < 1) return kFail;
  const int32_t bpp = source_ ? source_->GetBytesPerPixel() : -1;
  // The division keeps width * bpp within int32_t: at 8 bytes per pixel the widest rectangle is
  // 268435455 pixels. Without a source bpp is -1, and the pull is refused before anything is
  // allocated.
  if (bpp < 1 || width > INT32_MAX / bpp || lineBuffer_.Alloc(width * bpp, true) == nullptr) return kFail;
  const int16_t st = QonEImageServerFilter::BeginRect(&openRect_, progress);
  // The record gets the maximum as it stands now, while ReadLine asks for it again at each line.
  // SetMaxPixel and SetDevelopState therefore belong before BeginRect; a record set during the
  // pull has not been given this range.
  if (st == 0 && record_) record_->SetToneRange(maxPixel_[0]);
  return st;
}

int16_t QonEImageServerFilterFrontEnd::ReadLine(void* line) {
  const int32_t width = openRect_.Width();
  if (width < 1 || openRect_.Height() < 1 || lineBuffer_.GetData() == nullptr) return kFail;
  int16_t st = QonEImageServerFilter::ReadLine(lineBuffer_.GetData());
  if (st != 0) return st;
  // The source has already moved on by one line here, so skipping saves the conversion and still
  // keeps the rows in step.
  if (line == nullptr) return 0;
  uint16_t white[4], target[4];
  SourceWhite(white);
  GetMaxPixel(target);
  const uint64_t sm = PackMaxPixel(white), tm = PackMaxPixel(target);
  const bool wide = outputFormat_ == 64;
  const void* in = lineBuffer_.GetData();
  switch (source_->GetPixelFormat()) {
    case 24: (wide ? ConvertLine24To64 : ConvertLine24To48)(in, line, width, sm, tm); break;
    case 32: (wide ? ConvertLine32To64 : ConvertLine32To48)(in, line, width, sm, tm); break;
    case 64: (wide ? ConvertLine64To64 : ConvertLine64To48)(in, line, width, sm, tm); break;
    default: return kFail;
  }
  if (record_) {
    auto* px = static_cast<uint16_t*>(line);
    st = wide ? ApplyColorConversionLine64(record_, px, width, record_->inputMatrixFlag, record_->curveSet1Enabled)
              : ApplyColorConversionLine48(record_, px, width, record_->inputMatrixFlag, record_->curveSet1Enabled);
  }
  return st;
}

int16_t QonEImageServerFilterFrontEnd::EndRect() {
  lineBuffer_.Alloc(0, true);
  // With the rectangle cleared and the buffer gone, a stray ReadLine fails until the next
  // BeginRect.
  openRect_ = QonZRect();
  return QonEImageServerFilter::EndRect();
}

int16_t QonEImageServerFilterFrontEnd::SetSource(QonEImageServer* source) {
  QonEImageServerFilter::SetSource(source);
  if (!takeStateFromSource_ || source == nullptr) return 0;
  QonEImageInfo* info = source->GetImageInfo();
  if (info == nullptr) return 0;
  const int16_t st = SetDevelopState(info->GetDevelopState());
  // SetDevelopState has just cleared the flag, as it does for a record set directly. Setting it
  // again lets the next source replace this record too.
  takeStateFromSource_ = 1;
  return st;
}

int16_t QonEImageServerFilterFrontEnd::SetOutputFormat(int32_t format) {
  if (format != 48 && format != 64) return kFail;
  outputFormat_ = format;
  return 0;
}

int16_t QonEImageServerFilterFrontEnd::SetMaxPixel(const uint16_t max[4]) {
  // The record's tone range is a single value, maxPixel_[0], so different maxima per channel could
  // not be passed on to it.
  if (max[1] != max[0] || max[2] != max[0] || max[3] != max[0]) return kFail;
  for (int i = 0; i < 4; ++i) maxPixel_[i] = max[i];
  return 0;
}

int16_t QonEImageServerFilterFrontEnd::SetDevelopState(const QonZColorConversionBlock* record) {
  delete record_;
  record_ = nullptr;
  if (record) {
    record_ = new (std::nothrow) QonZColorConversionBlock(*record);
    if (record_) {
      // These overwrite what the copied record held. Changing the highlight fields later leaves
      // the held record as it is until SetDevelopState runs again.
      record_->stageValues[0] = highlightMode_;
      record_->stageValues[1] = highlightScale_;
    }
  }
  takeStateFromSource_ = 0;
  return 0;
}

int16_t QonEImageServerFilterFrontEnd::SetTakeStateFromSource(uint8_t flag) {
  takeStateFromSource_ = flag;
  return 0;
}

int16_t QonEImageServerFilterFrontEnd::SetSourceWhite(const uint16_t* white) {
  if (white) {
    for (int i = 0; i < 4; ++i) sourceWhite_[i] = white[i];
    sourceWhiteSet_ = 1;
  } else {
    sourceWhiteSet_ = 0;
  }
  return 0;
}

int16_t QonEImageServerFilterFrontEnd::SetHighlightMode(bool on) {
  highlightScale_ = 128;
  highlightMode_ = on ? 0 : -1;
  return 0;
}

void QonEImageServerFilterFrontEnd::SetHighlightParams(int32_t mode, int32_t scale) {
  highlightMode_ = mode;
  highlightScale_ = scale;
}
