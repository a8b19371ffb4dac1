// The base of every node of the thumbnail chain, and the chain holder.
#include "browser/QonNFilter.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "QonBasicLibs/core/QonZBuffer.h"
#include "QonBasicLibs/core/QonZRect.h"
#include "QonBasicLibs/tiles/QonZTccb.h"
#include "browser/QonNFltSources.h"
#include "browser/QonNFltZoom.h"
#include "browser/QonNImageFunctions.h"

namespace {

// The bytes one band of LoadImageIntoTccb may take.
constexpr int64_t kLoadBandBytes = int64_t(4) << 20;

}  // namespace

// Widened before multiplying: 40000 bytes by 60000 lines make 2400000000, beyond int32_t. A size
// that is zero or negative gives 0.
int64_t QonNImageBytes(int32_t bytesPerLine, int32_t height) {
  if (bytesPerLine <= 0 || height <= 0) return 0;
  return int64_t(bytesPerLine) * int64_t(height);
}

// How many lines fit into one band of 4 MiB, at most the image's height. With width 1000 and
// stride 4000 that is 4194304 / 4000 = 1048 lines. The result is 0, meaning refuse, when the
// stride is not exactly four bytes per pixel or a single line is larger than the band.
int32_t QonNLoadBandLines(int32_t width, int32_t stride, int32_t height) {
  if (width <= 0 || height <= 0 || int64_t(stride) != int64_t(width) * 4) return 0;
  const int64_t lineBytes = int64_t(stride);
  if (lineBytes > kLoadBandBytes) return 0;
  return int32_t(std::clamp<int64_t>(kLoadBandBytes / lineBytes, 1, height));
}

QonNFilter::QonNFilter() = default;

// Deletes the nodes the holder made itself, but only releases the filters given to BuildChain.
// Their array is read again here, so it and the filters have to outlive the holder unless
// ReleaseChain ran earlier.
QonNFilter::~QonNFilter() { QonNFilter::ReleaseChain(); }

// Lets one class serve as both a plain node and the holder of a chain: reads go to the end of the
// built chain, or to the upstream node when there is none. The methods below fall back to QonNIO
// when both are missing.
QonNGIOR* QonNFilter::Forward() const { return chainEnd_ ? chainEnd_ : GetUpstream(); }

int32_t QonNFilter::GetInfoSize() {
  QonNGIOR* f = Forward();
  return f ? f->GetInfoSize() : QonNIO::GetInfoSize();
}

int16_t QonNFilter::GetInfo(plat::BitmapInfo* out) {
  QonNGIOR* f = Forward();
  return f ? f->GetInfo(out) : QonNIO::GetInfo(out);
}

uint8_t* QonNFilter::ReadLines(int32_t count, int32_t* got, uint8_t* buffer) {
  QonNGIOR* f = Forward();
  if (!f) return QonNIO::ReadLines(count, got, buffer);
  // A local count is used because the caller may pass no got, while this node's own line position
  // still has to follow the lines delivered.
  int32_t n = 0;
  uint8_t* result = f->ReadLines(count, &n, buffer);
  if (got) *got = n;
  if (n > 0) AdvanceLine(n);
  return result;
}

int16_t QonNFilter::Rewind() {
  QonNGIOR* f = Forward();
  const int16_t status = f ? f->Rewind() : QonNIO::Rewind();
  // The own position returns to 0 whatever status the forwarded rewind gives.
  SetLine(0);
  return status;
}

int64_t QonNFilter::GetImageBytes() {
  QonNGIOR* f = Forward();
  return f ? f->GetImageBytes() : QonNIO::GetImageBytes();
}

int32_t QonNFilter::GetHeight() {
  QonNGIOR* f = Forward();
  return f ? f->GetHeight() : QonNIO::GetHeight();
}

int32_t QonNFilter::GetWidth() {
  QonNGIOR* f = Forward();
  return f ? f->GetWidth() : QonNIO::GetWidth();
}

int32_t QonNFilter::GetStride() {
  QonNGIOR* f = Forward();
  return f ? f->GetStride() : QonNIO::GetStride();
}

