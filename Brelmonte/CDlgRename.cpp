// The batch rename dialog and the single rename dialog.
#include "Brelmonte/CDlgRename.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "Brelmonte/CDlgInputFileBase.h"
#include "QonBasicLibs/QonY/QonYFolderOperations.h"
#include "platform/MessageBox.h"
#include "ui/CommonControls.h"
#include "ui/ControlMessages.h"
#include "ui/DataExchange.h"
#include "ui/ListView.h"
#include "ui/UpDown.h"
#include "ui/Window.h"

namespace {

// Runs two modal rename dialogs. The batch dialog is also its own rename engine: DoDataExchange
// moves control values into the dialog's members, TakeControls copies most of them on into the
// engine's fields, and the list then asks for each new name, which BuildName computes from those
// fields. A change that moves rows goes through Rebuild(false); a change that alters just the
// names ends in MarkNames. OK packs the choices into one option value. The single dialog checks a
// typed base name against the folder in Decide and ends when that gives a nonzero result.
const char* const kDigitTexts[] = {"１桁", "２桁", "３桁", "４桁", "５桁"};
// The position is the value: entry 0 leaves the extension alone, 1 makes it upper case, 2 lower
// case, matching extensionCase_. Reordering the texts would change what a stored choice means.
const char* const kCaseTexts[] = {"変換しない", "大文字に変換", "小文字に変換"};

// Shows a message with an empty title and no icon; both messages of the single rename go through
// here.
void ShowPlain(const char* text) { plat::ShowMessageBox(text, "", plat::MessageIcon::None); }

}  // namespace

// ---- batch rename ------------------------------------------------------------------------

plat::DialogTemplate CDlgRename::Template441() {
  plat::DialogTemplateBuilder b("複数ファイルの一括リネーム", 330, 262,
                                plat::kWsPopup | plat::kWsCaption | plat::kWsSysMenu | plat::kDsModalFrame |
                                    plat::kDsCenter);
  b.Font("ＭＳ Ｐゴシック", 9);
  b.Label(plat::kNoControlId,
          "ファイルのベース名(拡張子を除く名称)を以下の３つの要素に分けて定義してください。\n\n"
          "  [領域A] [領域B] [領域C] ．[拡張子]",
          7, 7, 316, 30);
  b.Label(plat::kNoControlId, "領域A", 7, 42, 40, 10);
  b.Edit(kIdAreaA, 50, 40, 80, 13, plat::kEsAutoHScroll);
  b.Label(plat::kNoControlId, "領域B", 7, 60, 40, 10);
  b.ComboBox(kIdPattern, 50, 58, 130, 100, plat::kCbsDropDownList | plat::kWsVScroll | plat::kWsTabStop);
  b.Label(kIdSample, "", 186, 60, 137, 10);
  b.Label(plat::kNoControlId, "領域C", 7, 78, 40, 10);
  b.Edit(kIdStart, 50, 76, 50, 13, plat::kEsAutoHScroll | plat::kEsNumber);
  b.Control("msctls_updown32", kIdSpin, "", 100, 76, 10, 13,
            plat::kWsVisible | plat::kUdsAlignRight | plat::kUdsArrowKeys | plat::kUdsNoThousands);
  b.ComboBox(kIdDigits, 120, 76, 60, 100, plat::kCbsDropDownList | plat::kWsVScroll | plat::kWsTabStop);
  b.Label(plat::kNoControlId, "拡張子", 7, 96, 40, 10);
  b.ComboBox(kIdExtensionCase, 50, 94, 80, 100, plat::kCbsDropDownList | plat::kWsVScroll | plat::kWsTabStop);
  // kWsGroup starts a new radio group here and again at kIdDuplicateExtend, so the two pairs
  // switch independently and each reads back as index 0 or 1 from its first id.
  b.RadioButton(kIdOrderDate, "撮影日時順", 190, 78, 70, 10, plat::kWsGroup | plat::kWsTabStop);
  b.RadioButton(kIdOrderName, "ファイル名順", 260, 78, 65, 10);
  b.RadioButton(kIdDuplicateExtend, "自動拡張する", 190, 96, 70, 10, plat::kWsGroup | plat::kWsTabStop);
  b.RadioButton(kIdDuplicateAsk, "確認する", 260, 96, 65, 10);
  b.Control("ListView", kIdList, "", 7, 114, 316, 122,
            plat::kWsVisible | plat::kWsBorder | plat::kWsTabStop | plat::kLvsReport | plat::kLvsSingleSel |
                plat::kLvsShowSelAlways);
  b.DefPushButton(plat::kIdOk, "OK", 219, 242, 50, 14, plat::kWsTabStop | plat::kWsGroup);
  b.PushButton(plat::kIdCancel, "ｷｬﾝｾﾙ", 273, 242, 50, 14, plat::kWsTabStop);
  return b.Build();
}

