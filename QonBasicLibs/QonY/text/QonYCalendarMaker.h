// The calendar page maker: the description of one calendar page (one month)
// and the operations that read and change it. The title (year and month),
// the row of weekday names and the grid of day cells each have a per-cent
// area, a font, a colour, an alignment, a label type and pictures; the page
// has five day colours, a page picture, per-day overrides (day elements)
// and the month shown, and it keeps copies of pictures whose files are
// missing (inside pictures).
//
// The layout data block is stored as 4016 bytes (the offsets of the records
// below are fixed); it is written and read field by field, never as an
// in-memory struct. Texts (labels, face names) are code page 932 bytes.
//
// The presets (rectangles per layout type, default face) come from the
// calendar definition file, which the first construction in the process
// reads once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "QonBasicLibs/QonY/text/QonYCalendarMetafile.h"
#include "QonBasicLibs/QonY/text/QonYTextMaker.h"
#include "QonBasicLibs/core/QonZRect.h"

// A colour: bytes blue, green, red, opacity from the lowest up.
using QonYCalendarColour = uint32_t;
constexpr QonYCalendarColour QonYMakeCalendarColour(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
  return uint32_t(b) | uint32_t(g) << 8 | uint32_t(r) << 16 | uint32_t(a) << 24;
}
// The colour as a drawing-layer colour value (red lowest, blue third).
constexpr uint32_t QonYCalendarColourRef(QonYCalendarColour c) {
  return (c >> 16 & 0xFF) | (c & 0xFF00) | (c & 0xFF) << 16;
}

// A reference to a picture file (304 bytes stored).
struct tagQONYCALENDARMAKER_ELEMENT_PICTURE {
  static constexpr size_t kStoredSize = 304;
  static constexpr size_t kPathBytes = 260;  // 259 bytes and the zero byte
  char szPath[kPathBytes] = {};
  uint32_t nFileSize = 0;
  int32_t nAlign = -1;
  QonZRect rcArea{0, 0, 100, 100};
  double dAngle = 0.0;
  uint8_t bOpacity = 255;
};

// One part of the page: title, weekday row, or a part of a day cell (728
// bytes stored). The font is the 60-byte font request record.
struct tagQONYCALENDARMAKER_ELEMENT_PART {
  static constexpr size_t kStoredSize = 728;
  QonZRect rcArea{0, 0, 100, 100};
  QonYCalendarColour colour = QonYMakeCalendarColour(0, 0, 0);
  TextLogFont font;
  QonZRect rcInner{0, 0, 100, 100};
  int32_t nAlign = 0;  // 0 left, 1 right, 2 centred, 3 stretched
  int32_t nLabelType = -1;
  double dAngle = 0.0;
  uint8_t bOpacity = 255;
  tagQONYCALENDARMAKER_ELEMENT_PICTURE picture1;
  tagQONYCALENDARMAKER_ELEMENT_PICTURE picture2;  // of the number part: the day picture
};

// One day cell (2224 bytes stored); keyed by (nYear, nMonth, nDay).
struct tagQONYCALENDARMAKER_ELEMENT_DAYS {
  static constexpr size_t kStoredSize = 2224;
  QonZRect rcArea{0, 0, 100, 100};
  tagQONYCALENDARMAKER_ELEMENT_PART number;
  tagQONYCALENDARMAKER_ELEMENT_PART holiday;
  tagQONYCALENDARMAKER_ELEMENT_PART schedule;
  int32_t nDayAreaType = 2;
  int32_t nYear = -1;
  int32_t nMonth = -1;
  int32_t nReserved = -1;
  int32_t nDay = -1;
};

// A picture kept inside the maker, owned by the record.
struct tagQONYCALENDARMAKER_ENHMETAFILE_INSIDEDATA {
  char szName[tagQONYCALENDARMAKER_ELEMENT_PICTURE::kPathBytes] = {};
  uint32_t nFileSize = 0;
  QonYCalendarMetafile hMetafile = nullptr;
};

