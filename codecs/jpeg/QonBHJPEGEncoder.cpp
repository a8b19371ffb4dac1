// The JPEG encoder.
#include "codecs/jpeg/QonBHJPEGEncoder.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "QonBasicLibs/core/QonZStopRequest.h"
#include "QonBasicLibs/metadata/QonZTiffExif.h"
#include "codecs/jpeg/QonBHError.h"
#include "platform/File.h"
#include "platform/PrivateWorkFolder.h"

namespace {

// Payload bytes one marker segment can hold: the 16-bit length reaches 65535 and includes its own
// two bytes, which leaves 65533.
constexpr int32_t kMaxPayload = 65533;         // a segment's length word counts itself
constexpr int32_t kIccHeaderSize = 14;         // "ICC_PROFILE" 0, chunk number, chunk count
// Profile bytes per chunk, 65533 - 14 = 65519, since every chunk repeats the 14-byte header.
constexpr int32_t kIccChunk = kMaxPayload - kIccHeaderSize;
constexpr uint8_t kIccSignature[12] = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0};

// True for an entry that carries a complete profile as chunk 1 of 1. Only such an entry may be
// split: one that is already part of a numbered series would get wrong chunk numbers. The size
// test comes first because bytes 12 and 13 are read after it, and the comparison includes the zero
// that ends the signature.
bool IsWholeIccProfile(const QonZBuffer<uint8_t>* e) {
  return e->GetCount() >= kIccHeaderSize && std::memcmp(e->GetData(), kIccSignature, 12) == 0 &&
         e->GetData()[12] == 1 && e->GetData()[13] == 1;
}

// Rounds up the number of chunks for the profile without its header. An entry of 65534 bytes holds
// 65520 profile bytes, one more than a chunk takes, so the result is (65520 + 65518) / 65519 = 2.
int32_t IccChunkCount(int32_t entrySize) { return (entrySize - kIccHeaderSize + kIccChunk - 1) / kIccChunk; }

// Setup calls this before anything depends on the mode. ModeDivisors treats every value it does
// not list as undivided, so an unknown mode has to be refused here.
bool ValidMode(int32_t mode) {
  switch (mode) {
    case kJpegChromaKept: case kJpegChroma420Jfif: case kJpegChroma422Jfif: case kJpegChroma444Jfif:
    case kJpegChroma422Exif: case kJpegChroma422Bare: case kJpegChroma420Exif: case kJpegChroma444Exif:
      return true;
    default:
      return false;
  }
}

// Chroma divisors of a mode.
void ModeDivisors(int32_t mode, int32_t* h, int32_t* v) {
  switch (mode) {
    case kJpegChroma420Jfif: case kJpegChroma420Exif: *h = 2; *v = 2; break;
    case kJpegChroma422Jfif: case kJpegChroma422Exif: case kJpegChroma422Bare: *h = 2; *v = 1; break;
    default: *h = 1; *v = 1; break;
  }
}

// Each entry gives the first and last coefficient, the high and low bit positions, and the
// component, where -1 means all of them. This script splits by frequency only: the DC values of
// all components come first, and component 0 then gets its AC bands 1-2, 3-5, 6-9 and 10-63 around
// the full AC scans of components 2 and 1.
const QonBHJEncodeScan kScript2[] = {{0, 0, 0, 0, -1}, {1, 2, 0, 0, 0},  {3, 5, 0, 0, 0},  {1, 63, 0, 0, 2},
                                     {1, 63, 0, 0, 1}, {6, 9, 0, 0, 0},  {10, 63, 0, 0, 0}};
// This script also splits by bit position. The AC coefficients of component 0 are sent without
// their two lowest bits (bands 1-5 and 6-63), then refined from bit 2 to 1 and from 1 to 0. The DC
// values and the other components leave out one bit and refine it once. A refinement scan has to
// follow the scan that sent the higher bits, so the order matters.
const QonBHJEncodeScan kScript4[] = {{0, 0, 0, 1, -1}, {1, 5, 0, 2, 0},  {1, 63, 0, 1, 2}, {1, 63, 0, 1, 1},
                                     {6, 63, 0, 2, 0}, {1, 63, 2, 1, 0}, {0, 0, 1, 0, -1}, {1, 63, 1, 0, 2},
                                     {1, 63, 1, 0, 1}, {1, 63, 1, 0, 0}};

// Read by encoders on any thread; tests switch it.
std::atomic<bool> gBands{true};

}  // namespace

// UseBands reads the switch while an encode is being prepared, so a change does not affect an
// encode that already has its band stream.
bool SetJpegEncodeBands(bool on) {
  gBands = on;
  return on;
}

bool GetJpegEncodeBands() { return gBands; }

// The scan data of a band-coded encode, kept until the scan is written: the
// bytes in chunks, how many of them each MCU added, and the coding error
// that stopped it, if any. The first chunks stay in memory; later full ones
// go to an unnamed scratch file in the private work folder (memory again
// when none can be had), so that a large picture's scan, coded while the
// develop that feeds it still runs, does not add to the process's memory.
struct QonBHJBandStream final : QonBHJWriteBuffer {
  static constexpr int64_t kChunk = int64_t{1} << 20;
  // Chunks of finished streams kept for the next encodes, at most this
  // many: fresh memory costs a page fault for every 4 KiB on first touch,
  // which took about a third of an encode's time.
  static constexpr size_t kKeptChunks = 16;
  // Chunks held in memory before full ones go to the scratch file.
  static constexpr size_t kInMemory = 4;

