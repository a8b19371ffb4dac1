// The image body whose picture lives in an image file that a link descriptor
// names (type 1).
#include "imaging/elements/QonFImageBodyLink.h"

#include <cstring>
#include <new>

#include "QonBasicLibs/core/QonZFileFormat.h"
#include "QonBasicLibs/core/QonZProgress.h"
#include "QonBasicLibs/core/QonZStrSJIS.h"
#include "QonBasicLibs/drawing/QonZTccbElement.h"
#include "QonBasicLibs/tiles/QonZTccb.h"
#include "imaging/elements/RecordIO.h"
#include "platform/File.h"

namespace {

constexpr uint32_t kVersion = 1;

}  // namespace

QonFImageBodyLink::QonFImageBodyLink(const QonFImageBodyLink& other)
    : QonFImageBody(other),
      m_Link(other.m_Link),
      m_FileSize(other.m_FileSize),
      m_LinkFlag1(other.m_LinkFlag1),
      m_LinkFlag2(other.m_LinkFlag2) {}

QonFImageBodyLink::~QonFImageBodyLink() {
  m_Link.SetBaseFolder(nullptr);
  m_Link.SetPath(nullptr, false);
}

QonFImageBody* QonFImageBodyLink::Clone() const { return new (std::nothrow) QonFImageBodyLink(*this); }

// The defaults from here to CreateTccb report failure, which the callers can handle: MakeUpTccb
// gives null unless the base class has the picture, and UpdateImageInfo and SetTimeStamp(nullptr)
// pass kFailure on when they need the file.
bool QonFImageBodyLink::IsLinkAccessible(const QonFImageLinkDescriptor&) { return false; }
int16_t QonFImageBodyLink::GetLinkFileTime(QonZTime*, const QonFImageLinkDescriptor&) { return kFailure; }
int32_t QonFImageBodyLink::GetLinkFileSize(const QonFImageLinkDescriptor&) { return -1; }
QonZTccb* QonFImageBodyLink::LoadLinkTccb(const QonFImageLinkDescriptor&, QonZProgress*) { return nullptr; }
int16_t QonFImageBodyLink::GetLinkImageSize(QonZRect*, const QonFImageLinkDescriptor&) { return kFailure; }
int16_t QonFImageBodyLink::WriteLinkTccb(QonZTccb*, const QonFImageLinkDescriptor&) { return kFailure; }
QonZTccb* QonFImageBodyLink::CreateTccb(int32_t, int32_t) { return nullptr; }

// Works in two rounds: the base class is asked first, and if it has nothing, the file is loaded
// and attached as the source picture, so that the second call to the base class can make the
// requested variant from it.
QonZTccb* QonFImageBodyLink::MakeUpTccb(bool filtered, bool transformed, int32_t mode, bool keep,
                                        QonZProgress* progress) {
  if (QonZTccb* made = QonFImageBody::MakeUpTccb(filtered, transformed, mode, keep, progress)) return made;
  QonZTccb* loaded = LoadLinkTccb(m_Link, progress);
  if (!loaded) return nullptr;
  if (AttachTccbOfFile(loaded, m_Link.GetPath(1)) != 0) {
    loaded->DeleteSelf();
    return nullptr;
  }
  // The attached pixels are the file's own, so WriteBack has nothing to save; the stamp is then
  // taken from the file, and a failure to get it does not stop the picture.
  m_Dirty = 0;
  SetTimeStamp(nullptr);
  loaded->DeleteSelf();
  return QonFImageBody::MakeUpTccb(filtered, transformed, mode, keep, progress);
}

bool QonFImageBodyLink::IsImageReady(int32_t what, bool filtered, bool transformed, int32_t mode) {
  if (QonFImageBody::IsImageReady(what, filtered, transformed, mode)) return true;
  // For what 1 an accessible file is enough, without loading it; other values need what the base
  // class reports.
  return what == 1 && IsLinkAccessible(m_Link);
}

int16_t QonFImageBodyLink::GetImageRect(QonZRect* out, bool transformed, int32_t unused) {
  // Fills in a missing rectangle first. The status is dropped because the base class call reports
  // a rectangle that is still unknown.
  UpdateImageInfo(false);
  return QonFImageBody::GetImageRect(out, transformed, unused);
}

int16_t QonFImageBodyLink::SetTimeStamp(const QonZTime* time) {
  if (time) {
    m_TimeStamp = *time;
    return 0;
  }
  QonZTime fileTime;
  const int16_t s = GetLinkFileTime(&fileTime, m_Link);
  if (s != 0) return s;
  m_TimeStamp = fileTime;
  return 0;
}

