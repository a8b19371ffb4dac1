// The pixel size an image's metadata records.
#pragma once

#include "QonBasicLibs/core/QonZPoint.h"

class QonZStorage;
class QonZTiffExif;

// Width and height recorded for the image, from the first source that gives
// both as positive values: a size the caller already knows (own, may be
// null), the Exif pixel dimensions, the main IFD's ImageWidth and
// ImageLength, then the frame header of the JPEG data in storage (may be
// null; its position is kept). (-1, -1) when none does.
QonZPoint GetImageSize(QonZTiffExif* exif, const QonZPoint* own, QonZStorage* storage);
