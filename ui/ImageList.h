// Image lists of the window layer: images of one size (16 x 16 icons,
// 32 x 32, 64 x 48 thumbnails, ...) kept at 16, 24 or 32 bits, each with a
// mask (kIlcMask: a mask bitmap, or a colour taken as transparent) or
// opaque; added, replaced and removed by index; up to four of them named
// as overlay images 1 to 4 (drawn over another image by
// IndexToOverlayMask); drawn plain, transparent, or blended with a
// colour (kIldBlend25 for focused, kIldBlend50 for selected and, with the
// window colour, for the cut look); written to and read from a byte
// stream; and the one drag image of the process.
//
// Depths: a 16-bit list keeps each colour at 5 bits per channel, a 24- or
// 32-bit list at 8 (kIlcColor, kIlcColorDdb and smaller depths are kept
// as 32-bit lists).
//
// The stream: a 28-byte header (little-endian: "IL", version 0x0101,
// count, capacity and growth, width and height as 16-bit values, the
// background colour as 32 bits, the flags as 16 bits, the four overlay
// images as signed 16 bits), then the images as a bitmap file (14-byte
// file header, 40-byte information header, rows bottom first at the list's
// depth, four images to a row of the strip), then, with kIlcMask, the
// masks as a 1-bit bitmap file of the same layout (1 = transparent).
// Read takes only that layout and answers null for anything short,
// inconsistent or too large, never reading past its block.
//
// The drag image (one per process, as the layer has one pointer): a copy
// of one image with a hot spot, entered into a window (or the screen) at
// a point of that window, moved, shown and hidden, left and ended. What it
// looks like on the screen is a DragImageView's business: the layer's
// drag-and-drop popup (PopupDragImageView, DragImage.h) is installed from
// the start; with none (SetDragImageView(nullptr)) the state is only kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "ui/Bitmap.h"
#include "ui/CommonControls.h"
#include "ui/DeviceContext.h"
#include "ui/Icon.h"
#include "ui/Window.h"

namespace plat {

// Creation flags.
constexpr uint32_t kIlcMask = 0x0001;
constexpr uint32_t kIlcColor = 0x0000;
constexpr uint32_t kIlcColorDdb = 0x00FE;
constexpr uint32_t kIlcColor4 = 0x0004;
constexpr uint32_t kIlcColor8 = 0x0008;
constexpr uint32_t kIlcColor16 = 0x0010;
constexpr uint32_t kIlcColor24 = 0x0018;
constexpr uint32_t kIlcColor32 = 0x0020;

// Drawing styles.
constexpr uint32_t kIldNormal = 0x0000;
constexpr uint32_t kIldTransparent = 0x0001;
constexpr uint32_t kIldBlend25 = 0x0002;
constexpr uint32_t kIldFocus = kIldBlend25;
constexpr uint32_t kIldBlend50 = 0x0004;
constexpr uint32_t kIldSelected = kIldBlend50;
constexpr uint32_t kIldMask = 0x0010;
constexpr uint32_t kIldImage = 0x0020;
constexpr uint32_t kIldOverlayMask = 0x0F00;
constexpr uint32_t IndexToOverlayMask(uint32_t overlay) { return (overlay & 0xF) << 8; }

// Shows the drag image; positions are the screen position of the image's
// top-left corner.
class DragImageView {
public:
  virtual ~DragImageView() = default;
  virtual void Show(const class ImageList& image, Point screenTopLeft) = 0;
  virtual void Move(Point screenTopLeft) = 0;
  virtual void Hide() = 0;
  // The drag is over (EndDrag, or a new BeginDrag): let the image go.
  virtual void End() {}
};

class ImageList {
public:
  static constexpr int32_t kMaxSide = 1024;
  static constexpr int32_t kMaxOverlays = 4;
  static constexpr size_t kStreamHeaderBytes = 28;

  // Null for a side outside 1..kMaxSide.
  static std::unique_ptr<ImageList> Create(int32_t cx, int32_t cy, uint32_t flags, int32_t initial, int32_t grow);
  ImageList(const ImageList&) = delete;
  ImageList& operator=(const ImageList&) = delete;
  std::unique_ptr<ImageList> Duplicate() const;

