// One picture of the image model.
#include "imaging/elements/QonFImageElement.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>

#include "QonBasicLibs/core/QonZComparePath.h"
#include "QonBasicLibs/core/QonZFileFormat.h"
#include "QonBasicLibs/core/QonZProgress.h"
#include "QonBasicLibs/core/QonZStrSJIS.h"
#include "QonBasicLibs/drawing/QonZTccbElement.h"
#include "QonBasicLibs/drawing/TccbPaint.h"
#include "QonBasicLibs/tiles/QonZTccb.h"
#include "QonBasicLibs/tiles/TccbImageFiles.h"
#include "imaging/elements/QonFImageBodyInline.h"
#include "imaging/elements/QonFImageBodyLink.h"
#include "imaging/elements/RecordIO.h"
#include "imaging/elements/RotateTccb.h"
#include "imaging/filters/QonFBaseParamClass.h"

namespace {

constexpr uint32_t kVersion = 1;
constexpr double kTolerance = 1e-10;
// Every stored body takes at least its 32-bit type and the 52-byte common
// record.
constexpr int64_t kLeastBodyBytes = 4 + QonFImageBody::kRecordSize;

// No list accepts any value, while a list that starts with its end mark -1 accepts none; -1 itself
// can therefore not be listed.
bool InList(const int32_t* list, int32_t value) {
  if (!list) return true;
  for (; *list != -1; ++list)
    if (*list == value) return true;
  return false;
}

// Within the other value plus or minus |1e-10 x other|, bounds included.
bool NearlyEqual(double value, double other) {
  // The width of the band follows other: for 90 it is 9e-9, for 0 it is 0, so next to zero just an
  // exact match passes.
  const double tolerance = std::fabs(kTolerance * other);
  return value >= other - tolerance && value <= other + tolerance;
}

double Normalise(double degrees) {
  if (degrees < 0.0 || degrees >= 360.0) {
    // std::fmod keeps the sign of its first argument, hence the second step: -450 gives -90 and
    // then 270, while 720 gives 0.
    degrees = std::fmod(degrees, 360.0);
    if (degrees < 0.0) degrees += 360.0;
  }
  return degrees;
}

// The default branch answers for the longer side and for unknown selectors alike, so callers test
// IsSizeSelector first. A 640 x 480 rectangle gives 480 for the shorter side and 640 for the
// longer.
int32_t SizeBySelector(int32_t selector, const QonZRect& r) {
  switch (selector) {
    case QonFImageElement::kSelectWidth: return r.Width();
    case QonFImageElement::kSelectHeight: return r.Height();
    case QonFImageElement::kSelectShorter: return std::min(r.Width(), r.Height());
    default: return std::max(r.Width(), r.Height());
  }
}

bool IsSizeSelector(int32_t selector) {
  return selector >= QonFImageElement::kSelectWidth && selector <= QonFImageElement::kSelectLonger;
}

// The native resolved paths of two descriptors name one file (without
// regard to case; two without path count as equal).
bool SameNativePath(const QonFImageLinkDescriptor& a, const QonFImageLinkDescriptor& b) {
  const char* pa = a.GetPath(1);
  const char* pb = b.GetPath(1);
  if (!pa || !pb) return !pa && !pb;
  return QonZStrEqualNoCase(pa, pb);
}

// Keeps a repeated search from adding a file twice. The type must match too, so the same path may
// serve a cache body and a thumbnail body. A body that cannot name its source counts as different.
bool HasBodyWithPath(QonZList& bodies, int32_t type, const QonFImageLinkDescriptor& link) {
  for (int32_t i = 0; i < bodies.GetCount(); ++i) {
    auto* b = static_cast<QonFImageBody*>(bodies.GetAtSeq(i));
    if (!b || b->GetBodyType() != type) continue;
    QonFImageLinkDescriptor d;
    if (b->GetSourceDescriptor(&d) == 0 && SameNativePath(d, link)) return true;
  }
  return false;
}

}  // namespace

// The bodies are cloned, not shared, and get this element as owner; one whose Clone gives null is
// left out. m_LastAutoCreate starts at -1 instead of the other's time, so the other element's
// pause between automatic searches does not carry over.
QonFImageElement::QonFImageElement(const QonFImageElement& other)
    : QonZListElement(other),
      QonFImageTypes(other),
      m_Angle(other.m_Angle),
      m_MirrorHorizontal(other.m_MirrorHorizontal),
      m_MirrorVertical(other.m_MirrorVertical),
      m_Reserved(other.m_Reserved),
      m_Name(other.m_Name),
      m_Package(other.m_Package),
      m_LastAutoCreate(-1),
      m_ThumbnailEnabled(other.m_ThumbnailEnabled) {
  auto& source = const_cast<QonZList&>(other.m_Bodies);
  for (int32_t i = 0; i < source.GetCount(); ++i) {
    auto* b = static_cast<QonFImageBody*>(source.GetAtSeq(i));
    if (QonFImageBody* copy = b ? b->Clone() : nullptr) {
      copy->SetOwner(this);
      m_Bodies.AddTail(copy);
    }
  }
}

