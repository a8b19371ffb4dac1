// Fixtures of the thumbnail worker's build tests: a worker that records the
// sizes it zooms from, one request run through the real work loop, and
// pictures made by ImageMagick, libjpeg's tools and exiftool.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "QonBasicLibs/metadata/QonZTiffExif.h"
#include "QonE/server/QonEEngineObjects.h"
#include "QonE/server/QonEImageInfo.h"
#include "browser/QonNFltSources.h"
#include "browser/QonNThumbThread4.h"
#include "browser/tests/BrowserTestWorkers.h"
#include "browser/tests/ThumbChainTestFiles.h"

namespace thumb_test {

// The worker with the sizes of the sources it zoomed (width, height) and
// the targets it zoomed them to.
class SpyWorker : public QonNThumbThread4 {
public:
  ~SpyWorker() override { EndThread(); }
  struct Zoom {
    int32_t sourceWidth, sourceHeight, width, height;
    bool fromStorageNode;  // the source was a storage node over the file
  };
  // The drive type the worker sees for every path; -1: the real one.
  std::atomic<int32_t> driveType{-1};
  std::vector<Zoom> Zooms() {
    std::lock_guard<std::mutex> g(mutex_);
    return zooms_;
  }
  void ClearZooms() {
    std::lock_guard<std::mutex> g(mutex_);
    zooms_.clear();
  }
  using QonNThumbThread4::WorkerLock;

protected:
  QonZTccb* ZoomToThumbnail(QonNGIOR* source, int32_t width, int32_t height, int32_t kind) override {
    {
      std::lock_guard<std::mutex> g(mutex_);
      zooms_.push_back({source->GetWidth(), source->GetHeight(), width, height,
                        dynamic_cast<QonNFltStorage*>(source) != nullptr});
    }
    return QonNThumbThread4::ZoomToThumbnail(source, width, height, kind);
  }
  int32_t DriveTypeOfPath(const std::string& path) override {
    const int32_t t = driveType.load();
    return t >= 0 ? t : QonNThumbThread4::DriveTypeOfPath(path);
  }

private:
  std::mutex mutex_;
  std::vector<Zoom> zooms_;
};

inline std::unique_ptr<QonNFileData> Request(const std::string& path, int32_t kind, int32_t index = 0) {
  auto r = std::make_unique<QonNFileData>();
  r->path = path;
  const size_t slash = path.rfind('/');
  r->name = slash == std::string::npos ? path : path.substr(slash + 1);
  r->requestedKind = kind;
  r->priority = 2;
  r->listIndex = index;
  r->state = kQonNStatePending;
  return r;
}

// The tile store, the choosers and the engine's objects, a worker posting
// to an owner window on the test thread.
class ThumbBuildTest : public ChainTest {
protected:
  void SetUp() override {
    ChainTest::SetUp();
    SetImageInfoPrototype(new QonEImageInfo());
    SetTiffExifPrototype(new QonZTiffExif());
    worker = std::make_unique<SpyWorker>();
    worker->SetOwner(owner.Handle());
  }
  void TearDown() override {
    worker.reset();
    SetImageInfoPrototype(nullptr);
    SetTiffExifPrototype(nullptr);
    ChainTest::TearDown();
  }
  // Runs one request through the work loop: the code the owner got for it
  // (1 or 2), or 0 when none came in time.
  uint32_t Run(QonNFileData* record, int32_t timeoutMs = 20000) {
    owner.got.clear();
    worker->InsertRequest(record);
    worker->WakeUp();
    if (!owner.Wait(2, timeoutMs)) return 0;
    for (const auto& [code, l] : owner.got)
      if ((code == kQonNNotifyDone || code == kQonNNotifyNoThumbnail) && reinterpret_cast<QonNFileData*>(l) == record)
        return code;
    return 0;
  }
  QonZRect Rect(QonZTccb* t) {
    QonZRect r;
    if (t) t->GetRect(&r);
    return r;
  }
  // Mean absolute difference per channel between the image's B G R and
  // ImageMagick's pixels of the same size; -1 for a size mismatch.
  double MeanDifference(QonZTccb* t, const std::vector<uint8_t>& bgr) {
    const QonZRect r = Rect(t);
    const std::vector<uint8_t> px = Pixels(t, r);
    const size_t n = size_t(r.Width()) * size_t(r.Height());
    if (n == 0 || bgr.size() != n * 3 || px.size() != n * 4) return -1;
    double sum = 0;
    for (size_t i = 0; i < n; ++i)
      for (size_t c = 0; c < 3; ++c) sum += std::abs(int(px[i * 4 + c]) - int(bgr[i * 3 + c]));
    return sum / double(n * 3);
  }

  qon_test::FakeOwnerWindow owner;
  std::unique_ptr<SpyWorker> worker;
};

// Big-endian bytes of a document.
struct BigEndian {
  std::string b;
  BigEndian& u16(uint32_t v) {
    b += char(v >> 8);
    b += char(v);
    return *this;
  }
  BigEndian& u32(uint32_t v) { return u16(v >> 16).u16(v & 0xFFFF); }
  BigEndian& raw(const std::string& s) {
    b += s;
    return *this;
  }
};

// A 1 x 1 RGB layered document whose thumbnail resource (1033) holds the
// JPEG with the width and height given for it.
inline std::string PsdWithThumbnail(const std::string& jpeg, uint32_t width, uint32_t height) {
  BigEndian data;
  const uint32_t stride = (width * 3 + 3) & ~3u;
  data.u32(1).u32(width).u32(height).u32(stride).u32(stride * height);
  data.u32(uint32_t(jpeg.size())).u16(24).u16(1).raw(jpeg);
  BigEndian r;
  r.raw("8BIM").u16(1033).u16(0).u32(uint32_t(data.b.size())).raw(data.b);
  if (r.b.size() % 2) r.raw(std::string(1, '\0'));
  BigEndian layer;
  layer.u16(1).u32(0).u32(0).u32(1).u32(1).u16(1).u16(0).u32(3);
  layer.raw("8BIMnorm").raw(std::string("\xff\0\0\0", 4)).u32(0);
  layer.u16(0).raw("\x7f");
  BigEndian doc;
  doc.raw("8BPS").u16(1).raw(std::string(6, '\0')).u16(3).u32(1).u32(1).u16(8).u16(3);
  doc.u32(0);
  doc.u32(uint32_t(r.b.size())).raw(r.b);
  doc.u32(uint32_t(layer.b.size()) + 4).u32(uint32_t(layer.b.size())).raw(layer.b);
  doc.u16(0).raw("\x10\x20\x30");
  return doc.b;
}

}  // namespace thumb_test
