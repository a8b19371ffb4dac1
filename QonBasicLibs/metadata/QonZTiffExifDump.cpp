// Debug dumps of the TIFF/Exif object: the tag listing of every IFD, the
// byte map of the source file (which range holds which structure, gaps with
// their first bytes and any JPEG streams inside them, overlaps, the JPEG
// markers after the Exif segment) and the listing written to a file.
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <string>

#include "QonBasicLibs/core/QonZStorageFile.h"
#include "QonBasicLibs/metadata/QonZMapAnalizeList.h"
#include "QonBasicLibs/metadata/QonZTiffExif.h"
#include "platform/File.h"

namespace {

// The printf attribute has the compiler check literal formats against their arguments, which plain
// varargs would leave unchecked.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  char small[256];
  va_list again;
  va_copy(again, args);
  // The first pass fills the small buffer and returns the full length without the terminator. It
  // also uses up args, so a second pass needs the copy made beforehand. A 300-character line, for
  // example, does not fit in 256 bytes and is formatted again from the copy. A negative result, an
  // encoding error, leaves the returned string empty.
  int n = std::vsnprintf(small, sizeof small, format, args);
  va_end(args);
  std::string out;
  if (n >= 0 && size_t(n) < sizeof small) {
    out.assign(small, size_t(n));
  } else if (n >= 0) {
    // One extra byte makes room for the terminator that vsnprintf writes; the resize after the
    // call drops it again.
    out.resize(size_t(n) + 1);
    std::vsnprintf(out.data(), out.size(), format, again);
    out.resize(size_t(n));
  }
  va_end(again);
  return out;
}

// Positions are printed as the 32-bit words of the file.
unsigned Word(int64_t v) { return static_cast<unsigned>(static_cast<uint32_t>(v)); }

// A storage that cannot tell its size gives -1, so callers must test for a negative value before
// using the result as an end position.
int64_t KnownSize(QonZStorage* storage) {
  if ((storage->GetCapabilities() & QON_STORAGE_KNOWS_SIZE) == 0) return -1;
  return storage->GetSize();
}

// A seek that fails past the end of a storage of known size (the default
// seek would clamp the position instead).
bool SeekInside(QonZStorage* storage, int64_t at) {
  // A position equal to the size is accepted, so a seek to the very end succeeds and the read that
  // follows reports the end. With an unknown size only the 31-bit range is checked here.
  int64_t size = KnownSize(storage);
  if (at < 0 || at > INT32_MAX || (size >= 0 && at > size)) return false;
  return QonZStorageSeek(storage, static_cast<int32_t>(at), QON_SEEK_BEGIN) == 0;
}

// Reads up to n bytes; the count that came (0 at a read error).
int32_t ReadSome(QonZStorage* storage, uint8_t* dst, int32_t n) {
  // The count goes in as the request and comes back as the result. Clamping it to 0..n keeps
  // callers from indexing past the bytes they asked for.
  int32_t got = n;
  storage->Read(dst, &got);
  return got < 0 ? 0 : (got > n ? n : got);
}

QonZStringEx2 TagLine(const QonZTiffExifTag& tag, const QonZTiffExifTagName* names) {
  QonZStringEx2 line;
  tag.Dump(&line, names);
  return line;
}

}  // namespace

// ---- names and emission ---------------------------------------------------------

void QonZTiffExif::EmitDumpText(const char* text, DumpTextCallback callback, void* context) {
  if (callback && text) callback(text, context);
}

const char* QonZTiffExif::GetTypeName() const {
  switch (GetMakerCode()) {
    case 0: return "Base";
    case 10: return "WithMakerNote";
    case 20: return "Olympus";
    case 30: return "Pentax";
    case 40: return "Mamiya";
    case 50: return "Nikon";
    case 60: return "Minolta";
    case 70: return "Fuji";
    case 80: return "Canon";
    case 90: return "Epson";
    case 100: return "Kodak";
    case 110: return "Panasonic";
    case 300: return "QON";
    default: return "UNKNOWN";
  }
}

