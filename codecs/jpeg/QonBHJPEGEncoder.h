// The JPEG encoder: turns the image a source delivers (QonBHJImageReader)
// into a JPEG stream, sequential or progressive (two fixed scan scripts),
// in JFIF order, Exif order or bare, with the standard Huffman tables or
// optimal ones per scan. Every byte goes through a 1024-byte buffer whose
// target is the encoder itself; subclasses bind the output by overriding
// PutBytes (and Finish).
#pragma once

#include <cstdint>
#include <memory>

#include "QonBasicLibs/metadata/JpegAppSegments.h"
#include "codecs/jpeg/JpegChromaMode.h"
#include "codecs/jpeg/JpegEncodeParams.h"
#include "codecs/jpeg/QonBHJFDCT.h"
#include "codecs/jpeg/QonBHJHuffmanEncoder.h"
#include "codecs/jpeg/QonBHJHuffmanTable.h"
#include "codecs/jpeg/QonBHJImageInfo.h"
#include "codecs/jpeg/QonBHJImageReader.h"
#include "codecs/jpeg/QonBHJWriteBuffer.h"

class QonZTiffExif;
struct QonBHJBandStream;

// Error codes of the encoder.
constexpr uint16_t QON_JPEG_ENC_NO_MEMORY = 0xFC16;    // coefficient buffer not obtained
constexpr uint16_t QON_JPEG_ENC_PARAMS = 0xFC17;       // parameter block refused
constexpr uint16_t QON_JPEG_ENC_THUMBNAIL = 0xFC18;    // thumbnail above 64000 bytes
constexpr uint16_t QON_JPEG_ENC_FRAME_SIZE = 0xFC19;   // width, height or restart interval outside 1..65535
constexpr uint16_t QON_JPEG_ENC_MODE = 0xFC1A;         // mode outside the table
constexpr uint16_t QON_JPEG_ENC_SEGMENT = 0xFC1B;      // an application segment too long to write
constexpr uint16_t QON_JPEG_ENC_SOURCE = 0xFC1C;       // the source could not deliver samples
constexpr uint16_t QON_JPEG_ENC_STOPPED = 0xFC1D;      // a process-wide stop request (QonZStopRequested) came

// Sequential encodes with the standard tables code each MCU row as soon as
// it is computed (on by default); off computes the whole image first, as
// every other encode does. The bytes are the same. Returns the form now in
// use.
bool SetJpegEncodeBands(bool on);
bool GetJpegEncodeBands();

// A complete JPEG stream carried as JFXX or Exif thumbnail.
struct QonBHJThumbnail {
  const uint8_t* data = nullptr;
  int32_t length = 0;
};

class QonBHJPEGEncoder : public QonBHJWriteBuffer {
public:
  static constexpr int32_t kMaxThumbnail = 64000;
  static constexpr int32_t kMaxScans = 10;
  static constexpr char kComment[] = "QON JpegLibrary";

  explicit QonBHJPEGEncoder(QonBHJImageReader* source);
  ~QonBHJPEGEncoder() override;
  QonBHJPEGEncoder(const QonBHJPEGEncoder&) = delete;
  QonBHJPEGEncoder& operator=(const QonBHJPEGEncoder&) = delete;

  void PutByte(uint8_t byte) override { PutBytes(&byte, 1); }
  // The output: every subclass writes the bytes somewhere.
  void PutBytes(const uint8_t* data, int32_t count) override = 0;
  virtual bool Finish() { return false; }
  // The progress hook (step 0..20); false stops the encoding.
  virtual bool Progress(int32_t) { return true; }

  // With an Exif object its block goes into APP1 of a table made for this
  // call; then Prepare.
  bool Encode(const JpegEncodeParams* params, int32_t script, bool encodeNow, int32_t restartRows, int32_t mode,
              QonZTiffExif* exif, const QonBHJThumbnail* thumbnail, bool averageChroma, bool standardTables);
  // Sets the encoder up (appSegments used, not owned) and, with encodeNow,
  // writes the whole stream.
  bool Prepare(const JpegEncodeParams* params, int32_t script, bool encodeNow, int32_t restartRows, int32_t mode,
               const JpegAppSegments* appSegments, const QonBHJThumbnail* thumbnail, bool averageChroma,
               bool standardTables);
  bool WriteStream(QonBHJCoefReadBuffer* coefficients);
  bool WriteStream() { return WriteStream(coefficients_.get()); }

