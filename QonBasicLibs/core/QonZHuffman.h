// Adaptive-Huffman coded streams: the bytes of one storage coded into a
// one-chunk container stream in another, and back. Develop-parameter texts
// (chunk type 300) and 3D lookup tables (type 302) are kept this way, so
// streams written by earlier runs must keep decoding bit for bit.
//
// Stream: the 76-byte container header, one 20-byte chunk header, then a
// body flag byte: 1 = coded (32-bit rebuild interval, then the coded bits;
// chunk size = coded length + 25), 0 = stored (the plain bytes; chunk size =
// plain length + 21). Numbers are little-endian as written; a reader swaps
// them when the header's byte-order field is not 0.
#pragma once

#include <cstdint>

#include "QonBasicLibs/core/QonZHuffmanTree.h"
#include "QonBasicLibs/core/QonZStorageReadBuffer.h"

class QonZStorage;

class QonZHuffman {
public:
  static constexpr int32_t kCopyBlock = 32768;

  QonZHuffman() = default;
  virtual ~QonZHuffman() = default;
  QonZHuffman(const QonZHuffman&) = delete;
  QonZHuffman& operator=(const QonZHuffman&) = delete;

  // Writes one stream holding the source's bytes (from its position, which
  // should be its beginning). The coded body is used when force is set or
  // when it is shorter than the plain bytes by more than 4. 0, -1, or the
  // storages' failures.
  int16_t Encode(QonZStorage* source, QonZStorage* dest, int32_t force, int32_t rebuildInterval, int32_t type,
                 int32_t subtype);
  // Finds the first chunk of the type (and subtype; -1 takes any) in the
  // stream at the source's position and writes its plain bytes to dest.
  // byteOrder receives 1 for a byte-swapped stream, else 0; foundSubtype
  // the chunk's subtype (both optional). On failure (-1 for every fault of
  // the stream) the source is put back where it was.
  int16_t Decode(QonZStorage* source, QonZStorage* dest, int32_t type, int32_t subtype, uint8_t* byteOrder,
                 int32_t* foundSubtype);
  // The bare coded bits, no container: GetSize() bytes of the source are
  // coded. An interval of 0 is refused (-1); -1 also when the source ends early.
  int16_t CompressStorage(QonZStorage* source, QonZStorage* dest, int32_t rebuildInterval);
  // Decodes up to the end symbol: -1 when the bits end first or are not a
  // valid stream.
  int16_t DecompressStorage(QonZStorage* source, QonZStorage* dest, int32_t rebuildInterval);

private:
  // DecompressStorage reading no byte at or past the storage offset `limit`.
  int16_t Decompress(QonZStorage* source, QonZStorage* dest, int32_t rebuildInterval, int64_t limit);
  int16_t DecodeAt(QonZStorage* source, QonZStorage* dest, int32_t start, int32_t type, int32_t subtype,
                   uint8_t* byteOrder, int32_t* foundSubtype);

  QonZHuffmanTree tree_;
  QonZStorageReadBuffer reader_;
};
