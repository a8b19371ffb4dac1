// Outline settings that travel in the font record of the text makers.
#include "QonBasicLibs/QonY/text/QonYTextOutlineInfo.h"

#include "QonBasicLibs/drawing/QonZBSRecordBytes.h"

// Moves the outline settings to and from fixed offsets of a font record; saving writes colour,
// value and factor, while loading takes only value and factor, so an object keeps the colour it
// had.
QonYTextOutlineInfo::~QonYTextOutlineInfo() = default;

void QonYTextOutlineInfo::LoadFromRecord(const TextFontBlock& record) {
  outlineValue = qon_bs::GetI32(record.bytes + 88, false);
  outlineFactor = qon_bs::GetF64(record.bytes + 96, false);
}

void QonYTextOutlineInfo::SaveToRecord(TextFontBlock* record) const {
  uint8_t* b = record->bytes;
  b[84] = outlineColour[2];
  b[85] = outlineColour[1];
  b[86] = outlineColour[0];
  b[87] = outlineColour[3];
  qon_bs::PutI32(b + 88, outlineValue);
  qon_bs::PutF64(b + 96, outlineFactor);
}
