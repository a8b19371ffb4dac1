// Batch rename of frames: every selected frame (its main file with every
// companion of the same base name) gets a name of three areas, a free text,
// a field of the shooting date, time or settings, and a sequence number in
// a chosen order. Sets move through temporary names first, so names can
// pass freely among the selected frames; a collision takes a numbered
// suffix or asks; a failure moves the sets back.
//
// Nothing is ever deleted or replaced: temporary names are chosen so that no
// name of the folder begins with them, and a name that is not a plain file
// name stops the run before any file moves.
#pragma once

#include <cstdint>
#include <vector>

#include "QonBasicLibs/QonY/QonYAbsolutePath.h"
#include "QonBasicLibs/core/QonZListTemplate.h"
#include "QonBasicLibs/core/QonZObjRef.h"
#include "QonBasicLibs/core/QonZStringEx2.h"

class QonZTiffExif;

struct BrelmonteRenameItem {
  // States.
  enum : int32_t { kAtOldName = 0, kAtTemporaryName = 1, kAtNewName = 2, kFailed = 3 };

  int32_t fileIndex = -1;
  // The frame's main file when the item was made.
  QonYPathSpecA path;
  // A copy of the record's Exif data (empty: none yet).
  QonZObjRef exif;
  // After a run: the temporary name (state 1) or the new one (state 2),
  // without extension.
  QonZStringEx2 newName;
  int32_t state = kAtOldName;
  uint8_t exifTried = 0;
  QonZStringEx2 shootingDate;
  // The number of the item's temporary name in this run (-1: its index).
  int32_t temporaryNumber = -1;
  // The files of the set as they were named before the run moved them.
  std::vector<QonYPathSpecA> originalFiles;

  // The main file's name with extension.
  QonZStringEx2 GetFileName() const { return path.GetFileName(); }
  // Its extension with the dot.
  QonZStringEx2 GetExtension() const;
  // "YYYY/MM/DD HH:MM:SS": the Exif shooting date when it is a date of
  // digits not starting with "0", else the file's time (the earlier of
  // its creation and last write), "ERROR" when the file cannot be had.
  const QonZStringEx2& GetShootingDateText();
  // The held Exif data; read from the file once when none is held.
  QonZTiffExif* GetExif();
  // Takes a copy (null: empties the reference).
  void SetExif(const QonZTiffExif* source);
};

using BrelmonteRenameItemList = QonZListTemplate<BrelmonteRenameItem>;

// The start number of the sequence, shared with the rename dialog (1 at
// program start).
extern int32_t BrelmonteRenameStartNumber;

class BrelmonteRenameBase {
public:
  static constexpr uint32_t kDefaultOptions = 0x50;
  static constexpr int32_t kFieldTypeCount = 7;

  // The items are not owned.
  BrelmonteRenameBase(BrelmonteRenameItemList* items, uint32_t options, const QonZStringEx2& areaA);
  virtual ~BrelmonteRenameBase() = default;
  BrelmonteRenameBase(const BrelmonteRenameBase&) = delete;
  BrelmonteRenameBase& operator=(const BrelmonteRenameBase&) = delete;

  // Unpacks the options, fills and sorts the order. 0.
  int16_t ApplyOptions();
  // Fills the order when empty and sorts it by the stored sort key; key 3
  // keeps it as it is.
  void SortItems(int32_t sortKey, bool descending);
  void GetOptions(uint32_t* options, QonZStringEx2* areaA) const;
  // Sets the packed options and the area-A text (the dialog's choices).
  void SaveChoice(uint32_t options, const QonZStringEx2& areaA);
  // The name of the item at an index of the order: its temporary name, or
  // area A, the field and the number; with the extension (in the chosen
  // case) unless withoutExtension.
  QonZStringEx2 BuildName(int32_t index, bool temporary, bool withoutExtension);
  static const char* GetFieldTitle(int32_t type);
  static const char* GetFieldExample(int32_t type);
  // 0 every item at its new name; 1 aborted by the user; 3 a target
  // existed; -2 no free suffix; -1 a name is no plain file name (nothing
  // moved) or a set could not be moved. Items keep the name their files
  // stand at: state 1 (at newName, a temporary name) when a set could not
  // go back.
  int16_t Execute();
  // Collision mode 1: another base name for the set at path (at its
  // temporary name); aborted set when the user aborts. Empty here.
  virtual QonZStringEx2 AskNewBaseName(const QonYPathSpecA& path, const QonZStringEx2& oldBaseName,
                                       const QonZStringEx2& proposed, uint8_t* aborted);

  // True for a base name that may be given to files: not empty, ".", "..",
  // no "/", backslash or control character, and with the extension at
  // most 255 bytes.
  static bool IsPlainBaseName(const QonZStringEx2& base, const QonZStringEx2& extension);
  // The area-B text of an item by field type.
  QonZStringEx2 GetFieldText(BrelmonteRenameItem* item, int32_t type);
  // The shooting-settings text (types 4 and 5) of Exif data (null: "").
  static QonZStringEx2 GetSettingsText(QonZTiffExif* exif, bool withFocalLength);

  const std::vector<BrelmonteRenameItem*>& GetOrder() const { return order_; }
  bool IsAborted() const { return aborted_ != 0; }
  int32_t GetFieldType() const { return fieldType_; }
  int32_t GetSortKey() const { return sortKey_; }

protected:
  void FillOrder();
  // Chooses each item's temporary number: no name of its folder (letters
  // folded) begins with its temporary name. False when none is free.
  bool ChooseTemporaryNumbers();
  // Every name the run would give is plain (checked before anything moves).
  bool AllNamesPlain();
  // The set of the item back to its old base name from where it stands.
  void RollBack(BrelmonteRenameItem* item);
  QonZStringEx2 OldBaseName(const BrelmonteRenameItem* item) const;
  QonYPathSpecA PathAt(const BrelmonteRenameItem* item, const QonZStringEx2& base) const;

  BrelmonteRenameItemList* items_;
  uint32_t options_;
  QonZStringEx2 areaA_;
  int32_t fieldType_ = 0;
  int32_t digitsMinusOne_ = 0;
  uint8_t descending_ = 0;
  int32_t extensionCase_ = 0;
  int32_t sortKey_ = 0;
  int32_t collisionMode_ = 0;
  std::vector<BrelmonteRenameItem*> order_;
  uint8_t aborted_ = 0;
};
