// Main controller: the current record and the set of selected records,
// changed by file index, by a click on a cell with Shift and Control, and
// by clearing; the panel that follows the single selection; the count of
// marked records.
#include <algorithm>

#include "Brelmonte/BrelmonteMain.h"
#include "Brelmonte/BrelmonteMainTrace.h"

using Trace = BrelmonteMainTrace;

// Makes record i current and returns early when it already is, so its layers and controls are not
// refreshed again. The count of selected records is read after the unselecting step, and it
// decides whether the new record gets selected or the mark layer is cleared.
void BrelmonteMain::SelectFileIndex(int32_t i, bool scroll, bool update, bool exclusive, int32_t notify) {
  Trace t("BrelmonteMain::SelectFileIndex()", __LINE__);
  if (i == current_) {
    if (exclusive) UnselectAllItems(i, true);
    return;
  }
  const int32_t old = current_;
  BrelmonteFileData* r = GetFileData(i);
  // An index without a record leaves nothing current: index, anchor and published id all become -1
  // together.
  if (r == nullptr) {
    current_ = -1;
    anchor_ = -1;
    CurrentRecordId.store(-1);
  } else {
    current_ = i;
    anchor_ = i;
    if (scroll) {
      // Scrolls only if the record lies outside the visible cells. With start 0, 25 visible cells,
      // 5 columns and position 27, the start asked for is 5 - 25 + 27 = 7, which puts the record
      // among the last five cells, 27 to 31.
      const int32_t s = GetStartListIndex(displayType_);
      const int32_t n = GetVisibleKomaCount(displayType_);
      const int32_t p = SearchImageIndex(i, displayType_);
      if (s == -1 || n == 1 || p < s)
        SetStartListIndex(p, displayType_, false);
      else if (p >= s + n)
        SetStartListIndex(std::max(0, GetKomaColumns(displayType_) - n + p), displayType_, false);
    }
    CurrentRecordId.store(r->RecordId);
  }
  // The old index is passed because current_ already names the new record. With one record
  // selected, UnselectAllItems touches only the index it is given.
  if (exclusive) UnselectAllItems(old, false);
  if (BrelmonteSelectedCount.load() <= 1 && r != nullptr) {
    UpdateMark(r, true);
    SetItemSelected(r, true);
  } else if (BrelmonteSelectedCount.load() > 1) {
    ClearMarkLayer();
  }
  ChangeSelectedItem(old, current_, notify != 0);
  if (update) {
    UpdateDialogControls();
    UpdateZoomText();
  }
}

// With one record selected only record k is touched, so k has to be that record's index; with two
// or more the whole list is walked. When except is true, record k keeps its state. A k of -1
// changes nothing.
int32_t BrelmonteMain::UnselectAllItems(int32_t k, bool except) {
  Trace t("BrelmonteMain::UnselectAllItems", __LINE__);
  if (k == -1) return 0;
  const int32_t count = BrelmonteSelectedCount.load();
  if (count == 1) {
    if (!except) SetItemSelected(GetFileData(k), false);
  } else if (count >= 2) {
    for (BrelmonteFileData* r : files_.records)
      if (!(except && r->fileIndex == k)) SetItemSelected(r, false);
  }
  return 0;
}

// Adds to the selection and removes nothing. The ends may come in either order and both are
// included: 7 and 3 select 3 to 7.
void BrelmonteMain::SelectItems(int32_t from, int32_t to) {
  Trace t("BrelmonteMain::SelectItems()", __LINE__);
  const int32_t lo = std::min(from, to);
  const int32_t hi = std::max(from, to);
  for (BrelmonteFileData* r : files_.records)
    if (r->fileIndex >= lo && r->fileIndex <= hi) SetItemSelected(r, true);
}

