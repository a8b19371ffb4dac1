// Lossless JPEG decoder.
#include "codecs/jpeg/QonBHJLossLessDecoder.h"

#include <cstring>
#include <new>
#include <vector>

#include "QonBasicLibs/core/QonZRect.h"
#include "QonBasicLibs/core/QonZStopRequest.h"
#include "QonBasicLibs/tiles/QonZTccb.h"
#include "QonBasicLibs/tiles/QonZTccbLineAccess.h"
#include "codecs/jpeg/QonBHError.h"
#include "codecs/jpeg/QonBHJMarker.h"
#include "codecs/jpeg/QonBHJSegment.h"

namespace {

// The frame width the three-slice layout is laid out for (5108 samples a row).
constexpr int32_t kSlices3FrameWidth = 2554;
// The slice widths count samples, not columns: a decoded row of 2554 columns and two components
// holds 5108 samples, so the last slice gets 5108 - 2 * 1680 = 1748.
constexpr int32_t kSlice3Width = 1680;

// Turns the s value bits of a difference into a signed number: a leading 0 bit marks a negative
// one. With s = 3, binary 101 stays 5 and 010 becomes 2 - 7 = -5. The shift needs s of at least 1;
// Difference handles categories 0 and 16 before it calls here.
inline int32_t Extend(uint32_t v, int32_t s) {
  int32_t value = static_cast<int32_t>(v);
  if ((v & (1u << (s - 1))) == 0) value -= (1 << s) - 1;
  return value;
}

// A negative number stands for an error that carries no marker, so it is ruled out before the cast
// to unsigned.
bool IsRestart(int32_t m) { return m >= 0 && IsJpegRestart(static_cast<uint32_t>(m)); }

void ClearBits(QonBHJReadBitBuffer& b) {
  b.bits = 0;
  b.bitCount = 0;
  b.pendingMarker = 0;
}

}  // namespace

// ---- Entropy decoder ----

QonBHJLosslessHaffmanDecoder::QonBHJLosslessHaffmanDecoder(QonBHJReadBuffer* byteReader,
                                                           const QonBHJImageInfo* imageInfo)
    : reader(byteReader), bitReader(byteReader), info(imageInfo) {}

// Checks everything the row loop relies on, so that decoding needs no tests per sample. count is
// set only after the last check: a decoder whose first Setup failed keeps count 0, and DecodeRow
// then returns false.
bool QonBHJLosslessHaffmanDecoder::Setup(const QonBHJScanInfo& scanInfo, const int32_t* scanOrder, int32_t scanCount,
                                         QonBHJHuffmanTable* dcTables, int32_t dcTableCount, int32_t interval) {
  scan = scanInfo;
  predictor = scan.spectralStart;
  pt = scan.approxLow;
  if (predictor < 1 || predictor > 7 || pt < 0 || pt > 15) return false;
  int32_t n = info->componentCount;
  if (n < 1 || n > 4 || scanCount != n || info->width < 1) return false;
  // The scan must hold every component of the frame, since each column is decoded for all of them
  // at once. For three components the mask must contain binary 111.
  if ((scan.componentMask & ((1 << n) - 1)) != (1 << n) - 1) return false;
  // Keeps the shift precision - pt - 1 in Predict from going negative. Precisions below 2 pass
  // here and are refused by DecodeRow.
  if (info->samplePrecision >= 2 && pt >= info->samplePrecision) return false;
  for (int32_t k = 0; k < n; ++k) {
    int32_t c = scanOrder[k];
    if (c < 0 || c >= n) return false;
    order[k] = c;
    int32_t td = info->components[c].dcTable;
    // A dcTableCount of 0 sets no limit of its own; the index must still be 0 to 3 and the table
    // must be built.
    if (td < 0 || td > 3 || (dcTableCount != 0 && td >= dcTableCount)) return false;
    QonBHJHuffmanTable* t = &dcTables[td];
    if (!t->IsBuilt()) return false;
    // Differences have categories 0 to 16 only.
    for (int32_t i = 0; i < t->codeCount; ++i) {
      if (t->values[i] > 16) return false;
    }
    // Tables are stored by frame component while order is stored by scan position, so the two must
    // not be indexed alike.
    tables[c] = t;
  }
  count = n;
  restartInterval = interval < 0 ? 0 : interval;
  return true;
}

