// Application-segment replacement.
#include "codecs/jpeg/QonBHJpegAppReplace.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "codecs/jpeg/QonBHError.h"
#include "codecs/jpeg/QonBHJPEGEncoder.h"
#include "codecs/jpeg/QonBHJMarker.h"
#include "codecs/jpeg/QonBHJSegment.h"
#include "codecs/jpeg/QonBHJWriteBuffer.h"

namespace {

// Walks the marker segments of a JPEG stream, either to report its frame header or to copy it with
// application segments replaced or removed. Input comes from the attached storage through a child
// reader, which GetInfo and the replacing methods create afresh before they look for the start of
// the stream. The replacing methods parse the leading segments, writing through writer_, and leave
// the remaining bytes to CopyRest. CopyRest has to run before End, because End deletes the reader
// that may still hold bytes read ahead.
constexpr uint16_t kFailed = 0xFFFF;
constexpr int32_t kCopyChunk = 65536;

// A frame other than the baseline one.
bool IsOtherFrame(uint32_t m) { return m != kJpegSof0 && IsJpegFrame(m); }

int32_t ColourKindOf(const QonBHJImageInfo& info) {
  const QonBHJComponentInfo* c = info.components;
  switch (info.componentCount) {
    case 1: return QON_JPEG_COLOUR_GREY;
    case 3:
      if (c[0].id == 1 && c[1].id == 2 && c[2].id == 3) return QON_JPEG_COLOUR_YCBCR;
      // 82, 71 and 66 are the ASCII codes of R, G and B.
      if (c[0].id == 82 && c[1].id == 71 && c[2].id == 66) return QON_JPEG_COLOUR_RGB;
      return QON_JPEG_COLOUR_OTHER;
    case 4: return QON_JPEG_COLOUR_FOUR;
    default: return QON_JPEG_COLOUR_OTHER;
  }
}

}  // namespace

// ---- QonBHJpegXferBase ------------------------------------------------------

QonBHJpegXferBase::QonBHJpegXferBase() : QonBHJReadBuffer(nullptr) {
  // This density stands when no usable JFIF segment comes before the frame header.
  info_.xDensity = info_.yDensity = 72;
}

QonBHJpegXferBase::~QonBHJpegXferBase() { delete reader_; }

int32_t QonBHJpegXferBase::Read(void*, int32_t) { return 0; }

bool QonBHJpegXferBase::Progress(int32_t) { return true; }

int16_t QonBHJpegXferBase::ReadBlock(int32_t, int32_t, int32_t width, int32_t height, int32_t, int32_t* out) {
  if (out != nullptr && width > 0 && height > 0) std::fill(out, out + int64_t{width} * height, 0);
  return 0;
}

// The new reader pulls its bytes from this object and starts with nothing buffered. reader_ is
// cleared before the allocation, so a failure there cannot make the destructor delete the old
// reader twice.
void QonBHJpegXferBase::NewChildReader() {
  delete reader_;
  reader_ = nullptr;
  reader_ = new (std::nothrow) QonBHJReadBuffer(this, false);
  if (reader_ == nullptr) ThrowJpegErr(QON_JPEG_ERR_MEMORY);
}

// A reading error during the scan, such as running out of data, counts as no start found instead
// of reaching the caller.
bool QonBHJpegXferBase::FindStreamStart() {
  try {
    return ScanToJpegSoi([this] { return reader_->ReadByte(); });
  } catch (const QonBHError&) {
  }
  return false;
}