// Only the pointer is kept, so the table must outlive its use by this object. Null returns the
// object to the default names.
int16_t QonZTiffExif::SetTagNameTable(const QonZTiffExifTagName* names) {
  tagNames_ = names;
  return 0;
}

const QonZTiffExifTagName* QonZTiffExif::GetTagNameTable() const {
  return tagNames_ ? tagNames_ : g_QonZTiffExifDefaultTagNames;
}

// ---- tag listing ------------------------------------------------------------------

int16_t QonZTiffExif::Dump(DumpTextCallback callback, void* context) {
  // Every piece of text goes through EmitDumpText, so a null callback is harmless: the listing is
  // built and dropped.
  auto emit = [&](const std::string& s) { EmitDumpText(s.c_str(), callback, context); };
  emit(Format("ObjectType = %s\n", GetTypeName()));
  emit(bigEndian_ ? "Indean = Big\n" : "Indean = Little\n");
  emit(isTiff_ ? "JPEGorTIFF = TIFF\n" : "JPEGorTIFF = JPEG\n");
  emit(Format("MagicNumber = %04x\n", unsigned{magic_}));
  emit(Format("TIFF Header Offset = %08x\n", unsigned{headerPos_}));
  // One row per IFD set: the line giving the number of IFDs, then the heading of each IFD. Both
  // formats take their integers in the order used below, so a new row has to keep that order.
  struct Listing {
    Set set;
    const char* count;
    const char* each;
  };
  static const Listing kListings[] = {
      {kMain, "IFD Count = %d\n", "%dth IFD (Tag Count = %d)\n"},
      {kExif, "ExifIFD Count = %d\n", "%dth Exif IFD (Tag Count = %d)\n"},
      {kInterop, "InteroperabilityIFD Count = %d\n", "%dth Interoperability IFD (Tag Count = %d)\n"},
      {kSubIfd, "SubIFD Count = %d\n", "%dth Sub IFD (Tag Count = %d)\n"},
  };
  const QonZTiffExifTagName* names = GetTagNameTable();
  for (const Listing& l : kListings) {
    int32_t n = GetSetCount(l.set);
    emit(Format(l.count, n));
    for (int32_t i = 0; i < n; ++i) {
      int32_t tags = GetSetTagCount(l.set, i);
      emit(Format(l.each, i, tags));
      for (int32_t j = 0; j < tags; ++j) {
        QonZTiffExifTag t;
        GetSetTagAt(l.set, &t, i, j);
        EmitDumpText(TagLine(t, names).GetString(), callback, context);
      }
    }
  }
  // The thumbnail's byte count decides first whether there is an image; the JPEG flag only selects
  // the wording. With no bytes, readOption_ decides whether the text adds that the image may
  // simply not have been read.
  int32_t thumb = thumbnail_.GetCount();
  if (thumb > 0 && thumbnailIsJpeg_)
    emit(Format("IFD1 Image is JPEG (%d Bytes[Encoded Bytes])\n", thumb));
  else if (thumb > 0)
    emit(Format("IFD1 Image is UNCOMPRESSED (%d Bytes[%d x %d pixels])\n", thumb, int(thumbnailWidth_),
                int(thumbnailHeight_)));
  else
    emit(readOption_ ? "IFD1 Image is not exist\n" : "IFD1 Image is not exist (may be not read)\n");
  emit(GetIptcData() ? "IPTC info is exist\n" : "IPTC info is not exist\n");
  return 0;
}

// ---- layout map -------------------------------------------------------------------

