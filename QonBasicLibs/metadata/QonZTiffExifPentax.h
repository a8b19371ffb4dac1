// The maker note of Pentax files (header "AOC", a zero byte and a byte-order
// mark; the IFD at byte 6, offsets from the TIFF header, read in the Exif
// byte order). It gives the Pentax raw side the sensor area, black levels,
// white-balance gains of the shot and of every preset with their colour
// temperatures, colour matrices, tone tables, the development gain, the
// sensor's defect pixels and a white-balance calculator set up for the
// camera. Reading loads the camera's tone curve and colour matrix into the
// develop state; a developed output can carry a JPEG preview after the IFD.
//
// Matrices of the note are nine signed 16-bit values in units of 1/8192,
// stored column-reversed: element k (row k / 3, column k % 3) is
// value[8 - row - 3 column].
#pragma once

#include <cstdint>
#include <vector>

#include "QonBasicLibs/colour/QonZMatrix3.h"
#include "QonBasicLibs/core/QonZRect.h"
#include "QonBasicLibs/metadata/PixelPointList.h"
#include "QonBasicLibs/metadata/QonZTiffExifWithMakerNote.h"

class QonZWBCalc;

// The header test: 6 when the bytes begin "AOC" and a zero byte (at least 6
// bytes), else -1.
int32_t TestPentaxMakerNoteHeader(const uint8_t* bytes, int32_t size);

// One row of the mode-parameter table: its key, then the parameters of the
// kinds 1, 2, 3, 128 and 129.
struct PentaxModeParameterRecord {
  uint16_t key = 0;
  uint16_t kind1 = 0;
  uint16_t kind2 = 0;
  uint16_t kind3 = 0;
  uint16_t kind128 = 65535;
  uint16_t kind129 = 65535;
};

// One defect table (tags 1024 and 1025) into the list, for an image of
// width x height: 0, or -1 at the first point the list refuses.
int16_t ParsePentaxPixelDefects(const uint8_t* bytes, int32_t size, bool bigEndian, int32_t width, int32_t height,
                                PixelPointList* list);

class QonZTiffExifPentax : public QonZTiffExifWithMakerNote {
public:
  // The white-balance presets in tag order (gains tags 525.., targets 83..).
  enum Preset {
    kFine = 0,
    kShady,
    kCloudy,
    kTungsten,
    kFluorescentDaylight,
    kFluorescentDayWhite,
    kFluorescentWhite,
    kFlash,
    kPresetCount
  };
  static constexpr int32_t kHeaderSize = 6;

  QonZTiffExifPentax();
  explicit QonZTiffExifPentax(const QonZTiffExif& source);
  QonZTiffExifPentax(const QonZTiffExifPentax&) = default;
  QonZTiffExifPentax& operator=(const QonZTiffExifPentax&) = default;
  ~QonZTiffExifPentax() override = default;

  QonZTiffExif* Clone() const override;
  // The base builders; a Pentax result records the output's colour space in
  // tag 55 (1 Adobe RGB, 0 sRGB), and the TIFF one lays its strips again
  // behind the grown structure.
  QonZTiffExif* CreateTiffOutputExif(int32_t width, int32_t height, int32_t bitsPerSample, int32_t samplesPerPixel,
                                     const uint16_t* black, const uint16_t* white, int32_t xResolution,
                                     int32_t yResolution, int32_t thumbnailWidth, int32_t thumbnailHeight,
                                     const QonZBuffer<uint8_t>* thumbnail, bool thumbnailIsJpeg, bool exifConformant,
                                     bool adobeRgb, int32_t exifVersion) const override;
  QonZTiffExif* CreateJpegOutputExif(int32_t width, int32_t height, int32_t xResolution, int32_t yResolution,
                                     int32_t thumbnailWidth, int32_t thumbnailHeight,
                                     const QonZBuffer<uint8_t>* thumbnail, bool thumbnailIsJpeg, bool exifConformant,
                                     bool adobeRgb, int32_t ycbcrPositioning, int32_t exifVersion) const override;
  int32_t GetMakerCode() const override { return 30; }
  // The maker note, then the tone curve (tag 1026) and the colour matrix of
  // the chosen colour space into the develop state; those never fail it.
  int16_t ReadFrom(QonZStorage* storage) override;
  // Tag 55: 0 sRGB (1), 1 Adobe RGB (2); else the plain object's answer.
  int32_t GetColorSpace() override;
  int32_t TestMakerNoteHeader(const uint8_t* bytes, int32_t size) override;
  int32_t GetMakerNoteHeaderSize() override { return kHeaderSize; }
  // "AOC", a zero byte, "II" or "MM" after the Exif byte order.
  int16_t WriteMakerNoteHeader(uint8_t* buffer) override;
  // With an embedded image: tags 2, 3, 62 and 4 describe it and its bytes
  // follow the IFD (tag 4 their place from the offset base); without one
  // those tags are removed.
  int16_t BuildMakerNote(QonZBuffer<uint8_t>* out, int64_t baseDelta) override;
  // Null selects the Pentax names.
  int16_t SetMakerNoteTagNames(const MakerNoteTagNameTable* names) override;

  using QonZTiffExif::Assign;
  virtual int16_t Assign(const QonZTiffExifPentax& other);

  // ---- the preview written with an output ----------------------------------------
  // Keeps a copy of the JPEG bytes of a width x height image (valid: the part
  // showing picture, null for all of it); no bytes drop the image. 0.
  int16_t SetEmbeddedImage(const uint8_t* bytes, int32_t size, int32_t width, int32_t height, const QonZRect* valid);
  const QonZBuffer<uint8_t>& GetEmbeddedImage() const { return embedded_; }

