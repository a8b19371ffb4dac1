// The PNG decoder and encoder of the codec layer.
#include "codecs/formats/png/QonBGDpng.h"

#include <png.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "codecs/formats/bmp/QonBGCodecTexts.h"
#include "codecs/formats/codec/QonBGFio.h"

namespace {

// Pictures wider or higher than this are refused by libpng itself; the
// packed bitmap's total is checked against 2^31 as well.
constexpr png_uint_32 kMaxSide = 1u << 20;
// Passed to png_set_chunk_malloc_max, so a chunk that would make libpng allocate more than 8388608
// bytes is refused, however large a length the file claims.
constexpr png_alloc_size_t kMaxChunkBytes = 8u << 20;

// libpng needs an error handler that does not return. The jump lands at the setjmp in ReadPng,
// which reports every libpng error as QON_BG_UNSUPPORTED; the message is dropped.
void OnError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void OnWarning(png_structp, png_const_charp) {}

// One libpng read: the file, the structures and the buffers, freed
// together whichever way the read ends.
struct PngReadJob {
  QonBGFio file;
  png_structp png = nullptr;
  png_infop info = nullptr;
  png_infop end = nullptr;
  uint8_t* pixels = nullptr;
  png_bytep* rows = nullptr;
  ~PngReadJob() {
    // Destroying the read structure takes its info structures with it. Null is passed for one that
    // was not made, so a job whose set-up stopped half way is released as well.
    if (png) png_destroy_read_struct(&png, info ? &info : nullptr, end ? &end : nullptr);
    std::free(pixels);
    std::free(rows);
  }
};

// libpng's read callback. libpng expects exactly n bytes, so a short read is an error, and
// png_error leaves by the jump instead of returning. The size test comes first because Read takes
// a 32-bit signed count.
void ReadData(png_structp png, png_bytep out, size_t n) {
  auto* job = static_cast<PngReadJob*>(png_get_io_ptr(png));
  if (n > size_t(INT32_MAX) || job->file.Read(out, int32_t(n), nullptr) != int32_t(n)) png_error(png, "short read");
}

// What the picture's header says about its conversion.
struct PngForm {
  png_uint_32 width = 0, height = 0;
  int bitDepth = 0, colourType = 0, interlace = 0;
  bool indexed = false;       // through a colour table
  bool alphaChannel = false;
  bool transparent = false;
  int channels = 1;
  int bits = 0;               // of the bitmap
  // The depth without the alpha bytes: 8 for grey with alpha, whose bitmap has 32 bits.
  int bitsBeforeAlpha = 0;
  // This and transColour point into libpng's info structure, so they are valid only while the
  // PngReadJob lives.
  png_bytep transAlpha = nullptr;
  int transCount = 0;
  png_color_16p transColour = nullptr;
};

// The colour analysis of the header; the palette gets the colour table.
bool Analyse(png_structp png, png_infop info, PngForm* f, QonBGPalette* palette) {
  png_get_IHDR(png, info, &f->width, &f->height, &f->bitDepth, &f->colourType, &f->interlace, nullptr, nullptr);
  const int ct = f->colourType;
  f->alphaChannel = (ct & PNG_COLOR_MASK_ALPHA) != 0;
  const bool trns = png_get_tRNS(png, info, &f->transAlpha, &f->transCount, &f->transColour) != 0;
  int depth;
  // Grey counts as indexed too: its samples become indices into a grey ramp, so one path serves
  // both palette and grey pictures.
  f->indexed = (ct & PNG_COLOR_MASK_PALETTE) || !(ct & PNG_COLOR_MASK_COLOR);
  if (f->indexed) {
    png_colorp plte = nullptr;
    int count = 0;
    // 16-bit grey is decoded as 8-bit grey.
    depth = f->bitDepth > 8 ? 8 : f->bitDepth;
    if (png_get_PLTE(png, info, &plte, &count) && count > 0) {
      if (!palette->Resize(count)) return false;
      for (int i = 0; i < count; ++i) palette->SetColour(i, plte[i].red, plte[i].green, plte[i].blue);
    } else {
      const int n = 1 << depth;
      if (!palette->Resize(n)) return false;
      for (int i = 0; i < n; ++i) {
        // Spreads the levels evenly from black to white: at 2 bits n is 4 and the entries are 0,
        // 85, 170 and 255.
        const uint8_t v = uint8_t(i * 255 / (n - 1));
        palette->SetColour(i, v, v, v);
      }
    }
    f->transparent = f->alphaChannel || trns;
    f->channels = f->alphaChannel ? 2 : 1;
  } else {
    depth = 3 * (f->bitDepth > 8 ? 8 : f->bitDepth);
    f->transparent = f->alphaChannel;
    f->channels = f->alphaChannel ? 4 : 3;
  }
  // Bitmaps have no 2-bit form, so 2-bit samples are stored as 4-bit indices. Depths 1, 4 and 8
  // stay as they are, and truecolour gives 24 even from 16-bit samples, whose low bytes are
  // dropped.
  f->bitsBeforeAlpha = depth < 2 ? 1 : depth < 5 ? 4 : depth < 9 ? 8 : 24;
  f->bits = f->bitsBeforeAlpha;
  // Only 8 and 24 bits widen to 32. A 1-, 2- or 4-bit picture with a tRNS chunk keeps its plain
  // indices, and its transparency does not reach the bitmap.
  if (f->transparent && (f->bits == 8 || f->bits == 24)) f->bits = 32;
  return true;
}

// Sample k of a libpng row as 8 bits (16-bit samples: the high byte) and
// as stored.
inline uint32_t Sample8(const uint8_t* row, int64_t k, bool wide) { return wide ? row[2 * k] : row[k]; }
inline uint32_t SampleFull(const uint8_t* row, int64_t k, bool wide) {
  return wide ? (uint32_t(row[2 * k]) << 8) | row[2 * k + 1] : row[k];
}

// Turns one libpng row into one bitmap row in three ways: indices copied as they are, indices
// looked up and joined with an alpha, or truecolour samples reordered. It expects at least one
// byte per sample, which png_set_packing in ReadPng provides.
void ConvertRow(const PngForm& f, const QonBGPalette& palette, const uint8_t* in, uint8_t* out) {
  const bool wide = f.bitDepth == 16;
  const int64_t w = f.width;
  if (f.bits == 1 || f.bits == 4 || f.bits == 8) {
    for (int64_t x = 0; x < w; ++x) {
      const uint32_t v = Sample8(in, x * f.channels, wide);
      if (f.bits == 1) {
        // The leftmost pixel is the highest bit: x = 10 sets 0x20 in byte 1. Bits are only ever
        // set here, so the caller must clear the row first.
        if (v & 1) out[x >> 3] |= uint8_t(0x80 >> (x & 7));
      } else if (f.bits == 4) {
        // Even pixels take the high half of the byte: indices 3 and 10 side by side give 0x3A.
        out[x >> 1] |= (x & 1) ? uint8_t(v & 0x0F) : uint8_t((v & 0x0F) << 4);
      } else {
        out[x] = uint8_t(v);
      }
    }
    return;
  }
  if (f.indexed) {
    const bool isPalette = (f.colourType & PNG_COLOR_MASK_PALETTE) != 0;
    for (int64_t x = 0; x < w; ++x) {
      const uint32_t v = Sample8(in, x * f.channels, wide);
      uint32_t colour = 0;
      // An index past the end of the colour table is not looked up and stays black.
      if (int64_t{v} < palette.GetCount()) palette.GetEntry(&colour, int32_t(v));
      uint32_t alpha = 255;
      if (f.alphaChannel) {
        alpha = Sample8(in, x * 2 + 1, wide);
      } else if (isPalette) {
        // tRNS may list fewer alphas than the palette has colours; the remaining entries are
        // opaque. With transCount 2, index 1 takes its listed alpha and index 2 gets 255.
        alpha = int32_t(v) < f.transCount && f.transAlpha ? f.transAlpha[v] : 255;
      } else if (f.transColour) {
        // Grey with tRNS: the one transparent grey level, compared as stored.
        alpha = SampleFull(in, x, wide) == f.transColour->gray ? 0 : 255;
      }
      uint8_t* o = out + x * 4;
      o[0] = uint8_t(colour);
      o[1] = uint8_t(colour >> 8);
      o[2] = uint8_t(colour >> 16);
      o[3] = uint8_t(alpha);
    }
    return;
  }
  const int n = f.bits / 8;
  for (int64_t x = 0; x < w; ++x) {
    const int64_t k = x * f.channels;
    uint8_t* o = out + x * n;
    // libpng delivers red, green, blue, while the bitmap wants blue first, hence offsets 2, 1, 0.
    o[0] = uint8_t(Sample8(in, k + 2, wide));
    o[1] = uint8_t(Sample8(in, k + 1, wide));
    o[2] = uint8_t(Sample8(in, k, wide));
    if (n == 4) o[3] = uint8_t(Sample8(in, k + 3, wide));
  }
}

// The libpng calls of one read, under the saved jump context: no object
// with a destructor lives in this frame.
int32_t ReadPng(PngReadJob* job, bool decode, PngForm* form, QonBGPalette* palette, QonZDIB* dib) {
  png_structp png = job->png;
  // An error in any later libpng call comes back here. What was allocated by then hangs on the
  // job, and Run releases it.
  if (setjmp(png_jmpbuf(png))) return QON_BG_UNSUPPORTED;
  png_set_read_fn(png, job, ReadData);
  png_set_user_limits(png, kMaxSide, kMaxSide);
  png_set_chunk_malloc_max(png, kMaxChunkBytes);
  // Only the chunks the picture needs are read; the others (texts, profiles
  // and the like, before or after the pixels) are skipped unread.
  static const png_byte kSkipped[] =
      "bKGD\0cHRM\0eXIf\0gAMA\0hIST\0iCCP\0iTXt\0oFFs\0pCAL\0pHYs\0sBIT\0sCAL\0sPLT\0sRGB\0tEXt\0tIME\0zTXt";
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
  // The list holds four-letter names, each followed by a zero, the last zero being the literal's
  // own; dividing its size by 5 therefore gives the number of names. A name added here must keep
  // that shape.
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kSkipped, int(sizeof kSkipped / 5));
  png_read_info(png, job->info);
  if (!Analyse(png, job->info, form, palette)) return QON_BG_PNG_NO_MEMORY;
  if (DIBImageBytes(int32_t(form->width), int32_t(form->height), form->bits) + 40 + 1024 > kDIBMaxTotal) {
    return QON_BG_UNSUPPORTED;
  }
  // Opening stops here: the header and palette are known, and no pixel has been read.
  if (!decode) return 0;
  // Unpacks 1-, 2- and 4-bit samples to one byte each without scaling their values, so they still
  // work as indices.
  if (form->bitDepth < 8) png_set_packing(png);
  if (form->interlace != PNG_INTERLACE_NONE) png_set_interlace_handling(png);
  // Must follow the transformations above, since it makes png_get_rowbytes report the size of the
  // rows after them.
  png_read_update_info(png, job->info);
  const size_t rowBytes = png_get_rowbytes(png, job->info);
  // Multiplied in 64 bits, so the limit test below sees the true total.
  const uint64_t total = uint64_t(rowBytes) * form->height;
  if (rowBytes == 0 || total > uint64_t(kDIBMaxTotal)) return QON_BG_PNG_NO_MEMORY;
  // Stored in the job at once, so a later jump or early return cannot leak it.
  job->pixels = static_cast<uint8_t*>(std::malloc(size_t(total)));
  job->rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * form->height));
  if (job->pixels == nullptr || job->rows == nullptr) return QON_BG_PNG_NO_MEMORY;
  for (png_uint_32 y = 0; y < form->height; ++y) job->rows[y] = job->pixels + size_t(y) * rowBytes;
  png_read_image(png, job->rows);
  // Reads on to the end of the file's chunks, so a file cut off after its pixels still fails to
  // decode.
  png_read_end(png, job->end);
  // The negative height asks for a top-down bitmap, matching libpng's row order.
  if (!dib->Create(int32_t(form->width), -int32_t(form->height), form->bits)) return QON_BG_PNG_NO_MEMORY;
  // Colour tables of the bitmap are not used: the decoder's palette answers.
  for (png_uint_32 y = 0; y < form->height; ++y) {
    uint8_t* out = dib->GetRowPointer(int32_t(y));
    // ConvertRow ORs 1- and 4-bit pixels into place and does not write the padding at the end of a
    // row.
    std::memset(out, 0, size_t(dib->GetRowBytes()));
    ConvertRow(*form, *palette, job->rows[y], out);
  }
  return 0;
}

}  // namespace

