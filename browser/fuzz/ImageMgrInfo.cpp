// The image-information manager over outside "$ImgInfo.qaf" files: the
// input becomes a folder's file; every element (up to 16) is read back as
// correction settings, which are stored into a copy and read again twice
// (the second round must give what the first gave); the first element's
// file gets a stamped load that may reset it; its settings are stored
// through the manager, and the folder is purged, which rewrites the file.
// fuzz-max-len: 65536
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "browser/QonNImageMgr.h"
#include "imaging/elements/FolderImageInfo.h"
#include "imaging/elements/QonFImageLinkDescriptor.h"
#include "imaging/elements/QonXImageElement.h"

namespace {

const std::string& Folder() {
  static const std::string folder = [] {
    std::error_code ec;
    const std::filesystem::path base =
        std::filesystem::is_directory("/dev/shm", ec) ? std::filesystem::path("/dev/shm")
                                                       : std::filesystem::temp_directory_path();
    const std::string f = (base / ("qon-fuzz-imgmgr-" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(f, ec);
    return f;
  }();
  return folder;
}

bool Same(const QonNAlbumCorrection& a, const QonNAlbumCorrection& b) {
  const int32_t x[] = {a.cyan, a.magenta, a.yellow, a.bright, a.contrast, a.center, a.saturation, a.brightOffset,
                       a.autoCyan, a.autoMagenta, a.autoYellow, a.autoContrast, a.autoBright, a.correct,
                       a.autoValidParam, a.degree, a.filter, a.sharpness, a.size[0], a.size[1], a.skinWhite,
                       a.skinColor, a.skinNoise, a.skinEnable, a.pgeEnable, a.pgeValidParam};
  const int32_t y[] = {b.cyan, b.magenta, b.yellow, b.bright, b.contrast, b.center, b.saturation, b.brightOffset,
                       b.autoCyan, b.autoMagenta, b.autoYellow, b.autoContrast, b.autoBright, b.correct,
                       b.autoValidParam, b.degree, b.filter, b.sharpness, b.size[0], b.size[1], b.skinWhite,
                       b.skinColor, b.skinNoise, b.skinEnable, b.pgeEnable, b.pgeValidParam};
  for (size_t i = 0; i < sizeof x / sizeof x[0]; ++i)
    if (x[i] != y[i]) return false;
  for (int i = 0; i < 7; ++i)
    if (a.pge[i] != b.pge[i]) return false;
  return true;
}

// Read back, stored into a copy and read again twice: the second round is
// where the mapping settles.
void RoundTrip(QonFImageElement* e) {
  QonNAlbumCorrection first, second, third;
  QonNImageMgr::ElementToCorrection(e, &first);
  std::unique_ptr<QonXImageElement> copy(new QonXImageElement(*e));
  QonNImageMgr::CorrectionToElement(&first, copy.get());
  QonNImageMgr::ElementToCorrection(copy.get(), &second);
  QonNImageMgr::CorrectionToElement(&second, copy.get());
  QonNImageMgr::ElementToCorrection(copy.get(), &third);
  if (!Same(second, third)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;
  const std::string info = Folder() + "/$ImgInfo.qaf";
  std::FILE* f = std::fopen(info.c_str(), "wb");
  if (!f) return 0;
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
  std::string first;
  if (QonXImageManagerIO* h = OpenFolderImageInfoForRead(Folder().c_str())) {
    for (int32_t i = 0; i < h->GetCount() && i < 16; ++i) {
      QonFImageElement* e = h->GetElementAt(i);
      if (!e) continue;
      RoundTrip(e);
      QonFImageBody* body = e->GetMainBody();
      QonFImageLinkDescriptor d;
      if (first.empty() && body && body->GetSourceDescriptor(&d) == 0 && d.GetPath(1)) {
        // Only a name inside the folder: the probe never leaves it.
        std::string name = d.GetPath(1);
        name = name.substr(name.find_last_of('/') + 1);
        if (!name.empty() && name != "." && name != "..") first = Folder() + "/" + name;
      }
    }
    CloseFolderImageInfo(h, false, false);
  }
  if (!first.empty()) {
    QonNImageStampHolder holder;
    holder.stamp = int64_t(size);
    std::unique_ptr<QonXImageElement> e(QonNImageMgr::LoadValidatedElement(first.c_str(), &holder, nullptr));
    QonNAlbumCorrection s;
    if (e) {
      QonNImageMgr::ElementToCorrection(e.get(), &s);
      QonNImageMgr::StoreCorrection(first.c_str(), &s, nullptr, e.get());
    }
  }
  QonNImageMgr::ResetLastPurgedFolder();
  QonNImageMgr::PurgeImageInfo(Folder().c_str(), true);
  std::remove(info.c_str());
  std::remove((info + ".tmp").c_str());
  return 0;
}
