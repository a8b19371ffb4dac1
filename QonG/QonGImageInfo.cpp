// The parameter library's image information.
#include "QonG/QonGImageInfo.h"

#include <memory>
#include <new>

#include "QonBasicLibs/core/QonZBuffer.h"
#include "QonBasicLibs/metadata/QonZTiffExif.h"
#include "QonBasicLibs/metadata/QonZTiffExifQON.h"
#include "QonBasicLibs/metadata/QonZTiffExifTag.h"
#include "QonE/outputs/QonEImageOutput.h"
#include "QonG/QonGDevelopParam.h"
#include "QonG/QonGLibraryFront.h"

namespace {

// Tags of the camera's own rendering, removed from developed outputs.
constexpr uint16_t kRemovedTags[5] = {0xA403, 0xA407, 0xA408, 0xA409, 0xA40A};
constexpr uint16_t kCustomRendered = 0xA401;
// Room kept for the Exif thumbnail a JPEG writer may put into the block
// after this record made it (160 x 120 at most).
constexpr int32_t kThumbnailReserve = 16384;

bool GoesToTiff(int32_t outputFormat) {
  return outputFormat == kOutputFormatTiffRgb8 || outputFormat == kOutputFormatTiffRgb16 ||
         outputFormat == kOutputFormatTiffMono16;
}

}  // namespace

QonGImageInfo::QonGImageInfo(const QonGImageInfo& other) : QonEImageInfo(other), AttachedParam(other.AttachedParam) {}

QonGImageInfo::~QonGImageInfo() { AttachedParam.SetLocked(nullptr); }

int16_t QonGImageInfo::Assign(const QonEImageInfo& other) {
  if (&other == this) return 0;
  const int16_t st = QonEImageInfo::Assign(other);
  if (other.GetKind() == kKind)
    AttachedParam.Assign(static_cast<const QonGImageInfo&>(other).AttachedParam);
  else
    AttachedParam.SetLocked(nullptr);
  return st;
}

QonEImageInfo* QonGImageInfo::Clone() const { return new (std::nothrow) QonGImageInfo(*this); }

int16_t QonGImageInfo::SetDevelopParam(const QonGDevelopParam* set) {
  if (set == nullptr) {
    AttachedParam.SetLocked(nullptr);
    return 0;
  }
  QonGDevelopParam* copy = set->Dup();
  AttachedParam.SetLocked(copy);
  return copy == nullptr ? -1 : 0;
}

void QonGImageInfo::GetDevelopParam(QonZObjRef* holder) const {
  if (holder) holder->Assign(AttachedParam);
}

int16_t QonGImageInfo::WriteToTiffExif(QonZTiffExif* target) {
  const int16_t st = QonEImageInfo::WriteToTiffExif(target);
  if (st != 0) return st;
  if (target->GetExifIfdCount() < 1) target->InsertExifIfd(QonZTiffExifIFD(), -1);
  for (uint16_t id : kRemovedTags) target->DeleteExifTag(0, id);
  QonZTiffExifTag custom;
  if (custom.SetShort(kCustomRendered, 1) == 0) target->SetExifTag(custom, 0);
  // The Make keeps the camera's bytes unless the user asked for the maker's
  // name to go; a failure here leaves the file as it is.
  if (GetGlobalStripMakeTag()) target->SetMake(" ", 0);
  return st;
}

int16_t QonGImageInfo::MakeOutputTiffExif(QonZObjRef& result) {
  QonZTiffExif* source = GetTiffExif();
  if (source == nullptr) return int16_t(0xFFFF);
  std::unique_ptr<QonZTiffExifQON> own(new (std::nothrow) QonZTiffExifQON(*source));
  if (!own) return int16_t(0xFFFF);
  int16_t st = own->SetVersion(kMakerNoteVersion);
  if (st != 0) return st;

  QonZObjRef attached;
  attached.Assign(AttachedParam);
  if (auto* set = static_cast<QonGDevelopParam*>(attached.object)) {
    QonZBuffer<uint8_t> text;
    st = set->WriteMemory(&text, true);
    if (st != 0) return st;
    st = own->SetDevelopParamData(text.GetData(), text.GetCount());
    if (st != 0) return st;
  }
  st = WriteToTiffExif(own.get());
  if (st != 0) return st;
  // One APP1 segment carries a JPEG file's whole block, or the encoder
  // refuses the file: the parameters are left out when they do not fit.
  if (attached.object && !GoesToTiff(GetOutputFormat()) &&
      int64_t{own->PrepareIFDs()} + kThumbnailReserve > kMaxApp1Block)
    own->DeleteMakerNoteTag(0, QonZTiffExifQON::kDevelopParamTag);
  result.SetLocked(own.release());
  return 0;
}
