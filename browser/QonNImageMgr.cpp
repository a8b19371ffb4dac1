// The folder image-information manager: settings into elements and back,
// stamped loads, entries carried along with their files, and the purge of
// entries whose files are gone.
#include "browser/QonNImageMgr.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <new>

#include "QonBasicLibs/QonY/QonYOwnImageFile.h"
#include "QonBasicLibs/core/QonZSpinLock.h"
#include "browser/QonNImageCorrection.h"
#include "browser/QonNImageFunctions.h"
#include "browser/QonNScrambledPath.h"
#include "imaging/elements/FolderImageInfo.h"
#include "imaging/elements/QonFImageBodyLink.h"
#include "imaging/elements/QonFImageLinkDescriptor.h"
#include "imaging/elements/QonXImageElement.h"
#include "imaging/filters/QonFBaseParamClass.h"
#include "imaging/filters/QonFCMY3.h"
#include "imaging/filters/QonFPGE7.h"
#include "imaging/filters/QonFSharp.h"
#include "imaging/filters/QonFSkin.h"
#include "platform/File.h"
#include "platform/Trash.h"

namespace {

constexpr const char* kInfoName = "$ImgInfo.qaf";
// Seconds: 168 hours make 604800, seven days. PurgeImageInfo compares it with the age of the
// information file, counted from its birth time.
constexpr int64_t kPurgeAge = 168 * 3600;

std::mutex g_purgeLock;
// Guarded by g_purgeLock. It holds one folder in the form FolderKey gives, so purging folder A,
// then B, then A again does not skip the second A.
std::string g_lastPurged;

// Changes ASCII letters alone; the bytes of a multi-byte character pass through as they are, so
// accented letters still compare with case.
std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return s;
}

