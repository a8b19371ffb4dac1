// One picture of the image model: its bodies (the main body that says where
// the picture comes from, and thumbnail and cache bodies made on demand for
// faster views), its name, rotation angle, mirroring and filter package.
// The element picks the body that best serves a request (FindBody), answers
// for its main body, applies its settings to pixels, and stores itself as
// one record of a container stream. The application's element fills the
// file-system operations (thumbnail and cache lookup, bodies by kind).
//
// Element record (little-endian, offsets from the record's first byte): a
// 56-byte header (version 1; 4 reserved; the angle as a double; name
// offset (56, or 0) and length with its zero; package offset; body count;
// bodies offset; the two mirror flags and the reserved byte; 17 zero
// bytes); then the name; the package when it holds a class; per stored
// link or inline body its 32-bit type and its record.
//
// No lock: one element is used by one thread at a time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "QonBasicLibs/core/QonZList.h"
#include "QonBasicLibs/core/QonZListElement.h"
#include "QonBasicLibs/core/QonZRect.h"
#include "QonBasicLibs/core/QonZStringEx2.h"
#include "QonBasicLibs/core/QonZTime.h"
#include "imaging/elements/QonFImageBody.h"
#include "imaging/elements/QonFPackage.h"

class QonFImageBodyLink;
class QonZTccb;

// One cache or thumbnail image found for a body.
struct CacheImageRecord {
  QonZStringEx2 path;
  QonZRect rect{0, 0, 0, 0};
  int32_t kindCode = QonFImageTypes::kDefaultCode;
  int32_t qualityCode = QonFImageTypes::kDefaultCode;
};

class QonFImageElement : public QonZListElement, public QonFImageTypes {
public:
  static constexpr int32_t kRecordHeadSize = 56;
  static constexpr int32_t kThumbnailKind = 16;
  // Automatic creation after a miss waits this many seconds.
  static constexpr int64_t kAutoCreatePause = 10;

  // FindBody's selectors.
  static constexpr int32_t kSelectMain = 0;
  static constexpr int32_t kSelectThumbnail = 1;
  static constexpr int32_t kSelectThumbnailCreation = 3;
  static constexpr int32_t kSelectWidth = 10;
  static constexpr int32_t kSelectHeight = 11;
  static constexpr int32_t kSelectShorter = 12;
  static constexpr int32_t kSelectLonger = 13;

  QonFImageElement() = default;
  // Name, angle, option bytes, package and clones of every body;
  // m_LastAutoCreate starts anew.
  QonFImageElement(const QonFImageElement& other);
  QonFImageElement& operator=(const QonFImageElement&) = delete;
  ~QonFImageElement() override;

  // 0 and the thumbnail file of the source and its quality code; 0xFFFF here.
  virtual int16_t SearchThumbnail(const char* sourcePath, std::string* thumbnailPath, int32_t* qualityCode);
  // 0 and the cache images of the body; 0xFFFF here.
  virtual int16_t SearchCache(QonFImageBody* body, std::vector<CacheImageRecord>* records);
  virtual QonFImageElement* Clone() const { return nullptr; }
  // Runs the package over the image in place.
  virtual int16_t ApplyFilters(QonZTccb* image);
  // Renders source turned by minus the angle about its centre into
  // destination, the centre landing on the centre of the turned rectangle.
  virtual int16_t RenderRotated(QonZTccb* source, QonZTccb* destination, int32_t mode);
  // The bounding rectangle of rect turned by the angle, moved back to rect's
  // top-left corner.
  virtual void GetRotatedRect(QonZRect* out, const QonZRect& rect) const;
  // Mirrors the image in place by the two flags.
  virtual int16_t ApplyMirror(QonZTccb* image);
  // Kind 0: a plain body; no other kind here.
  virtual QonFImageBody* CreateBody(int32_t kind);
  virtual QonFImageBody* CreateInlineBodyCopy(QonFImageBodyLink* link);
  virtual bool IsWorthStoring();
  virtual int16_t ReleaseAllImages();
  // The table is the load's table of shared records, handed to the bodies.
  virtual int16_t ReadFrom(QonZFileFormat* stream, QonZProgress* progress, SaveTbl* table);
  // The five further arguments go to the bodies unchanged.
  virtual int16_t WriteTo(QonZFileFormat* stream, QonZProgress* progress, bool share, int32_t encoding,
                          QonZImageFileIOLayerInfo* options, QonZPairArray* table, bool relocate);
  virtual int32_t GetWriteUnitCount() const;
  virtual bool IsEqual(const QonFImageElement& other) const;
  virtual int16_t LoadInlineImages(int32_t argument);
  virtual void ReleaseInlineData();
  virtual int16_t Optimize(QonFImageElement* other, bool compact, SaveTbl* table);
  virtual int16_t ReleaseImagesOutsideWidth(const int32_t& maximum, const int32_t& minimum);
  // The names the display's image object uses; the pairs' widths bound.
  int16_t ReleaseAllBodyImages() { return ReleaseAllImages(); }
  template <class Pair>
  int16_t ReleaseBodyImagesOutside(const Pair& high, const Pair& low) {
    return ReleaseImagesOutsideWidth(high.width, low.width);
  }

