// The image body whose picture is embedded as a data block in the container
// file that stores its element (type 2), so that the element keeps its picture
// when the file it came from is gone.
#include "imaging/elements/QonFImageBodyInline.h"

#include <algorithm>
#include <climits>
#include <new>

#include "QonBasicLibs/QonY/QonYTextUtil.h"
#include "QonBasicLibs/core/QonZFileFormat.h"
#include "QonBasicLibs/core/QonZProgress.h"
#include "QonBasicLibs/core/QonZSpinLock.h"
#include "QonBasicLibs/core/QonZStrSJIS.h"
#include "QonBasicLibs/core/SaveTbl.h"
#include "QonBasicLibs/drawing/QonZTccbElement.h"
#include "QonBasicLibs/tiles/QonZTccb.h"
#include "QonBasicLibs/tiles/QonZTccbSection.h"
#include "imaging/elements/QonFImageBodyLink.h"
#include "imaging/elements/RecordIO.h"
#include "platform/File.h"

namespace {

// Embeds a picture as a data block in a container file and fetches it again from there.
// m_DataLink, m_DataOffset, m_DataLength and m_DataForm say where the pixels are, while
// m_SourceLink, m_SourceSize and m_SourceTime remember the file they came from. A length of -1
// means that the data link names a whole picture file instead of a block. WriteTo lays down the
// record and, on request, points the body at the new block; ReadFrom restores that state, and
// MakeUpTccb loads the pixels later if the base class has no source to work from.
constexpr int32_t kUnit = 4096;

// The result is at least 1: 4095 bytes give 1 unit, 4096 give 2 and 10000 give 3. Larger counts
// stop at INT32_MAX.
int32_t UnitsOf(int64_t bytes) { return static_cast<int32_t>(std::min<int64_t>(bytes / kUnit + 1, INT32_MAX)); }

// The container's path without a final ".tmp" (any case): a container is
// written under a temporary name and then moved into place.
std::string FinalPath(const QonZFileFormat* stream) {
  std::string path = stream->GetPath();
  // Comparing five characters takes in the terminating zero as well. "scene.tmp" becomes "scene",
  // and a path shorter than four characters is left alone.
  if (path.size() >= 4 && QonZStrNICmp(path.c_str() + path.size() - 4, ".tmp", 5) == 0) path.resize(path.size() - 4);
  return path;
}

// Both texts are copied before either setter runs, so changing the target cannot invalidate the
// pointers they came from. A null stays null and is not turned into an empty string.
void CopyDescriptor(QonFImageLinkDescriptor* to, const QonFImageLinkDescriptor& from) {
  const char* base = from.GetBaseFolder(1);
  const std::string keptBase = base ? base : "";
  const char* path = from.GetPath(1);
  const std::string keptPath = path ? path : "";
  to->SetBaseFolder(base ? keptBase.c_str() : nullptr);
  to->SetPath(path ? keptPath.c_str() : nullptr, false);
}

}  // namespace

QonFImageBodyInline::QonFImageBodyInline(const QonZTime& time, const char* path, int32_t tick) : QonFImageBody() {
  m_DataLink.SetPath(path, true);
  m_SourceLink.SetPath(path, true);
  // The value is kept as the source size, the field that WriteTo stores at byte 24 of the head.
  m_SourceSize = tick;
  m_SourceTime = time;
  m_TimeStamp = time;
}

QonFImageBodyInline::QonFImageBodyInline(const QonFImageBodyLink& link) : QonFImageBody(link) {
  link.GetSourceDescriptor(&m_DataLink);
  link.GetSourceDescriptor(&m_SourceLink);
  m_SourceSize = link.GetFileSize();
  link.GetTimeStamp(&m_SourceTime);
  m_DataOffset = 0;
  // Nothing is embedded yet: -1 makes MakeUpTccb load the linked file as a whole, and offset and
  // form have no meaning until a block exists.
  m_DataLength = -1;
  m_DataForm = 0;
}

QonFImageBodyInline::QonFImageBodyInline(const QonFImageBodyInline& other)
    : QonFImageBody(other),
      m_DataLink(other.m_DataLink),
      m_DataOffset(other.m_DataOffset),
      m_DataLength(other.m_DataLength),
      m_SourceLink(other.m_SourceLink),
      m_SourceSize(other.m_SourceSize),
      m_SourceTime(other.m_SourceTime),
      m_DataForm(other.m_DataForm) {}

