// The drawing object of a layer that shows an image element: it makes up
// one picture at the width the destination needs from the element's body
// that fits best, crops it by a trimming area and by the picture of a
// trimming element, and draws it into rendering results, passing the rest
// of each request to the object below.
//
// Both elements are held through shared reference records: copies share an
// element until one of them changes it, and the change goes to a private
// clone (copy on write).
//
// Record (32-bit little-endian words, offsets from the header's first
// byte): version 1, header size 48, offsets of the image element, the
// trimming area (and its class tag), the trimming element, the trimming
// placement and the end, then zeros to 48; the base part follows the
// header. Every stored offset must lie inside the record's data (-10707).
#pragma once

#include <cstdint>
#include <mutex>

#include "QonBasicLibs/drawing/QonZBSBase.h"

class QonFImageElement;
class QonZArea;
class QonZTccb;

// Shared by every drawing object that shows the same element: sharers
// beyond the first and the element (may be null).
struct QonFBSImageElementRef {
  int32_t count = 0;
  QonFImageElement* element = nullptr;
};

// The next value of the process-wide picture id counter (then counted up).
uint32_t QonZTccbIdCounterNext();

class QonFBSImage : public QonZBSBase {
public:
  static constexpr int32_t kObjectType = 10;
  static constexpr int32_t kHeadSize = 48;

  QonFBSImage() = default;
  QonFBSImage(const QonFBSImage& other);
  // Only the base part of another drawing object, own fields at their
  // defaults, and a new creation number.
  explicit QonFBSImage(const QonZBSBase& base);
  QonFBSImage& operator=(const QonFBSImage&) = delete;
  ~QonFBSImage() override;

  int32_t GetObjectType() override { return kObjectType; }
  QonZBSBase* Clone() override;
  void GetRect(QonZRect* out) override;
  void GetPlacedRect(QonZRect* out, const QonZScaleOffset* outer) override;
  void GetExtentRect(QonZRect* out) override;
  void GetPlacedExtentRect(QonZRect* out, const QonZScaleOffset* outer) override;
  int16_t DisposeCache() override { return DiscardCache(); }
  int16_t ReadFrom(QonZFileFormat* stream, int32_t a, int32_t b, bool restoreNumber) override;
  int16_t WriteTo(QonZFileFormat* stream, int32_t kind, int32_t a, int32_t b, int32_t c, bool storeNumber) override;
  int32_t GetSaveWeight() override;
  // The main body is inline and writing it must encode its picture.
  bool HasData() override;
  int16_t LoadImageToMemory(int32_t argument) override;
  void FreeImageMemory() override;
  int16_t Render(QonZList* results, const QonZRect& update, void* display, int32_t mode) override;
  int16_t EndRender() override;
  int16_t HitTestRects(int32_t* indices, int32_t* count, QonZRectList* query, bool precise,
                       const QonZScaleOffset* outer, const QonZRect* margins) override;
  // Lets two equal image objects share memory: the made-up pictures' equal
  // blocks (that status is answered), and equal elements (one record for
  // both) or their bodies' images. 0 for an object of another type.
  int16_t Optimize(QonZBSBase* other, int32_t flag, int32_t argument) override;
  // Resets the write state of every body of both elements, then stores the
  // option byte.
  int16_t SetWriteOption(uint8_t option) override;

  // 1 while a rendering result refers to the picture or when there is none;
  // else the picture is deleted and 0 answered. Ordered against making up
  // and rendering by one lock: the tile store may call it from any thread.
  int16_t DiscardCache();

