// The payloads of the sixteen JPEG application segments APP0 to APP15 that a
// JPEG writer puts after SOI.
#include "QonBasicLibs/metadata/JpegAppSegments.h"

#include <cstring>
#include <new>

#include "QonBasicLibs/metadata/QonZPSFile.h"
#include "QonBasicLibs/metadata/QonZTiffExif.h"

namespace {

// SetExifAppSegment adds this length as a literal 6, so the two must change together.
constexpr uint8_t kExifHeader[6] = {'E', 'x', 'i', 'f', 0, 0};
// The last two bytes say chunk 1 of 1: the profile is never split. The literal 14 in
// SetIccAppSegment must match this length.
constexpr uint8_t kIccHeader[14] = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0, 1, 1};

}  // namespace

void JpegAppSegments::ConstructJpegAppSegments() {
  for (QonZBuffer<uint8_t>& e : entries_) e.Alloc(0, true);
}

void JpegAppSegments::DestroyJpegAppSegments() {
  // Passing the buffer's own flag back empties the entry without changing who owns its storage.
  for (QonZBuffer<uint8_t>& e : entries_) e.Alloc(0, e.IsOwner());
}

void JpegAppSegments::FreeEntry(int32_t n) {
  if (n >= 0 && n < kCount) entries_[n].Alloc(0, entries_[n].IsOwner());
}

int16_t JpegAppSegments::GetJpegAppSegment(int32_t n, QonZBuffer<uint8_t>* out) const {
  if (n < 0 || n >= kCount) return -1;
  const QonZBuffer<uint8_t>& e = entries_[n];
  if (e.GetData() == nullptr) return 1;
  // A null out only asks whether the entry exists. The entry itself as out must stop here, or the
  // reallocation would destroy the bytes about to be copied.
  if (out == nullptr || out == &e) return 0;
  if (out->AllocAndLink(e.GetCount(), out->IsOwner()) != nullptr)
    std::memcpy(out->GetData(), e.GetData(), size_t(e.GetCount()));
  return 0;
}

int16_t JpegAppSegments::SetEntry(int32_t n, const uint8_t* bytes, int32_t count) {
  if (n < 0 || n >= kCount) return -1;
  if (bytes == nullptr || count < 1) {
    FreeEntry(n);
    return 0;
  }
  if (entries_[n].AllocAndLink(count, true) == nullptr) return -1;
  std::memcpy(entries_[n].GetData(), bytes, size_t(count));
  return 0;
}

int16_t JpegAppSegments::SetExifAppSegment(QonZTiffExif* exif) {
  if (exif == nullptr) {
    FreeEntry(1);
    return 0;
  }
  QonZBuffer<uint8_t> block;
  // The block goes to a local buffer first, so a failing writer cannot damage the APP1 already
  // held.
  int16_t status = exif->WriteToMemory(&block);
  if (status != 0) return status;
  if (block.GetData() == nullptr || block.GetCount() < 1) {
    FreeEntry(1);
    return 0;
  }
  // Keeps the sum with the 6 header bytes within int32_t.
  if (block.GetCount() > INT32_MAX - 6) return -1;
  QonZBuffer<uint8_t>& e = entries_[1];
  if (e.AllocAndLink(block.GetCount() + 6, true) == nullptr) return -1;
  std::memcpy(e.GetData(), kExifHeader, sizeof kExifHeader);
  std::memcpy(e.GetData() + 6, block.GetData(), size_t(block.GetCount()));
  return 0;
}

int16_t JpegAppSegments::SetIccAppSegment(const QonZTiffExif* exif) {
  const QonZBuffer<uint8_t>* profile = exif ? exif->GetIccProfile() : nullptr;
  // A profile too long for its length plus 14 to fit int32_t is treated like a missing one: APP2
  // is emptied and the call succeeds.
  if (profile == nullptr || profile->GetData() == nullptr || profile->GetCount() < 1 ||
      profile->GetCount() > INT32_MAX - 14) {
    FreeEntry(2);
    return 0;
  }
  QonZBuffer<uint8_t>& e = entries_[2];
  if (e.AllocAndLink(profile->GetCount() + 14, true) == nullptr) return -1;
  std::memcpy(e.GetData(), kIccHeader, sizeof kIccHeader);
  std::memcpy(e.GetData() + 14, profile->GetData(), size_t(profile->GetCount()));
  return 0;
}

int16_t JpegAppSegments::SetIptcAppSegment(const QonZTiffExif* exif) {
  const QonZBuffer<uint8_t>* record = exif ? exif->GetIptcData() : nullptr;
  if (record == nullptr || record->GetData() == nullptr || record->GetCount() < 1) {
    FreeEntry(13);
    return 0;
  }
  // One unnamed resource 1028 holding the data sets as the object keeps
  // them, so an untouched record goes out as it came in.
  QonZPSImageResource resources;
  auto* elem = new (std::nothrow) QonZPSImageResourceElem();
  if (elem == nullptr) return -1;
  elem->SetId(QON_PS_RESOURCE_IPTC);
  elem->SetData(record->GetData(), uint32_t(record->GetCount()));
  // SetData's outcome is read from the element's data pointer. The element is not yet in the list,
  // so it is deleted here.
  if (elem->GetData() == nullptr) {
    delete elem;
    return -1;
  }
  if (resources.Add(elem) < 0) return -1;
  // Whatever status the resource writer gives, callers see only 0 or -1.
  return resources.WriteTo(&entries_[13]) == 0 ? 0 : -1;
}
