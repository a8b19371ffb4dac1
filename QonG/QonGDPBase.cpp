// Title reading and the common start of the preset readers.
#include "QonG/QonGDPBase.h"

namespace {
// The section's "Title", when it has one, as the item's title.
void TakeTitle(QonGDPBase* item, QonZIniFileIOSection* section) {
  QonZStringEx2 text;
  if (section && section->FindValue("Title", &text, nullptr) == 0) item->title = text;
}
}  // namespace

int16_t QonGDPBase::ReadTitle(QonGDPBase* item, QonZIniFileIO* ini, const char* subSection) {
  if (!item || !ini || !subSection) return 0;
  TakeTitle(item, ini->FindSection(subSection, nullptr, false, true));
  return 0;
}

QonZIniFileIOSection* QonGDPBase::BeginReadPreset(QonZIniFileIO* ini, const char* subSection, int16_t* result) {
  valid = 0;
  QonZIniFileIOSection* section = (ini && subSection) ? ini->FindSection(subSection, nullptr, false, true) : nullptr;
  // The title as ReadTitle reads it, from the section just found.
  TakeTitle(this, section);
  if (result) *result = section ? 0 : QON_DP_ERR_MANDATORY;
  return section;
}
