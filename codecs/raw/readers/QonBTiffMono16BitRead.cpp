// Single-channel raw TIFF reader over the codec layer's TIFF decoder.
#include "codecs/raw/readers/QonBTiffMono16BitRead.h"

#include <cstdlib>
#include <cstring>

#include "QonBasicLibs/core/QonZFile4html.h"
#include "QonBasicLibs/core/QonZStorage.h"
#include "QonBasicLibs/core/QonZStringEx2.h"
#include "codecs/formats/codec/QonBGFio.h"
#include "codecs/formats/codec/QonBTiffStructure.h"
#include "codecs/formats/tiff/QonBGDtiffv34.h"
#include "codecs/raw/readers/QonBRawLinePacking.h"

namespace {

constexpr int16_t kFail = -1;
constexpr uint16_t kMakerNoteTag = 37500;
constexpr uint16_t kUndefinedType = 7;

}  // namespace

// The size test comes first because bytes 6 and 7 are read after the six letters. The byte order
// decides the result: 00 01 is version 1 under MM, but 256 under II, which fails.
int16_t ParsePentaxMakerNote(const uint8_t* bytes, int32_t size, uint16_t byteOrder) {
  if (!bytes || size < 8 || std::memcmp(bytes, "PENTAX", 6) != 0) return kFail;
  uint16_t version;
  if (byteOrder == QON_TIFF_ORDER_II)
    version = uint16_t(bytes[6] | bytes[7] << 8);
  else if (byteOrder == QON_TIFF_ORDER_MM)
    version = uint16_t(bytes[6] << 8 | bytes[7]);
  else
    return kFail;
  return version == 1 ? 0 : kFail;
}

QonBTiffMono16BitRead::~QonBTiffMono16BitRead() {
  delete decoder_;
  std::free(line_);
  std::free(packed_);
}

// Works on a file handle of its own, apart from decoder_, and changes no member, so Open can call
// it while the decoder holds the same path.
int16_t QonBTiffMono16BitRead::ReadPentaxMakerNote(const char* path) {
  QonBGFio file;
  if (!path || file.OpenRead(path) != 0) return kFail;
  QonBTiffStructure tiff;
  if (!tiff.Read(&file)) {
    file.Close();
    return kFail;
  }
  const int32_t fileSize = file.GetSize();
  int16_t status = kFail;
  const QonBTiffDirectory& exif = tiff.GetExifDirectory();
  for (int32_t i = 0; i < exif.GetEntryCount(); ++i) {
    const QonBTiffEntry* e = exif.GetEntry(i);
    if (e->tag != kMakerNoteTag || e->type != kUndefinedType || e->count == 0 || e->value == 0) continue;
    // The count comes from the file: no larger block than the file holds.
    if (fileSize <= 0 || e->count > uint32_t(fileSize) || e->value > uint32_t(fileSize) - e->count) continue;
    uint8_t* note = static_cast<uint8_t*>(std::malloc(e->count));
    if (!note) continue;
    // A note that cannot be read whole leaves the status of an earlier entry as it was.
    if (file.Seek(int32_t(e->value), QON_BG_SEEK_START) == 0 &&
        file.Read(note, int32_t(e->count), nullptr) == int32_t(e->count))
      status = ParsePentaxMakerNote(note, int32_t(e->count), tiff.GetByteOrder());
    std::free(note);
  }
  file.Close();
  return status;
}