int16_t QonZTiffExif::AddIfdLayoutRegions(QonZMapAnalizeList* map, QonZTiffExifIFD* ifd, const char* label,
                                          int64_t base, const QonZTiffExifTagName* names) {
  if (map == nullptr || ifd == nullptr) return -1;
  if (label == nullptr) label = "";
  // The IFD's own position may lie before the base (storage positions fit
  // 31 bits, so the recorded word is a signed distance).
  const int64_t p = base + static_cast<int32_t>(ifd->GetIfdOffset());
  // An IFD is a 2-byte count, n entries of 12 bytes and a 4-byte pointer to the next IFD. With p =
  // 8 and n = 3 the count is at 8, the entries are at 10, 22 and 34, and the pointer is at 46 to
  // 49.
  const int32_t n = ifd->GetTagCount();
  map->Insert(p, 2, Format("%s EntryNum(TagCount=%d)\n", label, n).c_str());
  QonZTiffExifTag t;
  for (int32_t k = 0; k < n; ++k) {
    if (ifd->GetTagAt(&t, k) != 0) continue;
    map->Insert(p + 2 + 12 * int64_t{k}, 12, (std::string(label) + " " + TagLine(t, names).GetString()).c_str());
  }
  map->Insert(p + 2 + 12 * int64_t{n}, 4, "NextIFDPointer\n");
  // A second pass adds the values stored outside the entries, which can lie anywhere in the file.
  for (int32_t k = 0; k < n; ++k) {
    if (ifd->GetTagAt(&t, k) != 0) continue;
    int32_t size = GetTiffTypeSize(t.GetType());
    // The product is taken in 64 bits because the count comes from the file and could overflow 32
    // bits. An unknown type has a negative size and counts as 0 bytes, so it is skipped below.
    uint64_t bytes = size < 0 ? 0 : uint64_t{t.GetCount()} * uint32_t(size);
    // Values of up to 4 bytes sit inside the entry itself and are already covered by it. Two
    // SHORTs (4 bytes) add nothing, while three (6 bytes) get a region at their value offset.
    if (bytes <= 4 || bytes > UINT32_MAX) continue;
    map->Insert(base + t.GetValueOffset(), static_cast<uint32_t>(bytes),
                (std::string(label) + " Value " + TagLine(t, names).GetString()).c_str());
  }
  return 0;
}

int16_t QonZTiffExif::AddImageDataLayoutRegions(QonZMapAnalizeList* map, QonZTiffExifIFD* ifd, const char* label,
                                                int64_t base) {
  if (map == nullptr || ifd == nullptr) return -1;
  if (label == nullptr) label = "";
  struct Pair {
    uint16_t offsets, lengths;
    const char* format;
  };
  // Each pair names the tag holding the offsets and the tag holding the byte counts: 273 and 279
  // for strips, 513 and 514 for an embedded JPEG. An IFD may have both pairs, one or neither.
  static const Pair kPairs[] = {{273, 279, "%s Strip=%d/%d\n"}, {513, 514, "%s Jpeg No=%d/%d\n"}};
  for (const Pair& pair : kPairs) {
    QonZTiffExifTag o, l;
    if (ifd->FindTag(&o, pair.offsets, nullptr) != 0 || ifd->FindTag(&l, pair.lengths, nullptr) != 0) continue;
    // Only 32-bit types are read as long arrays; a pair with any other type in either tag is
    // skipped.
    auto longs = [](const QonZTiffExifTag& t) { return t.GetType() == QON_TIFF_LONG || t.GetType() == QON_TIFF_IFD; };
    QonZBuffer<uint32_t> offsets, lengths;
    if (!longs(o) || !longs(l) || o.GetLongArray(&offsets) != 0 || l.GetLongArray(&lengths) != 0) continue;
    // The arrays may differ in length in a damaged file, so only indexes present in both are used.
    // Five offsets with four lengths give four regions, labelled 1/4 to 4/4.
    int32_t n = offsets.GetCount() < lengths.GetCount() ? offsets.GetCount() : lengths.GetCount();
    for (int32_t k = 0; k < n; ++k)
      map->Insert(base + *offsets.At(k), *lengths.At(k), Format(pair.format, label, k + 1, n).c_str());
  }
  return 0;
}

