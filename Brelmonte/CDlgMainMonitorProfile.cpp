// The monitor profile from the X server and the main dialog's installation
// of it as the display profile.
#include "Brelmonte/CDlgMainMonitorProfile.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "Brelmonte/CDlgMain.h"
#include "QonG/QonGGlobal.h"
#include "QonG/QonGLibraryFront.h"
#include "QonBasicLibs/colour/QonZcmsElement.h"
#include "display/QonXcmsProfile.h"
#include "platform/PrivateWorkFolder.h"

namespace {

// The few Xlib entries used, by their published signatures.
using OpenDisplayFn = void* (*)(const char*);
using CloseDisplayFn = int (*)(void*);
using InternAtomFn = unsigned long (*)(void*, const char*, int);
using DefaultRootFn = unsigned long (*)(void*);
using GetPropertyFn = int (*)(void*, unsigned long, unsigned long, long, long, int, unsigned long, unsigned long*,
                              int*, unsigned long*, unsigned long*, unsigned char**);
using FreeFn = int (*)(void*);

// Guards gReader and gWritten. It is not recursive, so no function may call another that locks it
// while holding it.
std::mutex gLock;
std::function<bool(std::vector<uint8_t>*)> gReader;
std::string gWritten;

// The last file written goes when the process ends normally (each file is
// named after the process, so one left behind is never used again).
void RemoveWrittenAtExit() {
  std::lock_guard<std::mutex> hold(gLock);
  if (!gWritten.empty()) ::unlink(gWritten.c_str());
  gWritten.clear();
}

// Loads Xlib at run time, so a system without the library merely has no profile. The library
// handle and the display connection are given back before returning, which is why the bytes are
// copied into out.
bool ReadFromServer(std::vector<uint8_t>* out) {
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == '\0') return false;
  void* lib = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
  if (lib == nullptr) return false;
  auto open = reinterpret_cast<OpenDisplayFn>(dlsym(lib, "XOpenDisplay"));
  auto close = reinterpret_cast<CloseDisplayFn>(dlsym(lib, "XCloseDisplay"));
  auto intern = reinterpret_cast<InternAtomFn>(dlsym(lib, "XInternAtom"));
  auto root = reinterpret_cast<DefaultRootFn>(dlsym(lib, "XDefaultRootWindow"));
  auto get = reinterpret_cast<GetPropertyFn>(dlsym(lib, "XGetWindowProperty"));
  auto release = reinterpret_cast<FreeFn>(dlsym(lib, "XFree"));
  bool ok = false;
  if (open && close && intern && root && get && release) {
    if (void* d = open(nullptr)) {
      // The last argument asks for an existing atom only: 0 means that no client has ever named
      // this property on the server.
      const unsigned long atom = intern(d, "_ICC_PROFILE", 1);
      if (atom != 0) {
        unsigned long type = 0, items = 0, after = 0;
        int format = 0;
        unsigned char* data = nullptr;
        // Lengths in 32-bit units: one unit more than the limit shows a
        // larger property by its bytes left over.
        const long units = long(CDlgMainMonitorProfile::kMaxBytes / 4 + 1);
        if (get(d, root(d), atom, 0, units, 0, 0 /* AnyPropertyType */, &type, &format, &items, &after, &data) == 0 &&
            data != nullptr) {
          // Both size tests are needed. The request covers four bytes more than the limit, so a
          // property two bytes too large arrives whole with after at 0 and is caught by the item
          // count, while a much larger one is caught by after.
          if (format == 8 && after == 0 && items > 0 && items <= CDlgMainMonitorProfile::kMaxBytes) {
            out->assign(data, data + items);
            ok = true;
          }
          // The buffer belongs to Xlib and is freed whether or not its content was taken.
          release(data);
        }
      }
      close(d);
    }
  }
  dlclose(lib);
  return ok;
}

}  // namespace

