// Decoder headers and tables.
#include "codecs/jpeg/QonBHJPEGDecoder.h"

#include <cstring>
#include <new>

#include "QonBasicLibs/core/QonZStorageMemBrowse.h"
#include "QonBasicLibs/metadata/QonZTiffExifBasicFunctions.h"
#include "QonBasicLibs/metadata/QonZTiffExifIFD.h"
#include "QonBasicLibs/metadata/QonZTiffExifTag.h"
#include "codecs/jpeg/QonBHError.h"
#include "codecs/jpeg/QonBHJCoefWriter.h"
#include "codecs/jpeg/QonBHJImageWriter.h"
#include "codecs/jpeg/QonBHJMarker.h"
#include "codecs/jpeg/QonBHJSegment.h"

namespace {

// Tells the colour kind from the component count and, for three components, from their ids in
// order: 1, 2, 3 gives YCbCr, while 82, 71, 66, the ASCII codes of R, G and B, gives RGB. The same
// ids in another order fall to OTHER. ParseFrameHeader calls it last, once the ids have been read.
int32_t ColourKindOf(const QonBHJImageInfo& info) {
  const QonBHJComponentInfo* c = info.components;
  switch (info.componentCount) {
    case 1:
      return QON_JPEG_COLOUR_GREY;
    case 3:
      if (c[0].id == 1 && c[1].id == 2 && c[2].id == 3) return QON_JPEG_COLOUR_YCBCR;
      if (c[0].id == 82 && c[1].id == 71 && c[2].id == 66) return QON_JPEG_COLOUR_RGB;
      return QON_JPEG_COLOUR_OTHER;
    case 4:
      return QON_JPEG_COLOUR_FOUR;
    default:
      return QON_JPEG_COLOUR_OTHER;
  }
}

}  // namespace

QonBHJPEGDecoder::QonBHJPEGDecoder() : QonBHJReadBuffer(nullptr) {}

QonBHJPEGDecoder::~QonBHJPEGDecoder() {
  DropWriter();
  delete reader;
  delete bitReader;
}

// Hands out bytes from the decoder's own buffer and advances the cursor. A count beyond what is
// buffered gives a short read, and zero or a negative count gives 0. With a null destination the
// bytes are skipped but still counted.
int32_t QonBHJPEGDecoder::Read(void* destination, int32_t count) {
  int32_t take = Buffered();
  if (count < take) take = count;
  if (take <= 0) return 0;
  if (destination) std::memcpy(destination, cursor, static_cast<size_t>(take));
  cursor += take;
  return take;
}

// Returning true lets the decode go on: ReportProgress turns a false into the cancel error.
bool QonBHJPEGDecoder::Progress(int32_t) { return true; }

// Starts a fresh byte reader over this decoder, so anything the old reader had pushed back or
// buffered is gone. Throws the memory error when none can be made.
void QonBHJPEGDecoder::ReplaceReader(bool share) {
  delete reader;
  // Cleared before the new reader is built, so that a constructor that throws leaves no dangling
  // pointer for the destructor to delete a second time.
  reader = nullptr;
  reader = new (std::nothrow) QonBHJReadBuffer(this, share);
  if (!reader) ThrowJpegErr(QON_JPEG_ERR_MEMORY);
}

// Moves the reader just past the start of image. Running out of data or markers also marks the
// decode as failed, while any other QonBHError, or reaching the search limit, just returns false;
// the two decode starts then set the failed state themselves.
bool QonBHJPEGDecoder::FindSOI() {
  try {
    if (ScanToJpegSoi([this] { return reader->ReadByte(); })) return true;
  } catch (const QonBHError& e) {
    if (e.kind == QON_JPEG_KIND_PROBLEM && (e.code == QON_JPEG_PROBLEM_END || e.code == QON_JPEG_PROBLEM_NO_MARKER)) {
      state = QON_JPEG_STATE_FAILED;
    }
  }
  return false;
}

// Reads the frame segment into info and works out the MCU layout. The layout is built in a copy
// and stored only after the checks have passed, so a refused frame leaves geometry as it was,
// though info may already be partly filled. geometryMarker must be set beforehand, as it selects
// how MCUs are counted.
void QonBHJPEGDecoder::ParseFrameHeader() {
  QonBHJSegment seg(reader);
  info.samplePrecision = static_cast<int32_t>(seg.ReadByte());
  info.height = static_cast<int32_t>(seg.ReadWord());
  info.width = static_cast<int32_t>(seg.ReadWord());
  int32_t n = static_cast<int32_t>(seg.ReadByte());
  if (n < 1 || n > 4) ThrowJpegErr(QON_JPEG_ERR_FRAME);
  info.componentCount = n;
  QonBHJMcuGeometry g = geometry;
  g.maxH = g.maxV = 0;
  g.blocksPerMcu = 0;
  for (int32_t i = 0; i < n; ++i) {
    QonBHJComponentInfo& c = info.components[i];
    c.id = static_cast<int32_t>(seg.ReadByte());
    // One byte holds both factors, horizontal in the high half: 0x21 gives h = 2 and v = 1, so two
    // blocks of this component in each MCU. Factors of 0x22, 0x11 and 0x11 add up to 4 + 1 + 1 = 6
    // blocks.
    uint32_t hv = seg.ReadByte();
    int32_t h = static_cast<int32_t>(hv >> 4);
    int32_t v = static_cast<int32_t>(hv & 15);
    // Sampling factors are 1 to 4; a 0 would divide the ratios.
    if (h < 1 || h > 4 || v < 1 || v > 4) ThrowJpegErr(QON_JPEG_ERR_FRAME);
    g.compH[i] = h;
    g.compV[i] = v;
    g.compBlocks[i] = h * v;
    c.quantTable = static_cast<int32_t>(seg.ReadByte());
    // Keeps the count at the highest index plus one, so index 3 gives 4 and is the last one
    // accepted by the test below.
    if (c.quantTable + 1 > quantTableCount) quantTableCount = c.quantTable + 1;
    if (quantTableCount > 4) ThrowJpegErr(QON_JPEG_ERR_FRAME);
    if (h > g.maxH) g.maxH = h;
    if (v > g.maxV) g.maxV = v;
    g.blocksPerMcu += h * v;
  }
  // One MCU has room for 10 blocks.
  if (g.blocksPerMcu > 10) ThrowJpegErr(QON_JPEG_ERR_FRAME);
  // Clears the entries of components this frame lacks, as the copy may still carry those of an
  // earlier frame with more components.
  for (int32_t i = n; i < 4; ++i) g.compH[i] = g.compV[i] = g.compBlocks[i] = 0;
  if (geometryMarker == kJpegSof0 || geometryMarker == kJpegSof2) {
    // Rounds up, so a partly covered MCU at the right edge counts as a whole one: with width 100
    // and maxH 2 an MCU is 16 pixels wide, and 99 / 16 + 1 = 7. Rows work the same way with maxV.
    g.mcusPerRow = (info.width - 1) / (8 * g.maxH) + 1;
    g.mcuRows = (info.height - 1) / (8 * g.maxV) + 1;
  } else if (geometryMarker == kJpegSof3) {
    // A lossless frame codes samples, not 8 by 8 blocks, so here each pixel position counts as one
    // MCU.
    g.mcusPerRow = info.width;
    g.mcuRows = info.height;
  }
  geometry = g;
  for (int32_t i = 0; i < n; ++i) {
    // How many times coarser this component is than the finest one: with maxH 2, a component with
    // factor 1 gets 2 and one with factor 2 gets 1. DecodeScan needs these for scans of a single
    // component. The division needs every factor to be at least 1, which was checked above.
    info.components[i].hRatio = g.maxH / g.compH[i];
    info.components[i].vRatio = g.maxV / g.compV[i];
  }
  info.colourKind = ColourKindOf(info);
}