QonFImageElement::~QonFImageElement() {
  m_Name.reset();
  while (QonZListElement* e = m_Bodies.RemoveHead()) {
    auto* b = static_cast<QonFImageBody*>(e);
    b->SetOwner(nullptr);
    delete b;
  }
}

int64_t QonFImageElement::CurrentSeconds() const {
  QonZTime now;
  now.SetCurrent();
  return now.GetValue();
}

int16_t QonFImageElement::SearchThumbnail(const char*, std::string*, int32_t*) { return kFailure; }

int16_t QonFImageElement::SearchCache(QonFImageBody*, std::vector<CacheImageRecord>*) { return kFailure; }

// Makes the plain kind and gives null for the rest. With this default, ReadFrom ends with kFailure
// at the first stored link or inline body, the two types that WriteTo stores.
QonFImageBody* QonFImageElement::CreateBody(int32_t kind) {
  return kind == kBodyPlain ? new (std::nothrow) QonFImageBody() : nullptr;
}

QonFImageBody* QonFImageElement::CreateInlineBodyCopy(QonFImageBodyLink*) { return nullptr; }

// Settings.

int16_t QonFImageElement::SetName(const char* name) {
  // Null removes the name, while an empty string is kept as a name of its own: IsEqual tells the
  // two apart and WriteTo stores the empty one as a single zero byte.
  if (!name) {
    m_Name.reset();
    return 0;
  }
  if (m_Name && *m_Name == name) return 0;
  // The temporary string is complete before the old one is replaced, so name may point into m_Name
  // itself.
  m_Name = std::string(name);
  return 0;
}

// The masks tell which made images a change spoils: angle and mirrors pass 12 (8 + 4), the filter
// package 10 (8 + 2), so images under bit 8 go in both cases and those under 1 stay.
// ReleaseAllImages passes 15 and takes in these four bits.
void QonFImageElement::ReleaseBodyImages(uint8_t mask) {
  for (int32_t i = 0; i < m_Bodies.GetCount(); ++i)
    if (auto* b = static_cast<QonFImageBody*>(m_Bodies.GetAtSeq(i))) b->ReleaseImagesByMask(mask);
}

int16_t QonFImageElement::SetAngle(double degrees) {
  const double stored = Normalise(m_Angle);
  const double wanted = Normalise(degrees);
  // Both sides are normalised, so 360 on an element at 0, or 90 on one at 450, changes nothing and
  // costs no images.
  if (NearlyEqual(stored, wanted)) return 0;
  m_Angle = wanted;
  ReleaseBodyImages(12);
  return 0;
}

int16_t QonFImageElement::SetPackage(const QonFPackage& package) {
  m_Package.Assign(package);
  ReleaseBodyImages(10);
  return 0;
}

int16_t QonFImageElement::SetMirrorHorizontal(bool flag) {
  // Compared as truth values, since ReadFrom stores the byte as it finds it and a 5 also means
  // set.
  if ((m_MirrorHorizontal != 0) != flag) {
    m_MirrorHorizontal = flag ? 1 : 0;
    ReleaseBodyImages(12);
  }
  return 0;
}

int16_t QonFImageElement::SetMirrorVertical(bool flag) {
  if ((m_MirrorVertical != 0) != flag) {
    m_MirrorVertical = flag ? 1 : 0;
    ReleaseBodyImages(12);
  }
  return 0;
}

int16_t QonFImageElement::SetThumbnailEnabled(bool flag) {
  const bool was = m_ThumbnailEnabled != 0;
  m_ThumbnailEnabled = flag ? 1 : 0;
  if (was && !flag) {
    for (int32_t i = 0; i < m_Bodies.GetCount(); ++i) {
      auto* b = static_cast<QonFImageBody*>(m_Bodies.GetAt(i));
      if (b && b->GetBodyType() == kBodyThumbnail) {
        RemoveBody(i);
        break;
      }
    }
  }
  return 0;
}

// Bodies.

QonFImageBody* QonFImageElement::GetBodyAt(int32_t index) {
  if (index == -1) index = m_Bodies.GetCount() - 1;
  return static_cast<QonFImageBody*>(m_Bodies.GetAt(index));
}

int16_t QonFImageElement::InsertBody(QonFImageBody* body, int32_t index) {
  if (!body) return kFailure;
  // -1 appends. With three bodies 0 to 3 are valid, 3 being the end. The element becomes the owner
  // when the insertion succeeds; after a failure the body is still the caller's.
  if (index == -1) index = m_Bodies.GetCount();
  if (index < 0 || index > m_Bodies.GetCount()) return QON_ZLIST_ERR_INSERT_INDEX;
  const int16_t s = m_Bodies.InsertAt(index, body);
  if (s == 0) body->SetOwner(this);
  return s;
}

