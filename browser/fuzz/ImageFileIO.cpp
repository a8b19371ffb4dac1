// The image-file reader adapter and the memory stream under it. The first
// byte picks the mode: even, the rest is a JPEG opened through the reader
// adapter's OpenMemory, its layer record read and every line read at each
// size the reader offers (pictures beyond 4 million pixels are not decoded);
// odd, the rest is a program of seeks, reads, writes and trims run on a
// memory stream over a copy of its own bytes, and of seeks and reads
// through the format layer's read bridge.
// fuzz-max-len: 65536
#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "QonBasicLibs/QonY/QonZImageFileIOLayerInfo.h"
#include "browser/QonNImageFileFIOMem.h"
#include "browser/QonNImageFileIOBridge.h"
#include "browser/QonNImageFileIORead.h"
#include "codecs/formats/access/QonBGIORAccess.h"
#include "codecs/formats/devices/QonBMDeviceAccess.h"

namespace {

constexpr int64_t kMaxPixels = int64_t(4) << 20;

void ReadJpeg(const uint8_t* data, size_t size) {
  static QonBMDeviceAccess devices;
  static QonBGIORAccessAllNoExifDLL readers;
  QonNImageFileIORead master(&devices, &readers, 1);
  std::unique_ptr<QonZImageFileIORead> reader(master.Clone());
  if (!reader || reader->OpenMemory(data, uint32_t(size), "jpg") != 0) return;
  std::unique_ptr<QonZImageFileIOLayerInfo> info(reader->NewLayerInfo());
  if (info && reader->ReadLayerInfo(info.get(), 0) == 0) {
    for (int32_t index = -1; index < info->GetCount(); ++index) {
      int32_t w = 0, h = 0;
      if (info->GetEntry(&w, &h, index) != 0 || w <= 0 || h <= 0 || int64_t(w) * h > kMaxPixels) continue;
      if (reader->BeginRead(32, 0, index) != 0) continue;
      int32_t lines = 0;
      while (const uint8_t* line = reader->ReadLine()) {
        volatile uint8_t sink = line[0] ^ line[int64_t(w) * 4 - 1];
        (void)sink;
        if (++lines > h) abort();  // never more lines than the picture has
      }
      reader->EndRead();
    }
  }
  reader->Close();
}

int64_t Arg(const uint8_t*& p, const uint8_t* end) {
  int64_t v = 0;
  for (int i = 0; i < 3 && p < end; ++i) v = v << 8 | *p++;
  return v - (int64_t(1) << 23);  // signed, about +-8 MiB
}

void RunStream(const uint8_t* data, size_t size) {
  const size_t split = size / 2;
  std::vector<uint8_t> own(data, data + split);
  QonNImageFileFIOMem stream(static_cast<const void*>(own.data()), int64_t(own.size()), -1);
  QonNImageFileIOTaviFIORead bridge(&stream);
  const std::vector<uint8_t> before = own;
  std::vector<uint8_t> buffer(1 << 16);
  const uint8_t* p = data + split;
  const uint8_t* end = data + size;
  // Seeks may grow the data; a program stops once it holds 64 MiB.
  while (p < end && stream.GetSize() <= (int64_t(64) << 20)) {
    const uint8_t op = *p++;
    const int64_t arg = Arg(p, end);
    const int64_t bounded = arg % (int64_t(1) << 20);
    switch (op % 7) {
      case 0: stream.Seek(bounded, int32_t(op >> 3) % 4); break;
      case 1: {
        int64_t got = 0;
        const int64_t n = std::min<int64_t>(std::abs(arg) % int64_t(buffer.size()), int64_t(buffer.size()));
        stream.Read(buffer.data(), n, &got);
        if (got < 0 || got > n || stream.Tell() > stream.GetSize()) abort();
        break;
      }
      case 2: stream.Write(buffer.data(), std::abs(arg) % int64_t(buffer.size())); break;
      case 3: stream.TrimToSize(); break;
      case 4: bridge.Seek(int32_t(bounded), int32_t(op >> 3) % 4); break;
      case 5: {
        int32_t got = 0;
        int16_t status = 0;
        bridge.Read(int32_t(std::abs(arg) % 4096), &got, nullptr, &status);
        break;
      }
      default: stream.SetGrowStep(bounded); break;
    }
    if (stream.GetSize() > stream.GetCapacity() || stream.Tell() > stream.GetSize()) abort();
  }
  if (own != before) abort();  // the caller's read-only block is never written
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  if ((data[0] & 1) == 0)
    ReadJpeg(data + 1, size - 1);
  else
    RunStream(data + 1, size - 1);
  return 0;
}
