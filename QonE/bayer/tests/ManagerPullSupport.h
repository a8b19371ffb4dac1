// A Bayer input opened by the develop-chain manager from its file's kind:
// the source is the expected input, and every line of the chain's last node
// can be read.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "QonBasicLibs/QonY/QonYAbsolutePath.h"
#include "QonBasicLibs/core/QonZObjRef.h"
#include "QonBasicLibs/core/QonZRect.h"
#include "QonE/devchain/QonEDevelopISManager.h"
#include "QonE/server/QonEImageServer.h"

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

}  // namespace qontest
