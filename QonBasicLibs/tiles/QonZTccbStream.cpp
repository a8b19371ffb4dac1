// Writers and readers of the tile stream and of ".qif" files.
#include "QonBasicLibs/tiles/QonZTccbStream.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <vector>

#include "QonBasicLibs/core/QonZFileFormat.h"
#include "QonBasicLibs/core/QonZMemVirtual.h"
#include "QonBasicLibs/core/QonZPairArray.h"
#include "QonBasicLibs/core/QonZProgress.h"
#include "QonBasicLibs/core/QonZScaleOffset.h"
#include "QonBasicLibs/tiles/QonZTccb.h"
#include "QonBasicLibs/tiles/QonZTccbSection.h"
#include "QonBasicLibs/tiles/QonZTccbSequential.h"
#include "QonBasicLibs/tiles/QonZTccbStatus.h"
#include "QonBasicLibs/tiles/TccbBlockCodec.h"
#include "QonBasicLibs/tiles/TccbRectTransfer.h"

namespace {

// Stores tiled images as a stream of twelve header words, a default block record and the pixel
// data, and reads them back. The data is raw lines, coded lines, one JPEG record followed by alpha
// lines, or coded blocks in which a repeated block is only a reference to its first record.
// Offsets count from the start of the stream, so a stream can stand anywhere in a file. Writers
// put the header down twice, because the data offset is known only after the default block. The
// file functions at the end wrap such streams in chunks, a preview first and then the image.
constexpr uint32_t kVersion = 1;
constexpr int32_t kDefaultBlockOffset = kTccbStreamHeaderSize;
// Pixel sizes and block sides a reader accepts; S stays far below 2^31.
constexpr int32_t kMaxPixelBytes = 16;
constexpr int32_t kMaxBlockSide = 1 << 16;
// The limits on pixel size and sides keep their product within 2^36, which fits 64 bits, and this
// second limit then makes it small enough for the 32-bit casts that follow.
constexpr int64_t kMaxBlockBytes = int64_t{1} << 26;
// Set in a block word that is a reference, clear in one that is a record length. The reader
// refuses lengths above the block size plus one, so the two cannot be confused.
constexpr uint32_t kReferenceBit = 0x80000000u;
// At most this many 32-bit units decode from one coded byte (four planes,
// each at least 16 bits for a run of 264).
constexpr int64_t kUnitsPerCodedByte = 33;
// The line writer's band (one block row of the rectangle) stays below this.
constexpr int64_t kMaxBandBytes = int64_t{1} << 30;
constexpr int32_t kProgressLines = 32;
// The transfer modes of the line writer: every byte, or the alpha only.
constexpr int32_t kCopyMode = 17;
constexpr int32_t kAlphaMode = 16;

// The header in memory. PutHeader and GetHeader each list the twelve words in the same order, and
// a change to one needs the same change in the other. A negative left or top survives the trip
// through unsigned words.
struct Header {
  uint32_t version = kVersion;
  int32_t bytesPerPixel = 0;
  int32_t blockWidth = 0;
  int32_t blockHeight = 0;
  int32_t defaultCoding = 1;
  // The default block's record follows the header directly, so its offset is the header size.
  int32_t defaultOffset = kDefaultBlockOffset;
  int32_t left = 0, top = 0, width = 0, height = 0;
  int32_t encoding = 0;
  // Stays 0 in the first header written, and gets its value once the default block is out.
  int32_t dataOffset = 0;
};

void PutHeader(uint8_t out[kTccbStreamHeaderSize], const Header& h) {
  const uint32_t w[12] = {h.version,
                          static_cast<uint32_t>(h.bytesPerPixel),
                          static_cast<uint32_t>(h.blockWidth),
                          static_cast<uint32_t>(h.blockHeight),
                          static_cast<uint32_t>(h.defaultCoding),
                          static_cast<uint32_t>(h.defaultOffset),
                          static_cast<uint32_t>(h.left),
                          static_cast<uint32_t>(h.top),
                          static_cast<uint32_t>(h.width),
                          static_cast<uint32_t>(h.height),
                          static_cast<uint32_t>(h.encoding),
                          static_cast<uint32_t>(h.dataOffset)};
  for (int i = 0; i < 12; ++i) QonZFileFormat::PutUInt32(out + 4 * i, w[i]);
}

// Only unpacks the words and checks nothing. Its callers test the version and call HeaderRect
// before they use a field.
Header GetHeader(const QonZFileFormat* stream, const uint8_t in[kTccbStreamHeaderSize]) {
  int32_t w[12];
  for (int i = 0; i < 12; ++i) w[i] = static_cast<int32_t>(stream->GetUInt32(in + 4 * i));
  Header h;
  h.version = static_cast<uint32_t>(w[0]);
  h.bytesPerPixel = w[1];
  h.blockWidth = w[2];
  h.blockHeight = w[3];
  h.defaultCoding = w[4];
  h.defaultOffset = w[5];
  h.left = w[6];
  h.top = w[7];
  h.width = w[8];
  h.height = w[9];
  h.encoding = w[10];
  h.dataOffset = w[11];
  return h;
}

// The header's rectangle, when its sizes are not negative and its edges fit
// 32 bits.
bool HeaderRect(const Header& h, QonZRect* out) {
  if (h.width < 0 || h.height < 0) return false;
  // Added in 64 bits: a left of 2147483000 with a width of 1000 ends at 2147484000, above the
  // 32-bit maximum of 2147483647, and is refused instead of wrapping to a negative edge.
  const int64_t right = int64_t{h.left} + h.width, bottom = int64_t{h.top} + h.height;
  if (right > INT32_MAX || bottom > INT32_MAX) return false;
  *out = QonZRect(h.left, h.top, static_cast<int32_t>(right), static_cast<int32_t>(bottom));
  return true;
}

int16_t WriteWord(QonZFileFormat* s, uint32_t v) {
  uint8_t b[4];
  QonZFileFormat::PutUInt32(b, v);
  return s->WriteData(b, 4);
}

bool ReadWord(QonZFileFormat* s, uint32_t* v) {
  uint8_t b[4];
  if (s->ReadData(b, 4) != 0) return false;
  *v = s->GetUInt32(b);
  return true;
}

// A length word followed by that many bytes of codec output.
int16_t WriteRecord(QonZFileFormat* s, const uint8_t* bytes, int32_t length) {
  int16_t st = WriteWord(s, static_cast<uint32_t>(length));
  return st != 0 ? st : s->WriteData(bytes, length);
}

int64_t Position(QonZFileFormat* s) {
  int64_t p = -1;
  return s->Tell(&p) == 0 ? p : -1;
}

// Bytes left to read: to the end of the chunk being read, else of the file;
// the maximum when neither is known.
int64_t Remaining(QonZFileFormat* s) {
  const int64_t pos = Position(s);
  // A position that cannot be told counts as nothing left, so the length checks built on this
  // refuse. An unknown end does the opposite and leaves only the caller's own bound in force.
  if (pos < 0) return 0;
  int64_t end = s->GetChunkEnd();
  if (end < 0) end = s->GetFileSize();
  if (end < 0) return std::numeric_limits<int64_t>::max();
  return std::max<int64_t>(end - pos, 0);
}

// Reads a length word and checks it against its bound and the bytes left.
bool ReadLength(QonZFileFormat* s, int64_t bound, uint32_t* length) {
  if (!ReadWord(s, length)) return false;
  // Zero is refused as well. Checking here, before ReadBytes sizes its buffer, keeps a damaged
  // length word from causing a huge allocation.
  return *length >= 1 && *length <= bound && int64_t{*length} <= Remaining(s);
}

// Takes the length as given, so callers compare it with Remaining first.
bool ReadBytes(QonZFileFormat* s, std::vector<uint8_t>& buffer, uint32_t length) {
  buffer.resize(length);
  return s->ReadData(buffer.data(), length) == 0;
}

// Before lines 0, 32, 64 ...: the writer advances the progress by 32, the
// reader sets it to the stream position; true when the user cancelled.
bool ProgressCancelled(QonZProgress* progress, int32_t line, bool relative, int64_t position) {
  // Cancelling is noticed only at these lines, so up to 31 more lines may pass after the request.
  if (!progress || line % kProgressLines != 0) return false;
  if (relative)
    progress->SetPos(kProgressLines, true);
  else
    progress->SetPos(static_cast<int32_t>(std::clamp<int64_t>(position, 0, INT32_MAX)), false);
  return progress->IsCancelled();
}

// The encode hook hands over a new[] buffer (QonXTccbHost::EncodeJpegBlock).
struct DeleteArray {
  void operator()(uint8_t* p) const { delete[] p; }
};

}  // namespace

