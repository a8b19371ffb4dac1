// Exif data, raw appendix, time and size of the main file, the user
// orientation (in the parameters or in the file itself) and the colour
// space of the main file.
#include <sys/stat.h>

#include <cstring>

#include "QonBasicLibs/QonY/QonYFolderOperations.h"
#include "QonBasicLibs/core/QonZStorageFile.h"
#include "QonBasicLibs/core/QonZStringEx2.h"
#include "QonBasicLibs/metadata/QonZExifOrientation.h"
#include "QonBasicLibs/metadata/QonZTiffExif.h"
#include "QonBasicLibs/metadata/QonZTiffExifQON.h"
#include "QonE/devchain/QonERawKind.h"
#include "QonE/front/QonEEngineFront.h"
#include "QonE/server/QonEImageInfo.h"
#include "QonG/QonGDevelopParam.h"
#include "QonG/QonGFileData/QonGFileData.h"
#include "QonG/QonGFileData/QonGFileDataInternal.h"
#include "QonG/QonGLibraryFront.h"

using qonfd::Held;
using qonfd::TraceScope;

namespace {

// Reads and caches what the record knows of its main file, and turns the picture by either of two
// routes. GetMainTiffExif is the base: the raw appendix and the colour space draw on the object it
// keeps in TiffExif. SetUserOrientation stores a turn in the develop parameters, or sends it
// through DirectWriteOrientationMain into the file's own tag, which first drops the cached images
// and metadata and then rereads the file to check the result. The methods call GetMainPathA before
// they look at IsRaw or MainPath, and that order must stay.
bool IsDngKind(int32_t kind) { return kind == kRawKindDng || kind == kRawKindLinearDng; }

// Makers whose cameras write Adobe RGB files with the colour space tag
// uncalibrated.
const char* const kAdobeRgbMakers[] = {"Canon",     "NIKON",   "PENTAX",      "OLYMPUS",
                                       "Konica Minolta", "Minolta", "Panasonic", "SEIKO EPSON"};

// Compares the start of the maker text without regard to case, so "NIKON CORPORATION" matches
// "NIKON". A text shorter than the name fails on length before the comparison.
bool MakeMatches(const QonZStringEx2& make, const char* name) {
  const size_t a = size_t(make.GetLength()), b = std::strlen(name);
  return a >= b && strncasecmp(make.GetString(), name, b) == 0;
}

}  // namespace

// The result is borrowed from the TiffExif holder, so don't keep it across a call that refills or
// clears that holder. cachedOnly wins over force: it returns whatever is held, null included,
// without reading.
QonZTiffExif* QonGFileData::GetMainTiffExif(bool force, bool cachedOnly) {
  if (!force && TiffExif.object) return Held<QonZTiffExif>(TiffExif);
  if (cachedOnly) return Held<QonZTiffExif>(TiffExif);
  QonYPathSpecA main;
  GetMainPathA(&main);
  if (IsRaw) {
    QonEImageInfo* info = GetMainImageInfo(force);
    if (!info) return Held<QonZTiffExif>(TiffExif);
    QonZTiffExif* exif = info->GetTiffExif();
    // A clone gives the record its own Exif object, which outlasts the image information when
    // ImageInfo is dropped. Without Exif there the holder is emptied.
    TiffExif.SetLocked(exif ? exif->Clone() : nullptr);
    return Held<QonZTiffExif>(TiffExif);
  }
  QonZObjRef made;
  CreateMakerTiffExif(&made, main.GetKindCode());
  auto* exif = Held<QonZTiffExif>(made);
  // Failures up to here, and in getting the storage, return what was held before. A file that
  // can't be opened or parsed empties the holder instead.
  if (!exif) return Held<QonZTiffExif>(TiffExif);
  TraceScope trace("QonGFileData::GetMainTiffExif() Read Exif Info", __FILE__, __LINE__);
  QonZObjRef storage;
  if (main.OpenStorage(storage) != 0 || !storage.object) return Held<QonZTiffExif>(TiffExif);
  auto* s = Held<QonZStorageFile>(storage);
  if (s->Open(1) != 0) {
    TiffExif.SetLocked(nullptr);
    return nullptr;
  }
  // The new object goes into the holder after a complete read, so a half-read one is not seen by
  // other methods.
  if (exif->ReadFrom(s) == 0) {
    TiffExif.Assign(made);
  } else {
    TiffExif.SetLocked(nullptr);
  }
  s->Close();
  return Held<QonZTiffExif>(TiffExif);
}

