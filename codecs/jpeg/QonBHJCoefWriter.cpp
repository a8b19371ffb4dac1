// Coefficient writers.
#include "codecs/jpeg/QonBHJCoefWriter.h"

#include <cstring>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "codecs/jpeg/QonBHError.h"

namespace {

// Blocks no MCU may reach; a block number out of range lands here.
thread_local int16_t tScratch[64];

// The cells start at zero, so a coefficient that is never stored reads as 0. Failure is thrown,
// never answered as null, so callers use the result unchecked.
std::unique_ptr<int16_t[]> ZeroedCells(int64_t count) {
  std::unique_ptr<int16_t[]> p(new (std::nothrow) int16_t[static_cast<size_t>(count)]);
  if (!p) ThrowJpegErr(QON_JPEG_ERR_MEMORY);
  std::memset(p.get(), 0, static_cast<size_t>(count) * sizeof(int16_t));
  return p;
}

inline int32_t Cell(const int32_t* s, int32_t i) { return s[i]; }

// True when two MCU geometries have the same blocks per component.
inline bool SameBlocks(const QonBHJMcuGeometry& a, const QonBHJMcuGeometry& b) {
  bool same = true;
  for (int c = 0; c < 4; ++c) same &= a.compH[c] == b.compH[c] && a.compV[c] == b.compV[c];
  return same;
}

// The triangle filter along one line of 8 samples (step between samples)
// into 16 outputs.
void SmoothLine(const int32_t* s, int32_t step, int32_t* out, int32_t outStep) {
  // The outermost outputs have no sample beyond them and copy the end ones. The others weigh the
  // nearer sample 3 and the farther 1: between 10 and 20 come (30 + 20 + 2) >> 2 = 13 and (60 + 10
  // + 1) >> 2 = 17. The biases 2 and 1 alternate so that rounding does not lean one way.
  out[0] = s[0];
  out[15 * outStep] = s[7 * step];
  for (int j = 0; j < 7; ++j) out[(2 * j + 1) * outStep] = (3 * s[j * step] + s[(j + 1) * step] + 2) >> 2;
  for (int j = 1; j < 8; ++j) out[2 * j * outStep] = (3 * s[j * step] + s[(j - 1) * step] + 1) >> 2;
}

}  // namespace

// The writers rely on these bounds: they use arrays of 10 block pointers and sample areas of
// kJpegMcuAreaSamples per component. An MCU of 2 x 2 blocks needs 2 * 2 * 64 = 256 samples.
bool JpegGeometryFits(const QonBHJMcuGeometry& g) {
  if (g.maxH < 1 || g.maxH > 4 || g.maxV < 1 || g.maxV > 4) return false;
  if (g.blocksPerMcu < 1 || g.blocksPerMcu > 10) return false;
  return g.maxH * g.maxV * 64 <= kJpegMcuAreaSamples;
}

QonBHJCoefWriterBase::QonBHJCoefWriterBase(const QonBHJImageInfo* imageInfo, const QonBHJMcuGeometry* frameGeometry,
                                           QonBHJImageWriter* output)
    : info(imageInfo), frame(frameGeometry), sink(output) {
  // Thrown here, before the derived constructors size their buffers from the geometry. The later
  // methods use all three pointers without checking them again.
  if (!info || !frame || !sink) ThrowJpegErr(QON_JPEG_ERR_TABLE);
  if (!JpegGeometryFits(*frame)) ThrowJpegErr(QON_JPEG_ERR_FRAME);
}

void QonBHJCoefWriter::SetQuantTable(int32_t componentIndex, const uint16_t* table) {
  if (componentIndex >= 0 && componentIndex < 4) idct[componentIndex].SetQuantTable(table);
}

// This version has no storage of its own: blocks must already point at 64 cells each, which are
// cleared of the previous MCU's coefficients. The buffering writers set the pointers themselves
// instead.
void QonBHJCoefWriter::PrepareMcu(const QonBHJMcuGeometry& g, int32_t, int16_t** blocks) {
  for (int32_t k = 0; k < g.blocksPerMcu && k < 10; ++k) std::memset(blocks[k], 0, 64 * sizeof(int16_t));
}

