// The calendar layer object: a GDI layer object whose picture is the page a
// calendar page maker (held by value) draws for a year and month, bounded
// by the calendar rectangle. Object type 7.
//
// Chunk data (version 2): a 32-byte head (version, year, month, value 1,
// value 2, head size 32, offset of the calendar data from the head, its
// length L), the calendar data with pictures, then the GDI layer object's
// record. Version 1 (read only): the GDI layer object's record first, then
// the same head with version 1, the drawing object's records at its head
// size and the calendar data at its offset.
#pragma once

#include <cstdint>

#include "QonBasicLibs/QonY/text/QonYBSGDI.h"
#include "QonBasicLibs/QonY/text/QonYCalendarMaker.h"

class QonYBSGDICalendar : public QonYBSGDI {
public:
  static constexpr int32_t kType = 7;
  static constexpr int32_t kHeadSize = 32;

  explicit QonYBSGDICalendar(QonZTccb* cache);
  QonYBSGDICalendar(const QonYBSGDICalendar& other);
  ~QonYBSGDICalendar() override;

  int32_t GetObjectType() override { return kType; }
  QonZBSBase* Clone() override;
  // Without display or picture rectangle: the calendar rectangle, its width
  // and height exchanged at 90 and 270 degrees.
  QonZRect GetExtent() override;
  int16_t ReadFrom(QonZFileFormat* stream, int32_t a, int32_t b, bool restoreNumber) override;
  int16_t WriteTo(QonZFileFormat* stream, int32_t kind, int32_t a, int32_t b, int32_t c, bool storeNumber) override;

  // Draws the month into the picture (the page inset by 5 inside the
  // calendar rectangle, bounded by the rectangle's four corners); the
  // day pictures, the title and the page picture go to the given out
  // arguments as metafiles of their own (handles they held are deleted
  // first; the new ones belong to the caller). The result of taking the
  // page as the picture.
  bool MakeCalendar(int32_t year, int32_t month, QonYCalendarMetafile* dayPictures, QonYCalendarMetafile* title,
                    QonYCalendarMetafile* pagePicture);
  bool GetDrawnYearMonth(int32_t* year, int32_t* month) const;
  QonYCalendarMaker* GetMaker() { return &maker_; }
  bool SetValues(const int32_t* value1, const int32_t* value2);
  bool GetValues(int32_t* value1, int32_t* value2) const;
  QonZRect GetCalendarRect() const { return calendar_; }
  void SetCalendarRect(int32_t l, int32_t t, int32_t r, int32_t b) { calendar_ = QonZRect(l, t, r, b); }

protected:
  // The maker's page of the month (MakeCalendar's one call of the maker;
  // tests stand a failing maker in here).
  virtual QonYCalendarMetafile MakeMakerPage(int32_t year, int32_t month, QonYCalendarMetafile* dayPictures,
                                             QonYCalendarMetafile* title, QonYCalendarMetafile* pagePicture);

private:
  int16_t ReadHead(QonZFileFormat* stream, int64_t p, uint32_t version, bool* taken, int32_t a, int32_t b,
                   bool restoreNumber);

  QonZRect calendar_{0, 0, 500, 500};
  QonYCalendarMaker maker_;
  int32_t year_ = -1;
  int32_t month_ = -1;
  int32_t value1_ = 0;
  int32_t value2_ = -1;
};
