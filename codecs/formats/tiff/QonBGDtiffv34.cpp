// The TIFF decoder.
#include "codecs/formats/tiff/QonBGDtiffv34.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "QonBasicLibs/drawing/QonZDIB.h"
#include "codecs/formats/tiff/QonBGTiffIO.h"

namespace {

const char kExtension[] = "tif";
const char kFilterText[] = "Tag Image File Format[*.tif]";

// A row longer than this is taken as a damaged header, not an image.
constexpr int64_t kMaxRowBytes = int64_t{1} << 28;

// Codes not listed here go on to libtiff, which may still fail on them when rows are read.
bool IsRefusedCompression(uint16_t compression) {
  switch (compression) {
    case COMPRESSION_LZW:
    case COMPRESSION_OJPEG:
    case COMPRESSION_JPEG:
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE:
    case 32908:  // an older code the deflate family was written under
      return true;
    default: return false;
  }
}

}  // namespace

// Nothing is opened yet. The path is copied, so the caller's string may go away. If an allocation
// fails, the null pointer stays and Open reports it as a missing stream.
QonBGDtiffv34::QonBGDtiffv34(const char* path) {
  if (path) {
    size_t n = std::strlen(path);
    path_ = static_cast<char*>(std::malloc(n + 1));
    if (path_) std::memcpy(path_, path, n + 1);
  }
  ownStream_ = new (std::nothrow) QonBGFioMemMap;
  stream_ = ownStream_;
  DoClose();
}

// The stream stays the caller's: path_ and ownStream_ remain null, so nothing here closes or
// deletes it, and it must outlive the decoder.
QonBGDtiffv34::QonBGDtiffv34(QonBGFioBase* stream) : stream_(stream) { DoClose(); }

QonBGDtiffv34::~QonBGDtiffv34() {
  if (open_) Close();
  // Needed even when open_ is false, because an Open refused in DoOpen leaves its TIFF handle
  // behind. The handle is closed before the stream libtiff reads through.
  DoClose();
  if (ownStream_) ownStream_->CloseFile();
  delete ownStream_;
  std::free(path_);
}

int32_t QonBGDtiffv34::Open() {
  if (open_) return Fail(QON_BG_ALREADY_OPEN, 2);
  // Drops the handle and fields an earlier failed Open may have left.
  DoClose();
  if (stream_ == nullptr) return Fail(QON_BG_NO_STREAM, 1);
  if (ownStream_) {
    // A failed Open also leaves the file mapped, so the mapping is released before the path is
    // opened again.
    if (ownStream_->IsFileOpen()) ownStream_->CloseFile();
    if (path_ == nullptr || ownStream_->OpenFile(path_) != 0) return Fail(QON_BG_NO_STREAM, 1);
  }
  // libtiff reads the mapped file itself, which holds all its bytes in
  // memory, so that strips are read in place.
  QonBGFioBase* client = ownStream_ ? static_cast<QonBGFioBase*>(ownStream_->GetMapped()) : stream_;
  tiff_ = QonBGTiffClientOpen(path_ ? path_ : "", "r", client, false);
  if (tiff_ == nullptr) return Fail(QON_BG_LIBRARY_FAILED, 5);
  // On refusal open_ stays false, so Close answers that nothing is open; the handle waits for the
  // next Open or the destructor to release it.
  int32_t status = DoOpen();
  if (status == 0) open_ = true;
  return status;
}

int32_t QonBGDtiffv34::Close() {
  if (!open_) return Fail(QON_BG_NOT_OPEN, 1);
  // Comes first because EndDecode itself requires open_ to be true.
  if (decoding_) EndDecode();
  if (tiff_) TIFFClose(tiff_);
  // Cleared so that DoClose below does not close the same handle a second time.
  tiff_ = nullptr;
  if (ownStream_) ownStream_->CloseFile();
  DoClose();
  error_ = 0;
  return 0;
}