// Spreads the 8 x 8 samples at s over 8 * hRatio by 8 * vRatio samples at d, whose rows lie stride
// apart. Smoothing looks at this block alone, so no neighbouring block has to be decoded first;
// ratios without a filter repeat samples. There is no bounds check here: TransformMcu makes sure
// that the enlarged block fits the area.
void QonBHJCoefWriter::UpsampleBlock(const int32_t* s, int32_t* d, int32_t hRatio, int32_t vRatio, int32_t stride) {
  if (smoothChroma && hRatio == 2 && vRatio == 1) {
    for (int r = 0; r < 8; ++r) SmoothLine(s + 8 * r, 1, d + r * stride, 1);
    return;
  }
  if (smoothChroma && hRatio == 1 && vRatio == 2) {
    for (int c = 0; c < 8; ++c) SmoothLine(s + c, 8, d + c, stride);
    return;
  }
  if (smoothChroma && hRatio == 2 && vRatio == 2) {
    // The first and last output rows have no sample row beyond them, so they are filtered across
    // only.
    SmoothLine(s, 1, d, 1);
    SmoothLine(s + 56, 1, d + 15 * stride, 1);
    int32_t c[8];
    for (int o = 1; o < 15; ++o) {
      // Sample row j is the nearer one to output row o and n the one on its other side: o = 3
      // gives j 1 and n 2, o = 4 gives j 2 and n 1. As o runs from 1 to 14, n stays within 0..7.
      int j = o / 2;
      int n = (o & 1) ? j + 1 : j - 1;
      // The column sums carry a weight of 4 and the step across adds another 4, hence the shift by
      // 4 below: a flat block of 10 gives c = 40 and (120 + 40 + 8) >> 4 = 10.
      for (int x = 0; x < 8; ++x) c[x] = 3 * Cell(s, 8 * j + x) + Cell(s, 8 * n + x);
      int32_t* out = d + o * stride;
      out[0] = (4 * c[0] + 8) >> 4;
      out[1] = (3 * c[0] + c[1] + 7) >> 4;
      for (int k = 1; k < 7; ++k) {
        out[2 * k] = (3 * c[k] + c[k - 1] + 8) >> 4;
        out[2 * k + 1] = (3 * c[k] + c[k + 1] + 7) >> 4;
      }
      out[14] = (3 * c[7] + c[6] + 8) >> 4;
      out[15] = c[7] >> 2;
    }
    return;
  }
  // Replication: the usual ratios with fixed loops the compiler unrolls.
  if (hRatio == 2 && (vRatio == 1 || vRatio == 2)) {
    for (int r = 0; r < 8; ++r) {
      int32_t* out = d + r * vRatio * stride;
#if defined(__SSE2__)
      // Each sample twice: a half row interleaved with itself.
      for (int half = 0; half < 2; ++half) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 8 * r + 4 * half));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8 * half), _mm_unpacklo_epi32(v, v));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8 * half + 4), _mm_unpackhi_epi32(v, v));
      }
#else
      for (int x = 0; x < 8; ++x) out[2 * x] = out[2 * x + 1] = s[8 * r + x];
#endif
      // The row is already doubled across, so the line below is a plain copy of its 16 samples.
      if (vRatio == 2) std::memcpy(out + stride, out, 16 * sizeof(int32_t));
    }
    return;
  }
  if (hRatio == 1 && vRatio == 2) {
    for (int r = 0; r < 8; ++r) {
      std::memcpy(d + 2 * r * stride, s + 8 * r, 8 * sizeof(int32_t));
      std::memcpy(d + (2 * r + 1) * stride, s + 8 * r, 8 * sizeof(int32_t));
    }
    return;
  }
  // Any other ratio, for instance hRatio 4, where sample 3 of a row fills columns 12 to 15.
  for (int r = 0; r < 8; ++r) {
    for (int v = 0; v < vRatio; ++v) {
      int32_t* out = d + (r * vRatio + v) * stride;
      for (int x = 0; x < 8; ++x) {
        for (int h = 0; h < hRatio; ++h) out[x * hRatio + h] = s[8 * r + x];
      }
    }
  }
}