// Copies the upstream geometry to both input and output, as fits a node that changes neither size
// nor depth. Returns 1 without an upstream, so SetSource has to come first, as in Connect.
int16_t QonNFilter::Prepare() {
  QonNGIOR* up = GetUpstream();
  if (!up) return 1;
  in_.width = out_.width = up->GetWidth();
  in_.height = out_.height = up->GetHeight();
  in_.bytesPerLine = out_.bytesPerLine = up->GetStride();
  const int32_t size = up->GetInfoSize();
  QonZBuffer<uint8_t> info;
  // The upstream may need more than the fixed header, so its own size is used, but never less than
  // a BitmapInfo, because the header is read through that type.
  if (!info.Alloc(std::max<int32_t>(size, int32_t(sizeof(plat::BitmapInfo))), true)) return kQonNFail;
  std::memset(info.GetData(), 0, size_t(info.GetCount()));
  auto* header = reinterpret_cast<plat::BitmapInfo*>(info.GetData());
  const int16_t status = up->GetInfo(header);
  if (status == 0) {
    in_.bitsPerPixel = out_.bitsPerPixel = header->header.bitCount;
    // Whole bytes per pixel: 24 bits give 3, and depths under 8 bits give 0.
    in_.bytesPerPixel = out_.bytesPerPixel = header->header.bitCount / 8;
  }
  return status;
}

// Forgets the geometry only; the upstream stays set, and Prepare can fill the geometry in again.
int16_t QonNFilter::Release() {
  in_ = QonNGeometry{};
  out_ = QonNGeometry{};
  return 0;
}

int16_t QonNFilter::GetClassName(char* out) {
  // The caller's buffer has to hold at least 11 bytes, the name and its terminator.
  if (out) std::strcpy(out, "QonNFilter");
  return 0;
}

int16_t QonNFilter::OpenWrite(const std::string& name, QonBGIOWAccess* writers, QonBMDeviceAccess* devices) {
  if (!writers) writers = QonNGetWriterChooser();
  if (!devices) devices = QonNGetDeviceChooser();
  return QonNIO::OpenWrite(name, writers, devices);
}

// Brings the holder back to its unbuilt state, which BuildChain requires before it will build
// again. It also cleans up after a failed build, whose nodes stay in the fields until then. The
// result is 0 when a filter slot was null, yet everything else is still released.
int32_t QonNFilter::ReleaseChain() {
  int32_t result = 1;
  for (int32_t i = 0; i < filterCount_; ++i) {
    if (filters_ && filters_[i]) filters_[i]->Release();
    else result = 0;
  }
  // The array and the filters belong to the caller, so the pointers are dropped without a delete.
  filters_ = nullptr;
  filterParams_ = nullptr;
  filterCount_ = 0;
  if (sourceNode_) {
    sourceNode_->Release();
    delete sourceNode_;
    sourceNode_ = nullptr;
  }
  if (fileIO_) {
    fileIO_->CloseFile();
    delete fileIO_;
    fileIO_ = nullptr;
  }
  if (zoomNode_) {
    zoomNode_->Release();
    delete zoomNode_;
    zoomNode_ = nullptr;
  }
  if (conversionNode_) {
    conversionNode_->Release();
    delete conversionNode_;
    conversionNode_ = nullptr;
  }
  chainEnd_ = nullptr;
  // The upstream may have been one of the nodes just deleted, so it must not stay set.
  SetUpstream(nullptr);
  chainBuilt_ = 0;
  return result;
}

int16_t QonNFilter::SetParamText(std::string) { return 0; }

int16_t QonNFilter::SetParams(const void*) { return 0; }

int32_t QonNFilter::SkipLines(int32_t n) {
  n = std::min(n, GetHeight() - GetLine());
  if (n <= 0) return 0;
  if (chainEnd_) {
    int32_t skipped = 0;
    // A chain end that is itself a filter skips in its own way; any other source is read line by
    // line into a scratch buffer.
    if (auto* node = dynamic_cast<QonNFilter*>(chainEnd_)) {
      skipped = node->SkipLines(n);
    } else {
      QonZBuffer<uint8_t> scratch;
      const int32_t stride = chainEnd_->GetStride();
      if (stride <= 0 || !scratch.Alloc(stride, true)) return 0;
      // Reads from the chain end and not through the own ReadLines, which would advance the
      // position a second time. A short read ends the loop, and the lines skipped so far are
      // returned.
      int32_t got = 0;
      while (skipped < n && chainEnd_->ReadLines(1, &got, scratch.GetData()) && got == 1) ++skipped;
    }
    AdvanceLine(skipped);
    return skipped;
  }
  QonNGIOR* up = GetUpstream();
  if (!up) return 0;
  QonZBuffer<uint8_t> scratch;
  const int32_t stride = up->GetStride();
  if (stride <= 0 || !scratch.Alloc(stride, true)) return 0;
  int32_t skipped = 0, got = 0;
  while (skipped < n && up->ReadLines(1, &got, scratch.GetData()) && got == 1) ++skipped;
  AdvanceLine(skipped);
  return skipped;
}