// Reads through a file object of its own, so it works before Open and does not disturb a decode in
// progress. The file must have at least 8 bytes, though only the byte-order mark in the first two
// is compared.
bool QonBGDtiffv34::CheckSignature() {
  if (path_ == nullptr) return false;
  QonBGFio file;
  if (file.OpenRead(path_) != 0) return false;
  uint8_t head[8];
  int32_t got = file.Read(head, 8, nullptr);
  file.Close();
  return got == 8 && ((head[0] == 0x4D && head[1] == 0x4D) || (head[0] == 0x49 && head[1] == 0x49));
}

// Output pointers may be null when a value is not wanted. The compression output receives the
// pixel format code, not the TIFF compression tag: 16-bit grey gives 263.
int32_t QonBGDtiffv34::GetImageInfo(int32_t* width, int32_t* height, int32_t* rowBytes, int32_t* bits,
                                    int32_t* compression, int32_t image, int32_t resolution) {
  if (!open_) return Fail(QON_BG_NOT_OPEN, 1);
  if (!QonBGIsImageZero(image, resolution)) return Fail(QON_BG_BAD_ARGUMENT, 10);
  if (width) *width = width_;
  if (height) *height = height_;
  if (rowBytes) *rowBytes = rowBytes_;
  if (bits) *bits = bits_;
  if (compression) *compression = format_;
  return 0;
}

// Answers without an open file. The buffer's size is not passed in, so the caller must provide
// room for the whole text with its closing zero: 4 bytes for the extension and 29 for the filter
// text.
int32_t QonBGDtiffv34::GetProperty(uint32_t id, void* out, int32_t item, int32_t image, int32_t resolution) {
  if (!QonBGIsImageZero(image, resolution)) return Fail(QON_BG_BAD_ARGUMENT, 10);
  // This refusal and those in the switch leave the last error number as it was, unlike the image
  // check above.
  if (out == nullptr) return QON_BG_BAD_ARGUMENT;
  switch (id) {
    case QON_BG_PROP_EXTENSION_COUNT: *static_cast<int32_t*>(out) = 1; return 0;
    case QON_BG_PROP_EXTENSION:
      if (item != 0) return QON_BG_BAD_ARGUMENT;
      std::memcpy(out, kExtension, sizeof kExtension);
      return 0;
    case QON_BG_PROP_FILTER_TEXT:
      if (item != 0) return QON_BG_BAD_ARGUMENT;
      std::memcpy(out, kFilterText, sizeof kFilterText);
      return 0;
    default: return QON_BG_BAD_ARGUMENT;
  }
}

int32_t QonBGDtiffv34::BeginDecode(int32_t image, int32_t resolution) {
  if (!open_) return Fail(QON_BG_NOT_OPEN, 1);
  if (decoding_) return Fail(QON_BG_ALREADY_DECODING, 4);
  if (!QonBGIsImageZero(image, resolution)) return Fail(QON_BG_BAD_ARGUMENT, 10);
  // Also sets the row position back to 0, so a position chosen before this call is lost.
  ResetDecode();
  tmsize_t size = TIFFScanlineSize(tiff_);
  // The upper limit also guarantees that the size fits the 32-bit scanlineSize_ below.
  if (size <= 0 || size > kMaxRowBytes) return Fail(QON_BG_LIBRARY_FAILED, 5);
  scanline_ = static_cast<uint8_t*>(_TIFFmalloc(size));
  if (scanline_ == nullptr) return Fail(QON_BG_BAD_ARGUMENT, 10);
  scanlineSize_ = static_cast<int32_t>(size);
  decoding_ = true;
  return 0;
}

int32_t QonBGDtiffv34::EndDecode() {
  if (!open_) return Fail(QON_BG_NOT_OPEN, 1);
  if (!decoding_) return Fail(QON_BG_NOT_DECODING, 3);
  // Frees the row buffer but keeps the file open, so decoding can begin again from the first row.
  ResetDecode();
  return 0;
}

