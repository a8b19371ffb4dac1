// Canon CRW, raw TIFF and CR2 Bayer inputs.
#include "QonE/bayer/QonEISInputBayerCanon.h"

#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "QonBasicLibs/core/QonZSpinLock.h"
#include "QonBasicLibs/core/QonZStorage.h"
#include "QonBasicLibs/metadata/QonZExifOrientation.h"
#include "QonBasicLibs/metadata/QonZTiffExifCanon.h"
#include "QonBasicLibs/metadata/QonZTiffExifIFD.h"
#include "QonBasicLibs/tiles/QonZTccb.h"
#include "QonE/bayer/QonEBayerRefusal.h"
#include "QonE/bayer/QonEISInputBayerCanonWB.h"
#include "QonE/chain/QonERawInfo.h"
#include "QonE/inputs/OpenEmbeddedImage.h"
#include "QonE/server/QonEEngineObjects.h"
#include "QonE/server/QonEImageInfo.h"
#include "codecs/jpeg/QonBHJLossLessDecoder.h"
#include "codecs/raw/decompress/QonZDecompressorCanon.h"

namespace {

// Embedded-image kinds: the small image and the large one.
constexpr uint32_t kSmallKinds = 0xF00F1;
constexpr uint32_t kLargeKinds = 0xF00700;
// Where the Huffman data of a CRW start, from the raw data record, when the
// decoder table gives only its table number.
constexpr int32_t kCrwHuffmanOffset = 514;

bool ReadsFourthIfd(uint32_t model) {
  return model == 0x80000174 || model == 0x80000175 || model == 0x80000188 || model == 0x80000189;
}

// Left and top of the visible area and the full sensor size by model.
struct ModelGeometry {
  uint32_t model;
  int32_t left, top, width, height;
};
constexpr ModelGeometry kGeometry[] = {
    {0x80000001, 16, 6, 2496, 1662},  {0x80000167, 9, 6, 4082, 2718},   {0x80000174, 84, 19, 3596, 2360},
    {0x80000175, 84, 19, 3596, 2360}, {0x80000188, 108, 18, 5108, 3349}, {0x80000189, 52, 19, 3516, 2328},
};

// The Canon models whose sensors carry cyan, magenta, yellow and green
// filters: their frames are no Bayer mosaic, and no develop stage turns
// them into colour.
bool IsFourColourModel(const QonZStringEx2& text) {
  static const char* const kModels[] = {"PowerShot G1", "PowerShot Pro90 IS", "PowerShot Pro70", "PowerShot A5",
                                        "PowerShot A5 Zoom", "PowerShot A50", "PowerShot 600"};
  std::string name = text.GetString() ? text.GetString() : "";
  while (!name.empty() && name.back() == ' ') name.pop_back();
  if (name.rfind("Canon ", 0) == 0) name.erase(0, 6);
  for (const char* model : kModels)
    if (name == model) return true;
  return false;
}

// The StripOffsets of IFD 3 when it holds exactly one value.
bool FourthIfdOffset(QonZTiffExifCanon* exif, uint32_t* out) {
  uint32_t hp = 0;
  if (exif->GetIfdCount() < 4) return false;
  QonZTiffExifIFD* ifd = exif->GetIfdPointer(3, &hp);
  QonZBuffer<uint32_t> offsets;
  if (ifd == nullptr || ifd->GetStripOffsets(&offsets) != 0 || offsets.GetCount() != 1) return false;
  *out = *offsets.At(0) + exif->GetTiffHeaderOffset();
  return true;
}

}  // namespace

// ---- CRW ---------------------------------------------------------------------------

QonEISInputBayerCRW::QonEISInputBayerCRW() {
  QonZTiffExifCanon canon;
  SetTiffExif(&canon);
}

QonEISInputBayerCRW::~QonEISInputBayerCRW() {
  ahead_.Stop();
  Detach();
  decompressor_.SetLocked(nullptr);
  CloseFormat();
}

