// Shared pieces of the Bayer input tests: DNG files written by
// dng_write.py beside this file, the outside readers' answers, and pulling
// every line of an input.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "QonBasicLibs/core/QonZRect.h"
#include "QonE/server/QonEImageServer.h"
#include "QonE/server/tests/EngineTestSupport.h"

namespace qontest {

inline std::string SourceRoot() {
  std::string corpus = QON_TEST_CORPUS_DIR;
  std::string tail = "/../shared/corpus";
  return corpus.substr(0, corpus.size() - tail.size());
}

inline std::string DngScript() { return SourceRoot() + "/QonE/bayer/tests/dng_write.py"; }

// Runs dng_write.py with the arguments (split at spaces) into folder/name.
inline bool WriteDng(const std::string& folder, const std::string& name, const std::string& args) {
  std::vector<std::string> argv = {QON_TEST_PYTHON, DngScript(), folder + "/" + name};
  std::istringstream in(args);
  for (std::string word; in >> word;) argv.push_back(word);
  return RunTool(argv);
}

// Writes several DNGs in one run: each entry is a file name in the folder
// and its arguments.
inline bool WriteDngs(const std::string& folder, const std::vector<std::pair<std::string, std::string>>& files) {
  const std::string list = folder + "/dng-list.txt";
  {
    std::ofstream f(list);
    for (const auto& [name, args] : files) f << folder << "/" << name << " " << args << "\n";
  }
  const bool ok = RunTool({QON_TEST_PYTHON, DngScript(), "--batch", list});
  std::filesystem::remove(list);
  return ok;
}

inline std::vector<uint16_t> ReadU16File(const std::string& path) {
  std::vector<uint8_t> b = ReadAll(path);
  std::vector<uint16_t> v(b.size() / 2);
  for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<uint16_t>(b[2 * i] | (b[2 * i + 1] << 8));
  return v;
}

// A 16-bit binary PGM (big-endian samples); empty when unreadable.
inline std::vector<uint16_t> ReadPgm16(const std::string& path, int* w, int* h) {
  std::ifstream f(path, std::ios::binary);
  std::string magic;
  int maxval = 0;
  f >> magic >> *w >> *h >> maxval;
  f.get();
  if (!f || magic != "P5" || maxval < 256) return {};
  std::vector<uint8_t> raw(size_t(*w) * *h * 2);
  f.read(reinterpret_cast<char*>(raw.data()), std::streamsize(raw.size()));
  std::vector<uint16_t> v(raw.size() / 2);
  for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<uint16_t>(raw[2 * i] << 8 | raw[2 * i + 1]);
  return v;
}

// The output of a tool run as one text; empty when it failed.
inline std::string ToolText(const std::vector<std::string>& args, const std::string& folder) {
  const std::string out = folder + "/tool.txt";
  if (!RunTool(args, out)) return {};
  std::vector<uint8_t> b = ReadAll(out);
  std::filesystem::remove(out);
  return std::string(b.begin(), b.end());
}

// A real camera file of the shared corpus; empty when the corpus lacks it.
inline std::string CorpusFile(const std::string& relative) {
  const std::string path = std::string(QON_TEST_CORPUS_DIR) + "/" + relative;
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec) ? path : std::string();
}

// LibRaw's unpacked raw mosaic of a file (unprocessed_raw), its size into
// w and h; empty when the tool fails. The tool writes its PGM beside its
// input, so it runs on a link in folder.
inline std::vector<uint16_t> UnprocessedRaw(const std::string& file, const std::string& folder, int* w, int* h) {
  const std::string link = folder + "/unprocessed-" + std::filesystem::path(file).filename().string();
  std::error_code ec;
  std::filesystem::remove(link, ec);
  std::filesystem::create_symlink(std::filesystem::absolute(file), link, ec);
  if (ec || !RunTool({"unprocessed_raw", link}, folder + "/unprocessed.txt")) return {};
  std::vector<uint16_t> v = ReadPgm16(link + ".pgm", w, h);
  std::filesystem::remove(link + ".pgm", ec);
  std::filesystem::remove(link, ec);
  return v;
}

// Every line of the rectangle, samplesPerPixel values per pixel.
inline std::vector<uint16_t> PullAll(QonEImageServer* node, const QonZRect& rect, int32_t samplesPerPixel,
                                     int16_t* status) {
  std::vector<uint16_t> all;
  *status = node->BeginRect(&rect, nullptr);
  if (*status != 0) return all;
  std::vector<uint16_t> line(size_t(rect.Width()) * samplesPerPixel);
  for (int32_t y = rect.top; y < rect.bottom; ++y) {
    *status = node->ReadLine(line.data());
    if (*status != 0) break;
    all.insert(all.end(), line.begin(), line.end());
  }
  node->EndRect();
  return all;
}

// A folder of its own for each test, removed afterwards.
class BayerTest : public ::testing::Test {
protected:
  void SetUp() override {
    dir_ = MakeTempFolder();
    ASSERT_FALSE(dir_.empty());
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  bool Make(const std::string& name, const std::string& args) { return WriteDng(dir_, name, args); }
  bool MakeAll(const std::vector<std::pair<std::string, std::string>>& files) { return WriteDngs(dir_, files); }
  std::string dir_;
};

}  // namespace qontest