// One difference: the category through the look-up, its value bits from the
// same look-ahead when they fit. Category 16 is 32768 with no value bits.
inline int32_t QonBHJLosslessHaffmanDecoder::Difference(const QonBHJHuffmanTable& t) {
  QonBHJReadBitBuffer& br = bitReader;
  // A code of at most 16 bits and at most 15 value bits make 31, so one fill to 32 bits serves the
  // whole difference. Running out of data is not tested here; DecodeRow looks for a negative
  // bitCount after each run of columns.
  if (br.bitCount < 32) br.Fill();
  int32_t length = 0;
  uint32_t s = t.Decode(static_cast<uint32_t>(br.bits >> 32), &length);
  br.Consume(length);
  if (s == 0) return 0;
  // The sign of 32768 does not matter, because the callers keep sums modulo 65536, where 32768 and
  // -32768 are the same.
  if (s >= 16) return 32768;
  return Extend(br.GetBits(static_cast<int32_t>(s)), static_cast<int32_t>(s));
}

// The order of the tests matters. The first column of a scan or restart interval starts from the
// middle value, the rest of that row knows only its left neighbour, and column 0 of later rows
// takes the sample above. Only then are all three neighbours there for the chosen predictor. With
// precision 14 and point transform 2 the middle value is 1 << 11 = 2048.
inline uint32_t QonBHJLosslessHaffmanDecoder::Predict(int32_t c, int32_t x) const {
  int32_t precision = info->samplePrecision;
  if (firstSample) return 1u << (precision - pt - 1);
  if (!havePrevious) return x == 0 ? (1u << (precision - pt - 1)) : current[c][x - 1];
  if (x == 0) return previous[c][0];
  // The neighbours become signed so that their differences may be negative and the shifts below
  // round down: with ra = 100, rb = 90 and rc = 95, predictor 5 gives 100 + (-5 >> 1) = 97, where
  // a division would give 98.
  int32_t ra = static_cast<int32_t>(current[c][x - 1]);
  int32_t rb = static_cast<int32_t>(previous[c][x]);
  int32_t rc = static_cast<int32_t>(previous[c][x - 1]);
  int32_t p;
  switch (predictor) {
    case 1: p = ra; break;
    case 2: p = rb; break;
    case 3: p = rc; break;
    case 4: p = ra + rb - rc; break;
    case 5: p = ra + ((rb - rc) >> 1); break;
    case 6: p = rb + ((ra - rc) >> 1); break;
    // Only predictor 7 arrives here, as Setup admits 1 to 7.
    default: p = (ra + rb) / 2; break;
  }
  // A negative prediction wraps around and is put right by the callers' mask: -5 plus a difference
  // of 7 still gives 2.
  return static_cast<uint32_t>(p);
}

// Decodes columns x to end - 1 of the current row. mcuIndex follows each column, so that when
// Difference throws, DecodeRow finds the damaged column in it.
void QonBHJLosslessHaffmanDecoder::DecodeColumns(int32_t x, int32_t end) {
  int64_t rowStart = mcuIndex - x;
  for (; x < end; ++x) {
    mcuIndex = rowStart + x;
    for (int32_t k = 0; k < count; ++k) {
      int32_t c = order[k];
      uint32_t p = Predict(c, x);
      // Samples are kept modulo 65536, as the lossless process defines them: 65535 plus 2 gives 1.
      current[c][x] = (p + static_cast<uint32_t>(Difference(*tables[c]))) & 0xFFFF;
    }
    // Cleared only after the whole column, because every component of the first column starts from
    // the middle value.
    firstSample = 0;
  }
  mcuIndex = rowStart + end;
}

