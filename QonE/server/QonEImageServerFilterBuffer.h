// The base of every filter whose output line depends on neighbouring source
// lines and columns (develop stages, neighbourhood filters, resizers). It
// keeps a sliding window of 2 x my + 1 source lines around the line it is
// about to produce, each widened by mx pixels on both sides. Where the window
// reaches beyond the source, rows and columns repeat the edge with a period
// of two (which keeps the colour phase of a 2 x 2 raw cell), or take a fill
// pixel when one is set.
//
// A stage calls SetMargins (and optionally SetFillPixel) before BeginRect
// reaches the base; its ReadLine calls the base ReadLine with a null buffer
// (the window moves one line on), then LockWindow and GetWindowLines, which
// give p[0] the centre line, p[-k] and p[k] the lines k rows above and below
// (k up to my; p[+-(my+1)] and p[+-(my+2)] null), each pointing at the first
// output pixel with mx valid pixels on either side; then UnlockWindow.
// Without margins the node passes its source's lines through.
//
// The window holds source pixels: its lines are the source's bytes per
// pixel wide, whatever format a derived stage serves. No allocation happens
// per line. One thread pulls the node.
#pragma once

#include <cstdint>

#include "QonBasicLibs/core/QonZBuffer.h"
#include "QonBasicLibs/core/QonZRect.h"
#include "QonE/server/QonEImageServerFilter.h"
#include "QonE/server/QonZFIFOPixelLine.h"

class QonEImageServerFilterBuffer : public QonEImageServerFilter {
public:
  QonEImageServerFilterBuffer() = default;
  ~QonEImageServerFilterBuffer() override;

  // Opens the source on the needed rectangle clipped to its bounds (my is
  // raised first when the rectangle reaches further beyond the source than
  // my lines) and prepares the window. 0xFFFF when that rectangle is
  // narrower than 2 pixels or lower than 2 lines (the source is closed
  // again) or memory runs out.
  int16_t BeginRect(const QonZRect* rect, QonZProgress* progress) override;
  // Moves the window one line on and, with a buffer, copies the centre
  // line's output pixels into it.
  int16_t ReadLine(void* line) override;
  int16_t EndRect() override;

  // Copies one source pixel (null frees the fill). 0; 0xFFFF when the
  // source's pixel size is unknown.
  virtual int16_t SetFillPixel(const void* pixel);
  virtual const QonZBuffer<uint8_t>* GetFillPixel();
  // 0xFFFF and no change for a negative value; else both stored, each at
  // least 1.
  virtual int16_t SetMargins(int32_t mx, int32_t my);
  // Fills the line-pointer table from the full window. 0xFFFF when the
  // window is not active; the FIFO's status when it is not full.
  virtual int16_t LockWindow();
  // The centre entry of the table while the window is active and locked,
  // else null.
  virtual uint8_t** GetWindowLines();
  // 0xFFFF when the window is not active; 0.
  virtual int16_t UnlockWindow();

  int32_t GetMarginX() const { return mx_; }
  int32_t GetMarginY() const { return my_; }
  const QonZRect& GetOutputRect() const { return outputRect_; }
  const QonZRect& GetNeededRect() const { return neededRect_; }
  const QonZRect& GetAvailableRect() const { return availableRect_; }

protected:
  // The source's pixel size (the window's), 0 without a source.
  int32_t SourceBytesPerPixel();

  QonZRect outputRect_;
  QonZRect neededRect_;
  QonZRect availableRect_;
  int32_t outputRow_ = 0;
  int32_t sourceRow_ = 0;
  uint8_t firstCall_ = 0;
  uint8_t windowActive_ = 0;
  QonZFIFOPixelLine fifo_;
  int32_t mx_ = 0;
  int32_t my_ = 0;
  QonZBuffer<uint8_t> fillPixel_;
  uint8_t windowLocked_ = 0;
  QonZBuffer<uint8_t*> linePointers_;

private:
  // Reads the next source line into a window line at the margin offset and
  // makes its margin columns.
  int16_t ReadSourceLine(uint8_t* dst);
  // A free line for the next source row: the fill pixel or the line two
  // before the newest once the source's rows are used up, else the row.
  int16_t FillNextLine();
  void FillWithPixel(uint8_t* dst, int32_t pixels);
  int16_t Fail(int16_t st);

  int32_t bpp_ = 0;
  int32_t lineBytes_ = 0;
};
