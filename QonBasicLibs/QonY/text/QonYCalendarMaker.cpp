// Construction, copying and the defaults of the page maker, its labels and
// its plain accessors.
#include "QonBasicLibs/QonY/text/QonYCalendarMaker.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "QonBasicLibs/QonY/text/CalendarDrawing.h"
#include "QonBasicLibs/QonY/text/QonYCalendarMakerDataManager.h"
#include "ui/Font.h"

using Part = tagQONYCALENDARMAKER_ELEMENT_PART;
using Days = tagQONYCALENDARMAKER_ELEMENT_DAYS;
using DM = QonYCalendarMakerDataManager;

namespace {

// Sets up, copies and resets the page maker, makes its title and weekday labels, and reads and
// writes the fields of its layout. The first default construction in the process loads the
// definition file; Reset then fills the layout with built-in values, the file's presets and the
// rectangles that belong to the chosen area types. Labels come from the definition file where it
// has the wanted type and from the tables below otherwise. Each maker owns the metafiles of its
// inside pictures, so copying duplicates them and destruction deletes them. The page layout count
// is shared by all makers and decides what the layout mode word means.
std::once_flag gDefinitionRead;
// Below 1, the layout mode word holds the upper half of the area type; from 1 on it holds a mode
// of its own.
std::atomic<int32_t> gPageLayoutCount{0};
std::atomic<bool> gSixRows{false};

// A part as it starts: the fields' defaults and the font of a fresh part
// (height 320, the default face of the definition file; escapement,
// orientation, underline and strike-out as the display's font has them).
Part FreshPart() {
  // The display's font gives only the underline and strike-out flags; the other values are fixed
  // here or come from the data manager.
  Part p;
  const plat::FontDescription display = plat::DefaultGuiFontDescription();
  TextLogFont& f = p.font;
  f = TextLogFont();
  f.height = 320;
  f.width = 0;
  f.escapement = 0;
  f.orientation = 0;
  f.weight = 400;
  f.italic = 0;
  f.underline = display.underline ? 1 : 0;
  f.strikeOut = display.strikeOut ? 1 : 0;
  f.charSet = 1;
  f.outPrecision = 0;
  f.clipPrecision = 0;
  f.quality = 0;
  f.pitchAndFamily = 0;
  // The face comes from the data manager, which is why the constructor loads the definition file
  // before it calls Reset.
  QonYCopyCalendarText(f.faceName, sizeof f.faceName, DM::GetDefaultFont().c_str());
  return p;
}

// A preset number from the definition file, taken only inside 0..count-1.
bool FilePreset(bool (*read)(int32_t*), int32_t count, int32_t* type) {
  // On a refusal *type is left alone, so the caller's own default stands. With a count of 4, the
  // numbers 0 to 3 are taken and -1 or 4 are not.
  int32_t t = 0;
  if (!read(&t) || t < 0 || t >= count) return false;
  *type = t;
  return true;
}

// The length is bounded by the array, so a face that fills it without a closing NUL is still read
// correctly.
std::string Face(const Part& p) { return std::string(p.font.faceName, strnlen(p.font.faceName, sizeof p.font.faceName)); }
void SetFace(Part& p, const char* face) { QonYCopyCalendarText(p.font.faceName, sizeof p.font.faceName, face); }

// Without a parent the area comes back as stored; with one it is mapped into the parent's
// rectangle. A null out is handed back and nothing is written.
QonZRect* AreaOut(QonZRect* out, const QonZRect& area, const QonZRect* parent) {
  if (!out) return out;
  *out = parent ? MapAreaRect(*parent, area) : area;
  return out;
}

// Returns out itself, so a getter built on it gives null for a null argument.
QonYCalendarColour* ColourOut(QonYCalendarColour* out, QonYCalendarColour c) {
  if (out) *out = c;
  return out;
}

// The three overloads cut a longer result at their buffer instead of overrunning it.
std::string Format(const char* format, int32_t a) {
  char buf[64];
  snprintf(buf, sizeof buf, format, a);
  return buf;
}
std::string Format(const char* format, int32_t a, int32_t b) {
  char buf[64];
  snprintf(buf, sizeof buf, format, a, b);
  return buf;
}
std::string Format(const char* format, int32_t a, const char* b) {
  char buf[96];
  snprintf(buf, sizeof buf, format, a, b);
  return buf;
}

// Code page 932 texts of the built-in labels.
#define YEAR_SIGN "\x94\x4E"   // 年
// Neither sign contains a percent byte, so both can stand inside the printf formats below.
#define MONTH_SIGN "\x8C\x8E"  // 月
// Index 0 is January; MonthName turns a month of 1 to 12 into the index.
const char* const kEnglishMonths[12] = {"January", "February", "March",     "April",   "May",      "June",
                                        "July",    "August",   "September", "October", "November", "December"};
// The June entry, index 5, also serves as the long sample text in GetYearMonthLabel, as no other
// entry has more bytes.
const char* const kTraditionalMonths[12] = {
    "\x96\x72" MONTH_SIGN,               // 睦月
    "\x94\x40" MONTH_SIGN,               // 如月
    "\x96\xED\x90\xB6",                  // 弥生
    "\x89\x4B" MONTH_SIGN,               // 卯月
    "\x8E\x48" MONTH_SIGN,               // 皐月
    "\x90\x85\x96\xB3" MONTH_SIGN,       // 水無月
    "\x95\xB6" MONTH_SIGN,               // 文月
    "\x97\x74" MONTH_SIGN,               // 葉月
    "\x92\xB7" MONTH_SIGN,               // 長月
    "\x90\x5F\x96\xB3" MONTH_SIGN,       // 神無月
    "\x91\x9A" MONTH_SIGN,               // 霜月
    "\x8E\x74\x91\x96",                  // 師走
};
// Ｏ (full-width capital O) for 0, then 一 .. 九.
const char* const kKanjiDigits[10] = {"\x82\x6E", "\x88\xEA", "\x93\xF1", "\x8E\x4F", "\x8E\x6C",
                                      "\x8C\xDC", "\x98\x5A", "\x8E\xB5", "\x94\xAA", "\x8B\xE3"};
// The row is the built-in week label type, the column the weekday counted from Sunday as 0. Column
// 3 doubles as the sample text.
const char* const kWeekNames[3][7] = {
    {"\x93\xFA", MONTH_SIGN, "\x89\xCE", "\x90\x85", "\x96\xD8", "\x8B\xE0", "\x93\x79"},  // 日月火水木金土
    {"SUN", "MON", "TUE", "WED", "THU", "FRI", "SAT"},
    {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"},
};

// A month name of the table, "" for a month outside 1..12.
const char* MonthName(const char* const* table, int32_t month) { return month >= 1 && month <= 12 ? table[month - 1] : ""; }

// The four kanji digits of a year of 0..9999 and 年, then the month name.
std::string KanjiYear(int32_t year, const char* monthName) {
  // Beyond four digits the table index would leave 0 to 9, so such a year gives an empty text
  // without even the month.
  if (year < 0 || year > 9999) return std::string();
  // For 2024 this gives th 2, hu 0, te (2024 - 2000 - 0) / 10 = 2 and un 4.
  const int32_t th = year / 1000, hu = (year - 1000 * th) / 100, te = (year - 1000 * th - 100 * hu) / 10,
                un = year % 10;
  return std::string(kKanjiDigits[th]) + kKanjiDigits[hu] + kKanjiDigits[te] + kKanjiDigits[un] + YEAR_SIGN " " +
         monthName;
}

}  // namespace

// Acts at once on every existing maker, because the layout mode functions read the count at each
// call. A maker whose mode word took the upper half of an area type then shows that value as its
// mode when the count reaches 1.
void QonYCalendarMaker::SetPageLayoutCount(int32_t count) { gPageLayoutCount = count; }
int32_t QonYCalendarMaker::GetPageLayoutCount() { return gPageLayoutCount; }
void QonYCalendarMaker::SetSixRowMonths(bool on) { gSixRows = on; }
bool QonYCalendarMaker::GetSixRowMonths() { return gSixRows; }

QonYCalendarMaker::QonYCalendarMaker() {
  // call_once makes makers built at the same time on other threads wait until the load is done, so
  // Reset finds the definitions in place.
  std::call_once(gDefinitionRead, [] { DM::Load(); });
  Reset();
  // The page rectangle, year and month are set here and not in Reset, so a later Reset or ResetAll
  // leaves them as they are.
  m_rcPage = QonZRect(0, 0, 500, 500);
  m_nYear = 2000;
  m_nMonth = 4;
}

// The inside picture list starts empty here, as CopyFrom needs, since it only appends.
QonYCalendarMaker::QonYCalendarMaker(const QonYCalendarMaker& other) { CopyFrom(other); }

QonYCalendarMaker& QonYCalendarMaker::operator=(const QonYCalendarMaker& other) {
  // Assigning a maker to itself must stop here: the next step would delete the very pictures that
  // are to be copied.
  if (this != &other) {
    // CopyFrom adds to the list, so the old pictures have to go first or they would remain beside
    // the new ones.
    DeleteInsidePictures();
    CopyFrom(other);
  }
  return *this;
}

QonYCalendarMaker::~QonYCalendarMaker() {
  m_arDays.clear();
  DeleteInsidePictures();
}

// Copies the fields by assignment and the pictures one by one. The caller must have emptied this
// maker's picture list.
void QonYCalendarMaker::CopyFrom(const QonYCalendarMaker& other) {
  m_layout = other.m_layout;
  m_arDays = other.m_arDays;
  m_rcPage = other.m_rcPage;
  m_nYear = other.m_nYear;
  m_nMonth = other.m_nMonth;
  // Each record gets its own copy of the metafile. Sharing the handle would make both makers
  // delete it.
  for (const tagQONYCALENDARMAKER_ENHMETAFILE_INSIDEDATA& p : other.m_arInsidePictures)
    AppendInsidePicture(p.szName, p.nFileSize, QonYCalendarCopyMetafile(p.hMetafile));
}

// Takes over the metafile: DeleteInsidePictures deletes it later, so the caller must not. A name
// that is already listed is added again, not replaced.
void QonYCalendarMaker::AppendInsidePicture(const char* name, uint32_t fileSize, QonYCalendarMetafile metafile) {
  tagQONYCALENDARMAKER_ENHMETAFILE_INSIDEDATA record;
  QonYCopyCalendarText(record.szName, sizeof record.szName, name);
  record.nFileSize = fileSize;
  record.hMetafile = metafile;
  m_arInsidePictures.push_back(record);
}

// Emptying the list right after the deletes keeps a second call, or the destructor, from meeting a
// deleted handle.
void QonYCalendarMaker::DeleteInsidePictures() {
  for (tagQONYCALENDARMAKER_ENHMETAFILE_INSIDEDATA& p : m_arInsidePictures) QonYCalendarDeleteMetafile(p.hMetafile);
  m_arInsidePictures.clear();
}

// Puts the day elements and the whole layout back to their defaults. The order matters: each area
// type is settled before the rectangles that depend on it are fetched. Inside pictures are kept.
void QonYCalendarMaker::Reset() {
  m_arDays.clear();
  QonYCalendarLayoutData& d = m_layout;
  d = QonYCalendarLayoutData();
  d.m_title = FreshPart();
  d.m_week = FreshPart();
  Days& day = d.m_defaultDay;
  day = Days();
  day.number = FreshPart();
  day.holiday = FreshPart();
  day.schedule = FreshPart();
  // Type 2 stands unless the definition file names a valid one.
  day.nDayAreaType = 2;
  FilePreset(&DM::GetDayAreaDefault, DM::GetDayAreaTypeCount(), &day.nDayAreaType);
  day.number.rcArea = DM::GetDayAreaNumberRect(day.nDayAreaType);
  day.holiday.rcArea = DM::GetDayAreaHolidayRect(day.nDayAreaType);
  day.schedule.rcArea = DM::GetDayAreaScheduleRect(day.nDayAreaType);
  // The number's angle also follows the day area type here, whereas SetDayAreaType leaves it
  // alone.
  day.number.dAngle = DM::GetDayAreaNumberAngle(day.nDayAreaType);
  day.number.nAlign = day.holiday.nAlign = day.schedule.nAlign = 2;
  d.m_crWeekday = QonYMakeCalendarColour(0, 0, 0);
  d.m_crSaturday = QonYMakeCalendarColour(0, 0, 255);
  d.m_crSunday = d.m_crHoliday = d.m_crSchedule = QonYMakeCalendarColour(255, 0, 0);
  d.m_bFrame = d.m_bGrid = 0;
  // Type 0 is the fallback, stored before the file's preset is tried.
  StoreAreaType(0);
  int32_t all = 0;
  if (FilePreset(&DM::GetAllAreaDefault, DM::GetAllAreaTypeCount(), &all)) StoreAreaType(all);
  d.m_pagePicture = tagQONYCALENDARMAKER_ELEMENT_PICTURE();
  d.m_title.colour = QonYMakeCalendarColour(127, 127, 127);
  d.m_title.nAlign = d.m_week.nAlign = 2;
  d.m_title.nLabelType = d.m_week.nLabelType = 0;
  // The rectangles are looked up with the stored 16-bit type, so they agree with what
  // GetAllAreaType answers.
  d.m_title.rcArea = DM::GetAllAreaYearRect(d.m_wAllAreaType);
  d.m_week.rcArea = DM::GetAllAreaWeekRect(d.m_wAllAreaType);
  day.rcArea = DM::GetAllAreaDaysRect(d.m_wAllAreaType);
  // This is the colour of the schedule part itself, black; m_crSchedule, set to red above, is a
  // separate field.
  day.schedule.colour = QonYMakeCalendarColour(0, 0, 0);
}

void QonYCalendarMaker::ResetAll() {
  Reset();
  // Reset clears the day elements but a vector keeps its storage when cleared; swapping with an
  // empty temporary gives that up too.
  std::vector<Days>().swap(m_arDays);
}

bool QonYCalendarMaker::SetLayoutData(const uint8_t* data, size_t size) {
  return QonYReadCalendarLayout(data, size, &m_layout);
}

// A null buffer only asks for the size; otherwise the buffer must have room for kLayoutDataSize
// bytes.
uint32_t QonYCalendarMaker::GetLayoutData(uint8_t* buffer) const {
  if (buffer) QonYWriteCalendarLayout(m_layout, buffer);
  return uint32_t(kLayoutDataSize);
}

// Stored without a range check. The label functions do not read these fields but take year and
// month as arguments.
void QonYCalendarMaker::SetYearMonth(int32_t year, int32_t month) {
  m_nYear = year;
  m_nMonth = month;
}

void QonYCalendarMaker::GetYearMonth(int32_t* year, int32_t* month) const {
  // Either pointer may be null when only the other value is wanted.
  if (year) *year = m_nYear;
  if (month) *month = m_nMonth;
}

// ---- the shared word of the area type and the layout mode ----

uint32_t QonYCalendarMaker::AreaTypeWord() const {
  // The type is the low half and the mode the high half: type 3 with mode 2 gives 0x00020003.
  return uint32_t(m_layout.m_wAllAreaType) | uint32_t(m_layout.m_wLayoutMode) << 16;
}

// Splits a 32-bit type over the two words. With a layout count of 0, 0x00020003 stores type 3 and
// mode word 2; with a count of 1 or more only the 3 is stored and the mode is kept.
void QonYCalendarMaker::StoreAreaType(int32_t type) {
  m_layout.m_wAllAreaType = uint16_t(uint32_t(type));
  if (GetPageLayoutCount() < 1) m_layout.m_wLayoutMode = uint16_t(uint32_t(type) >> 16);
}

// Without page layouts the call changes nothing and answers 0, because the word then belongs to
// the area type. Otherwise the low 16 bits are taken, so 65537 becomes mode 1.
int32_t QonYCalendarMaker::SetLayoutMode(int32_t mode) {
  if (GetPageLayoutCount() >= 1) m_layout.m_wLayoutMode = uint16_t(uint32_t(mode));
  return GetLayoutMode();
}

// Answers 0 below a count of 1 even if the word is not 0, as it then holds no mode.
int32_t QonYCalendarMaker::GetLayoutMode() const { return GetPageLayoutCount() < 1 ? 0 : m_layout.m_wLayoutMode; }

int32_t QonYCalendarMaker::SetAllAreaType(int32_t type) {
  const int32_t previous = GetAllAreaType();
  // The type is stored first and tested afterwards, so the test sees the value cut to 16 bits.
  // With 4 types, -1 reads back as 65535 and is refused, while 65537 reads back as 1 and is
  // accepted.
  StoreAreaType(type);
  if (GetAllAreaType() >= DM::GetAllAreaTypeCount()) {
    StoreAreaType(previous);
    return GetAllAreaType();
  }
  // Title, week row and day area move together with the type. Only the default day is changed; the
  // day elements keep their own rectangles.
  m_layout.m_title.rcArea = DM::GetAllAreaYearRect(GetAllAreaType());
  m_layout.m_week.rcArea = DM::GetAllAreaWeekRect(GetAllAreaType());
  m_layout.m_defaultDay.rcArea = DM::GetAllAreaDaysRect(GetAllAreaType());
  return GetAllAreaType();
}

int32_t QonYCalendarMaker::GetAllAreaType() const { return m_layout.m_wAllAreaType; }

// A number outside the table changes nothing and answers the type in force, so a caller can
// compare the result with what it asked for.
int32_t QonYCalendarMaker::SetDayAreaType(int32_t type) {
  if (type < 0 || type >= DM::GetDayAreaTypeCount()) return GetDayAreaType();
  Days& day = m_layout.m_defaultDay;
  day.nDayAreaType = type;
  // The three rectangles are replaced, while alignment, fonts, colours and the number's angle
  // stay.
  day.number.rcArea = DM::GetDayAreaNumberRect(type);
  day.holiday.rcArea = DM::GetDayAreaHolidayRect(type);
  day.schedule.rcArea = DM::GetDayAreaScheduleRect(type);
  return type;
}

int32_t QonYCalendarMaker::GetDayAreaType() const { return m_layout.m_defaultDay.nDayAreaType; }

// ---- labels ----

std::string QonYCalendarMaker::GetYearMonthLabel(int32_t year, int32_t month, const int32_t* type,
                                                 std::string* sample) const {
  // A given type overrides the stored one for this call only, so labels of other types can be made
  // without changing the layout.
  const int32_t t = type ? *type : m_layout.m_title.nLabelType;
  const int32_t fileTypes = DM::GetYearTypeCount();
  // File types take the numbers from 0 up and hide the built-in ones with the same number. With 3
  // file types, type 2 comes from the file and type 3 is the built-in kanji year.
  if (fileTypes != 0 && fileTypes > t) {
    return DM::GetYearLabel(year, month, t, sample);
  }
  // size is the same form with a long month in place of the real one, either 12 or a long name, so
  // it does not change from month to month.
  std::string text, size;
  switch (t) {
    case 0:
      text = Format("%d" YEAR_SIGN "%d" MONTH_SIGN, year, month), size = Format("%d" YEAR_SIGN "%d" MONTH_SIGN, year, 12);
      break;
    case 1:
      // A month outside 1 to 12 has an empty name, leaving the year, its sign and the blank.
      text = Format("%d" YEAR_SIGN " %s", year, MonthName(kEnglishMonths, month));
      size = Format("%d" YEAR_SIGN " %s", year, "September");
      break;
    case 2:
      text = Format("%d %s", year, MonthName(kEnglishMonths, month)), size = Format("%d %s", year, "September");
      break;
    case 3:
      // A year outside 0 to 9999 makes both the text and the sample empty.
      text = KanjiYear(year, MonthName(kTraditionalMonths, month)), size = KanjiYear(year, kTraditionalMonths[5]);
      break;
    case 4:
      text = Format("%d/%d", year, month), size = Format("%d/%d", year, 12);
      break;
    case 5:
      text = Format("%d", month), size = "12";
      break;
    case 6:
      text = Format("%d" MONTH_SIGN, month), size = "12" MONTH_SIGN;
      break;
    case 7:
      text = MonthName(kEnglishMonths, month), size = "September";
      break;
    case 8:
      text = MonthName(kTraditionalMonths, month), size = kTraditionalMonths[5];
      break;
    default:
      // An unknown type gives an empty label and leaves *sample untouched.
      return std::string();
  }
  if (sample) *sample = size;
  return text;
}

// Works like GetYearMonthLabel: a given type goes before the stored one, and file types go before
// the built-in types 0 to 2. Weekday 0 is Sunday.
std::string QonYCalendarMaker::GetWeekLabel(int32_t weekday, const int32_t* type, std::string* sample) const {
  const int32_t t = type ? *type : m_layout.m_week.nLabelType;
  const int32_t fileTypes = DM::GetWeekTypeCount();
  if (fileTypes != 0 && fileTypes > t) {
    return DM::GetWeekLabel(weekday, t, sample);
  }
  if (t < 0 || t > 2) return std::string();
  // Wednesday is the longest of the full names; in the other two rows all names have the same
  // length. The sample is set before the weekday is checked, so it is given even for a weekday
  // outside 0 to 6.
  if (sample) *sample = kWeekNames[t][3];
  return weekday >= 0 && weekday <= 6 ? kWeekNames[t][weekday] : std::string();
}

// ---- accessors ----

uint8_t QonYCalendarMaker::SetDrawFrame(uint8_t on) { return m_layout.m_bFrame = on; }
uint8_t QonYCalendarMaker::GetDrawFrame() const { return m_layout.m_bFrame; }
uint8_t QonYCalendarMaker::SetDrawGrid(uint8_t on) { return m_layout.m_bGrid = on; }
uint8_t QonYCalendarMaker::GetDrawGrid() const { return m_layout.m_bGrid; }

// Returns a string of its own, which stays valid when the layout changes later.
std::string QonYCalendarMaker::GetPagePicturePath() const { return m_layout.m_pagePicture.szPath; }
uint8_t QonYCalendarMaker::SetPagePictureOpacity(uint8_t o) { return m_layout.m_pagePicture.bOpacity = o; }
uint8_t QonYCalendarMaker::GetPagePictureOpacity() const { return m_layout.m_pagePicture.bOpacity; }

// With a parent, such as the page's rectangle, the stored area is mapped into it; with null the
// caller gets the stored area itself.
QonZRect* QonYCalendarMaker::GetTitleRect(QonZRect* out, const QonZRect* parent) const {
  return AreaOut(out, m_layout.m_title.rcArea, parent);
}
QonZRect* QonYCalendarMaker::GetWeekRect(QonZRect* out, const QonZRect* parent) const {
  return AreaOut(out, m_layout.m_week.rcArea, parent);
}
QonZRect* QonYCalendarMaker::GetDayAreaRect(QonZRect* out, const QonZRect* parent) const {
  return AreaOut(out, m_layout.m_defaultDay.rcArea, parent);
}

// No range check, since the valid numbers depend on the definition file; GetYearMonthLabel answers
// an unknown type above the built-in ones with an empty text.
int32_t QonYCalendarMaker::SetYearType(int32_t t) { return m_layout.m_title.nLabelType = t; }
int32_t QonYCalendarMaker::GetYearType() const { return m_layout.m_title.nLabelType; }
// Only the face name changes; height, weight and the other font fields stay as they were.
void QonYCalendarMaker::SetTitleFontFace(const char* face) { SetFace(m_layout.m_title, face); }
std::string QonYCalendarMaker::GetTitleFontFace() const { return Face(m_layout.m_title); }
int32_t QonYCalendarMaker::SetTitleAlign(int32_t a) { return m_layout.m_title.nAlign = a; }
int32_t QonYCalendarMaker::GetTitleAlign() const { return m_layout.m_title.nAlign; }
// The setter takes and returns the colour by value, while the getter writes through out and
// returns that pointer.
QonYCalendarColour QonYCalendarMaker::SetTitleColour(QonYCalendarColour c) { return m_layout.m_title.colour = c; }
QonYCalendarColour* QonYCalendarMaker::GetTitleColour(QonYCalendarColour* out) const {
  return ColourOut(out, m_layout.m_title.colour);
}
uint8_t QonYCalendarMaker::SetTitleOpacity(uint8_t o) { return m_layout.m_title.bOpacity = o; }
uint8_t QonYCalendarMaker::GetTitleOpacity() const { return m_layout.m_title.bOpacity; }

// Like the title's type this is not checked here; GetWeekLabel decides what the number means.
int32_t QonYCalendarMaker::SetWeekType(int32_t t) { return m_layout.m_week.nLabelType = t; }
int32_t QonYCalendarMaker::GetWeekType() const { return m_layout.m_week.nLabelType; }
void QonYCalendarMaker::SetWeekFontFace(const char* face) { SetFace(m_layout.m_week, face); }
std::string QonYCalendarMaker::GetWeekFontFace() const { return Face(m_layout.m_week); }
int32_t QonYCalendarMaker::SetWeekAlign(int32_t a) { return m_layout.m_week.nAlign = a; }
int32_t QonYCalendarMaker::GetWeekAlign() const { return m_layout.m_week.nAlign; }

namespace {
// Picks the day whose fields a getter reads: the given element, or the default day for null. It
// returns a reference, so nothing is copied and the element must live through the call.
const Days& Of(const Days& fallback, const Days* element) { return element ? *element : fallback; }
}  // namespace

// For a day with an element of its own, pass that element; null reads the default day.
QonZRect* QonYCalendarMaker::GetNumberRect(QonZRect* out, const QonZRect* parent, const Days* element) const {
  return AreaOut(out, Of(m_layout.m_defaultDay, element).number.rcArea, parent);
}
QonZRect* QonYCalendarMaker::GetHolidayRect(QonZRect* out, const QonZRect* parent, const Days* element) const {
  return AreaOut(out, Of(m_layout.m_defaultDay, element).holiday.rcArea, parent);
}
QonZRect* QonYCalendarMaker::GetScheduleRect(QonZRect* out, const QonZRect* parent, const Days* element) const {
  return AreaOut(out, Of(m_layout.m_defaultDay, element).schedule.rcArea, parent);
}
// Changes the default day only. Existing day elements keep their alignment, so the getter with an
// element may answer something else.
int32_t QonYCalendarMaker::SetNumberAlign(int32_t a) { return m_layout.m_defaultDay.number.nAlign = a; }
int32_t QonYCalendarMaker::GetNumberAlign(const Days* e) const { return Of(m_layout.m_defaultDay, e).number.nAlign; }
int32_t QonYCalendarMaker::SetHolidayAlign(int32_t a) { return m_layout.m_defaultDay.holiday.nAlign = a; }
int32_t QonYCalendarMaker::GetHolidayAlign(const Days* e) const { return Of(m_layout.m_defaultDay, e).holiday.nAlign; }
int32_t QonYCalendarMaker::SetScheduleAlign(int32_t a) { return m_layout.m_defaultDay.schedule.nAlign = a; }
int32_t QonYCalendarMaker::GetScheduleAlign(const Days* e) const {
  return Of(m_layout.m_defaultDay, e).schedule.nAlign;
}

// The three parts of the default day each have their own font, so each face is set separately.
void QonYCalendarMaker::SetNumberFontFace(const char* face) { SetFace(m_layout.m_defaultDay.number, face); }
std::string QonYCalendarMaker::GetNumberFontFace() const { return Face(m_layout.m_defaultDay.number); }
void QonYCalendarMaker::SetHolidayFontFace(const char* face) { SetFace(m_layout.m_defaultDay.holiday, face); }
std::string QonYCalendarMaker::GetHolidayFontFace() const { return Face(m_layout.m_defaultDay.holiday); }
void QonYCalendarMaker::SetScheduleFontFace(const char* face) { SetFace(m_layout.m_defaultDay.schedule, face); }
std::string QonYCalendarMaker::GetScheduleFontFace() const { return Face(m_layout.m_defaultDay.schedule); }
// Colour of the default day's schedule part. SetScheduleDayColour below sets a different field,
// m_crSchedule of the layout.
QonYCalendarColour QonYCalendarMaker::SetScheduleColour(QonYCalendarColour c) {
  return m_layout.m_defaultDay.schedule.colour = c;
}
QonYCalendarColour* QonYCalendarMaker::GetScheduleColour(QonYCalendarColour* out) const {
  return ColourOut(out, m_layout.m_defaultDay.schedule.colour);
}
// Reset takes the starting angle from the day area type; a value set here lasts through later
// SetDayAreaType calls.
double QonYCalendarMaker::SetNumberAngle(double a) { return m_layout.m_defaultDay.number.dAngle = a; }
double QonYCalendarMaker::GetNumberAngle() const { return m_layout.m_defaultDay.number.dAngle; }
uint8_t QonYCalendarMaker::SetNumberOpacity(uint8_t o) { return m_layout.m_defaultDay.number.bOpacity = o; }
uint8_t QonYCalendarMaker::GetNumberOpacity() const { return m_layout.m_defaultDay.number.bOpacity; }

// The day picture lives in the number part of the default day, in picture2. The stored picture
// section collects it from the same field.
std::string QonYCalendarMaker::GetDayPicturePath() const { return m_layout.m_defaultDay.number.picture2.szPath; }
uint8_t QonYCalendarMaker::SetDayPictureOpacity(uint8_t o) { return m_layout.m_defaultDay.number.picture2.bOpacity = o; }
uint8_t QonYCalendarMaker::GetDayPictureOpacity() const { return m_layout.m_defaultDay.number.picture2.bOpacity; }

// The colours by kind of day belong to the layout as a whole, not to a day or one of its parts.
QonYCalendarColour QonYCalendarMaker::SetWeekdayColour(QonYCalendarColour c) { return m_layout.m_crWeekday = c; }
QonYCalendarColour* QonYCalendarMaker::GetWeekdayColour(QonYCalendarColour* o) const {
  return ColourOut(o, m_layout.m_crWeekday);
}
QonYCalendarColour QonYCalendarMaker::SetSaturdayColour(QonYCalendarColour c) { return m_layout.m_crSaturday = c; }
QonYCalendarColour* QonYCalendarMaker::GetSaturdayColour(QonYCalendarColour* o) const {
  return ColourOut(o, m_layout.m_crSaturday);
}
QonYCalendarColour QonYCalendarMaker::SetSundayColour(QonYCalendarColour c) { return m_layout.m_crSunday = c; }
QonYCalendarColour* QonYCalendarMaker::GetSundayColour(QonYCalendarColour* o) const {
  return ColourOut(o, m_layout.m_crSunday);
}
QonYCalendarColour QonYCalendarMaker::SetHolidayColour(QonYCalendarColour c) { return m_layout.m_crHoliday = c; }
QonYCalendarColour* QonYCalendarMaker::GetHolidayColour(QonYCalendarColour* o) const {
  return ColourOut(o, m_layout.m_crHoliday);
}
// Starts red like the Sunday and holiday colours, but is kept apart from them, so changing one
// leaves the others.
QonYCalendarColour QonYCalendarMaker::SetScheduleDayColour(QonYCalendarColour c) { return m_layout.m_crSchedule = c; }
QonYCalendarColour* QonYCalendarMaker::GetScheduleDayColour(QonYCalendarColour* o) const {
  return ColourOut(o, m_layout.m_crSchedule);
}
