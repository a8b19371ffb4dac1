// Helpers of the codec tests: building small JPEG byte streams segment by
// segment, running the command-line tools of the independent JPEG library
// and ImageMagick in a private folder, and catching codec errors.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "codecs/jpeg/QonBHError.h"

using Bytes = std::vector<uint8_t>;

// Runs f and reports the codec error it threw as kind:code, "none" when it
// threw nothing.
inline std::string ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const QonBHError& e) {
    char text[32];
    std::snprintf(text, sizeof text, "%d:%#x", e.kind, static_cast<unsigned>(e.code));
    return text;
  }
  return "none";
}
inline std::string Err(int32_t code) { return ErrorOf([&] { ThrowJpegErr(code); }); }
inline std::string Problem(int32_t code) { return ErrorOf([&] { ThrowJpegProblem(code); }); }
inline std::string Marker(int32_t m) { return ErrorOf([&] { ThrowJpegMarker(m); }); }

// A marker segment: FF, marker, 2-byte length, payload.
inline Bytes Segment(uint8_t marker, const Bytes& payload) {
  size_t n = payload.size() + 2;
  Bytes b = {0xFF, marker, static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)};
  b.insert(b.end(), payload.begin(), payload.end());
  return b;
}
inline Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes b;
  for (const Bytes& p : parts) b.insert(b.end(), p.begin(), p.end());
  return b;
}
inline Bytes Soi() { return {0xFF, 0xD8}; }
inline Bytes Eoi() { return {0xFF, 0xD9}; }
// Frame header payload: precision 8, the size, then (id, HV, table) per component.
inline Bytes FramePayload(int width, int height, const std::vector<std::array<uint8_t, 3>>& comps) {
  Bytes p = {8, static_cast<uint8_t>(height >> 8), static_cast<uint8_t>(height), static_cast<uint8_t>(width >> 8),
             static_cast<uint8_t>(width), static_cast<uint8_t>(comps.size())};
  for (const auto& c : comps) p.insert(p.end(), c.begin(), c.end());
  return p;
}
// JFIF APP0 payload with units and densities.
inline Bytes JfifPayload(uint8_t units, int x, int y) {
  return {'J', 'F', 'I', 'F', 0, 1, 2, units, static_cast<uint8_t>(x >> 8), static_cast<uint8_t>(x),
          static_cast<uint8_t>(y >> 8), static_cast<uint8_t>(y), 0, 0};
}

inline Bytes ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

inline bool HaveTool(const char* name) {
  std::string cmd = std::string("command -v ") + name + " >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

// Runs a shell command; its standard output and error together.
inline std::string RunTool(const std::string& cmd, int* status = nullptr) {
  std::string out;
  FILE* p = popen(("(" + cmd + ") 2>&1").c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  int rc = pclose(p);
  if (status) *status = rc;
  return out;
}

// A private folder under $QON_TEST_TMP for tests that write files.
class JpegTempFolder : public ::testing::Test {
protected:
  void SetUp() override {
    const char* root = std::getenv("QON_TEST_TMP");
    std::string base = root && *root ? root : "/tmp";
    std::filesystem::create_directories(base);
    std::string templ = base + "/qonjpegXXXXXX";
    ASSERT_NE(mkdtemp(templ.data()), nullptr);
    dir = templ;
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::string dir;
};