// Hands out a reference to a function-local static, so a caller can both read and replace the
// choice, and it lasts until the program ends.
uint32_t& CDlgRename::LastOptions() {
  static uint32_t options = kDefaultOptions;
  return options;
}

QonZStringEx2& CDlgRename::LastAreaA() {
  static QonZStringEx2 text;
  return text;
}

// The engine base gets the items and choices; areaAText_ is a separate copy because the data
// exchange works on a std::string.
CDlgRename::CDlgRename(BrelmonteRenameItemList* items, uint32_t options, const QonZStringEx2& areaA,
                       plat::WindowHandle parent)
    : BrelmonteRenameBase(items, options, areaA), parent_(parent), areaAText_(areaA.GetString()) {}

// The list and the area A edit need their own classes; without them the dynamic_casts in List and
// OnInitDialog would give null and skip the set-up.
std::unique_ptr<plat::Window> CDlgRename::CreateControl(const plat::DialogControlTemplate& c) {
  if (c.id == kIdList) return std::make_unique<plat::ListView>();
  if (c.id == kIdAreaA) return std::make_unique<QonNEdit>();
  return plat::Dialog::CreateControl(c);
}

// Null while the control does not exist, so callers test the result before using it.
plat::ListView* CDlgRename::List() const { return dynamic_cast<plat::ListView*>(Control(kIdList)); }

// Multiplies by ten once per digit and subtracts one: index 0 gives 9, index 2 gives 999, index 4
// gives 99999. The clamp makes a combo without a selection (-1) count as one digit.
int32_t CDlgRename::MaxStart() const {
  int32_t m = 1;
  for (int32_t i = 0; i <= std::clamp(digits_, 0, 4); ++i) m *= 10;
  return m - 1;
}

// Serves both directions: UpdateData(true) fills the members from the controls, UpdateData(false)
// writes them out. A radio pair is named by its first button and held as an index.
void CDlgRename::DoDataExchange(plat::DataExchange& dx) {
  dx.ComboIndex(kIdExtensionCase, extension_);
  dx.Text(kIdAreaA, areaAText_, kAreaALimit);
  dx.ComboIndex(kIdPattern, pattern_);
  dx.ComboIndex(kIdDigits, digits_);
  dx.Radio(kIdOrderDate, order_);
  dx.Int(kIdStart, start_);
  dx.Radio(kIdDuplicateExtend, duplicate_);
}

