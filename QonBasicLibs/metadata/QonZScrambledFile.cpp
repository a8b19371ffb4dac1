// Keyed scrambling of image files.
#include "QonBasicLibs/metadata/QonZScrambledFile.h"

#include <strings.h>

#include <cstring>
#include <memory>
#include <new>

#include "QonBasicLibs/core/QonZCrc32.h"
#include "QonBasicLibs/core/QonZStorage.h"
#include "QonBasicLibs/core/QonZStorageFile.h"
#include "QonBasicLibs/core/QonZStorageMemBrowse.h"
#include "QonBasicLibs/metadata/QonZTiffExif.h"

namespace {

constexpr int16_t kFail = -1;
constexpr int32_t kModeOffset = 68, kHeaderSizeOffset = 72, kKeyCheckOffset = 76, kExtraSizeOffset = 80,
                  kExifSizeOffset = 84;

const char* const kOwnExtensions[] = {"baf", "qlf", "qtf", "qbf", "qif", "bci", "blf", "bhf", "qhf", "qmf"};

uint32_t GetLE32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void PutLE32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}

// The keyed selector of an index. The high word follows the stored format's
// formula as written: (i OR (i >> 31, arithmetic)) XOR high, which for
// i >= 0 is i XOR high (no sign extension into the word) and for i < 0 is
// the complement of high.
uint64_t Selector(int32_t i, uint32_t low, uint32_t high) {
  const uint32_t lo = uint32_t(i) ^ low;
  const uint32_t hi = (uint32_t(i) | uint32_t(i >> 31)) ^ high;
  return uint64_t{hi} << 32 | lo;
}

// Reads exactly n bytes (a failed or short read gives a status).
int16_t ReadExact(QonZStorage* s, void* dst, int32_t n) { return n > 0 ? QonZStorageReadExact(s, dst, n) : 0; }
int16_t WriteExact(QonZStorage* s, const void* src, int32_t n) {
  return n > 0 ? QonZStorageWriteExact(s, src, n) : 0;
}

// Scrambles a copy of the bytes and writes it.
int16_t WriteScrambled(const QonZScrambleKey& key, QonZStorage* s, const uint8_t* bytes, int32_t n) {
  if (n <= 0) return 0;
  std::unique_ptr<uint8_t[]> copy(new (std::nothrow) uint8_t[size_t(n)]);
  if (!copy) return kFail;
  std::memcpy(copy.get(), bytes, size_t(n));
  ScrambleBuffer(key, copy.get(), n, 1);
  return WriteExact(s, copy.get(), n);
}

// Moves count bytes from source to destination through the work buffer,
// shuffling each chunk in the direction.
int16_t CopyChunks(const QonZScrambleKey& key, QonZStorage* source, QonZStorage* destination, int64_t count,
                   int32_t direction, uint8_t* work) {
  while (count > 0) {
    const int32_t n = int32_t(count < kScrambleChunkSize ? count : kScrambleChunkSize);
    int16_t st = ReadExact(source, work, n);
    if (st != 0) return st;
    ScrambleBuffer(key, work, n, direction);
    st = WriteExact(destination, work, n);
    if (st != 0) return st;
    count -= n;
  }
  return 0;
}

}  // namespace

int16_t SetHashedName(QonZScrambleKey* key, const char* text) {
  if (!key) return 0;
  uint64_t h = 0;
  for (const char* p = text; p && *p; ++p) {
    h ^= uint8_t(*p);
    h = h << 6 | h >> 58;
  }
  key->low = uint32_t(h);
  key->high = uint32_t(h >> 32);
  key->text = text ? text : "";
  return 0;
}

