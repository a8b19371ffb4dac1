// The decoder registry and front end.
#include "codecs/formats/codec/QonBGDecodeNoExifDLL.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>

#include "codecs/formats/codec/QonBGCodecExtensions.h"
#include "codecs/formats/bmp/QonBGDbmp.h"
#include "codecs/formats/bmp/QonBGDfif.h"
#include "codecs/formats/fpx/QonBGDfpx.h"
#include "codecs/formats/gif/QonBGDgif.h"
#include "codecs/formats/jpegalt/QonBGDjpgIntel.h"
#include "codecs/formats/legacy/QonBGDhpi.h"
#include "codecs/formats/legacy/QonBGDmag.h"
#include "codecs/formats/legacy/QonBGDq0.h"
#include "codecs/formats/legacy/QonBGDrgb.h"
#include "codecs/formats/legacy/QonBGDtrp.h"
#include "codecs/formats/pcd/QonBGDpcd.h"
#include "codecs/formats/png/QonBGDpng.h"
#include "codecs/formats/tiff/QonBGDtiffv34.h"

namespace {

// Turns a path or a caller's stream into one working decoder and passes decoding calls on to it. A
// static row table maps ids to maker functions; the first open runs each maker with null inputs,
// asks the temporary decoder for its extensions and input needs, and stores the answers as
// registry entries. Opening looks up an entry, prepares the input its flags ask for, then goes
// back to the row table by id to make the real decoder. The registry is shared by the whole
// process, while the decoder and its file stream belong to one front-end object.
QonBGDecodeBase* MakeTiff(const char* path, QonBGFioBase* stream, const uint8_t*, int32_t) {
  // The decoder maps the file of a path itself; without one it reads the
  // caller's stream.
  if (path) return new (std::nothrow) QonBGDtiffv34(path);
  return new (std::nothrow) QonBGDtiffv34(stream);
}

// The path is ignored, so the decoder can be used from both OpenFile and OpenStream. The registry
// build also calls this with a null stream, so the Decoder constructor must accept one.
template <class Decoder>
QonBGDecodeBase* MakeOnStream(const char*, QonBGFioBase* stream, const uint8_t*, int32_t) {
  return new (std::nothrow) Decoder(stream);
}

// The decoders of a pixel file and its side file open both by name.
template <class Decoder>
QonBGDecodeBase* MakeOnName(const char* path, QonBGFioBase*, const uint8_t*, int32_t) {
  return new (std::nothrow) Decoder(path);
}

QonBGDecodeBase* MakeBmp(const char*, QonBGFioBase* stream, const uint8_t*, int32_t) {
  return new (std::nothrow) QonBGDbmp(stream);
}

// The PNG decoder opens its file by path.
QonBGDecodeBase* MakePng(const char* path, QonBGFioBase*, const uint8_t*, int32_t) {
  return new (std::nothrow) QonBGDpng(path);
}

QonBGDecodeBase* MakeDib(const char*, QonBGFioBase*, const uint8_t*, int32_t) { return new (std::nothrow) QonBGDdib; }

QonBGDecodeBase* MakeFpx(const char* path, QonBGFioBase*, const uint8_t*, int32_t) {
  return new (std::nothrow) QonBGDfpx(path);
}

QonBGDecodeBase* MakePcd(const char* path, QonBGFioBase*, const uint8_t*, int32_t) {
  return new (std::nothrow) QonBGDpcd(path);
}

// A size without data is dropped to 0: null data with size 500 reaches the decoder as (null, 0,
// path), as happens when FindFormatIndexByContent probes it.
QonBGDecodeBase* MakeJpgIntel(const char* path, QonBGFioBase*, const uint8_t* data, int32_t size) {
  return new (std::nothrow) QonBGDjpgIntel(data, data ? size : 0, path);
}

// Every decoder id in registration order.
const QonBGDecoderFactoryRow kBuiltinRows[] = {
    {1, MakeBmp},
    {7, MakeDib},
    {9, MakeOnStream<QonBGDfif>},
    {10, MakeFpx},
    {12, MakeOnStream<QonBGDgif>},
    {13, MakeOnStream<QonBGDhpi>},
    {14, MakeOnStream<QonBGDmag>},
    {15, MakePcd},
    {17, MakeOnStream<QonBGDpdd>},
    {19, MakePng},
    {21, MakeOnName<QonBGDq0>},
    {22, MakeOnName<QonBGDrgb>},
    {31, MakeTiff},
    {25, MakeOnStream<QonBGDtrp>},
    {27, MakeJpgIntel},
};

// The rows say how to make a decoder, and the entries record what the decoders said about
// themselves. Slots 0 to count - 1 are in use. Only the first build is guarded by the once flag;
// the entries and count have no lock, so changing them must not overlap a lookup.
struct Registry {
  const QonBGDecoderFactoryRow* rows = kBuiltinRows;
  int32_t rowCount = static_cast<int32_t>(sizeof kBuiltinRows / sizeof kBuiltinRows[0]);
  QonBGDecoderEntry entries[QON_DECODER_REGISTRY_CAPACITY];
  int32_t count = 0;
  bool built = false;
};

// A function-local static is constructed on first use, so callers do not depend on the
// initialisation order of other globals.
Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

std::once_flag g_buildOnce;

// Searches the rows, not the entries, so it finds an id even if that decoder registered no
// extension.
const QonBGDecoderFactoryRow* FindRow(uint32_t id) {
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
    // The maker is called directly with no input at all. A decoder therefore has to answer
    // GetProperty, UsesStream and UsesMemoryImage before it is opened.
    QonBGDecodeBase* temp = r.rows[i].make(nullptr, nullptr, nullptr, 0);
    // A failed allocation only loses this format; the remaining rows are still registered.
    if (temp == nullptr) continue;
    RegisterDecoder(temp, r.rows[i].id);
    delete temp;
  }
  r.built = true;
}

}  // namespace