int16_t QonFImageElement::RemoveBody(int32_t index) {
  if (index == -1) index = m_Bodies.GetCount() - 1;
  auto* b = static_cast<QonFImageBody*>(m_Bodies.RemoveAt(index));
  if (!b) return kFailure;
  b->SetOwner(nullptr);
  delete b;
  return 0;
}

QonFImageBody* QonFImageElement::GetMainBody() {
  for (int32_t i = 0; i < m_Bodies.GetCount(); ++i) {
    auto* b = static_cast<QonFImageBody*>(m_Bodies.GetAtSeq(i));
    if (b && b->m_MainFlag) return b;
  }
  return nullptr;
}

QonFImageBody* QonFImageElement::DefaultMainBody() {
  // kSelectMain switches off automatic creation in FindBody, so EnsureThumbnailBody and
  // EnsureCacheBodies can call this method without starting themselves again.
  return FindBody(kSelectMain, 0x7FFFFFFF, 0, nullptr, nullptr, nullptr, 0, true, true, 0, false, false);
}

QonFImageBodyLink* QonFImageElement::MainLinkBody() {
  QonFImageBody* b = DefaultMainBody();
  return b && b->GetBodyType() == kBodyLink ? dynamic_cast<QonFImageBodyLink*>(b) : nullptr;
}

// The body search.

bool QonFImageElement::IsAutoCreateDue() const {
  // A negative difference means that the clock was set back; counting it as due keeps the pause
  // from lasting until the clock has caught up.
  const int64_t since = CurrentSeconds() - m_LastAutoCreate;
  return since < 0 || since > kAutoCreatePause;
}

bool QonFImageElement::EnsureThumbnailBody(const int32_t* qualityList) {
  if (!m_ThumbnailEnabled) return false;
  bool added = false;
  // Wrapped in a lambda so that its early returns still reach the time stamp below: a search that
  // found nothing also starts the pause.
  [&] {
    QonFImageBody* main = DefaultMainBody();
    if (!main || main->GetBodyType() != kBodyLink) return;
    QonFImageLinkDescriptor source;
    if (main->GetSourceDescriptor(&source) != 0 || !source.GetPath(1)) return;
    std::string thumbnail;
    int32_t quality = kDefaultCode;
    const std::string sourcePath = source.GetPath(1);
    if (SearchThumbnail(sourcePath.c_str(), &thumbnail, &quality) != 0) return;
    if (!InList(qualityList, quality)) return;
    QonFImageLinkDescriptor link;
    link.SetPath(thumbnail.c_str(), false);
    if (HasBodyWithPath(m_Bodies, kBodyThumbnail, link)) return;
    QonFImageBody* body = CreateBody(kBodyThumbnail);
    auto* asLink = dynamic_cast<QonFImageBodyLink*>(body);
    if (!asLink) {
      delete body;
      return;
    }
    asLink->SetLink(&link, true, false);
    body->m_QualityCode = quality;
    body->SetOwner(this);
    m_Bodies.AddTail(body);
    added = true;
  }();
  m_LastAutoCreate = CurrentSeconds();
  return added;
}

// Turns the search results for the main body into cache bodies, but just those that pass the same
// kind, quality and size limits FindBody applies, so the list is not filled with bodies the
// request could not use. Unlike the thumbnail search, this also works for an inline main body.
bool QonFImageElement::EnsureCacheBodies(int32_t selector, int32_t low, int32_t high, const int32_t* kindList,
                                         const int32_t* qualityList) {
  bool added = false;
  [&] {
    QonFImageBody* main = DefaultMainBody();
    if (!main || (main->GetBodyType() != kBodyLink && main->GetBodyType() != kBodyInline)) return;
    std::vector<CacheImageRecord> records;
    if (SearchCache(main, &records) != 0 || records.empty()) return;
    for (CacheImageRecord& r : records) {
      if (!InList(kindList, r.kindCode) || !InList(qualityList, r.qualityCode) || !IsSizeSelector(selector)) continue;
      const int32_t size = SizeBySelector(selector, r.rect);
      if (size < 0 || size < low || size > high) continue;
      QonFImageLinkDescriptor link;
      link.SetPath(r.path.GetString(), false);
      if (HasBodyWithPath(m_Bodies, kBodyCache, link)) continue;
      QonFImageBody* body = CreateBody(kBodyCache);
      auto* asLink = dynamic_cast<QonFImageBodyLink*>(body);
      if (!asLink) {
        delete body;
        continue;
      }
      asLink->SetLink(&link, true, false);
      // Replaces the rectangle SetLink may have read from the file, so the body carries the size
      // that passed the test above.
      body->SetImageRect(&r.rect);
      body->m_KindCode = r.kindCode;
      body->m_QualityCode = r.qualityCode;
      body->SetOwner(this);
      m_Bodies.AddTail(body);
      added = true;
    }
  }();
  m_LastAutoCreate = CurrentSeconds();
  return added;
}

