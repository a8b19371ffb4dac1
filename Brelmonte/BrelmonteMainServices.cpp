// Main controller: small services for the dialog and the panels. The key
// table from the key assignment, the preview's background colour through
// the monitor transform, the mark icons picked by name, the mark status of
// the selection, the current file's text, the list's scroll values, and a
// few accessors and guards.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "Brelmonte/BrelmonteMain.h"
#include "Brelmonte/BrelmonteMainTrace.h"
#include "QonBasicLibs/colour/QonZcmsTransform.h"
#include "QonBasicLibs/drawing/QonZBSBase.h"
#include "QonBasicLibs/drawing/QonZLayer.h"
#include "QonBasicLibs/metadata/QonZExifDisplayTexts.h"
#include "QonBasicLibs/metadata/QonZTiffExif.h"
#include "QonG/QonGLibraryFront.h"

namespace {

using Trace = BrelmonteMainTrace;

}  // namespace

// A name's position here is also its icon's index in markImages_, so reordering the names reorders
// the icons.
const char* const BrelmonteMain::kMarkImageNames[BrelmonteMain::kMarkImageCount] = {
    "MARK_DEVELOP", "MARK_COPY", "MARK_DELETE",       "MARK_B",      "MARK_G",
    "MARK_R",       "STATUS_DEVELOPING", "ERROR_IMAGE", "MARK_TRIMING"};

// Turns the assignment round, from keys per function to a function per key. Keys without a
// function hold -1.
int32_t BrelmonteMain::BuildKeyTable() {
  Trace t("BrelmonteMain::BuildKeyTable", __LINE__);
  const QonGKeyAssign& keys = settings_.KeyAssign;
  bool any = false;
  for (int32_t f = 0; f < QonGKeyAssign::kFunctionCount && !any; ++f) any = keys.GetKeyCount(f) > 0;
  // With no key assigned to any function, the table is left as it was.
  if (!any) return 0;
  keyTable_.assign(size_t(kKeyCount), -1);
  bool noted = false;
  for (int32_t f = 0; f < QonGKeyAssign::kFunctionCount; ++f) {
    const int32_t n = keys.GetKeyCount(f);
    for (int32_t i = 0; i < n; ++i) {
      const int32_t key = keys.GetKey(f, i);
      if (key < 0 || key >= kKeyCount) {
        // A settings file may name any number; the table has 65 keys.
        if (!noted) {
          char line[96];
          std::snprintf(line, sizeof line, "BrelmonteMain::BuildKeyTable() : key %d of function %d skipped", key, f);
          QonYDebugLog::Instance().TraceText(line, "BrelmonteMain", __LINE__);
          // One bad key is logged per build, so a damaged settings file cannot flood the log.
          noted = true;
        }
        continue;
      }
      // If two functions claim the same key, the one with the higher number wins, because it is
      // written later.
      keyTable_[size_t(key)] = f;
    }
  }
  return 0;
}

// Mid grey is the starting value and stays in place when there is no transform or the translation
// fails. The result is packed with red in the lowest byte: red 1, green 2, blue 3 gives 0x030201.
void BrelmonteMain::UpdateBackgroundColour() {
  uint8_t rgb[3] = {128, 128, 128};
  QonZObjRef holder;
  GetDefaultICCFile(&holder, 0);
  if (auto* transform = dynamic_cast<QonZcmsTransform*>(holder.object)) {
    // One pixel, blue first.
    const uint8_t in[4] = {rgb[2], rgb[1], rgb[0], 0};
    uint8_t out[4] = {0, 0, 0, 0};
    if (transform->TranslateLine(in, out, 1)) {
      // The output pixel is also blue first, so the outer bytes are swapped back.
      rgb[0] = out[2];
      rgb[1] = out[1];
      rgb[2] = out[0];
    }
  }
  backgroundColour_ = uint32_t(rgb[0]) | (uint32_t(rgb[1]) << 8) | (uint32_t(rgb[2]) << 16);
}

// A null set keeps the present icons, while a set that is not a layer leaves all of them null. The
// entries of markImages_ are plain pointers to elements of the set, so the set and the pointers
// have to be replaced together.
void BrelmonteMain::SetMarkImages(QonZObjContents* set) {
  if (set == nullptr) return;
  markImageSet_.SetLocked(set);
  markImages_.assign(size_t(kMarkImageCount), nullptr);
  auto* layer = dynamic_cast<QonZLayer*>(set);
  if (layer == nullptr) return;
  for (int32_t k = 0; k < kMarkImageCount; ++k) {
    for (int32_t i = 0; i < layer->GetCount(); ++i) {
      QonZBSBase* e = layer->GetElement(i);
      const char* name = e != nullptr ? e->GetName() : nullptr;
      if (name != nullptr && std::strcmp(name, kMarkImageNames[k]) == 0) {
        markImages_[size_t(k)] = e;
        // The first element with a matching name is used. A name that is not found leaves its
        // entry null, which users of the table must expect.
        break;
      }
    }
  }
}

// Accepts exactly one bit from the lowest six: 4 gives 2, while 0, 6 and 64 give -1.
int32_t BrelmonteMain::MarkBitToIndex(int32_t bit) {
  for (int32_t i = 0; i < 6; ++i)
    if (bit == (1 << i)) return i;
  return -1;
}

