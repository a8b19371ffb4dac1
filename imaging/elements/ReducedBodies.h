// Reduced copies of an element's picture kept as further bodies of the
// element, so that a large picture can be shown quickly: plain bodies that
// hold a reduced tiled image, or cache bodies (type 4) whose picture is also
// stored as a file in the image cache folder. For a picture on a FujiColor
// CD the picture's own file and the disc's low-resolution copy are stored
// instead of computed reductions.
//
// Size classes (16, 64, 128; any other counts as 64) give the JPEG quality
// of a stored file (60, 90, 101 = the cache's storage mode 1) and the zoom
// mode of a reduction (0, 1, 2).
#pragma once

#include <cstdint>
#include <string>

#include "QonBasicLibs/core/QonZRect.h"
#include "QonBasicLibs/core/QonZScaleOffset.h"

class QonFImageBody;
class QonFImageElement;
class QonZTccb;

// Store statuses of their own: the main body gives no source key (neither
// a link nor an inline body with a source or data), or its descriptor has
// no path.
inline constexpr int16_t kReducedNoKey = 4;
inline constexpr int16_t kReducedNoPath = 5;

int32_t ReducedQualityOfClass(int32_t sizeClass);
int32_t ReducedZoomModeOfClass(int32_t sizeClass);

// The placement of a reduction of source to size s: scale min(s / width,
// s / height) limited to 0..16, the source's centre landing on
// (s / 2, s / 2). False for an empty source.
bool ReductionPlacement(const QonZRect& source, int32_t s, QonZScaleOffset* out);

// The low-resolution copy of a FujiColor CD picture: the file of the same
// name with its second character "L", in "low_res/" below the file's
// folder; false when the name does not begin with "FH" (any case).
bool FujiColorLowResPath(std::string* out, const char* path);

// Stores the reduced image (or a copy of the file at filePath, when no image
// is given) in the image cache folder under the main body's source key and
// adds a cache body over the stored file at the end of the element's
// bodies: kind code = quality class, quality code = zoom class. 0, the
// cache's status (2 switched off, 3, 4, 6, 7), the file's rectangle status,
// kReducedNoKey, kReducedNoPath, or 0xFFFF for missing arguments or a body
// that cannot be made. The image stays the caller's.
int16_t StoreReducedBody(QonFImageElement* element, QonFImageBody* mainBody, QonZTccb* reduced,
                         int32_t qualityClass, int32_t zoomClass, const char* filePath);

// Gives the element reduced bodies of the body type kind (4: cache bodies
// through StoreReducedBody): one of target size (longer side), or with
// halving a pyramid of halves from M / 2 down to the target, each level
// made from the one before. Levels that a body of that type (or an inline
// body) already covers are not made again. The status of the last step; a
// failing step ends the run, bodies added before it stay. Kind 4 with the
// image cache off answers 2 before anything is built.
int16_t MakeReducedBodies(int32_t kind, QonFImageElement* element, int32_t target, bool halving,
                          int32_t qualityClass, int32_t zoomClass);
