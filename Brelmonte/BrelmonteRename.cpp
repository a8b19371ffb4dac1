// The batch rename engine and the controller's two rename operations.
#include "Brelmonte/BrelmonteRename.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>

#include "Brelmonte/BrelmonteMain.h"
#include "Brelmonte/BrelmonteMainTrace.h"
#include "QonBasicLibs/QonY/QonYFolderOperations.h"
#include "QonBasicLibs/core/QonZStrSJIS.h"
#include "QonBasicLibs/metadata/QonZExifDisplayTexts.h"
#include "QonBasicLibs/metadata/QonZExifValues.h"
#include "QonBasicLibs/metadata/QonZExposureTime.h"
#include "QonBasicLibs/metadata/QonZTiffExif.h"
#include "QonE/devchain/QonERawKind.h"
#include "QonE/front/QonEEngineFront.h"
#include "platform/FileSystem.h"

// Gives sets of files that share a base name new names in two passes. CollectRenameItems turns the
// selected records into items, ApplyOptions unpacks the choices and sorts, and BuildName composes
// a name from an item's place in that order. Execute moves the sets to temporary names, then to
// final ones, and tries to take back those still at temporary names when a step fails. It does not
// unpack the options itself, so ApplyOptions has to run first. RenameItemInternal rewrites a
// record's path list for a new base name.
int32_t BrelmonteRenameStartNumber = 1;

namespace {

constexpr double kAbsent = -1e10;

// Compares with half the marker, -5e9, so a missing value need not match it exactly, while 0 and
// small negatives such as -2 still count as present.
bool Present(double v) { return v > kAbsent / 2; }

std::string AsciiLowered(const char* text) {
  std::string s(text);
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return s;
}

QonZStringEx2 BaseOf(const QonYPathSpecA& path) {
  QonZStringEx2 base;
  path.GetBaseNamePath(base, false);
  return base;
}

// True when the date text has digits at every date and time position.
bool DateDigits(const char* t) {
  static const int positions[] = {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18};
  for (int p : positions)
    if (t[p] < '0' || t[p] > '9') return false;
  return true;
}

}  // namespace

// ---- items --------------------------------------------------------------------------

QonZStringEx2 BrelmonteRenameItem::GetExtension() const {
  QonZStringEx2 text;
  path.GetFileKind().GetText(text);
  return text;
}

// Tries the held object, then a remembered failure, then the file. A success is remembered by exif
// and a failure by exifTried, so an unreadable file is not parsed again for later names. The
// pointer belongs to the item's reference; the caller must not release it.
QonZTiffExif* BrelmonteRenameItem::GetExif() {
  if (exif.object) return static_cast<QonZTiffExif*>(exif.object);
  if (exifTried) return nullptr;
  QonYPathSpecA p(path);
  int32_t code = DetectAndSetRawKind(p, false);
  if (code <= 0) code = p.GetFileKind().GetKind();
  QonZObjRef made;
  if (CreateMakerTiffExif(&made, code) != 0 || !made.object) made.SetLocked(new QonZTiffExif);
  auto* e = static_cast<QonZTiffExif*>(made.object);
  if (e->ReadFromFile(p.GetFullPathText()) != 0) {
    exif.SetLocked(nullptr);
    exifTried = 1;
    return nullptr;
  }
  exif.Assign(made);
  return e;
}

void BrelmonteRenameItem::SetExif(const QonZTiffExif* source) {
  exif.SetLocked(source ? source->Clone() : nullptr);
}

// The answer, even "ERROR", is kept in shootingDate. The sort asks for it at many comparisons, and
// the name built later must use the same date the sort saw.
const QonZStringEx2& BrelmonteRenameItem::GetShootingDateText() {
  if (shootingDate.GetLength() > 0) return shootingDate;
  QonZTiffExif* e = GetExif();
  if (e && e->GetIfdCount() >= 1) {
    QonZStringEx2 t = GetShootingDateTimeText(e);
    // Outside text becomes part of file names: only a date of digits is kept.
    if (t.GetLength() >= 19) {
      const char* s = t.GetString();
      // "0000/00/00 00:00:00" passes the digit test, so the check for a leading 0 is what turns
      // such an unset date away.
      if (s[0] != ' ' && s[0] != '0' && DateDigits(s)) {
        shootingDate = t.Left(19);
        return shootingDate;
      }
    }
  }
  plat::PathStatus st;
  QonYPathSpecA p(path);
  if (!plat::QueryPathStatus(p.GetFullPathText(), &st)) {
    shootingDate = "ERROR";
    return shootingDate;
  }
  int64_t t = st.writeTime;
  // A creation time of 0 counts as unknown; taken as a time, it would win as the earlier one and
  // date the file to 1970.
  if (st.creationTime != 0 && st.creationTime < t) t = st.creationTime;
  const std::time_t tt = static_cast<std::time_t>(t);
  struct tm local;
  char text[64];
  if (localtime_r(&tt, &local) == nullptr || std::strftime(text, sizeof text, "%Y/%m/%d %H:%M:%S", &local) == 0) {
    shootingDate = "ERROR";
  } else {
    shootingDate = text;
  }
  return shootingDate;
}

