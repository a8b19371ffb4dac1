// develop RAWFILE OUTPUT.jpg (or OUTPUT.tif)
//
// Develops one camera raw file with its default parameters (the camera's
// definition overlaid by the user default) into an Exif JPEG or, for an
// output named .tif or .tiff, an Exif TIFF, by the road a
// batch develop takes: a file record's WriteDevelopedImage. The installation
// folder is the shipped resources folder beside the program; the settings
// folder is a private, throwaway one, so the desktop program's settings are
// never read, written or removed. Nothing is written beside the raw file.
//
// The output must be absent or a regular file; a symbolic link there is
// replaced by the new file (the link itself, never the file it leads to);
// a folder, device, FIFO or socket is refused and left alone. The output
// appears only once complete. SIGTERM, SIGINT and SIGHUP stop the develop at
// its next step; everything the run made is removed before the program ends
// by that signal, which also stops the decoders, line loops and the
// writers (between their rows, and before the output is renamed into
// place) within milliseconds. Once the output is in place the run is
// complete: a signal after that ends it with exit 0 and "wrote". The raw file must be a regular file (it is looked at
// without blocking, so a FIFO is refused at once). The output's temporary
// file has a short name of its own; those of killed runs in the output
// folder, and the settings folders of killed runs, are removed by the next
// run. Refusals name their cause, a damaged or cut-short raw file as such;
// exit status 1. A write that fails for want of space says so; one past
// the file-size limit (SIGXFSZ is ignored) fails as on a full disk.
#include <signal.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <new>
#include <string>

#include "QonBasicLibs/QonY/QonYAbsoluteFolder.h"
#include "QonBasicLibs/QonY/QonYAbsolutePath.h"
#include "QonBasicLibs/QonY/QonYThreadBase.h"
#include "QonBasicLibs/colour/QonZInitLibrary.h"
#include "QonBasicLibs/core/QonZProgress.h"
#include "QonBasicLibs/core/QonZStopRequest.h"
#include "QonBasicLibs/core/QonZStorage.h"
#include "QonBasicLibs/core/QonZStorageFile.h"
#include "QonBasicLibs/tiles/QonXTccbHost.h"
#include "QonE/bayer/QonEBayerRefusal.h"
#include "QonE/devchain/QonERawKind.h"
#include "QonG/QonGEnvironment.h"
#include "QonG/QonGFileData/QonGFileData.h"
#include "QonG/QonGGlobal.h"
#include "QonG/QonGLibraryFront.h"
#include "QonG/QonGLibraryStart.h"
#include "codecs/formats/access/QonBGlobalAccess.h"
#include "codecs/jpeg/JpegReadFacade.h"
#include "imaging/QonFDevelopInstall.h"
#include "imaging/filters/QonFZoomPorts.h"
#include "platform/DiskSpace.h"
#include "platform/DynamicLibrary.h"
#include "platform/File.h"
#include "platform/PrivateWorkFolder.h"