bool CDlgRename::OnInitDialog() {
  ApplyOptions();
  const bool r = plat::Dialog::OnInitDialog();
  if (auto* edit = dynamic_cast<QonNEdit*>(Control(kIdAreaA))) {
    edit->SetRefusedChars(kQonNFileNameRefusedChars);
    edit->SendMessage(plat::kEmLimitText, kAreaALimit, 0);
  }
  if (plat::ListView* list = List()) {
    // The second column takes the remainder, so rounding loses no pixel: a width of 100 splits
    // into 33 and 67.
    const int32_t w = list->GetClientRect().Width();
    plat::LvColumn c;
    c.mask = plat::kLvcfText | plat::kLvcfWidth;
    c.text = kBeforeTitle;
    c.width = w / 3;
    list->InsertColumn(0, c);
    c.text = kAfterTitle;
    c.width = w - w / 3;
    list->InsertColumn(1, c);
  }
  plat::Window* patterns = Control(kIdPattern);
  plat::Window* digits = Control(kIdDigits);
  plat::Window* cases = Control(kIdExtensionCase);
  // The combos are filled before UpdateData(false), which can select an index only once the
  // entries exist. Entry i is field type i.
  for (int32_t i = 0; patterns && i < kFieldTypeCount; ++i)
    patterns->SendMessage(plat::kCbAddString, 0, plat::LParam(GetFieldTitle(i)));
  for (const char* t : kDigitTexts)
    if (digits) digits->SendMessage(plat::kCbAddString, 0, plat::LParam(t));
  for (const char* t : kCaseTexts)
    if (cases) cases->SendMessage(plat::kCbAddString, 0, plat::LParam(t));
  if (fieldType_ < 0 || fieldType_ >= kFieldTypeCount) fieldType_ = 0;
  pattern_ = fieldType_;
  if (plat::Window* s = Control(kIdSample)) s->SetText(GetFieldExample(pattern_));
  // Out-of-range values fall back to the last entry (five digits, lower case) and are written back
  // below, so the engine builds names with what the combos show.
  digits_ = digitsMinusOne_ >= 0 && digitsMinusOne_ <= 4 ? digitsMinusOne_ : 4;
  extension_ = extensionCase_ >= 0 && extensionCase_ <= 2 ? extensionCase_ : 2;
  digitsMinusOne_ = digits_;
  extensionCase_ = extension_;
  // The start number comes from a global rather than the option value, so it carries over from one
  // batch dialog to the next.
  start_ = BrelmonteRenameStartNumber;
  // Any nonzero key shows as name order; a click on that button stores 2.
  order_ = sortKey_ != 0 ? 1 : 0;
  duplicate_ = collisionMode_ == 1 ? 1 : 0;
  areaAText_ = areaA_.GetString();
  // Written while initialised_ is still false, so notifications caused by filling the controls go
  // to the base class and do not start a rebuild half way through.
  UpdateData(false);
  initialised_ = true;
  Rebuild(false);
  // Rows that run past the list: the second column leaves room for the bar.
  if (plat::ListView* list = List()) {
    const int32_t n = list->GetItemCount();
    plat::Rect last;
    if (n > 0 && list->GetItemRect(n - 1, &last, plat::kLvirBounds) && last.bottom > list->GetClientRect().Height())
      list->SetColumnWidth(1, list->GetColumnWidth(1) - plat::GetSystemMetrics(plat::kSmCxVScroll));
  }
  return r;
}

// With namesOnly the rows stay and just their second column is renewed; otherwise the items are
// sorted again and the list refilled. start_ is written back into the edit either way, so callers
// read the controls first or a number just typed would be lost.
void CDlgRename::Rebuild(bool namesOnly) {
  // A start number the digits cannot show starts again at 1.
  if (start_ > MaxStart()) start_ = 1;
  if (plat::Window* spin = Control(kIdSpin)) {
    // The minimum travels in the first argument and the maximum in the second, so the range is 0
    // to MaxStart().
    spin->SendMessage(plat::kUdmSetRange32, 0, plat::LParam(MaxStart()));
    spin->SendMessage(plat::kUdmSetPos32, 0, plat::LParam(start_));
  }
  if (plat::Window* e = Control(kIdStart)) e->SetText(std::to_string(start_));
  plat::ListView* list = List();
  if (!namesOnly && list) {
    // Sorting comes before the refill because row i must stand for GetOrder()[i]: RowText looks up
    // the old name by row and passes the same row to BuildName.
    SortItems(sortKey_, descending_ != 0);
    list->DeleteAllItems();
    for (size_t i = 0; i < GetOrder().size(); ++i)
      list->InsertItem(int32_t(i), GetOrder()[i]->GetFileName().GetString());
  }
  if (initialised_) MarkNames();
}

// Carries the controls' values to the fields used for building names. The clamps turn a missing
// selection (-1) into 0. Pattern and sort key are not taken here; OnCommand sets those when their
// controls change.
void CDlgRename::TakeControls() {
  UpdateData(true);
  areaA_ = areaAText_.c_str();
  BrelmonteRenameStartNumber = start_;
  digitsMinusOne_ = std::clamp(digits_, 0, 4);
  extensionCase_ = std::clamp(extension_, 0, 2);
}

// Gives the second column callback text, so the list drops the names it stored and asks again
// through kLvnGetDispInfo. The controls are taken first because those requests compute names from
// the engine's fields.
void CDlgRename::MarkNames() {
  TakeControls();
  if (plat::ListView* list = List())
    for (int32_t i = 0; i < list->GetItemCount(); ++i) list->SetItemText(i, 1, plat::kTextCallback);
}