// On success the storage is handed over still open and the caller must close it. Every failure
// returns null and leaves the cached Exif as it was.
QonZTiffExif* QonGFileData::GetMainTiffExifForDirectWrite(QonZObjRef* storageOut) {
  TraceScope trace("QonGFileData::GetMainTiffExifForDirectWrite()", __FILE__, __LINE__);
  QonYPathSpecA main;
  GetMainPathA(&main);
  QonZObjRef made;
  CreateMakerTiffExif(&made, main.GetKindCode());
  auto* exif = Held<QonZTiffExif>(made);
  if (!exif) return nullptr;
  QonZObjRef storage;
  if (main.OpenStorage(storage) != 0 || !storage.object) return nullptr;
  auto* s = Held<QonZStorageFile>(storage);
  // Read and write, denying every other opener: a reader of the file makes
  // this fail instead of seeing the file change under it.
  if (s->Open(2) != 0) return nullptr;
  if (exif->ReadFrom(s) != 0) {
    s->Close();
    return nullptr;
  }
  if (storageOut) {
    storageOut->Assign(storage);
  } else {
    s->Close();
  }
  TiffExif.Assign(made);
  // The caller is about to change the file, so image information read before the write must not be
  // used again.
  ImageInfo.SetLocked(nullptr);
  return exif;
}

// Null for a file that isn't raw. force also rereads the Exif data the figures come from.
QonGDevelopParamAppendix* QonGFileData::GetRawAppendix(bool force) {
  GetMainPathA(nullptr);
  if (!IsRaw) return nullptr;
  if (!force && RawAppendix.object) return Held<QonGDevelopParamAppendix>(RawAppendix);
  TraceScope trace("QonGFileData::GetRawAppendix() Get", __FILE__, __LINE__);
  QonZObjRef made(new (std::nothrow) QonGDevelopParamAppendix());
  auto* appendix = Held<QonGDevelopParamAppendix>(made);
  // Stored before the Exif data is read: if there is none, the blank appendix stays cached and
  // later calls without force return it.
  RawAppendix.Assign(made);
  if (!appendix) return nullptr;
  QonZTiffExif* exif = GetMainTiffExif(force, false);
  if (!exif) return appendix;
  QonZStringEx2 model;
  appendix->SetCameraName(exif->GetModelText(&model, 0) == 0 ? model.GetString() : nullptr);
  const int32_t iso = exif->GetIsoSpeedRatings();
  appendix->SetISO(iso > 0 ? double(iso) : 0.0);
  // The Exif marker for a missing value becomes 0.0, as a missing or negative ISO does above.
  auto value = [](double v) { return v == ExifNoValue ? 0.0 : v; };
  appendix->SetExposureTime(value(exif->GetExposureTime()));
  appendix->SetFNumber(value(exif->GetFNumber()));
  appendix->SetFocalLength(value(exif->GetFocalLength()));
  return appendix;
}

int64_t& QonGFileData::GetMainFileTime(int64_t& out, bool refresh) {
  // -1 means both not yet read and failed, so a failed lookup is tried again on the next call.
  if (refresh || MainFileTime == -1) {
    QonYPathSpecA main;
    GetMainPathA(&main);
    MainFileTime = main.IsValid() ? GetFileModifiedTime(main) : -1;
  }
  out = MainFileTime;
  return out;
}

int64_t QonGFileData::GetMainFileSize(bool refresh) {
  if (refresh || MainFileSize == -1) {
    QonYPathSpecA main;
    GetMainPathA(&main);
    struct stat st;
    const char* text = main.IsValid() ? main.GetFullPathText() : nullptr;
    // Anything but a regular file counts as a failure. An empty file gives 0, which is kept.
    MainFileSize = text && ::stat(text, &st) == 0 && S_ISREG(st.st_mode) ? int64_t(st.st_size) : -1;
  }
  return MainFileSize;
}