// A path that ends in a slash gives "".
std::string NameOf(const std::string& path) {
  const size_t cut = path.find_last_of('/');
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// Keeps the closing slash, so a name can be appended directly. A bare name gives "", which
// RemoveDeletedEntries takes as having no folder to open.
std::string FolderOf(const std::string& path) {
  const size_t cut = path.find_last_of('/');
  return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

std::string ExtensionOf(const std::string& path) {
  const std::string name = NameOf(path);
  // The dot is looked for in the name alone, so "/a.b/c" has no extension. The last dot counts:
  // "x.tar.gz" gives "gz".
  const size_t dot = name.find_last_of('.');
  return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

std::string WithSlash(std::string folder) {
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

// The full form without a trailing separator, for comparing folders.
std::string FolderKey(const char* folder) {
  std::string full;
  // "" stands for a null folder or one without a full form; PurgeImageInfo returns 0 on it.
  if (!folder || !plat::MakeFullPath(folder, &full)) return std::string();
  while (full.size() > 1 && full.back() == '/') full.pop_back();
  return full;
}

// What a shortcut (a symbolic link) leads to, taken from the link's folder
// when relative; "" when it is no link.
std::string ShortcutTarget(const std::string& path) {
  // With an error code, read_symlink reports a plain file through ec instead of throwing.
  std::error_code ec;
  std::filesystem::path t = std::filesystem::read_symlink(path, ec);
  if (ec) return std::string();
  // A link /a/b/x.lnk that holds "../c" becomes /a/b/../c here, and /a/c once normalised. The
  // normalising works on the text alone, so the target need not exist.
  if (t.is_relative()) t = std::filesystem::path(FolderOf(path)) / t;
  return t.lexically_normal().string();
}

// Goes by the name, not by the file's type: a symbolic link without this extension is not treated
// as a shortcut here.
bool IsLnk(const std::string& path) { return Lower(ExtensionOf(path)) == "lnk"; }

bool Exists(const std::string& path) { return plat::PathExistsNoFollow(path.c_str()); }

// The birth time where the file system keeps one, else the last write.
bool BirthOrWriteTime(const std::string& path, int64_t* birth, int64_t* write) {
  struct statx sx;
  if (::statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME | STATX_MTIME, &sx) != 0) return false;
  if (write) *write = sx.stx_mtime.tv_sec;
  // The mask tells which fields the file system really filled in. Without the birth bit stx_btime
  // means nothing, so the write time stands in.
  if (birth) *birth = (sx.stx_mask & STATX_BTIME) ? sx.stx_btime.tv_sec : sx.stx_mtime.tv_sec;
  return true;
}

// No write permission bit for the owner, or a file the system will not let
// us write (a read-only medium). Permission bits are looked at themselves,
// since a privileged user may write anything.
bool IsReadOnlyFile(const std::string& path) {
  struct stat st;
  // A file that cannot be looked at counts as not read-only, so callers must test for its
  // existence themselves.
  if (::stat(path.c_str(), &st) != 0) return false;
  return (st.st_mode & S_IWUSR) == 0 || ::access(path.c_str(), W_OK) != 0;
}

QonFBaseParamClass* MakeClass(int32_t id) { return CreateFilterParamClass(id, nullptr); }

// A class of the filter with its defaults, edited through the block.
template <class Block, class Edit>
QonFBaseParamClass* MakeEdited(int32_t id, bool enabled, Edit edit) {
  QonFBaseParamClass* c = MakeClass(id);
  if (!c) return nullptr;
  Block block;
  std::memset(&block, 0, sizeof block);
  // The size is compared before GetParam writes into the block, so a class with a larger block
  // cannot overrun it. GetParam then fills in the defaults, and a field the edit leaves alone
  // keeps its default.
  if (c->GetParamSize() != int32_t(sizeof block) || c->GetParam(&block) != 0) {
    delete c;
    return nullptr;
  }
  edit(&block);
  if (c->SetParam(&block) != 0) {
    delete c;
    return nullptr;
  }
  // The caller gets a class whose block was accepted, or null; a class that fails on the way is
  // deleted above.
  c->SetEnabled(enabled);
  return c;
}

template <class Block>
bool ReadBlock(QonFBaseParamClass* c, Block* block) {
  // The block holds usable values only when this gives true; callers leave their settings as they
  // were otherwise.
  return c->GetParamSize() == int32_t(sizeof(Block)) && c->GetParam(block) == 0;
}

void AppendTo(QonFPackage* package, QonFBaseParamClass* c) {
  // A filter class that could not be made is left out, and the rest of the package is still built.
  if (c) package->Append(c);
}

QonFImageBodyLink* MainLink(QonFImageElement* e) {
  // Null for a null element as well as for a main body that is not a link.
  return e ? dynamic_cast<QonFImageBodyLink*>(e->GetMainBody()) : nullptr;
}

}  // namespace

// ---- Folder and item tests ----

bool QonNImageMgr::HasImageInfo(const char* folder, bool followShortcut) {
  std::string full;
  if (!folder || !plat::MakeFullPath(folder, &full)) return false;
  if (followShortcut && IsLnk(full)) {
    full = ShortcutTarget(full);
    if (full.empty()) return false;
  }
  // The slash goes on before the mapping, so a shortcut's target and a folder given directly reach
  // MapImageInfoFolder in the same form.
  const std::string info = std::string(MapImageInfoFolder(WithSlash(full).c_str()).GetString()) + kInfoName;
  return plat::IsRegularFile(info.c_str());
}

std::string QonNImageMgr::GetImageInfoFolderPath(const char* folder, bool asIs) {
  if (!folder) return std::string();
  const std::string mapped = MapImageInfoFolder(folder).GetString();
  if (asIs) return mapped;
  std::string full;
  // Falls back to the mapped path when it has no full form, so a non-null folder still gets an
  // answer.
  return plat::MakeFullPath(mapped.c_str(), &full) ? WithSlash(full) : mapped;
}

bool QonNImageMgr::IsImageItem(const char* path, bool followShortcut) {
  if (!path || !*path) return false;
  int32_t kind = 0;
  std::string inner;
  // A scrambled name is decided by its kind alone: neither the inner name nor a shortcut is looked
  // at afterwards.
  if (StripScrambledExtension(path, &kind, &inner)) return kind == 1;
  std::string p = path;
  if (followShortcut && IsLnk(p)) {
    p = ShortcutTarget(p);
    if (p.empty()) return false;
  }
  const std::string ext = ExtensionOf(p);
  if (ext.empty()) return false;
  // With a null chooser the process-wide readers decide. Until those are installed, the library's
  // own image extensions are the ones accepted here, so the answer for other kinds can change
  // after start-up.
  return IsOwnImageFileExtension(ext.c_str()) || IsSupportedExtension(ext, nullptr) != 0;
}

// ---- Settings and elements ----

void QonNImageMgr::CorrectionToElement(const QonNAlbumCorrection* s, QonFImageElement* element) {
  if (!s || !element) return;
  // A size of 0 by 0 means unknown, and the element's rectangle is then left as it is.
  if (s->size[0] != 0 || s->size[1] != 0) {
    const QonZRect r(0, 0, s->size[0], s->size[1]);
    element->SetImageRect(&r);
  }
  element->SetAngle(double(s->degree));
  QonFPackage package;
  // The automatic correction must come before the manual one below. Both use the same filter id,
  // and ElementToCorrection tells them apart by their order alone. Switched off, it is still
  // stored, so its values survive.
  AppendTo(&package, MakeEdited<CMY3Param>(kFilterIdCMY3, s->correct != 0, [s](CMY3Param* p) {
             p->cyan = s->autoCyan;
             p->magenta = s->autoMagenta;
             p->yellow = s->autoYellow;
             p->brightness = s->autoBright;
             p->contrastGain = s->autoContrast;
             p->contrastCentre = s->center;
           }));
  // The manual correction is stored enabled whatever its values. It shares the contrast centre
  // with the automatic one, and reading back takes the centre from the first class.
  AppendTo(&package, MakeEdited<CMY3Param>(kFilterIdCMY3, true, [s](CMY3Param* p) {
             p->cyan = s->cyan;
             p->magenta = s->magenta;
             p->yellow = s->yellow;
             p->brightness = s->bright;
             p->contrastGain = s->contrast;
             p->contrastCentre = s->center;
             p->levelOffset = s->brightOffset;
           }));
  static const int32_t kTones[] = {kFilterIdMono, kFilterIdSepia2, kFilterIdMetal};
  // The index into kTones is the filter setting itself: 0, 1 or 2. A value outside that range adds
  // no tone filter. ElementToCorrection holds the same numbering and must change with it.
  if (s->filter >= 0 && s->filter <= 2) AppendTo(&package, MakeClass(kTones[s->filter]));
  if (s->pgeValidParam != 0)
    AppendTo(&package, MakeEdited<PGE7Param>(kFilterIdPGE7, s->pgeEnable != 0, [s](PGE7Param* p) {
               for (int i = 0; i < PGE7Param::kGroups; ++i) p->strength[i] = s->pge[i];
             }));
  if (s->sharpness != 0)
    AppendTo(&package, MakeEdited<SharpParam>(kFilterIdSharp, true, [s](SharpParam* p) {
               // -3 x a value below -715827882 leaves the word: it saturates.
               const int64_t soft = -3 * int64_t(s->sharpness);
               p->sharpenMode = s->sharpness > 0 ? 1 : 0;
               // A positive value is halved and a negative one multiplied by -3: 10 gives mode 1
               // with amount 5, -10 gives mode 0 with amount 30. ElementToCorrection undoes both,
               // so the two formulas belong together.
               p->amount = s->sharpness > 0 ? s->sharpness / 2 : int32_t(std::min<int64_t>(soft, INT32_MAX));
             }));
  // The values 0, 0 and 25 are the neutral setting and need no class. Other values are stored even
  // while the filter is off, so they are there when it is switched on again.
  if (!(s->skinWhite == 0 && s->skinColor == 0 && s->skinNoise == 25))
    AppendTo(&package, MakeEdited<SkinParam>(kFilterIdSkin, s->skinEnable != 0, [s](SkinParam* p) {
               p->saturationShift = s->skinWhite;
               p->hueShift = s->skinColor;
               p->smoothControl = s->skinNoise;
             }));
  // The package is built from the settings alone; nothing is read from the one the element holds.
  element->SetPackage(package);
}

void QonNImageMgr::ElementToCorrection(QonFImageElement* element, QonNAlbumCorrection* s) {
  if (!s) return;
  *s = QonNAlbumCorrection{};
  if (!element) return;
  // The stored rectangle: reading settings back never probes the file.
  QonZRect r;
  QonFImageBody* main = element->GetMainBody();
  if (main && main->QonFImageBody::GetImageRect(&r, false, 0) == 0) {
    // The subtraction is done in 64 bits, since the difference of two extreme 32-bit edges would
    // overflow.
    s->size[0] = int32_t(int64_t(r.right) - r.left);
    s->size[1] = int32_t(int64_t(r.bottom) - r.top);
  }
  const double angle = element->GetAngle();
  // Converting a double outside the int range is undefined, so such an angle becomes 0; NaN fails
  // both comparisons and does too. The fraction is cut off: 89.9 becomes 89.
  s->degree = angle > -2147483648.0 && angle < 2147483648.0 ? int32_t(angle) : 0;
  const QonFPackage& package = element->GetPackage();
  int32_t colours = 0;
  for (int32_t i = 0; i < package.GetCount(); ++i) {
    QonFBaseParamClass* c = const_cast<QonFPackage&>(package).GetAt(i);
    if (!c) continue;
    switch (c->GetFilterId()) {
      case kFilterIdCMY3: {
        CMY3Param p;
        // This break leaves the switch, not the loop: an unreadable block is passed over and the
        // next class is looked at.
        if (!ReadBlock(c, &p)) break;
        if (colours == 0) {
          s->autoCyan = p.cyan;
          s->autoMagenta = p.magenta;
          s->autoYellow = p.yellow;
          s->autoBright = p.brightness;
          s->autoContrast = p.contrastGain;
          s->center = p.contrastCentre;
          s->correct = c->IsEnabled() ? 1 : 0;
          // Tells LoadCorrection that automatic values are present, so it does not measure the
          // image for them.
          s->autoValidParam = 1;
        } else if (colours == 1) {
          s->cyan = p.cyan;
          s->magenta = p.magenta;
          s->yellow = p.yellow;
          s->bright = p.brightness;
          s->contrast = p.contrastGain;
          s->brightOffset = p.levelOffset;
        }
        ++colours;
        break;
      }
      case kFilterIdMono: s->filter = 0; break;
      case kFilterIdSepia2: s->filter = 1; break;
      case kFilterIdMetal: s->filter = 2; break;
      case kFilterIdPGE7: {
        PGE7Param p;
        if (!ReadBlock(c, &p)) break;
        for (int k = 0; k < PGE7Param::kGroups; ++k) s->pge[k] = p.strength[k];
        s->pgeEnable = c->IsEnabled() ? 1 : 0;
        s->pgeValidParam = 1;
        break;
      }
      case kFilterIdSharp: {
        SharpParam p;
        if (!ReadBlock(c, &p)) break;
        // The factors come to a third and to two: mode 0 with amount 30 gives -10, another mode
        // with amount 5 gives 10. An odd positive setting loses one in the halving, so 5 is stored
        // as 2 and reads back as 4.
        const int64_t v = p.sharpenMode == 0 ? -int64_t(p.amount) * 256 / 768 : int64_t(p.amount) * 256 / 128;
        // Doubling a stored amount above 1073741823 leaves the 32-bit range, so the result is held
        // at the limit.
        s->sharpness = int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
        break;
      }
      case kFilterIdSkin: {
        SkinParam p;
        if (!ReadBlock(c, &p)) break;
        s->skinWhite = p.saturationShift;
        s->skinColor = p.hueShift;
        s->skinNoise = p.smoothControl;
        s->skinEnable = c->IsEnabled() ? 1 : 0;
        break;
      }
      default: break;
    }
  }
}

QonXImageElement* QonNImageMgr::GetOrCreateElement(const char* path, QonXImageManagerIO* handle) {
  if (!path) return nullptr;
  // Loaded or new, the element belongs to the caller, who deletes it. A new one is not stored
  // here.
  if (QonXImageElement* e = LoadFileFromFolderImageInfo(path, handle)) return e;
  QonXImageElement* e = CreateImageElementForFile(path, nullptr, false);
  if (!e) return nullptr;
  QonZTime t;
  // A new element takes the file's modification time, against which LoadValidatedElement can later
  // tell that the file has changed.
  if (t.SetFromFileModified(path) == 0) e->SetTimeStamp(&t);
  return e;
}

int32_t QonNImageMgr::StoreCorrection(const char* path, const QonNAlbumCorrection* settings,
                                      QonXImageManagerIO* handle, QonFImageElement* element) {
  if (!path || !settings) return 0;
  // An element passed in is changed in place and stays the caller's. One made here is deleted
  // below, and made stays null in the other case, where delete does nothing.
  QonXImageElement* made = element ? nullptr : GetOrCreateElement(path, handle);
  QonFImageElement* e = element ? element : made;
  if (!e) return 0;
  CorrectionToElement(settings, e);
  const int32_t ok = StoreFileInFolderImageInfo(path, e, handle) == 0 ? 1 : 0;
  delete made;
  return ok;
}

QonXImageElement* QonNImageMgr::LoadValidatedElement(const char* path, QonNImageStampHolder* holder,
                                                     QonXImageManagerIO* handle) {
  QonXImageElement* e = path ? LoadFileFromFolderImageInfo(path, handle) : nullptr;
  if (!e || !holder) return e;
  int64_t stamp = -1;
  {
    // The lock covers just the copy of the stamp; the comparison below works on that copy.
    QonZSpinLockGuard guard(&holder->lock);
    stamp = holder->stamp;
  }
  // -1 means that no stamp is known: the element is returned unchecked.
  if (stamp == -1) return e;
  QonZTime own;
  e->GetTimeStamp(&own);
  QonZTime fresh;
  fresh.SetValue(stamp);
  // An element without a stamp of its own takes the file's and keeps its settings, as there is
  // nothing to show that they are out of date.
  if (own.GetValue() == -1) {
    e->SetTimeStamp(&fresh);
  } else if (own.GetValue() != stamp) {
    // The file changed since its settings were made: they are dropped.
    e->SetTimeStamp(&fresh);
    // The reset happens in memory; this method stores nothing, so the entry on disk stays as it
    // was until a caller stores the element. m_Reserved, which holds the mark flag, is not touched
    // here.
    e->SetLinkFlag1(-1);
    e->SetLinkFlag2(-1);
    e->SetImageRect(nullptr);
    e->SetPackage(QonFPackage());
    e->SetAngle(0.0);
  }
  return e;
}

int32_t QonNImageMgr::LoadCorrection(const char* path, QonNAlbumCorrection* settings, QonXImageManagerIO* handle,
                                     QonXImageElement** outElement, QonNImageMgrImageSource* source, bool storeBack,
                                     bool enableAuto, bool enablePge) {
  // Cleared before the first return, so a caller may delete or test it after a failure too.
  if (outElement) *outElement = nullptr;
  if (!settings) return 0;
  ResetCorrection(settings);
  if (!path) return 0;
  QonXImageElement* e = LoadFileFromFolderImageInfo(path, handle);
  if (e) ElementToCorrection(e, settings);
  bool computed = false;
  if (source) {
    QonZTccb* image = nullptr;
    // The image is asked for only when one of the two value sets is missing, so a complete entry
    // costs no image load.
    if (settings->autoValidParam == 0 || settings->pgeValidParam == 0) image = source->GetImage(path);
    if (image && settings->autoValidParam == 0 && MeasureAutoCorrection(image, settings) == 1) {
      computed = true;
      // The measured values are kept either way; enableAuto decides whether they are also switched
      // on. The block below does the same with enablePge.
      if (enableAuto) settings->correct = 1;
    }
    if (image && settings->pgeValidParam == 0 && SetDefaultPgeValues(image, settings) == 1) {
      computed = true;
      if (enablePge) settings->pgeEnable = 1;
    }
    if (settings->size[0] == 0 && settings->size[1] == 0) {
      int32_t w = 0, h = 0;
      ::GetImageFileSize(path, nullptr, nullptr, &w, &h);
      if (w > 0 && h > 0) {
        settings->size[0] = w;
        settings->size[1] = h;
        computed = true;
      }
    }
  }
  // The result tells whether an entry existed, not whether values were computed: a file without an
  // entry gives 0 even when its settings have just been measured and stored.
  const int32_t had = e ? 1 : 0;
  // With no entry, e is null and StoreCorrection makes and frees its own element, so the caller's
  // element pointer stays null although an entry may now exist. With an entry, e itself takes on
  // the computed settings.
  if (storeBack && computed) StoreCorrection(path, settings, handle, e);
  if (outElement)
    *outElement = e;
  else
    delete e;
  return had;
}

int32_t QonNImageMgr::SetRotation(const char* path, double degrees, QonXImageManagerIO* handle) {
  QonXImageElement* e = GetOrCreateElement(path, handle);
  if (!e) return 0;
  // Just the angle changes; the element goes back with the other settings it was loaded with.
  e->SetAngle(degrees);
  const int32_t ok = StoreFileInFolderImageInfo(path, e, handle) == 0 ? 1 : 0;
  delete e;
  return ok;
}

double QonNImageMgr::GetRotation(const char* path, QonXImageManagerIO* handle) {
  QonXImageElement* e = path ? LoadFileFromFolderImageInfo(path, handle) : nullptr;
  // 0.0 is also the answer for a file without an entry.
  const double a = e ? e->GetAngle() : 0.0;
  delete e;
  return a;
}

int32_t QonNImageMgr::SetMarkFlag(const char* path, uint8_t flag, QonXImageManagerIO* handle) {
  QonXImageElement* e = GetOrCreateElement(path, handle);
  if (!e) return 0;
  e->m_Reserved = flag;
  const int32_t ok = StoreFileInFolderImageInfo(path, e, handle) == 0 ? 1 : 0;
  delete e;
  return ok;
}

uint8_t QonNImageMgr::GetMarkFlag(const char* path, QonXImageManagerIO* handle) {
  QonXImageElement* e = path ? LoadFileFromFolderImageInfo(path, handle) : nullptr;
  // A file without an entry reads as 0, the same as one whose flag was set to 0.
  const uint8_t f = e ? e->m_Reserved : 0;
  delete e;
  return f;
}

// ---- Entries that follow their files ----

int32_t QonNImageMgr::TransferEntry(QonXImageManagerIO* sourceHandle, QonXImageManagerIO* targetHandle,
                                    const char* sourcePath, const char* targetFolder, bool removeSource,
                                    const char* newPath, bool stampFromFile) {
  if (!sourcePath || (!targetFolder && !newPath)) return 1;
  // A file with an entry is carried whatever its kind: the kinds the image
  // readers take are known only once readers are installed, and a raw the
  // readers do not list keeps entries too. Reporting "nothing to do" for
  // those lost their entries while claiming success.
  QonXImageElement* e = LoadFileFromFolderImageInfo(sourcePath, sourceHandle);
  // Without an entry, 1 means there was nothing to carry, and 0 is given for an image item.
  if (!e) return IsImageItem(sourcePath, true) ? 0 : 1;
  // A new path wins over the target folder. Otherwise the name is kept: /a/x.jpg sent to /b gives
  // /b/x.jpg.
  const std::string target = newPath ? std::string(newPath) : WithSlash(targetFolder) + NameOf(sourcePath);
  int32_t result = 0;
  if (QonFImageBodyLink* link = MainLink(e)) {
    QonZRect rect;
    // The rectangle and the time stamp are read before SetLink and put back after it, so the entry
    // carries its old values whatever setting the link does to them. An empty rectangle is not put
    // back.
    const bool hadRect = link->QonFImageBody::GetImageRect(&rect, false, 0) == 0 && rect != QonZRect();
    QonZTime kept;
    link->GetTimeStamp(&kept);
    QonFImageLinkDescriptor d;
    d.SetBaseFolder(FolderOf(target).c_str());
    d.SetPath(target.c_str(), false);
    link->SetLink(&d, false, false);
    if (hadRect) link->SetImageRect(&rect);
    QonZTime stamp = kept;
    // Reads the file at its new place, so the file must have been copied or moved there before
    // this call.
    if (stampFromFile) stamp.SetFromFileModified(target.c_str());
    link->SetTimeStamp(&stamp);
    result = StoreFileInFolderImageInfo(target.c_str(), e, targetHandle) == 0 ? 1 : 0;
  }
  delete e;
  // The old entry goes only after the new one has been stored; a failed store leaves it in place.
  if (removeSource && result == 1) RemoveFileFromFolderImageInfo(sourcePath, sourceHandle);
  return result;
}

int32_t QonNImageMgr::RenameEntry(QonXImageManagerIO* handle, const char* oldPath, const char* newPath) {
  // One handle serves as source and target, and the old time stamp is kept.
  return TransferEntry(handle, handle, oldPath, nullptr, true, newPath, false);
}

// ---- The purge ----

void QonNImageMgr::ResetLastPurgedFolder() {
  std::lock_guard<std::mutex> guard(g_purgeLock);
  g_lastPurged.clear();
}

int32_t QonNImageMgr::PurgeImageInfo(const char* folder, bool force) {
  const std::string key = FolderKey(folder);
  if (key.empty()) return 0;
  {
    std::lock_guard<std::mutex> guard(g_purgeLock);
    // This test comes before force is looked at, so force does not repeat the purge of the folder
    // handled last; ResetLastPurgedFolder does allow it.
    if (key == g_lastPurged) return 0;
  }
  const std::string infoFolder = GetImageInfoFolderPath(key.c_str(), false);
  const std::string info = infoFolder + kInfoName;
  const bool exists = plat::IsRegularFile(info.c_str());
  if (exists && !force) {
    int64_t birth = 0;
    // A file that is too young returns before the folder is remembered, so a later call tests its
    // age again. If the time cannot be read, the purge goes ahead.
    if (BirthOrWriteTime(info, &birth, nullptr) && std::time(nullptr) - birth < kPurgeAge) return 0;
  }
  // A file made read-only by its user or medium stays as it is.
  if (exists && IsReadOnlyFile(info)) return -1;
  {
    std::lock_guard<std::mutex> guard(g_purgeLock);
    // Remembered before the work starts: a failure further down is not tried again until another
    // folder takes this place or ResetLastPurgedFolder is called.
    g_lastPurged = key;
  }
  if (!exists) return 0;

  std::vector<std::string> names;
  if (DIR* d = ::opendir(key.c_str())) {
    while (dirent* ent = ::readdir(d)) {
      if (std::strcmp(ent->d_name, ".") == 0 || std::strcmp(ent->d_name, "..") == 0) continue;
      names.push_back(Lower(ent->d_name));
    }
    ::closedir(d);
  }
  // The binary search below needs sorted names, and erasing a match keeps them in order.
  std::sort(names.begin(), names.end());

  QonXImageManagerIO* h = OpenFolderImageInfoForWrite(infoFolder.c_str());
  if (!h) return -1;
  int32_t removed = 0;
  // Runs from the end, so removing an element does not shift the indexes still to be visited.
  for (int32_t i = h->GetCount() - 1; i >= 0; --i) {
    QonFImageElement* e = h->GetElementAt(i);
    QonFImageBody* body = e ? e->GetMainBody() : nullptr;
    if (!body) continue;
    QonFImageLinkDescriptor d;
    // An element whose source cannot be told is kept, as nothing shows that its file is gone.
    if (body->GetSourceDescriptor(&d) != 0) continue;
    const char* p = d.GetPath(1);
    const std::string name = Lower(p ? NameOf(p) : std::string());
    const auto at = std::lower_bound(names.begin(), names.end(), name);
    if (!name.empty() && at != names.end() && *at == name) {
      // A further element for the same name counts as missing.
      names.erase(at);
      continue;
    }
    if (h->RemoveElement(i) == 0) ++removed;
  }
  // The handle is closed even when nothing was removed. A failed close gives -1 in place of the
  // count.
  if (CloseFolderImageInfo(h, removed > 0, true) != 0) return -1;
  return removed;
}

// ---- The file itself ----

bool QonNImageMgr::CreateImageInfo(const char* folder) {
  std::string full;
  if (!folder || !plat::MakeFullPath(folder, &full)) return false;
  struct stat st;
  if (::stat(full.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  // An existing information file is never replaced; the answer is then false, as it is for a path
  // that is no folder.
  if (HasImageInfo(full.c_str(), false)) return false;
  const std::string infoFolder = GetImageInfoFolderPath(full.c_str(), false);
  QonXImageManagerIO* h = OpenFolderImageInfoForRead(infoFolder.c_str());
  if (!h) h = OpenFolderImageInfoForWrite(infoFolder.c_str());
  if (!h) return false;
  return CloseFolderImageInfo(h, true, false) == 0;
}

bool QonNImageMgr::DeleteImageInfo(plat::WindowHandle, const char* folder) {
  if (!folder) return false;
  const std::string info = GetImageInfoFolderPath(folder, false) + kInfoName;
  // A file that is already gone counts as deleted.
  if (!Exists(info)) return true;
  return plat::MoveToTrash(info.c_str());
}

bool QonNImageMgr::GetImageInfoTime(const char* folder, int64_t* birthTime, int64_t* writeTime) {
  if (!folder) return false;
  // Both times are in seconds since the epoch, and either pointer may be null.
  return BirthOrWriteTime(GetImageInfoFolderPath(folder, false) + kInfoName, birthTime, writeTime);
}

int32_t QonNImageMgr::RemoveDeletedEntries(const std::vector<std::string>& items, bool checkExistence) {
  if (items.empty()) return 0;
  // The first item's folder decides which information file is opened, so the items should all come
  // from one folder.
  const std::string folder = FolderOf(items.front());
  if (folder.empty()) return 0;
  QonXImageManagerIO* h = OpenFolderImageInfoForWrite(GetImageInfoFolderPath(folder.c_str(), true).c_str());
  if (!h) return 0;
  int32_t removed = 0;
  for (const std::string& item : items) {
    if (checkExistence && Exists(item)) continue;
    // A shortcut passes by its name: its target can no longer be read once the link is deleted,
    // and without following it the image test would see just the "lnk" extension.
    if (!IsLnk(item) && !IsImageItem(item.c_str(), false)) continue;
    if (RemoveFileFromFolderImageInfo(item.c_str(), h) == 0) ++removed;
  }
  // When closing fails the answer is 0, whatever was counted above.
  if (CloseFolderImageInfo(h, removed > 0, true) != 0) return 0;
  return removed;
}
