// The rename dialogs of the main dialog.
//
// CDlgRename: the batch rename of the selected frames. It is the rename
// engine at the same time: the list shows each frame's name before and the
// name it would get after (computed when the list asks for it); the
// choices are packed into the option value the caller keeps for the run.
//
// CDlgRename1: one new base name for one frame. A name that a file of the
// folder already has (letter case ignored) is refused with a message and
// the dialog stays open; the result name is set only when the dialog ends
// with OK.
//
// Both edits refuse the characters names cannot hold.
#pragma once

#include <cstdint>
#include <string>

#include "Brelmonte/BrelmonteRename.h"
#include "QonBasicLibs/QonY/QonYAbsolutePath.h"
#include "browser/QonNEdit.h"
#include "ui/Dialog.h"
#include "ui/DialogTemplate.h"

namespace plat {
class ListView;
}

class CDlgRename : public plat::Dialog, public BrelmonteRenameBase {
public:
  enum : int32_t {
    kIdPattern = 1021, kIdExtensionCase = 1022, kIdList = 1078, kIdAreaA = 1080, kIdDigits = 1082,
    kIdStart = 1083, kIdSpin = 1084, kIdSample = 1085, kIdOrderDate = 1088, kIdOrderName = 1089,
    kIdDuplicateExtend = 1093, kIdDuplicateAsk = 1094,
  };
  static constexpr uint32_t kTemplateId = 441;
  static constexpr int32_t kAreaALimit = 20;
  static constexpr const char* kBeforeTitle = "リネーム前";
  static constexpr const char* kAfterTitle = "リネーム後";

  static plat::DialogTemplate Template441();
  // The choices kept between batch renames of one run: the option value
  // (80 at start) and the area-A text (empty at start).
  static uint32_t& LastOptions();
  static QonZStringEx2& LastAreaA();
  CDlgRename(BrelmonteRenameItemList* items, uint32_t options, const QonZStringEx2& areaA,
             plat::WindowHandle parent = {});
  int32_t DoModal() { return plat::Dialog::DoModal(Template441(), parent_); }

  // The largest start number of the digit count chosen (9 .. 99999).
  int32_t MaxStart() const;
  int32_t GetStartNumber() const { return start_; }
  int32_t GetDigitIndex() const { return digits_; }
  // The text the list shows in a row and column (computed on request).
  std::string RowText(int32_t row, int32_t column);

  // A collision in "ask" mode: the base-name dialog for the set at path.
  QonZStringEx2 AskNewBaseName(const QonYPathSpecA& path, const QonZStringEx2& oldBaseName,
                               const QonZStringEx2& proposed, uint8_t* aborted) override;

protected:
  std::unique_ptr<plat::Window> CreateControl(const plat::DialogControlTemplate& c) override;
  bool OnInitDialog() override;
  bool OnCommand(int32_t id, uint32_t code, plat::WindowHandle control) override;
  void DoDataExchange(plat::DataExchange& dx) override;
  void OnOK() override;
  plat::LResult WindowProc(uint32_t message, plat::WParam w, plat::LParam l) override;
  // The base-name dialog's answer (tests script it): true on OK.
  virtual bool RunBaseNameDialog(const QonYPathSpecA& pattern, const std::string& unusable, std::string* name);

private:
  plat::ListView* List() const;
  void Rebuild(bool namesOnly);
  void TakeControls();
  void MarkNames();
  void OnStartLeft();

  plat::WindowHandle parent_;
  bool initialised_ = false;
  std::string areaAText_;
  int32_t pattern_ = 0;
  int32_t digits_ = 4;
  int32_t extension_ = 0;
  int32_t order_ = 0;
  int32_t start_ = 1;
  int32_t duplicate_ = 0;
  std::string sample_;
  std::string shown_;  // the text last handed to the list
};

class CDlgRename1;

// The name edit of CDlgRename1: Enter runs the dialog's OK.
class CRenameEdit : public QonNEdit {
public:
  void SetOwner(CDlgRename1* owner) { owner_ = owner; }
  void OnEnterKey() override;

private:
  CDlgRename1* owner_ = nullptr;
};

class CDlgRename1 : public plat::Dialog {
public:
  enum : int32_t { kIdName = 1292, kIdCurrent = 1293 };
  static constexpr uint32_t kTemplateId = 177;
  static constexpr const char* kExistsText = "リネーム対象のファイルが既に存在します";
  static constexpr const char* kErrorText =
      "リネーム中にエラーが発生しました。ファイル名の不整合が発生した可能性があります。";

  static plat::DialogTemplate Template177();
  CDlgRename1(int32_t screenX, int32_t screenY, plat::WindowHandle parent = {})
      : x_(screenX), y_(screenY), parent_(parent) {}
  void SetPath(const QonYPathSpecA& path) { path_ = path; }
  int32_t DoModal() { return plat::Dialog::DoModal(Template177(), parent_); }
  // The base name entered; empty unless the dialog ended with OK.
  const std::string& GetName() const { return name_; }

  // 3 when a file of the path's folder would collide with a set named
  // name (letters compared without case), 0 when none, -1 when the
  // folder or the set cannot be listed.
  static int16_t FindFolderNameCollision(const QonYPathSpecA& path, const std::string& name);
  // What OK does with a typed name: 0 stays open (empty, or a collision
  // after its message), IDOK with the name taken, IDCANCEL after the error
  // message with the name left empty.
  int32_t Decide(const std::string& text);

  void OnOK() override;

protected:
  std::unique_ptr<plat::Window> CreateControl(const plat::DialogControlTemplate& c) override;
  bool OnInitDialog() override;

private:
  int32_t x_, y_;
  plat::WindowHandle parent_;
  QonYPathSpecA path_;
  std::string name_;
};
