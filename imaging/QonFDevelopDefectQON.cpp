// Listed hot pixels of the mosaic replaced by same-colour means.
#include "imaging/QonFDevelopDefectQON.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "QonBasicLibs/metadata/PixelPointList.h"

// Each output line pulls a five-line window from the buffer base, which fills it through
// ReadMarkedLine: that reads a 48-bit source line and has MarkDefectLine widen it to 64 bits, the
// fourth sample being the defect mark. ProcessNextLine then averages unmarked neighbours straight
// from the window, so a replaced value never feeds another replacement. Execute must succeed
// first, since it sets the list, the buffers and the row counters used by the later calls.
int16_t QonFDevelopDefectQON::Init(FilterInfo* info) {
  if (info) *info = FilterInfo{0, kParamBytes};
  PrepareFilterTables();
  return 0;
}

int16_t QonFDevelopDefectQON::SetDefaultParam(void*) { return 0; }

int16_t QonFDevelopDefectQON::CheckBitsPerPixel(int32_t bits) { return bits == 48 ? 0 : kFilterBadFormat; }

int16_t QonFDevelopDefectQON::Execute(const FilterRunDescription* in, FilterRunDescription* out,
                                      FilterLineReader reader, const void* params) {
  if (!in) return kFilterFailed;
  if (in->reservedFlag) return kFilterRunRefused;
  if (const int16_t st = CheckBitsPerPixel(in->bitsPerPixel)) return st;
  if (!params) return kFilterFailed;
  // Only the pointer is kept and the list is read again for each line, so it must outlive the run.
  list_ = static_cast<const PixelPointList*>(params);
  desc_ = *in;
  if (out) *out = *in;
  source_ = reader;
  FilterRunDescription wide = *in;
  wide.bitsPerPixel = 64;
  if (const int16_t st = SetupBuffers(&wide, ReadMarkedLine, 5)) return st;
  const int32_t w = std::max(in->width, 1);
  // The column buffer holds the longest row of the list within the run.
  int32_t most = w;
  // A null destination asks only for the row's count.
  for (int32_t r = 0; r < in->height; ++r) most = std::max(most, list_->GetRowXs(in->y + r, nullptr));
  sourceLine_.reset(new (std::nothrow) uint16_t[size_t(w) * 3]);
  columns_.reset(new (std::nothrow) int32_t[size_t(most)]);
  columnCapacity_ = columns_ ? most : 0;
  if (!sourceLine_ || !columns_) return kFilterFailed;
  linesRead_ = 0;
  line_ = 0;
  return 0;
}

int16_t QonFDevelopDefectQON::EndRun() {
  sourceLine_.reset();
  columns_.reset();
  columnCapacity_ = 0;
  return QonFBuffer::EndRun();
}

// Without the source line, ReadMarkedLine answers kFilterFailed until Execute allocates it again.
int16_t QonFDevelopDefectQON::ResetRun() {
  sourceLine_.reset();
  return 0;
}

int16_t QonFDevelopDefectQON::ReadMarkedLine(void* self, void* line) {
  auto* s = static_cast<QonFDevelopDefectQON*>(self);
  if (!s->source_ || !s->sourceLine_) return kFilterFailed;
  if (const int16_t st = s->source_(s->sourceContext_, s->sourceLine_.get())) return st;
  // Counted even when the line is discarded, so that later lines still match their rows in the
  // list.
  const int32_t r = s->linesRead_++;
  if (!line) return 0;
  return s->MarkDefectLine(r, static_cast<uint16_t*>(line));
}

int16_t QonFDevelopDefectQON::MarkDefectLine(int32_t r, uint16_t* out) {
  if (!columns_) return kFilterFailed;
  const int32_t w = desc_.width;
  for (int32_t x = 0; x < w; ++x) {
    std::memcpy(out + 4 * size_t(x), sourceLine_.get() + 3 * size_t(x), 6);
    out[4 * size_t(x) + 3] = 0;
  }
  const int32_t row = desc_.y + r;
  const int32_t n = list_->GetRowXs(row, nullptr);
  if (n < 1 || n > columnCapacity_) return 0;
  list_->GetRowXs(row, columns_.get());
  for (int32_t i = 0; i < n; ++i) {
    // With desc_.x = 100, listed column 105 becomes x = 5 and its mark is out[23]. The 64-bit
    // difference cannot overflow.
    const int64_t x = int64_t(columns_[i]) - desc_.x;
    if (x >= 0 && x < w) out[4 * size_t(x) + 3] = 1;
  }
  return 0;
}

int16_t QonFDevelopDefectQON::ProcessNextLine(void* lineContext, void* outLine) {
  // Stored before the window is fetched, because ReadMarkedLine hands it to the source; the
  // buffer's own context is this object.
  sourceContext_ = lineContext;
  uint8_t* win[5] = {};
  if (const int16_t st = GetLineWindow(this, win)) return st;
  ++line_;
  const int32_t w = desc_.width;
  const uint16_t* rows[3] = {reinterpret_cast<const uint16_t*>(win[0]), reinterpret_cast<const uint16_t*>(win[2]),
                             reinterpret_cast<const uint16_t*>(win[4])};
  const uint16_t* cur = rows[1];
  auto* out = static_cast<uint16_t*>(outLine);
  auto marked = [](const uint16_t* row, int32_t x) { return row[4 * size_t(x) + 3] != 0; };
  for (int32_t x = 0; x < w; ++x) {
    std::memcpy(out + 3 * size_t(x), cur + 4 * size_t(x), 6);
    if (!marked(cur, x)) continue;
    uint32_t sum[3] = {0, 0, 0};
    int32_t count = 0;
    auto add = [&](const uint16_t* row, int32_t c) {
      for (int k = 0; k < 3; ++k) sum[k] += row[4 * size_t(c) + k];
      ++count;
    };
    // The centre is itself marked, so at most eight samples are added here.
    for (const uint16_t* row : rows)
      for (int32_t dc = -2; dc <= 2; dc += 2) {
        const int32_t c = std::clamp(x + dc, 0, w - 1);
        if (!marked(row, c)) add(row, c);
      }
    if (count < 4) {
      // An unlisted x - 2 was already counted above. With x = 10 and columns 8 and 6 listed,
      // column 4 is taken.
      if (x >= 4 && marked(cur, x - 2))
        for (int32_t c = x - 4; c >= 0; c -= 2)
          if (!marked(cur, c)) {
            add(cur, c);
            break;
          }
      if (x + 2 < w && marked(cur, x + 2) && x + 4 < w)
        for (int32_t c = x + 4; c < w; c += 2)
          if (!marked(cur, c)) {
            add(cur, c);
            break;
          }
    }
    // The check avoids dividing by zero. The mean truncates: 100, 101 and 103 give 304 / 3 = 101.
    if (count >= 1)
      for (int k = 0; k < 3; ++k) out[3 * size_t(x) + k] = uint16_t(sum[k] / uint32_t(count));
  }
  return 0;
}
