// Image lists: storage at the list's depth, masks, overlays, drawing with
// blends, the stream form and the process's drag image.
#include "ui/ImageList.h"

#include <algorithm>
#include <cstring>

#include "ui/DragImage.h"
#include "ui/SystemColors.h"

namespace plat {
namespace {

// Stored pixels are 0x00RRGGBB with red on top; PixelAt and GetIcon turn them back with Rgb.
// Mixing the two orders would swap red and blue.
uint32_t ToRgb(ColorRef c) { return (RedOf(c) << 16) | (GreenOf(c) << 8) | BlueOf(c); }

// Mixes each channel by itself, with quarters from 0 to 4; a larger value would wrap the unsigned
// weight. The + 2 rounds to nearest: 255 mixed half with 0 gives (510 + 2) / 4 = 128.
uint32_t Blend(uint32_t rgb, uint32_t with, int32_t quarters) {
  uint32_t out = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    uint32_t a = (rgb >> shift) & 0xFF, b = (with >> shift) & 0xFF;
    uint32_t v = (a * uint32_t(4 - quarters) + b * uint32_t(quarters) + 2) / 4;
    out |= v << shift;
  }
  return out;
}

// Writes w x h pixels from (x, y) of the dc's bitmap inside its clip;
// pixel(i, j) answers the 0x00RRGGBB value or -1 to leave the pixel.
template <class F>
void PutPixels(DeviceContext& dc, int32_t x, int32_t y, int32_t w, int32_t h, F&& pixel) {
  const std::shared_ptr<Bitmap>& bm = dc.CurrentBitmap();
  if (!bm) return;
  // Clipping to the bitmap first keeps the row writes below inside its memory, also for a negative
  // x or y.
  Rect target = Intersect(Rect{x, y, x + w, y + h}, bm->Bounds());
  if (target.IsEmpty()) return;
  std::vector<Rect> parts;
  Region clip;
  // No clip region means the whole target is drawn; a region with no overlap leaves parts empty
  // and nothing is drawn.
  if (dc.GetClipRegion(&clip)) {
    for (const Rect& c : clip.Rects()) {
      Rect p = Intersect(c, target);
      if (!p.IsEmpty()) parts.push_back(p);
    }
  } else {
    parts.push_back(target);
  }
  const bool direct = bm->BitCount() == 32;
  for (const Rect& p : parts)
    for (int32_t yy = p.top; yy < p.bottom; ++yy) {
      uint8_t* row = direct ? bm->Row(yy) : nullptr;
      for (int32_t xx = p.left; xx < p.right; ++xx) {
        // The coordinates count from the unclipped corner, so a clipped image is cut and not
        // shifted. The 64-bit result keeps -1 apart from every 32-bit pixel value.
        int64_t v = pixel(xx - x, yy - y);
        if (v < 0) continue;
        if (row) {
          uint32_t u = uint32_t(v);
          // Writes the whole 32-bit pixel at once, which also sets its top byte to that of the
          // value, 0 for the colours drawn here.
          std::memcpy(row + size_t(xx) * 4, &u, 4);
        } else {
          uint32_t u = uint32_t(v);
          dc.SetPixel(xx, yy, Rgb(u >> 16, u >> 8, u));
        }
      }
    }
}

void Put16(std::vector<uint8_t>* o, uint32_t v) {
  o->push_back(uint8_t(v));
  o->push_back(uint8_t(v >> 8));
}
// Low byte first, whatever the byte order of the machine; Get32 reads it back the same way.
void Put32(std::vector<uint8_t>* o, uint32_t v) {
  Put16(o, v & 0xFFFF);
  Put16(o, v >> 16);
}
uint32_t Get16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t Get32(const uint8_t* p) { return Get16(p) | Get16(p + 2) << 16; }

// Bitmap rows are padded to 4 bytes: 5 pixels at 24 bits need 15 bytes and get (120 + 31) / 32 * 4
// = 16.
size_t Stride(int32_t width, int32_t bits) { return ((size_t(width) * size_t(bits) + 31) / 32) * 4; }

// Part of the stream format: Write and Read both place image k at column k % 4 and row k / 4, so
// changing it makes streams already written unreadable.
constexpr int32_t kStripColumns = 4;

// The one drag of the process. A null image means no drag is running; entered and shown have
// meaning only beside an image. The point is relative to the window, or to the screen when there
// is none. The view is a plain pointer and is not deleted here.
struct DragState {
  std::unique_ptr<ImageList> image;
  Point hot;
  WindowHandle window;
  bool entered = false;
  bool shown = false;
  Point point;
  DragImageView* view = PopupDragImageView();
};
DragState& Drag() {
  static DragState state;
  return state;
}

}  // namespace

