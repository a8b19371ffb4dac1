// Base of the filters that need the whole source rectangle at once (quarter
// turns, mirroring, scaling): for every rectangle asked of it the node pulls
// the matching source rectangle as one tile image (ReadRect, GetTccb,
// ReleaseTccb of the source), lets the derived class make the whole result
// tile image from it (MakeTccb) and serves lines out of that result.
//
// Nothing survives from one pull to the next: every BeginRect and every
// ReadRect reads the source again. Memory follows the requested rectangle,
// which the tile store pages out as needed. A 48-bit node's result holds
// 8-byte pixels (as the tile-image read contract makes them) and its lines
// come out at 6 bytes a pixel.
#pragma once

#include <cstdint>

#include "QonBasicLibs/core/QonZRect.h"
#include "QonE/server/QonEImageServerFilter.h"

class QonZTccb;
class QonZTccbSequential;

class QonEImageServerFilterTccb : public QonEImageServerFilter {
public:
  QonEImageServerFilterTccb() = default;
  // Closes the line reader and deletes the result.
  ~QonEImageServerFilterTccb() override;

  // The source's, mapped by MapRectFromSource when not empty.
  int16_t GetBounds(QonZRect* out) override;
  int16_t GetRect(QonZRect* out) override;
  // The rectangle (null: GetRect; not clipped) is made as a result and a
  // line reader opened over it. 0xFFFF without a source, when no result
  // comes or no reader can be opened; the source's failures pass through.
  int16_t BeginRect(const QonZRect* rect, QonZProgress* progress) override;
  // The reader's next line; a null buffer skips it. 0xFFFF without a reader
  // or past the last line.
  int16_t ReadLine(void* line) override;
  // Frees reader and result; 0xFFFF when no reader was open.
  int16_t EndRect() override;
  // Makes the result for the rectangle (not clipped); it stays until
  // ReleaseTccb.
  int16_t ReadRect(const QonZRect* rect, QonZProgress* progress) override;
  QonZTccb* GetTccb() override { return result_; }
  // Frees reader and result. 0.
  int16_t ReleaseTccb() override;

  // The result covering rect (this node's coordinates) made from the
  // source's tile image; null for failure. The caller owns the result.
  virtual QonZTccb* MakeTccb(QonZTccb* source, const QonZRect* rect, const QonZRect* sourceBounds) = 0;
  // A source rectangle in this node's coordinates; here unchanged.
  virtual QonZRect* MapRectFromSource(QonZRect* out, const QonZRect* rect, const QonZRect* sourceBounds);
  // The source rectangle a rectangle of this node needs; here unchanged.
  virtual QonZRect* MapRectToSource(QonZRect* out, const QonZRect* rect, const QonZRect* sourceBounds);

protected:
  // Reads the source rectangle for rect and runs MakeTccb on it.
  int16_t MakeResult(const QonZRect& rect, QonZProgress* progress);
  void DropResult();

  QonZTccb* result_ = nullptr;
  QonZTccbSequential* reader_ = nullptr;
  int32_t readerWidth_ = 0;
};
