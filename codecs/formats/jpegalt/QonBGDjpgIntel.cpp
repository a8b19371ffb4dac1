// The decoder over the optional outside JPEG library.
#include "codecs/formats/jpegalt/QonBGDjpgIntel.h"

#include <cstring>
#include <mutex>
#include <new>
#include <string>

#include "QonBasicLibs/drawing/QonZDIB.h"
#include "platform/DynamicLibrary.h"

namespace {

// Starts empty, and the wrappers test each entry before calling it. It is replaced as a whole, by
// the binding or by the tests.
QonBIjlFunctions g_functions;
std::once_flag g_bindOnce;

// The library's file name in the program folder.
constexpr const char* kLibraryName = "ijl11.so";

}  // namespace

void QonBIjlBind() {
  // Binding is tried once per process. If the library is absent the first time, later decoders
  // don't look for it again.
  std::call_once(g_bindOnce, [] {
    const std::string folder = plat::ProgramFolder();
    if (folder.empty()) return;
    void* module = plat::LoadLibraryFromProgramFolder((folder + kLibraryName).c_str());
    if (module == nullptr) return;
    QonBIjlFunctions f;
    // Each symbol is looked up only if the one before was found, so a non-null read proves that
    // all three exist. The local table is copied to the shared one only then, and a partly bound
    // library is never used.
    f.init = reinterpret_cast<int32_t (*)(QonBIjlProperties*)>(plat::FindLibrarySymbol(module, "ijlInit"));
    if (f.init) f.free = reinterpret_cast<int32_t (*)(QonBIjlProperties*)>(plat::FindLibrarySymbol(module, "ijlFree"));
    if (f.free) f.read = reinterpret_cast<int32_t (*)(QonBIjlProperties*, int32_t)>(plat::FindLibrarySymbol(module, "ijlRead"));
    if (f.read == nullptr) {
      plat::FreeDynamicLibrary(module);
      return;
    }
    g_functions = f;  // kept loaded until the process ends
  });
}

void QonBIjlSetFunctionsForTesting(const QonBIjlFunctions* functions) {
  g_functions = functions ? *functions : QonBIjlFunctions{};
}

int32_t QonBIjlInit(QonBIjlProperties* p) { return g_functions.init ? g_functions.init(p) : -2; }
int32_t QonBIjlFree(QonBIjlProperties* p) { return g_functions.free ? g_functions.free(p) : -2; }
int32_t QonBIjlRead(QonBIjlProperties* p, int32_t mode) { return g_functions.read ? g_functions.read(p, mode) : -2; }

// The memory block is not copied and must outlive the decoder, whereas the path is copied. When
// both are given the memory block wins, because FromMemory tests only that pointer.
QonBGDjpgIntel::QonBGDjpgIntel(const uint8_t* data, int32_t size, const char* path) {
  QonBIjlBind();
  if (data) {
    memoryData_ = data;
    memorySize_ = size;
  }
  if (path && *path) {
    const size_t n = std::strlen(path);
    // If this allocation fails, path_ stays null and the library is later given a null file name.
    path_ = new (std::nothrow) char[n + 1];
    if (path_) std::memcpy(path_, path, n + 1);
  }
  DoClose();
}

// The order prevents a second free: Close releases the library state and clears initialised_
// through DoClose. The last check thus covers an Open whose init succeeded but whose header read
// failed.
QonBGDjpgIntel::~QonBGDjpgIntel() {
  if (decoding_) EndDecode();
  if (open_) Close();
  if (initialised_) QonBIjlFree(&properties_);
  delete[] path_;
}

// Runs after QonBIjlInit in both callers, so the source fields are in place for the read whatever
// init does to the block.
void QonBGDjpgIntel::SetSource() {
  if (FromMemory()) {
    properties_.JPGBytes = memoryData_;
    properties_.JPGSizeBytes = memorySize_;
  } else {
    properties_.JPGFile = path_;
  }
}

