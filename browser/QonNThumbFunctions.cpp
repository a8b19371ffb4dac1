// The browser's thumbnail image functions.
#include "browser/QonNThumbFunctions.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>
#include <vector>

#include "QonBasicLibs/QonY/QonYRectFit.h"
#include "QonBasicLibs/core/ui/QonZAsyncKeyState.h"
#include "QonBasicLibs/core/QonZBuffer.h"
#include "QonBasicLibs/core/QonZRect.h"
#include "QonBasicLibs/tiles/QonXTccbHost.h"
#include "QonBasicLibs/tiles/QonYTccbSection.h"
#include "QonBasicLibs/tiles/QonZTccb.h"
#include "QonBasicLibs/tiles/QonZTccbSequential.h"
#include "browser/QonNFltZoom.h"
#include "browser/QonNIO.h"
#include "browser/QonNImageFunctions.h"
#include "platform/CodePage.h"
#include "ui/DeviceContext.h"
#include "ui/DrawingTypes.h"
#include "ui/Font.h"
#include "platform/DiskSpace.h"
#include "ui/MessageQueue.h"
#include "ui/WindowMessages.h"

namespace {

// Copies image lines into new tiled images of four bytes a pixel, and adds helpers for rotation,
// text measuring, disk space and text conversion. Each pull reads one source line, widens or
// copies it into a scratch buffer and hands it to a sequential writer. Target holds the image and
// its writer until Finish closes the writer and either returns the image or deletes it.
// MakeThumbnailTccb first tries the bitmap embedded in the file, then learns the image size, opens
// the file again and passes it to PullSourceToTccb. The only variable kept here between calls is
// this query pointer, which is atomic so threads may set and read it.
std::atomic<QonNDiskFreeQuery> g_diskQuery{nullptr};

// A new white tiled image in the default section.
QonZTccb* NewWhiteTccb() {
  QonYTccbSection* section = QonXTccbHost::GetDefaultSection();
  const uint32_t white = 0xFFFFFFFFu;
  return section ? section->CreateTccb(4, &white, 4, -1, 0, nullptr) : nullptr;
}

void DeleteTccb(QonZTccb* tccb) {
  if (QonYTccbSection* section = QonXTccbHost::GetDefaultSection(); section && tccb) section->DeleteTccb(tccb);
}

// Sleeps while the user works the mouse or keyboard (a button down or
// pressed since the last look, or input waiting in this thread's queue).
class ActivityYield {
public:
  ActivityYield(int32_t sleepMs, bool mouseOnly) : sleepMs_(sleepMs), mouseOnly_(mouseOnly) {}
  void operator()() {
    if (sleepMs_ <= 0) return;
    bool busy = (keys_.GetKeyState(plat::kVkLButton) & 0x8001) != 0 ||
                (keys_.GetKeyState(plat::kVkRButton) & 0x8001) != 0;
    // Peeking with no-remove leaves the message in the queue for the thread's own message loop.
    plat::Message m;
    plat::MessageQueue& queue = plat::MessageQueue::Current();
    // The range starts at the left button message, just above mouse move, so merely moving the
    // mouse does not slow the work.
    if (!busy) busy = queue.PeekQueued(&m, {}, plat::kWmLButtonDown, plat::kWmMouseWheel, plat::kPmNoRemove);
    if (!busy && !mouseOnly_) busy = queue.PeekQueued(&m, {}, plat::kWmKeyDown, plat::kWmKeyLast, plat::kPmNoRemove);
    if (busy) std::this_thread::sleep_for(std::chrono::milliseconds(sleepMs_));
  }

private:
  int32_t sleepMs_;
  bool mouseOnly_;
  QonZAsyncKeyState keys_;
};

// Widens count 3-byte pixels into 4-byte pixels with the fourth byte.
void Widen(const uint8_t* in, uint8_t* out, int32_t count, uint8_t fourth) {
  // The buffers must not overlap: pixel 0 already writes out[3], which in a shared buffer would be
  // the first byte of pixel 1 before it is read.
  for (int32_t x = 0; x < count; ++x) {
    out[4 * x] = in[3 * x];
    out[4 * x + 1] = in[3 * x + 1];
    out[4 * x + 2] = in[3 * x + 2];
    out[4 * x + 3] = fourth;
  }
}

// A line writer over (0, 0, w, h) of a new white image; null on failure.
struct Target {
  // There is no destructor, so every path after a call to Open must go through Finish, or the
  // image and its writer are left behind.
  QonZTccb* tccb = nullptr;
  QonZTccbSequential* lines = nullptr;
  bool Open(int32_t w, int32_t h) {
    if (w < 1 || h < 1) return false;
    tccb = NewWhiteTccb();
    if (tccb) lines = tccb->OpenSequential(QonZRect(0, 0, w, h), true, 0, 0, 0, nullptr, nullptr);
    // A false answer can still leave an image in tccb when only the writer failed to open;
    // Finish(false) then deletes it.
    return lines != nullptr;
  }
  // The image (the writer closed), or null after a failure.
  QonZTccb* Finish(bool ok) {
    // The writer is closed before the image can be deleted, because it works on that image.
    QonZTccb::CloseSequential(lines);
    lines = nullptr;
    if (!ok) {
      DeleteTccb(tccb);
      tccb = nullptr;
    }
    return tccb;
  }
};

}  // namespace

