// The file list's window tests' scene: a details-view list of one folder
// in a parent window of a given size (the desktop folder elsewhere), the
// folder listed and the queue pumped; optionally with the headless layer's
// dialog scope made before the windows and ended after them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "browser/QonNFileList3.h"
#include "browser/tests/FileListTestScene.h"
#include "ui/tests/DialogTestUtil.h"

namespace qon_test {

struct FileListWindow {
  ListParent parent;
  QonNFileList3 list;
  FileListWindow(const std::string& folder, int32_t width, int32_t height) {
    list.desktopFolder = "/nonexistent-desktop";
    list.SetViewMode(5);
    EXPECT_TRUE(parent.Create(0, "files", plat::kWsPopup | plat::kWsVisible, plat::Rect{0, 0, width, height}, {}));
    EXPECT_TRUE(list.Create(plat::Rect{0, 0, width, height}, parent.Handle()));
    QonNMFolderUpdate d;
    EXPECT_TRUE(d.SetFromPath(folder));
    list.ChangeFolder(d);
    plat_test::Pump();
  }
  // The row of the item with the file name, or -1.
  int32_t Item(const std::string& name) {
    for (int32_t i = 0; i < list.List().GetItemCount(); ++i)
      if (QonNFileList3Item* r = list.RecordAt(i))
        if (std::filesystem::path(r->ownPath).filename() == name) return i;
    return -1;
  }
};

struct DialogScopeHolder {
  plat_test::DialogScope scope;
};

struct FileListScene : DialogScopeHolder, FileListWindow {
  FileListScene(const std::string& folder, int32_t width, int32_t height) : FileListWindow(folder, width, height) {}
};

}  // namespace qon_test
