// The TIFF and DNG writers.
#include "QonE/outputs/QonEImageOutputTiff.h"

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

#include "QonBasicLibs/metadata/QonZTiffExif.h"
#include "QonE/outputs/QonEImageOutputSupport.h"
#include "QonE/server/QonEImageInfo.h"
#include "QonE/server/QonEImageServerTccb.h"

namespace {

constexpr int16_t kFail = -1;
constexpr uint32_t kPhotometricCfa = 32803;
constexpr int32_t kPentaxPreviewBudget = 0xA000;
// The block of IFD0 tags that DNG files use, from DNGVersion on.
constexpr uint32_t kFirstDngTag = 50706;
constexpr uint32_t kLastDngTag = 52600;

bool IsMono(int32_t format) { return format == 16 || format == 17; }

void Put16(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}

// Which builder, with which metadata and Exif flag, a DNG kind and Exif kind
// ask for. False for the combinations that are not written.
struct BuildChoice {
  bool fromSource = false;
  bool dng = false;
  bool exifFlag = false;
};

bool ChooseBuild(int32_t dngKind, int32_t exifKind, bool haveSource, BuildChoice* c) {
  if (exifKind < kExifKindNone || exifKind > kExifKindSource) return false;
  if (dngKind == 0) {
    c->dng = false;
    c->exifFlag = IsExifKindWithExif(exifKind);
    c->fromSource = haveSource && (exifKind == kExifKindSourceNoExif || exifKind == kExifKindSource);
    return true;
  }
  c->dng = true;
  if (dngKind == 2) {
    switch (exifKind) {
      case kExifKindNone: c->fromSource = false; c->exifFlag = false; return true;
      case kExifKindSourceNoExif: c->fromSource = false; c->exifFlag = false; return !haveSource;
      case kExifKindSource: c->fromSource = true; c->exifFlag = true; return haveSource;
      default: return false;
    }
  }
  if (dngKind == 10) {
    c->fromSource = true;
    c->exifFlag = true;
    return exifKind == kExifKindSource && haveSource;
  }
  return false;
}

// What the built metadata still needs before it is written: IPTC data as
// LONG values (the TIFF form readers expect); in a DNG no IPTC or profile in
// the raw IFD (the writer puts them into IFD0); a JPEG thumbnail IFD with
// its size and colour layout, so that TIFF readers can walk the directory;
// and strip offsets that follow the structure as it now is.
int16_t FinishLayout(QonZTiffExif* built, bool dng, const OutputThumbnail& thumb) {
  built->SetIptcTagAsLong(true);
  if (dng) {
    built->DeleteSubIfdTag(0, 33723);
    built->DeleteSubIfdTag(0, 34675);
  }
  const int32_t thumbIfd = dng ? 0 : 1;
  if (thumb.isJpeg && thumb.width > 0 && thumb.height > 0 && built->GetIfdCount() > thumbIfd) {
    const uint16_t eights[3] = {8, 8, 8};
    QonZTiffExifTag t;
    auto set = [&](int16_t made) { return made == 0 && built->SetIfdTag(t, thumbIfd) == 0; };
    if (!set(t.SetLong(256, uint32_t(thumb.width))) || !set(t.SetLong(257, uint32_t(thumb.height))) ||
        !set(t.SetShortArray(258, eights, 3)) || !set(t.SetShort(262, 6)) || !set(t.SetShort(277, 3)))
      return kFail;
  }
  QonZTiffExifTag counts;
  QonZBuffer<uint32_t> perRow;
  const int16_t found = dng ? built->GetSubIfdTag(&counts, 0, 279, nullptr) : built->GetIfdTag(&counts, 0, 279, nullptr);
  if (found != 0 || counts.GetLongArray(&perRow) != 0 || perRow.GetCount() < 1) return kFail;
  int64_t at = built->PrepareIFDs();
  if (at < 0) return kFail;
  std::vector<uint32_t> offsets;
  try {
    offsets.resize(size_t(perRow.GetCount()));
  } catch (const std::bad_alloc&) {
    return kFail;
  }
  for (int32_t r = 0; r < perRow.GetCount(); ++r) {
    if (at > UINT32_MAX) return kFail;
    offsets[size_t(r)] = uint32_t(at);
    at += *perRow.At(r);
  }
  QonZTiffExifTag placed;
  if (placed.SetLongArray(273, offsets.data(), perRow.GetCount()) != 0) return kFail;
  return dng ? built->SetSubIfdTag(placed, 0) : built->SetIfdTag(placed, 0);
}

}  // namespace

