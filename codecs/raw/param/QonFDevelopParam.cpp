// Defaults of the develop record and of its two stage parameter blocks.
#include "codecs/raw/param/QonFDevelopParam.h"

void SetDefaultParam(TMCParam& param) { param = TMCParam{}; }

void SetDefaultParam(STParam& param) { param = STParam{}; }

void SetDefaultParam(QonFDevelopParam& param) {
  // A fresh record holds the defaults; assignment empties the curves.
  static const QonFDevelopParam defaults;
  param = defaults;
}
