// The libjpeg glue: byte sources and sinks, the jump-back error manager,
// the callback source and destination managers, the decompressor, the
// compressor and the lossless APP0 rewrite.
#include "codecs/formats/jpeg/QonBJpegGlue.h"

#include <cstdlib>
#include <cstring>

#include <jerror.h>

#include "QonBasicLibs/core/QonZStorage.h"
#include "codecs/formats/devices/QonBMDevice.h"

// Connects libjpeg to byte sources and sinks. The source and destination managers fill and empty
// one block buffer through a callback record that leads to a QonB_JpegFIO object. Fatal libjpeg
// errors come back by longjmp, so the methods that decode or encode first arm setjmp in their own
// frame and destroy the libjpeg object after a jump. Decoding runs through Start, BuildBitmapInfo,
// ReadScanline, EndScanlines and Finish; encoding through Start, SetImageSize, StartCompress,
// WriteLine, FinishCompress and Close. A separate rewrite copies the coefficients without decoding
// pixels.
int32_t QonBGIOR_JPEG3NoDLL_FIO::OpenRead() {
  if (stream_ == nullptr) return -1;
  stream_->SeekTo(0);
  opened_ = true;
  return 0;
}

int32_t QonBGIOR_JPEG3NoDLL_FIO::Read(uint8_t* buffer, int32_t count) {
  if (stream_ == nullptr || count <= 0) return 0;
  int32_t got = 0;
  stream_->Read(count, &got, buffer, nullptr);
  // Kept within 0 to count, so FillInputBuffer takes a failed read as the end of the data and a
  // count beyond the buffer never reaches libjpeg.
  return got < 0 ? 0 : (got > count ? count : got);
}

int32_t QonB_JpegFIOZStorage::Read(uint8_t* buffer, int32_t count) {
  if (storage_ == nullptr || count <= 0) return 0;
  int32_t length = count;
  int16_t status = storage_->Read(buffer, &length);
  // The end of the storage is a short read, not an error.
  if (status != 0 && status != QON_STORAGE_ERR_END) return 0;
  return length < 0 ? 0 : length;
}

int32_t QonB_JpegFIOZStorage::Write(const uint8_t* buffer, int32_t count) {
  if (storage_ == nullptr || count < 0) return 0;
  int32_t length = count;
  if (storage_->Write(buffer, &length) != 0) return 0;
  return length;
}

int32_t JpegReadCallback(uint8_t* buffer, int32_t count, JpegFileCallbacks* record) {
  return record && record->fio ? record->fio->Read(buffer, count) : 0;
}

int32_t JpegWriteCallback(const uint8_t* buffer, int32_t count, JpegFileCallbacks* record) {
  return record && record->fio ? record->fio->Write(buffer, count) : 0;
}

