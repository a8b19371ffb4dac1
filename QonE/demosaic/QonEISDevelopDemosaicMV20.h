// The table-driven MV20 demosaic: raw mosaic (format 17) to colour (format
// 48) through the shared MV2 engine, which classifies every site of a line,
// picks its kernels from the engine's tables and interpolates. The node
// holds a counted reference to the engine; without one, or with tables that
// do not match the engine's judge, BeginRect fails. One thread.
#pragma once

#include <cstdint>

#include "QonBasicLibs/core/QonZBuffer.h"
#include "QonBasicLibs/core/QonZObjRef.h"
#include "QonE/develop/QonEDevelopPixels.h"
#include "QonE/develop/QonEISDevelopDemosaicBaseT.h"
#include "codecs/raw/mv2/QonZMV2.h"

class QonEISDevelopDemosaicMV20 : public QonEISDevelopDemosaicBaseT<uint16_t, 17, _QONZPIXEL48, 48> {
public:
  static constexpr int32_t kClassId = 521;

  QonEISDevelopDemosaicMV20() = default;
  ~QonEISDevelopDemosaicMV20() override;

  int32_t GetClassId() override { return kClassId; }
  // Margins 3, 3 and the engine's table check; -1 without an engine. Also
  // sets up the rectangle's four-word line for the engine.
  int16_t GetMargins(int32_t* horizontal, int32_t* vertical, int32_t width) override;
  int16_t DevelopLine(_QONZPIXEL48* output, const uint16_t* const* table, int32_t width, int32_t phase,
                      uint32_t* keep, int32_t part, int32_t threadCount) override;
  // Frees the engine's line work and the rectangle's line; -1 without an
  // engine.
  int16_t EndDevelop() override;
  // Makes engine (a holder of a QonZMV2, or empty) the node's engine; the
  // previous one loses the node's reference. Outside a rectangle only. 0.
  virtual int16_t SetEngine(QonZObjRef engine);

  // The engine the node holds, null without one.
  QonZMV2* GetEngine();

private:
  uint8_t engineLock_ = 0;
  QonZObjRef engine_;
  // The engine of the current rectangle and its four-word output line.
  QonZMV2* core_ = nullptr;
  QonZBuffer<uint16_t> line_;
};
