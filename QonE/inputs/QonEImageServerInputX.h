// The fallback source of a file that has no row-reading input: the whole
// file loaded by the engine's whole-file loader (LoadImageFileToTccb) into a
// tile image and served from there.
#pragma once

#include <cstdint>

#include "QonE/inputs/QonEImageServerInputTccbBase.h"

class QonEImageServerInputX : public QonEImageServerInputTccbBase {
public:
  static constexpr int32_t kClassId = 241;

  QonEImageServerInputX() = default;
  ~QonEImageServerInputX() override = default;

  int32_t GetClassId() override { return kClassId; }
  QonZTccb* LoadFile(const char* path, int32_t option) override;
};