int16_t QonFImageBodyLink::GetSourceDescriptor(QonFImageLinkDescriptor* out) const {
  if (!out) return kFailure;
  out->SetBaseFolder(m_Link.GetBaseFolder(1));
  out->SetPath(m_Link.GetPath(1), false);
  return 0;
}

std::string QonFImageBodyLink::ContainerFolder(const QonZFileFormat* stream) {
  if (!stream) return std::string();
  // Any length: the path is copied into a string, not a fixed buffer.
  const std::string& path = stream->GetPath();
  const char* name = QonZPathFindFileName(path.c_str());
  // With D:\set\list.dat the name starts at index 7, and the first 7 characters, D:\set\, are the
  // result.
  return path.substr(0, static_cast<size_t>(name - path.c_str()));
}

// Drops what was known of the old file, then takes the new path over if it differs. For the same
// path the rectangle stays cleared until GetImageRect asks UpdateImageInfo for it. Null removes
// the path. The refresh results are not reported: the method returns 0.
int16_t QonFImageBodyLink::SetLink(const QonFImageLinkDescriptor* link, bool refreshInfo, bool refreshTime) {
  m_Dirty = 0;
  // The picture of the old link goes too: while it stayed attached its
  // rectangle could not be cleared, and a new link would show it.
  if (m_Source) m_Source->Release();
  m_Source = nullptr;
  SetImageRect(nullptr);
  QonZTime none;
  SetTimeStamp(&none);
  if (link) {
    if (!m_Link.IsSamePath(*link)) {
      const std::string base = link->GetBaseFolder(1) ? link->GetBaseFolder(1) : "";
      const bool hasBase = link->GetBaseFolder(1) != nullptr;
      const std::string path = link->HasPath() ? link->GetPath(1) : "";
      m_Link.SetBaseFolder(hasBase ? base.c_str() : nullptr);
      m_Link.SetPath(link->HasPath() ? path.c_str() : nullptr, false);
      if (refreshInfo) UpdateImageInfo(true);
      if (refreshTime) SetTimeStamp(nullptr);
    }
  } else {
    m_Link.SetPath(nullptr, false);
  }
  ReleaseImagesByMask(15);
  return 0;
}

// Fills in rectangle and file size separately: without force, a value already known is kept (a
// file size of 0 counts as unknown). If the rectangle cannot be read, the file size is not asked
// for.
int16_t QonFImageBodyLink::UpdateImageInfo(bool force) {
  bool known = false;
  if (!force) {
    QonZRect r;
    // The call must name the base class: this class's GetImageRect calls UpdateImageInfo, and the
    // two would recurse without end.
    known = QonFImageBody::GetImageRect(&r, true, 0) == 0;
  }
  if (!known) {
    QonZRect r(0, 0, 0, 0);
    const int16_t s = GetLinkImageSize(&r, m_Link);
    if (s != 0) return s;
    SetImageRect(&r);
  }
  if (!force && m_FileSize != 0) return 0;
  const int32_t size = GetLinkFileSize(m_Link);
  m_FileSize = size;
  if (size > 0) return 0;
  m_FileSize = 0;
  // A size below 1 serves as the status, cut to 16 bits: -1 stays -1, while 0 and -65536, whose
  // low 16 bits are zero, become -1 so that a failure cannot look like success.
  return (size & 0xFFFF) != 0 ? static_cast<int16_t>(size) : int16_t{-1};
}

bool QonFImageBodyLink::IsWritableTarget(const char* path) {
  if (!path || !*path) return false;
  const char* name = QonZPathFindFileName(path);
  const char* dot = std::strrchr(name, '.');
  if (!dot) return false;
  // The counts include the closing zero: .jpgx differs from .jpg at the fifth character and is
  // refused.
  if (QonZStrNICmp(dot, ".jpg", 5) != 0 && QonZStrNICmp(dot, ".jpeg", 6) != 0 && QonZStrNICmp(dot, ".qif", 5) != 0)
    return false;
  // An existing regular file (a link of our own is followed to its target,
  // which the save replaces).
  return plat::IsRegularFile(plat::SaveTargetOf(path).c_str());
}

int16_t QonFImageBodyLink::WriteBack() {
  if (!m_Dirty || !m_Source) return 1;
  QonZRect r;
  m_Source->GetRect(&r);
  if (r.right - r.left < 1 || r.bottom - r.top < 1) return 1;
  if (!m_Link.HasPath()) return kNoPath;
  if (!IsWritableTarget(m_Link.GetPath(1))) return kRefusedTarget;
  QonZTccb* image = m_Source->GetData();
  if (!image) return -1;
  const int16_t s = WriteLinkTccb(image, m_Link);
  if (s == 0) m_Dirty = 0;
  return s;
}