  QonBHJBandStream() = default;
  QonBHJBandStream(const QonBHJBandStream&) = delete;
  QonBHJBandStream& operator=(const QonBHJBandStream&) = delete;
  // Hands the chunks over for later encodes, the read-back buffer included, until kKeptChunks are
  // stored; the rest are freed with the vector. The lock is needed because encoders on other
  // threads share the store.
  ~QonBHJBandStream() override {
    std::lock_guard<std::mutex> lock(KeptMutex());
    std::vector<std::unique_ptr<uint8_t[]>>& kept = Kept();
    if (reading) chunks.push_back(std::move(reading));
    for (std::unique_ptr<uint8_t[]>& c : chunks) {
      if (kept.size() >= kKeptChunks) break;
      // A null entry is a chunk whose bytes went to the scratch file, so there is no memory to
      // hand on.
      if (c == nullptr) continue;
      try {
        kept.push_back(std::move(c));
      } catch (const std::bad_alloc&) {
        // Running out of memory here only means that fewer chunks are kept. The exception must not
        // leave the destructor.
        break;
      }
    }
  }
  static std::mutex& KeptMutex() {
    static std::mutex m;
    return m;
  }
  static std::vector<std::unique_ptr<uint8_t[]>>& Kept() {
    static std::vector<std::unique_ptr<uint8_t[]>> kept;
    return kept;
  }
  // A kept chunk, else a new one; null when memory runs out.
  static std::unique_ptr<uint8_t[]> TakeChunk() {
    {
      std::lock_guard<std::mutex> lock(KeptMutex());
      std::vector<std::unique_ptr<uint8_t[]>>& kept = Kept();
      if (!kept.empty()) {
        std::unique_ptr<uint8_t[]> c = std::move(kept.back());
        kept.pop_back();
        return c;
      }
    }
    // The chunk is not cleared, and a kept one still holds old bytes. Readers must therefore stay
    // below size.
    return std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[kChunk]);
  }

  // Where chunk i (not held in memory) lies in the scratch file.
  static int64_t SpillOffset(size_t i) { return int64_t(i - kInMemory) * kChunk; }

  // The buffer for a new chunk after the full chunk before it: that one's,
  // once written to the scratch file; null when it stays in memory.
  std::unique_ptr<uint8_t[]> SpillLast() {
    const size_t last = chunks.size() - 1;
    if (chunks.size() <= kInMemory || spillFailed || chunks[last] == nullptr) return nullptr;
    if (!spill.IsOpen()) {
      const std::string folder = plat::PrivateWorkFolder();
      std::string path;
      if (folder.empty() || !plat::CreateTempFileBeside((folder + "/jpeg-scan").c_str(), &path, &spill)) {
        spillFailed = true;
        return nullptr;
      }
      // Unnamed: the file goes with its descriptor, however the process ends.
      plat::RemoveFile(path.c_str());
    }
    if (spill.WriteAt(SpillOffset(last), chunks[last].get(), kChunk) != kChunk) {
      spillFailed = true;
      return nullptr;
    }
    // Moving the pointer out leaves a null entry in chunks, and that null is how Chunk knows to
    // look in the file.
    return std::move(chunks[last]);
  }

  void PutByte(uint8_t byte) override { PutBytes(&byte, 1); }
  // Appends across chunk borders, copying at most up to the end of the current chunk in each
  // round. When memory runs out it sets failed and drops this and all later data, with no
  // exception. PrepareBands checks the flag once the image is done.
  void PutBytes(const uint8_t* data, int32_t count) override {
    while (count > 0 && !failed) {
      const int64_t at = size % kChunk;
      // A new chunk is due only when the next byte falls on a border and no chunk exists for it
      // yet. At size 1 MiB with one chunk, 1 MiB / kChunk = 1 equals the chunk count, so chunk 1
      // is added.
      if (at == 0 && size / kChunk == int64_t(chunks.size())) {
        std::unique_ptr<uint8_t[]> chunk = chunks.empty() ? nullptr : SpillLast();
        if (chunk == nullptr) chunk = TakeChunk();
        if (chunk == nullptr) {
          failed = true;
          return;
        }
        try {
          chunks.push_back(std::move(chunk));
        } catch (const std::bad_alloc&) {
          failed = true;
          return;
        }
      }
      const int32_t n = int32_t(std::min<int64_t>(count, kChunk - at));
      std::memcpy(chunks[size_t(size / kChunk)].get() + at, data, size_t(n));
      size += n;
      data += n;
      count -= n;
    }
  }
  // The bytes of chunk i, read back from the scratch file when they went
  // there (one chunk at a time is read back); throws when the read fails.
  const uint8_t* Chunk(size_t i) const {
    if (chunks[i]) return chunks[i].get();
    if (readingIndex != i) {
      if (reading == nullptr) reading = TakeChunk();
      if (reading == nullptr) ThrowJpegError(QonBHError(QON_JPEG_ERR_MEMORY, QON_JPEG_KIND_ERR));
      // The index is cleared before the read and set after it. If the read throws, the half-filled
      // buffer is not taken for a valid chunk on the next call.
      readingIndex = SIZE_MAX;
      // A whole chunk can be asked for because only full chunks are written to the file; the last,
      // partly filled one is still in memory.
      if (spill.ReadAt(SpillOffset(i), reading.get(), kChunk) != kChunk)
        ThrowJpegError(QonBHError(QON_JPEG_PROBLEM_WRITE, QON_JPEG_KIND_PROBLEM));
      readingIndex = i;
    }
    return reading.get();
  }
  // Bytes [from, from + count) into out.
  void CopyTo(int64_t from, int64_t count, QonBHJWriteSimpleBuffer* out) const {
    while (count > 0) {
      const int64_t at = from % kChunk;
      const int64_t n = std::min(count, kChunk - at);
      out->PutData(Chunk(size_t(from / kChunk)) + at, n);
      from += n;
      count -= n;
    }
  }

  plat::File spill;
  bool spillFailed = false;
  // The read-back buffer and its index act as a cache of one chunk. They are mutable so that a
  // const stream can be replayed.
  mutable std::unique_ptr<uint8_t[]> reading;
  mutable size_t readingIndex = SIZE_MAX;
  std::vector<std::unique_ptr<uint8_t[]>> chunks;
  int64_t size = 0;
  bool failed = false;  // memory for a chunk not obtained
  // The number of bytes each MCU added, in coding order. ReplayBands uses it to cut the stream
  // back into the same portions.
  std::vector<uint16_t> mcuBytes;
  // When this is 0 or above, mcuBytes ends with the entry of that MCU, and errorCode and errorKind
  // hold what was thrown.
  int64_t failedMcu = -1;  // the MCU whose coding threw
  int32_t errorCode = 0, errorKind = 0;
};

// The output buffer is built over the encoder itself, so the bytes collected in out_ are delivered
// through the encoder's own write methods.
QonBHJPEGEncoder::QonBHJPEGEncoder(QonBHJImageReader* source) : source_(source), out_(this) {}

QonBHJPEGEncoder::~QonBHJPEGEncoder() = default;

// Wraps the Exif data in a segment table and leaves the rest to Prepare. Without Exif data, or
// without memory for the table, Prepare gets null: an Exif-ordered stream then has its segment
// built by Setup, and the other orders go without extra segments.
bool QonBHJPEGEncoder::Encode(const JpegEncodeParams* params, int32_t script, bool encodeNow, int32_t restartRows,
                              int32_t mode, QonZTiffExif* exif, const QonBHJThumbnail* thumbnail, bool averageChroma,
                              bool standardTables) {
  std::unique_ptr<JpegAppSegments> table;
  if (exif != nullptr) {
    table.reset(new (std::nothrow) JpegAppSegments());
    if (table) table->SetExifAppSegment(exif);
  }
  return Prepare(params, script, encodeNow, restartRows, mode, table.get(), thumbnail, averageChroma, standardTables);
}

// Checks and fixes all settings, computes the coefficients, and writes the stream when encodeNow
// is set. Otherwise the coefficients stay in place for a later WriteStream. The band way also
// codes the scan while the coefficients are computed; the other way fills the whole buffer first.
bool QonBHJPEGEncoder::Prepare(const JpegEncodeParams* params, int32_t script, bool encodeNow, int32_t restartRows,
                               int32_t mode, const JpegAppSegments* appSegments, const QonBHJThumbnail* thumbnail,
                               bool averageChroma, bool standardTables) {
  continue_ = true;
  coefficients_.reset();
  band_.reset();
  // Setup comes before ResetProgress and UseBands, since both read the scans and the geometry it
  // settles.
  if (!Setup(params, script, restartRows, mode, appSegments, thumbnail, standardTables)) return false;
  ResetProgress();
  const int32_t method = averageChroma ? QON_JPEG_SUBSAMPLE_AVERAGE : QON_JPEG_SUBSAMPLE_DECIMATE;
  if (UseBands()) {
    if (!PrepareBands(method)) return false;
    return encodeNow ? WriteStream(coefficients_.get()) : true;
  }
  coefficients_.reset(new (std::nothrow) QonBHJCoefReadBuffer(frame_, geometry_, quant_, source_, this, method));
  if (!coefficients_) {
    error_ = QON_JPEG_ENC_NO_MEMORY;
    return false;
  }
  switch (coefficients_->Fill()) {
    case QonBHJCoefReadBuffer::kFilled:
      break;
    // A cancel sets no error code here, which lets the caller tell it from a failure.
    case QonBHJCoefReadBuffer::kCancelled:
      coefficients_.reset();
      return false;
    case QonBHJCoefReadBuffer::kNoMemory:
      coefficients_.reset();
      error_ = QON_JPEG_ENC_NO_MEMORY;
      return false;
    case QonBHJCoefReadBuffer::kSourceFailed:
      coefficients_.reset();
      error_ = QON_JPEG_ENC_SOURCE;
      return false;
  }
  return encodeNow ? WriteStream(coefficients_.get()) : true;
}

