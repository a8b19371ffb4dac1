// The maker-note framework: finding and reading the note, building and
// writing it in two passes, its tag operations, dump and layout ranges.
#include "QonBasicLibs/metadata/QonZTiffExifWithMakerNote.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "QonBasicLibs/core/QonZStorage.h"
#include "QonBasicLibs/metadata/QonZMapAnalizeList.h"

namespace {
// Keeps a camera maker's note as an IFD beside the Exif IFDs and converts it to and from the bytes
// of tag 37500. Reading lets the base parse the file, then a virtual header test finds the note,
// and the offset base and byte order steer the IFD reader. Writing turns IFD and header into
// bytes, the bytes into a tag, and has the base store it twice, because offsets inside the note
// can depend on where it lands. Tag operations change the IFD alone, so tag 37500 follows only
// when it is rebuilt.
constexpr int16_t kFail = -1;
}

QonZTiffExifWithMakerNote::QonZTiffExifWithMakerNote(const QonZTiffExif& source)
    : QonZTiffExif(source), byteOrder_(source.IsBigEndian() ? 1 : 0) {}

// A derived class must override this, or its clone is reduced to this class. The result is null
// when memory runs out.
QonZTiffExif* QonZTiffExifWithMakerNote::Clone() const { return new (std::nothrow) QonZTiffExifWithMakerNote(*this); }

int16_t QonZTiffExifWithMakerNote::AssignMakerNote(const QonZTiffExifWithMakerNote& other) {
  if (&other == this) return 0;
  QonZTiffExif::Assign(other);
  makerIfd_ = other.makerIfd_;
  offsetBase_ = other.offsetBase_;
  byteOrder_ = other.byteOrder_;
  // Only the pointer is copied, so both objects use one name table, which must outlive them.
  names_ = other.names_;
  return 0;
}

// ---- what each maker supplies: defaults ---------------------------------------------

int32_t QonZTiffExifWithMakerNote::TestMakerNoteHeader(const uint8_t*, int32_t) { return -1; }

int16_t QonZTiffExifWithMakerNote::WriteMakerNoteHeader(uint8_t*) { return 0; }

int64_t QonZTiffExifWithMakerNote::GetMakerNoteOffsetBase(int64_t tiffHeaderPos, uint32_t) { return tiffHeaderPos; }

// ---- reading ------------------------------------------------------------------------

int16_t QonZTiffExifWithMakerNote::ReadFrom(QonZStorage* storage) {
  int16_t st = QonZTiffExif::ReadFrom(storage);
  if (st != 0) return st;
  // Set before the header test, so a maker class can still replace this default from what its
  // header says.
  byteOrder_ = IsBigEndian() ? 1 : 0;
  ReadMakerNote(storage);
  return 0;
}

void QonZTiffExifWithMakerNote::ReadMakerNote(QonZStorage* storage) {
  makerIfd_.DeleteAllTags();
  QonZTiffExifTag note;
  int32_t header = -1;
  for (int32_t i = 0; i < GetExifIfdCount() && header < 0; ++i) {
    if (GetExifTag(&note, i, kMakerNoteTag, nullptr) != 0) continue;
    // The header test needs real bytes, so a tag of another type or without data is passed over
    // and the next Exif IFD is tried.
    if (note.GetType() != QON_TIFF_UNDEFINED || !note.HasData()) continue;
    header = TestMakerNoteHeader(note.GetData(), note.GetDataSize());
    // A header test answers from the file's bytes: the IFD must start
    // inside the value.
    if (header > note.GetDataSize()) header = -1;
  }
  if (header < 0) return;

  // Everything in 64 bits: the IFD and the offset base must lie inside the
  // storage before the bounded IFD reader runs.
  const int64_t hp = GetTiffHeaderOffset();
  // With the TIFF header at 12, a value offset of 800 and a 10-byte header, the IFD starts at 822.
  const int64_t at = hp + note.GetValueOffset() + header;
  offsetBase_ = GetMakerNoteOffsetBase(hp, note.GetValueOffset());
  // Asked only after the header test, which may have changed the flag.
  byteOrder_ = GetMakerNoteByteOrder();
  int64_t size = -1;
  if (storage->GetCapabilities() & QON_STORAGE_KNOWS_SIZE) size = storage->GetSize();
  // Storage positions are 32-bit, so this test also protects the casts below; with an unknown size
  // it is the only upper limit.
  auto inside = [&](int64_t p) { return p >= 0 && p <= INT32_MAX && (size < 0 || p <= size); };
  if (!inside(at) || !inside(offsetBase_)) return;
  int16_t st = QonZStorageSeek(storage, static_cast<int32_t>(at), QON_SEEK_BEGIN);
  // A seek that reports success but stops elsewhere counts as a failure, since the reader would
  // take other bytes for the IFD.
  if (st == 0 && QonZStorageTell(storage) != at) st = kFail;
  if (st == 0) st = makerIfd_.ReadFrom(storage, byteOrder_ != 0, static_cast<int32_t>(offsetBase_), false);
  // Drops whatever was read before the failure, so callers see a whole note or none.
  if (st != 0) makerIfd_.DeleteAllTags();
}