  // Small-image hooks, under the names the display's image object fills
  // in (PrepareFirstElement, PrepareSecondElement): nothing here, 0.
  virtual int16_t MakeUpSmallImage(int32_t kinds) { return PrepareFirstElement(static_cast<uint32_t>(kinds)); }
  virtual int16_t MakeUpSmallTrimmingImage(int32_t kinds) {
    return PrepareSecondElement(static_cast<uint32_t>(kinds));
  }
  // The object takes the element over (null: none).
  virtual int16_t SetImageElement(QonFImageElement* element, uint8_t now);
  virtual QonFImageElement* GetImageElement() const;
  // Where the image element's main body lives (its MainBodyIs... answers);
  // 0 without an element.
  virtual uint8_t IsMainBodyLink() const;
  virtual uint8_t IsMainBodyOnDisc() const;
  virtual uint8_t IsMainBodyOnFCD() const;
  virtual uint8_t IsMainBodyOnFPX() const;
  virtual uint8_t IsMainBodyOnPCD() const;
  // A clone of the area is kept (null: none); relative: the area was given
  // in layer coordinates and is kept relative to the placement.
  virtual int16_t SetTrimmingArea(const QonZArea* area, uint8_t relative);
  virtual QonZArea* GetTrimmingArea() const { return trimmingArea_; }
  virtual int16_t SetTrimmingElement(QonFImageElement* element, uint8_t now);
  virtual QonFImageElement* GetTrimmingElement() const;
  virtual int16_t SetTrimmingPlacement(const QonZScaleOffset* placement);
  virtual QonZScaleOffset GetTrimmingPlacement() const { return trimmingPlacement_; }
  virtual int16_t SetTrimmingEnabled(uint8_t on);
  virtual uint8_t IsTrimmingEnabled() const { return trimmingEnabled_; }
  virtual int16_t SetSmallImageSize(int32_t size, uint8_t option, uint8_t now);
  // Replaces the link bodies of the image element (main) and of the
  // trimming element (trimming) by inline copies, in private clones that
  // then replace the elements: 1 when no body was replaced, else the last
  // status (0 on success).
  virtual int16_t EmbedLinkedImages(uint8_t main, uint8_t trimming);
  virtual int16_t MakeUpAllSmallImages() { return MakeUpSmallImage(0); }
  virtual double GetImageAngle() const;
  virtual int16_t SetImageAngle(double degrees);
  virtual double GetTrimmingAngle() const;
  virtual int16_t SetTrimmingAngle(double degrees);
  virtual double GetAngle() const { return GetImageAngle(); }
  // Turns the image and the trimming element together about the image's
  // centre.
  virtual int16_t SetAngle(double degrees);
  virtual uint8_t GetImageMirrorHorizontal() const;
  virtual uint8_t GetImageMirrorVertical() const;
  virtual int16_t SetImageMirrorHorizontal(uint8_t on);
  virtual int16_t SetImageMirrorVertical(uint8_t on);
  virtual uint8_t GetTrimmingMirrorHorizontal() const;
  virtual uint8_t GetTrimmingMirrorVertical() const;
  virtual int16_t SetTrimmingMirrorHorizontal(uint8_t on);
  virtual int16_t SetTrimmingMirrorVertical(uint8_t on);
  virtual uint8_t GetMirrorHorizontal() const { return GetImageMirrorHorizontal(); }
  virtual uint8_t GetMirrorVertical() const { return GetImageMirrorVertical(); }
  virtual int16_t SetMirrorHorizontal(uint8_t on);
  virtual int16_t SetMirrorVertical(uint8_t on);
  virtual int16_t SetSkipDiscLinks(uint8_t on) {
    skipDiscLinks_ = on;
    return 0;
  }
  virtual uint8_t GetSkipDiscLinks() const { return skipDiscLinks_; }
  virtual int16_t SetSkipDiscLinksQuick(uint8_t on) {
    skipDiscLinksQuick_ = on;
    return 0;
  }
  virtual uint8_t GetSkipDiscLinksQuick() const { return skipDiscLinksQuick_; }
  // The image element's thumbnail switch (1 without an element).
  virtual uint8_t IsThumbnailEnabled() const;
  virtual int16_t SetThumbnailEnabled(uint8_t on);