QonFImageBody* QonFImageElement::FindBody(int32_t selector, int32_t boundA, int32_t boundB, const int32_t* kindList,
                                          const int32_t* qualityList, const int32_t* typeList, int32_t what,
                                          bool filtered, bool transformed, int32_t mode, bool eagerCreate,
                                          bool discFilter) {
  // The order of the bounds carries the preference: 1000 and 100 ask for the largest body from 100
  // to 1000, 100 and 1000 for the smallest in the same range. Both ends are included, and equal
  // bounds count as smallest first.
  const bool largestFirst = boundA > boundB;
  const int32_t low = largestFirst ? boundB : boundA;
  const int32_t high = largestFirst ? boundA : boundB;
  const bool mayCreate = selector != kSelectMain && (what == 0 || what == 1);
  const bool wantsThumbnail = InList(kindList, kThumbnailKind);
  // Eager creation fills the list before the walk and ignores the pause; otherwise creation waits
  // until the walk has found nothing.
  if (eagerCreate && mayCreate) {
    if (wantsThumbnail) EnsureThumbnailBody(qualityList);
    if (selector != kSelectThumbnailCreation) EnsureCacheBodies(selector, low, high, kindList, qualityList);
  }

  QonFImageBody* found = nullptr;
  int32_t bestSize = largestFirst ? -1 : 0x7FFFFFFF;
  int32_t bestQuality = 0;
  for (int32_t i = 0; i < m_Bodies.GetCount(); ++i) {
    auto* b = static_cast<QonFImageBody*>(m_Bodies.GetAt(i));
    if (!b) continue;
    const int32_t type = b->GetBodyType();
    if (discFilter && type == kBodyLink) {
      auto* link = dynamic_cast<QonFImageBodyLink*>(b);
      if (link && link->IsLinkOnDisc()) continue;
    }
    if (typeList && !InList(typeList, type)) continue;
    if (selector == kSelectMain) {
      if (b->m_MainFlag && b->IsImageReady(what, filtered, transformed, mode)) return b;
    } else if (selector == kSelectThumbnail) {
      if (kindList && !wantsThumbnail) break;
      if (type == kBodyThumbnail && b->IsImageReady(what, filtered, transformed, mode)) return b;
    } else if (IsSizeSelector(selector)) {
      if (type == kBodyThumbnail || type == kBodyCache) {
        // Thumbnail and cache bodies are tested for access before their size is read, so one that
        // is not ready drops out here. A link body is measured without this test and meets
        // IsImageReady at the end.
        if (!b->IsImageReady(1, true, true, 0)) continue;
        if (auto* link = dynamic_cast<QonFImageBodyLink*>(b)) link->UpdateImageInfo(false);
      } else if (type == kBodyLink) {
        if (auto* link = dynamic_cast<QonFImageBodyLink*>(b)) link->UpdateImageInfo(false);
      }
      QonZRect r;
      if (b->GetImageRect(&r, true, 0) != 0) continue;
      const int32_t size = SizeBySelector(selector, r);
      if (size < 0 || size < low || size > high) continue;
      if (!InList(kindList, b->m_KindCode) || !InList(qualityList, b->m_QualityCode)) continue;
      // Equal sizes are decided by the higher quality code. Smallest first with (size 300, code
      // 1), (200, 1) and (200, 3): 300 beats the start value, 200 beats 300, and the last wins by
      // 3 over 1.
      const bool better = size == bestSize ? b->m_QualityCode > bestQuality
                                           : (largestFirst ? size > bestSize : size < bestSize);
      if (better && b->IsImageReady(what, filtered, transformed, mode)) {
        bestSize = size;
        bestQuality = b->m_QualityCode;
        found = b;
      }
    }
  }
  if (found) return found;
  if (!mayCreate || !IsAutoCreateDue()) return nullptr;
  bool added = false;
  // The call stands left of ||, so it runs whatever added holds; the other way round, a new
  // thumbnail would keep the cache bodies from being looked for in the next step.
  if (wantsThumbnail) added = EnsureThumbnailBody(qualityList) || added;
  if (selector != kSelectThumbnailCreation)
    added = EnsureCacheBodies(selector, low, high, kindList, qualityList) || added;
  if (!added) return nullptr;
  // Searches the longer list once more. When a body was added, m_LastAutoCreate has just been set,
  // so the nested call finds the pause running and does not create again.
  return FindBody(selector, low, high, kindList, qualityList, typeList, what, filtered, transformed, mode, false,
                  false);
}

// Main-body forwarders.

int16_t QonFImageElement::GetImageRect(QonZRect* rect, bool transformed, int32_t unused) {
  // The forwarders from here on go to the body DefaultMainBody finds; without one the status is
  // kFailure, and GetTimeStamp sets -1.
  QonFImageBody* b = DefaultMainBody();
  return b ? b->GetImageRect(rect, transformed, unused) : kFailure;
}

