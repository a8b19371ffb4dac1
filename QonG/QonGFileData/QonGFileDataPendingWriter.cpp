// The frame's writer answers "nothing to write" until it is built.
#include "QonG/QonGFileData/QonGFileData.h"

int16_t QonGFileData::WriteDevelopedThumbnail(uint8_t, uint8_t, QonZProgress*) { return 1; }