// Validates the input and derives the frame, scans, sampling, tables and segments. The steps
// depend on each other: the chroma divisors must be set before SetSampling, and SetSampling must
// run before SetQuantTables, which uses the table count or replaces it. Every refusal sets error_.
bool QonBHJPEGEncoder::Setup(const JpegEncodeParams* params, int32_t script, int32_t restartRows, int32_t mode,
                             const JpegAppSegments* appSegments, const QonBHJThumbnail* thumbnail,
                             bool standardTables) {
  if (thumbnail != nullptr && thumbnail->length > kMaxThumbnail) {
    error_ = QON_JPEG_ENC_THUMBNAIL;
    return false;
  }
  if (!ValidMode(mode)) {
    error_ = QON_JPEG_ENC_MODE;
    return false;
  }
  mode_ = mode;
  exifOrder_ = false;
  // The bare order follows from the mode alone, while the Exif order below also needs a
  // three-component YCbCr frame.
  bareOrder_ = mode == kJpegChroma422Bare;
  standardTables_ = standardTables;
  ownedSegments_.reset();
  segments_ = appSegments;
  hasThumbnail_ = thumbnail != nullptr && thumbnail->data != nullptr && thumbnail->length > 0;
  thumbnail_ = hasThumbnail_ ? *thumbnail : QonBHJThumbnail();
  if (params == nullptr || !source_->GetFrameInfo(&frame_)) {
    error_ = QON_JPEG_ENC_PARAMS;
    return false;
  }
  if (frame_.componentCount < 1 || frame_.componentCount > 4) {
    error_ = QON_JPEG_ENC_PARAMS;
    return false;
  }
  // Only YCbCr frames get new chroma divisors; any other frame keeps the ratios its source gave.
  // For a 4:2:0 mode component 0 gets 1x1 and the two chroma components 2x2, which SetSampling
  // turns into 2x2, 1x1 and 1x1 blocks, six per MCU.
  if (mode != kJpegChromaKept && frame_.colourKind == QON_JPEG_COLOUR_YCBCR && frame_.componentCount == 3) {
    int32_t h, v;
    ModeDivisors(mode, &h, &v);
    frame_.components[0].hRatio = frame_.components[0].vRatio = 1;
    for (int32_t c = 1; c < 3; ++c) {
      frame_.components[c].hRatio = h;
      frame_.components[c].vRatio = v;
    }
    exifOrder_ = IsExifChromaMode(mode);
  }
  // The frame's size must fit the 16-bit fields of the frame header.
  if (frame_.width < 1 || frame_.width > 65535 || frame_.height < 1 || frame_.height > 65535) {
    error_ = QON_JPEG_ENC_FRAME_SIZE;
    return false;
  }
  SetScript(script);
  // A count of 0 means an unknown script number. The scripts with several scans name components 0
  // to 2, so they fit only frames with exactly three components.
  if (scanCount_ == 0 || (scanCount_ > 1 && frame_.componentCount != 3)) {
    error_ = QON_JPEG_ENC_PARAMS;
    return false;
  }
  // The bare order writes no restart interval segment, so its interval has to be 0 and the scan
  // must contain no restart markers.
  if (!SetSampling(bareOrder_ ? 0 : restartRows)) {
    error_ = QON_JPEG_ENC_FRAME_SIZE;
    return false;
  }
  if (!SetQuantTables(params)) {
    error_ = QON_JPEG_ENC_PARAMS;
    return false;
  }
  // The Exif order writes no JFIF header, so without segments from the caller an Exif segment is
  // made here from the frame's size and densities. The thumbnail goes into it, because this order
  // has no separate thumbnail segment. If memory for the table runs out, the stream goes without
  // application segments.
  if (exifOrder_ && segments_ == nullptr) {
    QonZTiffExif base;
    QonZBuffer<uint8_t> thumb;
    if (hasThumbnail_ && thumb.Alloc(thumbnail_.length, true))
      std::memcpy(thumb.GetData(), thumbnail_.data, size_t(thumbnail_.length));
    std::unique_ptr<QonZTiffExif> exif(base.CreateJpegOutputExif(frame_.width, frame_.height, frame_.xDensity,
                                                                  frame_.yDensity, 1, 1,
                                                                  thumb.GetData() ? &thumb : nullptr, true, true,
                                                                  false, 1, 0x220));
    ownedSegments_.reset(new (std::nothrow) JpegAppSegments());
    if (ownedSegments_ && exif) ownedSegments_->SetExifAppSegment(exif.get());
    segments_ = ownedSegments_.get();
  }
  if (!CheckSegments()) {
    error_ = QON_JPEG_ENC_SEGMENT;
    return false;
  }
  return true;
}

// Any number other than 1, 2 or 4 leaves scanCount_ at 0, which Setup refuses.
void QonBHJPEGEncoder::SetScript(int32_t script) {
  scanCount_ = 0;
  if (script == 1) {
    scans_[0] = QonBHJEncodeScan();
    scanCount_ = 1;
  } else if (script == 2) {
    std::copy(std::begin(kScript2), std::end(kScript2), scans_);
    scanCount_ = int32_t(std::size(kScript2));
  } else if (script == 4) {
    std::copy(std::begin(kScript4), std::end(kScript4), scans_);
    scanCount_ = int32_t(std::size(kScript4));
  }
}