int16_t QonFImageElement::GetImageRectDouble(double* left, double* top, double* right, double* bottom,
                                             bool transformed, int32_t unused) {
  QonFImageBody* b = DefaultMainBody();
  if (!b) return kFailure;
  QonZRect r;
  const int16_t s = b->GetImageRect(&r, transformed, unused);
  if (s != 0) return s;
  if (left) *left = r.left;
  if (top) *top = r.top;
  if (right) *right = r.right;
  if (bottom) *bottom = r.bottom;
  return 0;
}

int16_t QonFImageElement::SetImageRect(const QonZRect* rect) {
  QonFImageBody* b = DefaultMainBody();
  return b ? b->SetImageRect(rect) : kFailure;
}

void QonFImageElement::GetTimeStamp(QonZTime* out) {
  if (!out) return;
  QonFImageBody* b = DefaultMainBody();
  if (b)
    b->GetTimeStamp(out);
  else
    out->SetValue(-1);
}

int16_t QonFImageElement::SetTimeStamp(const QonZTime* time) {
  QonFImageBody* b = DefaultMainBody();
  return b ? b->SetTimeStamp(time) : kFailure;
}

int32_t QonFImageElement::GetLinkFlag1() {
  QonFImageBodyLink* l = MainLinkBody();
  return l ? l->GetLinkFlag1() : 0;
}

int32_t QonFImageElement::GetLinkFlag2() {
  QonFImageBodyLink* l = MainLinkBody();
  return l ? l->GetLinkFlag2() : 0;
}

int16_t QonFImageElement::SetLinkFlag1(int32_t value) {
  QonFImageBodyLink* l = MainLinkBody();
  return l ? l->SetLinkFlag1(value) : kFailure;
}

int16_t QonFImageElement::SetLinkFlag2(int32_t value) {
  QonFImageBodyLink* l = MainLinkBody();
  return l ? l->SetLinkFlag2(value) : kFailure;
}

bool QonFImageElement::MainBodyIsInline() {
  QonFImageBody* b = GetMainBody();
  return b && b->IsInlineBody();
}
bool QonFImageElement::MainBodyIsLink() {
  QonFImageBody* b = GetMainBody();
  return b && b->IsLinkBody();
}
bool QonFImageElement::MainBodyIsOnDisc() {
  QonFImageBody* b = GetMainBody();
  return b && b->IsOnDisc();
}
bool QonFImageElement::MainBodyIsOnPhotoCD() {
  QonFImageBody* b = GetMainBody();
  return b && b->IsOnPhotoCD();
}
bool QonFImageElement::MainBodyIsOnFlashPixCD() {
  QonFImageBody* b = GetMainBody();
  return b && b->IsOnFlashPixCD();
}
bool QonFImageElement::MainBodyIsOnFujiColorCD() {
  QonFImageBody* b = GetMainBody();
  return b && b->IsOnFujiColorCD();
}

// Pixels.

int16_t QonFImageElement::ApplyFilters(QonZTccb* image) {
  return m_Package.Apply(image, nullptr, nullptr, nullptr, 1, nullptr, 0);
}

int16_t QonFImageElement::ApplyMirror(QonZTccb* image) {
  if (m_MirrorHorizontal) {
    const int16_t s = TccbFlipHorizontal(image, nullptr);
    if (s != 0) return s;
  }
  if (m_MirrorVertical) return TccbFlipVertical(image, nullptr);
  return 0;
}

// Keeps the top left corner and moves the other one to the size of the turned rectangle: (10, 20,
// 110, 70) at 90 degrees becomes 50 wide and 100 high and gives (10, 20, 60, 120). An empty
// rectangle or an angle of zero returns the rectangle as it is.
void QonFImageElement::GetRotatedRect(QonZRect* out, const QonZRect& rect) const {
  if (!out) return;
  double a = std::fmod(m_Angle, 360.0);
  if (rect.IsEmpty() || std::fabs(a) <= kTolerance) {
    *out = rect;
    return;
  }
  if (a < 0.0) a += 360.0;
  QonZRect turned;
  if (NearlyEqual(a, 90.0) || NearlyEqual(a, 180.0) || NearlyEqual(a, 270.0)) {
    const double whole = std::floor(a + kTolerance);
    const int32_t quarter = whole >= 2147483647.0 ? INT32_MAX : static_cast<int32_t>(whole);
    turned = RotateRectQuarterTurns(rect, 0, 0, quarter);
  } else {
    turned = TransformedBoundingRect(rect, (double(rect.left) + rect.right) / 2.0, (double(rect.top) + rect.bottom) / 2.0,
                                     a);
  }
  // Rectangles read from records may lie anywhere: the moved corner
  // saturates at the 32-bit limits.
  auto moved = [](int32_t from, int32_t low, int32_t high) {
    // Worked out in 64 bits, as the difference alone can pass 32: 2000000000 plus a width of
    // 500000000 is 2500000000 and is cut to 2147483647.
    const int64_t v = int64_t{from} + (int64_t{high} - low);
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
  };
  *out = QonZRect(rect.left, rect.top, moved(rect.left, turned.left, turned.right),
                  moved(rect.top, turned.top, turned.bottom));
}

