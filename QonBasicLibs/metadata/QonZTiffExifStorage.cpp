// TIFF/Exif object on storages: reading JPEG segments and TIFF structures,
// laying out and writing the TIFF structure in one forward pass, the Exif
// block in memory and the in-place rewrite of stored values.
//
// Every position read from the data is checked in 64 bits against the
// storage's size before it is used; IFD offsets are admitted once each.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "QonBasicLibs/core/QonZStorageFile.h"
#include "QonBasicLibs/core/QonZStorageMemoryWrite.h"
#include "QonBasicLibs/metadata/QonZExifOrientation.h"
#include "QonBasicLibs/metadata/QonZIptc.h"
#include "QonBasicLibs/metadata/QonZPSFile.h"
#include "QonBasicLibs/metadata/QonZTiffExif.h"
#include "QonBasicLibs/metadata/QonZTiffIfdChainGuard.h"

namespace {

// Reads JPEG or TIFF data into sets of IFDs plus separate IPTC, ICC and thumbnail buffers, and
// writes them back as one TIFF structure. ReadFrom goes through ReadJpegSegments for JPEG data,
// then to ReadTiff, which reads the main chain first and follows its pointer tags afterwards.
// Writing has two phases: PrepareParts places layout tags with zero values so that the IFD sizes
// are final, then WriteTo replaces the zeros by offsets computed from those sizes. Both directions
// set headerPos_, the base of the offsets, on which the in-place rewrite depends.
constexpr int16_t kFail = -1;

// A size of zero or less counts as unknown too. InData then has just its INT32_MAX limit, and a
// read past the end has to be caught by the read itself.
int64_t KnownSize(QonZStorage* storage) {
  if ((storage->GetCapabilities() & QON_STORAGE_KNOWS_SIZE) == 0) return -1;
  int32_t n = storage->GetSize();
  return n > 0 ? n : -1;
}

// Whether [at, at + n) is a reachable range of the data (size -1: unknown).
bool InData(int64_t at, int64_t n, int64_t size) {
  // The end of the range may equal the size: with 100 bytes, 10 bytes at 90 pass and 10 bytes at
  // 91 do not.
  return at >= 0 && n >= 0 && at + n <= INT32_MAX && (size < 0 || at + n <= size);
}

int16_t SeekTo(QonZStorage* storage, int64_t at) {
  // The storage seeks with 32-bit positions, so the range is tested before the cast could cut the
  // value.
  if (at < 0 || at > INT32_MAX) return kFail;
  return QonZStorageSeek(storage, static_cast<int32_t>(at), QON_SEEK_BEGIN);
}

// Every tag with the id: a file may repeat a pointer tag, and a layout tag
// left twice would change the structure's size between two preparations.
int16_t DeleteById(QonZTiffExifIFD* ifd, uint16_t id) {
  int32_t j = -1;
  // Each pass searches afresh because a deletion shifts the indices. An id that is not there at
  // all gives 0, so callers can delete without looking first.
  while (ifd->FindTag(nullptr, id, &j) == 0)
    if (ifd->DeleteTagAt(j) != 0) return kFail;
  return 0;
}

// The tag as the only one with its id.
int16_t PlaceTag(QonZTiffExifIFD* ifd, const QonZTiffExifTag& t) {
  int16_t st = DeleteById(ifd, t.GetId());
  return st == 0 ? ifd->SetTag(t) : st;
}

// One LONG takes the same room whatever its value, which lets PrepareParts place a 0 and WriteTo
// the real offset later without changing the IFD's size.
int16_t SetLongTag(QonZTiffExifIFD* ifd, uint16_t id, uint32_t value) {
  QonZTiffExifTag t;
  int16_t st = t.SetLong(id, value);
  return st == 0 ? PlaceTag(ifd, t) : st;
}

// Tag id as LONG values base + k x step, k = 0 .. n - 1.
int16_t SetLongSeries(QonZTiffExifIFD* ifd, uint16_t id, uint32_t n, int64_t base, int64_t step) {
  std::vector<uint32_t> v(n);
  for (uint32_t k = 0; k < n; ++k) {
    // Used for strip offsets with one row per strip: base 1000, step 300 and n 3 give 1000, 1300
    // and 1600. A value beyond 32 bits fails the series instead of wrapping.
    int64_t x = base + step * k;
    if (x < 0 || x > UINT32_MAX) return kFail;
    v[k] = static_cast<uint32_t>(x);
  }
  QonZTiffExifTag t;
  int16_t st = t.SetLongArray(id, v.data(), static_cast<int32_t>(n));
  return st == 0 ? PlaceTag(ifd, t) : st;
}

// First value of a LONG or IFD tag with values.
bool PointerValue(QonZTiffExifIFD& ifd, uint16_t id, QonZBuffer<uint32_t>* values, QonZTiffExifTag* tag) {
  if (ifd.FindTag(tag, id, nullptr) != 0) return false;
  // A pointer stored in another type is treated like a missing one: the caller skips that IFD and
  // reading goes on.
  if (tag->GetType() != QON_TIFF_LONG && tag->GetType() != QON_TIFF_IFD) return false;
  return tag->GetLongArray(values) == 0 && values->GetCount() > 0;
}

// The IPTC-NAA bytes of the first Photoshop image resource 1028 of an APP13
// payload (after its "Photoshop 3.0" header), as stored, into out; false
// when the resources do not parse or that resource holds no data set.
bool ReadIptcResource(const uint8_t* p, size_t n, QonZBuffer<uint8_t>* out) {
  QonZPSImageResource resources;
  if (n > INT32_MAX || resources.Parse(p, static_cast<int32_t>(n)) != 0) return false;
  // The parsed record serves just as a test that there are data sets, and is freed on return. The
  // bytes handed out are copied from the resource itself, so they stay as stored.
  std::unique_ptr<QonZIptcRecord> record(resources.GetIptcRecord());
  if (!record || record->GetCount() < 1) return false;
  for (int32_t i = 0; i < resources.GetCount(); ++i) {
    const QonZPSImageResourceElem* e = resources.GetElem(i);
    if (e->GetId() != QON_PS_RESOURCE_IPTC) continue;
    if (out->Alloc(static_cast<int32_t>(e->GetLength()), true) == nullptr) return false;
    std::memcpy(out->GetData(), e->GetData(), e->GetLength());
    return true;
  }
  return false;
}

// Whether the values of tag 33723 (file bytes) hold IPTC data sets: BYTE
// values as bytes, LONG values as the memory of their 32-bit elements.
bool IptcTagParses(const QonZTiffExifTag& tag, bool asLong) {
  QonZIptcRecord record;
  const int32_t n = tag.GetDataSize();
  if (n < 1 || tag.GetData() == nullptr) return false;
  if (!asLong) {
    QonZBuffer<uint8_t> bytes(n, true);
    if (bytes.GetData() == nullptr) return false;
    std::memcpy(bytes.GetData(), tag.GetData(), static_cast<size_t>(n));
    return record.ParseFromBytes(bytes) == 0 && record.GetCount() > 0;
  }
  // Only whole 32-bit elements are tested: 10 bytes give 2 elements, and the last 2 bytes are left
  // out of the copy.
  QonZBuffer<uint32_t> longs(n / 4, true);
  if (longs.GetData() == nullptr) return false;
  std::memcpy(longs.GetData(), tag.GetData(), static_cast<size_t>(longs.GetCount()) * 4);
  return record.ParseFromLongs(longs) == 0 && record.GetCount() > 0;
}

// One APP2 segment's share of an ICC profile. The number counts from 1, and number and total are
// the two bytes behind the 12-byte identifier.
struct IccChunk {
  uint8_t number;
  uint8_t total;
  std::vector<uint8_t> bytes;
};

}  // namespace

