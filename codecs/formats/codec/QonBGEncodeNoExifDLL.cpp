// The encoder registry and front end.
#include "codecs/formats/codec/QonBGEncodeNoExifDLL.h"

#include <cstdio>
#include <mutex>
#include <new>

#include "codecs/formats/codec/QonBGCodecExtensions.h"
#include "codecs/formats/bmp/QonBGDbmp.h"
#include "codecs/formats/gif/QonBGDgif.h"
#include "codecs/formats/jpeg/QonBGEjpgv6.h"
#include "codecs/formats/jpeg/QonB_EjpgJFXX.h"
#include "codecs/formats/legacy/QonBGDq0.h"
#include "codecs/formats/legacy/QonBGDrgb.h"
#include "codecs/formats/png/QonBGEpng.h"
#include "codecs/formats/psd/QonBGEpsd.h"
#include "codecs/formats/tiff/QonBGEtiffv34.h"

namespace {

// Chooses an encoder by id or file extension, gives it an output and passes the encoding calls on
// to it. Temporary encoders made from the row table fill a process-wide registry, which OpenFile
// and OpenStream consult before making the real encoder. Stream encoders write to a file created
// here or to the caller's stream, while the others open their path themselves. Options 14 and 16
// are kept in the front end and handed over at each open, before the encoder's own Open. An
// explicit Close is needed to complete a file created here.
QonBGEncodeBase* MakeBmp(const char*, QonBGFioBase* stream) { return new (std::nothrow) QonBGEbmp(stream); }

QonBGEncodeBase* MakePng(const char* path, QonBGFioBase*) { return new (std::nothrow) QonBGEpng(path); }

QonBGEncodeBase* MakeTiff(const char*, QonBGFioBase* stream) { return new (std::nothrow) QonBGEtiffv34(stream); }
QonBGEncodeBase* MakeGif(const char*, QonBGFioBase* stream) { return new (std::nothrow) QonBGEgif(stream); }
QonBGEncodeBase* MakeRgb(const char* path, QonBGFioBase*) { return new (std::nothrow) QonBGErgb(path); }
QonBGEncodeBase* MakeQ0(const char* path, QonBGFioBase*) { return new (std::nothrow) QonBGEq0(path); }
QonBGEncodeBase* MakeJpeg(const char*, QonBGFioBase* stream) { return new (std::nothrow) QonBGEjpgv6(stream); }
QonBGEncodeBase* MakeJfxx(const char*, QonBGFioBase* stream) { return new (std::nothrow) QonBGEjpgJFXX(stream); }
QonBGEncodeBase* MakePsd(const char* path, QonBGFioBase*) { return new (std::nothrow) QonBGEpsd(path); }

// Every encoder id in registration order; a format not built yet has no
// maker.
const QonBGEncoderFactoryRow kBuiltinRows[] = {
    {1, MakeBmp, true},
    {3, MakeGif, true},
    {5, MakeJpeg, true},
    {7, MakeTiff, true},
    {9, MakeRgb, false},
    {10, MakeQ0, false},
    {11, MakePng, false},
    {12, MakePsd, false},
    {13, MakeJfxx, true},
};

// Separate from the decoder registry, though built the same way: rows make encoders, and the first
// count entries describe them.
struct Registry {
  const QonBGEncoderFactoryRow* rows = kBuiltinRows;
  int32_t rowCount = static_cast<int32_t>(sizeof kBuiltinRows / sizeof kBuiltinRows[0]);
  QonBGEncoderEntry entries[QON_ENCODER_REGISTRY_CAPACITY];
  int32_t count = 0;
  bool built = false;
};

Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

std::once_flag g_buildOnce;

// Encoder ids are a numbering of their own: 7 makes a TIFF encoder here, while 7 in the decoder
// table is MakeDib.
const QonBGEncoderFactoryRow* FindRow(uint32_t id) {
  Registry& r = TheRegistry();
  for (int32_t i = 0; i < r.rowCount; ++i) {
    if (r.rows[i].id == id) return &r.rows[i];
  }
  return nullptr;
}

void BuildFromRows() {
  Registry& r = TheRegistry();
  for (int32_t i = 0; i < r.rowCount; ++i) {
    if (r.rows[i].make == nullptr) continue;
    // The temporary instance only answers questions: it gets no output.
    QonBGEncodeBase* temp = r.rows[i].make(nullptr, nullptr);
    if (temp == nullptr) continue;
    RegisterEncoder(temp, r.rows[i].id);
    delete temp;
  }
  r.built = true;
}

}  // namespace

