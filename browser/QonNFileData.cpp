// The browser's record of one file, folder or drive.
#include "browser/QonNFileData.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <ctime>

#include "QonBasicLibs/core/QonZPoint.h"
#include "QonBasicLibs/core/QonZStorageFile.h"
#include "QonBasicLibs/core/QonZStorageMemBrowse.h"
#include "QonBasicLibs/core/QonZStorageMemoryWrite.h"
#include "QonBasicLibs/metadata/QonZExifDisplayTexts.h"
#include "QonBasicLibs/metadata/QonZScrambledFile.h"
#include "QonBasicLibs/metadata/QonZTiffExifCanon.h"
#include "QonBasicLibs/metadata/QonZTiffExif.h"
#include "QonBasicLibs/tiles/QonZTccb.h"
#include "QonBasicLibs/tiles/QonZTccbSection.h"
#include "browser/QonNFileProbe.h"
#include "browser/QonNIO.h"
#include "browser/QonNImageFunctions.h"
#include "codecs/jpeg/JpegReadFacade.h"
#include "platform/DriveType.h"

namespace {

// A dot counts only when it comes after the last slash, so "/a.b/readme" gives "" while "/a/X.JPG"
// gives "jpg". A name ending in a dot also gives "". Callers compare the result with lower-case
// literals, so the lowering here is what makes their tests ignore case.
std::string LowerExtension(const std::string& path) {
  const size_t slash = path.rfind('/');
  const size_t dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  std::string e = path.substr(dot + 1);
  // tolower is undefined for negative values other than EOF, and the bytes of a non-ASCII name are
  // negative where char is signed, hence the unsigned char parameter.
  std::transform(e.begin(), e.end(), e.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return e;
}

bool IsJpeg(const std::string& e) { return e == "jpg" || e == "jpeg" || e == "jpe" || e == "jfif"; }

// The clockwise turn an Exif orientation asks for (mirrored ones get none).
int32_t AngleOfOrientation(int32_t orientation) {
  switch (orientation) {
    case 3: return 180;
    case 6: return 90;
    case 8: return 270;
    default: return 0;
  }
}

// The orientation of a file's Exif, or -1.
int32_t OrientationOf(const std::string& path) {
  // A failed read gives -1. Probe takes any answer of 0 or less as a reason to try the companion
  // file, and AngleOfOrientation turns what is still unknown into 0.
  QonZTiffExif exif;
  if (exif.ReadFromFile(path.c_str()) != 0) return -1;
  return exif.GetOrientation(0);
}

// The length the Exif states for its thumbnail (IFD 1: a JPEG's length or
// the sum of its strips); the bytes themselves are not read.
int64_t ExifThumbnailBytes(QonZTiffExif* exif) {
  // Three sources are tried in order: the count the object already has, the JPEG length in IFD 1,
  // then the strips of IFD 1. Strips of 4000 and 3500 bytes give 7500. The sum is 64 bits wide so
  // that several 32-bit lengths cannot wrap. ReadExif uses the result only to tell zero from more
  // than zero.
  if (exif->GetThumbnailByteCount() > 0) return exif->GetThumbnailByteCount();
  if (exif->GetIfdCount() < 2) return 0;
  const int32_t jpeg = exif->GetJpegInterchangeFormatLength(1);
  if (jpeg > 0) return jpeg;
  QonZBuffer<uint32_t> strips;
  int64_t sum = 0;
  if (exif->GetStripByteCounts(&strips, 1) == 0)
    for (int32_t i = 0; i < strips.GetCount(); ++i) sum += *strips.At(i);
  return sum;
}

// stat follows links, so a link to a regular file passes. A folder that happens to be named like a
// companion does not.
bool IsRegular(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

// CopyFrom starts with Clear, which deletes through the record's pointers, so this relies on the
// member initialisers having set them to null before the body runs.
QonNFileData::QonNFileData(const QonNFileData& other) { CopyFrom(other, true); }

QonNFileData::~QonNFileData() {
  SetThumbnail(nullptr);
  delete reader;
  SetGroupInfo(nullptr, false);
  SetExif(nullptr, false);
}

// The fields set to -1 mean "not yet asked", which makes the next reader of Exif, size or kind
// work them out again. Resetting them to 0 would instead record a firm "no". The setters are used
// for the owned objects because they also honour the ownership flags.
void QonNFileData::Clear() {
  SetThumbnail(nullptr);
  delete reader;
  reader = nullptr;
  SetGroupInfo(nullptr, false);
  SetExif(nullptr, false);
  listIndex = -1;
  name.clear();
  path.clear();
  angle = 0;
  thumbnailRect = QonZRect();
  imageRect = QonZRect(0, 0, -1, -1);
  state = kQonNStateNone;
  priority = 0;
  requestedKind = 0;
  resultKind = -1;
  supported = -1;
  orderValue = 0;
  flags = 0;
  scrambled = 0;
  readerState = -1;
  fileTime = -1;
  folderText.clear();
  sourcePath.clear();
  cellRect = QonZRect();
  std::fill(std::begin(listData), std::end(listData), 0);
  isImage = -1;
  kindText.clear();
  fileSize = 0;
  hasThumbnail = -1;
  infoText.clear();
  listValue1 = listValue2 = 0;
  hasExif = -1;
  listValue3 = -1;
}

void QonNFileData::CopyFrom(const QonNFileData& other, bool copyImage) {
  // Without this test Clear would wipe the source before anything was copied.
  if (&other == this) return;
  Clear();
  listIndex = other.listIndex;
  name = other.name;
  fileTime = other.fileTime;
  folderText = other.folderText;
  path = other.path;
  angle = other.angle;
  thumbnailRect = other.thumbnailRect;
  imageRect = other.imageRect;
  cellRect = other.cellRect;
  std::copy(std::begin(other.listData), std::end(other.listData), std::begin(listData));
  isImage = other.isImage;
  kindText = other.kindText;
  fileSize = other.fileSize;
  hasThumbnail = other.hasThumbnail;
  infoText = other.infoText;
  // The thumbnail's ownership is this record's own, whatever the other's
  // flag said; the request state and the reader stay behind.
  flags = other.flags & ~kQonNFileOwnTiledImage;
  sourcePath = other.sourcePath;
  listValue1 = other.listValue1;
  hasExif = other.hasExif;
  listValue2 = other.listValue2;
  listValue3 = other.listValue3;
  supported = other.supported;
  scrambled = other.scrambled;
  orderValue = other.orderValue;
  // The clone shares the other image's tiles until either is written.
  if (copyImage && other.thumbnail) SetThumbnail(other.thumbnail->Clone(-1, 0, nullptr));
  if (other.groupInfo) SetGroupInfo(new QonNFileGroupInfo(*other.groupInfo), true);
  if (other.exif) {
    // When Clone gives null, hasExif has already been copied as 1 while no object is held. The
    // list's GetItemText recognises that pair and reads the metadata again.
    if (QonZTiffExif* copy = other.exif->Clone()) SetExif(copy, true);
  }
}

// Passing the object already held deletes nothing and just changes who owns it. A null object
// always leaves the ownership flag false, so a later call has nothing to delete.
void QonNFileData::SetExif(QonZTiffExif* object, bool owns) {
  if (exif && ownsExif && exif != object) delete exif;
  exif = object;
  ownsExif = object && owns;
}

void QonNFileData::SetGroupInfo(QonNFileGroupInfo* info, bool owns) {
  if (groupInfo && ownsGroupInfo && groupInfo != info) delete groupInfo;
  groupInfo = info;
  ownsGroupInfo = info && owns;
}

std::string QonNFileData::LookupKey(const std::string& text) {
  std::string key = text;
  std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return key;
}

bool QonNFileData::ReadFileTime() {
  QonNFileStatus status;
  if (!GetFileStatusEx(path, &status, nullptr)) return false;
  if (status.folder) {
    flags |= kQonNFileFolder;
    // With creation 100 and write 200 a folder gets 100; with creation 300, or 0 for unknown, it
    // gets 200.
    fileTime = status.creationTime != 0 && status.creationTime < status.writeTime ? status.creationTime
                                                                                  : status.writeTime;
  } else {
    fileTime = status.writeTime;
  }
  return true;
}

std::string QonNFileData::GetExifDateText() {
  if (hasExif == -1) ReadExif(nullptr, -1);
  if (!exif || exif->GetIfdCount() < 1 || exif->GetIfdTagCount(0) < 1) return "";
  QonZStringEx2 date = GetShootingDateTimeText(exif);
  std::string text = date.GetLength() > 0 ? date.GetString() : "";
  // A camera whose clock was never set writes a date such as "0000:00:00 00:00:00". Treating it as
  // empty lets GetTimeText fall back to the file's time.
  if (text.size() > 2 && (text[0] == ' ' || text[0] == '0')) return "";
  return text;
}

std::string QonNFileData::GetTimeText() {
  std::string date = GetExifDateText();
  if (!date.empty()) return date;
  if (fileTime == -1 && !ReadFileTime()) return "";
  const std::time_t t = static_cast<std::time_t>(fileTime);
  std::tm local{};
  if (!localtime_r(&t, &local)) return "";
  char text[32];
  return std::strftime(text, sizeof text, "%Y/%m/%d %H:%M:%S", &local) ? text : "";
}

// The object found replaces the one held, and hasExif becomes 0 or 1, so callers that first test
// for -1 read each file once. Angle and hasThumbnail are filled only while they still have their
// starting values, so an answer from Probe or from the list is not overwritten.
int32_t QonNFileData::ReadExif(const char* accessText, int32_t cacheMode) {
  bool cache = cacheMode == 1;
  if (cacheMode == -1) {
    const int32_t kind = plat::GetDriveTypeOfPath(path.c_str());
    cache = kind == plat::kDriveCdRom || kind == plat::kDriveRemovable || kind == plat::kDriveRemote;
  }
  QonZTiffExif* found = nullptr;
  const size_t slash = path.rfind('/');
  const size_t dot = path.rfind('.');
  const std::string stem =
      dot != std::string::npos && (slash == std::string::npos || dot > slash) ? path.substr(0, dot) : path;
  for (const char* ext : {".THM", ".thm"}) {
    const std::string companion = stem + ext;
    // A path that is itself the ".THM" file must not count as its own companion; it is read
    // further down as an ordinary file.
    if (companion == path || !IsRegular(companion)) continue;
    found = ReadImageMetadata(companion, nullptr, false);
    // The first existing companion ends the search even when it yields no metadata, and the file
    // itself is then read instead.
    break;
  }
  if (!found) ReadExifOfFile(path, nullptr, accessText, cache, &found);
  if (!found) {
    hasExif = 0;
    SetExif(nullptr, false);
    return hasExif;
  }
  hasExif = 1;
  SetExif(found, true);
  const std::string e = LowerExtension(path);
  if (e == "tif" && found->GetMakerCode() == 80) flags |= kQonNFileRaw;
  if (angle == 0) {
    int32_t turn = 0;
    bool mirror = false;
    // The double remainder brings any turn into 0 to 359: -90 becomes 270 and 450 becomes 90.
    if (found->GetOrientationRotation(&turn, &mirror, 0) == 0 && !mirror) angle = ((turn % 360) + 360) % 360;
  }
  if (hasThumbnail == -1) {
    // Maker code 80 decides the downcast, so the readers must hand back a QonZTiffExifCanon for
    // that code. Here a thumbnail is recognised by its offset, where 0 or more counts as present,
    // and not by its length.
    if (found->GetMakerCode() == 80)
      hasThumbnail = static_cast<QonZTiffExifCanon*>(found)->GetThumbnailJpegOffset() >= 0 ? 1 : 0;
    else
      hasThumbnail = ExifThumbnailBytes(found) > 0 ? 1 : 0;
  }
  return hasExif;
}

// The new pointer is stored before the old image goes, and setting the same image again does
// nothing. An image that belongs to a section is offered to that section first; an answer of 0
// means it is gone, and deleting it here as well would free it twice.
void QonNFileData::SetThumbnail(QonZTccb* image) {
  QonZTccb* old = thumbnail;
  thumbnail = image;
  if (!old || old == image) return;
  if (QonZTccbSection* section = old->GetSection()) {
    if (section->DeleteTccb(old) == 0) return;
  }
  delete old;
}

void QonNFileData::Probe(const std::string& /*keyText*/, QonBGIORAccess* readers, QonBMDeviceAccess* devices) {
  delete reader;
  reader = nullptr;
  readerState = 0;
  if (scrambled == 0 && readers && devices) {
    auto* io = new QonNIO();
    if (io->OpenForSize(path, readers, devices) == 0) {
      reader = io;
      readerState = 1;
    } else {
      delete io;
    }
  }
  // A scrambled file stops here with readerState 0, and its angle and flags stay as they were.
  if (scrambled != 0) return;
  const std::string e = LowerExtension(path);
  int32_t orientation = -1;
  if (IsJpeg(e) || e == "tif" || e == "tiff") orientation = OrientationOf(path);
  const size_t dot = path.rfind('.');
  const size_t slash = path.rfind('/');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
    for (const char* ext : {"thm", "THM"}) {
      const std::string companion = path.substr(0, dot + 1) + ext;
      if (!IsRegular(companion)) continue;
      flags |= kQonNFileCompanionExif;
      // The file's own orientation wins when it is above 0. With 0 or -1 the companion is asked,
      // so a raw file, whose own Exif is not read here, can still get 90 from its ".thm".
      if (orientation <= 0) orientation = OrientationOf(companion);
      break;
    }
  }
  angle = AngleOfOrientation(orientation);
}

bool QonNFileData::MeasureImage(const std::string& path, int32_t scrambled, const std::string& keyText,
                                QonBGIORAccess* readers, QonBMDeviceAccess* devices, int32_t* width,
                                int32_t* height) {
  if (!width || !height) return false;
  *width = *height = 0;
  if (scrambled == 1) {
    // Only the JPEG frame header of the restored bytes is read.
    if (keyText.empty()) return false;
    QonZStorageFile file(path.c_str());
    if (file.Open(QON_FILE_READ) != 0) return false;
    QonZScrambleKey key;
    QonZStorageMemoryWrite plain;
    if (SetHashedName(&key, keyText.c_str()) != 0 || ConvertScrambledFile(key, &file, &plain, 0, nullptr, nullptr, 0) != 0)
      return false;
    // The memory reader takes a 32-bit length, so a larger result is refused before the cast. It
    // is given the buffer of plain, which has to outlive it.
    if (!plain.GetData() || plain.GetSize() <= 0 || plain.GetSize() > INT32_MAX) return false;
    QonZStorageMemBrowse memory(plain.GetData(), int32_t(plain.GetSize()));
    const QonZPoint size = GetJpegImageSize(&memory);
    *width = size.x;
    *height = size.y;
  } else if (scrambled == 0 && IsJpeg(LowerExtension(path))) {
    QonZStorageFile file(path.c_str());
    if (file.Open(QON_FILE_READ) == 0) {
      const QonZPoint size = GetJpegImageSize(&file);
      *width = size.x;
      *height = size.y;
    }
  }
  // An unscrambled file gets here when it is no JPEG, cannot be opened, or has a header without a
  // usable size. One missing dimension is enough to ask again for both.
  if ((*width <= 0 || *height <= 0) && scrambled == 0) GetImageFileSize(path, readers, devices, width, height);
  return *width > 0 && *height > 0;
}