  // Whether table entry n can go out as APPn: a payload of at most 65533
  // bytes, or (APP2) a whole ICC profile that fits 255 chunks.
  static bool AppSegmentWritable(int32_t n, const QonZBuffer<uint8_t>* entry);
  // Writes entry n as APPn (a long ICC profile as chunks k of N); nothing
  // for an absent entry. Check it with AppSegmentWritable first.
  static void PutAppSegment(QonBHJWriteBuffer* out, int32_t n, const QonZBuffer<uint8_t>* entry);

  uint16_t GetErrorCode() const { return error_; }
  void SetErrorCode(uint16_t code) { error_ = code; }
  // Counts one unit of work and asks the hook when the step changes;
  // answers the continue flag. A process-wide stop request clears it (the
  // error code then QON_JPEG_ENC_STOPPED).
  bool CountWork();

  const QonBHJImageInfo& Frame() const { return frame_; }
  const QonBHJMcuGeometry& Geometry() const { return geometry_; }
  const uint16_t (*QuantTables() const)[64] { return quant_; }
  int32_t RestartInterval() const { return restartInterval_; }
  int32_t ScanCount() const { return scanCount_; }
  // Whether the last Prepare took the band form.
  bool CodedInBands() const { return band_ != nullptr; }
  const QonBHJEncodeScan& Scan(int32_t i) const { return scans_[i]; }

private:
  bool Setup(const JpegEncodeParams* params, int32_t script, int32_t restartRows, int32_t mode,
             const JpegAppSegments* appSegments, const QonBHJThumbnail* thumbnail, bool standardTables);
  void SetScript(int32_t script);
  bool SetSampling(int32_t restartRows);
  bool SetQuantTables(const JpegEncodeParams* params);
  bool CheckSegments() const;
  void ResetProgress();

  void PutMarker(uint8_t code);
  void Put16(uint32_t v);
  void PutData(const uint8_t* data, int32_t count);
  void WriteAppSegment(int32_t n);
  void WriteAppSegments2To15();
  void WriteQuantTables();
  void WriteFrameHeader();
  void WriteHuffmanTable(bool ac, int32_t t);
  void WriteCombinedHuffmanTables();
  void WriteScan(QonBHJCoefReadBuffer* coefficients, int32_t index);
  void SetStandardSpecs();
  // Codes one MCU of a scan and the restart marker that may follow it.
  void CodeMcu(const QonBHJCoefReadBuffer& coefficients, const QonBHJEncodeScan& scan, int32_t mx, int32_t my,
               QonBHJHuffmanEncoder* encoders, QonBHJBitWriter* bits, QonBHJWriteSimpleBuffer* out,
               int32_t* countdown, int32_t* marker);
  // The band form of a single sequential scan with the standard tables:
  // each MCU row is coded into memory as soon as it is computed, and
  // WriteScan hands the bytes on MCU by MCU, so nothing else changes.
  bool UseBands() const;
  bool PrepareBands(int32_t method);
  void ReplayBands(int64_t mcus);
  bool GatherStatistics(QonBHJCoefReadBuffer* coefficients, int32_t index);
  void ScanGeometry(const QonBHJEncodeScan& scan, int32_t* mcusPerRow, int32_t* mcuRows) const;
  bool ScanUsesPair(const QonBHJEncodeScan& scan, int32_t t) const;

  QonBHJImageReader* source_;
  QonBHJWriteSimpleBuffer out_;
  QonBHJImageInfo frame_;
  QonBHJHuffmanSpec dcSpecs_[4];
  QonBHJHuffmanSpec acSpecs_[4];
  QonBHJCodeTable codeTables_[4];
  uint16_t quant_[4][64] = {};
  int32_t restartInterval_ = 0;
  QonBHJMcuGeometry geometry_;
  int32_t scanCount_ = 0;
  QonBHJEncodeScan scans_[kMaxScans];
  int32_t quantCount_ = 0;
  int32_t huffmanPairs_ = 0;
  std::unique_ptr<QonBHJCoefReadBuffer> coefficients_;
  std::unique_ptr<QonBHJBandStream> band_;
  const JpegAppSegments* segments_ = nullptr;
  std::unique_ptr<JpegAppSegments> ownedSegments_;
  int32_t mode_ = -1;
  QonBHJThumbnail thumbnail_;
  bool hasThumbnail_ = false;
  bool sixteenBitTables_ = false;
  bool standardTables_ = true;
  bool exifOrder_ = false;
  bool bareOrder_ = false;
  bool continue_ = true;
  bool frameWritten_ = false;
  uint16_t error_ = 0;
  int64_t workTotal_ = 0;
  int64_t workDone_ = 0;
  int64_t workPerStep_ = 1;
  int64_t lastStep_ = 0;
};