QonZDecompressorCanon* QonEISInputBayerCRW::Decompressor() const {
  return static_cast<QonZDecompressorCanon*>(decompressor_.object);
}

int32_t QonEISInputBayerCRW::GetBayerPattern() {
  return cameraModel_[0] == 0x80000001 || cameraModel_[0] == 0x80000167 ? 1 : 0;
}

QonZTiffExifCanon* QonEISInputBayerCRW::CanonExif() {
  QonEImageInfo* info = GetImageInfo();
  return info ? dynamic_cast<QonZTiffExifCanon*>(info->GetTiffExif()) : nullptr;
}

int16_t QonEISInputBayerCRW::ReadHeader(QonZStorage* storage, int32_t pixelFormat, int32_t* outFormat,
                                        QonZRect* outRect, uint16_t outMinima[4], uint16_t outMaxima[4],
                                        QonEImageInfo* info) {
  sampleMaximum_ = 4096.0;
  cameraModel_[0] = cameraModel_[1] = 0;
  visibleRect_ = QonZRect();
  int16_t st = QonEISInputBayerBase::ReadHeader(storage, pixelFormat, outFormat, outRect, outMinima, outMaxima, info);
  if (st != 0 || info == nullptr) return st;
  if (pixelFormat != -2 && pixelFormat != 16 && pixelFormat != 17) return kFail;
  QonZTiffExifCanon* exif = dynamic_cast<QonZTiffExifCanon*>(info->GetTiffExif());
  if (exif == nullptr || exif->GetMakerCode() != 80) return kFail;
  if (exif->HasCiff()) {
    // The heap's camera name record holds the maker and the model, each
    // ended by a NUL: a record without them (one that points at other
    // bytes) is damage. Their text was checked in IFD0, where they went.
    QonZObjRef ciff;
    exif->GetCiff(&ciff);
    auto* heap = static_cast<QonZCRW*>(ciff.object);
    QonZCiffTag names;
    if (heap && heap->FindAnyTag(&names, 0x080a) == 0 &&
        (heap->GetMaker().GetLength() < 1 || heap->GetModel().GetLength() < 1))
      return kBayerDamagedCameraName;
  }
  // The model name of IFD0 (a CRW's make and model record), else the maker
  // note's.
  QonZStringEx2 modelName;
  if (exif->GetModelText(&modelName, 0) != 0) modelName = QonZStringEx2();
  if (IsFourColourModel(modelName) || IsFourColourModel(exif->GetModelText())) return kBayerRefusedFourColour;
  if (exif->GetCameraInfo(cameraModel_) != 0) return kFail;
  const uint32_t model = cameraModel_[0];

  // A CRW's lines are as wide as its sensor; a TIFF's image size is the
  // visible area, widened by the model table below.
  int32_t width = 0, height = 0;
  if (exif->HasCiff()) {
    width = exif->GetSensorWidth();
    height = exif->GetSensorHeight();
  } else if (exif->GetImageSize(&width, &height) != 0) {
    return kFail;
  }
  int64_t offset = -1;
  if (ReadsFourthIfd(model)) {
    uint32_t v = 0;
    if (!FourthIfdOffset(exif, &v)) return kFail;
    offset = v;
  } else {
    offset = exif->GetRawDataOffset();
  }
  // The data must start inside the file.
  if (width < 1 || height < 1 || offset < 1 || offset >= storage->GetSize()) return kFail;
  // What follows the data's start must hold the frame: a block of 64
  // samples takes two codes of a bit at least.
  if ((st = CheckFrameSize(width, height, storage->GetSize() - offset, 2)) != 0) return st;
  dataOffset_ = static_cast<uint32_t>(offset);
  if (exif->HasCiff()) {
    QonZObjRef ciff;
    exif->GetCiff(&ciff);
    const auto* heap = static_cast<const QonZCRW*>(ciff.object);
    if (heap && heap->RawDataOverlapsOtherRecords()) return kBayerDamagedDataOffset;
  }

  QonZRect raw(0, 0, width, height);
  uint16_t sensor[16];
  if (exif->GetCensorProperty(sensor) == 0) {
    visibleRect_ = QonZRect(sensor[4], sensor[5], int32_t(sensor[6]) + 1, int32_t(sensor[7]) + 1);
    // The file's own crop lies on its sensor; one past its edge is damage
    // (clamped, it would show the masked border as a black band).
    if (visibleRect_.left > visibleRect_.right || visibleRect_.top > visibleRect_.bottom ||
        visibleRect_.right > raw.right || visibleRect_.bottom > raw.bottom)
      return kBayerDamagedCrop;
  } else {
    int32_t left = 0, top = 0;
    for (const auto& g : kGeometry) {
      if (g.model != model) continue;
      left = g.left;
      top = g.top;
      raw.right = g.width;
      raw.bottom = g.height;
    }
    visibleRect_ = QonZRect(left, top, left + width, top + height);
  }
  uint16_t gainBase = 0;
  if (exif->GetGainBase(&gainBase) == 0) sampleMaximum_ = static_cast<int16_t>(gainBase);
  auto inside = [&](int32_t x, int32_t y) { return x >= raw.left && x < raw.right && y >= raw.top && y < raw.bottom; };
  if (!inside(visibleRect_.left, visibleRect_.top) || !inside(visibleRect_.right - 1, visibleRect_.bottom - 1))
    visibleRect_ = visibleRect_ & raw;
  // A sensor's masked border is a few hundred samples at most: a frame far
  // larger than its visible area names rows or columns the data do not
  // hold (and would move where the coded data begin).
  const int64_t visibleWidth = visibleRect_.Width(), visibleHeight = visibleRect_.Height();
  if (visibleWidth < 1 || visibleHeight < 1 || raw.Width() > 2 * visibleWidth + 256 ||
      raw.Height() > 2 * visibleHeight + 256)
    return kBayerRefusedDamaged;
  if (outRect) *outRect = raw;

  std::unique_ptr<QonERawInfo> record(new (std::nothrow) QonERawInfo());
  if (!record) return kFail;
  record->presetWB[kCanonFine].kelvin = 5210.0;
  record->presetWB[kCanonFine].tint = 0.003;
  record->presetWB[kCanonCloudy].kelvin = 6016.0;
  record->presetWB[kCanonCloudy].tint = -10.0;
  record->presetWB[kCanonShady].kelvin = 7000.0;
  record->presetWB[kCanonShady].tint = -10.0;
  record->presetWB[kCanonTungsten].kelvin = 3196.0;
  record->presetWB[kCanonTungsten].tint = 0.0;
  record->tmc.set = 1;
  record->tmc.first = 0;
  record->tmc.second = 0;
  uint16_t shot[32];
  if (exif->GetExposureInfo(shot) != 0) return kFail;
  const int32_t iso = exif->GetIsoSpeedRatings();
  FillCanonWhiteBalance(exif, model, static_cast<int16_t>(shot[6]), iso, &sampleMaximum_, record.get());
  st = info->SetRawInfo(record.get());
  if (st != 0) return st;
  record.reset();

  // A CRW's raw data record gives the coded data's end; a record said to
  // run past the file's end ends with the file.
  dataEnd_ = -1;
  const int64_t length = exif->HasCiff() && !ReadsFourthIfd(model) ? exif->GetRawDataLength() : -1;
  if (length >= 0 && offset + length <= storage->GetSize()) dataEnd_ = offset + length;

  // Without a line buffer no line could be served: the load fails.
  if (lineBuffer_.Alloc(raw.Width(), true) == nullptr) return kFail;
  QonZBuffer<uint8_t> table;
  st = exif->GetDecoderTable(&table);
  if (st != 0) return st;
  const int32_t words = table.GetCount() / 4;
  if (words > 0) {
    if (decoderTable_.Alloc(words, true) == nullptr) return kFail;
    std::memcpy(decoderTable_.GetData(), table.GetData(), size_t(words) * 4);
  } else {
    decoderTable_.Alloc(0, true);
  }
  return 0;
}

