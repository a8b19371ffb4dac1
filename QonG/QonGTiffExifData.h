// The data behind the Exif information window: which file record is shown,
// which rows each of the three modes lists (the short list and all rows
// twice), which columns are shown, whether empty items and group headings
// are shown, and three lists that adjust texts and rows (text replacements,
// substitute keys, replacement rows). The window asks only for counts,
// titles and cell texts; the texts come from the record and its Exif data,
// the labels from the two-language label table.
#pragma once

#include <cstdint>

#include "QonBasicLibs/core/QonZBuffer.h"
#include "QonBasicLibs/core/QonZObjContents.h"
#include "QonBasicLibs/core/QonZStringEx2.h"
#include "QonG/QonGInfoLabel.h"

class QonGFileData;

class QonGTiffExifData : public QonGStringTable, public QonZObjContents {
public:
  // One element of the three custom lists: an id and two texts.
  class QonGTiffExifDataCustomData {
  public:
    QonGTiffExifDataCustomData() = default;
    QonGTiffExifDataCustomData(const QonGTiffExifDataCustomData&) = default;
    QonGTiffExifDataCustomData& operator=(const QonGTiffExifDataCustomData&) = default;
    virtual ~QonGTiffExifDataCustomData() = default;

    virtual void Set(int32_t id, const QonZStringEx2& first, const QonZStringEx2& second);
    virtual int32_t GetId() const { return id_; }
    virtual const QonZStringEx2& GetFirstText() const { return first_; }
    virtual const QonZStringEx2& GetSecondText() const { return second_; }

  private:
    int32_t id_ = -1;
    QonZStringEx2 first_;
    QonZStringEx2 second_;
  };
  using CustomList = QonZBuffer<QonGTiffExifDataCustomData>;

  // Row kinds of the table.
  static constexpr int32_t kRowItem = 0;
  static constexpr int32_t kRowGroup = 1;
  static constexpr int32_t kRowSection = 2;
  static constexpr int32_t kRowCount = 105;
  static constexpr int32_t kModeCount = 3;
  // The text of an item without a value in the information column.
  static constexpr const char* kNoValueText = "----------";

  QonGTiffExifData();
  ~QonGTiffExifData() override;
  QonGTiffExifData(const QonGTiffExifData&) = delete;
  QonGTiffExifData& operator=(const QonGTiffExifData&) = delete;

  bool CanDelete() override { return true; }

  // The outside record when one is set, else the private copy (may be none).
  virtual QonGFileData* GetFileData();
  // The rows of the current mode: the configured list when all rows and the
  // group headings are shown, else the visible one; null for a mode outside
  // 0..2.
  virtual const QonZBuffer<uint8_t>* GetRowList();
  // Rebuilds the visible lists of all three modes from the shown record; 0.
  virtual int16_t UpdateRows();
  // The stored TIFF type name of the seven keys whose type varies; -1 for
  // any other key or when the tag cannot be read.
  virtual int16_t GetTagTypeName(QonZStringEx2 key, QonZStringEx2* out);
  // Text and row kind of one cell; -1 outside the table. Labels and values
  // are code page 932 bytes, except the file's name and folder (see
  // IsFileSystemText).
  virtual int16_t GetCellText(int32_t column, int32_t row, QonZStringEx2* out, int32_t* kind);
  // Whether a cell holds a file-system text, the bytes of a name as it is on
  // disk (the information column of the FileName and FilePath rows), not a
  // code page 932 text; false outside the table.
  bool IsFileSystemText(int32_t column, int32_t row);
  // The display text of one item; -1 when the item has no value.
  virtual int16_t GetInformationText(QonZStringEx2 key, QonZStringEx2* out);
  // The information text, or that of the key's substitute when the
  // substitute is not listed on its own.
  virtual int16_t GetValueText(QonZStringEx2 key, QonZStringEx2* out, const QonZBuffer<uint8_t>* rows);
  virtual int32_t GetColumnCount() { return columns_.GetCount(); }
  virtual int32_t GetRowCount();
  virtual int16_t GetColumnTitle(int32_t column, QonZStringEx2* out);
  // Stores the mode unchecked and returns it.
  virtual int32_t SetMode(int32_t mode) { return mode_ = mode; }
  virtual int32_t GetMode() { return mode_; }
  // Shows a private copy of the record: without images, never writing.
  virtual int16_t SetFileDataCopy(QonGFileData* record);
  // Shows a record the caller keeps alive while it is set.
  virtual int16_t SetFileData(QonGFileData* record);
  virtual int16_t SetColumns(const QonZBuffer<int32_t>* columns);
  virtual bool HasFileData() { return GetFileData() != nullptr; }
  virtual int16_t SetShowAllRows(uint8_t flag);
  virtual uint8_t GetShowAllRows() { return showAllRows_; }
  virtual int16_t SetShowGroupHeadings(uint8_t flag);
  virtual uint8_t GetShowGroupHeadings() { return showGroupHeadings_; }
  virtual int16_t SetTextReplacements(const CustomList* list) { return SetList(&textReplacements_, list); }
  virtual int16_t GetTextReplacements(CustomList* out) { return GetList(textReplacements_, out); }
  virtual int16_t SetSubstituteKeys(const CustomList* list) { return SetList(&substituteKeys_, list); }
  virtual int16_t GetSubstituteKeys(CustomList* out) { return GetList(substituteKeys_, out); }
  virtual int16_t SetReplacementRows(const CustomList* list) { return SetList(&replacementRows_, list); }
  virtual int16_t GetReplacementRows(CustomList* out) { return GetList(replacementRows_, out); }

  // The constant row definitions.
  struct RowDefinition {
    int32_t label;  // text number of the label table
    const char* key;
    const char* id;
    const char* type;
    const char* count;
    int32_t RowKind;  // kRowItem, kRowGroup or kRowSection
  };
  static const RowDefinition* GetRowDefinition(int32_t row);

private:
  static int16_t SetList(CustomList* list, const CustomList* from);
  static int16_t GetList(const CustomList& list, CustomList* out);
  // The texts of the Exif IFD items (the main IFD and file items are in
  // GetInformationText itself).
  int16_t GetExifItemText(const QonZStringEx2& key, QonZStringEx2* out);
  bool ListHasKey(const QonZBuffer<uint8_t>& rows, const QonZStringEx2& key) const;
  void DropCopy();

  int32_t mode_ = 0;
  QonZBuffer<uint8_t> configured_[kModeCount];
  QonZBuffer<uint8_t> visible_[kModeCount];
  QonGFileData* copy_ = nullptr;
  uint8_t copyOwned_ = 0;
  QonGFileData* outside_ = nullptr;
  QonZBuffer<int32_t> columns_;
  uint8_t showAllRows_ = 1;
  uint8_t showGroupHeadings_ = 1;
  CustomList textReplacements_;
  CustomList substituteKeys_;
  CustomList replacementRows_;
};
