// The FlashPix decoder.
#include "codecs/formats/fpx/QonBGDfpx.h"

#include <atomic>
#include <cstring>
#include <new>

namespace {

// Objects are made on any thread; the library's start-up runs once itself.
std::atomic<bool> g_classInitialised{false};

constexpr QonBFpxBackground kOpaqueBlack{{0, 0, 0, 255}};

}  // namespace

// Halving is integer division, so a narrow side can end at 0: 1000 by 5 with count 4 gives 1000x5,
// 500x2, 250x1, 125x0. Both tables get the same length, which lets Count() look at widths alone.
bool QonBFpxLevels::Build(int32_t width, int32_t height, int32_t count) {
  try {
    widths.assign(static_cast<size_t>(count), 0);
    heights.assign(static_cast<size_t>(count), 0);
  } catch (...) {
    // If heights fails after widths was sized, widths would still report levels; emptying both
    // brings Count() back to 0.
    Clear();
    return false;
  }
  for (int32_t i = 0; i < count; ++i) {
    widths[static_cast<size_t>(i)] = width;
    heights[static_cast<size_t>(i)] = height;
    width /= 2;
    height /= 2;
  }
  return true;
}

void QonBFpxLevels::Clear() {
  widths.clear();
  heights.clear();
}

int32_t QonBFpxLevelCountOf(int16_t recordCount) {
  // A zero or negative record still gives one level, so the full size stays reachable.
  if (recordCount < 1) return 1;
  return recordCount > 32 ? 32 : recordCount;
}

QonBGDfpx::QonBGDfpx(const char* path) {
  if (!g_classInitialised) {
    FpxStartUp();
    g_classInitialised = true;
  }
  if (path) {
    const size_t n = std::strlen(path);
    // The copy is owned here and includes the terminator. If it cannot be allocated, path_ stays
    // null, which Open answers with 1003 and CheckSignature with false.
    path_ = new (std::nothrow) char[n + 1];
    if (path_) std::memcpy(path_, path, n + 1);
  }
  DoClose();
}

QonBGDfpx::~QonBGDfpx() {
  if (decoding_ && open_) ResetDecode();
  if (open_) Close();
  delete[] path_;
  DoClose();
}

// World first, then image, then DoOpen. A failure in any of the three goes through DoClose, which
// leaves both handle members null so that Open may be tried again.
int32_t QonBGDfpx::Open() {
  if (path_ == nullptr || !g_classInitialised) return 1003;
  if (open_) return QON_BG_ALREADY_OPEN;
  DoClose();
  if (FpxCreateWorld(&world_, 1000.0f, 1000.0f, QonBFpxColourSpace::Argb, kOpaqueBlack) != 0) {
    // Whatever a failed call left in the handle must not reach FpxDeleteWorld in DoClose.
    world_ = nullptr;
    DoClose();
    return -1;
  }
  int32_t tileWidth = 0, tileHeight = 0;
  QonBFpxColourSpace space = QonBFpxColourSpace::Argb;
  if (FpxOpenImageByFilename(path_, nullptr, &fullWidth_, &fullHeight_, &tileWidth, &tileHeight, &space, &image_) !=
      0) {
    image_ = nullptr;
    DoClose();
    return QON_BG_NO_STREAM;
  }
  const int32_t status = DoOpen();
  if (status != 0) {
    DoClose();
    return status;
  }
  open_ = true;
  return 0;
}

int32_t QonBGDfpx::DoOpen() {
  if (FpxSetImageFlag(image_, 1) != 0) return QON_BG_LIBRARY_FAILED;
  // The sizes come from the file.
  if (fullWidth_ <= 0 || fullHeight_ <= 0) return QON_BG_LIBRARY_FAILED;
  int16_t recordCount = 0;
  const int32_t count = FpxGetResolutionInfo(image_, &recordCount) == 0 ? QonBFpxLevelCountOf(recordCount) : 1;
  if (!levels_.Build(fullWidth_, fullHeight_, count)) return 1014;
  defaultLevel_ = 0;
  return 0;
}

// Usable in any state, since each handle is tested before release and nulled after. path_
// survives, so the object can be opened again.
void QonBGDfpx::DoClose() {
  if (world_) FpxDeleteWorld(world_);
  if (image_) FpxCloseImage(image_);
  levels_.Clear();
  ResetDecode();
  open_ = false;
  world_ = nullptr;
  image_ = nullptr;
  fullWidth_ = fullHeight_ = 0;
}