// Depths other than 16 and 24 are stored as 32 bits, while flags_ keeps what was asked. The
// capacity is held to 0xFFFF because the stream has 16 bits for it.
std::unique_ptr<ImageList> ImageList::Create(int32_t cx, int32_t cy, uint32_t flags, int32_t initial, int32_t grow) {
  if (cx < 1 || cy < 1 || cx > kMaxSide || cy > kMaxSide) return nullptr;
  std::unique_ptr<ImageList> list(new ImageList());
  list->cx_ = cx;
  list->cy_ = cy;
  list->flags_ = flags;
  uint32_t depth = flags & 0xFE;
  list->bits_ = depth == kIlcColor16 ? 16 : depth == kIlcColor24 ? 24 : 32;
  list->grow_ = std::max(grow, 1);
  list->capacity_ = std::clamp(initial, 0, 0xFFFF);
  list->images_.reserve(size_t(list->capacity_));
  return list;
}

// Overlays are copied as indexes, which stay right because the images keep their order.
std::unique_ptr<ImageList> ImageList::Duplicate() const {
  std::unique_ptr<ImageList> copy(new ImageList());
  copy->cx_ = cx_;
  copy->cy_ = cy_;
  copy->flags_ = flags_;
  copy->bits_ = bits_;
  copy->grow_ = grow_;
  copy->capacity_ = capacity_;
  copy->bk_ = bk_;
  std::copy(std::begin(overlays_), std::end(overlays_), copy->overlays_);
  copy->images_ = images_;
  return copy;
}

// A 16-bit list keeps 5 bits a channel and fills the low 3 from the top ones, so 0xFF stays 0xFF
// and 0x80 becomes 0x84. Doing it twice changes nothing more, so pixels survive Write and Read
// unchanged.
uint32_t ImageList::Quantise(uint32_t rgb) const {
  if (bits_ != 16) return rgb & 0xFFFFFF;
  uint32_t out = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    uint32_t v = (rgb >> shift) & 0xF8;
    out |= (v | v >> 5) << shift;
  }
  return out;
}

// Cuts one image whose left edge is at x0. Transparency comes from the mask if there is one, else
// from the key colour; a list without a mask ignores both and stores opaque pixels.
ImageList::Image ImageList::Cut(const Bitmap& image, const Bitmap* mask, int32_t x0,
                                std::optional<ColorRef> key) const {
  Image out;
  out.pixels.resize(size_t(cx_) * size_t(cy_));
  out.transparent.assign(size_t(cx_) * size_t(cy_), 0);
  for (int32_t y = 0; y < cy_; ++y)
    for (int32_t x = 0; x < cx_; ++x) {
      size_t i = size_t(y) * size_t(cx_) + size_t(x);
      ColorRef c = image.GetPixel(x0 + x, y);
      if (c == kInvalidColor) c = 0;
      bool clear = false;
      if (HasMask()) {
        if (mask) {
          ColorRef m = mask->GetPixel(x0 + x, y);
          // A mask pixel is transparent when its channels add up to 384 or more, so a grey of 128
          // counts as white and one of 127 as black.
          clear = m != kInvalidColor && (RedOf(m) + GreenOf(m) + BlueOf(m)) >= 3 * 128;
        } else if (key) {
          // Compared before Quantise, so that colours that merely round to the same 16-bit value
          // as the key stay opaque.
          clear = c == *key;
        }
      }
      out.transparent[i] = clear ? 1 : 0;
      // Pixels removed by the key become black; those cleared by a mask keep their colour, which
      // PixelAt still answers.
      out.pixels[i] = clear && key ? 0 : Quantise(ToRgb(c));
    }
  return out;
}

