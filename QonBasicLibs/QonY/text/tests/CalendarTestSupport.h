// Helpers of the calendar tests: a private folder, python3 runs and CP932
// fixtures that python3 encodes.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace calendar_test {

inline bool HavePython3() {
  static const bool have = system(QON_TEST_PYTHON " -I -S -c 'import calendar, datetime' >/dev/null 2>&1") == 0;
  return have;
}

// Runs the script file with python3 and answers its standard output.
inline std::string RunPython3(const std::string& script) {
  std::string out;
  FILE* p = popen((QON_TEST_PYTHON " -I -S '" + script + "'").c_str(), "r");
  if (!p) return out;
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
}

// Writes UTF-8 text to path as CP932 through python3.
inline void WriteCp932(const std::string& path, const std::string& utf8) {
  bool ascii = true;
  for (unsigned char c : utf8) ascii = ascii && c < 0x80;
  if (ascii) return WriteBytes(path, utf8);  // the same bytes in both
  const std::string src = path + ".utf8";
  WriteBytes(src, utf8);
  const std::string cmd = QON_TEST_PYTHON
                          " -I -S -c \"import sys; open(sys.argv[2],'wb').write(open(sys.argv[1],encoding='utf-8')"
                          ".read().encode('cp932'))\" '" +
                          src + "' '" + path + "'";
  ASSERT_EQ(system(cmd.c_str()), 0);
  std::filesystem::remove(src);
}

// CP932 bytes of UTF-8 texts (one per element, without line breaks),
// encoded by python3 in one run.
inline std::vector<std::string> Cp932(const std::vector<std::string>& utf8) {
  char tmpl[] = "/tmp/qon_cp932_XXXXXX";
  std::string dir = mkdtemp(tmpl);
  std::string joined;
  for (const std::string& s : utf8) joined += s + "\n";
  WriteCp932(dir + "/t", joined);
  std::string all;
  if (FILE* f = fopen((dir + "/t").c_str(), "rb")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) all.append(buf, n);
    fclose(f);
  }
  std::filesystem::remove_all(dir);
  std::vector<std::string> out;
  size_t pos = 0, nl;
  while ((nl = all.find('\n', pos)) != std::string::npos) out.push_back(all.substr(pos, nl - pos)), pos = nl + 1;
  out.resize(utf8.size());
  return out;
}

class TempDir {
public:
  TempDir() {
    char tmpl[] = "/tmp/qon_calendar_XXXXXX";
    path = mkdtemp(tmpl);
  }
  ~TempDir() { std::filesystem::remove_all(path); }
  std::string path;
};

}  // namespace calendar_test
