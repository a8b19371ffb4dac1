// Helpers of the text layers' tests: the tile-store host with the text
// library's services table in force, records written into and read from
// one chunk, renderings compared as pixels, and the independent python3
// record tool beside this file.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "QonBasicLibs/QonY/text/QonYBSText.h"
#include "QonBasicLibs/QonY/text/TextObjectServices.h"
#include "QonBasicLibs/QonY/text/tests/QonYTextMaker2TestSupport.h"
#include "QonBasicLibs/core/QonZFileFormat.h"
#include "QonBasicLibs/core/QonZFileFormatMemory.h"
#include "QonBasicLibs/drawing/DrawingObjectServices.h"
#include "QonBasicLibs/drawing/tests/TccbHostFixture.h"
#include "QonBasicLibs/tiles/TccbDefaultSection.h"

namespace qon_text_test {

// The reader beside this header, named from the source tree (__FILE__ may
// be relative to the build folder when the compiler cache rewrites paths).
inline std::string RecordTool() { return QON_RESOURCES_DIR "/../QonBasicLibs/QonY/text/tests/text_layer_records.py"; }

inline std::string Hex(const std::vector<uint8_t>& d) {
  std::string s;
  char b[3];
  for (uint8_t v : d) snprintf(b, sizeof b, "%02x", v), s += b;
  return s;
}

inline std::vector<uint8_t> FromHex(const std::string& s) {
  std::vector<uint8_t> d;
  for (size_t i = 0; i + 1 < s.size(); i += 2) {
    if (s[i] == '\n') break;
    d.push_back(static_cast<uint8_t>(std::stoi(s.substr(i, 2), nullptr, 16)));
  }
  return d;
}

// QON_SEED_FOLDER=<folder>: the record becomes a seed of the text layers'
// fuzz target, after the byte that picks the layer type (odd: stored
// outline).
inline void Seed(const std::string& name, uint8_t kind, const std::vector<uint8_t>& record) {
  const char* seeds = std::getenv("QON_SEED_FOLDER");
  if (!seeds) return;
  std::ofstream o(std::string(seeds) + "/" + name, std::ios::binary);
  o.put(static_cast<char>(kind));
  o.write(reinterpret_cast<const char*>(record.data()), std::streamsize(record.size()));
}

struct ToolJob {
  std::string mode, json;
  std::vector<uint8_t> input;
};

// Runs the record tool once for all jobs: the output of each.
inline std::vector<std::string> Tool(const std::string& dir, const std::vector<ToolJob>& jobs) {
  const std::string in = dir + "/tool.in";
  {
    std::ofstream o(in);
    for (const ToolJob& j : jobs) {
      std::string json = j.json.empty() ? "{}" : j.json;
      for (char& c : json)
        if (c == '\n' || c == '\t') c = ' ';
      o << j.mode << '\t' << json << '\t' << Hex(j.input) << '\n';
    }
  }
  FILE* p = popen((QON_TEST_PYTHON " " + RecordTool() + " < " + in).c_str(), "r");
  if (!p) return {};
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  std::vector<std::string> parts;
  size_t at = 0;
  for (size_t e; (e = out.find("=====\n", at)) != std::string::npos; at = e + 6) parts.push_back(out.substr(at, e - at));
  return parts;
}
inline std::string Tool(const std::string& dir, const std::string& mode, const std::string& json,
                        const std::vector<uint8_t>& input) {
  const std::vector<std::string> out = Tool(dir, {ToolJob{mode, json, input}});
  return out.empty() ? std::string() : out[0];
}

// The reader's "name values" lines.
inline std::map<std::string, std::string> Fields(const std::string& out) {
  std::map<std::string, std::string> m;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    const size_t sp = line.find(' ');
    if (sp != std::string::npos) m[line.substr(0, sp)] = line.substr(sp + 1);
  }
  return m;
}

inline std::vector<double> Numbers(const std::string& s) {
  std::vector<double> v;
  std::istringstream in(s);
  double x;
  while (in >> x) v.push_back(x);
  return v;
}

class TextLayerTest : public TccbHostTest {
protected:
  void SetUp() override {
    TccbHostTest::SetUp();
    UseProgramFonts();
    saved_ = GetDrawingObjectServices();
    SetDrawingObjectServices(nullptr);
    QonYInstallTextObjectServices();
  }
  void TearDown() override {
    SetDrawingObjectServices(&saved_);
    TccbHostTest::TearDown();
  }
  static QonZTccb* NewImage() { return CreateTccbInDefaultSection(4, nullptr, 0, 0, nullptr); }

  // One object's record as the data of a chunk.
  std::vector<uint8_t> Written(QonZBSBase* o, int32_t chunk = 3) {
    const std::string path = dir + "/record.qon";
    QonZFileFormat f;
    EXPECT_EQ(f.CreateFile(path.c_str()), 0);
    EXPECT_EQ(f.BeginChunk(chunk, 0), 0);
    EXPECT_EQ(o->WriteTo(&f, 0, 0, 0, 0, false), 0);
    EXPECT_EQ(f.EndChunk(), 0);
    EXPECT_EQ(f.Close(), 0);
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return std::vector<uint8_t>(all.begin() + 96, all.end());  // after the file and chunk headers
  }
  static int16_t ReadInto(QonZBSBase* o, const std::vector<uint8_t>& data) {
    QonZFileFormatMemory f(QonZFileFormatMemory::OneChunk(3, data.data(), data.size(), false));
    EXPECT_EQ(f.OpenRead("memory"), 0);
    EXPECT_EQ(f.ReadNextChunk(nullptr, nullptr, nullptr), 0);
    return o->ReadFrom(&f, 0, 0, false);
  }
  // The base part of a record (header size 20, base part before the font
  // record or outline part at the head's third word).
  static std::vector<uint8_t> BasePart(const std::vector<uint8_t>& record) {
    const uint32_t at = uint32_t(record[8]) | uint32_t(record[9]) << 8 | uint32_t(record[10]) << 16 |
                        uint32_t(record[11]) << 24;
    return std::vector<uint8_t>(record.begin() + 20, record.begin() + at);
  }

  // The pixels of rect after the object drew it into a new image over a
  // background of the given pixel.
  static std::vector<uint32_t> Drawn(QonYBSText* t, const QonZRect& rect, const QonZScaleOffset& q,
                                     int16_t* status = nullptr, uint32_t background = 0) {
    QonZTccb* image = NewImage();
    if (!image) return {};
    if (background) {
      std::vector<uint32_t> fill(size_t(rect.Width()) * size_t(rect.Height()), background);
      image->CopyBlocksFrom(rect, QonZRect(0, 0, rect.Width(), rect.Height()), fill.data(), rect.Width(),
                            rect.Height());
    }
    const int16_t st = t->RenderText(image, rect, q);
    if (status) *status = st;
    std::vector<uint32_t> px;
    for (int32_t y = rect.top; y < rect.bottom; ++y)
      for (int32_t x = rect.left; x < rect.right; ++x) px.push_back(Get(image, x, y));
    image->GetSection()->DeleteTccb(image);
    return px;
  }
  static int32_t Inked(const std::vector<uint32_t>& px) {
    int32_t n = 0;
    for (uint32_t v : px) n += (v >> 24) != 0;
    return n;
  }

  DrawingObjectServices saved_{};
};

}  // namespace qon_text_test