// Turns the blocks of one MCU into samples, one area per component, each at full resolution with
// rows w apart, and answers the MCU's place in the image. The bounds are tested again because g is
// the caller's and need not be the frame geometry checked at construction. On false the outputs
// are not set.
bool QonBHJCoefWriter::TransformMcu(const QonBHJMcuGeometry& g, int32_t mcuIndex, int16_t** blocks,
                                    int32_t* const* areas, int32_t* x, int32_t* y, int32_t* width, int32_t* height) {
  if (g.maxH < 1 || g.maxV < 1 || g.mcusPerRow < 1 || g.maxH * g.maxV * 64 > kJpegMcuAreaSamples) return false;
  int32_t w = g.maxH * 8;
  int32_t h = g.maxV * 8;
  int32_t temp[64];
  int32_t k = 0;
  for (int32_t c = 0; c < info->componentCount && c < 4; ++c) {
    int32_t hr = info->components[c].hRatio;
    int32_t vr = info->components[c].vRatio;
    // A component whose upsampled blocks would leave the MCU is skipped.
    bool fits = hr >= 1 && vr >= 1 && g.compH[c] * 8 * hr <= w && g.compV[c] * 8 * vr <= h;
    for (int32_t i = 0; i < g.compV[c]; ++i) {
      for (int32_t j = 0; j < g.compH[c]; ++j, ++k) {
        // A skipped block still advances k, so the following components keep their own block
        // pointers.
        if (!fits || k >= 10) continue;
        if (hr == 1 && vr == 1) {
          idct[c].Transform(blocks[k], areas[c] + 8 * i * w + 8 * j, w);
        } else {
          // Upsampling needs the 64 samples apart from the output, so they go through temp;
          // full-resolution blocks are written in place.
          idct[c].Transform(blocks[k], temp, 8);
          UpsampleBlock(temp, areas[c] + 8 * vr * i * w + 8 * hr * j, hr, vr, w);
        }
      }
    }
  }
  *x = (mcuIndex % g.mcusPerRow) * w;
  *y = (mcuIndex / g.mcusPerRow) * h;
  *width = w;
  *height = h;
  return true;
}

// Tells whether the frame's components can be handed over at their own resolution, and fills the
// shifts and strides for that. It takes three components without smoothing, whose ratios are 1 or
// 2 and fill the MCU exactly. After false the outputs may be partly filled and must not be used.
bool QonBHJCoefWriter::SubsampledLayout(const QonBHJMcuGeometry& g, QonBHJMcuPlanes* planes,
                                        int32_t* mcuStride) const {
  if (smoothChroma || info->componentCount != 3 || g.maxH < 1 || g.maxV < 1 || g.mcusPerRow < 1 ||
      g.maxH * g.maxV * 64 > kJpegMcuAreaSamples)
    return false;
  const int32_t w = g.maxH * 8;
  const int32_t h = g.maxV * 8;
  int32_t blocksUsed = 0;
  for (int32_t c = 0; c < 3; ++c) {
    const int32_t hr = info->components[c].hRatio;
    const int32_t vr = info->components[c].vRatio;
    if (hr < 1 || hr > 2 || vr < 1 || vr > 2 || g.compH[c] * 8 * hr != w || g.compV[c] * 8 * vr != h) return false;
    // For 2 x 2 luma blocks with one block of each chroma, luma gets stride 16 and shifts 0,
    // chroma stride 8 and shifts 1, and blocksUsed ends at 4 + 1 + 1 = 6.
    mcuStride[c] = g.compH[c] * 8;
    planes->hShift[c] = hr - 1;
    planes->vShift[c] = vr - 1;
    blocksUsed += g.compH[c] * g.compV[c];
  }
  return blocksUsed <= 10;
}

void QonBHJCoefWriter::WriteMcu(const QonBHJMcuGeometry& g, int32_t mcuIndex, int16_t** blocks) {
  // One set of areas serves all calls on a thread, so the sink has to use the samples before
  // WriteRect returns: the next MCU overwrites them.
  static thread_local int32_t areas[4][kJpegMcuAreaSamples];
  int32_t* planes[4] = {areas[0], areas[1], areas[2], areas[3]};
  int32_t x, y, w, h;
  if (TransformMcu(g, mcuIndex, blocks, planes, &x, &y, &w, &h)) sink->WriteRect(x, y, w, h, planes);
}