bool QonFImageBodyLink::IsLinkOnDisc() const {
  return m_Link.HasPath() && QonFImageLinkDescriptor::IsDiscPath(m_Link.GetPath(1));
}

int16_t QonFImageBodyLink::WriteTo(QonZFileFormat* stream, QonZProgress* progress, bool share, int32_t encoding,
                                   QonZImageFileIOLayerInfo* options, QonZPairArray* table, bool) {
  if (!stream) return -1;
  int64_t start = 0;
  int16_t s = stream->Tell(&start);
  if (s != 0) return s;
  uint8_t head[kLinkHeadSize] = {};
  QonZFileFormat::PutUInt32(head, kVersion);
  // The base record follows the header directly, so its offset is known now; the descriptor's
  // offset is filled in at head + 8 once the base record is written.
  QonZFileFormat::PutUInt32(head + 4, kLinkHeadSize);
  QonZFileFormat::PutUInt32(head + 12, static_cast<uint32_t>(m_LinkFlag1));
  QonZFileFormat::PutUInt32(head + 16, static_cast<uint32_t>(m_LinkFlag2));
  QonZFileFormat::PutUInt32(head + 20, static_cast<uint32_t>(m_FileSize));
  s = stream->WriteData(head, kLinkHeadSize);
  if (s != 0) return s;
  // A cancel seen by the base part still completes this record: its header
  // must name the descriptor.
  s = QonFImageBody::WriteTo(stream, progress, share, encoding, options, table, false);
  const bool cancelled = s == 1;
  if (s != 0 && !cancelled) return s;
  s = QonFPutPartOffset(stream, start, head + 8);
  if (s != 0) return s;
  // Copied before the base folder changes, because the path must outlive the rewriting of the
  // descriptor it comes from. Writing thus leaves m_Link based on the container's folder.
  const std::string path = m_Link.HasPath() ? m_Link.GetPath(1) : "";
  const bool hasPath = m_Link.HasPath();
  const std::string folder = ContainerFolder(stream);
  m_Link.SetBaseFolder(folder.c_str());
  m_Link.SetPath(hasPath ? path.c_str() : nullptr, false);
  s = m_Link.WriteTo(stream, progress);
  if (s == 0) s = QonFRewriteRecordHead(stream, start, head, kLinkHeadSize);
  if (s != 0) return s;
  if (progress) {
    progress->SetPos(1, true);
    if (progress->IsCancelled()) return 1;
  }
  return cancelled ? 1 : 0;
}

int16_t QonFImageBodyLink::ReadFrom(QonZFileFormat* stream, QonZProgress* progress, SaveTbl* table) {
  int64_t start = 0;
  uint8_t head[kLinkHeadSize];
  int16_t s = QonFReadRecordHead(stream, head, kLinkHeadSize, &start);
  if (s != 0) return s;
  const uint32_t baseOffset = stream->GetUInt32(head + 4);
  const uint32_t descriptorOffset = stream->GetUInt32(head + 8);
  // Both offsets are checked before a field changes, so a record refused here leaves the body as
  // it was.
  if (!QonFRecordPartInside(stream, start, baseOffset, QonFImageBody::kRecordSize) ||
      !QonFRecordPartInside(stream, start, descriptorOffset, QonFImageLinkDescriptor::kRecordHeadSize))
    return kShortRecord;
  const int64_t baseAt = start + int64_t{baseOffset};
  const int64_t descriptorAt = start + int64_t{descriptorOffset};
  m_LinkFlag1 = static_cast<int32_t>(stream->GetUInt32(head + 12));
  m_LinkFlag2 = static_cast<int32_t>(stream->GetUInt32(head + 16));
  m_FileSize = static_cast<int32_t>(stream->GetUInt32(head + 20));
  s = stream->Seek(baseAt);
  if (s == 0) s = QonFImageBody::ReadFrom(stream, nullptr, table);
  if (s != 0) return s;
  s = stream->Seek(descriptorAt);
  if (s != 0) return s;
  // Must come before the descriptor is read: its path is stored relative to the container's
  // folder, which may have moved since the record was written.
  m_Link.SetBaseFolder(ContainerFolder(stream).c_str());
  s = m_Link.ReadFrom(stream, progress);
  if (s != 0) return s;
  if (progress) {
    int64_t now = 0;
    if (stream->Tell(&now) == 0) progress->SetPos(static_cast<int32_t>(now), false);
    // By now the body is complete; QonFImageElement::ReadFrom keeps it when it gets 1.
    if (progress->IsCancelled()) return 1;
  }
  return 0;
}
