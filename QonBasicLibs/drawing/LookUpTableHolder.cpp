// Opacity, alpha mode and threshold of a drawing object with its lookup-table
// set.
#include "QonBasicLibs/drawing/LookUpTableHolder.h"

#include <cstring>
#include <new>

#include "QonBasicLibs/core/QonZFileFormat.h"
#include "QonBasicLibs/drawing/QonZBSRecordBytes.h"

LookUpTableSet* LookUpTableHolder::GetOrCreate() {
  if (set_) return set_;
  set_ = new (std::nothrow) LookUpTableSet();
  if (set_) set_->BuildTables(kRequestPlain);
  return set_;
}

void LookUpTableHolder::Reset() {
  delete set_;
  set_ = nullptr;
}

bool LookUpTableHolder::BuildFor(uint32_t code) {
  LookUpTableSet* s = GetOrCreate();
  if (!s) return false;
  s->BuildTables(code);
  // The builder has no tables for the HSV family: the code is kept, the
  // answer is false.
  return (code & LookUpTableSet::kTypeHsv) == 0;
}

bool LookUpTableHolder::HandleRequest(uint32_t code, bool keep) {
  if (code == kRequestNone) return true;
  if (code == kRequestDrop) {
    if (set_ && !keep) Reset();
    return true;
  }
  return BuildFor(code);
}

void LookUpTableHolder::ApplyAlphaTable() {
  if (set_) set_->BuildScaleTable(static_cast<uint8_t>(alphaMode_), threshold_, opacity_);
}

void LookUpTableHolder::SetOpacity(uint8_t opacity) {
  opacity_ = opacity;
  LookUpTableSet* s = GetOrCreate();
  if (!s) return;
  if (s->GetType() == kRequestDrop && opacity < 255) {
    s->BuildTables(kRequestPlain);
  } else if (s->GetType() == kRequestPlain && opacity == 255 && alphaMode_ == 0) {
    HandleRequest(kRequestDrop, false);
    return;
  }
  ApplyAlphaTable();
}

void LookUpTableHolder::CopyFrom(const LookUpTableHolder& other) {
  opacity_ = other.opacity_;
  threshold_ = other.threshold_;
  alphaMode_ = other.alphaMode_;
  if (!other.set_) {
    Reset();
    return;
  }
  if (!set_) set_ = new (std::nothrow) LookUpTableSet();
  if (set_) *set_ = *other.set_;
}

void LookUpTableHolder::FillRecord(uint8_t out[kRecordSize]) const {
  std::memset(out, 0, kRecordSize);
  out[0] = 2;
  out[1] = opacity_;
  qon_bs::PutU32(out + 4, 1);
  qon_bs::PutU32(out + 8, kRecordSize);
  qon_bs::PutU32(out + 12, set_ ? set_->GetType() : kRequestDrop);
  qon_bs::PutI32(out + 16, set_ ? alphaMode_ : 0);
  out[20] = set_ ? threshold_ : 0;
}

int16_t LookUpTableHolder::ReadFrom(QonZFileFormat* stream) {
  int64_t h = 0;
  int16_t st = stream->Tell(&h);
  if (st) return st;
  uint8_t version = 0;
  if ((st = stream->ReadData(&version, 1)) != 0) return st;
  if (version >= 2) {
    uint8_t r[kRecordSize];
    if ((st = stream->Seek(h)) != 0 || (st = stream->ReadData(r, kRecordSize)) != 0) return st;
    const bool sw = stream->IsByteSwapped();
    const int32_t size = qon_bs::GetI32(r + 8, sw);
    const int64_t end = stream->GetChunkEnd();
    if (size < kRecordSize || (end >= 0 && h + size > end)) return -10707;
    const uint32_t code = qon_bs::GetU32(r + 12, sw);
    if (code == kRequestDrop)
      Reset();
    else if (code != kRequestNone)
      BuildFor(code);
    SetOpacity(r[1]);
    alphaMode_ = qon_bs::GetI32(r + 16, sw);
    threshold_ = r[20];
    SetOpacity(r[1]);
    return stream->Seek(h + size);
  }
  if (version == 1) {
    uint8_t opacity = 0;
    if ((st = stream->ReadData(&opacity, 1)) != 0) return st;
    LookUpTableSet* s = GetOrCreate();
    if (!s) return -1;
    const int16_t tables = s->ReadFrom(stream);
    SetOpacity(opacity);
    return tables;
  }
  return 0;
}

LookUpTableHolder* GetDefaultLookUpTableHolder() {
  static LookUpTableHolder holder;
  return &holder;
}