// ---- reading -------------------------------------------------------------------

int16_t QonZTiffExif::ReadFromFile(const char* path) {
  if (path == nullptr) return kFail;
  QonZStorageFile file(path);
  int16_t st = file.Open(QON_FILE_READ);
  if (st != 0) return st;
  st = ReadFrom(&file);
  // The file is closed whether or not the read succeeded, and the status returned is that of the
  // read.
  file.Close();
  return st;
}

int16_t QonZTiffExif::ReadFrom(QonZStorage* storage) {
  if (storage == nullptr) return kFail;
  // Positions from an earlier read are dropped first, so a TIFF file read after a JPEG one does
  // not keep the JPEG positions.
  jpegPos_ = app1Pos_ = app1Size_ = -1;
  int32_t start = QonZStorageTell(storage);
  if (start < 0) return kFail;
  uint8_t soi[2];
  int16_t st = QonZStorageReadExact(storage, soi, 2);
  if (st != 0) return st;
  // The data may begin anywhere in the storage: the TIFF header is taken at the position found on
  // entry, and ReadTiff seeks back over the two bytes just read.
  int64_t header = start;
  if (soi[0] == 0xFF && soi[1] == 0xD8) {
    st = ReadJpegSegments(storage, start, &header);
    if (st != 0) return st;
    // JPEG data without an Exif segment is a success, with the tone parameters still set.
    if (header < 0) return SetReadToneParams();
  } else {
    // Whatever does not start with the JPEG marker is tried as TIFF; ReadTiff refuses it if the
    // byte-order letters are missing.
    isTiff_ = true;
  }
  st = ReadTiff(storage, header);
  if (st != 0) return st;
  return SetReadToneParams();
}

