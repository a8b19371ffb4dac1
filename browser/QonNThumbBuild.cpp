// Building one thumbnail for the thumbnail worker: the cache, the file's
// embedded thumbnail, a ".thm" companion, a reduced JPEG decode, the
// develop library's file record, the engine's image server, a storage node
// for files on slow drives and the general readers, tried in that order;
// the turn by the record's angle, the image size and the store into the
// cache.
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <vector>

#include "QonBasicLibs/QonY/QonYAbsolutePath.h"
#include "QonBasicLibs/QonY/QonYRectFit.h"
#include "QonBasicLibs/core/QonZBuffer.h"
#include "QonBasicLibs/core/QonZObjRef.h"
#include "QonBasicLibs/core/QonZSpinLock.h"
#include "QonBasicLibs/core/QonZStorageFile.h"
#include "QonBasicLibs/core/QonZStorageMemBrowse.h"
#include "QonBasicLibs/core/QonZStorageMemoryWrite.h"
#include "QonBasicLibs/drawing/QonZBSBitmap.h"
#include "QonBasicLibs/metadata/QonZScrambledFile.h"
#include "QonBasicLibs/metadata/QonZTiffExif.h"
#include "QonBasicLibs/tiles/QonXTccbHost.h"
#include "QonBasicLibs/tiles/QonYTccbSection.h"
#include "QonBasicLibs/tiles/QonZTccb.h"
#include "QonBasicLibs/tiles/QonZTccbSequential.h"
#include "QonE/front/QonEEngineFront.h"
#include "QonE/server/QonEImageServer.h"
#include "QonG/QonGFileData/QonGFileData.h"
#include "QonG/QonGGlobal.h"
#include "browser/QonNFltSources.h"
#include "browser/QonNFltZoom.h"
#include "browser/QonNIO.h"
#include "browser/QonNImageFunctions.h"
#include "browser/QonNThumbFunctions.h"
#include "browser/QonNThumbThread4.h"
#include "browser/QonNThumbnailServer2.h"
#include "codecs/jpeg/JpegReadFacade.h"
#include "display/QonGLayer.h"
#include "imaging/elements/QonXThumbnailServer.h"
#include "platform/DriveType.h"
#include "platform/File.h"
#include "platform/Threads.h"

namespace {

// The cast to unsigned char matters for names outside ASCII: where char is signed, a UTF-8 byte
// such as 0xC3 would reach std::tolower as a negative value, which is undefined behaviour.
std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return s;
}

// The extension after the last "." of the last component, in lower case.
std::string ExtensionOf(const std::string& path) {
  // A dot before the last slash belongs to a folder name, so "/a.b/c" has no extension, while
  // "/a.b/c.JPG" gives "jpg". A name that ends in a dot also gives the empty string.
  const size_t slash = path.rfind('/');
  const size_t dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  return Lower(path.substr(dot + 1));
}

// The extension of the image inside a scrambled file ("a.jpg.$qons1" gives
// "jpg"); the path's own extension otherwise.
std::string ImageExtension(const std::string& path, int32_t scrambled) {
  // Any value other than 1 is treated as a plain name here. For 1 the last extension is cut off
  // first and the rest is examined again, so "a.$qons1" leaves "a" and gives an empty extension.
  if (scrambled != 1) return ExtensionOf(path);
  const size_t slash = path.rfind('/');
  const size_t dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  return ExtensionOf(path.substr(0, dot));
}

// Expects lower case, as ExtensionOf and ImageExtension deliver it.
bool IsJpegExtension(const std::string& ext) {
  return ext == "jpg" || ext == "jpeg" || ext == "jpe" || ext == "jfif";
}

// A new tccb with white as its background value and no picture yet; the readers or OpenSequential
// fill it. Null without a default section. The caller owns the result and gives it back through
// DeleteTccb on every path that does not hand it on.
QonZTccb* NewWhiteTccb() {
  QonYTccbSection* section = QonXTccbHost::GetDefaultSection();
  const uint32_t white = 0xFFFFFFFFu;
  return section ? section->CreateTccb(4, &white, 4, -1, 0, nullptr) : nullptr;
}

// Null is accepted, so a failed NewWhiteTccb can go through the same clean-up as a failed read.
// The owning section gets the first chance: once it answers 0 the tccb is gone and must not be
// touched. Without a section, or when it refuses, the tccb deletes itself.
void DeleteTccb(QonZTccb* tccb) {
  if (!tccb) return;
  if (QonZTccbSection* section = tccb->GetSection()) {
    if (section->DeleteTccb(tccb) == 0) return;
  }
  tccb->DeleteSelf();
}

// Callers test the result with IsEmpty to catch a decode that reported success but left no
// picture.
QonZRect ValidRect(QonZTccb* tccb) {
  QonZRect r;
  tccb->GetRect(&r);
  return r;
}

// The plain bytes of a scrambled file, keyed by the key text; false when
// the key is empty, the file does not open or the transfer fails.
bool UnscrambleFile(const std::string& path, const std::string& keyText, QonZStorageMemoryWrite* plain) {
  if (keyText.empty()) return false;
  QonZStorageFile file(path.c_str());
  if (file.Open(QON_FILE_READ) != 0) return false;
  QonZScrambleKey key;
  if (SetHashedName(&key, keyText.c_str()) != 0) return false;
  if (ConvertScrambledFile(key, &file, plain, 0, nullptr, nullptr, 0) != 0) return false;
  // The upper bound is there for the callers, which pass the size to QonZStorageMemBrowse as an
  // int32_t; a larger result would be cut by that cast.
  return plain->GetData() && plain->GetSize() > 0 && plain->GetSize() <= INT32_MAX;
}

