// Fuzz target: the reading facade over arbitrary bytes into tiled images,
// full size and at one eighth through the tiled-image sink, with the size
// query and the embedded-thumbnail search. Work and memory follow the data
// present, so no bound on the claimed image size is needed.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "QonBasicLibs/core/QonZStorageMemBrowse.h"
#include "QonBasicLibs/tiles/QonZTccb.h"
#include "QonBasicLibs/tiles/QonZTccbManager.h"
#include "QonBasicLibs/tiles/QonZTccbSection.h"
#include "codecs/jpeg/JpegReadFacade.h"

namespace {

// One tile store for the whole run, over a private temporary folder.
struct Store {
  Store() {
    dir = (std::filesystem::temp_directory_path() / "qonjpegfuzzXXXXXX").string();
    if (!mkdtemp(dir.data())) abort();
    constexpr int32_t kBlock = 65536;
    mgr.InitRealMemory(int64_t{kBlock} * 256, nullptr, 0, kBlock);
    sec = mgr.CreateSection(int64_t{kBlock} * 64, "fuzz", dir.c_str(), nullptr, int64_t{kBlock} * 65536);
    if (!sec) abort();
  }
  ~Store() {
    mgr.Term();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  std::string dir;
  QonZTccbManager mgr;
  QonZTccbSection* sec = nullptr;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Store store;
  if (size > (1u << 20)) return 0;
  QonZStorageMemBrowse storage(data, static_cast<int32_t>(size));
  GetJpegImageSize(&storage);
  for (bool dcOnly : {false, true}) {
    storage.Seek(0, QON_SEEK_BEGIN);
    QonZTccb* t = store.sec->CreateTccb(4, nullptr, 0, -1, 0, nullptr);
    if (!t) return 0;
    ReadJpegToTccb(&storage, t, dcOnly);
    store.sec->DeleteTccb(t);
  }
  storage.Seek(0, QON_SEEK_BEGIN);
  QonZTccb* thumb = store.sec->CreateTccb(4, nullptr, 0, -1, 0, nullptr);
  if (!thumb) return 0;
  QonZPoint thumbSize;
  ReadEmbeddedThumbnail(&storage, thumb, &thumbSize);
  store.sec->DeleteTccb(thumb);
  return 0;
}