// One segment may hold several tables, so reading goes on until the payload is used up.
// quantDefined keeps one bit for each table index, and DecodeScan refuses a scan whose component
// points at a table with its bit clear.
void QonBHJPEGDecoder::ParseQuantTables() {
  QonBHJSegment seg(reader);
  while (seg.Remaining() > 0) {
    uint32_t b = seg.ReadByte();
    // The high half gives the entry size and the low half the table index: 0x13 means 16-bit
    // entries for table 3.
    int32_t pq = static_cast<int32_t>(b >> 4);
    int32_t tq = static_cast<int32_t>(b & 15);
    if (tq > 3) ThrowJpegErr(QON_JPEG_ERR_TABLE_INDEX);
    if (tq > quantTableCount) quantTableCount = tq;
    if (pq > 1) ThrowJpegErr(QON_JPEG_ERR_TABLE);
    // A table cut short by the segment's end stays undefined.
    quantDefined &= static_cast<uint8_t>(~(1u << tq));
    for (int32_t i = 0; i < 64; ++i) {
      uint32_t v = pq == 0 ? seg.ReadByte() : seg.ReadWord();
      // Entries arrive in zigzag order and are stored in natural row order, so index i of the file
      // goes to position kJpegNaturalOrder[i].
      quantTables[tq][kJpegNaturalOrder[i]] = static_cast<uint16_t>(v);
    }
    // Set only after all 64 entries are in; an exception from a short segment skips this line and
    // leaves the bit cleared.
    quantDefined |= static_cast<uint8_t>(1u << tq);
  }
}

// Reads one or more Huffman tables from the segment. In each, a byte gives class and index, then
// come the symbol counts per code length, then the symbols themselves. Tables completed before a
// faulty one in the same segment remain usable.
void QonBHJPEGDecoder::ParseHuffmanTables() {
  QonBHJSegment seg(reader);
  while (seg.Remaining() > 0) {
    uint32_t b = seg.ReadByte();
    // The high half is the class, 0 for DC and 1 for AC, and the low half the index: 0x11 is AC
    // table 1.
    int32_t tc = static_cast<int32_t>(b >> 4);
    int32_t th = static_cast<int32_t>(b & 15);
    if (tc > 1) ThrowJpegErr(QON_JPEG_ERR_TABLE);
    if (th > 3) ThrowJpegErr(QON_JPEG_ERR_TABLE_INDEX);
    QonBHJHuffmanTable& table = tc == 0 ? dcTables[th] : acTables[th];
    // A table that cannot be read whole or does not make a code is refused
    // and leaves no table behind: scans using it are refused in turn,
    // instead of decoding with an older table of that index.
    table.Clear();
    QonBHJHuffmanSpec spec;
    uint32_t total = 0;
    for (uint32_t& count : spec.counts) {
      count = seg.ReadByte();
      total += count;
    }
    // More symbols than a table can hold.
    if (total > 256) ThrowJpegErr(QON_JPEG_ERR_TABLE);
    // Reads exactly as many symbols as the counts add up to, which is why the limit of 256 has to
    // be tested first.
    seg.ReadBytes(spec.values, static_cast<int32_t>(total));
    (tc == 0 ? dcSpecs[th] : acSpecs[th]) = spec;
    if (!table.Build(spec, tc == 0)) ThrowJpegErr(QON_JPEG_ERR_TABLE);
    // Highest index plus one for the class, so table 1 alone gives 2. The scan checks use it as an
    // upper bound, and 0 there means that no table has been given yet and the bound is not
    // applied.
    int32_t& count = tc == 0 ? dcTableCount : acTableCount;
    if (th + 1 > count) count = th + 1;
  }
}

void QonBHJPEGDecoder::ParseRestartInterval() {
  QonBHJSegment seg(reader);
  // In MCUs. An interval of 0 turns restarts off, since DecodeScan looks for restart markers only
  // when it is above 0.
  restartInterval = static_cast<int32_t>(seg.ReadWord());
}

// Reads which components a scan carries, their tables and its coefficient band. The scan is
// collected in a local and stored at the end, so a refused header leaves the previous scan in
// place; the table numbers in info are written as they are read.
void QonBHJPEGDecoder::ParseScanHeader() {
  QonBHJSegment seg(reader);
  int32_t ns = static_cast<int32_t>(seg.ReadByte());
  if (ns < 1 || ns > 4) ThrowJpegProblem(QON_JPEG_PROBLEM_SCAN_COMPS);
  QonBHJScanInfo s;
  for (int32_t i = 0; i < ns; ++i) {
    int32_t id = static_cast<int32_t>(seg.ReadByte());
    uint32_t t = seg.ReadByte();
    int32_t td = static_cast<int32_t>(t >> 4);
    int32_t ta = static_cast<int32_t>(t & 15);
    int32_t index = -1;
    // Components are named by the id from the frame header, not by position, so the id is turned
    // into an index here. With duplicate ids the first match wins.
    for (int32_t c = 0; c < info.componentCount && c < 4; ++c) {
      if (info.components[c].id == id) {
        index = c;
        break;
      }
    }
    if (index < 0) ThrowJpegProblem(QON_JPEG_PROBLEM_SCAN_ID);
    // Only four tables of each class exist.
    if (td > 3 || ta > 3) ThrowJpegErr(QON_JPEG_ERR_TABLE_INDEX);
    // One bit for each component index: a scan of components 0 and 2 has the mask 1 + 4 = 5.
    s.componentMask |= 1 << index;
    info.components[index].dcTable = td;
    info.components[index].acTable = ta;
    if ((dcTableCount != 0 && td >= dcTableCount) || (acTableCount != 0 && ta >= acTableCount)) {
      ThrowJpegProblem(QON_JPEG_PROBLEM_SCAN_TABLE);
    }
  }
  s.spectralStart = static_cast<int32_t>(seg.ReadByte());
  s.spectralEnd = static_cast<int32_t>(seg.ReadByte());
  // Successive approximation: the high half is the bit position of the previous pass and the low
  // half that of this one. A high half of 0 marks a first pass.
  uint32_t a = seg.ReadByte();
  s.approxHigh = static_cast<int32_t>(a >> 4);
  s.approxLow = static_cast<int32_t>(a & 15);
  // A band must lie within the 64 coefficients of a block.
  if (s.spectralEnd > 63 || s.spectralStart > s.spectralEnd) ThrowJpegProblem(QON_JPEG_PROBLEM_AC_RUN);
  scan = s;
}

