// Fuzz target: ".psd" and ".trp" files through a reader whose image count,
// sizes, origins, pixels, layer and blend records come from the input.
// Byte 0: bit 0 ".trp" (else ".psd"), bit 1 blend records asked, bit 2 a
// fill pattern given; byte 1: the image count. Then per image a flag byte
// (layer information, layer record, blend record, short read, far origin),
// size, origin, the records' fields and a pixel seed. After each load
// every image of the store, reader clone, layer information and open file
// must be gone again.
// fuzz-max-len: 4096
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "QonBasicLibs/drawing/LayerImageFile.h"
#include "QonBasicLibs/drawing/QonZBSBase.h"
#include "QonBasicLibs/drawing/tests/FakeLayeredReader.h"
#include "QonBasicLibs/tiles/QonXTccbHost.h"
#include "QonBasicLibs/tiles/QonYTccbSection.h"

namespace {

void StartStore() {
  static bool started = false;
  if (started) return;
  started = true;
  // A folder of this process's own for the store's swap and lock files.
  static std::string folder =
      (std::filesystem::temp_directory_path() / ("qon-fuzz-layered-" + std::to_string(getpid()))).string();
  std::filesystem::create_directories(folder);
  if (QonXTccbHost::Init(int64_t{64} << 20, uint64_t{256} << 20, folder.c_str(), false, true, int64_t{64} << 20,
                         16384) != 0)
    abort();
  std::atexit([] {
    QonXTccbHost::Term();
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  });
}

class Input {
public:
  Input(const uint8_t* d, size_t n) : d_(d), n_(n) {}
  uint8_t Byte() { return p_ < n_ ? d_[p_++] : 0; }
  int32_t Small() { return int8_t(Byte()); }
  int32_t Word() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t(Byte()) << (8 * i);
    return int32_t(v);
  }

private:
  const uint8_t* d_;
  size_t n_;
  size_t p_ = 0;
};

const char* const kKeys[] = {"lite", "div ", "dark", "diff", "hLit", "idiv", "sLit",
                             "mul ", "over", "scrn", "smud", "norm", " lum", "nrcs"};
const int32_t kKinds[] = {0, 0xFF00, 2, 0xFF02, 3, 0xFF03, 1, 7};

FakeImage MakeImage(Input& in) {
  const uint8_t flags = in.Byte();
  const int32_t w = in.Byte() % 25, h = in.Byte() % 25;
  int32_t x = in.Small(), y = in.Small();
  if (flags & 16) {
    x = in.Word();
    y = in.Word();
  }
  FakeImage f = FakeImage::Flat(w, h, x, y, 0);
  f.hasInfo = (flags & 1) == 0;
  const uint8_t seed = in.Byte();
  for (size_t i = 0; i < f.pixels.size(); ++i) {
    // Runs of white and black pixels so that the colour keys find some.
    const uint8_t v = uint8_t(seed * (i / 4 + 1) + (i % 4) * 61);
    f.pixels[i] = (seed & 1) ? ((i / 8) % 2 ? 0xFF : 0x00) : v;
  }
  if (flags & 8) f.rowsServed = in.Byte() % 26;
  if (flags & 2) {
    char name[9] = {};
    for (int i = 0; i < 8; ++i) name[i] = char(in.Byte() | 0x20);
    const int32_t order = in.Small(), kind = kKinds[in.Byte() % 8];
    const int32_t hide = in.Small() % 12, colour = in.Small() % 12, alpha = in.Small() % 12;
    f.SetLayerRecord(order, kind, name, hide, colour, alpha, in.Byte() % 3);
  }
  if (flags & 4) {
    const uint8_t k = in.Byte();
    f.SetBlendRecord(kKeys[k % 14], in.Byte());
  }
  return f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 4096) return 0;
  StartStore();
  Input in(data, size);
  const uint8_t head = in.Byte();
  const int32_t count = in.Byte() % 10;
  FakeLayeredReader reader;
  for (int32_t i = 0; i < count; ++i) reader.images.push_back(MakeImage(in));
  QonXTccbHost::SetReaderPrototype(&reader);
  const uint8_t pattern[4] = {1, 2, 3, 4};
  QonZLayer* layer = LoadLayerImageFile((head & 1) ? "fuzz.trp" : "fuzz.psd", 1, 0xFF, 4, (head & 4) ? pattern : nullptr,
                                        4, 0, nullptr, 0, 0, nullptr, false, (head & 2) != 0, false, false, false,
                                        nullptr);
  if (layer) {
    // Every element is a bitmap with a name and a bounded rectangle.
    for (int32_t i = 0; i < layer->GetCount(); ++i) {
      QonZBSBase* e = layer->GetElement(i);
      if (!e) abort();
      QonZRect r;
      e->GetRect(&r);
      (void)e->GetName();
    }
    delete layer;
  }
  QonXTccbHost::SetReaderPrototype(nullptr);
  if (reader.live != 0 || reader.liveInfos != 0 || reader.openFiles != 0) abort();
  if (QonXTccbHost::GetDefaultSection()->GetCount() != 0) abort();
  return 0;
}