// ---- QonBGDpng ----

QonBGDpng::QonBGDpng(const char* path) {
  if (path) {
    path_ = path;
    hasPath_ = true;
  }
}

QonBGDpng::~QonBGDpng() {
  if (IsOpen()) Close();
}

// Opens the file anew each time, for the header alone or for the whole picture. The job belongs to
// this frame and not to ReadPng's, so its destructor runs normally even after libpng has jumped.
int32_t QonBGDpng::Run(bool decode) {
  if (!hasPath_) return QON_BG_STREAM_FAILED;
  std::unique_ptr<PngReadJob> job(new (std::nothrow) PngReadJob);
  if (!job) return QON_BG_PNG_NO_MEMORY;
  if (job->file.OpenRead(path_.c_str()) != 0) return QON_BG_STREAM_FAILED;
  uint8_t sig[4];
  if (job->file.Read(sig, 4, nullptr) != 4) return QON_BG_STREAM_FAILED;
  if (png_sig_cmp(sig, 0, 4) != 0) return QON_BG_UNSUPPORTED;
  // The four bytes were only a quick check; libpng reads the signature itself and needs the file
  // from its start.
  if (job->file.Seek(0, QON_BG_SEEK_START) != 0) return QON_BG_STREAM_FAILED;
  job->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, job.get(), OnError, OnWarning);
  if (job->png) job->info = png_create_info_struct(job->png);
  if (job->info) job->end = png_create_info_struct(job->png);
  // Each structure is made only if the one before it was, so testing the last covers all three.
  if (job->end == nullptr) return QON_BG_PNG_NO_MEMORY;
  PngForm form;
  const int32_t status = ReadPng(job.get(), decode, &form, &palette_, &dib_);
  if (status != 0) return status;
  // Reached only on success, so a failed run leaves the previous header in place.
  std::memset(&header_, 0, sizeof header_);
  header_.size = 40;
  header_.width = int32_t(form.width);
  header_.height = -int32_t(form.height);
  header_.planes = 1;
  header_.bitCount = uint16_t(form.bits);
  header_.compression = 0;
  bitsBeforeAlpha_ = form.bitsBeforeAlpha;
  return 0;
}

