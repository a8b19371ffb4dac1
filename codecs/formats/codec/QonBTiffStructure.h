// A small reader of a TIFF file's header and directories over a codec
// stream: the first directory, the Exif directory it points to and the
// directory after the first. The raw readers use it to find maker notes.
// Entries keep their value or offset field as 32 bits in the file's order;
// nothing past the entry tables is read.
#pragma once

#include <cstdint>

class QonBGFioBase;

constexpr uint16_t QON_TIFF_ORDER_II = 0x4949;  // little-endian
constexpr uint16_t QON_TIFF_ORDER_MM = 0x4D4D;  // big-endian
constexpr uint16_t QON_TIFF_TAG_EXIF_IFD = 34665;

struct QonBTiffEntry {
  uint16_t order = QON_TIFF_ORDER_II;
  uint16_t tag = 0;
  uint16_t type = 0;
  uint32_t count = 0;
  uint32_t value = 0;  // value or offset
};

class QonBTiffDirectory {
public:
  QonBTiffDirectory() = default;
  ~QonBTiffDirectory();
  QonBTiffDirectory(const QonBTiffDirectory&) = delete;
  QonBTiffDirectory& operator=(const QonBTiffDirectory&) = delete;

  // Parses one directory from memory: the entry count, count entries of 12
  // bytes and the next offset. False when the bytes end early (then empty).
  bool Parse(const uint8_t* bytes, int32_t size, uint16_t order);
  void Clear();

  uint16_t GetByteOrder() const { return order_; }
  int32_t GetEntryCount() const { return count_; }
  // Null outside 0 .. count - 1.
  const QonBTiffEntry* GetEntry(int32_t index) const;
  // The first entry with the tag, or null.
  const QonBTiffEntry* FindEntry(uint16_t tag) const;
  uint32_t GetNextOffset() const { return next_; }

private:
  uint16_t order_ = QON_TIFF_ORDER_II;
  int32_t count_ = 0;
  QonBTiffEntry* entries_ = nullptr;
  uint32_t next_ = 0;
};

class QonBTiffStructure {
public:
  QonBTiffStructure() = default;
  QonBTiffStructure(const QonBTiffStructure&) = delete;
  QonBTiffStructure& operator=(const QonBTiffStructure&) = delete;

  // Reads the header and the three directories. False for a short read, a
  // failed seek, a byte-order mark other than "II" or "MM", or a directory
  // table that does not fit in the stream.
  bool Read(QonBGFioBase* stream);
  // Reads the directory at offset into out.
  static bool ReadDirectory(QonBGFioBase* stream, uint32_t offset, uint16_t order, QonBTiffDirectory* out);

  uint16_t GetByteOrder() const { return order_; }
  uint16_t GetByteOrderMark() const { return mark_; }
  uint16_t GetVersion() const { return version_; }
  uint32_t GetFirstOffset() const { return firstOffset_; }
  // Entry of the first directory; null outside 0 .. count - 1.
  const QonBTiffEntry* GetEntry(int32_t index) const { return first_.GetEntry(index); }
  const QonBTiffDirectory& GetFirstDirectory() const { return first_; }
  const QonBTiffDirectory& GetExifDirectory() const { return exif_; }
  const QonBTiffDirectory& GetNextDirectory() const { return next_; }

private:
  uint16_t order_ = QON_TIFF_ORDER_II;
  uint16_t mark_ = 0;
  uint16_t version_ = 42;
  uint32_t firstOffset_ = 8;
  QonBTiffDirectory first_;
  QonBTiffDirectory exif_;
  QonBTiffDirectory next_;
};
