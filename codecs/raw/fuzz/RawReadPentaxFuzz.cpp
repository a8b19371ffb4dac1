// Fuzz target of the Pentax readers: the input is the file; its last byte
// picks the reader (bits 0-2: PEF, PEF with a crop area, embedded preview,
// mono TIFF by path, sensor dump, RGB dump) and, for the PEF reader, the
// parameter modes PrepareDevelop resolves (bits 3-7).
// fuzz-max-len: 1048576
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "QonBasicLibs/core/QonZStorageFile.h"
#include "QonBasicLibs/core/QonZStorageMemBrowse.h"
#include "codecs/raw/fuzz/RawLineReaderFuzz.h"
#include "codecs/raw/param/QonBRawReadParam.h"
#include "codecs/raw/param/QonFDevelopParam.h"
#include "codecs/raw/readers/QonBRawReadPentax.h"
#include "codecs/raw/readers/QonBRawReadPentax1.h"
#include "codecs/raw/readers/QonBRawReadPentaxPEF.h"
#include "codecs/raw/readers/QonBRawReadRGB.h"
#include "codecs/raw/readers/QonBRawReadScreenNail.h"

namespace {

// One file per process for the reader that reads by path, removed at exit.
const std::string& InputPath() {
  // The initializer runs once, on the first call, so the process keeps writing to one path. The
  // process id in the name keeps fuzz jobs that run side by side from overwriting each other's
  // input.
  static const std::string path = [] {
    const char* dir = getenv("QON_TEST_TMP");
    std::string p = std::string(dir && *dir ? dir : "/tmp") + "/qon-pentax-fuzz-" + std::to_string(getpid()) + ".tif";
    atexit([] { std::remove(InputPath().c_str()); });
    return p;
  }();
  return path;
}

// Parameter modes of one of eight sets.
QonBRawReadParam Params(int set) {
  // set must lie in 0 to 7, since it indexes both mode tables; the callers get it from three bits.
  // Set 5, for example, gives step 2, white balance mode 0, brightness mode 3, saturation mode
  // 101, colour mode 102 and the sharpness call with mode 20.
  QonBRawReadParam p;
  const double g1 = 1.25, g2 = 0.75, kelvin = 4000.0, dev = 0.01, gain = 1.5;
  int32_t step = (set & 1) ? 2 : -7, q1 = 900;
  uint8_t automatic = uint8_t(set & 2);
  const int32_t wbModes[8] = {1, 3, 6, 13, 24, 0, 9, 17};
  p.SetWBParam(wbModes[set], &g1, &g2, set == 2 ? &kelvin : nullptr, &dev);
  p.SetBrightnessParam(set & 1 ? 3 : 1, &gain);
  p.SetSatParam(set < 4 ? 40 : 101, 120, nullptr, step);
  const int32_t cmModes[8] = {1, 10, 11, 100, 101, 102, 0, 2};
  p.SetCMParam(cmModes[set], nullptr, nullptr, nullptr);
  if (set & 4)
    p.SetSharpParam(20, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                    &step);
  else
    p.SetSharpParam(set & 1 ? 101 : 11, &q1, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &automatic,
                    nullptr, nullptr, nullptr);
  p.SetContrastParam(10, nullptr, nullptr, nullptr, &step);
  if (set & 2) p.toneTableMode = 11999;
  return p;
}

// Reads the lines first and prepares the develop record afterwards, while the reader is still
// open. The result of PrepareDevelop is dropped, as refusing a parameter set is a valid outcome
// here.
void RunPef(const uint8_t* data, size_t size, const int32_t* area, int set) {
  QonZStorageMemBrowse storage(data, int32_t(size));
  QonBRawReadPentaxPEF reader;
  int32_t w = 0, h = 0, left = 0, top = 0;
  if (reader.Open(&storage, &w, &h, area, &left, &top) != 0) return;
  qon_fuzz::Drain(reader, w, h, qon_fuzz::kMaxLines);
  std::unique_ptr<QonFDevelopParam> record(new QonFDevelopParam());
  const QonBRawReadParam p = Params(set);
  int32_t flag = 0;
  reader.PrepareDevelop(record.get(), &p, &flag);
  reader.Close();
}

// Has its own loop because a preview row is 4 * w bytes, while Drain reads w 16-bit samples. The
// volatile sum keeps the reads from being optimised away.
void RunPreview(const uint8_t* data, size_t size) {
  QonZStorageMemBrowse storage(data, int32_t(size));
  QonBRawReadScreenNail reader;
  int32_t w = 0, h = 0;
  if (reader.Open(&storage, &w, &h) != 0) return;
  volatile uint32_t sum = 0;
  for (int32_t y = 0; y < h && y < qon_fuzz::kMaxLines; ++y) {
    const uint8_t* row = reader.ReadNextLine();
    if (!row) break;
    for (int32_t x = 0; x < 4 * w; ++x) sum = sum + row[x];
  }
  reader.Close();
}

// Mode "wb" truncates the file, so nothing of a longer earlier input is left behind. It is closed
// before the storage opens it, which flushes the bytes to where the reader can see them.
void RunMono(const uint8_t* data, size_t size) {
  const std::string& path = InputPath();
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return;
  if (size > 0) std::fwrite(data, 1, size, f);
  std::fclose(f);
  QonZStorageFile storage(path.c_str());
  QonBRawReadPentax reader;
  int32_t w = 0, h = 0;
  if (reader.Open(&storage, &w, &h, nullptr, nullptr, nullptr) != 0) return;
  qon_fuzz::Drain(reader, w, h, qon_fuzz::kMaxLines);
  reader.Close();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An empty input has no last byte to pick a reader. The size cap has to stand here because the
  // Run functions above narrow size to int32_t without a check of their own.
  if (size == 0 || size > qon_fuzz::kMaxInput) return 0;
  const uint8_t last = data[size - 1];
  // Left, top, right, bottom. A last byte of 0xA9 has low bits 1 and upper bits 21, so RunPef gets
  // the area 42, 3, 82, 24 and parameter set 5. Upper bits of 0 give an area without rows.
  const int32_t area[4] = {2 * (last >> 3), 3, 2 * (last >> 3) + 40, 3 + (last >> 3)};
  switch (last & 7) {
    case 0: RunPef(data, size, nullptr, last >> 5); break;
    case 1: RunPef(data, size, area, last >> 5); break;
    case 2: RunPreview(data, size); break;
    case 3: RunMono(data, size); break;
    case 4: qon_fuzz::RunReader<QonBRawReadPentax1>(data, size); break;
    case 5:
      qon_fuzz::RunReader<QonBRawReadRGB>(data, size, nullptr, [&](QonBRawReadRGB& r) {
        // Runs before both opens. The upper five bits give a first size of 1 to 32 and a gamma
        // from 0 to 3.875 in steps of 1/8.
        r.SetDumpSize(1 + (last >> 3), 5);
        r.SetGamma((last >> 3) / 8.0);
      });
      break;
    default: RunPef(data, size, nullptr, (last >> 3) & 7); break;
  }
  return 0;
}