QonFImageBodyInline::~QonFImageBodyInline() {
  m_DataLink.SetBaseFolder(nullptr);
  m_DataLink.SetPath(nullptr, false);
  m_SourceLink.SetBaseFolder(nullptr);
  m_SourceLink.SetPath(nullptr, false);
}

QonFImageBody* QonFImageBodyInline::Clone() const { return new (std::nothrow) QonFImageBodyInline(*this); }

QonZTccb* QonFImageBodyInline::CreateTccb(int32_t, int32_t) { return nullptr; }

QonZTccb* QonFImageBodyInline::LoadSourceTccb(const QonFImageLinkDescriptor*, QonZProgress*) { return nullptr; }

void QonFImageBodyInline::ResolveSourcePath(std::string* out, const QonFImageLinkDescriptor* link) {
  if (!out) return;
  const char* path = link ? link->GetPath(1) : nullptr;
  *out = path ? path : "";
}

bool QonFImageBodyInline::IsImageReady(int32_t what, bool filtered, bool transformed, int32_t mode) {
  // The source counts as available even when none is attached, because MakeUpTccb can fetch it
  // through the data link.
  return what == 1 || QonFImageBody::IsImageReady(what, filtered, transformed, mode);
}

// The base class goes first; only when it delivers nothing is the source loaded through the data
// link, attached, and the base class asked again. Each way of loading ends with a source that
// later calls can reuse.
QonZTccb* QonFImageBodyInline::MakeUpTccb(bool filtered, bool transformed, int32_t mode, bool keep,
                                          QonZProgress* progress) {
  if (QonZTccb* made = QonFImageBody::MakeUpTccb(filtered, transformed, mode, keep, progress)) return made;
  const char* dataPath = m_DataLink.GetPath(1);
  if (!dataPath || !*dataPath) return nullptr;
  const std::string path = dataPath;
  if (m_DataLength == -1) {
    QonZTccb* loaded = LoadSourceTccb(&m_DataLink, nullptr);
    if (!loaded) return nullptr;
    std::string file;
    ResolveSourcePath(&file, &m_DataLink);
    if (AttachTccbOfFile(loaded, file.c_str()) != 0) {
      loaded->DeleteSelf();
      return nullptr;
    }
    // Attaching marks the source dirty, but these pixels can be read again from the file. Clearing
    // the mark lets their cache be dropped and keeps NeedsEncoding from asking for a new encoding.
    m_Dirty = 0;
    // The body attached its own duplicate, so the loaded image is no longer needed.
    loaded->DeleteSelf();
    return QonFImageBody::MakeUpTccb(filtered, transformed, mode, keep, progress);
  }
  // An element record (form 2) is read with the container; a body that
  // lost that source has no picture here, not the empty holder.
  if (m_DataForm != kFormTccbStream) return nullptr;
  // The holder only supplies the section, and its lock, into which the stored image is read.
  QonZTccb* holder = CreateTccb(0, 0);
  if (!holder) return nullptr;
  QonZFileFormat file;
  if (file.OpenRead(path.c_str()) != 0 || file.Seek(m_DataOffset) != 0) {
    file.Close();
    holder->DeleteSelf();
    return nullptr;
  }
  QonZTccb* read = nullptr;
  {
    // The guard uses the holder's lock, so its scope has to close before the holder is deleted
    // below.
    QonZRecursiveLockGuard guard(holder->GetLock());
    read = holder->GetSection()->ReadTccb(&file, 1, -1, 0, nullptr, progress, nullptr);
  }
  file.Close();
  // The image is attached, and thereby duplicated, while the holder it was read through still
  // exists; both are deleted only afterwards.
  const int16_t attached = read ? AttachTccb(read) : int16_t{-1};
  holder->DeleteSelf();
  if (read) read->DeleteSelf();
  if (attached != 0) return nullptr;
  m_Dirty = 0;
  return QonFImageBody::MakeUpTccb(filtered, transformed, mode, keep, progress);
}