// Called before each image is appended. With 4 images, capacity 4 and a growth of 2, the capacity
// becomes 6.
void ImageList::Reserve() {
  if (Count() >= capacity_) capacity_ = std::min(Count() + grow_, 0xFFFF);
}

// The strip holds as many images as fit whole: 70 pixels at a width of 16 give 4, and the last 6
// columns are ignored. The checks come before the first append, so a refused call leaves the list
// as it was. The answer is the index of the first new image.
int32_t ImageList::Add(const Bitmap& image, const Bitmap* mask) {
  int32_t n = image.Width() / cx_;
  if (n <= 0 || image.Height() < cy_ || Count() + n > 0xFFFF) return -1;
  if (mask && (mask->Width() < image.Width() || mask->Height() < cy_)) return -1;
  int32_t first = Count();
  for (int32_t k = 0; k < n; ++k) {
    Reserve();
    images_.push_back(Cut(image, mask, k * cx_, std::nullopt));
  }
  return first;
}

int32_t ImageList::AddMasked(const Bitmap& image, ColorRef transparent) {
  int32_t n = image.Width() / cx_;
  if (n <= 0 || image.Height() < cy_ || Count() + n > 0xFFFF) return -1;
  int32_t first = Count();
  for (int32_t k = 0; k < n; ++k) {
    Reserve();
    images_.push_back(Cut(image, nullptr, k * cx_, transparent));
  }
  return first;
}

// Index -1 appends, any other valid index replaces. The icon is scaled to the size of the list by
// picking single pixels, without smoothing.
int32_t ImageList::ReplaceIcon(int32_t index, const Icon& icon) {
  if (index < -1 || index >= Count()) return -1;
  IconInfo info = icon.GetInfo();
  if (!info.colour || !info.mask) return -1;
  Image img;
  img.pixels.resize(size_t(cx_) * size_t(cy_));
  img.transparent.assign(size_t(cx_) * size_t(cy_), 0);
  for (int32_t y = 0; y < cy_; ++y)
    for (int32_t x = 0; x < cx_; ++x) {
      // Samples at the centre of the target pixel, which keeps sx below the icon's width. From 32
      // pixels to 16, x = 0 reads column 1 and x = 15 reads column 31. The 64-bit product cannot
      // overflow.
      int32_t sx = int32_t((2 * int64_t(x) + 1) * info.colour->Width() / (2 * int64_t(cx_)));
      int32_t sy = int32_t((2 * int64_t(y) + 1) * info.colour->Height() / (2 * int64_t(cy_)));
      size_t i = size_t(y) * size_t(cx_) + size_t(x);
      ColorRef m = info.mask->GetPixel(sx, sy);
      bool clear = HasMask() && m != kInvalidColor && (m & 0xFFFFFF) != 0;
      ColorRef c = info.colour->GetPixel(sx, sy);
      img.transparent[i] = clear ? 1 : 0;
      img.pixels[i] = clear ? 0 : Quantise(ToRgb(c == kInvalidColor ? 0 : c));
    }
  if (index == -1) {
    if (Count() >= 0xFFFF) return -1;
    Reserve();
    images_.push_back(std::move(img));
    return Count() - 1;
  }
  images_[size_t(index)] = std::move(img);
  return index;
}