// The layout data block (4016 bytes stored).
struct QonYCalendarLayoutData {
  static constexpr size_t kStoredSize = 4016;
  tagQONYCALENDARMAKER_ELEMENT_PART m_title;
  tagQONYCALENDARMAKER_ELEMENT_PART m_week;
  tagQONYCALENDARMAKER_ELEMENT_DAYS m_defaultDay;
  QonYCalendarColour m_crWeekday = 0;
  QonYCalendarColour m_crSaturday = 0;
  QonYCalendarColour m_crSunday = 0;
  QonYCalendarColour m_crHoliday = 0;
  QonYCalendarColour m_crSchedule = 0;
  uint16_t m_wAllAreaType = 0;  // low half of the shared type word
  uint16_t m_wLayoutMode = 0;   // high half
  uint8_t m_bFrame = 0;
  uint8_t m_bGrid = 0;
  tagQONYCALENDARMAKER_ELEMENT_PICTURE m_pagePicture;
};

// Explicit forms of the stored records. Writers fill every byte (padding
// with zeros). Readers answer false, leaving the output untouched, when
// fewer bytes than the record's size are given; a text field without its
// zero byte is cut to its last byte.
void QonYWriteCalendarPicture(const tagQONYCALENDARMAKER_ELEMENT_PICTURE& in, uint8_t* out);
bool QonYReadCalendarPicture(const uint8_t* data, size_t size, tagQONYCALENDARMAKER_ELEMENT_PICTURE* out);
void QonYWriteCalendarPart(const tagQONYCALENDARMAKER_ELEMENT_PART& in, uint8_t* out);
bool QonYReadCalendarPart(const uint8_t* data, size_t size, tagQONYCALENDARMAKER_ELEMENT_PART* out);
void QonYWriteCalendarDays(const tagQONYCALENDARMAKER_ELEMENT_DAYS& in, uint8_t* out);
bool QonYReadCalendarDays(const uint8_t* data, size_t size, tagQONYCALENDARMAKER_ELEMENT_DAYS* out);
void QonYWriteCalendarLayout(const QonYCalendarLayoutData& in, uint8_t* out);
bool QonYReadCalendarLayout(const uint8_t* data, size_t size, QonYCalendarLayoutData* out);

// Copies text into a fixed field of size bytes: at most size - 1 bytes, cut
// at a code page 932 character boundary, then zero bytes to the end.
void QonYCopyCalendarText(char* field, size_t size, const char* text);

class QonYCalendarMaker {
public:
  static constexpr size_t kLayoutDataSize = QonYCalendarLayoutData::kStoredSize;
  // Largest picture file the maker opens.
  static constexpr uint64_t kMaxPictureFileBytes = uint64_t{64} << 20;

  QonYCalendarMaker();
  QonYCalendarMaker(const QonYCalendarMaker& other);
  QonYCalendarMaker& operator=(const QonYCalendarMaker& other);
  virtual ~QonYCalendarMaker();

  // Stored forms. The calendar data is the layout block, a 32-bit count and
  // the day elements; the forms with pictures append a picture section.
  // Readers take the block's length and change nothing but the Reset when
  // it is short.
  virtual void SetCalendarData(const uint8_t* data, size_t size);
  virtual uint32_t GetCalendarData(uint8_t* buffer) const;
  virtual void SetCalendarDataWithPictures(const uint8_t* data, size_t size);
  virtual uint32_t GetCalendarDataWithPictures(uint8_t* buffer) const;
  // Copies 4016 bytes into the layout block; false (nothing changed) for
  // null or fewer bytes.
  virtual bool SetLayoutData(const uint8_t* data, size_t size);
  // Writes the layout block when a buffer is given; 4016.
  virtual uint32_t GetLayoutData(uint8_t* buffer) const;

  virtual void SetYearMonth(int32_t year, int32_t month);
  virtual void GetYearMonth(int32_t* year, int32_t* month) const;
  // The layout defaults; the day elements are dropped. The page rectangle,
  // year, month and inside pictures stay.
  virtual void Reset();

