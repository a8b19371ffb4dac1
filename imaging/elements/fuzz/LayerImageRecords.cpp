// Fuzz target: layer image element records (head, base part, image and
// trimming elements, trimming area and placement) read from the data of one
// chunk, with the area hook installed. A record read whole is written again
// and read back.
// fuzz-max-len: 65536
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "QonBasicLibs/core/QonZFileFormat.h"
#include "QonBasicLibs/core/QonZFileFormatMemory.h"
#include "QonBasicLibs/tiles/QonXTccbHost.h"
#include "imaging/elements/QonFBSImage.h"
#include "imaging/elements/fuzz/FuzzTileStore.h"
#include "imaging/elements/tests/ElementTestElement.h"

namespace {

const std::string& Folder() { return fuzzstore::Folder(); }

void Start() {
  fuzzstore::Start("layerimage");
  static const bool hooked = (QonFInstallAreaHook(), true);
  (void)hooked;
}

void Exercise(QonFBSImage* o) {
  QonZRect r;
  o->GetRect(&r);
  o->GetSaveWeight();
  o->MakeUpTccb(1, nullptr);
  o->DiscardCache();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;
  Start();
  const std::string path = Folder() + "/c.qaf";
  if (!fuzzstore::WriteBytes(path, QonZFileFormatMemory::OneChunk(1, data, size, false))) return 0;
  QonFBSImage object;
  object.SetImageElement(new TestElement(), 1);
  object.SetTrimmingElement(new TestElement(), 1);
  if (fuzzstore::ReadFirstChunk(path, &object) != 0) return 0;
  Exercise(&object);
  const std::string again = Folder() + "/w.qaf";
  if (fuzzstore::WriteOneChunk(again, 1, &object) == 0) {
    QonFBSImage back;
    back.SetImageElement(new TestElement(), 1);
    back.SetTrimmingElement(new TestElement(), 1);
    if (fuzzstore::ReadFirstChunk(again, &back) != 0) abort();  // what was written reads back
  }
  return 0;
}