int32_t QonBGDjpgIntel::Open() {
  if (open_) return QON_BG_ALREADY_OPEN;
  DoClose();
  // An unbound library answers -2 here, so Open fails before any file or memory is touched.
  if (QonBIjlInit(&properties_) != 0) {
    QonBIjlFree(&properties_);
    DoClose();
    return QON_BG_LIBRARY_FAILED;
  }
  initialised_ = true;
  SetSource();
  // On failure initialised_ stays true while open_ stays false, which leaves the library state for
  // the destructor to free.
  const int32_t status = DoOpen();
  if (status == 0) open_ = true;
  return status;
}

// A decode still in progress is ended as well, since DoClose goes through ResetDecode and releases
// the strip.
int32_t QonBGDjpgIntel::Close() {
  if (!open_) return QON_BG_NOT_OPEN;
  QonBIjlFree(&properties_);
  DoClose();
  return 0;
}

// Probes with an init, header read and free of its own, and stores no sizes. Any failure,
// including an unbound library, gives false.
bool QonBGDjpgIntel::CheckSignature() {
  bool ok = false;
  if (QonBIjlInit(&properties_) == 0) {
    SetSource();
    ok = QonBIjlRead(&properties_, FromMemory() ? QON_IJL_HEADER_MEMORY : QON_IJL_HEADER_FILE) == 0;
  }
  QonBIjlFree(&properties_);
  return ok;
}

int32_t QonBGDjpgIntel::DoOpen() {
  if (QonBIjlRead(&properties_, FromMemory() ? QON_IJL_HEADER_MEMORY : QON_IJL_HEADER_FILE) != 0)
    return QON_BG_LIBRARY_FAILED;
  // The sizes come from the file: refuse what a strip buffer cannot hold.
  const int32_t w = properties_.JPGWidth, h = properties_.JPGHeight;
  // At most 2^26 pixels of 3 bytes make 201326592 bytes, so a row size fits in 32 bits. The height
  // limit likewise keeps line_ + kStripRows from overflowing.
  if (w <= 0 || h <= 0 || w > (1 << 26) || h > (1 << 26)) return QON_BG_LIBRARY_FAILED;
  width_ = w;
  height_ = h;
  // Rows are padded to four bytes: a width of 37 gives 111 bytes of pixels and a row of 112.
  rowBytes_ = static_cast<int32_t>(DIBRowBytes(w, 24));
  return 0;
}

// Resets this object only; releasing the library state is up to the callers.
void QonBGDjpgIntel::DoClose() {
  open_ = false;
  initialised_ = false;
  ResetDecode();
}

int32_t QonBGDjpgIntel::ResetDecode() {
  decoding_ = false;
  line_ = 0;
  delete[] strip_;
  strip_ = nullptr;
  // A cursor at kStripRows means that no strip is in hand, so the next ReadLine has to decode one.
  stripCursor_ = kStripRows;
  return 0;
}

int32_t QonBGDjpgIntel::GetImageInfo(int32_t* width, int32_t* height, int32_t* rowBytes, int32_t* bits,
                                     int32_t* compression, int32_t image, int32_t resolution) {
  if (!open_) return QON_BG_NOT_OPEN;
  if (!QonBGIsImageZero(image, resolution)) return QON_BG_BAD_ARGUMENT;
  if (width) *width = width_;
  if (height) *height = height_;
  if (rowBytes) *rowBytes = rowBytes_;
  if (bits) *bits = 24;
  if (compression) *compression = 0;
  return 0;
}

