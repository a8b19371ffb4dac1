// The engine's JPEG-to-buffer helper for the outputs' thumbnails and
// previews, over the JPEG writer's thumbnail encoder.
#include "QonE/server/QonEConvertLine.h"

#include "QonBasicLibs/core/QonZBuffer.h"
#include "QonBasicLibs/core/QonZPoint.h"
#include "codecs/jpeg/JpegWriteFacade.h"

int16_t EncodeTccbToJpegBuffer(QonZTccb* image, QonZBuffer<uint8_t>* buffer, const QonZPoint* box,
                               int32_t byteLimit, int32_t quality) {
  // Chroma not averaged and the standard tables, for every output's
  // embedded images.
  constexpr bool kAverageChroma = false;
  constexpr bool kStandardTables = true;
  constexpr int32_t kDpi = 72;
  int16_t status = EncodeTccbThumbnailToBuffer(image, buffer, 0, box, byteLimit, 61, 90, kAverageChroma,
                                               kStandardTables, kDpi, kDpi, quality);
  if (status != 0)
    status = EncodeTccbThumbnailToBuffer(image, buffer, 0, box, byteLimit, 1, 60, kAverageChroma,
                                         kStandardTables, kDpi, kDpi, quality);
  return status;
}
