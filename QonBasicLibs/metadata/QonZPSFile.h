// Photoshop files and image resources.
//
// QonZPSFile reads a Photoshop file's sections from a storage and lays out
// where every row of every channel of the composite (merged) image lies;
// pixel rows are then read one at a time on demand. QonZPSImageResource is
// an image-resource section, a list of "8BIM" blocks, read from a Photoshop
// file or from a JPEG APP13 payload and written into one; resource 1028
// holds the IPTC-NAA record.
//
// File layout (big-endian): 26-byte header ("8BPS", version 1, 6 reserved
// bytes, channels u16, rows u32, columns u32, depth u16, colour mode u16);
// then three sections each led by a u32 length (colour mode data, image
// resources, layer and mask information); then a u16 compression (0 raw,
// 1 RLE) and the composite data, channel after channel, row after row. RLE
// data start with rows x channels u16 byte counts, channel-major.
//
// Resource block: "8BIM", ID u16, a name length byte and the name padded
// with 0 to an even size p, the data size s u32, s data bytes and a 0 pad
// byte when s is odd.
#pragma once

#include <cstdint>
#include <memory>

#include "QonBasicLibs/core/QonZBuffer.h"
#include "QonBasicLibs/core/QonZStringEx2.h"
#include "QonBasicLibs/metadata/QonZContainer.h"
#include "QonBasicLibs/metadata/QonZIptc.h"

class QonZStorage;

constexpr uint16_t QON_PS_RESOURCE_IPTC = 1028;

class QonZPSImageResourceElem : public QonZContainer {
public:
  QonZPSImageResourceElem() = default;
  QonZPSImageResourceElem(const QonZPSImageResourceElem& other);
  QonZPSImageResourceElem& operator=(const QonZPSImageResourceElem& other);
  ~QonZPSImageResourceElem() override = default;
  int32_t GetSize() const override { return GetEncodedSize(); }

  // 10 + p + s, plus 1 when s is odd.
  int32_t GetEncodedSize() const;
  // Reads one block; returns the bytes it took, made even by adding 1 to an
  // odd count, or 0 when the block is not valid or runs past available.
  int32_t ParseFrom(const uint8_t* bytes, int64_t available);
  // Writes the block: 0, or 0xFFFF when capacity is below the encoded size.
  int16_t WriteTo(uint8_t* buffer, int64_t capacity) const;

  uint16_t GetId() const { return id_; }
  void SetId(uint16_t id) { id_ = id; }
  const QonZStringEx2& GetName() const { return name_; }
  // Names longer than 255 bytes are cut to 255 when written.
  void SetName(const char* name) { name_ = name ? name : ""; }

private:
  int32_t NameFieldSize() const;

  QonZStringEx2 name_;
  uint16_t id_ = 0;
};

class QonZPSImageResource : public QonZContainerHolder {
public:
  QonZPSImageResource() = default;
  ~QonZPSImageResource() override = default;

  QonZPSImageResourceElem* GetElem(int32_t index) const {
    return static_cast<QonZPSImageResourceElem*>(GetAt(index));
  }
  // Reads exactly length bytes from the storage's position and parses them.
  // 0xFFFF for a failed or short read or a length that runs past the
  // storage; length 0 gives an empty section and 0.
  int16_t ReadFrom(QonZStorage* storage, int64_t length);
  // Replaces the blocks by those of bytes. 0 when at least one block was
  // read (a truncated block after it ends the parse) or length is below 1;
  // 0xFFFF when none could be read.
  int16_t Parse(const uint8_t* bytes, int32_t length);
  // A new record parsed from the first resource 1028 (empty when its data do
  // not parse), owned by the caller; null without such resource.
  QonZIptcRecord* GetIptcRecord() const;
  // Removes the first resource 1028; with a record appends a new unnamed one
  // holding the record's encoding. 0, or 0xFFFF when memory runs out.
  int16_t SetIptcRecord(const QonZIptcRecord* record);
  // The APP13 payload: "Photoshop 3.0", a zero byte and every block. 0xFFFF
  // without blocks; out is left empty on failure.
  int16_t WriteTo(QonZBuffer<uint8_t>* out) const;

private:
  int32_t FindId(uint16_t id) const;
};