// Makes one empty slot per MCU row; Cell allocates a row when it is first asked for. The single
// row of zeros is what Peek answers for the rows still unmade.
void QonBHJBlockRows::Init(int32_t rows, int64_t cellsPerRow) {
  perRow = cellsPerRow;
  cachedRow = nullptr;
  chunks.clear();
  chunks.resize(static_cast<size_t>(rows > 0 ? rows : 0));
  zero.reset(new (std::nothrow) int16_t[static_cast<size_t>(cellsPerRow)]());
  if (!zero) ThrowJpegErr(QON_JPEG_ERR_MEMORY);
}

// Finds cell n for writing and makes its row if needed; null when n is outside the rows. With
// perRow 640, n = 1300 is cell 20 of row 2. The pointer is good up to the end of that row only, as
// each row is a separate allocation. Making other rows does not move it.
int16_t* QonBHJBlockRows::Cell(int64_t n) {
  // Blocks come row by row: most fall in the row found last, without a
  // division.
  if (cachedRow && n >= cachedFirst && n - cachedFirst < perRow) return cachedRow + (n - cachedFirst);
  if (perRow <= 0 || n < 0) return nullptr;
  int64_t row = n / perRow;
  if (row >= static_cast<int64_t>(chunks.size())) return nullptr;
  std::unique_ptr<int16_t[]>& chunk = chunks[static_cast<size_t>(row)];
  if (!chunk) {
    chunk.reset(new (std::nothrow) int16_t[static_cast<size_t>(perRow)]());
    if (!chunk) ThrowJpegErr(QON_JPEG_ERR_MEMORY);
    // Flush emits up to the highest row made, so it is noted here.
    if (row > lastRow) lastRow = static_cast<int32_t>(row);
  }
  cachedFirst = row * perRow;
  cachedRow = chunk.get();
  return cachedRow + (n - cachedFirst);
}

// Reads without allocating. The result must not be written to: the zero row stands for all unmade
// rows at once, and a value stored there would appear in each of them.
const int16_t* QonBHJBlockRows::Peek(int64_t n) const {
  if (perRow <= 0 || n < 0) return nullptr;
  int64_t row = n / perRow;
  if (row >= static_cast<int64_t>(chunks.size())) return nullptr;
  const std::unique_ptr<int16_t[]>& chunk = chunks[static_cast<size_t>(row)];
  return (chunk ? chunk.get() : zero.get()) + n % perRow;
}

// Holds the coefficients of the whole frame, so that several scans can add to the same blocks
// before they are transformed. Counts are taken in 64 bits; compBlocks 4 and 100 MCUs a row make
// 400 blocks, or 25600 cells, per MCU row.
QonBHJCoefWriteBuffer::QonBHJCoefWriteBuffer(const QonBHJImageInfo* imageInfo, const QonBHJMcuGeometry* g,
                                             QonBHJImageWriter* output)
    : QonBHJCoefWriter(imageInfo, g, output) {
  for (int32_t c = 0; c < info->componentCount && c < 4; ++c) {
    blockCount[c] = int64_t{frame->compBlocks[c]} * frame->mcusPerRow * frame->mcuRows;
    coefficients[c].Init(frame->mcuRows, int64_t{frame->compBlocks[c]} * frame->mcusPerRow * 64);
  }
}

// Points blocks at the stored cells without clearing them, so a later scan finds what earlier ones
// left. The MCU's row and column are those of g, which may differ from the frame's geometry; that
// is why BlockNumber is given both.
void QonBHJCoefWriteBuffer::PrepareMcu(const QonBHJMcuGeometry& g, int32_t mcuIndex, int16_t** blocks) {
  int32_t row = g.mcusPerRow > 0 ? mcuIndex / g.mcusPerRow : 0;
  int32_t col = g.mcusPerRow > 0 ? mcuIndex % g.mcusPerRow : 0;
  int32_t k = 0;
  for (int32_t c = 0; c < info->componentCount && c < 4; ++c) {
    for (int32_t i = 0; i < g.compV[c]; ++i) {
      for (int32_t j = 0; j < g.compH[c] && k < 10; ++j, ++k) {
        int64_t n = BlockNumber(*frame, g, c, row, col, i, j);
        int16_t* cell = nullptr;
        if (n >= 0 && n < blockCount[c]) {
          // Emitting only reads: rows no scan reached stay unmade.
          cell = emitting ? const_cast<int16_t*>(coefficients[c].Peek(n * 64)) : coefficients[c].Cell(n * 64);
        }
        blocks[k] = cell ? cell : tScratch;
      }
    }
  }
}