QonZTccb* PullSourceToTccb(QonNGIOR* source, const QonZRect& rect, bool resample, int32_t sleepMs) {
  // Only the size of the rectangle counts; its left and top are not used.
  const int32_t w = rect.Width(), h = rect.Height();
  if (!source || w < 1 || h < 1) return nullptr;
  ActivityYield yield(sleepMs, false);
  Target target;
  if (resample) {
    QonNFltZoom zoom;
    if (zoom.SetSource(source) != 0 || zoom.Prepare() != 0) return nullptr;
    // Widen reads three bytes a pixel, so any other depth is refused. These returns come before
    // target.Open, so there is no image to delete yet.
    if (zoom.SetTargetFlags(w, h, -1, 0, 0) != 0 || zoom.GetInputGeometry().bitsPerPixel != 24) return nullptr;
    if (!target.Open(w, h)) return target.Finish(false);
    QonZBuffer<uint8_t> in, out;
    bool ok = in.Alloc(zoom.GetStride(), true) && out.Alloc(w * 4, true);
    for (int32_t y = 0; ok && y < h; ++y) {
      int32_t got = 0;
      ok = zoom.ReadLines(1, &got, in.GetData()) && got == 1;
      if (ok) Widen(in.GetData(), out.GetData(), w, 0x7F);
      if (ok) ok = target.lines->WriteLine(out.GetData()) == 0;
      yield();
    }
    zoom.Release();
    return target.Finish(ok);
  }
  const int32_t sw = source->GetWidth(), sh = source->GetHeight(), stride = source->GetStride();
  // The stride test guarantees three bytes for each pixel of a line but does not ask for the
  // depth, so the source must deliver 24-bit lines. Finish(false) also works when Open was never
  // reached, as DeleteTccb ignores null.
  if (sw < 1 || sh < 1 || stride < sw * 3 || !target.Open(w, h)) return target.Finish(false);
  QonZBuffer<uint8_t> in, out;
  bool ok = in.Alloc(stride, true) && out.Alloc(w * 4, true);
  if (ok && sw == w && sh == h) {
    for (int32_t y = 0; ok && y < h; ++y) {
      int32_t got = 0;
      ok = source->ReadLines(1, &got, in.GetData()) && got == 1;
      if (ok) Widen(in.GetData(), out.GetData(), w, 0x7F);
      if (ok) ok = target.lines->WriteLine(out.GetData()) == 0;
      yield();
    }
    return target.Finish(ok);
  }
  // Nearest-neighbour decimation: source pixel i lands on column
  // i (w - 1) / (sw - 1), exactly, so the last source column and line reach
  // the last destination column and row (a step truncated to 1/1024 can
  // fall short of them and leave them white). A source of one column or
  // line has no step to divide by: it is repeated.
  auto place = [](int64_t i, int32_t to, int32_t from) { return int32_t(i * (to - 1) / (from - 1)); };
  int32_t lastRow = -1;
  for (int32_t j = 0; ok && j < sh; ++j) {
    int32_t got = 0;
    // Every source line is read, including those that are dropped, because the source hands them
    // out in order.
    ok = source->ReadLines(1, &got, in.GetData()) && got == 1;
    if (!ok) break;
    const int32_t row = sh > 1 ? place(j, h, sh) : 0;
    // Rows never decrease, so comparing with the last one is enough: the first source line that
    // lands on a row wins and later ones for it are discarded.
    if (row != lastRow) {
      uint32_t* o = reinterpret_cast<uint32_t*>(out.GetData());
      // When the image is widened, columns that no source pixel lands on keep this white.
      std::fill(o, o + w, 0xFFFFFFFFu);
      const uint8_t* p = in.GetData();
      if (sw == 1) {
        for (int32_t x = 0; x < w; ++x) Widen(p, out.GetData() + 4 * x, 1, 0x7F);
      } else {
        int32_t lastColumn = -1;
        // The scan ends once the last column is filled, so with w equal to 1 only the first pixel
        // is used.
        for (int32_t i = 0; i < sw && lastColumn < w - 1; ++i) {
          const int32_t column = place(i, w, sw);
          if (column != lastColumn) Widen(p + 3 * i, out.GetData() + 4 * column, 1, 0x7F);
          lastColumn = column;
        }
      }
      // Rows skipped over stay white; with one source line every row gets it.
      const int32_t upTo = sh == 1 ? h - 1 : row;
      // The writer moves strictly downwards, so skipped rows must be stepped over with a null
      // line. With 3 source lines and 5 rows, rows 1 and 3 are passed this way.
      for (int32_t r = lastRow + 1; ok && r < row; ++r) ok = target.lines->WriteLine(nullptr) == 0;
      for (int32_t r = row; ok && r <= upTo; ++r) ok = target.lines->WriteLine(out.GetData()) == 0;
      lastRow = upTo;
    }
    yield();
  }
  return target.Finish(ok);
}