int16_t QonFImageBodyInline::ReadImageOnMemory(int32_t) {
  // Called for its side effect: keep is true so that the source stays attached, and the returned
  // clone is thrown away. The qualified name bypasses overrides in derived classes.
  QonZTccb* made = QonFImageBodyInline::MakeUpTccb(false, false, 0, true, nullptr);
  if (!made) return kFailure;
  made->DeleteSelf();
  const int16_t s = m_Source ? m_Source->ReadImageOnMemory() : int16_t{-1};
  // The dirty mark protects the pixels now in memory from a cache release, and it makes
  // NeedsEncoding answer true.
  m_Dirty = 1;
  return s;
}

// A clean block with a positive length exists already and needs no encoding. With length -1 the
// file's extension decides: a linked .jpg gives false, a linked .png gives true. A missing path
// also gives true.
bool QonFImageBodyInline::NeedsEncoding() {
  if (m_Dirty || m_DataLength == 0) return true;
  if (m_DataLength > 0) return false;
  const char* path = m_DataLink.GetPath(1);
  return !(path && IsExtensionInList(path, ".jpeg", ".jpg", ".qif"));
}

// Estimates the progress steps of a write. Data whose stored size is known counts in 4096-byte
// units: a JPEG file by its size, a .qif file by its first chunk of type 1, an existing block by
// its length. Anything else counts one step per row of the transformed picture. If the size cannot
// be found, the answer is 1.
int32_t QonFImageBodyInline::GetWriteUnitCount() const {
  const char* path = m_DataLink.GetPath(1);
  if (m_DataLength == -1 && path && IsExtensionInList(path, ".jpeg", ".jpg")) {
    plat::FileAttributes attr;
    if (!plat::GetFileAttributes(path, &attr) || attr.size < 1) return 1;
    return UnitsOf(attr.size);
  }
  if (m_DataLength == -1 && path && IsExtensionInList(path, ".qif")) {
    QonZFileFormat file;
    if (file.OpenRead(path) != 0) return 1;
    int32_t type = 0, subtype = 0;
    int64_t length = 0;
    int32_t units = 1;
    while (file.ReadNextChunk(&type, &subtype, &length) == 0) {
      if (type == 1) {
        units = UnitsOf(length);
        break;
      }
    }
    file.Close();
    return units;
  }
  if (!m_Dirty && m_DataLength >= 1) return UnitsOf(m_DataLength);
  QonZRect r;
  if (const_cast<QonFImageBodyInline*>(this)->GetImageRect(&r, true, 0) != 0) return 1;
  // Both edges belong to the rectangle, so top 0 and bottom 99 give 100 rows. The 64-bit
  // arithmetic keeps extreme coordinates from overflowing before the clamp.
  return static_cast<int32_t>(std::clamp<int64_t>(int64_t{r.bottom} - r.top + 1, 1, INT32_MAX));
}

int16_t QonFImageBodyInline::ResetWriteState() {
  if (m_Source) m_Source->EndSave();
  return 0;
}

int16_t QonFImageBodyInline::GetSourceDescriptor(QonFImageLinkDescriptor* out) const {
  if (!out) return kFailure;
  CopyDescriptor(out, m_SourceLink);
  return 0;
}