// ---- engine -------------------------------------------------------------------------

BrelmonteRenameBase::BrelmonteRenameBase(BrelmonteRenameItemList* items, uint32_t options,
                                         const QonZStringEx2& areaA)
    : items_(items), options_(options), areaA_(areaA) {}

// Holds pointers into the list and fills once: items added later are not picked up, and the list
// must keep its items for as long as this object is used.
void BrelmonteRenameBase::FillOrder() {
  if (!order_.empty() || !items_) return;
  for (int32_t i = 0; i < items_->GetCount(); ++i) order_.push_back(items_->GetValueAt(i));
}

// Bits 0-1 hold the sort key, 2-3 the collision mode, 4-7 the digits less one, 8-10 the field
// type, 11 descending and 12-13 the extension case. The default 0x50 thus gives 5 in bits 4-7, six
// digits, and 0 elsewhere: sorted by date, ascending, field "IMG", numbered suffixes on collision.
int16_t BrelmonteRenameBase::ApplyOptions() {
  sortKey_ = int32_t(options_ & 3);
  collisionMode_ = int32_t((options_ >> 2) & 3);
  digitsMinusOne_ = int32_t((options_ >> 4) & 15);
  fieldType_ = int32_t((options_ >> 8) & 7);
  descending_ = uint8_t((options_ >> 11) & 1);
  extensionCase_ = int32_t((options_ >> 12) & 3);
  SortItems(sortKey_, descending_ != 0);
  return 0;
}

void BrelmonteRenameBase::SortItems(int32_t sortKey, bool descending) {
  FillOrder();
  sortKey_ = sortKey;
  descending_ = descending ? 1 : 0;
  // Returns before the reversal below, so descending has no effect with key 3.
  if (sortKey_ == 3) return;
  const int32_t key = sortKey_;
  auto names = [key](BrelmonteRenameItem* a, BrelmonteRenameItem* b) {
    QonYPathSpecA pa(a->path), pb(b->path);
    std::string ta = pa.GetFullPathText(), tb = pb.GetFullPathText();
    const int c = key == 2 ? std::strcoll(ta.c_str(), tb.c_str()) : std::strcmp(ta.c_str(), tb.c_str());
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
  };
  // Date texts have a fixed width, so comparing them as text orders them by time, and "ERROR"
  // sorts after them because E follows the digits. Equal dates fall back to the full path. The
  // first comparison of an item may read its file.
  std::stable_sort(order_.begin(), order_.end(), [&](BrelmonteRenameItem* a, BrelmonteRenameItem* b) {
    if (key == 0) {
      const int c = std::strcmp(a->GetShootingDateText().GetString(), b->GetShootingDateText().GetString());
      if (c != 0) return c < 0;
    }
    return names(a, b) < 0;
  });
  if (descending_) std::reverse(order_.begin(), order_.end());
}

void BrelmonteRenameBase::GetOptions(uint32_t* options, QonZStringEx2* areaA) const {
  if (options) *options = options_;
  if (areaA) *areaA = areaA_;
}

void BrelmonteRenameBase::SaveChoice(uint32_t options, const QonZStringEx2& areaA) {
  options_ = options;
  areaA_ = areaA;
}

const char* BrelmonteRenameBase::GetFieldTitle(int32_t type) {
  static const char* const titles[kFieldTypeCount] = {
      "IMG (固定文字)", "撮影日 YYMMDD-", "撮影時 HHMMSS-", "撮影日時 YYMMDDHHMMSS-",
      "撮影状態-1 ISOAvTv-", "撮影状態-2 ISO_mmAvTv-", "なし (この領域を使用しない)"};
  return type >= 0 && type < kFieldTypeCount ? titles[type] : "";
}