void BuildEncoderRegistry() {
  // Runs the build once even with several threads opening at the same time; an exception leaves
  // the flag unspent for a later call.
  std::call_once(g_buildOnce, [] {
    if (!TheRegistry().built) BuildFromRows();
  });
}

bool IsEncoderRegistryBuilt() { return TheRegistry().built; }

// Adds one entry for each extension the encoder can name and does not keep the encoder. True means
// at least one entry was added, even if the table filled up before the rest.
bool RegisterEncoder(QonBGEncodeBase* encoder, uint32_t id) {
  if (encoder == nullptr) return false;
  Registry& r = TheRegistry();
  int32_t extensions = 0;
  if (encoder->GetProperty(QON_BG_PROP_EXTENSION_COUNT, &extensions, 0, 0, -1) != 0) return false;
  bool any = false;
  for (int32_t i = 0; i < extensions; ++i) {
    std::string extension, filter;
    if (!QonBGReadCodecExtension(encoder, i, &extension, &filter)) continue;
    if (r.count >= QON_ENCODER_REGISTRY_CAPACITY) return any;
    QonBGEncoderEntry& e = r.entries[r.count];
    e.id = id;
    e.extension = extension;
    e.filterText = filter;
    e.usesStream = encoder->UsesStream();
    e.capability27 = encoder->Capability27();
    // False hides the entry from the extension search only; FindEncoderIndex still finds it by id.
    e.foundByExtension = encoder->FoundByExtension();
    ++r.count;
    any = true;
  }
  return any;
}

// The built flag stays set, so an emptied registry is not filled again by BuildEncoderRegistry.
void FreeEncoderRegistry() {
  Registry& r = TheRegistry();
  for (int32_t i = 0; i < r.count; ++i) r.entries[i] = QonBGEncoderEntry{};
  r.count = 0;
}

int32_t GetEncoderRegistryCount() { return TheRegistry().count; }

const QonBGEncoderEntry* GetEncoderRegistryEntry(int32_t index) {
  Registry& r = TheRegistry();
  return index >= 0 && index < r.count ? &r.entries[index] : nullptr;
}

// Returns the first match in registration order. Only the path is lower-cased, so encoders have to
// declare their extensions in lower case.
int32_t FindEncoderIndexByExtension(const char* path) {
  if (path == nullptr) return -1;
  const std::string lower = QonBGLowerAscii(path);
  Registry& r = TheRegistry();
  for (int32_t i = 0; i < r.count; ++i) {
    const QonBGEncoderEntry& e = r.entries[i];
    if (e.foundByExtension && QonBGEndsWithExtension(lower, e.extension)) return i;
  }
  return -1;
}

// Id 0 is in no built-in row, so OpenStream, which has no path to search by, answers
// QON_BG_UNSUPPORTED for it.
int32_t FindEncoderIndex(uint32_t id) {
  Registry& r = TheRegistry();
  for (int32_t i = 0; i < r.count; ++i) {
    if (r.entries[i].id == id) return i;
  }
  return -1;
}

QonBGEncodeBase* CreateEncoder(uint32_t id, const char* path, QonBGFioBase* stream) {
  const QonBGEncoderFactoryRow* row = FindRow(id);
  if (row == nullptr || row->make == nullptr) return nullptr;
  // Checks the one output this row needs: {1, MakeBmp, true} requires a stream and {11, MakePng,
  // false} a path. The flag has to agree with the encoder's UsesStream, because OpenFile sets up a
  // stream only when UsesStream was true. BuildFromRows calls the maker directly, since its null
  // outputs would be refused here.
  if (row->streamOutput ? stream == nullptr : path == nullptr) return nullptr;
  return row->make(path, stream);
}

void SetEncoderFactoryForTesting(const QonBGEncoderFactoryRow* rows, int32_t count) {
  // Spends the once flag first, so that a later open cannot run the build again on top of the
  // replaced table.
  BuildEncoderRegistry();
  Registry& r = TheRegistry();
  FreeEncoderRegistry();
  if (rows) {
    // Only the pointer is kept, so the table has to outlive its use.
    r.rows = rows;
    r.rowCount = count;
  } else {
    r.rows = kBuiltinRows;
    r.rowCount = static_cast<int32_t>(sizeof kBuiltinRows / sizeof kBuiltinRows[0]);
  }
  BuildFromRows();
}

