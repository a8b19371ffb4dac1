// What the browser learns of a file without decoding it.
#include "browser/QonNFileProbe.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "QonBasicLibs/QonY/QonYAbsolutePath.h"
#include "QonBasicLibs/QonY/QonYFileTypes.h"
#include "QonBasicLibs/core/QonZObjRef.h"
#include "QonBasicLibs/core/QonZStorageCacheBlock.h"
#include "QonBasicLibs/core/QonZStorageFile.h"
#include "QonBasicLibs/metadata/QonZScrambledFile.h"
#include "QonBasicLibs/metadata/QonZTiffExif.h"
#include "QonBasicLibs/metadata/QonZTiffExifCanon.h"
#include "QonBasicLibs/metadata/QonZTiffExifNikon.h"
#include "QonBasicLibs/metadata/QonZTiffExifOlympus.h"
#include "QonBasicLibs/metadata/QonZTiffExifPentax.h"
#include "QonE/devchain/QonERawKind.h"
#include "QonE/front/QonEEngineFront.h"
#include "browser/QonNFileData.h"
#include "browser/QonNIO.h"
#include "browser/QonNImageFunctions.h"
#include "browser/QonNScrambledPath.h"
#include "codecs/formats/devices/QonBImageSizeProbe.h"
#include "codecs/jpeg/JpegReadFacade.h"
#include "codecs/jpeg/QonBHJpegRead.h"
#include "platform/DriveType.h"
#include "platform/FileSystem.h"

namespace {

// The block size and block count of the read cache: 131072 bytes times 16 makes 2 MB in all.
// ReadImageMetadata and HasEmbeddedThumbnail use the same pair.
constexpr int32_t kCacheBlockBytes = 0x20000;
constexpr int32_t kCacheBlocks = 16;

// The extension of the name part, without its dot; "" when the name has
// no dot or ends with it.
std::string ExtensionOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  const size_t dot = path.rfind('.');
  // A dot before the last slash belongs to a folder name: "/a.b/c" has its dot at 2 and its slash
  // at 4, so it gives "". "x.tar.gz" gives "gz", and ".profile" gives "profile".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || dot + 1 == path.size()) return "";
  return path.substr(dot + 1);
}

std::string Lower(std::string s) {
  // std::tolower is defined for unsigned char values and EOF. The bytes of a non-ASCII name can be
  // negative as plain char, so the lambda takes them as unsigned char.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return s;
}

std::string Upper(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::toupper(c)); });
  return s;
}

// The comparison is exact, so callers pass the extension through Lower first and leave out the
// dot.
bool IsJpegExtension(const std::string& lower) {
  return lower == "jpg" || lower == "jpeg" || lower == "jpe" || lower == "jfif";
}
bool IsTiffExtension(const std::string& lower) { return lower == "tif" || lower == "tiff"; }

// Putting the word together byte by byte makes the result independent of the host's byte order and
// of alignment: 10 02 00 00 (hex) gives 0x210, 528. Each byte is widened before its shift, which
// keeps the top byte out of an int's sign bit.
uint32_t Le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// The inverse of Le32: byte i takes bits 8*i to 8*i+7, lowest first.
void PutLe32(uint32_t v, uint8_t* p) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

// Reads the JPEG header of a file; false when it does not read.
bool ReadJpegHeader(const std::string& path, QonBHJImageInfo* info) {
  QonBHJpegRead reader;
  // After a successful Open the reader is closed whether or not the header reads. Callers use
  // *info only when the result is true.
  if (!reader.Open(path.c_str())) return false;
  const bool ok = reader.ReadHeader(info, false);
  reader.Close();
  return ok;
}

// Files on CD-ROM, removable and remote drives are read through the cache.
bool WantsBlockCache(const std::string& path) {
  const int32_t kind = plat::GetDriveTypeOfPath(path.c_str());
  return kind == plat::kDriveCdRom || kind == plat::kDriveRemovable || kind == plat::kDriveRemote;
}

// The registered type name of an extension (with its dot), or "".
std::string TypeNameOf(const std::string& extension) {
  if (extension.empty()) return "";
  // The table is built before the lookup that depends on it. The key is the lowered extension with
  // its dot, so "JPG" is looked up as ".jpg".
  BuildFileTypeTable();
  QonZStringEx2 name;
  if (!FindFileTypeName(Lower("." + extension).c_str(), &name) || name.GetLength() == 0) return "";
  return name.GetString();
}