namespace {

// libjpeg does not expect error_exit to return, so control goes to the setjmp saved last in this
// record. That frame must still be active, which is why a context from an earlier method call
// cannot be reused.
void JpegErrorExit(j_common_ptr cinfo) {
  // The manager is the first member of the jump record.
  auto* jump = reinterpret_cast<JpegErrorJump*>(cinfo->err);
  if (!jump->silent) (*cinfo->err->output_message)(cinfo);
  std::longjmp(jump->context, 1);
}

// Source manager over a callback record.
struct CallbackSource {
  // First member, so that cinfo->src can be cast to CallbackSource and back.
  jpeg_source_mgr pub;
  JpegFileCallbacks* record;
  JOCTET* buffer;
  boolean startOfFile;
};

void InitSource(j_decompress_ptr cinfo) {
  reinterpret_cast<CallbackSource*>(cinfo->src)->startOfFile = TRUE;
}

boolean FillInputBuffer(j_decompress_ptr cinfo) {
  auto* src = reinterpret_cast<CallbackSource*>(cinfo->src);
  int32_t n = src->record->read ? src->record->read(src->buffer, QON_JPEG_IO_BLOCK, src->record) : 0;
  if (n <= 0) {
    // No byte at all is a fatal error. Later, the end of input becomes a warning and a made-up
    // end-of-image marker, so libjpeg can finish a truncated file instead of asking for more data.
    // That warning is what strict reading turns into a failure.
    if (src->startOfFile) ERREXIT(cinfo, JERR_INPUT_EMPTY);
    WARNMS(cinfo, JWRN_JPEG_EOF);
    src->buffer[0] = 0xFF;
    src->buffer[1] = JPEG_EOI;
    n = 2;
  }
  if (n > QON_JPEG_IO_BLOCK) n = QON_JPEG_IO_BLOCK;
  src->pub.next_input_byte = src->buffer;
  src->pub.bytes_in_buffer = static_cast<size_t>(n);
  src->startOfFile = FALSE;
  return TRUE;
}

void SkipInputData(j_decompress_ptr cinfo, long count) {
  jpeg_source_mgr* src = cinfo->src;
  if (count <= 0) return;
  // A skip may span several blocks: with 300 bytes buffered and a skip of 1000, the 300 are used
  // up, the buffer is refilled and 700 remain to skip. At the end of input each refill still
  // brings the 2 marker bytes, so the loop ends.
  while (count > static_cast<long>(src->bytes_in_buffer)) {
    count -= static_cast<long>(src->bytes_in_buffer);
    (*src->fill_input_buffer)(cinfo);
  }
  src->next_input_byte += count;
  src->bytes_in_buffer -= static_cast<size_t>(count);
}

void TermSource(j_decompress_ptr) {}

// Destination manager over a callback record.
struct CallbackDestination {
  jpeg_destination_mgr pub;
  JpegFileCallbacks* record;
  JOCTET* buffer;
};

void InitDestination(j_compress_ptr cinfo) {
  auto* dest = reinterpret_cast<CallbackDestination*>(cinfo->dest);
  dest->pub.next_output_byte = dest->buffer;
  dest->pub.free_in_buffer = QON_JPEG_IO_BLOCK;
}

bool WriteAll(CallbackDestination* dest, int32_t count) {
  if (count <= 0) return true;
  int32_t n = dest->record->write ? dest->record->write(dest->buffer, count, dest->record) : 0;
  // A short write counts as failure; both callers then raise a libjpeg error, which does not
  // return.
  return n == count;
}

boolean EmptyOutputBuffer(j_compress_ptr cinfo) {
  auto* dest = reinterpret_cast<CallbackDestination*>(cinfo->dest);
  // Writes the whole block and ignores free_in_buffer: libjpeg does not promise to have updated
  // that count when it asks for the buffer to be emptied.
  if (!WriteAll(dest, QON_JPEG_IO_BLOCK)) ERREXIT(cinfo, JERR_FILE_WRITE);
  dest->pub.next_output_byte = dest->buffer;
  dest->pub.free_in_buffer = QON_JPEG_IO_BLOCK;
  return TRUE;
}

void TermDestination(j_compress_ptr cinfo) {
  auto* dest = reinterpret_cast<CallbackDestination*>(cinfo->dest);
  // Writes what is left in the last block: with 100 bytes still free, all but those 100. libjpeg
  // gets here through jpeg_finish_compress and not through destroy, so a picture that is not
  // finished lacks its tail.
  int32_t count = QON_JPEG_IO_BLOCK - static_cast<int32_t>(dest->pub.free_in_buffer);
  if (!WriteAll(dest, count)) ERREXIT(cinfo, JERR_FILE_WRITE);
}

}  // namespace

jpeg_error_mgr* JpegInstallErrorJump(JpegErrorJump* jump, bool silent) {
  // jpeg_std_error fills in the default handlers, so error_exit must be replaced after it. libjpeg
  // keeps a pointer to the record, which must outlive the object using it and be installed before
  // that object is created, since creation can already fail.
  jpeg_error_mgr* manager = jpeg_std_error(&jump->manager);
  manager->error_exit = JpegErrorExit;
  jump->silent = silent;
  return manager;
}