QonZTccb* RenderSourceToTccb(QonNGIOR* source, int32_t maxWidth, int32_t maxHeight, int32_t zoomMode) {
  if (!source) return nullptr;
  plat::BitmapInfo info{};
  if (source->GetInfoSize() < 40 || source->GetInfo(&info) != 0) return nullptr;
  int32_t bits = info.header.bitCount;
  QonNFltZoom zoom;
  // pulled is either the source or the local zoom, so the loop below reads both alike; zoom has to
  // live until that loop ends.
  QonNGIOR* pulled = source;
  if (maxWidth > 0 && maxHeight > 0) {
    if (zoom.SetSource(source) != 0 || zoom.Prepare() != 0) return nullptr;
    const QonZRect fit = FitSizeInSize(source->GetWidth(), source->GetHeight(), maxWidth, maxHeight);
    if (zoom.SetTarget(fit.Width(), fit.Height(), -1, zoomMode) != 0) return nullptr;
    pulled = &zoom;
  }
  if (bits != 24 && bits != 32) return nullptr;
  const int32_t w = pulled->GetWidth(), h = pulled->GetHeight();
  Target target;
  if (!target.Open(w, h)) return target.Finish(false);
  QonZBuffer<uint8_t> in, out;
  // The buffer takes the larger of the two sizes because the 32-bit copy reads w * 4 bytes
  // whatever the stride is. Ten 24-bit pixels with a stride of 32 get 40 bytes.
  bool ok = in.Alloc(std::max(pulled->GetStride(), w * 4), true) && out.Alloc(w * 4, true);
  for (int32_t y = 0; ok && y < h; ++y) {
    int32_t got = 0;
    ok = pulled->ReadLines(1, &got, in.GetData()) && got == 1;
    if (!ok) break;
    if (bits == 24) Widen(in.GetData(), out.GetData(), w, 0xFF);
    else std::memcpy(out.GetData(), in.GetData(), size_t(w) * 4);
    ok = target.lines->WriteLine(out.GetData()) == 0;
  }
  return target.Finish(ok);
}