// Uses the top-left image of the bitmap; wider strips are accepted and the rest is ignored.
bool ImageList::Replace(int32_t index, const Bitmap& image, const Bitmap* mask) {
  if (index < 0 || index >= Count() || image.Width() < cx_ || image.Height() < cy_) return false;
  if (mask && (mask->Width() < cx_ || mask->Height() < cy_)) return false;
  images_[size_t(index)] = Cut(image, mask, 0, std::nullopt);
  return true;
}

// Index -1 empties the list and its overlays.
bool ImageList::Remove(int32_t index) {
  if (index == -1) {
    images_.clear();
    std::fill(std::begin(overlays_), std::end(overlays_), -1);
    return true;
  }
  if (index < 0 || index >= Count()) return false;
  images_.erase(images_.begin() + index);
  // Overlays refer to images by index and must follow the shift. After removing image 3, an
  // overlay on 3 is cleared and one on 5 moves to 4.
  for (int32_t& o : overlays_) {
    if (o == index) o = -1;
    else if (o > index) --o;
  }
  return true;
}

// Overlay numbers start at 1, so that 0 in a draw style can mean none. Image -1 clears the slot.
bool ImageList::SetOverlayImage(int32_t image, int32_t overlay) {
  if (overlay < 1 || overlay > kMaxOverlays || image < -1 || image >= Count()) return false;
  overlays_[overlay - 1] = image;
  return true;
}

int32_t ImageList::OverlayImage(int32_t overlay) const {
  return overlay >= 1 && overlay <= kMaxOverlays ? overlays_[overlay - 1] : -1;
}

ColorRef ImageList::SetBkColor(ColorRef c) {
  ColorRef old = bk_;
  bk_ = c;
  return old;
}

ColorRef ImageList::PixelAt(int32_t index, int32_t x, int32_t y) const {
  if (index < 0 || index >= Count() || x < 0 || y < 0 || x >= cx_ || y >= cy_) return kInvalidColor;
  uint32_t v = images_[size_t(index)].pixels[size_t(y) * size_t(cx_) + size_t(x)];
  return Rgb(v >> 16, v >> 8, v);
}

bool ImageList::TransparentAt(int32_t index, int32_t x, int32_t y) const {
  if (index < 0 || index >= Count() || x < 0 || y < 0 || x >= cx_ || y >= cy_) return false;
  return images_[size_t(index)].transparent[size_t(y) * size_t(cx_) + size_t(x)] != 0;
}

bool ImageList::Draw(DeviceContext& dc, int32_t index, int32_t x, int32_t y, uint32_t style) const {
  return DrawEx(dc, index, x, y, kClrDefault, kClrDefault, style);
}

bool ImageList::DrawEx(DeviceContext& dc, int32_t index, int32_t x, int32_t y, ColorRef bk, ColorRef fg,
                       uint32_t style) const {
  if (index < 0 || index >= Count()) return false;
  const Image& img = images_[size_t(index)];
  ColorRef back = bk == kClrDefault ? bk_ : bk;
  // Decides what happens to masked-out pixels: left alone with kIldTransparent or no background
  // colour, else painted with the background. A list without a mask has no such pixels.
  bool transparent = !HasMask() ? false : ((style & kIldTransparent) || back == kClrNone);
  uint32_t backRgb = back == kClrNone ? 0 : ToRgb(back);
  int32_t quarters = (style & kIldBlend50) ? 2 : (style & kIldBlend25) ? 1 : 0;
  uint32_t blendRgb = ToRgb(fg == kClrDefault || fg == kClrNone ? GetSysColor(kColorHighlight) : fg);
  const int32_t cx = cx_;
  if (style & kIldMask) {
    PutPixels(dc, x, y, cx_, cy_, [&](int32_t i, int32_t j) -> int64_t {
      bool clear = HasMask() && img.transparent[size_t(j) * size_t(cx) + size_t(i)];
      return clear ? 0xFFFFFF : 0;
    });
  } else {
    PutPixels(dc, x, y, cx_, cy_, [&](int32_t i, int32_t j) -> int64_t {
      size_t k = size_t(j) * size_t(cx) + size_t(i);
      // Tested before the blend, so the background shows through or is painted without a tint.
      if (HasMask() && img.transparent[k]) return transparent ? -1 : int64_t(backRgb);
      uint32_t v = img.pixels[k];
      return quarters ? int64_t(Blend(v, blendRgb, quarters)) : int64_t(v);
    });
  }
  uint32_t overlay = (style & kIldOverlayMask) >> 8;
  if (overlay >= 1 && overlay <= uint32_t(kMaxOverlays)) {
    int32_t o = overlays_[overlay - 1];
    // The overlay bits are taken out of the style, so the recursion stops after one level. The
    // overlay is drawn transparent whatever the caller asked, or its background would cover the
    // image below. It takes the same blend.
    if (o >= 0 && o < Count() && o != index)
      DrawEx(dc, o, x, y, kClrNone, fg, (style & ~kIldOverlayMask) | kIldTransparent);
  }
  return true;
}