void BuildDecoderRegistry() {
  // Concurrent first callers wait here until the build has finished. If the build throws,
  // call_once leaves the flag unspent and the next call tries again.
  std::call_once(g_buildOnce, [] {
    if (!TheRegistry().built) BuildFromRows();
  });
}

bool IsDecoderRegistryBuilt() { return TheRegistry().built; }

// Asks for the extension count first, then copies each extension into the next free slot. The
// decoder is only read and stays the caller's, which is why BuildFromRows can delete it straight
// afterwards.
bool RegisterDecoder(QonBGDecodeBase* decoder, uint32_t id) {
  if (decoder == nullptr) return false;
  Registry& r = TheRegistry();
  int32_t extensions = 0;
  if (decoder->GetProperty(QON_BG_PROP_EXTENSION_COUNT, &extensions, 0, 0, -1) != 0) return false;
  bool any = false;
  for (int32_t i = 0; i < extensions; ++i) {
    std::string extension, filter;
    // An index the codec cannot answer is skipped without using a slot, so the entries stay
    // contiguous.
    if (!QonBGReadCodecExtension(decoder, i, &extension, &filter)) continue;
    // Entries already added are kept when the table fills. With 104 slots used and three
    // extensions, the first goes into slot 104, the second stops here, and the result is true.
    if (r.count >= QON_DECODER_REGISTRY_CAPACITY) return any;
    QonBGDecoderEntry& e = r.entries[r.count];
    e.id = id;
    // Stored exactly as declared. The lookup lower-cases only the path, so an extension declared
    // with capitals would never match.
    e.extension = extension;
    e.filterText = filter;
    e.usesStream = decoder->UsesStream();
    e.usesMemoryImage = decoder->UsesMemoryImage();
    e.enabled = true;
    ++r.count;
    any = true;
  }
  return any;
}

// Leaves built and the rows alone: after this the registry counts as built but empty, and
// BuildDecoderRegistry does not refill it.
void FreeDecoderRegistry() {
  Registry& r = TheRegistry();
  for (int32_t i = 0; i < r.count; ++i) r.entries[i] = QonBGDecoderEntry{};
  r.count = 0;
}

