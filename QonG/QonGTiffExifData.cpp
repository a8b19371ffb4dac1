// The table logic of the Exif information window: the constant rows, the
// three row lists, the column kinds and titles, cell texts, stored type
// names and the rebuilding of the visible rows.
#include "QonG/QonGTiffExifData.h"

#include <cstring>
#include <new>
#include <vector>

#include "QonBasicLibs/metadata/QonZTiffExif.h"
#include "QonG/QonGFileData/QonGFileData.h"
#include "QonG/QonGLibrarySwitches.h"

namespace {

constexpr int16_t kFail = -1;

// The position in this table is the row number that kShortList, configured_ and visible_ store as
// a byte, so inserting or moving an entry means adapting kShortList and kRowCount too. It is also
// the display order, because UpdateRows keeps the order of the configured lists. Headings carry an
// empty key, which the key searches below rely on.
const QonGTiffExifData::RowDefinition ExifRowTable[QonGTiffExifData::kRowCount] = {
    {15, "", "", "", "", QonGTiffExifData::kRowSection},  // 0
    {16, "FileName", "", "", "", QonGTiffExifData::kRowItem},  // 1
    {17, "FileSize", "", "", "", QonGTiffExifData::kRowItem},  // 2
    {18, "FilePath", "", "", "", QonGTiffExifData::kRowItem},  // 3
    {19, "FileUpdateTime", "", "", "", QonGTiffExifData::kRowItem},  // 4
    {20, "", "", "", "", QonGTiffExifData::kRowSection},  // 5
    {21, "", "", "", "", QonGTiffExifData::kRowGroup},  // 6
    {22, "ImageWidth", "256", "SHORT or LONG", "1", QonGTiffExifData::kRowItem},  // 7
    {23, "ImageLength", "257", "SHORT or LONG", "1", QonGTiffExifData::kRowItem},  // 8
    {24, "BitsPerSample", "258", "SHORT", "3", QonGTiffExifData::kRowItem},  // 9
    {25, "Compression", "259", "SHORT", "1", QonGTiffExifData::kRowItem},  // 10
    {26, "Photometricinterpretation", "262", "SHORT", "1", QonGTiffExifData::kRowItem},  // 11
    {27, "Orientation", "274", "SHORT", "1", QonGTiffExifData::kRowItem},  // 12
    {28, "SamplesPerPixel", "277", "SHORT", "1", QonGTiffExifData::kRowItem},  // 13
    {29, "PlanarConfiguration", "284", "SHORT", "1", QonGTiffExifData::kRowItem},  // 14
    {30, "YCbCrSubSampling", "530", "SHORT", "2", QonGTiffExifData::kRowItem},  // 15
    {31, "YCbCrPositioning", "531", "SHORT", "1", QonGTiffExifData::kRowItem},  // 16
    {32, "XResolution", "282", "RATIONAL", "1", QonGTiffExifData::kRowItem},  // 17
    {33, "YResolution", "283", "RATIONAL", "1", QonGTiffExifData::kRowItem},  // 18
    {34, "ResolutionUnit", "296", "SHORT", "1", QonGTiffExifData::kRowItem},  // 19
    {35, "", "", "", "", QonGTiffExifData::kRowGroup},  // 20
    {36, "StripOffsets", "273", "SHORT or LONG", "StripsPerImage(xSamplePerPixel)", QonGTiffExifData::kRowItem},  // 21
    {37, "RowsPerStrip", "278", "SHORT or LONG", "1", QonGTiffExifData::kRowItem},  // 22
    {38, "StripByteCounts", "279", "SHORT or LONG", "StripsPerImage(xSamplePerPixel)", QonGTiffExifData::kRowItem},  // 23
    {39, "JPEGInterchangeFormat", "513", "LONG", "1", QonGTiffExifData::kRowItem},  // 24
    {40, "JPEGInterchangeFormatLength", "514", "LONG", "1", QonGTiffExifData::kRowItem},  // 25
    {41, "", "", "", "", QonGTiffExifData::kRowGroup},  // 26
    {42, "TransferFunction", "301", "SHORT", "3x256", QonGTiffExifData::kRowItem},  // 27
    {43, "WhitePoint", "318", "RATIONAL", "2", QonGTiffExifData::kRowItem},  // 28
    {44, "PrimaryChromaticities", "319", "RATIONAL", "6", QonGTiffExifData::kRowItem},  // 29
    {45, "YCbCrCoefficients", "529", "RATIONAL", "3", QonGTiffExifData::kRowItem},  // 30
    {46, "ReferenceBlackWhite", "532", "RATIONAL", "6", QonGTiffExifData::kRowItem},  // 31
    {47, "", "", "", "", QonGTiffExifData::kRowGroup},  // 32
    {48, "DateTime", "306", "ASCII", "20", QonGTiffExifData::kRowItem},  // 33
    {49, "ImageDescription", "270", "ASCII", "Any", QonGTiffExifData::kRowItem},  // 34
    {50, "Make", "271", "ASCII", "Any", QonGTiffExifData::kRowItem},  // 35
    {51, "Model", "272", "ASCII", "Any", QonGTiffExifData::kRowItem},  // 36
    {52, "SoftWare", "305", "ASCII", "Any", QonGTiffExifData::kRowItem},  // 37
    {53, "Artist", "315", "ASCII", "Any", QonGTiffExifData::kRowItem},  // 38
    {54, "Copyright", "33432", "ASCII", "Any", QonGTiffExifData::kRowItem},  // 39
    {55, "", "", "", "", QonGTiffExifData::kRowSection},  // 40
    {56, "", "", "", "", QonGTiffExifData::kRowGroup},  // 41
    {57, "ExifVersion", "36864", "UNDEFINED", "4", QonGTiffExifData::kRowItem},  // 42
    {58, "FlashpixVersion", "40960", "UNDEFINED", "4", QonGTiffExifData::kRowItem},  // 43
    {59, "", "", "", "", QonGTiffExifData::kRowGroup},  // 44
    {60, "ColorSpace", "40961", "SHORT", "1", QonGTiffExifData::kRowItem},  // 45
    {61, "", "", "", "", QonGTiffExifData::kRowGroup},  // 46
    {62, "ComponentsConfiguration", "37121", "UNDEFINED", "4", QonGTiffExifData::kRowItem},  // 47
    {63, "CompressedBitsPerPixel", "37122", "RATIONAL", "1", QonGTiffExifData::kRowItem},  // 48
    {64, "PixelXDimension", "40962", "SHORT or LONG", "1", QonGTiffExifData::kRowItem},  // 49
    {65, "PixelYDimension", "40963", "SHORT or LONG", "1", QonGTiffExifData::kRowItem},  // 50
    {66, "", "", "", "", QonGTiffExifData::kRowGroup},  // 51
    {67, "MakerNote", "37500", "UNDEFINED", "Any", QonGTiffExifData::kRowItem},  // 52
    {68, "UserComment", "37510", "UNDEFINED", "Any", QonGTiffExifData::kRowItem},  // 53
    {69, "", "40964", "", "", QonGTiffExifData::kRowGroup},  // 54
    {70, "RelatedSoundFile", "40964", "ASCII", "13", QonGTiffExifData::kRowItem},  // 55
    {71, "", "", "", "", QonGTiffExifData::kRowGroup},  // 56
    {72, "DateTimeOriginal", "36867", "ASCII", "20", QonGTiffExifData::kRowItem},  // 57
    {73, "DateTimeDigitized", "36868", "ASCII", "20", QonGTiffExifData::kRowItem},  // 58
    {74, "SubSecTime", "37520", "ASCII", "Any", QonGTiffExifData::kRowItem},  // 59
    {75, "SubSecTimeOriginal", "37521", "ASCII", "Any", QonGTiffExifData::kRowItem},  // 60
    {76, "SubSecTimeDigitized", "37522", "ASCII", "Any", QonGTiffExifData::kRowItem},  // 61
    {77, "", "", "", "", QonGTiffExifData::kRowGroup},  // 62
    {78, "ExposureTime", "33434", "RATIONAL", "1", QonGTiffExifData::kRowItem},  // 63
    {79, "FNumber", "33437", "RATIONAL", "1", QonGTiffExifData::kRowItem},  // 64
    {80, "ExposureProgram", "34850", "SHORT", "1", QonGTiffExifData::kRowItem},  // 65
    {81, "SpectralSensitivity", "34852", "ASCII", "Any", QonGTiffExifData::kRowItem},  // 66
    {82, "ISOSpeedRatings", "34855", "SHORT", "Any", QonGTiffExifData::kRowItem},  // 67
    {83, "OECF", "34856", "UNDEFINED", "Any", QonGTiffExifData::kRowItem},  // 68
    {84, "ShutterSpeedValue", "37377", "SRATIONAL", "1", QonGTiffExifData::kRowItem},  // 69
    {85, "ApertureValue", "37378", "RATIONAL", "1", QonGTiffExifData::kRowItem},  // 70
    {86, "BrightnessValue", "37379", "SRATIONAL", "1", QonGTiffExifData::kRowItem},  // 71
    {87, "ExposureBiasValue", "37380", "SRATIONAL", "1", QonGTiffExifData::kRowItem},  // 72
    {88, "MaxApertureValue", "37381", "RATIONAL", "1", QonGTiffExifData::kRowItem},  // 73
    {89, "SubjectDistance", "37382", "RATIONAL", "1", QonGTiffExifData::kRowItem},  // 74
    {90, "MeteringMode", "37383", "SHORT", "1", QonGTiffExifData::kRowItem},  // 75
    {91, "LightSource", "37384", "SHORT", "1", QonGTiffExifData::kRowItem},  // 76
    {92, "Flash", "37385", "SHORT", "1", QonGTiffExifData::kRowItem},  // 77
    {93, "FocalLength", "37386", "RATIONAL", "1", QonGTiffExifData::kRowItem},  // 78
    {94, "SubjectArea", "37396", "SHORT", "2 or 3 or 4", QonGTiffExifData::kRowItem},  // 79
    {95, "FlashEnergy", "41483", "RATIONAL", "1", QonGTiffExifData::kRowItem},  // 80
    {96, "SpatialFrequencyResponse", "41484", "UNDEFINED", "Any", QonGTiffExifData::kRowItem},  // 81
    {97, "FocalPlaneXResolution", "41486", "RATIONAL", "1", QonGTiffExifData::kRowItem},  // 82
    {98, "FocalPlaneYResolution", "41487", "RATIONAL", "1", QonGTiffExifData::kRowItem},  // 83
    {99, "FocalPlaneResolutionUnit", "41488", "SHORT", "1", QonGTiffExifData::kRowItem},  // 84
    {100, "SubjectLocation", "41492", "SHORT", "2", QonGTiffExifData::kRowItem},  // 85
    {101, "ExposureIndex", "41493", "RATIONAL", "1", QonGTiffExifData::kRowItem},  // 86
    {102, "SensingMethod", "41495", "SHORT", "1", QonGTiffExifData::kRowItem},  // 87
    {103, "FileSource", "41728", "UNDEFINED", "1", QonGTiffExifData::kRowItem},  // 88
    {104, "SceneType", "41729", "UNDEFINED", "1", QonGTiffExifData::kRowItem},  // 89
    {105, "CFAPattern", "41730", "UNDEFINED", "Any", QonGTiffExifData::kRowItem},  // 90
    {106, "CustomRendered", "41985", "SHORT", "1", QonGTiffExifData::kRowItem},  // 91
    {107, "ExposureMode", "41986", "SHORT", "1", QonGTiffExifData::kRowItem},  // 92
    {108, "WhiteBalance", "41987", "SHORT", "1", QonGTiffExifData::kRowItem},  // 93
    {109, "DigitalZoomRatio", "41988", "RATIONAL", "1", QonGTiffExifData::kRowItem},  // 94
    {110, "FocalLengthIn35mmFilm", "41989", "SHORT", "1", QonGTiffExifData::kRowItem},  // 95
    {111, "SceneCaptureType", "41990", "SHORT", "1", QonGTiffExifData::kRowItem},  // 96
    {112, "GainControl", "41991", "SHORT", "1", QonGTiffExifData::kRowItem},  // 97
    {113, "Contrast", "41992", "SHORT", "1", QonGTiffExifData::kRowItem},  // 98
    {114, "Saturation", "41993", "SHORT", "1", QonGTiffExifData::kRowItem},  // 99
    {115, "Sharpness", "41994", "SHORT", "1", QonGTiffExifData::kRowItem},  // 100
    {116, "DeviceSettingDescription", "41995", "UNDEFINED", "Any", QonGTiffExifData::kRowItem},  // 101
    {117, "SubjectDistanceRange", "41996", "SHORT", "1", QonGTiffExifData::kRowItem},  // 102
    {118, "", "", "", "", QonGTiffExifData::kRowGroup},  // 103
    {119, "ImageUniqueID", "42016", "ASCII", "33", QonGTiffExifData::kRowItem},  // 104
};

// The short list of mode 0: file items, image size, make and model and the
// main shooting data.
const uint8_t kShortList[] = {0,  1,  3,  4,  5,  7,  8,  35, 36, 40, 57, 67,
                              69, 70, 72, 75, 77, 78, 93, 95, 98, 99, 100};

// Column titles by column id.
const int32_t ExifColumnLabelTable[6] = {120, 120, 121, 122, 123, 124};

// Indexed by the TIFF field type code, which runs from 1 to 12; slot 0 only keeps codes and
// indexes equal, so type 3 reads "SHORT" and type 12 "DOUBLE".
const char* const kTypeNames[13] = {"",      "BYTE",      "ASCII",     "SHORT", "LONG",  "RATIONAL", "SBYTE",
                                    "UNDEFINED", "SSHORT", "SLONG", "SRATIONAL", "FLOAT", "DOUBLE"};

bool Equals(const QonZStringEx2& a, const char* b) { return std::strcmp(a.GetString(), b ? b : "") == 0; }

void SetBytes(QonZBuffer<uint8_t>* list, const uint8_t* rows, int32_t count) {
  list->Alloc(count, true);
  if (list->GetData()) std::memcpy(list->GetData(), rows, size_t(count));
}

// The first row whose key is the text; -1 when none.
int32_t FindRowOfKey(const QonZStringEx2& key) {
  // Headings have an empty key too, so an empty search text would otherwise find row 0, a section,
  // instead of nothing.
  if (key.GetLength() == 0) return -1;
  for (int32_t r = 0; r < QonGTiffExifData::kRowCount; ++r)
    if (Equals(key, ExifRowTable[r].key)) return r;
  return -1;
}

}  // namespace