// Reads the densities from an APP0 payload. A false result leaves info untouched, and
// ReadDensitySegment will then try the next APP0.
bool QonBHJPEGDecoder::JfifFields(QonBHJSegment& seg) {
  static const uint8_t kJfif[5] = {'J', 'F', 'I', 'F', 0};
  // The fields read below take 12 bytes: 5 for the signature with its zero, 2 for the version, 1
  // for the units and 2 for each density.
  if (seg.Remaining() < 12 || std::memcmp(seg.cursor, kJfif, 5) != 0) return false;
  seg.cursor += 5;
  if (seg.ReadByte() != 1) return false;
  seg.ReadByte();  // minor version
  uint32_t units = seg.ReadByte();
  int32_t x = static_cast<int32_t>(seg.ReadWord());
  int32_t y = static_cast<int32_t>(seg.ReadWord());
  if (units == 2) {
    // Dots per centimetre: both take the horizontal value in dots per inch.
    x = static_cast<int32_t>(x * 2.54 + 0.5);
    y = x;
  }
  info.xDensity = x;
  info.yDensity = y;
  return true;
}

// Finds the resolution in the TIFF structure that follows the Exif signature. Once the first
// directory has been read the result is true even if it holds no resolution, so later Exif
// segments are then skipped.
bool QonBHJPEGDecoder::ExifFields(QonBHJSegment& seg) {
  static const uint8_t kExif[6] = {'E', 'x', 'i', 'f', 0, 0};
  if (seg.Remaining() < 6 || std::memcmp(seg.cursor, kExif, 6) != 0) return false;
  const uint8_t* tiff = seg.cursor + 6;
  int32_t size = seg.Remaining() - 6;
  // A TIFF header takes 8 bytes: byte order, a fixed number and the offset of the first directory.
  if (size < 8) return false;
  bool bigEndian;
  if (tiff[0] == 'M' && tiff[1] == 'M') {
    bigEndian = true;
  } else if (tiff[0] == 'I' && tiff[1] == 'I') {
    bigEndian = false;
  } else {
    return false;
  }
  uint32_t ifd0 = ReadUInt32(tiff + 4, bigEndian);
  // The directory begins with a two-byte entry count that must lie inside the segment. The sum is
  // made in 64 bits because an offset of 0xFFFFFFFF plus 2 would wrap to 1 in 32 bits and pass.
  if (static_cast<int64_t>(ifd0) + 2 > size) return false;
  QonZStorageMemBrowse storage(tiff, size);
  storage.Seek(static_cast<int32_t>(ifd0), QON_SEEK_BEGIN);
  QonZTiffExifIFD ifd;
  if (ifd.ReadFrom(&storage, bigEndian, 0, true) != 0) return false;
  // A resolution that is absent or does not fit an integer leaves that
  // density as it was.
  auto resolution = [&](uint16_t id, int32_t* density) {
    QonZTiffExifTag tag;
    double value = 0;
    if (ifd.FindTag(&tag, id, nullptr) != 0 || tag.GetDoubleAt(&value, 0) != 0) return;
    // Written as a negated range so that a NaN, for which both comparisons are false, is refused
    // too. The limits lie just outside the int32 range because the cast drops the fraction:
    // 2147483647.5 still fits.
    if (!(value > -2147483649.0 && value < 2147483648.0)) return;
    *density = static_cast<int32_t>(value);
  };
  // Tags 282 and 283 are the TIFF XResolution and YResolution.
  resolution(282, &info.xDensity);
  resolution(283, &info.yDensity);
  return true;
}

bool QonBHJPEGDecoder::ParseJfifDensities() {
  QonBHJSegment seg(reader);
  return JfifFields(seg);
}

// The first JFIF (APP0) and the first Exif (APP1) segment that carry
// densities are read; later ones are skipped.
void QonBHJPEGDecoder::ReadDensitySegment(uint8_t marker, bool& jfifDone, bool& exifDone) {
  bool& done = marker == kJpegApp0 ? jfifDone : exifDone;
  if (done) {
    SkipSegment(reader);
  } else {
    done = marker == kJpegApp0 ? ParseJfifDensities() : ParseExifDensities();
  }
}

bool QonBHJPEGDecoder::ParseExifDensities() {
  QonBHJSegment seg(reader);
  return ExifFields(seg);
}

