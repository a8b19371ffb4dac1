// Reading large settings texts: 100,000 keys in one section and 50,000
// sections, from a file, a preference text of 100,000 keys, and texts of one
// long line (64 KiB, 1 MiB, 4 MiB), from files and from memory: the time per
// byte of the three should stay level, the line reader looking at each byte
// once.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "QonBasicLibs/QonY/QonZIniFileIO.h"
#include "QonBasicLibs/core/QonZStorageMemBrowse.h"
#include "QonBasicLibs/QonY/QonZPrefData.h"

namespace {

std::string TempFile(const std::string& text) {
  const char* base = getenv("TMPDIR");
  std::string path = std::string(base && *base ? base : "/tmp") + "/qon-ini-bench-XXXXXX";
  int fd = mkstemp(path.data());
  close(fd);
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

// Reads the text from a file on every iteration, counting its bytes.
void ReadFromFile(benchmark::State& state, const std::string& text) {
  std::string path = TempFile(text);
  for (auto _ : state) {
    QonZIniFileIO ini;
    if (ini.Read(path.c_str()) != 0) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(ini.GetSectionCount());
  }
  unlink(path.c_str());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

void BM_IniRead100000Keys(benchmark::State& state) {
  std::string text = "[big]\r\n";
  for (int i = 0; i < 100000; ++i) text += "key" + std::to_string(i) + "=" + std::to_string(i * 7) + "\r\n";
  ReadFromFile(state, text);
}
BENCHMARK(BM_IniRead100000Keys)->Unit(benchmark::kMillisecond);

void BM_IniRead50000Sections(benchmark::State& state) {
  std::string text;
  for (int i = 0; i < 50000; ++i) text += "[s" + std::to_string(i) + "]\r\nk=1\r\n";
  std::string path = TempFile(text);
  for (auto _ : state) {
    QonZIniFileIO ini;
    if (ini.Read(path.c_str()) != 0) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(ini.GetSectionCount());
  }
  unlink(path.c_str());
}
BENCHMARK(BM_IniRead50000Sections)->Unit(benchmark::kMillisecond);

void BM_PrefLoad100000Keys(benchmark::State& state) {
  std::string text = "[big]\r\n";
  for (int i = 0; i < 100000; ++i) text += "IMG_" + std::to_string(i) + ".JPG=" + std::to_string(i) + "\r\n";
  for (auto _ : state) {
    QonZPrefData d("unused");
    d.LoadBytes(text.data(), static_cast<int64_t>(text.size()));
    benchmark::DoNotOptimize(d.GetSectionCount());
  }
}
BENCHMARK(BM_PrefLoad100000Keys)->Unit(benchmark::kMillisecond);

void BM_IniReadOneLongLine(benchmark::State& state) {
  const size_t length = static_cast<size_t>(state.range(0));
  std::string text = "[s]\r\nk=";
  text.append(length, 'x');
  text += "\r\nnext=1\r\n";
  ReadFromFile(state, text);
}
BENCHMARK(BM_IniReadOneLongLine)->Arg(64 << 10)->Arg(1 << 20)->Arg(4 << 20)->Unit(benchmark::kMillisecond);

// The same texts parsed from memory: the reader alone, without the file's
// open, lock, read and close, which cost a 64 KiB text as much as its bytes.
void BM_IniParseOneLongLine(benchmark::State& state) {
  const size_t length = static_cast<size_t>(state.range(0));
  std::string text = "[s]\r\nk=";
  text.append(length, 'x');
  text += "\r\nnext=1\r\n";
  for (auto _ : state) {
    QonZStorageMemBrowse memory(text.data(), static_cast<int32_t>(text.size()));
    QonZIniFileIO ini;
    if (ini.ReadStorage(&memory) != 0) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(ini.GetSectionCount());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_IniParseOneLongLine)->Arg(64 << 10)->Arg(1 << 20)->Arg(4 << 20)->Unit(benchmark::kMillisecond);

}  // namespace