  // Filter parameter classes in the package.
  virtual int32_t GetPackageCount() const { return m_Package.GetCount(); }

  int16_t SetName(const char* name);
  const char* GetName() const { return m_Name ? m_Name->c_str() : nullptr; }
  int16_t SetAngle(double degrees);
  double GetAngle() const { return m_Angle; }
  int16_t SetPackage(const QonFPackage& package);
  const QonFPackage& GetPackage() const { return m_Package; }
  int16_t SetMirrorHorizontal(bool flag);
  int16_t SetMirrorVertical(bool flag);
  int16_t SetThumbnailEnabled(bool flag);
  bool IsThumbnailEnabled() const { return m_ThumbnailEnabled != 0; }

  int32_t GetBodyCount() const { return m_Bodies.GetCount(); }
  QonFImageBody* GetBodyAt(int32_t index);
  // Before the body at index (-1 appends); the element owns it then.
  // -10202 beyond the list (the caller keeps the body).
  int16_t InsertBody(QonFImageBody* body, int32_t index);
  int16_t RemoveBody(int32_t index);
  QonFImageBody* GetMainBody();

  // Lists end with -1; null accepts everything. Bound A above bound B asks
  // for the largest candidate, else the smallest. Null when none serves.
  QonFImageBody* FindBody(int32_t selector, int32_t boundA, int32_t boundB, const int32_t* kindList,
                          const int32_t* qualityList, const int32_t* typeList, int32_t what, bool filtered,
                          bool transformed, int32_t mode, bool eagerCreate, bool discFilter);

  // Main-body forwarders (FindBody with the default criteria).
  int16_t GetImageRect(QonZRect* rect, bool transformed, int32_t unused);
  int16_t GetImageRectDouble(double* left, double* top, double* right, double* bottom, bool transformed,
                             int32_t unused);
  int16_t SetImageRect(const QonZRect* rect);
  void GetTimeStamp(QonZTime* out);
  int16_t SetTimeStamp(const QonZTime* time);
  int32_t GetLinkFlag1();
  int32_t GetLinkFlag2();
  int16_t SetLinkFlag1(int32_t value);
  int16_t SetLinkFlag2(int32_t value);
  bool MainBodyIsInline();
  bool MainBodyIsLink();
  bool MainBodyIsOnDisc();
  bool MainBodyIsOnPhotoCD();
  bool MainBodyIsOnFlashPixCD();
  bool MainBodyIsOnFujiColorCD();

  int64_t GetLastAutoCreate() const { return m_LastAutoCreate; }

  double m_Angle = 0.0;
  uint8_t m_MirrorHorizontal = 0;
  uint8_t m_MirrorVertical = 0;
  uint8_t m_Reserved = 0;

protected:
  // The current time in seconds; a test clock may stand in.
  virtual int64_t CurrentSeconds() const;
  bool IsAutoCreateDue() const;
  bool EnsureThumbnailBody(const int32_t* qualityList);
  bool EnsureCacheBodies(int32_t selector, int32_t low, int32_t high, const int32_t* kindList,
                         const int32_t* qualityList);
  QonFImageBody* DefaultMainBody();
  QonFImageBodyLink* MainLinkBody();
  void ReleaseBodyImages(uint8_t mask);

  std::optional<std::string> m_Name;
  QonFPackage m_Package;
  QonZList m_Bodies;
  int64_t m_LastAutoCreate = -1;
  uint8_t m_ThumbnailEnabled = 1;
};
