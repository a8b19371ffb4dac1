// The outside checkers of the develop tests: dcraw_emu (LibRaw's sample
// program) started with an argument list through posix_spawnp, never a
// shell, and a reader of the uncompressed 16-bit RGB TIFF it writes.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

extern char** environ;

namespace qontest {

// Runs the program (looked up in PATH) with the arguments, its output
// dropped; the exit status, or -1 when it could not start or was killed.
inline int RunProgram(const std::vector<std::string>& args) {
  if (args.empty()) return -1;
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return -1;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline bool HaveProgram(const char* name) {
  const char* path = std::getenv("PATH");
  std::string p = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= p.size()) {
    const size_t end = p.find(':', start);
    const std::string dir = p.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0) return true;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return false;
}

// The bilinear demosaic of LibRaw on a DNG, unscaled and linear: 16 bits,
// raw colour, unit multipliers, no maximum adjustment, quality 0. Writes
// <dng>.tiff; true when the program succeeded.
inline bool RunDcrawEmuBilinear(const std::string& dng) {
  return RunProgram({"dcraw_emu", "-4", "-T", "-o", "0", "-r", "1", "1", "1", "1", "-c", "0", "-q", "0", dng}) == 0;
}

struct Rgb16Image {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint16_t> rgb;  // red, green, blue per pixel
};

// Reads an uncompressed, chunky 16-bit, 3-sample TIFF (either byte order,
// one or more strips). False for anything else or a damaged file.
inline bool ReadRgb16Tiff(const std::string& path, Rgb16Image* out) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  std::vector<uint8_t> d;
  uint8_t buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) d.insert(d.end(), buf, buf + n);
  std::fclose(f);
  if (d.size() < 8) return false;
  const bool le = d[0] == 'I';
  auto u16 = [&](size_t o) -> uint32_t {
    if (o + 2 > d.size()) return 0;
    return le ? d[o] | d[o + 1] << 8 : d[o] << 8 | d[o + 1];
  };
  auto u32 = [&](size_t o) -> uint32_t {
    if (o + 4 > d.size()) return 0;
    return le ? u16(o) | u16(o + 2) << 16 : u16(o) << 16 | u16(o + 2);
  };
  const uint32_t ifd = u32(4);
  const uint32_t count = u16(ifd);
  uint32_t w = 0, h = 0, bits = 0, comp = 1, spp = 0, rps = 0;
  std::vector<uint32_t> strips, stripBytes;
  auto values = [&](size_t e, std::vector<uint32_t>* v) {
    const uint32_t type = u16(e + 2), cnt = u32(e + 4);
    const uint32_t size = type == 3 ? 2 : 4;
    if (cnt > (1u << 20)) return;
    const size_t at = size * cnt <= 4 ? e + 8 : u32(e + 8);
    for (uint32_t i = 0; i < cnt; ++i) v->push_back(size == 2 ? u16(at + 2 * i) : u32(at + 4 * i));
  };
  for (uint32_t i = 0; i < count; ++i) {
    const size_t e = ifd + 2 + 12 * size_t(i);
    std::vector<uint32_t> v;
    values(e, &v);
    if (v.empty()) continue;
    switch (u16(e)) {
      case 256: w = v[0]; break;
      case 257: h = v[0]; break;
      case 258: bits = v[0]; break;
      case 259: comp = v[0]; break;
      case 273: strips = v; break;
      case 277: spp = v[0]; break;
      case 278: rps = v[0]; break;
      case 279: stripBytes = v; break;
      default: break;
    }
  }
  if (bits != 16 || comp != 1 || spp != 3 || w == 0 || h == 0 || w > 65535 || h > 65535 || strips.empty() ||
      strips.size() != stripBytes.size())
    return false;
  (void)rps;
  std::vector<uint8_t> raw;
  for (size_t s = 0; s < strips.size(); ++s) {
    if (uint64_t{strips[s]} + stripBytes[s] > d.size()) return false;
    raw.insert(raw.end(), d.begin() + strips[s], d.begin() + strips[s] + stripBytes[s]);
  }
  const size_t samples = size_t(w) * h * 3;
  if (raw.size() < samples * 2) return false;
  out->width = int32_t(w);
  out->height = int32_t(h);
  out->rgb.resize(samples);
  for (size_t i = 0; i < samples; ++i)
    out->rgb[i] = le ? uint16_t(raw[2 * i] | raw[2 * i + 1] << 8) : uint16_t(raw[2 * i] << 8 | raw[2 * i + 1]);
  return true;
}

}  // namespace qontest