// Two components, predictor 1, no point transform: the left neighbours kept
// in locals, no predictor dispatch.
void QonBHJLosslessHaffmanDecoder::DecodeColumnsTwo(int32_t x, int32_t end) {
  int64_t rowStart = mcuIndex - x;
  const int32_t c0 = order[0], c1 = order[1];
  const QonBHJHuffmanTable& t0 = *tables[c0];
  const QonBHJHuffmanTable& t1 = *tables[c1];
  uint32_t* r0 = current[c0];
  uint32_t* r1 = current[c1];
  // The column without a usable left neighbour is decoded apart, with the same choices as Predict:
  // the middle value, or the sample above at the start of a later row. The middle value leaves out
  // the point transform, so this form may run only when pt is 0.
  if (x < end && (firstSample || x == 0)) {
    mcuIndex = rowStart + x;
    uint32_t base = 1u << (info->samplePrecision - 1);
    uint32_t p0 = base, p1 = base;
    if (!firstSample && havePrevious) {
      p0 = previous[c0][0];
      p1 = previous[c1][0];
    }
    r0[x] = (p0 + static_cast<uint32_t>(Difference(t0))) & 0xFFFF;
    r1[x] = (p1 + static_cast<uint32_t>(Difference(t1))) & 0xFFFF;
    firstSample = 0;
    ++x;
  }
  if (x < end) {
    // Here x is at least 1: either the block above has moved past the first column or the run
    // began further right.
    uint32_t a0 = r0[x - 1], a1 = r1[x - 1];
    for (; x < end; ++x) {
      mcuIndex = rowStart + x;
      // Both components read from one bit stream, so their differences must be taken in scan
      // order, c0 before c1.
      a0 = (a0 + static_cast<uint32_t>(Difference(t0))) & 0xFFFF;
      r0[x] = a0;
      a1 = (a1 + static_cast<uint32_t>(Difference(t1))) & 0xFFFF;
      r1[x] = a1;
    }
  }
  // Leaves the index one past the run; DecodeRow compares mcuIndex - 1 with the last column of the
  // restart interval.
  mcuIndex = rowStart + end;
}

namespace {
// The next marker however far it lies: damaged data may run on for more than
// the hundred bytes one search allows.
uint32_t SearchMarker(QonBHJReadBuffer* reader) {
  for (;;) {
    try {
      return NextMarker(reader);
    } catch (const QonBHError& e) {
      // Only a search that found no marker is repeated. Other errors, such as the end of the data,
      // pass on and so end the loop.
      if (e.kind != QON_JPEG_KIND_PROBLEM || e.code != QON_JPEG_PROBLEM_NO_MARKER) throw;
    }
  }
}
}  // namespace

// Places the decoder at the start of the interval that restart marker number
// n (0 to 7) opens: the next one expected, or a later one when markers (and
// their intervals) were lost.
void QonBHJLosslessHaffmanDecoder::Resynchronise(int32_t n) {
  // Marker numbers repeat after eight, so the one found counts as 0 to 7 intervals ahead of the
  // one expected. With restartCount 2, an interval of 100 and marker 4, ahead is 2, restartCount
  // becomes 5, and decoding goes on at column 500 with 599 as the last of that interval. The
  // expected marker 2 would have led to 300.
  int32_t ahead = (n - restartCount % 8 + 8) % 8;
  int64_t k = int64_t{restartCount} + ahead;
  restartCount = static_cast<int32_t>(k + 1);
  mcuIndex = (k + 1) * restartInterval;
  nextRestartMcu = mcuIndex + restartInterval - 1;
  cycleBase = mcuIndex;
  // Prediction starts afresh: neither the left neighbour nor the row above from before the marker
  // may be used.
  firstSample = 1;
  havePrevious = 0;
}

bool QonBHJLosslessHaffmanDecoder::TakeRestart() {
  int64_t expected = mcuIndex;
  // Bits still held belong to the finished interval and must not be read as codes of the next one.
  ClearBits(bitReader);
  uint32_t m = SearchMarker(reader);
  if (!IsRestart(static_cast<int32_t>(m))) {
    // The marker is put back into the reader before the throw; the handler in DecodeRow then ends
    // the scan, as it is no restart marker.
    reader->pushedMarker = static_cast<uint8_t>(m);
    ThrowJpegMarker(static_cast<int32_t>(m));
  }
  Resynchronise(static_cast<int32_t>(m) - 0xD0);
  return mcuIndex == expected;
}

