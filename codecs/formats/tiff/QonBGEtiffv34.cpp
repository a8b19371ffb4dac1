// The TIFF encoder.
#include "codecs/formats/tiff/QonBGEtiffv34.h"

#include <cstring>

#include "QonBasicLibs/drawing/QonZDIB.h"
#include "codecs/formats/tiff/QonBGTiffIO.h"

namespace {

// Turns rows of pixels into one uncompressed TIFF image, with libtiff doing the writing through
// the caller's stream. Calls run in order: Open, then SetImageInfo with any format code and
// palette, BeginEncode, WriteLine once per row from the top, EndEncode, Close. BeginEncode writes
// the settings into tags and allocates the scanline buffer that WriteLine fills. ResetEncode frees
// what an encode holds, while DoClose also drops the libtiff handle and the dimensions.
const char kExtension[] = "tif";
const char kFilterText[] = "TIFF [*.tif]";
const char kProgramText[] = "QonBG";

}  // namespace

// The in-class initialisers have already nulled the pointers when the body runs; ResetEncode
// relies on that, because it frees whatever they hold.
QonBGEtiffv34::QonBGEtiffv34(QonBGFioBase* stream) : stream_(stream) { ResetEncode(); }

// TIFFClose may still write here, so the stream must outlive the encoder. The virtual calls made
// from a destructor reach this class's own versions, not those of a derived class.
QonBGEtiffv34::~QonBGEtiffv34() {
  if (encoding_) EndEncode();
  DoClose();
}

int32_t QonBGEtiffv34::Open(int32_t mode) {
  if (open_) return QON_BG_ALREADY_OPEN;
  if (mode != 1) return QON_BG_BAD_ARGUMENT;
  // This zeroes width_, height_ and rowBytes_, so SetImageInfo has to follow Open. The palette,
  // bits_ and format_ are left as they were.
  DoClose();
  if (stream_ == nullptr) return QON_BG_NO_STREAM;
  tiff_ = QonBGTiffClientOpen("", "w", stream_, true);
  if (tiff_ == nullptr) return QON_BG_LIBRARY_FAILED;
  open_ = true;
  return 0;
}

int32_t QonBGEtiffv34::Close() {
  if (!open_) return QON_BG_NOT_OPEN;
  // TIFFClose flushes pending strip data and the directory, so the file is complete only after
  // this call. The pointer is nulled before DoClose, which would otherwise close the same handle
  // twice.
  if (tiff_) TIFFClose(tiff_);
  tiff_ = nullptr;
  DoClose();
  return 0;
}

void QonBGEtiffv34::DoClose() {
  open_ = false;
  if (tiff_) TIFFClose(tiff_);
  width_ = height_ = rowBytes_ = 0;
  ResetEncode();
  tiff_ = nullptr;
}

void QonBGEtiffv34::ResetEncode() {
  row_ = 0;
  encoding_ = false;
  delete[] red_;
  delete[] green_;
  delete[] blue_;
  red_ = green_ = blue_ = nullptr;
  // The buffer came from _TIFFmalloc and has to go back through _TIFFfree, unlike the colour maps,
  // which came from new[].
  if (scanline_) _TIFFfree(scanline_);
  scanline_ = nullptr;
  scanlineSize_ = 0;
}

int32_t QonBGEtiffv34::SetImageInfo(int32_t width, int32_t height, int32_t bits, int32_t image) {
  if (image != 0) return QON_BG_BAD_ARGUMENT;
  width_ = width;
  height_ = height;
  bits_ = bits;
  if (bits != 8 && bits != 24 && bits != 48) return QON_BG_BAD_ARGUMENT;
  // The range check comes before the cast: a row of 3,000,000,000 bytes would turn negative in an
  // int32_t.
  int64_t rowBytes = DIBRowBytes(width, bits);
  if (width <= 0 || height <= 0 || rowBytes <= 0 || rowBytes > INT32_MAX) return QON_BG_BAD_ARGUMENT;
  rowBytes_ = static_cast<int32_t>(rowBytes);
  return 0;
}

int32_t QonBGEtiffv34::GetImageInfo(int32_t* width, int32_t* height, int32_t* rowBytes, int32_t* bits,
                                    int32_t* compression, int32_t image, int32_t resolution) {
  if (!QonBGIsImageZero(image, resolution)) return QON_BG_BAD_ARGUMENT;
  if (width) *width = width_;
  if (height) *height = height_;
  if (rowBytes) *rowBytes = rowBytes_;
  if (bits) *bits = bits_;
  if (compression) *compression = 0;
  return 0;
}

// The code is stored unchecked; SetTags judges it against the bit depth, so an unsuitable one
// shows up as a failure of BeginEncode.
int32_t QonBGEtiffv34::SetProperty(uint32_t id, const void* value, int32_t, int32_t image, int32_t resolution) {
  if (!QonBGIsImageZero(image, resolution) || id != QON_TIFF_PROP_PIXEL_FORMAT || value == nullptr) {
    return QON_BG_BAD_ARGUMENT;
  }
  format_ = *static_cast<const int32_t*>(value);
  return 0;
}

