// Shared pieces of the output tests: tile images and source nodes whose
// pixels are known, metadata read from a JPEG that exiftool tagged, and a
// runner for the outside checkers that keeps what they print.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "QonBasicLibs/metadata/QonZTiffExif.h"
#include "QonBasicLibs/tiles/QonXTccbHost.h"
#include "QonBasicLibs/tiles/QonYTccbSection.h"
#include "QonBasicLibs/tiles/QonZTccb.h"
#include "QonBasicLibs/tiles/QonZTccbLineAccess.h"
#include "QonE/outputs/QonEImageOutput.h"
#include "QonE/server/QonEEngineObjects.h"
#include "QonE/server/QonEImageInfo.h"
#include "QonE/server/QonEImageServerTccb.h"
#include "QonE/server/tests/EngineTestSupport.h"
#include "platform/tests/RequiredTool.h"

namespace outtest {

using qontest::ReadAll;

inline bool HaveTool(const char* name) {
  return qontest::RunTool({"sh", "-c", std::string("command -v ") + name});
}

// Runs a program (no shell); its standard output and error into the strings.
// The exit code, or -1 when it could not run.
inline int Exec(const std::vector<std::string>& args, std::string* out = nullptr, std::string* err = nullptr) {
  char outName[] = "/tmp/qonoutXXXXXX";
  char errName[] = "/tmp/qonerrXXXXXX";
  const int outFd = mkstemp(outName), errFd = mkstemp(errName);
  if (outFd < 0 || errFd < 0) return -1;
  pid_t pid = fork();
  if (pid == 0) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    dup2(outFd, 1);
    dup2(errFd, 2);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  const bool ok = pid > 0 && waitpid(pid, &status, 0) == pid;
  close(outFd);
  close(errFd);
  auto slurp = [](const char* name) {
    std::ifstream f(name, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  };
  if (out) *out = slurp(outName);
  if (err) *err = slurp(errName);
  unlink(outName);
  unlink(errName);
  return ok && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
  return names;
}

// A tile image of bpp bytes a pixel, every pixel from fill(x, y, pixel).
inline QonZTccb* MakeImage(int32_t bpp, int32_t w, int32_t h,
                           const std::function<void(int32_t, int32_t, uint8_t*)>& fill) {
  QonZTccb* t = CreateEngineTccb(bpp);
  if (!t) return nullptr;
  QonZRect r(0, 0, w, h);
  QonZTccbLineAccess access;
  if (access.Open(t, 1, true, &r) != 0) return nullptr;
  std::vector<uint8_t> line(size_t(w) * bpp);
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) fill(x, y, &line[size_t(x) * bpp]);
    access.WriteLine(line.data());
  }
  access.Close();
  return t;
}

// A w x h image whose every pixel is the pattern, without writing a block.
inline QonZTccb* MakeConstantImage(int32_t bpp, int32_t w, int32_t h, const void* pattern) {
  QonZTccb* t = QonXTccbHost::GetDefaultSection()->CreateTccb(bpp, pattern, bpp, -1, 0xFFFFFFFFu, nullptr);
  if (t) t->ExtendRectBy(0, 0, w, h);
  return t;
}

// A tile-image node over the image (taken over: the node keeps a copy and
// the image is deleted), with the format and levels and an image information
// record holding a copy of meta (null: none).
inline std::unique_ptr<QonEImageServerTccb> MakeSource(QonZTccb* image, int32_t format, const QonZTiffExif* meta,
                                                       const uint16_t* maxPixel = nullptr, int32_t bayer = 0) {
  auto node = std::make_unique<QonEImageServerTccb>();
  QonEImageInfo info;
  if (meta) {
    info.SetTiffExif(meta);
    info.ReadFromTiffExif();
  }
  node->SetImageInfo(&info);
  node->SetTccb(image, nullptr, nullptr, maxPixel, &format, &bayer);
  DeleteOutputTccb(image);
  return node;
}

// Pixel (x, y) of the RGBA test pattern: B, G, R, A.
inline void Rgba8(int32_t x, int32_t y, uint8_t* p) {
  p[0] = uint8_t(x * 3 + y);
  p[1] = uint8_t(y * 5 + (x >> 1));
  p[2] = uint8_t(255 - x - y);
  p[3] = 255;
}
inline void Rgba16(int32_t x, int32_t y, uint8_t* p) {
  const uint16_t v[4] = {uint16_t(x * 301 + y * 7), uint16_t(y * 509 + x), uint16_t(65535 - x * 97 - y * 131), 65535};
  for (int c = 0; c < 4; ++c) {
    p[2 * c] = uint8_t(v[c]);
    p[2 * c + 1] = uint8_t(v[c] >> 8);
  }
}
inline uint16_t Mono16(int32_t x, int32_t y) { return uint16_t((x * 37 + y * 1009 + ((x * y) & 255)) & 0x3FFF); }

// The profiles of the free ICC package.
inline std::string IccPath(const char* name) { return std::string("/usr/share/color/icc/") + name; }

// The tests' tile store, and a metadata object read from a JPEG that exiftool
// tagged (camera, resolution 300 dpi, IPTC keywords, the sRGB profile and an
// Exif thumbnail of 64 x 48).
class OutputTest : public qontest::EngineTest {
protected:
  static void SetUpTestSuite() {
    qontest::EngineTest::SetUpTestSuite();
    metaReady_ = BuildMetadata();
  }
  static void TearDownTestSuite() {
    tagged_.reset();
    qontest::EngineTest::TearDownTestSuite();
  }
  void SetUp() override {
    if (!metaReady_) QON_SKIP_WITHOUT_TOOL("exiftool or convert", "libimage-exiftool-perl imagemagick");
    dir_ = Folder() + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::create_directories(dir_);
  }
  static bool BuildMetadata() {
    if (!HaveTool("exiftool") || !HaveTool("convert")) return false;
    const std::string base = Folder() + "/tagged.jpg", thumb = Folder() + "/thumb.jpg";
    if (Exec({"convert", "-size", "64x48", "xc:#806040", thumb}) != 0) return false;
    if (Exec({"convert", "-size", "320x240", "gradient:red-blue", base}) != 0) return false;
    if (Exec({"exiftool", "-q", "-overwrite_original", "-Make=QonTestCam", "-Model=Model T1", "-XResolution=300",
             "-YResolution=300", "-ResolutionUnit=inches", "-Artist=Tester", "-ExposureTime=1/125", "-FNumber=5.6",
             "-ISO=200", "-IPTC:Keywords=alpha", "-IPTC:City=Somewhere", "-ICC_Profile<=" + IccPath("sRGB.icc"),
             "-ThumbnailImage<=" + thumb, base}) != 0)
      return false;
    tagged_ = std::make_unique<QonZTiffExif>();
    tagged_->SetReadOption(true);
    return tagged_->ReadFromFile(base.c_str()) == 0 && tagged_->GetIfdCount() >= 1;
  }

  std::string Path(const std::string& name) const { return dir_ + "/" + name; }

  static inline std::unique_ptr<QonZTiffExif> tagged_;
  static inline bool metaReady_ = false;
  std::string dir_;
};

}  // namespace outtest