int16_t QonEISInputBayerCRW::BeginRect(const QonZRect* rect, QonZProgress* progress) {
  // A rectangle begun again without its end: the old decoder's thread ends
  // before the decoder is replaced.
  ahead_.Stop();
  int16_t st = QonEImageServerInputStorage::BeginRect(rect, progress);
  if (st != 0) return st;
  if ((st = QonZStorageSeek(storage_, static_cast<int32_t>(dataOffset_), QON_SEEK_BEGIN)) != 0) return st;
  if (decoderTable_.GetCount() == 0) return kFail;
  // The table's first three words are the decoder's parameters; a table of
  // the number alone takes the usual data position.
  const uint32_t* words = decoderTable_.GetData();
  CrwDecodeParam param;
  param.tableSet = words[0];
  if (decoderTable_.GetCount() >= 3) {
    param.reserved = words[1];
    param.dataOffset = static_cast<int32_t>(words[2]);
  } else {
    param.dataOffset = kCrwHuffmanOffset;
  }
  auto* dec = new (std::nothrow) QonZDecompressorCanon();
  if (dec == nullptr) return kFail;
  decompressor_.SetLocked(dec);
  st = dec->Begin(storage_, &param, sizeof param);
  if (st != 0) {
    decompressor_.SetLocked(nullptr);
    return st;
  }
  nextLine_ = 0;
  dec->cameraModelId = cameraModel_[0];
  dec->SetDataEnd(dataEnd_);
  // The rows as ReadFormatLine would ask the decoder for them; without the
  // thread it asks the decoder itself.
  const int32_t width = imageRect_.Width(), height = imageRect_.Height();
  if (QonZRowsAhead::Worthwhile() && lineBuffer_.GetCount() >= width)
    ahead_.Start(width, height, [dec, width, height](uint16_t* row) {
      dec->ReadLine(row, width, height);
      return dec->GetDamage();
    });
  return 0;
}

