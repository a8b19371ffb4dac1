// Fuzz target: loads a profile from arbitrary bytes, walks every tag through
// its element (accessors, dumps), replaces a tag and writes the profile out.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "QonBasicLibs/colour/QonZcmsElementArray.h"
#include "QonBasicLibs/colour/QonZcmsElementCurve.h"
#include "QonBasicLibs/colour/QonZcmsElementLut.h"
#include "QonBasicLibs/colour/QonZcmsElementProfileSequenceDesc.h"
#include "QonBasicLibs/colour/QonZcmsElementTxtDesc.h"
#include "QonBasicLibs/colour/QonZcmsProfile.h"
#include "QonBasicLibs/colour/QonZcmsProfileData.h"
#include "QonBasicLibs/core/QonZStorageMemBrowse.h"
#include "QonBasicLibs/core/QonZStorageMemoryWrite.h"
#include "QonBasicLibs/core/QonZStringEx2.h"

namespace {

// Accessor results are added to this volatile so the compiler cannot drop reads whose values
// nothing else uses.
volatile uint64_t g_sink;

// Runs the common dump on any element, then uses dynamic casts to reach the accessors that only
// the lut, curve and sequence classes have.
void Touch(QonZcmsElement* e) {
  QonZStringEx2 text;
  e->Dump(&text);
  // Detailed dumps of large tables are slow and add no new reads.
  if (auto* lut = dynamic_cast<QonZcmsElementLut*>(e)) {
    if (lut->GetClutCount() < 4096 && lut->GetInputEntries() < 4096) lut->DumpDetail(&text);
    g_sink = g_sink + lut->GetClutValue(1, 1, 1, 0) + lut->GetOutputTableValue(0, 1) + lut->GetInputTableValue(1, 0);
  }
  if (auto* c = dynamic_cast<QonZcmsElementCurve*>(e)) g_sink = g_sink + c->GetEntry(c->GetCount() - 1);
  if (auto* s = dynamic_cast<QonZcmsElementProfileSequenceDesc*>(e))
    for (uint32_t i = 0; i < s->GetRecordCount(); ++i) {
      // The text can be null, which adds 0; an empty string also adds 0, through its terminator.
      const char* t = s->GetRecord(i)->modelDescription.GetAsciiText();
      g_sink = g_sink + (t ? t[0] : 0);
    }
  g_sink = g_sink + uint64_t(text.GetLength());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The 1 MiB cap also keeps the cast of size to int32_t below from changing its value.
  if (size > (1u << 20)) return 0;
  QonZStorageMemBrowse source(data, int32_t(size));
  auto* profileData = new QonZcmsProfileData;
  profileData->LoadFromStorage(&source);
  QonZcmsProfile profile;
  if (!profile.Attach(profileData)) return 0;
  QonZStringEx2 text;
  profile.GetTagText(QonZcmsSignature("desc"), &text);
  // The 256 limit bounds the time spent when a profile declares a huge tag count.
  for (uint32_t n = 0; n < profile.GetTagCount() && n < 256; ++n) {
    QonZcmsElement* e = profile.GetElementAt(int32_t(n));
    if (e) Touch(e);
    // GetElementAt hands over ownership, so each element is freed here; deleting null does
    // nothing.
    delete e;
  }
  // The caller still owns the element after SetTag and frees it before the write, so the profile
  // must not go on using this pointer.
  QonZcmsElement* replacement = QonZcmsElement::CreateEmpty(QonZcmsSignature("text"));
  profile.SetTag(profile.GetTagSignature(0), replacement);
  delete replacement;
  QonZStorageMemoryWrite out;
  profile.WriteToStorage(&out);
  return 0;
}