// ---- QonBGEncodeNoExifDLL ----

QonBGEncodeNoExifDLL::QonBGEncodeNoExifDLL(bool buildNow) {
  // Building here only moves the cost forward; both open methods build the registry if it is still
  // missing.
  if (buildNow) BuildEncoderRegistry();
}

// Does not call Close, so an encoder still open here never gets to finish its output through this
// class.
QonBGEncodeNoExifDLL::~QonBGEncodeNoExifDLL() { Release(); }

// The encoder is deleted before the file it writes to. target_ is merely cleared, because it is
// either the same object as file_ or a stream owned by the caller.
void QonBGEncodeNoExifDLL::Release() {
  delete encoder_;
  encoder_ = nullptr;
  delete file_;  // a file never closed is discarded, not put in place
  file_ = nullptr;
  target_ = nullptr;
}

// target_ must be set before this call if the encoder writes to a stream. On failure or an
// exception the encoder may remain in encoder_; both callers then call Release.
int32_t QonBGEncodeNoExifDLL::OpenEncoder(uint32_t id, const char* path, int32_t mode) {
  try {
    encoder_ = CreateEncoder(id, path, target_);
    if (encoder_ == nullptr) return -1;
    // The options travel in the item argument with a null value pointer. They come before Open,
    // and their results are ignored, so an encoder that does not know them can still be opened.
    encoder_->SetProperty(QON_BG_OPTION_14, nullptr, option14_, 0, -1);
    encoder_->SetProperty(QON_BG_OPTION_16, nullptr, option16_, 0, -1);
    return encoder_->Open(mode);
  } catch (...) {
    return QON_BG_EXCEPTION;
  }
}

int32_t QonBGEncodeNoExifDLL::OpenFile(const char* path, int32_t mode, uint32_t id) {
  if (path == nullptr) return QON_BG_BAD_ARGUMENT;
  BuildEncoderRegistry();
  if (!IsEncoderRegistryBuilt()) return -1;
  if (encoder_ && encoder_->IsOpen()) return QON_BG_ALREADY_OPEN;
  Release();
  // An explicit id takes no notice of the path's extension, so a file may be written in a format
  // its name does not suggest.
  int32_t index = id == 0 ? FindEncoderIndexByExtension(path) : FindEncoderIndex(id);
  if (index < 0) return QON_BG_UNSUPPORTED;
  const QonBGEncoderEntry* entry = GetEncoderRegistryEntry(index);
  // Encoders without a stream get only the path, and target_ stays null from the Release above.
  if (entry->usesStream) {
    file_ = new (std::nothrow) QonBGFio;
    if (file_ == nullptr) return -1;
    int32_t status = file_->Create(path);
    if (status != 0) {
      Release();
      return status;
    }
    target_ = file_;
  }
  int32_t status = OpenEncoder(entry->id, path, mode);
  if (status != 0) Release();
  return status;
}

int32_t QonBGEncodeNoExifDLL::OpenStream(QonBGFioBase* stream, int32_t mode, uint32_t id) {
  BuildEncoderRegistry();
  if (!IsEncoderRegistryBuilt()) return -1;
  if (encoder_ && encoder_->IsOpen()) return QON_BG_ALREADY_OPEN;
  Release();
  int32_t index = FindEncoderIndex(id);
  // Path-only encoders are refused, as there is no path to give them.
  if (index < 0 || !GetEncoderRegistryEntry(index)->usesStream) return QON_BG_UNSUPPORTED;
  // A null stream is not checked here; CreateEncoder refuses it for rows with stream output, and
  // the call returns -1.
  target_ = stream;
  int32_t status = OpenEncoder(id, nullptr, mode);
  if (status != 0) Release();
  return status;
}

int32_t QonBGEncodeNoExifDLL::Close() {
  if (encoder_ == nullptr) return -1;
  // The order matters: the encoder finishes writing, is deleted, and only then is its file closed.
  // A caller's stream is left open.
  int32_t status = encoder_->Close();
  delete encoder_;
  encoder_ = nullptr;
  if (file_) {
    // The file is put in place only now, after the encoder wrote its end.
    if (file_->Close() != 0 && status == 0) status = -1;
    delete file_;
    file_ = nullptr;
  }
  target_ = nullptr;
  return status;
}

int32_t QonBGEncodeNoExifDLL::SetImageInfo(int32_t width, int32_t height, int32_t bits, int32_t image) {
  return encoder_ ? encoder_->SetImageInfo(width, height, bits, image) : -1;
}