// Turns the divisors of the components into blocks per MCU and sizes the MCU grid. It also counts
// the quantisation tables and Huffman table pairs as highest index + 1, so a gap in the indices
// still counts as a table.
bool QonBHJPEGEncoder::SetSampling(int32_t restartRows) {
  quantCount_ = 0;
  huffmanPairs_ = 0;
  geometry_ = QonBHJMcuGeometry();
  int32_t maxH = 1, maxV = 1;
  for (int32_t c = 0; c < frame_.componentCount; ++c) {
    QonBHJComponentInfo& ci = frame_.components[c];
    // Only divisors 1 and 2 are supported; table indices stay within 0..3.
    if (ci.hRatio < 1 || ci.hRatio > 2 || ci.vRatio < 1 || ci.vRatio > 2 || ci.quantTable < 0 ||
        ci.quantTable > 3 || ci.dcTable < 0 || ci.dcTable > 3)
      return false;
    // Each component uses the same index for its DC and AC table, so the tables come in pairs and
    // huffmanPairs_ covers both kinds.
    ci.acTable = ci.dcTable;
    quantCount_ = std::max(quantCount_, ci.quantTable + 1);
    huffmanPairs_ = std::max(huffmanPairs_, ci.dcTable + 1);
    maxH = std::max(maxH, ci.hRatio);
    maxV = std::max(maxV, ci.vRatio);
  }
  geometry_.maxH = maxH;
  geometry_.maxV = maxV;
  for (int32_t c = 0; c < frame_.componentCount; ++c) {
    // A divisor says how much a component is reduced, so the least reduced component has the most
    // blocks: with maxH 2, divisor 1 gives two blocks across and divisor 2 gives one.
    geometry_.compH[c] = maxH / frame_.components[c].hRatio;
    geometry_.compV[c] = maxV / frame_.components[c].vRatio;
    geometry_.compBlocks[c] = geometry_.compH[c] * geometry_.compV[c];
    geometry_.blocksPerMcu += geometry_.compBlocks[c];
  }
  // Rounds up so that a partly covered MCU is counted. With maxH 2 an MCU is 16 pixels wide: width
  // 16 gives 15 / 16 + 1 = 1 and width 17 gives 16 / 16 + 1 = 2.
  geometry_.mcusPerRow = (frame_.width - 1) / (8 * maxH) + 1;
  geometry_.mcuRows = (frame_.height - 1) / (8 * maxV) + 1;
  if (restartRows < 0) return false;
  // The interval is given in rows but stored in MCUs, and its field has 16 bits. With 8192 MCUs in
  // a row, 7 restart rows give 57344, while 8 give 65536 and are refused. The product is taken in
  // 64 bits so that it cannot overflow before the test.
  const int64_t interval = int64_t{geometry_.mcusPerRow} * restartRows;
  if (interval > 65535) return false;
  restartInterval_ = int32_t(interval);
  return true;
}

// Either scales the frame's own tables by a quality or takes the tables given by the caller. Every
// entry ends up at 1 or above, as a quantiser of 0 cannot divide.
bool QonBHJPEGEncoder::SetQuantTables(const JpegEncodeParams* params) {
  if (params->kind == QON_JPEG_PARAMS_QUALITY) {
    const int32_t q = params->quality;
    // The scale is in percent: quality 25 gives 200, 50 gives 100 and 75 gives 50. At 100 it is 0,
    // and the clamp below then turns every entry into 1.
    const int32_t scale = q < 1 ? 5000 : q > 100 ? 0 : q < 50 ? 5000 / q : 200 - 2 * q;
    const int32_t maximum = frame_.samplePrecision == 8 ? 255 : 32767;
    for (int32_t t = 0; t < quantCount_; ++t)
      for (int32_t i = 0; i < 64; ++i) {
        // Only tables 0 and 1 have base values; higher ones start from 0 and become all ones. A
        // base of 16 at quality 75 gives (16 * 50 + 50) / 100 = 8.
        const int32_t base = t < 2 ? frame_.quantTables[t][i] : 0;
        int32_t v = (base * scale + 50) / 100;
        // The DC step is held at 64 or less, whatever the quality, which limits how coarse the
        // mean level of a block can get.
        if (i == 0 && v > 64) v = 64;
        v = std::clamp(v, 1, maximum);
        quant_[t][i] = uint16_t(v);
      }
    return true;
  }
  if (params->kind != QON_JPEG_PARAMS_TABLES) return false;
  // Tables from the caller must have been made for the same kind of frame, since they are assigned
  // component by component.
  if (params->componentCount != frame_.componentCount || params->colourKind != frame_.colourKind) return false;
  if (params->tableCount < 1 || params->tableCount > 4) return false;
  if (params->precision != 8 && params->precision != 12) return false;
  for (int32_t c = 0; c < frame_.componentCount; ++c)
    if (params->tableSelectors[c] < 0 || params->tableSelectors[c] >= params->tableCount) return false;
  // The caller's tables also bring the sample precision, which goes into the frame header and sets
  // the largest entry allowed below.
  frame_.samplePrecision = params->precision;
  quantCount_ = params->tableCount;
  for (int32_t c = 0; c < frame_.componentCount; ++c) frame_.components[c].quantTable = params->tableSelectors[c];
  const int32_t maximum = frame_.samplePrecision == 8 ? 255 : 32767;
  for (int32_t t = 0; t < quantCount_; ++t)
    for (int32_t i = 0; i < 64; ++i) {
      int32_t v = params->tables[t][i];
      // A negative entry is taken as the largest step, not the smallest.
      v = v < 0 ? maximum : std::clamp(v, 1, maximum);
      quant_[t][i] = uint16_t(v);
    }
  return true;
}

// An entry that is absent or fits one segment can be written. A longer one passes only as segment
// 2 with a whole ICC profile, because PutAppSegment splits nothing else and the chunk count has a
// single byte.
bool QonBHJPEGEncoder::AppSegmentWritable(int32_t n, const QonZBuffer<uint8_t>* e) {
  if (e == nullptr || e->GetData() == nullptr || e->GetCount() <= kMaxPayload) return true;
  // A whole ICC profile goes out in chunks; up to 255 of them.
  return n == 2 && IsWholeIccProfile(e) && IccChunkCount(e->GetCount()) <= 255;
}

bool QonBHJPEGEncoder::CheckSegments() const {
  // The bare order writes no application segments, so their sizes do not matter.
  if (bareOrder_ || segments_ == nullptr) return true;
  // Segment 1 is written only in the Exif order, so its length counts only there. It cannot be
  // split.
  if (exifOrder_ && segments_->Has(1) && segments_->Entry(1)->GetCount() > kMaxPayload) return false;
  for (int32_t n = 2; n < JpegAppSegments::kCount; ++n)
    if (!AppSegmentWritable(n, segments_->Entry(n))) return false;
  return true;
}

// Adds up the units that CountWork will count: one per block for computing the coefficients, then
// one per MCU for each scan. A scan that gathers statistics goes through its MCUs twice and counts
// double.
void QonBHJPEGEncoder::ResetProgress() {
  int64_t total = 0;
  for (int32_t c = 0; c < frame_.componentCount; ++c)
    total += int64_t{geometry_.compH[c]} * geometry_.mcusPerRow * geometry_.compV[c] * geometry_.mcuRows;
  for (int32_t i = 0; i < scanCount_; ++i) {
    int32_t mpr, rows;
    ScanGeometry(scans_[i], &mpr, &rows);
    const int64_t mcus = int64_t{mpr} * rows;
    const bool stats = !standardTables_ && JpegScanKind(scans_[i]) != QonBHJScanKind::kDcRefine;
    total += stats ? 2 * mcus : mcus;
  }
  workTotal_ = total;
  workDone_ = 0;
  lastStep_ = 0;
  // A total of 1000 gives a step of 50 units. The minimum of 1 avoids a division by zero in
  // CountWork for very small images.
  workPerStep_ = std::max<int64_t>(total / 20, 1);
}