int32_t QonBGDpng::Close() {
  if (!IsOpen()) return QON_BG_NOT_OPEN;
  if (IsDecoding()) EndDecode();
  DoClose();
  return 0;
}

int32_t QonBGDpng::DoOpen() {
  try {
    return Run(false);
  } catch (...) {
    return QON_BG_EXCEPTION;
  }
}

void QonBGDpng::DoClose() {
  ResetDecode();
  dib_.FreeOwned();
  open_ = false;
  bitsBeforeAlpha_ = 0;
}

int32_t QonBGDpng::GetImageInfo(int32_t* width, int32_t* height, int32_t* rowBytes, int32_t* bits,
                                int32_t* compression, int32_t image, int32_t resolution) {
  if (!IsOpen()) return QON_BG_NOT_OPEN;
  if (!QonBGIsImageZero(image, resolution)) return QON_BG_BAD_ARGUMENT;
  if (width) *width = header_.width;
  // The header stores the height negative for top-down rows; callers get it positive.
  if (height) *height = -header_.height;
  if (rowBytes) *rowBytes = int32_t(DIBRowBytes(header_.width, header_.bitCount));
  if (bits) *bits = header_.bitCount;
  if (compression) *compression = int32_t(header_.compression);
  return 0;
}

int32_t QonBGDpng::GetProperty(uint32_t id, void* out, int32_t item, int32_t image, int32_t resolution) {
  if (!QonBGIsImageZero(image, resolution)) return QON_BG_BAD_ARGUMENT;
  return QonBGCodecTextProperty(id, out, item, "png", "Portable Network Graphics[*.png]", QON_BG_BAD_ARGUMENT);
}