int32_t QonBGEncodeNoExifDLL::GetImageInfo(int32_t* width, int32_t* height, int32_t* rowBytes, int32_t* bits,
                                           int32_t* compression, int32_t image, int32_t resolution) {
  return encoder_ ? encoder_->GetImageInfo(width, height, rowBytes, bits, compression, image, resolution) : -1;
}

int32_t QonBGEncodeNoExifDLL::SetProperty(uint32_t id, const void* value, int32_t item, int32_t image,
                                          int32_t resolution) {
  // Options 14 and 16 are stored here and work with no encoder open. They reach an encoder only in
  // OpenEncoder, so a change made while one is open applies from the next open. Other ids go
  // straight to the current encoder and give -1 without one.
  if (id == QON_BG_OPTION_14) {
    // A refused value leaves the stored one unchanged, so later opens still use the last accepted
    // setting.
    if (item != 5 && item != 13) return QON_BG_BAD_ARGUMENT;
    option14_ = item;
    return 0;
  }
  if (id == QON_BG_OPTION_16) {
    if (item != 7) return QON_BG_BAD_ARGUMENT;
    option16_ = item;
    return 0;
  }
  return encoder_ ? encoder_->SetProperty(id, value, item, image, resolution) : -1;
}

int32_t QonBGEncodeNoExifDLL::GetProperty(uint32_t id, void* out, int32_t item, int32_t image, int32_t resolution) {
  return encoder_ ? encoder_->GetProperty(id, out, item, image, resolution) : -1;
}

int32_t QonBGEncodeNoExifDLL::WriteLine(const uint8_t* line) { return encoder_ ? encoder_->WriteLine(line) : -1; }

// Writes tightly packed rows, each GetLineBytes long, and stops at the first failure. If the third
// of five rows fails, written holds 2 and the encoder's status is returned. A count of 0 writes
// nothing and succeeds.
int32_t QonBGEncodeNoExifDLL::WriteLines(const uint8_t* lines, int32_t count, int32_t* written) {
  if (written) *written = 0;
  if (encoder_ == nullptr || lines == nullptr) return -1;
  int32_t height = 0;
  if (encoder_->GetImageInfo(nullptr, &height, nullptr, nullptr, nullptr, 0, -1) != 0) return -1;
  // Kept in 64 bits so that the row offset does not overflow: 40000 bytes times row 60000 is
  // 2400000000, beyond the int32_t range.
  int64_t lineBytes = encoder_->GetLineBytes();
  for (int32_t i = 0; i < count; ++i) {
    // Refuses rows past the image height, counting those written by earlier calls. A negative
    // height turns this check off.
    if (height >= 0 && encoder_->GetLinePosition() >= height) return -1;
    int32_t status = encoder_->WriteLine(lines + lineBytes * i);
    if (status != 0) return status;
    if (written) *written = i + 1;
  }
  return 0;
}

int32_t QonBGEncodeNoExifDLL::GetLineBytes() { return encoder_ ? encoder_->GetLineBytes() : -1; }

int32_t QonBGEncodeNoExifDLL::BeginEncode(int32_t reserved) {
  return encoder_ ? encoder_->BeginEncode(reserved) : -1;
}

int32_t QonBGEncodeNoExifDLL::EndEncode() { return encoder_ ? encoder_->EndEncode() : -1; }
bool QonBGEncodeNoExifDLL::IsOpen() { return encoder_ && encoder_->IsOpen(); }
// Gives 0 without an encoder, the same as before the first row, so it does not show whether one is
// open.
int32_t QonBGEncodeNoExifDLL::GetLinePosition() { return encoder_ ? encoder_->GetLinePosition() : 0; }

int32_t QonBGEncodeNoExifDLL::SetBitmapInfo(const plat::BitmapInfo* info, uint32_t size, int32_t image) {
  return encoder_ ? encoder_->SetBitmapInfo(info, size, image) : -1;
}

int32_t QonBGEncodeNoExifDLL::Reserved15(uint32_t value) { return encoder_ ? encoder_->Reserved15(value) : -1; }

// Unlike options 14 and 16, this value is not remembered: it needs an existing encoder and has to
// be set again after each open.
int32_t QonBGEncodeNoExifDLL::SetOption11(uint8_t value) {
  return encoder_ ? encoder_->SetProperty(QON_BG_PROP_OPTION11, nullptr, value, 0, -1) : -1;
}
