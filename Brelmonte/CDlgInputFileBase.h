// The base-name dialog of the batch rename: the files of a set whose new
// base name cannot be used, each shown with the unusable name and with the
// name it gets with the new base name typed (following every keystroke).
// OK is possible only with a new base name that is not empty, not "." or
// "..", and differs from the unusable one; Escape in the edit does not
// close the dialog. The caller reads the new base name after OK.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "QonBasicLibs/QonY/QonYAbsolutePath.h"
#include "browser/QonNEdit.h"
#include "ui/Dialog.h"
#include "ui/DialogTemplate.h"

namespace plat {
class ListView;
}

class CDlgInputFileBase;

// Enter acts as OK while OK is enabled; Escape does nothing.
class CDlgInputFileBaseEdit : public QonNEdit {
public:
  void SetOwner(CDlgInputFileBase* owner) { owner_ = owner; }
  void OnEnterKey() override;

private:
  CDlgInputFileBase* owner_ = nullptr;
};

class CDlgInputFileBase : public plat::Dialog {
public:
  enum : int32_t { kIdFolder = 1002, kIdList = 1078, kIdNewBase = 1090, kIdUnusable = 1091 };
  static constexpr uint32_t kTemplateId = 442;

  static plat::DialogTemplate Template442();
  // pattern: a file of the set (its folder and base name); the set's
  // files are listed.
  CDlgInputFileBase(const QonYPathSpecA& pattern, const char* unusable, const char* initial,
                    plat::WindowHandle parent = {});
  int32_t DoModal() { return plat::Dialog::DoModal(Template442(), parent_); }
  const std::string& GetNewBaseName() const { return newBase_; }
  // Whether a new base name may be taken against the unusable one.
  static bool Acceptable(const std::string& name, const std::string& unusable);

  void OnOK() override;

protected:
  std::unique_ptr<plat::Window> CreateControl(const plat::DialogControlTemplate& c) override;
  bool OnInitDialog() override;
  bool OnCommand(int32_t id, uint32_t code, plat::WindowHandle control) override;

private:
  void UpdateNewNames();
  plat::ListView* List() const;

  QonYPathSpecA pattern_;
  std::string unusable_;
  std::string newBase_;
  std::vector<std::string> extensions_;
  plat::WindowHandle parent_;
};