void QonGTiffExifData::QonGTiffExifDataCustomData::Set(int32_t id, const QonZStringEx2& first,
                                                        const QonZStringEx2& second) {
  // The id is compared only for text replacements, where it is a column id; substitute keys and
  // replacement rows are matched by the first text alone.
  id_ = id;
  first_ = first;
  second_ = second;
}

const QonGTiffExifData::RowDefinition* QonGTiffExifData::GetRowDefinition(int32_t row) {
  return row >= 0 && row < kRowCount ? &ExifRowTable[row] : nullptr;
}

QonGTiffExifData::QonGTiffExifData() {
  // Mode 0 gets the short list; modes 1 and 2 both get every row from 0 to 104 in table order.
  SetBytes(&configured_[0], kShortList, int32_t(sizeof kShortList));
  uint8_t all[kRowCount];
  for (int32_t r = 0; r < kRowCount; ++r) all[r] = uint8_t(r);
  SetBytes(&configured_[1], all, kRowCount);
  SetBytes(&configured_[2], all, kRowCount);
  // Until a record is set UpdateRows leaves the visible lists alone, so they start out equal to
  // the configured ones and the table has rows even without a record.
  for (int32_t m = 0; m < kModeCount; ++m) visible_[m] = configured_[m];
  // Column ids, not positions: 0 is the label and 5 the value read from the record.
  const int32_t defaultColumns[2] = {0, 5};
  columns_.Alloc(2, true);
  if (columns_.GetData()) std::memcpy(columns_.GetData(), defaultColumns, sizeof defaultColumns);
  // Both setters run UpdateRows, which returns at once here because neither record pointer is set
  // yet.
  SetShowAllRows(1);
  SetShowGroupHeadings(1);
}

