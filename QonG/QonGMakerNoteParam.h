// Develop parameters taken back from the own maker note of an image this
// program developed (tag 256 of the note: the parameter text, compressed or
// plain). The note is outside data: its block is bounded before it is
// decoded, and it is read like a frame's parameter file without includes;
// the paths it names are data only and decide nothing.
#pragma once

#include <cstdint>

class QonGDevelopParam;
class QonYPathSpecA;
class QonZStorage;

// Largest parameter block taken from a maker note: what one JPEG APP1
// segment can carry.
constexpr int32_t kQonGMaxMakerNoteParamBlock = 65536;

// Reads the image file's metadata with the own maker note and its tag 256
// into set. 0; -1 when the note holds no parameter block (or an empty or
// oversized one); else the failing step's status. Only a block that reads
// as a parameter set changes set.
int16_t ImportParamFromMakerNote(QonGDevelopParam* set, const QonYPathSpecA& file);
// The same from an open storage at its beginning (JPEG or TIFF bytes).
int16_t ImportParamFromMakerNoteStorage(QonGDevelopParam* set, QonZStorage* storage);
