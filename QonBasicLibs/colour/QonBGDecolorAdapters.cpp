// The colour-reduction runs over images of the image contract.
#include "QonBasicLibs/colour/QonBGDecolorAdapters.h"

namespace {

// The context of the fetch and store callbacks; guarded by the lock.
struct Context {
  // Neither image is owned; the pointers are set for one run only, and destination stays null
  // unless the pass maps.
  const QonBGDecolorImage* source = nullptr;
  QonBGDecolorImage* destination = nullptr;
  // Start of the region in the source; the callbacks receive coordinates relative to it.
  int32_t x = 0, y = 0;
  int32_t destX = 0, destY = 0;
  int32_t bytesPerPixel = 4;
};
// Shared by the whole process because the callbacks' parameters carry no pointer to a run of their
// own.
Context g_context;

// Reads one pixel of the region and returns its weight, or -1 when there is no source or the read
// fails.
int32_t Fetch(int32_t x, int32_t y, int32_t* red, int32_t* green, int32_t* blue) {
  uint8_t px[4] = {0, 0, 0, 0};
  const Context& c = g_context;
  if (!c.source || c.source->GetLine(c.x + x, c.y + y, px, c.bytesPerPixel, 1, 0) != 0) return -1;
  *red = px[2];
  *green = px[1];
  *blue = px[0];
  // With 3 bytes per pixel the fourth byte is not looked at, so no pixel is reported as
  // transparent.
  return c.bytesPerPixel == 4 && px[3] != 0 ? QonZDecolor::kTransparentWeight : kQonBGDecolorPixelWeight;
}

// Writes one palette index as a one-byte pixel, shifted to the destination start.
int32_t Store(int32_t x, int32_t y, int32_t index) {
  const Context& c = g_context;
  const uint8_t b = static_cast<uint8_t>(index);
  if (!c.destination || c.destination->PutLine(c.destX + x, c.destY + y, &b, 1, 1, 0) != 0) return -1;
  return 0;
}

enum class Pass { Histogram, Colours, Mapping };

// Checks the layout and the start and cuts the size to the image's edge.
int16_t Prepare(const QonBGDecolorImage* source, QonZDecolor* decolor, int32_t bytesPerPixel, int32_t x, int32_t y,
                int32_t* width, int32_t* height) {
  if (!source || !decolor || (bytesPerPixel != 3 && bytesPerPixel != 4)) return kQonBGDecolorBadLayout;
  const int32_t w = source->GetWidth(), h = source->GetHeight();
  // The start must lie inside the image, which also rejects an image without pixels; only the size
  // is cut, never the start.
  if (x < 0 || y < 0 || x >= w || y >= h) return kQonBGDecolorOutside;
  // The sum is 64-bit so that a huge width cannot overflow. With x = 90 and an image 100 wide, a
  // width of 20 or of -1 becomes 10. A width of 0 stays 0.
  if (*width < 0 || int64_t{x} + *width > w) *width = w - x;
  if (*height < 0 || int64_t{y} + *height > h) *height = h - y;
  return 0;
}

// The common path of the three passes: check, fill the context, install the callbacks, run, clear.
// The caller must hold QonBGDecolorLock throughout, since the context is shared.
int16_t Run(Pass pass, QonBGDecolorImage* destination, QonZDecolor* decolor, const QonBGDecolorImage* source,
            QonZDecolorNotify2 notify, int32_t bytesPerPixel, int32_t x, int32_t y, int32_t width, int32_t height,
            int32_t destX, int32_t destY) {
  if (int16_t s = Prepare(source, decolor, bytesPerPixel, x, y, &width, &height)) return s;
  if (pass == Pass::Mapping) {
    if (!destination) return kQonBGDecolorBadLayout;
    // Uses the size already cut by Prepare. Unlike the source region, the destination is not cut:
    // a region that does not fit is refused before anything is written.
    if (destX < 0 || destY < 0 || int64_t{destX} + width > destination->GetWidth() ||
        int64_t{destY} + height > destination->GetHeight())
      return kQonBGDecolorOutside;
  }
  // Must be filled before the pass starts, because Fetch and Store find their images only here.
  g_context = Context{source, pass == Pass::Mapping ? destination : nullptr, x, y, destX, destY, bytesPerPixel};
  decolor->SetFunc2(Fetch, pass == Pass::Mapping ? Store : nullptr, notify);
  int16_t status = 0;
  switch (pass) {
    case Pass::Histogram: status = decolor->ScanHist(width, height); break;
    case Pass::Colours: status = decolor->Scan(width, height); break;
    case Pass::Mapping: status = decolor->Decolor(width, height); break;
  }
  // Drops the image pointers once the run ends; with an empty context both callbacks return -1
  // instead of reaching an image that may be gone.
  g_context = Context{};
  return status;
}

}  // namespace

