// Fuzz target over the raw-kind dispatcher's handling of outside values: the
// file name's pseudo-extension, the area of interest, the shrink factor and
// the sizes a reader reports. A fake reader and a fake pipeline stand in for
// the camera reader and the develop pipeline.
//
//   0       shrink factor (signed byte, mod 6 - 1: -1 .. 4)
//   1       flags: 1 area given, 2 measure 1, 4 measure 2, 8 reopen fails,
//           16 reader full size given
//   2..3    reader width (little-endian, mod 300)
//   4..5    reader height (mod 40)
//   6       lines the reader delivers
//   7       lines pulled (mod 48)
//   8..23   area: four little-endian int32
//   24..    file name
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "codecs/raw/host/QonBRawReadHost.h"
#include "codecs/raw/host/QonBRawReaderFactory.h"
#include "codecs/raw/host/tests/RawHostFakes.h"
#include "codecs/raw/param/QonBRawReadParam.h"

namespace {

constexpr size_t kHeader = 24;

uint32_t Le(const uint8_t* p, int n) {
  uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = v << 8 | p[i];
  return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < kHeader) return 0;
  using rawhost_test::Log;
  Log() = rawhost_test::FakeLog{};
  const uint8_t flags = data[1];
  Log().width = int32_t(Le(data + 2, 2) % 300);
  Log().height = int32_t(Le(data + 4, 2) % 40);
  Log().linesAvailable = data[6];
  Log().reopenStatus = (flags & 8) ? -3 : 0;
  if (flags & 16) {
    Log().fullWidth = Log().width * 2;
    Log().fullHeight = Log().height * 2;
  }
  int32_t area[4];
  for (int i = 0; i < 4; ++i) area[i] = int32_t(Le(data + 8 + 4 * i, 4));
  const std::string_view name(reinterpret_cast<const char*>(data + kHeader), size - kHeader);
  const int32_t kinds[2] = {QonBRawReadTypeDefine::KindFromName(name, QonBRawReadTypeDefine::NameTable::kOpenRaw),
                            QonBRawReadTypeDefine::KindFromName(name, QonBRawReadTypeDefine::NameTable::kReadRaw)};
  if (kinds[0] != -1 && kinds[0] != kinds[1]) __builtin_trap();  // the second table knows more, never less

  QonBRawReaderFactory::Creator previous = nullptr;
  QonBRawReaderFactory::SetCreator(40, rawhost_test::CreateFakeReader<40>, &previous);
  const QonBRawDevelopPipelineFactory previousPipeline =
      QonBRawInstallDevelopPipelineFactory(rawhost_test::CreateFakePipeline);
  {
    QonBRawReadParam param;
    param.shrinkFactor = int32_t(static_cast<int8_t>(data[0]) % 6) - 1;
    rawhost_test::CountedStorage storage;
    QonBRawReadHost host;
    int32_t w = 0, h = 0, variant = 0, ox = 0, oy = 0;
    double m1 = 0, m2 = 0;
    const int32_t kind = kinds[1] == -1 ? 40 : kinds[1];
    if (host.ReadRaw(&storage, false, &param, kind, &w, &h, &variant, flags & 2, flags & 4, &m1, &m2,
                     (flags & 1) ? area : nullptr, &ox, &oy) == 0) {
      for (int i = data[7] % 48; i > 0; --i)
        if (!(i & 1 ? host.ReadLine32() : host.ReadLine64())) break;
    }
  }
  QonBRawInstallDevelopPipelineFactory(previousPipeline);
  QonBRawReaderFactory::SetCreator(40, previous);
  return 0;
}
