// The pixel-and-side-file pair: names, the side text, and the row codecs.
#include "codecs/formats/legacy/QonBGSideFilePair.h"

#include <cstring>
#include <new>

#include "codecs/formats/legacy/QonBGCodecTexts.h"
#include "codecs/formats/legacy/QonBGLegacyRows.h"

namespace {

// Reads and writes pictures kept as raw 24-bit rows in one file and their size as text in another.
// The decoder's Open takes the size from the side text, BeginDecode rewinds the pixel file, and
// ReadLine hands out one row at a time with red and blue swapped. The encoder runs the other way:
// Open creates both files, SetImageInfo sets the size, BeginEncode writes the side text, WriteLine
// adds rows and Close finishes both files. In both classes line_ must stay in step with the pixel
// file's position, so a failed row seeks back and does not count.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\0'; }

// A decimal integer after blanks; false when none or when it overflows.
bool ParseInt(const char*& p, const char* end, int32_t* value) {
  while (p < end && IsBlank(*p)) ++p;
  // Kept so that a sign without digits is not consumed: for "-x" the pointer goes back to the
  // minus.
  const char* start = p;
  bool negative = false;
  if (p < end && (*p == '-' || *p == '+')) negative = *p++ == '-';
  int64_t v = 0;
  const char* digits = p;
  while (p < end && *p >= '0' && *p <= '9') {
    v = v * 10 + (*p++ - '0');
    // Tested after each digit, so v cannot outgrow 64 bits however long the number is. 2147483648
    // is refused, and so is -2147483648, because the sign is applied only at the end.
    if (v > INT32_MAX) return false;
  }
  if (p == digits) {
    p = start;
    return false;
  }
  *value = static_cast<int32_t>(negative ? -v : v);
  return true;
}

// The cast holds only for widths that SizeFits accepts, or for 0.
int32_t RowBytes24(int32_t width) { return static_cast<int32_t>(QonBGDibRowBytes(width, 24)); }

// A row of width x 3 bytes and its padded DIB size fit 32 bits.
bool SizeFits(int32_t width, int32_t height) {
  // The padded size is the larger of the two, so one test covers both. Width 715827882 needs
  // 2147483646 bytes, which would fit, but padding to a multiple of four makes 2147483648, so it
  // is refused. Height times row size is not limited here.
  return width >= 1 && height >= 1 && QonBGDibRowBytes(width, 24) <= INT32_MAX;
}

}  // namespace

bool QonBGDeriveSideNames(const QonBGSideFileKind& kind, const char* name, std::string* pixelName,
                          std::string* sideName) {
  pixelName->clear();
  sideName->clear();
  if (name == nullptr) return false;
  const size_t n = std::strlen(name);
  const size_t extension = std::strlen(kind.pixelExtension);
  // The dot, the extension and at least two characters before the dot.
  if (n < extension + 3 || name[n - extension - 1] != '.') return false;
  // The stem keeps its dot. With the pixel extension "q0", the name "ab.xy" has n = 5 and gives
  // the stem "ab." and the pixel name "ab.q0"; the name's own extension is measured but not
  // compared.
  const std::string stem(name, n - extension);
  *pixelName = stem + kind.pixelExtension;
  *sideName = stem + kind.sideExtension;
  return true;
}

int32_t QonBGParseSideText(const QonBGSideFileKind& kind, const char* text, int32_t size, int32_t values[4]) {
  // Numbers missing from the text stay 0, and the decoder copies all four values.
  for (int32_t i = 0; i < 4; ++i) values[i] = 0;
  if (text == nullptr || size < 0) return QON_BG_UNSUPPORTED;
  const char* p = text;
  const char* end = text + size;
  if (kind.sideStartsWithWord) {
    // Blanks before the word are skipped; the word runs to the next blank.
    while (p < end && IsBlank(*p)) ++p;
    while (p < end && !IsBlank(*p)) ++p;
  }
  // Parsing ends quietly at the first thing that is not a number. With no leading word, "640 480
  // abc" gives found = 2 and the values 640, 480, 0, 0, while "640x480" gives found = 1.
  int32_t found = 0;
  while (found < 4 && ParseInt(p, end, &values[found])) ++found;
  if (found < kind.numbersNeeded) return QON_BG_UNSUPPORTED;
  if (!SizeFits(values[0], values[1])) return QON_BG_UNSUPPORTED;
  return 0;
}

// ---- QonBGDsideFile ----

