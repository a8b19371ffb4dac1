// The extended combo box: a combo box whose entries each have an image, a
// selected image (for the highlighted row and the focused field), an
// indent and an item value besides their text.
//
// It is a window holding an owner-drawn ComboBox child (id kComboId, the
// same kind: drop-down list or drop-down), which it draws itself: in the
// list each entry stands indented by its indent times kIndentWidth, image
// first; the closed field shows the selected entry without its indent.
// Images come from an image list set by CBEM_SETIMAGELIST (shared: the
// caller keeps it alive). The window takes the field's height; the height
// it was created with is the dropped list's.
//
// Messages: CBEM_INSERTITEM (ComboBoxExItem*; item -1 appends; answers the
// index or kCbErr), CBEM_GETITEM (item -1: the selected entry; the text is
// copied into the caller's buffer, cut, never past it), CBEM_SETITEM,
// CBEM_DELETEITEM (= CB_DELETESTRING), CBEM_SETIMAGELIST,
// CBEM_GETIMAGELIST, CBEM_GETCOMBOCONTROL, CBEM_GETEDITCONTROL; CB_
// messages go to the combo inside (CB_GETITEMDATA / CB_SETITEMDATA are the
// entries' item values; CB_RESETCONTENT deletes every entry).
// Notifications: the combo's CBN_* commands go to the parent with this
// window's id; WM_NOTIFY CBEN_INSERTITEM and CBEN_DELETEITEM (after the
// change, with the entry), CBEN_GETDISPINFO for a text of kTextCallback or
// an image of kImageCallback (the answer is cut at its buffer of
// kCallbackTextCapacity bytes and kept with kCbeifDiSetItem), and for the
// drop-down kind CBEN_BEGINEDIT when its edit takes the focus and
// CBEN_ENDEDIT (why: kCbenfKillFocus) when it loses it.
//
// What it does not do: overlay images, the extended styles.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ui/ComboBox.h"
#include "ui/CommonControls.h"
#include "ui/Window.h"

namespace plat {

class ImageList;
struct DrawItemInfo;

// Entry record masks.
constexpr uint32_t kCbeifText = 0x01;
constexpr uint32_t kCbeifImage = 0x02;
constexpr uint32_t kCbeifSelectedImage = 0x04;
constexpr uint32_t kCbeifOverlay = 0x08;
constexpr uint32_t kCbeifIndent = 0x10;
constexpr uint32_t kCbeifLParam = 0x20;
constexpr uint32_t kCbeifDiSetItem = 0x10000000;

// Messages.
constexpr uint32_t kCbemInsertItem = kWmUser + 1;
constexpr uint32_t kCbemSetImageList = kWmUser + 2;
constexpr uint32_t kCbemGetImageList = kWmUser + 3;
constexpr uint32_t kCbemGetItem = kWmUser + 4;
constexpr uint32_t kCbemSetItem = kWmUser + 5;
constexpr uint32_t kCbemDeleteItem = kCbDeleteString;
constexpr uint32_t kCbemGetComboControl = kWmUser + 6;
constexpr uint32_t kCbemGetEditControl = kWmUser + 7;

// Notification codes and the reasons of CBEN_ENDEDIT.
constexpr uint32_t kCbenGetDispInfo = uint32_t(-800);
constexpr uint32_t kCbenInsertItem = uint32_t(-801);
constexpr uint32_t kCbenDeleteItem = uint32_t(-802);
constexpr uint32_t kCbenBeginEdit = uint32_t(-804);
constexpr uint32_t kCbenEndEdit = uint32_t(-805);
constexpr int32_t kCbenfKillFocus = 1;
constexpr int32_t kCbenfReturn = 2;
constexpr int32_t kCbenfEscape = 3;
constexpr int32_t kCbenfDropDown = 4;

struct ComboBoxExItem {
  uint32_t mask = 0;
  intptr_t item = -1;
  char* text = nullptr;  // UTF-8; for CBEM_GETITEM a buffer of textMax bytes
  int32_t textMax = 0;
  int32_t image = 0;
  int32_t selectedImage = 0;
  int32_t overlay = 0;
  int32_t indent = 0;
  LParam param = 0;
};

// lParam of CBEN_GETDISPINFO, CBEN_INSERTITEM and CBEN_DELETEITEM.
struct NmComboBoxEx {
  NotifyHeader header;
  ComboBoxExItem item;
};

// lParam of CBEN_ENDEDIT.
struct NmCbeEndEdit {
  NotifyHeader header;
  bool changed = false;
  int32_t newSelection = -1;
  std::string text;
  int32_t why = 0;
};

class ComboBoxEx : public Window {
public:
  static constexpr int32_t kComboId = 1001;
  static constexpr int32_t kIndentWidth = 10;
  static constexpr int32_t kCallbackTextCapacity = 260;
  static constexpr int32_t kImageGap = 4;

  ComboBoxEx();
  ~ComboBoxEx() override;

  ComboBox* Combo() const { return combo_.get(); }
  int32_t Count() const { return int32_t(items_.size()); }
  int32_t InsertItem(const ComboBoxExItem& item);
  bool GetItem(ComboBoxExItem* item);
  bool SetItem(const ComboBoxExItem& item);
  bool DeleteItem(int32_t index);
  const ImageList* Images() const { return images_; }

protected:
  LResult WindowProc(uint32_t message, WParam w, LParam l) override;

private:
  struct Entry {
    std::string text;
    bool textCallback = false;
    int32_t image = 0;
    int32_t selectedImage = 0;
    int32_t indent = 0;
    LParam param = 0;
  };
  LResult NotifyParent(NotifyHeader& header, uint32_t code);
  void NotifyEntry(uint32_t code, int32_t index);
  // The text and image to show, asking the parent for callbacks.
  std::string TextOf(int32_t index);
  int32_t ImageOf(int32_t index, bool selected);
  void DrawEntry(const DrawItemInfo& di);

  std::unique_ptr<ComboBox> combo_;
  std::vector<Entry> items_;
  const ImageList* images_ = nullptr;
  std::shared_ptr<Font> font_;
};

}  // namespace plat