void ScrambleBlock(uint8_t* b, int32_t n, uint32_t low, uint32_t high, int32_t direction) {
  if (!b || n < 2) return;
  const uint64_t range = uint64_t(n - 1);
  auto step = [&](int32_t i) {
    const uint64_t x = Selector(i, low, high);
    uint64_t j = x % range;
    if (j >= uint64_t(i)) ++j;
    const uint8_t bi = b[i], bj = b[j];
    switch (x % 3) {
      case 0: b[i] = bj, b[j] = bi; break;
      case 1: b[i] = uint8_t(~bj), b[j] = uint8_t(~bi); break;
      default: b[i] = uint8_t(bi ^ bj); break;
    }
  };
  if (direction == 1) {
    for (int32_t i = 0; i < n; ++i) step(i);
  } else {
    for (int32_t i = n - 1; i >= 0; --i) step(i);
  }
}

int16_t ScrambleBuffer(const QonZScrambleKey& key, uint8_t* bytes, int32_t size, int32_t direction) {
  if (!bytes || size < 2) return 0;
  int32_t minimum, maximum;
  if (size < 256) {
    minimum = 128;
    maximum = size > 128 ? size : 128;
  } else if (size < 65536) {
    minimum = size / 2;
    maximum = size;
  } else {
    minimum = 32768;
    maximum = 65536;
  }
  const uint64_t keyWords = uint64_t{key.high} << 32 | key.low;
  int32_t done = 0;
  for (int32_t b = 0; done < size; ++b) {
    int64_t length = minimum;
    if (minimum < maximum)
      length = minimum + int64_t(Selector(b + size, key.low, key.high) % uint64_t(maximum - minimum + 1));
    if (length > size - done) length = size - done;
    const uint64_t blockKey = keyWords + uint64_t(b);
    ScrambleBlock(bytes + done, int32_t(length), uint32_t(blockKey), uint32_t(blockKey >> 32), direction);
    done += int32_t(length);
  }
  return 0;
}

int16_t ReadScrambledHeader(const QonZScrambleKey& key, QonZStorage* storage, QonZBuffer<uint8_t>* extra,
                            uint8_t* headerCopy, QonZTiffExif* exif) {
  if (!storage) return kFail;
  uint8_t header[kScrambledHeaderSize];
  if (ReadExact(storage, header, kScrambledHeaderSize) != 0) return kFail;
  // The stored format's only key check: 16 bits of the key text's CRC-32.
  if (GetLE32(header + kModeOffset) != 1) return kFail;
  if ((GetLE32(header + kKeyCheckOffset) & 0xFFFF) != (Crc32OfString(key.text.GetString()) & 0xFFFF)) return kFail;
  // Both blocks must lie inside the storage before anything is allocated.
  const uint32_t extraSize = GetLE32(header + kExtraSizeOffset);
  const uint32_t exifSize = GetLE32(header + kExifSizeOffset);
  const int64_t remaining = int64_t{storage->GetSize()} - QonZStorageTell(storage);
  if (remaining < 0 || uint64_t{extraSize} + exifSize > uint64_t(remaining)) return kFail;
  if (headerCopy) std::memcpy(headerCopy, header, kScrambledHeaderSize);

  if (extraSize > 0) {
    if (extra) {
      if (!extra->Alloc(int32_t(extraSize), true)) return kFail;
      const int16_t st = ReadExact(storage, extra->GetData(), int32_t(extraSize));
      if (st != 0) return st;
      ScrambleBuffer(key, extra->GetData(), int32_t(extraSize), 0);
    } else {
      QonZStorageSeek(storage, int32_t(extraSize), QON_SEEK_CURRENT);
    }
  }
  if (exifSize > 0) {
    if (!exif) {
      QonZStorageSeek(storage, int32_t(exifSize), QON_SEEK_CURRENT);
    } else {
      std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[exifSize]);
      if (!block) return kFail;
      const int16_t st = ReadExact(storage, block.get(), int32_t(exifSize));
      if (st != 0) return st;
      ScrambleBuffer(key, block.get(), int32_t(exifSize), 0);
      QonZStorageMemBrowse memory(block.get(), int32_t(exifSize));
      QonZTiffExif fresh;
      if (fresh.ReadFrom(&memory) == 0) exif->Assign(fresh);
    }
  }
  return 0;
}