// Answers by whole rows, not by MCU: one block in a row that has been made is enough, so the
// result can be true for an MCU whose own blocks are still zero.
bool QonBHJCoefWriteBuffer::McuMade(const QonBHJMcuGeometry& g, int32_t mcuIndex) {
  int32_t row = g.mcusPerRow > 0 ? mcuIndex / g.mcusPerRow : 0;
  int32_t col = g.mcusPerRow > 0 ? mcuIndex % g.mcusPerRow : 0;
  for (int32_t c = 0; c < info->componentCount && c < 4; ++c) {
    for (int32_t i = 0; i < g.compV[c]; ++i) {
      for (int32_t j = 0; j < g.compH[c]; ++j) {
        int64_t n = BlockNumber(*frame, g, c, row, col, i, j);
        if (n < 0 || n >= blockCount[c]) continue;
        const QonBHJBlockRows& rows = coefficients[c];
        // The same row division as in Cell. A block number below blockCount means that perRow is
        // above 0.
        if (rows.chunks[static_cast<size_t>(n * 64 / rows.perRow)]) return true;
      }
    }
  }
  return false;
}

void QonBHJCoefWriteBuffer::Flush(int32_t) {
  int32_t rows = -1;
  for (int32_t c = 0; c < info->componentCount && c < 4; ++c) {
    if (coefficients[c].lastRow > rows) rows = coefficients[c].lastRow;
  }
  // With rows still at -1 the end is 0 and nothing is emitted; a negative end would mean the whole
  // frame.
  EmitMcus(0, (rows + 1) * frame->mcusPerRow);
}

// Transforms and writes the MCUs from firstMcu up to, but not including, endMcu; a negative or too
// large end stands for the end of the frame.
bool QonBHJCoefWriteBuffer::EmitMcus(int32_t firstMcu, int32_t endMcu) {
  int64_t total = int64_t{frame->mcusPerRow} * frame->mcuRows;
  int64_t end = endMcu < 0 || endMcu > total ? total : endMcu;
  int16_t* blocks[10];
  emitting = true;
  for (int64_t i = firstMcu < 0 ? 0 : firstMcu; i < end; ++i) {
    PrepareMcu(*frame, static_cast<int32_t>(i), blocks);
    // Named by its class so that this transforming version runs, whatever an override of WriteMcu
    // does.
    QonBHJCoefWriter::WriteMcu(*frame, static_cast<int32_t>(i), blocks);
  }
  // Has to be off before the next scan: PrepareMcu would otherwise go on using Peek, and
  // coefficients would land in the shared zero row.
  emitting = false;
  return true;
}

// Holds a single MCU row of coefficients, so blockCount leaves out mcuRows, and Flush has to empty
// the row before the next one is decoded into it.
QonBHJCoefWriteLineBuffer::QonBHJCoefWriteLineBuffer(const QonBHJImageInfo* imageInfo, const QonBHJMcuGeometry* g,
                                                     QonBHJImageWriter* output)
    : QonBHJCoefWriter(imageInfo, g, output) {
  for (int32_t c = 0; c < info->componentCount && c < 4; ++c) {
    blockCount[c] = int64_t{frame->compBlocks[c]} * frame->mcusPerRow;
    coefficients[c] = ZeroedCells(blockCount[c] * 64);
  }
  // The blocks of the frame's MCU in column 0 and their step from one
  // column to the next.
  for (int32_t c = 0; c < info->componentCount && c < 4; ++c) {
    for (int32_t i = 0; i < frame->compV[c]; ++i) {
      for (int32_t j = 0; j < frame->compH[c]; ++j) {
        if (frameBlocks >= 10) {
          frameBlocks = -1;  // not a frame of the usual MCUs: the general look-up
          return;
        }
        firstBlocks[frameBlocks] = coefficients[c].get() + BlockNumber(*frame, *frame, c, 0, 0, i, j) * 64;
        // With compH 2 each column is 128 cells after the last, so column 5 starts at 640.
        blockSteps[frameBlocks++] = int64_t{frame->compH[c]} * 64;
      }
    }
  }
}