int16_t QonBTiffMono16BitRead::Open(QonZStorage* storage, int32_t* width, int32_t* height, const int32_t* area,
                                    int32_t* left, int32_t* top) {
  if (area) return kFail;
  if (left) *left = 0;
  if (top) *top = 0;
  if (!storage) return kFail;
  QonZStringEx2 path;
  int16_t st = storage->GetName(&path);
  if (st != 0) return st;
  // The decoder opens the file again by its path, so the storage's own handle is let go first.
  if (QonZFile4html* file = dynamic_cast<QonZFile4html*>(storage)) file->Close();
  if (path.GetLength() == 0 || open_) return kFail;

  delete decoder_;
  decoder_ = new (std::nothrow) QonBGDtiffv34(path.GetString());
  int32_t rowBytes = 0, bits = 0, kind = 0;
  if (!decoder_ || decoder_->Open() != 0 ||
      decoder_->GetImageInfo(&width_, &height_, &rowBytes, &bits, &kind, 0, 0) != 0 || width_ < 1 || height_ < 1) {
    Close();
    delete decoder_;
    decoder_ = nullptr;
    return kFail;
  }
  std::free(line_);
  std::free(packed_);
  line_ = nullptr;
  packed_ = nullptr;
  bool ok = false;
  // The decoder writes 16-bit rows straight into line_, so the buffer takes the full rowBytes,
  // which may exceed two bytes per sample.
  if (kind == QON_TIFF_FORMAT_GREY16 && bits == 16 && rowBytes >= width_ * 2) {
    line_ = static_cast<uint16_t*>(std::malloc(size_t(rowBytes)));
    ok = line_ != nullptr;
  } else if (kind == QON_TIFF_FORMAT_GREY12 && bits == 12 && rowBytes >= (width_ * 3 + 1) / 2) {
    line_ = static_cast<uint16_t*>(std::malloc(size_t(width_) * 2));
    packed_ = static_cast<uint8_t*>(std::malloc(size_t(rowBytes)));
    packedBytes_ = rowBytes;
    ok = line_ && packed_;
  }
  bits_ = bits;
  // The tests run from left to right, so decoding begins only once the buffers exist and the maker
  // note is accepted.
  if (!ok || ReadPentaxMakerNote(path.GetString()) != 0 || decoder_->BeginDecode(0, 0) != 0) {
    open_ = true;  // so that Close frees what was made
    Close();
    return kFail;
  }
  currentLine_ = 0;
  // This must be set before the return, since GetSize fails on a reader that is not open.
  open_ = true;
  return GetSize(width, height);
}

// Even when it returns -1 it deletes a decoder left by an Open that failed early. The line buffers
// are null in that state.
int16_t QonBTiffMono16BitRead::Close() {
  if (!open_) {
    delete decoder_;
    decoder_ = nullptr;
    return kFail;
  }
  delete decoder_;
  decoder_ = nullptr;
  std::free(line_);
  std::free(packed_);
  line_ = nullptr;
  packed_ = nullptr;
  open_ = false;
  return 0;
}

uint16_t* QonBTiffMono16BitRead::ReadNextLine() {
  // Close nulls line_ and a failed Open leaves it null, so this returns null for a reader that is
  // not open.
  if (!open_) return line_;
  if (!decoder_) return nullptr;
  // The decoder goes after the last line but open_ stays true: GetSize still answers, further
  // calls end at the null test above, and Close is still due to free the buffers.
  if (currentLine_ >= height_) {
    decoder_->EndDecode();
    decoder_->Close();
    delete decoder_;
    decoder_ = nullptr;
    return nullptr;
  }
  if (bits_ == 12) {
    if (decoder_->ReadLine(packed_) != 0) return nullptr;
    // The count moves only after a successful read, so a failed row is not counted as delivered.
    ++currentLine_;
    UnpackBigEndian12(packed_, packedBytes_, line_, 0, width_);
  } else {
    if (decoder_->ReadLine(reinterpret_cast<uint8_t*>(line_)) != 0) return nullptr;
    ++currentLine_;
  }
  // The same buffer is handed out for every line, so a caller must use or copy the samples before
  // the next call. The reader keeps ownership.
  return line_;
}

int16_t QonBTiffMono16BitRead::GetSize(int32_t* width, int32_t* height) {
  if (!open_) return kFail;
  if (width) *width = width_;
  if (height) *height = height_;
  return 0;
}
