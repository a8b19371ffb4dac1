// The panels' resource images.
#include "Brelmonte/CBrelResMgr.h"

#include <cstring>
#include <initializer_list>
#include <memory>

#include "QonBasicLibs/QonY/QonYAbsolutePath.h"
#include "QonBasicLibs/drawing/LayerImageFile.h"
#include "QonBasicLibs/drawing/QonZLayer.h"

namespace {
QonZLayer* Load(const std::string& folder, const char* relative) {
  std::string path = folder;
  // Adds a slash only where one is missing: "a" and "a/" both give "a/res/mark.qlf". An empty
  // folder leaves the path relative.
  if (!path.empty() && path.back() != '/') path += '/';
  path += relative;
  return LoadLayerImageFile(path.c_str(), 1, 0xFF, 4, nullptr, 0, 0, nullptr, 0, 0, nullptr, false, false, false,
                            true, false, nullptr);
}
}  // namespace

CBrelResMgr::~CBrelResMgr() { CBrelResMgr::ReleaseResourceLayer(); }

int16_t CBrelResMgr::LoadResources(const std::string& installFolder) {
  int16_t st = kNotInstalled;
  // Loaded before the old layer is released, so a missing file leaves the resources in use
  // untouched. The unique_ptr deletes this loaded layer on every return.
  std::unique_ptr<QonZLayer> common(Load(installFolder, "res/cmnres.qlf"));
  if (!common) return st;
  // The qualified call drops the common layer only. The override would run FreeImages too, and the
  // old button images would be gone if a later file failed.
  TccbResMgr::ReleaseResourceLayer();
  st = SetResourceLayer(common.get());
  if (st != 0) return st;
  QonZLayer** slots[] = {&m_incImage, &m_decImage, &m_menuImage, &m_markImage};
  const char* files[] = {"res/btninc.qlf", "res/btndec.qlf", "res/btnmenu.qlf", "res/mark.qlf"};
  for (size_t i = 0; i < 4; ++i) {
    QonZLayer* l = Load(installFolder, files[i]);
    if (!l) return kNotInstalled;
    // The old image goes only after its replacement has loaded. Pointers that GetResourceLayer
    // gave out for this slot end here.
    delete *slots[i];
    *slots[i] = l;
  }
  return 0;
}

int16_t CBrelResMgr::LoadResources(const QonYPathSpecA& installFolder) {
  QonZStringEx2 text;
  installFolder.GetPathText(text);
  const char* folder = text.GetString();
  // An empty path text is refused here, because the string overload would otherwise look for "res"
  // relative to the current directory.
  if (!folder || !*folder) return kNotInstalled;
  return LoadResources(std::string(folder));
}

QonZLayer* CBrelResMgr::GetResourceLayer(const QonZStringEx2& name) {
  const char* n = name.GetString();
  if (!n) return nullptr;
  if (std::strcmp(n, "INCBUTTON") == 0) return m_incImage;
  if (std::strcmp(n, "DECBUTTON") == 0) return m_decImage;
  if (std::strcmp(n, "MENUBUTTON") == 0) return m_menuImage;
  if (std::strcmp(n, "MARKIMAGE") == 0) return m_markImage;
  return nullptr;
}

void CBrelResMgr::ReleaseResourceLayer() {
  TccbResMgr::ReleaseResourceLayer();
  FreeImages();
}

// Each slot is set to null after the delete, so a release followed by the destructor's release
// frees nothing twice.
void CBrelResMgr::FreeImages() {
  for (QonZLayer** slot : {&m_incImage, &m_decImage, &m_menuImage, &m_markImage}) {
    delete *slot;
    *slot = nullptr;
  }
}
