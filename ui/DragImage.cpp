// The drag image: a shaped, transparent popup that follows the pointer.
#include "ui/DragImage.h"

#include "ui/DeviceContext.h"
#include "ui/ImageList.h"
#include "ui/WindowBackend.h"

namespace plat {
namespace {
// Shows a drag picture as a small popup and keeps it placed under the pointer. DragImage owns the
// popup: Begin builds it hidden, Move and Show act on it, and End destroys it; all but Begin do
// nothing without one. PopupView adapts the image list's drag to the same class, copying the
// list's picture into a colour bitmap and a mask before calling Begin. The thread's active image
// is recorded here by Begin and cleared by End, so other code can find it through ActiveImage.
thread_local DragImage* t_active = nullptr;
}  // namespace

class DragImage::Popup : public Window {
public:
  std::shared_ptr<Bitmap> colour;

protected:
  LResult WindowProc(uint32_t message, WParam w, LParam l) override {
    // Reports the background as erased without drawing, since the paint below covers the bitmap's
    // whole area.
    if (message == kWmEraseBkgnd) return 1;
    if (message == kWmPaint) {
      PaintContext pc(*this);
      if (colour) {
        auto mem = DeviceContext::CreateMemory(&pc.Dc());
        auto old = mem->SelectBitmap(colour);
        pc.Dc().BitBlt(0, 0, colour->Width(), colour->Height(), mem.get(), 0, 0, kSrcCopy);
        // Puts the earlier bitmap back before the memory context goes away, so colour is no longer
        // selected in it.
        mem->SelectBitmap(old);
      }
      return 0;
    }
    return Window::WindowProc(message, w, l);
  }
};

// Adds one rectangle, a pixel high, for each run of zero pixels in a row. A row of 1,0,0,1,0 at y
// = 4 gives {1,4,3,5} and {4,4,5,5}; a row with no zero pixel adds nothing.
Region RegionOfMask(const Bitmap& mask) {
  Region r;
  for (int32_t y = 0; y < mask.Height(); ++y) {
    int32_t x = 0;
    while (x < mask.Width()) {
      while (x < mask.Width() && mask.GetPixel(x, y) != 0) ++x;
      int32_t start = x;
      while (x < mask.Width() && mask.GetPixel(x, y) == 0) ++x;
      if (x > start) r.Union(Rect{start, y, x, y + 1});
    }
  }
  return r;
}

DragImage::DragImage() = default;

DragImage::~DragImage() { End(); }

bool DragImage::Begin(std::shared_ptr<Bitmap> colour, std::shared_ptr<Bitmap> mask, Point hotSpot) {
  // Any earlier popup ends first, so even a Begin that then fails leaves this object inactive.
  End();
  if (!colour || colour->BitCount() != 32) return false;
  if (mask && (mask->Width() != colour->Width() || mask->Height() != colour->Height())) return false;
  shape_ = mask ? RegionOfMask(*mask) : Region(colour->Bounds());
  hotSpot_ = hotSpot;
  popup_ = std::make_unique<Popup>();
  popup_->colour = std::move(colour);
  Point p = GetCursorPos();
  int32_t w = popup_->colour->Width(), h = popup_->colour->Height();
  if (!popup_->Create(kWsExTopmost | kWsExNoActivate | kWsExTransparent | kWsExToolWindow, "", kWsPopup,
                      Rect{p.x - hotSpot.x, p.y - hotSpot.y, p.x - hotSpot.x + w, p.y - hotSpot.y + h}, {})) {
    popup_.reset();
    return false;
  }
  // The shape goes to the back end while the popup is still hidden, so it is in place before the
  // first Show.
  if (WindowBackend* b = GetWindowBackend()) b->TopLevelShapeChanged(*popup_, shape_);
  t_active = this;
  return true;
}

void DragImage::Move(Point screen) {
  if (!popup_) return;
  popup_->SetWindowPos(kHwndTopmost, screen.x - hotSpot_.x, screen.y - hotSpot_.y, 0, 0,
                       kSwpNoSize | kSwpNoActivate);
}

void DragImage::Show(bool shown) {
  if (!popup_ || shown == popup_->IsShown()) return;
  popup_->ShowWindow(shown ? kSwShowNA : kSwHide);
}

bool DragImage::Shown() const { return popup_ && popup_->IsShown(); }

void DragImage::End() {
  // Clears the record only if it is this object's: a later Begin on another DragImage may have
  // replaced it.
  if (t_active == this) t_active = nullptr;
  if (popup_) {
    popup_->DestroyWindow();
    popup_.reset();
  }
}

bool DragImage::Active() const { return popup_ != nullptr; }
WindowHandle DragImage::Handle() const { return popup_ ? popup_->Handle() : WindowHandle{}; }
DragImage* DragImage::ActiveImage() { return t_active; }

namespace {

class PopupView final : public DragImageView {
public:
  void Show(const ImageList& list, Point topLeft) override {
    Point hot;
    ImageList::GetDragImage(nullptr, &hot);
    // The bitmaps are rebuilt only for a different list or after the popup is gone; otherwise
    // showing again is just a move.
    if (&list != shownList_ || !image_.Active()) {
      const int32_t w = list.Width(), h = list.Height();
      auto colour = Bitmap::CreateSection(w, h, 32);
      auto mask = Bitmap::CreateSection(w, h, 32);
      if (!colour || !mask) return;
      for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
          const bool clear = list.TransparentAt(0, x, y);
          colour->SetPixel(x, y, clear ? 0 : list.PixelAt(0, x, y));
          // Non-zero marks a transparent pixel, as RegionOfMask expects.
          mask->SetPixel(x, y, clear ? 0xFFFFFF : 0);
        }
      if (!image_.Begin(std::move(colour), std::move(mask), hot)) return;
      shownList_ = &list;
      hot_ = hot;
    }
    // DragImage::Move takes the pointer's position and subtracts the hot spot, so it is added here
    // first. With topLeft.x = 100 and hot_.x = 8, Move gets 108 and places the popup at 100.
    image_.Move(Point{topLeft.x + hot_.x, topLeft.y + hot_.y});
    image_.Show(true);
  }
  void Move(Point topLeft) override { image_.Move(Point{topLeft.x + hot_.x, topLeft.y + hot_.y}); }
  void Hide() override { image_.Show(false); }
  void End() override {
    image_.End();
    shownList_ = nullptr;
  }

private:
  DragImage image_;
  const ImageList* shownList_ = nullptr;
  Point hot_;
};

}  // namespace

DragImageView* PopupDragImageView() {
  static PopupView view;
  return &view;
}

}  // namespace plat