// ---- building and writing -------------------------------------------------------------

int16_t QonZTiffExifWithMakerNote::BuildMakerNote(QonZBuffer<uint8_t>* out, int64_t baseDelta) {
  if (out == nullptr) return kFail;
  const int32_t header = GetMakerNoteHeaderSize();
  // The offset base seen from the IFD's first byte, which lies header
  // bytes after the note's first byte.
  const int64_t base = baseDelta - header;
  if (header < 0 || base < INT32_MIN || base > INT32_MAX) return kFail;
  QonZBuffer<uint8_t> ifd;
  int16_t st = makerIfd_.WriteToBuffer(&ifd, GetMakerNoteByteOrder() != 0, static_cast<int32_t>(base), true, 0);
  if (st != 0) return st;
  int64_t total = int64_t{header} + ifd.GetCount();
  if (total > INT32_MAX) return kFail;
  uint8_t* p = out->Alloc(static_cast<int32_t>(total), true);
  if (p == nullptr) return kFail;
  if (header > 0 && (st = WriteMakerNoteHeader(p)) != 0) return st;
  std::memcpy(p + header, ifd.GetData(), size_t(ifd.GetCount()));
  return 0;
}

int16_t QonZTiffExifWithMakerNote::BuildMakerNoteTag(QonZTiffExifTag* tag, int64_t baseDelta) {
  if (tag == nullptr) return kFail;
  QonZBuffer<uint8_t> bytes;
  int16_t st = BuildMakerNote(&bytes, baseDelta);
  if (st != 0) return st;
  // An empty block is refused here because a tag cannot be set from an empty source.
  if (bytes.GetCount() < 1) return kFail;
  return tag->SetUndefined(kMakerNoteTag, bytes.GetData(), bytes.GetCount()) == 0 ? 0 : kFail;
}

int32_t QonZTiffExifWithMakerNote::PrepareIFDs() {
  QonZTiffExifTag tag;
  // A note that cannot be built is no error: the Exif tags stay as they are. Delta 0 makes the
  // offsets count from the note's first byte.
  if (BuildMakerNoteTag(&tag, 0) == 0 && SetExifTag(tag, 0) != 0) return -1;
  return QonZTiffExif::PrepareIFDs();
}

int16_t QonZTiffExifWithMakerNote::WriteTo(QonZStorage* storage) {
  if (storage == nullptr) return kFail;
  // Remembered because the second pass must start at the same position to overwrite the first.
  const int32_t start = QonZStorageTell(storage);
  if (start < 0) return kFail;
  byteOrder_ = IsBigEndian() ? 1 : 0;
  QonZTiffExifTag first;
  // Without a buildable note one plain pass is enough, and a tag 37500 already held is left as it
  // is.
  if (BuildMakerNoteTag(&first, 0) != 0) return QonZTiffExif::WriteTo(storage);
  int16_t st = SetExifTag(first, 0);
  if (st == 0) st = QonZTiffExif::WriteTo(storage);
  if (st != 0) return st;

  // Where the value landed, relative to the TIFF header, fixes the base.
  QonZTiffExifTag placed;
  if ((st = GetExifTag(&placed, 0, kMakerNoteTag, nullptr)) != 0) return st;
  const int64_t valueAt = int64_t{GetTiffHeaderOffset()} + placed.GetValueOffset();
  offsetBase_ = GetMakerNoteOffsetBase(GetTiffHeaderOffset(), placed.GetValueOffset());
  QonZTiffExifTag rebuilt;
  // With the header at 0, the value at 500 and the default base, the delta is -500, which turns
  // offsets from the note's start into offsets from the TIFF header.
  if ((st = BuildMakerNoteTag(&rebuilt, offsetBase_ - valueAt)) != 0) return st;
  // The second pass must lay the block out as the first did.
  if (rebuilt.GetCount() != first.GetCount()) return kFail;
  if ((st = QonZStorageSeek(storage, start, QON_SEEK_BEGIN)) != 0) return st;
  if ((st = SetExifTag(rebuilt, 0)) != 0) return st;
  return QonZTiffExif::WriteTo(storage);
}

