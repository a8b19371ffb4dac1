// Fuzz target: bitmap-surface records and their image-element records with
// the tile streams inside, read from one chunk into surfaces sharing a load
// table; the surfaces are then shared, rendered at half scale, hit-tested,
// copied and (on request) saved again. The first input byte holds the
// options: bit 0 the byte order, bit 1 a load table, bit 2 element records
// read alone and deferred, bit 3 a save of what was read. The rest follows
// a 76-byte container header: chunk headers and data.
// fuzz-max-len: 65536
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "QonBasicLibs/core/QonZFileFormat.h"
#include "QonBasicLibs/core/QonZFileFormatMemory.h"
#include "QonBasicLibs/core/QonZList.h"
#include "QonBasicLibs/core/QonZRectList.h"
#include "QonBasicLibs/core/SaveTbl.h"
#include "QonBasicLibs/drawing/QonZBSBitmap.h"
#include "QonBasicLibs/drawing/QonZTccbElement.h"
#include "QonBasicLibs/tiles/QonZTccbManager.h"
#include "QonBasicLibs/tiles/QonZTccbSection.h"

namespace {

// Takes the colour part of a JPEG stream without decoding it.
int16_t AcceptJpeg(QonZTccb*, const uint8_t*, int64_t, int32_t, int32_t, int32_t) { return 0; }

std::string& Folder() {
  static std::string folder =
      (std::filesystem::temp_directory_path() / ("qon-fuzz-surface-" + std::to_string(getpid()))).string();
  return folder;
}

QonZTccbSection* Section() {
  static QonZTccbManager* manager = nullptr;
  static QonZTccbSection* section = nullptr;
  if (!section) {
    // A folder of this process's own: the section's swap file is exclusive.
    std::filesystem::create_directories(Folder());
    manager = new QonZTccbManager;
    if (manager->InitRealMemory(int64_t{16384} * 512, nullptr, 0, 16384) != 0) abort();
    section = manager->CreateSection(int64_t{16384} * 64, "fuzz", Folder().c_str(), nullptr, int64_t{16384} * 16384);
    if (!section) abort();
    std::atexit([] {
      manager->Term();
      std::error_code ec;
      std::filesystem::remove_all(Folder(), ec);
    });
    section->SetCodecHooks(AcceptJpeg, nullptr);
  }
  return section;
}

QonZTccb* Empty() { return Section()->CreateTccb(4, nullptr, 0, -1, 0, nullptr); }

void Exercise(std::vector<std::unique_ptr<QonZBSBitmap>>& surfaces) {
  for (size_t i = 1; i < surfaces.size(); ++i) surfaces[i]->Optimize(surfaces[0].get(), 1, static_cast<SaveTbl*>(nullptr));
  for (auto& s : surfaces) {
    QonZRect r;
    s->GetRect(&r);
    s->GetSaveWeight();
    s->EnableCache();
    const QonZScaleOffset half(0.5, QonZPoint(0, 0));
    if (s->BeginRender(0) == 0) {
      QonZList results;
      s->Render(&results, QonZRect(0, 0, 96, 96), const_cast<QonZScaleOffset*>(&half), 1);
      s->EndRender();
    }
    QonZRectList q(QonZRect(0, 0, 80, 80));
    int32_t out[4] = {};
    int32_t n = 0;
    s->HitTestRects(out, &n, &q, true, nullptr, nullptr);
    std::unique_ptr<QonZBSBase> copy(s->Clone());
    s->LoadImageToMemory(0);
    s->FreeImageMemory();
  }
}

void SaveAgain(std::vector<std::unique_ptr<QonZBSBitmap>>& surfaces, int32_t kind) {
  const std::string path = Folder() + "/out.qbf";
  QonZFileFormat f;
  if (f.CreateFile(path.c_str()) == 0 && f.BeginChunk(1, 0) == 0) {
    for (auto& s : surfaces)
      if (s->WriteTo(&f, kind, nullptr, nullptr, nullptr, false) != 0) break;
    f.EndChunk();
  }
  f.Close();
  for (auto& s : surfaces) s->SetWriteOption(0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 16)) return 0;
  const uint8_t flags = data[0];
  const bool swapped = flags & 1;
  std::vector<uint8_t> bytes = QonZFileFormatMemory::OneChunk(0, nullptr, 0, swapped);
  bytes.resize(QonZFileFormat::kHeaderSize);
  bytes.insert(bytes.end(), data + 1, data + size);
  QonZFileFormatMemory f(std::move(bytes));
  if (f.OpenRead("memory") != 0) return 0;
  int32_t type = 0, subtype = 0;
  int64_t length = 0;
  if (f.ReadNextChunk(&type, &subtype, &length) != 0) return 0;
  std::vector<std::unique_ptr<QonZBSBitmap>> surfaces;
  {
    std::unique_ptr<SaveTbl> table(flags & 2 ? new SaveTbl : nullptr);
    if (flags & 4) {
      // Element records alone, left on disk.
      for (int i = 0; i < 3; ++i) {
        QonZTccbElement* e = QonZTccbElement::Create(Empty());
        const int16_t st = e->ReadFrom(&f, 1, -1, 0, nullptr, nullptr, table.get(), nullptr, (i & 1) != 0);
        QonZRect r;
        e->GetRect(&r);
        e->GetData();
        e->GetSaveWeight();
        e->Release();
        if (st != 0) break;
      }
    } else {
      for (int i = 0; i < 4; ++i) {
        auto s = std::make_unique<QonZBSBitmap>(Empty());
        const int16_t st = s->ReadFrom(&f, nullptr, table.get(), false);
        surfaces.push_back(std::move(s));
        if (st != 0) break;
      }
    }
  }
  Exercise(surfaces);
  if (flags & 8) SaveAgain(surfaces, (flags >> 4) & 3);
  return 0;
}
