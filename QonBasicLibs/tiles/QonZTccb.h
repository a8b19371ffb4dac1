// The tiled image (TCCB): a plane of pixels at signed 32-bit coordinates cut
// into blocks of one size, each block one handle of its section's virtual
// memory. A block never written has no handle and reads as the default
// block, which holds the fill. Blocks are shared copy-on-write between
// images through the virtual memory's reference counts: duplicating an image
// copies no pixels, and the first modified write into a shared block splits
// exactly that block. The valid rectangle records how far the image has been
// written.
//
// Lock order: an image's lock, then its section's lock, then the section's
// list byte, then the virtual memory's lock. A block locked for writing
// belongs to its thread until unlocked: writers on other threads wait for it
// (without the image's lock), the holder may lock it again. Code that holds
// several blocks takes them from the top left.
//
// Readers and writers of a block's bytes exclude each other without a reader
// ever waiting for a block or a writer for readers, so reading adds no order
// that threads must keep (only writers of one block wait for each other):
// - a block locked for reading holds a reference of its own, so a writer
//   that comes while it is held gets a private copy (the block stays as the
//   reader saw it) and never waits for readers;
// - a block that another thread holds for writing when a reader locks it
//   (its writer may be writing it in place) is read as a copy of its own,
//   taken under the image's lock;
// - the image's own readers that copy bytes out (GetPixel, CopyRectPixels,
//   CopyBlockLines and the line reader) copy under the image's lock, and its
//   own writers (SetPixel, the rectangle copies, the line writers) change
//   the bytes under it (LockBlockWriteHeld, or the lock around each line); a
//   reader that comes while such a writer works waits for the image's lock,
//   and a writer never takes another image's lock while it holds one.
// So a writer through LockBlockWrite that keeps a block over other work and
// whose image another thread reads changes the bytes only under the image's
// lock (short steps), or holds the block with LockBlockWriteHeld.
#pragma once

#include <atomic>
#include <climits>
#include <cstddef>
#include <cstdint>

#include "QonBasicLibs/core/QonZListElement.h"
#include "QonBasicLibs/core/QonZObjContents.h"
#include "QonBasicLibs/core/QonZRect.h"
#include "QonBasicLibs/core/QonZSpinLock.h"
#include "QonBasicLibs/core/QonZTable2D.h"

class QonZTccb;
class QonZTccbSection;
class QonZTccbSequential;
class QonZMemVirtual;
class QonZPairArray;
class LookUpTableSet;
class QonZFileFormat;
class QonZProgress;

// One locked block as the caller holds it.
struct QonZTccbBlockRef {
  int32_t handle = -1;     // -1 when none
  void* data = nullptr;    // the block's bytes, null when none
  int32_t column = 0;
  int32_t row = 0;
  uint8_t writable = 0;  // 1 for writing, 2 when the image's lock is kept too
};

// Asked by the section to give an image up: 0 when the image gave itself up.
using QonZTccbDiscardCallback = int (*)(void* context, QonZTccb* tccb);

// Floor division (towards minus infinity) in 64 bits.
inline int64_t QonZFloorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

class QonZTccb : public QonZListElement, public QonZObjContents {
public:
  // Names the pair (INT_MIN, INT_MIN) of the default block.
  static constexpr int32_t kDefaultBlock = INT_MIN;

  // An unset image of the section: no pixel size, no default block yet.
  QonZTccb(QonZTccbSection* section, uint32_t id, const char* name);
  ~QonZTccb() override;
  QonZTccb(const QonZTccb&) = delete;
  QonZTccb& operator=(const QonZTccb&) = delete;

  // Block shape from the section's block size, a default block filled by
  // repeating the pattern (zero bytes without one), an empty valid rectangle.
  // -10002 for a pixel size below 1 or above the block size; 55133 when the
  // default block cannot be locked; the virtual memory's status otherwise.
  int16_t Init(int32_t bytesPerPixel, const void* pattern, int32_t patternLength);