// The head goes out first as a placeholder; the base record, the picture and the source link
// follow, and the head is then rewritten with the offsets found on the way. All offsets count from
// the record's first byte, and 0 marks an optional part as absent.
int16_t QonFImageBodyInline::WriteTo(QonZFileFormat* stream, QonZProgress* progress, bool share, int32_t encoding,
                                     QonZImageFileIOLayerInfo* options, QonZPairArray* table, bool relocate) {
  if (!stream) return -1;
  int64_t start = 0;
  int16_t s = stream->Tell(&start);
  if (s != 0) return s;
  uint8_t head[kInlineHeadSize] = {};
  QonZFileFormat::PutUInt32(head, kFormElementRecord);
  QonZFileFormat::PutUInt32(head + 4, kInlineHeadSize);
  if ((s = stream->WriteData(head, kInlineHeadSize)) != 0) return s;
  // A cancel still completes the record, so that its header names its parts.
  bool cancelled = false;
  s = QonFImageBody::WriteTo(stream, progress, share, encoding, options, table, false);
  if (s == 1)
    cancelled = true;
  else if (s != 0)
    return s;
  int64_t dataAt = 0;
  if ((s = stream->Tell(&dataAt)) != 0) return s;
  if (!m_Source) {
    // The image itself is not wanted. With keep set, the call leaves a loaded source in m_Source,
    // which is what gets written below.
    QonZTccb* made = MakeUpTccb(false, false, 0, true, nullptr);
    if (!made) return -1;
    made->DeleteSelf();
  }
  if (!m_Source) return -1;
  // The head holds the distance from the record's start, not the file position: data at 1100 in a
  // record starting at 1000 is stored as 100.
  if (dataAt - start > INT32_MAX) return QonZTccbElement::kRecordTooLarge;
  QonZFileFormat::PutUInt32(head + 8, static_cast<uint32_t>(dataAt - start));
  s = m_Source->WriteTo(stream, encoding, progress, options, share, table, false);
  if (s == 1)
    cancelled = true;
  else if (s != 0)
    return s;
  int64_t dataEnd = 0;
  // This end offset marks the end of the picture data, before the source link. ReadFrom returns to
  // it when there is no link to read.
  if ((s = stream->Tell(&dataEnd)) != 0 || (s = QonFPutPartOffset(stream, start, head + 12)) != 0) return s;
  QonZFileFormat::PutUInt32(head + 16, static_cast<uint32_t>(dataEnd - dataAt));
  if (relocate) {
    // The body must name the container as it will be called after the save, since the temporary
    // name is gone by then.
    const std::string container = FinalPath(stream);
    m_DataLink.SetPath(container.c_str(), false);
    m_DataLength = dataEnd - dataAt;
    m_DataOffset = dataAt;
    m_DataForm = kFormElementRecord;
    m_Dirty = 0;
    ReleaseFileData();
  }
  if (m_SourceLink.HasPath()) {
    if ((s = QonFPutPartOffset(stream, start, head + 20)) != 0) return s;
    const char* resolved = m_SourceLink.GetPath(1);
    // The resolved path is copied before the base folder changes, because the link is then
    // expressed anew against the container's folder. This alters m_SourceLink itself, whether or
    // not relocate is set.
    const std::string path = resolved ? resolved : "";
    const std::string folder = QonFImageBodyLink::ContainerFolder(stream);
    m_SourceLink.SetBaseFolder(folder.c_str());
    m_SourceLink.SetPath(path.c_str(), false);
    if ((s = m_SourceLink.WriteTo(stream, nullptr)) != 0) return s;
    QonZFileFormat::PutUInt32(head + 24, static_cast<uint32_t>(m_SourceSize));
    // An invalid time is not written, and its offset stays 0, which ReadFrom takes as no time.
    // Size and time are stored only together with a source link.
    if (m_SourceTime.GetValue() != QonZTime::kInvalid) {
      if ((s = QonFPutPartOffset(stream, start, head + 28)) != 0) return s;
      if ((s = m_SourceTime.WriteTo(stream)) != 0) return s;
    }
  }
  if ((s = QonFRewriteRecordHead(stream, start, head, kInlineHeadSize)) != 0) return s;
  return cancelled ? 1 : 0;
}