// Counts one unit and calls Progress only when the step number changes. A false answer clears
// continue_, which the coding loops test before each MCU and WriteStream before each scan.
bool QonBHJPEGEncoder::CountWork() {
  // A process-wide stop ends the encode at the next unit, also while the
  // coded scan is copied out of memory and the scratch file.
  if (continue_ && QonZStopRequested()) {
    continue_ = false;
    // An earlier error is kept, so the stop does not hide the first cause.
    if (error_ == 0) error_ = QON_JPEG_ENC_STOPPED;
    return false;
  }
  ++workDone_;
  const int64_t step = workDone_ / workPerStep_;
  if (step != lastStep_) {
    continue_ = Progress(int32_t(step));
    lastStep_ = step;
  }
  return continue_;
}

// ---- writing ---------------------------------------------------------------

void QonBHJPEGEncoder::PutMarker(uint8_t code) {
  out_.PutByte(0xFF);
  out_.PutByte(code);
}

void QonBHJPEGEncoder::Put16(uint32_t v) {
  out_.PutByte(uint8_t(v >> 8));
  out_.PutByte(uint8_t(v));
}

void QonBHJPEGEncoder::PutData(const uint8_t* data, int32_t count) {
  for (int32_t i = 0; i < count; ++i) out_.PutByte(data[i]);
}

// Writes one entry as segment n to the given buffer, or nothing for an empty entry. Long entries
// must have passed AppSegmentWritable, because everything beyond one segment is written here as an
// ICC profile.
void QonBHJPEGEncoder::PutAppSegment(QonBHJWriteBuffer* out, int32_t n, const QonZBuffer<uint8_t>* e) {
  if (e == nullptr || e->GetData() == nullptr) return;
  auto put16 = [&](uint32_t v) {
    out->PutByte(uint8_t(v >> 8));
    out->PutByte(uint8_t(v));
  };
  auto data = [&](const uint8_t* p, int32_t count) {
    for (int32_t i = 0; i < count; ++i) out->PutByte(p[i]);
  };
  if (e->GetCount() <= kMaxPayload) {
    out->PutByte(0xFF);
    out->PutByte(uint8_t(0xE0 + n));
    put16(uint32_t(e->GetCount() + 2));
    data(e->GetData(), e->GetCount());
    return;
  }
  // An ICC profile too long for one segment: chunks k of N.
  const uint8_t* profile = e->GetData() + kIccHeaderSize;
  const int32_t length = e->GetCount() - kIccHeaderSize;
  const int32_t chunks = IccChunkCount(e->GetCount());
  for (int32_t k = 0; k < chunks; ++k) {
    const int32_t part = std::min(kIccChunk, length - k * kIccChunk);
    out->PutByte(0xFF);
    out->PutByte(uint8_t(0xE0 + n));
    // The length covers the two length bytes, the 14-byte header and the part; a full chunk gives
    // 65519 + 14 + 2 = 65535, the largest value the field can hold.
    put16(uint32_t(part + kIccHeaderSize + 2));
    data(kIccSignature, 12);
    // Chunk numbers start at 1.
    out->PutByte(uint8_t(k + 1));
    out->PutByte(uint8_t(chunks));
    data(profile + int64_t{k} * kIccChunk, part);
  }
}

void QonBHJPEGEncoder::WriteAppSegment(int32_t n) { PutAppSegment(&out_, n, segments_ ? segments_->Entry(n) : nullptr); }

void QonBHJPEGEncoder::WriteAppSegments2To15() {
  for (int32_t n = 2; n < JpegAppSegments::kCount; ++n) WriteAppSegment(n);
}

// Writes the tables in zigzag order, either all in one segment (Exif and bare order) or one
// segment each. It must run before WriteFrameHeader, which picks its marker by the
// sixteenBitTables_ flag set here.
void QonBHJPEGEncoder::WriteQuantTables() {
  auto wide = [&](int32_t t) {
    for (int32_t i = 0; i < 64; ++i)
      if (quant_[t][i] > 255) return true;
    return false;
  };
  auto entries = [&](int32_t t, bool twoBytes) {
    for (int32_t k = 0; k < 64; ++k) {
      const uint16_t v = quant_[t][kJpegEncodeZigzag[k]];
      if (twoBytes) out_.PutByte(uint8_t(v >> 8));
      out_.PutByte(uint8_t(v));
    }
  };
  if (exifOrder_ || bareOrder_) {
    // One segment; a table with entries above 255 takes two bytes per entry.
    int32_t length = 2;
    // Each table takes one byte for precision and index plus 64 entries of one or two bytes, thus
    // 65 or 129.
    for (int32_t t = 0; t < quantCount_; ++t) length += wide(t) ? 129 : 65;
    PutMarker(0xDB);
    Put16(uint32_t(length));
    for (int32_t t = 0; t < quantCount_; ++t) {
      const bool w = wide(t);
      if (w) sixteenBitTables_ = true;
      out_.PutByte(uint8_t((w ? 16 : 0) + t));
      entries(t, w);
    }
    return;
  }
  for (int32_t t = 0; t < quantCount_; ++t) {
    const bool w = wide(t);
    PutMarker(0xDB);
    Put16(w ? 131 : 67);
    out_.PutByte(uint8_t((w ? 16 : 0) + t));
    if (w) sixteenBitTables_ = true;
    entries(t, w);
  }
}

void QonBHJPEGEncoder::WriteFrameHeader() {
  uint8_t marker;
  // A first scan that ends at coefficient 0 carries DC values only, which makes the frame
  // progressive. Otherwise the frame is baseline if its tables and precision allow it, and
  // extended sequential if not.
  if (scanCount_ > 0 && scans_[0].se == 0)
    marker = 0xC2;
  else if (!sixteenBitTables_ && frame_.samplePrecision == 8 && huffmanPairs_ <= 2 && quantCount_ <= 3)
    marker = 0xC0;
  else
    marker = 0xC1;
  PutMarker(marker);
  Put16(uint32_t(3 * frame_.componentCount + 8));
  out_.PutByte(uint8_t(frame_.samplePrecision));
  Put16(uint32_t(frame_.height));
  Put16(uint32_t(frame_.width));
  out_.PutByte(uint8_t(frame_.componentCount));
  for (int32_t c = 0; c < frame_.componentCount; ++c) {
    out_.PutByte(uint8_t(frame_.components[c].id));
    // The header takes sampling factors, not divisors, so the blocks per MCU are written: 0x22 for
    // luma and 0x11 for chroma in a 4:2:0 frame.
    out_.PutByte(uint8_t(geometry_.compH[c] * 16 + geometry_.compV[c]));
    out_.PutByte(uint8_t(frame_.components[c].quantTable));
  }
  frameWritten_ = true;
}

namespace {
// The sum of the counts per code length is the number of symbol values that follow them in the
// segment.
int32_t SymbolCount(const QonBHJHuffmanSpec& s) {
  int32_t n = 0;
  for (uint32_t c : s.counts) n += int32_t(c);
  return n;
}
}  // namespace

void QonBHJPEGEncoder::WriteHuffmanTable(bool ac, int32_t t) {
  const QonBHJHuffmanSpec& s = ac ? acSpecs_[t] : dcSpecs_[t];
  const int32_t n = SymbolCount(s);
  PutMarker(0xC4);
  // The length is 2 bytes for itself, 1 for class and index, 16 counts and the n values.
  Put16(uint32_t(n + 19));
  out_.PutByte(uint8_t((ac ? 16 : 0) + t));
  for (uint32_t c : s.counts) out_.PutByte(uint8_t(c));
  PutData(s.values, n);
}