// Transparent pixels become black in the colour bitmap and white in the mask, the form ReplaceIcon
// reads.
std::shared_ptr<Icon> ImageList::GetIcon(int32_t index) const {
  if (index < 0 || index >= Count()) return nullptr;
  IconInfo info;
  info.colour = Bitmap::CreateCompatible(cx_, cy_);
  info.mask = Bitmap::CreateSection(cx_, cy_, 1);
  if (!info.colour || !info.mask) return nullptr;
  const Image& img = images_[size_t(index)];
  for (int32_t y = 0; y < cy_; ++y)
    for (int32_t x = 0; x < cx_; ++x) {
      size_t k = size_t(y) * size_t(cx_) + size_t(x);
      bool clear = HasMask() && img.transparent[k];
      uint32_t v = clear ? 0 : img.pixels[k];
      info.colour->SetPixel(x, y, Rgb(v >> 16, v >> 8, v));
      info.mask->SetPixel(x, y, clear ? 0xFFFFFF : 0);
    }
  return Icon::Create(info);
}

// Appends a header, then a colour bitmap file and, for masked lists, a 1-bit one, with the images
// in a grid four wide. Five images of 16 x 16 make bitmaps of 64 x 32; an empty list still writes
// one row of cells, and Read computes the same size.
void ImageList::Write(std::vector<uint8_t>* out) const {
  const int32_t count = Count();
  const int32_t rows = std::max(1, (count + kStripColumns - 1) / kStripColumns);
  const int32_t width = cx_ * kStripColumns, height = cy_ * rows;
  Put16(out, 0x4C49);  // "IL"
  Put16(out, 0x0101);
  Put16(out, uint32_t(count));
  // The capacity written is at least the count, since Read refuses a stream with count above
  // capacity.
  Put16(out, uint32_t(std::max(capacity_, count)));
  Put16(out, uint32_t(grow_));
  Put16(out, uint32_t(cx_));
  Put16(out, uint32_t(cy_));
  Put32(out, bk_);
  Put16(out, flags_ & 0xFFFF);
  // An empty slot, -1, is written as 0xFFFF, and Read gets it back by sign extension.
  for (int32_t o : overlays_) Put16(out, uint32_t(o) & 0xFFFF);
  auto bitmapFile = [&](int32_t bits, auto&& rowBytes) {
    const size_t stride = Stride(width, bits);
    const uint32_t table = bits == 1 ? 8 : 0;
    // File header, info header and, at 1 bit, two palette entries of 4 bytes: the pixels start at
    // 54 or 62.
    const uint32_t offset = 14 + 40 + table;
    const size_t imageBytes = stride * size_t(height);
    out->push_back('B');
    out->push_back('M');
    Put32(out, uint32_t(offset + imageBytes));
    Put32(out, 0);
    Put32(out, offset);
    Put32(out, 40);
    Put32(out, uint32_t(width));
    Put32(out, uint32_t(height));
    Put16(out, 1);
    Put16(out, uint32_t(bits));
    Put32(out, kBitmapRgb);
    Put32(out, uint32_t(imageBytes));
    Put32(out, 0);
    Put32(out, 0);
    Put32(out, bits == 1 ? 2 : 0);
    Put32(out, 0);
    if (bits == 1) {
      Put32(out, 0x000000);
      Put32(out, 0xFFFFFF);
    }
    std::vector<uint8_t> row(stride);
    // A positive height in the bitmap header means the bottom row comes first.
    for (int32_t y = height - 1; y >= 0; --y) {
      // Clearing the row keeps padding, unset mask bits and the fourth byte of 32-bit pixels at 0,
      // as the callbacks write only what they need.
      std::fill(row.begin(), row.end(), 0);
      rowBytes(y, row.data());
      out->insert(out->end(), row.begin(), row.end());
    }
  };
  auto imageAt = [&](int32_t x, int32_t y) -> const Image* {
    int32_t k = (y / cy_) * kStripColumns + x / cx_;
    // Cells after the last image have no image; they come out black in the colour bitmap and
    // transparent in the mask.
    return k < count ? &images_[size_t(k)] : nullptr;
  };
  bitmapFile(bits_, [&](int32_t y, uint8_t* row) {
    for (int32_t x = 0; x < width; ++x) {
      const Image* img = imageAt(x, y);
      uint32_t v = img ? img->pixels[size_t(y % cy_) * size_t(cx_) + size_t(x % cx_)] : 0;
      uint32_t r = (v >> 16) & 0xFF, g = (v >> 8) & 0xFF, b = v & 0xFF;
      if (bits_ == 16) {
        // Five bits a channel with red on top; the highest bit stays 0.
        uint32_t p = (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3);
        row[size_t(x) * 2] = uint8_t(p);
        row[size_t(x) * 2 + 1] = uint8_t(p >> 8);
      } else {
        size_t n = size_t(bits_ / 8);
        row[size_t(x) * n] = uint8_t(b);
        row[size_t(x) * n + 1] = uint8_t(g);
        row[size_t(x) * n + 2] = uint8_t(r);
      }
    }
  });
  if (HasMask())
    bitmapFile(1, [&](int32_t y, uint8_t* row) {
      for (int32_t x = 0; x < width; ++x) {
        const Image* img = imageAt(x, y);
        bool clear = !img || img->transparent[size_t(y % cy_) * size_t(cx_) + size_t(x % cx_)];
        if (clear) row[size_t(x) / 8] |= uint8_t(0x80 >> (x % 8));
      }
    });
}