QonBGDsideFile::QonBGDsideFile(const QonBGSideFileKind& kind, const char* name) : kind_(kind) {
  // The result is not needed: a name that does not fit leaves both names empty, and Open then
  // answers QON_BG_NO_STREAM. The kind is held by reference and must outlive the decoder.
  QonBGDeriveSideNames(kind_, name, &pixelName_, &sideName_);
  DoClose();
}

QonBGDsideFile::~QonBGDsideFile() {
  if (decoding_) EndDecode();
  if (open_) Close();
  CloseStreams();
}

void QonBGDsideFile::CloseStreams() {
  if (pixel_) pixel_->CloseFile();
  if (side_) side_->CloseFile();
  pixel_.reset();
  side_.reset();
}

int32_t QonBGDsideFile::Open() {
  if (open_) return QON_BG_ALREADY_OPEN;
  try {
    DoClose();
    if (pixelName_.empty()) return QON_BG_NO_STREAM;
    CloseStreams();
    pixel_.reset(new QonBGFioMemMap);
    side_.reset(new QonBGFioMemMap);
    int32_t status = pixel_->OpenFile(pixelName_.c_str());
    if (status == 0) status = side_->OpenFile(sideName_.c_str());
    if (status == 0) status = DoOpen();
    if (status == 0) {
      // One row of unpadded pixels, for ReadLine. open_ is set only after this allocation, which
      // can still throw.
      lineBuffer_.assign(static_cast<size_t>(width_) * 3, 0);
      open_ = true;
      return 0;
    }
    CloseStreams();
    DoClose();
    return status;
  } catch (...) {
    CloseStreams();
    DoClose();
    return QON_BG_EXCEPTION;
  }
}

int32_t QonBGDsideFile::Close() {
  if (!open_) return QON_BG_NOT_OPEN;
  // Must come before DoClose, which clears open_; EndDecode refuses to run on a closed decoder.
  if (decoding_) EndDecode();
  CloseStreams();
  // Swapping with an empty vector gives the memory back, which clear() need not do.
  std::vector<uint8_t>().swap(lineBuffer_);
  // Without names a later Open answers QON_BG_NO_STREAM, so such a decoder serves for one opening
  // only.
  if (!kind_.namesSurviveClose) {
    pixelName_.clear();
    sideName_.clear();
  }
  DoClose();
  return 0;
}

int32_t QonBGDsideFile::GetImageInfo(int32_t* width, int32_t* height, int32_t* rowBytes, int32_t* bits,
                                     int32_t* compression, int32_t image, int32_t resolution) {
  if (!open_) return QON_BG_NOT_OPEN;
  if (!QonBGIsImageZero(image, resolution)) return QON_BG_BAD_ARGUMENT;
  if (width) *width = width_;
  if (height) *height = height_;
  if (rowBytes) *rowBytes = RowBytes24(width_);
  if (bits) *bits = 24;
  if (compression) *compression = 0;
  return 0;
}

int32_t QonBGDsideFile::GetProperty(uint32_t id, void* out, int32_t item, int32_t image, int32_t resolution) {
  if (!QonBGIsImageZero(image, resolution)) return QON_BG_BAD_ARGUMENT;
  return QonBGAnswerNameProperty(id, out, item, kind_.pixelExtension, kind_.decoderFilter);
}

int32_t QonBGDsideFile::BeginDecode(int32_t image, int32_t resolution) {
  if (!open_) return QON_BG_NOT_OPEN;
  if (decoding_) return QON_BG_ALREADY_DECODING;
  if (!QonBGIsImageZero(image, resolution)) return QON_BG_BAD_ARGUMENT;
  ResetDecode();
  decoding_ = true;
  pixel_->Seek(0, QON_BG_SEEK_START);
  return 0;
}

int32_t QonBGDsideFile::EndDecode() {
  if (!open_) return QON_BG_NOT_OPEN;
  if (!decoding_) return QON_BG_NOT_DECODING;
  ResetDecode();
  return 0;
}