int16_t QonEISInputBayerCRW::ReadFormatLine(QonZStorage*, void* buffer, int32_t, const QonZRect* imageRect,
                                            const QonZRect* currentRect, const uint16_t*, const uint16_t*,
                                            int32_t row) {
  if (buffer == nullptr) return 0;
  QonZDecompressorCanon* dec = Decompressor();
  uint16_t* line = lineBuffer_.GetData();
  if (dec == nullptr || line == nullptr) return kFail;
  const int32_t width = imageRect->Width(), height = imageRect->Height();
  if (lineBuffer_.GetCount() < width) return kFail;
  // Rows decoded past the data's end or through codes no table owns are
  // not the picture: the file is damaged.
  auto failure = [&](uint32_t damage) -> int16_t {
    if (damage & QON_RAW_DAMAGE_STOPPED) return kCancelled;
    return damage != 0 ? int16_t(kBayerDamagedData) : int16_t(0);
  };
  // The next row and the decoder's damage after it.
  auto next = [&]() -> uint32_t {
    if (ahead_.Running()) return ahead_.Next(line);
    dec->ReadLine(line, width, height);
    return dec->GetDamage();
  };
  while (nextLine_ < row) {
    const uint32_t damage = next();
    ++nextLine_;
    if (const int16_t st = failure(damage)) return st;
  }
  if (nextLine_ != row) return kFail;
  const uint32_t damage = next();
  ++nextLine_;
  if (const int16_t st = failure(damage)) return st;
  std::memcpy(buffer, line + (currentRect->left - imageRect->left), size_t(currentRect->Width()) * 2);
  return 0;
}