// Accepts just the layout Write makes and answers null for anything else. The number of bytes
// consumed is set only on success and stays 0 otherwise, so the caller can go on reading after the
// list.
std::unique_ptr<ImageList> ImageList::Read(const uint8_t* data, size_t size, size_t* used) {
  if (used) *used = 0;
  if (!data || size < kStreamHeaderBytes) return nullptr;
  if (Get16(data) != 0x4C49 || Get16(data + 2) != 0x0101) return nullptr;
  const int32_t count = int32_t(Get16(data + 4)), capacity = int32_t(Get16(data + 6));
  const int32_t grow = int32_t(Get16(data + 8)), cx = int32_t(Get16(data + 10)), cy = int32_t(Get16(data + 12));
  const ColorRef bk = Get32(data + 14);
  const uint32_t flags = Get16(data + 18);
  if (count > capacity) return nullptr;
  // Create checks the image size and settles the depth, on which the expected bitmap layout
  // depends.
  std::unique_ptr<ImageList> list = Create(cx, cy, flags, capacity, grow);
  if (!list) return nullptr;
  list->bk_ = bk;
  for (int32_t k = 0; k < kMaxOverlays; ++k) {
    int32_t o = int16_t(uint16_t(Get16(data + 20 + 2 * size_t(k))));
    // An overlay must name an image of this stream or be -1, the same rule SetOverlayImage keeps.
    if (o < -1 || o >= count) return nullptr;
    list->overlays_[k] = o;
  }
  const int32_t rows = std::max(1, (count + kStripColumns - 1) / kStripColumns);
  const int32_t width = cx * kStripColumns, height = cy * rows;
  size_t at = kStreamHeaderBytes;
  // One bitmap file of the strip's layout at bits; its pixel rows (top
  // first) or null.
  auto bitmapFile = [&](int32_t bits) -> const uint8_t* {
    if (size - at < 14 + 40) return nullptr;
    const uint8_t* f = data + at;
    const uint32_t table = bits == 1 ? 8 : 0;
    const uint32_t offset = 14 + 40 + table;
    const size_t stride = Stride(width, bits);
    const uint64_t imageBytes = uint64_t(stride) * uint64_t(height);
    if (f[0] != 'B' || f[1] != 'M' || Get32(f + 10) != offset || Get32(f + 14) != 40) return nullptr;
    if (int32_t(Get32(f + 18)) != width || int32_t(Get32(f + 22)) != height || Get16(f + 26) != 1 ||
        Get16(f + 28) != uint32_t(bits) || Get32(f + 30) != kBitmapRgb)
      return nullptr;
    // The order matters: size - at is known to cover offset before offset is subtracted, so the
    // unsigned difference cannot wrap. The byte count is 64 bits wide so that large dimensions do
    // not cut it short.
    if (Get32(f + 2) != offset + imageBytes || size - at < offset || imageBytes > size - at - offset) return nullptr;
    // Moves on to the next bitmap file only after all checks have passed.
    at += offset + size_t(imageBytes);
    return f + offset;
  };
  const uint8_t* colour = bitmapFile(list->bits_);
  if (!colour) return nullptr;
  const uint8_t* mask = nullptr;
  if (list->HasMask() && !(mask = bitmapFile(1))) return nullptr;
  const size_t colourStride = Stride(width, list->bits_), maskStride = Stride(width, 1);
  list->images_.resize(size_t(count));
  for (int32_t k = 0; k < count; ++k) {
    Image& img = list->images_[size_t(k)];
    img.pixels.resize(size_t(cx) * size_t(cy));
    img.transparent.assign(size_t(cx) * size_t(cy), 0);
    const int32_t x0 = (k % kStripColumns) * cx, y0 = (k / kStripColumns) * cy;
    for (int32_t y = 0; y < cy; ++y) {
      const int32_t stored = height - 1 - (y0 + y);  // rows bottom first
      const uint8_t* row = colour + size_t(stored) * colourStride;
      const uint8_t* mrow = mask ? mask + size_t(stored) * maskStride : nullptr;
      for (int32_t x = 0; x < cx; ++x) {
        const size_t px = size_t(x0 + x);
        uint32_t v;
        if (list->bits_ == 16) {
          uint32_t p = Get16(row + px * 2);
          // Puts each 5-bit channel in the top of its byte; Quantise below fills in the low bits.
          v = ((p >> 10) & 0x1F) << 19 | ((p >> 5) & 0x1F) << 11 | (p & 0x1F) << 3;
        } else {
          const size_t n = size_t(list->bits_ / 8);
          v = uint32_t(row[px * n + 2]) << 16 | uint32_t(row[px * n + 1]) << 8 | row[px * n];
        }
        const size_t i = size_t(y) * size_t(cx) + size_t(x);
        img.pixels[i] = list->Quantise(v);
        img.transparent[i] = mrow && (mrow[px / 8] & (0x80 >> (px % 8))) ? 1 : 0;
      }
    }
  }
  if (used) *used = at;
  return list;
}