// A storage over a file's bytes: the file itself, or the restored bytes of
// a scrambled one held in memory.
class ImageBytes {
public:
  // Meant to be called once per object. The flag must be 0 or 1, any other value fails; after a
  // failure storage_ stays null, so Rewound gives null too.
  bool Open(const std::string& path, int32_t scrambled, const std::string& keyText) {
    if (scrambled == 1) {
      if (!UnscrambleFile(path, keyText, &plain_)) return false;
      memory_ = std::make_unique<QonZStorageMemBrowse>(plain_.GetData(), int32_t(plain_.GetSize()));
      storage_ = memory_.get();
      return true;
    }
    if (scrambled != 0) return false;
    file_ = std::make_unique<QonZStorageFile>(path.c_str());
    if (file_->Open(QON_FILE_READ) != 0) return false;
    storage_ = file_.get();
    return true;
  }
  // The same bytes are read several times in a row (size, reduced decode, full decode), and each
  // reader leaves the position somewhere else, so every use has to start from here.
  QonZStorage* Rewound() {
    if (storage_) QonZStorageSeek(storage_, 0, QON_SEEK_BEGIN);
    return storage_;
  }

private:
  // Declared before memory_ on purpose: members are destroyed in reverse order, so the view over
  // these bytes goes away before the bytes do. storage_ merely points at one of the two storages
  // and owns nothing.
  QonZStorageMemoryWrite plain_;
  std::unique_ptr<QonZStorageMemBrowse> memory_;
  std::unique_ptr<QonZStorageFile> file_;
  QonZStorage* storage_ = nullptr;
};

// The engine's image server of a file: its development or decode
// (selector 0), else the first embedded picture that opens (the engine's
// preview selectors, largest first, then the first embedded image).
bool OpenServer(const std::string& path, QonZObjRef* holder) {
  QonYPathSpecA spec;
  if (spec.SetPath(path.c_str()) != 0) return false;
  // An attempt counts when the call answers 0 and the holder really has an object; otherwise the
  // next selector is tried. The order is the preference, so moving an entry changes which picture
  // a file shows.
  for (uint32_t selector : {0u, 0x000F00F1u, 0x00F00700u, 0x00001000u, 1u}) {
    if (OpenImageServerForFile(holder, spec, nullptr, selector, false, 64, 1, nullptr, nullptr, 1, 0, false, -1,
                               nullptr) == 0 &&
        holder->object)
      return true;
  }
  return false;
}

// The develop library's switch for the browser: set while the library's
// global data exist and raw files develop through the file records.
bool GetDevelopLibrarySwitch() {
  // The lock is held just while the flag is read, so the answer describes that moment and the
  // switch may change before the caller acts on it.
  QonGLibraryLockGuard hold;
  const QonGGlobal* global = hold.Get();
  return global && global->useNewEngine != 0;
}

// A temporary develop record of one path that writes no parameter or
// cache files beside it.
bool SetUpRecord(QonGFileData* record, const std::string& path) {
  QonYPathSpecA spec;
  if (spec.SetPath(path.c_str()) != 0) return false;
  // Set before SelectFile, so that the ban on writing already holds while the file is being
  // selected.
  record->NoWrite = 1;
  return record->SelectFile(spec) == 0;
}

// The image size of a frame as the develop record knows it: its main
// image rectangle, else the rectangle of its raw input.
bool RecordImageSize(const std::string& path, int32_t* width, int32_t* height) {
  QonGFileData record;
  if (!SetUpRecord(&record, path)) return false;
  QonZRect r;
  record.GetMainImageRect(&r, false);
  // The raw input is opened only when the main rectangle is empty and the kind flag is set,
  // because it is the dearer way. The outputs are written after the last check, so a false answer
  // leaves the caller's values as they were.
  if (r.IsEmpty() && record.GetKindFlag()) {
    QonZObjRef input;
    if (record.CreateOpenISForInput2(&input, 1, nullptr, -1) != 0 || !input.object ||
        static_cast<QonEImageServer*>(input.object)->GetRect(&r) != 0)
      return false;
  }
  if (r.IsEmpty()) return false;
  *width = r.Width();
  *height = r.Height();
  return true;
}

}  // namespace

// A chooser set on this worker wins over the process-wide one. Either may be absent, so callers
// test the pointer before they use it.
QonBGIORAccess* QonNThumbThread4::Readers() const { return readerChooser ? readerChooser : QonNGetReaderChooser(); }

QonBMDeviceAccess* QonNThumbThread4::Devices() const {
  return deviceChooser ? deviceChooser : QonNGetDeviceChooser();
}

// The thumbnail size for a picture, moved to the origin. Small pictures are not blown up: if the
// fit for 100 x 75 came out as 160 x 120, both sides would grow and 100 x 75 is returned instead.
// A size below 1 gives an empty rectangle, which the callers take as "no thumbnail".
QonZRect QonNThumbThread4::FitToBox(int32_t width, int32_t height) const {
  if (width < 1 || height < 1) return QonZRect(0, 0, 0, 0);
  QonZRect fit = FitSizeKeepAspect(width, height, thumbnailBox);
  if (fit.Width() > width && fit.Height() > height) return QonZRect(0, 0, width, height);
  return QonZRect(0, 0, fit.Width(), fit.Height());
}

int32_t QonNThumbThread4::DriveTypeOfPath(const std::string& path) { return plat::GetDriveTypeOfPath(path.c_str()); }

// Decides whether the storage node with its block cache is tried before the general readers.
bool QonNThumbThread4::IsSlowDrive(const std::string& path) {
  const int32_t type = DriveTypeOfPath(path);
  return type == plat::kDriveCdRom || type == plat::kDriveRemovable || type == plat::kDriveRemote;
}

