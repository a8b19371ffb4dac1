// Rewriting the application segments of a JPEG stream without decoding it:
// the stream is copied from one storage to another with its APP1 segment
// (or all application and comment segments) replaced by those of a
// JpegAppSegments table; everything from the first segment the rewrite does
// not look at on is copied byte for byte.
//
// QonBHJpegXferBase reads a JPEG stream through a child reader and can
// describe its frame as an encoder source; QonBHJpegXferStorage binds it to
// a storage; QonBHJpegAppReplace adds the rewriting operations. One object
// serves one operation: the source stays bound. Neither storage is rewound:
// the source is read from its position (the stream must begin within 1024
// bytes of it), the destination written at its position.
//
// Statuses: 0 success; 0xFFFF a failure of the codec side (the destination
// refused a byte, the source ended, an unexpected marker, no memory, a
// storage that cannot be bound); QON_JPEG_ENC_SEGMENT a table entry too long
// for a segment (nothing is written then); otherwise the status of a storage
// whose Read or Write failed while the rest of the stream was copied, or the
// table's own status for a missing APP1.
//
// A failed operation leaves what it wrote in the destination: callers write
// into a temporary storage and keep it only on status 0.
#pragma once

#include <cstdint>
#include <memory>

#include "QonBasicLibs/core/QonZStorage.h"
#include "QonBasicLibs/metadata/JpegAppSegments.h"
#include "codecs/jpeg/QonBHJImageInfo.h"
#include "codecs/jpeg/QonBHJImageReader.h"
#include "codecs/jpeg/QonBHJReadBuffer.h"
#include "codecs/jpeg/QonBHJpegReadStorage.h"
#include "codecs/jpeg/QonBHJpegWriteStorage.h"

class QonBHJpegXferBase : public QonBHJReadBuffer, public QonBHJImageReader {
public:
  // The reader part has no source of its own (a 1-byte buffer).
  QonBHJpegXferBase();
  ~QonBHJpegXferBase() override;

  // Raw stream bytes: none here; the storage class delivers them.
  int32_t Read(void* destination, int32_t count) override;
  virtual bool Progress(int32_t percent);
  virtual void RewindStorage() {}

  // No samples to give: zeros.
  int16_t ReadBlock(int32_t x, int32_t y, int32_t width, int32_t height, int32_t component, int32_t* out) override;
  bool GetFrameInfo(QonBHJImageInfo* info) override { return GetInfo(info); }
  // Reads the stream's headers into info: the stream start within 1024
  // bytes; a baseline frame header is read whole, any other frame marker
  // only recorded (frameMarker); the first JFIF segment sets the densities.
  // False when no frame header comes or the data cannot be read.
  bool GetInfo(QonBHJImageInfo* info);

protected:
  // Replaces the child reader by a new one over this object; throws 0x1005.
  void NewChildReader();
  // Reads up to 0xFF 0xD8 within 1024 bytes of the child reader.
  bool FindStreamStart();
  void ParseBaselineFrame();
  void ParseJfif(bool* done);

  QonBHJReadBuffer* reader_ = nullptr;  // child reader, owned
  QonBHJImageInfo info_;
  QonBHJMcuGeometry geometry_;
  std::unique_ptr<QonBHJpegWriteStorage> writer_;  // only while an operation runs
};

class QonBHJpegXferStorage : public QonBHJpegXferBase {
public:
  QonBHJpegXferStorage() = default;
  ~QonBHJpegXferStorage() override = default;

  // The bytes the storage delivers from its position.
  int32_t Read(void* destination, int32_t count) override;
  // Records the percentage and asks the callback (true without one).
  bool Progress(int32_t percent) override;
  // Seeks the storage back to where it was when attached.
  void RewindStorage() override;
  // False for a null storage or when attached; records the storage (not
  // owned) and its position.
  bool Attach(QonZStorage* storage);
  void SetProgress(QonBHJProgressFn fn, void* context) {
    progressFn_ = fn;
    progressContext_ = context;
  }
  int32_t GetLastPercent() const { return lastPercent_; }

protected:
  QonZStorage* storage_ = nullptr;
  int32_t startPosition_ = -1;
  bool attached_ = false;
  QonBHJProgressFn progressFn_ = nullptr;
  void* progressContext_ = nullptr;
  int32_t lastPercent_ = 0;
};

class QonBHJpegAppReplace : public QonBHJpegXferStorage {
public:
  QonBHJpegAppReplace() = default;
  ~QonBHJpegAppReplace() override = default;

  // SOI, the source's APP0 segments, the table's APP1 in place of the
  // source's first APP1 (or before the first other segment), then the rest
  // of the source unchanged. The table's status (1) when it has no APP1.
  virtual uint16_t ReplaceApp1(QonZStorage* source, QonZStorage* destination, const JpegAppSegments* table);
  // SOI, every entry of the table as APPn (n = 0..15), then the source's
  // frame header, Huffman and quantisation tables, with its APPn and COM
  // segments dropped, then the scan on unchanged. A restart interval, a
  // frame other than baseline or any other marker before the scan: 0xFFFF.
  virtual uint16_t ReplaceAppSegments(QonZStorage* source, QonZStorage* destination, const JpegAppSegments* table);
  // ReplaceAppSegments without a table.
  virtual uint16_t StripAppSegments(QonZStorage* source, QonZStorage* destination);

private:
  // Creates and binds the writer and attaches the source.
  bool Begin(QonZStorage* source, QonZStorage* destination);
  void End();
  void PutBytes(const uint8_t* data, int32_t count);
  void PutMarker(uint8_t marker);
  // The segment behind a marker: copied unchanged, or dropped.
  void CopySegment(uint8_t marker);
  void DropSegment();
  void PutTableEntry(const JpegAppSegments* table, int32_t n);
  // The child reader's unread bytes, then the source from its position to
  // its end: 0 or a storage status.
  int16_t CopyRest(QonZStorage* source, QonZStorage* destination);
};