// The index is checked before EndDrag, so a bad one leaves a running drag alone. The image goes
// into a list of its own, so later changes to this list do not affect the drag.
bool ImageList::BeginDrag(int32_t index, int32_t hotX, int32_t hotY) const {
  if (index < 0 || index >= Count()) return false;
  DragState& d = Drag();
  EndDrag();
  d.image = Create(cx_, cy_, flags_ | kIlcMask, 1, 1);
  d.image->images_.push_back(images_[size_t(index)]);
  // The drag list has a mask even if this one has none; its image must then be opaque throughout.
  if (!HasMask()) std::fill(d.image->images_[0].transparent.begin(), d.image->images_[0].transparent.end(), 0);
  d.hot = Point{hotX, hotY};
  return true;
}

// Where the image's top-left corner goes on the screen. A window at (200, 100), point (30, 40) and
// hot spot (8, 8) give (222, 132). With no window, or one that no longer exists, the point counts
// as a screen position.
Point ImageList::DragImageScreenPosition() {
  DragState& d = Drag();
  Point origin;
  if (d.window)
    if (Window* w = Window::FromHandle(d.window)) {
      Rect r = w->GetWindowRect();
      origin = Point{r.left, r.top};
    }
  return Point{origin.x + d.point.x - d.hot.x, origin.y + d.point.y - d.hot.y};
}