QonZTccb* MakeThumbnailTccb(const std::string& name, int32_t maxWidth, int32_t maxHeight, int32_t* state,
                            QonBGIORAccess* readers, QonBMDeviceAccess* devices, int32_t sleepMs) {
  int32_t local = 0;
  if (!state) state = &local;
  // A chooser passed in is also handed to the setter, so its effect is not confined to this call;
  // a null one is replaced by the getter's.
  if (readers) QonNSetReaderChooser(readers);
  else readers = QonNGetReaderChooser();
  if (devices) QonNSetDeviceChooser(devices);
  else devices = QonNGetDeviceChooser();
  if (!readers || !devices) return nullptr;
  if (*state == 0) {
    QonNIO io;
    const int32_t n = io.OpenForThumbnail(name, readers, devices);
    QonZTccb* made = nullptr;
    // More than 40 bytes means the whole header can be copied out and at least some data follows
    // it.
    if (n > 40) {
      QonZBuffer<uint8_t> buffer;
      if (buffer.Alloc(n, true) && io.ReadThumbnailInto(buffer.GetData()) >= 0) {
        plat::BitmapInfoHeader header;
        std::memcpy(&header, buffer.GetData(), sizeof header);
        // The height is widened before abs, since the lowest 32-bit value has no positive
        // counterpart in 32 bits.
        const int64_t w = header.width, h = std::abs(int64_t(header.height));
        // Rows are taken as three bytes a pixel, padded to a multiple of four: a width of 5 gives
        // 15 bytes and a stride of 16.
        const int64_t stride = (3 * w + 3) & ~int64_t(3);
        // The rows copied must lie inside the buffer the reader sized.
        if (header.size >= 40 && w > 0 && h > 0 && w <= INT32_MAX / 4 && int64_t(header.size) + stride * h <= n) {
          // This loop heeds only the mouse, while PullSourceToTccb also gives way to waiting
          // keyboard input.
          ActivityYield yield(sleepMs, true);
          Target target;
          QonZBuffer<uint8_t> out;
          bool ok = target.Open(int32_t(w), int32_t(h)) && out.Alloc(int32_t(w) * 4, true);
          for (int64_t y = 0; ok && y < h; ++y) {
            // A positive height is a bottom-up bitmap: its last row is the top.
            const int64_t stored = header.height > 0 ? h - 1 - y : y;
            Widen(buffer.GetData() + header.size + stored * stride, out.GetData(), int32_t(w), 0x7F);
            ok = target.lines->WriteLine(out.GetData()) == 0;
            yield();
          }
          // A failure here leaves made null, and the function goes on to decode the file itself.
          made = target.Finish(ok);
        }
      }
    }
    io.CloseReader();
    io.CloseFile();
    if (made) return made;
    *state = 1;
  }
  int32_t iw = 0, ih = 0;
  {
    // The probe only learns the size, from which the fit for the real open is computed. The
    // enclosing block destroys it before the second QonNIO opens the same file.
    QonNIO probe;
    if (probe.OpenForSize(name, readers, devices) != 0) return nullptr;
    iw = probe.GetImageWidth();
    ih = probe.GetImageHeight();
    probe.CloseReader();
  }
  QonZRect fit = FitSizeInSize(iw, ih, maxWidth, maxHeight);
  // A thumbnail is never enlarged.
  if (*state == 3 || iw < fit.Width()) {
    fit = QonZRect(0, 0, iw, ih);
    *state = 3;
  }
  QonNIO io;
  // The 24 matches the three-byte pixels that PullSourceToTccb widens.
  if (!io.OpenFile(name, 24, 0, readers, devices, fit.Width(), fit.Height(), 2)) return nullptr;
  // This pull uses a fixed 10 ms pause; sleepMs governs only the embedded thumbnail's loop above.
  QonZTccb* result = PullSourceToTccb(&io, fit, *state == 2, 10);
  io.CloseFile();
  return result;
}

int32_t RotateTccb(int32_t angle, QonZTccb* source, QonZTccb* destination, QonNRotateCancel cancel, void* context) {
  if (!source || !destination) return 0;
  // Angles above 360 map into 1..360, so 450 becomes 90 and 720 becomes 360. Negative ones map
  // into 0..359, so -90 becomes 270. Both 0 and 360 are then refused.
  if (angle > 360) angle = (angle - 1) % 360 + 1;
  else if (angle < 0) angle = ((angle % 360) + 360) % 360;
  if (angle != 90 && angle != 180 && angle != 270) return 0;
  QonZRect rect;
  source->GetRectTo(&rect, nullptr);
  const int32_t w = rect.Width(), h = rect.Height();
  if (w < 1 || h < 1) return 0;
  QonZTccbSequential* lines = source->OpenSequential(rect, false, 0, 0, 0x11, nullptr, nullptr);
  if (!lines) return 0;
  // The line handed out by the reader is const, so it is copied here where it can be reversed in
  // place.
  std::vector<uint32_t> row(static_cast<size_t>(w));
  bool ok = true;
  for (int32_t y = 0; ok && y < h; ++y) {
    // Cancelling stops before this row is read; rows already copied stay in the destination.
    // Source and destination must be different images, since writing starts while later rows are
    // still unread.
    if (cancel && cancel(context, y) != 0) {
      ok = false;
      break;
    }
    const uint8_t* line = lines->ReadLine();
    if (!line) {
      ok = false;
      break;
    }
    std::memcpy(row.data(), line, size_t(w) * 4);
    if (angle == 90) {
      const int32_t x = h - 1 - y;
      // The row is passed as a block one pixel wide and w high, which turns it without
      // transposing. With h equal to 3, source row 0 becomes column 2, the rightmost, giving a
      // clockwise turn.
      ok = destination->CopyBlocksFrom(QonZRect(x, 0, x + 1, w), QonZRect(0, 0, 1, w), row.data(), 1, w) == 0;
    } else if (angle == 180) {
      std::reverse(row.begin(), row.end());
      const int32_t r = h - 1 - y;
      ok = destination->CopyBlocksFrom(QonZRect(0, r, w, r + 1), QonZRect(0, 0, w, 1), row.data(), w, 1) == 0;
    } else {
      // Reversing puts the last pixel of the row at the top of column y, which makes the turn 270
      // degrees clockwise.
      std::reverse(row.begin(), row.end());
      ok = destination->CopyBlocksFrom(QonZRect(y, 0, y + 1, w), QonZRect(0, 0, 1, w), row.data(), 1, w) == 0;
    }
  }
  QonZTccb::CloseSequential(lines);
  return ok ? 1 : 0;
}