// Puts all table pairs into one segment, DC before AC for each pair. The 34 bytes per pair are two
// times the index byte and 16 counts.
void QonBHJPEGEncoder::WriteCombinedHuffmanTables() {
  int32_t length = 2;
  for (int32_t t = 0; t < huffmanPairs_; ++t) length += 34 + SymbolCount(dcSpecs_[t]) + SymbolCount(acSpecs_[t]);
  PutMarker(0xC4);
  Put16(uint32_t(length));
  for (int32_t t = 0; t < huffmanPairs_; ++t)
    for (int32_t ac = 0; ac < 2; ++ac) {
      const QonBHJHuffmanSpec& s = ac ? acSpecs_[t] : dcSpecs_[t];
      out_.PutByte(uint8_t((ac ? 16 : 0) + t));
      for (uint32_t c : s.counts) out_.PutByte(uint8_t(c));
      PutData(s.values, SymbolCount(s));
    }
}

// A scan of one component has one block per MCU and counts only the blocks the component really
// needs. For a 4:2:0 image 17 pixels wide, a luma scan has 16 / 8 + 1 = 3 blocks in a row, while
// the two interleaved MCUs hold 4; the padding block is not coded.
void QonBHJPEGEncoder::ScanGeometry(const QonBHJEncodeScan& scan, int32_t* mcusPerRow, int32_t* mcuRows) const {
  if (scan.component < 0) {
    *mcusPerRow = geometry_.mcusPerRow;
    *mcuRows = geometry_.mcuRows;
    return;
  }
  const QonBHJComponentInfo& ci = frame_.components[scan.component];
  *mcusPerRow = (frame_.width - 1) / (8 * ci.hRatio) + 1;
  *mcuRows = (frame_.height - 1) / (8 * ci.vRatio) + 1;
}

// Tells whether a component of the scan uses table pair t, so that WriteScan writes no table the
// scan has no use for.
bool QonBHJPEGEncoder::ScanUsesPair(const QonBHJEncodeScan& scan, int32_t t) const {
  for (int32_t c = 0; c < frame_.componentCount; ++c)
    if ((scan.component < 0 || scan.component == c) && frame_.components[c].dcTable == t) return true;
  return false;
}

// Makes a dry run over the scan to count its symbols and builds the best tables from them. The
// blocks must be visited in the same order as in CodeMcu, with the same flushes and resets, or the
// coder could meet a symbol that got no code. Returns false when cancelled, leaving the specs
// unchanged.
bool QonBHJPEGEncoder::GatherStatistics(QonBHJCoefReadBuffer* coefficients, int32_t index) {
  const QonBHJEncodeScan& scan = scans_[index];
  std::unique_ptr<QonBHJHuffmanCollector[]> collectors(new QonBHJHuffmanCollector[4]);
  std::unique_ptr<QonBHJCodingState[]> states(new QonBHJCodingState[4]);
  for (int32_t t = 0; t < 4; ++t) collectors[t].Setup(scan);
  int32_t mpr, rows;
  ScanGeometry(scan, &mpr, &rows);
  const int64_t mcus = int64_t{mpr} * rows;
  const int32_t first = scan.component < 0 ? 0 : scan.component;
  const int32_t last = scan.component < 0 ? frame_.componentCount - 1 : scan.component;
  int32_t countdown = restartInterval_;
  int32_t mx = 0, my = 0;  // the MCU's column and row
  for (int64_t m = 0; m < mcus && continue_; ++m) {
    for (int32_t c = first; c <= last; ++c) {
      // Components with the same table share a collector, while each keeps its own state, as the
      // DC prediction runs per component.
      QonBHJHuffmanCollector& col = collectors[frame_.components[c].dcTable];
      if (scan.component < 0) {
        const int32_t h = geometry_.compH[c], v = geometry_.compV[c];
        for (int32_t by = 0; by < v; ++by)
          for (int32_t bx = 0; bx < h; ++bx) col.Count(coefficients->Block(h * mx + bx, v * my + by, c), &states[c]);
      } else {
        col.Count(coefficients->Block(mx, my, c), &states[c]);
      }
    }
    if (restartInterval_ != 0 && --countdown == 0) {
      countdown = restartInterval_;
      // A restart ends the pending run and sets the DC prediction to 0, just as the coding pass
      // does at the same MCU.
      for (int32_t c = first; c <= last; ++c) {
        collectors[frame_.components[c].dcTable].FlushRun(&states[c]);
        states[c].prediction = 0;
      }
    }
    CountWork();
    if (++mx == mpr) {
      mx = 0;
      ++my;
    }
  }
  if (!continue_) return false;
  // A run still open after the last MCU must be counted before the tables are made.
  for (int32_t c = first; c <= last; ++c) collectors[frame_.components[c].dcTable].FlushRun(&states[c]);
  for (int32_t t = 0; t < huffmanPairs_; ++t)
    if (!collectors[t].MakeOptimalSpecs(&dcSpecs_[t], &acSpecs_[t])) ThrowJpegErr(QON_JPEG_ERR_TABLE);
  return true;
}

