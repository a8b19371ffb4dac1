// Fuzz target: tile streams of any bytes inside a container held in memory.
// Byte 0 chooses the container's byte order, a shared save table and how
// many streams follow each other; the rest is the chunk's data. Every read
// image is checked for its rectangle and deleted again.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "QonBasicLibs/core/QonZFileFormat.h"
#include "QonBasicLibs/core/QonZPairArray.h"
#include "QonBasicLibs/tiles/QonZTccb.h"
#include "QonBasicLibs/tiles/QonZTccbManager.h"
#include "QonBasicLibs/tiles/QonZTccbSection.h"
#include "QonBasicLibs/tiles/QonZTccbStream.h"

namespace {

// A container whose bytes are a buffer: reading only.
class MemoryContainer : public QonZFileFormat {
public:
  explicit MemoryContainer(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
  ~MemoryContainer() override { Close(); }
  int16_t OpenFileRead(const char*) override {
    pos_ = 0;
    return 0;
  }
  int16_t CloseFile() override { return 0; }
  int16_t Write(const void*, int64_t) override { return -10706; }
  int16_t Read(void* out, int64_t length) override {
    if (length < 1 || pos_ < 0 || pos_ > static_cast<int64_t>(bytes_.size()) ||
        length > static_cast<int64_t>(bytes_.size()) - pos_)
      return -10707;
    std::memcpy(out, bytes_.data() + pos_, static_cast<size_t>(length));
    pos_ += length;
    return 0;
  }
  int16_t Tell(int64_t* position) override {
    *position = pos_;
    return 0;
  }
  int16_t Seek(int64_t position) override {
    if (position < 0) return -10705;
    pos_ = position;
    return 0;
  }

private:
  std::vector<uint8_t> bytes_;
  int64_t pos_ = 0;
};

// Accepts any colour part of 4 bytes or more without writing pixels.
int16_t AcceptJpeg(QonZTccb*, const uint8_t*, int64_t length, int32_t, int32_t, int32_t) {
  return length >= 4 ? 0 : -1;
}

QonZTccbSection* Section() {
  static QonZTccbManager* manager = nullptr;
  static QonZTccbSection* section = nullptr;
  if (!section) {
    static std::string folder = (std::filesystem::temp_directory_path() / "qon-fuzz-stream").string();
    std::filesystem::create_directories(folder);
    manager = new QonZTccbManager;
    if (manager->InitRealMemory(int64_t{16384} * 512, nullptr, 0, 16384) != 0) abort();
    section = manager->CreateSection(int64_t{16384} * 64, "fuzz", folder.c_str(), nullptr, int64_t{16384} * 65536);
    if (!section) abort();
    section->SetCodecHooks(AcceptJpeg, nullptr);
  }
  return section;
}

void Put32(std::vector<uint8_t>& v, size_t at, uint32_t x, bool big) {
  for (int i = 0; i < 4; ++i) v[at + i] = static_cast<uint8_t>(big ? x >> (24 - 8 * i) : x >> (8 * i));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 20)) return 0;
  const uint8_t flags = data[0];
  const bool swapped = flags & 1, shared = flags & 2;
  const int32_t streams = 1 + ((flags >> 2) & 1);
  std::vector<uint8_t> bytes(QonZFileFormat::kHeaderSize + QonZFileFormat::kChunkHeaderSize + size - 1, 0);
  Put32(bytes, 64, swapped ? 1 : 0, swapped);
  Put32(bytes, 68, 1, swapped);
  Put32(bytes, 72, QonZFileFormat::kHeaderSize, swapped);
  const size_t c = QonZFileFormat::kHeaderSize;
  Put32(bytes, c, static_cast<uint32_t>(QonZFileFormat::kChunkHeaderSize + size - 1), swapped);
  Put32(bytes, c + 4, 1, swapped);
  Put32(bytes, c + 8, kTccbFileChunkImage, swapped);
  Put32(bytes, c + 16, QonZFileFormat::kChunkHeaderSize, swapped);
  if (size > 1) std::memcpy(bytes.data() + c + QonZFileFormat::kChunkHeaderSize, data + 1, size - 1);

  QonZTccbSection* section = Section();
  const int32_t before = section->GetCount();
  MemoryContainer container(std::move(bytes));
  if (container.OpenRead("memory") != 0) abort();
  int32_t type = 0;
  if (container.ReadNextChunk(&type, nullptr, nullptr) != 0 || type != kTccbFileChunkImage) abort();
  QonZPairArray table;
  for (int32_t i = 0; i < streams; ++i) {
    int32_t encoding = 0;
    QonZRect peeked;
    const bool header = PeekTccbStream(&container, &encoding, &peeked) == 0;
    QonZTccb* t = section->ReadTccb(&container, 0, -1, 1, "fuzz", nullptr, shared ? &table : nullptr);
    if (!t) break;
    if (!header) abort();
    QonZRect r;
    t->GetRect(&r);
    if (!peeked.IsEmpty() && !(r == peeked) && encoding != kTccbStreamJpeg) abort();
    section->DeleteTccb(t);
  }
  if (section->GetCount() != before) abort();
  return 0;
}