void FillBitmapInfoHeader(plat::BitmapInfoHeader* header, int32_t width, int32_t height, uint16_t planes,
                          uint16_t bitCount, uint32_t compression, uint32_t imageSize, int32_t xPelsPerMeter,
                          int32_t yPelsPerMeter, uint32_t colorsUsed, uint32_t colorsImportant) {
  if (!header) return;
  header->size = 40;
  header->width = width;
  header->height = height;
  header->planes = planes;
  header->bitCount = bitCount;
  header->compression = compression;
  header->sizeImage = imageSize;
  header->xPelsPerMeter = xPelsPerMeter;
  header->yPelsPerMeter = yPelsPerMeter;
  header->clrUsed = colorsUsed;
  header->clrImportant = colorsImportant;
}

void SetDiskFreeQuery(QonNDiskFreeQuery query) { g_diskQuery.store(query); }

int32_t GetMenuTextExtent(plat::DeviceContext* dc, const std::string& text, int32_t height,
                          const std::string& faceName) {
  if (!dc) return 0;
  plat::FontDescription d;
  // Starting from the current font keeps the attributes not set below, such as italics and
  // character set.
  if (const std::shared_ptr<plat::Font> current = dc->CurrentFont()) d = current->Description();
  d.height = height;
  d.width = 0;
  d.weight = plat::kWeightNormal;
  d.quality = plat::kProofQuality;
  d.faceName = faceName;
  const std::shared_ptr<plat::Font> font = plat::Font::Create(d);
  if (!font) return 0;
  std::shared_ptr<plat::Font> previous = dc->SelectFont(font);
  plat::Rect r;
  // The calculate flag only measures: r receives the extent and nothing is drawn.
  dc->DrawText(text, &r, plat::kDtCalcRect);
  // The earlier font goes back in before the function returns, so the temporary one does not stay
  // selected.
  dc->SelectFont(std::move(previous));
  return r.right - r.left;
}

uint32_t GetDiskFreeBytes(const std::string& root) {
  // The pointer is loaded once, so a change by another thread cannot fall between the null test
  // and the call.
  QonNDiskFreeQuery query = g_diskQuery.load();
  uint64_t bytes = 0;
  if (!(query ? query : &plat::FreeDiskSpace)(root.c_str(), &bytes)) return 0;
  // The value saturates instead of wrapping: 5 GB cut to 32 bits would read as 1 GB.
  return bytes >= 0xFFFFFFFFull ? 0xFFFFFFFFu : uint32_t(bytes);
}

char16_t* WideFromMultiByte(const char* text, int32_t* length) {
  if (!length || !text) return nullptr;
  std::u16string wide;
  if (!plat::MultiByteToUtf16(plat::kCodePageSystem, text, std::strlen(text), wide)) return nullptr;
  *length = int32_t(wide.size()) + 1;
  auto* out = new (std::nothrow) char16_t[wide.size() + 1];
  // The length has already been written at this point, so callers must test the returned pointer
  // and not the length. Text of two characters gives a length of 3.
  if (!out) return nullptr;
  std::memcpy(out, wide.data(), wide.size() * sizeof(char16_t));
  out[wide.size()] = 0;
  return out;
}

int32_t CompareBlocks(const void* a, const void* b) {
  const auto* x = static_cast<const uint8_t*>(a);
  const auto* y = static_cast<const uint8_t*>(b);
  // Both pointers must have 208 readable bytes; no length is passed to check against.
  for (int32_t i = 0; i < 208; ++i)
    if (x[i] != y[i]) return x[i] < y[i] ? -1 : 1;
  return 0;
}