int16_t QonEISInputBayerCRW::EndRect() {
  ahead_.Stop();
  const int16_t st = QonEImageServerInputStorage::EndRect();
  if (QonZDecompressorCanon* dec = Decompressor()) dec->End();
  decompressor_.SetLocked(nullptr);
  return st;
}

int16_t QonEISInputBayerCRW::CloseFormat() {
  lineBuffer_.Alloc(0, true);
  decoderTable_.Alloc(0, true);
  return 0;
}

int16_t QonEISInputBayerCRW::OpenEmbeddedImage(QonZObjRef* out, QonZStorage* storage, QonZTiffExif* exif,
                                               uint32_t flags, int32_t targetSize) {
  if (out == nullptr) return 0;
  QonEImageServerInputStorage::OpenEmbeddedImage(out, storage, exif, flags, targetSize);
  if (out->object != nullptr || storage == nullptr) return 0;
  auto* canon = dynamic_cast<QonZTiffExifCanon*>(exif);
  if (canon == nullptr || canon->GetMakerCode() != 80) return 0;
  int32_t offset = -1;
  if (flags & kSmallKinds)
    offset = canon->GetThumbnailJpegOffset();
  else if (flags & kLargeKinds)
    offset = canon->GetScreennailJpegOffset();
  if (offset < 0) return 0;
  const int32_t orientation = CheckExifOrientation(canon->GetOrientation(0), true);
  out->SetLocked(OpenEmbeddedJpeg(storage, offset, orientation, targetSize));
  return 0;
}

// ---- raw TIFF ------------------------------------------------------------------------

QonEISInputBayerCanonRawTiff::~QonEISInputBayerCanonRawTiff() {
  Detach();
  DropDecoder();
}

void QonEISInputBayerCanonRawTiff::DropDecoder() {
  if (ownsDecoder_) delete decoder_;
  decoder_ = nullptr;
  ownsDecoder_ = 0;
}

int16_t QonEISInputBayerCanonRawTiff::StartLossless(const QonZRect* rect, QonZProgress* progress,
                                                    int32_t outputMode) {
  int16_t st = QonEImageServerInputStorage::BeginRect(rect, progress);
  if (st != 0) return st;
  if ((st = QonZStorageSeek(storage_, static_cast<int32_t>(dataOffset_), QON_SEEK_BEGIN)) != 0) return st;
  DropDecoder();
  decoder_ = new (std::nothrow) QonBHJLossLessDecoder();
  if (decoder_ == nullptr) return kFail;
  ownsDecoder_ = 1;
  if (!decoder_->AttachWithMode(storage_, outputMode, 1)) {
    DropDecoder();
    return kFail;
  }
  nextLine_ = 0;
  return 0;
}

bool QonEISInputBayerCanonRawTiff::FrameFits(int32_t outputMode) const {
  if (decoder_ == nullptr) return false;
  const int64_t x = decoder_->FrameWidth(), rows = decoder_->FrameHeight();
  const int64_t width = imageRect_.Width(), height = imageRect_.Height();
  switch (outputMode) {
    case QON_LOSSLESS_HALVES:
      return x == width && 2 * rows >= height;
    case QON_LOSSLESS_INTERLEAVED:
      return 2 * x == width && rows >= height;
    default:  // the sliced layouts fill exactly the raw frame
      return 2 * x == width && rows == height;
  }
}

int16_t QonEISInputBayerCanonRawTiff::StreamDamage(bool decoded) const {
  if (!decoded) return kBayerDamagedData;
  QonBHJLosslessHaffmanDecoder* entropy = decoder_ ? decoder_->entropy : nullptr;
  if (entropy == nullptr || entropy->RowIndex() < decoder_->info.height) return 0;
  // A stream decoded in step with its codes ends where its end marker stands.
  return entropy->BytesBeforeImageEnd() == 0 ? int16_t(0) : int16_t(kBayerDamagedData);
}