int32_t QonBGEtiffv34::GetProperty(uint32_t id, void* out, int32_t item, int32_t image, int32_t resolution) {
  if (!QonBGIsImageZero(image, resolution) || out == nullptr) return QON_BG_BAD_ARGUMENT;
  switch (id) {
    case QON_BG_PROP_EXTENSION_COUNT: *static_cast<int32_t*>(out) = 1; return 0;
    case QON_BG_PROP_EXTENSION:
      if (item != 0) return QON_BG_BAD_ARGUMENT;
      std::memcpy(out, kExtension, sizeof kExtension);
      return 0;
    case QON_BG_PROP_FILTER_TEXT:
      if (item != 0) return QON_BG_BAD_ARGUMENT;
      // The copy includes the terminating zero, 13 bytes here and 4 for the extension. No buffer
      // size is passed in, so the caller has to provide enough room.
      std::memcpy(out, kFilterText, sizeof kFilterText);
      return 0;
    default: return QON_BG_BAD_ARGUMENT;
  }
}

int32_t QonBGEtiffv34::SetTags() {
  // TIFFSetField answers 1 when it accepts a tag.
  auto set = [](int ok) { return ok == 1; };
  if (!set(TIFFSetField(tiff_, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(width_))) ||
      !set(TIFFSetField(tiff_, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(height_)))) {
    return QON_BG_LIBRARY_FAILED;
  }
  switch (bits_) {
    case 8: {
      if (!set(TIFFSetField(tiff_, TIFFTAG_BITSPERSAMPLE, 8)) || !set(TIFFSetField(tiff_, TIFFTAG_SAMPLESPERPIXEL, 1))) {
        return QON_BG_LIBRARY_FAILED;
      }
      // The three accepted codes lead to the same palette tags.
      if (format_ != 0 && format_ != 257 && format_ != 265) return QON_BG_LIBRARY_FAILED;
      if (!set(TIFFSetField(tiff_, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE))) return QON_BG_LIBRARY_FAILED;
      // libtiff reads 256 entries per channel at 8 bits per sample, however short the palette is.
      // The trailing () zeroes the arrays, so entries beyond the palette are black.
      red_ = new (std::nothrow) uint16_t[256]();
      green_ = new (std::nothrow) uint16_t[256]();
      blue_ = new (std::nothrow) uint16_t[256]();
      if (!red_ || !green_ || !blue_) return QON_BG_LIBRARY_FAILED;
      // Colour maps are 16-bit: each 8-bit value v becomes v x 257.
      int32_t n = palette_.GetCount() < 256 ? palette_.GetCount() : 256;
      // Palette entries take four bytes: blue, green, red and one that is ignored. A green byte of
      // 128 at offset 4 * i + 1 is stored as 32896.
      for (int32_t i = 0; i < n; ++i) {
        blue_[i] = static_cast<uint16_t>(palette_.GetByte(4 * i) * 257);
        green_[i] = static_cast<uint16_t>(palette_.GetByte(4 * i + 1) * 257);
        red_[i] = static_cast<uint16_t>(palette_.GetByte(4 * i + 2) * 257);
      }
      // libtiff copies the three arrays, so freeing them in ResetEncode before the file is closed
      // does no harm.
      if (!set(TIFFSetField(tiff_, TIFFTAG_COLORMAP, red_, green_, blue_))) return QON_BG_LIBRARY_FAILED;
      break;
    }
    case 24: {
      if (!set(TIFFSetField(tiff_, TIFFTAG_BITSPERSAMPLE, 8)) || !set(TIFFSetField(tiff_, TIFFTAG_SAMPLESPERPIXEL, 3))) {
        return QON_BG_LIBRARY_FAILED;
      }
      int photometric;
      if (format_ == 257) {
        photometric = PHOTOMETRIC_YCBCR;
      } else if (format_ == 0 || format_ == 265) {
        photometric = PHOTOMETRIC_RGB;
      } else {
        return QON_BG_LIBRARY_FAILED;
      }
      if (!set(TIFFSetField(tiff_, TIFFTAG_PHOTOMETRIC, photometric))) return QON_BG_LIBRARY_FAILED;
      break;
    }
    case 48: {
      if (!set(TIFFSetField(tiff_, TIFFTAG_SAMPLESPERPIXEL, 3))) return QON_BG_LIBRARY_FAILED;
      int photometric;
      // Code 0 is refused at this depth, though 24-bit images accept it, so a 48-bit encode needs
      // the format property set first.
      if (format_ == 257) {
        photometric = PHOTOMETRIC_YCBCR;
      } else if (format_ == 265) {
        photometric = PHOTOMETRIC_RGB;
      } else {
        return QON_BG_LIBRARY_FAILED;
      }
      if (!set(TIFFSetField(tiff_, TIFFTAG_PHOTOMETRIC, photometric)) ||
          !set(TIFFSetField(tiff_, TIFFTAG_BITSPERSAMPLE, 16))) {
        return QON_BG_LIBRARY_FAILED;
      }
      break;
    }
    default: return QON_BG_LIBRARY_FAILED;
  }
  // TIFFDefaultStripSize works from the scanline size, so the width, bits per sample and samples
  // per pixel must already be set when it runs.
  if (!set(TIFFSetField(tiff_, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG)) ||
      !set(TIFFSetField(tiff_, TIFFTAG_COMPRESSION, COMPRESSION_NONE)) ||
      !set(TIFFSetField(tiff_, TIFFTAG_IMAGEDESCRIPTION, kProgramText)) ||
      !set(TIFFSetField(tiff_, TIFFTAG_SOFTWARE, kProgramText)) ||
      !set(TIFFSetField(tiff_, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tiff_, static_cast<uint32_t>(-1)))) ||
      !set(TIFFSetField(tiff_, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT))) {
    return QON_BG_LIBRARY_FAILED;
  }
  return 0;
}

