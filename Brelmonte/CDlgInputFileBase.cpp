// The base-name dialog of the batch rename.
#include "Brelmonte/CDlgInputFileBase.h"

#include "QonBasicLibs/QonY/QonYFolderOperations.h"
#include "QonBasicLibs/core/QonZComparePath.h"
#include "ui/CommonControls.h"
#include "ui/ControlMessages.h"
#include "ui/ListView.h"
#include "ui/Window.h"

// Builds and runs a modal form that sets the files sharing a base name beside the names they would
// get, and takes a new base name from an edit. OnInitDialog fills the rows and keeps each file's
// extension text; UpdateNewNames, run once there and again on each edit change, copies the edit
// into newBase_, sets OK by Acceptable and rewrites the second column. OnOK reads the edit and
// tests it once more before closing, so after OK newBase_ holds an accepted name.
void CDlgInputFileBaseEdit::OnEnterKey() {
  if (!owner_) return;
  plat::Window* ok = owner_->Control(plat::kIdOk);
  if (ok && ok->IsWindowEnabled()) owner_->OnOK();
}

plat::DialogTemplate CDlgInputFileBase::Template442() {
  plat::DialogTemplateBuilder b("一括リネームのためのベース名の指定", 270, 138,
                                plat::kWsPopup | plat::kWsCaption | plat::kWsSysMenu | plat::kDsModalFrame |
                                    plat::kDsCenter);
  b.Font("ＭＳ Ｐゴシック", 9);
  b.Label(plat::kNoControlId,
          "以下の指定ファイル名のいずれかが実在するためにリネームできません。\n新しいベース名を指定してください。", 7, 7,
          256, 18);
  b.Label(plat::kNoControlId, "対象フォルダ", 7, 26, 44, 10);
  b.Label(kIdFolder, "c:\\", 54, 26, 209, 12, plat::kSsLeft | plat::kSsSunken);
  b.Control("ListView", kIdList, "", 7, 40, 157, 91,
            plat::kWsVisible | plat::kWsBorder | plat::kWsTabStop | plat::kLvsReport | plat::kLvsNoSortHeader);
  b.Label(plat::kNoControlId, "使用できないベース名", 170, 40, 66, 8);
  b.Label(kIdUnusable, "Base", 176, 51, 87, 12);
  b.Label(plat::kNoControlId, "新しいベース名", 170, 67, 66, 8);
  b.Edit(kIdNewBase, 176, 77, 87, 12, plat::kEsAutoHScroll);
  b.PushButton(plat::kIdCancel, "ｷｬﾝｾﾙ", 170, 116, 45, 15, plat::kWsTabStop);
  b.DefPushButton(plat::kIdOk, "OK", 218, 116, 45, 15, plat::kWsTabStop);
  return b.Build();
}

CDlgInputFileBase::CDlgInputFileBase(const QonYPathSpecA& pattern, const char* unusable, const char* initial,
                                     plat::WindowHandle parent)
    : pattern_(pattern), unusable_(unusable ? unusable : ""), newBase_(initial ? initial : ""), parent_(parent) {}

bool CDlgInputFileBase::Acceptable(const std::string& name, const std::string& unusable) {
  if (name.empty() || name == "." || name == "..") return false;
  // QonZComparePath decides what counts as the same name, 0 meaning equal, rather than std::string
  // equality.
  return QonZComparePath(name.c_str(), unusable.c_str()) != 0;
}

// List() and OnInitDialog find these two controls by dynamic_cast, so they must be made as exactly
// these classes. The edit also needs its owner here, or Enter would return without reaching OnOK.
std::unique_ptr<plat::Window> CDlgInputFileBase::CreateControl(const plat::DialogControlTemplate& c) {
  if (c.id == kIdList) return std::make_unique<plat::ListView>();
  if (c.id == kIdNewBase) {
    auto edit = std::make_unique<CDlgInputFileBaseEdit>();
    edit->SetOwner(this);
    return edit;
  }
  return plat::Dialog::CreateControl(c);
}