// Develops the frame through a temporary record and copies the picture out of the display layer.
// The image pointer is borrowed from an element of that layer, so the layer holder has to stay
// alive until the copy is finished. Null at any failing step, and the caller goes on to its next
// source.
QonZTccb* QonNThumbThread4::BuildFromDevelopRecord(const std::string& path, int32_t kind) {
  QonGFileData record;
  if (!SetUpRecord(&record, path)) return nullptr;
  QonZObjRef layer;
  if (record.GetDisplayBS(&layer, QonGFileData::kModeThumbnail, nullptr, false, 100, 0, nullptr) != 0 ||
      !layer.object)
    return nullptr;
  auto* display = dynamic_cast<QonGLayer*>(static_cast<QonZObjContents*>(layer.object));
  QonZBSBase* element = display ? display->FindPreviewElement() : nullptr;
  // Without a marked preview element the first element of the layer stands in for it.
  if (!element && display && display->GetCount() > 0) element = display->GetElement(0);
  QonZBSBitmap* bitmap = element ? QonZBSBitmap::FromBS(element) : nullptr;
  QonZTccb* image = bitmap ? bitmap->GetTccb() : nullptr;
  // Developing can take long, so the break is looked at again before the copy starts.
  if (!image || !MayContinue()) return nullptr;
  // A copy of the element's image in the default section, fitted into the
  // box when it is larger (a portrait frame's thumbnail is taller than the
  // box).
  QonNFltTccb node;
  if (node.Open(image, nullptr) != 0) return nullptr;
  const int32_t w = node.GetWidth(), h = node.GetHeight();
  // When the fit equals the picture's own size the lines are copied unchanged, which spares a
  // pointless zoom; an empty fit leaves the result null.
  const QonZRect fit = FitToBox(w, h);
  QonZTccb* result = nullptr;
  if (fit.Width() == w && fit.Height() == h)
    result = ReadAllLines(&node);
  else if (!fit.IsEmpty())
    result = ZoomToThumbnail(&node, fit.Width(), fit.Height(), kind);
  node.Release();
  return result;
}

// Judges by the name alone, cheapest test first: the program's own formats (while ownFiles is
// set), then the configured list, then the readers. A name without an extension is refused.
bool QonNThumbThread4::IsSupportedFile(const std::string& path) {
  const std::string ext = ExtensionOf(path);
  if (ext.empty()) return false;
  if (ownFiles.load() != 0 && IsOwnImageFileExtension(ext.c_str())) return true;
  const std::vector<std::string> list = GetExtensions();
  if (std::find(list.begin(), list.end(), ext) != list.end()) return true;
  return IsSupportedExtension(ext, Readers()) != 0;
}

// Tries to open the file with writers shut out, to avoid reading one that is still being written.
// There is at least one attempt, and no pause after the last. With 3 attempts and a pause of 100
// ms the sleeping adds up to 200 ms at most.
bool QonNThumbThread4::WaitUntilReadable(const std::string& path) {
  const int32_t attempts = std::max(1, openAttempts.load());
  for (int32_t i = 0; i < attempts; ++i) {
    {
      // The test file lives inside these braces, so it is gone before the pause and before the
      // real reading starts.
      plat::File file;
      if (file.Open(path.c_str(), plat::FileAccess::Read, plat::FileDisposition::OpenExisting,
                    plat::FileShare::DenyWrite))
        return true;
    }
    if (i + 1 == attempts) break;
    // While the worker is asked to break off the attempts follow each
    // other without the pause.
    const int32_t pause = std::max(0, openPauseMs.load());
    // The pause is split in two so that a break is noticed halfway: 100 ms becomes two sleeps of
    // 50 ms, with the break tested before each.
    for (int32_t slice = 0; slice < 2 && MayContinue(); ++slice) plat::SleepMs(uint32_t(pause / 2));
  }
  return false;
}

// The common end of every reading chain: pulls the source line by line into a new four-byte tccb,
// which the caller then owns. It gives null for an unsuitable format, a short read, a failed write
// or a break, and a partly filled image is never handed out.
QonZTccb* QonNThumbThread4::ReadAllLines(QonNGIOR* source) {
  if (!source || source->GetInfoSize() < 40) return nullptr;
  plat::BitmapInfo info{};
  if (source->GetInfo(&info) != 0) return nullptr;
  const int32_t bits = info.header.bitCount;
  if (bits != 24 && bits != 32) return nullptr;
  const int32_t w = source->GetWidth(), h = source->GetHeight(), stride = source->GetStride();
  // The width limit comes before the multiplication, so w * 4 cannot overflow an int32_t. The
  // stride must cover the pixels: 100 pixels at 24 bits need at least 300 bytes, or the loop below
  // would read past the line buffer.
  if (w < 1 || h < 1 || w > INT32_MAX / 4 || stride < w * (bits / 8)) return nullptr;
  QonZTccb* tccb = NewWhiteTccb();
  if (!tccb) return nullptr;
  QonZTccbSequential* lines = tccb->OpenSequential(QonZRect(0, 0, w, h), true, 0, 0, 0, nullptr, nullptr);
  QonZBuffer<uint8_t> in, out;
  // The input buffer follows the source's stride, padding included, while the output is always 4
  // bytes a pixel.
  bool ok = lines && in.Alloc(stride, true) && out.Alloc(w * 4, true);
  for (int32_t y = 0; ok && y < h; ++y) {
    ReportProgress(y + 1, h);
    int32_t got = 0;
    // A call that succeeds but delivers no line is a failure too; otherwise the previous line
    // would be written again.
    if (!source->ReadLines(1, &got, in.GetData()) || got != 1) {
      ok = false;
      break;
    }
    const uint8_t* p = in.GetData();
    uint8_t* o = out.GetData();
    if (bits == 24) {
      for (int32_t x = 0; x < w; ++x) {
        o[4 * x] = p[3 * x];
        o[4 * x + 1] = p[3 * x + 1];
        o[4 * x + 2] = p[3 * x + 2];
        // A 24-bit line has no fourth byte, so a constant fills it; 32-bit lines keep their own.
        o[4 * x + 3] = 0x7F;
      }
    } else {
      std::memcpy(o, p, size_t(w) * 4);
    }
    ok = lines->WriteLine(o) == 0;
    // Tested after each line, so a break costs at most one more line even for a very large
    // picture.
    if (ok && CheckBreak()) ok = false;
  }
  // Must come before the tccb is deleted or returned, because the line writer works on it.
  QonZTccb::CloseSequential(lines);
  if (!ok) {
    DeleteTccb(tccb);
    return nullptr;
  }
  return tccb;
}