QonGTiffExifData::~QonGTiffExifData() { DropCopy(); }

// Deletes only a copy this object made; the record in outside_ belongs to the caller. Resetting
// the pointer makes a second call do nothing.
void QonGTiffExifData::DropCopy() {
  if (copy_ && copyOwned_) delete copy_;
  copy_ = nullptr;
  copyOwned_ = 0;
}

// The outside record wins, so a copy made while one is set stays hidden until
// SetFileData(nullptr).
QonGFileData* QonGTiffExifData::GetFileData() { return outside_ ? outside_ : copy_; }

const QonZBuffer<uint8_t>* QonGTiffExifData::GetRowList() {
  // Only three lists exist: another mode has no rows.
  if (mode_ < 0 || mode_ >= kModeCount) return nullptr;
  // With both flags on nothing is filtered, and the configured list serves directly. If either is
  // off the visible list is used, which is why both setters rebuild it: with all rows on and
  // headings off it differs from the configured list only by the missing group rows, while section
  // rows stay.
  return showAllRows_ && showGroupHeadings_ ? &configured_[mode_] : &visible_[mode_];
}

int32_t QonGTiffExifData::GetRowCount() {
  const QonZBuffer<uint8_t>* list = GetRowList();
  return list ? list->GetCount() : 0;
}

