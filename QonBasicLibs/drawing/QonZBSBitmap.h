// The drawing object whose content is pixels: a primary image, a secondary
// image laid over it and an appendix image, each a shared QonZTccbElement.
// At a display scale other than 1 the primary image is rendered through a
// cache image resampled in 128-pixel-aligned pieces, which the tile store
// may take back (DisposeRequestFunc) outside Render..EndRender. Hit tests
// look at the alpha of pixels and blocks.
//
// The kind constructor makes an empty surface of a given kind number for
// the file records (4 for a frame's developed thumbnail).
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "QonBasicLibs/core/QonZRectList.h"
#include "QonBasicLibs/core/QonZScaleOffset.h"
#include "QonBasicLibs/drawing/QonZBSBase.h"

class QonZTccb;
class QonZTccbElement;
class QonZTccbFilter;
class QonZProgress;
class QonZPairArray;
class SaveTbl;

class QonZBSBitmap : public QonZBSBase {
public:
  static constexpr int32_t kType = 1;
  // Cache pieces are aligned to this many pixels.
  static constexpr int32_t kCacheCell = 128;

  // With a source, image 0 holds it and image 1 an empty image of its kind.
  explicit QonZBSBitmap(QonZTccb* source = nullptr);
  explicit QonZBSBitmap(int32_t kind);
  QonZBSBitmap(const QonZBSBitmap& other);
  QonZBSBitmap& operator=(const QonZBSBitmap&) = delete;
  ~QonZBSBitmap() override;

  int32_t GetType() const { return kType; }
  int32_t GetKind() const { return kind_; }
  static QonZBSBitmap* FromBS(QonZBSBase* object);
  static QonZBSBitmap* FromBS(QonZObjContents* object);

  int32_t GetObjectType() override { return kType; }
  QonZBSBase* Clone() override;
  void GetRect(QonZRect* out) override;
  void GetPlacedRect(QonZRect* out, const QonZScaleOffset* outer) override;
  void SetTransparent(uint8_t on) override;
  uint8_t IsTransparent() override;
  void SetDisplayFlag(uint8_t on) override;
  uint8_t GetDisplayFlag() override;
  int16_t DisposeCache() override;
  LookUpTableHolder* GetLookUpTableHolder() override;
  QonZVector2 GetOffset() override;
  int16_t SetOffset(const QonZVector2& offset) override;
  int16_t SetScale(double scale) override;
  int16_t ExcludeCoveredAreas(QonZRectList* list, const QonZScaleOffset* outer) override;
  bool HasData() override { return true; }
  int16_t CompactImages(int32_t argument) override;
  // The layer's calls, whose integer arguments carry no progress, table or
  // layer information: the typed forms below without them.
  int16_t ReadFrom(QonZFileFormat* stream, int32_t a, int32_t b, bool restoreNumber) override;
  int16_t WriteTo(QonZFileFormat* stream, int32_t kind, int32_t a, int32_t b, int32_t c, bool storeNumber) override;
  int16_t Optimize(QonZBSBase* other, int32_t flag, int32_t argument) override;
  // The surface record at the stream's position: version 2 written; 1 and 2
  // read. With a table, images read once in a load are shared by the
  // surfaces that refer to them. 0, 1 cancelled, -10708 another version,
  // -10707 a record naming an image that does not exist or that holds more
  // than two image records or offsets outside the data, or a stream status.
  int16_t ReadFrom(QonZFileFormat* stream, QonZProgress* progress, SaveTbl* table, bool restoreNumber);
  // kind -1: the kind and layer information set by SetLayerInfo. kind is
  // the tile-stream encoding of the images (2 JPEG); writeArgument the
  // block table of the tile streams.
  int16_t WriteTo(QonZFileFormat* stream, int32_t kind, QonZProgress* progress, QonZImageFileIOLayerInfo* info,
                  QonZPairArray* writeArgument, bool storeNumber);
  // Takes the other surface's images where they show the same content (and
  // names them in the table in place of its own). 0.
  int16_t Optimize(QonZBSBase* other, int32_t flag, SaveTbl* table);
  int32_t GetSaveWeight() override;
  // A JPEG output re-encodes when the kind changes to JPEG or the quality
  // goes down.
  int16_t SetLayerInfo(int32_t kind, QonZImageFileIOLayerInfo* info) override;
  int16_t LoadImageToMemory(int32_t argument) override;
  void FreeImageMemory() override;
  int16_t SetWriteOption(uint8_t option) override;
  bool IsReencodeSet() const { return reencode_ != 0; }
  QonZTccbElement* GetElement(int32_t index) { return images_[Index(index)]; }
  QonZTccbElement* GetAppendixElement() { return appendix_; }
  // display: the outer placement (const QonZScaleOffset*) or null.
  int16_t Render(QonZList* results, const QonZRect& update, void* display, int32_t mode) override;
  int16_t EndRender() override;
  int16_t HitTestRects(int32_t* indices, int32_t* count, QonZRectList* query, bool precise,
                       const QonZScaleOffset* outer, const QonZRect* margins) override;
  int16_t CheckState() override { return 0; }

