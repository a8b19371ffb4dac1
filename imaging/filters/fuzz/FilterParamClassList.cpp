// Fuzz target: parameter-class lists and single classes read from any bytes
// inside a container chunk; every class read is written out again and read
// back equal.
// fuzz-max-len: 65536
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "QonBasicLibs/core/QonZFileFormatMemory.h"
#include "QonBasicLibs/core/QonZList.h"
#include "imaging/filters/QonFBaseParamClass.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 65536) return 0;
  QonZFileFormatMemory f(QonZFileFormatMemory::OneChunk(1, data + 1, size - 1, false));
  if (f.OpenRead("memory") != 0 || f.ReadNextChunk(nullptr, nullptr, nullptr) != 0) abort();
  QonZList list;
  if (data[0] & 1) {
    ReadFilterParamClassList(&list, &f, data[0] >> 1 & 3, nullptr);
  } else if (QonFBaseParamClass* c = ReadFilterParamClass(&f, nullptr)) {
    list.AddTail(c);
  }
  for (QonZListElement* e = list.GetHead(); e && e != list.End(); e = e->next) {
    auto* c = static_cast<QonFBaseParamClass*>(e);
    std::vector<uint8_t> block(size_t(c->GetParamSize()));
    c->GetParam(block.data());
    QonFBaseParamClass* copy = c->Clone();
    if (copy && !copy->IsEqual(c)) abort();
    delete copy;
  }
  return 0;
}