int32_t GetDecoderRegistryCount() { return TheRegistry().count; }

// The pointer refers to the registry's own slot. FreeDecoderRegistry resets that slot in place, so
// do not keep the pointer across a rebuild.
const QonBGDecoderEntry* GetDecoderRegistryEntry(int32_t index) {
  Registry& r = TheRegistry();
  return index >= 0 && index < r.count ? &r.entries[index] : nullptr;
}

int32_t FindFormatIndexByExtension(const char* path) {
  if (path == nullptr) return -1;
  const std::string lower = QonBGLowerAscii(path);
  Registry& r = TheRegistry();
  for (int32_t i = 0; i < r.count; ++i) {
    // The first match wins, so when two decoders declare the same extension, the order of the rows
    // decides.
    if (r.entries[i].enabled && QonBGEndsWithExtension(lower, r.entries[i].extension)) return i;
  }
  return -1;
}

// Creates each entry's decoder over the file in turn and asks it to check the signature, without
// calling Open. A decoder with several extensions is tried once per entry. Unlike the extension
// search, this one does not look at the enabled flag.
int32_t FindFormatIndexByContent(const char* path) {
  if (path == nullptr) return -1;
  Registry& r = TheRegistry();
  for (int32_t i = 0; i < r.count; ++i) {
    const QonBGDecoderEntry& e = r.entries[i];
    QonBGFioMemMap stream;
    QonBGDecodeBase* decoder;
    if (e.usesStream) {
      // A file that cannot be opened rules out only the stream-based entries; the others get the
      // path and are still asked.
      if (stream.OpenFile(path) != 0) continue;
      decoder = CreateDecoder(e.id, path, &stream, nullptr, 0);
    } else {
      decoder = CreateDecoder(e.id, path, nullptr, nullptr, 0);
    }
    if (decoder == nullptr) continue;
    bool match = decoder->CheckSignature();
    // The decoder goes before the stream is closed, because it was created over that stream.
    delete decoder;
    stream.CloseFile();
    if (match) return i;
  }
  return -1;
}

// Returns the first of possibly several entries with this id. Any of them serves for opening,
// since the stream and memory flags of one id come from the same decoder.
int32_t FindFormatIndex(uint32_t id) {
  Registry& r = TheRegistry();
  for (int32_t i = 0; i < r.count; ++i) {
    if (r.entries[i].id == id) return i;
  }
  return -1;
}

// The caller owns the result and must delete it. Null means an unknown id, a row without a maker,
// or a maker that failed.
QonBGDecodeBase* CreateDecoder(uint32_t id, const char* path, QonBGFioBase* stream, const uint8_t* data,
                               int32_t size) {
  const QonBGDecoderFactoryRow* row = FindRow(id);
  if (row == nullptr || row->make == nullptr) return nullptr;
  return row->make(path, stream, data, size);
}

void SetDecoderFactoryForTesting(const QonBGDecoderFactoryRow* rows, int32_t count) {
  BuildDecoderRegistry();  // spends the once flag, so it never rebuilds over this
  Registry& r = TheRegistry();
  FreeDecoderRegistry();
  if (rows) {
    // The table is not copied, so it must stay alive until another one is set. The count is used
    // only when rows is not null.
    r.rows = rows;
    r.rowCount = count;
  } else {
    r.rows = kBuiltinRows;
    r.rowCount = static_cast<int32_t>(sizeof kBuiltinRows / sizeof kBuiltinRows[0]);
  }
  BuildFromRows();
}

// ---- QonBGDecodeNoExifDLL ----

QonBGDecodeNoExifDLL::~QonBGDecodeNoExifDLL() {
  // Close already releases everything; the Release that follows is then harmless because both
  // pointers are null. It matters when a decoder exists but is not open.
  if (decoder_ && decoder_->IsOpen()) Close();
  Release();
}

