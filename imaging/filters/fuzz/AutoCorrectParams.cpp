// Fuzz target: stored parameter blocks of the auto-correction filter (280
// bytes) and the hue-selective filter (2062 bytes, with its rule-file
// paths) from any bytes, each run over pixels taken from the rest of the
// input; the auto-correction prescan then measures those pixels as an image
// under settings from the same bytes.
// fuzz-max-len: 65536
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "imaging/filters/QonFCMY3.h"
#include "imaging/filters/QonFPGE7.h"

namespace {

struct Lines {
  const uint16_t* words;
  int32_t lineWords, lines, next;
  static int16_t Read(void* context, void* buffer) {
    auto* l = static_cast<Lines*>(context);
    if (l->next >= l->lines) return -1;
    if (buffer) std::memcpy(buffer, l->words + size_t(l->next) * size_t(l->lineWords), size_t(l->lineWords) * 2);
    ++l->next;
    return 0;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;
  std::vector<uint8_t> bytes(data, data + size);
  bytes.resize(std::max(size, sizeof(CMY3Param) + sizeof(PGE7Param) + 64 * 8), 0);
  CMY3Param tone;
  std::memcpy(&tone, bytes.data(), sizeof tone);
  PGE7Param hue;
  std::memcpy(&hue, bytes.data() + sizeof tone, sizeof hue);
  // One group at its stored strength (building every group's curves for
  // each input would make the replay slow); all paths are still resolved.
  const int32_t group = bytes[4] % PGE7Param::kGroups;
  for (int32_t g = 0; g < PGE7Param::kGroups; ++g)
    if (g != group) hue.strength[g] = 0;
  const size_t at = sizeof tone + sizeof hue;
  const int32_t pixels = int32_t((bytes.size() - at) / 8);
  std::vector<uint16_t> words(size_t(pixels) * 4);
  std::memcpy(words.data(), bytes.data() + at, words.size() * 2);

  FilterRunDescription d;
  d.Init();
  d.width = pixels, d.height = 1;
  QonFCMY3 cmy3;
  d.bitsPerPixel = 64;
  if (cmy3.Init(nullptr) != 0 || cmy3.Execute(&d, nullptr, nullptr, &tone) != 0) abort();
  std::vector<uint16_t> line = words;
  cmy3.ProcessLine(line.data(), pixels);
  for (size_t i = 3; i < line.size(); i += 4)
    if (line[i] != words[i]) abort();  // the fourth word never changes

  QonFPGE7 pge7;
  d.bitsPerPixel = 64;
  if (pge7.Init(nullptr) != 0 || pge7.Execute(&d, nullptr, nullptr, &hue) != 0) abort();
  line = words;
  pge7.ProcessLine(line.data(), pixels);
  for (size_t i = 0; i < line.size(); ++i)
    if (i % 4 == 3 ? line[i] != words[i] : pge7.IsActive() && line[i] > 4087) abort();

  // The pixels as an image of 32 columns under settings from the first bytes.
  CMY3CorrectionSettings settings;
  std::memcpy(&settings, bytes.data(), sizeof settings);
  Lines lines{words.data(), 32 * 4, pixels / 32, 0};
  d.bitsPerPixel = 64, d.width = 32, d.height = lines.lines;
  cmy3.SetCorrectionSettings(&settings);
  cmy3.SetSampleStep(int32_t(bytes[0] % 5) - 1, int32_t(bytes[1] % 5) - 1);
  cmy3.SetSampleTarget(int32_t(bytes[2]) - 8, int32_t(bytes[3]) - 8);
  CMY3Param derived;
  cmy3.PreScan(&d, Lines::Read, &lines, &derived, 0);
  return 0;
}