// The source has to be set before Prepare, which reads its geometry; a nonzero status from either
// step is passed on.
int16_t QonNFilter::Connect(QonNGIOR* source) {
  const int16_t status = SetSource(source);
  return status == 0 ? Prepare() : status;
}

int16_t QonNFilter::SetSource(QonNGIOR* source) { return SetUpstream(source); }

QonNGIOR* QonNFilter::GetSource() { return GetUpstream(); }

int32_t QonNFilter::BuildChain(QonNGIOR* source, int32_t width, int32_t height, QonNFilter** filters,
                               const void* const* params, int32_t count, const void* conversionParams,
                               int32_t alpha) {
  // A chain that is already built is refused until ReleaseChain has run.
  if (chainBuilt_ || !source || count < 0 || (count > 0 && !filters)) return 0;
  filters_ = filters;
  filterParams_ = params;
  filterCount_ = count;
  // -1 keeps the source's own width or height.
  const bool sizeMatches =
      (width == -1 || width == source->GetWidth()) && (height == -1 || height == source->GetHeight());
  bool conversion = true;
  QonNGIOR* current = nullptr;
  // With nothing to resize, filter or convert, the source itself becomes the end of the chain and
  // no node is made.
  if (sizeMatches && count == 0 && alpha == 0) {
    SetUpstream(source);
    chainEnd_ = source;
    chainBuilt_ = 1;
    return 1;
  }
  char name[64] = {};
  QonNFlt16to8* earlier = nullptr;
  // A source that already ends in a default 16 to 8 conversion is bypassed: the filters then work
  // on what came before it, and one conversion follows at the end instead of two. This holds only
  // when no resizing is needed.
  if (sizeMatches && source->GetClassName(name) == 0 && std::strcmp(name, "QonNFlt16to8") == 0) {
    earlier = dynamic_cast<QonNFlt16to8*>(source);
    if (earlier && (!earlier->IsDefaultConversion() || !earlier->GetSource())) earlier = nullptr;
  }
  if (earlier) {
    current = earlier->GetSource();
    SetUpstream(current);
  } else {
    SetUpstream(source);
    delete zoomNode_;
    zoomNode_ = new (std::nothrow) QonNFltZoom;
    if (!zoomNode_) return 0;
    if (zoomNode_->SetSource(source) != 0 || zoomNode_->Prepare() != 0) return 0;
    int32_t tw = 0, th = 0;
    GetTargetSize(width, height, &tw, &th);
    int32_t bits = -1;
    if (count == 0 && alpha == 0) {
      // A plain resize leaves bits at -1 and ends the chain at the zoom node.
      conversion = false;
    } else {
      plat::BitmapInfo info{};
      QonZBuffer<uint8_t> block;
      const int32_t size = source->GetInfoSize();
      if (!block.Alloc(std::max<int32_t>(size, int32_t(sizeof info)), true)) return 0;
      std::memset(block.GetData(), 0, size_t(block.GetCount()));
      if (source->GetInfo(reinterpret_cast<plat::BitmapInfo*>(block.GetData())) != 0) return 0;
      std::memcpy(&info, block.GetData(), sizeof info);
      // Asks the zoom node for twice the source's depth, so a 24-bit source gives 48, for the
      // filters to work on before the conversion node at the end.
      bits = 2 * int32_t(info.header.bitCount);
    }
    const QonNFltZoomParams zoomParams{tw, th, bits, GetZoomMode()};
    if (zoomNode_->SetParams(&zoomParams) != 0) return 0;
    current = zoomNode_;
  }
  for (int32_t i = 0; i < count; ++i) {
    QonNFilter* filter = filters[i];
    // An empty slot is passed over, and the next filter connects to the one before it.
    if (!filter) continue;
    // Connected before its parameters are set, so the filter already knows its input geometry when
    // they arrive.
    if (filter->Connect(current) != 0) return 0;
    if (params) filter->SetParams(params[i]);
    current = filter;
  }
  if (conversion) {
    delete conversionNode_;
    conversionNode_ = new (std::nothrow) QonNFlt16to8;
    if (!conversionNode_) return 0;
    conversionNode_->SetSource(current);
    if (conversionNode_->Prepare16to8(alpha) != 0) return 0;
    conversionNode_->SetParams(conversionParams);
    chainEnd_ = conversionNode_;
  } else {
    chainEnd_ = current;
  }
  chainBuilt_ = 1;
  return 1;
}

