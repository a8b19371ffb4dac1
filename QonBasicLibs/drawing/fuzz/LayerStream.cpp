// Fuzz target: layer streams (header, layer-image and area chunks, drawing
// object records) read into a layer, which is then copied, bounded and
// rendered. The first input byte picks the byte order and the area hook; the
// rest follows a 76-byte container header. Chunk types 6, 8 and 2 make GDI
// drawings, polygons and texts, whose caches live in a store of the process;
// type 32 makes masks over an image of that store.
// fuzz-max-len: 16384
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <cstring>
#include <memory>
#include <vector>

#include "QonBasicLibs/core/QonZFileFormat.h"
#include "QonBasicLibs/core/QonZFileFormatMemory.h"
#include "QonBasicLibs/core/QonZObject.h"
#include "QonBasicLibs/drawing/QonZArea.h"
#include "QonBasicLibs/drawing/QonZBSBase.h"
#include "QonBasicLibs/drawing/QonZBSGDI.h"
#include "QonBasicLibs/drawing/QonZBSMask.h"
#include "QonBasicLibs/drawing/QonZBSPolygon.h"
#include "QonBasicLibs/drawing/QonZBSText.h"
#include "QonBasicLibs/drawing/QonZLayer.h"
#include "QonBasicLibs/tiles/QonZTccb.h"
#include "QonBasicLibs/tiles/QonZTccbManager.h"
#include "QonBasicLibs/tiles/QonZTccbSection.h"

namespace {

// The image store of the cached objects' caches, for the whole process.
QonZTccbSection* Section() {
  static QonZTccbManager* manager = nullptr;
  static QonZTccbSection* section = nullptr;
  if (!section) {
    // A folder of this process's own: the section's swap file is exclusive.
    static std::string folder =
        (std::filesystem::temp_directory_path() / ("qon-fuzz-layer-" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(folder);
    manager = new QonZTccbManager;
    if (manager->InitRealMemory(int64_t{16384} * 512, nullptr, 0, 16384) != 0) abort();
    section = manager->CreateSection(int64_t{16384} * 64, "fuzz", folder.c_str(), nullptr, int64_t{16384} * 16384);
    if (!section) abort();
    std::atexit([] {
      manager->Term();
      std::error_code ec;
      std::filesystem::remove_all(folder, ec);
    });
  }
  return section;
}

QonZTccb* Cache() { return Section()->CreateTccb(4, nullptr, 0, -1, 0, nullptr); }

// Chunk type 1: the base object; 8: a polygon; 6: a GDI drawing; 2: a text;
// 32: a mask.
QonZBSBase* Factory(int32_t type, QonZFileFormat*, void*) {
  if (type == 1) return new QonZBSBase();
  if (type == QonZBSPolygon::kType) return new QonZBSPolygon(Cache());
  if (type == QonZBSGDI::kType) return new QonZBSGDI(Cache());
  if (type == QonZBSText::kType) return new QonZBSText(Cache());
  if (type == QonZBSMask::kType) {
    auto* mask = new QonZBSMask(QonZObjRef(Cache()));
    // A frame, so that renderings of masks read from the stream show it.
    const QonZRect outer(0, 0, 64, 64), inner(8, 8, 40, 40);
    mask->SetRect(outer);
    mask->SetInnerRect(&inner);
    return mask;
  }
  return nullptr;
}

class Resolver : public QonZObject {
public:
  uint32_t GetClassCode() const override { return 1; }
  QonZObject* CreateObject(uint32_t code) override {
    if (code == 1) return new QonZArea();
    if (code == 2 || code == QonZAreaRectRotate::kClassCode) return new QonZAreaRectRotate();
    if (code == QonZArea::kClassCode) return new QonZArea();
    return nullptr;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const bool swapped = data[0] & 1;
  std::vector<uint8_t> bytes = QonZFileFormatMemory::OneChunk(0, nullptr, 0, swapped);
  bytes.resize(QonZFileFormat::kHeaderSize);
  bytes.insert(bytes.end(), data + 1, data + size);
  Resolver resolver;
  QonZInstallCallHook(data[0] & 2 ? &resolver : nullptr);
  {
    QonZFileFormatMemory f(std::move(bytes));
    if (f.OpenRead("memory") == 0) {
      QonZLayer layer("fuzz");
      layer.ReadFrom(&f, Factory, -2, nullptr, 0, true, 0, (data[0] & 4) != 0, (data[0] & 8) != 0);
      // The stored size limits are the input's: kept small here so that one
      // input paints caches of bounded size.
      for (int32_t i = 0; i < layer.GetCount(); ++i)
        if (QonZBSBase* e = layer.GetElement(i)) {
          e->SetSizeLimit(512, 512);
          e->SetSecondarySizeLimit(512, 512);
        }
      std::unique_ptr<QonZLayer> copy(layer.Clone());
      QonZRect r;
      layer.GetBoundingRect(&r, nullptr);
      if (layer.BeginRender(data[0] >> 7) == 0) {
        QonZList results;
        if (QonZBSBase* top = layer.GetElement(layer.GetCount() - 1))
          top->Render(&results, QonZRect(0, 0, 64, 64), nullptr, layer.GetRenderMode());
        layer.EndRender();
      }
      if (layer.GetCount() > 1) layer.MoveElement(0, -2, nullptr, nullptr);
      layer.RemoveFromGroup(0);
      layer.DeleteElement(-1, nullptr, nullptr);
    }
  }
  QonZInstallCallHook(nullptr);
  return 0;
}