  int32_t Width() const { return cx_; }
  int32_t Height() const { return cy_; }
  uint32_t Flags() const { return flags_; }
  int32_t BitCount() const { return bits_; }
  bool HasMask() const { return (flags_ & kIlcMask) != 0; }
  int32_t Count() const { return int32_t(images_.size()); }

  // Adds the images of a bitmap as wide as one or more images (cut left
  // to right; a last partial one is dropped), with a 1-bit (or any-depth:
  // white = transparent) mask of the same size or none. The index of the
  // first, -1 when nothing fits.
  int32_t Add(const Bitmap& image, const Bitmap* mask);
  // The same with the pixels of one colour transparent (and set to black
  // in the image, as masked images keep them).
  int32_t AddMasked(const Bitmap& image, ColorRef transparent);
  // An icon's picture at index, or appended with -1 (scaled by nearest
  // pixel when its size differs). The index, -1 on failure.
  int32_t ReplaceIcon(int32_t index, const Icon& icon);
  bool Replace(int32_t index, const Bitmap& image, const Bitmap* mask);
  // -1 removes every image; overlays that named removed images are
  // cleared, later ones move down.
  bool Remove(int32_t index);
  // Image index as overlay 1..kMaxOverlays.
  bool SetOverlayImage(int32_t image, int32_t overlay);
  int32_t OverlayImage(int32_t overlay) const;

  // kClrNone (the default) draws masked images transparently; another
  // colour fills the transparent part in kIldNormal drawing.
  ColorRef SetBkColor(ColorRef c);
  ColorRef GetBkColor() const { return bk_; }

  bool Draw(DeviceContext& dc, int32_t index, int32_t x, int32_t y, uint32_t style) const;
  // bk: kClrDefault for the list's background colour, kClrNone for none;
  // fg: the blend colour, kClrDefault for the highlight colour.
  bool DrawEx(DeviceContext& dc, int32_t index, int32_t x, int32_t y, ColorRef bk, ColorRef fg,
              uint32_t style) const;
  // A new icon of the image (mask 1 = transparent); null for a bad index.
  std::shared_ptr<Icon> GetIcon(int32_t index) const;
  // The image's pixel (0x00BBGGRR) and whether it is transparent.
  ColorRef PixelAt(int32_t index, int32_t x, int32_t y) const;
  bool TransparentAt(int32_t index, int32_t x, int32_t y) const;

  // The stream form (see above), appended to out.
  void Write(std::vector<uint8_t>* out) const;
  // One list from the start of a block; used gets the bytes it took.
  static std::unique_ptr<ImageList> Read(const uint8_t* data, size_t size, size_t* used = nullptr);

  // The process's drag image: a copy of image index with the hot spot
  // (image coordinates) that the pointer holds.
  bool BeginDrag(int32_t index, int32_t hotX, int32_t hotY) const;
  // Enters the drag into window (none: the screen) at a point relative
  // to the window's top-left corner, and shows it.
  static bool DragEnter(WindowHandle window, Point p);
  static bool DragMove(Point p);
  static bool DragShowNolock(bool show);
  static bool DragLeave(WindowHandle window);
  static void EndDrag();
  // The drag image, its point (as DragEnter and DragMove give it) and hot
  // spot; null when no drag runs.
  static const ImageList* GetDragImage(Point* point, Point* hotSpot);
  // The screen position of the drag image's top-left corner now.
  static Point DragImageScreenPosition();
  static bool DragImageShown();
  // Installs the view that shows the drag image (null: none; the layer's
  // popup view is installed from the start); answers the previous one.
  static DragImageView* SetDragImageView(DragImageView* view);

private:
  struct Image {
    std::vector<uint32_t> pixels;      // 0x00RRGGBB per pixel, rows top first
    std::vector<uint8_t> transparent;  // 1 = transparent
  };
  ImageList() = default;
  uint32_t Quantise(uint32_t rgb) const;
  Image Cut(const Bitmap& image, const Bitmap* mask, int32_t x0, std::optional<ColorRef> key) const;
  void Reserve();

  int32_t cx_ = 0;
  int32_t cy_ = 0;
  uint32_t flags_ = 0;
  int32_t bits_ = 32;
  int32_t grow_ = 4;
  int32_t capacity_ = 0;
  ColorRef bk_ = kClrNone;
  int32_t overlays_[kMaxOverlays] = {-1, -1, -1, -1};
  std::vector<Image> images_;
};

}  // namespace plat