// Puts the zoom node between the source and ReadAllLines, so scaling happens while the lines are
// pulled and the full-size picture is not collected here. The source stays the caller's, to be
// released after this returns. Source, preparation and target are set in that order.
QonZTccb* QonNThumbThread4::ZoomToThumbnail(QonNGIOR* source, int32_t width, int32_t height, int32_t kind) {
  if (!source || width < 1 || height < 1) return nullptr;
  QonNFltZoom zoom;
  if (zoom.SetSource(source) != 0 || zoom.Prepare() != 0) return nullptr;
  if (zoom.SetTarget(width, height, -1, kind == 2 ? 3 : 2) != 0) return nullptr;
  QonZTccb* result = ReadAllLines(&zoom);
  zoom.Release();
  return result;
}

// A cached picture serves a request of its own kind or a lower one: stored kind 2 answers a
// request for 1, stored 0 does not answer 2. The cached file is opened with the same scrambled
// flag and key as the original.
QonZTccb* QonNThumbThread4::LoadCachedThumbnail(const std::string& path, int32_t kind, int32_t* kindOut,
                                                int32_t scrambled) {
  if (scrambled != 0 && scrambled != 1) return nullptr;
  std::string found;
  int32_t stored = -1;
  {
    // Held for the lookup only. The decode below runs without it, so other threads do not spin
    // while a JPEG is read.
    QonZSpinLockGuard hold(&g_ThumbnailLock);
    if (!ThumbnailServerActive()) return nullptr;
    QonNThumbnailServer2 server;
    if (server.FindThumbnail(&found, path.c_str(), -1, false, nullptr) != QonXThumbnailServer::kFound) return nullptr;
    stored = server.GetThumbnailKind(found.c_str());
  }
  if (stored < kind) return nullptr;
  ImageBytes bytes;
  if (!bytes.Open(found, scrambled, keyText)) return nullptr;
  QonZTccb* image = NewWhiteTccb();
  if (!image || ReadJpegToTccb(bytes.Rewound(), image, false) != 0 || ValidRect(image).IsEmpty()) {
    DeleteTccb(image);
    return nullptr;
  }
  if (kindOut) *kindOut = stored;
  return image;
}

