// Fuzz target: the embedded-image opener over arbitrary bytes in a memory
// storage. Byte 0 picks the maker class whose note the metadata is read
// with (none, Olympus, Pentax, Nikon, Minolta, Epson), bytes 1-2 the
// selector bits (every bit the opener knows can be set), byte 3 a target
// size of 8 x its value or none. The rest is the file; the result is pulled.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "InputFuzzSupport.h"
#include "QonBasicLibs/core/QonZObjRef.h"
#include "QonBasicLibs/core/QonZStorageMemBrowse.h"
#include "QonBasicLibs/metadata/QonZTiffExifEpson.h"
#include "QonBasicLibs/metadata/QonZTiffExifMinolta.h"
#include "QonBasicLibs/metadata/QonZTiffExifNikon.h"
#include "QonBasicLibs/metadata/QonZTiffExifOlympus.h"
#include "QonBasicLibs/metadata/QonZTiffExifPentax.h"
#include "QonE/inputs/QonEImageServerInputJpeg.h"

namespace {

QonZTiffExif* MakerExif(uint8_t pick) {
  switch (pick % 6) {
    case 1: return new QonZTiffExifOlympus();
    case 2: return new QonZTiffExifPentax();
    case 3: return new QonZTiffExifNikon();
    case 4: return new QonZTiffExifMinolta();
    case 5: return new QonZTiffExifEpson();
    default: return new QonZTiffExif();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static qonfuzz::InputEngine engine("qonembeddedfuzz");
  if (size < 4 || size > (1u << 20)) return 0;
  const uint32_t flags = uint32_t{data[1]} | uint32_t{data[2]} << 8;
  const int32_t target = data[3] ? int32_t{data[3]} * 8 : -1;
  QonZStorageMemBrowse storage(data + 4, static_cast<int32_t>(size - 4));
  QonZObjRef holder(new QonEImageServerInputJpeg());
  auto* in = static_cast<QonEImageServerInputJpeg*>(holder.object);
  std::unique_ptr<QonZTiffExif> maker(MakerExif(data[0]));
  in->SetTiffExif(maker.get());
  QonZObjRef out;
  in->OpenEmbeddedFromStorage(&out, &storage, flags, target);
  qonfuzz::PullRows(static_cast<QonEImageServer*>(out.object), nullptr);
  return 0;
}
