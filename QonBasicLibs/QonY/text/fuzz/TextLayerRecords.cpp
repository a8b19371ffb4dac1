// Fuzz target: a record of a text layer (plain, stored outline or overlay)
// from any bytes (the first byte picks the type), made through the layer-stream factory with the text
// library's services, read, and drawn into a small tiled image.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

#include "QonBasicLibs/QonY/text/QonYBSText.h"
#include "QonBasicLibs/QonY/text/QonYBSText4.h"
#include "QonBasicLibs/QonY/text/fuzz/TextFuzzStore.h"
#include "QonBasicLibs/core/QonZFileFormatMemory.h"
#include "QonBasicLibs/core/QonZScaleOffset.h"
#include "QonBasicLibs/drawing/DrawingObjectFactory.h"
#include "QonBasicLibs/tiles/QonXTccbHost.h"
#include "QonBasicLibs/tiles/QonZTccb.h"
#include "QonBasicLibs/tiles/QonZTccbSection.h"
#include "QonBasicLibs/tiles/TccbDefaultSection.h"

// fontconfig leaks a few hundred bytes once while it parses the system's
// setup; the leak checker passes over that library.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }


extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A text is laid out on reading: long texts only cost time.
  if (size < 1 || size > (1u << 14)) return 0;
  static qonfuzz::TextFuzzStore store("qon-text-layer-fuzz-");
  static const int32_t kChunks[3] = {3, 9, 17};
  const int32_t chunk = kChunks[data[0] % 3];
  QonZFileFormatMemory f(QonZFileFormatMemory::OneChunk(chunk, data + 1, size - 1, false));
  if (f.OpenRead("memory") != 0 || f.ReadNextChunk(nullptr, nullptr, nullptr) != 0) abort();
  std::unique_ptr<QonZBSBase> o(CreateLayerObjectByType(chunk));
  auto* t = dynamic_cast<QonYBSText*>(o.get());
  if (!t) abort();
  t->ReadFrom(&f, 0, 0, false);
  // Keep the drawing small: the loaded extents and rectangles are outside data.
  if (auto* t4 = dynamic_cast<QonYBSText4*>(t)) {
    QonYTextMakerS* s = t4->GetMakerS();
    s->textRect = QonZRect(0, 0, 40 + data[0] % 40, 30);
    s->SetLayoutRect(0, 0, 0, 0);
    s->layoutRectSet = 0;
    if (s->refWidth < 0 || s->refWidth > 100000 || s->refHeight < 0 || s->refHeight > 100000) return 0;
    if (s->lineHeight > 100000) s->lineHeight = 100000;
  }
  QonYTextMaker2* m = t->GetMaker();
  m->textRect = QonZRect(0, 0, 40 + data[0] % 40, 30);
  m->frameRect = QonZRect();
  m->layoutRectD[0] = m->layoutRectD[1] = m->layoutRectD[2] = m->layoutRectD[3] = 0;
  m->layoutRect = QonZRect();
  if (m->refWidth < 0 || m->refWidth > 100000 || m->refHeight < 0 || m->refHeight > 100000) return 0;
  if (m->lineHeight > 100000) m->lineHeight = 100000;
  QonZTccb* image = CreateTccbInDefaultSection(4, nullptr, 0, 0, nullptr);
  if (!image) abort();
  t->RenderText(image, QonZRect(0, 0, 64, 40), QonZScaleOffset());
  image->GetSection()->DeleteTccb(image);
  return 0;
}