int16_t QonGTiffExifData::SetFileDataCopy(QonGFileData* record) {
  DropCopy();
  if (record == nullptr) return 0;
  copy_ = new (std::nothrow) QonGFileData(*record);
  copyOwned_ = copy_ != nullptr;
  if (copy_) {
    copy_->ClearImages();
    copy_->NoWrite = 1;
  }
  UpdateRows();
  return 0;
}

int16_t QonGTiffExifData::SetFileData(QonGFileData* record) {
  // Clearing first means null removes the outside record, after which GetFileData falls back to
  // the private copy.
  outside_ = nullptr;
  if (record == nullptr) return 0;
  outside_ = record;
  UpdateRows();
  return 0;
}

int16_t QonGTiffExifData::SetColumns(const QonZBuffer<int32_t>* columns) {
  if (columns == nullptr) return kFail;
  // Passing the object's own buffer must stop here, because Alloc would work on the very data that
  // is to be copied.
  if (columns == &columns_) return 0;
  columns_.Alloc(columns->GetCount(), columns_.IsOwner());
  if (columns_.GetData() && columns->GetData())
    std::memcpy(columns_.GetData(), columns->GetData(), size_t(columns_.GetCount()) * sizeof(int32_t));
  return 0;
}

int16_t QonGTiffExifData::SetShowAllRows(uint8_t flag) {
  showAllRows_ = flag;
  return UpdateRows();
}

