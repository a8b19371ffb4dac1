// The JPEG decoder: its data model, the parsers of the marker segments, the
// header reader that fills the image information without decoding, and the
// search for one application segment. The decoder is itself a byte source:
// a subclass implements Read to deliver the raw stream, and all parsing runs
// through a child reader whose source is the decoder, made anew for every
// header read and every decode.
#pragma once

#include <cstdint>
#include <memory>

#include "QonBasicLibs/core/QonZBuffer.h"
#include "codecs/jpeg/QonBHJHuffmanDecoder.h"
#include "codecs/jpeg/QonBHJHuffmanTable.h"
#include "codecs/jpeg/QonBHJImageInfo.h"
#include "codecs/jpeg/QonBHJReadBitBuffer.h"
#include "codecs/jpeg/QonBHJReadBuffer.h"
#include "codecs/jpeg/QonBHJYCbCrLineDecoder.h"

// Decoder states.
constexpr int32_t QON_JPEG_STATE_IDLE = 0;
constexpr int32_t QON_JPEG_STATE_DECODING = 1;
constexpr int32_t QON_JPEG_STATE_COMPLETE = 2;
constexpr int32_t QON_JPEG_STATE_FAILED = 4;

class QonBHJSegment;
class QonBHError;
class QonBHJCoefWriterBase;
class QonBHJImageWriter;

// What went wrong in a decode that still delivered pixels (bits of
// GetDamage): entropy data that could not be decoded, and a cancel.
constexpr int32_t QON_JPEG_DAMAGE_DATA = 1;
constexpr int32_t QON_JPEG_DAMAGE_CANCELLED = 2;

class QonBHJPEGDecoder : public QonBHJReadBuffer {
public:
  QonBHJPEGDecoder();
  ~QonBHJPEGDecoder() override;

  // Raw stream bytes. The decoder itself delivers what its own buffer holds
  // (a borrowed block, see BorrowBuffer) and 0 at its end; sources override.
  int32_t Read(void* destination, int32_t count) override;

  // Fills info from the stream's headers without decoding; true when a frame
  // header was found. Errors end the reading with what was found so far.
  virtual bool ReadHeader(QonBHJImageInfo* info, bool withTables);
  // The progress hook (0 to 100); false asks the decoder to stop.
  virtual bool Progress(int32_t percent);

  // Reads the headers and decodes into the sink (not owned) up to the first
  // pause of the writer, or to the end. noFinish leaves the final flush to
  // DecodeNext. False when the stream cannot be decoded, the data end, or a
  // cancel stops it; the rows decoded so far are in the sink either way.
  bool StartDecode(QonBHJImageWriter* output, bool dcOnlyDecode, bool noFinish);
  // MCU rows of the current scan until it ends or the writer asks to pause.
  void DecodeScan(bool newScan);
  // After the rows of a sequential scan: markers up to EOI.
  bool ContinueSequential();
  // The next output row (width x 3 bytes from a row sink) into buffer. With
  // a scale divisor (mode 2 and above) the reduced rows of the line decoder
  // (outputWidth x 3 bytes); false at the end, on failure, and once for the
  // first row of an MCU row whose data were damaged (that row counts: the
  // next call delivers the row after it).
  bool DecodeNext(uint8_t* buffer);
  // Reads the headers up to the first scan and sets up the reduced-size line
  // decoder with the scale divisor in mode. selector: 6 for scales 2 to 4,
  // 4 above. False when the stream is not a baseline frame the line decoder
  // takes (the caller may bind again at full size).
  bool StartYCbCrDecode(int32_t selector, bool anyColourKind);
  // Adds step (1/256 percent) to the progress and reports it.
  void AddProgress(int32_t step);
  // Reports the progress; a false answer of Progress throws a cancel.
  void ReportProgress();
  // QON_JPEG_DAMAGE_* bits of the last decode, 0 when it went cleanly.
  int32_t GetDamage() const { return damage; }
  // Deletes the coefficient writer.
  void DropWriter();

  // Copies the payload of the first segment with the marker whose payload
  // begins with the signature and its zero byte (any payload for a null
  // signature). False at EOI or SOS, or on any error.
  bool ReadAppSegment(int32_t marker, QonZBuffer<uint8_t>* out, const char* signature);

  // Replaces the child reader by a new one over the decoder.
  void ReplaceReader(bool share);
  // Reads up to 0xFF 0xD8 within 1024 bytes; false when not found (and
  // state failed when the data ended or no marker came).
  bool FindSOI();

  // Segment parsers, each reading one segment from the child reader.
  void ParseFrameHeader();
  void ParseQuantTables();
  void ParseHuffmanTables();
  void ParseRestartInterval();
  void ParseScanHeader();
  // Density segments: false (densities unchanged) when the segment is not of
  // the kind or cannot be used.
  bool ParseJfifDensities();
  bool ParseExifDensities();
  void ReadDensitySegment(uint8_t marker, bool& jfifDone, bool& exifDone);

  int32_t lastPercent = 0;
  int32_t progress = 0;
  uint8_t dcOnly = 0;
  QonBHJImageInfo info;
  QonBHJHuffmanSpec dcSpecs[4];
  QonBHJHuffmanSpec acSpecs[4];
  uint16_t quantTables[4][64] = {};
  int32_t restartInterval = 0;
  QonBHJMcuGeometry geometry;
  int32_t quantTableCount = 0;
  uint8_t quantDefined = 0;  // bit i: quantisation table i was read whole
  int32_t dcTableCount = 0;
  int32_t acTableCount = 0;
  QonBHJHuffmanTable acTables[4];
  QonBHJHuffmanTable dcTables[4];
  QonBHJReadBuffer* reader = nullptr;  // child reader, owned
  QonBHJScanInfo scan;
  QonBHJHuffmanDecoder huffmanDecoders[4];
  QonBHJReadBitBuffer* bitReader = nullptr;  // owned
  int32_t state = QON_JPEG_STATE_IDLE;
  int32_t geometryMarker = 0xC0;
  int32_t mode = 1;
  uint8_t writerOption = 0;

  // Decoding state.
  QonBHJCoefWriterBase* coefficientWriter = nullptr;  // owned
  int32_t resumeRow = 0;
  uint8_t suspended = 0;
  int32_t progressStep = 0;
  QonBHJImageWriter* sink = nullptr;  // not owned
  int32_t linesDelivered = 0;
  int32_t scanMcuCount = 0;
  int32_t nextRestartMcu = -1;
  int32_t restartCount = 0;
  int32_t cycleBase = 0;
  int32_t scanCount = 0;
  int32_t damage = 0;
  QonBHJMcuGeometry scanGeometry;
  uint8_t rowsStarted = 0;  // DecodeNext has started its decode
  // The frame's coefficients are kept whole before any row is made
  // (progressive frames, and baseline frames coded one component per scan).
  uint8_t wholeImage = 0;
  std::unique_ptr<QonBHJYCbCrLineDecoder> lineDecoder;

private:
  void CreateWriter();
  // Densities, colour kind, tables and restart interval as a start finds
  // them before the headers.
  void ClearForStart();
  // Replaces the writer by one of the whole image (before any MCU of the
  // frame was decoded).
  void UseWholeImageWriter();
  void Finish(bool flush);
  void ResetPredictions();
  // Handles a marker met inside the MCU with the index given; throws on when
  // it cannot resynchronise.
  void Resynchronise(const QonBHError& error, int32_t* index, int16_t** blocks);
  bool JfifFields(QonBHJSegment& segment);
  bool ExifFields(QonBHJSegment& segment);
};