// A function-local static is constructed on first use, and C++ makes that construction
// thread-safe, so the lock is ready even for callers running during static initialisation.
std::mutex& QonBGDecolorLock() {
  static std::mutex lock;
  return lock;
}

namespace QonBGDecolorHeld {

// The forms in this namespace take no lock. A std::mutex is not recursive, so a thread that
// already holds it must come here and not to the locking functions.
int16_t ScanHist(const QonBGDecolorImage* source, QonZDecolor* decolor, QonZDecolorNotify2 notify, int32_t x,
                 int32_t y, int32_t width, int32_t height, int32_t bytesPerPixel) {
  return Run(Pass::Histogram, nullptr, decolor, source, notify, bytesPerPixel, x, y, width, height, 0, 0);
}

int16_t Scan(const QonBGDecolorImage* source, QonZDecolor* decolor, QonZDecolorNotify2 notify, int32_t x, int32_t y,
             int32_t width, int32_t height, int32_t bytesPerPixel) {
  return Run(Pass::Colours, nullptr, decolor, source, notify, bytesPerPixel, x, y, width, height, 0, 0);
}

int16_t Map(QonBGDecolorImage* destination, QonZDecolor* decolor, const QonBGDecolorImage* source,
            QonZDecolorNotify2 notify, int32_t bytesPerPixel, int32_t x, int32_t y, int32_t width, int32_t height,
            int32_t destX, int32_t destY) {
  return Run(Pass::Mapping, destination, decolor, source, notify, bytesPerPixel, x, y, width, height, destX, destY);
}

}  // namespace QonBGDecolorHeld

// Holds the lock for this one pass only; another thread's run may come between two such calls. A
// caller needing several passes undisturbed holds the lock itself and uses the held forms.
int16_t QonBGDecolorScanHist(const QonBGDecolorImage* source, QonZDecolor* decolor, QonZDecolorNotify2 notify,
                             int32_t, int32_t x, int32_t y, int32_t width, int32_t height, int32_t bytesPerPixel) {
  std::lock_guard<std::mutex> hold(QonBGDecolorLock());
  return QonBGDecolorHeld::ScanHist(source, decolor, notify, x, y, width, height, bytesPerPixel);
}

int16_t QonBGDecolorScan(const QonBGDecolorImage* source, QonZDecolor* decolor, QonZDecolorNotify2 notify, int32_t,
                         int32_t x, int32_t y, int32_t width, int32_t height, int32_t bytesPerPixel) {
  std::lock_guard<std::mutex> hold(QonBGDecolorLock());
  return QonBGDecolorHeld::Scan(source, decolor, notify, x, y, width, height, bytesPerPixel);
}

// The mapping writes through Store into the destination, so that image must accept one-byte
// pixels.
int16_t QonBGDecolorMap(QonBGDecolorImage* destination, QonZDecolor* decolor, const QonBGDecolorImage* source,
                        QonZDecolorNotify2 notify, int32_t bytesPerPixel, int32_t, int32_t x, int32_t y,
                        int32_t width, int32_t height, int32_t destX, int32_t destY, int32_t) {
  std::lock_guard<std::mutex> hold(QonBGDecolorLock());
  return QonBGDecolorHeld::Map(destination, decolor, source, notify, bytesPerPixel, x, y, width, height, destX,
                               destY);
}
