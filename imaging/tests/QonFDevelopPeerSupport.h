// What the develop tests against LibRaw's tools share: 16-bit PNM reading,
// running dcraw_emu, PSNR in the 12-bit range, and a camera raw's sensor
// data through unprocessed_raw.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace developtest {

struct Image16 {
  int32_t w = 0, h = 0;
  std::vector<uint16_t> rgb;  // red, green, blue (or one grey sample)
};

// A binary PPM or PGM of 16-bit samples (big-endian); false when unreadable.
inline bool ReadPnm(const std::string& path, Image16* out, int32_t* channels = nullptr) {
  std::ifstream f(path, std::ios::binary);
  std::string magic;
  int32_t w = 0, h = 0, max = 0;
  if (!(f >> magic >> w >> h >> max) || (magic != "P6" && magic != "P5") || max != 65535) return false;
  f.get();
  const int32_t ch = magic == "P6" ? 3 : 1;
  std::vector<uint8_t> bytes(size_t(w) * h * ch * 2);
  if (!f.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()))) return false;
  out->w = w, out->h = h;
  out->rgb.resize(size_t(w) * h * ch);
  for (size_t i = 0; i < out->rgb.size(); ++i) out->rgb[i] = uint16_t(bytes[2 * i] << 8 | bytes[2 * i + 1]);
  if (channels) *channels = ch;
  return true;
}

// dcraw_emu with the arguments on a file; its PPM beside the file.
inline bool RunDcrawEmu(const std::string& args, const std::string& file, Image16* out) {
  const std::string cmd = "dcraw_emu " + args + " '" + file + "' > /dev/null 2>&1";
  if (std::system(cmd.c_str()) != 0) return false;
  return ReadPnm(file + ".ppm", out);
}

// PSNR in the 12-bit range of a developed frame (blue, green, red, x when
// oursBgr) against red, green, blue 16-bit words, above-white words as
// white, over the frame inside a border.
inline double Psnr(const std::vector<uint16_t>& ours, const std::vector<uint16_t>& ref, int32_t w, int32_t h,
                   int32_t oursChannels, bool oursBgr, int32_t border = 2) {
  double se = 0;
  int64_t n = 0;
  for (int32_t y = border; y < h - border; ++y)
    for (int32_t x = border; x < w - border; ++x)
      for (int c = 0; c < 3; ++c) {
        const size_t i = size_t(y) * w + x;
        const int oc = oursBgr ? 2 - c : c;
        const double a = std::min(4095, ours[i * oursChannels + oc] >> 4);
        const double b = std::min(4095, ref[i * 3 + c] >> 4);
        se += (a - b) * (a - b);
        ++n;
      }
  const double mse = se / double(n);
  return mse == 0 ? 99.0 : 10 * std::log10(4095.0 * 4095.0 / mse);
}

// A camera raw's sensor data through LibRaw's unprocessed_raw, run on a
// link to it at linkPath: the whole frame from its second row (so that it
// reads red, green / green, blue for the corpus photo's pattern), cut to
// even sizes, and its peak as white. An empty string when all went well,
// else what failed.
inline std::string ReadSensorMosaic(const std::filesystem::path& file, const std::string& linkPath,
                                    std::vector<uint16_t>* mosaic, int32_t* w, int32_t* h, int32_t* white) {
  namespace fs = std::filesystem;
  fs::remove(linkPath);
  fs::create_symlink(file, linkPath);
  if (std::system(("unprocessed_raw -q '" + linkPath + "' > /dev/null 2>&1").c_str()) != 0)
    return "unprocessed_raw failed";
  Image16 raw;
  int32_t ch = 0;
  if (!ReadPnm(linkPath + ".pgm", &raw, &ch)) return "unreadable PGM";
  if (ch != 1) return "not one channel";
  *w = raw.w & ~1, *h = (raw.h - 1) & ~1;
  mosaic->assign(size_t(*w) * *h, 0);
  *white = 1;
  for (int32_t y = 0; y < *h; ++y)
    for (int32_t x = 0; x < *w; ++x) {
      const uint16_t v = raw.rgb[size_t(1 + y) * raw.w + x];
      (*mosaic)[size_t(y) * *w + x] = v;
      *white = std::max<int32_t>(*white, v);
    }
  return "";
}

}  // namespace developtest