int16_t QonZTiffExif::AddLayoutRegions(QonZMapAnalizeList* map) {
  if (map == nullptr) return -1;
  // All offsets in the IFDs count from the TIFF header, which in a JPEG lies inside the APP1
  // segment. Passing h as the base turns them into file positions.
  const int64_t h = headerPos_;
  map->Insert(h, 2, bigEndian_ ? "TIFF Header : Indean = Big\n" : "TIFF Header : Indean = Little\n");
  map->Insert(h + 2, 2, Format("TIFF Header : MagicNo = 0x%04x\n", unsigned{magic_}).c_str());
  map->Insert(h + 4, 4, "TIFF Header : 0th IFD Offset\n");
  const QonZTiffExifTagName* names = GetTagNameTable();
  struct Label {
    Set set;
    const char* format;
  };
  static const Label kIfds[] = {
      {kMain, "IFD%d"}, {kExif, "Exif-IFD%d"}, {kInterop, "Interoperability-IFD%d"}, {kSubIfd, "Sub-IFD%d"}};
  for (const Label& l : kIfds)
    for (int32_t i = 0; i < GetSetCount(l.set); ++i)
      AddIfdLayoutRegions(map, &sets_[l.set][size_t(i)], Format(l.format, i).c_str(), h, names);
  // Only the main and sub IFDs are searched for image data; the Exif and interoperability IFDs get
  // no image regions.
  static const Label kImages[] = {{kMain, "IFD%d Image"}, {kSubIfd, "Sub-IFD%d Image"}};
  for (const Label& l : kImages)
    for (int32_t i = 0; i < GetSetCount(l.set); ++i)
      AddImageDataLayoutRegions(map, &sets_[l.set][size_t(i)], Format(l.format, i).c_str(), h);
  return 0;
}

// ---- byte map ---------------------------------------------------------------------

namespace {

// Emits the gap's JPEG streams: a SOI (0xFF 0xD8) opens one, the next EOI
// (0xFF 0xD9) closes it and emits both positions. A 0xFF makes the next
// byte a marker code; fill bytes (0xFF 0xFF) keep the marking.
template <class Emit>
void ScanGapForJpeg(QonZStorage* storage, int64_t from, int64_t to, Emit emit) {
  // The storage must already stand at from, since the scan reads on without seeking.
  uint8_t chunk[65536];
  // Both flags live outside the chunk loop, so a marker split across two chunks, or a stream
  // longer than one chunk, is still recognised.
  bool marked = false, open = false;
  std::string soi;
  for (int64_t at = from; at < to;) {
    int32_t want = to - at < int64_t(sizeof chunk) ? int32_t(to - at) : int32_t(sizeof chunk);
    int32_t got = ReadSome(storage, chunk, want);
    for (int32_t k = 0; k < got; ++k) {
      uint8_t b = chunk[k];
      int64_t pos = at + k;
      if (!marked) {
        marked = b == 0xFF;
        continue;
      }
      // pos is the marker's code byte, so pos - 1 is its 0xFF: bytes FF D8 at 0x100 are reported
      // as 0x100. The SOI text is held back until an EOI arrives, so a stream that never closes
      // prints nothing.
      marked = b == 0xFF;
      if (b == 0xD8 && !open) {
        open = true;
        soi = Format("\t\tSOI:0x%08x ", Word(pos - 1));
      } else if (b == 0xD9 && open) {
        emit(soi);
        emit(Format("EOI:0x%08x\n", Word(pos - 1)));
        open = false;
      }
    }
    // A short read means the storage has ended or failed; stopping here also prevents an endless
    // loop when nothing comes.
    if (got < want) return;
    at += got;
  }
}

}  // namespace

