// The drag image: a popup above every window showing a bitmap where its
// mask lets it through, moved with the pointer, never itself under the
// pointer (kWsExTransparent) and never activated. A back end gives the
// popup the mask's shape (XShape on X11).
//
// One image may be active per thread; DoDragDrop moves it with the pointer
// while the drag runs.
#pragma once

#include <memory>

#include "ui/Bitmap.h"
#include "ui/DrawingTypes.h"
#include "ui/Region.h"
#include "ui/Window.h"

namespace plat {

class DragImage {
public:
  DragImage();
  ~DragImage();
  DragImage(const DragImage&) = delete;
  DragImage& operator=(const DragImage&) = delete;

  // colour: a 32-bit bitmap; mask: null (all shown) or a bitmap of the same
  // size whose non-zero pixels are transparent, as in an icon's mask.
  // hotSpot: the pointer's place inside the image. Starts hidden; becomes
  // the thread's active image. False for a missing or mismatched bitmap.
  bool Begin(std::shared_ptr<Bitmap> colour, std::shared_ptr<Bitmap> mask, Point hotSpot);
  // Places the image for a pointer at screen.
  void Move(Point screen);
  void Show(bool shown);
  bool Shown() const;
  void End();
  bool Active() const;
  // The popup window (none while not active).
  WindowHandle Handle() const;
  // The shown part of the image (image coordinates).
  const Region& Shape() const { return shape_; }

  // The thread's active image, null when none.
  static DragImage* ActiveImage();

private:
  class Popup;
  std::unique_ptr<Popup> popup_;
  Region shape_;
  Point hotSpot_;
};

class DragImageView;
// The view through which the image list's process-wide drag image
// (ImageList::BeginDrag, DragEnter, ...) shows as this popup: the image's
// pixels and mask, the drag's hot spot under the pointer, so DoDragDrop
// keeps moving it. The image list starts with it installed.
DragImageView* PopupDragImageView();

// The region of a mask's zero pixels (the shown part), rows merged into
// rectangles.
Region RegionOfMask(const Bitmap& mask);

}  // namespace plat