// The IFD count is tested first, so tag counts are asked of index 0 only when that IFD exists.
bool HasMainImageTags(QonZTiffExif* exif) { return exif && exif->GetIfdCount() > 0 && exif->GetIfdTagCount(0) > 0; }

// The caller owns the result. A file without a raw kind, or one whose maker object cannot be made,
// gets a plain QonZTiffExif; that fallback is null when memory runs out.
QonZTiffExif* NewMakerExif(const std::string& path) {
  QonYPathSpecA spec;
  spec.SetPath(path.c_str());
  const int32_t kind = DetectAndSetRawKind(spec, false);
  QonZObjRef holder;
  if (kind > 0 && CreateMakerTiffExif(&holder, kind) == 0 && holder.object) {
    // The holder keeps its own object; the caller gets an unshared copy.
    return static_cast<QonZTiffExif*>(holder.object)->Clone();
  }
  return new (std::nothrow) QonZTiffExif();
}

}  // namespace

QonNScrambledItem DecodeScrambledItem(const uint8_t item[kQonNScrambledItemSize]) {
  QonNScrambledItem out;
  out.width = Le32(item);
  out.height = Le32(item + 4);
  out.time = Le32(item + 8);
  out.codingFlags = Le32(item + 12);
  return out;
}

void EncodeScrambledItem(const QonNScrambledItem& item, uint8_t out[kQonNScrambledItemSize]) {
  PutLe32(item.width, out);
  PutLe32(item.height, out + 4);
  PutLe32(item.time, out + 8);
  PutLe32(item.codingFlags, out + 12);
}

std::string GetUnscrambledName(const std::string& path, int32_t* scrambleKind) {
  int32_t kind = 0;
  std::string name = GetEntryNameOfPath(path, &kind);
  if (scrambleKind) *scrambleKind = kind;
  return name;
}

bool ReadScrambledInfo(const std::string& path, uint8_t* item, const char* accessText, QonZTiffExif* exifToFill) {
  int32_t kind = 0;
  GetUnscrambledName(path, &kind);
  // The kind comes from the path, so an ordinary file is refused here before anything is opened. A
  // null access text is refused as well, which lets callers pass theirs on unchecked.
  if (kind != 1 || !accessText) return false;
  QonZScrambleKey key;
  SetHashedName(&key, accessText);
  QonZBuffer<uint8_t> extra;
  uint8_t header[kScrambledHeaderSize];
  if (ReadScrambledFileInfo(key, path.c_str(), &extra, header, exifToFill) != 0) return false;
  // The exact size is checked before the copy, because callers pass fixed 16-byte arrays.
  // exifToFill has already been handed to the reading call by now, so on false its content must
  // not be used; ReadImageMetadata deletes its object in that case.
  if (extra.GetCount() != kQonNScrambledItemSize || !extra.GetData()) return false;
  if (item) std::memcpy(item, extra.GetData(), kQonNScrambledItemSize);
  return true;
}

bool GetFileStatusEx(const std::string& path, QonNFileStatus* status, const char* accessText) {
  plat::PathStatus st;
  if (!plat::QueryPathStatus(path.c_str(), &st)) return false;
  // The result is gathered in a local and copied at the end, so *status stays untouched when the
  // path cannot be queried.
  QonNFileStatus out;
  out.folder = (st.attributes & plat::kAttrDirectory) != 0;
  out.size = st.size;
  out.creationTime = st.creationTime;
  out.writeTime = st.writeTime;
  out.accessTime = st.accessTime;
  uint8_t item[kQonNScrambledItemSize];
  if (accessText && ReadScrambledInfo(path, item, accessText, nullptr)) {
    // The item holds a single time, which replaces both the creation and the write time. Size and
    // access time remain those of the file on disk.
    out.creationTime = out.writeTime = DecodeScrambledItem(item).time;
  }
  if (status) *status = out;
  return true;
}

