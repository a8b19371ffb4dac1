// Lookup-table tag elements.
#include "QonBasicLibs/colour/QonZcmsElementLut.h"

#include "QonBasicLibs/colour/QonZcmsFixed16.h"
#include "QonBasicLibs/core/QonZByteOrder.h"
#include "QonBasicLibs/core/QonZStringEx2.h"

void QonZcmsElementLut::AdoptChecked(uint8_t* data, uint32_t size, uint32_t minimum, uint32_t tableStart,
                                     uint32_t valueBytes) {
  // The minimum covers each count byte read below: up to byte 10 for lut8 and up to byte 51 for
  // lut16.
  if (!data || size < minimum) return;
  // Counts are read from the caller's buffer first; the element only takes
  // it when the tables they describe lie within it.
  const uint64_t in = data[8], out = data[9], grid = data[10];
  const uint64_t inEntries = valueBytes == 2 ? QonZGetBigEndian16(data + 48) : 256;
  const uint64_t outEntries = valueBytes == 2 ? QonZGetBigEndian16(data + 50) : 256;
  const uint64_t limit = size;  // no table may hold more values than bytes
  uint64_t gridValues = 1;
  // Computes grid to the power of in. Testing after each step keeps the product far below 64 bits,
  // since at most limit x 255 is ever formed. With no input channels the result stays 1.
  for (uint64_t i = 0; i < in; ++i) {
    gridValues *= grid;
    if (gridValues > limit) return;
  }
  const uint64_t first = inEntries * in;
  const uint64_t count = out * gridValues;
  const uint64_t total = first + count + outEntries * out;
  // Example for lut8 with 3 inputs, 3 outputs and grid 2: 768 input values, 3 x 8 = 24 colour
  // values and 768 output values make 1560, so at least 48 + 1560 = 1608 bytes are needed. Extra
  // bytes at the end are accepted.
  if (tableStart + total * valueBytes > size) return;
  Adopt(data, size);
  tableStart_ = tableStart;
  valueBytes_ = valueBytes;
  clutFirst_ = first;
  clutCount_ = count;
}

// The index counts values, not bytes, through the input, colour and output tables as one run. In
// lut16, index 10 is read at byte 52 + 10 x 2 = 72.
uint32_t QonZcmsElementLut::ValueAt(uint64_t index) const {
  const uint64_t at = tableStart_ + index * valueBytes_;
  return valueBytes_ == 2 ? Get16(at) : Get8(at);
}

double QonZcmsElementLut::GetMatrixValue(uint32_t row, uint32_t column) const {
  if (!data_ || row > 2 || column > 2) return 0.0;
  // The matrix is stored row by row, so row 1, column 2 is number 5 and lies at byte 32.
  return QonZcmsS15Fixed16ToDouble(Get32(12 + 4 * (3 * uint64_t{row} + column)));
}

uint32_t QonZcmsElementLut::GetInputTableValue(uint32_t channel, uint32_t entry) const {
  const uint32_t entries = GetInputEntries();
  if (!data_ || channel >= GetInputChannels() || entry >= entries) return 0;
  return ValueAt(uint64_t{entries} * channel + entry);
}

// The last coordinate c varies fastest and each grid point holds outs values side by side. With
// grid 2 and 3 outputs, point (1, 0, 1) output 2 is at 3 x ((2 + 0) x 2 + 1) + 2 = 17. The bound
// is on this final offset, not on each coordinate.
uint32_t QonZcmsElementLut::GetClutValue(uint32_t a, uint32_t b, uint32_t c, uint32_t output) const {
  if (!data_) return 0;
  const uint64_t grid = GetGridPoints(), outs = GetOutputChannels();
  const uint64_t offset = outs * ((grid * a + b) * grid + c) + output;
  if (output >= outs || offset >= clutCount_) return 0;
  // The scale is a shift count: lut8 turns byte 0x12 into 0x1200, while lut16 shifts by 0.
  return ValueAt(clutFirst_ + offset) << ClutScale();
}

uint32_t QonZcmsElementLut::GetOutputTableValue(uint32_t channel, uint32_t entry) const {
  const uint32_t entries = GetOutputEntries();
  if (!data_ || channel >= GetOutputChannels() || entry >= entries) return 0;
  // The output tables start right after the colour table, hence the sum of its first index and
  // count.
  return ValueAt(clutFirst_ + clutCount_ + uint64_t{entries} * channel + entry);
}

bool QonZcmsElementLut::Dump(QonZStringEx2* out) {
  std::string body;
  QonZcmsAppendFormat(&body, "channels:i=%d o=%d\r\nentries :i=%d o=%d c=%d\r\n--- matrix ---\r\n",
                      int(GetInputChannels()), int(GetOutputChannels()), int(GetInputEntries()),
                      int(GetOutputEntries()), int(GetGridPoints()));
  for (uint32_t r = 0; r < 3; ++r)
    QonZcmsAppendFormat(&body, "%f %f %f\r\n", GetMatrixValue(r, 0), GetMatrixValue(r, 1), GetMatrixValue(r, 2));
  return FinishDump(out, body);
}

bool QonZcmsElementLut::DumpDetail(QonZStringEx2* out) {
  if (!out) return false;
  std::string body = "--- Input Table ---";
  for (uint32_t ch = 0; ch < GetInputChannels(); ++ch) {
    QonZcmsAppendFormat(&body, "\r\n%5d :", int(ch));
    for (uint32_t e = 0; e < GetInputEntries(); ++e) QonZcmsAppendFormat(&body, " %5d", int(GetInputTableValue(ch, e)));
  }
  body += "\r\n--- CLUT:Color LookUp Table ---";
  // Three input dimensions are walked, but never past the table's own
  // values: with fewer inputs the walk would otherwise print grid^3 rows.
  const uint64_t grid = GetGridPoints(), outs = GetOutputChannels();
  for (uint64_t a = 0; a < grid; ++a)
    for (uint64_t b = 0; b < grid; ++b) {
      // With 2 inputs, grid 3 and 1 output the table has 9 values: they all print under a = 0, and
      // for a = 1 the row start is already 9, so the walk stops at once.
      if (outs * ((grid * a + b) * grid) >= clutCount_) break;
      QonZcmsAppendFormat(&body, "\r\n[%5d,%5d]", int(a), int(b));
      for (uint64_t c = 0; c < grid && outs * ((grid * a + b) * grid + c) < clutCount_; ++c) {
        QonZcmsAppendFormat(&body, "\r\n%5d :", int(c));
        for (uint32_t o = 0; o < outs; ++o) {
          const uint32_t v = GetClutValue(uint32_t(a), uint32_t(b), uint32_t(c), o);
          QonZcmsAppendFormat(&body, " %5d[%04X]", int(v), v);
        }
      }
    }
  body += "\r\n--- Output Table ---";
  for (uint32_t ch = 0; ch < GetOutputChannels(); ++ch) {
    QonZcmsAppendFormat(&body, "\r\n%5d :", int(ch));
    for (uint32_t e = 0; e < GetOutputEntries(); ++e)
      QonZcmsAppendFormat(&body, " %5d", int(GetOutputTableValue(ch, e)));
  }
  out->SetBuffer(body.data(), int(body.size()));
  return true;
}