plat::ListView* CDlgInputFileBase::List() const { return dynamic_cast<plat::ListView*>(Control(kIdList)); }

bool CDlgInputFileBase::OnInitDialog() {
  const bool r = plat::Dialog::OnInitDialog();
  if (plat::Window* u = Control(kIdUnusable)) u->SetText(unusable_);
  if (auto* edit = dynamic_cast<CDlgInputFileBaseEdit*>(Control(kIdNewBase))) {
    edit->SetRefusedChars(kQonNFileNameRefusedChars);
    edit->SetText(newBase_);
  }
  plat::ListView* list = List();
  if (list) {
    const int32_t w = list->GetClientRect().Width();
    plat::LvColumn c;
    c.mask = plat::kLvcfText | plat::kLvcfWidth;
    c.text = "リネーム前";
    c.width = w / 3;
    list->InsertColumn(0, c);
    c.text = "リネーム後";
    // The remainder instead of two thirds, so that the integer widths add up to w: 200 gives 66
    // and 134.
    c.width = w - w / 3;
    list->InsertColumn(1, c);
    QonYPathList files;
    // Any result but 0 leaves both the list and extensions_ empty, and UpdateNewNames then has no
    // row to write.
    if (ListFilesWithBaseName(pattern_, files) == 0) {
      for (int32_t i = 0; i < files.GetCount(); ++i) {
        QonYPathSpecA p(*files.GetValueAt(i));
        QonZStringEx2 ext;
        p.GetFileKind().GetText(ext);
        // Pushed in row order: extensions_[i] must belong to row i, because UpdateNewNames pairs
        // them by index alone.
        extensions_.push_back(ext.GetString());
        p.SetFileBaseName(unusable_.c_str());
        list->InsertItem(i, p.GetFileName().GetString());
      }
    }
    // The rows run past the list: the second column leaves room for the bar.
    const int32_t n = list->GetItemCount();
    plat::Rect last;
    if (n > 0 && list->GetItemRect(n - 1, &last, plat::kLvirBounds) && last.bottom > list->GetClientRect().Height())
      list->SetColumnWidth(1, list->GetColumnWidth(1) - plat::GetSystemMetrics(plat::kSmCxVScroll));
  }
  if (plat::Window* folder = Control(kIdFolder)) {
    QonYPathSpecDirA dir;
    QonYPathSpecA copy(pattern_);
    copy.GetFolder(dir);
    folder->SetText(dir.GetFolderText());
  }
  // Has to follow the filling of the rows and extensions_: it writes the second column for the
  // initial name and gives OK its first state.
  UpdateNewNames();
  return r;
}

bool CDlgInputFileBase::OnCommand(int32_t id, uint32_t code, plat::WindowHandle control) {
  if (id == kIdNewBase && code == plat::kEnChange) {
    UpdateNewNames();
    return true;
  }
  return plat::Dialog::OnCommand(id, code, control);
}

void CDlgInputFileBase::UpdateNewNames() {
  if (plat::Window* edit = Control(kIdNewBase)) newBase_ = edit->Text();
  if (plat::Window* ok = Control(plat::kIdOk)) ok->EnableWindow(Acceptable(newBase_, unusable_));
  // Base and extension are joined without a separator, so the kept text has to bring its own dot.
  // Rows without a kept extension are not touched.
  if (plat::ListView* list = List())
    for (size_t i = 0; i < extensions_.size(); ++i)
      list->SetItemText(int32_t(i), 1, (newBase_ + extensions_[i]).c_str());
}

void CDlgInputFileBase::OnOK() {
  if (plat::Window* edit = Control(kIdNewBase)) newBase_ = edit->Text();
  // Whatever reaches OK, a name that may not be given never leaves.
  if (!Acceptable(newBase_, unusable_)) return;
  EndDialog(plat::kIdOk);
}