int32_t QonBGEtiffv34::BeginEncode(int32_t reserved) {
  if (!open_) return QON_BG_NOT_OPEN;
  if (encoding_) return QON_BG_ALREADY_ENCODING;
  if (reserved != 0) return QON_BG_BAD_ARGUMENT;
  // TIFFScanlineSize below computes its answer from the tags, so they have to be in place first.
  int32_t status = SetTags();
  if (status != 0) return status;
  tmsize_t size = TIFFScanlineSize(tiff_);
  if (size <= 0 || size > INT32_MAX) return QON_BG_LIBRARY_FAILED;
  scanline_ = static_cast<uint8_t*>(_TIFFmalloc(size));
  if (scanline_ == nullptr) return QON_BG_LIBRARY_FAILED;
  scanlineSize_ = static_cast<int32_t>(size);
  // Set last, so that WriteLine stays refused when an earlier step fails.
  encoding_ = true;
  return 0;
}

int32_t QonBGEtiffv34::EndEncode() {
  if (!open_) return QON_BG_NOT_OPEN;
  if (!encoding_) return QON_BG_NOT_ENCODING;
  // This only releases the buffers and rewinds row_; the TIFF handle stays open until Close
  // finishes the file.
  ResetEncode();
  return 0;
}

int32_t QonBGEtiffv34::WriteLine(const uint8_t* line) {
  if (!open_) return QON_BG_NOT_OPEN;
  if (!encoding_) return QON_BG_NOT_DECODING;
  if (row_ >= height_) return QON_BG_PAST_END;
  if (line == nullptr) return QON_BG_BAD_ARGUMENT;
  // A DIB row can be longer than the scanline because of padding. With a 16-byte row and a 15-byte
  // scanline, n is 15 and the padding byte stays out of the file.
  int32_t n = rowBytes_ < scanlineSize_ ? rowBytes_ : scanlineSize_;
  // Only plain 24-bit rows are reordered: the bytes 10, 20, 30 (blue, green, red) go out as 30,
  // 20, 10. Other depths and codes are copied in the order given.
  if (bits_ == 24 && format_ == 0) {
    int32_t pixels = n / 3 < width_ ? n / 3 : width_;
    uint8_t* out = scanline_;
    for (int32_t x = 0; x < pixels; ++x, line += 3, out += 3) {
      out[0] = line[2];
      out[1] = line[1];
      out[2] = line[0];
    }
  } else {
    // TIFFWriteScanline takes a non-const buffer, so the caller's const row is copied rather than
    // passed on.
    std::memcpy(scanline_, line, static_cast<size_t>(n));
  }
  if (TIFFWriteScanline(tiff_, scanline_, static_cast<uint32_t>(row_), 0) > 0) {
    // Only a written row counts; after a failure row_ still names the row that failed.
    ++row_;
    return 0;
  }
  return QON_BG_LIBRARY_FAILED;
}

// SetTags reads the palette during BeginEncode, so colours set after that do not reach the image
// being written.
int32_t QonBGEtiffv34::SetPalette(const uint8_t* colours, int32_t byteCount) {
  palette_.SetBytes(colours, byteCount);
  return 0;
}

int32_t QonBGEtiffv34::GetPaletteCount(int32_t image, int32_t resolution) {
  return QonBGIsImageZero(image, resolution) ? palette_.GetCount() : 0;
}

int32_t QonBGEtiffv34::GetPalette(uint8_t* out, int32_t image, int32_t resolution) {
  if (out == nullptr || !QonBGIsImageZero(image, resolution)) return QON_BG_BAD_ARGUMENT;
  palette_.CopyTo(out);
  return 0;
}
