// develop RAWFILE OUTPUT.jpg
//
// Develops one camera raw file with its default parameters (the camera's
// definition overlaid by the user default) into an Exif JPEG, by the road a
// batch develop takes: a file record's WriteDevelopedImage. The installation
// folder is the shipped resources folder beside the program; the settings
// folder is a private, throwaway one, so the desktop program's settings are
// never read, written or removed. Nothing is written beside the raw file.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "QonBasicLibs/QonY/QonYAbsoluteFolder.h"
#include "QonBasicLibs/QonY/QonYAbsolutePath.h"
#include "QonBasicLibs/colour/QonZInitLibrary.h"
#include "QonBasicLibs/core/QonZStorageFile.h"
#include "QonBasicLibs/tiles/QonXTccbHost.h"
#include "QonG/QonGEnvironment.h"
#include "QonG/QonGFileData/QonGFileData.h"
#include "QonG/QonGLibraryStart.h"
#include "codecs/formats/access/QonBGlobalAccess.h"
#include "codecs/jpeg/JpegReadFacade.h"
#include "platform/DynamicLibrary.h"
#include "platform/PrivateWorkFolder.h"

namespace {

constexpr char kVersionText[] = "1.0";

int Fail(const std::string& file, const char* what, int status) {
  std::fprintf(stderr, "develop: %s: %s (status %d)\n", file.c_str(), what, status);
  return 1;
}

// A folder made for this run and removed with everything in it at exit.
class ScratchFolder {
public:
  ~ScratchFolder() {
    if (path_.empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  bool Make(const std::string& parent) {
    std::string templ = parent + "/develop-settings-XXXXXX";
    if (::mkdtemp(templ.data()) == nullptr) return false;
    path_ = templ + "/";
    return true;
  }
  const std::string& Path() const { return path_; }

private:
  std::string path_;
};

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
    // The application's store start: 10 MB of real memory and of swap to
    // begin with, the reservation halved from 512 MB down to 32 MB until
    // the store starts.
    constexpr int64_t kMB = QonXTccbHost::kMB;
    for (int64_t reservation = 512 * kMB;; reservation /= 2) {
      st = QonXTccbHost::Init(10 * kMB, 10 * kMB, nullptr, false, true, reservation, 0x10000);
      if (st == 0 || reservation <= 32 * kMB) break;
    }
    if (st != 0) return st;
    store_ = true;
    QonXTccbHost::SetRealMemPolicy(0, 1, -1);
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

// The absolute form of a path whose folder exists.
bool Absolute(const std::string& path, std::string* out) {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::absolute(path, ec);
  if (ec) return false;
  std::filesystem::path folder = std::filesystem::canonical(p.parent_path(), ec);
  if (ec || p.filename().empty()) return false;
  *out = (folder / p.filename()).string();
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: develop RAWFILE OUTPUT.jpg\n");
    return 2;
  }
  std::string raw, out;
  struct stat rawStat {};
  if (!Absolute(argv[1], &raw) || ::stat(raw.c_str(), &rawStat) != 0 || !S_ISREG(rawStat.st_mode))
    return Fail(argv[1], "cannot read the raw file", errno ? -errno : -1);
  if (!Absolute(argv[2], &out)) return Fail(argv[2], "the output folder does not exist", -1);
  // An output that is the input (also through a link) would destroy it.
  struct stat outStat {};
  if (::stat(out.c_str(), &outStat) == 0 && outStat.st_dev == rawStat.st_dev && outStat.st_ino == rawStat.st_ino)
    return Fail(argv[2], "the output names the input file", -1);

  const std::string programFolder = plat::ProgramFolder();
  if (programFolder.empty()) return Fail(argv[0], "cannot find the program's folder", -1);
  const std::string installFolder = programFolder + "resources/";
  ScratchFolder settings;
  if (!settings.Make(plat::PrivateWorkFolder())) return Fail(plat::PrivateWorkFolder(), "cannot make a settings folder", -1);

  Library library;
  int16_t st = library.Start(installFolder, settings.Path());
  if (st != 0) return Fail(installFolder, "the develop library did not start", st);

  QonGFileData record;
  QonYPathSpecA rawPath;
  if (rawPath.SetText(raw.c_str()) != 0) return Fail(raw, "not a usable path", -1);
  st = record.ClearCaches(&rawPath, 1, 0);
  if (st != 0) return Fail(raw, "cannot take the file", st);
  record.NoWrite = 1;
  if (record.GetKindFlag() == 0) return Fail(raw, "not a raw file of a kind this program develops", -1);

  QonGEnvironment environment;
  environment.FileType = QonGEnvironment::EXIF_JPEG422;
  environment.JpegQuality = 90;
  environment.ExifDpi = 300;
  // The output profile of the colour space goes into the file, so that
  // readers decode the tone curve that was used.
  environment.EnbeddingICC = true;
  QonYPathSpecA outPath;
  if (outPath.SetText(out.c_str()) != 0) return Fail(out, "not a usable path", -1);
  st = record.WriteDevelopedImage(outPath, environment, nullptr, nullptr, nullptr);
  if (st != 0) return Fail(raw, "develop and write failed", st);

  QonZStorageFile written(out.c_str());
  QonZPoint size(-1, -1);
  if (written.Open(QON_FILE_READ) == 0) size = GetJpegImageSize(&written);
  std::printf("wrote %s (%d x %d)\n", out.c_str(), int(size.x), int(size.y));
  return 0;
}