// Writes one state per mark: -1 if no selected record was found, 0 if none of them has the mark, 1
// if all have it, 2 if they differ. For two records with marks 5 and 4, entry 0 ends as 2, entry 1
// as 0 and entry 2 as 1.
void BrelmonteMain::GetSelectedMarkStatus(std::vector<int32_t>* out) {
  Trace t("BrelmonteMain::GetSelectedMarkStatus", __LINE__);
  if (out == nullptr) return;
  out->assign(6, -1);
  const int32_t g = GetListGroup(displayType_);
  if (g < 0) return;
  QonZPtrArray& order = displayOrders_[g];
  // Counts the entries that have reached 2. That state is final, so the walk can stop once all six
  // are there.
  int32_t mixed = 0;
  for (int32_t n = 0; n < order.GetCount() && mixed < 6; ++n) {
    auto* r = static_cast<BrelmonteFileData*>(order.GetAt(n));
    if (r == nullptr || r->GetSelected() != 1) continue;
    const int32_t mark = r->GetUserMark();
    for (size_t i = 0; i < 6; ++i) {
      const bool set = (mark & (1 << i)) != 0;
      int32_t& e = (*out)[i];
      const int32_t before = e;
      if (e == -1)
        e = set ? 1 : 0;
      else if ((e == 0 && set) || (e == 1 && !set))
        e = 2;
      // The comparison with the earlier value counts each entry once, at the moment it turns
      // mixed.
      if (e == 2 && before != 2) ++mixed;
    }
  }
}

void BrelmonteMain::GetCurrentFileInfoText(QonZStringEx2* out) {
  if (out == nullptr) return;
  *out = QonZStringEx2();
  // The output is already emptied here, so without a current record the caller gets an empty text
  // and not the previous one.
  BrelmonteFileData* r = current_ == -1 ? nullptr : GetCurrentFileData();
  if (r == nullptr) return;
  QonYPathSpecA main;
  r->GetMainPathA(&main);
  QonZStringEx2 text = main.GetFileName();
  QonZTiffExif* exif = r->GetMainTiffExif(false, false);
  // Without Exif data the text is the file name alone. Otherwise a line with the shooting time
  // follows, then one with the f-number and exposure time.
  if (exif != nullptr && exif->GetIfdCount() > 0) {
    text.Append("\r\n");
    text.Append(GetShootingDateTimeText(exif));
    text.Append("\r\n");
    text.Append(GetFNumberText(exif));
    text.Append(", ");
    text.Append(GetExposureTimeText(exif));
  }
  *out = text;
}

// All three values are in rows, not records. Unless forced, a list that fits its page reports
// zeros and returns false. Each output pointer may be null.
bool BrelmonteMain::GetListScrollInfo(int32_t* total, int32_t* first, int32_t* page, bool force) {
  int32_t geometry[2] = {1, 0};
  if (GetListGroup(displayType_) < 0) {
    // No list is shown.
    if (total != nullptr) *total = 0;
    if (first != nullptr) *first = 0;
    if (page != nullptr) *page = 0;
    return false;
  }
  GetListGeometry(geometry);
  int32_t pageRows;
  int32_t perRow;
  bool narrow = false;
  switch (displayType_) {
    case 25:
      pageRows = 5;
      perRow = 5;
      break;
    case 100:
      pageRows = 10;
      perRow = 10;
      break;
    case 1000: {
      perRow = 6;
      const int32_t w = previewRect_.Width() / 6;
      // The cell height follows from the width: an area 600 pixels wide gives cells of 100. A
      // height of zero must not reach the division below.
      const int32_t h = CalcKomaHeight(w);
      // An area narrower than six pixels holds no cell and scrolls nothing.
      narrow = h <= 0;
      pageRows = narrow ? 0 : int32_t(std::trunc(double(previewRect_.Height()) / double(h)));
      break;
    }
    default:
      // Here the display type is itself the number of rows, with one record in each.
      pageRows = displayType_;
      perRow = 1;
      break;
  }
  int32_t t0 = 0, f0 = 0, p0 = 0;
  bool bar = false;
  if (!narrow && (force || geometry[1] > pageRows)) {
    t0 = geometry[1];
    const int32_t start = GetStartListIndex(displayType_);
    // Turns a record index into a row: with 5 records per row, start 50 is row 10. Every case
    // above sets perRow above zero, so the division is defined.
    f0 = start / perRow;
    p0 = pageRows;
    bar = true;
  }
  if (total != nullptr) *total = t0;
  if (first != nullptr) *first = f0;
  if (page != nullptr) *page = p0;
  return bar;
}

int16_t BrelmonteMain::CalcTargetWB(double* redFactor, double* blueFactor, const double source[2],
                                    const double target[2], const QonGDevelopParam* set) {
  // Works on a single selected record only; with none or several it returns -1 and leaves the
  // factors untouched.
  BrelmonteFileData* r = GetSingleSelectedFileData();
  if (r == nullptr) return -1;
  return r->CalcTargetWB(redFactor, blueFactor, source, target, set);
}

// A count of one is not enough, since current_ can be -1 or lie past the end of the list, so the
// index is checked too.
BrelmonteFileData* BrelmonteMain::GetSingleSelectedFileData() {
  if (BrelmonteSelectedCount.load() != 1) return nullptr;
  if (current_ < 0 || current_ >= files_.GetCount()) return nullptr;
  return GetFileData(current_);
}

// Only the caller that finds the guard at zero gets true. Later callers get false until the guard
// is zero again.
bool BrelmonteMain::BeginAreaDraw() {
  if (areaDrawGuard_ != 0) return false;
  areaDrawGuard_ = 1;
  return true;
}

int16_t BrelmonteMain::Printout(int32_t /*argument*/) {
  Trace t("BrelmonteMain::Printout", __LINE__);
  return 0;
}

void BrelmonteMain::SetLayerDispActive(bool on) { GetLayerDisp().SetActive(on); }