namespace {

constexpr char kVersionText[] = "1.0";
constexpr char kNotRawText[] = "not a raw file of a kind this program develops";

int Fail(const std::string& file, const std::string& what) {
  std::fprintf(stderr, "develop: %s: %s\n", file.c_str(), what.c_str());
  return 1;
}

int Fail(const std::string& file, const std::string& what, int status) {
  return Fail(file, what + " (status " + std::to_string(status) + ")");
}

std::string ErrorText(int error) { return std::strerror(error); }

// ---- stop signals ----------------------------------------------------------

volatile sig_atomic_t g_stopSignal = 0;

// Also asks every decoder and line loop of the develop to stop.
extern "C" void OnStopSignal(int signal) {
  g_stopSignal = signal;
  QonZRequestStop();
}

// Set once the output is renamed into place: the run is complete, and a
// stop signal that comes later ends it with exit 0 and "wrote" as well.
bool g_outputComplete = false;

// Set once a write met the file-size limit (SIGXFSZ).
volatile sig_atomic_t g_fileSizeLimitMet = 0;

extern "C" void OnFileSizeLimit(int) { g_fileSizeLimitMet = 1; }

constexpr int kStopSignals[] = {SIGTERM, SIGINT, SIGHUP};

void CatchStopSignals() {
  struct sigaction sa {};
  sa.sa_handler = OnStopSignal;
  sigemptyset(&sa.sa_mask);
  // No restart: a call that blocks ends with EINTR, so the signal is seen.
  sa.sa_flags = 0;
  for (int s : kStopSignals) ::sigaction(s, &sa, nullptr);
  // A write past the file-size limit (ulimit -f, the way a quota ends a
  // write) then fails with EFBIG as a full disk fails, instead of ending
  // the program with nothing cleaned up; the handler only notes it.
  struct sigaction noted {};
  noted.sa_handler = OnFileSizeLimit;
  sigemptyset(&noted.sa_mask);
  noted.sa_flags = SA_RESTART;
  ::sigaction(SIGXFSZ, &noted, nullptr);
}

// The develop's progress: cancelled once a stop signal came.
class StopOnSignal : public QonZProgress {
public:
  bool IsCancelled() override { return g_stopSignal != 0 || QonZProgress::IsCancelled(); }
};

// ---- causes of a refusal ---------------------------------------------------

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string SizeText(uint64_t bytes) {
  if (bytes >= (uint64_t{10} << 20)) return std::to_string(bytes >> 20) + " MiB";
  return std::to_string(bytes >> 10) + " KiB";
}

// Free space below this in a folder the develop writes counts as full.
constexpr uint64_t kNearlyFull = uint64_t{8} << 20;

// Why no file can be made and written in the folder of path: "" when one
// can. The probe file is removed again.
std::string WhyNotWritable(const std::string& pathInFolder) {
  const int error = plat::SaveTargetError(pathInFolder.c_str());
  return error != 0 ? ErrorText(error) : "";
}

// A refusal about the work folder when it is what fails: unusable or
// nearly full. "" when it looks sound.
std::string WorkFolderTrouble(const std::string& workFolder) {
  const std::string why = WhyNotWritable(workFolder + "/probe");
  uint64_t free = 0;
  const bool known = plat::FreeDiskSpace(workFolder.c_str(), &free);
  if (why.empty() && (!known || free >= kNearlyFull)) return "";
  std::string text = "the work folder " + workFolder + " is unusable";
  if (!why.empty()) text += ": " + why;
  if (known) text += " (" + SizeText(free) + " free)";
  return text;
}

// The input as it was when the develop began, to see whether it changed.
struct FileIdentity {
  bool Take(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return false;
    size = st.st_size;
    mtime = st.st_mtim;
    inode = st.st_ino;
    return true;
  }
  bool Same(const FileIdentity& other) const {
    return size == other.size && inode == other.inode && mtime.tv_sec == other.mtime.tv_sec &&
           mtime.tv_nsec == other.mtime.tv_nsec;
  }
  off_t size = 0;
  timespec mtime{};
  ino_t inode = 0;
};

// A folder made for this run and removed with everything in it at exit.
// Its name carries the process number, so that a later run can remove the
// folders of runs that were killed.
class ScratchFolder {
public:
  ~ScratchFolder() {
    if (path_.empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  // Removes the folders of ended runs from parent (only real folders of
  // ours named "develop-settings-<pid>-XXXXXX" whose process is gone).
  static void RemoveStale(const std::string& parent) {
    const std::string prefix = kPrefix;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(parent, ec)) {
      const std::string name = entry.path().filename().string();
      if (name.compare(0, prefix.size(), prefix) != 0) continue;
      char* end = nullptr;
      const long pid = std::strtol(name.c_str() + prefix.size(), &end, 10);
      if (end == name.c_str() + prefix.size() || *end != '-' || std::strlen(end + 1) != 6) continue;
      if (pid == long(::getpid()) || !plat::ProcessHasEnded(pid)) continue;
      struct stat st;
      if (::lstat(entry.path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) continue;
      std::error_code removeError;
      std::filesystem::remove_all(entry.path(), removeError);
    }
  }
  bool Make(const std::string& parent) {
    RemoveStale(parent);
    std::string templ = parent + "/" + kPrefix + std::to_string(long(::getpid())) + "-XXXXXX";
    if (::mkdtemp(templ.data()) == nullptr) return false;
    path_ = templ + "/";
    return true;
  }
  const std::string& Path() const { return path_; }

private:
  static constexpr char kPrefix[] = "develop-settings-";
  std::string path_;
};

// The tile swap file's first size in the work folder.
constexpr int64_t kFirstSwapBytes = 10 * QonXTccbHost::kMB;

// The starts of the application, each once, in its order: tile store,
// image readers and writers, the parameter library (which sets the raw-kind
// switches and starts the develop engine). Ends them in reverse.
class Library {
public:
  ~Library() {
    if (params_) ExitQonGLibrary();
    if (store_) QonXTccbHost::Term();
  }

  int16_t Start(const std::string& installFolder, const std::string& userFolder) {
    int16_t st = QonZInitLibrary();
    if (st != 0) return st;
    // The store start: a fixed budget of real memory for tiles that does
    // not grow with use (tiles beyond it are paged to the swap file, which
    // grows as needed), 10 MB of swap to begin with, the reservation halved
    // from 512 MB down to 32 MB until the store starts. See README.md.
    constexpr int64_t kMB = QonXTccbHost::kMB;
    constexpr int64_t kTileBudget = 40 * kMB;
    for (int64_t reservation = 512 * kMB;; reservation /= 2) {
      st = QonXTccbHost::Init(kTileBudget, kFirstSwapBytes, nullptr, false, false, reservation, 0x10000);
      // A smaller reservation does not help a swap file past the file-size limit.
      if (st == 0 || reservation <= 32 * kMB || g_fileSizeLimitMet) break;
    }
    if (st != 0) return st;
    store_ = true;
    QonXTccbHost::SetRealMemPolicy(0, 0, kTileBudget);
    InitGlobalAccess(nullptr, nullptr, nullptr);

    QonYPathSpecDirA install, user;
    if (install.SetFolderText(installFolder.c_str()) != 0 || user.SetFolderText(userFolder.c_str()) != 0) return -1;
    st = InitQonGLibrary(install, user, kVersionText, 10, nullptr);
    // A failed start sets the user's files aside; the retry starts from the
    // installation's settings, as the application's does.
    if (st != 0) st = InitQonGLibrary(install, user, kVersionText, 10, nullptr);
    params_ = true;
    return st;
  }

private:
  bool store_ = false;
  bool params_ = false;
};

// The absolute form of a path whose folder exists, its last name kept
// byte for byte.
bool Absolute(const std::string& path, std::string* out) {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::absolute(path, ec);
  if (ec) return false;
  std::filesystem::path folder = std::filesystem::canonical(p.parent_path(), ec);
  if (ec || p.filename().empty()) return false;
  *out = (folder / p.filename()).string();
  return true;
}

// What the output path names, as a refusal; "" when a develop may write it.
std::string OutputRefusal(const std::string& out) {
  int error = 0;
  switch (plat::InspectSaveTarget(out.c_str(), &error)) {
    case plat::SaveTargetKind::Absent:
    case plat::SaveTargetKind::RegularFile:
    case plat::SaveTargetKind::SymbolicLink: break;
    case plat::SaveTargetKind::Folder: return "the output is a folder, not a file";
    case plat::SaveTargetKind::Special: return "the output is a device, FIFO or socket; it is left as it is";
    case plat::SaveTargetKind::Unknown: return "cannot look at the output: " + ErrorText(error);
  }
  const std::string why = WhyNotWritable(out);
  if (!why.empty()) return "the output folder " + FolderOf(out) + " is not writable: " + why;
  return "";
}

// The writer an output's extension chooses (letter case aside).
enum class Writer { None, Jpeg, Tiff };

std::string LowerExtension(const std::string& path) {
  const size_t slash = path.rfind('/'), dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  std::string ext = path.substr(dot + 1);
  for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

Writer WriterFor(const std::string& out) {
  const std::string ext = LowerExtension(out);
  if (ext == "jpg" || ext == "jpeg") return Writer::Jpeg;
  if (ext == "tif" || ext == "tiff") return Writer::Tiff;
  return Writer::None;
}

// Whether the file's extension is that of a raw kind the program develops.
bool NamedAsDevelopedKind(const std::string& raw) {
  static const char* const kKinds[] = {"crw", "cr2", "nef", "dng", "orf", "pef", "mrw", "dcr", "erf", "mef"};
  const std::string ext = LowerExtension(raw);
  for (const char* kind : kKinds)
    if (ext == kind) return true;
  return false;
}

// True when the file begins with the signature of an image format that is
// not raw (PNG, JPEG, GIF, BMP): such a file under a raw kind's name is
// another kind of file, not a damaged raw.
bool StartsAsAnotherImageFormat(const std::string& path) {
  unsigned char head[8] = {};
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  const ssize_t n = ::read(fd, head, sizeof head);
  ::close(fd);
  if (n < 2) return false;
  static const unsigned char kPng[] = {0x89, 'P', 'N', 'G'};
  if (n >= 4 && std::memcmp(head, kPng, 4) == 0) return true;
  if (n >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF) return true;
  if (n >= 4 && std::memcmp(head, "GIF8", 4) == 0) return true;
  return head[0] == 'B' && head[1] == 'M';
}

// The frame's camera as its Exif model names it, for messages.
std::string CameraOf(QonGFileData& record) {
  const QonGDevelopParamAppendix* appendix = record.GetRawAppendix(false);
  if (!appendix || appendix->cameraName.GetLength() < 1) return "a camera without a name";
  return std::string("the camera \"") + appendix->cameraName.GetString() + "\"";
}

// "; memory is limited to N MiB" when the address space has a limit (a
// failure may then be the limit's), else "".
std::string MemoryLimitText() {
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return "";
  return "; memory is limited to " + std::to_string(limit.rlim_cur >> 20) + " MiB";
}

// The file-size limit of the process in bytes (ulimit -f), 0 for none.
uint64_t FileSizeLimit() {
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 0;
  return limit.rlim_cur;
}

// Why a develop that began failed, with the engine's status.
std::string DevelopFailure(const std::string& raw, const FileIdentity& before, const std::string& out,
                           const std::string& workFolder, int16_t status) {
  FileIdentity now;
  if (!now.Take(raw)) return "the raw file went away while it was read: " + ErrorText(errno);
  if (!now.Same(before)) return "the raw file changed while it was read";
  const int fd = ::open(raw.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return "cannot read the raw file: " + ErrorText(errno);
  ::close(fd);
  const std::string work = WorkFolderTrouble(workFolder);
  if (!work.empty()) return work;
  uint64_t free = 0;
  const std::string folder = FolderOf(out);
  // The writer met a full disk or quota (ENOSPC, EDQUOT) and said so; the
  // partial output is gone by now, so the free space no longer shows it.
  if (status == QON_STORAGE_ERR_DISK_FULL && !g_fileSizeLimitMet)
    return "the output " + out + " could not be written: the disk of the output folder " + folder +
           " is full, or its quota is used up (status " + std::to_string(status) + ")";
  if (plat::FreeDiskSpace(folder.c_str(), &free) && free < kNearlyFull)
    return "the disk of the output folder " + folder + " is full (" + SizeText(free) + " free)";
  const std::string why = WhyNotWritable(out);
  if (!why.empty()) return "the output folder " + folder + " is not writable: " + why;
  // A write met the file-size limit: the output's, or the tile swap file's
  // as the develop grew it; either way the output could not be had.
  if (g_fileSizeLimitMet)
    return "the output " + out + " could not be written: a write reached the file-size limit of " +
           SizeText(FileSizeLimit()) + " (ulimit -f), as on a full disk (status " + std::to_string(status) + ")";
  // A thread that cannot start found no memory for its stack.
  if (status == QONY_ERR_THREAD_CREATE || status == QON_STORAGE_ERR_MEMORY)
    return "not enough memory for the develop" + MemoryLimitText() + " (status " + std::to_string(status) + ")";
  if (status >= QON_STORAGE_ERR_END && status <= QON_STORAGE_ERR_READ)
    return "the raw data is damaged or cut short (status " + std::to_string(status) + ")";
  return "the raw data could not be developed: damaged, or a form this program does not read" + MemoryLimitText() +
         " (status " + std::to_string(status) + ")";
}

// Ends the program the way the stop signal would have, once everything the
// run made is gone.
[[noreturn]] void EndByStopSignal() {
  const int signal = g_stopSignal;
  std::fprintf(stderr, "develop: stopped by signal %d\n", signal);
  std::fflush(stderr);
  struct sigaction sa {};
  sa.sa_handler = SIG_DFL;
  sigemptyset(&sa.sa_mask);
  ::sigaction(signal, &sa, nullptr);
  ::raise(signal);
  std::_Exit(128 + signal);
}

int Develop(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: develop RAWFILE OUTPUT.jpg|OUTPUT.tif\n");
    return 2;
  }
  std::string raw, out;
  if (!Absolute(argv[1], &raw)) return Fail(argv[1], "cannot read the raw file: " + ErrorText(ENOENT));
  {
    // Without blocking: a FIFO or device is refused before anything waits
    // on it.
    const int fd = ::open(raw.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return Fail(argv[1], "cannot read the raw file: " + ErrorText(errno));
    struct stat st;
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    ::close(fd);
    if (!regular) return Fail(argv[1], "the raw file is not a regular file");
  }
  FileIdentity input;
  if (!input.Take(raw)) return Fail(argv[1], "cannot read the raw file: " + ErrorText(errno));
  if (!Absolute(argv[2], &out)) return Fail(argv[2], "the output names no file in an existing folder");
  // An output that is the input would destroy it; one that leads to it
  // through a link is refused as well.
  struct stat outStat {}, rawStat {};
  if (::stat(out.c_str(), &outStat) == 0 && ::stat(raw.c_str(), &rawStat) == 0 &&
      outStat.st_dev == rawStat.st_dev && outStat.st_ino == rawStat.st_ino)
    return Fail(argv[2], "the output names the input file");
  const std::string refusal = OutputRefusal(out);
  if (!refusal.empty()) return Fail(argv[2], refusal);
  const Writer writer = WriterFor(out);
  if (writer == Writer::None)
    return Fail(argv[2], "the output's extension names no format this program writes (.jpg or .jpeg for JPEG, "
                         ".tif or .tiff for TIFF)");
  // What killed runs left in the output folder goes first.
  plat::RemoveStaleTempFiles(FolderOf(out).c_str());
  // The raw kind comes from the name and the file's own header, which need
  // no library: a file of no raw kind is refused before the start.
  QonYPathSpecA rawPath;
  if (rawPath.SetText(raw.c_str()) != 0) return Fail(raw, "not a usable path");
  if (!IsRawKindCode(DetectAndSetRawKind(rawPath, false))) {
    // A file named as a kind the program develops whose header is cut or
    // spoilt is damaged; one that is plainly another image format is not raw.
    if (NamedAsDevelopedKind(raw) && !StartsAsAnotherImageFormat(raw))
      return Fail(raw, "the raw file is damaged or cut short: its kind cannot be read");
    return Fail(raw, kNotRawText);
  }

  const std::string programFolder = plat::ProgramFolder();
  if (programFolder.empty()) return Fail(argv[0], "cannot find the program's folder");
  const std::string installFolder = programFolder + "resources/";
  const std::string workFolder = plat::PrivateWorkFolder();
  if (workFolder.empty())
    return Fail(plat::TemporaryFolder(), "cannot make a work folder in the temporary folder: " + ErrorText(errno));
  ScratchFolder settings;
  if (!settings.Make(workFolder)) {
    const int error = errno;
    const std::string work = WorkFolderTrouble(workFolder);
    return Fail(workFolder, work.empty() ? "cannot make a settings folder: " + ErrorText(error) : work);
  }
  if (g_stopSignal) return -1;

  int16_t st = 0;
  {
    Library library;
    st = library.Start(installFolder, settings.Path());
    if (g_stopSignal) return -1;
    if (st != 0) {
      const std::string work = WorkFolderTrouble(workFolder);
      if (!work.empty()) return Fail(workFolder, work, st);
      if (g_fileSizeLimitMet)
        return Fail(workFolder, "the tile swap file cannot take its first " + SizeText(kFirstSwapBytes) +
                                    ": the file-size limit is " + SizeText(FileSizeLimit()) +
                                    " (ulimit -f), as on a full disk", st);
      return Fail(installFolder, "the develop library did not start" + MemoryLimitText(), st);
    }

    // The run writes no settings: its settings folder is thrown away.
    if (QonGGlobal* global = GetQonGGlobal()) global->writeSettingsAtExit = 0;

    QonGFileData record;
    st = record.SelectFile(rawPath);
    if (g_stopSignal) return -1;
    if (st != 0) {
      if (const char* why = QonEBayerRefusalText(st)) return Fail(raw, why, st);
      return Fail(raw, DevelopFailure(raw, input, out, workFolder, st));
    }
    record.NoWrite = 1;
    if (record.GetKindFlag() == 0) {
      // A file named as a kind the program develops whose kind cannot be
      // read from it is damaged or cut short.
      if (NamedAsDevelopedKind(raw))
        return Fail(raw, "the raw file is damaged or cut short: its kind cannot be read" + MemoryLimitText());
      return Fail(raw, kNotRawText);
    }

    QonGEnvironment environment;
    environment.FileType = writer == Writer::Tiff ? QonGEnvironment::EXIF_TIFFRGB : QonGEnvironment::EXIF_JPEG422;
    environment.JpegQuality = 90;
    environment.ExifDpi = 300;
    QonYPathSpecA outPath;
    if (outPath.SetText(out.c_str()) != 0) return Fail(out, "not a usable path");
    if (std::strcmp(outPath.GetFullPathText(), out.c_str()) != 0) return Fail(out, "not a usable path");
    // The output profile of the colour space goes into the file, so that
    // readers decode the tone curve that was used.
    environment.EnbeddingICC = true;
    StopOnSignal progress;
    st = record.WriteDevelopedImage(outPath, environment, nullptr, &progress, nullptr);
    // The writers look at the stop between their rows and before the
    // rename: a stopped write answers a failure and leaves no file, and a
    // success means the output is in place, whenever the signal came.
    g_outputComplete = st == 0;
    if (g_stopSignal && !g_outputComplete) return -1;
    if (st != 0) {
      // A refusal of the raw input (damage met in the coded data too) comes
      // up the chain as the develop's status and names what the file lacks.
      const char* why = QonEBayerRefusalText(st);
      if (why) return Fail(raw, why, st);
      if (st == QON_G_ERR_NO_CAMERA_DEFAULTS || st == QON_G_ERR_NO_DEFAULTS)
        return Fail(raw, "no develop parameters for " + CameraOf(record), st);
      return Fail(raw, DevelopFailure(raw, input, out, workFolder, st));
    }
  }

  if (writer == Writer::Tiff) {
    std::printf("wrote %s\n", out.c_str());
    return 0;
  }
  QonZStorageFile written(out.c_str());
  QonZPoint size(-1, -1);
  if (written.Open(QON_FILE_READ) == 0) size = GetJpegImageSize(&written);
  std::printf("wrote %s (%d x %d)\n", out.c_str(), int(size.x), int(size.y));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  CatchStopSignals();
  // Resizing (scaled develops, thumbnails) through the zoom filter.
  RegisterZoomFilterPorts();
  // Whole-file raw reads develop through the classic pipeline.
  QonFDevelopInstallPipelineFactory();
  int code = 1;
  try {
    code = Develop(argc, argv);
  } catch (const std::bad_alloc&) {
    // Everything the run made is gone by now: the unwinding ended it.
    std::fprintf(stderr, "develop: %s: out of memory\n", argc > 1 ? argv[1] : "develop");
    code = 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "develop: %s: %s\n", argc > 1 ? argv[1] : "develop", e.what());
    code = 1;
  }
  if (g_stopSignal && !g_outputComplete) EndByStopSignal();
  return code;
}