// Decodes one row in runs that stop at the row's end or at a restart interval's end, whichever
// comes first. Damage is caught inside the loop, so one bad run does not lose the rest of the row:
// lost columns are set to 0, decoding goes on where it can, and the result is false.
bool QonBHJLosslessHaffmanDecoder::DecodeRow(const uint32_t** rows) {
  int32_t precision = info->samplePrecision;
  if (precision < 2 || precision > 16 || count == 0) return false;
  const int32_t width = info->width;
  if (rowsNotSetUp) {
    restartCount = 0;
    cycleBase = restartInterval;
    nextRestartMcu = restartInterval > 0 ? restartInterval - 1 : -1;
    firstSample = 1;
    // The eight buffers are two sets of four, one buffer per possible component. When one cannot
    // be allocated the error leaves before rowsNotSetUp is cleared, so a later call sets up again.
    for (QonZBuffer<uint32_t>& b : rowStore) {
      if (!b.Alloc(width, true)) ThrowJpegErr(QON_JPEG_ERR_MEMORY);
      std::memset(b.GetData(), 0, static_cast<size_t>(width) * sizeof(uint32_t));
    }
    setIndex = 0;
    for (int32_t c = 0; c < 4; ++c) {
      current[c] = rowStore[c].GetData();
      previous[c] = rowStore[4 + c].GetData();
    }
    havePrevious = 0;
    rowIndex = 0;
    mcuIndex = 0;
    rowsNotSetUp = 0;
  }
  if (rowIndex >= info->height) return false;

  // Columns are numbered through the whole image in 64 bits, because restart intervals take no
  // notice of row ends: one may cover several rows or end inside one.
  const int64_t rowStart = int64_t{rowIndex} * width;
  const int64_t rowEnd = rowStart + width;
  const int64_t total = int64_t{info->height} * width;
  bool ok = true;
  // Limited to this row. When a jump reaches into later rows, their own calls clear the columns
  // through the test of mcuIndex against rowStart.
  auto clear = [&](int64_t from, int64_t to) {
    if (from < rowStart) from = rowStart;
    if (to > rowEnd) to = rowEnd;
    for (int32_t k = 0; k < count; ++k) {
      for (int64_t i = from; i < to; ++i) current[order[k]][i - rowStart] = 0;
    }
  };
  // After the end of the scan each remaining row is cleared whole and skips the loop.
  if (ended) mcuIndex = total;
  if (mcuIndex > rowStart) {
    // A resynchronisation moved past these columns: they stay empty.
    clear(rowStart, mcuIndex);
    ok = false;
  }
  const bool two = count == 2 && predictor == 1 && pt == 0;
  while (mcuIndex < rowEnd) {
    int32_t x = static_cast<int32_t>(mcuIndex - rowStart);
    int64_t runEnd = rowEnd;
    // nextRestartMcu is the last column of the interval, so the run ends one past it. With width
    // 100 and an interval of 250, the third row decodes columns 200 to 249, takes the marker, then
    // decodes 250 to 299.
    if (restartInterval > 0 && nextRestartMcu + 1 < runEnd) runEnd = nextRestartMcu + 1;
    try {
      if (two) {
        DecodeColumnsTwo(x, static_cast<int32_t>(runEnd - rowStart));
      } else {
        DecodeColumns(x, static_cast<int32_t>(runEnd - rowStart));
      }
      bool overrun = bitReader.bitCount < 0;
      // No marker is taken after the last column of the image, where none is due.
      if (restartInterval > 0 && mcuIndex - 1 == nextRestartMcu && mcuIndex != total) {
        // The interval took more bits than it had: its samples are damaged.
        if (overrun) ok = false;
        int64_t before = mcuIndex;
        if (!TakeRestart()) {
          // The marker found was a later one: the columns of the skipped intervals that lie in
          // this row become 0.
          clear(before, mcuIndex);
          ok = false;
        }
      } else if (overrun) {
        // The data ran out: into a marker, or at the end of the stream.
        bitReader.ThrowOverrun();
      }
    } catch (const QonBHError& e) {
      ok = false;
      ++damaged;
      int32_t marker = e.GetMarker();
      if (marker >= 0 && IsRestart(marker) && restartInterval > 0) {
        // Ran into the next interval early: go on at its start.
        reader->pushedMarker = 0;
        ClearBits(bitReader);
        int64_t before = mcuIndex;
        Resynchronise(marker - 0xD0);
        clear(before, mcuIndex);
      } else if (marker >= 0 || (e.kind == QON_JPEG_KIND_PROBLEM && e.code == QON_JPEG_PROBLEM_END)) {
        // Another marker or the end of the data ends the scan.
        clear(mcuIndex, rowEnd);
        ended = 1;
        mcuIndex = total;
      } else if (e.kind == QON_JPEG_KIND_ERR) {
        // Errors of this kind, such as lack of memory, are not damage in the data. They leave with
        // rowIndex and the row sets unchanged.
        throw;
      } else {
        // Any other problem costs one column: it becomes 0 and decoding goes on with the next.
        // firstSample is cleared so that this column is predicted from its neighbours and not from
        // the middle value.
        clear(mcuIndex, mcuIndex + 1);
        ++mcuIndex;
        firstSample = 0;
      }
    }
  }
  if (!ok && damaged == 0) ++damaged;
  for (int32_t c = 0; c < count; ++c) rows[c] = current[c];
  // The row just decoded predicts the next one, unless a restart came last.
  havePrevious = firstSample ? 0 : 1;
  // The row sets trade places without copying. The pointers just handed out stay intact through
  // the next call, which reads that row as the previous one, and are overwritten by the call after
  // it.
  setIndex ^= 1;
  for (int32_t c = 0; c < 4; ++c) {
    previous[c] = current[c];
    current[c] = rowStore[setIndex * 4 + c].GetData();
  }
  ++rowIndex;
  return ok;
}