int16_t QonFImageElement::RenderRotated(QonZTccb* source, QonZTccb* destination, int32_t mode) {
  if (!source || !destination) return kFailure;
  QonZRect from;
  source->GetRect(&from);
  QonZRect to;
  GetRotatedRect(&to, from);
  const double cx = (double(from.left) + from.right) / 2.0;
  const double cy = (double(from.top) + from.bottom) / 2.0;
  // The middle of the source lands on the middle of the turned rectangle. GetRotatedRect uses the
  // positive angle and RotateTccb the negative one; a rectangle turned either way needs the same
  // width and height, so the two agree on the size.
  const QonZPoint landing = to.GetCenter();
  int16_t status = 0;
  const bool written = RotateTccb(source, &from, cx, cy, destination, &to, landing.x, landing.y, -m_Angle, mode,
                                  nullptr, nullptr, &status);
  // A render that failed is no success, whatever the status word holds.
  if (!written) return status != 0 ? status : int16_t{-1};
  return status;
}

// Bookkeeping.

bool QonFImageElement::IsWorthStoring() {
  // False for an element that is nothing more than a link: no turn, mirror, filter or name, no
  // link flags set and no second link or inline body. Thumbnail and cache bodies do not count, as
  // WriteTo leaves them out.
  if (std::fabs(m_Angle) > kTolerance || m_Package.GetCount() > 0 || m_MirrorHorizontal || m_MirrorVertical)
    return true;
  if (m_Name && !m_Name->empty()) return true;
  QonFImageBody* main = GetMainBody();
  if (main && main->GetBodyType() != kBodyLink) return true;
  // Link flags the browser determined are worth keeping.
  if (auto* link = dynamic_cast<QonFImageBodyLink*>(main))
    if (link->GetLinkFlag1() != -1 || link->GetLinkFlag2() != -1) return true;
  for (int32_t i = 0; i < m_Bodies.GetCount(); ++i) {
    auto* b = static_cast<QonFImageBody*>(m_Bodies.GetAtSeq(i));
    if (b && !b->m_MainFlag && (b->GetBodyType() == kBodyLink || b->GetBodyType() == kBodyInline)) return true;
  }
  return false;
}

// Gives 0 when at least one body released something, 1 when none did. A negative status ends the
// walk, so the bodies behind it keep their images.
int16_t QonFImageElement::ReleaseAllImages() {
  bool any = false;
  for (int32_t i = 0; i < m_Bodies.GetCount(); ++i) {
    auto* b = static_cast<QonFImageBody*>(m_Bodies.GetAtSeq(i));
    if (!b) continue;
    const int16_t s = b->ReleaseImagesByMask(15);
    if (s < 0) return s;
    if (s == 0) any = true;
  }
  return any ? 0 : 1;
}

int32_t QonFImageElement::GetWriteUnitCount() const {
  int64_t units = 0;
  auto& bodies = const_cast<QonZList&>(m_Bodies);
  for (int32_t i = 0; i < bodies.GetCount(); ++i) {
    auto* b = static_cast<QonFImageBody*>(bodies.GetAtSeq(i));
    // Must count the same body types that WriteTo stores, or the units would not match the
    // writing.
    if (b && (b->GetBodyType() == kBodyLink || b->GetBodyType() == kBodyInline)) units += b->GetWriteUnitCount();
  }
  return static_cast<int32_t>(std::min<int64_t>(units, INT32_MAX));
}

// Compares the angles as stored, so 0 and 360 differ here though SetAngle treats them as one.
// m_ThumbnailEnabled and m_LastAutoCreate take no part.
bool QonFImageElement::IsEqual(const QonFImageElement& other) const {
  if (!NearlyEqual(m_Angle, other.m_Angle)) return false;
  if (m_MirrorHorizontal != other.m_MirrorHorizontal || m_MirrorVertical != other.m_MirrorVertical ||
      m_Reserved != other.m_Reserved)
    return false;
  if (m_Name != other.m_Name) return false;
  if (!m_Package.IsEqual(other.m_Package)) return false;
  return QonFImageBody::CompareBodyLists(const_cast<QonZList&>(m_Bodies), const_cast<QonZList&>(other.m_Bodies));
}

// Bodies that are not inline are passed over. A negative status, such as 0xFFFF for a body without
// a picture, ends the loop; bodies loaded before it stay loaded.
int16_t QonFImageElement::LoadInlineImages(int32_t argument) {
  bool any = false;
  for (int32_t i = 0; i < m_Bodies.GetCount(); ++i) {
    auto* b = dynamic_cast<QonFImageBodyInline*>(static_cast<QonFImageBody*>(m_Bodies.GetAtSeq(i)));
    if (!b) continue;
    const int16_t s = b->ReadImageOnMemory(argument);
    if (s < 0) return s;
    if (s == 0) any = true;
  }
  return any ? 0 : 1;
}