// Works on a closed decoder too. The size of out isn't passed, so the caller must provide room: an
// int32_t for the count, or the text with its terminator, at most 14 bytes.
int32_t QonBGDjpgIntel::GetProperty(uint32_t id, void* out, int32_t item, int32_t image, int32_t resolution) {
  if (!QonBGIsImageZero(image, resolution)) return QON_BG_BAD_ARGUMENT;
  if (out == nullptr) return QON_BG_BAD_ARGUMENT;
  static const char* const kExtensions[] = {"jpg", "jpeg"};
  static const char* const kFilters[] = {"JPEG [*.jpg]", "JPEG [*.jpeg]"};
  if (id == QON_BG_PROP_EXTENSION_COUNT) {
    *static_cast<int32_t*>(out) = 2;
    return 0;
  }
  if ((id == QON_BG_PROP_EXTENSION || id == QON_BG_PROP_FILTER_TEXT) && (item == 0 || item == 1)) {
    const char* text = id == QON_BG_PROP_EXTENSION ? kExtensions[item] : kFilters[item];
    std::memcpy(out, text, std::strlen(text) + 1);
    return 0;
  }
  return QON_BG_BAD_ARGUMENT;
}

int32_t QonBGDjpgIntel::BeginDecode(int32_t image, int32_t resolution) {
  if (!open_) return QON_BG_NOT_OPEN;
  if (decoding_) return QON_BG_ALREADY_DECODING;
  if (!QonBGIsImageZero(image, resolution)) return QON_BG_BAD_ARGUMENT;
  ResetDecode();
  // The size is computed in size_t, because 32 of the widest rows would overflow 32 bits. The
  // buffer starts zeroed.
  strip_ = new (std::nothrow) uint8_t[static_cast<size_t>(rowBytes_) * kStripRows]();
  if (strip_ == nullptr) return QON_BG_LIBRARY_FAILED;
  properties_.DIBBytes = strip_;
  properties_.DIBWidth = width_;
  // The target bitmap is one strip high, not the image height; the region set in ReadLine selects
  // which rows land in it.
  properties_.DIBHeight = kStripRows;
  properties_.DIBPadBytes = rowBytes_ - 3 * width_;
  properties_.DIBChannels = 3;
  properties_.DIBColor = 2;
  stripCursor_ = kStripRows;
  decoding_ = true;
  return 0;
}

int32_t QonBGDjpgIntel::EndDecode() {
  if (!decoding_) return QON_BG_NOT_DECODING;
  ResetDecode();
  return 0;
}

int32_t QonBGDjpgIntel::ReadLine(uint8_t* out) {
  if (!open_) return QON_BG_NOT_OPEN;
  if (!decoding_) return QON_BG_NOT_DECODING;
  if (out == nullptr) return QON_BG_BAD_ARGUMENT;
  if (line_ >= height_) return QON_BG_PAST_END;
  if (stripCursor_ >= kStripRows) {
    properties_.roiLeft = 0;
    properties_.roiTop = line_;
    properties_.roiRight = width_;
    // The last strip may reach past the image: at height 100 it asks for rows 96 to 128. Only 4 of
    // its rows are handed out, as the line_ check above stops the reading.
    properties_.roiBottom = line_ + kStripRows;
    // Only negative results count as failure here, unlike the header read. The cursor is left
    // alone then, so the next call tries the same strip again.
    if (QonBIjlRead(&properties_, FromMemory() ? QON_IJL_ROWS_MEMORY : QON_IJL_ROWS_FILE) < 0)
      return QON_BG_LIBRARY_FAILED;
    stripCursor_ = 0;
  }
  std::memcpy(out, strip_ + static_cast<size_t>(stripCursor_) * rowBytes_, static_cast<size_t>(rowBytes_));
  ++stripCursor_;
  ++line_;
  return 0;
}

int32_t QonBGDjpgIntel::SetLinePosition(int32_t line) {
  if (!open_) return QON_BG_NOT_OPEN;
  if (!decoding_) return QON_BG_NOT_DECODING;
  if (line < 0 || line >= height_) return QON_BG_BAD_ARGUMENT;
  // The next ReadLine decodes a strip from the line asked for.
  line_ = line;
  stripCursor_ = kStripRows;
  return 0;
}