  // The names the display's image object uses.
  virtual int16_t ReleaseMemory() { return 0; }
  virtual int16_t PrepareFirstElement(uint32_t /*mode*/) { return 0; }
  virtual int16_t PrepareSecondElement(uint32_t /*mode*/) { return 0; }
  QonFImageElement* GetFirstElement() const { return GetImageElement(); }
  QonFImageElement* GetSecondElement() const { return GetTrimmingElement(); }
  int16_t SetFirstElement(QonFImageElement* e, uint8_t now) { return SetImageElement(e, now); }
  int16_t SetSecondElement(QonFImageElement* e, uint8_t now) { return SetTrimmingElement(e, now); }
  bool IsPrepareEnabled() const { return smallImageEnabled_ != 0; }
  int32_t GetPreparedSize() const { return smallImageSize_; }
  uint8_t GetPrepareOption() const { return smallImageOption_; }
  void GetSizeLimitHigh(QonZBSSize* out) const { GetSizeOfBSObject(out); }
  void GetSizeLimitLow(QonZBSSize* out) const;
  int16_t ReleaseMadeUpTccb() { return DiscardCache(); }
  // The reduced bodies of an element (MakeReducedBodies with the mode as
  // the body type, the option as the halving flag and the two classes).
  static int16_t PrepareElementCache(uint32_t mode, QonFImageElement* element, int32_t size, uint8_t option,
                                     int32_t qualityClass, int32_t zoomClass);

  // Makes up, keeps or replaces the picture for the mode and destination.
  void MakeUpTccb(int32_t mode, const QonZScaleOffset* dest);
  // Crops a newly built picture by the area and the trimming element.
  void TrimmingTccb(int32_t mode);

  QonZTccb* GetMadeUpTccb() const { return m_pMadeUpTccb; }
  uint8_t IsMadeUpInUse() const { return madeUpInUse_; }
  QonZRect GetMadeUpRect() const { return madeUpRect_; }
  // Picture pixels to image-element coordinates: the picture rectangle p
  // centred on q and scaled to fit inside it.
  static QonZScaleOffset MadeUpToImage(const QonZRect& p, const QonZRect& q);

private:
  using Setter = int16_t (*)(QonFImageElement*, double);
  static void ReleaseRef(QonFBSImageElementRef** ref);
  static void ResetElementRef(QonFBSImageElementRef** ref, QonFImageElement* element);
  static QonFImageElement* ElementOf(const QonFBSImageElementRef* ref) { return ref ? ref->element : nullptr; }
  // A clone of the element with its link bodies replaced by inline copies,
  // or null when none was replaced; *status the last remove or insert status.
  static QonFImageElement* EmbeddedClone(QonFImageElement* e, bool refresh, bool* replaced, int16_t* status);
  // Shares the other's record when both elements are equal, else lets the
  // bodies share their images.
  static void ShareElement(QonFBSImageElementRef** mine, QonFBSImageElementRef* theirs, bool compact);
  bool HasTrimmingBodies() const;
  bool QuickState() const { return !forcedPrimary_ && secondaryRequested_; }
  int16_t ReplaceWithClone(QonFBSImageElementRef** ref, double value, bool angle, int which);
  // With the guard held.
  int16_t DiscardLocked();
  static void DeletePicture(QonZTccb* t);
  void StampPicture(QonZTccb* t);
  int16_t PassDown(QonZList* results, const QonZRect& rect, void* display, int32_t mode);

  QonZTccb* m_pMadeUpTccb = nullptr;
  uint8_t madeUpInUse_ = 0;
  QonZRect madeUpRect_{0, 0, 0, 0};
  int32_t madeUpMode_ = 0;
  QonZArea* trimmingArea_ = nullptr;
  QonFBSImageElementRef* m_pTrimmingElementRef = nullptr;
  QonZScaleOffset trimmingPlacement_;
  QonFBSImageElementRef* m_pImageElementRef = nullptr;
  uint8_t smallImagePending_ = 0;
  int32_t smallImageSize_ = 160;
  uint8_t smallImageEnabled_ = 0;
  uint8_t smallImageOption_ = 1;
  uint8_t trimmingEnabled_ = 1;
  uint8_t skipDiscLinks_ = 0;
  uint8_t skipDiscLinksQuick_ = 0;
  // Orders the picture's making up, use and discarding.
  std::recursive_mutex madeUpGuard_;
};

// Installs the area-creation hook for the landed area classes, so that a
// stored trimming area is made again when a record is read.
void QonFInstallAreaHook();

// Fills the image entries of the drawing objects' service table (keeping
// the other entries) and installs the area hook. newElement makes the empty
// elements the layer loaders hand to new image objects.
void QonFInstallLayerImageServices(QonFImageElement* (*newElement)());