QonZPoint ProbeImageFile(const std::string& path, const char* accessText, QonBGIORAccess* readers,
                         QonBMDeviceAccess* devices) {
  int32_t kind = 0;
  GetUnscrambledName(path, &kind);
  if (kind == 1) {
    uint8_t item[kQonNScrambledItemSize];
    // A scrambled file whose item does not read ends here: its content is not handed to the probes
    // below.
    if (!ReadScrambledInfo(path, item, accessText, nullptr)) return QonZPoint(0, 0);
    const QonNScrambledItem v = DecodeScrambledItem(item);
    // The item's words are unsigned while QonZPoint takes int32_t. A width of 0x80000000 would
    // turn negative in the cast, so it counts as unknown.
    if (v.width > INT32_MAX || v.height > INT32_MAX) return QonZPoint(0, 0);
    return QonZPoint(int32_t(v.width), int32_t(v.height));
  }
  const std::string e = Lower(ExtensionOf(path));
  if (e == "bmp" || IsTiffExtension(e)) {
    uint32_t w = 0, h = 0;
    const int32_t ok = e == "bmp" ? GetBmpImageSize(path.c_str(), &w, &h) : GetTiffImageSize(path.c_str(), &w, &h);
    if (!ok || w > INT32_MAX || h > INT32_MAX) return QonZPoint(0, 0);
    return QonZPoint(int32_t(w), int32_t(h));
  }
  if (IsJpegExtension(e)) {
    QonBHJImageInfo info;
    // A failed header, another colour kind or an empty size does not end the probe; control falls
    // through to the general reader below.
    if (ReadJpegHeader(path, &info) && info.colourKind == QON_JPEG_COLOUR_YCBCR && info.width > 0 && info.height > 0)
      return QonZPoint(info.width, info.height);
  }
  int32_t w = 0, h = 0;
  GetImageFileSize(path, readers, devices, &w, &h);
  return w > 0 && h > 0 ? QonZPoint(w, h) : QonZPoint(0, 0);
}

QonZPoint GetImageSize(QonZTiffExif* exif) {
  if (!exif) return QonZPoint(-1, -1);
  int32_t w = exif->GetRelatedImageWidth(), h = exif->GetRelatedImageLength();
  // Both sides must be positive for the related size to be taken. Otherwise w and h keep their
  // values, and case 50 uses them as its starting size.
  if (w >= 1 && h >= 1) return QonZPoint(w, h);
  // The maker code decides which subclass the object is cast to, so each cast relies on the code
  // matching the object's real type. A case that finds no size breaks out to the main image's tags
  // at the end.
  switch (exif->GetMakerCode()) {
    case 80: {
      int32_t cw = 0, ch = 0;
      if (static_cast<QonZTiffExifCanon*>(exif)->GetImageSize(&cw, &ch) == 0) return QonZPoint(cw, ch);
      break;
    }
    case 30: {
      uint16_t pw = 0, ph = 0;
      if (static_cast<QonZTiffExifPentax*>(exif)->GetRawImageSize(&pw, &ph) == 0) return QonZPoint(pw, ph);
      break;
    }
    case 20: {
      auto* o = static_cast<QonZTiffExifOlympus*>(exif);
      const int32_t ow = o->GetOutputImageWidth(), oh = o->GetOutputImageHeight();
      if (ow >= 1 && oh >= 1) return QonZPoint(ow, oh);
      break;
    }
    case 50: {
      // Looks for the largest sub-IFD image; a candidate must beat the best so far in both width
      // and height. From 0 x 0, sub-images of 160 x 120 and 3008 x 1000 leave 3008 x 1000.
      int32_t bw = w, bh = h;
      for (int32_t i = 0; i < exif->GetSubIfdCount(); ++i) {
        const int32_t sw = exif->GetSubIfdImageWidth(i), sh = exif->GetSubIfdImageLength(i);
        if (sw > bw && sh > bh) bw = sw, bh = sh;
      }
      if (bw >= 1 && bh >= 1) {
        // Model code 1 has its height doubled, so 3008 x 1000 becomes 3008 x 2000. The limit keeps
        // the doubling from overflowing int32_t.
        if (static_cast<QonZTiffExifNikon*>(exif)->GetNikonModelCode() == 1 && bh <= INT32_MAX / 2) bh *= 2;
        return QonZPoint(bw, bh);
      }
      break;
    }
    case 70: {
      const int32_t fw = exif->GetPixelXDimension(), fh = exif->GetPixelYDimension();
      if (fw >= 1 && fh > 0) return QonZPoint(fw, fh);
      break;
    }
    default: break;
  }
  // The last resort is the size in IFD 0, asked for only when there is such an IFD.
  if (exif->GetIfdCount() < 1) return QonZPoint(-1, -1);
  w = exif->GetImageWidth(0);
  h = exif->GetImageLength(0);
  return w < 1 || h < 1 ? QonZPoint(-1, -1) : QonZPoint(w, h);
}

