// The JPEG writer.
#include "QonE/outputs/QonEImageOutputJpeg.h"

#include <cstring>
#include <memory>

#include "QonBasicLibs/metadata/JpegAppSegments.h"
#include "QonBasicLibs/metadata/QonZTiffExif.h"
#include "QonE/outputs/QonEImageOutputSupport.h"
#include "QonE/server/QonEImageInfo.h"
#include "QonE/server/QonEImageServerTccb.h"
#include "codecs/jpeg/JpegWriteFacade.h"

namespace {

// What one APPn segment holds after its length word.
constexpr int32_t kMaxSegmentPayload = 65533;
// The bytes a Pentax maker note's preview and the rest of the Exif block may
// take together, and the least a preview is given.
constexpr int64_t kPentaxSegmentBudget = 0xF000;
constexpr int64_t kPentaxLeastPreview = 0x1000;

// A code other than kOutputFormatFromSource passes through unchanged. Without a source or image
// information the placeholder itself comes back: CheckFormat then refuses it, while ChromaMode
// takes its default branch.
int32_t ResolveCode(QonEImageServer* source, int32_t code) {
  if (code != kOutputFormatFromSource) return code;
  QonEImageInfo* info = source ? source->GetImageInfo() : nullptr;
  return info ? info->GetOutputFormat() : code;
}

}  // namespace

QonEImageOutputJpeg::~QonEImageOutputJpeg() = default;

// forced is judged before quality, so SetQuality(200, 2) answers 0xFFFE and not 0xFFFD. Both
// fields are stored only after the last check, so a refused call leaves the earlier settings in
// force.
int16_t QonEImageOutputJpeg::SetQuality(int32_t quality, int32_t forced) {
  if (forced < 0 || forced > 2) return kFail;
  if (forced == 2) return int16_t(0xFFFE);
  if (quality < 0 || quality > 100) return int16_t(0xFFFD);
  quality_ = quality;
  qualityForced_ = forced;
  return 0;
}

QonBHJChromaMode QonEImageOutputJpeg::ChromaMode(int32_t code, bool exifOn) {
  switch (code) {
    case kOutputFormatJpeg420: return exifOn ? kJpegChroma420Exif : kJpegChroma420Jfif;
    case kOutputFormatJpeg422: return exifOn ? kJpegChroma422Exif : kJpegChroma422Jfif;
    case kOutputFormatJpeg444: return exifOn ? kJpegChroma444Exif : kJpegChroma444Jfif;
    // The automatic code lands here whatever exifOn says, so even a file without Exif gets the
    // Exif layout. MakeLayout then adds no segments unless a block was built.
    default: return kJpegChroma422Exif;
  }
}

int16_t QonEImageOutputJpeg::CheckFormat(QonZStorage* /*storage*/, QonEImageServer* source, int32_t code) {
  if (source == nullptr) return kFail;
  // Resolved for this check only; MakeLayout and WriteRowsToStorage resolve their code again from
  // the node's record.
  code = ResolveCode(source, code);
  if (code != kOutputFormatAuto && code != kOutputFormatJpeg420 && code != kOutputFormatJpeg422 &&
      code != kOutputFormatJpeg444)
    return kFail;
  return source->GetPixelFormat() == kFormatRGBA32 ? 0 : kFail;
}

JpegEncodeParams QonEImageOutputJpeg::EncodeParams(QonEImageServerTccb* node) {
  QonEImageInfo* info = node->GetImageInfo();
  JpegEncodeParams params;
  InitJpegEncodeParams(&params, quality_);
  // The record's block replaces the whole set, quality_ included. With the defaults (quality 75,
  // forced 0) a record of kind 0 is coded at 75 and one of another kind by its own block; forced 1
  // keeps quality_ in both cases.
  if (qualityForced_ == 0 && info && info->GetJpegEncodeParamsKind() != 0) params = *info->GetJpegEncodeParams();
  return params;
}

