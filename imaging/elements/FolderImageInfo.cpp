// The folder image-information file: open under the lock file, close with
// a safe save, and the operations on single files.
#include "imaging/elements/FolderImageInfo.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <new>

#include "QonBasicLibs/core/QonZFileFormat.h"
#include "imaging/elements/DriveTable.h"
#include "imaging/elements/QonFImageBodyLink.h"
#include "imaging/elements/QonFImageLinkDescriptor.h"
#include "platform/File.h"

namespace {

constexpr int32_t kManagerChunk = 12;
std::atomic<FolderImageInfoSaveHook> g_SaveHook{nullptr};

void ReleaseLock(QonXImageManagerIO* h) { h->m_LockFile.ReleaseShared(); }

// A container reader that opens only a regular file: the information file,
// or the end of a chain of the user's own links to it. A link someone else
// planted is not followed (the save replaces it), and a FIFO or device is
// refused without waiting on it. The checked file is then read through its
// own descriptor's name, so nothing swapped in meanwhile is read instead.
class RegularFileReader : public QonZFileFormat {
public:
  // ENOENT after a failed open when nothing is at the path.
  int LastError() const { return error_; }

  int16_t OpenFileRead(const char* path) override {
    error_ = 0;
    if (!path || !*path) return -10702;
    const std::string target = plat::SaveTargetOf(path);
    const int fd = ::open(target.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
      error_ = errno;
      return -10702;
    }
    struct stat st;
    int16_t result = -10702;
    if (::fstat(fd, &st) != 0) {
      error_ = errno;
    } else if (!S_ISREG(st.st_mode)) {
      error_ = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    } else {
      const std::string self = "/proc/self/fd/" + std::to_string(fd);
      result = QonZFileFormat::OpenFileRead(self.c_str());
      if (result == 0) SetPath(path);  // stored links are relative to the folder of the path
    }
    ::close(fd);
    return result;
  }

private:
  int error_ = 0;
};

bool SaveHandle(QonXImageManagerIO* h, bool worthStoringOnly) {
  // A linked information file is saved into the file it leads to.
  const std::string target = plat::SaveTargetOf(h->m_InfoPath.GetString());
  const std::string temp = target + ".tmp";
  plat::RemoveFile(temp.c_str());
  QonZFileFormat out;
  if (out.CreateNewFile(temp.c_str()) != 0) {
    // Made but its head not written (a full disk): nothing half-written stays.
    out.Close();
    plat::RemoveFile(temp.c_str());
    return false;
  }
  // The records name files relative to the container's folder, and they are
  // read back from the information file's own folder: also when it is a link
  // to a file kept elsewhere, they are written relative to that folder.
  out.SetPath((std::string(h->m_InfoPath.GetString()) + ".tmp").c_str());
  int64_t oldSeconds = 0;
  const bool hadOld = plat::GetModifiedSeconds(target.c_str(), &oldSeconds);
  bool ok = out.BeginChunk(kManagerChunk, 0) == 0;
  ok = ok && h->WriteTo(&out, nullptr, worthStoringOnly) == 0;
  ok = ok && out.EndChunk() == 0;
  plat::File* file = out.GetOpenFile();
  if (ok && hadOld && file) {
    // Every save moves the time, also within one second of the last.
    int64_t newSeconds = 0;
    if (file->GetModifiedSeconds(&newSeconds) && newSeconds == oldSeconds)
      ok = file->SetModifiedSeconds(oldSeconds + 2);
  }
  ok = ok && file && file->Sync();
  ok = out.Close() == 0 && ok;
  if (!ok) {
    plat::RemoveFile(temp.c_str());
    return false;
  }
  if (FolderImageInfoSaveHook hook = g_SaveHook.load()) hook(temp.c_str());
  // The temporary file stays after a failed rename; the old file is whole.
  if (!plat::RenameFile(temp.c_str(), target.c_str())) return false;
  plat::SyncFolderOf(target.c_str());
  return true;
}

// The key of a file: its disc-relative name when it has one, else the path.
std::string FileKey(const char* path) {
  std::string rel;
  if (MakeDiscRelativePath(&rel, path) == 0 && !rel.empty()) return rel;
  return path;
}

int32_t FindFile(QonXImageManagerIO* h, const char* path) {
  QonFImageLinkDescriptor link;
  link.SetPath(FileKey(path).c_str(), false);
  return h->FindElementByLink(&link);
}

// Opens the folder of path for a per-file operation without a handle.
QonXImageManagerIO* OpenFolderOf(const char* path, bool forWrite) {
  if (!path) return nullptr;
  std::string folder(path);
  const size_t cut = folder.find_last_of("/\\");
  if (cut == std::string::npos) return nullptr;  // no folder: nothing is touched
  folder.resize(cut + 1);
  return OpenFolderImageInfo(MapImageInfoFolder(folder.c_str()).GetString(), forWrite);
}

bool IsLinkEntry(QonFImageElement* e) {
  QonFImageBody* b = e ? e->FindBody(QonFImageElement::kSelectMain, 0x7FFFFFFF, 0, nullptr, nullptr, nullptr, 0, true,
                                     true, 0, false, false)
                       : nullptr;
  return b && b->GetBodyType() == QonFImageTypes::kBodyLink;
}

QonXImageElement* CloneOf(QonFImageElement* e) {
  return e ? new (std::nothrow) QonXImageElement(*e) : nullptr;
}

}  // namespace

