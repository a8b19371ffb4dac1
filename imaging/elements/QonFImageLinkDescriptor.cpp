// The file in which the data of an image body lives, kept in the form that is
// stored.
#include "imaging/elements/QonFImageLinkDescriptor.h"

#include <cstring>
#include <vector>

#include "QonBasicLibs/core/QonZFileFormat.h"
#include "QonBasicLibs/core/QonZStrSJIS.h"
#include "imaging/elements/RecordIO.h"
#include "platform/CodePage.h"

namespace {

// Keeps a file name as a stored text, relative to a base folder where possible, and derives from
// it the resolved path and the native copies. SetBaseFolder and SetPath each change their own text
// and then run Resolve and MakeNativeForms, in that order, because the native forms are copied
// from the resolved text. For a path to be stored relative, the base folder has to be set first.
// Assign, ReadFrom and the destructor go through these two setters as well. hasStored_ and
// hasBase_ tell an absent text from an empty one.
constexpr uint32_t kVersion = 1;

// QonZStrStartsWithNoCase answers 0 for a match, hence the tests against 0. A plain name such as
// "pcdata/x" passes too, so the callers also check the length and the colon at index 15.
bool HasDiscPrefix(const char* text) {
  return QonZStrStartsWithNoCase(text, "PCD") == 0 || QonZStrStartsWithNoCase(text, "FPX") == 0 ||
         QonZStrStartsWithNoCase(text, "FCD") == 0;
}

}  // namespace

std::string QonFImageLinkDescriptor::ToSlashes(const char* text) {
  std::string out;
  if (!text) return out;
  out.reserve(std::strlen(text));
  const int cp = plat::SystemCodePage();
  for (const char* p = text; *p;) {
    // A multibyte character is copied whole: its trail byte may equal "\\".
    const int n = plat::CharLength(p, cp);
    if (n > 1) {
      out.append(p, static_cast<size_t>(n));
    } else {
      out.push_back(*p == '\\' ? '/' : *p);
    }
    // A length of 0 or less still moves on by one byte, otherwise the loop would not end.
    p += n > 0 ? n : 1;
  }
  return out;
}

QonFImageLinkDescriptor::QonFImageLinkDescriptor(const QonFImageLinkDescriptor& other) { Assign(other); }

QonFImageLinkDescriptor::~QonFImageLinkDescriptor() {
  SetBaseFolder(nullptr);
  SetPath(nullptr, false);
}

// The copy starts from the resolved path, not the stored one, and SetPath works out its stored
// form afresh. The base folder goes first because SetPath measures against it.
int16_t QonFImageLinkDescriptor::Assign(const QonFImageLinkDescriptor& other) {
  if (&other == this) return 0;
  // Copies first: the other's texts are read before this one changes.
  const std::string base = other.hasBase_ ? std::string(other.m_BaseFolderNative.GetString()) : std::string();
  const bool hasBase = other.hasBase_;
  const std::string path = other.hasStored_ ? std::string(other.m_ResolvedPathNative.GetString()) : std::string();
  const bool hasPath = other.hasStored_;
  SetBaseFolder(hasBase ? base.c_str() : nullptr);
  return SetPath(hasPath ? path.c_str() : nullptr, false);
}

bool QonFImageLinkDescriptor::IsAbsolutePath(const char* text) {
  if (!text || !*text) return false;
  // The prefix takes indexes 0 to 2 and the disc identifier 3 to 14, which puts the colon at 15
  // and the root slash at 16. The length is tested first, so neither index lies past the end.
  if (HasDiscPrefix(text)) return std::strlen(text) >= 17 && text[15] == ':' && text[16] == '/';
  return text[0] == '/';
}

// Looser than IsAbsolutePath: index 16 may hold any character, so a disc name followed by a
// backslash passes as well.
bool QonFImageLinkDescriptor::IsDiscPath(const char* text) {
  return text && std::strlen(text) >= 17 && text[15] == ':' && HasDiscPrefix(text);
}

bool QonFImageLinkDescriptor::IsPhotoCDPath(const char* text) {
  return IsDiscPath(text) && QonZStrStartsWithNoCase(text, "PCD") == 0;
}

bool QonFImageLinkDescriptor::IsFlashPixCDPath(const char* text) {
  return IsDiscPath(text) && QonZStrStartsWithNoCase(text, "FPX") == 0;
}

