// A pool of tiled images sharing one virtual memory (its swap files and its
// table of block handles): creation, duplication, lookup and deletion of its
// images, preparation of the virtual memory before large writes, and the
// merging of identical blocks (Optimize).
//
// Every operation holds the section's recursive lock throughout; the list
// byte is taken only around single list steps. Lock order: an image's lock,
// then the section's, then the list byte, then the virtual memory's. Where
// the section must reach an image's lock while it holds its own (deleting an
// image, calling a discard callback) it only tries it and, when busy, lets
// its own lock go before trying again, so it never waits against that order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "QonBasicLibs/core/QonZList.h"
#include "QonBasicLibs/core/QonZListElement.h"
#include "QonBasicLibs/core/QonZRect.h"
#include "QonBasicLibs/core/QonZSpinLock.h"

class QonZTccb;
class QonZMemVirtual;
class QonZPairArray;
class QonZFileFormat;
class QonZProgress;

// Hooks of the JPEG encoding of the image stream, installed by the host. The
// encoder hands over a new[] buffer that the stream writer deletes.
using QonZTccbJpegEncodeHook = int16_t (*)(QonZTccb* tccb, uint8_t** data, int64_t* length, int32_t parameter);
using QonZTccbJpegDecodeHook = int16_t (*)(QonZTccb* tccb, const uint8_t* data, int64_t length, int32_t left,
                                           int32_t top, int32_t optimizeMode);

class QonZTccbSection : public QonZListElement {
public:
  static constexpr size_t kNameLimit = 514;
  static constexpr size_t kFileNameLimit = 511;

  explicit QonZTccbSection(QonZMemVirtual* memory);
  ~QonZTccbSection() override;
  QonZTccbSection(const QonZTccbSection&) = delete;
  QonZTccbSection& operator=(const QonZTccbSection&) = delete;

  // Factory of this section's images (program-level sections override it).
  virtual QonZTccb* NewTccb(uint32_t id, const char* name);

  // Positions: below 0 appends, 0 puts first, p after the element at p - 1;
  // above the count refuses (null). The half-made image is deleted on failure.
  QonZTccb* CreateTccb(int32_t bytesPerPixel, const void* pattern, int32_t patternLength, int32_t position,
                       uint32_t id, const char* name);
  // A copy sharing every block of source (null: the last image). The given id
  // and name are used when id > 0 and the name is not null, else the source's.
  QonZTccb* DuplicateTccb(QonZTccb* source, int32_t position, uint32_t id, const char* name);
  QonZTccb* DuplicateTccbRect(const QonZRect& rect, QonZTccb* source, bool clearOutside, int32_t position,
                              uint32_t id, const char* name);
  // Negative: the last image; null at or beyond the count.
  QonZTccb* GetTccb(int32_t index);
  int32_t GetCount();
  // 0, or -10401 when the image is not in this section.
  int16_t DeleteTccb(QonZTccb* tccb);
  // Asks the oldest images with a discard callback, oldest first, to give
  // themselves up; 0 when one did, 1 when none did. The callback runs with
  // the image's lock held and the section's lock released (call it without
  // holding the section's lock).
  int16_t DiscardOldest();
  // Gives the image the next value of the process-wide serial counter, so
  // that DiscardOldest treats it as the newest.
  void RenewSerial(QonZTccb* tccb);
  // Sets an image's discard callback under the list byte that DiscardOldest
  // reads it under (QonZTccb::SetDiscardCallback, with the image's lock).
  void StoreDiscardCallback(QonZTccb* tccb, int (*fn)(void* context, QonZTccb* tccb), void* context);
  // Writes out modified blocks ahead of a writer that creates up to n blocks.
  int16_t PrepareVirtualMemory(int64_t blocks);
  int16_t PrepareVirtualMemoryForRect(const QonZRect& rect, int32_t bytesPerPixel);
  int32_t FlushDirty(int32_t n);
  int32_t PageIn(int32_t n);
  int16_t FlushSwapFile();
  // Merges identical blocks: of a alone (b null), or of a against b at the
  // same block offsets, then (with collect) within a's remaining blocks.
  // flags 1 compares swapped-out blocks too. Blocks locked by any holder
  // stay as they are. Runs under both images' locks. 55135 when an image is
  // not in this section, 55533 when memory runs out.
  int16_t Optimize(QonZTccb* a, QonZTccb* b, const QonZRect* rectA, bool collect, uint8_t flags,
                   const QonZRect* rectB, QonZPairArray* remap);
  int16_t SetCodecHooks(QonZTccbJpegDecodeHook decode, QonZTccbJpegEncodeHook encode);