void QonFImageElement::ReleaseInlineData() {
  for (int32_t i = 0; i < m_Bodies.GetCount(); ++i)
    if (auto* b = dynamic_cast<QonFImageBodyInline*>(static_cast<QonFImageBody*>(m_Bodies.GetAtSeq(i))))
      b->ReleaseFileData();
}

int16_t QonFImageElement::Optimize(QonFImageElement* other, bool compact, SaveTbl* table) {
  if (!other) return 0;
  for (int32_t i = 0; i < m_Bodies.GetCount(); ++i) {
    auto* mine = static_cast<QonFImageBody*>(m_Bodies.GetAt(i));
    for (int32_t j = 0; mine && j < other->m_Bodies.GetCount(); ++j) {
      auto* theirs = static_cast<QonFImageBody*>(other->m_Bodies.GetAt(j));
      // compact is passed on with the other element's first body alone, so one of our bodies gets
      // it at most once.
      if (theirs) mine->Optimize(theirs, j == 0 ? compact : false, table);
    }
  }
  return 0;
}

int16_t QonFImageElement::ReleaseImagesOutsideWidth(const int32_t& maximum, const int32_t& minimum) {
  int16_t s = 0;
  for (int32_t i = 0; i < m_Bodies.GetCount(); ++i) {
    auto* b = static_cast<QonFImageBody*>(m_Bodies.GetAt(i));
    if (!b) continue;
    QonZRect r;
    if ((s = b->GetImageRect(&r, true, 0)) != 0) return s;
    if (r.Width() < minimum || r.Width() > maximum) b->ReleaseImages();
  }
  return s;
}

// The record.

int16_t QonFImageElement::WriteTo(QonZFileFormat* stream, QonZProgress* progress, bool share, int32_t encoding,
                                  QonZImageFileIOLayerInfo* options, QonZPairArray* table, bool relocate) {
  if (!stream) return -1;
  int64_t start = 0;
  int16_t s = stream->Tell(&start);
  if (s != 0) return s;
  // The header is written twice: first with what is known, to reserve its place, then again when
  // the offsets and the body count are there. A failure in between leaves the first form in the
  // stream.
  uint8_t head[kRecordHeadSize] = {};
  QonZFileFormat::PutUInt32(head, kVersion);
  // The bits of the double go out low word first: 90.0 is 0x4056800000000000, so bytes 8 to 11
  // hold 0 and 12 to 15 hold 0x40568000.
  const uint64_t angle = std::bit_cast<uint64_t>(m_Angle);
  QonZFileFormat::PutUInt32(head + 8, static_cast<uint32_t>(angle));
  QonZFileFormat::PutUInt32(head + 12, static_cast<uint32_t>(angle >> 32));
  head[36] = m_MirrorHorizontal;
  head[37] = m_MirrorVertical;
  head[38] = m_Reserved;
  if ((s = stream->WriteData(head, kRecordHeadSize)) != 0) return s;
  auto place = [&](uint8_t* field) { return QonFPutPartOffset(stream, start, field); };
  if (m_Name) {
    // The stored length includes the closing zero (cat gives 4) and must fit 31 bits.
    if (m_Name->size() >= INT32_MAX) return QonZTccbElement::kRecordTooLarge;
    QonZFileFormat::PutUInt32(head + 16, kRecordHeadSize);
    QonZFileFormat::PutUInt32(head + 20, static_cast<uint32_t>(m_Name->size() + 1));
    if ((s = stream->WriteData(m_Name->c_str(), static_cast<int64_t>(m_Name->size()) + 1)) != 0) return s;
  }
  if (m_Package.GetCount() > 0) {
    if ((s = place(head + 24)) != 0) return s;
    if ((s = m_Package.WriteTo(stream, progress)) != 0) return s;
  }
  int32_t stored = 0;
  bool cancelled = false;
  for (int32_t i = 0; i < m_Bodies.GetCount() && !cancelled; ++i) {
    auto* b = static_cast<QonFImageBody*>(m_Bodies.GetAt(i));
    const int32_t type = b ? b->GetBodyType() : -1;
    if (type != kBodyLink && type != kBodyInline) continue;
    // The offset is set with the first stored body, so an element without one keeps 0 there, and
    // ReadFrom then leaves its bodies alone.
    if (stored == 0 && (s = place(head + 32)) != 0) return s;
    uint8_t word[4];
    QonZFileFormat::PutUInt32(word, static_cast<uint32_t>(type));
    if ((s = stream->WriteData(word, 4)) != 0) return s;
    s = b->WriteTo(stream, progress, share, encoding, options, table, relocate);
    if (s != 0 && s != 1) return s;
    // A cancel ends the walk after a complete body record.
    cancelled = s == 1;
    ++stored;
  }
  QonZFileFormat::PutUInt32(head + 28, static_cast<uint32_t>(stored));
  if ((s = QonFRewriteRecordHead(stream, start, head, kRecordHeadSize)) != 0) return s;
  return cancelled ? 1 : 0;
}