int16_t QonEISInputBayerCanonRawTiff::BeginRect(const QonZRect* rect, QonZProgress* progress) {
  const int16_t st = StartLossless(rect, progress, QON_LOSSLESS_HALVES);
  if (st != 0) return st;
  if (!FrameFits(QON_LOSSLESS_HALVES)) {
    DropDecoder();
    return kFail;
  }
  return 0;
}

int16_t QonEISInputBayerCanonRawTiff::ReadFormatLine(QonZStorage*, void* buffer, int32_t, const QonZRect* imageRect,
                                                     const QonZRect* currentRect, const uint16_t*, const uint16_t*,
                                                     int32_t row) {
  if (buffer == nullptr) return 0;
  if (decoder_ == nullptr || lineBuffer_.GetData() == nullptr) return kFail;
  const int32_t width = imageRect->Width();
  while (nextLine_ < row) {
    if (const int16_t st = StreamDamage(decoder_->ReadRow(nullptr, 0, width))) return st;
    ++nextLine_;
  }
  if (nextLine_ != row) return kFail;
  const bool ok =
      decoder_->ReadRow(static_cast<uint16_t*>(buffer), currentRect->left - imageRect->left, currentRect->Width());
  ++nextLine_;
  return StreamDamage(ok);
}

int16_t QonEISInputBayerCanonRawTiff::EndRect() {
  const int16_t st = QonEImageServerInputStorage::EndRect();
  DropDecoder();
  return st;
}

int16_t QonEISInputBayerCanonRawTiff::OpenEmbeddedImage(QonZObjRef* out, QonZStorage* storage, QonZTiffExif* exif,
                                                        uint32_t flags, int32_t targetSize) {
  if (out == nullptr) return 0;
  out->SetLocked(nullptr);
  auto* canon = dynamic_cast<QonZTiffExifCanon*>(exif);
  uint32_t model[2];
  if (storage == nullptr || canon == nullptr || canon->GetMakerCode() != 80 || canon->GetCameraInfo(model) != 0)
    return 0;
  int32_t index = -1;
  if (flags & kSmallKinds)
    index = ReadsFourthIfd(model[0]) ? 1 : 0;
  else if ((flags & kLargeKinds) && ReadsFourthIfd(model[0]))
    index = 0;
  uint32_t hp = 0;
  QonZTiffExifIFD* ifd = index >= 0 && index < canon->GetIfdCount() ? canon->GetIfdPointer(index, &hp) : nullptr;
  if (ifd == nullptr) return 0;
  const int32_t orientation = CheckExifOrientation(canon->GetOrientation(0), true);
  out->SetLocked(OpenEmbeddedTiff(storage, orientation, ifd, canon->GetTiffHeaderOffset(), canon->IsBigEndian(),
                                  targetSize, -2));
  return 0;
}

// ---- CR2 ---------------------------------------------------------------------------

QonEISInputBayerCR2::~QonEISInputBayerCR2() {
  Detach();
  lineReader_.Close();
  frame_.SetLocked(nullptr);
}

int32_t QonEISInputBayerCR2::GetBayerPattern() { return cameraModel_[0] == 0x80000188 ? 2 : 0; }

bool QonEISInputBayerCR2::IsDataAtHand() {
  if (!IsSliced()) return QonEISInputBayerCanonRawTiff::IsDataAtHand();
  QonZSpinLockGuard guard(&frame_.lock);
  return frame_.object != nullptr;
}

bool QonEISInputBayerCR2::DecodeFrame(QonZTccb* frame) { return decoder_ != nullptr && decoder_->DecodeToTccb(frame); }

void QonEISInputBayerCR2::Release() { QonZSpinLockRelease(&busy_); }