int16_t QonGTiffExifData::SetShowGroupHeadings(uint8_t flag) {
  showGroupHeadings_ = flag;
  return UpdateRows();
}

int16_t QonGTiffExifData::SetList(CustomList* list, const CustomList* from) {
  // The list is emptied before the source is looked at, so null clears it even though the result
  // is -1. No rebuild follows: text replacements and substitute keys are read at each cell
  // request, but the visible rows take in new substitute keys and replacement rows only at the
  // next UpdateRows.
  list->FreeIfOwned();
  list->Alloc(0, true);
  if (from == nullptr) return kFail;
  if (from->GetCount() > 0) *list = *from;
  return 0;
}

int16_t QonGTiffExifData::GetList(const CustomList& list, CustomList* out) {
  if (out == nullptr) return kFail;
  out->FreeIfOwned();
  out->Alloc(0, true);
  if (list.GetCount() > 0) *out = list;
  return 0;
}

int16_t QonGTiffExifData::GetColumnTitle(int32_t column, QonZStringEx2* out) {
  if (column < 0 || column >= columns_.GetCount()) return kFail;
  if (out == nullptr) return 0;
  const int32_t id = *columns_.At(column);
  if (id < 0 || id > 5) return kFail;
  // Ids 0 and 1 share label 120; the default second column has id 5 and so takes label 124.
  GetInfoLabelText(out, ExifColumnLabelTable[id], GetLanguage());
  return 0;
}

bool QonGTiffExifData::ListHasKey(const QonZBuffer<uint8_t>& rows, const QonZStringEx2& key) const {
  for (int32_t i = 0; i < rows.GetCount(); ++i) {
    const int32_t r = *rows.At(i);
    // The bound keeps a byte above 104 from reading past the table, and the test for an empty key
    // keeps headings from matching an empty search text.
    if (r < kRowCount && ExifRowTable[r].key[0] != 0 && Equals(key, ExifRowTable[r].key)) return true;
  }
  return false;
}