void JpegUseCallbackSource(j_decompress_ptr cinfo, JpegFileCallbacks* record) {
  // The manager and its buffer come from the permanent pool: allocated once, reused on a later
  // call and released when the object is destroyed. An existing cinfo->src must have been set
  // here, since it is cast without a check. The allocation can jump, so the caller must have armed
  // its setjmp.
  if (cinfo->src == nullptr) {
    cinfo->src = static_cast<jpeg_source_mgr*>((*cinfo->mem->alloc_small)(
        reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, sizeof(CallbackSource)));
    reinterpret_cast<CallbackSource*>(cinfo->src)->buffer = static_cast<JOCTET*>((*cinfo->mem->alloc_small)(
        reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, QON_JPEG_IO_BLOCK));
  }
  auto* src = reinterpret_cast<CallbackSource*>(cinfo->src);
  src->pub.init_source = InitSource;
  src->pub.fill_input_buffer = FillInputBuffer;
  src->pub.skip_input_data = SkipInputData;
  src->pub.resync_to_restart = jpeg_resync_to_restart;
  src->pub.term_source = TermSource;
  src->pub.bytes_in_buffer = 0;
  src->pub.next_input_byte = nullptr;
  src->record = record;
}

void JpegUseCallbackDestination(j_compress_ptr cinfo, JpegFileCallbacks* record) {
  if (cinfo->dest == nullptr) {
    cinfo->dest = static_cast<jpeg_destination_mgr*>((*cinfo->mem->alloc_small)(
        reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, sizeof(CallbackDestination)));
    reinterpret_cast<CallbackDestination*>(cinfo->dest)->buffer = static_cast<JOCTET*>((*cinfo->mem->alloc_small)(
        reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, QON_JPEG_IO_BLOCK));
  }
  auto* dest = reinterpret_cast<CallbackDestination*>(cinfo->dest);
  dest->pub.init_destination = InitDestination;
  dest->pub.empty_output_buffer = EmptyOutputBuffer;
  dest->pub.term_destination = TermDestination;
  // Only the pointer is stored; the record has to stay alive for as long as the compressor writes.
  dest->record = record;
}

int32_t JpegDensityToPelsPerMeter(int32_t unit, int32_t density) {
  // Unit 1 is dots per inch and unit 2 dots per centimetre: 72 per inch gives 2834 after
  // truncation, 28 per centimetre gives 2800. Any other unit carries no physical size and gives 0.
  if (unit == 1) return static_cast<int32_t>(density * 39.37007874015748);
  if (unit == 2) return density * 100;
  return 0;
}

// ---------------------------------------------------------------------------
// Decompressor

QonBJpegDecompressor::QonBJpegDecompressor(QonB_JpegFIO* source) : source_(source) {
  std::memset(&cinfo_, 0, sizeof cinfo_);
  std::memset(&record_, 0, sizeof record_);
  cinfo_.err = JpegInstallErrorJump(&jump_, false);
}

QonBJpegDecompressor::~QonBJpegDecompressor() {
  Destroy();
  if (opened_ && source_) source_->Close();
  std::free(info_);
}

// Clears started_ too, which makes the row and header methods refuse work until the next Start;
// the bitmap block in info_ stays.
void QonBJpegDecompressor::Destroy() {
  if (created_) jpeg_destroy_decompress(&cinfo_);
  created_ = false;
  started_ = false;
}