int16_t ReadScrambledFileInfo(const QonZScrambleKey& key, const char* path, QonZBuffer<uint8_t>* extra,
                              uint8_t* headerCopy, QonZTiffExif* exif) {
  if (!path) return kFail;
  QonZStorageFile file(path);
  const int16_t st = file.Open(QON_FILE_READ);
  if (st != 0) return st;
  return ReadScrambledHeader(key, &file, extra, headerCopy, exif);
}

int16_t ConvertScrambledFile(const QonZScrambleKey& key, QonZStorage* source, QonZStorage* destination,
                             int32_t direction, QonZBuffer<uint8_t>* extra, QonZTiffExif* exif, int32_t readExif) {
  if (!source || !destination) return kFail;
  std::unique_ptr<uint8_t[]> work(new (std::nothrow) uint8_t[kScrambleChunkSize]);
  if (!work) return kFail;
  const int32_t sourceSize = source->GetSize();
  if (sourceSize < 1) return kFail;

  if (direction == 0) {
    uint8_t header[kScrambledHeaderSize];
    int16_t st = ReadScrambledHeader(key, source, extra, header, exif);
    if (st != 0) return st;
    QonZStorageSeek(destination, 0, QON_SEEK_BEGIN);
    // The header check has made sure the data start lies inside the source.
    const int64_t dataSize = int64_t{source->GetSize()} - QonZStorageTell(source);
    return CopyChunks(key, source, destination, dataSize, 0, work.get());
  }

  uint8_t header[kScrambledHeaderSize] = {};
  std::memcpy(header, "QON Scramble file format.\x1a", 26);
  PutLE32(header + kModeOffset, 1);
  PutLE32(header + kHeaderSizeOffset, kScrambledHeaderSize);
  PutLE32(header + kKeyCheckOffset, Crc32OfString(key.text.GetString()));
  const int32_t extraSize = extra && extra->GetData() ? extra->GetCount() : 0;
  PutLE32(header + kExtraSizeOffset, uint32_t(extraSize));

  QonZBuffer<uint8_t> exifBytes;
  bool haveExif = false;
  QonZTiffExif copy;
  if (exif) {
    haveExif = copy.Assign(*exif) == 0;
  } else if (readExif == 1) {
    QonZStorageSeek(source, 0, QON_SEEK_BEGIN);
    haveExif = copy.ReadFrom(source) == 0;
  }
  if (haveExif) {
    const int16_t st = copy.WriteToMemory(&exifBytes);
    if (st != 0) return st;
    haveExif = exifBytes.GetData() && exifBytes.GetCount() > 0;
    ScrambleBuffer(key, exifBytes.GetData(), exifBytes.GetCount(), 1);
    PutLE32(header + kExifSizeOffset, uint32_t(haveExif ? exifBytes.GetCount() : 0));
  }

  QonZStorageSeek(source, 0, QON_SEEK_BEGIN);
  QonZStorageSeek(destination, 0, QON_SEEK_BEGIN);
  int16_t st = WriteExact(destination, header, kScrambledHeaderSize);
  if (st == 0 && extraSize > 0) st = WriteScrambled(key, destination, extra->GetData(), extraSize);
  if (st == 0 && haveExif) st = WriteExact(destination, exifBytes.GetData(), exifBytes.GetCount());
  if (st != 0) return st;
  return CopyChunks(key, source, destination, sourceSize, 1, work.get());
}

bool IsOwnImageFileExtension(const char* extension) {
  if (!extension) return false;
  if (*extension == '.') ++extension;
  for (const char* own : kOwnExtensions)
    if (strcasecmp(extension, own) == 0) return true;
  return false;
}

const char* const* GetOwnImageFileExtensions(int32_t* count) {
  if (count) *count = int32_t(sizeof kOwnExtensions / sizeof kOwnExtensions[0]);
  return kOwnExtensions;
}