bool QonFImageLinkDescriptor::IsFujiColorCDPath(const char* text) {
  return IsDiscPath(text) && QonZStrStartsWithNoCase(text, "FCD") == 0;
}

int16_t QonFImageLinkDescriptor::SetBaseFolder(const char* folder) {
  m_BaseFolder.clear();
  hasBase_ = false;
  if (folder) {
    std::string copy = ToSlashes(folder);
    // SetPath and Resolve rely on this closing slash: one writes a "../" for each slash left in
    // the base, the other puts a relative path straight behind it.
    if (!copy.empty() && copy.back() != '/') copy.push_back('/');
    if (IsAbsolutePath(copy.c_str())) {
      m_BaseFolder = std::move(copy);
      hasBase_ = true;
    }
  }
  Resolve();
  MakeNativeForms();
  return 0;
}

int16_t QonFImageLinkDescriptor::SetPath(const char* path, bool keepAbsolute) {
  m_StoredPath.clear();
  hasStored_ = path != nullptr;
  if (path) m_StoredPath = ToSlashes(path);
  // Without a base folder or a path there is nothing to compare, so the text stays as given and
  // the flag just records the caller's wish.
  if (!hasBase_ || keepAbsolute || !hasStored_) {
    keepAbsolute_ = keepAbsolute ? 1 : 0;
  } else if (!IsAbsolutePath(m_StoredPath.c_str())) {
    keepAbsolute_ = 0;
  } else {
    // The common part is compared byte for byte: file names differ by case
    // here, and a common part matched without regard to case would be
    // replaced by the base folder's spelling, naming another file.
    size_t i = 0;
    int lastSlash = -1;
    while (i < m_BaseFolder.size() && i < m_StoredPath.size() && m_BaseFolder[i] == m_StoredPath[i]) {
      // "/" is never the trail byte of a multibyte character.
      if (m_BaseFolder[i] == '/') lastSlash = static_cast<int>(i);
      ++i;
    }
    // With only the root in common, as for base "/a/" and path "/b/x.jpg" (lastSlash 0), the path
    // stays absolute, and the flag keeps Resolve from putting the base in front of it.
    if (i == 0 || lastSlash < 1) {
      keepAbsolute_ = 1;
    } else {
      std::string rel;
      // Each folder of the base below the common part costs one step up. Base "/a/b/c/" and path
      // "/a/b/d/x.jpg" share "/a/b/" (lastSlash 4); "c/" remains and gives one "../", so the
      // stored text becomes "../d/x.jpg".
      for (size_t k = static_cast<size_t>(lastSlash) + 1; k < m_BaseFolder.size(); ++k)
        if (m_BaseFolder[k] == '/') rel += "../";
      rel.append(m_StoredPath, static_cast<size_t>(lastSlash) + 1, std::string::npos);
      m_StoredPath = std::move(rel);
      keepAbsolute_ = 0;
    }
  }
  Resolve();
  MakeNativeForms();
  return 0;
}

void QonFImageLinkDescriptor::Resolve() {
  // The former resolved text stays in place here; readers must look at hasStored_ first, as
  // GetPath, IsSamePath and IsSameDrive do.
  if (!hasStored_) return;
  if (!hasBase_ || keepAbsolute_) {
    m_ResolvedPath = m_StoredPath.c_str();
    return;
  }
  if (m_StoredPath.compare(0, 3, "../") == 0) {
    size_t n = 0;
    size_t at = 0;
    // at can reach the end of the text but not pass it, and there the comparison sees an empty
    // part and ends the loop.
    while (m_StoredPath.compare(at, 3, "../") == 0) {
      ++n;
      at += 3;
    }
    // Any length: the base folder is copied into a string, not a fixed buffer.
    std::string copy = m_BaseFolder;
    // One cut more than there are steps up, because the first only takes off the base's closing
    // slash. For "/a/b/c/" and "../d/x.jpg" two cuts leave "/a/b", and the result is
    // "/a/b/d/x.jpg".
    for (size_t cut = 0; cut < n + 1; ++cut) {
      const size_t slash = copy.rfind('/');
      // More steps up than folders end at the root: "/a/" with "../../../x" gives "/x".
      if (slash == std::string::npos) break;
      copy.resize(slash);
    }
    copy += '/';
    copy.append(m_StoredPath, at, std::string::npos);
    m_ResolvedPath = copy.c_str();
  } else {
    m_ResolvedPath = (m_BaseFolder + m_StoredPath).c_str();
  }
}