  // The tile stream (QonZTccbStream.h). Encodings 0-2 as given, any other
  // value the block encoding. The save table pairs block handles with the
  // stream positions of their records; one table passed to every image of
  // a file stores shared blocks once (null: a table of the call's own).
  // parameter: the JPEG quality for encoding 2 (0: the encoder's default).
  int16_t WriteTccb(QonZTccb* tccb, QonZFileFormat* stream, int32_t encoding, QonZProgress* progress,
                    int32_t parameter, QonZPairArray* saveTable);
  // A new image of this section from the stream at its position, or null
  // (nothing is left behind). optimizeMode goes to the line writer;
  // position, id and name as for CreateTccb.
  QonZTccb* ReadTccb(QonZFileFormat* stream, uint8_t optimizeMode, int32_t position, uint32_t id, const char* name,
                     QonZProgress* progress, QonZPairArray* saveTable);
  // A stream whose colour part is already coded (a JPEG file's bytes with
  // encoding 2), without an image.
  int16_t WriteBufferAsTccb(QonZFileFormat* stream, int32_t encoding, const void* data, int64_t length,
                            int32_t width, int32_t height);
  // A ".qif" file: the preview and the image. An existing file is replaced
  // only once the new one is complete.
  int16_t SaveTccbFile(QonZTccb* tccb, const char* path, int32_t encoding, QonZProgress* progress, int32_t parameter);
  QonZTccb* LoadTccbFile(const char* path, uint8_t optimizeMode, int32_t position, uint32_t id, const char* name,
                         QonZProgress* progress);
  // Deletes every image, removes the section file, clears the open flag.
  int16_t Close();

  QonZMemVirtual* GetVirtualMemory() const { return memory_; }
  int32_t GetBlockSize() const;
  const std::string& GetName() const { return name_; }
  const std::string& GetFileName() const { return fileName_; }
  int32_t GetPeak() const { return peak_; }
  bool IsOpen() const { return open_ != 0; }
  QonZRecursiveSpinLock* GetLock() { return &lock_; }
  QonZTccbJpegDecodeHook GetDecodeHook() const { return decodeHook_; }
  QonZTccbJpegEncodeHook GetEncodeHook() const { return encodeHook_; }

private:
  friend class QonZTccbManager;

  // Index of the image in the list, searched from the end; -1 when absent.
  int32_t Find(const QonZTccb* tccb);
  // Links a free image at a list position; false when the position is refused.
  bool Insert(QonZTccb* tccb, int32_t position);
  bool PositionOk(int32_t position);
  // A new image for a copy of *source (null: the last image, written back)
  // with the id and name rule of DuplicateTccb; null when refused.
  QonZTccb* NewCopyOf(QonZTccb** source, int32_t position, uint32_t id, const char* name);
  // One block of the merge: its position in a's table and its handle.
  struct MergeEntry {
    int32_t column;
    int32_t row;
    int32_t handle;
  };
  // Optimize's work, with our lock and both images' locks held.
  int16_t MergeBlocks(QonZTccb* a, QonZTccb* b, const QonZRect* rectA, bool collect, uint8_t flags,
                      const QonZRect* rectB, QonZPairArray* remap);
  void MergeCandidates(QonZTccb* a, std::vector<MergeEntry>& candidates, uint8_t flags, QonZPairArray* remap);

  QonZMemVirtual* memory_;
  QonZList tccbs_;
  uint8_t listLock_ = 0;
  uint8_t open_ = 0;
  std::string name_;
  QonZRecursiveSpinLock lock_;
  QonZTccbJpegDecodeHook decodeHook_ = nullptr;
  QonZTccbJpegEncodeHook encodeHook_ = nullptr;
  std::string fileName_;
  int32_t peak_ = 0;
};