  // Copies made by the section under this image's lock (position, id and
  // name as for QonZTccbSection::DuplicateTccb).
  QonZTccb* Clone(int32_t position, uint32_t id, const char* name);
  QonZTccb* CloneEmpty(int32_t position, uint32_t id, const char* name);
  QonZTccb* CloneRect(const QonZRect& rect, int32_t position, uint32_t id, const char* name);
  // Has the section delete this image (the lock dies with it).
  int16_t DeleteSelf();

  // The valid rectangle; the empty form gives (0, 0, 0, 0).
  void GetRect(QonZRect* out);
  void GetRectTo(QonZRect* out, QonZRect* second);
  int32_t GetValidHeight();
  // Widens the valid rectangle by the edges given (min / max per edge).
  void ExtendRect(const QonZRect& r) { ExtendRectBy(r.left, r.top, r.right, r.bottom); }
  void ExtendRectBy(int32_t left, int32_t top, int32_t right, int32_t bottom);

  // Every block the pixel rectangle touches, half open (x0, y0, x1, y1).
  QonZRect GetBlockRange(const QonZRect& r) const;
  // The blocks lying wholly inside the rectangle (may be empty).
  QonZRect GetBlockRect(const QonZRect& r) const;
  int32_t BlockToX(int32_t column) const { return column * blockWidth_; }
  int32_t BlockToY(int32_t row) const { return row * blockHeight_; }
  // Block column and row of a pixel.
  void PixelToBlock(int32_t x, int32_t y, int32_t* column, int32_t* row) const;
  // The block's own handle, else the default block's.
  int32_t GetBlockHandle(int32_t column, int32_t row);

  // The block's bytes as they are now, unchanging until UnlockBlock (a
  // pinned block, or a copy of one another thread holds for writing).
  int16_t LockBlockRead(QonZTccbBlockRef* ref, int32_t column, int32_t row);
  // discard: the caller overwrites every byte of the block before this lock
  // ends, so a shared block's bytes (the fill, for a block never written)
  // are not copied into the private copy, whose bytes are undefined until
  // written (a reused block's old ones). A writer that may leave any byte
  // unwritten (a part of the block, a decode that can stop) must not ask.
  int16_t LockBlockWrite(QonZTccbBlockRef* ref, int32_t column, int32_t row, bool discard);
  // LockBlockWrite that also keeps the image's lock (one level) until
  // UnlockBlock, for a writer that changes the bytes in one short step that
  // takes no other image's lock: no reader of the image on another thread
  // sees them half changed. Waits for another thread's writer of the block
  // before it takes the lock.
  int16_t LockBlockWriteHeld(QonZTccbBlockRef* ref, int32_t column, int32_t row, bool discard);
  int16_t UnlockBlock(QonZTccbBlockRef* ref, bool modified);
  // Copies every line of the block (the default block for one never
  // written) into out, lines outStride bytes apart, under the image's lock.
  int16_t CopyBlockLines(int32_t column, int32_t row, uint8_t* out, size_t outStride);

  int16_t GetPixel(int32_t x, int32_t y, void* out);
  int16_t SetPixel(int32_t x, int32_t y, const void* pixel);
  // GetPixel for count (x, y) pairs into consecutive pixel slots; 0.
  int16_t GetPixels(const int32_t* xy, int32_t count, void* out);

  // Makes this fresh image show the source inside r: shared blocks, the
  // source's default block, valid = source valid & r. With clearOutside the
  // parts of the edge blocks outside r read as the fill.
  int16_t CopyRectFrom(QonZTccb* source, const QonZRect& r, bool clearOutside);
  // Writes buffer rectangle s of a buffer of 32-bit pixels into image
  // rectangle d (same size, else 55130; 55134 unless the image has 4-byte
  // pixels), then widens the valid rectangle by d.
  int16_t CopyBlocksFrom(const QonZRect& d, const QonZRect& s, const uint32_t* buffer, int32_t bufferWidth,
                         int32_t bufferHeight);
  // Reads image rectangle t into buffer rectangle u of a buffer of 4- or
  // 8-byte pixels (the image's size).
  int16_t CopyRectPixels(const QonZRect& t, const QonZRect& u, void* buffer, int32_t bufferWidth,
                         int32_t bufferHeight);

