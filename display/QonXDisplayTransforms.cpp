// The display transform holders.
#include "display/QonXDisplayTransforms.h"

QonZObjRef DisplayTransformSRGB;
QonZObjRef DisplayTransformAdobeRGB;