  // Image index: 0 primary, 1 secondary, anything else the current image.
  virtual int16_t InvalidateFiltered(int32_t index, const QonZRect* rect);
  virtual int16_t TransferTccb(QonZTccb* source, QonZTccb* destination, const QonZRect& rect,
                               const QonZScaleOffset& placement, int32_t mode);
  virtual QonZRect* GetImageRect(QonZRect* out, int32_t index);
  virtual int16_t SetTccb(QonZTccb* tccb, int32_t index = -1);
  virtual QonZTccb* GetTccbForWrite(int32_t index);
  virtual QonZTccb* GetTccb(int32_t index = -1);
  // Puts an element at the index (one more reference to it; null: none),
  // as the image elements hand surfaces their file-backed images. 0.
  int16_t SetElement(QonZTccbElement* element, int32_t index);
  virtual int16_t SetAppendixTccb(QonZTccb* tccb);
  virtual QonZTccb* GetAppendixTccbForWrite();
  virtual QonZTccb* GetAppendixTccb();
  virtual QonZTccb* GetCurrentTccbForWrite() { return GetTccbForWrite(-1); }
  virtual QonZTccb* GetAppendixTccbForWrite2() { return GetAppendixTccbForWrite(); }
  virtual int16_t SetUseSecondary(bool use);
  virtual bool IsSecondaryUsed() { return current_ != 0; }
  virtual bool HasSecondaryImage();
  virtual uint16_t SetFilter(const QonZTccbFilter* filter, int32_t index);

  int16_t RenderImage(QonZList* results, const QonZRect& update, const QonZScaleOffset* outer, int32_t mode,
                      int32_t image);
  // The discard callback of the cache image; 0 when something was given up.
  static int DisposeRequestFunc(void* surface, QonZTccb* tccb);
  // 0 unknown, 1 mixed alpha, 2 all transparent, 3 all opaque, over a
  // half-open block range.
  static int32_t ClassifyBlocks(QonZTccb* tccb, const QonZRect& blocks);

  // Inspection for callers that draw the results.
  QonZTccb* GetCacheImage() const { return cache_; }
  QonZRectList* GetCacheValidList() { return &valid_; }
  bool IsCacheInUse() const { return inUse_.load(std::memory_order_acquire); }

private:
  int32_t Index(int32_t index) const { return (index == 0 || index == 1) ? index : current_; }
  int16_t ReadVersion1(QonZFileFormat* stream, const uint8_t* head, int64_t p0, QonZProgress* progress,
                       SaveTbl* table, bool restoreNumber);
  static bool OwnForReading(QonZTccbElement** slot);
  // Shares the other's element in *own when it shows the same content.
  static bool ShareIfSame(QonZTccbElement** own, QonZTccbElement* theirs, int32_t flag, SaveTbl* table);
  int16_t PassDown(QonZList* results, const QonZRect& rect, const QonZScaleOffset* outer, int32_t mode,
                   int32_t image);
  // Brings the cache up to date over the window; false when it cannot be used.
  // Deletes the cache image unless a rendering uses it (or in any case);
  // 0 when one went, 1 otherwise.
  int16_t DropCacheImage(bool evenInUse);
  bool UpdateCache(const QonZRect& window, const QonZRect& bounds, const QonZScaleOffset& zoom,
                   const QonZScaleOffset& shift, int32_t mode);

  QonZTccbElement* images_[2] = {nullptr, nullptr};
  QonZRectList valid_;
  QonZScaleOffset cachePlacement_;
  QonZTccb* cache_ = nullptr;
  std::atomic<bool> inUse_{false};
  // Set from the first RenderImage to EndRender.
  std::atomic<bool> rendering_{false};
  QonZTccbElement* appendix_ = nullptr;
  int32_t current_ = 0;
  uint8_t reencode_ = 0;
  uint8_t secondaryDisplay_ = 1;
  uint8_t secondaryTransparent_ = 1;
  int32_t kind_ = 0;
  // Orders the cache-in-use mark against DisposeCache (the discard callback
  // runs on the thread that needs memory).
  std::mutex cacheGuard_;
};

// The bitmap surface of the layer-file loaders and preview panes: it renders
// through the effect filters' zoom when they provide one.
class QonFBSBitmap : public QonZBSBitmap {
public:
  explicit QonFBSBitmap(QonZTccb* source = nullptr) : QonZBSBitmap(source) {}
  QonFBSBitmap(const QonFBSBitmap& other) = default;
  ~QonFBSBitmap() override = default;
  QonZBSBase* Clone() override;
  int16_t TransferTccb(QonZTccb* source, QonZTccb* destination, const QonZRect& rect,
                       const QonZScaleOffset& placement, int32_t mode) override;
};

// The effect filters' zoomed transfer (zoom 1 plain, 2 and 3 the finer
// ones); null until they install one, and the surfaces then copy plainly.
using RenderTccbZoomedFn = int16_t (*)(QonZTccb* source, QonZTccb* destination, const QonZRect& rect,
                                      const QonZScaleOffset* placement, int32_t compositing, const void* table,
                                      int32_t zoom);
void SetRenderTccbZoomed(RenderTccbZoomedFn fn);