int16_t QonEISInputBayerCR2::BeginRect(const QonZRect* rect, QonZProgress* progress) {
  QonZSpinLockTake(&busy_);
  const bool sliced = IsSliced();
  auto fail = [&](int16_t st) {
    if (sliced) {
      lineReader_.Close();
      frame_.SetLocked(nullptr);
    }
    DropDecoder();
    Release();
    return st;
  };
  int16_t st = StartLossless(rect, progress, QON_LOSSLESS_HALVES);
  if (st != 0) return fail(st);
  if (!sliced) {
    if (!decoder_->SetOutputMode(QON_LOSSLESS_INTERLEAVED) || !FrameFits(QON_LOSSLESS_INTERLEAVED)) return fail(-4);
    return 0;
  }
  const int32_t mode = cameraModel_[0] == 0x80000188 ? QON_LOSSLESS_SLICES3 : QON_LOSSLESS_SLICES2;
  // The slice layouts know one shape of stream each: any other is refused.
  if (!decoder_->SetOutputMode(mode) || !FrameFits(mode)) return fail(-3);
  if (Frame() == nullptr) {
    QonZTccb* frame = CreateEngineTccb(2);
    if (frame == nullptr) return fail(kFail);
    frame_.SetLocked(frame);
    if (!DecodeFrame(frame)) return fail(kBayerDamagedData);
    if (const int16_t damage = StreamDamage(true)) return fail(damage);
  }
  // The lines the storage input serves: the requested rectangle clipped to
  // the raw one.
  st = lineReader_.Open(Frame(), 1, false, &currentRect_);
  if (st != 0) return fail(st);
  nextFrameLine_ = currentRect_.top;
  return 0;
}

int16_t QonEISInputBayerCR2::ReadFormatLine(QonZStorage* storage, void* buffer, int32_t pixelFormat,
                                            const QonZRect* imageRect, const QonZRect* currentRect,
                                            const uint16_t* minima, const uint16_t* maxima, int32_t row) {
  if (!IsSliced())
    return QonEISInputBayerCanonRawTiff::ReadFormatLine(storage, buffer, pixelFormat, imageRect, currentRect, minima,
                                                        maxima, row);
  const int32_t expected = nextFrameLine_++;
  QonZTccb* frame = Frame();
  if (frame == nullptr || row != expected) return kFail;
  QonZRect valid;
  frame->GetRect(&valid);
  if (row < valid.top || row >= valid.bottom) return kFail;
  void* target = buffer;
  if (target == nullptr) {
    if (lineBuffer_.GetCount() < currentRect->Width()) return kFail;
    target = lineBuffer_.GetData();
  }
  return lineReader_.ReadLine(target);
}

int16_t QonEISInputBayerCR2::EndRect() {
  const int16_t st = QonEImageServerInputStorage::EndRect();
  DropDecoder();
  lineReader_.Close();
  Release();
  return st;
}

int16_t QonEISInputBayerCR2::CloseFormat() {
  lineReader_.Close();
  frame_.SetLocked(nullptr);
  return QonEISInputBayerCanonRawTiff::CloseFormat();
}

int16_t QonEISInputBayerCR2::TakeOverFrom(QonEImageServer* oldNode, int32_t tryOnly) {
  auto* old = oldNode && oldNode->GetClassId() == kClassId ? static_cast<QonEISInputBayerCR2*>(oldNode) : nullptr;
  if (old == nullptr || old == this) return kFail;
  if (tryOnly) {
    if (!QonZSpinLockTry(&old->busy_)) return kFail;
  } else {
    QonZSpinLockTake(&old->busy_);
  }
  QonZTccb* clone = nullptr;
  {
    QonZSpinLockGuard guard(&old->frame_.lock);
    if (QonZTccb* source = old->Frame()) clone = source->Clone(-1, 0, nullptr);
  }
  frame_.SetLocked(clone);
  old->Release();
  // Without a clone the next BeginRect decodes.
  return clone != nullptr ? 0 : kFail;
}