// Counts the whole bytes still in the bit buffer, 13 bits being one byte, and then those the
// reader has up to the next marker. It uses up the reader's data, so no row can be decoded
// afterwards.
int64_t QonBHJLosslessHaffmanDecoder::BytesBeforeImageEnd() {
  QonBHJReadBitBuffer& br = bitReader;
  if (br.bitCount < 0) return -1;
  int64_t left = br.bitCount / 8;
  // A marker the bit buffer has already met ends the count at once; nothing more is read.
  uint32_t marker = br.pendingMarker;
  try {
    // The bytes up to the next marker; a stuffed 0xFF counts as one.
    while (marker == 0) {
      uint32_t b = reader->ReadByte();
      if (b != 0xFF) {
        ++left;
        continue;
      }
      // Several 0xFF in a row are fill before a marker. FF FF D9 is the end-of-image marker, FF 00
      // is one data byte.
      do {
        b = reader->ReadByte();
      } while (b == 0xFF);
      if (b != 0) {
        marker = b;
      } else {
        ++left;
      }
    }
  } catch (const QonBHError&) {
    return -1;
  }
  return marker == kJpegEoi ? left : -1;
}

// ---- Decoder ----

QonBHJLossLessDecoder::~QonBHJLossLessDecoder() { DropEntropy(); }

// May be called repeatedly, as the pointer and the ownership flag are reset each time.
void QonBHJLossLessDecoder::DropEntropy() {
  if (entropyOwned) delete entropy;
  entropy = nullptr;
  entropyOwned = 0;
}

bool QonBHJLossLessDecoder::ModeSuits(int32_t m) const {
  int32_t n = info.componentCount;
  switch (m) {
    case QON_LOSSLESS_ANY:
      return true;
    case QON_LOSSLESS_HALVES:
    case QON_LOSSLESS_INTERLEAVED:
      return n == 2;
    case QON_LOSSLESS_SLICES3:
      // The slice arithmetic holds for one frame size only.
      return n == 2 && info.width == kSlices3FrameWidth;
    case QON_LOSSLESS_SLICES2:
      // Two image rows per decoded row split it into halves of whole pairs.
      return n == 2 && info.width % 2 == 0 && info.height >= 2;
    case QON_LOSSLESS_TRIPLES:
    case QON_LOSSLESS_TRIPLES_B:
      return n == 3;
    default:
      return false;
  }
}

// Before a header is read the component count is unknown, so the mode is only stored and Attach
// checks it.
bool QonBHJLossLessDecoder::SetOutputMode(int32_t m) {
  outputMode = m;
  if (!headerRead) return true;
  return ModeSuits(m);
}

bool QonBHJLossLessDecoder::AttachWithMode(QonZStorage* s, int32_t m, int32_t storageMode) {
  if (headerRead) return false;
  // The mode must be set before Attach, which tests the header against it.
  outputMode = m;
  return Attach(s, storageMode);
}

bool QonBHJLossLessDecoder::Attach(QonZStorage* s, int32_t storageMode) {
  if (headerRead) return false;
  // In the halves mode the first ReadRow must decode a row instead of handing out a second half.
  rowNeeded = 1;
  if (!QonBHJpegReadStorage::Attach(s, storageMode)) return false;
  info = QonBHJImageInfo();
  quantTableCount = dcTableCount = acTableCount = 0;
  restartInterval = 0;
  if (ReadLosslessHeader() && ModeSuits(outputMode)) {
    headerRead = 1;
    return true;
  }
  // Releases the storage and any entropy decoder already made, so a failed call leaves the object
  // ready for another Attach.
  Detach();
  return false;
}