// Everything derived from the old orientation is dropped first, even for step 1, which then
// returns without touching the file.
int16_t QonGFileData::DirectWriteOrientationMain(int32_t step) {
  ReleaseImageCache(kOriginalPreview);
  ReleaseImageCache(kSmallPreview);
  ReleaseImageCache(kDevelopedThumbnail);
  ReleaseImageCache(kThumbnail);
  ClearImages();
  ScanHistResult.SetLocked(nullptr);
  TiffExif.SetLocked(nullptr);
  RawAppendix.SetLocked(nullptr);
  ImageInfo.SetLocked(nullptr);
  if (step == 1) return 0;
  TraceScope trace("QonGFileData::DirectWriteOrientationMain() Write", __FILE__, __LINE__);
  QonZObjRef storage;
  QonZTiffExif* exif = GetMainTiffExifForDirectWrite(&storage);
  auto* s = Held<QonZStorageFile>(storage);
  if (!exif || !s) return QON_FD_ERR_ORIENTATION_WRITE;
  int32_t written = -1;
  const int16_t r = exif->WriteOrientationToStorage(s, step, true, &written);
  // The file is closed even when the write failed, and a failing close counts as a failed write.
  const int16_t closed = s->Close();
  if (r != 0 || closed != 0) return QON_FD_ERR_ORIENTATION_WRITE;
  QonZTiffExif* reread = GetMainTiffExif(true, false);
  // Success needs proof from the file: the reread tag must equal the value the write reported.
  if (!reread || reread->GetOrientation(0) != written) return QON_FD_ERR_ORIENTATION_WRITE;
  int64_t t = 0;
  // The write changed the file, so the cached time and size are refreshed.
  GetMainFileTime(t, true);
  GetMainFileSize(true);
  return 0;
}

int16_t QonGFileData::SetUserOrientation(int32_t orientation, bool writeToFile) {
  GetMainPathA(nullptr);
  const int32_t kind = MainPath.GetKindCode();
  // Raw files other than DNG are not written to; the request falls back to the parameters.
  if (IsRaw && !IsDngKind(kind)) writeToFile = false;
  if (!IsValidExifOrientation(orientation)) return QON_FD_FAIL;
  int32_t store = orientation;
  if (writeToFile) {
    const int16_t w = DirectWriteOrientationMain(orientation);
    if (w != 0) return w;
    // The turn is now in the file, so the parameters hold the neutral 1. Keeping 6 here as well
    // would turn the picture twice.
    store = 1;
  }
  QonGDevelopParam* p = GetDevelopParam();
  if (!p) return QON_FD_FAIL;
  auto releaseImages = [this] {
    ReleaseImageCache(kOriginalPreview);
    ReleaseImageCache(kSmallPreview);
    ReleaseImageCache(kDevelopedThumbnail);
    ReleaseImageCache(kThumbnail);
  };
  int16_t result = 0;
  if (p->userOrientation == store) {
    if (!writeToFile) return 0;
    releaseImages();
  } else {
    // Keeps the present set at hand, because a negative write status below puts it back. A
    // positive status keeps the new set and is passed on to the caller.
    QonZObjRef previous(p);
    QonZObjRef k(p->Dup());
    auto* copy = Held<QonGDevelopParam>(k);
    if (!copy) return QON_FD_FAIL;
    copy->userOrientation = store;
    SetDevelopParam(copy);
    const int16_t w = WriteDevelopParam();
    if (w < 0) {
      SetDevelopParam(Held<QonGDevelopParam>(previous));
      return w;
    }
    releaseImages();
    result = w;
  }
  if (writeToFile && IsDngKind(kind)) {
    QonYPathSpecA cache;
    GetDevelopedThumbnailPath(&cache);
    DeletePathSpecFile(cache);
  }
  return result;
}

int16_t QonGFileData::AddUserOrientation(int32_t step, bool writeToFile, bool) {
  TraceScope trace("QonGFileData::AddUserOrientation()", __FILE__, __LINE__);
  GetMainPathA(nullptr);
  if (step == 1 && (!writeToFile || IsRaw)) return 0;
  if (!IsValidExifOrientation(step)) return QON_FD_FAIL;
  QonZRect image;
  // Taken before the turn, because RotateRect mirrors about the unturned image rectangle.
  GetMainImageRect(&image, false);
  const int32_t composed = ComposeExifOrientation(GetUserOrientation(), step);
  int16_t r = SetUserOrientation(composed, writeToFile);
  if (r != 0 || step == 1) return r;
  QonZRect trim;
  GetOutputRect(&trim);
  // All zeros means that no output rectangle is set, so there is nothing to turn.
  if (trim.left == 0 && trim.top == 0 && trim.right == 0 && trim.bottom == 0) return r;
  const QonZRect mapped = RotateRect(trim, image, step);
  if (mapped.Width() < 1 || mapped.Height() < 1) return r;
  QonGDevelopParam* p = IsRaw ? GetDevelopParam() : nullptr;
  if (!p) return QON_FD_FAIL;
  QonZObjRef k(p->Dup());
  auto* copy = Held<QonGDevelopParam>(k);
  if (!copy) return QON_FD_FAIL;
  const int32_t ltrb[4] = {mapped.left, mapped.top, mapped.right, mapped.bottom};
  r = copy->SetOutputRect(ltrb);
  if (r == 0) SetDevelopParam(copy);
  return r;
}

