// The back end stands at the end of a develop chain: it reads 16-bit RGB or
// RGBA working lines, runs them through its develop-state record's back-end
// kernels (matrix, highlight step, output tables) and serves 8-bit RGBA
// (32, the default) or 16-bit RGBA (64) for display and output.
//
// Table scale 1 uses the record's plain output tables, which give values in
// the source's range; table scale 16 the dithered tables, which give values
// in the node's own range (its maximum pixel becomes the record's output
// level), so the final packing then starts from the node's maximum.
#pragma once

#include <cstdint>

#include "QonE/server/QonEImageServerFilterFrontEnd.h"

struct QonZSplineCurveSet3;

class QonEImageServerFilterBackEnd : public QonEImageServerFilterFrontEnd {
public:
  static constexpr int32_t kClassId = 0x12E;

  QonEImageServerFilterBackEnd();

  int32_t GetClassId() override { return kClassId; }
  // The source must serve 48 or 64; then the front end's BeginRect and the
  // record set up for the source's white and the table scale.
  int16_t BeginRect(const QonZRect* rect, QonZProgress* progress) override;
  int16_t ReadLine(void* line) override;
  // Back end 32 or 64; anything else 0xFFFF and no change.
  int16_t SetOutputFormat(int32_t format) override;

  // The source's maximum pixel as developed: one pixel through the record's
  // 64-bit back-end kernel (row 0), then scaled to the node's maximum.
  virtual int16_t GetDevelopedWhite(uint16_t out[4]);
  // Multiplies the record's gain factor (its exponent) by gain, then loads
  // the user curve sets as the record's curve set 4: one as it is, several
  // composed from the last to the first (the first applies first), none
  // resets it. A record is created when none is held. 0, or the exponent
  // setter's 0xFFFF for a negative product.
  virtual int16_t SetUserCurves(double gain, const QonZSplineCurveSet3* sets, int32_t count);

  // 1 or 16; other values are ignored.
  void SetTableScale(int32_t scale);
  int32_t GetTableScale() const { return tableScale_; }

private:
  // Tone range and table scale of the record for the source white.
  void PrepareRecord(const uint16_t white[4]);

  int32_t tableScale_ = 1;
};
