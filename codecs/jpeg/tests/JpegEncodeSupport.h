// Helpers of the encoder tests: an encoder bound to memory, sources over
// plain pixel arrays and tiled images, a marker walk and PPM files for the
// independent tools.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "JpegTestSupport.h"
#include "QonBasicLibs/core/QonZRect.h"
#include "QonBasicLibs/tiles/QonZTccb.h"
#include "codecs/jpeg/QonBHJImageReader.h"
#include "codecs/jpeg/QonBHJPEGEncoder.h"

// The encoder writing into a byte vector.
class MemoryEncoder : public QonBHJPEGEncoder {
public:
  using QonBHJPEGEncoder::QonBHJPEGEncoder;
  void PutBytes(const uint8_t* data, int32_t count) override {
    ++writes;
    out.insert(out.end(), data, data + count);
  }
  bool Progress(int32_t step) override {
    steps.push_back(step);
    return stopAt < 0 || step < stopAt;
  }
  Bytes out;
  int32_t writes = 0;
  std::vector<int32_t> steps;
  int32_t stopAt = -1;  // the hook says stop from this step on
};

// An RGB picture, 3 bytes per pixel (red, green, blue), with smooth areas
// and texture.
struct Picture {
  int32_t width = 0, height = 0;
  std::vector<uint8_t> rgb;
  static Picture Make(int32_t w, int32_t h) {
    Picture p{w, h, std::vector<uint8_t>(size_t(w) * h * 3)};
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        uint8_t* q = &p.rgb[(size_t(y) * w + x) * 3];
        q[0] = uint8_t(x * 255 / std::max(1, w - 1));
        q[1] = uint8_t(y * 255 / std::max(1, h - 1));
        q[2] = uint8_t(128 + 90 * std::sin(x * 0.11) * std::cos(y * 0.07) + ((x * 7 + y * 13) % 9));
      }
    return p;
  }
  std::string Ppm() const {
    std::string s = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    s.append(reinterpret_cast<const char*>(rgb.data()), rgb.size());
    return s;
  }
};

// Writes the picture into a fresh tiled image of 4-byte pixels (blue,
// green, red, 255) at (left, top).
inline void FillTccb(QonZTccb* t, const Picture& p, int32_t left = 0, int32_t top = 0) {
  std::vector<uint32_t> px(size_t(p.width) * p.height);
  for (size_t i = 0; i < px.size(); ++i)
    px[i] = 0xFF000000u | uint32_t(p.rgb[i * 3]) << 16 | uint32_t(p.rgb[i * 3 + 1]) << 8 | p.rgb[i * 3 + 2];
  QonZRect d(left, top, left + p.width, top + p.height), s(0, 0, p.width, p.height);
  ASSERT_EQ(t->CopyBlocksFrom(d, s, px.data(), p.width, p.height), 0);
}

// A source that describes a frame of any size and delivers grey samples.
class FakeSource : public QonBHJImageReader {
public:
  FakeSource(int32_t w, int32_t h) : width(w), height(h) {}
  int16_t ReadBlock(int32_t, int32_t, int32_t width, int32_t height, int32_t, int32_t* out) override {
    if (fail) return fail;
    std::fill(out, out + width * height, 0);
    return 0;
  }
  bool GetFrameInfo(QonBHJImageInfo* info) override {
    QonBHJTccbReader::FillStandardFrame(info, width, height, xDensity, yDensity);
    return true;
  }
  int32_t width, height;
  int16_t fail = 0;
};

// The markers of a JPEG stream as a Python walk over the file lists them:
// "SOI APP1:1234 DQT:132 ..." (length words; entropy-coded data skipped).
inline std::string MarkerWalk(const std::string& path) {
  static const char* script =
      "import sys\n"
      "d=open(sys.argv[1],'rb').read()\n"
      "names={0xD8:'SOI',0xD9:'EOI',0xC0:'SOF0',0xC1:'SOF1',0xC2:'SOF2',0xC4:'DHT',0xDB:'DQT',0xDA:'SOS',0xDD:'DRI',0xFE:'COM'}\n"
      "i=0;out=[]\n"
      "while i+1<len(d):\n"
      "  assert d[i]==0xFF,(i,d[i])\n"
      "  m=d[i+1];n=names.get(m,'APP%d'%(m-0xE0) if 0xE0<=m<=0xEF else ('RST%d'%(m-0xD0) if 0xD0<=m<=0xD7 else hex(m)))\n"
      "  if m in (0xD8,0xD9) or 0xD0<=m<=0xD7:\n"
      "    out.append(n);i+=2\n"
      "  else:\n"
      "    L=d[i+2]*256+d[i+3];out.append('%s:%d'%(n,L));i+=2+L\n"
      "  if m==0xDA or 0xD0<=m<=0xD7:\n"
      "    while i+1<len(d) and not (d[i]==0xFF and d[i+1]!=0): i+=1\n"
      "print(' '.join(out))\n";
  std::string py = path + ".walk.py";
  {
    std::ofstream f(py);
    f << script;
  }
  std::string r = RunTool(QON_TEST_PYTHON " '" + py + "' '" + path + "'");
  while (!r.empty() && (r.back() == '\n' || r.back() == '\r')) r.pop_back();
  return r;
}

inline void WriteBytes(const std::string& path, const Bytes& b) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}
inline void WriteText(const std::string& path, const std::string& s) {
  std::ofstream f(path, std::ios::binary);
  f << s;
}

// Reads a binary PPM (P6, maxval 255).
inline bool ReadPpm(const std::string& path, Picture* p) {
  Bytes b = ReadFileBytes(path);
  int w = 0, h = 0, mx = 0, off = 0;
  if (std::sscanf(reinterpret_cast<const char*>(b.data()), "P6 %d %d %d%n", &w, &h, &mx, &off) != 3) return false;
  ++off;
  if (b.size() < size_t(off) + size_t(w) * h * 3) return false;
  p->width = w;
  p->height = h;
  p->rgb.assign(b.begin() + off, b.begin() + off + size_t(w) * h * 3);
  return true;
}

inline double Psnr(const Picture& a, const Picture& b) {
  double se = 0;
  for (size_t i = 0; i < a.rgb.size(); ++i) {
    double d = double(a.rgb[i]) - b.rgb[i];
    se += d * d;
  }
  double mse = se / double(a.rgb.size());
  return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}
