// One way in which the image model holds the pixels of one picture: the
// base of the image bodies, and the plain body (type 0) that keeps a tiled
// image given by the caller.
//
// A body holds its source as a shared QonZTccbElement and builds, on demand,
// the derived images its owner's filters and orientation call for (filtered,
// transformed, filtered-transformed), kept while callers pass the keep flag.
// Callers always receive a clone of their own. Derived images carry the
// body's discard callback (it always declines) and take a fresh serial each
// time they are used, so the tile store meets the least recently used first.
//
// Common record (little-endian, offsets from the record's first byte):
// version 1; time-stamp offset (52, or 0 without a time stamp); kind code;
// quality code; the rectangle (left, top, right, bottom); valid flag and
// main flag (one byte each); 18 zero bytes; then the 16-byte time record.
#pragma once

#include <cstdint>

#include "QonBasicLibs/core/QonZListElement.h"
#include "QonBasicLibs/core/QonZRect.h"
#include "QonBasicLibs/core/QonZTime.h"

class QonFImageElement;
class QonFImageLinkDescriptor;
class QonZFileFormat;
class QonZList;
class QonZProgress;
class QonZTccb;
class QonZImageFileIOLayerInfo;
class QonZPairArray;
class QonZTccbElement;
class SaveTbl;

// Constants of the image model.
class QonFImageTypes {
public:
  static constexpr int32_t kBodyPlain = 0;
  static constexpr int32_t kBodyLink = 1;
  static constexpr int32_t kBodyInline = 2;
  static constexpr int32_t kBodyThumbnail = 3;
  static constexpr int32_t kBodyCache = 4;
  static constexpr int32_t kDefaultCode = 128;
  static constexpr int16_t kWrongVersion = -10708;
  static constexpr int16_t kShortRecord = -10707;
  static constexpr int16_t kFailure = static_cast<int16_t>(0xFFFF);
};

class QonFImageBody : public QonZListElement, public QonFImageTypes {
public:
  static constexpr int32_t kRecordSize = 52;
  static constexpr int32_t kTimeRecordSize = 16;

  QonFImageBody() = default;
  QonFImageBody(const QonFImageBody& other);
  QonFImageBody& operator=(const QonFImageBody&) = delete;
  ~QonFImageBody() override;

  virtual QonFImageBody* Clone() const;
  virtual int16_t AttachTccb(QonZTccb* image);
  virtual int16_t AttachTccbOfFile(QonZTccb* image, const char* path);
  virtual int32_t GetBodyType() const { return kBodyPlain; }
  virtual bool IsLinkBody() const { return GetBodyType() == kBodyLink; }
  virtual bool IsOnDisc() const { return false; }
  virtual bool IsOnPhotoCD() const { return false; }
  virtual bool IsOnFlashPixCD() const { return false; }
  virtual bool IsOnFujiColorCD() const { return false; }
  virtual bool IsInlineBody() const { return GetBodyType() == kBodyInline; }
  virtual bool IsCacheBody() const { return GetBodyType() == kBodyCache; }
  virtual bool IsThumbnailBody() const { return GetBodyType() == kBodyThumbnail; }
  // A new image the caller owns, or null.
  virtual QonZTccb* MakeUpTccb(bool filtered, bool transformed, int32_t mode, bool keep, QonZProgress* progress);
  virtual bool IsImageReady(int32_t what, bool filtered, bool transformed, int32_t mode);
  // 0, or 2 when no rectangle is known (out untouched).
  virtual int16_t GetImageRect(QonZRect* out, bool transformed, int32_t unused);
  // -1 while a source is attached; null clears the rectangle.
  virtual int16_t SetImageRect(const QonZRect* rect);
  virtual QonZTime* GetTimeStamp(QonZTime* out) const;
  // Null: the current time.
  virtual int16_t SetTimeStamp(const QonZTime* time);
  virtual int16_t Optimize(QonFImageBody* other, bool compact, SaveTbl* table);
  // The table is the load's table of shared records (inline bodies share
  // the pictures of one data block through it); this class ignores it.
  virtual int16_t ReadFrom(QonZFileFormat* stream, QonZProgress* progress, SaveTbl* table);
  // share: a picture already written in this save may be written as a
  // reference to it; encoding and options: how an embedded picture is coded;
  // table: the save's block table; relocate: the body refers to what it
  // wrote afterwards. Only inline bodies use them.
  virtual int16_t WriteTo(QonZFileFormat* stream, QonZProgress* progress, bool share, int32_t encoding,
                          QonZImageFileIOLayerInfo* options, QonZPairArray* table, bool relocate);
  virtual int32_t GetWriteUnitCount() const { return 1; }
  virtual int16_t ResetWriteState() { return 0; }
  virtual int16_t GetSourceDescriptor(QonFImageLinkDescriptor* out) const;
  virtual bool HasSourceImage() const;
  virtual bool HasFilteredTccb() const { return m_FilteredTccb != nullptr; }
  virtual bool HasTransformedTccb() const { return m_TransformedTccb != nullptr; }
  virtual bool HasFilteredTransformedTccb() const { return m_FilteredTransformedTccb != nullptr; }
  virtual int16_t ReleaseImages();