void QonBHJpegXferBase::ParseBaselineFrame() {
  QonBHJSegment seg(reader_);
  info_.samplePrecision = int32_t(seg.ReadByte());
  info_.height = int32_t(seg.ReadWord());
  info_.width = int32_t(seg.ReadWord());
  const int32_t n = int32_t(seg.ReadByte());
  if (n < 1 || n > 4) ThrowJpegErr(QON_JPEG_ERR_FRAME);
  info_.componentCount = n;
  QonBHJMcuGeometry g;
  for (int32_t i = 0; i < n; ++i) {
    QonBHJComponentInfo& c = info_.components[i];
    c.id = int32_t(seg.ReadByte());
    const uint32_t hv = seg.ReadByte();
    const int32_t h = int32_t(hv >> 4), v = int32_t(hv & 15);
    if (h < 1 || h > 4 || v < 1 || v > 4) ThrowJpegErr(QON_JPEG_ERR_FRAME);
    c.quantTable = int32_t(seg.ReadByte());
    if (c.quantTable > 3) ThrowJpegErr(QON_JPEG_ERR_TABLE_INDEX);
    g.compH[i] = h;
    g.compV[i] = v;
    g.compBlocks[i] = h * v;
    g.blocksPerMcu += h * v;
    g.maxH = std::max(g.maxH, h);
    g.maxV = std::max(g.maxV, v);
  }
  // MCU counts by the baseline rule.
  g.mcusPerRow = info_.width > 0 ? (info_.width - 1) / (8 * g.maxH) + 1 : 0;
  // With height 17 and maxV 2 this is 16 / 16 + 1 = 2 MCU rows; height 16 gives 15 / 16 + 1 = 1.
  g.mcuRows = info_.height > 0 ? (info_.height - 1) / (8 * g.maxV) + 1 : 0;
  geometry_ = g;
  for (int32_t i = 0; i < n; ++i) {
    // Needs a second loop because maxH and maxV are final only once all components are read. With
    // maxH 2, a component with compH 1 gets ratio 2, which QonBHJYCbCrWriter uses as its chroma
    // divisor.
    info_.components[i].hRatio = g.maxH / g.compH[i];
    info_.components[i].vRatio = g.maxV / g.compV[i];
  }
  info_.colourKind = ColourKindOf(info_);
}

void QonBHJpegXferBase::ParseJfif(bool* done) {
  QonBHJSegment seg(reader_);
  static const uint8_t kJfif[5] = {'J', 'F', 'I', 'F', 0};
  // The 12 bytes are the 5 of the identifier, 2 of version, 1 of units and 2 for each density.
  // Once a segment has been accepted, later ones are ignored.
  if (*done || seg.Remaining() < 12 || std::memcmp(seg.cursor, kJfif, 5) != 0) return;
  seg.cursor += 5;
  if (seg.ReadByte() != 1) return;
  seg.ReadByte();
  const uint32_t units = seg.ReadByte();
  int32_t x = int32_t(seg.ReadWord());
  int32_t y = int32_t(seg.ReadWord());
  // For units 2, a horizontal value of 118 becomes 300: 118 * 2.54 is 299.72, and adding 0.5
  // before truncation rounds it.
  if (units == 2) {
    // Dots per centimetre: both take the horizontal value in dots per inch.
    x = int32_t(x * 2.54 + 0.5);
    y = x;
  }
  info_.xDensity = x;
  info_.yDensity = y;
  *done = true;
}

bool QonBHJpegXferBase::GetInfo(QonBHJImageInfo* info) {
  if (info == nullptr) return false;
  try {
    NewChildReader();
    if (!FindStreamStart()) return false;
    bool jfifDone = false;
    for (;;) {
      const uint32_t m = NextMarker(reader_);
      if (m == kJpegSof0) {
        info_.frameMarker = kJpegSof0;
        ParseBaselineFrame();
        *info = info_;
        return true;
      }
      // Other frame types also return true, but just the marker is recorded here: size and
      // components are not parsed, so callers need to look at frameMarker first.
      if (IsOtherFrame(m)) {
        info_.frameMarker = int32_t(m);
        *info = info_;
        return true;
      }
      if (m == kJpegEoi || m == kJpegSos) return false;
      if (m == kJpegApp0) {
        ParseJfif(&jfifDone);
      } else if (!IsJpegStandalone(m)) {
        const uint32_t length = reader_->ReadWord();
        // The length word counts its own two bytes, so 2 means an empty payload and anything less
        // is malformed.
        if (length < 2) return false;
        reader_->Read(nullptr, int32_t(length) - 2);
      }
    }
  } catch (const QonBHError&) {
    return false;
  }
}

// ---- QonBHJpegXferStorage ---------------------------------------------------

int32_t QonBHJpegXferStorage::Read(void* destination, int32_t count) {
  return QonBHJpegReadStorage::ReadStorageBytes(storage_, destination, count);
}