  // The month drawn into metafiles: the main page, and when asked the day
  // pictures, the title and the page picture as layer metafiles (a handle
  // held on entry is deleted first). Every handle belongs to the caller.
  virtual QonYCalendarMetafile MakePage(int32_t year, int32_t month, const QonZRect* pageRect,
                                        QonYCalendarMetafile* dayPictureLayer, QonYCalendarMetafile* titleLayer,
                                        QonYCalendarMetafile* pagePictureLayer);

  virtual uint8_t SetDrawFrame(uint8_t on);
  virtual uint8_t GetDrawFrame() const;
  virtual uint8_t SetDrawGrid(uint8_t on);
  virtual uint8_t GetDrawGrid() const;
  // Only while the page layout count is at least 1.
  virtual int32_t SetLayoutMode(int32_t mode);
  virtual int32_t GetLayoutMode() const;
  // A type at or beyond the number of presets keeps the previous preset.
  virtual int32_t SetAllAreaType(int32_t type);
  virtual int32_t GetAllAreaType() const;

  // Pictures as new metafiles owned by the caller: the file, else the
  // inside copy of the same name, else null.
  virtual QonYCalendarMetafile GetPagePicture() const;
  virtual void SetPagePicturePath(const char* path);
  virtual std::string GetPagePicturePath() const;
  virtual uint8_t SetPagePictureOpacity(uint8_t opacity);
  virtual uint8_t GetPagePictureOpacity() const;

  // A part's per-cent area, or mapped into parent when one is given.
  virtual QonZRect* GetTitleRect(QonZRect* out, const QonZRect* parent = nullptr) const;
  virtual QonZRect* GetWeekRect(QonZRect* out, const QonZRect* parent = nullptr) const;
  virtual QonZRect* GetDayAreaRect(QonZRect* out, const QonZRect* parent = nullptr) const;

  // The title text of the year type (given, else the title's); the sizing
  // sample when asked.
  virtual std::string GetYearMonthLabel(int32_t year, int32_t month, const int32_t* type = nullptr,
                                        std::string* sample = nullptr) const;
  virtual int32_t SetYearType(int32_t type);
  virtual int32_t GetYearType() const;
  virtual void SetTitleFontFace(const char* face);
  virtual std::string GetTitleFontFace() const;
  virtual QonYCalendarMetafile MakeTitleMetafile(int32_t year, int32_t month) const;
  virtual int32_t SetTitleAlign(int32_t align);
  virtual int32_t GetTitleAlign() const;
  virtual QonYCalendarColour SetTitleColour(QonYCalendarColour colour);
  virtual QonYCalendarColour* GetTitleColour(QonYCalendarColour* out) const;
  virtual uint8_t SetTitleOpacity(uint8_t opacity);
  virtual uint8_t GetTitleOpacity() const;

  // The weekday name (0 Sunday .. 6 Saturday) of the week type.
  virtual std::string GetWeekLabel(int32_t weekday, const int32_t* type = nullptr,
                                   std::string* sample = nullptr) const;
  virtual int32_t SetWeekType(int32_t type);
  virtual int32_t GetWeekType() const;
  virtual void SetWeekFontFace(const char* face);
  virtual std::string GetWeekFontFace() const;
  virtual QonYCalendarMetafile MakeWeekdayMetafile(int32_t year, int32_t month, int32_t day,
                                                   const tagQONYCALENDARMAKER_ELEMENT_DAYS* element) const;
  virtual QonYCalendarMetafile MakeWeekHeaderMetafile(int32_t weekday) const;
  virtual int32_t SetWeekAlign(int32_t align);
  virtual int32_t GetWeekAlign() const;