// Reads the header and returns to where the stream stood, also when the read failed, so that
// ReadTccb can follow at the same position. The outputs are set only on success, either may be
// null, and the encoding is passed on without a range check.
int16_t PeekTccbStream(QonZFileFormat* stream, int32_t* encoding, QonZRect* rect) {
  if (!stream) return QON_TCCB_FAILED;
  int64_t p0 = 0;
  int16_t st = stream->Tell(&p0);
  if (st != 0) return st;
  uint8_t bytes[kTccbStreamHeaderSize];
  st = stream->ReadData(bytes, kTccbStreamHeaderSize);
  const int16_t back = stream->Seek(p0);
  if (st != 0) return st;
  if (back != 0) return back;
  const Header h = GetHeader(stream, bytes);
  QonZRect r;
  if (h.version != kVersion || !HeaderRect(h, &r)) return QON_TCCB_FAILED;
  if (encoding) *encoding = h.encoding;
  if (rect) *rect = r;
  return 0;
}

// Writes the stream at the current position and leaves the stream at its end. A failure returns at
// once and what was written so far stays in the stream, so the caller has to drop it, as
// SaveTccbFile does by abandoning the file.
int16_t QonZTccbSection::WriteTccb(QonZTccb* t, QonZFileFormat* stream, int32_t encoding, QonZProgress* progress,
                                   int32_t parameter, QonZPairArray* saveTable) {
  if (!t || !stream) return QON_TCCB_FAILED;
  QonZRecursiveLockGuard guard(&lock_);
  if (encoding < kTccbStreamRaw || encoding > kTccbStreamBlocks) encoding = kTccbStreamBlocks;
  const int32_t bpp = t->GetBytesPerPixel();
  // Line records and alpha records treat every pixel as 4 bytes.
  if ((encoding == kTccbStreamLines || encoding == kTccbStreamJpeg) && bpp != 4) return QON_TCCB_PIXEL_SIZE;

  const int64_t p0 = Position(stream);
  if (p0 < 0) return QON_TCCB_FAILED;
  QonZRect rect;
  t->GetRect(&rect);
  Header h;
  h.bytesPerPixel = bpp;
  h.blockWidth = t->GetBlockWidth();
  h.blockHeight = t->GetBlockHeight();
  h.left = rect.left;
  h.top = rect.top;
  h.width = rect.right - rect.left;
  h.height = rect.bottom - rect.top;
  h.encoding = encoding;
  uint8_t head[kTccbStreamHeaderSize];
  PutHeader(head, h);
  int16_t st = stream->WriteData(head, kTccbStreamHeaderSize);
  if (st != 0) return st;

  // The default block: S bytes as S / 4 units.
  const int64_t S = int64_t{bpp} * h.blockWidth * h.blockHeight;
  // The codec works on 32-bit units: a block of 32 by 32 pixels of 4 bytes is 4096 bytes or 1024
  // units.
  const int32_t defaultUnits = static_cast<int32_t>(S / 4);
  std::vector<uint8_t> coded;
  std::vector<uint32_t> units;
  {
    QonZTccbBlockRef ref;
    if (t->LockBlockRead(&ref, QonZTccb::kDefaultBlock, QonZTccb::kDefaultBlock) != 0) return QON_TCCB_BLOCK_LOCK;
    // The pixels are copied out, so the block can be unlocked before the encoding and its error
    // returns.
    units.assign(static_cast<size_t>(defaultUnits), 0);
    std::memcpy(units.data(), ref.data, static_cast<size_t>(defaultUnits) * 4);
    t->UnlockBlock(&ref, false);
    // Coded output may be one byte longer than the units themselves, here 4097 bytes for 1024
    // units. The block and line buffers below follow the same rule, and each result is checked
    // against it.
    coded.resize(static_cast<size_t>(defaultUnits) * 4 + 1);
    const int32_t n = TccbBlockEncode(units.data(), coded.data(), defaultUnits);
    if (n <= 0 || n > S + 1) return QON_TCCB_FAILED;
    if ((st = WriteRecord(stream, coded.data(), n)) != 0) return st;
  }

  const int64_t dataPos = Position(stream);
  if (dataPos < 0 || dataPos - p0 > INT32_MAX) return QON_TCCB_FAILED;
  // Counted from the stream's start and not the file's, as the reader adds it to its own start
  // position.
  h.dataOffset = static_cast<int32_t>(dataPos - p0);

  if (!rect.IsEmpty() && encoding == kTccbStreamBlocks) {
    QonZPairArray own;
    QonZPairArray* table = saveTable ? saveTable : &own;
    const int32_t B = GetBlockSize();
    const int32_t blockUnits = B / 4;
    coded.resize(static_cast<size_t>(blockUnits) * 4 + 1);
    const QonZRect range = t->GetBlockRange(rect);
    for (int32_t row = range.top; row < range.bottom && st == 0; ++row) {
      for (int32_t column = range.left; column < range.right && st == 0; ++column) {
        const int32_t handle = t->GetBlockHandle(column, row);
        uint32_t p = 0;
        // Cells with the same handle share one block, so the handle alone tells that the content
        // has already been written.
        if (table->Find(static_cast<uint32_t>(handle), &p) == 0) {
          // The distance is negative when the record belongs to an earlier image written with the
          // same table. For a stream at 5000 and a record at 1200 it is -3800, stored as
          // 0xFFFFF128. Bit 30 carries the sign because bit 31 marks the reference, hence the
          // range of 2^30 either way. A block farther off is coded again.
          const int64_t d = int64_t{p} - p0;
          if (d >= -(int64_t{1} << 30) && d < (int64_t{1} << 30)) {
            st = WriteWord(stream, (static_cast<uint32_t>(d) & 0x7FFFFFFFu) | kReferenceBit);
            continue;
          }
        }
        QonZTccbBlockRef ref;
        if (t->LockBlockRead(&ref, column, row) != 0) {
          st = QON_TCCB_BLOCK_LOCK;
          break;
        }
        const int32_t n = TccbBlockEncode(static_cast<const uint32_t*>(ref.data), coded.data(), blockUnits);
        // Unlocked before the result is looked at, so that no exit from the loop leaves the block
        // locked.
        t->UnlockBlock(&ref, false);
        if (n <= 0 || n > B + 1) {
          st = QON_TCCB_FAILED;
          break;
        }
        // Taken before the record goes out, since a reference must lead to the record's length
        // word.
        const int64_t at = Position(stream);
        if (at < 0) {
          st = QON_TCCB_FAILED;
          break;
        }
        st = WriteRecord(stream, coded.data(), n);
        // Positions beyond 32 bits cannot be recorded: such a block is coded
        // again wherever it recurs.
        if (st == 0 && at <= UINT32_MAX && table->Add(static_cast<uint32_t>(handle), static_cast<uint32_t>(at)) != 0)
          st = QON_TCCB_NO_MEMORY;
      }
    }
  } else if (!rect.IsEmpty()) {
    if (encoding == kTccbStreamJpeg) {
      uint8_t* data = nullptr;
      int64_t length = 0;
      if (!encodeHook_ || encodeHook_(t, &data, &length, parameter) != 0 || !data || length < 1 ||
          length > UINT32_MAX) {
        // The hook may have handed over a buffer even though its result is refused, so it is
        // deleted here. Deleting null does nothing.
        delete[] data;
        return QON_TCCB_FAILED;
      }
      std::unique_ptr<uint8_t, DeleteArray> owned(data);
      // The colour part is a single record ahead of the lines, and the loop below then adds the
      // alpha for the same rectangle. The length had to fit this 32-bit word, which the test above
      // ensures.
      st = WriteWord(stream, static_cast<uint32_t>(length));
      if (st == 0) st = stream->WriteData(data, length);
      if (st != 0) return st;
    }
    QonZTccbSequential* in = t->OpenSequential(rect, false, 0, 0, kCopyMode, nullptr, nullptr);
    if (!in) return QON_TCCB_LINE_ACCESS;
    const int32_t W = h.width;
    const int64_t lineBytes = int64_t{W} * bpp;
    if (encoding != kTccbStreamRaw) {
      units.resize(static_cast<size_t>(W));
      coded.resize(static_cast<size_t>(W) * 4 + 1);
    }
    for (int32_t y = 0; y < h.height && st == 0; ++y) {
      if (ProgressCancelled(progress, y, true, 0)) {
        // Errors inside the loop end it with a status instead of returning, so that the line
        // reader is still closed below.
        st = QON_TCCB_STREAM_CANCELLED;
        break;
      }
      const uint8_t* line = in->ReadLine();
      if (!line) {
        st = QON_TCCB_LINE_ACCESS;
        break;
      }
      if (encoding == kTccbStreamRaw) {
        st = stream->WriteData(line, lineBytes);
        continue;
      }
      std::memcpy(units.data(), line, static_cast<size_t>(lineBytes));
      const int32_t n = encoding == kTccbStreamLines ? TccbBlockEncode(units.data(), coded.data(), W)
                                                     : TccbBlockEncode2(units.data(), coded.data(), W);
      st = (n <= 0 || n > lineBytes + 1) ? QON_TCCB_FAILED : WriteRecord(stream, coded.data(), n);
    }
    QonZTccb::CloseSequential(in);
  }
  if (st != 0) return st;

  // The header again, now with the data offset.
  const int64_t end = Position(stream);
  if (end < 0) return QON_TCCB_FAILED;
  PutHeader(head, h);
  // The second header overwrites the first in place with the same size. Afterwards the stream goes
  // back to its end, so that whatever the caller writes next does not land on the data.
  if ((st = stream->Seek(p0)) != 0) return st;
  if ((st = stream->WriteData(head, kTccbStreamHeaderSize)) != 0) return st;
  return stream->Seek(end);
}