// Only the column of mcuIndex matters, since the buffer has one row: MCUs of two rows would share
// cells unless Flush runs between them. The cells are not cleared here.
void QonBHJCoefWriteLineBuffer::PrepareMcu(const QonBHJMcuGeometry& g, int32_t mcuIndex, int16_t** blocks) {
  // MCUs come one after the other: most columns follow the last without a
  // division.
  int32_t col;
  // With 10 MCUs a row, index 9 is column 9; index 10 fails the second test, and the remainder
  // gives column 0.
  if (mcuIndex == lastIndex + 1 && lastColumn + 1 < g.mcusPerRow) {
    col = lastColumn + 1;
  } else {
    col = g.mcusPerRow > 0 ? mcuIndex % g.mcusPerRow : 0;
  }
  lastIndex = mcuIndex;
  lastColumn = col;
  // The prepared pointers hold only for the frame's own width and blocks; any other scan geometry
  // goes through BlockNumber.
  if (frameBlocks >= 0 && g.mcusPerRow == frame->mcusPerRow && SameBlocks(g, *frame)) {
    // A scan of all the frame's components: its blocks lie inside the row.
    for (int32_t k = 0; k < frameBlocks; ++k) blocks[k] = firstBlocks[k] + col * blockSteps[k];
    return;
  }
  int32_t k = 0;
  for (int32_t c = 0; c < info->componentCount && c < 4; ++c) {
    for (int32_t i = 0; i < g.compV[c]; ++i) {
      for (int32_t j = 0; j < g.compH[c] && k < 10; ++j, ++k) {
        int64_t n = BlockNumber(*frame, g, c, 0, col, i, j);
        blocks[k] = (n >= 0 && n < blockCount[c]) ? coefficients[c].get() + n * 64 : tScratch;
      }
    }
  }
}

void QonBHJCoefWriteLineBuffer::WriteMcu(const QonBHJMcuGeometry& g, int32_t mcuIndex, int16_t** blocks) {
  int32_t* planes[4] = {sampleAreas[0], sampleAreas[1], sampleAreas[2], sampleAreas[3]};
  int32_t x, y, w, h;
  if (TransformMcu(g, mcuIndex, blocks, planes, &x, &y, &w, &h)) sink->WriteMcuRect(x, y, w, h, planes);
}

// Writes the buffered MCU row in runs of several MCUs, with the chroma left at its own resolution.
// False means that nothing was written or cleared, and Flush takes the general way. On true Flush
// clears nothing itself, as TransformTo16AndClear has dealt with the cells.
bool QonBHJCoefWriteLineBuffer::FlushSubsampled() {
  const QonBHJMcuGeometry& g = *frame;
  QonBHJMcuPlanes planes;
  int32_t mcuStride[3];
  if (!sink->TakesSubsampled() || !SubsampledLayout(g, &planes, mcuStride)) return false;
  const int32_t w = g.maxH * 8;
  const int32_t h = g.maxV * 8;
  // As many MCUs a run as the areas hold (at least one: an MCU has at most
  // kJpegMcuAreaSamples samples of a component).
  const int32_t run = kRunSamples / (w * h);
  // rowBase is the index of the row's first MCU: 30 with 10 MCUs a row and h = 16 gives y = 48.
  const int32_t y = rowBase / g.mcusPerRow * h;
  for (int32_t first = 0; first < g.mcusPerRow; first += run) {
    // A row of 10 MCUs in runs of 4 goes out as 4, 4 and 2.
    const int32_t count = std::min(run, g.mcusPerRow - first);
    for (int32_t c = 0; c < 3; ++c) {
      planes.p[c] = runAreas[c];
      // The stride follows the run at hand, so a short last run is packed closer: 2 MCUs of stride
      // 16 give 32.
      planes.stride[c] = count * mcuStride[c];
    }
    TransformMcusTo16(first, count, mcuStride, planes);
    sink->WriteMcuSubsampled(first * w, y, count * w, h, planes);
  }
  return true;
}