int16_t QonGTiffExifData::GetTagTypeName(QonZStringEx2 key, QonZStringEx2* out) {
  QonGFileData* record = GetFileData();
  if (record == nullptr || out == nullptr) return kFail;
  QonZTiffExif* exif = record->GetMainTiffExif(false, false);
  if (exif == nullptr || exif->GetIfdCount() < 1) return kFail;
  struct Known {
    const char* key;
    uint16_t id;
    bool exifIfd;
  };
  // These seven keys are exactly the table rows whose type reads "SHORT or LONG". A new row of
  // that type needs an entry here too, or GetCellText keeps showing both alternatives. exifIfd
  // chooses which of the two tag readers is asked.
  static const Known kKnown[] = {{"ImageWidth", 256, false},      {"ImageLength", 257, false},
                                 {"StripOffsets", 273, false},    {"RowsPerStrip", 278, false},
                                 {"StripByteCounts", 279, false}, {"PixelXDimension", 40962, true},
                                 {"PixelYDimension", 40963, true}};
  for (const Known& k : kKnown) {
    if (!Equals(key, k.key)) continue;
    QonZTiffExifTag tag;
    const int16_t st = k.exifIfd ? exif->GetExifTag(&tag, 0, k.id, nullptr) : exif->GetIfdTag(&tag, 0, k.id, nullptr);
    // The range check is also what keeps the index into kTypeNames valid, and out is written only
    // after it passes.
    if (st != 0 || !tag.HasData() || tag.GetType() < 1 || tag.GetType() > 12) return kFail;
    *out = kTypeNames[tag.GetType()];
    return 0;
  }
  return kFail;
}

int16_t QonGTiffExifData::GetValueText(QonZStringEx2 key, QonZStringEx2* out, const QonZBuffer<uint8_t>* rows) {
  // The key's own value goes first; a substitute is looked up only when there is none.
  const int16_t st = GetInformationText(key, out);
  if (st == 0) return 0;
  const QonGTiffExifDataCustomData* found = nullptr;
  for (int32_t i = 0; i < substituteKeys_.GetCount() && !found; ++i)
    if (Equals(key, substituteKeys_.At(i)->GetFirstText().GetString())) found = substituteKeys_.At(i);
  if (found == nullptr) return st;
  // A substitute with a row of its own in rows is not shown twice. A null rows skips this check.
  if (rows && ListHasKey(*rows, found->GetSecondText())) return st;
  // A separate text keeps a failed lookup of the substitute from altering out. GetInformationText
  // is called rather than GetValueText, so substitutes are not chained: with A to B and B to C, A
  // can take B's value but never C's.
  QonZStringEx2 fresh;
  const int16_t st2 = GetInformationText(found->GetSecondText(), &fresh);
  if (st2 == 0 && out) *out = fresh;
  return st2;
}

int16_t QonGTiffExifData::GetCellText(int32_t column, int32_t row, QonZStringEx2* out, int32_t* kind) {
  const QonZBuffer<uint8_t>* list = GetRowList();
  if (list == nullptr || row < 0 || row >= list->GetCount() || column < 0 || column >= columns_.GetCount())
    return kFail;
  const int32_t r = *list->At(row);
  if (r >= kRowCount) return kFail;
  const RowDefinition& def = ExifRowTable[r];
  const int32_t id = *columns_.At(column);
  // The value column is finished here, before the text replacements below, so these never change a
  // value. Headings get an empty text, and an item whose lookup fails gets the dashes.
  if (id == 5) {
    if (out) {
      if (def.RowKind != kRowItem) {
        out->Empty();
      } else {
        QonZStringEx2 text;
        if (GetValueText(def.key, &text, list) == 0)
          *out = text;
        else
          *out = kNoValueText;
      }
    }
    if (kind) *kind = def.RowKind;
    return 0;
  }
  if (out == nullptr) {
    if (kind) *kind = def.RowKind;
    return 0;
  }
  // This tests the position, not the id: a heading's label goes into the leftmost column even when
  // that column shows the tag number, for instance. With the value column leftmost, the branch
  // above has already answered with an empty text.
  if (column == 0 && def.RowKind != kRowItem) {
    GetInfoLabelText(out, def.label, GetLanguage());
  } else {
    switch (id) {
      case 0: GetInfoLabelText(out, def.label, GetLanguage()); break;
      case 1: *out = def.key; break;
      case 2: *out = def.id; break;
      case 3: {
        *out = def.type;
        QonZStringEx2 stored;
        // The stored type replaces the alternatives only if it can be read, so without a record
        // the cell keeps "SHORT or LONG".
        if (Equals(*out, "SHORT or LONG") && GetTagTypeName(def.key, &stored) == 0) *out = stored;
        break;
      }
      case 4: *out = def.count; break;
      default: break;
    }
  }
  if (kind) *kind = def.RowKind;
  // Entries run in list order and each tests the text left by the one before, so they can chain:
  // for column id 2, "256" to "A" followed by "A" to "B" shows "B", while the reverse order shows
  // "A".
  for (int32_t i = 0; i < textReplacements_.GetCount(); ++i) {
    const QonGTiffExifDataCustomData* e = textReplacements_.At(i);
    if (e->GetId() == id && Equals(*out, e->GetFirstText().GetString())) *out = e->GetSecondText();
  }
  return 0;
}