const char* BrelmonteRenameBase::GetFieldExample(int32_t type) {
  static const char* const examples[6] = {"IMG", "041224-", "171559-", "041224171559-", "100F2,8Tv125-",
                                          "100_50mmF2,8Tv125-"};
  return type >= 0 && type < 6 ? examples[type] : "";
}

QonZStringEx2 BrelmonteRenameBase::GetSettingsText(QonZTiffExif* exif, bool withFocalLength) {
  QonZStringEx2 out;
  if (!exif) return out;
  QonZStringEx2 piece;
  const int32_t iso = exif->GetIsoSpeedRatings();
  if (iso != INT32_MIN) {
    piece.Format("%d", iso);
    out.Append(piece);
  }
  if (withFocalLength) {
    const double f = exif->GetFocalLength();
    if (Present(f)) {
      if (f < 10)
        piece.Format("%1.1fmm", f);
      else
        piece.Format("%dmm", int(f));
      // Without the underscore ISO 100 and 50 mm would run together as "10050mm"; with no ISO in
      // front none is needed.
      if (out.GetLength() > 0) out.Append('_');
      out.Append(piece);
    }
  }
  double fn = exif->GetFNumber();
  if (!Present(fn)) {
    const double av = exif->GetApertureValue();
    // The digits below are cut off, not rounded. A computed 2.799 becomes 2.849 and prints "F2,8",
    // where the bare value would print "F2,7".
    if (Present(av)) fn = ApertureValueToFNumber(av) + 0.05;
  }
  if (Present(fn) && fn > 0 && fn < 1e6) {
    if (fn < 10)
      piece.Format("F%d,%d", int(fn), int(10.0 * fn) % 10);
    else
      piece.Format("F%d", int(fn));
    out.Append(piece);
  }
  const double tv = exif->GetShutterSpeedValue();
  const double t = Present(tv) ? ShutterSpeedValueToExposureTime(tv) : exif->GetExposureTime();
  if (Present(t)) {
    const QonZStringEx2 time = FormatExposureTime(t, nullptr, true, QonZStringEx2(""));
    if (time.GetLength() > 0) {
      out.Append("Tv");
      out.Append(time);
      if (t > 0.275 && t < 61) out.Append('s');
    }
  }
  return out;
}

QonZStringEx2 BrelmonteRenameBase::GetFieldText(BrelmonteRenameItem* item, int32_t type) {
  QonZStringEx2 out;
  // Copies two characters from each position: "2004/12/24 17:15:59" with 2, 5, 8 gives "041224". A
  // position beyond the end adds nothing.
  auto take = [&](const QonZStringEx2& date, std::initializer_list<int> positions) {
    for (int p : positions)
      if (p < date.GetLength()) out.Append(date.Mid(p, 2));
  };
  switch (type) {
    case 0: out = "IMG"; break;
    case 1: take(item->GetShootingDateText(), {2, 5, 8}); out.Append('-'); break;
    case 2: take(item->GetShootingDateText(), {11, 14, 17}); out.Append('-'); break;
    case 3: take(item->GetShootingDateText(), {2, 5, 8, 11, 14, 17}); out.Append('-'); break;
    case 4:
    case 5:
      out = GetSettingsText(item->GetExif(), type == 5);
      if (out.GetLength() > 0) out.Append('-');
      break;
    default: break;
  }
  return out;
}

QonZStringEx2 BrelmonteRenameBase::BuildName(int32_t index, bool temporary, bool withoutExtension) {
  FillOrder();
  QonZStringEx2 name;
  if (index < 0 || size_t(index) >= order_.size()) return name;
  BrelmonteRenameItem* item = order_[size_t(index)];
  if (temporary) {
    name.Format("$QONtmp%05d", item->temporaryNumber >= 0 ? item->temporaryNumber : index);
  } else {
    name = areaA_;
    name.Append(GetFieldText(item, fieldType_));
    char format[16];
    // With digitsMinusOne_ 5 the format is "%06d", so start number 1 and index 0 give "000001".
    // The width is a minimum: 12 under "%01d" prints as "12", so a long run outgrows its digits
    // without repeating a number.
    std::snprintf(format, sizeof format, "%%0%dd", digitsMinusOne_ + 1);
    char number[64];
    std::snprintf(number, sizeof number, format, BrelmonteRenameStartNumber + index);
    name.Append(number);
  }
  if (!withoutExtension) {
    QonZStringEx2 ext = item->GetExtension();
    char* p = ext.SetLength(ext.GetLength());
    for (int i = 0; i < ext.GetLength(); ++i) {
      if (extensionCase_ == 1 && p[i] >= 'a' && p[i] <= 'z') p[i] = char(p[i] - 'a' + 'A');
      if (extensionCase_ == 2 && p[i] >= 'A' && p[i] <= 'Z') p[i] = char(p[i] - 'A' + 'a');
    }
    name.Append(ext);
  }
  return name;
}