// Checks the header and the default block before it creates an image. From then on a failure only
// clears ok, and the single exit at the end deletes the half-read image, so an early return added
// in between would leave that image in the section.
QonZTccb* QonZTccbSection::ReadTccb(QonZFileFormat* stream, uint8_t optimizeMode, int32_t position, uint32_t id,
                                    const char* name, QonZProgress* progress, QonZPairArray* saveTable) {
  if (!stream) return nullptr;
  QonZRecursiveLockGuard guard(&lock_);
  const int64_t p0 = Position(stream);
  if (p0 < 0) return nullptr;
  uint8_t head[kTccbStreamHeaderSize];
  if (stream->ReadData(head, kTccbStreamHeaderSize) != 0) return nullptr;
  const Header h = GetHeader(stream, head);
  QonZRect rect;
  if (h.version != kVersion || !HeaderRect(h, &rect)) return nullptr;
  if (h.bytesPerPixel < 1 || h.bytesPerPixel > kMaxPixelBytes || h.blockWidth < 1 || h.blockWidth > kMaxBlockSide ||
      h.blockHeight < 1 || h.blockHeight > kMaxBlockSide)
    return nullptr;
  const int64_t S = int64_t{h.bytesPerPixel} * h.blockWidth * h.blockHeight;
  if (S > kMaxBlockBytes) return nullptr;

  // The default block.
  if (h.defaultOffset < 0 || stream->Seek(p0 + h.defaultOffset) != 0) return nullptr;
  // Nothing is allocated for more than the stream can hold: a coded plane
  // needs at least 2 bytes for every 264 units.
  std::vector<uint8_t> fill;
  std::vector<uint8_t> buffer;
  if (h.defaultCoding == 0) {
    // Compared before the buffer is sized, so a header with large block sizes at the end of a
    // short stream allocates nothing.
    if (S > Remaining(stream)) return nullptr;
    fill.resize(static_cast<size_t>(S));
    if (stream->ReadData(fill.data(), S) != 0) return nullptr;
  } else if (h.defaultCoding == 1) {
    uint32_t L = 0;
    const int32_t units = static_cast<int32_t>(S / 4);
    // Weighs the claimed units against the coded bytes. For 1024 units a length of 30 allows 33 *
    // 31 = 1023 and is refused, while 31 allows 1056 and passes.
    if (units < 1 || !ReadLength(stream, S + 1, &L) || units > kUnitsPerCodedByte * (int64_t{L} + 1) ||
        !ReadBytes(stream, buffer, L))
      return nullptr;
    fill.assign(static_cast<size_t>(S), 0);
    std::vector<uint32_t> decoded(static_cast<size_t>(units));
    // The decoder must use up exactly the recorded bytes. More or fewer means the record is
    // damaged, and the later records are held to the same test.
    if (TccbBlockDecode(decoded.data(), buffer.data(), L, units) != static_cast<int32_t>(L)) return nullptr;
    std::memcpy(fill.data(), decoded.data(), static_cast<size_t>(units) * 4);
  } else {
    return nullptr;
  }
  // Line and alpha records hold 4-byte pixels; unknown encodings fail.
  if (h.encoding < kTccbStreamRaw || h.encoding > kTccbStreamBlocks) return nullptr;
  if ((h.encoding == kTccbStreamLines || h.encoding == kTccbStreamJpeg) && h.bytesPerPixel != 4) return nullptr;

  QonZTccb* t = CreateTccb(h.bytesPerPixel, fill.data(), static_cast<int32_t>(S), position, id, name);
  if (!t) return nullptr;
  // An empty image consists of its default block alone, so the data offset is not even looked at.
  if (rect.IsEmpty()) return t;
  bool ok = h.dataOffset >= 0 && stream->Seek(p0 + h.dataOffset) == 0;
  int16_t st = ok ? 0 : QON_TCCB_FAILED;

  if (ok && h.encoding == kTccbStreamBlocks) {
    // Blocks are decoded into this section's blocks: only a stream of the
    // same block shape means anything here.
    const int32_t B = GetBlockSize();
    const int32_t blockUnits = B / 4;
    // A mismatch clears ok, which keeps the loops below from running.
    if (h.blockWidth != t->GetBlockWidth() || h.blockHeight != t->GetBlockHeight() || blockUnits < 1) ok = false;
    QonZPairArray own;
    QonZPairArray* table = saveTable ? saveTable : &own;
    const QonZRect range = t->GetBlockRange(rect);
    for (int32_t row = range.top; ok && row < range.bottom; ++row) {
      for (int32_t column = range.left; ok && column < range.right; ++column) {
        const int64_t wordPos = Position(stream);
        uint32_t w = 0;
        if (wordPos < 0 || !ReadWord(stream, &w)) {
          ok = false;
          break;
        }
        int64_t recordPos = wordPos;
        int64_t resume = -1;
        if (w & kReferenceBit) {
          // Bit 31 replaced by bit 30: a 31-bit signed offset from the stream start.
          const int32_t d = static_cast<int32_t>((w & 0x7FFFFFFFu) | ((w & 0x40000000u) << 1));
          recordPos = p0 + d;
          // A reference may lead only to a record before its own word. One that points at itself
          // or ahead is refused.
          if (recordPos < 0 || recordPos >= wordPos) {
            ok = false;
            break;
          }
          uint32_t handle = 0;
          // The table is searched by position here, the reverse of the writer's search by handle.
          // A hit shares the block that was already decoded, with nothing read again.
          if (recordPos <= UINT32_MAX && table->FindByValue(static_cast<uint32_t>(recordPos), &handle) == 0) {
            // The new cell needs its own count on the shared block, so the count is raised before
            // the handle goes into the table.
            const int32_t shared = memory_->AddRef(static_cast<int32_t>(handle));
            if (shared < 0) {
              ok = false;
              break;
            }
            t->table_.SetAt(column, row, shared);
            continue;
          }
          // The record was not met through this table, for instance because it belongs to an
          // earlier stream. It is decoded where it stands, and resume brings the stream back to
          // the word after the reference. The target must be a record itself, as a reference to a
          // reference is refused.
          resume = Position(stream);
          if (resume < 0 || stream->Seek(recordPos) != 0 || !ReadWord(stream, &w) || (w & kReferenceBit)) {
            ok = false;
            break;
          }
        }
        const uint32_t L = w;
        if (L < 1 || int64_t{L} > int64_t{B} + 1 || int64_t{L} > Remaining(stream) || !ReadBytes(stream, buffer, L)) {
          ok = false;
          break;
        }
        QonZTccbBlockRef ref;
        if (t->LockBlockWriteHeld(&ref, column, row, false) != 0) {
          st = QON_TCCB_BLOCK_LOCK;
          ok = false;
          break;
        }
        const bool decoded =
            TccbBlockDecode(static_cast<uint32_t*>(ref.data), buffer.data(), L, blockUnits) == static_cast<int32_t>(L);
        // Unlocked on both outcomes, and marked as modified only when the decoding succeeded.
        t->UnlockBlock(&ref, decoded);
        if (!decoded) {
          ok = false;
          break;
        }
        // Read after the write lock, because locking for writing can give the cell a block of its
        // own. The entry uses the position of the record, not of the reference, so later
        // references to it hit the table.
        const int32_t handle = t->table_.GetAt(column, row);
        if (recordPos <= UINT32_MAX && handle >= 0 &&
            table->Add(static_cast<uint32_t>(handle), static_cast<uint32_t>(recordPos)) != 0) {
          ok = false;
          break;
        }
        // Only a followed reference sets resume. After a plain record the stream already stands at
        // the next word.
        if (resume >= 0 && stream->Seek(resume) != 0) ok = false;
      }
      if (ok && progress) {
        progress->SetPos(static_cast<int32_t>(std::clamp<int64_t>(Position(stream), 0, INT32_MAX)), false);
        if (progress->IsCancelled()) {
          st = QON_TCCB_STREAM_CANCELLED;
          ok = false;
        }
      }
    }
    // Blocks were filled without touching the image's rectangle, so it is extended here. In the
    // line encodings WriteLine extends it as it goes.
    if (ok) t->ExtendRect(rect);
  } else if (ok) {
    int32_t mode = kCopyMode;
    if (h.encoding == kTccbStreamJpeg) {
      uint32_t L = 0;
      // The hook puts the colours into the image before a line writer exists. The lines that
      // follow carry alpha, and the mode set below lets them change only that.
      ok = ReadLength(stream, UINT32_MAX, &L) && ReadBytes(stream, buffer, L) && decodeHook_ &&
           decodeHook_(t, buffer.data(), L, h.left, h.top, 1) == 0;
      mode = kAlphaMode;
    }
    // Sizes the stream cannot hold are refused before the band is made.
    const int64_t rowBytes = int64_t{h.width} * h.bytesPerPixel;
    const int64_t left = Remaining(stream);
    if (rowBytes * t->GetBlockHeight() > kMaxBandBytes) ok = false;
    // The height is compared by division, which avoids a large product: with 400 bytes a line and
    // 4000 bytes left, more than 10 lines are refused. The maximum with 1 guards the division
    // itself.
    if (h.encoding == kTccbStreamRaw && (rowBytes > left || h.height > left / std::max<int64_t>(rowBytes, 1))) ok = false;
    if (h.encoding == kTccbStreamLines && h.width > kUnitsPerCodedByte * (left + 1)) ok = false;
    QonZTccbSequential* out = ok ? t->OpenSequential(rect, true, optimizeMode, 0, mode, nullptr, nullptr) : nullptr;
    ok = ok && out;
    const int32_t W = h.width;
    const int64_t lineBytes = int64_t{W} * h.bytesPerPixel;
    // Sized only while ok holds, so a width refused above allocates nothing here.
    std::vector<uint8_t> line(ok ? static_cast<size_t>(lineBytes) : 0);
    std::vector<uint32_t> units(ok && h.encoding != kTccbStreamRaw ? static_cast<size_t>(W) : 0);
    for (int32_t y = 0; ok && y < h.height; ++y) {
      if (ProgressCancelled(progress, y, false, Position(stream))) {
        st = QON_TCCB_STREAM_CANCELLED;
        ok = false;
        break;
      }
      if (h.encoding == kTccbStreamRaw) {
        ok = lineBytes <= Remaining(stream) && stream->ReadData(line.data(), lineBytes) == 0;
      } else {
        uint32_t L = 0;
        if (!ReadWord(stream, &L)) {
          ok = false;
          break;
        }
        if (h.encoding == kTccbStreamJpeg && L == 0) break;  // the alpha part ends early
        // The length is checked before the buffer grows to it. One byte above the line size is
        // still valid, as the codec may produce that.
        ok = L >= 1 && int64_t{L} <= lineBytes + 1 && int64_t{L} <= Remaining(stream) && ReadBytes(stream, buffer, L);
        if (ok && h.encoding == kTccbStreamLines)
          ok = TccbBlockDecode(units.data(), buffer.data(), L, W) == static_cast<int32_t>(L);
        else if (ok)
          ok = TccbBlockDecode2(units.data(), buffer.data(), L, W) == static_cast<int32_t>(L);
        if (ok) std::memcpy(line.data(), units.data(), static_cast<size_t>(lineBytes));
      }
      if (ok && out->WriteLine(line.data()) != 0) ok = false;
    }
    // Closing comes after failures too, and its status counts: the last band is still pending when
    // the loop ends, so a block failure may show up only here.
    if (out && QonZTccb::CloseSequential(out) != 0) ok = false;
  }
  (void)st;
  if (!ok) {
    DeleteTccb(t);
    return nullptr;
  }
  return t;
}