// Writes the tables a scan needs, its header and its data. The Huffman tables must be settled
// first, since they stand before the scan header. When a cancel comes during the statistics, no
// tables are written, and the method returns after the header.
void QonBHJPEGEncoder::WriteScan(QonBHJCoefReadBuffer* coefficients, int32_t index) {
  const QonBHJEncodeScan& scan = scans_[index];
  const QonBHJScanKind kind = JpegScanKind(scan);
  // A DC refinement sends one plain bit per block, so it needs neither statistics nor tables.
  if (kind != QonBHJScanKind::kDcRefine) {
    bool ok = true;
    if (standardTables_) {
      SetStandardSpecs();
    } else {
      ok = GatherStatistics(coefficients, index);
    }
    if (ok) {
      for (int32_t t = 0; t < huffmanPairs_; ++t)
        if (!BuildCodeTable(dcSpecs_[t], acSpecs_[t], &codeTables_[t])) ThrowJpegErr(QON_JPEG_ERR_TABLE);
      // In the Exif and bare order all Huffman tables stand in one segment ahead of the frame
      // header. This happens at the first scan only; later scans write their own tables as in the
      // other orders.
      if ((exifOrder_ || bareOrder_) && !frameWritten_) {
        WriteCombinedHuffmanTables();
        WriteFrameHeader();
      } else {
        for (int32_t t = 0; t < huffmanPairs_; ++t) {
          if (!ScanUsesPair(scan, t)) continue;
          // A DC table is needed where DC values are first sent, an AC table wherever the scan
          // goes beyond coefficient 0. A sequential scan needs both.
          if (scan.ss == 0 && scan.ah == 0) WriteHuffmanTable(false, t);
          if (scan.se > 0) WriteHuffmanTable(true, t);
        }
      }
    }
  }
  if (!frameWritten_) WriteFrameHeader();

  const int32_t first = scan.component < 0 ? 0 : scan.component;
  const int32_t last = scan.component < 0 ? frame_.componentCount - 1 : scan.component;
  const int32_t ns = last - first + 1;
  PutMarker(0xDA);
  Put16(uint32_t(2 * ns + 6));
  out_.PutByte(uint8_t(ns));
  for (int32_t c = first; c <= last; ++c) {
    const QonBHJComponentInfo& ci = frame_.components[c];
    out_.PutByte(uint8_t(ci.id));
    uint8_t tables;
    // The DC table index goes into the high four bits and the AC index into the low four. A scan
    // without one kind leaves its half at 0.
    if (scan.ss != 0)
      tables = uint8_t(ci.acTable);
    else if (scan.se > 0)
      tables = uint8_t(ci.dcTable * 16 + ci.acTable);
    else
      tables = uint8_t(ci.dcTable * 16);
    out_.PutByte(tables);
  }
  out_.PutByte(uint8_t(scan.ss));
  out_.PutByte(uint8_t(scan.se));
  out_.PutByte(uint8_t(scan.ah * 16 + scan.al));
  if (!continue_) return;

  int32_t mpr, rows;
  ScanGeometry(scan, &mpr, &rows);
  const int64_t mcus = int64_t{mpr} * rows;
  // The scan was already coded along with these coefficients, so its bytes are only copied.
  // Another coefficient buffer passed to WriteStream has no such bytes and takes the coding loop.
  if (band_ && coefficients == coefficients_.get() && index == 0) {
    ReplayBands(mcus);
    return;
  }
  QonBHJBitWriter bits(&out_);
  std::unique_ptr<QonBHJHuffmanEncoder[]> encoders(new QonBHJHuffmanEncoder[4]);
  for (int32_t c = 0; c < frame_.componentCount; ++c) {
    encoders[c].Setup(&bits, scan, &codeTables_[frame_.components[c].dcTable]);
    // The standard AC tables have no symbols for end-of-block runs over several blocks, so the
    // encoder must not gather such runs.
    if (standardTables_) encoders[c].SetRunLimit(1);
  }
  int32_t countdown = restartInterval_;
  int32_t marker = 0;
  int32_t mx = 0, my = 0;  // the MCU's column and row
  for (int64_t m = 0; m < mcus && continue_; ++m) {
    CodeMcu(*coefficients, scan, mx, my, encoders.get(), &bits, &out_, &countdown, &marker);
    CountWork();
    if (++mx == mpr) {
      mx = 0;
      ++my;
    }
  }
  if (!continue_) return;
  // Pending runs go out before the padding, because they still produce bits.
  for (int32_t c = first; c <= last; ++c) encoders[c].FlushRun();
  bits.PadBits();
}

// Only tables 0 and 1 have a standard form; the others are left empty.
void QonBHJPEGEncoder::SetStandardSpecs() {
  for (int32_t t = 0; t < 4; ++t) {
    dcSpecs_[t] = t < 2 ? JpegStandardHuffmanSpec(false, t) : QonBHJHuffmanSpec();
    acSpecs_[t] = t < 2 ? JpegStandardHuffmanSpec(true, t) : QonBHJHuffmanSpec();
  }
}

// Codes one MCU, all blocks of each component in turn, and the restart marker when one is due.
// Both the direct loop in WriteScan and the band coding use it, so the two give the same bytes.
// Countdown and marker number belong to the caller and must last for the whole scan.
void QonBHJPEGEncoder::CodeMcu(const QonBHJCoefReadBuffer& coefficients, const QonBHJEncodeScan& scan, int32_t mx,
                               int32_t my, QonBHJHuffmanEncoder* encoders, QonBHJBitWriter* bits,
                               QonBHJWriteSimpleBuffer* out, int32_t* countdown, int32_t* marker) {
  const int32_t first = scan.component < 0 ? 0 : scan.component;
  const int32_t last = scan.component < 0 ? frame_.componentCount - 1 : scan.component;
  for (int32_t c = first; c <= last; ++c) {
    if (scan.component < 0) {
      const int32_t h = geometry_.compH[c], v = geometry_.compV[c];
      for (int32_t by = 0; by < v; ++by)
        for (int32_t bx = 0; bx < h; ++bx) encoders[c].Encode(coefficients.Block(h * mx + bx, v * my + by, c));
    } else {
      encoders[c].Encode(coefficients.Block(mx, my, c));
    }
  }
  if (restartInterval_ != 0 && --*countdown == 0) {
    *countdown = restartInterval_;
    for (int32_t c = first; c <= last; ++c) {
      encoders[c].FlushRun();
      encoders[c].ResetPrediction();
    }
    // The last byte is filled up before the marker, which must start on a byte border. The marker
    // then goes straight to the buffer, past the bit writer.
    bits->PadBits();
    out->PutByte(0xFF);
    // The marker number runs from 0 to 7 and starts again: the ninth marker is 0xD0 like the
    // first.
    out->PutByte(uint8_t(0xD0 + *marker % 8));
    ++*marker;
  }
}

// Bands need tables known before the first block, which rules out optimised ones, and a single
// sequential scan of all components, since the blocks are coded once, as they are computed.
bool QonBHJPEGEncoder::UseBands() const {
  if (!gBands || !standardTables_ || scanCount_ != 1 || JpegScanKind(scans_[0]) != QonBHJScanKind::kSequential ||
      scans_[0].component >= 0)
    return false;
  // The band order of the coefficient buffer must run by MCU rows: some
  // component has one block row per MCU row.
  int32_t fewest = 2;
  for (int32_t c = 0; c < frame_.componentCount; ++c) fewest = std::min(fewest, geometry_.compV[c]);
  return fewest == 1;
}