// Column 0 is the present file name, empty for a row outside the order; another column gives the
// name built for that row.
std::string CDlgRename::RowText(int32_t row, int32_t column) {
  if (column == 0) return row >= 0 && size_t(row) < GetOrder().size() ? GetOrder()[size_t(row)]->GetFileName().GetString() : "";
  return BuildName(row, false, false).GetString();
}

// Repairs the start number when the edit loses focus. With two digits, 150 becomes 99; text that
// is no number returns to start_. A valid number needs nothing more, since the change handler has
// already taken it. Parsing into 64 bits lets a large number be clamped before it is narrowed.
void CDlgRename::OnStartLeft() {
  plat::Window* e = Control(kIdStart);
  if (!e) return;
  int64_t v = 0;
  const bool number = plat::DataExchange::ParseInt(e->Text(), &v);
  const int64_t clamped = number ? std::clamp<int64_t>(v, 0, MaxStart()) : int64_t(start_);
  if (!number || clamped != v) {
    start_ = int32_t(clamped);
    e->SetText(std::to_string(start_));
    Rebuild(true);
  }
}

bool CDlgRename::OnCommand(int32_t id, uint32_t code, plat::WindowHandle control) {
  // Until OnInitDialog has finished, the members do not yet match the controls, so nothing here
  // may react.
  if (!initialised_) return plat::Dialog::OnCommand(id, code, control);
  switch (id) {
    case kIdPattern:
      if (code == plat::kCbnSelChange) {
        UpdateData(true);
        // fieldType_ is what the engine reads, pattern_ is the combo's index; the clamp guards
        // against no selection.
        fieldType_ = std::clamp(pattern_, 0, kFieldTypeCount - 1);
        if (plat::Window* s = Control(kIdSample)) s->SetText(GetFieldExample(fieldType_));
        Rebuild(true);
      }
      return true;
    case kIdDigits:
    case kIdExtensionCase:
      if (code == plat::kCbnSelChange) MarkNames();
      return true;
    case kIdAreaA:
      if (code == plat::kEnChange) MarkNames();
      return true;
    case kIdStart:
      if (code == plat::kEnChange) {
        int64_t v = 0;
        // Half-typed text, such as an empty field, is passed over, so the names and the shared
        // start number keep the last usable value until OnStartLeft settles it.
        if (plat::Window* e = Control(kIdStart); e && plat::DataExchange::ParseInt(e->Text(), &v) && v >= 0 &&
                                                    v <= MaxStart())
          MarkNames();
      } else if (code == plat::kEnKillFocus) {
        OnStartLeft();
      }
      return true;
    case kIdOrderDate:
    case kIdOrderName:
      if (code == plat::kBnClicked) {
        UpdateData(true);
        // Index 1, name order, is stored as key 2 and date order as 0. The list is rebuilt in full
        // because the rows change places.
        sortKey_ = order_ == 1 ? 2 : 0;
        Rebuild(false);
      }
      return true;
    default:
      break;
  }
  return plat::Dialog::OnCommand(id, code, control);
}

plat::LResult CDlgRename::WindowProc(uint32_t message, plat::WParam w, plat::LParam l) {
  if (message == plat::kWmNotify && l != 0) {
    auto* h = reinterpret_cast<plat::NotifyHeader*>(l);
    if (h->idFrom == uintptr_t(kIdList) && h->code == plat::kLvnGetDispInfo) {
      auto* info = reinterpret_cast<plat::LvDispInfo*>(l);
      // Answers just when the list wants text for the second column and has supplied a buffer; the
      // first column's text was stored at insertion.
      if (info->item.subItem == 1 && (info->item.mask & plat::kLvifText) && info->item.text &&
          info->item.textMax > 0) {
        shown_ = RowText(info->item.item, 1);
        // textMax counts the terminator, so a buffer of 260 takes at most 259 bytes and the zero
        // still fits.
        const size_t n = std::min(shown_.size(), size_t(info->item.textMax - 1));
        shown_.copy(info->item.text, n);
        info->item.text[n] = '\0';
        // Asks the list to keep this text, so it does not request the name again on each repaint;
        // MarkNames undoes that when a choice changes.
        info->item.mask |= plat::kLvifDiSetItem;
      }
      return 0;
    }
    if (h->idFrom == uintptr_t(kIdList) && h->code == plat::kLvnColumnClick && initialised_) {
      auto* n = reinterpret_cast<plat::ListViewNotify*>(l);
      // A click on the old-name header reverses the direction. The new names are no sort key, so
      // their header does nothing.
      if (n->subItem == 0) {
        descending_ = descending_ ? 0 : 1;
        UpdateData(true);
        Rebuild(false);
      }
      return 0;
    }
  }
  if (message == plat::kWmVScroll && initialised_ && Control(kIdSpin) &&
      plat::WindowHandle::FromLParam(l) == Control(kIdSpin)->Handle()) {
    MarkNames();
    return 0;
  }
  return plat::Dialog::WindowProc(message, w, l);
}