int16_t QonZTiffExif::DumpFileLayout(DumpTextCallback callback, void* context, QonZStorage* storage) {
  auto emit = [&](const std::string& s) { EmitDumpText(s.c_str(), callback, context); };
  QonZMapAnalizeList map;
  int16_t st = AddLayoutRegions(&map);
  if (st != 0) return st;
  // These regions apply only when an APP1 segment was found in a JPEG; the order test keeps the
  // unsigned length from wrapping. The 10 bytes are the marker (2), its length (2) and the Exif
  // identifier (6).
  if (!isTiff_ && jpegPos_ >= 0 && app1Pos_ >= jpegPos_) {
    map.Insert(jpegPos_, static_cast<uint32_t>(app1Pos_ - jpegPos_), "SOI ～ APP1\n");
    map.Insert(app1Pos_, 10, "APP1 Marker + Exif\\0\\0\n");
  }
  const int64_t app1End = int64_t{app1Pos_} + app1Size_;

  // c is the first byte not yet covered by a region. It only moves forward, so a small region
  // inside a larger one cannot pull it back.
  int64_t c = 0;
  // Handles one region from s up to but not including e. If 0 to 99 is covered, a region at 120
  // first reports the gap 100 to 119 (20 bytes), while one at 90 is printed as an overlap. This
  // relies on regions arriving in ascending order of start.
  auto visit = [&](int64_t s, int64_t e, const char* t) {
    if (c < s) {
      emit(Format("0x%08x - 0x%08x : UnReferenced Data (Bytes=%d) ", Word(c), Word(s - 1), int(s - c)));
      if (storage && SeekInside(storage, c)) {
        uint8_t first[16];
        int32_t n = ReadSome(storage, first, s - c < 16 ? int32_t(s - c) : 16);
        std::string bytes;
        for (int32_t k = 0; k < n; ++k) bytes += Format("%02x ", first[k]);
        emit(bytes + "\n");
        // Reading the first bytes moved the storage, so it goes back to the start of the gap
        // before the scan.
        if (SeekInside(storage, c)) ScanGapForJpeg(storage, c, s, emit);
      } else {
        emit("\n");
      }
    }
    if (c > s)
      emit(Format("OVERWRAP 0x%08x - 0x%08x : %s", Word(s), Word(e - 1), t));
    else if (e > 0)
      emit(Format("0x%08x - 0x%08x : %s", Word(s), Word(e - 1), t));
    if (e > c) c = e;
  };
  for (QonZMapAnalizeList::Element* node = map.GetHead(); node; node = map.GetNext(node)) {
    const QonZMapAnalizeElement& r = node->value;
    visit(r.start, r.start + r.length, r.text.GetString());
  }
  // Without a storage the map of known regions is complete; the end of the file and the JPEG
  // markers need the bytes themselves.
  if (storage == nullptr) return 0;
  // The zero end suppresses the region line when c has not passed s, leaving just the gap up to s.
  // If the regions of a TIFF end at 900 and the file has 1000 bytes, 900 to 999 is reported.
  visit(isTiff_ ? KnownSize(storage) : app1End, 0, "");

  if (!isTiff_) {
    // q is the position of the next marker. Each turn seeks to it afresh, so q alone carries the
    // walk and must be right before every continue.
    int64_t q = app1End;
    uint8_t b[2] = {0, 0};
    for (;;) {
      // Reached when a segment's length leads beyond the end. b still holds the marker read last,
      // the one whose length caused the jump, or zeros if there was none.
      if (!SeekInside(storage, q)) {
        emit(Format("0x%08x -            : JPEG Marker (0x%02x 0x%02x) Unexpected EOF\n", Word(q), b[0], b[1]));
        break;
      }
      if (ReadSome(storage, b, 2) != 2) {
        emit(Format("0x%08x -            : Unexpected EOF\n", Word(q)));
        break;
      }
      if (b[0] != 0xFF) {
        // Entropy-coded data: on to the next 0xFF.
        q += 2;
        // The second byte may itself start a marker, so q steps back onto it. Otherwise the search
        // reads on byte by byte, and q keeps pace with the bytes passed. For 12 34 56 FF at 100, q
        // goes to 102, then 103, where the 0xFF is.
        if (b[1] == 0xFF) {
          q -= 1;
          continue;
        }
        uint8_t x = 0;
        bool found = false;
        while (ReadSome(storage, &x, 1) == 1) {
          if (x == 0xFF) {
            found = true;
            break;
          }
          ++q;
        }
        if (!found) break;
        continue;
      }
      uint8_t code = b[1];
      if (code == 0xD9) {
        emit(Format("0x%08x - 0x%08x : EOI\n", Word(q), Word(q + 1)));
        break;
      }
      // Stuffing, fill bytes and the markers that carry no length (TEM,
      // RST0-RST7, SOI).
      if (code == 0x00 || code == 0xFF || code == 0x01 || (code >= 0xD0 && code <= 0xD8)) {
        q += 2;
        continue;
      }
      uint8_t len[2];
      if (ReadSome(storage, len, 2) != 2) {
        emit(Format("0x%08x -            : Unexpected EOF\n", Word(q + 2)));
        break;
      }
      // The big-endian length counts its own two bytes but not the marker, hence the extra 2. FF
      // DB 00 43 has length 67, so the next marker is 69 bytes on.
      q += (len[0] << 8 | len[1]) + 2;
    }
    // After an EOI the storage stands just behind it, so whatever follows is reported as trailing
    // data. An unknown size is -1 and never passes the test. The line carries no newline, and the
    // final EOF text completes it.
    int64_t p = QonZStorageTell(storage);
    int64_t size = KnownSize(storage);
    if (p >= 0 && p < size)
      emit(Format("0x%08x - 0x%08x : UnReferenced Data (Bytes=%d) ", Word(p), Word(size - 1), int(size - p)));
  }
  emit("EOF\n");
  return 0;
}