int32_t QonBJpegDecompressor::Start() {
  if (source_ == nullptr) return -1;
  int32_t status = source_->OpenRead();
  if (status != 0) return status;
  record_.read = JpegReadCallback;
  record_.write = nullptr;
  record_.fio = source_;
  opened_ = true;
  Destroy();
  // A libjpeg error raised later in Start lands here. created_ is a member and not a local
  // variable, so its value after the jump is reliable and Destroy knows whether there is an object
  // to free.
  if (setjmp(jump_.context)) {
    Destroy();
    return -1;
  }
  jpeg_CreateDecompress(&cinfo_, JPEG_LIB_VERSION, sizeof(jpeg_decompress_struct));
  created_ = true;
  // A header may claim any size: the whole-picture buffers of progressive
  // and multi-scan files stay within a bound instead of following it.
  cinfo_.mem->max_memory_to_use = QON_JPEG_MAX_MEMORY;
  JpegUseCallbackSource(&cinfo_, &record_);
  jpeg_read_header(&cinfo_, TRUE);
  // Scale and colour space have to be set between reading the header, which sets defaults, and
  // starting decompression, which fixes the output size. With scale_ 8 a 97 x 61 picture comes out
  // as 13 x 8.
  cinfo_.scale_num = 1;
  cinfo_.scale_denom = static_cast<unsigned int>(scale_);
  // Three-component output comes as blue, green, red without a swap.
  if (cinfo_.out_color_space == JCS_RGB) cinfo_.out_color_space = JCS_EXT_BGR;
  jpeg_start_decompress(&cinfo_);
  started_ = true;
  colourMode_ = cinfo_.out_color_space == JCS_CMYK ? 4 : 0;
  rowBytes_ = static_cast<int32_t>(cinfo_.output_components * cinfo_.output_width);
  return WarningsRefused() ? -1 : 0;
}

int32_t QonBJpegDecompressor::BuildBitmapInfo() {
  if (!started_) return -1;
  rowBytes_ = static_cast<int32_t>(cinfo_.output_components * cinfo_.output_width);
  bool table;
  uint16_t bits;
  uint32_t compression = plat::kBitmapRgb;
  if (cinfo_.out_color_space == JCS_CMYK) {
    bits = 32;
    table = false;
    compression = 4;
    colourMode_ = 4;
  } else if (cinfo_.output_components == 3) {
    bits = cinfo_.quantize_colors ? 8 : 24;
    table = cinfo_.quantize_colors;
  } else {
    bits = 8;
    table = true;
  }
  int32_t size = 40 + (table ? 1024 : 0);
  auto* block = static_cast<uint8_t*>(std::calloc(1, static_cast<size_t>(size)));
  if (block == nullptr) return -1;
  plat::BitmapInfoHeader h{};
  h.size = 40;
  h.width = static_cast<int32_t>(cinfo_.output_width);
  h.height = -static_cast<int32_t>(cinfo_.output_height);
  h.planes = 1;
  h.bitCount = bits;
  h.compression = compression;
  // Padded here, while rowBytes_ is not: 97 pixels of 24 bits are 291 bytes, padded to 292, and 61
  // rows make 17812.
  h.sizeImage = static_cast<uint32_t>((static_cast<int64_t>(rowBytes_) + 3) / 4 * 4 * cinfo_.output_height);
  h.xPelsPerMeter = GetPelsPerMeterX();
  h.yPelsPerMeter = GetPelsPerMeterY();
  h.clrUsed = table ? 256 : 0;
  std::memcpy(block, &h, sizeof h);
  if (table) {
    uint8_t* entry = block + 40;
    if (cinfo_.colormap != nullptr) {
      int32_t n = cinfo_.actual_number_of_colors < 256 ? cinfo_.actual_number_of_colors : 256;
      for (int32_t i = 0; i < n; ++i, entry += 4) {
        if (cinfo_.out_color_components == 3) {
          entry[0] = cinfo_.colormap[2][i];
          entry[1] = cinfo_.colormap[1][i];
          entry[2] = cinfo_.colormap[0][i];
        } else {
          entry[0] = entry[1] = entry[2] = cinfo_.colormap[0][i];
        }
      }
    } else {
      // Without a colour map each sample is its own grey level, so entry i is i, i, i; the fourth
      // byte stays 0 from calloc.
      for (int32_t i = 0; i < 256; ++i, entry += 4) entry[0] = entry[1] = entry[2] = static_cast<uint8_t>(i);
    }
  }
  // Replaced only now, so a failed allocation above leaves the earlier block usable.
  std::free(info_);
  info_ = block;
  infoSize_ = size;
  return 0;
}