// Picks the conversion from the layout, reads the row at line_ and moves on by one. The buffer
// must hold rowBytes_ bytes, the figure GetImageInfo reports.
int32_t QonBGDtiffv34::ReadLine(uint8_t* out) {
  if (!open_) return Fail(QON_BG_NOT_OPEN, 1);
  if (!decoding_) return Fail(QON_BG_NOT_DECODING, 3);
  if (out == nullptr) return Fail(QON_BG_BAD_ARGUMENT, 10);
  // Layouts without a row conversion hand out nothing.
  enum { kCopy, kSwap3, kSwap4 } conversion;
  if (samples_ == 1) {
    conversion = kCopy;
  } else if (samples_ == 3 && bitsPerSample_ == 8) {
    // YCbCr samples are not in red, green, blue order, so they are handed out as stored.
    conversion = format_ == QON_TIFF_FORMAT_YCBCR ? kCopy : kSwap3;
  } else if (samples_ == 3 && bitsPerSample_ == 16) {
    conversion = kCopy;
  } else if (samples_ == 4 && bitsPerSample_ == 8) {
    conversion = kSwap4;
  } else {
    // DoOpen accepts some layouts that end up here, such as four 16-bit samples: their sizes can
    // be queried but their rows cannot be read.
    return Fail(QON_BG_UNSUPPORTED, 8);
  }
  // SetLinePosition stores a row number unchecked, so both ends of the range are tested here.
  if (line_ < 0) return Fail(QON_BG_BAD_ARGUMENT, 10);
  // Reaching the end is reported by the status alone; the last error number does not change.
  if (line_ >= height_) return QON_BG_PAST_END;
  // Rows handed out as stored are read straight into the caller's buffer.
  bool direct = conversion == kCopy && scanlineSize_ <= rowBytes_;
  // libtiff writes a full scanline, so the caller's buffer is used directly only when
  // scanlineSize_ fits in rowBytes_. Otherwise the row goes through scanline_ and is cut to size.
  if (TIFFReadScanline(tiff_, direct ? out : scanline_, static_cast<uint32_t>(line_), 0) < 1) {
    return Fail(QON_BG_LIBRARY_FAILED, 5);
  }
  // The shorter of the stored row and the output row. Bytes of the output beyond it keep what the
  // caller had there.
  int32_t n = scanlineSize_ < rowBytes_ ? scanlineSize_ : rowBytes_;
  switch (conversion) {
    case kCopy:
      if (!direct) std::memcpy(out, scanline_, static_cast<size_t>(n));
      break;
    // Turns red, green, blue into blue, green, red: 10 20 30 becomes 30 20 10.
    case kSwap3: {
      // Whole pixels alone are converted, and no more than the image is wide: with n at 16 and a
      // width of 5, 16 / 3 gives 5 and the odd byte is ignored.
      int32_t pixels = n / 3 < width_ ? n / 3 : width_;
      const uint8_t* in = scanline_;
      for (int32_t x = 0; x < pixels; ++x, in += 3, out += 3) {
        uint8_t r = in[0];
        out[0] = in[2];
        out[1] = in[1];
        out[2] = r;
      }
      break;
    }
    // Swaps red and blue as above and leaves the fourth sample in its place.
    case kSwap4: {
      int32_t pixels = n / 4 < width_ ? n / 4 : width_;
      const uint8_t* in = scanline_;
      for (int32_t x = 0; x < pixels; ++x, in += 4, out += 4) {
        uint8_t r = in[0];
        out[0] = in[2];
        out[1] = in[1];
        out[2] = r;
        out[3] = in[3];
      }
      break;
    }
  }
  // Reached after a successful read alone, so a failed row keeps its position and the next call
  // tries it again.
  ++line_;
  return 0;
}

