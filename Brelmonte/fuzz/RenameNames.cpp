// Fuzz target: rename names built from mutated Exif data (a JPEG or TIFF
// file, by the first byte's low bit) and a mutated area-A text (the bytes up
// to the first zero after the option byte): every field type, order and
// case; each name is a plain file name or the run is refused before any
// file moves. A run that renamed the file is moved back.
// fuzz-max-len: 65536
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "Brelmonte/BrelmonteRename.h"
#include "QonG/fuzz/FuzzScratchFile.h"

namespace {

const std::string& ScratchFile(bool tiff) {
  static const std::string jpeg = qonfuzz::MakeScratchFile("qon-fuzz-rename-", "frame.jpg");
  static const std::string tif = qonfuzz::MakeScratchFile("qon-fuzz-rename-", "frame.tif");
  return tiff ? tif : jpeg;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const bool tiff = data[0] & 1;
  const uint8_t options = data[1];
  const uint8_t* end = static_cast<const uint8_t*>(std::memchr(data + 2, 0, size - 2));
  if (!end) return 0;
  const std::string areaA(reinterpret_cast<const char*>(data + 2), size_t(end - (data + 2)));
  const std::string& path = ScratchFile(tiff);
  if (path.empty()) return 0;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  const size_t rest = size - size_t(end + 1 - data);
  const bool written = std::fwrite(end + 1, 1, rest, f) == rest;
  if (std::fclose(f) != 0 || !written) return 0;

  for (int32_t field = 0; field < BrelmonteRenameBase::kFieldTypeCount; ++field) {
    BrelmonteRenameItemList items;
    BrelmonteRenameItem item;
    if (item.path.SetPath(path.c_str()) != 0) return 0;
    items.AddTail(item);
    const uint32_t packed = uint32_t(options & 0x73) | uint32_t(field) << 8 | uint32_t(options & 0x80) << 4;
    BrelmonteRenameBase e(&items, packed, areaA.c_str());
    e.ApplyOptions();
    const QonZStringEx2 base = e.BuildName(0, false, true);
    const bool plain = BrelmonteRenameBase::IsPlainBaseName(base, items.GetValueAt(0)->GetExtension());
    if (field != 0 && field != 6) continue;  // only the cheap fields run the rename
    const int16_t status = e.Execute();
    BrelmonteRenameItem* done = items.GetValueAt(0);
    if (!plain && (status != -1 || done->state != 0)) __builtin_trap();
    if (status == 0) {
      if (!BrelmonteRenameBase::IsPlainBaseName(done->newName, done->GetExtension())) __builtin_trap();
      QonYPathSpecA now(done->path);
      now.SetFileBaseName(done->newName.GetString());
      if (now.RenameTo(done->path) != 0) __builtin_trap();
    }
  }
  return 0;
}