int32_t QonBJpegDecompressor::CopyBitmapInfo(uint8_t* out) const {
  if (info_ == nullptr || out == nullptr) return -1;
  std::memcpy(out, info_, static_cast<size_t>(infoSize_));
  return 0;
}

int32_t QonBJpegDecompressor::GetPelsPerMeterX() const {
  // The density fields carry the file's own values only if a JFIF marker was read; without one, or
  // while no decode is started, the answer is 0.
  return started_ && cinfo_.saw_JFIF_marker ? JpegDensityToPelsPerMeter(cinfo_.density_unit, cinfo_.X_density) : 0;
}

int32_t QonBJpegDecompressor::GetPelsPerMeterY() const {
  return started_ && cinfo_.saw_JFIF_marker ? JpegDensityToPelsPerMeter(cinfo_.density_unit, cinfo_.Y_density) : 0;
}

int32_t QonBJpegDecompressor::PrepareScanlines() {
  // Rows are decoded straight into the caller's buffer, so there is no
  // sample row of our own to prepare.
  if (!started_) return -1;
  linesRead_ = 0;
  return WarningsRefused() ? -1 : 0;
}

// Writes output_components * output_width bytes and leaves any padding in out untouched. A libjpeg
// error destroys the decoder, so later calls answer null until Start runs again.
uint8_t* QonBJpegDecompressor::ReadScanline(uint8_t* out) {
  if (!started_ || out == nullptr) return nullptr;
  if (cinfo_.output_scanline >= cinfo_.output_height) return nullptr;
  if (setjmp(jump_.context)) {
    Destroy();
    return nullptr;
  }
  JSAMPROW row = out;
  if (jpeg_read_scanlines(&cinfo_, &row, 1) != 1) return nullptr;
  ++linesRead_;
  return WarningsRefused() ? nullptr : out;
}

int32_t QonBJpegDecompressor::EndScanlines() {
  if (!started_) return -1;
  if (setjmp(jump_.context)) {
    Destroy();
    return -1;
  }
  // jpeg_finish_decompress treats unread rows as an error, so it is called only when all were
  // read; after a partial read Finish frees the decoder instead.
  if (cinfo_.output_scanline >= cinfo_.output_height) jpeg_finish_decompress(&cinfo_);
  return WarningsRefused() ? -1 : 0;
}

