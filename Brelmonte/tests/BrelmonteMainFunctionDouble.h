// The dispatcher's test double: a headless controller whose display images
// are stand-ins (no develop), whose window side records what it was asked
// and answers every dialog with Cancel, whose develops write nothing, and
// whose frames are small synthetic DNGs made by the test, over the tile
// store, the format layer and the parameter library.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "Brelmonte/tests/BrelmonteLibraryFixture.h"
#include "Brelmonte/tests/BrelmonteMainPreview.h"
#include "QonBasicLibs/colour/QonZInitLibrary.h"
#include "QonBasicLibs/tiles/QonXTccbHost.h"
#include "QonE/bayer/tests/BayerTestSupport.h"
#include "QonG/QonGLibraryStart.h"
#include "codecs/formats/access/QonBGlobalAccess.h"

namespace brelfunction {

// The tile store, the format layer and the parameter library, started for
// one test and ended after it.
class Engine : public breltest::LibraryStart {
public:
  explicit Engine(const std::string& folder) : LibraryStart(folder, 64, false) {}
};

class Controller : public brelpreview::PreviewController {
public:
  // Window side: recorded.
  void ToggleToneCurveWindow() override {
    ++toneCurve;
    if (onToneCurve) onToneCurve();
  }
  void ToggleHistogramWindow() override { ++histogram; }
  int16_t CopyMoveMarkedFiles(bool copy, int32_t mask) override {
    copyMoves.push_back({copy ? 1 : 0, mask});
    return 0;
  }
  int16_t RenameSelectedItems() override {
    ++renames;
    return 0;
  }
  int16_t SaveDevelopParamFile(QonGDevelopParam*) override {
    ++paramSaves;
    return 0;
  }
  int16_t ShowOpenFileDialog(std::vector<QonYPathSpecA>* out, const BrelmonteFileKindList&) override {
    ++openDialogs;
    if (out) out->clear();
    return 1;
  }
  int16_t ShowOpenFolderDialog(QonYPathSpecDirA*, int32_t*) override {
    ++openDialogs;
    return 1;
  }
  bool ConfirmFileOperation(const char*, bool) override {
    ++confirmations;
    return false;
  }
  // Develops write nothing; the batch's target is a path in the folder.
  int16_t WriteDevelopedImage(int32_t index, const QonYPathSpecA&, const QonGEnvironment*, QonZProgress*, int32_t,
                              int32_t, int32_t) override {
    developed.push_back(index);
    if (onDevelop) onDevelop();
    return 0;
  }
  QonYPathSpecA GetTargetPath2(BrelmonteFileData*, const QonGEnvironment*, uint8_t*) override {
    QonYPathSpecA p;
    p.SetPath((folder + "/out.jpg").c_str());
    return p;
  }
  void SetOpenMode(int32_t mode) { openMode_ = mode; }
  void SetLayerModeOnly(int32_t mode) { layerMode_ = mode; }
  uint8_t GetGuard() const { return functionGuard_; }
  void SetKey(int32_t key, int32_t id) { keyTable_[size_t(key)] = id; }

  int32_t toneCurve = 0, histogram = 0, renames = 0, paramSaves = 0, openDialogs = 0, confirmations = 0;
  std::vector<std::pair<int32_t, int32_t>> copyMoves;
  std::vector<int32_t> developed;
  std::function<void()> onToneCurve;
  std::function<void()> onDevelop;
};

}  // namespace brelfunction
