// A tiled image shared by the bitmap surfaces of a layer and by image bodies,
// with what is known of where its pixels came from: the file holding them,
// the position and size of their stored tile stream there, the file's time
// stamp and whether the pixels still equal what is stored. Every holder owns
// one reference; the element goes with the last one. A holder that wants to
// write asks MakeWritable, which replaces a shared element by a private one
// over a block-sharing duplicate, so the other holders keep their pixels.
//
// Saving: an element whose pixels are unchanged copies its stored stream
// (or the whole source JPEG, wrapped as a tile stream of encoding 2) into
// the output byte for byte instead of encoding again; an element written
// twice in one save is written once and referenced by a 16-byte record the
// second time. Loading can leave the pixels on disk until first use.
//
// Element record (in the container's byte order): four 32-bit words:
// version 1, data offset from the record's start (0 none; negative: data
// written earlier), record extent, data length; then the tile stream when
// the offset points just behind the head.
//
// A filter object may be attached; its output is kept and computed
// rectangle by rectangle on demand (GetFiltered).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "QonBasicLibs/core/QonZFilterHolder.h"
#include "QonBasicLibs/core/QonZRect.h"
#include "QonBasicLibs/core/QonZRectList.h"

class QonZTccb;
class QonZFileFormat;
class QonZProgress;
class QonZPairArray;
class QonZImageFileIOLayerInfo;
class SaveTbl;

// The filter objects of the image elements, as an element uses them.
class QonZTccbFilter : public QonZFilterObject {
public:
  // A new output image for the source, or null.
  virtual QonZTccb* MakeOutput(QonZTccb* source) = 0;
  // Computes the rectangle of the output from the source; *made (all 0
  // before the call) receives the area of the output the call made valid.
  // 0 when done.
  virtual int16_t ComputeRect(QonZTccb* output, QonZTccb* source, const QonZRect& rect, QonZRect* made) = 0;
};

class QonZTccbElement {
public:
  static constexpr int32_t kRecordHeadSize = 16;
  static constexpr int32_t kDefaultQuality = 75;
  // Encodings of the stored stream (the tile stream's numbers).
  static constexpr int32_t kEncodingJpeg = 2;
  static constexpr int32_t kEncodingNeverCopied = 3;
  // Copies move at most this many bytes at a time; progress counts in
  // units of this many bytes.
  static constexpr int32_t kCopyPiece = 65536;
  static constexpr int32_t kProgressUnit = 4096;
  // A record whose positions do not fit its 32-bit fields.
  static constexpr int16_t kRecordTooLarge = -10710;

  // A new element holding the image, modified (null: no element).
  static QonZTccbElement* Create(QonZTccb* tccb);
  // A new element over pixels read from the file: not modified, the file's
  // time stamp recorded (null name: no file).
  static QonZTccbElement* Create(QonZTccb* tccb, const char* fileName);
  QonZTccbElement(const QonZTccbElement&) = delete;
  QonZTccbElement& operator=(const QonZTccbElement&) = delete;

  void IncrementCount() { count_.fetch_add(1, std::memory_order_relaxed); }
  // count above 1: one less, 0; count 1: the element goes, 0; below 1: -1,
  // nothing done.
  int16_t Release();
  int32_t GetCount() const { return count_.load(std::memory_order_acquire); }

  // Pixels (loaded first when deferred); possibly null.
  QonZTccb* GetData();
  // The stored rectangle while deferred and not loaded, else the pixels'
  // valid rectangle; empty without pixels.
  void GetRect(QonZRect* out) const;
  bool IsLoaded() const { return !deferred_ || loaded_; }
  bool IsModified() const { return modified_ != 0; }
  bool IsDeferred() const { return deferred_ != 0; }
  // Loads a deferred element once: 0 loaded, 1 nothing to load, -1 when the
  // source changed since it was recorded, has no stored size or holds no
  // stream there; open and seek failures pass through.
  int16_t ReadTccbIfNot();
  // Drops the pixels of a deferred, loaded, unmodified element (they can be
  // read again): 0, or 1 when that does not apply.
  int16_t InvalidateCache();
  // Progress units a save of the element reports.
  int32_t GetSaveWeight() const;

  // Reads the stored stream (or the source JPEG) into memory so that a
  // later save copies it without the file: 0 read, 1 nothing kept (already
  // there, or data that is never copied), -1 modified or the source
  // changed, -10707 a ".qif" source without an image chunk.
  int16_t ReadImageOnMemory();
  void FreeImageOnMemory();
  bool HasImageOnMemory() const { return static_cast<bool>(memory_); }