int16_t QonZTiffExif::SetReadToneParams() {
  // The white value: 255 for JPEG data; for a TIFF file the largest sample
  // value IFD0 states (MaxSampleValue, else the white of an integer
  // ReferenceBlackWhite), else the one its bit depth gives.
  double white = 255.0;
  if (isTiff_) {
    QonZBuffer<uint16_t> maxima;
    QonZBuffer<uint32_t> reference;
    QonZTiffExifTag tag;
    const int32_t bits = GetBitsPerSample(0);
    if (GetMaxSampleValue(&maxima, 0) == 0 && maxima.GetCount() > 0) {
      white = *maxima.At(0);
    } else if (GetIfdTag(&tag, 0, 532, nullptr) == 0 &&
               (tag.GetType() == QON_TIFF_LONG || tag.GetType() == QON_TIFF_IFD) &&
               GetReferenceBlackWhite(&reference, 0) == 0 && reference.GetCount() >= 2) {
      white = *reference.At(1);
    } else if (bits > 0 && bits <= 32) {
      // 8 bits give 255 and 16 bits 65535. The 64-bit shift keeps 32 bits in range, and an unknown
      // depth leaves the white at 255.
      white = static_cast<double>((uint64_t{1} << bits) - 1);
    }
  }
  developState_.SetToneParams(2.2, white, 0, nullptr, 100.0, 1.0, 1.0, 1.0);
  return 0;
}

// Walks the marker segments behind the two start bytes and collects what lies outside the TIFF
// structure: IPTC, ICC chunks and APP3. The Exif block is not read here; its header position goes
// to *exifHeader, or -1 when there is none.
int16_t QonZTiffExif::ReadJpegSegments(QonZStorage* storage, int32_t start, int64_t* exifHeader) {
  isTiff_ = false;
  jpegPos_ = start;
  *exifHeader = -1;
  int64_t size = KnownSize(storage);
  std::vector<IccChunk> icc;
  uint8_t m[4];
  int16_t st = QonZStorageReadExact(storage, m, 4);
  while (st == 0) {
    if (m[0] != 0xFF) return kFail;
    uint8_t code = m[1];
    // The start of scan or the end of image stops the walk, because compressed data, not segments,
    // follows a scan header.
    if (code == 0xDA || code == 0xD9) break;
    if (code == 0x00 || code == 0xFF) return kFail;
    uint32_t length = static_cast<uint32_t>(m[2] << 8 | m[3]);
    // The length counts its own two bytes.
    if (length < 2) return kFail;
    int32_t p = QonZStorageTell(storage);
    if (p < 0) return kFail;
    // p lies behind the length field, which the length includes. With p 6 and length 16 the next
    // marker is at 20.
    int64_t next = int64_t{p} + length - 2;
    if (!InData(p, length - 2, size)) return kFail;
    uint32_t payload = length - 2;
    if (code == 0xE1) {
      // Position and size cover the whole segment: p - 4 is the marker's first byte, and the 2
      // added to the length are the marker itself.
      app1Pos_ = p - 4;
      app1Size_ = static_cast<int32_t>(length + 2);
      uint8_t id[6];
      if (payload >= 6 && (st = QonZStorageReadExact(storage, id, 6)) != 0) return st;
      // The first Exif segment wins. Its TIFF header follows the six identifier bytes, of which
      // the sixth is not compared.
      if (payload >= 6 && std::memcmp(id, "Exif\0", 5) == 0 && *exifHeader < 0) *exifHeader = int64_t{p} + 6;
    } else if (code == 0xE2 && payload >= 14) {
      uint8_t id[14];
      if ((st = QonZStorageReadExact(storage, id, 14)) != 0) return st;
      // A segment with nothing behind its 14 leading bytes adds no chunk, so it also cannot upset
      // the count of chunks below.
      if (std::memcmp(id, "ICC_PROFILE\0", 12) == 0 && payload > 14) {
        IccChunk c{id[12], id[13], std::vector<uint8_t>(payload - 14)};
        if ((st = QonZStorageReadExact(storage, c.bytes.data(), static_cast<int32_t>(c.bytes.size()))) != 0)
          return st;
        icc.push_back(std::move(c));
      }
    } else if (code == 0xE3) {
      if ((st = ReadApp3Segment(storage, m)) != 0) return st;
    } else if (code == 0xED && payload >= 14) {
      std::vector<uint8_t> b(payload);
      if ((st = QonZStorageReadExact(storage, b.data(), static_cast<int32_t>(payload))) != 0) return st;
      QonZBuffer<uint8_t> iptc;
      // Resources that do not parse or hold no IPTC data are passed over; only a failure to store
      // found data ends the read.
      if (std::memcmp(b.data(), "Photoshop 3.0\0", 14) == 0 && ReadIptcResource(b.data() + 14, b.size() - 14, &iptc) &&
          SetIptcData(iptc.GetData(), iptc.GetCount()) != 0)
        return kFail;
    }
    // Seeking to the computed position makes the walk independent of how much of the payload the
    // branches above consumed.
    if ((st = SeekTo(storage, next)) != 0) return st;
    st = QonZStorageReadExact(storage, m, 4);
  }
  // The status is 0 here only if a scan or end marker was met; data that runs out before one is an
  // error.
  if (st != 0) return st;

  // A profile split over several segments is joined in chunk order when
  // every chunk 1..total is there exactly once; otherwise the first
  // segment's bytes are taken.
  if (!icc.empty()) {
    std::vector<IccChunk*> order(icc.size());
    for (size_t k = 0; k < icc.size(); ++k) order[k] = &icc[k];
    std::sort(order.begin(), order.end(), [](auto* a, auto* b) { return a->number < b->number; });
    // Chunks 2 of 2 and 1 of 2 are sorted and joined. Three segments that each claim a total of 2
    // fail the count, and a repeated number fails the comparison with k + 1.
    bool whole = order.size() == icc[0].total;
    for (size_t k = 0; whole && k < order.size(); ++k)
      whole = order[k]->number == k + 1 && order[k]->total == icc[0].total;
    std::vector<uint8_t> profile;
    if (whole)
      for (auto* c : order) profile.insert(profile.end(), c->bytes.begin(), c->bytes.end());
    else
      profile = icc[0].bytes;
    if (profile.size() > INT32_MAX || SetIccProfileBytes(profile.data(), int32_t(profile.size())) != 0) return kFail;
  }
  return 0;
}