QonZPoint GetRecordImageSize(QonNFileData* record, QonBGIORAccess* readers, QonBMDeviceAccess* devices, bool setRect,
                             const char* accessText) {
  // This also refuses -1, the state in which nobody has yet found out whether the file is an
  // image. GetKindText settles that state to 0 or 1.
  if (!record || record->isImage != 1) return QonZPoint(0, 0);
  QonZPoint size = GetImageSize(record->exif);
  // Both "unknown" forms, (-1, -1) and (0, 0), fail the test above, as does a size with one bad
  // side, so the file itself is probed only when the Exif gives nothing usable.
  if (size.x < 1 || size.y < 1) size = ProbeImageFile(record->path, accessText, readers, devices);
  if (setRect && size.x > 0 && size.y > 0) record->imageRect = QonZRect(0, 0, size.x, size.y);
  return size;
}

QonZTiffExif* ReadImageMetadata(const std::string& path, const char* accessText, bool blockCache) {
  int32_t kind = 0;
  GetUnscrambledName(path, &kind);
  if (kind == 1) {
    if (!accessText) return nullptr;
    std::unique_ptr<QonZTiffExif> exif(new (std::nothrow) QonZTiffExif());
    // No item buffer is passed because only the Exif is wanted. The unique_ptr deletes the
    // half-filled object when the reading fails.
    if (!exif || !ReadScrambledInfo(path, nullptr, accessText, exif.get())) return nullptr;
    return exif.release();
  }
  if (kind != 0) return nullptr;
  QonZStorageFile file(path.c_str());
  if (file.Open(QON_FILE_READ) != 0 || file.GetSize() <= 0) return nullptr;
  std::unique_ptr<QonZTiffExif> exif(NewMakerExif(path));
  if (!exif) return nullptr;
  int16_t status;
  if (blockCache) {
    // The cache reads through file, so it is declared after it and in an inner scope: it is gone
    // before file is.
    QonZStorageCacheBlock cache(&file, kCacheBlockBytes, kCacheBlocks);
    status = exif->ReadFrom(&cache);
  } else {
    status = exif->ReadFrom(&file);
  }
  return status == 0 ? exif.release() : nullptr;
}

bool ReadExifOfFile(const std::string& path, const char* /*extension*/, const char* accessText, bool blockCache,
                    QonZTiffExif** result) {
  std::unique_ptr<QonZTiffExif> exif(ReadImageMetadata(path, accessText, blockCache));
  // An object without a tag in its main IFD counts as no Exif. It is deleted on return, and
  // *result is not written.
  if (!HasMainImageTags(exif.get())) return false;
  if (result) *result = exif.release();
  return true;
}

bool HasEmbeddedThumbnail(const std::string& path, QonBGIORAccess* readers, QonBMDeviceAccess* devices,
                          const char* extension) {
  // A null or empty extension argument means the path's own. A given one wins, which matters when
  // the path's last part does not tell the real type.
  const std::string e = Lower(extension && *extension ? std::string(extension) : ExtensionOf(path));
  if (IsJpegExtension(e) || IsTiffExtension(e)) {
    QonZStorageFile file(path.c_str());
    if (file.Open(QON_FILE_READ) != 0) return false;
    if (WantsBlockCache(path)) {
      QonZStorageCacheBlock cache(&file, kCacheBlockBytes, kCacheBlocks);
      // With both output pointers null, only the status is used: 0 means that a thumbnail was
      // found.
      return ReadEmbeddedThumbnail(&cache, nullptr, nullptr) == 0;
    }
    return ReadEmbeddedThumbnail(&file, nullptr, nullptr) == 0;
  }
  if (!readers) readers = QonNGetReaderChooser();
  if (!devices) devices = QonNGetDeviceChooser();
  if (!readers || !devices) return false;
  QonNIO io;
  // A successful open is the whole test; the reader is closed at once and no picture is read.
  const bool open = io.OpenForSize(path, readers, devices) == 0;
  if (open) io.CloseReader();
  return open;
}

std::string JpegSamplingText(int32_t colourKind, const int32_t pixels[3], bool withExif) {
  if (colourKind == QON_JPEG_COLOUR_OTHER) return "";
  // Each value is the number of full-resolution pixels per sample and must divide 4, so 1, 2 and 4
  // pass. This also rules out a division by zero below.
  for (int i = 0; i < 3; ++i)
    if (pixels[i] <= 0 || pixels[i] > 4 || 4 % pixels[i] != 0) return "";
  // Quarter chroma is named differently with Exif: {1, 4, 4} gives "4:2:0" with it and "4:1:1"
  // without. {1, 2, 2} gives "4:2:2" either way.
  if (withExif && pixels[1] == 4 && pixels[2] == 4) return "4:2:0";
  char text[32];
  std::snprintf(text, sizeof text, "%d:%d:%d", 4 / pixels[0], 4 / pixels[1], 4 / pixels[2]);
  return text;
}

