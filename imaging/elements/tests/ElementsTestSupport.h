// Shared pieces of the image-model tests: records written into and read from
// one-chunk containers, the independent Python model beside these tests, and
// a small element that owns bodies in tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "QonBasicLibs/core/QonZFileFormat.h"
#include "QonBasicLibs/core/QonZFileFormatMemory.h"

namespace elementstest {

constexpr int32_t kChunkType = 0x4B4E494C;

inline std::string Python() {
  const char* p = std::getenv("PYTHON");
  if (p && *p) return p;
  // The system's interpreter starts at once; a version shim may not.
  return QON_TEST_PYTHON;
}

inline std::string ModelPath() { return std::string(QON_IMAGING_SOURCE_DIR) + "/elements/tests/records_model.py"; }

inline std::string Quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Runs a command; its standard output, and false when it failed.
inline bool RunCommand(const std::string& cmd, std::string* out) {
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return false;
  std::string text;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
  const int rc = pclose(p);
  if (out) *out = text;
  return rc == 0;
}

// The model's "key value" lines of a record.
inline std::map<std::string, std::string> ModelRead(const std::string& file, const char* kind) {
  std::string text;
  std::map<std::string, std::string> fields;
  if (!RunCommand(Python() + " " + Quote(ModelPath()) + " read " + Quote(file) + " " + kind + " 2>/dev/null", &text))
    return fields;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    const size_t sp = line.find(' ');
    if (sp != std::string::npos) fields[line.substr(0, sp)] = line.substr(sp + 1);
  }
  return fields;
}

inline bool ModelWrite(const std::string& args) {
  return RunCommand(Python() + " " + Quote(ModelPath()) + " " + args + " 2>/dev/null", nullptr);
}

// A container at path whose one chunk holds what write puts there.
inline int16_t WriteRecord(const std::string& path, const std::function<int16_t(QonZFileFormat*)>& write) {
  QonZFileFormat f;
  int16_t s = f.CreateFile(path.c_str());
  if (s == 0) s = f.BeginChunk(kChunkType, 0);
  if (s == 0) s = write(&f);
  if (s == 0) s = f.EndChunk();
  const int16_t c = f.Close();
  return s != 0 ? s : c;
}

// Opens the container at path, stands at its chunk's data and reads.
inline int16_t ReadRecord(const std::string& path, const std::function<int16_t(QonZFileFormat*)>& read) {
  QonZFileFormat f;
  int16_t s = f.OpenRead(path.c_str());
  int32_t type = 0, subtype = 0;
  int64_t length = 0;
  if (s == 0) s = f.ReadNextChunk(&type, &subtype, &length);
  if (s == 0) s = read(&f);
  f.Close();
  return s;
}

// A one-chunk container holding the bytes, as a file.
inline void WriteRawContainer(const std::string& path, const std::vector<uint8_t>& data) {
  const std::vector<uint8_t> v = QonZFileFormatMemory::OneChunk(kChunkType, data.data(), data.size(), false);
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(v.data()), static_cast<long>(v.size()));
}

inline std::vector<uint8_t> FromHex(const std::string& hex) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

inline std::vector<uint8_t> FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The chunk data of a one-chunk container as written by this system.
inline std::vector<uint8_t> ChunkData(const std::string& path) {
  std::vector<uint8_t> b = FileBytes(path);
  const size_t at = QonZFileFormat::kHeaderSize + QonZFileFormat::kChunkHeaderSize;
  return b.size() >= at ? std::vector<uint8_t>(b.begin() + static_cast<long>(at), b.end()) : std::vector<uint8_t>();
}

inline std::string Hex(const std::vector<uint8_t>& bytes) {
  static const char* d = "0123456789abcdef";
  std::string s;
  for (uint8_t b : bytes) {
    s += d[b >> 4];
    s += d[b & 15];
  }
  return s;
}

// One damaged copy of a good record: cut to keep bytes when keep is not 0,
// else with the 32-bit word at `at` set to value. want is the status a read
// of it must answer; 1 stands for any failure.
struct RecordDamage {
  const char* what;
  size_t at;
  uint32_t value;
  size_t keep;
  int16_t want;
};

inline std::vector<uint8_t> Damaged(const std::vector<uint8_t>& good, const RecordDamage& d) {
  std::vector<uint8_t> bad = good;
  if (d.keep)
    bad.resize(d.keep);
  else
    QonZFileFormat::PutUInt32(bad.data() + d.at, d.value);
  return bad;
}

// Checks the status a read of the damaged record answered.
inline void ExpectDamageStatus(int16_t status, const RecordDamage& d) {
  if (d.want == 1) {
    EXPECT_NE(status, 0);
  } else {
    EXPECT_EQ(status, d.want);
  }
}

}  // namespace elementstest