// The image serves only to find its section, and the result is a new image there. Its own lock is
// taken before the section's, as the lock order asks. Null without a section.
QonZTccb* QonZTccb::ReadFrom(QonZFileFormat* stream, uint8_t optimizeMode, int32_t position, uint32_t id,
                             const char* name, QonZProgress* progress, QonZPairArray* saveTable) {
  QonZRecursiveLockGuard guard(&lock_);
  return section_ ? section_->ReadTccb(stream, optimizeMode, position, id, name, progress, saveTable) : nullptr;
}

// Lays out the same stream as WriteTccb from ready-made bytes, with the rectangle at (0, 0) and a
// default block of zeros. With a width or height of 0 the stream ends after the default block, and
// data may be null. The encoding goes into the header as given.
int16_t QonZTccbSection::WriteBufferAsTccb(QonZFileFormat* stream, int32_t encoding, const void* data,
                                           int64_t length, int32_t width, int32_t height) {
  if (!stream || width < 0 || height < 0) return QON_TCCB_FAILED;
  const bool withData = width != 0 && height != 0;
  if (withData && (!data || length < 1 || length > UINT32_MAX)) return QON_TCCB_FAILED;
  const int64_t p0 = Position(stream);
  if (p0 < 0) return QON_TCCB_FAILED;
  Header h;
  h.bytesPerPixel = 4;
  h.blockWidth = 32;
  h.blockHeight = 32;
  h.width = width;
  h.height = height;
  h.encoding = encoding;
  uint8_t head[kTccbStreamHeaderSize];
  PutHeader(head, h);
  int16_t st = stream->WriteData(head, kTccbStreamHeaderSize);
  if (st != 0) return st;
  std::vector<uint32_t> zeros;
  std::vector<uint8_t> coded;
  try {
    // 32 by 32 pixels of 4 bytes are 1024 units, and their coded form takes at most 4 * 1024 + 1 =
    // 4097 bytes.
    zeros.assign(1024, 0);
    coded.resize(4097);
  } catch (const std::bad_alloc&) {
    return QON_TCCB_STREAM_NO_MEMORY;
  }
  const int32_t n = TccbBlockEncode(zeros.data(), coded.data(), 1024);
  if (n <= 0 || n > 4097) return QON_TCCB_FAILED;
  if ((st = WriteRecord(stream, coded.data(), n)) != 0) return st;
  const int64_t dataPos = Position(stream);
  if (dataPos < 0) return QON_TCCB_FAILED;
  h.dataOffset = static_cast<int32_t>(dataPos - p0);
  if (withData) {
    if ((st = WriteWord(stream, static_cast<uint32_t>(length))) != 0) return st;
    if ((st = stream->WriteData(data, length)) != 0) return st;
    // This zero stands where the first alpha record would be. ReadTccb takes it as the end of the
    // alpha lines and keeps the alpha that the decoded image has.
    if ((st = WriteWord(stream, 0)) != 0) return st;
  }
  const int64_t end = Position(stream);
  if (end < 0) return QON_TCCB_FAILED;
  PutHeader(head, h);
  if ((st = stream->Seek(p0)) != 0) return st;
  if ((st = stream->WriteData(head, kTccbStreamHeaderSize)) != 0) return st;
  return stream->Seek(end);
}