bool QonGTiffExifData::IsFileSystemText(int32_t column, int32_t row) {
  const QonZBuffer<uint8_t>* list = GetRowList();
  if (list == nullptr || row < 0 || row >= list->GetCount() || column < 0 || column >= columns_.GetCount())
    return false;
  const int32_t r = *list->At(row);
  // The other columns of the same rows hold table texts, so only column id 5 qualifies; headings
  // drop out below through their empty key.
  if (r >= kRowCount || *columns_.At(column) != 5) return false;
  const char* key = ExifRowTable[r].key;
  return std::strcmp(key, "FileName") == 0 || std::strcmp(key, "FilePath") == 0;
}

int16_t QonGTiffExifData::UpdateRows() {
  // Without a record the lists keep their previous content.
  if (GetFileData() == nullptr) return 0;
  QonZStringEx2 scratch;
  // All modes are rebuilt together, so SetMode can switch lists without a rebuild.
  for (int32_t m = 0; m < kModeCount; ++m) {
    const QonZBuffer<uint8_t>& from = configured_[m];
    std::vector<uint8_t> rows;
    rows.reserve(size_t(from.GetCount()));
    for (int32_t i = 0; i < from.GetCount(); ++i) {
      int32_t x = *from.At(i);
      if (x >= kRowCount) continue;
      const int32_t kind = ExifRowTable[x].RowKind;
      // With all rows on no value is read, and only the group filter further down applies.
      bool shown = showAllRows_ != 0;
      // A heading is added before it is known whether an item will follow, and removed later if
      // none does. In a full list, when rows 7 to 19 have no value, group 20 removes group 6.
      if (!shown && kind != kRowItem) {
        // A heading right after one of its own level closed an empty group;
        // a section ends every heading left open before it.
        if (!rows.empty() && ExifRowTable[rows.back()].RowKind == kind) rows.pop_back();
        // One section can leave two levels open, hence the loop: if the list ends in section 5 and
        // group 32, section 40 removes both.
        if (kind == kRowSection)
          while (!rows.empty() && ExifRowTable[rows.back()].RowKind != kRowItem) rows.pop_back();
        shown = true;
      } else if (!shown) {
        // Only the status matters; the text is thrown away. The check runs against the configured
        // list, as the visible one is still being built.
        if (GetValueText(ExifRowTable[x].key, &scratch, &from) == 0) {
          shown = true;
        } else {
          const QonGTiffExifDataCustomData* found = nullptr;
          for (int32_t k = 0; k < replacementRows_.GetCount() && !found; ++k)
            if (Equals(ExifRowTable[x].key, replacementRows_.At(k)->GetFirstText().GetString())) found = replacementRows_.At(k);
          // A replacement row differs from a substitute key: it swaps the whole row, label
          // included, rather than only the value. With "DateTimeOriginal" to "DateTimeDigitized"
          // in the short list, row 57 without a value becomes row 58 if that has one. A full list
          // already holds row 58, so nothing is replaced there.
          if (found && !ListHasKey(from, found->GetSecondText()) &&
              GetValueText(found->GetSecondText(), &scratch, &from) == 0) {
            shown = true;
            const int32_t replacement = FindRowOfKey(found->GetSecondText());
            // A key that has a value but no table row leaves x as it is, and the original row is
            // shown.
            if (replacement >= 0) x = replacement;
          }
        }
      }
      if (!shown) continue;
      // Tested on the row finally chosen. Sections are exempt and stay when group headings are
      // off.
      if (ExifRowTable[x].RowKind == kRowGroup && !showGroupHeadings_) continue;
      rows.push_back(uint8_t(x));
    }
    // Headings at the end have no later heading to remove them, so the last empty ones go here.
    if (!showAllRows_)
      while (!rows.empty() && ExifRowTable[rows.back()].RowKind != kRowItem) rows.pop_back();
    SetBytes(&visible_[m], rows.data(), int32_t(rows.size()));
  }
  return 0;
}
