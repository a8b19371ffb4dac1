// The text, GDI and calendar entries of the drawing objects' services table.
#include "QonBasicLibs/QonY/text/TextObjectServices.h"

#include <new>

#include "QonBasicLibs/QonY/text/CalendarLayerFile.h"
#include "QonBasicLibs/QonY/text/QonYBSGDI.h"
#include "QonBasicLibs/QonY/text/QonYBSGDICalendar.h"
#include "QonBasicLibs/QonY/text/QonYBSTextServices.h"
#include "QonBasicLibs/drawing/DrawingObjectServices.h"

void QonYInstallTextObjectServices() {
  DrawingObjectServices s = GetDrawingObjectServices();
  // ---- text layers ----
  s.newText = &QonYBSTextServices::NewText;
  s.newText2 = &QonYBSTextServices::NewText2;
  s.convertText2 = &QonYBSTextServices::ConvertText2;
  s.setText = &QonYBSTextServices::SetText;
  if (s.getTextColor != &QonYBSTextServices::GetTextColor) QonYBSTextServices::previousGetTextColor = s.getTextColor;
  s.getTextColor = &QonYBSTextServices::GetTextColor;
  // ---- end text layers ----
  // ---- overlay text ----
  s.newText4 = &QonYBSTextServices::NewText4;
  s.setTextFont = &QonYBSTextServices::SetTextFont;
  s.setTextColor = &QonYBSTextServices::SetTextColor;
  s.setMakerFlag = &QonYBSTextServices::SetMakerFlag;
  s.setMakerOption = &QonYBSTextServices::SetMakerOption;
  // The colour query of the text layers' block answers this layer too.
  // ---- end overlay text ----
  // ---- metafiles ----
  s.newGdi = [](QonZTccb* cache) -> QonZBSBase* { return new (std::nothrow) QonYBSGDI(cache); };
  s.loadWmfFile = [](QonZBSBase* object, const char* path, int32_t divisor) {
    QonYBSGDI* gdi = dynamic_cast<QonYBSGDI*>(object);
    return gdi && gdi->LoadFile(path, divisor);
  };
  s.loadEmfFile = [](QonZBSBase* object, const char* path) {
    QonYBSGDI* gdi = dynamic_cast<QonYBSGDI*>(object);
    return gdi && gdi->LoadEnhFile(path);
  };
  // ---- end metafiles ----
  // ---- calendars ----
  s.newCalendar = [](QonZTccb* cache) -> QonZBSBase* { return new (std::nothrow) QonYBSGDICalendar(cache); };
  s.loadCalendarLayerFile = &LoadCalendarLayerFile;
  // ---- end calendars ----
  SetDrawingObjectServices(&s);
}