// Writes two chunks, each holding a complete stream. Each step runs only while the status is 0, so
// the first failure falls through to the cleanup at the end. The preview is a temporary image of
// this section, made and deleted within the call.
int16_t QonZTccbSection::SaveTccbFile(QonZTccb* t, const char* path, int32_t encoding, QonZProgress* progress,
                                      int32_t parameter) {
  if (!t || !path) return QON_TCCB_FAILED;
  QonZRecursiveLockGuard guard(&lock_);
  QonZFileFormat file;
  // A new version is written beside the old file and replaces it only when
  // complete; a file made new is removed on failure.
  bool replacing = true;
  int16_t st = file.CreateFile(path);
  if (st != 0) {
    replacing = false;
    if ((st = file.CreateNewFile(path)) != 0) return st;
  }

  // The preview fits the square without enlarging, at the image's aspect,
  // rounded to whole pixels (at least 1) and placed at (0, 0).
  QonZRect rect;
  t->GetRect(&rect);
  QonZTccb* preview = t->CloneEmpty(-1, 0, nullptr);
  if (!preview) st = QON_TCCB_FAILED;
  if (st == 0 && !rect.IsEmpty()) {
    const double w = rect.Width(), hgt = rect.Height();
    const double scale = std::min({1.0, kTccbFilePreviewSize / w, kTccbFilePreviewSize / hgt});
    const int32_t pw = std::clamp(static_cast<int32_t>(w * scale + 0.5), 1, kTccbFilePreviewSize);
    const int32_t ph = std::clamp(static_cast<int32_t>(hgt * scale + 0.5), 1, kTccbFilePreviewSize);
    QonZScaleOffset placement;
    // The offsets bring the scaled corner to the origin: with left = 100 and a scale of 0.5 the
    // offset is -50, so x = 100 lands at 50 - 50 = 0.
    st = placement.SetXY(scale, -rect.left * scale, -rect.top * scale);
    if (st == 0) st = TccbTransferRectZoomed(t, preview, QonZRect(0, 0, pw, ph), &placement, 0, false, nullptr);
  }
  if (st == 0) st = file.BeginChunk(kTccbFileChunkPreview, 0);
  // The preview uses the JPEG encoding whatever the caller chose for the image, so once it holds
  // pixels the save needs the encode hook.
  if (st == 0) st = WriteTccb(preview, &file, kTccbStreamJpeg, nullptr, 0, nullptr);
  if (st == 0) st = file.EndChunk();
  // Stands outside the chain of status tests, so that the preview also leaves the section after a
  // failure.
  if (preview) DeleteTccb(preview);

  if (st == 0) st = file.BeginChunk(kTccbFileChunkImage, 0);
  if (st == 0) st = WriteTccb(t, &file, encoding, progress, parameter, nullptr);
  if (st == 0) st = file.EndChunk();
  // Closing can still fail, so its status is the result of the whole save.
  if (st == 0) return file.Close();
  file.Abandon();
  if (!replacing) file.DeleteFile(path);
  return st;
}