  int16_t PrepareVirtualMemory(int64_t blocks);
  // Merges identical blocks of this image (rect null: the valid rectangle);
  // flags 1 also compares swapped-out blocks.
  int16_t Optimize(const QonZRect* rect, uint8_t flags, QonZPairArray* remap);
  // Merges blocks identical in both images at the same block position.
  int16_t OptimizeWith(QonZTccb* other, const QonZRect* rect, bool collect, uint8_t flags,
                       const QonZRect* otherRect, QonZPairArray* remap);

  // Line reader or writer over a rectangle (QonZTccbSequential); null for an
  // empty or oversized rectangle or when memory runs out.
  QonZTccbSequential* OpenSequential(const QonZRect& rect, bool write, uint8_t optimizeMode, uint8_t compare,
                                     int32_t transferMode, const uint8_t* colour, const LookUpTableSet* table);
  static int16_t CloseSequential(QonZTccbSequential* accessor);

  // Block classification over width x height 32-bit pixels, eight at a time
  // ((width / 8) x height groups of consecutive pixels).
  static bool IsAllAlphaOpaque(int32_t width, int32_t height, const void* pixels);
  static bool IsAllAlphaZero(int32_t width, int32_t height, const void* pixels);

  // QonZTccbSection::ReadTccb of this image's section under this image's
  // lock: a new image of the same section, or null.
  QonZTccb* ReadFrom(QonZFileFormat* stream, uint8_t optimizeMode, int32_t position, uint32_t id, const char* name,
                     QonZProgress* progress, QonZPairArray* saveTable);

  void SetDiscardCallback(QonZTccbDiscardCallback fn, void* context);
  // The next value of the process-wide serial counter.
  static uint32_t NextSerial();
  // Takes the next value of the process-wide serial: the image counts as
  // the most recently used for DiscardOldest.
  void TakeNextSerial();

  // Reference holders let go: the section deletes the image; false.
  bool CanDelete() override;

  int32_t GetBytesPerPixel() const { return bytesPerPixel_; }
  int32_t GetBlockWidth() const { return blockWidth_; }
  int32_t GetBlockHeight() const { return blockHeight_; }
  int32_t GetDefaultBlock() const { return defaultBlock_; }
  QonZTccbSection* GetSection() const { return section_; }
  uint32_t GetSerial() const { return serial_; }
  uint32_t GetId() const { return id_.load(std::memory_order_relaxed); }
  // Gives the image a new id (an owner that renumbers its pictures).
  void SetId(uint32_t id) { id_.store(id, std::memory_order_relaxed); }
  const char* GetName() const { return name_; }
  QonZRecursiveSpinLock* GetLock() { return &lock_; }
  // The raw valid rectangle (the empty form included).
  QonZRect GetValidRaw();
  // Number of blocks with a handle of their own.
  int64_t GetBlockCount();

private:
  friend class QonZTccbSection;

  QonZMemVirtual* Memory() const;
  // Resets w x h pixels at (x, y) of a block to the fill's bytes at the same
  // place; failure is the status when the block cannot be locked.
  int16_t ClearStrip(int32_t column, int32_t row, int32_t x, int32_t y, int32_t w, int32_t h,
                     const uint8_t* fill, int16_t failure);
  // Releases every handle of the table and the default block.
  void ReleaseBlocks();
  int16_t LockForWriting(QonZTccbBlockRef* ref, int32_t column, int32_t row, bool discard, bool hold);
  // copy(bytes) on the block's bytes under the image's lock; the default
  // block for the pair (INT_MIN, INT_MIN) or a block never written.
  template <class Copy>
  int16_t CopyFromBlock(int32_t column, int32_t row, Copy copy);

  QonZTable2D table_;
  QonZTccbSection* section_;
  int32_t bytesPerPixel_ = 0;
  int32_t blockWidth_ = 0;
  int32_t blockHeight_ = 0;
  int32_t defaultBlock_ = -1;
  QonZRect valid_;
  QonZTccbDiscardCallback discard_ = nullptr;
  void* discardContext_ = nullptr;
  uint32_t serial_;
  std::atomic<uint32_t> id_;
  char* name_ = nullptr;
  QonZRecursiveSpinLock lock_;
};