void SetFolderImageInfoSaveHook(FolderImageInfoSaveHook hook) { g_SaveHook = hook; }

QonZStringEx2 MapImageInfoFolder(const char* folder) {
  if (!folder) return QonZStringEx2("");
  std::string f(folder);
  if (f.empty() || (f.back() != '/' && f.back() != '\\')) f += '/';
  return QonZStringEx2(f.c_str());
}

QonXImageManagerIO* OpenFolderImageInfo(const char* folder, bool forWrite) {
  std::string full;
  if (!plat::MakeFullPath(folder ? folder : "./", &full)) return nullptr;
  if (full.back() != '/' && full.back() != '\\') full += '/';
  auto* h = new (std::nothrow) QonXImageManagerIO();
  if (!h) return nullptr;
  h->m_InfoPath = (full + "$ImgInfo.qaf").c_str();
  h->m_LockPath = (full + kFolderImageInfoLockName).c_str();
  h->m_ForWrite = forWrite ? 1 : 0;
  if (!h->m_LockFile.OpenShared(h->m_LockPath.GetString(), forWrite)) {
    delete h;
    return nullptr;
  }
  RegularFileReader in;
  if (in.OpenRead(h->m_InfoPath.GetString()) != 0) {
    // Only a missing file makes an empty handle: one that exists but cannot
    // be read is never saved over. A link another user planted counts as
    // missing: it is neither read nor followed, and the save replaces it.
    if (forWrite && (in.LastError() == ENOENT || in.LastError() == ELOOP)) return h;
    ReleaseLock(h);
    delete h;
    return nullptr;
  }
  int32_t type = 0, subtype = 0;
  int64_t length = 0;
  do {
    if (in.ReadNextChunk(&type, &subtype, &length) != 0) {
      in.Close();
      ReleaseLock(h);
      delete h;
      return nullptr;
    }
  } while (type != kManagerChunk);
  if (h->ReadFrom(&in, nullptr) != 0) {
    in.Close();
    ReleaseLock(h);
    delete h;
    return nullptr;
  }
  in.Close();
  return h;
}

QonXImageManagerIO* OpenFolderImageInfoForRead(const char* folder) { return OpenFolderImageInfo(folder, false); }
QonXImageManagerIO* OpenFolderImageInfoForWrite(const char* folder) { return OpenFolderImageInfo(folder, true); }

int16_t CloseFolderImageInfo(QonXImageManagerIO* handle, bool save, bool worthStoringOnly) {
  if (!handle) return 0;
  int16_t st = 0;
  if (handle->m_ForWrite && save && !SaveHandle(handle, worthStoringOnly)) st = QonFImageTypes::kFailure;
  ReleaseLock(handle);
  delete handle;
  return st;
}

