// The image contract's out-of-line destructor.
#include "QonBasicLibs/colour/QonBGDecolorImage.h"

QonBGDecolorImage::~QonBGDecolorImage() = default;
