// Coding and framing of adaptive-Huffman streams.
#include "QonBasicLibs/core/QonZHuffman.h"

#include <cstring>
#include <limits>
#include <vector>

#include "QonBasicLibs/core/QonZByteOrder.h"
#include "QonBasicLibs/core/QonZFileFormat.h"
#include "QonBasicLibs/core/QonZStorage.h"
#include "QonBasicLibs/core/QonZStorageMemoryWrite.h"

namespace {

// Turns a storage into a one-chunk container stream and back. Encode first runs CompressStorage
// into memory, compares the lengths, and only then writes the headers, the flag byte and the
// chosen body. Decode walks the chunk headers to a match, then copies the body or hands it to
// Decompress with the chunk's end as limit. Both coding loops reset the shared tree_ and reader_,
// and must add and count symbols in the same order with the same interval, or the two trees part
// ways.
constexpr int16_t kFail = -1;
constexpr int32_t kHead = QonZFileFormat::kHeaderSize;
constexpr int32_t kChunkHead = QonZFileFormat::kChunkHeaderSize;

// The reader's bytes up to a storage offset.
class BoundedSource : public QonZHuffmanByteSource {
public:
  BoundedSource(QonZStorageReadBuffer* reader, int64_t limit) : reader_(reader), limit_(limit) {}
  int32_t NextByte() override {
    uint8_t b;
    // The limit is tested before the read, so coded bits without an end symbol stop at the chunk's
    // end instead of running on into the bytes behind it.
    if (reader_->NextOffset() >= limit_ || reader_->ReadByte(&b) != 0) return -1;
    return b;
  }

private:
  QonZStorageReadBuffer* reader_;
  int64_t limit_;
};

// Hands collected bytes to the destination in blocks.
int16_t Drain(std::vector<uint8_t>* bytes, QonZStorage* dest, size_t atLeast) {
  if (bytes->empty() || bytes->size() < atLeast) return 0;
  const int16_t st = QonZStorageWriteExact(dest, bytes->data(), static_cast<int32_t>(bytes->size()));
  bytes->clear();
  return st;
}

}  // namespace

int16_t QonZHuffman::CompressStorage(QonZStorage* source, QonZStorage* dest, int32_t rebuildInterval) {
  if (rebuildInterval == 0 || !source || !dest) return kFail;
  tree_.Initialize(rebuildInterval);
  reader_.Attach(source);
  std::vector<uint8_t> out;
  QonZHuffmanBitWriter bits(&out);
  const int32_t n = source->GetSize();
  int16_t st = 0;
  for (int32_t i = 0; i < n && st == 0; ++i) {
    uint8_t b;
    if (reader_.ReadByte(&b) != 0) {
      st = kFail;
      break;
    }
    // EncodeSymbol gives a new byte its leaf and UpdateModel climbs from that leaf, so the coding
    // has to come first. Decompress keeps the same order.
    tree_.EncodeSymbol(b, &bits);
    tree_.UpdateModel(b);
    // Bits of an unfinished byte stay in the writer, so draining here splits no code.
    st = Drain(&out, dest, kCopyBlock);
  }
  if (st == 0) {
    // The end symbol is coded even for an empty source: its starting code is the single bit 0,
    // which Flush pads to one zero byte.
    tree_.EncodeSymbol(QonZHuffmanTree::kEndSymbol, &bits);
    bits.Flush();
    st = Drain(&out, dest, 0);
  }
  reader_.DetachAtPosition();
  return st;
}

int16_t QonZHuffman::DecompressStorage(QonZStorage* source, QonZStorage* dest, int32_t rebuildInterval) {
  return Decompress(source, dest, rebuildInterval, std::numeric_limits<int64_t>::max());
}

int16_t QonZHuffman::Decompress(QonZStorage* source, QonZStorage* dest, int32_t rebuildInterval, int64_t limit) {
  if (rebuildInterval == 0 || !source || !dest) return kFail;
  tree_.Initialize(rebuildInterval);
  reader_.Attach(source);
  BoundedSource bytes(&reader_, limit);
  QonZHuffmanBitReader bits(&bytes);
  std::vector<uint8_t> out;
  int16_t st = 0;
  for (;;) {
    const int32_t c = tree_.DecodeSymbol(&bits);
    if (c < 0) {
      st = kFail;
      break;
    }
    if (c == QonZHuffmanTree::kEndSymbol) break;
    out.push_back(static_cast<uint8_t>(c));
    tree_.UpdateModel(c);
    // A destination that cannot take the bytes ends the decoding.
    if ((st = Drain(&out, dest, kCopyBlock)) != 0) break;
  }
  // After a decoding failure the collected rest is dropped, but blocks drained earlier remain in
  // dest.
  if (st == 0) st = Drain(&out, dest, 0);
  reader_.DetachAtPosition();
  return st;
}

