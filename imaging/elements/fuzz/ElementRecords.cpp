// Fuzz target: image-element records with link and inline bodies and
// packages, read from a mutated container file. Byte 0: bit 0 the rest is
// a whole container file (else the rest is the data of one chunk); bit 1
// the elements read are written into another container (relocating) and
// read from it again. Every chunk (at most 8) is read as one element record
// with one load table; inline bodies then make up their pictures from the
// container (small pictures also filtered, mirrored and turned).
// fuzz-max-len: 65536
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "QonBasicLibs/core/QonZFileFormat.h"
#include "QonBasicLibs/core/QonZFileFormatMemory.h"
#include "QonBasicLibs/core/SaveTbl.h"
#include "QonBasicLibs/tiles/QonXTccbHost.h"
#include "QonBasicLibs/tiles/QonZTccb.h"
#include "imaging/elements/QonFImageElement.h"
#include "imaging/elements/QonXImageBodyInline.h"
#include "imaging/elements/QonXImageBodyLink.h"
#include "imaging/elements/fuzz/FuzzTileStore.h"
#include "imaging/elements/tests/ElementTestElement.h"

namespace {

const std::string& Folder() { return fuzzstore::Folder(); }

void StartStore() {
  fuzzstore::Start("elements");
}

// Bodies by kind, as the application's element makes them; the thumbnail
// and cache tables stay empty, so nothing is looked up.
using FuzzElement = TestElement;

void Drop(QonZTccb* t) {
  if (t) t->DeleteSelf();
}

// What the element answers without reaching files its links name.
void Exercise(FuzzElement* e) {
  e->IsWorthStoring();
  e->GetWriteUnitCount();
  e->FindBody(0, 0x7FFFFFFF, 0, nullptr, nullptr, nullptr, 0, true, true, 0, false, false);
  e->FindBody(1, 0x7FFFFFFF, 0, nullptr, nullptr, nullptr, 2, true, true, 0, false, false);
  std::unique_ptr<QonFImageElement> copy(e->Clone());
  if (copy) e->IsEqual(*copy);
  for (int32_t i = 0; i < e->GetBodyCount(); ++i) {
    QonFImageBody* b = e->GetBodyAt(i);
    QonZRect r;
    b->QonFImageBody::GetImageRect(&r, true, 0);
    auto* inl = dynamic_cast<QonXImageBodyInline*>(b);
    if (!inl || inl->GetDataLength() == -1) continue;
    QonZTccb* plain = inl->MakeUpTccb(false, false, 0, true, nullptr);
    if (plain) {
      plain->GetRect(&r);
      // Small pictures only: the filters and turns cost by area.
      if (!r.IsEmpty() && int64_t{r.Width()} * r.Height() <= 64 * 64) Drop(inl->MakeUpTccb(true, true, 1, false, nullptr));
    }
    Drop(plain);
    inl->NeedsEncoding();
    inl->GetWriteUnitCount();
  }
}

// Reads every chunk of the container file as an element record.
void ReadAll(const std::string& path, std::vector<std::unique_ptr<FuzzElement>>* out) {
  QonZFileFormat f;
  if (f.OpenRead(path.c_str()) != 0) return;
  SaveTbl table;
  int32_t type = 0, sub = 0;
  int64_t length = 0;
  for (int chunk = 0; chunk < 8 && f.ReadNextChunk(&type, &sub, &length) == 0; ++chunk) {
    auto e = std::make_unique<FuzzElement>();
    if (e->ReadFrom(&f, nullptr, &table) == 0) {
      Exercise(e.get());
      if (out) out->push_back(std::move(e));
    }
  }
  f.Close();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 65536) return 0;
  StartStore();
  const uint8_t flags = data[0];
  std::vector<uint8_t> bytes = (flags & 1) ? std::vector<uint8_t>(data + 1, data + size)
                                           : QonZFileFormatMemory::OneChunk(1, data + 1, size - 1, false);
  const std::string path = Folder() + "/c.qaf";
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return 0;
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
  std::vector<std::unique_ptr<FuzzElement>> elements;
  ReadAll(path, (flags & 2) ? &elements : nullptr);
  if (!elements.empty()) {
    const std::string again = Folder() + "/w.qaf";
    QonZFileFormat w;
    int16_t s = w.CreateFile((again + ".tmp").c_str());
    for (auto& e : elements) {
      if (s == 0) s = w.BeginChunk(1, 0);
      if (s == 0) s = e->WriteTo(&w, nullptr, true, 1, nullptr, nullptr, true);
      if (s == 0) s = w.EndChunk();
    }
    w.Close();
    elements.clear();
    if (s == 0) {
      std::filesystem::rename(again + ".tmp", again);
      ReadAll(again, nullptr);
    }
  }
  return 0;
}