std::string GetKindText(QonNFileData* record, QonBGIORAccess* readers, QonBMDeviceAccess* devices, bool store,
                        const char* accessText) {
  if (!record) return "";
  int32_t kind = 0;
  const std::string plain = GetUnscrambledName(record->path, &kind);
  // -1 means not yet determined. The answer is stored in the record, so later calls skip the
  // check; a scrambled file counts as an image without being opened.
  if (record->isImage == -1) {
    if (kind == 1) {
      record->isImage = 1;
    } else {
      std::string e;
      record->isImage = IsSupportedImageFile(record->path, readers, &e) ? 1 : 0;
    }
  }
  // Taken from the unscrambled name, so a scrambled picture shows the type of the file it stands
  // for.
  const std::string extension = ExtensionOf(plain);
  std::string text;
  if (record->isImage == 1) {
    text = TypeNameOf(extension);
    if (text.empty()) text = Upper(extension);
    // This has to come before the detail text, since hasExif decides the "Exif" word, the name of
    // the quarter-chroma sampling and the thumbnail suffix.
    if (record->hasExif == -1) record->ReadExif(accessText, -1);
    std::string detail = record->hasExif == 1 ? "Exif" : "";
    std::string sampling;
    if (IsJpegExtension(Lower(extension))) {
      if (kind == 1) {
        uint8_t item[kQonNScrambledItemSize];
        if (ReadScrambledInfo(record->path, item, accessText, nullptr)) {
          const uint32_t flags = DecodeScrambledItem(item).codingFlags;
          if (flags & kQonNJpegProgressive) detail += "ﾌﾟﾛｸﾞﾚｯｼﾌﾞ";
          // Flags of 0xC hold the progressive bit 8 and sampling 4, giving "4:2:0" with Exif and
          // "4:1:1" without. A sampling value of 0 adds no text.
          switch (flags & kQonNJpegSamplingMask) {
            case 2: sampling = "4:2:2"; break;
            case 4: sampling = record->hasExif == 1 ? "4:2:0" : "4:1:1"; break;
            case 6: sampling = "4:4:4"; break;
            default: break;
          }
        }
      } else {
        QonBHJImageInfo info;
        if (ReadJpegHeader(record->path, &info)) {
          if (info.frameMarker == 0xC2) detail += "ﾌﾟﾛｸﾞﾚｯｼﾌﾞ";
          if (info.componentCount >= 3) {
            // The product of the two ratios is the number of pixels per sample: chroma halved both
            // ways gives 2 * 2 = 4, halved across only gives 2 * 1 = 2.
            const int32_t pixels[3] = {info.components[0].hRatio * info.components[0].vRatio,
                                       info.components[1].hRatio * info.components[1].vRatio,
                                       info.components[2].hRatio * info.components[2].vRatio};
            sampling = JpegSamplingText(info.colourKind, pixels, record->hasExif == 1);
          }
        }
      }
    }
    // The blank goes in only after earlier detail, so the result reads "(Exif 4:2:0)" or just
    // "(4:2:0)".
    if (!sampling.empty()) detail += (detail.empty() ? "" : " ") + sampling;
    if (!detail.empty()) text += "(" + detail + ")";
    // Probed once and kept in the record. A scrambled file is set to 0 without a probe.
    if (record->hasThumbnail == -1)
      record->hasThumbnail = kind == 1 ? 0 : (HasEmbeddedThumbnail(record->path, readers, devices, nullptr) ? 1 : 0);
    if (record->hasThumbnail == 1 && record->hasExif != 1) text += "+ｻﾑﾈｲﾙ";
  } else if ((record->flags & kQonNFileFolder) && (record->flags & kQonNFileDrive)) {
    text = "ﾄﾞﾗｲﾌﾞ";
  } else if (record->flags & kQonNFileFolder) {
    text = "ﾌｫﾙﾀﾞ";
  } else {
    text = TypeNameOf(extension);
    if (text.empty()) text = Upper(extension) + " ﾌｧｲﾙ";
  }
  // kindText is written only on request, but the flags settled above stay in the record either
  // way.
  if (store) record->kindText = text;
  return text;
}