int32_t QonBGDsideFile::ReadLine(uint8_t* out) {
  if (!open_) return QON_BG_NOT_OPEN;
  if (!decoding_) return QON_BG_NOT_DECODING;
  if (out == nullptr) return QON_BG_BAD_ARGUMENT;
  if (line_ < 0 || line_ >= height_) return QON_BG_PAST_END;
  const int32_t bytes = width_ * 3;
  const int32_t at = pixel_->Tell();
  // Read into the decoder's own buffer first, so a short row leaves the caller's memory untouched.
  // Seeking back keeps the file position at the start of line_.
  if (pixel_->Read(lineBuffer_.data(), bytes, nullptr) != bytes) {
    pixel_->Seek(at, QON_BG_SEEK_START);
    return QON_BG_UNSUPPORTED;
  }
  std::memcpy(out, lineBuffer_.data(), static_cast<size_t>(bytes));
  QonBGSwapRedBlue(out, width_, 3);
  ++line_;
  return 0;
}

int32_t QonBGDsideFile::SetLinePosition(int32_t line) {
  if (!open_) return QON_BG_NOT_OPEN;
  if (!decoding_) return QON_BG_NOT_DECODING;
  // The height itself is allowed as a position; ReadLine then answers QON_BG_PAST_END.
  if (line < 0 || line > height_) return QON_BG_BAD_ARGUMENT;
  const int64_t at = static_cast<int64_t>(line) * width_ * 3;
  line_ = line;
  // A position past the pixel file leaves the next ReadLine short.
  pixel_->Seek(at > INT32_MAX ? INT32_MAX : static_cast<int32_t>(at), QON_BG_SEEK_START);
  return 0;
}

int32_t QonBGDsideFile::DoOpen() {
  int32_t status = side_->Seek(0, QON_BG_SEEK_START);
  if (status != 0) return status;
  const int32_t size = side_->GetSize();
  if (size <= 0) return QON_BG_UNSUPPORTED;
  std::vector<char> text(static_cast<size_t>(size) + 1, '\0');
  if (side_->Read(reinterpret_cast<uint8_t*>(text.data()), size, nullptr) != size) return QON_BG_UNSUPPORTED;
  int32_t values[4];
  status = QonBGParseSideText(kind_, text.data(), size, values);
  if (status != 0) return status;
  // The members are set only once the whole side text has been accepted.
  width_ = values[0];
  height_ = values[1];
  extra_[0] = values[2];
  extra_[1] = values[3];
  return 0;
}

void QonBGDsideFile::DoClose() {
  // The file names are left alone here, since Open calls this before it uses them; Close decides
  // whether they go.
  width_ = height_ = 0;
  extra_[0] = extra_[1] = 0;
  ResetDecode();
  open_ = false;
}

// ---- QonBGEsideFile ----

QonBGEsideFile::QonBGEsideFile(const QonBGSideFileKind& kind, const char* name, const char* sideName)
    : kind_(kind) {
  // If either name is missing, both are derived from the first one. When that fails they stay
  // empty and Open answers -1.
  if (name && sideName) {
    pixelName_ = name;
    sideName_ = sideName;
  } else {
    QonBGDeriveSideNames(kind_, name, &pixelName_, &sideName_);
  }
  ResetEncode();
}

QonBGEsideFile::~QonBGEsideFile() {
  if (writing_) EndEncode();
  // Destroying an open encoder therefore finishes both files, just as an explicit Close does.
  if (open_) Close();
}

int32_t QonBGEsideFile::Open(int32_t mode) {
  if (open_) return QON_BG_ALREADY_OPEN;
  if (mode != 1) return QON_BG_BAD_ARGUMENT;
  try {
    // This zeroes the size, so SetImageInfo has to be called after Open, not before it.
    ResetEncode();
    if (pixelName_.empty() || sideName_.empty()) return -1;
    pixel_.reset(new QonBGFio);
    int32_t status = pixel_->Create(pixelName_.c_str());
    if (status == 0) {
      side_.reset(new QonBGFio);
      status = side_->Create(sideName_.c_str());
    }
    if (status != 0) {
      pixel_.reset();  // a created file that is never closed is removed
      side_.reset();
      return status;
    }
    open_ = true;
    return 0;
  } catch (...) {
    pixel_.reset();
    side_.reset();
    return QON_BG_EXCEPTION;
  }
}

int32_t QonBGEsideFile::Close() {
  if (!open_) return QON_BG_NOT_OPEN;
  if (writing_) EndEncode();
  // Both files are put in place only now.
  int32_t status = pixel_->Close();
  // The side file is closed even when the pixel file failed, and a failure of either one reaches
  // the caller.
  if (side_->Close() != 0) status = -1;
  pixel_.reset();
  side_.reset();
  ResetEncode();
  return status;
}