int32_t QonBJpegDecompressor::Finish() {
  Destroy();
  if (source_ == nullptr) return -1;
  if (opened_) {
    // Cleared before the call, so neither a second Finish nor the destructor closes the source
    // again.
    opened_ = false;
    return source_->Close();
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Compressor

QonBJpegCompressor::QonBJpegCompressor(QonB_JpegFIO* sink) : sink_(sink) {
  std::memset(&cinfo_, 0, sizeof cinfo_);
  std::memset(&record_, 0, sizeof record_);
  cinfo_.err = JpegInstallErrorJump(&jump_, false);
}

QonBJpegCompressor::~QonBJpegCompressor() {
  if (created_) jpeg_destroy_compress(&cinfo_);
  if (opened_ && sink_) sink_->Close();
}

int32_t QonBJpegCompressor::Start() {
  if (sink_ == nullptr) return -1;
  int32_t status = sink_->OpenWrite();
  if (status != 0) return status;
  record_.read = nullptr;
  record_.write = JpegWriteCallback;
  record_.fio = sink_;
  opened_ = true;
  if (created_) jpeg_destroy_compress(&cinfo_);
  created_ = false;
  if (setjmp(jump_.context)) {
    if (created_) jpeg_destroy_compress(&cinfo_);
    created_ = false;
    return -1;
  }
  jpeg_CreateCompress(&cinfo_, JPEG_LIB_VERSION, sizeof(jpeg_compress_struct));
  created_ = true;
  JpegUseCallbackDestination(&cinfo_, &record_);
  // The size is forgotten, so SetImageSize has to be called after Start; quality and density are
  // kept.
  width_ = height_ = bits_ = rowBytes_ = 0;
  return 0;
}

int32_t QonBJpegCompressor::SetImageSize(int32_t width, int32_t height, int32_t bits) {
  if (bits == 24) {
    rowBytes_ = static_cast<int32_t>((static_cast<int64_t>(width) * 3 + 3) & ~int64_t{3});
  } else if (bits == 32) {
    rowBytes_ = width * 4;
  } else {
    return -1;
  }
  width_ = width;
  height_ = height;
  bits_ = bits;
  return 0;
}

void QonBJpegCompressor::SetQuality(int32_t value) { quality_ = value < 1 ? 1 : (value > 100 ? 100 : value); }

void QonBJpegCompressor::SetDensity(int32_t unitMode, int32_t horizontal, int32_t vertical) {
  unitMode_ = unitMode;
  horizontal_ = horizontal;
  vertical_ = vertical;
}

int32_t QonBJpegCompressor::StartCompress() {
  if (!created_) return -1;
  if (setjmp(jump_.context)) {
    jpeg_destroy_compress(&cinfo_);
    created_ = false;
    return -1;
  }
  cinfo_.image_width = static_cast<JDIMENSION>(width_);
  cinfo_.image_height = static_cast<JDIMENSION>(height_);
  cinfo_.input_components = bits_ == 32 ? 4 : 3;
  cinfo_.in_color_space = bits_ == 32 ? JCS_EXT_BGRX : JCS_EXT_BGR;
  // The order matters: jpeg_set_defaults reads in_color_space and overwrites density and quality,
  // so the input format comes before it and those settings after.
  jpeg_set_defaults(&cinfo_);
  if (unitMode_ == 1) {
    cinfo_.density_unit = 1;
    cinfo_.X_density = static_cast<UINT16>(horizontal_);
    cinfo_.Y_density = static_cast<UINT16>(vertical_);
  } else if (unitMode_ == 2) {
    cinfo_.density_unit = 2;
    // Mode 2 takes pixels per metre and stores pixels per centimetre, so 2835 is written as 28;
    // mode 1 stores the values without scaling.
    cinfo_.X_density = static_cast<UINT16>(horizontal_ / 100);
    cinfo_.Y_density = static_cast<UINT16>(vertical_ / 100);
  } else {
    cinfo_.density_unit = 0;
    cinfo_.X_density = 0;
    cinfo_.Y_density = 0;
  }
  jpeg_set_quality(&cinfo_, quality_, TRUE);
  // TRUE makes the file carry all its tables. libjpeg refuses a zero width or height here, so a
  // missing SetImageSize ends in -1.
  jpeg_start_compress(&cinfo_, TRUE);
  linesWritten_ = 0;
  return 0;
}

int32_t QonBJpegCompressor::WriteLine(const uint8_t* line) {
  if (!created_ || line == nullptr) return -1;
  if (setjmp(jump_.context)) {
    jpeg_destroy_compress(&cinfo_);
    created_ = false;
    return -1;
  }
  // libjpeg reads the row only; the cast drops const for its interface.
  JSAMPROW row = const_cast<uint8_t*>(line);
  // Beyond the announced height libjpeg takes no row and returns 0, which becomes -1 without
  // destroying the compressor.
  if (jpeg_write_scanlines(&cinfo_, &row, 1) != 1) return -1;
  ++linesWritten_;
  return 0;
}

int32_t QonBJpegCompressor::FinishCompress() {
  if (!created_) return -1;
  if (setjmp(jump_.context)) {
    jpeg_destroy_compress(&cinfo_);
    created_ = false;
    return -1;
  }
  // Raises an error if fewer rows than the announced height were written; otherwise it flushes the
  // last block through TermDestination.
  jpeg_finish_compress(&cinfo_);
  return 0;
}

int32_t QonBJpegCompressor::Close() {
  // Does not finish the picture: without FinishCompress before it, the bytes still in the buffer
  // are discarded.
  if (created_) jpeg_destroy_compress(&cinfo_);
  created_ = false;
  if (sink_ == nullptr) return -1;
  if (opened_) {
    opened_ = false;
    return sink_->Close();
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Lossless rewrite

namespace {

// The libjpeg objects of one rewrite; every member is plain data, so the
// jump back skips no destructor.
struct RewriteState {
  jpeg_decompress_struct in;
  jpeg_compress_struct out;
  JpegErrorJump inJump;
  JpegErrorJump outJump;
  JpegFileCallbacks inRecord;
  JpegFileCallbacks outRecord;
  // These flags say which objects exist, so RewriteFailed destroys only those. They live in the
  // allocated state and not in locals, so a jump cannot leave them indeterminate.
  bool inCreated;
  bool outCreated;
};

int32_t RewriteFailed(RewriteState* s) {
  if (s->outCreated) jpeg_destroy_compress(&s->out);
  if (s->inCreated) jpeg_destroy_decompress(&s->in);
  s->outCreated = s->inCreated = false;
  return -1;
}

int32_t RunRewrite(RewriteState* s, const JpegRewriteRequest& request) {
  // Both contexts are saved in this frame: whichever object fails lands
  // here.
  if (setjmp(s->inJump.context)) return RewriteFailed(s);
  if (setjmp(s->outJump.context)) return RewriteFailed(s);
  jpeg_CreateCompress(&s->out, JPEG_LIB_VERSION, sizeof(jpeg_compress_struct));
  s->outCreated = true;
  jpeg_CreateDecompress(&s->in, JPEG_LIB_VERSION, sizeof(jpeg_decompress_struct));
  s->inCreated = true;
  s->in.mem->max_memory_to_use = s->out.mem->max_memory_to_use;
  JpegUseCallbackSource(&s->in, &s->inRecord);
  jpeg_read_header(&s->in, TRUE);
  jvirt_barray_ptr* coefficients = jpeg_read_coefficients(&s->in);
  jpeg_copy_critical_parameters(&s->in, &s->out);
  s->out.write_JFIF_header = TRUE;
  s->out.JFIF_major_version = 1;
  s->out.JFIF_minor_version = 2;
  JpegUseCallbackDestination(&s->out, &s->outRecord);
  // Writes the file header and registers the arrays; the coefficients are encoded in
  // jpeg_finish_compress. They belong to the decompressor's memory, so that object must stay alive
  // until then.
  jpeg_write_coefficients(&s->out, coefficients);
  // libjpeg accepts an extra marker only after jpeg_write_coefficients and before finishing, so
  // the segment follows the JFIF header.
  jpeg_write_marker(&s->out, JPEG_APP0, request.segment, static_cast<unsigned int>(request.segmentLength));
  jpeg_finish_compress(&s->out);
  jpeg_destroy_compress(&s->out);
  s->outCreated = false;
  jpeg_finish_decompress(&s->in);
  jpeg_destroy_decompress(&s->in);
  s->inCreated = false;
  return 0;
}

}  // namespace

int32_t RewriteJpegWithApp0(const JpegRewriteRequest& request) {
  if (request.input == nullptr || request.output == nullptr) return -1;
  // The two-byte segment length counts itself, which leaves 65535 - 2 = 65533 bytes of data.
  if (request.segmentLength < 0 || request.segmentLength > 65533) return -1;
  int32_t status = request.input->OpenRead();
  if (status != 0) return status;
  status = request.output->OpenRead();
  if (status != 0) return status;
  auto* s = static_cast<RewriteState*>(std::calloc(1, sizeof(RewriteState)));
  if (s == nullptr) return -1;
  s->in.err = JpegInstallErrorJump(&s->inJump, false);
  s->out.err = JpegInstallErrorJump(&s->outJump, false);
  s->inRecord = {JpegReadCallback, JpegWriteCallback, request.input};
  s->outRecord = {JpegReadCallback, JpegWriteCallback, request.output};
  status = RunRewrite(s, request);
  std::free(s);
  request.input->Close();
  request.output->Close();
  return status;
}