// An empty answer fails NameFits in Execute, so without an override a collision in a mode other
// than 0 ends the run with -1 instead of asking forever.
QonZStringEx2 BrelmonteRenameBase::AskNewBaseName(const QonYPathSpecA&, const QonZStringEx2&, const QonZStringEx2&,
                                                  uint8_t*) {
  return QonZStringEx2();
}

bool BrelmonteRenameBase::IsPlainBaseName(const QonZStringEx2& base, const QonZStringEx2& extension) {
  const char* s = base.GetString();
  if (base.GetLength() == 0 || std::strcmp(s, ".") == 0 || std::strcmp(s, "..") == 0) return false;
  for (const char* p = s; *p; ++p) {
    // Testing single bytes works for Shift-JIS text too, since the second byte of a double-byte
    // character starts at 0x40 and is not 0x7F.
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c < 0x20 || c == 0x7F || c == '/') return false;
  }
  // A backslash byte, 0x5C, can be the second half of a Shift-JIS character, so the search goes by
  // characters; a byte search would refuse valid Japanese names.
  if (QonZStrFindCharSJIS(s, '\\') >= 0) return false;
  return base.GetLength() + extension.GetLength() <= 255;
}

QonZStringEx2 BrelmonteRenameBase::OldBaseName(const BrelmonteRenameItem* item) const { return BaseOf(item->path); }

QonYPathSpecA BrelmonteRenameBase::PathAt(const BrelmonteRenameItem* item, const QonZStringEx2& base) const {
  QonYPathSpecA p(item->path);
  p.SetFileBaseName(base.GetString());
  return p;
}

namespace {

// The extensions of the item's set as it stands now (the main file's when
// the set cannot be listed).
std::vector<QonZStringEx2> SetExtensions(const BrelmonteRenameItem* item) {
  std::vector<QonZStringEx2> out;
  QonYPathList files;
  if (ListFilesWithBaseName(item->path, files) == 0) {
    for (int32_t i = 0; i < files.GetCount(); ++i) {
      QonZStringEx2 e;
      files.GetValueAt(i)->GetFileKind().GetText(e);
      out.push_back(e);
    }
  }
  QonZStringEx2 e;
  item->path.GetFileKind().GetText(e);
  out.push_back(e);
  return out;
}

// The base name fits every file of the set and the path room.
bool NameFits(const QonYPathSpecA& path, const std::vector<QonZStringEx2>& extensions, const QonZStringEx2& base) {
  QonYPathSpecA p(path);
  const int folderLength = int(std::strlen(p.GetFullPathText())) - p.GetFileName().GetLength();
  for (const QonZStringEx2& e : extensions) {
    if (!BrelmonteRenameBase::IsPlainBaseName(base, e)) return false;
    if (folderLength + base.GetLength() + e.GetLength() >= QonYPathSpecA::kMaxFullPath) return false;
  }
  return true;
}

}  // namespace

bool BrelmonteRenameBase::AllNamesPlain() {
  for (size_t i = 0; i < order_.size(); ++i) {
    const QonZStringEx2 base = BuildName(int32_t(i), false, true);
    if (!NameFits(order_[i]->path, SetExtensions(order_[i]), base)) return false;
  }
  return true;
}

