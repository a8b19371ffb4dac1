// A layer: an ordered list of drawing objects (index 0 at the bottom) with a
// current position, element groups, redraw areas, an optional area and
// image, and the context it shares with its elements. Layers are read from
// layer streams; this program writes none.
//
// Position codes: -1 the current element, -2 the end, -3 the one after the
// current element; any other value is an index.
#pragma once

#include <cstdint>

#include "QonBasicLibs/core/QonZList.h"
#include "QonBasicLibs/core/QonZListElement.h"
#include "QonBasicLibs/core/QonZObjContents.h"
#include "QonBasicLibs/core/QonZRect.h"
#include "QonBasicLibs/core/QonZScaleOffset.h"

class QonZArea;
class QonZBSBase;
class QonZFileFormat;
class QonZRectList;
class QonZTccb;

constexpr int16_t QON_LAYER_ERR_NO_ELEMENT = static_cast<int16_t>(44535);  // 0xADF7
constexpr int16_t QON_LAYER_ERR_POSITION = static_cast<int16_t>(44536);    // 0xADF8

// Context shared by a layer and its elements: six images, an array of
// 48-byte entries and a further member that a higher layer owns.
class QonZLayerSharedContext {
public:
  static constexpr int kImageCount = 6;

  // 48 bytes in two halves; a new entry has its second half zero.
  struct Entry {
    Entry() { for (uint8_t& b : bytes2) b = 0; }
    uint8_t bytes1[24];
    uint8_t bytes2[24];
  };
  static_assert(sizeof(Entry) == 48, "entries are 48-byte records");

  // Destroys the further member together with the context; none installed
  // by default (the member is then left as it is).
  using MemberDestroyer = void (*)(void* member);
  static void SetMemberDestroyer(MemberDestroyer fn);

  // The creator holds the first reference.
  QonZLayerSharedContext() = default;
  QonZLayerSharedContext(const QonZLayerSharedContext&) = delete;
  QonZLayerSharedContext& operator=(const QonZLayerSharedContext&) = delete;

  void AddRef() { ++count_; }
  // Above 1: count - 1; exactly 1: destroys the context; below 1: -1.
  int16_t Release();
  int32_t GetCount() const { return count_; }
  // Keeps duplicates of the given images (null leaves a slot empty).
  int16_t SetImages(QonZTccb* const images[kImageCount]);
  QonZTccb* GetImage(int i) const { return i >= 0 && i < kImageCount ? images_[i] : nullptr; }
  int16_t SetEntries(const Entry* entries, int32_t count);
  int32_t GetEntryCount() const { return entryCount_; }
  const Entry* GetEntries() const { return entries_; }
  void SetMember(void* member) { member_ = member; }
  void* GetMember() const { return member_; }

private:
  ~QonZLayerSharedContext();
  void ReleaseImages();

  int32_t count_ = 1;
  QonZTccb* images_[kImageCount] = {};
  int32_t entryCount_ = 0;
  Entry* entries_ = nullptr;
  void* member_ = nullptr;
};

// Makes the drawing object for a chunk of a layer stream (type, file,
// argument), or null when the chunk holds none.
using QonZLayerFactory = QonZBSBase* (*)(int32_t chunkType, QonZFileFormat* file, void* argument);

class QonZLayer : public QonZListElement, public QonZObjContents {
public:
  static constexpr int32_t kChunkImage = 256;
  static constexpr int32_t kChunkSkipped = 257;
  static constexpr int32_t kChunkHeader = 13;
  static constexpr int32_t kChunkArea = 4;
  static constexpr int32_t kChunkAreaWithHeader = 10;
  static constexpr int32_t kHeaderSize = 36;

  explicit QonZLayer(const char* name = nullptr);
  QonZLayer(const QonZLayer& other);
  QonZLayer& operator=(const QonZLayer&) = delete;
  ~QonZLayer() override;

  virtual QonZLayer* Clone();
  virtual int16_t BeginRender(uint8_t flag);
  virtual int16_t EndRender();

  int32_t ResolveIndex(int32_t position) const;
  int16_t InsertElement(QonZBSBase* element, int32_t position, QonZRectList* redraw, const QonZScaleOffset* outer,
                        bool link, int32_t linkArgument);
  int16_t DeleteElement(int32_t position, QonZRectList* redraw, const QonZScaleOffset* outer);
  int16_t DeleteAllElements(QonZRectList* redraw, const QonZScaleOffset* outer);
  int16_t MoveElement(int32_t from, int32_t to, QonZRectList* redraw, const QonZScaleOffset* outer);
  int16_t MergeFrom(QonZLayer* other, int32_t position, QonZRectList* redraw, const QonZScaleOffset* outer);
  int16_t RemoveFromGroup(int32_t position);
  void GetBoundingRect(QonZRect* out, const QonZScaleOffset* outer);
  int16_t SetSharedContext(QonZLayerSharedContext* context);
  QonZLayerSharedContext* GetSharedContext() const { return context_; }
  // Replaces the area by a copy of the given one (none for null); 0.
  int16_t SetArea(const QonZArea* area);
  const QonZArea* GetArea() const { return area_; }

  int16_t ReadFrom(QonZFileFormat* file, QonZLayerFactory factory, int32_t position, void* factoryArgument,
                   int32_t elementArgument, bool readImage, int32_t linkArgument, bool loadToMemory,
                   bool restoreNumber);
  static int16_t ReadElements(QonZList* list, QonZFileFormat* file, QonZLayerFactory factory, int32_t start,
                              void* factoryArgument, int32_t elementArgument, int32_t count, int32_t linkArgument,
                              bool loadToMemory, bool restoreNumber);

  // The element at an index, or null.
  QonZBSBase* GetElement(int32_t index);
  QonZList* GetElements() { return &elements_; }
  int32_t GetCount() const { return elements_.GetCount(); }
  int32_t GetCurrentIndex() const { return current_; }
  void SetCurrentIndex(int32_t index) { current_ = index; }
  const char* GetName() const { return name_; }
  void SetName(const char* name);
  int32_t GetLayerValue() const { return value_; }
  void SetLayerValue(int32_t v) { value_ = v; }
  int32_t GetRenderMode() const { return renderMode_; }
  void SetRenderMode(int32_t mode) { renderMode_ = mode; }
  QonZTccb* GetLayerImage() const { return image_; }
  // Takes over the image (the old one is deleted through its section).
  void SetLayerImage(QonZTccb* image);
  int32_t IsComplete() const { return complete_; }

private:
  // Appends the area of the element at index (its placed rectangle minus
  // what the elements above cover) to the caller's list.
  void AddRedrawArea(int32_t index, QonZRectList* redraw, const QonZScaleOffset* outer);
  // Resolution of an insertion place (0..count), or -1.
  int32_t ResolveInsert(int32_t position) const;
  // Resolution of an existing element (0..count-1), or -1.
  int32_t ResolveExisting(int32_t position) const;
  static void DeleteImage(QonZTccb* image);
  // Sets the current index asked for by a stream (-2: the last element).
  int16_t FinishRead(int32_t wantCurrent);

  int32_t complete_ = 1;
  QonZList elements_;
  int32_t current_ = -1;
  QonZArea* area_ = nullptr;
  char* name_ = nullptr;
  int32_t value_ = 0;
  QonZTccb* image_ = nullptr;
  int32_t renderMode_ = 1000;
  QonZLayerSharedContext* context_ = nullptr;
};

// Asks the element after the index for ExcludeCoveredAreas; 0 when there is
// no such element.
int16_t ExcludeAbove(QonZLayer* layer, int32_t index, QonZRectList* list, const QonZScaleOffset* outer);