bool QonBHJpegXferStorage::Progress(int32_t percent) {
  lastPercent_ = percent;
  // Without a callback the work goes on; a callback stops it by returning zero.
  if (progressFn_ == nullptr) return true;
  return progressFn_(progressContext_, percent) != 0;
}

void QonBHJpegXferStorage::RewindStorage() {
  if (storage_ != nullptr) QonZStorageSeek(storage_, startPosition_, QON_SEEK_BEGIN);
}

bool QonBHJpegXferStorage::Attach(QonZStorage* storage) {
  if (storage == nullptr || attached_) return false;
  storage_ = storage;
  // The stream may begin part-way into the storage, so RewindStorage returns to this position and
  // not to zero.
  startPosition_ = QonZStorageTell(storage);
  attached_ = true;
  return true;
}

// ---- QonBHJpegAppReplace ----------------------------------------------------

bool QonBHJpegAppReplace::Begin(QonZStorage* source, QonZStorage* destination) {
  writer_.reset(new (std::nothrow) QonBHJpegWriteStorage(this));
  // The destination is opened first, so a failed open leaves the source unattached. End does not
  // clear attached_, so a second Begin on the same object returns false.
  if (!writer_ || !writer_->Open(destination) || !Attach(source)) {
    writer_.reset();
    return false;
  }
  return true;
}

void QonBHJpegAppReplace::End() {
  if (writer_) writer_->Finish();
  writer_.reset();
  delete reader_;
  // Cleared because the base destructor deletes reader_ as well.
  reader_ = nullptr;
}

void QonBHJpegAppReplace::PutBytes(const uint8_t* data, int32_t count) { writer_->PutBytes(data, count); }

void QonBHJpegAppReplace::PutMarker(uint8_t marker) {
  const uint8_t b[2] = {0xFF, marker};
  PutBytes(b, 2);
}

void QonBHJpegAppReplace::CopySegment(uint8_t marker) {
  PutMarker(marker);
  // Standalone markers have no length word; reading one would swallow the bytes that follow.
  if (IsJpegStandalone(marker)) return;
  const uint32_t length = reader_->ReadWord();
  if (length < 2) ThrowJpegErr(QON_JPEG_ERR_SEGMENT);
  const uint8_t word[2] = {uint8_t(length >> 8), uint8_t(length)};
  PutBytes(word, 2);
  uint8_t chunk[4096];
  // A length of 10000 leaves 9998 payload bytes, copied as 4096, 4096 and 1806.
  for (int32_t left = int32_t(length) - 2; left > 0;) {
    const int32_t n = std::min<int32_t>(left, int32_t(sizeof chunk));
    reader_->Read(chunk, n);
    PutBytes(chunk, n);
    left -= n;
  }
}

void QonBHJpegAppReplace::DropSegment() {
  const uint32_t length = reader_->ReadWord();
  if (length < 2) ThrowJpegErr(QON_JPEG_ERR_SEGMENT);
  reader_->Read(nullptr, int32_t(length) - 2);
}

void QonBHJpegAppReplace::PutTableEntry(const JpegAppSegments* table, int32_t n) {
  // A null table writes nothing, which is what StripAppSegments relies on.
  if (table == nullptr || !table->Has(n)) return;
  QonBHJWriteSimpleBuffer buffered(writer_.get());
  QonBHJPEGEncoder::PutAppSegment(&buffered, n, table->Entry(n));
  // Flushed here so that the segment comes ahead of whatever PutBytes next sends straight to
  // writer_.
  buffered.Flush();
}

int16_t QonBHJpegAppReplace::CopyRest(QonZStorage* source, QonZStorage* destination) {
  // The reader has already taken these bytes from the source, whose position is now past them, so
  // they must go out before the direct copy starts.
  const int32_t held = reader_ ? reader_->Buffered() : 0;
  if (held > 0) {
    int32_t n = held;
    int16_t st = destination->Write(reader_->cursor, &n);
    // Write reports the count through n; a short write with status 0 is turned into an error.
    if (st == 0 && n != held) st = QON_STORAGE_ERR_WRITE;
    if (st != 0) return st;
    reader_->cursor = reader_->end;
  }
  std::unique_ptr<uint8_t[]> chunk(new (std::nothrow) uint8_t[kCopyChunk]);
  // As int16_t this is -1, and the callers' cast to uint16_t turns it back into 0xFFFF.
  if (!chunk) return int16_t(kFailed);
  for (;;) {
    const int64_t remaining = int64_t{source->GetSize()} - QonZStorageTell(source);
    if (remaining <= 0) return 0;
    const int32_t n = int32_t(std::min<int64_t>(remaining, kCopyChunk));
    int16_t st = QonZStorageReadExact(source, chunk.get(), n);
    if (st != 0) return st;
    st = QonZStorageWriteExact(destination, chunk.get(), n);
    if (st != 0) return st;
  }
}