bool ImageList::DragEnter(WindowHandle window, Point p) {
  DragState& d = Drag();
  if (!d.image) return false;
  // An image already on show is hidden before the window and point change, then shown at its new
  // place.
  if (d.entered && d.shown && d.view) d.view->Hide();
  d.window = window;
  d.point = p;
  d.entered = true;
  d.shown = true;
  if (d.view) d.view->Show(*d.image, DragImageScreenPosition());
  return true;
}

bool ImageList::DragMove(Point p) {
  DragState& d = Drag();
  if (!d.image) return false;
  // The point is kept even while the image is hidden, so that DragShowNolock brings it back where
  // the pointer is by then.
  d.point = p;
  if (d.entered && d.shown && d.view) d.view->Move(DragImageScreenPosition());
  return true;
}

bool ImageList::DragShowNolock(bool show) {
  DragState& d = Drag();
  if (!d.image || !d.entered) return false;
  // The view is called only when the state changes, so repeated calls do not pile up Hide or Show.
  if (show != d.shown && d.view) {
    if (show) d.view->Show(*d.image, DragImageScreenPosition());
    else d.view->Hide();
  }
  d.shown = show;
  return true;
}

bool ImageList::DragLeave(WindowHandle window) {
  DragState& d = Drag();
  // Only the window that was entered can leave; a late call for an earlier window changes nothing.
  if (!d.image || !d.entered || d.window != window) return false;
  if (d.shown && d.view) d.view->Hide();
  d.entered = false;
  d.shown = false;
  d.window = WindowHandle{};
  return true;
}

// Does no harm when no drag is running. The view was given the image by reference, so it is told
// to hide and end before the image is freed.
void ImageList::EndDrag() {
  DragState& d = Drag();
  if (d.entered && d.shown && d.view) d.view->Hide();
  if (d.image && d.view) d.view->End();
  d.image.reset();
  d.entered = d.shown = false;
  d.window = WindowHandle{};
  d.point = d.hot = Point{};
}

// The pointer belongs to the drag state and is valid until EndDrag or the next successful
// BeginDrag.
const ImageList* ImageList::GetDragImage(Point* point, Point* hotSpot) {
  DragState& d = Drag();
  if (!d.image) return nullptr;
  if (point) *point = d.point;
  if (hotSpot) *hotSpot = d.hot;
  return d.image.get();
}

bool ImageList::DragImageShown() { return Drag().image && Drag().entered && Drag().shown; }

// Null is allowed: the drag state is then kept up without anything being drawn. Setting the same
// view again does not end its drag. The previous view is returned so that the caller can put it
// back.
DragImageView* ImageList::SetDragImageView(DragImageView* view) {
  DragState& d = Drag();
  DragImageView* old = d.view;
  if (old && old != view && d.image) {  // the old view lets a running drag's image go
    if (d.entered && d.shown) old->Hide();
    old->End();
  }
  d.view = view;
  return old;
}

}  // namespace plat
