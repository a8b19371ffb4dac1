// A headless controller whose records' display images are layers holding
// one develop-preview element of a chosen size, and frames without files.
#pragma once

#include <cstdio>
#include <functional>

#include "Brelmonte/tests/BrelmonteMainHeadless.h"
#include "QonBasicLibs/tiles/QonXTccbHost.h"
#include "QonE/preview/QonEBSPreview.h"
#include "display/QonGLayer.h"

namespace brelpreview {

// The tile store of the tests that make text objects or images: started by
// the constructor, ended by the destructor.
class TileStore {
public:
  TileStore()
      : ok_(QonXTccbHost::Init(64 * QonXTccbHost::kMB, 10 * QonXTccbHost::kMB, nullptr, false, false,
                               64 * QonXTccbHost::kMB, 0x10000) == 0) {}
  ~TileStore() {
    if (ok_) QonXTccbHost::Term();
  }
  TileStore(const TileStore&) = delete;
  TileStore& operator=(const TileStore&) = delete;
  bool Ok() const { return ok_; }

private:
  bool ok_;
};

// A develop preview that covers a fixed rectangle and draws nothing.
class SizedPreview : public QonEBSPreview {
public:
  explicit SizedPreview(const QonZRect& r) : rect_(r) {}
  SizedPreview(const SizedPreview& o) : QonEBSPreview(o), rect_(o.rect_) {}
  QonZRect* GetSourceRect(QonZRect* out) override {
    *out = rect_;
    return out;
  }
  QonZBSBase* Clone() override { return new SizedPreview(*this); }

private:
  QonZRect rect_;
};

class PreviewController : public BrelmonteMainHeadless {
public:
  int16_t GetRecordDisplayImage(BrelmonteFileData*, QonZObjRef* holder, const QonZRect*) override {
    ++displayImages;
    if (failDisplay) return -1;
    if (build) {
      holder->SetLocked(build());
      return 0;
    }
    auto* layer = new QonGLayer();
    QonZObjRef preview(new SizedPreview(frame));
    layer->SetPreviewElement(&preview);
    holder->SetLocked(layer);
    return 0;
  }
  // n frames named f000, f001, ... (no files), in list order = file order.
  void OpenFrames(int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
      char name[64];
      std::snprintf(name, sizeof name, "/nonexistent/brelmonte-layers/f%03d.jpg", i);
      QonYPathSpecA p;
      p.SetPath(name);
      AddFileData(new BrelmonteFileData(&p, 1, 0));
    }
    SortItem();
  }
  // The preview of frame 0 in a picture area of the given size at (10, 20).
  void ShowPreview(int32_t width, int32_t height) {
    SetPreviewRect(10, 20, 10 + width, 20 + height, 0);
    SetCurrentIndex(0);
    SetItemSelected(GetFileData(0), true);
    SetDisplayType(1, true, false);
    SetStartListIndex(0, 1, false);
    RequestCreateLayer(true);
  }

  QonZRect frame{0, 0, 400, 300};
  // Makes the display image's layer in place of the sized preview.
  std::function<QonGLayer*()> build;
  bool failDisplay = false;
  int32_t displayImages = 0;
};

}  // namespace brelpreview