QonXImageElement* LoadFileFromFolderImageInfo(const char* path, QonXImageManagerIO* handle) {
  if (!path) return nullptr;
  QonXImageManagerIO* h = handle ? handle : OpenFolderOf(path, false);
  if (!h) return nullptr;
  const int32_t at = FindFile(h, path);
  QonFImageElement* e = at >= 0 ? h->GetElementAt(at) : nullptr;
  QonXImageElement* clone = CloneOf(e);
  if (!handle) CloseFolderImageInfo(h, true, true);
  return clone;
}

int16_t StoreFileInFolderImageInfo(const char* path, QonFImageElement* element, QonXImageManagerIO* handle) {
  if (!path || !element) return QonFImageTypes::kFailure;
  QonXImageManagerIO* h = handle ? handle : OpenFolderOf(path, true);
  if (!h) return QonFImageTypes::kFailure;
  QonFImageElement* copy = CloneOf(element);
  int16_t st = QonFImageTypes::kFailure;
  if (copy) {
    const int32_t at = FindFile(h, path);
    if (at >= 0) {
      st = h->ReplaceElement(copy, at);
    } else {
      st = h->InsertElement(copy, -1);
      if (st != 0) delete copy;
    }
  }
  if (!handle && CloseFolderImageInfo(h, true, true) != 0 && st == 0) st = QonFImageTypes::kFailure;
  return st;
}

int16_t RemoveFileFromFolderImageInfo(const char* path, QonXImageManagerIO* handle) {
  if (!path) return QonFImageTypes::kFailure;
  QonXImageManagerIO* h = handle ? handle : OpenFolderOf(path, true);
  if (!h) return QonFImageTypes::kFailure;
  const int32_t at = FindFile(h, path);
  int16_t st = at >= 0 ? h->RemoveElement(at) : 1;
  if (!handle && CloseFolderImageInfo(h, true, true) != 0) st = QonFImageTypes::kFailure;
  return st;
}

int32_t CountLinkedFilesInFolderImageInfo(const char* path, QonXImageManagerIO* handle) {
  QonXImageManagerIO* h = handle ? handle : OpenFolderOf(path, false);
  if (!h) return -1;
  int32_t n = 0;
  for (int32_t i = 0; i < h->GetCount(); ++i)
    if (IsLinkEntry(h->GetElementAt(i))) ++n;
  if (!handle) CloseFolderImageInfo(h, true, true);
  return n;
}

QonXImageElement* GetLinkedFileFromFolderImageInfo(int32_t index, const char* path, QonXImageManagerIO* handle) {
  QonXImageManagerIO* h = handle ? handle : OpenFolderOf(path, false);
  if (!h) return nullptr;
  QonXImageElement* result = nullptr;
  int32_t seen = 0;
  for (int32_t i = 0; i < h->GetCount() && index >= 0; ++i) {
    QonFImageElement* e = h->GetElementAt(i);
    if (!IsLinkEntry(e)) continue;
    if (seen++ == index) {
      result = CloneOf(e);
      break;
    }
  }
  if (!handle) CloseFolderImageInfo(h, true, true);
  return result;
}

QonXImageElement* CreateImageElement() { return new (std::nothrow) QonXImageElement(); }

QonXImageElement* CreateImageElementForFile(const char* path, QonFImageManager* manager, bool keepAbsolute) {
  if (!path) return nullptr;
  QonFImageElement* made = manager ? manager->CreateElement() : CreateImageElement();
  auto* e = dynamic_cast<QonXImageElement*>(made);
  if (!e) {
    delete made;
    return nullptr;
  }
  QonFImageBody* body = e->CreateBody(QonFImageTypes::kBodyLink);
  auto* link = dynamic_cast<QonFImageBodyLink*>(body);
  if (!link) {
    delete body;
    delete e;
    return nullptr;
  }
  link->m_MainFlag = 1;
  const std::string name = FileKey(path);
  std::string base = name;
  const size_t cut = base.find_last_of("/\\");
  if (cut != std::string::npos) base.resize(cut + 1);
  QonFImageLinkDescriptor d;
  d.SetBaseFolder(base.c_str());
  d.SetPath(name.c_str(), keepAbsolute);
  link->SetLink(&d, true, true);
  if (e->InsertBody(link, -1) != 0) {
    delete link;
    delete e;
    return nullptr;
  }
  return e;
}