// Walks the markers without decoding pixels and returns whether a frame was met. Without tables it
// stops at the first baseline, extended or progressive frame; with tables it reads on to the first
// scan or the end of image, since tables may follow the frame. Out may be null.
bool QonBHJPEGDecoder::ReadHeader(QonBHJImageInfo* out, bool withTables) {
  QonBHJImageInfo cleared;
  if (out) *out = cleared;
  // Defaults for an image that states no density. They go into result at once, so a caller gets
  // them even if no frame is found.
  info.xDensity = info.yDensity = 72;
  info.samplePrecision = info.width = info.height = 0;
  info.componentCount = 0;
  info.colourKind = QON_JPEG_COLOUR_OTHER;
  info.frameMarker = 0;
  QonBHJImageInfo local;
  QonBHJImageInfo& result = out ? *out : local;
  result = info;
  quantTableCount = dcTableCount = acTableCount = 0;
  restartInterval = 0;

  bool found = false;
  try {
    ReplaceReader(false);
    if (!FindSOI()) return false;
    bool jfifDone = false;
    bool exifDone = false;
    bool stop = false;
    while (!stop) {
      uint32_t m = NextMarker(reader);
      switch (m) {
        case kJpegSof0:
        case kJpegSof1:
        case kJpegSof2:
          info.frameMarker = static_cast<int32_t>(m);
          ParseFrameHeader();
          result = info;
          found = true;
          stop = !withTables;
          break;
        // These kinds are reported by their marker alone: the header is not parsed, so width,
        // height and component count stay 0.
        case kJpegSof3:
        case kJpegSof5:
        case kJpegSof6:
        case kJpegSof7:
        case kJpegSof9:
        case kJpegSof10:
        case kJpegSof11:
        case kJpegSof13:
        case kJpegSof14:
        case kJpegSof15:
          info.frameMarker = static_cast<int32_t>(m);
          result = info;
          found = true;
          stop = true;
          break;
        case kJpegEoi:
        case kJpegSos:
          stop = true;
          break;
        case kJpegDqt:
          if (withTables) {
            ParseQuantTables();
          } else {
            SkipSegment(reader);
          }
          break;
        case kJpegApp0:
        case kJpegApp1:
          ReadDensitySegment(m, jfifDone, exifDone);
          break;
        default:
          if (!IsJpegStandalone(m)) SkipSegment(reader);
          break;
      }
    }
  } catch (const QonBHError&) {
    // An error after the frame does not take back the frame already reported.
    return found;
  }
  if (withTables) std::memcpy(result.quantTables, quantTables, sizeof quantTables);
  int32_t divisor = mode < 1 ? 1 : mode;
  if (mode == 8) {
    // At an eighth of the size each 8 by 8 block becomes one pixel, and whole MCUs are counted:
    // width 100 with maxH 2 has 7 MCUs and gives 14, where 100 / 8 would give 12. CreateWriter
    // sets the same size for a DC-only decode.
    result.outputWidth = geometry.mcusPerRow * geometry.maxH;
    result.outputHeight = geometry.mcuRows * geometry.maxV;
  } else {
    result.outputWidth = result.width / divisor;
    result.outputHeight = result.height / divisor;
  }
  return found;
}

// Copies the first segment with this marker, and with this signature if one is given, into out. A
// null signature accepts any payload, and a null out just tests whether the segment exists. The
// search ends at the first scan, and errors end it with false.
bool QonBHJPEGDecoder::ReadAppSegment(int32_t marker, QonZBuffer<uint8_t>* out, const char* signature) {
  bool result = false;
  try {
    ReplaceReader(false);
    if (!FindSOI()) return false;
    for (;;) {
      uint32_t m = NextMarker(reader);
      if (m == kJpegEoi || m == kJpegSos) return false;
      if (static_cast<int32_t>(m) == marker && !IsJpegStandalone(m)) {
        QonBHJSegment seg(reader);
        if (signature) {
          size_t n = std::strlen(signature);
          // Compares n + 1 bytes, so the signature's closing zero must be in the payload as well;
          // a longer name that merely starts the same does not match. The length test makes sure
          // those n + 1 bytes exist.
          if (static_cast<size_t>(seg.Length()) <= n || std::memcmp(seg.Payload(), signature, n + 1) != 0) continue;
        }
        if (!out) return true;
        if (!out->Alloc(seg.Length(), true)) ThrowJpegErr(QON_JPEG_ERR_MEMORY);
        std::memcpy(out->GetData(), seg.Payload(), static_cast<size_t>(seg.Length()));
        result = true;
        return result;
      }
      if (!IsJpegStandalone(m)) SkipSegment(reader);
    }
  } catch (const QonBHError&) {
  }
  return result;
}

// ---- Decoding steps ----

namespace {

// These tests sort errors into those that end a decode and those that cost just one segment or
// MCU. The catch blocks below depend on them.
bool IsEndOfData(const QonBHError& e) { return e.kind == QON_JPEG_KIND_PROBLEM && e.code == QON_JPEG_PROBLEM_END; }
bool IsNoMarker(const QonBHError& e) {
  return e.kind == QON_JPEG_KIND_PROBLEM && e.code == QON_JPEG_PROBLEM_NO_MARKER;
}
bool IsCancel(const QonBHError& e) { return e.kind == QON_JPEG_KIND_ERR && e.code == QON_JPEG_ERR_CANCELLED; }
// Drops the bits held at a restart. The marker the bit reader met is already
// handed back to the byte reader, so nothing more is read here: reading on
// would swallow the first bytes of the next interval.
void ClearBits(QonBHJReadBitBuffer* b) { b->Reset(); }

// Markers whose segments define the frame, its tables or a scan: when one
// cannot be used, the image cannot be decoded as stored.
bool IsImageSegment(uint32_t m) {
  return m == kJpegSof0 || m == kJpegSof2 || m == kJpegDht || m == kJpegSos || m == kJpegDqt || m == kJpegDri;
}

bool IsMemory(const QonBHError& e) { return e.kind == QON_JPEG_KIND_ERR && e.code == QON_JPEG_ERR_MEMORY; }

}  // namespace

void QonBHJPEGDecoder::DropWriter() {
  delete coefficientWriter;
  // Cleared because CreateWriter calls this before building the next writer and may throw in
  // between; the destructor then has nothing left to delete.
  coefficientWriter = nullptr;
}

void QonBHJPEGDecoder::ReportProgress() {
  // Progress counts in 1/256 of a percent, so 25600 is 100. The cap is needed because Finish adds
  // a full 25600 on top of what the scans added.
  int32_t percent = progress >> 8;
  if (percent > 100) percent = 100;
  // Progress is called only when the whole percent changes. lastPercent starts at -1, so the first
  // report, 0 percent, goes out too.
  if (percent != lastPercent) {
    lastPercent = percent;
    if (!Progress(percent)) ThrowJpegErr(QON_JPEG_ERR_CANCELLED);
  }
}

void QonBHJPEGDecoder::AddProgress(int32_t step) {
  progress += step;
  ReportProgress();
}

void QonBHJPEGDecoder::ResetPredictions() {
  for (QonBHJHuffmanDecoder& d : huffmanDecoders) d.Restart();
}