void CDlgRename::OnOK() {
  if (!UpdateData(true)) return;
  if (start_ < 0 || start_ > MaxStart()) start_ = std::clamp(start_, 0, MaxStart());
  // Bits 0-1 hold the sort key, bit 2 the collision mode, bits from 4 the digit index, from 8 the
  // pattern, bit 11 descending, bits 12-13 the extension case. Name order (2), ask (1), three
  // digits (index 2), pattern 0, ascending, upper case (1) gives 2 + 4 + 32 + 4096 = 4134.
  const uint32_t options = uint32_t(sortKey_ & 3) | uint32_t(std::clamp(duplicate_, 0, 1)) << 2 |
                           uint32_t(std::clamp(digits_, 0, 4)) << 4 |
                           uint32_t(std::clamp(pattern_, 0, kFieldTypeCount - 1)) << 8 |
                           uint32_t(descending_ ? 1 : 0) << 11 | uint32_t(std::clamp(extension_, 0, 2)) << 12;
  SaveChoice(options, QonZStringEx2(areaAText_.c_str()));
  // The fields the run reads stay as shown (the order too).
  collisionMode_ = std::clamp(duplicate_, 0, 1);
  fieldType_ = std::clamp(pattern_, 0, kFieldTypeCount - 1);
  BrelmonteRenameStartNumber = start_;
  EndDialog(plat::kIdOk);
}

bool CDlgRename::RunBaseNameDialog(const QonYPathSpecA& pattern, const std::string& unusable, std::string* name) {
  // The unusable name fills both text arguments. On anything but OK, *name is left as it was.
  CDlgInputFileBase d(pattern, unusable.c_str(), unusable.c_str(), Handle());
  if (d.DoModal() != plat::kIdOk) return false;
  *name = d.GetNewBaseName();
  return true;
}

// Leaving the dialog without OK returns an empty name and sets *aborted to 1. On OK the flag is
// not written, so the caller clears it beforehand; it may be null.
QonZStringEx2 CDlgRename::AskNewBaseName(const QonYPathSpecA& path, const QonZStringEx2&, const QonZStringEx2& proposed,
                                         uint8_t* aborted) {
  std::string name;
  if (!RunBaseNameDialog(path, proposed.GetString(), &name)) {
    if (aborted) *aborted = 1;
    return QonZStringEx2();
  }
  return QonZStringEx2(name.c_str());
}

// ---- single rename ---------------------------------------------------------------------

void CRenameEdit::OnEnterKey() {
  // The owner is null until SetOwner is called, and Enter then does nothing.
  if (owner_) owner_->OnOK();
}

plat::DialogTemplate CDlgRename1::Template177() {
  plat::DialogTemplateBuilder b("選択コマのリネーム", 220, 96,
                                plat::kWsPopup | plat::kWsCaption | plat::kWsSysMenu | plat::kDsModalFrame);
  b.Font("ＭＳ Ｐゴシック", 9);
  b.Label(plat::kNoControlId, "現在の名前", 7, 7, 50, 10);
  b.Label(kIdCurrent, "", 60, 7, 153, 10);
  b.Label(plat::kNoControlId, "新しい名前", 7, 24, 50, 10);
  b.Edit(kIdName, 60, 22, 153, 13, plat::kEsAutoHScroll);
  b.Label(plat::kNoControlId,
          "同一フォルダに存在するベース名が一致する全てのファイルをリネームします。拡張子の変更はできません。", 7, 42,
          206, 28);
  b.DefPushButton(plat::kIdOk, "OK", 109, 75, 50, 14, plat::kWsTabStop);
  b.PushButton(plat::kIdCancel, "ｷｬﾝｾﾙ", 163, 75, 50, 14, plat::kWsTabStop);
  return b.Build();
}

