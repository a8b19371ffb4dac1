#include "QonBasicLibs/QonY/text/TextObjectServices.h"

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
  // ---- end overlay text ----
  // ---- metafiles ----
  // ---- end metafiles ----
  // ---- calendars ----
  // ---- end calendars ----
  SetDrawingObjectServices(&s);
}