// Picks the writer for the frame: a shrinking one for DC-only decodes, one that buffers the whole
// image for progressive frames, whose blocks are refined over several scans, and a line buffer for
// the rest. The geometry is tested before anything is allocated.
void QonBHJPEGDecoder::CreateWriter() {
  DropWriter();
  if (!JpegGeometryFits(geometry)) ThrowJpegErr(QON_JPEG_ERR_FRAME);
  wholeImage = 0;
  if (dcOnly) {
    coefficientWriter = new QonBHJCoefWriteShrinkBuffer(&info, &geometry, sink);
    info.outputWidth = geometry.mcusPerRow * geometry.maxH;
    info.outputHeight = geometry.mcuRows * geometry.maxV;
  } else {
    if (info.frameMarker == kJpegSof2) {
      coefficientWriter = new QonBHJCoefWriteBuffer(&info, &geometry, sink);
      wholeImage = 1;
    } else {
      coefficientWriter = new QonBHJCoefWriteLineBuffer(&info, &geometry, sink);
    }
    info.outputWidth = info.width;
    info.outputHeight = info.height;
  }
  coefficientWriter->smoothChroma = writerOption;
  // The sink gets its size in MCUs, so this must come before any row is written.
  sink->SetArea(geometry.mcusPerRow, geometry.mcuRows, geometry.maxH, geometry.maxV);
}

// Swaps the line writer for one that holds the image. DecodeScan does this only before the first
// scan has decoded an MCU, so no decoded blocks are lost.
void QonBHJPEGDecoder::UseWholeImageWriter() {
  DropWriter();
  coefficientWriter = new QonBHJCoefWriteBuffer(&info, &geometry, sink);
  coefficientWriter->smoothChroma = writerOption;
  wholeImage = 1;
}

void QonBHJPEGDecoder::ClearForStart() {
  info.xDensity = info.yDensity = 96;
  info.colourKind = QON_JPEG_COLOUR_OTHER;
  info.frameMarker = 0;
  quantTableCount = dcTableCount = acTableCount = 0;
  // The quantisation values stay in memory, but with no bit set DecodeScan refuses them, so tables
  // of an earlier image cannot leak into this one.
  quantDefined = 0;
  for (int32_t i = 0; i < 4; ++i) {
    dcTables[i].Clear();
    acTables[i].Clear();
  }
  restartInterval = 0;
}

// With flush, the writer hands on its remaining rows and progress is brought to 100 percent. That
// report may cancel by throwing, in which case the state is not set to complete.
void QonBHJPEGDecoder::Finish(bool flush) {
  if (flush && coefficientWriter) {
    coefficientWriter->Flush(0);
    progress += 25600;
    ReportProgress();
  }
  state = QON_JPEG_STATE_COMPLETE;
}

// Runs the marker walk for a full or DC-only decode into output. True means that the image is
// finished or that the writer asked for a pause; in the second case the state is still decoding
// and DecodeNext carries on from there. False goes with the failed state.
bool QonBHJPEGDecoder::StartDecode(QonBHJImageWriter* output, bool dcOnlyDecode, bool noFinish) {
  sink = output;
  dcOnly = dcOnlyDecode ? 1 : 0;
  lastPercent = -1;
  progress = 0;
  state = QON_JPEG_STATE_DECODING;
  damage = 0;
  linesDelivered = 0;
  suspended = 0;
  DropWriter();
  try {
    // Thrown to reach the handler below, which sets the failed state.
    if (!sink) ThrowJpegErr(QON_JPEG_ERR_TABLE);
    ClearForStart();
    // Makes ParseFrameHeader count MCUs in 8 by 8 blocks, which holds for both frame kinds this
    // walk accepts.
    geometryMarker = kJpegSof0;
    ReplaceReader(false);
    if (!FindSOI()) {
      state = QON_JPEG_STATE_FAILED;
      return false;
    }
    ReportProgress();
  } catch (const QonBHError& e) {
    state = QON_JPEG_STATE_FAILED;
    if (IsCancel(e)) damage |= QON_JPEG_DAMAGE_CANCELLED;
    return false;
  }
  scanCount = 0;
  bool frameSeen = false;
  bool jfifDone = false;
  bool exifDone = false;
  for (;;) {
    uint32_t m = 0;
    try {
      m = NextMarker(reader);
      switch (m) {
        case kJpegSof0:
        case kJpegSof2:
          if (frameSeen) {
            state = QON_JPEG_STATE_FAILED;
            return false;
          }
          // Set before parsing, so a frame header that fails is not replaced by a later one: a
          // second frame ends the decode.
          frameSeen = true;
          info.frameMarker = static_cast<int32_t>(m);
          ParseFrameHeader();
          // Caught here because the outer handler would treat most of these errors as one lost
          // segment and read on, without a writer for the scans.
          try {
            CreateWriter();
          } catch (const QonBHError&) {
            // MCUs too large for the writers, or no memory for the blocks.
            state = QON_JPEG_STATE_FAILED;
            return false;
          }
          break;
        case kJpegDht:
          ParseHuffmanTables();
          break;
        case kJpegRst0:
        case kJpegRst1:
        case kJpegRst2:
        case kJpegRst3:
        case kJpegRst4:
        case kJpegRst5:
        case kJpegRst6:
        case kJpegRst7:
          break;
        case kJpegEoi:
          // Only buffered (progressive) images leave their rows to DecodeNext.
          Finish(!noFinish || !wholeImage || dcOnly);
          return true;
        case kJpegSos:
          // The first scan is all a DC-only decode uses, so the second one ends it.
          if (dcOnly && scanCount > 0) {
            Finish(true);
            return true;
          }
          DecodeScan(true);
          ++scanCount;
          if (suspended) return true;
          break;
        case kJpegDqt:
          ParseQuantTables();
          break;
        case kJpegDri:
          ParseRestartInterval();
          break;
        case kJpegApp0:
        case kJpegApp1:
          ReadDensitySegment(m, jfifDone, exifDone);
          break;
        default:
          if ((m >= kJpegApp2 && m <= kJpegApp15) || m == kJpegCom) {
            SkipSegment(reader);
            break;
          }
          // Frame kinds other than baseline and progressive end up here too, for example extended
          // sequential and lossless.
          state = QON_JPEG_STATE_FAILED;
          return false;
      }
    } catch (const QonBHError& e) {
      if (IsEndOfData(e) || IsNoMarker(e)) {
        state = QON_JPEG_STATE_FAILED;
        return false;
      }
      // A cancel, or memory running out, ends the decode with what it has.
      if (IsCancel(e) || IsMemory(e)) {
        if (IsCancel(e)) damage |= QON_JPEG_DAMAGE_CANCELLED;
        state = QON_JPEG_STATE_FAILED;
        return false;
      }
      // Other errors: the segment or scan is lost; markers are read on. A
      // lost table, frame or scan segment leaves the image damaged.
      if (IsImageSegment(m)) damage |= QON_JPEG_DAMAGE_DATA;
    }
  }
}

