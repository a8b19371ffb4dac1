// A Bayer input opened by the develop-chain manager from its file's kind:
// the source is the expected input, and every line of the chain's last node
// can be read.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "QonBasicLibs/QonY/QonYAbsolutePath.h"
#include "QonBasicLibs/core/QonZObjRef.h"
#include "QonBasicLibs/core/QonZRect.h"
#include "QonE/devchain/QonEDevelopChainStages.h"
#include "QonE/devchain/QonEDevelopISManager.h"
#include "QonE/server/QonEImageServer.h"
#include "codecs/raw/param/QonBRawReadParam.h"

namespace qontest {

inline void OpenByKindAndPullTheChain(QonYPathSpecA& path, int32_t classId) {
  QonZObjRef m(new QonEDevelopISManager());
  auto* manager = static_cast<QonEDevelopISManager*>(m.object);
  ASSERT_EQ(manager->OpenSource(path, nullptr, 0), 0);
  QonZObjRef source;
  ASSERT_EQ(manager->GetSourceImageServer(&source), 0);
  ASSERT_NE(source.object, nullptr);
  EXPECT_EQ(static_cast<QonEImageServer*>(source.object)->GetClassId(), classId);
  QonZObjRef end;
  ASSERT_EQ(manager->GetDevelopedImageServer(&end, false), 0);
  auto* node = static_cast<QonEImageServer*>(end.object);
  ASSERT_NE(node, nullptr);
  QonZRect r;
  node->GetRect(&r);
  ASSERT_FALSE(r.IsEmpty());
  ASSERT_EQ(node->BeginRect(&r, nullptr), 0);
  std::vector<uint8_t> line(size_t(r.Width()) * 16);
  int32_t lines = 0;
  for (int32_t y = r.top; y < r.bottom && node->ReadLine(line.data()) == 0; ++y) ++lines;
  node->EndRect();
  EXPECT_EQ(lines, r.Height());
}

// The block of a neutral develop: unit white-balance gains, the identity
// as colour matrix at gamma 1 and no sharpening, so that a flat mosaic
// comes out grey whatever the camera.
inline QonBRawReadParam NeutralBlock() {
  QonBRawReadParam p;
  double one = 1.0, gamma = 1.0;
  p.SetWBParam(2, &one, &one, nullptr, nullptr);
  p.SetBrightnessParam(0, nullptr);
  const int32_t space = 0;
  p.SetCMParam(2, QonZMatrix3::Identity.m, &gamma, &space);
  p.SetTmcParam(0, nullptr, nullptr, nullptr);
  p.SetSharpParam(0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                  nullptr);
  return p;
}

// Opens the file by its kind through a manager with the whole develop chain
// and develops it into 8-bit BGRA (pixel format 32) with the block (the
// manager's default block when null). Every line of the image (of its
// top centre when large) is pulled into pixels; the rectangle into rect.
inline void DevelopByKindToFormat32(QonYPathSpecA& path, int32_t classId, const QonBRawReadParam* block,
                                    std::vector<uint8_t>* pixels, QonZRect* rect) {
  QonZObjRef m(new QonEDevelopISManager());
  auto* manager = static_cast<QonEDevelopISManager*>(m.object);
  manager->SetStageTable(MakeDevelopStageTable());
  manager->SetDevelopParam(nullptr, 32, true, 1);
  ASSERT_EQ(manager->OpenSource(path, nullptr, 0), 0);
  QonZObjRef source;
  ASSERT_EQ(manager->GetSourceImageServer(&source), 0);
  ASSERT_NE(source.object, nullptr);
  EXPECT_EQ(static_cast<QonEImageServer*>(source.object)->GetClassId(), classId);
  if (block) manager->SetDevelopParam(block, 32, true, 1);
  QonZObjRef end;
  ASSERT_EQ(manager->GetDevelopedImageServer(&end, true), 0);
  auto* node = static_cast<QonEImageServer*>(end.object);
  ASSERT_NE(node, nullptr);
  ASSERT_EQ(node->GetPixelFormat(), 32);
  QonZRect r;
  node->GetRect(&r);
  ASSERT_FALSE(r.IsEmpty());
  // Of a large frame only the top 128 lines of the centre 256 columns are
  // pulled (forward-only streams decode no further).
  if (r.Width() > 256) {
    r.left += (r.Width() - 256) / 2;
    r.right = r.left + 256;
  }
  if (r.Height() > 128) r.bottom = r.top + 128;
  *rect = r;
  pixels->assign(size_t(r.Width()) * size_t(r.Height()) * 4, 0);
  ASSERT_EQ(node->BeginRect(&r, nullptr), 0);
  int32_t lines = 0;
  for (int32_t y = r.top; y < r.bottom && node->ReadLine(pixels->data() + size_t(lines) * r.Width() * 4) == 0; ++y)
    ++lines;
  node->EndRect();
  EXPECT_EQ(lines, r.Height());
}

// Largest relative spread of the three channels' means over the centre of
// the image (a quarter margin on each side), against their mean.
inline double CentreGreySpread(const std::vector<uint8_t>& pixels, const QonZRect& r) {
  const int32_t w = r.Width(), h = r.Height();
  double sum[3] = {0, 0, 0};
  int64_t n = 0;
  for (int32_t y = h / 4; y < h - h / 4; ++y)
    for (int32_t x = w / 4; x < w - w / 4; ++x) {
      for (int c = 0; c < 3; ++c) sum[c] += pixels[(size_t(y) * w + x) * 4 + c];
      ++n;
    }
  if (n == 0) return 1.0;
  const double mean = (sum[0] + sum[1] + sum[2]) / (3.0 * double(n));
  if (mean <= 0) return 1.0;
  double worst = 0;
  for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(sum[c] / double(n) - mean) / mean);
  return worst;
}

}  // namespace qontest