void QonFImageLinkDescriptor::MakeNativeForms() {
  m_BaseFolderNative = hasBase_ ? m_BaseFolder.c_str() : "";
  m_StoredPathNative = hasStored_ ? m_StoredPath.c_str() : "";
  m_ResolvedPathNative = m_ResolvedPath.GetString();
}

const char* QonFImageLinkDescriptor::GetPath(int form) const {
  if (!hasStored_) return nullptr;
  return form == 0 ? m_ResolvedPath.GetString() : m_ResolvedPathNative.GetString();
}

const char* QonFImageLinkDescriptor::GetStoredPath(int form) const {
  if (!hasStored_) return nullptr;
  return form == 0 ? m_StoredPath.c_str() : m_StoredPathNative.GetString();
}

const char* QonFImageLinkDescriptor::GetBaseFolder(int form) const {
  if (!hasBase_) return nullptr;
  return form == 0 ? m_BaseFolder.c_str() : m_BaseFolderNative.GetString();
}

bool QonFImageLinkDescriptor::IsSamePath(const QonFImageLinkDescriptor& other) const {
  // Two descriptors without a path count as the same; one with and one without do not.
  if (!hasStored_ || !other.hasStored_) return !hasStored_ && !other.hasStored_;
  return m_ResolvedPathNative.CompareNoCase(other.m_ResolvedPathNative.GetString()) == 0;
}

bool QonFImageLinkDescriptor::IsSameDrive(const QonFImageLinkDescriptor& other) const {
  if (!hasStored_ || !other.hasStored_) return false;
  const char* a = m_ResolvedPathNative.GetString();
  const char* b = other.m_ResolvedPathNative.GetString();
  // The first 15 characters are the prefix and the disc identifier, so two files match when they
  // lie on the same disc.
  if (IsDiscPath(a)) return IsDiscPath(b) && QonZStrNICmp(a, b, 15) == 0;
  if (IsDiscPath(b)) return false;
  // One file system under "/": two rooted paths lie on one drive.
  if (a[0] == '/' && b[0] == '/') return true;
  // Drive letters: b's colon needs no test of its own, since the two-character comparison with a
  // covers it.
  return a[0] && a[1] == ':' && b[0] && b[1] && QonZStrNICmp(a, b, 2) == 0;
}

int16_t QonFImageLinkDescriptor::WriteTo(QonZFileFormat* stream, QonZProgress*) {
  if (!stream) return -1;
  uint8_t head[kRecordHeadSize] = {};
  const bool has = hasStored_;
  // The terminating zero is counted and written, so even an empty path has length 1; length 0 goes
  // with offset 0 and means no path.
  const uint32_t length = has ? static_cast<uint32_t>(m_StoredPath.size() + 1) : 0;
  QonZFileFormat::PutUInt32(head, kVersion);
  QonZFileFormat::PutUInt32(head + 4, has ? kRecordHeadSize : 0);
  QonZFileFormat::PutUInt32(head + 8, length);
  int16_t s = stream->WriteData(head, kRecordHeadSize);
  if (s != 0 || !has) return s;
  return stream->WriteData(m_StoredPath.c_str(), length);
}

int16_t QonFImageLinkDescriptor::ReadFrom(QonZFileFormat* stream, QonZProgress*) {
  int64_t start = 0;
  uint8_t head[kRecordHeadSize];
  int16_t s = QonFReadRecordHead(stream, head, kRecordHeadSize, &start);
  if (s != 0) return s;
  const uint32_t offset = stream->GetUInt32(head + 4);
  const uint32_t length = stream->GetUInt32(head + 8);
  // Offset 0 marks a record without a path: the call succeeds and leaves the descriptor as it was.
  if (offset == 0) return 0;
  if (length < 1 || !QonFRecordPartInside(stream, start, offset, length)) return kShortRecord;
  s = stream->Seek(start + int64_t{offset});
  if (s != 0) return s;
  // One zero byte more than is read, so the text ends even if the stored bytes lack their
  // terminator.
  std::vector<char> text(size_t{length} + 1, '\0');
  s = stream->ReadData(text.data(), length);
  if (s != 0) return s;
  return SetPath(text.data(), false);
}
