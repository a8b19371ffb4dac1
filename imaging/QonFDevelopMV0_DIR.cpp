// The direction stage of the MV0 demosaic.
#include "imaging/QonFDevelopMV0_DIR.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "QonE/demosaic/QonEDirectionJudge.h"
#include "imaging/QonFDevelop.h"
#include "imaging/QonFDevelopRD_DIR.h"

namespace {

// The colours of an edge column: the own sample, vertical means, and the
// next column inward for the colour the column lacks.
DirectionPixel EdgePixelMV0(int32_t x, int32_t y, const uint16_t* up, const uint16_t* cur, const uint16_t* down) {
  DirectionPixel p{};
  p.flat = 1;
  p.direction = 128;
  p.diagonal = 128;
  // Column 0 has nothing to its left and takes column 1. Any other column takes its left
  // neighbour, which holds the same colour as the right one would, the mosaic repeating every two
  // columns. Column n exists only from a width of 2 on.
  const int32_t n = x == 0 ? 1 : x - 1;
  // Channel 0 is blue, 1 green, 2 red. Two 16-bit samples add up to 131070 at most, so the sum is
  // formed in 32 bits before it is halved; the half is cut, not rounded: 101 and 104 give 102.
  auto at = [](const uint16_t* row, int32_t c, int32_t ch) { return uint32_t(row[3 * c + ch]); };
  switch (BayerSite(x, y)) {
    case 0:  // blue
      p.blue = uint16_t(at(cur, x, 0));
      p.green = uint16_t((at(up, x, 1) + at(down, x, 1)) >> 1);
      // Red lies on the diagonals only; the two in column n serve, so that the same code works at
      // either border.
      p.red = uint16_t((at(up, n, 2) + at(down, n, 2)) >> 1);
      break;
    case 3:  // red
      p.red = uint16_t(at(cur, x, 2));
      p.green = uint16_t((at(up, x, 1) + at(down, x, 1)) >> 1);
      p.blue = uint16_t((at(up, n, 0) + at(down, n, 0)) >> 1);
      break;
    case 1:  // green, blue above and below
      p.green = uint16_t(at(cur, x, 1));
      p.blue = uint16_t((at(up, x, 0) + at(down, x, 0)) >> 1);
      // The colour beside a green site is copied from one neighbour, as column 0 and column W - 1
      // have no second one to average with.
      p.red = uint16_t(at(cur, n, 2));
      break;
    default:  // green, red above and below
      p.green = uint16_t(at(cur, x, 1));
      p.red = uint16_t((at(up, x, 2) + at(down, x, 2)) >> 1);
      p.blue = uint16_t(at(cur, n, 0));
      break;
  }
  return p;
}

}  // namespace

int16_t QonFDevelopMV0_DIR::Init(FilterInfo* info) {
  if (info) *info = FilterInfo{0, 0};
  PrepareFilterTables();
  return 0;
}

int16_t QonFDevelopMV0_DIR::SetDefaultParam(void* block) {
  if (block) {
    const int32_t s = kDefaultStrength;
    std::memcpy(block, &s, 4);
  }
  return 0;
}

// 48 bits are three 16-bit channels a pixel, the layout that the 3 * x + channel indexing of the
// line code relies on.
int16_t QonFDevelopMV0_DIR::CheckBitsPerPixel(int32_t bits) { return bits == 48 ? 0 : kFilterBadFormat; }

int16_t QonFDevelopMV0_DIR::Execute(const FilterRunDescription* in, FilterRunDescription* out,
                                    FilterLineReader reader, const void* params) {
  if (!in) return kFilterFailed;
  if (in->reservedFlag) return kFilterRunRefused;
  if (const int16_t st = CheckBitsPerPixel(in->bitsPerPixel)) return st;
  // Set anew for each run, so that a run without a block does not inherit the strength of the one
  // before.
  strength_ = kDefaultStrength;
  if (params) std::memcpy(&strength_, params, 4);
  if (out) *out = *in;
  line_ = 0;
  batches_.Stop();  // before the window's lines go
  // The calling thread counts as one, so a result of 1 means no helpers, and the lines are then
  // made one by one.
  const int32_t threads = in->width >= kThreadedWidth && in->height > 1 ? QonFDevelopMV0Workers::DefaultThreads() : 1;
  batched_ = threads > 1;
  // Each line reads two rows either side.
  if (const int16_t st = SetupBuffers(in, reader, batched_ ? QonFDevelopMV0Batches::WindowFor(kBatchLines) : 5))
    return st;
  // Start comes after SetupBuffers because the window's size depends on the batches. When it
  // returns false, batched_ drops to false and the buffers are set up again with 5 lines, which is
  // all that the line-by-line path needs.
  if (batched_)
    batched_ = batches_.Start(kBatchLines, size_t(in->width) * sizeof(DirectionPixel), in->height, threads,
                              [this](uint8_t* const* win, int32_t n, int32_t wy, int32_t y, uint8_t* out, int32_t) {
                                const uint16_t* rows[5];
                                RowsOf(win, n, wy, y, rows);
                                JudgeDirectionLineMV0(y, reinterpret_cast<DirectionPixel*>(out), rows, run_.width,
                                                      strength_);
                              });
  // Short of memory for the batches: one line at a time.
  if (!batched_ && windowSize_ != 5) return SetupBuffers(in, reader, 5);
  return 0;
}

