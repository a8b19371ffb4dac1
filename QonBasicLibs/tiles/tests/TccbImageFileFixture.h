// The tile-store host over a private folder, outside tools run without a
// shell, and a reader adapter over a decoded picture held in memory.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "QonBasicLibs/QonY/QonZImageFileIOLayerInfo.h"
#include "QonBasicLibs/core/tests/TestTempFolder.h"
#include "QonBasicLibs/tiles/QonZImageFileIORead.h"
#include "QonBasicLibs/tiles/QonXTccbHost.h"
#include "QonBasicLibs/tiles/QonYTccbSection.h"
#include "QonBasicLibs/tiles/QonZTccb.h"
#include "QonBasicLibs/tiles/TccbSystemServices.h"
#include "TccbFakeMachine.h"

// Runs a program (no shell); its standard output goes to out when given.
inline bool RunToolOutput(const std::vector<std::string>& args, std::vector<uint8_t>* out = nullptr) {
  int fds[2];
  if (pipe(fds) != 0) return false;
  pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // Only standard output goes into the pipe; the tool's error output stays on the test's own
    // stream. Both original descriptors are closed afterwards, so descriptor 1 is the child's one
    // hold on the write end.
    dup2(fds[1], 1);
    close(fds[0]);
    close(fds[1]);
    execvp(argv[0], argv.data());
    // Reached only when execvp fails. _exit leaves without running the exit handlers copied from
    // the test process, and the non-zero code makes the parent return false.
    _exit(127);
  }
  // The parent has to drop its own write end, or the read below would wait for more data after the
  // tool has exited.
  close(fds[1]);
  uint8_t buf[65536];
  ssize_t n;
  // The pipe is drained even when out is null: a tool that fills it would block and never reach
  // its exit, and waitpid would hang.
  while ((n = read(fds[0], buf, sizeof buf)) > 0) {
    if (out) out->insert(out->end(), buf, buf + n);
  }
  close(fds[0]);
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return false;
  // A tool ended by a signal counts as failed, like one with a non-zero exit code. Bytes already
  // appended to out stay there.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class TccbImageFileTest : public TestTempFolder {
protected:
  void SetUp() override {
    TestTempFolder::SetUp();
    // Goes in before Init, so that what the store asks about memory and disk from its start on
    // gets the chosen figures.
    TccbFakeMachine::Install();
    ASSERT_EQ(QonXTccbHost::Init(128 * TccbFakeMachine::kMB, 512 * TccbFakeMachine::kMB, dir.c_str(), true, true,
                                 64 * TccbFakeMachine::kMB, 65536),
              0);
    sec = QonXTccbHost::GetDefaultSection();
  }
  void TearDown() override {
    // The prototypes are locals of the test bodies and already gone here; clearing the host's
    // pointers keeps them from reaching the next test. Term comes before the folder is removed,
    // because the store was set up over that folder.
    QonXTccbHost::SetReaderPrototype(nullptr);
    QonXTccbHost::SetWriterPrototype(nullptr);
    QonXTccbHost::Term();
    TccbSystemServices::Install(nullptr);
    TestTempFolder::TearDown();
  }
  QonZTccb* New() { return sec->CreateTccb(4, nullptr, 0, -1, 0, nullptr); }
  std::string P(const std::string& name) const { return dir + "/" + name; }
  // The rectangle's pixels, row by row, B G R A.
  std::vector<uint8_t> Pixels(QonZTccb* t, const QonZRect& r) {
    // Right and bottom are exclusive: a 61 x 47 rectangle gives 61 * 47 * 4 = 11468 bytes. p
    // starts as zeros, so a pixel that GetPixel does not fill shows up as 0, 0, 0, 0.
    std::vector<uint8_t> v;
    for (int32_t y = r.top; y < r.bottom; ++y)
      for (int32_t x = r.left; x < r.right; ++x) {
        uint8_t p[4] = {};
        t->GetPixel(x, y, p);
        v.insert(v.end(), p, p + 4);
      }
    return v;
  }
  static bool HaveConvert() { return RunToolOutput({"convert", "-version"}); }

  QonYTccbSection* sec = nullptr;
};