// ---- tag operations -------------------------------------------------------------------

int16_t QonZTiffExifWithMakerNote::GetMakerNoteTagAt(QonZTiffExifTag* out, int32_t index) {
  if (index < 0 || index >= makerIfd_.GetTagCount()) return kFail;
  return makerIfd_.GetTagAt(out, index);
}

int16_t QonZTiffExifWithMakerNote::GetMakerNoteTag(QonZTiffExifTag* out, uint16_t id) {
  return makerIfd_.FindTag(out, id, nullptr);
}

int16_t QonZTiffExifWithMakerNote::GetMakerNoteIntegerTag(int32_t* out, int32_t ifdIndex, uint16_t id) {
  if (ifdIndex != 0 || out == nullptr) return kFail;
  return makerIfd_.GetIntegerTag(out, id);
}

int16_t QonZTiffExifWithMakerNote::SetMakerNoteTag(const QonZTiffExifTag& tag, int32_t ifdIndex) {
  if (ifdIndex != 0) return kFail;
  return makerIfd_.SetTag(tag);
}

int16_t QonZTiffExifWithMakerNote::DeleteMakerNoteTag(int32_t ifdIndex, uint16_t id) {
  if (ifdIndex != 0) return kFail;
  int32_t index = -1;
  // The search runs without an output tag, as only the index is wanted; it is used at once, before
  // any change can shift it.
  if (makerIfd_.FindTag(nullptr, id, &index) != 0) return 1;
  return makerIfd_.DeleteTagAt(index);
}

int16_t QonZTiffExifWithMakerNote::SetMakerNoteTagNames(const MakerNoteTagNameTable* names) {
  // The table is not copied and must stay alive while set; null ends the dump after the base's
  // listing.
  names_ = names;
  return 0;
}

// ---- colour space, dump, layout ---------------------------------------------------------

int32_t QonZTiffExifWithMakerNote::GetColorSpace() {
  int32_t c = QonZTiffExif::GetColorSpace();
  return c == -1 ? 2 : c;
}

int16_t QonZTiffExifWithMakerNote::Dump(DumpTextCallback callback, void* context) {
  int16_t st = QonZTiffExif::Dump(callback, context);
  if (st != 0) return st;
  const MakerNoteTagNameTable* names = GetMakerNoteTagNames();
  if (names == nullptr) return 0;
  char head[128];
  std::snprintf(head, sizeof head, "MakerNote IFD [%s] (Tag Count = %d)\n", GetTypeName(),
                int{makerIfd_.GetTagCount()});
  EmitDumpText(head, callback, context);
  QonZTiffExifTag t;
  QonZStringEx2 line;
  for (int32_t j = 0; j < makerIfd_.GetTagCount(); ++j) {
    // A failed fetch prints a blank tag instead of repeating the previous one, so the number of
    // lines still matches the count in the heading.
    if (makerIfd_.GetTagAt(&t, j) != 0) t = QonZTiffExifTag();
    t.Dump(&line, names);
    EmitDumpText(line.GetString(), callback, context);
  }
  return 0;
}

int16_t QonZTiffExifWithMakerNote::AddLayoutRegions(QonZMapAnalizeList* map) {
  int16_t st = QonZTiffExif::AddLayoutRegions(map);
  // With no maker tags the base's range for the note value stays, so those bytes remain listed.
  if (st != 0 || makerIfd_.GetTagCount() == 0) return st;
  const int64_t hp = GetTiffHeaderOffset();
  uint32_t valueOffset = 0;
  QonZTiffExifTag note;
  for (int32_t i = 0; i < GetExifIfdCount(); ++i) {
    if (GetExifTag(&note, i, kMakerNoteTag, nullptr) != 0) continue;
    valueOffset = note.GetValueOffset();
    int32_t unit = GetTiffTypeSize(note.GetType());
    // The whole value is removed first because the IFD's own ranges would overlap it; 600
    // UNDEFINED values take out 600 bytes.
    if (unit > 0) map->Remove(hp + valueOffset, int64_t{note.GetCount()} * unit);
    break;
  }
  return AddIfdLayoutRegions(map, &makerIfd_, "MakerNote IFD", GetMakerNoteOffsetBase(hp, valueOffset),
                             GetMakerNoteTagNames());
}