// ---- dump file --------------------------------------------------------------------

void QonZTiffExif::WriteDumpTextToStorage(const char* text, void* storage) {
  // The untyped context must be a QonZStorage pointer, as the cast cannot check it.
  if (text == nullptr || storage == nullptr) return;
  size_t n = std::char_traits<char>::length(text);
  if (n > 0 && n <= size_t(INT32_MAX))
    QonZStorageWriteExact(static_cast<QonZStorage*>(storage), text, static_cast<int32_t>(n));
}

int16_t QonZTiffExif::DumpToFile(const char* path) {
  if (path == nullptr || *path == 0) return -1;
  // The listing goes into a fresh file beside the target (created
  // exclusively, never through a link) that then replaces the path.
  std::string temp;
  if (!plat::CreateTempFileBeside(path, &temp)) return QON_FILE_ERR_CREATE;
  int16_t st;
  {
    // The inner scope destroys the writer before the file is opened again for syncing and then
    // renamed.
    QonZStorageFile file(temp.c_str());
    st = file.Open(QON_FILE_WRITE);
    if (st == 0) {
      // As WriteDumpTextToStorage, keeping the first failed write so that a
      // short file is not reported as written.
      struct Sink {
        QonZStorage* storage;
        int16_t status;
      } sink{&file, 0};
      // The lambda captures nothing and reaches the sink through the context pointer. After a
      // failed write the remaining text is ignored, so the first error is the one returned.
      auto write = [](const char* text, void* context) {
        Sink* k = static_cast<Sink*>(context);
        size_t n = text ? std::char_traits<char>::length(text) : 0;
        if (k->status == 0 && n > 0)
          k->status = n > size_t(INT32_MAX) ? int16_t(-1) : QonZStorageWriteExact(k->storage, text, int32_t(n));
      };
      st = Dump(write, &sink);
      if (st == 0) st = sink.status;
      file.Close();
    }
  }
  // The data is synced before the rename, so the path does not take on a listing whose bytes have
  // not been flushed.
  if (st == 0) {
    plat::File synced;
    if (!synced.Open(temp.c_str(), plat::FileAccess::ReadWrite, plat::FileDisposition::OpenExisting,
                     plat::FileShare::DenyNone, plat::FileHint::Normal, true) ||
        !synced.Sync())
      st = QON_FILE_ERR_SHORT_WRITE;
  }
  if (st == 0 && !plat::RenameFile(temp.c_str(), path)) st = QON_FILE_ERR_RENAME;
  // Any failure after the temporary file was created removes it, and the target keeps its former
  // content.
  if (st != 0) plat::RemoveFile(temp.c_str());
  return st;
}