int16_t QonFImageBodyInline::ReadFrom(QonZFileFormat* stream, QonZProgress* progress, SaveTbl* table) {
  if (!stream) return -1;
  int64_t start = 0;
  uint8_t head[kInlineHeadSize];
  int16_t s = stream->Tell(&start);
  if (s == 0) s = stream->ReadData(head, kInlineHeadSize);
  if (s != 0) return s;
  const uint32_t form = stream->GetUInt32(head);
  if (form != kFormTccbStream && form != kFormElementRecord) return kWrongVersion;
  const uint32_t baseOffset = stream->GetUInt32(head + 4);
  const uint32_t dataOffset = stream->GetUInt32(head + 8);
  const uint32_t endOffset = stream->GetUInt32(head + 12);
  const uint32_t storedLength = stream->GetUInt32(head + 16);
  const uint32_t descriptorOffset = stream->GetUInt32(head + 20);
  const int32_t sourceSize = static_cast<int32_t>(stream->GetUInt32(head + 24));
  const uint32_t timeOffset = stream->GetUInt32(head + 28);
  // Every part the header names lies inside the record's data, and a data
  // block has at least one byte; otherwise nothing changes.
  int64_t length = 0;
  if (dataOffset != 0) {
    // A stored length of 0 means that the block runs up to the end offset: data at 100 and end at
    // 5100 give 5000 bytes.
    length = storedLength != 0 ? int64_t{storedLength} : int64_t{endOffset} - int64_t{dataOffset};
    if (length < 1 || !QonFRecordPartInside(stream, start, dataOffset, length)) return kShortRecord;
  }
  if (!QonFRecordPartInside(stream, start, baseOffset, kRecordSize) ||
      !QonFRecordPartInside(stream, start, endOffset, 0) ||
      (descriptorOffset != 0 &&
       !QonFRecordPartInside(stream, start, descriptorOffset, QonFImageLinkDescriptor::kRecordHeadSize)) ||
      (descriptorOffset != 0 && timeOffset != 0 && !QonFRecordPartInside(stream, start, timeOffset, kTimeRecordSize)))
    return kShortRecord;
  m_DataForm = static_cast<int32_t>(form);
  if ((s = stream->Seek(start + int64_t{baseOffset})) != 0) return s;
  // The base class gets no progress object, so it cannot return 1 for a cancel here, which would
  // end the read before the data block is reached.
  if ((s = QonFImageBody::ReadFrom(stream, nullptr, table)) != 0) return s;
  if (dataOffset != 0) {
    // The data now is the container's: what the body showed before goes.
    ReleaseImagesByMask(15);
    if (m_Source) m_Source->Release();
    m_Source = nullptr;
    m_Dirty = 0;
    m_DataLink.SetPath(stream->GetPath().c_str(), false);
    // Unlike the stored offset, this is a position in the file, so MakeUpTccb can seek to it
    // directly.
    m_DataOffset = start + int64_t{dataOffset};
    m_DataLength = length;
    if ((s = stream->Seek(m_DataOffset)) != 0) return s;
    // Only an element record is read now, as it takes part in the sharing through the table. For
    // the stream form, remembering the position is enough; MakeUpTccb reads the pixels when they
    // are first wanted.
    if (form == kFormElementRecord) {
      QonZTccb* holder = CreateTccb(0, 0);
      if (!holder) return -1;
      QonZTccbElement* source = QonZTccbElement::Create(holder);
      if (!source) {
        // As long as no element has taken the holder over, it has to be deleted here.
        holder->DeleteSelf();
        return -1;
      }
      QonZTccbElement* shared = nullptr;
      s = source->ReadFrom(stream, 1, -1, 0, nullptr, progress, table, &shared, true);
      if (s != 0 && s != 1) {
        source->Release();
        return s;
      }
      // If the read hands back an element that already exists, the new one is released and the
      // existing one gets an extra count for this body, matching the release in the destructor.
      if (shared) {
        source->Release();
        shared->IncrementCount();
        source = shared;
      }
      m_Source = source;
      // After a cancel the source read so far stays attached, but the source link, size and time
      // are not read and keep their earlier values.
      if (s == 1) return 1;
    }
  }
  if ((s = stream->Seek(start + int64_t{endOffset})) != 0) return s;
  if (descriptorOffset != 0) {
    if ((s = stream->Seek(start + int64_t{descriptorOffset})) != 0) return s;
    // WriteTo expressed the link against the container's folder, so the same base has to be in
    // place when it is read back.
    m_SourceLink.SetBaseFolder(QonFImageBodyLink::ContainerFolder(stream).c_str());
    if ((s = m_SourceLink.ReadFrom(stream, nullptr)) != 0) return s;
    m_SourceSize = sourceSize;
    if (timeOffset != 0) {
      QonZTime time;
      if ((s = stream->Seek(start + int64_t{timeOffset})) != 0) return s;
      if ((s = time.ReadFrom(stream)) != 0) return s;
      m_SourceTime = time;
    }
  }
  if (progress) {
    int64_t now = 0;
    // The position is limited to INT32_MAX, so containers beyond 2 GB do not wrap to a negative
    // progress value.
    if (stream->Tell(&now) == 0) progress->SetPos(static_cast<int32_t>(std::min<int64_t>(now, INT32_MAX)), false);
    if (progress->IsCancelled()) return 1;
  }
  return 0;
}