int16_t QonEImageOutputJpeg::MakeLayout(QonEImageServerTccb* node, const QonZRect& rect, int32_t code,
                                        int32_t exifKind, int32_t thumbnailMode, QonZTccb* thumbnail,
                                        int32_t previewMode, QonZTccb* preview, const QonZRect& previewPlaced,
                                        Layout* out) {
  QonEImageInfo* info = node->GetImageInfo();
  const int32_t width = rect.Width(), height = rect.Height();
  QonZObjRef metaHolder;
  QonZTiffExif* meta = MakeSourceMetadata(node, &metaHolder);
  const int32_t resolution = OutputResolution(info, meta);

  OutputThumbnail thumb;
  // Made before the Exif block, because build hands the thumbnail's size, bytes and JPEG flag to
  // CreateJpegOutputExif.
  int16_t st = MakeOutputThumbnail(thumbnailMode, true, meta, thumbnail, &thumb);
  if (st != 0) return st;

  const bool exifOn = IsExifKindWithExif(exifKind);
  const int32_t mode = ChromaMode(ResolveCode(node, code), exifOn);
  // The profile the file carries, also given to a fresh metadata object; a
  // copy, since the chosen one may be the source metadata's own buffer.
  const QonZBuffer<uint8_t>* chosen = embedIcc_ ? GetIccProfile(meta) : nullptr;
  QonZBuffer<uint8_t> profile;
  if (chosen) profile = *chosen;
  // Null strips the profile from this copy of the metadata, which is how embedIcc_ 0 keeps it out
  // of a block built from meta.
  if (meta) meta->SetIccProfile(chosen ? &profile : nullptr);
  const bool adobeRgb = info && info->GetColorSpace() == 1;

  std::unique_ptr<QonZTiffExif> block;
  auto build = [&](const QonZTiffExif* from, bool exifFlag) {
    block.reset(from->CreateJpegOutputExif(width, height, resolution, resolution, thumb.width, thumb.height,
                                           &thumb.bytes, thumb.isJpeg, exifFlag, adobeRgb, ycbcrPositioning_,
                                           exifVersion_));
    return block != nullptr;
  };
  auto buildFresh = [&]() {
    std::unique_ptr<QonZTiffExif> fresh(MakeFreshMetadata(info, chosen ? &profile : nullptr));
    return fresh && build(fresh.get(), true);
  };
  bool built = true;
  // No block is a valid outcome here: kExifKindSourceNoExif without metadata or IFDs, and a kind
  // not listed, leave built true and block null. Only a creation that was tried and failed ends
  // the layout. kExifKindSource falls back to a fresh object when the record holds no metadata.
  switch (exifKind) {
    case kExifKindSourceNoExif:
      if (meta && meta->GetIfdCount() >= 1) built = build(meta, false);
      break;
    case kExifKindFresh: built = buildFresh(); break;
    case kExifKindSource: built = meta ? build(meta, true) : buildFresh(); break;
    default: break;
  }
  if (!built) return kFail;

  out->params = EncodeParams(node);
  out->mode = mode;
  out->resolution = resolution;
  out->exifBlock = block != nullptr;
  JpegAppSegments& segments = out->segments;
  if (block && previewMode == 2 && block->GetMakerCode() == kPentaxMakerCode) {
    // The preview shares the APP1 segment with the rest of the block.
    const int64_t budget = kPentaxSegmentBudget - (int64_t{block->PrepareIFDs()} + 10);
    // Example: if PrepareIFDs answers 20000, the preview may take 61440 - 20010 = 41430 bytes.
    // Above 57334 fewer than 4096 bytes remain and the write fails instead of dropping the
    // preview.
    st = budget < kPentaxLeastPreview ? int16_t(kFail)
                                      : EmbedPentaxPreview(block.get(), preview, previewPlaced, int32_t(budget));
    if (st != 0) return st;
  }
  if (block) {
    // The order matters: IPTC and profile go into their own segments first and are then cleared
    // from the block, so that the Exif segment made last does not carry them a second time.
    // Clearing first would leave nothing to take.
    segments.SetIptcAppSegment(block.get());
    block->SetIptcData(nullptr, 0);
    segments.SetIccAppSegment(block.get());
    block->SetIccProfile(nullptr);
    st = segments.SetExifAppSegment(block.get());
    // One APP1 segment holds the whole block or the file is not written.
    if (st == 0 && segments.Has(1) && segments.Entry(1)->GetCount() > kMaxSegmentPayload) st = kFail;
    return st;
  }
  // The Exif layout carries application segments only with an Exif block.
  if (IsJfifChromaMode(mode)) {
    segments.SetIptcAppSegment(meta);
    segments.SetIccAppSegment(meta);
  }
  return 0;
}