// Tries three sources in turn: the thumbnail inside a JPEG or TIFF, the companion file, and the
// reader's packed thumbnail. Alongside it collects the size of the full picture, whose proportions
// tell the crop at the end which bands are letterbox. A target width of -1 means that size is
// still unknown.
QonZTccb* QonNThumbThread4::LoadEmbeddedThumbnail(const std::string& path, int32_t* kindOut) {
  int32_t targetWidth = -1, targetHeight = -1;
  {
    // The request's rectangle is shared with the owner, so its two sizes are copied out under the
    // lock and the files are read without it.
    QonZSpinLockGuard w(WorkerLock());
    if (QonNFileData* r = CurrentRequest(); r && !r->imageRect.IsEmpty()) {
      targetWidth = r->imageRect.Width();
      targetHeight = r->imageRect.Height();
    }
  }
  const std::string ext = ExtensionOf(path);
  QonZTccb* image = nullptr;
  bool croppable = false;
  if (ext == "jpg" || ext == "jpeg" || ext == "jpe" || ext == "jfif" || ext == "tif" || ext == "tiff") {
    QonZStorageFile file(path.c_str());
    if (file.Open(QON_FILE_READ) == 0) {
      image = NewWhiteTccb();
      if (image && ReadEmbeddedThumbnail(&file, image, nullptr) == 0 && !ValidRect(image).IsEmpty()) {
        croppable = true;
        if (targetWidth < 0) {
          // Reading the thumbnail moved the file position, and the size has to be read from the
          // start.
          QonZStorageSeek(&file, 0, QON_SEEK_BEGIN);
          const QonZPoint size = GetJpegImageSize(&file);
          if (size.x > 0 && size.y > 0) targetWidth = size.x, targetHeight = size.y;
        }
      } else {
        // Cleared as well as deleted: the later sources are tried only while image is null.
        DeleteTccb(image);
        image = nullptr;
      }
    }
  }
  if (!image && MayContinue()) {
    // The companion: the same name with the extension "thm".
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
      const std::string companion = path.substr(0, dot + 1) + "thm";
      std::string actual;
      // Both spellings are tried since names may be case-sensitive: "/d/IMG_1.CR2" looks for
      // "/d/IMG_1.thm", then "/d/IMG_1.THM". Only a regular file counts.
      for (const std::string& c : {companion, path.substr(0, dot + 1) + "THM"}) {
        struct stat st;
        if (::stat(c.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
          actual = c;
          break;
        }
      }
      QonZStorageFile file(actual.c_str());
      if (!actual.empty() && file.Open(QON_FILE_READ) == 0) {
        image = NewWhiteTccb();
        if (image && ReadJpegToTccb(&file, image, false) == 0 && !ValidRect(image).IsEmpty()) {
          croppable = true;
          if (targetWidth < 0) {
            QonZTiffExif exif;
            if (exif.ReadFromFile(actual.c_str()) == 0) {
              // The related size describes the picture the companion belongs to and is therefore
              // preferred; the companion's own size is the substitute.
              const int32_t rw = exif.GetRelatedImageWidth(), rh = exif.GetRelatedImageLength();
              const int32_t mw = exif.GetImageWidth(0), mh = exif.GetImageLength(0);
              if (rw > 0 && rh > 0) targetWidth = rw, targetHeight = rh;
              else if (mw > 0 && mh > 0) targetWidth = mw, targetHeight = mh;
            }
          }
        } else {
          DeleteTccb(image);
          image = nullptr;
        }
      }
    }
  }
  if (!image && MayContinue()) {
    // The reader's packed thumbnail: a 40-byte header and 24-bit rows
    // padded to 4 bytes, all of which must lie inside the reader's size;
    // at most 1024 pixels a side.
    QonBGIORAccess* readers = Readers();
    QonBMDeviceAccess* devices = Devices();
    if (readers && devices) {
      QonNIO io;
      io.SetOpenOptionFlag(readerOpen.load() != 0 ? kQonNOpenOption : 0);
      const int32_t n = io.OpenForThumbnail(path, readers, devices);
      QonZBuffer<uint8_t> buffer;
      if (n > 40 && buffer.Alloc(n, true) && io.ReadThumbnailInto(buffer.GetData()) >= 0) {
        plat::BitmapInfoHeader header;
        std::memcpy(&header, buffer.GetData(), sizeof header);
        // Widened before the sign is turned, as the smallest int32_t has no positive counterpart.
        const int64_t w = header.width, h = header.height < 0 ? -int64_t(header.height) : int64_t(header.height);
        // Rows are rounded up to 4 bytes: 101 pixels take 303 bytes, stored as 304.
        const int64_t stride = (3 * w + 3) & ~int64_t(3);
        // These values come from the file, so they are checked before any row is addressed. For
        // 160 x 120 with a 40-byte header the rows take 480 * 120 = 57600 bytes, so n must be at
        // least 57640. The sums are done in 64 bits.
        if (header.size >= 40 && w >= 1 && w <= 1024 && h >= 1 && h <= 1024 &&
            int64_t(header.size) + stride * h <= n) {
          image = NewWhiteTccb();
          QonZTccbSequential* lines =
              image ? image->OpenSequential(QonZRect(0, 0, int32_t(w), int32_t(h)), true, 0, 0, 0, nullptr, nullptr)
                    : nullptr;
          std::vector<uint8_t> row(size_t(w) * 4);
          bool ok = lines != nullptr;
          for (int64_t y = 0; ok && y < h; ++y) {
            // A positive height is a bottom-up bitmap: its last row is the top.
            const int64_t stored = header.height > 0 ? h - 1 - y : y;
            const uint8_t* p = buffer.GetData() + header.size + stored * stride;
            for (int64_t x = 0; x < w; ++x) {
              row[size_t(4 * x)] = p[3 * x];
              row[size_t(4 * x + 1)] = p[3 * x + 1];
              row[size_t(4 * x + 2)] = p[3 * x + 2];
              row[size_t(4 * x + 3)] = 0x7F;
            }
            ok = lines->WriteLine(row.data()) == 0;
          }
          QonZTccb::CloseSequential(lines);
          if (!ok) {
            DeleteTccb(image);
            image = nullptr;
          }
        }
      }
      // Both are closed whether or not a thumbnail came out; the rows have been copied into the
      // tccb by then.
      io.CloseReader();
      io.CloseFile();
    }
  }
  // Pictures from the packed thumbnail are left uncropped, as croppable is set by the first two
  // sources alone. A null from the crop means the uncropped image stays in use.
  if (image && croppable && targetWidth > 0 && targetHeight > 0) {
    if (QonZTccb* cropped = CropThumbnailLetterbox(image, targetWidth, targetHeight, 32)) {
      DeleteTccb(image);
      image = cropped;
    }
  }
  if (image && kindOut) *kindOut = 0;
  return image;
}