int16_t QonZTiffExif::ReadTiff(QonZStorage* storage, int64_t header) {
  if (header < 0 || header > INT32_MAX) return kFail;
  int64_t size = KnownSize(storage);
  headerPos_ = static_cast<uint32_t>(header);
  uint8_t h[8];
  int16_t st = SeekTo(storage, header);
  if (st == 0) st = QonZStorageReadExact(storage, h, 8);
  if (st != 0) return st;
  if (h[0] == 'I' && h[1] == 'I')
    bigEndian_ = false;
  else if (h[0] == 'M' && h[1] == 'M')
    bigEndian_ = true;
  else
    return kFail;
  // The number is kept as read, not compared with 42, and WriteTo writes the same one back.
  magic_ = ReadUInt16(h + 2, bigEndian_);
  uint32_t offset = ReadUInt32(h + 4, bigEndian_);

  // One guard serves the whole read, across all sets. A chain that loops back, or a pointer to an
  // IFD already read, therefore ends in a failure and not in endless reading.
  QonZTiffIfdChainGuard guard(size, static_cast<int32_t>(header));
  auto readIfd = [&](uint32_t at, Set s) -> int16_t {
    if (guard.Admit(at) != 0) return kFail;
    int16_t r = SeekTo(storage, header + at);
    QonZTiffExifIFD ifd;
    if (r == 0) r = ifd.ReadFrom(storage, bigEndian_, static_cast<int32_t>(header), true);
    // An IFD joins its set only after it has been read completely. The position is left as
    // ReadFrom put it, because the main loop reads the next-IFD offset from there.
    if (r == 0) sets_[s].push_back(std::move(ifd));
    return r;
  };

  ClearIfds();
  while (offset != 0) {
    if ((st = readIfd(offset, kMain)) != 0) return st;
    uint8_t next[4];
    // A file that ends right behind an IFD, without the next offset, is accepted as the end of the
    // chain.
    if (QonZStorageReadExact(storage, next, 4) != 0) break;
    offset = ReadUInt32(next, bigEndian_);
  }

  // The order of the loops below matters: interoperability pointers sit in Exif IFDs, so the Exif
  // set must be filled before it is searched.
  for (Set s : {kExif, kInterop, kSubIfd, kGps}) ClearSetIfds(s);
  QonZTiffExifTag t;
  QonZBuffer<uint32_t> v;
  for (size_t k = 0; k < sets_[kMain].size(); ++k)
    if (PointerValue(sets_[kMain][k], 34665, &v, &t) && (st = readIfd(*v.At(0), kExif)) != 0) return st;
  // A pointer with a single value holds the IFD's offset. With several values the tag's value
  // offset is used instead, that is, the place where those values are stored.
  for (size_t k = 0; k < sets_[kExif].size(); ++k)
    if (PointerValue(sets_[kExif][k], 40965, &v, &t) &&
        (st = readIfd(v.GetCount() == 1 ? *v.At(0) : t.GetValueOffset(), kInterop)) != 0)
      return st;
  for (size_t k = 0; k < sets_[kMain].size(); ++k)
    if (PointerValue(sets_[kMain][k], 330, &v, &t))
      for (int32_t j = 0; j < v.GetCount(); ++j)
        if ((st = readIfd(*v.At(j), kSubIfd)) != 0) return st;
  for (int32_t k = 0; k < GetIfdCount(); ++k) {
    int32_t gps = 0;
    if (GetIfd0IntegerTag(&gps, k, 34853) == 0 && (st = readIfd(static_cast<uint32_t>(gps), kGps)) != 0) return st;
  }

  // The thumbnail is described by the second IFD of the chain. One of an unsupported kind is
  // skipped, but one whose data lie outside the storage fails the read.
  if (readOption_ && GetIfdCount() >= 2 && (st = ReadThumbnail(storage, size)) != 0) return st;

  // For JPEG data both records have already come from their own segments, so the tags inside the
  // Exif block are not consulted.
  if (isTiff_) {
    if (GetIfdTag(&t, 0, QON_TIFF_TAG_IPTC, nullptr) == 0) {
      // The tag keeps the file's bytes whatever its type.
      if (t.GetType() == QON_TIFF_BYTE || t.GetType() == QON_TIFF_UNDEFINED)
        iptcAsLong_ = false;
      else if (t.GetType() == QON_TIFF_LONG)
        iptcAsLong_ = true;
      else
        return kFail;
      // The record is kept as stored when its data sets parse; otherwise
      // the object holds none.
      if ((st = SetIptcData(IptcTagParses(t, iptcAsLong_) ? t.GetData() : nullptr, t.GetDataSize())) != 0) return st;
    } else {
      SetIptcData(nullptr, 0);
    }
    if (GetIfdTag(&t, 0, 34675, nullptr) == 0) {
      // A profile tag of another type or without data is passed on as no bytes and does not fail
      // the read.
      bool usable = t.GetType() == QON_TIFF_UNDEFINED && t.HasData();
      if ((st = SetIccProfileBytes(usable ? t.GetData() : nullptr, usable ? t.GetDataSize() : 0)) != 0) return st;
    }
  }
  return 0;
}

