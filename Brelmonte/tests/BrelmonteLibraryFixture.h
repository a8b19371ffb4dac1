// The program's starts that the controller tests need, in its order: the
// tile store, the image readers and writers (and, when asked, the zoom
// filter ports), the parameter library over the shipped resources with a
// user folder under the test's folder; ended in reverse.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "QonBasicLibs/colour/QonZInitLibrary.h"
#include "QonBasicLibs/tiles/QonXTccbHost.h"
#include "QonE/bayer/tests/BayerTestSupport.h"
#include "QonG/QonGLibraryStart.h"
#include "display/QonGLayer.h"
#include "codecs/formats/access/QonBGlobalAccess.h"
#include "imaging/filters/QonFZoomPorts.h"

namespace breltest {

class LibraryStart {
public:
  // storeMB: the tile store's memory and its file limit in megabytes.
  LibraryStart(const std::string& folder, int32_t storeMB, bool zoomPorts) {
    if (QonZInitLibrary() != 0) return;
    if (QonXTccbHost::Init(storeMB * QonXTccbHost::kMB, 10 * QonXTccbHost::kMB, nullptr, false, false,
                           storeMB * QonXTccbHost::kMB, 0x10000) != 0)
      return;
    store_ = true;
    InitGlobalAccess(nullptr, nullptr, nullptr);
    if (zoomPorts) RegisterZoomFilterPorts();
    QonYPathSpecDirA install, user;
    std::filesystem::create_directories(folder + "/user");
    if (install.SetFolderText((qontest::SourceRoot() + "/resources").c_str()) != 0 ||
        user.SetFolderText((folder + "/user").c_str()) != 0)
      return;
    params_ = true;
    // A failed start sets the user's files aside; the retry starts from the
    // installation's settings, as the program's does.
    int16_t st = InitQonGLibrary(install, user, "test", 10, nullptr);
    if (st != 0) st = InitQonGLibrary(install, user, "test", 10, nullptr);
    ok_ = st == 0;
  }
  ~LibraryStart() {
    // The layers' shared mask and text objects hold tiles of the store,
    // which the library's end may already close.
    QonGLayer::ReleasePrototypes();
    if (params_) ExitQonGLibrary();
    if (store_) QonXTccbHost::Term();
  }
  LibraryStart(const LibraryStart&) = delete;
  LibraryStart& operator=(const LibraryStart&) = delete;
  bool Ok() const { return ok_; }

private:
  bool store_ = false;
  bool params_ = false;
  bool ok_ = false;
};

}  // namespace breltest