int16_t QonEImageOutputJpeg::WriteToStorage(QonZStorage* storage, QonEImageServerTccb* node, const QonZRect& rect,
                                            int32_t code, int32_t exifKind, int32_t thumbnailMode,
                                            QonZTccb* thumbnail, int32_t previewMode, QonZTccb* preview,
                                            const QonZRect& previewPlaced, int32_t /*dngKind*/) {
  if (storage == nullptr || node == nullptr) return kFail;
  Layout layout;
  // The layout is complete before pixels are read or the encoder is called, so a failure in it
  // ends the write with nothing stored by this method.
  int16_t st =
      MakeLayout(node, rect, code, exifKind, thumbnailMode, thumbnail, previewMode, preview, previewPlaced, &layout);
  if (st != 0) return st;
  st = node->ReadRect(&rect, nullptr);
  if (st != 0) return st;
  QonZTccb* image = node->GetTccb();
  if (image == nullptr) {
    // GetTccb is paired with ReleaseTccb even when it gave null; the path after encoding releases
    // too, whatever the encoder's status.
    node->ReleaseTccb();
    return kFail;
  }
  // With a block, the resolution was already given to CreateJpegOutputExif, so the encoder gets a
  // plain 72, and its chroma flag follows ycbcrPositioning_, which the block was also built with.
  // Without one the flag is fixed to true and the encoder gets the resolution itself.
  if (layout.exifBlock)
    st = int16_t(EncodeTccbToJpegWithSegments(image, storage, &layout.params, layout.mode, &layout.segments, nullptr,
                                              1, 0, ycbcrPositioning_ == 1, true, 72));
  else
    st = int16_t(EncodeTccbToJpegWithSegments(image, storage, &layout.params, layout.mode, &layout.segments, nullptr,
                                              1, 0, true, false, layout.resolution));
  node->ReleaseTccb();
  return st;
}

// Judged from the stored settings. A preview rules rows out because the row path lays the file out
// with preview mode 0 and no preview image.
bool QonEImageOutputJpeg::WritesRows() {
  return IsExifKindWithExif(exifKind_) && previewMode_ == 0 && JpegEncodesRows();
}

int16_t QonEImageOutputJpeg::WriteRowsToStorage(QonZStorage* storage, QonEImageServerTccb* node,
                                                const QonZRect& rect, int32_t code, int32_t exifKind,
                                                int32_t thumbnailMode, const RowSource& rows) {
  if (storage == nullptr || node == nullptr || !IsExifKindWithExif(exifKind)) return kFail;
  // The encoder's settings come from the record as it stands before the
  // develop; the segments from the record the develop leaves, with the
  // thumbnail of its rows. A develop that changed the settings on the way
  // fails the write rather than leave a file of mixed settings.
  const JpegEncodeParams params = EncodeParams(node);
  const int32_t mode = ChromaMode(ResolveCode(node, code), true);
  Layout layout;
  // finish must run before MakeLayout: it refreshes the node's record and yields the thumbnail,
  // and the layout is built from both.
  auto complete = [&]() -> int16_t {
    QonZTccb* thumbnail = nullptr;
    int16_t st = rows.finish(&thumbnail);
    if (st == 0)
      st = MakeLayout(node, rect, code, exifKind, thumbnailMode, thumbnail, 0, nullptr, QonZRect(), &layout);
    // Example: a develop that turns the record's code from 28 to 30 changes the mode from 16 to
    // 32, and the write fails because the rows were to be coded as 16.
    if (st == 0 && (!layout.exifBlock || layout.mode != mode ||
                    std::memcmp(&layout.params, &params, sizeof params) != 0))
      st = kFail;
    return st;
  };
  // The segments are passed by address while still empty and are filled when complete runs. Since
  // complete captures by reference, layout, params and mode must live until this call returns.
  return int16_t(EncodeRowsToJpegWithSegments(rect.Width(), rect.Height(), rows.pull, storage, &params, mode,
                                              &layout.segments, complete, 0, ycbcrPositioning_ == 1, 72));
}