// A chain of sources in which each step runs only if the earlier ones gave nothing and no break
// was asked, so the order decides both speed and look. Scrambled files end after the JPEG and the
// TIFF or BMP steps; all later ones need a plain file on disk.
QonZTccb* QonNThumbThread4::BuildScaledThumbnail(const std::string& path, int32_t kind, int32_t* kindOut,
                                                 int32_t scrambled) {
  const std::string ext = ImageExtension(path, scrambled);
  const bool fast = cacheAndFastDecode.load() != 0;
  QonZTccb* result = nullptr;
  if (IsJpegExtension(ext)) {
    ImageBytes bytes;
    if (bytes.Open(path, scrambled, keyText)) {
      const QonZPoint size = GetJpegImageSize(bytes.Rewound());
      const QonZRect fit = FitToBox(size.x, size.y);
      if (size.x > 0 && size.y > 0 && !fit.IsEmpty()) {
        const int32_t tw = fit.Width(), th = fit.Height();
        // Whether an eighth of the width is enough for the thumbnail. For 1280 pixels the eighth
        // is 160: a target of 180 passes in fast mode (160 >= 144) but not in the exact one (180 >
        // 160), which then decodes in full.
        const bool largeEnough = fast ? size.x * 0.125 >= tw * 0.8 : tw <= size.x / 8;
        if (largeEnough && std::max(size.x, size.y) >= 1280) {
          QonZTccb* reduced = NewWhiteTccb();
          if (reduced && ReadJpegToTccb(bytes.Rewound(), reduced, true) == 0) {
            const int32_t rw = ValidRect(reduced).Width();
            // Fast mode takes the reduced picture as it is when it is at most half as wide again
            // as the target. At a target of 160 a width of 200 is kept, and one of 500 goes
            // through the zoom.
            if (fast && rw > 0 && rw <= 1.5 * tw) {
              result = reduced;
              reduced = nullptr;
            } else if (rw != 0) {
              QonNFltTccb node;
              if (node.Open(reduced, nullptr) == 0) {
                result = ZoomToThumbnail(&node, tw, th, kind);
                node.Release();
              }
            }
          }
          // Null when the picture was handed over as the result, so it is not deleted twice.
          DeleteTccb(reduced);
        }
        // The full decode also catches a reduced decode or zoom that failed, not just pictures too
        // small for the shortcut.
        if (!result && MayContinue()) {
          QonNFltJpegRead node;
          if (node.Open(bytes.Rewound()) == 0) {
            result = ZoomToThumbnail(&node, tw, th, kind);
            node.Release();
          }
        }
      }
    }
  }
  if (!result && scrambled == 1 && (ext == "tif" || ext == "tiff" || ext == "bmp") && MayContinue()) {
    QonZStorageMemoryWrite plain;
    if (UnscrambleFile(path, keyText, &plain)) {
      // The storage points into plain and the node reads from the storage, so they are declared in
      // this order and the node is released first.
      QonZStorageMemBrowse memory(plain.GetData(), int32_t(plain.GetSize()));
      QonNFltStorage node;
      if (node.Open(&memory, ext == "bmp" ? 0 : 18, false) == 0) {
        const QonZRect fit = FitToBox(node.GetWidth(), node.GetHeight());
        if (!fit.IsEmpty()) result = ZoomToThumbnail(&node, fit.Width(), fit.Height(), kind);
        node.Release();
      }
    }
  }
  if (!result && scrambled == 0 && MayContinue() && GetDevelopLibrarySwitch()) {
    // The develop library's record: the thumbnail a frame's cell shows,
    // developed when the file carries no picture of its own.
    result = BuildFromDevelopRecord(path, kind);
  }
  if (!result && scrambled == 0 && !IsJpegExtension(ext) && MayContinue()) {
    // The engine's image server: raw frames developed (or their embedded
    // picture where the engine cannot develop them), TIFF and the rest.
    QonZObjRef holder;
    if (OpenServer(path, &holder)) {
      QonNFltImageServer node;
      // The node works on the server held by holder, so it is released before holder leaves its
      // scope.
      if (node.Open(static_cast<QonEImageServer*>(holder.object), 24) == 0) {
        const QonZRect fit = FitToBox(node.GetWidth(), node.GetHeight());
        if (!fit.IsEmpty()) result = ZoomToThumbnail(&node, fit.Width(), fit.Height(), kind);
        node.Release();
      }
    }
    if (result) {
      // An embedded picture may carry letterbox bands: cut them by the
      // frame's own size (the develop record's input, else the file's).
      int32_t w = 0, h = 0;
      // The develop record is asked first; the file is measured only when the switch is off or the
      // record knows no size. If neither gives a size the picture stays uncropped.
      if ((GetDevelopLibrarySwitch() && RecordImageSize(path, &w, &h)) ||
          QonNFileData::MeasureImage(path, scrambled, keyText, Readers(), Devices(), &w, &h)) {
        if (QonZTccb* cropped = CropThumbnailLetterbox(result, w, h, 32)) {
          DeleteTccb(result);
          result = cropped;
        }
      }
    }
  }
  if (!result && scrambled == 0 && MayContinue() && QonNFltStorage::GetFormatCode(path) >= 0 && IsSlowDrive(path)) {
    // A CD-ROM, removable or remote drive: the file read through a block
    // cache in one pass by the storage node.
    QonZStorageFile file(path.c_str());
    // Declared after the file it reads, so it is also destroyed before it.
    QonNFltStorage node;
    if (file.Open(QON_FILE_READ) == 0 && node.Open(&file, QonNFltStorage::GetFormatCode(path), true) == 0) {
      const QonZRect fit = FitToBox(node.GetWidth(), node.GetHeight());
      if (!fit.IsEmpty()) result = ZoomToThumbnail(&node, fit.Width(), fit.Height(), kind);
      node.Release();
    }
  }
  if (!result && scrambled == 0 && MayContinue()) {
    QonBGIORAccess* readers = Readers();
    QonBMDeviceAccess* devices = Devices();
    QonNIO io;
    // The last resort, open to every plain file the earlier steps could not serve, JPEG included.
    io.SetOpenOptionFlag(readerOpen.load() != 0 ? kQonNOpenOption : 0);
    if (readers && devices && io.OpenFile(path, 24, 0, readers, devices, -1, -1, 0)) {
      const QonZRect fit = FitToBox(io.GetWidth(), io.GetHeight());
      if (!fit.IsEmpty()) result = ZoomToThumbnail(&io, fit.Width(), fit.Height(), kind);
      io.CloseFile();
    }
  }
  if (result && kindOut) *kindOut = kind;
  return result;
}