// Returns 100 if the point hits no record, otherwise 0. In keyFlags, 4 is Shift and 8 is Control.
int16_t BrelmonteMain::SelectFileIndex(int32_t x, int32_t y, int32_t keyFlags) {
  Trace t("BrelmonteMain::SelectFileIndex()", __LINE__);
  const int32_t cell = GetKomaIndex(x, y);
  if (cell < 0) return 100;
  BrelmonteFileData* hit = GetListData(GetStartListIndex(displayType_) + cell, displayType_);
  if (hit == nullptr || hit->fileIndex == -1) return 100;
  const int32_t i = hit->fileIndex;
  const int32_t before = BrelmonteSelectedCount.load();
  const bool shift = (keyFlags & 4) != 0;
  const bool control = (keyFlags & 8) != 0;
  const bool modeRegister = CurrentLayerMode() == 8;

  if (before == 0 || modeRegister || (!shift && !control)) {
    SelectFileIndex(i, true, true, true, true);
    if (modeRegister) LoadPanelRegister();
  } else if (control && !shift) {
    if (i != current_) {
      ToggleItemSelected(hit);
    } else if (BrelmonteSelectedCount.load() > 1) {
      // The current record is dropped only while others stay selected, and another selected record
      // then becomes current. Passing exclusive as false keeps the rest of the selection.
      SetItemSelected(hit, false);
      SelectFileIndex(SearchSelectedIndex(), false, true, false, true);
    }
    // Has to follow the call above, which moves anchor_ to the new current record. The next Shift
    // click extends from the clicked cell instead.
    anchor_ = i;
  } else {
    if (BrelmonteSelectedCount.load() > 1) UnselectAllItems(current_, false);
    SelectItems(anchor_, i);
    const BrelmonteFileData* c = GetCurrentFileData();
    // The current record may lie outside the new range, and then a selected one takes its place.
    if (c == nullptr || c->GetSelected() != 1) SelectFileIndex(SearchSelectedIndex(), false, true, false, true);
  }

  const int32_t after = BrelmonteSelectedCount.load();
  // The panel changes only when the count enters or leaves one: going from 1 to 3 empties it,
  // going from 3 to 1 loads the remaining record.
  if (before == 1 && after >= 2) {
    ClearMarkLayer();
    SetDevelopParamToDialogResolveAuto(nullptr);
    SetFileInfoToPanel(nullptr, nullptr);
    ClearHistory();
  } else if (before != 1 && after == 1) {
    if (BrelmonteFileData* c = GetCurrentFileData()) {
      UpdateMark(c, true);
      SetDevelopParamToDialogResolveAuto(GetDevelopParam(c));
      SetFileInfoToPanel(GetDevelopParam(c), c);
    } else {
      SetDevelopParamToDialogResolveAuto(nullptr);
      SetFileInfoToPanel(nullptr, nullptr);
    }
    ClearHistory();
  }
  return 0;
}

// A type of -2 means the list now shown. The mark is a bit number from 0 to 5, so mark 2 tests the
// value 4. Types -1, 25, 100 and 1000 are answered from the running counters; other types are
// counted by walking their group's list.
int32_t BrelmonteMain::GetMarkedItemCount(int32_t type, int32_t mark) {
  Trace t("BrelmonteMain::GetMarkedItemCount", __LINE__);
  if (type == -2) type = displayType_;
  if (mark < 0 || mark > 5) return 0;
  if (type == -1 || type == 25 || type == 100 || type == 1000) return markCounters_[mark];
  const int32_t g = GetListGroup(type);
  if (g < 0) return 0;
  QonZPtrArray& order = displayOrders_[g];
  int32_t count = 0;
  for (int32_t i = 0; i < order.GetCount(); ++i) {
    auto* r = static_cast<BrelmonteFileData*>(order.GetAt(i));
    if (r != nullptr && (r->GetUserMark() & (1 << mark)) != 0) ++count;
  }
  return count;
}

bool BrelmonteMain::AnyMarkedItem() { return displayType_ != 1 && GetMarkedItemCount(-2, 2) > 0; }