int32_t QonBGDfpx::ResetDecode() {
  delete[] rendering_;
  rendering_ = nullptr;
  decoding_ = false;
  direct_ = false;
  decodeWidth_ = decodeHeight_ = line_ = fullSizeLevels_ = 0;
  return 0;
}

int32_t QonBGDfpx::Close() {
  if (!open_) return QON_BG_NOT_OPEN;
  if (decoding_) EndDecode();
  DoClose();
  return 0;
}

bool QonBGDfpx::CheckSignature() { return path_ != nullptr && FpxIsFlashPixFile(path_) == 0; }

// Negative values are selectors: -3 the widest level, -2 the narrowest, -1 the default; 0 and up
// are level indexes. With widths 1000, 500 and 250, -2 finds index 2, and a resolution of 3 is
// refused. The outputs are written only on success.
int32_t QonBGDfpx::LookUp(int32_t resolution, int32_t* width, int32_t* height, int32_t* index) const {
  const int32_t n = levels_.Count();
  if (n == 0) return QON_BG_BAD_ARGUMENT;
  int32_t found;
  if (resolution == -3) {
    // The first of the widest, starting from the default level.
    found = defaultLevel_;
    for (int32_t i = 1; i < n; ++i) {
      const int32_t k = (defaultLevel_ + i) % n;
      if (levels_.widths[static_cast<size_t>(k)] > levels_.widths[static_cast<size_t>(found)]) found = k;
    }
  } else if (resolution == -2) {
    found = 0;
    for (int32_t i = 1; i < n; ++i)
      if (levels_.widths[static_cast<size_t>(i)] < levels_.widths[static_cast<size_t>(found)]) found = i;
  } else if (resolution == -1) {
    found = defaultLevel_;
  } else if (resolution >= 0 && resolution < n) {
    found = resolution;
  } else {
    return QON_BG_BAD_ARGUMENT;
  }
  *width = levels_.widths[static_cast<size_t>(found)];
  *height = levels_.heights[static_cast<size_t>(found)];
  *index = found;
  return 0;
}

int32_t QonBGDfpx::GetImageInfo(int32_t* width, int32_t* height, int32_t* rowBytes, int32_t* bits,
                                int32_t* compression, int32_t image, int32_t resolution) {
  if (!open_) return QON_BG_NOT_OPEN;
  if (image != 0) return QON_BG_BAD_ARGUMENT;
  if (bits) *bits = 32;
  if (compression) *compression = 3;
  int32_t w, h, index;
  const int32_t status = LookUp(resolution, &w, &h, &index);
  if (status != 0) return status;
  if (width) *width = w;
  if (height) *height = h;
  if (rowBytes) *rowBytes = w * 4;
  return 0;
}

int32_t QonBGDfpx::GetProperty(uint32_t id, void* out, int32_t item, int32_t image, int32_t resolution) {
  if (!QonBGIsImageZero(image, resolution) || out == nullptr) return QON_BG_BAD_ARGUMENT;
  switch (id) {
    case QON_BG_PROP_MASKS: {
      // Red, green, blue: 12 bytes that out must have room for. In a little-endian 32-bit pixel
      // 0xFF0000 selects byte 2, where the descriptor has red.
      const uint32_t masks[3] = {0xFF0000, 0xFF00, 0xFF};
      std::memcpy(out, masks, sizeof masks);
      return 0;
    }
    case QON_BG_PROP_EXTENSION_COUNT: *static_cast<int32_t*>(out) = 1; return 0;
    case QON_BG_PROP_EXTENSION:
      if (item != 0) return QON_BG_BAD_ARGUMENT;
      std::memcpy(out, "fpx", 4);
      return 0;
    case QON_BG_PROP_FILTER_TEXT:
      if (item != 0) return QON_BG_BAD_ARGUMENT;
      std::memcpy(out, "FlashPix[*.fpx]", 16);
      return 0;
    default: return QON_BG_BAD_ARGUMENT;
  }
}

int32_t QonBGDfpx::GetResolutionCount(int32_t image) {
  if (!open_) return QON_BG_NOT_OPEN;
  if (image != 0) return QON_BG_BAD_ARGUMENT;
  return levels_.Count();
}