// Computes the coefficients row by row and codes each MCU into the band stream at once. The coded
// bytes are kept apart from the output until WriteScan reaches the scan. On failure both buffers
// are dropped together, so a later write cannot find a band stream without its coefficients.
bool QonBHJPEGEncoder::PrepareBands(int32_t method) {
  // The tables the scan will use; the standard ones always make codes.
  SetStandardSpecs();
  for (int32_t t = 0; t < huffmanPairs_; ++t)
    if (!BuildCodeTable(dcSpecs_[t], acSpecs_[t], &codeTables_[t])) return false;
  coefficients_.reset(new (std::nothrow) QonBHJCoefReadBuffer(frame_, geometry_, quant_, source_, this, method));
  band_.reset(new (std::nothrow) QonBHJBandStream());
  if (!coefficients_ || !band_) {
    coefficients_.reset();
    band_.reset();
    error_ = QON_JPEG_ENC_NO_MEMORY;
    return false;
  }
  QonBHJCoefReadBuffer::FillResult result = coefficients_->StartBands();
  const QonBHJEncodeScan& scan = scans_[0];
  const int64_t mcus = int64_t{geometry_.mcusPerRow} * geometry_.mcuRows;
  try {
    // Room for all MCUs is taken at the start, so that adding an entry in the callback needs no
    // memory while a row is being filled.
    band_->mcuBytes.reserve(size_t(mcus));
  } catch (const std::bad_alloc&) {
    result = QonBHJCoefReadBuffer::kNoMemory;
  }
  if (result == QonBHJCoefReadBuffer::kFilled) {
    QonBHJBandStream& stream = *band_;
    QonBHJWriteSimpleBuffer buffer(&stream);
    QonBHJBitWriter bits(&buffer);
    std::unique_ptr<QonBHJHuffmanEncoder[]> encoders(new QonBHJHuffmanEncoder[4]);
    for (int32_t c = 0; c < frame_.componentCount; ++c) {
      encoders[c].Setup(&bits, scan, &codeTables_[frame_.components[c].dcTable]);
      encoders[c].SetRunLimit(1);
    }
    // Each MCU is coded as soon as its blocks are computed, while they are
    // at hand.
    struct Coder {
      QonBHJPEGEncoder* encoder;
      const QonBHJEncodeScan* scan;
      QonBHJHuffmanEncoder* encoders;
      QonBHJBitWriter* bits;
      QonBHJWriteSimpleBuffer* buffer;
      QonBHJBandStream* stream;
      int32_t countdown, marker, my;
      static void Done(void* context, int32_t mx) {
        Coder& k = *static_cast<Coder*>(context);
        QonBHJBandStream& s = *k.stream;
        // After a coding error the remaining blocks are still computed but no longer coded, and no
        // further entries are added.
        if (s.failedMcu >= 0) return;
        // Bytes still waiting in the buffer are counted too, so the difference is what the MCU
        // added whether or not the buffer was flushed meanwhile. Bits not yet forming a byte fall
        // to a later MCU.
        const int64_t before = s.size + k.buffer->Pending();
        try {
          k.encoder->CodeMcu(*k.encoder->coefficients_, *k.scan, mx, k.my, k.encoders, k.bits, k.buffer,
                             &k.countdown, &k.marker);
        } catch (const QonBHError& e) {
          // The whole image is still computed first; the scan then stops here.
          s.failedMcu = int64_t{k.my} * k.encoder->geometry_.mcusPerRow + mx;
          s.errorCode = e.code;
          s.errorKind = e.kind;
        }
        s.mcuBytes.push_back(uint16_t(s.size + k.buffer->Pending() - before));
      }
    } coder{this, &scan, encoders.get(), &bits, &buffer, &stream, restartInterval_, 0, 0};
    for (int32_t my = 0; my < geometry_.mcuRows && result == QonBHJCoefReadBuffer::kFilled; ++my) {
      coder.my = my;
      result = coefficients_->FillRow(my, &Coder::Done, &coder);
    }
    // The closing bits make sense only for a complete scan. They belong to no entry of mcuBytes;
    // ReplayBands copies them at the end.
    if (result == QonBHJCoefReadBuffer::kFilled && stream.failedMcu < 0) {
      for (int32_t c = 0; c < frame_.componentCount; ++c) encoders[c].FlushRun();
      bits.PadBits();
    }
    // The flush comes before the test of failed, because moving the last bytes into the stream may
    // itself run out of memory.
    buffer.Flush();
    if (result == QonBHJCoefReadBuffer::kFilled && stream.failed) result = QonBHJCoefReadBuffer::kNoMemory;
  }
  if (result == QonBHJCoefReadBuffer::kFilled) return true;
  coefficients_.reset();
  band_.reset();
  // A cancel matches neither case and leaves error_ as it is.
  if (result == QonBHJCoefReadBuffer::kNoMemory) error_ = QON_JPEG_ENC_NO_MEMORY;
  if (result == QonBHJCoefReadBuffer::kSourceFailed) error_ = QON_JPEG_ENC_SOURCE;
  return false;
}

void QonBHJPEGEncoder::ReplayBands(int64_t mcus) {
  // The bytes each MCU added, then the progress count that follows it in
  // the coding loop: the output sees the same writes at the same moments.
  const QonBHJBandStream& stream = *band_;
  int64_t at = 0;
  for (int64_t m = 0; m < mcus && continue_; ++m) {
    const int64_t n = stream.mcuBytes[size_t(m)];
    stream.CopyTo(at, n, &out_);
    at += n;
    // The stored error is thrown again after the bytes of its MCU, where direct coding would have
    // stopped. It also ends the loop before an index past the last entry of mcuBytes is used.
    if (m == stream.failedMcu) ThrowJpegError(QonBHError(stream.errorCode, stream.errorKind));
    CountWork();
  }
  if (!continue_) return;
  // What is left are the final padded bits, which were written after the last MCU was counted.
  stream.CopyTo(at, stream.size - at, &out_);
}

// Writes the whole file in the order chosen by Setup: Exif segments, or JFIF header with comment,
// or neither. A write failure returns false without touching error_, while other coding errors set
// 0xFFFF. After a cancel the end marker is still written and flushed, and the result is false.
bool QonBHJPEGEncoder::WriteStream(QonBHJCoefReadBuffer* coefficients) {
  if (coefficients == nullptr) {
    error_ = 0xFFFF;
    return false;
  }
  try {
    // Both flags describe the stream being written, so they are cleared for each one; otherwise a
    // second write would leave out the frame header.
    sixteenBitTables_ = false;
    frameWritten_ = false;
    PutMarker(0xD8);
    if (exifOrder_) {
      if (segments_ && segments_->Has(1)) WriteAppSegment(1);
      WriteAppSegments2To15();
    } else if (!bareOrder_) {
      PutMarker(0xE0);
      // The 16 bytes are the length itself, the name with its zero, two version bytes, the unit
      // byte, two densities and two zero bytes for the size of an embedded thumbnail.
      Put16(16);
      const uint8_t jfif[5] = {'J', 'F', 'I', 'F', 0};
      PutData(jfif, 5);
      out_.PutByte(1);
      out_.PutByte(1);
      out_.PutByte(1);
      Put16(uint32_t(std::clamp(frame_.xDensity, 0, 65535)));
      Put16(uint32_t(std::clamp(frame_.yDensity, 0, 65535)));
      out_.PutByte(0);
      out_.PutByte(0);
      if (hasThumbnail_) {
        PutMarker(0xE0);
        // The length counts its own two bytes and the six-byte JFXX header besides the thumbnail.
        Put16(uint32_t(thumbnail_.length + 8));
        const uint8_t jfxx[6] = {'J', 'F', 'X', 'X', 0, 0x10};
        PutData(jfxx, 6);
        PutData(thumbnail_.data, thumbnail_.length);
      }
      WriteAppSegments2To15();
      // The size of the array includes the closing zero, which is not written.
      const int32_t n = int32_t(sizeof kComment) - 1;
      PutMarker(0xFE);
      Put16(uint32_t(n + 2));
      PutData(reinterpret_cast<const uint8_t*>(kComment), n);
    }
    if (!bareOrder_ && restartInterval_ != 0) {
      PutMarker(0xDD);
      Put16(4);
      Put16(uint32_t(restartInterval_));
    }
    WriteQuantTables();
    // In the Exif and bare order the frame header waits for the first WriteScan, which puts the
    // Huffman tables before it.
    if (!exifOrder_ && !bareOrder_) WriteFrameHeader();
    for (int32_t i = 0; i < scanCount_ && continue_; ++i) WriteScan(coefficients, i);
    PutMarker(0xD9);
    out_.Flush();
  } catch (const QonBHError& e) {
    if (!(e.kind == QON_JPEG_KIND_PROBLEM && e.code == QON_JPEG_PROBLEM_WRITE)) error_ = 0xFFFF;
    return false;
  }
  return continue_;
}