int32_t QonBGEsideFile::SetImageInfo(int32_t width, int32_t height, int32_t bits, int32_t image) {
  if (image != 0) return QON_BG_BAD_ARGUMENT;
  // The values are stored before they are checked, so GetImageInfo shows even refused ones;
  // BeginEncode checks them again before it sizes a row from them.
  width_ = width;
  height_ = height;
  bits_ = bits;
  if (bits != 24 || !SizeFits(width, height)) return QON_BG_BAD_ARGUMENT;
  rowBytes_ = RowBytes24(width);
  return 0;
}

int32_t QonBGEsideFile::GetImageInfo(int32_t* width, int32_t* height, int32_t* rowBytes, int32_t* bits,
                                     int32_t* compression, int32_t image, int32_t resolution) {
  if (!QonBGIsImageZero(image, resolution)) return QON_BG_BAD_ARGUMENT;
  if (width) *width = width_;
  if (height) *height = height_;
  if (rowBytes) *rowBytes = rowBytes_;
  if (bits) *bits = bits_;
  if (compression) *compression = 0;
  return 0;
}

int32_t QonBGEsideFile::SetProperty(uint32_t, const void*, int32_t, int32_t image, int32_t resolution) {
  // No property is stored: any id and value is accepted for image 0 and has no effect.
  return QonBGIsImageZero(image, resolution) ? 0 : QON_BG_BAD_ARGUMENT;
}

int32_t QonBGEsideFile::GetProperty(uint32_t id, void* out, int32_t item, int32_t image, int32_t resolution) {
  if (!QonBGIsImageZero(image, resolution)) return QON_BG_BAD_ARGUMENT;
  return QonBGAnswerNameProperty(id, out, item, kind_.pixelExtension, kind_.encoderFilter);
}

int32_t QonBGEsideFile::WriteLine(const uint8_t* line) {
  if (!open_) return QON_BG_NOT_OPEN;
  if (!writing_) return QON_BG_NOT_ENCODING;
  if (line == nullptr) return QON_BG_BAD_ARGUMENT;
  if (line_ >= height_) return QON_BG_PAST_END;
  const int32_t bytes = width_ * 3;
  // The swap works in place, so it is done on a copy and the caller's row stays as it was.
  std::memcpy(lineBuffer_.data(), line, static_cast<size_t>(bytes));
  QonBGSwapRedBlue(lineBuffer_.data(), width_, 3);
  const int32_t at = pixel_->Tell();
  if (pixel_->Write(lineBuffer_.data(), bytes) != bytes) {
    // Back to the start of the row; line_ has not moved, so the same row can be sent again.
    pixel_->Seek(at, QON_BG_SEEK_START);
    return QON_BG_STREAM_FAILED;
  }
  ++line_;
  return 0;
}

int32_t QonBGEsideFile::BeginEncode(int32_t reserved) {
  if (!open_) return QON_BG_NOT_OPEN;
  if (writing_) return QON_BG_ALREADY_ENCODING;
  if (reserved != 0) return QON_BG_BAD_ARGUMENT;
  if (bits_ != 24 || !SizeFits(width_, height_)) return QON_BG_BAD_ARGUMENT;
  try {
    // Building the text and sizing the row buffer can both throw, hence the try block.
    const std::string text = kind_.sideText(width_, height_);
    const int32_t n = static_cast<int32_t>(text.size());
    if (side_->Seek(0, QON_BG_SEEK_START) != 0 ||
        side_->Write(reinterpret_cast<const uint8_t*>(text.data()), n) != n)
      return QON_BG_STREAM_FAILED;
    lineBuffer_.assign(static_cast<size_t>(width_) * 3, 0);
  } catch (...) {
    return QON_BG_EXCEPTION;
  }
  // Set only when the side text is written and the row buffer exists, so a failed start leaves
  // WriteLine refusing rows.
  writing_ = true;
  line_ = 0;
  return 0;
}

int32_t QonBGEsideFile::EndEncode() {
  if (!open_) return QON_BG_NOT_OPEN;
  if (!writing_) return QON_BG_NOT_ENCODING;
  // Only the row state is dropped; the files stay open and the size is kept until Close.
  ResetWrite();
  return 0;
}

void QonBGEsideFile::ResetEncode() {
  open_ = false;
  width_ = height_ = rowBytes_ = 0;
  ResetWrite();
}

void QonBGEsideFile::ResetWrite() {
  writing_ = false;
  line_ = 0;
  std::vector<uint8_t>().swap(lineBuffer_);
}