bool CDlgMainMonitorProfile::ReadRootProperty(std::vector<uint8_t>* out) {
  if (out == nullptr) return false;
  out->clear();
  std::function<bool(std::vector<uint8_t>*)> reader;
  {
    std::lock_guard<std::mutex> hold(gLock);
    // Copied under the lock and called outside it, so a reader may take its time or call SetReader
    // itself without a deadlock.
    reader = gReader;
  }
  const bool ok = reader ? reader(out) : ReadFromServer(out);
  // The limits are tested again here because a replaced reader need not keep them. On failure out
  // is left empty, never half filled.
  if (!ok || out->empty() || out->size() > kMaxBytes) {
    out->clear();
    return false;
  }
  return true;
}

void CDlgMainMonitorProfile::SetReader(std::function<bool(std::vector<uint8_t>*)> reader) {
  std::lock_guard<std::mutex> hold(gLock);
  gReader = std::move(reader);
}

// Reads the property before taking the lock, since ReadRootProperty locks the same mutex. The
// earlier file is removed even when no new one follows, so a path returned before must not be used
// after another call.
std::string CDlgMainMonitorProfile::GetProfilePath() {
  std::vector<uint8_t> bytes;
  const bool have = ReadRootProperty(&bytes);
  std::lock_guard<std::mutex> hold(gLock);
  if (!gWritten.empty()) {
    ::unlink(gWritten.c_str());
    gWritten.clear();
  }
  if (!have) return std::string();
  const std::string folder = plat::PrivateWorkFolder();
  if (folder.empty()) return std::string();
  static std::atomic<uint32_t> counter{0};
  // A name already taken leads to the next counter value; any other open error gives up at once.
  // The counter is shared by all calls, so the process does not try the same name twice until it
  // wraps.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string path = folder + "/monitor-" + std::to_string(::getpid()) + "-" +
                             std::to_string(counter.fetch_add(1)) + ".icc";
    // O_EXCL makes the call create the file itself or fail, and the mode leaves it readable and
    // writable by its owner alone.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return std::string();
    }
    size_t done = 0;
    while (done < bytes.size()) {
      // A write may take fewer bytes than asked, so the rest is offered again from done onwards.
      const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
      if (n <= 0) break;
      done += size_t(n);
    }
    // Closing can report a write error that came late, so a failed close counts as an incomplete
    // file, which is removed.
    const bool closed = ::close(fd) == 0;
    if (done != bytes.size() || !closed) {
      ::unlink(path.c_str());
      return std::string();
    }
    // The static initialiser registers the handler once, with the first file that is kept. Exit
    // handlers run in reverse order of registration, hence before gWritten, constructed earlier,
    // is destroyed.
    static const bool removalRegistered = std::atexit(RemoveWrittenAtExit) == 0;
    (void)removalRegistered;
    gWritten = path;
    return path;
  }
  return std::string();
}

std::string CDlgMainMonitorProfile::DescriptionOf(const std::string& path) {
  if (path.empty()) return std::string();
  QonXcmsProfile profile(new QonXcmsProfileData(path.c_str()));
  QonZStringEx2 text;
  if (!profile.GetTagText(QonZcmsSignature("desc"), &text)) return std::string();
  return std::string(text.GetString(), size_t(text.GetLength()));
}

// ---- the main dialog's installation ------------------------------------------------------

bool CDlgMain::ApplyMonitorProfile() {
  bool installed = false;
  const QonGGlobal* g = GetQonGGlobal();
  if (g != nullptr && g->environment.EnableColorManagement) {
    // This call deletes the file of the previous installation, so one of the two SetMonitorProfile
    // calls below has to follow.
    const std::string path = CDlgMainMonitorProfile::GetProfilePath();
    if (!path.empty()) {
      QonYPathSpecA spec;
      installed = spec.SetPath(path.c_str()) == 0 && SetMonitorProfile(&spec) == 0;
    }
  }
  // Reached with colour management off, without a profile, or when installing one failed: the
  // earlier profile is taken out instead of staying in force.
  if (!installed) SetMonitorProfile(nullptr);
  // Both steps run on success and on failure, because dropping a profile changes the displayed
  // colours as much as installing one.
  UpdateBackgroundColour();
  ReleaseDisplayCaches();
  return installed;
}