int32_t QonBGDfpx::BeginDecode(int32_t image, int32_t resolution) {
  if (!open_) return QON_BG_NOT_OPEN;
  if (decoding_) return QON_BG_ALREADY_DECODING;
  if (image != 0) return QON_BG_BAD_ARGUMENT;
  int32_t w, h, index;
  const int32_t status = LookUp(resolution, &w, &h, &index);
  if (status != 0) return status;
  ResetDecode();
  FpxGetLevelCount(fullWidth_, fullHeight_, &fullSizeLevels_);
  // Level 0 needs no rendering: ReadLine fetches its rows from the open image. Resolutions -3, -1
  // and 0 all end up here.
  if (index == defaultLevel_) {
    direct_ = true;
    decodeWidth_ = fullWidth_;
    decodeHeight_ = fullHeight_;
    decoding_ = true;
    return 0;
  }
  decodeWidth_ = w;
  decodeHeight_ = h;
  // Zero-filled, so the rows are defined even where the library draws nothing. A level of 500 by
  // 300 takes 600,000 bytes.
  rendering_ = new (std::nothrow) uint8_t[static_cast<size_t>(w) * static_cast<size_t>(h) * 4]();
  if (rendering_ == nullptr) return -1;
  QonBFpxWorld world = nullptr;
  void* inWorld = nullptr;
  // A second world just for this rendering; world_ stays with the open file. Once created, it is
  // deleted on each way out.
  if (FpxCreateWorld(&world, 1000.0f, 1000.0f, QonBFpxColourSpace::Argb, kOpaqueBlack) != 0) {
    ResetDecode();
    return QON_BG_LIBRARY_FAILED;
  }
  if (FpxAddImage(world, &inWorld, image_) != 0) {
    FpxDeleteWorld(world);
    ResetDecode();
    return QON_BG_LIBRARY_FAILED;
  }
  QonBFpxRegion region{0, 0, 0, 0};
  FpxGetImageRegion(image_, &region);
  QonBFpxWindow window = nullptr;
  // The window shows the image's region at w by h pixels, so the library does the scaling to the
  // level's size.
  window = FpxCreateWindow(world, &window, region.left, region.top, region.width, region.height, w, h);
  FpxSetViewBackgroundColor(QonBFpxColourSpace::Argb, kOpaqueBlack);
  QonBFpxDescriptor d;
  FillFpx32Descriptor(&d, rendering_, w, h, 4);
  FpxRefreshWindow(window, &d);
  FpxDeleteWindow(window);
  FpxDeleteWorld(world);
  // Set last, so a failed start leaves the decoder idle and BeginDecode can be called again.
  decoding_ = true;
  return 0;
}

int32_t QonBGDfpx::EndDecode() {
  if (!open_) return QON_BG_NOT_OPEN;
  if (!decoding_) return QON_BG_NOT_DECODING;
  ResetDecode();
  return 0;
}

int32_t QonBGDfpx::ReadLine(uint8_t* out) {
  if (!open_) return QON_BG_NOT_OPEN;
  if (!decoding_) return QON_BG_NOT_DECODING;
  if (out == nullptr) return QON_BG_BAD_ARGUMENT;
  if (line_ >= decodeHeight_) return QON_BG_PAST_END;
  if (direct_) {
    QonBFpxDescriptor d;
    FillFpx32Descriptor(&d, out, decodeWidth_, 1, 4);
    // Corners are inclusive, hence width - 1 and the same line twice. The library numbers levels
    // the other way round from levels_: the full size comes last, so a count of 5 asks for level
    // 4.
    if (FpxReadImageRectangle(image_, 0, line_, decodeWidth_ - 1, line_, fullSizeLevels_ - 1, &d) != 0)
      return QON_BG_LIBRARY_FAILED;
  } else {
    const size_t rowBytes = static_cast<size_t>(decodeWidth_) * 4;
    std::memcpy(out, rendering_ + rowBytes * static_cast<size_t>(line_), rowBytes);
  }
  // Moves on only after success, so a failed read can be repeated for the same line.
  ++line_;
  return 0;
}

// Works for both modes because ReadLine finds its row from line_ alone. The height itself is
// refused, though line_ reaches it once the last row is read.
int32_t QonBGDfpx::SetLinePosition(int32_t line) {
  if (!open_) return QON_BG_NOT_OPEN;
  if (!decoding_) return QON_BG_NOT_DECODING;
  // A line outside the image would read outside the rendering.
  if (line < 0 || line >= decodeHeight_) return QON_BG_BAD_ARGUMENT;
  line_ = line;
  return 0;
}