  // Writes the element record at the stream's position. encoding: the
  // tile-stream encoding asked for; info: its block 2 is the JPEG quality
  // (-1 or absent: 75); allowReference: a later write in this save may
  // refer to this one; saveTable: the block table of WriteTccb; force:
  // encode even when a copy would do. 0, 1 cancelled, or a failure.
  int16_t WriteTo(QonZFileFormat* stream, int32_t encoding, QonZProgress* progress, QonZImageFileIOLayerInfo* info,
                  bool allowReference, QonZPairArray* saveTable, bool force);
  // Ends the save: later writes no longer refer to data written before. 0.
  int16_t EndSave();
  // Reads an element record written by WriteTo. The four reading arguments
  // go to QonZTccb::ReadFrom. With a table a reference to data read before
  // hands back the element read there through *shared (when given) instead
  // of reading again; the caller then takes that one. 0, 1 cancelled,
  // -10708 another version, -10707 a record whose offsets, extent or length
  // do not lie inside the data or that refers forward, -1 nothing read.
  int16_t ReadFrom(QonZFileFormat* stream, uint8_t optimizeMode, int32_t position, uint32_t id, const char* name,
                   QonZProgress* progress, SaveTbl* table, QonZTccbElement** shared, bool defer);
  // Copies size bytes at position of the file into the output stream: 0,
  // or -1 (file changed against the expected stamp, missing, short read,
  // failed write). expectedStamp -1: no check.
  static int16_t CopyImageFile(const char* fileName, int64_t position, int64_t size, QonZFileFormat* output,
                               int64_t expectedStamp);
  // The two elements show the same image: the same element, the same
  // stored data of one file, or (after merging identical blocks) the same
  // blocks everywhere.
  static bool IsSameContent(QonZTccbElement* a, QonZTccbElement* b, bool collect, QonZPairArray* table);

  // Filtered view. SetFilter keeps a copy of the filter (null: none); the
  // caller invalidates the filtered image afterwards.
  int16_t SetFilter(const QonZTccbFilter* filter);
  QonZTccbFilter* GetFilter() const;
  // Drops what the rectangle covers (null: everything) of the filtered
  // image: 0 when the image went, 1 when none was there or parts remain.
  int16_t InvalidateFiltered(const QonZRect* rect);
  // The image to draw from for the rectangle (null: the whole image): the
  // pixels without a filter, else the filter's output brought up to date
  // there; null when that cannot be made.
  QonZTccb* GetFiltered(const QonZRect* rect);

  // Leaves *slot pointing to an element that only the caller holds: a
  // shared one is released and replaced by a private copy. The image to
  // write, or null when there is none or the copy cannot be made (*slot
  // unchanged then).
  static QonZTccb* MakeWritable(QonZTccbElement** slot);

  // Inspection.
  std::string GetSourceName() const;
  int64_t GetSourceStamp() const { return stamp_; }
  int64_t GetStoredPosition() const { return storedPosition_; }
  int64_t GetStoredSize() const { return storedSize_; }
  int32_t GetStoredEncoding() const { return storedEncoding_; }
  bool IsWrittenInThisSave() const { return writtenThisSave_ != 0; }
  bool WasWrittenByEncoding() const { return writtenByEncoding_ != 0; }

private:
  explicit QonZTccbElement(QonZTccb* tccb);
  ~QonZTccbElement();

  void SetSource(const char* name);
  // -1 when a stamp is recorded and the file's differs or cannot be taken.
  int16_t CheckStamp() const;
  void ReplacePixels(QonZTccb* fresh);
  // The stored stream's bytes at a position of a container into memory
  // when they are JPEG data: 0 kept, 1 not JPEG data.
  int16_t ReadChunkOnMemory(const std::string& name, int64_t position, int64_t length);
  int16_t ReadWholeFile(const std::string& name, std::unique_ptr<uint8_t[]>* out, int64_t* size) const;
  // The copy paths of WriteTo: 0 copied, a status that ends the call
  // (ends set), or anything else to encode instead.
  int16_t CopyStored(QonZFileFormat* stream, int32_t encoding, bool* ends);
  // The stream writes the source file itself (directly or through
  // "<source>.tmp"): the copy stays right for this save only.
  void ForgetSourceWhenReplaced(QonZFileFormat* stream);

  std::atomic<int32_t> count_{1};
  QonZTccb* pixels_ = nullptr;
  mutable uint8_t nameLock_ = 0;
  std::string source_;
  int64_t stamp_ = -1;
  int64_t storedPosition_ = 0;
  int64_t storedSize_ = 0;
  int32_t storedEncoding_ = 1;
  std::unique_ptr<uint8_t[]> memory_;
  int64_t writtenPosition_ = 0;
  int64_t writtenSize_ = 0;
  uint8_t writtenByEncoding_ = 0;
  int32_t writtenEncoding_ = 1;
  int32_t writtenQuality_ = kDefaultQuality;
  uint8_t writtenThisSave_ = 0;
  uint8_t modified_ = 1;
  uint8_t deferred_ = 0;
  uint8_t loaded_ = 0;
  QonZRect storedRect_{0, 0, 0, 0};
  QonZFilterHolder* filter_ = nullptr;
  QonZTccb* filtered_ = nullptr;
  QonZRectList filteredValid_;
};

// The JPEG quality block 2 of the layer information carries; 75 when there
// is none or it holds -1.
int32_t QonZLayerInfoJpegQuality(QonZImageFileIOLayerInfo* info);

// The end (absolute position) of the data a record being read may use: the
// chunk being read, else the file; INT64_MAX when neither is known.
int64_t QonZRecordDataLimit(QonZFileFormat* stream);