void QonFDevelopMV0_DIR::RowsOf(uint8_t* const* win, int32_t n, int32_t wy, int32_t y,
                                const uint16_t* rows[5]) const {
  for (int32_t k = 0; k < 5; ++k)
    rows[k] = reinterpret_cast<const uint16_t*>(
        win[std::clamp(n / 2 + DevelopMirror2(y - 2 + k, run_.height) - wy, 0, n - 1)]);
}

int16_t QonFDevelopMV0_DIR::EndRun() {
  // The batch made ahead still reads the window's lines, so it must end before the base class ends
  // the run.
  batches_.Stop();
  return QonFBuffer::EndRun();
}

int16_t QonFDevelopMV0_DIR::ProcessNextLine(void* lineContext, void* outLine) {
  uint8_t* win[kMaxWindow] = {};
  if (const int16_t st = GetLineWindow(lineContext, win)) return st;
  const int32_t y = line_, w = run_.width;
  ++line_;
  // The batches cover run_.height lines and no more; a line asked for beyond that is made directly
  // from its window.
  if (!batched_ || y >= run_.height) {
    const uint16_t* rows[5];
    RowsOf(win, windowSize_, y, y, rows);
    return JudgeDirectionLineMV0(y, static_cast<DirectionPixel*>(outLine), rows, w, strength_);
  }
  // Copied out because the batch memory behind the pointer is used again two batches later.
  std::memcpy(outLine, batches_.Line(y, win, windowSize_), size_t(w) * sizeof(DirectionPixel));
  return 0;
}

// Works from its arguments alone, without any member, so several pool threads can run it on
// different lines at once.
int16_t QonFDevelopMV0_DIR::JudgeDirectionLineMV0(int32_t y, DirectionPixel* out, const uint16_t* const rows[5],
                                                  int32_t w, int32_t strength) {
  const uint16_t* up = rows[1];
  const uint16_t* cur = rows[2];
  const uint16_t* down = rows[3];
  if (w < 2) {
    // No neighbour column: the samples as they come, flat, no direction.
    for (int32_t x = 0; x < w; ++x) {
      DirectionPixel p{};
      p.blue = cur[3 * x], p.green = cur[3 * x + 1], p.red = cur[3 * x + 2];
      p.flat = 1, p.direction = 128, p.diagonal = 128;
      std::memcpy(out + x, &p, sizeof p);
    }
    return 0;
  }
  // On narrow lines the columns repeat (0, 1, 1, 2 for a width of 3). That does no harm: each
  // pixel is computed from the input rows alone, so the second pass writes the same values.
  for (const int32_t x : {0, 1, w - 2, w - 1}) {
    const DirectionPixel p = EdgePixelMV0(x, y, up, cur, down);
    std::memcpy(out + x, &p, sizeof p);
  }
  // Up to a width of 4 the edge columns are the whole line; a width of 5 leaves column 2 alone to
  // be judged.
  if (w - 2 < 3) return 0;
  for (int32_t x = 2; x <= w - 3; ++x) {
    DirectionPixel p{};
    p.blue = cur[3 * x], p.green = cur[3 * x + 1], p.red = cur[3 * x + 2];
    p.flat = 1;
    // Held in wider variables for the judgement to write through, then narrowed to the pixel's
    // byte fields below.
    uint32_t diagonal = 128, gap = 0;
    int32_t direction = 128;
    const int32_t l = x - 1, r = x + 1;
    auto v = [](const uint16_t* row, int32_t c, int32_t ch) { return int32_t(row[3 * c + ch]); };
    switch (BayerSite(x, y)) {
      case 0:  // blue: green around, red on the diagonals
        // Neighbours go in as above, below, left, right, then the four corners. The corner channel
        // must match the colour pointer passed last: red from channel 2 here, blue from channel 0
        // at a red site.
        direction = JudgeFlatDirectionRB(strength, &diagonal, &gap, &p.flat, &p.green, &p.red, v(up, x, 1),
                                         v(down, x, 1), v(cur, l, 1), v(cur, r, 1), v(up, l, 2), v(up, r, 2),
                                         v(down, l, 2), v(down, r, 2));
        break;
      case 3:  // red: blue on the diagonals
        direction = JudgeFlatDirectionRB(strength, &diagonal, &gap, &p.flat, &p.green, &p.blue, v(up, x, 1),
                                         v(down, x, 1), v(cur, l, 1), v(cur, r, 1), v(up, l, 0), v(up, r, 0),
                                         v(down, l, 0), v(down, r, 0));
        break;
      case 1:  // green, blue above and below, red beside
        // The colour found beside the site is passed before the one above and below. The other
        // green case swaps both the pointers and the channels read; changing one without the other
        // would exchange red and blue.
        direction = JudgeFlatDirectionG(strength, &diagonal, &gap, &p.flat, &p.red, &p.blue, &p.green, v(up, x, 0),
                                        v(down, x, 0), v(cur, l, 2), v(cur, r, 2), v(up, l, 1), v(up, r, 1),
                                        v(down, l, 1), v(down, r, 1));
        break;
      default:  // green, red above and below, blue beside
        direction = JudgeFlatDirectionG(strength, &diagonal, &gap, &p.flat, &p.blue, &p.red, &p.green, v(up, x, 2),
                                        v(down, x, 2), v(cur, l, 0), v(cur, r, 0), v(up, l, 1), v(up, r, 1),
                                        v(down, l, 1), v(down, r, 1));
        break;
    }
    p.gap = uint8_t(gap);
    p.direction = uint8_t(direction);
    p.diagonal = uint8_t(diagonal);
    std::memcpy(out + x, &p, sizeof p);
  }
  return 0;
}