  // 0 when at least one image went, else 1.
  int16_t ReleaseImagesByMask(uint8_t mask);
  int16_t SetDirty(bool dirty) {
    m_Dirty = dirty ? 1 : 0;
    return 0;
  }
  bool IsDirty() const { return m_Dirty != 0; }
  static bool CompareBodyLists(QonZList& a, QonZList& b);

  void SetOwner(QonFImageElement* owner) { m_Owner = owner; }
  QonFImageElement* GetOwner() const { return m_Owner; }
  QonZTccbElement* GetSource() const { return m_Source; }
  const QonZTccb* GetFilteredTccb() const { return m_FilteredTccb; }
  const QonZTccb* GetTransformedTccb() const { return m_TransformedTccb; }
  const QonZTccb* GetFilteredTransformedTccb() const { return m_FilteredTransformedTccb; }
  int32_t GetTransformedMode() const { return m_TransformedMode; }

  int32_t m_KindCode = kDefaultCode;
  int32_t m_QualityCode = kDefaultCode;
  QonZRect m_ImageRect{0, 0, 0, 0};
  uint8_t m_ImageRectValid = 0;
  uint8_t m_MainFlag = 0;

protected:
  // The discard callback of derived images: never gives an image up.
  static int KeepImage(void* owner, QonZTccb* image);
  // Gives a derived image the body's hook and a fresh serial.
  void Hook(QonZTccb* image);
  static void DeleteImage(QonZTccb** image);
  // A copy of the image in its own section, its lock held; null on failure.
  static QonZTccb* Duplicate(QonZTccb* image);
  // The source's tiled image (deferred pixels read first), or null.
  QonZTccb* SourceTccb() const;
  int16_t Attach(QonZTccb* image, bool ofFile, const char* path);
  // Builds m_TransformedTccb (rotate and/or mirror) from the source.
  QonZTccb* BuildTransformed(bool rotate, bool mirror, int32_t mode, bool keep, QonZProgress* progress);
  // Makes the turned copy of from (mirror and/or rotate) into a new image.
  QonZTccb* Turn(QonZTccb* from, bool rotate, bool mirror, int32_t mode);
  QonZTccb* MakeUp(bool filtered, bool transformed, int32_t mode, bool keep, QonZProgress* progress);

  QonZTime m_TimeStamp;
  QonFImageElement* m_Owner = nullptr;
  uint8_t m_Dirty = 0;
  QonZTccbElement* m_Source = nullptr;
  QonZTccb* m_FilteredTccb = nullptr;
  QonZTccb* m_TransformedTccb = nullptr;
  int32_t m_TransformedMode = 0;
  QonZTccb* m_FilteredTransformedTccb = nullptr;
  int32_t m_FilteredTransformedMode = 0;
};
