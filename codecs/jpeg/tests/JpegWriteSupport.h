// Helpers of the writing-facade and segment-rewriting tests: a storage that
// refuses bytes after a limit, a Python look-up of a marker's offset and the
// tiled-image fixture with the independent tools.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "JpegEncodeSupport.h"
#include "QonBasicLibs/core/QonZStorageMemoryWrite.h"
#include "QonBasicLibs/tiles/tests/TccbTestFixture.h"
#include "platform/tests/RequiredTool.h"

// A growable memory storage that refuses every write once limit bytes are
// in (the write that would cross it takes nothing).
class RefusingStorage : public QonZStorageMemoryWrite {
public:
  explicit RefusingStorage(int32_t limitBytes) : limit(limitBytes) {}
  int16_t Write(const void* src, int32_t* length) override {
    if (int64_t{GetSize()} + *length > limit) {
      *length = 0;
      return QON_STORAGE_ERR_WRITE;
    }
    return QonZStorageMemoryWrite::Write(src, length);
  }
  int32_t limit;
};

inline Bytes StorageBytes(QonZStorageMemoryWrite& s) {
  return Bytes(s.GetData(), s.GetData() + s.GetSize());
}

// The offset of the first segment with the marker (a Python walk over the
// file's segments), -1 when absent.
inline long MarkerOffset(const std::string& path, int marker) {
  std::string cmd = QON_TEST_PYTHON
                    " -c \"import sys\n"
                    "d=open(sys.argv[1],'rb').read();i=2;m=int(sys.argv[2])\n"
                    "while i+3<len(d):\n"
                    "  assert d[i]==0xFF\n"
                    "  if d[i+1]==m: print(i); sys.exit(0)\n"
                    "  if d[i+1]==0xDA: break\n"
                    "  i+=2+d[i+2]*256+d[i+3]\n"
                    "print(-1)\" '" +
                    path + "' " + std::to_string(marker);
  return std::stol(RunTool(cmd));
}

// cmp of two files from the given offsets on: true when identical.
inline bool SameFrom(const std::string& a, long offsetA, const std::string& b, long offsetB) {
  int st = 0;
  RunTool("cmp -i " + std::to_string(offsetA) + ":" + std::to_string(offsetB) + " '" + a + "' '" + b + "'", &st);
  return st == 0;
}

class JpegToolTest : public TccbTest {
protected:
  void SetUp() override {
    TccbTest::SetUp();
    if (!HaveTool("djpeg") || !HaveTool("cjpeg") || !HaveTool("python3"))
      QON_SKIP_WITHOUT_TOOL("djpeg, cjpeg or python3", "libjpeg-turbo-progs python3");
    Start(65536, 512, 8192);
  }
  QonZTccb* Image(const Picture& pic) {
    QonZTccb* t = sec->CreateTccb(4, nullptr, 0, -1, 0, nullptr);
    EXPECT_NE(t, nullptr);
    FillTccb(t, pic);
    return t;
  }
  // djpeg's decode; its messages (none expected) into *warnings.
  bool Decode(const std::string& jpg, Picture* out, std::string* warnings) {
    int st = 0;
    *warnings = RunTool("djpeg -ppm -outfile '" + jpg + ".ppm' '" + jpg + "'", &st);
    return st == 0 && ReadPpm(jpg + ".ppm", out);
  }
  std::string Write(const std::string& name, const Bytes& b) {
    std::string p = dir + "/" + name;
    WriteBytes(p, b);
    return p;
  }
};
