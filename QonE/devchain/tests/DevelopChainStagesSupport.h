// Shared pieces of the chain-stage tests: a manager on the full stage table
// over a DNG of flat patches, pulls of its nodes, and a look at the holders.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "QonBasicLibs/core/QonZObjRef.h"
#include "QonE/devchain/QonEDevelopChainStages.h"
#include "QonE/devchain/QonEDevelopISManager.h"
#include "QonE/devchain/tests/DevchainTestSupport.h"
#include "QonE/geometry/QonEZoomPort.h"
#include "QonE/server/QonEImageServer.h"
#include "codecs/raw/param/QonBRawReadParam.h"

namespace qontest {

// The stages to the third cache, whose 48-bit lines the stage tests read.
inline std::shared_ptr<const QonEDevelopStageTable> StagesToThirdCache() {
  auto table = std::make_shared<QonEDevelopStageTable>();
  AppendRawDomainStages(*table);
  AppendDemosaicStages(*table);
  AppendRgbStages(*table);
  return table;
}

inline QonEImageServer* NodeOf(const QonZObjRef& h) { return static_cast<QonEImageServer*>(h.object); }

// The node's whole rectangle as 16-bit words, row by row; empty when a pull
// fails. *w and *h receive the size.
inline std::vector<uint16_t> PullWords(QonEImageServer* node, int32_t* w = nullptr, int32_t* h = nullptr) {
  QonZRect r;
  if (!node || node->GetRect(&r) != 0 || node->BeginRect(&r, nullptr) != 0) return {};
  const size_t bpp = size_t(node->GetBytesPerPixel());
  std::vector<uint8_t> line(size_t(r.Width()) * bpp);
  std::vector<uint16_t> out;
  for (int32_t y = r.top; y < r.bottom; ++y) {
    if (node->ReadLine(line.data()) != 0) {
      node->EndRect();
      return {};
    }
    const uint16_t* p = reinterpret_cast<const uint16_t*>(line.data());
    out.insert(out.end(), p, p + line.size() / 2);
  }
  node->EndRect();
  if (w) *w = r.Width();
  if (h) *h = r.Height();
  return out;
}

// A block that develops with white balance, exposure and colour matrix off.
inline QonBRawReadParam PlainBlock() {
  QonBRawReadParam p;
  p.SetWBParam(0, nullptr, nullptr, nullptr, nullptr);
  p.SetBrightnessParam(0, nullptr);
  p.SetCMParam(0, nullptr, nullptr, nullptr);
  p.SetTmcParam(0, nullptr, nullptr, nullptr);
  p.SetSharpParam(0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                  nullptr);
  p.dcMode = 0;
  return p;
}

// Grey, red, green, blue and a bright grey, as raw levels of 4095.
constexpr const char* kPatches = "--patches 800:800:800,1600:700:500,600:1400:700,500:700:1500,2000:2000:2000";
constexpr int32_t kPatchCount = 5;

class ChainStagesTest : public DevchainTest {
protected:
  void SetUp() override {
    DevchainTest::SetUp();
    manager_.SetStageTable(StagesToThirdCache());
    manager_.ClearStagePoints();
    manager_.SetSingleThread();
  }
  // Opens the file with the block; false when it does not open.
  bool Open(const std::string& name, const QonBRawReadParam& block) {
    manager_.SetDevelopParam(&block, 48, true, 1);
    QonYPathSpecA path = PathSpec(name);
    return manager_.OpenSource(path, nullptr, 0) == 0;
  }
  int16_t Build(const QonBRawReadParam& block) {
    manager_.SetDevelopParam(&block, 48, true, 1);
    return manager_.BuildDevelopChain(false);
  }
  QonZObjContents* At(int32_t slot) { return manager_.ChainState().nodes[slot].object; }
  // A reference to the holder's node: kept alive, a new node cannot take
  // its address.
  QonZObjRef Held(int32_t slot) { return manager_.ChainState().nodes[slot]; }
  template <class T>
  const T* ValuesAt(int32_t slot) {
    return StageValuesOf<T>(manager_.ListChainHolders()[size_t(slot)].values);
  }
  // Whether the class id is in the chain as built.
  bool InChain(int32_t classId) {
    for (int32_t id : manager_.ListChainClasses())
      if (id == classId) return true;
    return false;
  }

  QonEDevelopISManager manager_;
};

// The mean of channel c (0 blue, 1 green, 2 red) over the middle half of
// patch k's columns and the middle rows, in 48-bit words.
inline double PatchMean(const std::vector<uint16_t>& px, int32_t w, int32_t h, int32_t k, int32_t c,
                        int32_t count = kPatchCount) {
  const int32_t x0 = k * w / count, x1 = (k + 1) * w / count;
  const int32_t m = (x1 - x0) / 4;
  double sum = 0;
  int32_t n = 0;
  for (int32_t y = h / 4; y < h - h / 4; ++y)
    for (int32_t x = x0 + m; x < x1 - m; ++x, ++n) sum += px[(size_t(y) * w + x) * 3 + c];
  return n ? sum / n : 0.0;
}

// A zoom that takes every n-th source pixel and line (48-bit).
class StepZoom : public QonEZoomPort {
public:
  void FreeBuffers() override {}
  int16_t Start(const QonEZoomPortParam& p, QonEZoomPortLineReader reader, void* context) override {
    p_ = p;
    reader_ = reader;
    context_ = context;
    row_ = 0;
    have_ = -1;
    line_.assign(size_t(p.sourceRect.Width()) * 6, 0);
    return 0;
  }
  int16_t NextLine(void* line) override {
    const int32_t want = int32_t((p_.outputRect.top + row_) * p_.stepY) - p_.sourceRect.top;
    while (have_ < want) {
      if (reader_(context_, line_.data()) != 0) return -1;
      ++have_;
    }
    for (int32_t x = 0; x < p_.outputWidth; ++x) {
      const int32_t sx = int32_t((p_.outputRect.left + x) * p_.stepX) - p_.sourceRect.left;
      std::memcpy(static_cast<uint8_t*>(line) + size_t(x) * 6, line_.data() + size_t(sx) * 6, 6);
    }
    ++row_;
    return 0;
  }
  void End() override {}
  static QonEZoomPort* Make() { return new StepZoom(); }

private:
  QonEZoomPortParam p_;
  QonEZoomPortLineReader reader_ = nullptr;
  void* context_ = nullptr;
  int32_t row_ = 0, have_ = -1;
  std::vector<uint8_t> line_;
};

}  // namespace qontest
