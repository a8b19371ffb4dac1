// The JPEG reader over outside bytes in memory: open, load, every size and
// its rows.
// fuzz-max-len: 65536
#include <cstddef>
#include <cstdint>

#include "codecs/formats/jpeg/QonBGIOR_JPG3NoDLL.h"

namespace {

// Reads up to a few thousand rows at the chosen size.
void ReadRows(QonBGIOR_JPG3NoDLL* reader) {
  if (reader->BeginRead() != 0) return;
  for (int32_t i = 0; i < 4096 && reader->GetCurrentLine() < reader->GetHeight(); ++i) {
    int32_t got = 0;
    if (reader->ReadLines(3, &got, nullptr) == nullptr) break;
  }
  reader->EndRead();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > INT32_MAX) return 0;
  QonBGIOR_JPG3NoDLL reader;
  if (reader.Open(nullptr, data, static_cast<int32_t>(size)) != 0) return 0;
  if (reader.LoadImage(0) == 0) {
    int32_t width = 0, height = 0;
    reader.GetOutputSize(&width, &height, -1);
    // Pictures beyond 16 megapixels add nothing but time.
    if (static_cast<int64_t>(width) * height <= (int64_t{1} << 24)) {
      for (int32_t i = 0; i < reader.GetSizeCount(); ++i) {
        if (reader.GetOutputSize(&width, &height, i) == 0 && reader.SetOutputSize(width, height) == 0)
          ReadRows(&reader);
      }
    }
    reader.UnloadImage();
  }
  reader.Close();
  return 0;
}