// The decoder must go first, since it may still refer to the stream or to file data obtained
// through it. stream_ holds only streams made by OpenEntry, so a caller's stream is never closed
// or deleted here.
void QonBGDecodeNoExifDLL::Release() {
  delete decoder_;
  decoder_ = nullptr;
  if (stream_) stream_->CloseFile();
  delete stream_;
  stream_ = nullptr;
}

int32_t QonBGDecodeNoExifDLL::OpenStream(QonBGFioBase* stream, uint32_t id) {
  if (stream == nullptr) return QON_BG_BAD_ARGUMENT;
  BuildDecoderRegistry();
  if (!IsDecoderRegistryBuilt()) return -1;
  if (decoder_ && decoder_->IsOpen()) return QON_BG_ALREADY_OPEN;
  Release();
  // Id 0 means a search by path, and a bare stream has none.
  if (id == 0) return QON_BG_BAD_ARGUMENT;
  int32_t index = FindFormatIndex(id);
  if (index < 0) return QON_BG_UNSUPPORTED;
  if (!GetDecoderRegistryEntry(index)->usesStream) return QON_BG_BAD_ARGUMENT;
  try {
    // The null path matters: it makes MakeTiff choose the stream instead of a file.
    decoder_ = CreateDecoder(id, nullptr, stream, nullptr, 0);
    if (decoder_ == nullptr) return -1;
    int32_t status = decoder_->Open();
    if (status != 0) Release();
    return status;
  } catch (...) {
    Release();
    return QON_BG_EXCEPTION;
  }
}

int32_t QonBGDecodeNoExifDLL::OpenFile(const char* path, uint32_t id) {
  if (path == nullptr) return QON_BG_BAD_ARGUMENT;
  BuildDecoderRegistry();
  if (!IsDecoderRegistryBuilt()) return -1;
  if (decoder_ && decoder_->IsOpen()) return QON_BG_ALREADY_OPEN;
  Release();
  int32_t index;
  if (id == 0) {
    index = FindFormatIndexByExtension(path);
    // Content is examined only when no extension matched. If the extension picks a decoder that
    // then fails to open the file, its status is returned and no other decoder is tried.
    if (index < 0) index = FindFormatIndexByContent(path);
  } else {
    index = FindFormatIndex(id);
  }
  if (index < 0) return QON_BG_UNSUPPORTED;
  try {
    int32_t status = OpenEntry(*GetDecoderRegistryEntry(index), path);
    if (status != 0) Release();
    return status;
  } catch (...) {
    Release();
    return QON_BG_EXCEPTION;
  }
}

// Builds the input, then the decoder, then opens it. Any failure may leave stream_ or decoder_
// set; OpenFile cleans up with Release on a nonzero status or an exception.
int32_t QonBGDecodeNoExifDLL::OpenEntry(const QonBGDecoderEntry& entry, const char* path) {
  if (entry.usesMemoryImage || entry.usesStream) {
    stream_ = new (std::nothrow) QonBGFioMemMap;
    if (stream_ == nullptr || stream_->OpenFile(path) != 0) return QON_BG_STREAM_FAILED;
  }
  // The memory image takes precedence when both flags are set, and that decoder receives path,
  // stream and data together.
  if (entry.usesMemoryImage) {
    const uint8_t* data = nullptr;
    int32_t size = 0;
    if (stream_->Seek(0, QON_BG_SEEK_START) != 0) return QON_BG_STREAM_FAILED;
    size = stream_->GetSize();
    // With a null destination, Read hands back a pointer through data. An empty file or a short
    // read is refused, and stream_ stays open for as long as the decoder.
    if (size <= 0 || stream_->Read(nullptr, size, &data) != size || data == nullptr) return QON_BG_STREAM_FAILED;
    decoder_ = CreateDecoder(entry.id, path, stream_, data, size);
  } else if (entry.usesStream) {
    decoder_ = CreateDecoder(entry.id, path, stream_, nullptr, 0);
  } else {
    decoder_ = CreateDecoder(entry.id, path, nullptr, nullptr, 0);
  }
  if (decoder_ == nullptr) return -1;
  return decoder_->Open();
}