int16_t QonZTiffExif::ReadThumbnail(QonZStorage* storage, int64_t size) {
  QonZTiffExifIFD& ifd1 = sets_[kMain][1];
  int64_t hp = headerPos_;
  // Compression 6 means a JPEG stream and 1 plain samples. Other values return 0 without a
  // thumbnail.
  int32_t compression = ifd1.GetCompression();
  if (compression == 6) {
    int32_t off = GetJpegInterchangeFormat(1), len = GetJpegInterchangeFormatLength(1);
    if (off <= 0 || len <= 0) return 0;
    if (!InData(hp + off, len, size)) return kFail;
    int16_t st = kFail;
    if (thumbnail_.Alloc(len, true) != nullptr && (st = SeekTo(storage, hp + off)) == 0)
      st = QonZStorageReadExact(storage, thumbnail_.GetData(), len);
    if (st != 0) {
      // The buffer is emptied on a failed read so that no partly filled image remains.
      thumbnail_.Alloc(0, true);
      return st;
    }
    thumbnailIsJpeg_ = true;
    return 0;
  }
  if (compression != 1) return 0;
  int32_t w = ifd1.GetImageWidth(), h = ifd1.GetImageLength(), r = ifd1.GetRowsPerStrip();
  QonZBuffer<uint32_t> strips;
  if (w <= 0 || h <= 0 || r <= 0 || ifd1.GetBitsPerSample() != 8 || ifd1.GetSamplesPerPixel() != 3 ||
      GetStripOffsets(&strips, 1) != 0)
    return 0;
  int64_t row = int64_t{3} * w, total = row * h;
  // The total is compared with the storage's size before the allocation, so a small file with huge
  // stated dimensions does not claim memory for them.
  if (total > INT32_MAX || (size >= 0 && total > size)) return kFail;
  if (thumbnail_.Alloc(static_cast<int32_t>(total), true) == nullptr) return kFail;
  for (int32_t y = 0; y < h; ++y) {
    int32_t strip = y / r;
    // With 8 rows per strip, row 19 is row 3 of strip 2. Reading row by row lets strips lie
    // anywhere in the data; a strip missing from the list gives -1, which InData refuses.
    int64_t at = strip < strips.GetCount() ? hp + *strips.At(strip) + (y % r) * row : -1;
    int16_t st = InData(at, row, size) ? SeekTo(storage, at) : kFail;
    if (st == 0) st = QonZStorageReadExact(storage, thumbnail_.At(static_cast<int32_t>(y * row)), int32_t(row));
    if (st != 0) {
      thumbnail_.Alloc(0, true);
      return st;
    }
  }
  thumbnailWidth_ = static_cast<uint32_t>(w);
  thumbnailHeight_ = static_cast<uint32_t>(h);
  thumbnailIsJpeg_ = false;
  return 0;
}

// ---- writing ---------------------------------------------------------------------