// Decodes the entropy data of one scan, MCU by MCU. With newScan the header is read and the bit
// reader, the decoders and the restart counters are set up; without it a scan that paused goes on
// at resumeRow with the state it left behind. A frame must have created the writer first.
void QonBHJPEGDecoder::DecodeScan(bool newScan) {
  if (!coefficientWriter) ThrowJpegProblem(QON_JPEG_PROBLEM_NO_FRAME);
  if (newScan) ParseScanHeader();
  // An AC scan holds nothing for a DC-only decode. The end-of-data error is used because
  // StartDecode stops on it instead of reading on.
  if (dcOnly && scan.spectralStart > 0) ThrowJpegProblem(QON_JPEG_PROBLEM_END);
  int32_t n = info.componentCount;
  // A baseline frame whose first scan carries fewer than all components
  // has its pixels only after the last scan: the row writer would make
  // rows of the first component alone, so the whole image is kept instead.
  if (newScan && scanCount == 0 && !dcOnly && !wholeImage && info.frameMarker == kJpegSof0 &&
      (scan.componentMask & ((1 << n) - 1)) != (1 << n) - 1) {
    UseWholeImageWriter();
  }
  QonBHJMcuGeometry g = geometry;
  int32_t all = (1 << n) - 1;
  int32_t inScan = 0;
  // A scan with fewer than all components must carry exactly one. Its MCU is then a single block,
  // and the blocks outside that component's own area are not coded.
  if ((scan.componentMask & all) != all) {
    int32_t only = -1;
    for (int32_t c = 0; c < n; ++c) {
      if (scan.componentMask & (1 << c)) {
        if (only >= 0) ThrowJpegProblem(QON_JPEG_PROBLEM_SCAN_COMPS);
        only = c;
      }
    }
    if (only < 0) ThrowJpegProblem(QON_JPEG_PROBLEM_SCAN_COMPS);
    g.blocksPerMcu = 1;
    g.maxH = g.maxV = 1;
    for (int32_t c = 0; c < 4; ++c) g.compBlocks[c] = g.compH[c] = g.compV[c] = c == only ? 1 : 0;
    // With width 100, maxH 2 and a component of factor 1, hRatio is 2 and 99 / 16 + 1 = 7 blocks
    // make a row. For a component of factor 2 it is 99 / 8 + 1 = 13, not the 14 that full MCUs
    // would hold.
    g.mcusPerRow = (info.width - 1) / (8 * info.components[only].hRatio) + 1;
    g.mcuRows = (info.height - 1) / (8 * info.components[only].vRatio) + 1;
    inScan = 1;
  } else {
    inScan = n;
  }
  // Kept for Resynchronise, which has to write the broken MCU with the layout of this scan rather
  // than that of the frame.
  scanGeometry = g;
  if (newScan) {
    // A new scan starts on a byte boundary, so no bits of the last one may remain. A resumed scan
    // keeps its bit reader, which stands in the middle of the data.
    delete bitReader;
    bitReader = nullptr;
    bitReader = new (std::nothrow) QonBHJReadBitBuffer(reader);
    if (!bitReader) ThrowJpegErr(QON_JPEG_ERR_MEMORY);
    for (int32_t c = 0; c < n; ++c) {
      if (!(scan.componentMask & (1 << c))) continue;
      const QonBHJComponentInfo& ci = info.components[c];
      if ((dcTableCount != 0 && ci.dcTable >= dcTableCount) || (acTableCount != 0 && ci.acTable >= acTableCount) ||
          (quantTableCount != 0 && ci.quantTable >= quantTableCount) || ci.dcTable > 3 || ci.acTable > 3 ||
          ci.quantTable < 0 || ci.quantTable > 3) {
        ThrowJpegProblem(QON_JPEG_PROBLEM_SCAN_TABLE);
      }
      // The tables the scan decodes with must exist: a quantisation table
      // never defined, or a Huffman table refused or never given, would
      // decode a wrong image without a word.
      bool usesDc = scan.spectralStart == 0 && (scan.approxHigh == 0 || scan.spectralEnd == 63);
      bool usesAc = scan.spectralStart > 0 || scan.spectralEnd == 63;
      if (!(quantDefined & (1u << ci.quantTable)) || (usesDc && !dcTables[ci.dcTable].HasCodes()) ||
          (usesAc && !acTables[ci.acTable].HasCodes())) {
        ThrowJpegProblem(QON_JPEG_PROBLEM_SCAN_TABLE);
      }
      huffmanDecoders[c].Setup(bitReader, &scan, &dcTables[ci.dcTable], &acTables[ci.acTable], dcOnly != 0);
      coefficientWriter->SetQuantTable(c, quantTables[ci.quantTable]);
    }
    // cycleBase is the MCU index that follows the interval closed by RST0 of the current group of
    // eight. With an interval of 4 it starts at 4, and the first marker is due after MCU 3.
    cycleBase = restartInterval;
    scanMcuCount = g.mcusPerRow * g.mcuRows;
    nextRestartMcu = restartInterval - 1;
    restartCount = 0;
    resumeRow = 0;
    // The scan's share of the image: coefficients times components, scaled so that a scan of
    // everything weighs 64 * 4 = 256. Times 100 that is 25600, the value for 100 percent.
    int32_t weight = (scan.spectralEnd - scan.spectralStart + 1) * inScan * 4 / n;
    if (restartInterval > 0) {
      // An interval of 1 would make the divisor 0. Few MCUs and a long interval can give 0
      // intervals, which the next line keeps out of its division.
      int32_t intervals = scanMcuCount / (restartInterval == 1 ? 1 : restartInterval - 1);
      progressStep = intervals == 0 ? weight : weight * 100 / intervals + 1;
    }
  }
  if (!bitReader) ThrowJpegProblem(QON_JPEG_PROBLEM_NO_FRAME);

  // Room for the 10 blocks that ParseFrameHeader allows at most in one MCU.
  int16_t blockStore[10][64];
  int16_t* blocks[10];
  for (int32_t k = 0; k < 10; ++k) blocks[k] = blockStore[k];
  // An AC scan of one component can run past blocks by end-of-band runs.
  int32_t runScan = -1;
  if (inScan == 1 && scan.spectralStart > 0) {
    for (int32_t c = 0; c < n; ++c) {
      if (scan.componentMask & (1 << c)) runScan = c;
    }
  }
  int32_t firstRow = resumeRow;
  int32_t index = g.mcusPerRow * firstRow;
  suspended = 0;
  for (int32_t row = firstRow; row < g.mcuRows; ++row) {
    // The row a scan resumes at is not tested again: the pause was decided before that row, and
    // testing it once more could stop the scan without any progress.
    if (row != firstRow) {
      if (coefficientWriter->RowDone()) coefficientWriter->Flush(0);
      if (coefficientWriter->MustPause()) {
        suspended = 1;
        resumeRow = row;
        return;
      }
    }
    // Driven by the MCU index, which a restart marker may move on: MCUs a
    // resynchronisation skips stay empty instead of shifting later rows.
    int64_t rowEnd = int64_t{row + 1} * g.mcusPerRow;
    for (; index < rowEnd; ++index) {
      try {
        if (runScan >= 0 && huffmanDecoders[runScan].eobRun > 0 && !coefficientWriter->McuMade(g, index)) {
          // A block of zeros inside an end-of-band run stays as it is: no
          // storage is made for it, so a few bits cannot claim the memory
          // of a whole image.
          --huffmanDecoders[runScan].eobRun;
        } else {
          coefficientWriter->PrepareMcu(g, index, blocks);
          int32_t k = 0;
          for (int32_t c = 0; c < n; ++c) {
            // The blocks of an MCU come component after component, and a component that is not in
            // the scan has a count of 0 and draws nothing from the data.
            for (int32_t b = 0; b < g.compBlocks[c] && k < 10; ++b) huffmanDecoders[c].DecodeBlock(blocks[k++]);
          }
        }
        // Bits taken past a marker or the end of the data: the MCU was
        // decoded from zeros and the entropy data ends here.
        bitReader->CheckOverrun();
        // No restart marker follows the last MCU of a scan, so none is looked for there.
        if (restartInterval > 0 && index == nextRestartMcu && index + 1 != scanMcuCount) {
          ClearBits(bitReader);
          uint32_t m = NextMarker(reader);
          if (m < 0xD0 || m > 0xD7) {
            // Handed back before the throw, so that the marker walk can still read it if
            // Resynchronise passes the error on.
            reader->pushedMarker = static_cast<uint8_t>(m);
            ThrowJpegMarker(static_cast<int32_t>(m));
          }
          int32_t rst = static_cast<int32_t>(m) - 0xD0;
          progress += progressStep;
          ReportProgress();
          // Markers run from RST0 to RST7 and start over, so the expected number is the count
          // modulo 8. Only a match resets the predictions.
          if (rst == restartCount % 8) {
            ResetPredictions();
            // For a marker in its place this changes nothing: with interval 4 and cycleBase 4,
            // RST1 comes after MCU 7 and gives 4 * 1 + 4 - 1 = 7.
            index = restartInterval * rst + cycleBase - 1;
          }
          ++restartCount;
          // After RST7 the group is over and the base moves on by eight intervals. With interval 4
          // that marker follows MCU 31, so the base becomes 4 + 31 + 1 = 36, and the next RST0
          // gives 36 - 1 = 35.
          if (restartCount % 8 == 0) cycleBase = restartInterval + index + 1;
          nextRestartMcu = restartInterval + index;
        }
      } catch (const QonBHError& e) {
        // A marker met inside the entropy data. If it is a restart marker the scan can go on from
        // it, otherwise Resynchronise throws the error again and the scan ends.
        if (e.kind == QON_JPEG_KIND_MARKER) {
          damage |= QON_JPEG_DAMAGE_DATA;
          Resynchronise(e, &index, blocks);
        } else if (IsCancel(e) || IsEndOfData(e) || IsMemory(e)) {
          // A cancel stops the decode; at the end of the data no further
          // MCU can be decoded.
          throw;
        } else {
          damage |= QON_JPEG_DAMAGE_DATA;
          // An error after the data ran out: the entropy data ends here as
          // well, or every later MCU would decode from zeros.
          if (bitReader->Overrun()) {
            // ThrowOverrun tells what stopped the bits: the end of the data leaves the scan, while
            // a marker is handled like one met directly.
            try {
              bitReader->ThrowOverrun();
            } catch (const QonBHError& overrun) {
              if (IsEndOfData(overrun)) throw;
              Resynchronise(overrun, &index, blocks);
            }
          }
        }
      }
    }
  }
  suspended = 0;
}