int32_t QonBGDpng::BeginDecode(int32_t image, int32_t resolution) {
  if (!IsOpen()) return QON_BG_NOT_OPEN;
  if (IsDecoding()) return QON_BG_ALREADY_DECODING;
  if (!QonBGIsImageZero(image, resolution)) return QON_BG_BAD_ARGUMENT;
  ResetDecode();
  decoding_ = true;
  int32_t status;
  try {
    // Reads the file a second time, now with its pixels, and refills the palette and header on the
    // way.
    status = Run(true);
  } catch (...) {
    status = QON_BG_EXCEPTION;
  }
  if (status != 0) {
    // A failed decode gives up any bitmap already created, so the caller need not call EndDecode.
    ResetDecode();
    dib_.FreeOwned();
  }
  return status;
}

int32_t QonBGDpng::EndDecode() {
  if (!IsOpen()) return QON_BG_NOT_OPEN;
  if (!IsDecoding()) return QON_BG_NOT_DECODING;
  ResetDecode();
  dib_.FreeOwned();
  return 0;
}

int32_t QonBGDpng::ReadLine(uint8_t* out) {
  if (!IsOpen()) return QON_BG_NOT_OPEN;
  if (!IsDecoding()) return QON_BG_NOT_DECODING;
  if (out == nullptr) return QON_BG_BAD_ARGUMENT;
  // SetLinePosition stores any number unchecked, so both ends are tested here.
  if (line_ < 0 || line_ >= dib_.GetHeight()) return QON_BG_PAST_END;
  if (!dib_.ReadRow(line_, out)) return QON_BG_UNSUPPORTED;
  ++line_;
  return 0;
}

// Needs no running decode, because opening has already filled the palette.
int32_t QonBGDpng::GetPaletteCount(int32_t image, int32_t resolution) {
  if (!QonBGIsImageZero(image, resolution)) return QON_BG_BAD_ARGUMENT;
  return palette_.GetCount();
}

int32_t QonBGDpng::GetPalette(uint8_t* out, int32_t image, int32_t resolution) {
  if (!QonBGIsImageZero(image, resolution) || out == nullptr) return QON_BG_BAD_ARGUMENT;
  palette_.CopyTo(out);
  return 0;
}

bool QonBGDpng::HasPalette(int32_t image, int32_t resolution) {
  return QonBGIsImageZero(image, resolution) && palette_.GetCount() > 0;
}