// A reader over pixels decoded in memory: layer sizes, origin and quarter
// turn as set; layer -1 is the picture, layer i a flat picture of its size.
class MemoryPictureReader : public QonZImageFileIORead {
public:
  // Fills picture from the file; false when it cannot.
  using Decode = bool (*)(const char* name, int32_t* w, int32_t* h, std::vector<uint8_t>* bgra);
  // When null, Open succeeds for whatever name it gets, and the size and picture set by the test
  // stand.
  Decode decode = nullptr;
  int32_t width = 0, height = 0, originX = 0, originY = 0;
  bool turned = false;
  std::vector<std::pair<int32_t, int32_t>> layers;
  std::vector<uint8_t> picture;
  // -2 means that no read has begun, since -1 already stands for the picture itself.
  int32_t readLayer = -2;  // the layer BeginRead was given
  // Counts clones not yet given back; the prototype itself is not counted, so the balance after a
  // load is 0.
  static inline int live = 0;
  MemoryPictureReader* master = nullptr;

  QonZImageFileIOLayerInfo* NewLayerInfo() override { return new QonZImageFileIOLayerInfo; }
  void DeleteLayerInfo(QonZImageFileIOLayerInfo* i) override { delete i; }
  QonZImageFileIORead* Clone() override {
    // A clone copies the size, origin, turn, layers and pixels as they are now, so a test can
    // change its prototype between loads.
    auto* c = new MemoryPictureReader(*this);
    c->master = this;
    ++live;
    return c;
  }
  void Delete(QonZImageFileIORead* r) override {
    // The clone dies here, so its layer choice is first saved in the object Delete is called on.
    // That lets a test read it from its prototype after the load.
    readLayer = static_cast<MemoryPictureReader*>(r)->readLayer;
    --live;
    delete r;
  }
  int16_t OpenMemory(const void*, uint32_t, const char*) override { return -10005; }
  int16_t Open(const char* name) override {
    if (decode && !decode(name, &width, &height, &picture)) return -10004;
    return 0;
  }
  int16_t Close() override { return 0; }
  int32_t GetLayerCount() override { return 1; }
  int16_t ReadLayerInfo(QonZImageFileIOLayerInfo* info, int32_t) override {
    info->SetPair(originX, originY);
    info->SetNumber(turned ? 1 : 0);
    if (layers.empty()) {  // one layer: the picture itself
      info->SetCount(1);
      info->SetEntry(width, height, 0);
    } else {
      info->SetCount(static_cast<int32_t>(layers.size()));
      for (size_t i = 0; i < layers.size(); ++i)
        info->SetEntry(layers[i].first, layers[i].second, static_cast<int32_t>(i));
    }
    // Index -1 carries the size of the whole picture, next to the entries numbered from 0.
    return info->SetEntry(width, height, -1);
  }
  int16_t BeginRead(int32_t bits, int32_t, int32_t layer) override {
    readLayer = layer;
    lineWidth_ = layer < 0 || layers.empty() ? width : layers[layer].first;
    line_.assign(static_cast<size_t>(lineWidth_) * 4, 0x40);
    row_ = 0;
    return bits == 32 ? 0 : -1;
  }
  const uint8_t* ReadLine() override {
    // Flat lines are served for a listed layer, or when there are no decoded pixels, and they do
    // not run out. Decoded pixels end with null after the last row.
    if ((readLayer >= 0 && !layers.empty()) || picture.empty()) return line_.data();
    if (row_ >= height) return nullptr;
    return picture.data() + static_cast<size_t>(row_++) * width * 4;
  }
  void EndRead() override {}

private:
  int32_t lineWidth_ = 0, row_ = 0;
  std::vector<uint8_t> line_;
};