  // Values outside the presets change nothing.
  virtual int32_t SetDayAreaType(int32_t type);
  virtual int32_t GetDayAreaType() const;
  // Day parts of the element when given, else of the default day.
  virtual QonZRect* GetNumberRect(QonZRect* out, const QonZRect* parent = nullptr,
                                  const tagQONYCALENDARMAKER_ELEMENT_DAYS* element = nullptr) const;
  virtual QonZRect* GetHolidayRect(QonZRect* out, const QonZRect* parent = nullptr,
                                   const tagQONYCALENDARMAKER_ELEMENT_DAYS* element = nullptr) const;
  virtual QonZRect* GetScheduleRect(QonZRect* out, const QonZRect* parent = nullptr,
                                    const tagQONYCALENDARMAKER_ELEMENT_DAYS* element = nullptr) const;
  virtual int32_t SetNumberAlign(int32_t align);
  virtual int32_t GetNumberAlign(const tagQONYCALENDARMAKER_ELEMENT_DAYS* element = nullptr) const;
  virtual int32_t SetHolidayAlign(int32_t align);
  virtual int32_t GetHolidayAlign(const tagQONYCALENDARMAKER_ELEMENT_DAYS* element = nullptr) const;
  virtual int32_t SetScheduleAlign(int32_t align);
  virtual int32_t GetScheduleAlign(const tagQONYCALENDARMAKER_ELEMENT_DAYS* element = nullptr) const;
  virtual QonYCalendarMetafile MakeNumberMetafile(int32_t year, int32_t month, int32_t day,
                                                  const tagQONYCALENDARMAKER_ELEMENT_DAYS* element,
                                                  QonZRect* target) const;
  virtual QonYCalendarMetafile MakeHolidayMetafile(int32_t year, int32_t month, int32_t day,
                                                   const tagQONYCALENDARMAKER_ELEMENT_DAYS* element) const;
  virtual QonYCalendarMetafile MakeScheduleMetafile(int32_t year, int32_t month, int32_t day,
                                                    const tagQONYCALENDARMAKER_ELEMENT_DAYS* element) const;
  virtual void SetNumberFontFace(const char* face);
  virtual std::string GetNumberFontFace() const;
  virtual void SetHolidayFontFace(const char* face);
  virtual std::string GetHolidayFontFace() const;
  virtual void SetScheduleFontFace(const char* face);
  virtual std::string GetScheduleFontFace() const;
  virtual QonYCalendarColour SetScheduleColour(QonYCalendarColour colour);
  virtual QonYCalendarColour* GetScheduleColour(QonYCalendarColour* out) const;
  virtual double SetNumberAngle(double angle);
  virtual double GetNumberAngle() const;
  virtual uint8_t SetNumberOpacity(uint8_t opacity);
  virtual uint8_t GetNumberOpacity() const;

  // The day picture of the element when given, else of the default day.
  virtual QonYCalendarMetafile GetDayPicture(int32_t year, int32_t month, int32_t day,
                                             const tagQONYCALENDARMAKER_ELEMENT_DAYS* element) const;
  virtual void SetDayPicturePath(const char* path);
  virtual std::string GetDayPicturePath() const;
  virtual uint8_t SetDayPictureOpacity(uint8_t opacity);
  virtual uint8_t GetDayPictureOpacity() const;

  // The date's schedule "Holiday" and "Title" texts; either may be null.
  virtual void GetScheduleTexts(int32_t year, int32_t month, int32_t day, std::string* holiday,
                                std::string* title) const;

  virtual QonYCalendarColour SetWeekdayColour(QonYCalendarColour colour);
  virtual QonYCalendarColour* GetWeekdayColour(QonYCalendarColour* out) const;
  virtual QonYCalendarColour SetSaturdayColour(QonYCalendarColour colour);
  virtual QonYCalendarColour* GetSaturdayColour(QonYCalendarColour* out) const;
  virtual QonYCalendarColour SetSundayColour(QonYCalendarColour colour);
  virtual QonYCalendarColour* GetSundayColour(QonYCalendarColour* out) const;
  virtual QonYCalendarColour SetHolidayColour(QonYCalendarColour colour);
  virtual QonYCalendarColour* GetHolidayColour(QonYCalendarColour* out) const;
  virtual QonYCalendarColour SetScheduleDayColour(QonYCalendarColour colour);
  virtual QonYCalendarColour* GetScheduleDayColour(QonYCalendarColour* out) const;