int32_t QonZTiffExif::PrepareParts(int32_t* e, int32_t* in, int32_t* g, int32_t* u, int32_t* d, int32_t* t) {
  *e = *in = *g = *u = *d = *t = 0;
  // Without any IFD the structure is just the 8-byte header.
  if (sets_[kMain].empty()) return 8;
  QonZTiffExifIFD* ifd0 = &sets_[kMain][0];
  QonZTiffExifTag tag;
  if (iptc_.GetCount() > 0) {
    int16_t st;
    if (iptcAsLong_) {
      // The byte count is rounded up to whole words and the rest filled with zeros: 10 bytes
      // become 3 words. The bytes are copied as they are, without reordering.
      std::vector<uint32_t> words((static_cast<size_t>(iptc_.GetCount()) + 3) / 4, 0);
      std::memcpy(words.data(), iptc_.GetData(), static_cast<size_t>(iptc_.GetCount()));
      st = tag.SetLongArray(QON_TIFF_TAG_IPTC, words.data(), static_cast<int32_t>(words.size()));
    } else {
      st = tag.SetByteArray(QON_TIFF_TAG_IPTC, iptc_.GetData(), iptc_.GetCount());
    }
    if (st != 0 || PlaceTag(ifd0, tag) != 0) return -1;
  }
  if (icc_.GetCount() < 1)
    DeleteById(ifd0, 34675);
  else if (tag.SetUndefined(34675, icc_.GetData(), icc_.GetCount()) != 0 || PlaceTag(ifd0, tag) != 0)
    return -1;

  // Readies one pointer tag and reports the size of the set's first IFD. The tag must be in the
  // owner before the owner is measured, since it adds an entry; an empty set loses its pointer and
  // keeps size 0.
  auto place = [&](Set s, QonZTiffExifIFD* owner, uint16_t id, int32_t* out) -> int16_t {
    if (sets_[s].empty()) return DeleteById(owner, id);
    int16_t st = SetLongTag(owner, id, 0);
    *out = sets_[s][0].GetWriteSize();
    return st == 0 && *out >= 0 ? 0 : kFail;
  };
  if (sets_[kExif].empty()) {
    DeleteById(ifd0, 34665);
  } else {
    // The interoperability pointer goes into the Exif IFD before that IFD's size is taken below;
    // the other order would give a size one entry short.
    if (SetLongTag(ifd0, 34665, 0) != 0 || place(kInterop, &sets_[kExif][0], 40965, in) != 0) return -1;
    *e = sets_[kExif][0].GetWriteSize();
  }
  if (place(kGps, ifd0, 34853, g) != 0 || place(kSubIfd, ifd0, 330, u) != 0) return -1;
  // Only IFD0's Exif, GPS and sub-IFDs are written: pointers to such IFDs in
  // later IFDs of the chain would name offsets of the old file.
  for (size_t k = 1; k < sets_[kMain].size(); ++k)
    for (uint16_t id : {uint16_t{34665}, uint16_t{34853}, uint16_t{330}}) DeleteById(&sets_[kMain][k], id);
  if (hasImage_ && image_.GetCount() > 0) {
    // Plain samples get one strip offset per image row, JPEG data a single offset. The zeros
    // reserve the room that the real offsets will take.
    int16_t st = imageIsJpeg_ ? SetLongTag(ifd0, 513, 0) : SetLongSeries(ifd0, 273, imageRows_, 0, 0);
    if (st != 0) return -1;
    *d = image_.GetCount();
  }
  if (HasThumbnail()) {
    QonZTiffExifIFD* ifd1 = &sets_[kMain][1];
    int16_t st = thumbnailIsJpeg_ ? SetLongTag(ifd1, 513, 0) : SetLongSeries(ifd1, 273, thumbnailHeight_, 0, 0);
    if (st != 0) return -1;
    *t = thumbnail_.GetCount();
  }
  // The main IFDs are measured last, after the tags above have been added or removed. The 64-bit
  // sum turns a structure beyond INT32_MAX into -1.
  int64_t total = int64_t{8} + *e + *in + *g + *u + *d + *t;
  for (const QonZTiffExifIFD& ifd : sets_[kMain]) {
    int32_t n = ifd.GetWriteSize();
    if (n < 0) return -1;
    total += n;
  }
  return total > INT32_MAX ? -1 : static_cast<int32_t>(total);
}

// Gives the size WriteTo would produce. It is not a pure query: the layout tags in the IFDs are
// placed or deleted, and their offsets are set back to 0.
int32_t QonZTiffExif::PrepareIFDs() {
  int32_t e, in, g, u, d, t;
  return PrepareParts(&e, &in, &g, &u, &d, &t);
}