// The 26 header bytes as read; a new header holds "8BPS", version 1, zeroes.
class QonZPSFileHeader {
public:
  QonZPSFileHeader();
  // 0, a storage status, or 0xFFFF for fewer than 26 bytes, a signature
  // other than "8BPS" or a version other than 1.
  int16_t Read(QonZStorage* storage);
  const uint8_t* GetBytes() const { return bytes_; }
  uint16_t GetVersion() const;
  uint16_t GetChannels() const;
  uint32_t GetRows() const;
  uint32_t GetColumns() const;
  uint16_t GetDepth() const;
  uint16_t GetColorMode() const;

private:
  uint8_t bytes_[26];
};

// Sections that are skipped: they carry nothing this reader keeps.
class QonZPSColorModeData {};
class QonZPSLayerMaskInformation {};

// Where one stored row lies: absolute offset in the storage, bytes stored.
struct QonZPSRowRange {
  uint32_t offset;
  uint32_t length;
};

class QonZPSFile {
public:
  QonZPSFile();
  QonZPSFile(const QonZPSFile&) = delete;
  QonZPSFile& operator=(const QonZPSFile&) = delete;
  virtual ~QonZPSFile();

  // Reads the sections from the storage's position and lays out the rows.
  // 0 or a failure status (0xFFFF, or a storage status passed on). Refused:
  // a depth other than 8 or 16, a compression other than 0 or 1, no
  // channels, rows or columns, and a layout that cannot lie inside the
  // storage (its size must be known). A file that fails stays unusable (no
  // plane table).
  int16_t ReadFrom(QonZStorage* storage);

  uint32_t GetColumns() const { return header_.GetColumns(); }
  uint32_t GetRows() const { return header_.GetRows(); }
  uint16_t GetChannels() const { return header_.GetChannels(); }
  uint16_t GetDepth() const { return header_.GetDepth(); }
  uint16_t GetColorMode() const { return header_.GetColorMode(); }
  uint16_t GetCompression() const { return compression_; }
  const QonZPSFileHeader& GetHeader() const { return header_; }
  const QonZPSImageResource* GetImageResource() const { return resources_.get(); }
  // Bytes of one unpacked row: columns x depth / 8.
  int64_t GetRowBytes() const;
  // The stored range of a row; null before a successful read or outside the
  // table.
  const QonZPSRowRange* GetRowRange(int32_t channel, int32_t row) const;

  // One row of one channel, unpacked into columns x depth / 8 bytes (RLE
  // rows through PackBits; bytes an RLE row does not cover are 0). out is
  // reallocated and owned by the caller. 0xFFFF before a successful read, for
  // a channel or row outside the table, or a stored range past the storage;
  // storage statuses pass through. out is empty on failure.
  int16_t ReadRow(QonZStorage* storage, int32_t channel, int32_t row, QonZBuffer<uint8_t>* out) const;
  // The row's bytes as stored. Failures as ReadRow; out is empty then.
  int16_t ReadStoredRow(QonZStorage* storage, int32_t channel, int32_t row, QonZBuffer<uint8_t>* out) const;

private:
  int16_t LayOutRaw(QonZStorage* storage);
  int16_t LayOutRle(QonZStorage* storage);

  QonZPSFileHeader header_;
  std::unique_ptr<QonZPSColorModeData> colorModeData_;
  std::unique_ptr<QonZPSImageResource> resources_;
  std::unique_ptr<QonZPSLayerMaskInformation> layerMask_;
  uint16_t compression_ = 0;
  // rows x channels ranges, channel-major; null until laid out.
  std::unique_ptr<QonZPSRowRange[]> planes_;
};