  // Day elements: one per date; lookups act on the first match, removal on
  // the last.
  virtual void SetDayElement(const tagQONYCALENDARMAKER_ELEMENT_DAYS& element);
  virtual bool GetDayElementDates(std::vector<uint32_t>* years, std::vector<uint32_t>* months,
                                  std::vector<uint32_t>* days, bool append) const;
  // True with a copy of the date's element; false otherwise, and out (when
  // given) receives the default day in the day colours of the date.
  virtual bool GetDayElement(int32_t year, int32_t month, int32_t day, tagQONYCALENDARMAKER_ELEMENT_DAYS* out) const;
  virtual void RemoveDayElement(int32_t year, int32_t month, int32_t day);
  virtual void RemoveAllDayElements();

  // The page picture and the day pictures that refer to old refer to new.
  virtual void ReplacePicturePath(const char* oldPath, const char* newPath);
  virtual QonYCalendarMetafile CopyInsidePicture(const char* name) const;
  virtual uint32_t GetInsidePictureSize(const char* name) const;
  virtual void ResetAll();

  // Where a day lies on the page stored last (per cent of the page), and
  // the day next to it (0 up, 1 down, 2 left, 3 right); -1 for none.
  virtual QonZRect* GetDayCellRect(QonZRect* out, int32_t day) const;
  virtual int32_t GetNeighbourDay(int32_t day, int32_t direction) const;
  virtual QonYCalendarMetafile MakeListPage(int32_t year, int32_t month, const QonZRect* pageRect,
                                            QonYCalendarMetafile* dayPictureLayer, QonYCalendarMetafile* titleLayer,
                                            QonYCalendarMetafile* pagePictureLayer);
  virtual QonZRect* GetListDayCellRect(QonZRect* out, int32_t day) const;
  virtual int32_t GetListNeighbourDay(int32_t day, int32_t direction) const;

  // The day colour of a date: weekday, Saturday or Sunday, then the
  // schedule colour for a schedule "Holiday" text, then the holiday colour.
  QonYCalendarColour GetDayColour(int32_t year, int32_t month, int32_t day) const;

  // Inside pictures: the record takes over the handle.
  void AppendInsidePicture(const char* name, uint32_t fileSize, QonYCalendarMetafile metafile);
  void DeleteInsidePictures();
  size_t InsidePictureCount() const { return m_arInsidePictures.size(); }
  const std::vector<tagQONYCALENDARMAKER_ELEMENT_DAYS>& DayElements() const { return m_arDays; }
  const QonYCalendarLayoutData& LayoutData() const { return m_layout; }
  const QonZRect& PageRect() const { return m_rcPage; }

  // Process-wide switches, 0 at start and raised by nothing but tests: the
  // page layout count (at least 1 lets the layout mode choose the list
  // page) and the six-row months.
  static void SetPageLayoutCount(int32_t count);
  static int32_t GetPageLayoutCount();
  static void SetSixRowMonths(bool on);
  static bool GetSixRowMonths();

  // A file's size as recorded for a picture path: the low 32 bits of the
  // size of a regular file, 0 when there is none.
  static uint32_t PictureFileSize(const char* path);

protected:
  void CopyFrom(const QonYCalendarMaker& other);
  // The word of the area type and the layout mode, and its store by the
  // page layout count's rule.
  uint32_t AreaTypeWord() const;
  void StoreAreaType(int32_t type);
  QonYCalendarMetafile OpenPicture(const char* path) const;

  QonYCalendarLayoutData m_layout;
  std::vector<tagQONYCALENDARMAKER_ELEMENT_DAYS> m_arDays;
  QonZRect m_rcPage{0, 0, 500, 500};
  int32_t m_nYear = 2000;
  int32_t m_nMonth = 4;
  std::vector<tagQONYCALENDARMAKER_ENHMETAFILE_INSIDEDATA> m_arInsidePictures;
};