int16_t QonZHuffman::Encode(QonZStorage* source, QonZStorage* dest, int32_t force, int32_t rebuildInterval,
                            int32_t type, int32_t subtype) {
  if (!source || !dest) return kFail;
  const int32_t start = source->Tell();
  QonZStorageMemoryWrite coded;
  int16_t st = CompressStorage(source, &coded, rebuildInterval);
  if (st != 0) return st;
  const int32_t plainLength = source->Tell() - start;
  const int32_t codedLength = coded.GetSize();
  // The 4 is the size of the interval field that only a coded body carries. For 100 plain bytes,
  // 95 coded ones are used (99 < 100), while 96 fall back to stored.
  const bool useCoded = force != 0 || int64_t{codedLength} + 4 < plainLength;

  uint8_t head[kHead + kChunkHead + 5];
  QonZFileFormat::MakeHeader(head);
  // 20 bytes of chunk header and 1 flag byte, plus 4 for the interval when coded. The size is
  // checked before the first write, so a refusal leaves dest untouched.
  const int64_t chunkSize = useCoded ? int64_t{codedLength} + 25 : int64_t{plainLength} + 21;
  if (chunkSize > std::numeric_limits<int32_t>::max()) return kFail;
  QonZFileFormat::MakeChunkHeader(head + kHead, static_cast<uint32_t>(chunkSize), type, subtype);
  head[kHead + kChunkHead] = useCoded ? 1 : 0;
  QonZFileFormat::PutUInt32(head + kHead + kChunkHead + 1, static_cast<uint32_t>(rebuildInterval));
  if ((st = QonZStorageWriteExact(dest, head, kHead + kChunkHead + (useCoded ? 5 : 1))) != 0) return st;

  if (useCoded) {
    if ((st = coded.Seek(0, QON_SEEK_BEGIN)) != 0) return st;
    return QonZStorageCopy(&coded, dest, codedLength, kCopyBlock);
  }
  // CompressStorage has consumed the source, so the stored copy has to go back to the start.
  if ((st = source->Seek(start, QON_SEEK_BEGIN)) != 0) return st;
  return plainLength > 0 ? QonZStorageCopy(source, dest, plainLength, kCopyBlock) : 0;
}

int16_t QonZHuffman::Decode(QonZStorage* source, QonZStorage* dest, int32_t type, int32_t subtype,
                            uint8_t* byteOrder, int32_t* foundSubtype) {
  if (!source || !dest) return kFail;
  const int32_t start = source->Tell();
  const int16_t st = DecodeAt(source, dest, start, type, subtype, byteOrder, foundSubtype);
  if (st != 0) source->Seek(start, QON_SEEK_BEGIN);
  return st;
}

int16_t QonZHuffman::DecodeAt(QonZStorage* source, QonZStorage* dest, int32_t start, int32_t type,
                              int32_t subtype, uint8_t* byteOrder, int32_t* foundSubtype) {
  uint8_t head[kHead];
  int16_t st = QonZStorageReadExact(source, head, kHead);
  if (st != 0) return st;
  if (std::memcmp(head, "QON ", 4) != 0) return kFail;
  QonZByteOrder order;
  // Either byte order serves for this read: only zero or non-zero matters, and swapping bytes
  // changes neither.
  order.SetBigEndian(QonZByteOrder().Get32(head + 64) != 0);
  // Set before the remaining checks, so the caller may receive it even when decoding then fails.
  if (byteOrder) *byteOrder = order.IsBigEndian() ? 1 : 0;
  if (order.Get32(head + 68) != 1) return kFail;

  // Chunk headers in turn; each size of at least a header moves on.
  int64_t at = int64_t{start} + order.Get32(head + 72);
  uint32_t size = 0, headerSize = 0, found = 0;
  for (;;) {
    if (at > std::numeric_limits<int32_t>::max()) return kFail;
    if ((st = source->Seek(static_cast<int32_t>(at), QON_SEEK_BEGIN)) != 0) return st;
    uint8_t c[kChunkHead];
    if ((st = QonZStorageReadExact(source, c, kChunkHead)) != 0) return st;
    size = order.Get32(c);
    found = order.Get32(c + 12);
    headerSize = order.Get32(c + 16);
    if (order.Get32(c + 4) == 1 && static_cast<int32_t>(order.Get32(c + 8)) == type &&
        (subtype == -1 || static_cast<int32_t>(found) == subtype))
      break;
    // A size of 0 would keep the loop on the same header forever; with this check each further
    // pass advances at least 20 bytes.
    if (size < static_cast<uint32_t>(kChunkHead)) return kFail;
    at += size;
  }

  // The body starts after the header the chunk names; both sizes come from
  // the stream, so a body that would begin inside the header or end before
  // its flag byte is refused.
  if (headerSize < static_cast<uint32_t>(kChunkHead) || size < headerSize + 1ull) return kFail;
  const int64_t bodyAt = at + headerSize;
  // What follows the flag byte: a coded chunk of size 125 with a 20-byte header leaves 104, the
  // interval's 4 and 100 of code.
  const int64_t payload = int64_t{size} - headerSize - 1;
  if (bodyAt + 1 + payload > std::numeric_limits<int32_t>::max()) return kFail;
  if ((st = source->Seek(static_cast<int32_t>(bodyAt), QON_SEEK_BEGIN)) != 0) return st;
  uint8_t flag;
  if ((st = QonZStorageReadExact(source, &flag, 1)) != 0) return st;
  if (flag == 1) {
    uint8_t iv[4];
    if (payload < 4) return kFail;
    if ((st = QonZStorageReadExact(source, iv, 4)) != 0) return st;
    // The limit equals at + size, the end of the chunk. Decompress refuses a stored interval of 0.
    st = Decompress(source, dest, static_cast<int32_t>(order.Get32(iv)), bodyAt + 1 + payload);
  } else if (flag == 0) {
    // An empty stored body is what an unforced encode of nothing writes.
    st = payload > 0 ? QonZStorageCopy(source, dest, static_cast<int32_t>(payload), kCopyBlock) : 0;
  } else {
    st = kFail;
  }
  if (st == 0 && foundSubtype) *foundSubtype = static_cast<int32_t>(found);
  return st;
}