// The same kind of chain as BuildScaledThumbnail, but the lines are copied at full size and
// neither the develop record nor the cache takes part.
QonZTccb* QonNThumbThread4::BuildFullImage(const std::string& path, int32_t scrambled) {
  const std::string ext = ImageExtension(path, scrambled);
  QonZTccb* result = nullptr;
  if (scrambled == 1 && MayContinue()) {
    // The code picks the reader: JPEG has its own node, BMP and TIFF go to the storage node, and
    // -2 means a scrambled file of any other type gives nothing.
    const int32_t code = IsJpegExtension(ext) ? 1 : ext == "bmp" ? 0 : (ext == "tif" || ext == "tiff") ? 18 : -2;
    QonZStorageMemoryWrite plain;
    if (code >= 0 && UnscrambleFile(path, keyText, &plain)) {
      QonZStorageMemBrowse memory(plain.GetData(), int32_t(plain.GetSize()));
      if (code == 1) {
        QonNFltJpegRead node;
        if (node.Open(&memory) == 0) {
          result = ReadAllLines(&node);
          node.Release();
        }
      } else {
        QonNFltStorage node;
        if (node.Open(&memory, code, false) == 0) {
          result = ReadAllLines(&node);
          node.Release();
        }
      }
    }
    // Returns even without a result, because the sources below would open the scrambled bytes on
    // disk.
    return result;
  }
  if (scrambled != 0) return nullptr;
  if (MayContinue()) {
    QonZObjRef holder;
    if (OpenServer(path, &holder)) {
      QonNFltImageServer node;
      if (node.Open(static_cast<QonEImageServer*>(holder.object), 24) == 0) {
        result = ReadAllLines(&node);
        node.Release();
      }
    }
  }
  if (!result && MayContinue() && QonNFltStorage::GetFormatCode(path) >= 0 && IsSlowDrive(path)) {
    QonZStorageFile file(path.c_str());
    QonNFltStorage node;
    if (file.Open(QON_FILE_READ) == 0 && node.Open(&file, QonNFltStorage::GetFormatCode(path), true) == 0) {
      result = ReadAllLines(&node);
      node.Release();
    }
  }
  if (!result && MayContinue()) {
    QonBGIORAccess* readers = Readers();
    QonBMDeviceAccess* devices = Devices();
    QonNIO io;
    io.SetOpenOptionFlag(readerOpen.load() != 0 ? kQonNOpenOption : 0);
    if (readers && devices && io.OpenFile(path, 24, 0, readers, devices, -1, -1, 0)) {
      result = ReadAllLines(&io);
      io.CloseFile();
    }
  }
  return result;
}

QonZTccb* QonNThumbThread4::LoadOwnImageFile(const std::string& path, int32_t kind) {
  // The program's own tiled-image files are read by the general readers
  // here (the chooser holds their reader); kind 3 gives nothing.
  if (kind < 0 || kind > 2) return nullptr;
  // Read as a plain file, whatever the record's scrambled flag says.
  return BuildScaledThumbnail(path, kind, nullptr, 0);
}

// Does nothing without an image or while storing is switched off. The image stays the caller's,
// which goes on to turn it and hand it to the record.
void QonNThumbThread4::StoreBuiltThumbnail(const std::string& path, int32_t kind, QonZTccb* image,
                                           int32_t /*scrambled*/) {
  if (image && storeToCache.load() != 0)
    QonNThumbnailServer2::StoreThumbnail(nullptr, path.c_str(), kind, image, false, keyText.c_str());
}

