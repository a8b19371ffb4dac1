// Single-channel Pentax TIFF line reader.
#include "codecs/raw/readers/QonBRawReadPentax.h"

#include <new>

// Takes the mono TIFF reader's row and scales it in place, so 0x0FFF becomes 0xFFF0; a failed row
// or size query gives null.
QonBRawReadBase* CreateQonBRawReadPentax() { return new (std::nothrow) QonBRawReadPentax(); }

uint16_t* QonBRawReadPentax::ReadNextLine() {
  uint16_t* line = QonBTiffMono16BitRead::ReadNextLine();
  if (!line) return nullptr;
  int32_t width = 0;
  if (GetSize(&width, nullptr) != 0) return nullptr;
  for (int32_t i = 0; i < width; ++i) line[i] = uint16_t(line[i] << 4);
  return line;
}