std::unique_ptr<plat::Window> CDlgRename1::CreateControl(const plat::DialogControlTemplate& c) {
  if (c.id == kIdName) {
    // The owner is attached before the dialog takes the edit over, so Enter works from the first
    // key press.
    auto edit = std::make_unique<CRenameEdit>();
    edit->SetOwner(this);
    return edit;
  }
  return plat::Dialog::CreateControl(c);
}

bool CDlgRename1::OnInitDialog() {
  plat::Dialog::OnInitDialog();  // focus is set here, so the answer is false
  // Moves the dialog to the position given at construction; the zero sizes are ignored because of
  // kSwpNoSize.
  SetWindowPos({}, x_, y_, 0, 0, plat::kSwpNoSize | plat::kSwpNoZOrder);
  auto* edit = dynamic_cast<CRenameEdit*>(Control(kIdName));
  if (edit) edit->SetRefusedChars(kQonNFileNameRefusedChars);
  // An invalid path leaves both name controls empty.
  if (path_.IsValid()) {
    QonZStringEx2 base;
    path_.GetBaseNamePath(base, false);
    if (plat::Window* s = Control(kIdCurrent)) s->SetText(base.GetString());
    if (edit) {
      edit->SetText(base.GetString());
      // Start and end are equal, so the caret lands behind the old name with nothing selected,
      // ready for a suffix.
      const int32_t end = int32_t(edit->Text().size());
      edit->SendMessage(plat::kEmSetSel, plat::WParam(end), plat::LParam(end));
    }
  }
  if (edit) plat::SetFocus(edit->Handle());
  return false;
}

// Applies the new base name to each file of the set and looks for the result in the folder. For a
// set of a.jpg and a.txt and the name b, it seeks b.jpg and b.txt; an existing B.TXT gives 3. The
// set's own files are in the folder too, so an unchanged name, or one differing just in letter
// case, also gives 3.
int16_t CDlgRename1::FindFolderNameCollision(const QonYPathSpecA& path, const std::string& name) {
  QonYPathList files;
  if (ListFilesWithBaseName(path, files) != 0 || files.IsEmpty()) return -1;
  QonYPathSpecDirA dir;
  QonYPathSpecA copy(path);
  copy.GetFolder(dir);
  std::vector<std::string> names;
  std::error_code ec;
  // The error_code forms report failure without throwing. A listing that breaks off gives -1
  // below, so a partly read folder never counts as free of collisions.
  for (std::filesystem::directory_iterator d(dir.GetFolderText(), ec), end; !ec && d != end; d.increment(ec))
    names.push_back(d->path().filename().string());
  if (ec) return -1;
  for (int32_t i = 0; i < files.GetCount(); ++i) {
    // Works on a copy, so the listed path keeps its old name.
    QonYPathSpecA target(*files.GetValueAt(i));
    target.SetFileBaseName(name.c_str());
    const QonZStringEx2 wanted = target.GetFileName();
    for (const std::string& n : names)
      if (wanted.CompareNoCase(n.c_str()) == 0) return 3;
  }
  return 0;
}

int32_t CDlgRename1::Decide(const std::string& text) {
  // Empty text keeps the dialog open without a message.
  if (text.empty()) return 0;
  const int16_t code = FindFolderNameCollision(path_, text);
  if (code == 0) {
    name_ = text;
    return plat::kIdOk;
  }
  if (code == 3) {
    ShowPlain(kExistsText);
    return 0;
  }
  // The name stays empty: a caller reading it never renames after an error.
  ShowPlain(kErrorText);
  name_.clear();
  return plat::kIdCancel;
}

void CDlgRename1::OnOK() {
  plat::Window* edit = Control(kIdName);
  // A missing edit counts as empty text, which keeps the dialog open.
  const int32_t result = Decide(edit ? edit->Text() : std::string());
  if (result != 0) {
    EndDialog(result);
  } else if (edit) {
    plat::SetFocus(edit->Handle());
    // Selects the whole text after a refusal, so typing replaces it.
    edit->SendMessage(plat::kEmSetSel, 0, -1);
  }
}