// Lists each folder once, before anything moves, and compares lowered names by prefix, so an
// existing "$QONTMP00000.jpg" rules out number 0 whatever its extension. The counter runs on
// across folders, so no two items share a number. A folder that cannot be listed fails the whole
// run.
bool BrelmonteRenameBase::ChooseTemporaryNumbers() {
  std::map<std::string, std::vector<std::string>> folders;  // folder -> lowered names
  int32_t next = 0;
  for (BrelmonteRenameItem* item : order_) {
    QonYPathSpecA p(item->path);
    const std::string full = p.GetFullPathText();
    const std::string folder = full.substr(0, full.rfind('/') + 1);
    auto [it, made] = folders.try_emplace(folder);
    if (made) {
      std::error_code ec;
      for (std::filesystem::directory_iterator d(folder, ec), end; !ec && d != end; d.increment(ec))
        it->second.push_back(AsciiLowered(d->path().filename().c_str()));
      if (ec) return false;
    }
    for (;; ++next) {
      // Five digits are the limit: with six, one temporary name could be the beginning of another.
      if (next > 99999) return false;
      char name[32];
      std::snprintf(name, sizeof name, "$qontmp%05d", next);
      const size_t n = std::strlen(name);
      bool taken = false;
      for (const std::string& s : it->second)
        if (s.compare(0, n, name) == 0) {
          taken = true;
          break;
        }
      if (!taken) break;
    }
    item->temporaryNumber = next++;
  }
  return true;
}

namespace {

// Whether the item's main file stands at the base name (after a failed
// move of its set that could not be undone).
bool MainAt(const BrelmonteRenameItem* item, const QonZStringEx2& to) {
  QonYPathSpecA p(item->path);
  p.SetFileBaseName(to.GetString());
  return PathSpecFileExists(p);
}

}  // namespace

void BrelmonteRenameBase::RollBack(BrelmonteRenameItem* item) {
  // Each file goes back to its own old name, spelt as it was.
  std::vector<std::pair<QonYPathSpecA, QonYPathSpecA>> moves;  // (from, to)
  // This loop merely lists the moves. An old name that is taken ends the rollback before a file
  // has moved, which keeps the set together at its temporary name.
  for (const QonYPathSpecA& old : item->originalFiles) {
    QonYPathSpecA from(item->path);
    from.SetFileBaseName(item->newName.GetString());
    from.SetFileKind(old.GetFileKind());
    if (!PathSpecFileExists(from)) continue;  // not moved with the set
    if (PathSpecFileExists(old)) return;      // its old name is taken now
    moves.emplace_back(from, old);
  }
  std::vector<size_t> done;
  for (size_t i = 0; i < moves.size(); ++i) {
    if (moves[i].first.RenameTo(moves[i].second) != 0) {
      // Undoes the moves already made, last first, so the set is not left split between two base
      // names.
      for (auto it = done.rbegin(); it != done.rend(); ++it) moves[*it].second.RenameTo(moves[*it].first);
      return;  // stays at its temporary name, in state 1
    }
    done.push_back(i);
  }
  item->state = BrelmonteRenameItem::kAtOldName;
  item->newName = OldBaseName(item);
}