  // ---- single values ----------------------------------------------------------------
  // Tags 4 and 3 as integers; -1 when absent.
  int32_t GetEmbeddedImageOffset();
  int32_t GetEmbeddedImageSize();
  // Tags 31, 32, 33 (SHORT): the first value, or -1 into *out; always 0.
  int16_t GetSaturation(int32_t* out) { return FirstShort(31, out); }
  int16_t GetContrast(int32_t* out) { return FirstShort(32, out); }
  int16_t GetSharpness(int32_t* out) { return FirstShort(33, out); }
  // Tag 51 (BYTE, 3 or more): the first three, or -1 each; always 0.
  int16_t GetTag51Bytes(int32_t* a, int32_t* b, int32_t* c);
  // Tag 55: 0 sRGB, 1 Adobe RGB; -1 when absent.
  int32_t GetColorSpaceUserSelect();
  // Tag 61 / 8192; 1.0 when absent.
  double GetDevelopGain();
  // Tags 56 and 57 (SHORT, 2 or more); -1 with the outputs unchanged.
  int16_t GetRawValidTopLeft(uint16_t* x, uint16_t* y);
  int16_t GetRawImageSize(uint16_t* width, uint16_t* height);
  // Tag 512 (SHORT, 4 or more); zeros without it. Always 0.
  int16_t GetOBCorrect(uint16_t levels[4]);
  // Tag 1026 (BYTE, 4096 or more): its first 4096 bytes; -1 without it.
  int16_t GetToneTable(uint8_t table[4096]);
  // Tag 5 (LONG): the model id; -1 without it.
  int16_t GetModelId(uint32_t* id);
  // 1..5 for the known model families (id without its last digit), 0 for
  // another id, -1 without tag 5; always 0.
  int16_t GetModelIndex(int32_t* index);
  // Model 1: 0; models 2-5: tag 79 (-1 into *out and -1 without it); other
  // models: -1, *out unchanged.
  int16_t GetCompletionPortrait(int32_t* out);
  // Tag 540: nine big-endian values; -1 without 18 bytes.
  int16_t GetSRGBToAdobeRGBMatrix(QonZMatrix3* out);
  // Models 2-5: tag 541 (-1 without 18 bytes); other models: the built-in one.
  int16_t GetSensorToSRGBMatrix(QonZMatrix3* out);

  // ---- white balance: outputs R, B and G (red and blue relative to green) ----------------
  // Tag 513 (SHORT R, G, G, B in units of 8192); all 1.0 without it. Always 0.
  int16_t GetWBGain(double* r, double* b, double* g) { return GainsOf(513, r, b, g); }
  int16_t GetPresetWBGains(Preset preset, double* r, double* b, double* g);
  // Tag 542 (four big-endian words), models 2-5 only; else all 1.0. Always 0.
  int16_t GetAnalogWBGains(double* r, double* b, double* g);
  // A WBTARGET tag (UNDEFINED, 4 bytes or more): temperature and shift; -1
  // with the outputs unchanged without it.
  int16_t GetWBTarget(uint16_t id, double* kelvin, double* shift);
  // The preset's gains and, when both kelvin and shift are given, its
  // temperature and shift: from its WBTARGET tag for models 2-5 (that read's
  // status), else from the built-in table.
  int16_t GetWBPreset(Preset preset, double* r, double* b, double* g, double* kelvin, double* shift);

  // ---- colour matrices and tables ---------------------------------------------------
  // Tags 515 and 516 when both hold nine SSHORT values; else both the
  // built-in matrix. Always 0.
  int16_t GetColorMatrices(QonZMatrix3* srgb, QonZMatrix3* adobeRgb);
  // Tag 515 or 516 as tag 55 selects; -1 without tag 55 or the matrix tag.
  int16_t GetColorMatrixForColorSpace(QonZMatrix3* out);
  // Tag 539: a big-endian count, then that many matrices of 18 bytes. The
  // count is stored first; -1 when the tag is missing, short, or its
  // matrices do not fit its bytes.
  int16_t GetColorMatrixList(int32_t* count, std::vector<QonZMatrix3>* out);
  // Tag 1027: big-endian length L and count N, then N tables of L bytes.
  // N is stored first; 0 without tables when L or N is not positive; -1
  // when N x L + 8 is not the tag's size or the tag is missing.
  int16_t GetVividToneTables(int32_t* count, std::vector<QonZBuffer<uint8_t>>* out);
  // Tag 538: the mode-parameter table, one record per row; -1 without rows,
  // without kinds, or when the declared kinds or rows exceed the tag.
  int16_t GetModeParameters(std::vector<PentaxModeParameterRecord>* out);

  // ---- defects and the white-balance calculator ------------------------------------------
  // Tags 1024 and 1025 against the IFD0 image size into the list, sorted and
  // indexed; the tables' status. Without the tags or the size the list is
  // left as it was and -1 is returned.
  int16_t GetPixelDefects(PixelPointList* list);
  // The calculator for this camera: the sensor primaries, the reference and
  // the presets (4, or 7 for models 2-5) sorted by temperature.
  int16_t SetupWBCalc(QonZWBCalc* calc);

private:
  int16_t FirstShort(uint16_t id, int32_t* out);
  int16_t GainsOf(uint16_t id, double* r, double* b, double* g);
  bool ModelIsNew();
  // Nine SSHORT values of the tag into *out; false when fewer or another type.
  bool SShortMatrix(uint16_t id, QonZMatrix3* out);
  // Nine big-endian values of an UNDEFINED tag of 18 bytes or more.
  bool BigEndianMatrix(uint16_t id, QonZMatrix3* out);

  QonZBuffer<uint8_t> embedded_;
  QonZRect imageRect_;
  QonZRect validRect_;
};
