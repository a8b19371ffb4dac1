// The FIF and PDD placeholder decoders.
#include "codecs/formats/bmp/QonBGDfif.h"

#include "codecs/formats/bmp/QonBGCodecTexts.h"

namespace {

// The placeholders' destructor: end, close and reset, swallowing whatever
// these throw.
void Retire(QonBGDdib* d) {
  // Runs from the destructor bodies, while the virtual calls still reach the overrides of the
  // class being destroyed. Nothing may escape, because an exception leaving a destructor ends the
  // program.
  try {
    // Decoding ends before the close because QonBGDpdd::EndDecode answers QON_BG_NOT_OPEN once the
    // decoder is closed.
    if (d->IsDecoding()) d->EndDecode();
    if (d->IsOpen()) d->Close();
    d->DoClose();
  } catch (...) {
  }
}

}  // namespace

// ---- QonBGDfif ----

QonBGDfif::QonBGDfif(QonBGFioBase* stream) : stream_(stream) { DoClose(); }

QonBGDfif::~QonBGDfif() { Retire(this); }

// Needs no prior Open, so the texts can be asked of a decoder that has opened nothing.
int32_t QonBGDfif::GetProperty(uint32_t id, void* out, int32_t item, int32_t image, int32_t resolution) {
  if (!QonBGIsImageZero(image, resolution)) return QON_BG_BAD_ARGUMENT;
  return QonBGCodecTextProperty(id, out, item, "fif", "Device Independent Bitmap[*.fif]", QON_BG_BAD_ARGUMENT);
}

// ---- QonBGDpdd ----

QonBGDpdd::QonBGDpdd(QonBGFioBase* stream) : stream_(stream) { DoClose(); }

QonBGDpdd::~QonBGDpdd() { Retire(this); }

// An Open on a closed decoder resets the state and still answers QON_BG_EXCEPTION, with lastStep_
// left at QON_PDD_OPEN_ENTERED.
int32_t QonBGDpdd::Open() {
  lastStep_ = QON_PDD_OPEN_ENTERED;
  if (IsOpen()) {
    lastStep_ = QON_PDD_OPEN_WHILE_OPEN;
    return QON_BG_ALREADY_OPEN;
  }
  DoClose();
  DoClose();
  return QON_BG_EXCEPTION;
}

int32_t QonBGDpdd::Close() {
  lastStep_ = QON_PDD_CLOSE_ENTERED;
  if (!IsOpen()) {
    lastStep_ = QON_PDD_NOT_OPEN;
    return QON_BG_NOT_OPEN;
  }
  if (IsDecoding()) EndDecode();
  DoClose();
  // Set after EndDecode, which records steps of its own and would otherwise leave
  // QON_PDD_END_ENTERED as the last one.
  lastStep_ = QON_PDD_CLOSED;
  return 0;
}

int32_t QonBGDpdd::GetImageInfo(int32_t*, int32_t*, int32_t*, int32_t*, int32_t*, int32_t image, int32_t resolution) {
  if (!IsOpen()) {
    lastStep_ = QON_PDD_NOT_OPEN;
    return QON_BG_NOT_OPEN;
  }
  if (!QonBGIsImageZero(image, resolution)) {
    lastStep_ = QON_PDD_BAD_ARGUMENT;
    return QON_BG_BAD_ARGUMENT;
  }
  // The output pointers are unnamed and stay untouched, so a caller must not use their values.
  return -1;
}

int32_t QonBGDpdd::GetProperty(uint32_t id, void* out, int32_t item, int32_t image, int32_t resolution) {
  int32_t status = QON_BG_BAD_ARGUMENT;
  if (QonBGIsImageZero(image, resolution)) {
    status = QonBGCodecTextProperty(id, out, item, "pdd", "Device Independent Bitmap[*.pdd]", QON_BG_BAD_ARGUMENT);
  }
  // One test covers both sources of the status, the image check and the text lookup. A successful
  // query leaves lastStep_ as it was.
  if (status == QON_BG_BAD_ARGUMENT) lastStep_ = QON_PDD_BAD_ARGUMENT;
  return status;
}

int32_t QonBGDpdd::BeginDecode(int32_t image, int32_t resolution) {
  lastStep_ = QON_PDD_BEGIN_ENTERED;
  if (!IsOpen()) {
    lastStep_ = QON_PDD_NOT_OPEN;
    return QON_BG_NOT_OPEN;
  }
  if (IsDecoding()) {
    lastStep_ = QON_PDD_BEGIN_WHILE_DECODING;
    return QON_BG_ALREADY_DECODING;
  }
  // The state is checked before the arguments, so a wrong image number on a closed decoder is
  // reported as QON_BG_NOT_OPEN.
  if (!QonBGIsImageZero(image, resolution)) {
    lastStep_ = QON_PDD_BAD_ARGUMENT;
    return QON_BG_BAD_ARGUMENT;
  }
  ResetDecode();
  ResetDecode();
  return QON_BG_EXCEPTION;
}

int32_t QonBGDpdd::EndDecode() {
  lastStep_ = QON_PDD_END_ENTERED;
  if (!IsOpen()) {
    lastStep_ = QON_PDD_NOT_OPEN;
    return QON_BG_NOT_OPEN;
  }
  if (!IsDecoding()) {
    lastStep_ = QON_PDD_NOT_DECODING;
    return QON_BG_NOT_DECODING;
  }
  ResetDecode();
  return 0;
}

int32_t QonBGDpdd::ReadLine(uint8_t* out) {
  lastStep_ = QON_PDD_READ_ENTERED;
  if (!IsOpen()) {
    lastStep_ = QON_PDD_NOT_OPEN;
    return QON_BG_NOT_OPEN;
  }
  if (!IsDecoding()) {
    lastStep_ = QON_PDD_NOT_DECODING;
    return QON_BG_NOT_DECODING;
  }
  // A null buffer is reported only while decoding; before that the state errors win.
  if (out == nullptr) {
    lastStep_ = QON_PDD_BAD_ARGUMENT;
    return QON_BG_BAD_ARGUMENT;
  }
  return QON_BG_EXCEPTION;
}