bool QonBHJLossLessDecoder::Detach() {
  bool result = QonBHJpegReadStorage::Detach();
  DropEntropy();
  headerRead = 0;
  return result;
}

void QonBHJLossLessDecoder::ParseLosslessScan(int32_t* orderOut, int32_t* countOut) {
  QonBHJSegment seg(reader);
  int32_t ns = static_cast<int32_t>(seg.ReadByte());
  if (ns < 1 || ns > 4) ThrowJpegProblem(QON_JPEG_PROBLEM_SCAN_COMPS);
  QonBHJScanInfo s;
  for (int32_t i = 0; i < ns; ++i) {
    int32_t id = static_cast<int32_t>(seg.ReadByte());
    // The high four bits name the DC table; the low four, an AC table, have no use in a lossless
    // scan. 0x10 means table 1.
    int32_t td = static_cast<int32_t>(seg.ReadByte() >> 4);
    int32_t index = -1;
    for (int32_t c = 0; c < info.componentCount && c < 4; ++c) {
      if (info.components[c].id == id) {
        index = c;
        break;
      }
    }
    // The mask also catches a component named twice, which would otherwise be decoded twice per
    // column.
    if (index < 0 || (s.componentMask & (1 << index))) ThrowJpegProblem(QON_JPEG_PROBLEM_SCAN_ID);
    if (td > 3) ThrowJpegErr(QON_JPEG_ERR_TABLE_INDEX);
    s.componentMask |= 1 << index;
    info.components[index].dcTable = td;
    orderOut[i] = index;
  }
  s.spectralStart = static_cast<int32_t>(seg.ReadByte());
  s.spectralEnd = static_cast<int32_t>(seg.ReadByte());
  uint32_t a = seg.ReadByte();
  s.approxHigh = static_cast<int32_t>(a >> 4);
  // The low half of the byte is the point transform: 0x02 means that samples were shifted right by
  // 2.
  s.approxLow = static_cast<int32_t>(a & 15);
  scan = s;
  *countOut = ns;
}

bool QonBHJLossLessDecoder::ReadLosslessHeader() {
  lastPercent = -1;
  progress = 0;
  state = QON_JPEG_STATE_DECODING;
  info.colourKind = QON_JPEG_COLOUR_OTHER;
  quantTableCount = dcTableCount = acTableCount = 0;
  restartInterval = 0;
  info.xDensity = info.yDensity = 96;
  int32_t order[4] = {};
  int32_t scanCount = 0;
  bool frame = false;
  bool jfifDone = false;
  try {
    ReplaceReader(IsBorrowed());
    if (!FindSOI()) {
      state = QON_JPEG_STATE_FAILED;
      return false;
    }
    geometryMarker = -1;
    AddProgress(0);
  } catch (const QonBHError&) {
    state = QON_JPEG_STATE_FAILED;
    return false;
  }
  for (bool scanFound = false; !scanFound;) {
    try {
      uint32_t m = NextMarker(reader);
      if (m < kJpegSof0 || m > kJpegCom) {
        state = QON_JPEG_STATE_FAILED;
        return false;
      }
      switch (m) {
        case kJpegSof3:
          if (frame) return false;
          geometryMarker = kJpegSof3;
          info.frameMarker = kJpegSof3;
          ParseFrameHeader();
          // Set only after the frame header was parsed without an error; otherwise a scan that
          // follows is refused, since its component ids could not be matched.
          frame = true;
          break;
        case kJpegDht:
          ParseHuffmanTables();
          break;
        case kJpegDqt:
          ParseQuantTables();
          break;
        case kJpegDri:
          ParseRestartInterval();
          break;
        case kJpegEoi:
          // No scan to decode.
          state = QON_JPEG_STATE_COMPLETE;
          return false;
        case kJpegSos:
          if (!frame) {
            state = QON_JPEG_STATE_FAILED;
            return false;
          }
          ParseLosslessScan(order, &scanCount);
          scanFound = true;
          break;
        case kJpegApp0:
          if (!jfifDone) {
            jfifDone = true;
            ParseJfifDensities();
          } else {
            SkipSegment(reader);
          }
          break;
        default:
          // A stray restart marker has no length field, so there is no segment to skip.
          if (IsJpegRestart(m)) break;
          if (IsJpegSkippedApp(m)) {
            SkipSegment(reader);
            break;
          }
          // SOF0, SOF2 and every other frame kind or marker.
          if (m != kJpegSof0 && m != kJpegSof2) state = QON_JPEG_STATE_FAILED;
          return false;
      }
    } catch (const QonBHError& e) {
      // The end of the data, a missing marker and lack of memory end the search. After other
      // errors the loop goes on with the next marker, so a damaged segment alone does not reject
      // the image.
      if (e.kind == QON_JPEG_KIND_PROBLEM && (e.code == QON_JPEG_PROBLEM_END || e.code == QON_JPEG_PROBLEM_NO_MARKER)) {
        state = QON_JPEG_STATE_FAILED;
        return false;
      }
      if (e.kind == QON_JPEG_KIND_ERR && e.code == QON_JPEG_ERR_MEMORY) {
        state = QON_JPEG_STATE_FAILED;
        return false;
      }
    }
  }
  DropEntropy();
  entropy = new (std::nothrow) QonBHJLosslessHaffmanDecoder(reader, &info);
  if (!entropy) return false;
  entropyOwned = 1;
  // The entropy decoder keeps pointers to this object's tables, reader and info, so these must
  // stay unchanged while rows are decoded.
  return entropy->Setup(scan, order, scanCount, dcTables, dcTableCount, restartInterval);
}

