// The page and label metafiles of the page maker.
#include "QonBasicLibs/QonY/text/QonYCalendarMaker.h"

using Days = tagQONYCALENDARMAKER_ELEMENT_DAYS;

namespace {
void TakeLayer(QonYCalendarMetafile* layer) {
  if (layer) {
    QonYCalendarDeleteMetafile(*layer);
    *layer = nullptr;
  }
}
}  // namespace

QonYCalendarMetafile QonYCalendarMaker::MakePage(int32_t year, int32_t month, const QonZRect* pageRect,
                                                 QonYCalendarMetafile* dayPictureLayer,
                                                 QonYCalendarMetafile* titleLayer,
                                                 QonYCalendarMetafile* pagePictureLayer) {
  if (GetPageLayoutCount() >= 1 && GetLayoutMode() == 1)
    return MakeListPage(year, month, pageRect, dayPictureLayer, titleLayer, pagePictureLayer);
  m_rcPage = pageRect ? *pageRect : QonZRect(0, 0, 500, 500);
  m_nYear = year;
  m_nMonth = month;
  TakeLayer(dayPictureLayer), TakeLayer(titleLayer), TakeLayer(pagePictureLayer);
  return nullptr;
}

QonYCalendarMetafile QonYCalendarMaker::MakeListPage(int32_t year, int32_t month, const QonZRect* pageRect,
                                                     QonYCalendarMetafile* dayPictureLayer,
                                                     QonYCalendarMetafile* titleLayer,
                                                     QonYCalendarMetafile* pagePictureLayer) {
  m_rcPage = pageRect ? *pageRect : QonZRect(0, 0, 500, 500);
  m_nYear = year;
  m_nMonth = month;
  TakeLayer(dayPictureLayer), TakeLayer(titleLayer), TakeLayer(pagePictureLayer);
  return nullptr;
}

QonYCalendarMetafile QonYCalendarMaker::MakeTitleMetafile(int32_t, int32_t) const { return nullptr; }
QonYCalendarMetafile QonYCalendarMaker::MakeWeekdayMetafile(int32_t, int32_t, int32_t, const Days*) const {
  return nullptr;
}
QonYCalendarMetafile QonYCalendarMaker::MakeWeekHeaderMetafile(int32_t) const { return nullptr; }
QonYCalendarMetafile QonYCalendarMaker::MakeNumberMetafile(int32_t, int32_t, int32_t, const Days*, QonZRect*) const {
  return nullptr;
}
QonYCalendarMetafile QonYCalendarMaker::MakeHolidayMetafile(int32_t, int32_t, int32_t, const Days*) const {
  return nullptr;
}
QonYCalendarMetafile QonYCalendarMaker::MakeScheduleMetafile(int32_t, int32_t, int32_t, const Days*) const {
  return nullptr;
}