// Reads the tags, refuses what the decoder does not take, then sets the output layout and the
// palette. It relies on DoClose having put the fields back to their start values.
int32_t QonBGDtiffv34::DoOpen() {
  imageCount_ = 1;
  uint32_t width = 0, height = 0;
  uint16_t samples = 0, bitsPerSample = 0, planar = 0, photometric = 0, compression = 0;
  // Samples, bits, planar configuration and compression have defaults in
  // TIFF, which libtiff only answers through the defaulted query.
  if (TIFFGetField(tiff_, TIFFTAG_IMAGEWIDTH, &width) < 1 || TIFFGetField(tiff_, TIFFTAG_IMAGELENGTH, &height) < 1 ||
      TIFFGetFieldDefaulted(tiff_, TIFFTAG_SAMPLESPERPIXEL, &samples) < 1 ||
      TIFFGetFieldDefaulted(tiff_, TIFFTAG_BITSPERSAMPLE, &bitsPerSample) < 1 ||
      TIFFGetFieldDefaulted(tiff_, TIFFTAG_PLANARCONFIG, &planar) < 1 ||
      TIFFGetField(tiff_, TIFFTAG_PHOTOMETRIC, &photometric) < 1 ||
      TIFFGetFieldDefaulted(tiff_, TIFFTAG_COMPRESSION, &compression) < 1) {
    return Fail(QON_BG_LIBRARY_FAILED, 5);
  }
  // Both sizes are kept as signed 32-bit numbers, so larger ones are refused before the casts.
  if (width == 0 || height == 0 || width > INT32_MAX || height > INT32_MAX) return Fail(QON_BG_LIBRARY_FAILED, 5);
  // Stored before the refusals below, so the getters for samples, bits and photometric can still
  // describe a file that Open has just refused.
  width_ = static_cast<int32_t>(width);
  height_ = static_cast<int32_t>(height);
  samples_ = samples;
  bitsPerSample_ = bitsPerSample;
  photometric_ = photometric;
  if (IsRefusedCompression(compression)) return Fail(QON_BG_REFUSED, 6);
  // Later shifts by the sample depth depend on this list: palettes get 1 << bits entries, so
  // between 2 and 65536.
  if (bitsPerSample != 1 && bitsPerSample != 8 && bitsPerSample != 12 && bitsPerSample != 16) {
    return Fail(QON_BG_REFUSED, 7);
  }
  switch (samples) {
    case 1:
      bits_ = bitsPerSample;
      format_ = bitsPerSample == 16 ? QON_TIFF_FORMAT_GREY16 : bitsPerSample == 12 ? QON_TIFF_FORMAT_GREY12 : 0;
      break;
    case 3:
      bits_ = 3 * bitsPerSample;
      if (bitsPerSample == 16) format_ = QON_TIFF_FORMAT_RGB48;
      if (bitsPerSample == 8) format_ = 0;
      break;
    // The format code keeps the -1 from DoClose here, as it does for three samples of 1 or 12
    // bits.
    case 4: bits_ = 4 * bitsPerSample; break;
    default: return Fail(QON_BG_REFUSED, 8);
  }
  // Separate colour planes would come out as one plane per row.
  if (samples > 1 && planar == PLANARCONFIG_SEPARATE) return Fail(QON_BG_REFUSED, 8);
  // Computed in 64 bits so that the limit is tested before the value is narrowed. For 8-bit RGB,
  // bits_ is 24.
  int64_t rowBytes = DIBRowBytes(width_, bits_);
  if (rowBytes <= 0 || rowBytes > kMaxRowBytes) return Fail(QON_BG_REFUSED, 8);
  rowBytes_ = static_cast<int32_t>(rowBytes);
  switch (photometric) {
    case PHOTOMETRIC_MINISWHITE:
    case PHOTOMETRIC_MINISBLACK:
      BuildGreyRamp(photometric == PHOTOMETRIC_MINISWHITE);
      break;
    case PHOTOMETRIC_RGB: break;
    case PHOTOMETRIC_PALETTE: {
      int32_t status = BuildColourMap();
      if (status != 0) return status;
      break;
    }
    // Must come after the switch on samples, since it replaces the code set there. ReadLine looks
    // at this code to leave out the red and blue swap.
    case PHOTOMETRIC_YCBCR: format_ = QON_TIFF_FORMAT_YCBCR; break;
    case 32803: break;  // colour filter array, as stored
    default: return Fail(QON_BG_REFUSED, 9);
  }
  return 0;
}