bool QonBHJLossLessDecoder::Decode() {
  if (!headerRead || !entropy) return false;
  // A stop request of the process ends the decode before the next row.
  if (QonZStopRequested()) return false;
  bool ok = false;
  try {
    ok = entropy->DecodeRow(rowPointers);
    int32_t h = info.height > 0 ? info.height : 1;
    // The rows share 25600 units of progress, at least 1 each: 4000 rows add 6 apiece, 30000 rows
    // add 1.
    if (entropy->RowIndex() <= h) AddProgress((25600 / h > 0) ? 25600 / h : 1);
  } catch (const QonBHError&) {
    ok = false;
  }
  return ok;
}

bool QonBHJLossLessDecoder::ReadRow(uint16_t* buffer, int32_t x, int32_t count) {
  if (!headerRead || !entropy) return false;
  const int32_t width = info.width;
  // Decoded samples still lack the point transform; the shift restores their scale, so 1000 with a
  // transform of 2 is handed out as 4000.
  const int32_t shift = entropy->PointTransform();
  auto sample = [&](int32_t c, int32_t i) -> uint16_t {
    return static_cast<uint16_t>(rowPointers[c][i] << shift);
  };
  switch (outputMode) {
    case QON_LOSSLESS_INTERLEAVED: {
      // The range is in samples, two per column, and the sum is formed in 64 bits so that large
      // arguments cannot overflow it.
      if (x < 0 || count < 0 || int64_t{x} + count > int64_t{2} * width) return false;
      if (entropy->RowIndex() >= info.height) return false;
      bool ok = Decode();
      if (buffer && rowPointers[1]) {
        // Even positions are component 0 and odd ones component 1: position 5 is component 1 of
        // column 2.
        for (int32_t p = x; p < x + count; ++p) *buffer++ = sample(p & 1, p >> 1);
      }
      return ok;
    }
    case QON_LOSSLESS_TRIPLES:
    case QON_LOSSLESS_TRIPLES_B: {
      // Here x and count are columns, so the buffer must hold 3 * count samples.
      if (x < 0 || count < 0 || int64_t{x} + count > width) return false;
      if (entropy->RowIndex() >= info.height) return false;
      bool ok = Decode();
      if (buffer && rowPointers[2]) {
        for (int32_t p = x; p < x + count; ++p) {
          *buffer++ = sample(0, p);
          *buffer++ = sample(1, p);
          *buffer++ = sample(2, p);
        }
      }
      return ok;
    }
    case QON_LOSSLESS_HALVES: {
      // A negative count asks for everything from x to the end of the output row.
      if (count < 0) count = width - x;
      if (x < 0 || count < 0 || int64_t{x} + count > width) return false;
      bool ok = true;
      int32_t offset = 0;
      // The second half comes from the row already held. The row limit is therefore tested only
      // before a decode; after the last one RowIndex already equals the height while a half is
      // still due.
      if (!rowNeeded) {
        offset = width / 2;
        rowNeeded = 1;
      } else {
        if (entropy->RowIndex() >= info.height) return false;
        ok = Decode();
        rowNeeded = 0;
      }
      if (buffer && rowPointers[1]) {
        // With width 2000 the second half starts at column 1000, so position 3 in it is component
        // 1 of column 1001.
        for (int32_t p = x; p < x + count; ++p) *buffer++ = sample(p & 1, (p >> 1) + offset);
      }
      return ok;
    }
    default:
      return false;
  }
}

