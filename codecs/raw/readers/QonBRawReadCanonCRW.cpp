// Canon CRW line reader.
#include "codecs/raw/readers/QonBRawReadCanonCRW.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "QonBasicLibs/core/QonZSpinLock.h"
#include "QonBasicLibs/core/QonZStorage.h"
#include "QonBasicLibs/metadata/QonZTiffExifCanon.h"
#include "codecs/raw/decompress/QonZDecompressorCanon.h"
#include "codecs/raw/readers/QonBRawLinePacking.h"
#include "codecs/raw/readers/QonBRawReaderDevelop.h"
#include "codecs/raw/readers/QonBRawReaderSupport.h"

namespace {

constexpr int16_t kFail = -1;
// A decoder table of one word (the table set) leaves the Huffman data at
// the place the format gives them: 514 bytes into the raw data.
constexpr int32_t kDefaultHuffmanOffset = 514;

}  // namespace

QonBRawReadBase* CreateQonBRawReadCanonCRW() { return new (std::nothrow) QonBRawReadCanonCRW(); }

QonBRawReadCanonCRW::~QonBRawReadCanonCRW() {
  if (IsOpen()) Close();
  EndDecompressor();
  std::free(line_);
}

QonZDecompressorCanon* QonBRawReadCanonCRW::GetDecompressor() const {
  return static_cast<QonZDecompressorCanon*>(decompressor_.object);
}

int16_t QonBRawReadCanonCRW::StartDecompressor(QonZStorage* storage, const uint8_t* table, int32_t tableSize) {
  QonZDecompressorCanon* dec = new (std::nothrow) QonZDecompressorCanon();
  if (!dec) return kFail;
  decompressor_.SetLocked(dec);
  int16_t st = dec->Begin(storage, reinterpret_cast<const CrwDecodeParam*>(table), tableSize);
  if (st != 0) decompressor_.SetLocked(nullptr);
  return st;
}

int16_t QonBRawReadCanonCRW::DecodeNextRow(uint16_t* destination, int32_t width, int32_t height) {
  QonZDecompressorCanon* dec = GetDecompressor();
  return dec ? dec->ReadLine(destination, width, height) : kFail;
}

int16_t QonBRawReadCanonCRW::EndDecompressor() {
  QonZDecompressorCanon* dec = GetDecompressor();
  if (!dec) return 0;
  int16_t st = dec->End();
  decompressor_.SetLocked(nullptr);
  return st;
}

int16_t QonBRawReadCanonCRW::Open(QonZStorage* storage, int32_t* width, int32_t* height, const int32_t* area,
                                  int32_t* left, int32_t* top) {
  if (BeginUncroppedOpen(storage, area, left, top) != 0) return kFail;
  auto fail = [&](int16_t st) {
    Close();
    currentLine_ = 0;
    return st;
  };
  QonZTiffExifCanon exif;
  int16_t st = exif.ReadFrom(storage);
  if (st != 0) return fail(st);
  width_ = exif.GetSensorWidth();
  height_ = exif.GetSensorHeight();
  dataOffset_ = exif.GetRawDataOffset();
  if (width_ <= 0 || height_ <= 0 || dataOffset_ <= 0) return fail(kFail);
  // What follows the data's start holds two codes of a bit for every 64
  // samples at least.
  if (dataOffset_ >= storage->GetSize() ||
      !QonBRawFrameSizeFits(width_, height_, int64_t(storage->GetSize()) - dataOffset_, 2))
    return fail(kFail);
  for (double& g : gains_) g = 1.0;
  SetIdentityMatrix(matrix_);
  std::memset(blackLevels_, 0, sizeof blackLevels_);
  cfaPhase_ = ReadCfaPhase(&exif, -1);
  if (exif.GetDecoderTable(&table_) != 0) return fail(kFail);
  // The decompressor takes three words: table set, one unused, the Huffman
  // data's offset. A shorter table gives the set alone.
  if (table_.GetCount() < int32_t(sizeof(CrwDecodeParam))) {
    if (table_.GetCount() < 4) return fail(kFail);
    CrwDecodeParam param;
    std::memcpy(&param.tableSet, table_.GetData(), 4);
    param.dataOffset = kDefaultHuffmanOffset;
    if (!table_.Alloc(int32_t(sizeof param), true)) return fail(kFail);
    std::memcpy(table_.GetData(), &param, sizeof param);
  }
  if ((st = SeekData(dataOffset_, QON_SEEK_BEGIN)) != 0) return fail(st);
  if ((st = StartDecompressor(storage, table_.GetData(), table_.GetCount())) != 0) return fail(st);
  uint32_t model[2];
  if (exif.GetCameraInfo(model) == 0) GetDecompressor()->cameraModelId = model[0];
  int32_t w = 0, h = 0;
  if (GetSize(&w, &h) != 0 || w < 1 || h < 1) return fail(kFail);
  std::free(line_);
  line_ = static_cast<uint16_t*>(std::malloc((size_t(w) + 1) * 2));
  if (!line_) return fail(kFail);
  currentLine_ = 0;
  if (width) *width = w;
  if (height) *height = h;
  return 0;
}

int16_t QonBRawReadCanonCRW::Close() {
  std::free(line_);
  line_ = nullptr;
  EndDecompressor();
  DetachStorage();
  return 0;
}

uint16_t* QonBRawReadCanonCRW::ReadNextLine() {
  if (!IsOpen() || !line_) return nullptr;
  const bool columnShift = CfaColumnShift(cfaPhase_);
  const int32_t source = currentLine_ - (CfaRowShift(cfaPhase_) ? 1 : 0);
  if (source < 0) {
    std::memset(line_, 0, size_t(width_) * 2);
    ++currentLine_;
    return line_;
  }
  QonZDecompressorCanon* dec = GetDecompressor();
  if (columnShift) line_[0] = 0;
  if (DecodeNextRow(line_ + (columnShift ? 1 : 0), width_, height_) != 0) return nullptr;
  // Rows decoded from missing or undecodable data are no picture.
  if (dec && dec->GetDamage() != 0) return nullptr;
  ++currentLine_;
  return line_;
}

int16_t QonBRawReadCanonCRW::GetSize(int32_t* width, int32_t* height) {
  if (!IsOpen()) return kFail;
  if (width) *width = width_;
  if (height) *height = height_;
  return 0;
}

int16_t QonBRawReadCanonCRW::PrepareDevelop(QonFDevelopParam* record, const QonBRawReadParam* param, int32_t* flag) {
  QonBRawCameraDevelop camera;
  for (int i = 0; i < 3; ++i) camera.gains[i] = gains_[i];
  for (int i = 0; i < 9; ++i) camera.matrix[i] = matrix_[i];
  return PrepareCameraDevelop(camera, record, param, flag);
}
