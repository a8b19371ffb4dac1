// A reader adapter that serves images held in memory: per image a size, an
// origin, B G R A pixels, and optionally no layer information, a 60-byte
// layer record and a 268-byte blend record (bytes as the file stores them).
// Shared by the layered-file tests and their fuzz target.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "QonBasicLibs/QonY/QonZImageFileIOLayerInfo.h"
#include "QonBasicLibs/tiles/QonZImageFileIORead.h"

struct FakeImage {
  int32_t width = 0, height = 0, x = 0, y = 0;
  std::vector<uint8_t> pixels;  // width x height x 4, B G R A
  bool hasInfo = true;
  // Rows served before ReadLine gives null (-1: all).
  int32_t rowsServed = -1;
  std::vector<uint8_t> layerRecord;  // 60 bytes when present
  std::vector<uint8_t> blendRecord;  // 268 bytes when present

  // A flat image of one colour.
  static FakeImage Flat(int32_t w, int32_t h, int32_t x, int32_t y, uint32_t bgra) {
    FakeImage f;
    f.width = w;
    f.height = h;
    f.x = x;
    f.y = y;
    f.pixels.resize(size_t(w) * size_t(h) * 4);
    for (size_t i = 0; i < f.pixels.size(); i += 4) std::memcpy(&f.pixels[i], &bgra, 4);
    return f;
  }
  void SetPixel(int32_t px, int32_t py, uint32_t bgra) {
    std::memcpy(&pixels[(size_t(py) * size_t(width) + size_t(px)) * 4], &bgra, 4);
  }
  // The ".trp" layer record.
  void SetLayerRecord(int32_t order, int32_t kind, const char* name, int32_t hide, int32_t colour,
                      int32_t alphaSource, int32_t role) {
    layerRecord.assign(60, 0);
    const int32_t head[3] = {order, kind, 0};
    std::memcpy(layerRecord.data(), head, 12);
    std::strncpy(reinterpret_cast<char*>(layerRecord.data() + 12), name, 31);
    const int32_t tail[4] = {hide, colour, alphaSource, role};
    std::memcpy(layerRecord.data() + 44, tail, 16);
  }
  // The blend record: key in file order at bytes 4 to 7, opacity at byte 8.
  void SetBlendRecord(const char key[4], uint8_t opacity) {
    blendRecord.assign(268, 0);
    std::memcpy(blendRecord.data(), "8BIM", 4);
    std::memcpy(blendRecord.data() + 4, key, 4);
    blendRecord[8] = opacity;
  }
};

class FakeLayeredReader : public QonZImageFileIORead {
public:
  std::vector<FakeImage> images;
  int16_t openStatus = 0;
  int32_t live = 0;  // clones not yet given back
  int32_t openFiles = 0;
  int32_t liveInfos = 0;

  QonZImageFileIOLayerInfo* NewLayerInfo() override {
    ++master_->liveInfos;
    return new QonZImageFileIOLayerInfo;
  }
  void DeleteLayerInfo(QonZImageFileIOLayerInfo* info) override {
    --master_->liveInfos;
    delete info;
  }
  QonZImageFileIORead* Clone() override {
    auto* c = new FakeLayeredReader;
    c->images = images;
    c->openStatus = openStatus;
    c->master_ = this;
    ++live;
    return c;
  }
  void Delete(QonZImageFileIORead* reader) override {
    --live;
    delete reader;
  }
  int16_t OpenMemory(const void*, uint32_t, const char*) override { return -1; }
  int16_t Open(const char*) override {
    if (openStatus == 0) ++master_->openFiles;
    return openStatus;
  }
  int16_t Close() override {
    --master_->openFiles;
    return 0;
  }
  int32_t GetLayerCount() override { return int32_t(images.size()); }
  int16_t ReadLayerInfo(QonZImageFileIOLayerInfo* info, int32_t index) override {
    if (index < 0 || index >= int32_t(images.size()) || !images[size_t(index)].hasInfo) return -10005;
    const FakeImage& f = images[size_t(index)];
    info->Reset();
    info->SetPair(f.x, f.y);
    info->SetCount(1);
    info->SetEntry(f.width, f.height, 0);
    info->SetEntry(f.width, f.height, -1);
    if (f.layerRecord.size() == 60) {
      int32_t v[QonZImageFileIOLayerInfo::kRecordAValues];
      std::memcpy(v, f.layerRecord.data(), sizeof v);
      info->SetRecordA(v);
    }
    if (f.blendRecord.size() == 268) {
      int32_t v[QonZImageFileIOLayerInfo::kRecordBValues];
      std::memcpy(v, f.blendRecord.data(), sizeof v);
      info->SetRecordB(v);
    }
    return 0;
  }
  int16_t BeginRead(int32_t bits, int32_t image, int32_t) override {
    if (bits != 32 || image < 0 || image >= int32_t(images.size())) return -1;
    image_ = image;
    row_ = 0;
    return 0;
  }
  const uint8_t* ReadLine() override {
    const FakeImage& f = images[size_t(image_)];
    const int32_t limit = f.rowsServed >= 0 ? f.rowsServed : f.height;
    if (row_ >= limit || row_ >= f.height) return nullptr;
    return f.pixels.data() + size_t(row_++) * size_t(f.width) * 4;
  }
  void EndRead() override {}

private:
  FakeLayeredReader* master_ = this;
  int32_t image_ = 0, row_ = 0;
};