uint16_t QonBHJpegAppReplace::ReplaceApp1(QonZStorage* source, QonZStorage* destination,
                                          const JpegAppSegments* table) {
  if (table == nullptr) return 1;
  QonZBuffer<uint8_t> app1;
  const int16_t got = table->GetJpegAppSegment(1, &app1);
  if (got != 0) return uint16_t(got);
  // Refused before anything is written: the length word cannot hold it.
  if (!QonBHJPEGEncoder::AppSegmentWritable(1, table->Entry(1))) return QON_JPEG_ENC_SEGMENT;
  if (!Begin(source, destination)) return kFailed;
  uint16_t status = kFailed;
  bool found = false;
  try {
    NewChildReader();
    found = FindStreamStart();
    if (found) status = 0;
    PutMarker(kJpegSoi);
    // APP0 segments are copied until another marker appears. If that is APP1 it is replaced,
    // otherwise the new APP1 goes in front of it. Either way parsing stops there, and CopyRest
    // passes on the remainder unchanged, later APP1 segments included.
    for (bool done = !found; !done;) {
      const uint32_t m = NextMarker(reader_);
      if (m == kJpegApp0) {
        CopySegment(kJpegApp0);
      } else if (m == kJpegApp1) {
        DropSegment();
        PutTableEntry(table, 1);
        done = true;
      } else {
        PutTableEntry(table, 1);
        CopySegment(uint8_t(m));
        done = true;
      }
    }
  } catch (const QonBHError&) {
    status = kFailed;
  }
  if (status == 0) status = uint16_t(CopyRest(source, destination));
  End();
  return status;
}

uint16_t QonBHJpegAppReplace::ReplaceAppSegments(QonZStorage* source, QonZStorage* destination,
                                                 const JpegAppSegments* table) {
  // Checked for the whole table before Begin, so an entry too long for its length word leaves the
  // destination untouched.
  if (table != nullptr)
    for (int32_t n = 0; n < JpegAppSegments::kCount; ++n)
      if (!QonBHJPEGEncoder::AppSegmentWritable(n, table->Entry(n))) return QON_JPEG_ENC_SEGMENT;
  if (!Begin(source, destination)) return kFailed;
  uint16_t status = kFailed;
  try {
    NewChildReader();
    if (FindStreamStart()) {
      status = 0;
      PutMarker(kJpegSoi);
    }
    // The new segments go directly after SOI, ahead of the tables and frame header copied below.
    for (int32_t n = 0; n < JpegAppSegments::kCount; ++n) PutTableEntry(table, n);
    for (bool done = status != 0; !done;) {
      const uint32_t m = NextMarker(reader_);
      if (m == kJpegSof0 || m == kJpegDht || m == kJpegDqt) {
        CopySegment(uint8_t(m));
      } else if ((m >= kJpegApp0 && m <= kJpegApp15) || m == kJpegCom) {
        DropSegment();
      } else if (m == kJpegSos) {
        // The scan's length word is left unread, so CopyRest delivers the scan header together
        // with the compressed data.
        PutMarker(kJpegSos);
        done = true;
      } else {
        // Any other marker, a non-baseline frame included, fails the call and skips CopyRest; what
        // was already written stays in the destination.
        status = kFailed;
        done = true;
      }
    }
  } catch (const QonBHError&) {
    status = kFailed;
  }
  if (status == 0) status = uint16_t(CopyRest(source, destination));
  End();
  return status;
}

uint16_t QonBHJpegAppReplace::StripAppSegments(QonZStorage* source, QonZStorage* destination) {
  // With no table, APP0 to APP15 and comment segments are dropped and none are added.
  return ReplaceAppSegments(source, destination, nullptr);
}