bool QonBHJLossLessDecoder::DecodeToTccb(QonZTccb* tccb) {
  if (!headerRead || !entropy || !tccb || tccb->GetBytesPerPixel() != 2) return false;
  // The slice layouts use up the image from its first row, so they refuse to start once a row has
  // been decoded.
  if (info.samplePrecision < 2 || info.samplePrecision > 16 || entropy->RowIndex() != 0) return false;
  if (outputMode == QON_LOSSLESS_SLICES2) return DecodeSlices2(tccb);
  if (outputMode == QON_LOSSLESS_SLICES3) return DecodeSlices3(tccb);
  return false;
}

// Each slice is width samples wide and takes half of the decoded rows. For 2000 columns and 100
// rows, decoded rows 0 to 49 fill image columns 0 to 1999 over all 100 rows, and rows 50 to 99
// fill columns 2000 to 3999.
bool QonBHJLossLessDecoder::DecodeSlices2(QonZTccb* tccb) {
  const int32_t width = info.width;
  const int32_t pairs = width / 2;
  std::vector<uint16_t> line(static_cast<size_t>(width));
  bool ok = true;
  for (int32_t slice = 0; slice < 2; ++slice) {
    QonZRect rect(slice * width, 0, (slice + 1) * width, 2 * (info.height / 2));
    QonZTccbLineAccess access;
    if (access.Open(tccb, 1, true, &rect) != 0) return false;
    for (int32_t i = 0; i < info.height / 2; ++i) {
      // Damage is only noted, so the rest of the image is still written. The pointers are null
      // only until a first row was handed out, and then there is nothing to write.
      if (!Decode()) ok = false;
      if (!rowPointers[1]) return false;
      for (int32_t half = 0; half < 2; ++half) {
        for (int32_t j = 0; j < pairs; ++j) {
          line[2 * j] = static_cast<uint16_t>(rowPointers[0][half * pairs + j]);
          line[2 * j + 1] = static_cast<uint16_t>(rowPointers[1][half * pairs + j]);
        }
        if (access.WriteLine(line.data()) != 0) ok = false;
      }
    }
    if (access.Close() != 0) ok = false;
  }
  return ok;
}

bool QonBHJLossLessDecoder::DecodeSlices3(QonZTccb* tccb) {
  const int32_t width = info.width;
  const int32_t rowSamples = 2 * width;
  const int32_t bounds[4] = {0, kSlice3Width, 2 * kSlice3Width, rowSamples};
  std::vector<uint16_t> line(static_cast<size_t>(rowSamples));
  // Starting at the end of a row makes the first sample trigger a decode.
  int32_t position = rowSamples;  // in the decoded row; none decoded yet
  bool ok = true;
  for (int32_t slice = 0; slice < 3; ++slice) {
    const int32_t sliceWidth = bounds[slice + 1] - bounds[slice];
    QonZRect rect(bounds[slice], 0, bounds[slice + 1], info.height);
    QonZTccbLineAccess access;
    if (access.Open(tccb, 1, true, &rect) != 0) return false;
    for (int32_t y = 0; y < info.height; ++y) {
      // The slice's rows take the decoded samples as one stream; a row of
      // the image may end in the next decoded row.
      for (int32_t i = 0; i < sliceWidth; ++i) {
        // With rows of 5108 samples, the first three lines of slice 0 take 5040. The fourth takes
        // the remaining 68, decodes the next row and takes 1612 from it. The position carries over
        // between slices too, and as the slice widths add up to one row, the samples last exactly
        // to the final line.
        if (position == rowSamples) {
          if (!Decode()) ok = false;
          if (!rowPointers[1]) return false;
          position = 0;
        }
        line[i] = static_cast<uint16_t>(rowPointers[position & 1][position >> 1]);
        ++position;
      }
      if (access.WriteLine(line.data()) != 0) ok = false;
    }
    if (access.Close() != 0) ok = false;
  }
  return ok;
}