int16_t QonZTiffExif::WriteTo(QonZStorage* storage) {
  if (storage == nullptr) return kFail;
  int32_t hp = QonZStorageTell(storage);
  if (hp < 0) return kFail;
  // Offsets count from the storage's current position, so the structure may follow other bytes,
  // such as the start of a JPEG segment.
  headerPos_ = static_cast<uint32_t>(hp);
  int32_t e, in, g, u, d, t;
  if (PrepareParts(&e, &in, &g, &u, &d, &t) < 0) return kFail;
  std::vector<QonZTiffExifIFD>& main = sets_[kMain];
  uint8_t h[8] = {uint8_t(bigEndian_ ? 'M' : 'I'), uint8_t(bigEndian_ ? 'M' : 'I')};
  WriteUInt16(h + 2, magic_, bigEndian_);
  WriteUInt32(h + 4, main.empty() ? 0 : 8, bigEndian_);
  int16_t st = QonZStorageWriteExact(storage, h, 8);
  if (st != 0 || main.empty()) return st;
  if (sets_[kExif].empty()) in = 0;

  int64_t o = 8;
  QonZTiffExifIFD* ifd0 = &main[0];
  int64_t s0 = ifd0->GetWriteSize();
  // The order is header, IFD0, Exif, interoperability, GPS, sub-IFD, image, then the later IFDs.
  // With sizes 200, 300 and 50 for the first three and no others, Exif starts at 208,
  // interoperability at 508 and the image at 558.
  int64_t afterIfds = o + s0 + e + in + g + u;
  bool ok = true;
  // A failure is remembered in ok and stops further tags from being set. It is tested once, before
  // IFD0 is written.
  auto set = [&](QonZTiffExifIFD* ifd, uint16_t id, int64_t v) { ok = ok && SetLongTag(ifd, id, uint32_t(v)) == 0; };
  if (e > 0) set(ifd0, 34665, o + s0);
  if (e > 0 && in > 0) set(&sets_[kExif][0], 40965, o + s0 + e);
  if (g > 0) set(ifd0, 34853, o + s0 + e + in);
  if (u > 0) set(ifd0, 330, o + s0 + e + in + g);
  if (d > 0 && imageIsJpeg_) set(ifd0, 513, afterIfds);
  if (d > 0 && !imageIsJpeg_) ok = ok && SetLongSeries(ifd0, 273, imageRows_, afterIfds, int64_t{3} * imageWidth_) == 0;
  if (!ok || afterIfds + d > UINT32_MAX) return kFail;
  // The last argument is the number of bytes that come between IFD0 and the next IFD of the chain.
  // It has to match exactly what the following writes put out, or the link to the next IFD would
  // miss it.
  st = ifd0->WriteTo(storage, bigEndian_, hp, main.size() == 1, uint32_t(e + in + g + u + d));
  if (st == 0 && e > 0) st = sets_[kExif][0].WriteTo(storage, bigEndian_, hp, true, 0);
  if (st == 0 && in > 0) st = sets_[kInterop][0].WriteTo(storage, bigEndian_, hp, true, 0);
  if (st == 0 && g > 0) st = sets_[kGps][0].WriteTo(storage, bigEndian_, hp, true, 0);
  if (st == 0 && u > 0) st = sets_[kSubIfd][0].WriteTo(storage, bigEndian_, hp, true, 0);
  if (st == 0 && d > 0) st = QonZStorageWriteExact(storage, image_.GetData(), d);
  if (st != 0) return st;
  o = afterIfds + d;

  for (size_t k = 1; k < main.size(); ++k) {
    QonZTiffExifIFD* ifd = &main[k];
    bool last = k + 1 == main.size();
    // Measured before the offsets are set, which is sound because PrepareParts already placed the
    // same number of values.
    int64_t sk = ifd->GetWriteSize();
    if (k == 1 && t > 0) {
      // The thumbnail follows its IFD directly, at o + sk, and its size is passed to WriteTo as
      // the gap before the next IFD.
      st = thumbnailIsJpeg_ ? SetLongTag(ifd, 513, uint32_t(o + sk))
                            : SetLongSeries(ifd, 273, thumbnailHeight_, o + sk, int64_t{3} * thumbnailWidth_);
      if (st == 0) st = ifd->WriteTo(storage, bigEndian_, hp, last, uint32_t(t));
      if (st == 0) st = QonZStorageWriteExact(storage, thumbnail_.GetData(), t);
      o += sk + t;
    } else {
      st = ifd->WriteTo(storage, bigEndian_, hp, last, 0);
      o += sk;
    }
    if (st != 0) return st;
  }
  return 0;
}

int16_t QonZTiffExif::WriteToMemory(QonZBuffer<uint8_t>* out) {
  if (out == nullptr) return kFail;
  QonZStorageMemoryWrite memory;
  memory.SetGrowStep(65536);
  // The structure is built in a separate storage first, so the caller's buffer is not touched when
  // writing fails.
  int16_t st = WriteTo(&memory);
  if (st != 0) return st;
  int32_t n = memory.GetSize();
  if (n < 1 || memory.GetData() == nullptr) return kFail;
  uint8_t* p = out->Alloc(n, true);
  if (p == nullptr) return kFail;
  std::memcpy(p, memory.GetData(), static_cast<size_t>(n));
  return 0;
}

// ---- in-place rewrite ---------------------------------------------------------------

int16_t QonZTiffExif::RewriteIfdTagInStorage(QonZStorage* storage, const QonZTiffExifTag& tag, int32_t i) {
  return RewriteTagInStorage(storage, tag, i, false);
}

int16_t QonZTiffExif::RewriteExifTagInStorage(QonZStorage* storage, const QonZTiffExifTag& tag, int32_t i) {
  return RewriteTagInStorage(storage, tag, i, true);
}

