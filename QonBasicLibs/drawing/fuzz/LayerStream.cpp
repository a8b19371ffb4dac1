// Fuzz target: layer streams (header, layer-image and area chunks, drawing
// object records) read into a layer, which is then copied, bounded and
// rendered. The first input byte picks the byte order and the area hook; the
// rest follows a 76-byte container header.
// fuzz-max-len: 16384
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "QonBasicLibs/core/QonZFileFormat.h"
#include "QonBasicLibs/core/QonZFileFormatMemory.h"
#include "QonBasicLibs/core/QonZObject.h"
#include "QonBasicLibs/drawing/QonZArea.h"
#include "QonBasicLibs/drawing/QonZBSBase.h"
#include "QonBasicLibs/drawing/QonZLayer.h"

namespace {

// Every drawing-object kind there is so far answers chunk type 1.
QonZBSBase* Factory(int32_t type, QonZFileFormat*, void*) { return type == 1 ? new QonZBSBase() : nullptr; }

class Resolver : public QonZObject {
public:
  uint32_t GetClassCode() const override { return 1; }
  QonZObject* CreateObject(uint32_t code) override {
    if (code == 1) return new QonZArea();
    if (code == 2) return new QonZAreaRectRotate();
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