QonEImageOutputTiff::~QonEImageOutputTiff() = default;

int32_t QonEImageOutputTiff::BitsForSource(QonEImageServer* source, int32_t code) {
  if (source == nullptr) return -1;
  if (code == kOutputFormatFromSource) {
    QonEImageInfo* info = source->GetImageInfo();
    if (info == nullptr) return -1;
    code = info->GetOutputFormat();
  }
  const int32_t format = source->GetPixelFormat();
  switch (code) {
    case kOutputFormatAuto:
      if (format == 32) return 8;
      if (format == 64 || IsMono(format)) return 16;
      return -1;
    case kOutputFormatTiffRgb8: return format == 32 ? 8 : -1;
    case kOutputFormatTiffRgb16: return format == 64 || format == 32 ? 16 : -1;
    case kOutputFormatTiffMono16: return IsMono(format) ? 16 : -1;
    default: return -1;
  }
}

int16_t QonEImageOutputTiff::CheckFormat(QonZStorage* /*storage*/, QonEImageServer* source, int32_t code) {
  return BitsForSource(source, code) > 0 ? 0 : kFail;
}

int16_t QonEImageOutputTiff::WriteToStorage(QonZStorage* storage, QonEImageServerTccb* node, const QonZRect& rect,
                                            int32_t code, int32_t exifKind, int32_t thumbnailMode,
                                            QonZTccb* thumbnail, int32_t previewMode, QonZTccb* preview,
                                            const QonZRect& previewPlaced, int32_t dngKind) {
  if (storage == nullptr || node == nullptr) return kFail;
  QonEImageInfo* info = node->GetImageInfo();
  const int32_t width = rect.Width(), height = rect.Height();
  if (width < 1 || height < 1) return kFail;
  QonZObjRef metaHolder;
  QonZTiffExif* meta = MakeSourceMetadata(node, &metaHolder);
  const int32_t resolution = OutputResolution(info, meta);
  const int32_t format = node->GetPixelFormat();
  uint16_t inLower[4], inUpper[4];
  node->GetMinPixel(inLower);
  node->GetMaxPixel(inUpper);

  const int32_t bits = BitsForSource(node, code);
  if (bits < 0) return kFail;
  uint16_t lower[4], upper[4];
  std::copy(inLower, inLower + 4, lower);
  std::copy(inUpper, inUpper + 4, upper);
  if (bits == 16 && format != 64 && !IsMono(format)) {
    // 8-bit data widened to the full 16-bit range.
    std::fill(lower, lower + 4, uint16_t(0));
    std::fill(upper, upper + 4, uint16_t(0xFFFF));
  }
  const bool mono = IsMono(format);
  // A mosaic has one sample a photosite: three-channel lines have none to give.
  if (dngKind == 10 && !mono) return kFail;
  const int32_t samples = mono || dngKind == 10 ? 1 : 3;

  OutputThumbnail thumb;
  int16_t st = MakeOutputThumbnail(thumbnailMode, false, meta, thumbnail, &thumb);
  if (st != 0) return st;

  if (dngKind != 0 && thumb.width < 0 && meta) {
    // The DNG builder makes its preview of the bytes it is given, so the
    // metadata's own thumbnail is handed over explicitly.
    uint32_t tw = 0, th = 0;
    if (meta->HasJpegThumbnail()) {
      thumb.isJpeg = true;
      meta->GetThumbnailData(&thumb.bytes);
    } else if (meta->HasRgbThumbnail() && meta->GetRawThumbnail(&thumb.bytes, &tw, &th) == 0) {
      thumb.isJpeg = false;
      thumb.width = int32_t(tw);
      thumb.height = int32_t(th);
    }
  }
  // A DNG's IFD0 is its preview: without one there is no DNG to write.
  if (dngKind != 0 && (thumb.bytes.GetData() == nullptr || thumb.bytes.GetCount() < 1)) return kFail;
  const QonZBuffer<uint8_t>* chosen = embedIcc_ ? GetIccProfile(meta) : nullptr;
  QonZBuffer<uint8_t> profile;
  if (chosen) profile = *chosen;
  if (meta) meta->SetIccProfile(chosen ? &profile : nullptr);
  // A preview that does not fit is left out; the file is written anyway.
  if (meta && previewMode == 2 && meta->GetMakerCode() == kPentaxMakerCode)
    EmbedPentaxPreview(meta, preview, previewPlaced, kPentaxPreviewBudget);
  const bool adobeRgb = info && info->GetColorSpace() == 1;

  BuildChoice choice;
  if (!ChooseBuild(dngKind, exifKind, meta != nullptr, &choice)) return kFail;
  std::unique_ptr<QonZTiffExif> fresh;
  const QonZTiffExif* from = meta;
  if (!choice.fromSource) {
    fresh.reset(MakeFreshMetadata(info, chosen ? &profile : nullptr));
    if (!fresh) return kFail;
    // A file without Exif carries no Exif IFD, whatever the record's filling
    // (which may edit Exif tags) put into the fresh object.
    if (!choice.exifFlag && fresh->ClearExifIfds() != 0) return kFail;
    from = fresh.get();
  }
  std::unique_ptr<QonZTiffExif> built;
  if (choice.dng) {
    const QonZTiffExifDNGWriteInfo* own = GetDNGWriteInfo();
    QonZTiffExifDNGWriteInfo described;
    if (own) {
      described.photometric = own->photometric;
      described.cfaPattern = own->cfaPattern;
      described.cfaLayout = own->cfaLayout;
      described.colorMatrix1 = own->colorMatrix1;
      described.colorMatrix2 = own->colorMatrix2;
      described.calibrationIlluminant1 = own->calibrationIlluminant1;
      described.calibrationIlluminant2 = own->calibrationIlluminant2;
    }
    // One sample a pixel is a colour-filter mosaic whatever the record says;
    // readers take linear raw data as full colour.
    if (samples == 1) described.photometric = kPhotometricCfa;
    built.reset(from->CreateDngOutputExif(width, height, bits, samples, lower, upper, resolution, resolution,
                                          thumb.width, thumb.height, &thumb.bytes, thumb.isJpeg, choice.exifFlag,
                                          exifVersion_, &described));
  } else {
    built.reset(from->CreateTiffOutputExif(width, height, bits, samples, lower, upper, resolution, resolution,
                                           thumb.width, thumb.height, &thumb.bytes, thumb.isJpeg, choice.exifFlag,
                                           adobeRgb, exifVersion_));
    // A developed TIFF is no DNG: the source's DNG tags (their private
    // block of IFD0) would make readers take it for raw data.
    if (built)
      for (uint32_t id = kFirstDngTag; id <= kLastDngTag; ++id) built->DeleteIfdTag(0, uint16_t(id));
    // One grey sample a pixel: black is zero, not RGB.
    if (built && samples == 1) {
      QonZTiffExifTag t;
      if (t.SetShort(262, 1) != 0 || built->SetIfdTag(t, 0) != 0) built.reset();
    }
  }
  if (!built) return kFail;

  built->SetBigEndian(false);
  st = FinishLayout(built.get(), choice.dng, thumb);
  if (st != 0) return st;
  QonZBuffer<uint32_t> counts, offsets;
  st = choice.dng ? built->GetSubIfdStripByteCounts(&counts, 0) : built->GetStripByteCounts(&counts, 0);
  if (st == 0) st = choice.dng ? built->GetSubIfdStripOffsets(&offsets, 0) : built->GetStripOffsets(&offsets, 0);
  if (st != 0) return st;
  const int64_t rowBytes = (int64_t{width} * bits * samples + 7) / 8;
  if (counts.GetCount() != height || offsets.GetCount() != height) return kFail;
  for (int32_t y = 0; y < height; ++y)
    if (*counts.At(y) != rowBytes) return kFail;
  const int32_t inBytes = node->GetBytesPerPixel();
  if (rowBytes > INT32_MAX || inBytes < 1) return kFail;
  std::vector<uint8_t> in, out;
  try {
    in.resize(size_t(width) * size_t(inBytes));
    out.resize(size_t(rowBytes));
  } catch (const std::bad_alloc&) {
    return kFail;
  }

  if ((st = QonZStorageSeek(storage, 0, QON_SEEK_BEGIN)) != 0) return st;
  if ((st = built->WriteTo(storage)) != 0) return st;
  // The strips follow the structure without a gap, as the offsets say.
  if (QonZStorageTell(storage) != int64_t{*offsets.At(0)}) return kFail;

  const bool equalLevels = std::equal(lower, lower + 3, inLower) && std::equal(upper, upper + 3, inUpper);
  st = node->BeginRect(&rect, nullptr);
  if (st != 0) return st;
  for (int32_t y = 0; y < height && st == 0; ++y) {
    // A stop ends the write between two strips.
    if (StopAsked()) {
      st = kCancelled;
      break;
    }
    st = node->ReadLine(in.data());
    if (st != 0) break;
    uint8_t* o = out.data();
    const uint8_t* p = in.data();
    if (bits == 8 && format == 32) {
      for (int32_t x = 0; x < width; ++x, p += 4, o += 3) {
        o[0] = p[2];
        o[1] = p[1];
        o[2] = p[0];
      }
    } else if (bits == 16 && format == 32) {
      for (int32_t x = 0; x < width; ++x, p += 4, o += 6) {
        for (int32_t c = 0; c < 3; ++c) {
          const int32_t ch = 2 - c;
          uint32_t v = p[ch];
          const uint32_t U = upper[ch], u = inUpper[ch];
          if (!equalLevels) v = u ? uint32_t(uint64_t{v} * U / u) : U;
          Put16(o + 2 * c, std::min(v, U));
        }
      }
    } else if (bits == 16 && format == 64) {
      for (int32_t x = 0; x < width; ++x, p += 8, o += 6) {
        for (int32_t c = 0; c < 3; ++c) {
          const int32_t ch = 2 - c;
          Put16(o + 2 * c, uint32_t(p[2 * ch]) | uint32_t(p[2 * ch + 1]) << 8);
        }
      }
    } else if (bits == 16 && mono) {
      for (int32_t x = 0; x < width; ++x, p += 2, o += 2) Put16(o, uint32_t(p[0]) | uint32_t(p[1]) << 8);
    } else {
      st = kFail;
      break;
    }
    st = QonZStorageWriteExact(storage, out.data(), int32_t(rowBytes));
  }
  node->EndRect();
  return st;
}

QonEImageOutputDNG::~QonEImageOutputDNG() = default;

int16_t QonEImageOutputDNG::SetDNGWriteInfo(const QonZTiffExifDNGWriteInfo* info) {
  if (info == nullptr) return kFail;
  info_.photometric = info->photometric;
  info_.cfaPattern = info->cfaPattern;
  info_.cfaLayout = info->cfaLayout;
  info_.colorMatrix1 = info->colorMatrix1;
  info_.colorMatrix2 = info->colorMatrix2;
  info_.calibrationIlluminant1 = info->calibrationIlluminant1;
  info_.calibrationIlluminant2 = info->calibrationIlluminant2;
  return 0;
}

int16_t QonEImageOutputDNG::WriteToStorage(QonZStorage* storage, QonEImageServerTccb* node, const QonZRect& rect,
                                           int32_t code, int32_t exifKind, int32_t thumbnailMode,
                                           QonZTccb* thumbnail, int32_t previewMode, QonZTccb* preview,
                                           const QonZRect& previewPlaced, int32_t /*dngKind*/) {
  return QonEImageOutputTiff::WriteToStorage(storage, node, rect, code, exifKind, thumbnailMode, thumbnail,
                                             previewMode, preview, previewPlaced, dngKind_);
}