// Works in two stages: the header is read and checked in full before a member changes, then name,
// package and bodies are taken over in turn. A failure in the second stage keeps the parts already
// taken over.
int16_t QonFImageElement::ReadFrom(QonZFileFormat* stream, QonZProgress* progress, SaveTbl* table) {
  int64_t start = 0;
  uint8_t head[kRecordHeadSize];
  int16_t s = QonFReadRecordHead(stream, head, kRecordHeadSize, &start);
  if (s != 0) return s;
  uint32_t low = stream->GetUInt32(head + 8);
  uint32_t high = stream->GetUInt32(head + 12);
  // GetUInt32 puts the bytes of one word in order; in a swapped stream the two halves of the
  // double are exchanged as well.
  if (stream->IsByteSwapped()) std::swap(low, high);
  const double angle = std::bit_cast<double>(uint64_t{low} | (uint64_t{high} << 32));
  // An angle that is no number (or infinite) turns nothing: a corrupted
  // record.
  if (!std::isfinite(angle)) return kShortRecord;
  const uint32_t nameOffset = stream->GetUInt32(head + 16);
  const uint32_t nameLength = stream->GetUInt32(head + 20);
  const uint32_t packageOffset = stream->GetUInt32(head + 24);
  const uint32_t bodyCount = stream->GetUInt32(head + 28);
  const uint32_t bodiesOffset = stream->GetUInt32(head + 32);
  // The name, the package's header and the bodies the header counts lie
  // inside the record's data; otherwise nothing changes.
  if (nameOffset != 0 && !QonFRecordPartInside(stream, start, nameOffset, nameLength)) return kShortRecord;
  if (packageOffset != 0 && !QonFRecordPartInside(stream, start, packageOffset, QonFBaseParamClass::kListHeaderSize))
    return kShortRecord;
  if (bodiesOffset != 0) {
    // A body takes at least 4 + 52 = 56 bytes, so 200 bytes of room hold 3 at most, and a count of
    // 4 is refused before the present bodies are dropped.
    const int64_t room = QonZRecordDataLimit(stream) - (start + int64_t{bodiesOffset});
    if (!QonFRecordPartInside(stream, start, bodiesOffset, 0) || int64_t{bodyCount} > room / kLeastBodyBytes)
      return kShortRecord;
  }

  const bool turned = !NearlyEqual(m_Angle, angle) || m_MirrorHorizontal != head[36] || m_MirrorVertical != head[37];
  m_Angle = angle;
  m_MirrorHorizontal = head[36];
  m_MirrorVertical = head[37];
  m_Reserved = head[38];
  if (turned) ReleaseBodyImages(12);

  if (nameOffset != 0) {
    std::string bytes(nameLength, '\0');
    if ((s = stream->Seek(start + int64_t{nameOffset})) != 0) return s;
    if (nameLength > 0 && (s = stream->ReadData(bytes.data(), nameLength)) != 0) return s;
    // The name ends at its first zero byte.
    bytes.resize(std::strlen(bytes.c_str()));
    SetName(bytes.c_str());
  }

  if (packageOffset != 0) {
    // The stored package takes the place of the present one, as the stored
    // bodies take the place of the present bodies.
    QonFPackage stored;
    if ((s = stream->Seek(start + int64_t{packageOffset})) != 0) return s;
    // Read into a local package, so a failed or cancelled read leaves the present one in place.
    if ((s = stored.ReadFrom(stream, progress, 0)) != 0) return s;
    m_Package.TakeClasses(&stored);
    ReleaseBodyImages(10);
  }

  if (bodiesOffset != 0) {
    if ((s = stream->Seek(start + int64_t{bodiesOffset})) != 0) return s;
    while (QonZListElement* e = m_Bodies.RemoveHead()) {
      auto* b = static_cast<QonFImageBody*>(e);
      b->SetOwner(nullptr);
      delete b;
    }
    for (uint32_t i = 0; i < bodyCount; ++i) {
      uint8_t word[4];
      // Type word and body record follow one another without a length, so each body's ReadFrom
      // must leave the stream right behind its record for the next word to be found.
      if ((s = stream->ReadData(word, 4)) != 0) return s;
      QonFImageBody* body = CreateBody(static_cast<int32_t>(stream->GetUInt32(word)));
      // A type CreateBody does not know ends the read, since nothing tells where the next body
      // would start; the bodies read so far stay.
      if (!body) return kFailure;
      body->SetOwner(this);
      s = body->ReadFrom(stream, progress, table);
      if (s != 0 && s != 1) {
        delete body;
        return s;
      }
      m_Bodies.AddTail(body);
      if (s == 1) return 1;
    }
  }
  return 0;
}
