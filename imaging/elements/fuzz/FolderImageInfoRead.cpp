// Fuzz target: whole folder image-information files. The input becomes a
// folder's "$ImgInfo.qaf"; it is opened for reading (its elements counted,
// the first linked one cloned), then for writing and saved again, and the
// saved file is read once more.
// fuzz-max-len: 65536
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "imaging/elements/FolderImageInfo.h"

namespace {

const std::string& Folder() {
  static const std::string folder = [] {
    std::error_code ec;
    const std::filesystem::path base =
        std::filesystem::is_directory("/dev/shm", ec) ? std::filesystem::path("/dev/shm")
                                                       : std::filesystem::temp_directory_path();
    const std::string f = (base / ("qon-fuzz-imginfo-" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(f, ec);
    return f;
  }();
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;
  const std::string info = Folder() + "/$ImgInfo.qaf";
  std::FILE* f = std::fopen(info.c_str(), "wb");
  if (!f) return 0;
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
  const std::string inside = Folder() + "/x.jpg";
  if (QonXImageManagerIO* h = OpenFolderImageInfoForRead(Folder().c_str())) {
    CountLinkedFilesInFolderImageInfo(inside.c_str(), h);
    std::unique_ptr<QonXImageElement> e(GetLinkedFileFromFolderImageInfo(0, inside.c_str(), h));
    CloseFolderImageInfo(h, false, false);
  }
  if (QonXImageManagerIO* h = OpenFolderImageInfoForWrite(Folder().c_str())) {
    CloseFolderImageInfo(h, true, true);
    CountLinkedFilesInFolderImageInfo(inside.c_str(), nullptr);
  }
  std::remove(info.c_str());
  std::remove((info + ".tmp").c_str());
  return 0;
}
