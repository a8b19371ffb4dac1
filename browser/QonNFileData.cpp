#include "browser/QonNFileData.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>

#include "QonBasicLibs/core/QonZPoint.h"
#include "QonBasicLibs/core/QonZStorageFile.h"
#include "QonBasicLibs/core/QonZStorageMemBrowse.h"
#include "QonBasicLibs/core/QonZStorageMemoryWrite.h"
#include "QonBasicLibs/metadata/QonZScrambledFile.h"
#include "QonBasicLibs/metadata/QonZTiffExif.h"
#include "QonBasicLibs/tiles/QonZTccb.h"
#include "QonBasicLibs/tiles/QonZTccbSection.h"
#include "browser/QonNIO.h"
#include "browser/QonNImageFunctions.h"
#include "codecs/jpeg/JpegReadFacade.h"

namespace {

std::string LowerExtension(const std::string& path) {
  const size_t slash = path.rfind('/');
  const size_t dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  std::string e = path.substr(dot + 1);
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
  QonZTiffExif exif;
  if (exif.ReadFromFile(path.c_str()) != 0) return -1;
  return exif.GetOrientation(0);
}

bool IsRegular(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

QonNFileData::~QonNFileData() {
  SetThumbnail(nullptr);
  delete reader;
}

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
  if ((*width <= 0 || *height <= 0) && scrambled == 0) GetImageFileSize(path, readers, devices, width, height);
  return *width > 0 && *height > 0;
}