// An all-zero rectangle stays all zero, and an unknown step gives an empty one, which
// AddUserOrientation rejects by its size.
QonZRect QonGFileData::RotateRect(const QonZRect& r, const QonZRect& image, int32_t step) {
  if (r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0) return QonZRect();
  const int32_t w = r.right - r.left, h = r.bottom - r.top;
  int32_t x = 0, y = 0, W = 0, H = 0;
  switch (step) {
    case 1: x = r.left; y = r.top; W = w; H = h; break;
    // Mirrors about the image rectangle: left-right, top-bottom, and the
    // two diagonals (the transposes of the quarter turns).
    case 2: x = image.right - r.right; y = r.top; W = w; H = h; break;
    case 3: x = image.right - r.right; y = image.bottom - r.bottom; W = w; H = h; break;
    case 4: x = r.left; y = image.bottom - r.bottom; W = w; H = h; break;
    case 5: x = r.top - image.top; y = r.left - image.left; W = h; H = w; break;
    // Steps 5 to 8 swap width and height. In a 6000 by 4000 image, step 6 takes (100, 200, 1100,
    // 900) to x = 4000 - 900 = 3100 and y = 100, size 700 by 1000: (3100, 100, 3800, 1100).
    case 6: x = image.bottom - r.bottom; y = r.left - image.left; W = h; H = w; break;
    case 7: x = image.bottom - r.bottom; y = image.right - r.right; W = h; H = w; break;
    case 8: x = r.top - image.top; y = image.right - r.right; W = h; H = w; break;
    default: return QonZRect();
  }
  return QonZRect(x, y, x + W, y + H);
}

// Returns 0 for sRGB, 1 for Adobe RGB and -1 for unknown. Both outputs are cleared first, so they
// hold nothing stale on any path.
int32_t QonGFileData::GetColorSpace(QonYPathSpecA* profilePath, QonZBuffer<uint8_t>* profileBytes) {
  if (profilePath) profilePath->Clear();
  if (profileBytes) profileBytes->Free();
  int32_t result = -1;
  GetMainPathA(nullptr);
  if (IsRaw) {
    if (QonGDevelopParam* p = GetDevelopParam()) {
      const int32_t m = p->cm.method;
      const QonGDPCM* preset = m >= 0 && m <= 44 ? p->cm.GetAt(m) : nullptr;
      if (preset) result = preset->colorSpace;
    }
  } else if (QonZTiffExif* exif = GetMainTiffExif(false, false)) {
    // The maker code guards the cast: other codes belong to objects of another class.
    auto* own = exif->GetMakerCode() == 300 ? static_cast<QonZTiffExifQON*>(exif) : nullptr;
    const QonZBuffer<uint8_t>* icc = exif->GetIccProfile();
    if (own && own->GetDevelopParamData(nullptr) == 0) {
      result = exif->GetColorSpace() == 2 ? 1 : 0;
    } else if (icc) {
      // An embedded profile is handed out as bytes and the result stays -1, so no profile path is
      // given with it.
      if (profileBytes && profileBytes->Alloc(icc->GetCount(), true))
        std::memcpy(profileBytes->GetData(), icc->GetData(), size_t(icc->GetCount()));
    } else {
      const int32_t space = exif->GetColorSpace();
      if (space == 1) {
        result = 0;
      } else if (space == 2) {
        // Of the remaining tag values just -1 is looked up by maker; others stay unknown.
        result = 1;
      } else if (space == -1) {
        QonZStringEx2 make;
        if (exif->GetMakeText(&make, 0) == 0) {
          for (const char* name : kAdobeRgbMakers) {
            if (MakeMatches(make, name)) {
              result = 1;
              break;
            }
          }
        }
      }
    }
  }
  // A raw preset may name another colour space. It is reported as unknown, which keeps the path
  // lookup below to 0 and 1.
  if (result != 0 && result != 1) result = -1;
  if (profilePath && result >= 0) {
    if (const QonYPathSpecA* known = GetColorSpaceProfilePath(result)) profilePath->Copy(*known);
  }
  return result;
}