void QonBGDtiffv34::BuildGreyRamp(bool whiteIsZero) {
  int32_t n = 1 << bitsPerSample_;
  if (!palette_.Resize(n)) return;
  // The depth is at least 1, so n - 1 is not zero. With 8 bits the step is 1 and entry i becomes
  // grey i; with 1 bit it is 255, which gives entries 0 and 255.
  int32_t step = 255 / (n - 1);
  for (int32_t i = 0; i < n; ++i) {
    auto grey = static_cast<uint8_t>((step * i) % 256);
    if (whiteIsZero) grey = static_cast<uint8_t>(255 - grey);
    palette_.SetColour(i, grey, grey, grey);
  }
  uint8_t first = whiteIsZero ? 255 : 0, last = whiteIsZero ? 0 : 255;
  // Both ends are written again after the loop, so they are full black and full white whatever the
  // step was rounded to.
  palette_.SetColour(n - 1, last, last, last);
  palette_.SetColour(0, first, first, first);
}

int32_t QonBGDtiffv34::BuildColourMap() {
  uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
  // The three arrays belong to libtiff and must not be freed here. In TIFF they have one entry for
  // each possible sample value, which is the n used below.
  if (TIFFGetField(tiff_, TIFFTAG_COLORMAP, &red, &green, &blue) < 1 || !red || !green || !blue) {
    return Fail(QON_BG_REFUSED, 9);
  }
  int32_t n = 1 << bitsPerSample_;
  if (!palette_.Resize(n)) return Fail(QON_BG_REFUSED, 9);
  // TIFF colour maps are 16-bit. Maps whose entries all fit in 8 bits (as
  // older writers made them) are taken by their low byte; the others by
  // the high byte.
  bool eightBit = true;
  // Stops at the first entry above 255, as one such value settles that the map is 16-bit.
  for (int32_t i = 0; i < n && eightBit; ++i) eightBit = red[i] <= 255 && green[i] <= 255 && blue[i] <= 255;
  // In a 16-bit map 0xFF00 becomes 255. In an 8-bit map 200 stays 200, where a shift by 8 would
  // have turned it into 0 and the whole palette black.
  int shift = eightBit ? 0 : 8;
  for (int32_t i = 0; i < n; ++i) {
    palette_.SetColour(i, static_cast<uint8_t>(red[i] >> shift), static_cast<uint8_t>(green[i] >> shift),
                       static_cast<uint8_t>(blue[i] >> shift));
  }
  return 0;
}

// May be called in any state, and more than once. It leaves the stream, the path and the last
// error number alone; releasing the mapped file is left to Close, Open and the destructor.
void QonBGDtiffv34::DoClose() {
  open_ = false;
  if (tiff_) TIFFClose(tiff_);
  tiff_ = nullptr;
  width_ = height_ = samples_ = bitsPerSample_ = bits_ = rowBytes_ = 0;
  format_ = -1;
  // An empty palette is what makes HasPalette answer false for a closed decoder.
  palette_.Resize(0);
  ResetDecode();
}

int32_t QonBGDtiffv34::ResetDecode() {
  line_ = 0;
  decoding_ = false;
  // The buffer came from _TIFFmalloc, so it goes back through the matching _TIFFfree.
  if (scanline_) _TIFFfree(scanline_);
  scanline_ = nullptr;
  scanlineSize_ = 0;
  return 0;
}

// Does not ask for an open file: after a close the count is simply 0.
int32_t QonBGDtiffv34::GetPaletteCount(int32_t image, int32_t resolution) {
  if (!QonBGIsImageZero(image, resolution)) return Fail(QON_BG_BAD_ARGUMENT, 10);
  return palette_.GetCount();
}

// The size of the buffer is not passed in, so callers should take the count from GetPaletteCount
// first and make room for that many entries.
int32_t QonBGDtiffv34::GetPalette(uint8_t* out, int32_t image, int32_t resolution) {
  if (out == nullptr || !QonBGIsImageZero(image, resolution)) return Fail(QON_BG_BAD_ARGUMENT, 10);
  palette_.CopyTo(out);
  return 0;
}

// A wrong image number just gives false here and leaves the last error number unchanged.
bool QonBGDtiffv34::HasPalette(int32_t image, int32_t resolution) {
  return QonBGIsImageZero(image, resolution) && palette_.GetCount() > 0;
}