namespace {

// Opens a ".qif" file and stands at the data of its first image chunk.
int16_t OpenImageChunk(QonZFileFormat* file, const char* path) {
  int16_t st = file->OpenRead(path);
  if (st != 0) return st;
  // Passes over other chunks, such as the preview. The loop ends at the image chunk or when no
  // further chunk can be read, which also covers a file without an image.
  for (;;) {
    int32_t type = 0;
    if (file->ReadNextChunk(&type, nullptr, nullptr) != 0) return QON_TCCB_FILE_NO_IMAGE;
    if (type == kTccbFileChunkImage) return 0;
  }
}

}  // namespace

QonZTccb* QonZTccbSection::LoadTccbFile(const char* path, uint8_t optimizeMode, int32_t position, uint32_t id,
                                        const char* name, QonZProgress* progress) {
  if (!path) return nullptr;
  QonZRecursiveLockGuard guard(&lock_);
  QonZFileFormat file;
  if (OpenImageChunk(&file, path) != 0) return nullptr;
  // No table is passed, so ReadTccb uses one of its own that lasts for this image only.
  return ReadTccb(&file, optimizeMode, position, id, name, progress, nullptr);
}

// Reads just the image stream's header, without a section or an image. The rectangle is written
// only on success. A file with no readable image header and one with an unusable version or
// rectangle give different codes.
int16_t ReadTccbFileInfo(QonZRect* rect, const char* path) {
  if (!rect || !path) return QON_TCCB_FAILED;
  QonZFileFormat file;
  int16_t st = OpenImageChunk(&file, path);
  if (st != 0) return st;
  uint8_t head[kTccbStreamHeaderSize];
  if (file.ReadData(head, kTccbStreamHeaderSize) != 0) return QON_TCCB_FILE_NO_IMAGE;
  const Header h = GetHeader(&file, head);
  if (h.version != kVersion || !HeaderRect(h, rect)) return QON_TCCB_FILE_VERSION;
  return 0;
}