// Two passes are needed because a target may be the present name of another selected set: when
// 000001 becomes 000002 and 000002 becomes 000003, moving directly would collide at the first
// step. Both loops stop at the first nonzero status, and sets not yet reached stay where they are.
int16_t BrelmonteRenameBase::Execute() {
  FillOrder();
  for (BrelmonteRenameItem* item : order_) {
    item->state = BrelmonteRenameItem::kAtOldName;
    item->newName.Empty();
  }
  // Names from outside text are checked before anything moves.
  if (!AllNamesPlain() || !ChooseTemporaryNumbers()) return -1;
  int16_t status = 0;
  for (size_t i = 0; i < order_.size() && status == 0; ++i) {
    BrelmonteRenameItem* item = order_[i];
    const QonZStringEx2 temp = BuildName(int32_t(i), true, true);
    // The file list has to be taken before the move, because RollBack needs the old names as they
    // were spelt.
    item->originalFiles.clear();
    QonYPathList files;
    if (ListFilesWithBaseName(item->path, files) == 0)
      for (int32_t k = 0; k < files.GetCount(); ++k) item->originalFiles.push_back(*files.GetValueAt(k));
    status = RenameFilesWithBaseName(item->path, temp.GetString());
    // A move that reports failure may still have carried the main file over. Marking the item as
    // temporary lets RollBack pick it up.
    if (status == 0 || MainAt(item, temp)) {
      item->state = BrelmonteRenameItem::kAtTemporaryName;
      item->newName = temp;
    }
  }
  for (size_t i = 0; i < order_.size() && status == 0; ++i) {
    BrelmonteRenameItem* item = order_[i];
    const std::vector<QonZStringEx2> extensions = SetExtensions(item);
    const QonYPathSpecA at = PathAt(item, item->newName);
    QonZStringEx2 base = BuildName(int32_t(i), false, true);
    QonZStringEx2 used = base;
    int16_t r = RenameFilesWithBaseName(at, base.GetString());
    while (r == 3 && status == 0) {
      if (collisionMode_ == 0) {
        // Tries "IMG000001_1" up to "IMG000001_100". The suffix lengthens the name, so each try is
        // checked again; one that no longer fits gives -1 and ends the search. If all hundred are
        // taken the status is -2.
        for (int n = 1; n <= 100 && r == 3; ++n) {
          used.Format("%s_%d", base.GetString(), n);
          r = NameFits(item->path, extensions, used) ? RenameFilesWithBaseName(at, used.GetString()) : int16_t(-1);
        }
        if (r == 3) status = -2;
        break;
      }
      uint8_t abort = 0;
      const QonZStringEx2 answer = AskNewBaseName(at, OldBaseName(item), used, &abort);
      aborted_ = uint8_t(aborted_ | abort);
      if (aborted_) {
        status = 1;
        break;
      }
      // The answer becomes the next proposal, so if it collides too, the user is asked again with
      // that name shown.
      used = answer;
      r = NameFits(item->path, extensions, used) ? RenameFilesWithBaseName(at, used.GetString()) : int16_t(-1);
    }
    if (status != 0) break;
    if (r == 0 || MainAt(item, used)) {
      item->state = BrelmonteRenameItem::kAtNewName;
      item->newName = used;
    }
    status = r;
  }
  if (status == 0) return 0;
  // Sets already at their new names stay there. If one of them now occupies the old name of a set
  // still to go back, RollBack leaves that set at its temporary name in state 1, and newName tells
  // where its files are.
  for (BrelmonteRenameItem* item : order_)
    if (item->state == BrelmonteRenameItem::kAtTemporaryName || item->state == BrelmonteRenameItem::kFailed)
      RollBack(item);
  return status;
}

// ---- controller ---------------------------------------------------------------------

int16_t BrelmonteMain::CollectRenameItems(BrelmonteRenameItemList* items) {
  BrelmonteMainTrace t("BrelmonteMain::CollectRenameItems", __LINE__);
  QonZPtrArray* order = GetDisplayOrder(GetListGroup(displayType_));
  if (!order || !items) return 0;
  for (int32_t i = 0; i < order->GetCount(); ++i) {
    auto* r = static_cast<BrelmonteFileData*>(order->GetAt(i));
    if (!r || r->GetSelected() != 1) continue;
    UnlockFile(r->fileIndex);
    for (int32_t c = 0; c < 3; ++c) r->ReleaseImageCache(c);
    r->ClearImages();
    BrelmonteRenameItem item;
    item.fileIndex = r->fileIndex;
    r->GetFirstPath(&item.path);
    item.SetExif(r->GetMainTiffExif(false, true));
    // Items are appended in display order, which is the order that sort key 3 keeps.
    items->AddTail(item);
  }
  return 0;
}

int16_t BrelmonteMain::RenameItemInternal(int32_t index, const QonZStringEx2& newBaseName) {
  BrelmonteMainTrace t("BrelmonteMain::RenameItemInternal()", __LINE__);
  BrelmonteFileData* r = GetFileData(index);
  if (!r || r->GetPathList().empty()) return -1;
  QonYPathSpecA first;
  r->GetFirstPath(&first);
  std::vector<QonYPathSpecA> paths;
  for (const QonYPathSpecA& old : r->GetPathList()) {
    QonYPathSpecA p(first);
    p.SetFileBaseName(newBaseName.GetString());
    p.SetFileKind(old.GetFileKind());
    paths.push_back(p);
  }
  const int16_t status = int16_t(r->SetPathList(paths.data(), int32_t(paths.size())));
  // Dropped whether or not the new path list was accepted, unlike the caption, which is refreshed
  // on success alone.
  r->displayRef.SetLocked(nullptr);
  // The frame's caption names it by its new name: the kept caption goes,
  // and a cell that shows the frame takes the new one at once.
  if (status == 0) RefreshCaption(r);
  return status;
}
