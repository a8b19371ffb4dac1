// Opening a raw file without header from the main dialog: the file from a
// file dialog, its pixel layout from the layout dialog, stored in the
// frame's parameters, which the raw reader then follows.
#include <sys/stat.h>

#include <algorithm>
#include <string>

#include "Brelmonte/CDlgMainDevelopSave.h"
#include "Brelmonte/CDlgPSRawSet.h"
#include "Brelmonte/QonFileDialog.h"
#include "QonBasicLibs/core/QonZObjRef.h"
#include "QonG/QonGDevelopParam.h"
#include "QonG/QonGGlobal.h"
#include "QonG/QonGHistoryList.h"
#include "QonG/QonGLibraryFront.h"
#include "ui/Cursor.h"

namespace {

// The kind of raw files whose layout the parameters describe.
constexpr int32_t kHeaderlessRawKind = 110;

bool IsRegularFile(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

int32_t CDlgMainDevelopSave::SampleKindOfDepthItem(int32_t item) {
  if (item < 0 || item >= CDlgPSRawSet::kDepthItems) return -1;
  if (CDlgPSRawSet::kDepthBits[item] == 8) return 0x800;
  // Even items are the big-endian ones.
  return item % 2 == 0 ? 0x1001 : 0x1000;
}

bool CDlgMainDevelopSave::AskGenericFile(const std::string& folder, const std::string& name, std::string* path) {
  QonFileDialog dialog(true, "*.*", name.c_str(), 0, "all Files (*.*)|*.*||",
                       IsAlive() ? Handle() : plat::WindowHandle{}, false, false);
  dialog.m_startFolder = folder;
  if (dialog.DoModal() != plat::kIdOk) return false;
  *path = dialog.GetPathName();
  return !path->empty();
}

bool CDlgMainDevelopSave::AskRawLayout(CDlgPSRawSet* dialog) { return dialog->DoModal() == plat::kIdOk; }

void CDlgMainDevelopSave::OpenGenericFormat() {
  // The newest file of the history proposes the folder and the name.
  std::string folder, name;
  if (QonGGlobal* g = GetQonGGlobal()) {
    const QonYPathSpecA newest = ReadFileHistoryEntry(&g->settings, 0);
    const std::string text = newest.IsValid() && newest.GetFullPathText() ? newest.GetFullPathText() : "";
    const size_t slash = text.rfind('/');
    if (slash != std::string::npos) {
      folder = text.substr(0, slash + 1);
      name = text.substr(slash + 1);
    }
  }
  std::string chosen;
  if (!AskGenericFile(folder, name, &chosen) || !IsRegularFile(chosen)) return;
  QonYPathSpecA path;
  if (path.SetPath(chosen.c_str()) != 0) return;
  // Read as a raw file whatever its extension.
  path.SetKindCode(kHeaderlessRawKind);
  auto* set = new QonGDevelopParam();
  QonZObjRef holder(set);
  const QonGDevelopParamAppendix appendix;
  if (::LoadDevelopParamFile(set, path, &appendix, nullptr, nullptr) != 0) return;

  CDlgPSRawSet layout(IsAlive() ? Handle() : plat::WindowHandle{});
  layout.m_white = 4095;
  layout.m_width = 4008;
  layout.m_height = 5344;
  layout.m_headerSize = 0;
  layout.m_lineSize = -1;
  layout.m_depthIndex = 5;
  if (!AskRawLayout(&layout)) return;
  const int32_t kind = SampleKindOfDepthItem(layout.m_depthIndex);
  if (kind < 0) return;
  // The black level is every channel's.
  const uint16_t black = uint16_t(std::clamp(layout.m_black, 0, 65535));
  const uint16_t levels[4] = {black, black, black, black};
  if (set->SetRawLayout(layout.m_headerSize, layout.m_width, layout.m_height, kind, 1, levels, layout.m_white,
                        nullptr, layout.m_lineSize, layout.m_sensorSize, layout.m_lensFocal, layout.m_focal35) != 0)
    return;
  plat::SetCursor(plat::CursorShape::Wait);
  SelectNewFile(path, set);
  plat::SetCursor(plat::CursorShape::Arrow);
}