// Overwrites a value where it lies in the file. Type and count must equal the stored tag's, so the
// new value has the same length and no offset in the file has to move.
int16_t QonZTiffExif::RewriteTagInStorage(QonZStorage* storage, const QonZTiffExifTag& tag, int32_t i, bool exifSet) {
  if (storage == nullptr) return kFail;
  Set s = exifSet ? kExif : kMain;
  QonZTiffExifTag stored;
  int32_t j = -1;
  int16_t st = GetSetTag(s, &stored, i, tag.GetId(), &j);
  if (st != 0) return st;
  if (stored.GetValueOffset() < 1 || stored.GetType() != tag.GetType() || stored.GetCount() != tag.GetCount())
    return kFail;
  uint32_t padded = 0;
  // The first call, with a null buffer, just reports the padded length; the second fills a buffer
  // of that length.
  if (tag.WriteValueBytes(nullptr, &padded, bigEndian_) != 0 || padded < 1) return kFail;
  std::vector<uint8_t> bytes(padded);
  if (tag.WriteValueBytes(bytes.data(), &padded, bigEndian_) != 0) return kFail;
  // Only the value bytes themselves are written, never the padding.
  int64_t n = int64_t{tag.GetCount()} * GetTiffTypeSize(tag.GetType());
  int64_t at = int64_t{headerPos_} + stored.GetValueOffset();
  int64_t size = KnownSize(storage);
  // Unlike reading, writing needs a storage that knows its size, so that a value can never be put
  // beyond the existing data.
  if (size < 0 || !InData(at, n, size)) return kFail;

  // The file must still hold this tag's entry with its type and count, and
  // the entry must point at the bytes about to be written.
  int64_t ifdAt = int64_t{headerPos_} + Ifd(s, i)->GetIfdOffset();
  uint8_t cnt[2];
  if (!InData(ifdAt, 2, size) || SeekTo(storage, ifdAt) != 0 || QonZStorageReadExact(storage, cnt, 2) != 0)
    return kFail;
  uint32_t entries = ReadUInt16(cnt, bigEndian_);
  // The entry count comes from the file, so the table of 12 bytes per entry must fit the data
  // before memory is taken for it.
  if (!InData(ifdAt + 2, int64_t{12} * entries, size)) return kFail;
  std::vector<uint8_t> table(size_t{12} * entries);
  if (entries == 0 || QonZStorageReadExact(storage, table.data(), int32_t(table.size())) != 0) return kFail;
  bool found = false;
  for (uint32_t k = 0; k < entries && !found; ++k) {
    const uint8_t* en = &table[size_t{12} * k];
    uint32_t entryPos = static_cast<uint32_t>(ifdAt - headerPos_ + 2 + 12 * k);
    // Values of up to 4 bytes lie inside the entry, behind its id, type and count. For an IFD at
    // offset 8, entry 2 starts at 8 + 2 + 24 = 34 and its inline value at 42.
    uint32_t valuePos = n <= 4 ? entryPos + 8 : ReadUInt32(en + 8, bigEndian_);
    found = ReadUInt16(en, bigEndian_) == tag.GetId() && ReadUInt16(en + 2, bigEndian_) == tag.GetType() &&
            ReadUInt32(en + 4, bigEndian_) == tag.GetCount() && valuePos == stored.GetValueOffset();
  }
  if (!found) return kFail;

  if ((st = SeekTo(storage, at)) != 0) return st;
  if ((st = QonZStorageWriteExact(storage, bytes.data(), int32_t(n))) != 0) return st;
  // The object changes only after the storage has taken the bytes. The copy keeps the stored value
  // offset, so the same tag can be rewritten again later.
  QonZTiffExifTag placed(tag);
  placed.SetValueOffset(stored.GetValueOffset());
  return SetSetTagAt(s, placed, i, j);
}

// Needs an orientation tag already in IFD0, stored as one SHORT, since the value is replaced in
// place and no entry is added. With compose the given code is combined with the stored one;
// otherwise it replaces it.
int16_t QonZTiffExif::WriteOrientationToStorage(QonZStorage* storage, int32_t orientation, bool compose,
                                                int32_t* written) {
  QonZTiffExifTag stored;
  int16_t st = GetIfdTag(&stored, 0, 274, nullptr);
  if (st != 0) return st;
  int32_t code = orientation;
  if (compose) {
    int32_t old = 0;
    if ((st = stored.GetIntegerAt(&old, 0)) != 0) return st;
    code = ComposeExifOrientation(old, orientation);
  }
  // No code outside 1..8 reaches the file.
  if (!IsValidExifOrientation(code)) return kFail;
  QonZTiffExifTag t;
  if (t.SetShort(274, static_cast<uint16_t>(code)) != 0) return kFail;
  st = RewriteIfdTagInStorage(storage, t, 0);
  // The caller's code is set only once the storage holds it, so after a failure *written keeps its
  // old value.
  if (st == 0 && written) *written = code;
  return st;
}