// Takes one record from pending to done. The inputs are copied under the worker lock, the slow
// work runs without it, and the results are written back under it, so the owner can change the
// record's state meanwhile. Answers 1 when a thumbnail was delivered, 0 otherwise.
int QonNThumbThread4::ProcessRequest(QonNFileData* record) {
  if (!record) return 0;
  QonZRect imageRect;
  std::string path;
  int32_t kind = 0, supported = -1, scrambled = 0;
  uint32_t flags = 0;
  {
    QonZSpinLockGuard w(WorkerLock());
    // A record that is not pending is left alone: no notification, no removal from the queue.
    // Setting it to running under the same lock keeps it from being taken twice.
    if (record->state != kQonNStatePending) return 0;
    record->state = kQonNStateRunning;
    imageRect = record->imageRect;
    path = record->path;
    kind = record->requestedKind;
    supported = record->supported;
    flags = record->flags;
    scrambled = record->scrambled;
  }
  const uint32_t self = plat::CurrentThreadId();
  // The one way out once the record is running. It reports the failure, takes the record off the
  // queue and gives up the foreground registration if this thread holds it; a plain return would
  // leave the record in its running state.
  auto fail = [&]() {
    FinishWithoutThumbnail(record);
    RemoveCurrentFromQueue();
    if (GetForegroundThread() == self) SetForegroundThread(0);
    return 0;
  };
  // -1 means not yet known. The test runs outside the lock and its answer is kept in the record
  // for later requests.
  if (supported == -1) {
    supported = IsSupportedFile(path) ? 1 : 0;
    QonZSpinLockGuard w(WorkerLock());
    record->supported = supported;
  }
  // The own-image flag lets a record past the extension test, but the own reading mode also needs
  // ownFiles to be set.
  if (supported == 0 && (flags & kQonNFileOwnTiledImage) == 0) return fail();
  const bool ownMode = ownFiles.load() != 0 && (flags & kQonNFileOwnTiledImage) != 0;

  QonZTccb* image = nullptr;
  bool fromFile = false, fromCache = false, built = false;
  // Kind 0 always looks into the cache, kinds 1 and 2 only with the fast setting, and kind 3 or an
  // own image never does.
  if (!ownMode && (kind == 0 || ((kind == 1 || kind == 2) && cacheAndFastDecode.load() != 0))) {
    image = LoadCachedThumbnail(path, kind, nullptr, scrambled);
    fromCache = image != nullptr;
  }
  if (!image) {
    // A folder, a symbolic link or a name that names nothing gives no
    // thumbnail.
    struct stat st;
    // lstat does not follow links, so a symbolic link is seen as one and refused even when it
    // points at a picture.
    if (::lstat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode) || S_ISLNK(st.st_mode) || !S_ISREG(st.st_mode))
      return fail();
    // A file with no write bit at all, such as mode 0444, skips the wait for writers; mode 0644
    // goes through it.
    const bool readOnly = (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
    if (!readOnly && !WaitUntilReadable(path)) return fail();
    if (ownMode) {
      image = LoadOwnImageFile(path, kind);
      fromFile = true;
    } else if (kind == 0) {
      image = LoadEmbeddedThumbnail(path, nullptr);
      // Set for the fallback below too, so a kind 0 picture is stored and measured whichever way
      // it was made.
      fromFile = built = true;
      if (!image && MayContinue()) image = BuildScaledThumbnail(path, 0, nullptr, scrambled);
    } else if (kind == 1 || kind == 2) {
      image = BuildScaledThumbnail(path, kind, nullptr, scrambled);
      built = true;
    } else if (kind == 3) {
      // Only a full image claims the foreground, and only while nobody else is registered. It is
      // given back at the end or in fail.
      if (foregroundMode.load() == 1 && GetForegroundThread() == 0) SetForegroundThread(self);
      image = BuildFullImage(path, scrambled);
    } else {
      return fail();
    }
    if (!image) return fail();
  }
  // A break during the build discards the image before it can reach the cache or the record.
  if (!MayContinue()) {
    DeleteTccb(image);
    return fail();
  }
  // Stored before the turn below, which is also applied to pictures loaded from the cache. Storing
  // the turned image would turn it a second time on the next load. Pictures that came from the
  // cache are not stored again.
  if (built) StoreBuiltThumbnail(path, kind, image, scrambled);

  // The turn by the record's angle (its probe first when nothing is known).
  // The probe opens files, so it runs on a copy outside the worker lock
  // (which the owner spins on) and its results are stored under it.
  int32_t angle = 0;
  bool probe = false;
  {
    QonZSpinLockGuard w(WorkerLock());
    // Probes when nothing is known yet, or when the record claims a reader (state 1) but holds
    // none.
    probe = (record->readerState == -1 && record->angle == 0) || (record->readerState == 1 && !record->reader);
    angle = record->angle;
  }
  if (probe) {
    QonNFileData probed;
    probed.path = path;
    probed.scrambled = scrambled;
    probed.Probe(keyText, Readers(), Devices());
    QonZSpinLockGuard w(WorkerLock());
    // Swapped, so the record's former reader ends up in the probe copy. That copy was declared
    // before the lock guard and is therefore destroyed after the lock is released.
    std::swap(record->reader, probed.reader);
    record->readerState = probed.readerState;
    record->angle = angle = probed.angle;
    // Added to the existing flags, so bits set by the owner survive; of the probe's own flags only
    // the companion bit is taken over.
    record->flags |= kQonNFileProbed | (probed.flags & kQonNFileCompanionExif);
  }
  if (angle != 0 && rotate.load() != 0) {
    if (QonZTccb* turned = NewWhiteTccb()) {
      // Anything but 1 is a failure, and the unturned image is then delivered rather than none.
      if (RotateTccb(angle, image, turned, nullptr, nullptr) == 1) {
        DeleteTccb(image);
        image = turned;
      } else {
        DeleteTccb(turned);
      }
    }
  }

  // Measuring may open the file again, so it is done only when the record has no size yet and the
  // picture is embedded, own or cached.
  if ((fromFile || fromCache) && imageRect.IsEmpty() && measureSize.load() != 0) {
    int32_t w = 0, h = 0;
    {
      QonZSpinLockGuard lock(WorkerLock());
      // The reader belongs to the record, so it is asked under the lock; MeasureImage opens files
      // and runs after the lock is released.
      if (record->readerState == 1 && record->reader) {
        w = record->reader->GetImageWidth();
        h = record->reader->GetImageHeight();
      }
    }
    if (w > 0 && h > 0)
      imageRect = QonZRect(0, 0, w, h);
    else if (QonNFileData::MeasureImage(path, scrambled, keyText, Readers(), Devices(), &w, &h))
      imageRect = QonZRect(0, 0, w, h);
  }

  {
    QonZSpinLockGuard w(WorkerLock());
    // From here on the record holds the image, and nothing below deletes it.
    record->SetThumbnail(image);
    record->thumbnailRect = ValidRect(image);
    record->resultKind = kind;
    // A withdrawal or a new request may have arrived during the work, and overwriting it with done
    // would lose it. A pending withdrawal becomes withdrawn just below, and a pending requeue
    // stays as it is.
    if (record->state != kQonNStateWithdrawPending && record->state != kQonNStateRequeuePending)
      record->state = kQonNStateDone;
    if (!imageRect.IsEmpty()) record->imageRect = imageRect;
    if (record->state == kQonNStateWithdrawPending) record->state = kQonNStateWithdrawn;
  }
  // Sent after the lock is released and the state is final, so an owner that reacts at once finds
  // the finished record and a free lock. A withdrawn record is reported as well.
  Notify(kQonNNotifyDone, plat::LParam(reinterpret_cast<intptr_t>(record)));
  RemoveCurrentFromQueue();
  if (GetForegroundThread() == self) SetForegroundThread(0);
  return 1;
}