void QonBHJCoefWriteLineBuffer::TransformMcusTo16(int32_t first, int32_t count, const int32_t* mcuStride,
                                                  const QonBHJMcuPlanes& planes) {
  // The frame's MCUs: block (i, j) of component c in column col is block
  // compH * (mcusPerRow * i + col) + j of the row, inside blockCount[c].
  const QonBHJMcuGeometry& g = *frame;
  for (int32_t c = 0; c < 3; ++c) {
    const int32_t h = g.compH[c], v = g.compV[c], stride = planes.stride[c];
    const int64_t rowBlocks = int64_t{h} * g.mcusPerRow;
    for (int32_t m = 0; m < count; ++m) {
      // With compH 2, compV 2 and 10 MCUs a row, rowBlocks is 20, and block (1, 1) of column 3 is
      // 2 * 3 + 20 + 1 = 27.
      int16_t* mcu = coefficients[c].get() + int64_t{h} * (first + m) * 64;
      // The planes are const for the sink; here they point at runAreas, which this object may
      // write.
      int16_t* area = const_cast<int16_t*>(planes.p[c]) + m * mcuStride[c];
      for (int32_t i = 0; i < v; ++i) {
        for (int32_t j = 0; j < h; ++j)
          idct[c].TransformTo16AndClear(mcu + (rowBlocks * i + j) * 64, area + 8 * i * stride + 8 * j, stride);
      }
    }
  }
}

void QonBHJCoefWriteLineBuffer::Flush(int32_t) {
  if (!FlushSubsampled()) {
    int16_t* blocks[10];
    for (int32_t i = 0; i < frame->mcusPerRow; ++i) {
      PrepareMcu(*frame, i, blocks);
      // The column picks the cells, while rowBase + i gives the MCU's place in the image.
      WriteMcu(*frame, rowBase + i, blocks);
    }
    // The next row's blocks must start at zero, because PrepareMcu hands the cells out as they
    // are. A block is 64 coefficients of 2 bytes, hence 128.
    for (int32_t c = 0; c < 4; ++c) {
      if (coefficients[c]) std::memset(coefficients[c].get(), 0, static_cast<size_t>(blockCount[c]) * 128);
    }
  }
  rowBase += frame->mcusPerRow;
}

// Keeps one cell per block, its DC coefficient, for an image with one sample where the full one
// has 8 x 8.
QonBHJCoefWriteShrinkBuffer::QonBHJCoefWriteShrinkBuffer(const QonBHJImageInfo* imageInfo,
                                                         const QonBHJMcuGeometry* g, QonBHJImageWriter* output)
    : QonBHJCoefWriterBase(imageInfo, g, output) {
  for (int32_t c = 0; c < info->componentCount && c < 4; ++c) {
    cellCount[c] = int64_t{frame->compBlocks[c]} * frame->mcusPerRow * frame->mcuRows;
    dcCells[c].Init(frame->mcuRows, int64_t{frame->compBlocks[c]} * frame->mcusPerRow);
  }
}

void QonBHJCoefWriteShrinkBuffer::SetQuantTable(int32_t componentIndex, const uint16_t* table) {
  // Only the DC step is needed, as no other coefficient is kept.
  if (componentIndex >= 0 && componentIndex < 4) dcMultipliers[componentIndex] = table[0];
}