int32_t QonNFilter::BuildChainFromFile(const std::string& name, int32_t width, int32_t height, QonNFilter** filters,
                                       const void* const* params, int32_t count, const void* conversionParams,
                                       int32_t alpha, QonBGIORAccess* readers, QonBMDeviceAccess* devices) {
  if (chainBuilt_) return 0;
  if (readers) QonNSetReaderChooser(readers);
  else readers = QonNGetReaderChooser();
  if (devices) QonNSetDeviceChooser(devices);
  else devices = QonNGetDeviceChooser();
  if (!readers || !devices) return 0;
  // A file left from a failed build is closed before a new one takes its place.
  if (fileIO_) {
    fileIO_->CloseFile();
    delete fileIO_;
  }
  fileIO_ = new (std::nothrow) QonNIO;
  if (!fileIO_) return 0;
  // The key text and option flag are passed on before OpenFile, so that they are in place when the
  // file is opened.
  fileIO_->SetKeyText(GetKeyText());
  fileIO_->SetOpenOptionFlag(GetOpenOptionFlag());
  if (!fileIO_->OpenFile(name, 24, 0, readers, devices, width, height, 2)) return 0;
  // The same target size goes to OpenFile and to BuildChain; if the file comes out in another
  // size, the zoom node makes up the difference.
  return BuildChain(fileIO_, width, height, filters, params, count, conversionParams, alpha);
}

int32_t QonNFilter::BuildChainFromTccb(QonZTccb* tccb, int32_t width, int32_t height, QonNFilter** filters,
                                       const void* const* params, int32_t count, const void* conversionParams,
                                       int32_t alpha, const QonZRect* rect) {
  if (chainBuilt_) return 0;
  if (sourceNode_) {
    sourceNode_->Release();
    delete sourceNode_;
  }
  auto* node = new (std::nothrow) QonNFltTccb;
  // Stored before the checks, so that ReleaseChain or the destructor frees the node on the failing
  // returns too.
  sourceNode_ = node;
  if (!node || !tccb) return 0;
  node->SetTccb(tccb, rect);
  if (node->Open(nullptr, nullptr) != 0) return 0;
  return BuildChain(node, width, height, filters, params, count, conversionParams, alpha);
}

int32_t QonNFilter::LoadImageIntoTccb(const std::string& name, QonZTccb* tccb, int32_t width, int32_t height,
                                      uint32_t openOptionFlag, QonBGIORAccess* readers,
                                      QonBMDeviceAccess* devices) {
  if (!tccb) return 0;
  // A holder on the stack, so every return below also closes the file and frees the chain.
  QonNFilter holder;
  holder.SetOpenOptionFlag(openOptionFlag);
  // The alpha argument 1 rules out the short way in BuildChain, so the chain ends in a conversion
  // node even when the size fits.
  if (!holder.BuildChainFromFile(name, width, height, nullptr, nullptr, 0, nullptr, 1, readers, devices)) return 0;
  const int32_t w = holder.GetWidth(), h = holder.GetHeight(), stride = holder.GetStride();
  // The chain ends in 4-byte pixels; a line is exactly the width's pixels.
  const int32_t bandLines = QonNLoadBandLines(w, stride, h);
  if (bandLines == 0) return 0;
  const int64_t lineBytes = int64_t(stride);
  QonZBuffer<uint8_t> band;
  if (!band.Alloc(int32_t(lineBytes * bandLines), true)) return 0;
  int32_t y = 0;
  while (y < h) {
    // The last band may be shorter: at width 1000 and height 1200 the bands have 1048 and 152
    // lines.
    const int32_t lines = std::min(bandLines, h - y);
    int32_t got = 0;
    if (!holder.ReadLines(lines, &got, band.GetData()) || got != lines) return 0;
    // The target moves down the image while the source starts at 0 again, since each read refills
    // the same buffer. A failure part way returns 0 and leaves the bands already copied in the
    // tccb.
    const QonZRect target(0, y, w, y + lines);
    const QonZRect source(0, 0, w, lines);
    if (tccb->CopyBlocksFrom(target, source, reinterpret_cast<const uint32_t*>(band.GetData()), w, lines) != 0)
      return 0;
    y += lines;
  }
  return 1;
}