// Picks the scan up again at a restart marker that came when it was not due. The error is passed
// on when its marker is no restart marker or the image has no restart interval.
void QonBHJPEGDecoder::Resynchronise(const QonBHError& error, int32_t* index, int16_t** blocks) {
  // Writes the MCU the error broke off, with whatever its blocks hold by now.
  coefficientWriter->WriteMcu(scanGeometry, *index, blocks);
  int32_t marker = error.GetMarker();
  int32_t n = marker - 0xD0;
  if (n < 0 || n > 7 || restartInterval == 0) throw error;
  // The restart marker is taken here.
  reader->pushedMarker = 0;
  ResetPredictions();
  ClearBits(bitReader);
  progress += progressStep;
  ReportProgress();
  restartCount %= 8;
  // MCUs left until the next marker was due. With an interval of 16, an error at MCU 29 and a
  // marker due after 31, this is 2, below a quarter of the interval. RST1 with cycleBase 16 then
  // sets the index to 16 + 16 - 1 = 31, and the loop goes on at 32.
  int32_t distance = nextRestartMcu - *index;
  if (distance < restartInterval / 4 || distance > 3 * restartInterval / 4) {
    int32_t wrap = n - restartCount + 8;
    if (wrap >= 0 && wrap <= 2) n += 8;
    *index = restartInterval * n + cycleBase - 1;
    restartCount = n + 1;
    if (restartCount % 8 == 0) cycleBase = restartInterval + *index + 1;
    nextRestartMcu = restartInterval + *index;
  }
}

// Carries on the marker walk after a paused scan has ended, until the image is finished, the scan
// pauses again or an error ends it. Errors that are not final cost one segment, and the loop reads
// on.
bool QonBHJPEGDecoder::ContinueSequential() {
  while (state == QON_JPEG_STATE_DECODING) {
    try {
      uint32_t m = NextMarker(reader);
      if (m >= kJpegSof1 && m <= kJpegSof15 && m != kJpegDht && m != kJpegDac) continue;
      if (IsJpegRestart(m)) continue;
      if (m == kJpegEoi) {
        Finish(true);
        return true;
      }
      if (m == kJpegSos) {
        DecodeScan(false);
        if (suspended) return true;
        continue;
      }
      if (!IsJpegStandalone(m)) SkipSegment(reader);
    } catch (const QonBHError& e) {
      if (IsEndOfData(e)) {
        if (coefficientWriter) {
          try {
            // Rows decoded before the data ran out are still handed on. A second error here is
            // dropped, since the decode has failed anyway.
            coefficientWriter->Flush(0);
          } catch (const QonBHError&) {
          }
        }
        state = QON_JPEG_STATE_FAILED;
        return false;
      }
      if (IsNoMarker(e) || IsCancel(e) || IsMemory(e)) {
        if (IsCancel(e)) damage |= QON_JPEG_DAMAGE_CANCELLED;
        state = QON_JPEG_STATE_FAILED;
        return false;
      }
    }
  }
  return false;
}