void QonBHJCoefWriteShrinkBuffer::PrepareMcu(const QonBHJMcuGeometry& g, int32_t mcuIndex, int16_t** blocks) {
  int32_t row = g.mcusPerRow > 0 ? mcuIndex / g.mcusPerRow : 0;
  int32_t col = g.mcusPerRow > 0 ? mcuIndex % g.mcusPerRow : 0;
  int32_t k = 0;
  for (int32_t c = 0; c < info->componentCount && c < 4; ++c) {
    for (int32_t i = 0; i < g.compV[c]; ++i) {
      for (int32_t j = 0; j < g.compH[c] && k < 10; ++j, ++k) {
        // With compH 2 and 10 MCUs a row the frame has 20 blocks across. A scan of 1 x 1 blocks at
        // row 5, column 7 gives 20 * 5 + 7 = 107; a scan of 2 x 2 blocks at row 1, column 3, with
        // i 1 and j 0, gives 20 * 3 + 6 = 66.
        int64_t n = int64_t{frame->compH[c]} * frame->mcusPerRow * (int64_t{g.compV[c]} * row + i) +
                    int64_t{g.compH[c]} * col + j;
        int16_t* cell = n >= 0 && n < cellCount[c] ? dcCells[c].Cell(n) : nullptr;
        // Each pointer leads to a single cell, not to 64: only index 0 may be written, as index 1
        // is already the next block's cell.
        blocks[k] = cell ? cell : tScratch;
      }
    }
  }
}

void QonBHJCoefWriteShrinkBuffer::Flush(int32_t) {
  // One band of MCU rows at a time, and only the rows a scan reached.
  int32_t w = frame->mcusPerRow * frame->maxH;
  int32_t n = info->componentCount < 4 ? info->componentCount : 4;
  int32_t rows = -1;
  for (int32_t c = 0; c < n; ++c) {
    if (dcCells[c].lastRow > rows) rows = dcCells[c].lastRow;
  }
  for (int32_t c = 0; c < n; ++c) {
    int32_t across = frame->compH[c] * frame->mcusPerRow;
    // The fill loops below write without bounds checks, so a component that would outgrow the
    // plane is refused before anything is allocated.
    if (across * info->components[c].hRatio > w || frame->compV[c] * info->components[c].vRatio > frame->maxV) {
      ThrowJpegErr(QON_JPEG_ERR_FRAME);
    }
  }
  constexpr int32_t kBandRows = 16;
  // A block is one sample here, so an MCU row is maxV lines high: with maxV 2 a band has 32 lines.
  int32_t bandHeight = kBandRows * frame->maxV;
  size_t samples = static_cast<size_t>(w) * static_cast<size_t>(bandHeight);
  std::unique_ptr<int32_t[]> planes[4];
  int32_t* pointers[4] = {};
  for (int32_t c = 0; c < n; ++c) {
    planes[c].reset(new (std::nothrow) int32_t[samples]);
    if (!planes[c]) ThrowJpegErr(QON_JPEG_ERR_MEMORY);
    pointers[c] = planes[c].get();
  }
  // Planes without a component share the first one, so a sink given fewer than four components
  // finds no null pointer among them.
  for (int32_t c = n; c < 4; ++c) pointers[c] = pointers[0];
  for (int32_t first = 0; first <= rows; first += kBandRows) {
    // 21 rows go out as bands of 16 and 5.
    int32_t count = rows + 1 - first < kBandRows ? rows + 1 - first : kBandRows;
    for (int32_t c = 0; c < n; ++c) {
      int32_t hr = info->components[c].hRatio;
      int32_t vr = info->components[c].vRatio;
      int32_t across = frame->compH[c] * frame->mcusPerRow;
      int32_t down = frame->compV[c] * count;
      // The planes are reused from band to band; clearing keeps the last band's samples out of any
      // part this component does not cover.
      std::memset(pointers[c], 0, samples * sizeof(int32_t));
      for (int32_t by = 0; by < down; ++by) {
        // One line of blocks, all within a single MCU row, so across cells can be read from the
        // pointer; a row no scan reached reads as zeros.
        const int16_t* cells = dcCells[c].Peek((int64_t{frame->compV[c]} * first + by) * across);
        for (int32_t bx = 0; bx < across; ++bx) {
          // The DC coefficient times its step is eight times the block's mean, so v is four times
          // the mean: 100 * 16 / 2 = 800 for a mean of 200.
          int32_t v = cells[bx] * dcMultipliers[c] / 2;
          for (int32_t yy = 0; yy < vr; ++yy) {
            int32_t* out = pointers[c] + static_cast<size_t>(by * vr + yy) * w + bx * hr;
            for (int32_t xx = 0; xx < hr; ++xx) out[xx] = v;
          }
        }
      }
    }
    sink->WriteRect(0, first * frame->maxV, w, count * frame->maxV, pointers);
  }
}