int32_t QonBGDecodeNoExifDLL::Close() {
  // The status is taken before Release deletes the decoder. Everything is released even if closing
  // failed, so a second Close returns QON_BG_NOT_OPEN.
  int32_t status = decoder_ ? decoder_->Close() : QON_BG_NOT_OPEN;
  Release();
  return status;
}

bool QonBGDecodeNoExifDLL::IsOpen() { return decoder_ && decoder_->IsOpen(); }
bool QonBGDecodeNoExifDLL::CheckSignature() { return decoder_ && decoder_->CheckSignature(); }

int32_t QonBGDecodeNoExifDLL::GetImageInfo(int32_t* width, int32_t* height, int32_t* rowBytes, int32_t* bits,
                                           int32_t* compression, int32_t image, int32_t resolution) {
  return decoder_ ? decoder_->GetImageInfo(width, height, rowBytes, bits, compression, image, resolution)
                  : QON_BG_NOT_OPEN;
}

int32_t QonBGDecodeNoExifDLL::GetProperty(uint32_t id, void* out, int32_t item, int32_t image, int32_t resolution) {
  return decoder_ ? decoder_->GetProperty(id, out, item, image, resolution) : QON_BG_NOT_OPEN;
}

int32_t QonBGDecodeNoExifDLL::BeginDecode(int32_t image, int32_t resolution) {
  return decoder_ ? decoder_->BeginDecode(image, resolution) : QON_BG_NOT_OPEN;
}

int32_t QonBGDecodeNoExifDLL::EndDecode() { return decoder_ ? decoder_->EndDecode() : QON_BG_NOT_OPEN; }
bool QonBGDecodeNoExifDLL::IsDecoding() { return decoder_ && decoder_->IsDecoding(); }
int32_t QonBGDecodeNoExifDLL::ReadLine(uint8_t* out) { return decoder_ ? decoder_->ReadLine(out) : QON_BG_NOT_OPEN; }
// The calls that return a position, count or size give 0 without a decoder, not a status, so use
// IsOpen to tell the cases apart.
int32_t QonBGDecodeNoExifDLL::GetLinePosition() { return decoder_ ? decoder_->GetLinePosition() : 0; }
int32_t QonBGDecodeNoExifDLL::GetImageCount() { return decoder_ ? decoder_->GetImageCount() : 0; }

int32_t QonBGDecodeNoExifDLL::GetResolutionCount(int32_t image) {
  return decoder_ ? decoder_->GetResolutionCount(image) : 0;
}

uint32_t QonBGDecodeNoExifDLL::GetBitmapInfoSize(int32_t image, int32_t resolution) {
  return decoder_ ? decoder_->GetBitmapInfoSize(image, resolution) : 0;
}

int32_t QonBGDecodeNoExifDLL::GetBitmapInfo(plat::BitmapInfoHeader* out, int32_t image, int32_t resolution) {
  return decoder_ ? decoder_->GetBitmapInfo(out, image, resolution) : QON_BG_NOT_OPEN;
}

int32_t QonBGDecodeNoExifDLL::GetPaletteCount(int32_t image, int32_t resolution) {
  return decoder_ ? decoder_->GetPaletteCount(image, resolution) : 0;
}

int32_t QonBGDecodeNoExifDLL::GetPalette(uint8_t* out, int32_t image, int32_t resolution) {
  return decoder_ ? decoder_->GetPalette(out, image, resolution) : QON_BG_NOT_OPEN;
}

bool QonBGDecodeNoExifDLL::HasPalette(int32_t image, int32_t resolution) {
  return decoder_ && decoder_->HasPalette(image, resolution);
}

int32_t QonBGDecodeNoExifDLL::SetLinePosition(int32_t line) {
  return decoder_ ? decoder_->SetLinePosition(line) : QON_BG_NOT_OPEN;
}