// Delivers one row into buffer. With mode above 1 the rows come from the line decoder that
// StartYCbCrDecode set up; otherwise the first call starts the decode and later calls continue it
// whenever the sink has no row ready.
bool QonBHJPEGDecoder::DecodeNext(uint8_t* buffer) {
  if (mode > 1) {
    if (!lineDecoder || state == QON_JPEG_STATE_FAILED) return false;
    try {
      if (lineDecoder->NextLine(buffer)) {
        ++linesDelivered;
        return true;
      }
      // A damaged row returns false but still counts as delivered, and the state is not set to
      // failed, so the following rows can still be asked for.
      if (lineDecoder->RowFailed()) {
        damage |= QON_JPEG_DAMAGE_DATA;
        ++linesDelivered;
      } else {
        state = QON_JPEG_STATE_COMPLETE;
      }
    } catch (const QonBHError& e) {
      if (IsCancel(e)) damage |= QON_JPEG_DAMAGE_CANCELLED;
      damage |= QON_JPEG_DAMAGE_DATA;
      state = QON_JPEG_STATE_FAILED;
    }
    return false;
  }
  bool result = false;
  try {
    if (!rowsStarted) {
      // Set before the start, so a decode that fails is not started anew by the next call.
      rowsStarted = 1;
      // A failed start is not final while the sink already holds rows: those are delivered first.
      if (!StartDecode(sink, false, true) && !(sink && sink->HasLine())) return false;
    }
    if (!sink || linesDelivered >= info.height) return false;
    if (!sink->HasLine()) {
      if (state == QON_JPEG_STATE_DECODING) {
        if (suspended) {
          try {
            DecodeScan(false);
          } catch (const QonBHError& e) {
            if (IsCancel(e) || IsEndOfData(e) || IsMemory(e)) throw;
            suspended = 0;  // the scan ended at a marker; read on from it
          }
        }
        if (!suspended) ContinueSequential();
      } else if (state == QON_JPEG_STATE_COMPLETE) {
        // A buffered image is turned into rows one MCU row at a time. With maxV 2 a band has 16
        // lines, so after 32 lines r is 2, and with 7 MCUs per row the MCUs from 14 up to 21 are
        // emitted.
        int32_t band = 8 * geometry.maxV;
        if (coefficientWriter && band > 0 && linesDelivered % band == 0) {
          int32_t r = linesDelivered / band;
          coefficientWriter->EmitMcus(r * geometry.mcusPerRow, (r + 1) * geometry.mcusPerRow);
        }
      }
    }
    if (sink->HasLine()) {
      result = sink->TakeLine(buffer);
    } else {
      // Still decoding: no row this time, the count stays.
      return state == QON_JPEG_STATE_DECODING;
    }
  } catch (const QonBHError& e) {
    if (IsCancel(e)) damage |= QON_JPEG_DAMAGE_CANCELLED;
    state = QON_JPEG_STATE_FAILED;
    return false;
  }
  if (result) ++linesDelivered;
  return result;
}

// Reads the headers up to the first baseline scan and hands the rest to a line decoder, from which
// DecodeNext then takes its rows. Besides baseline only lossless frames are accepted, and
// progressive ones fail at the default case.
bool QonBHJPEGDecoder::StartYCbCrDecode(int32_t selector, bool anyColourKind) {
  lastPercent = -1;
  progress = 0;
  state = QON_JPEG_STATE_DECODING;
  damage = 0;
  linesDelivered = 0;
  lineDecoder.reset();
  DropWriter();
  try {
    ClearForStart();
    info.outputWidth = info.outputHeight = 0;
    // Reads the storage's memory in place when the decoder borrows it.
    ReplaceReader(true);
    if (!FindSOI()) {
      state = QON_JPEG_STATE_FAILED;
      return false;
    }
    // No frame yet: a scan header that comes before one must not start a line decoder.
    geometryMarker = -1;
    ReportProgress();
  } catch (const QonBHError&) {
    state = QON_JPEG_STATE_FAILED;
    return false;
  }
  bool frameSeen = false;
  bool jfifDone = false;
  bool exifDone = true;  // Exif densities are not read on this path
  for (;;) {
    try {
      uint32_t m = NextMarker(reader);
      switch (m) {
        case kJpegSof0:
        case kJpegSof3:
          if (frameSeen) {
            state = QON_JPEG_STATE_FAILED;
            return false;
          }
          frameSeen = true;
          geometryMarker = static_cast<int32_t>(m);
          info.frameMarker = static_cast<int32_t>(m);
          ParseFrameHeader();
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
        case kJpegRst0:
        case kJpegRst1:
        case kJpegRst2:
        case kJpegRst3:
        case kJpegRst4:
        case kJpegRst5:
        case kJpegRst6:
        case kJpegRst7:
          break;
        case kJpegEoi:
          state = QON_JPEG_STATE_COMPLETE;
          return true;
        case kJpegApp0:
          ReadDensitySegment(static_cast<uint8_t>(m), jfifDone, exifDone);
          break;
        case kJpegSos: {
          ParseScanHeader();
          // For a scan outside a baseline frame no line decoder is made, and the walk goes on to
          // the next marker.
          if (geometryMarker != kJpegSof0) break;
          lineDecoder.reset(new (std::nothrow) QonBHJYCbCrLineDecoder());
          if (!lineDecoder) {
            state = QON_JPEG_STATE_FAILED;
            return false;
          }
          bool taken = lineDecoder->Begin(reader, &scan, &info, &geometry, dcTables, acTables, quantTables,
                                          quantDefined, restartInterval, selector, mode, anyColourKind);
          // When Begin declines the image, the line decoder is dropped as well, so that DecodeNext
          // finds none and returns false.
          if (!taken) {
            lineDecoder.reset();
            state = QON_JPEG_STATE_FAILED;
          }
          return taken;
        }
        default:
          if (IsJpegSkippedApp(m)) {
            SkipSegment(reader);
            break;
          }
          state = QON_JPEG_STATE_FAILED;
          return false;
      }
    } catch (const QonBHError& e) {
      // The end of the data, no marker, a cancel or memory running out end
      // the start; other errors lose the segment and markers are read on.
      if (IsEndOfData(e) || IsNoMarker(e) || IsCancel(e) || IsMemory(e)) {
        state = QON_JPEG_STATE_FAILED;
        return false;
      }
    }
  }
}
