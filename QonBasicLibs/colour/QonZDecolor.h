// The colour reduction to a palette: reduces a true-colour picture to at most
// 256 palette colours and maps every pixel to a palette index, nearest or with
// error diffusion. It never touches image memory: the caller hands it a fetch
// and a store callback. Colour work happens in a gamma-expanded integer space
// of up to 4096 levels per channel (a channel's "precision").
//
// Order of calls: construct; optionally SetGamma and SetParam; SetFunc or
// SetFunc2; SetPalette for preset (1), fixed (2) and transparent (5)
// entries; PreScan; ScanHist over the image (may be repeated); Scan over the
// image (the first call computes the cell quotas, later calls only add
// pixels); GetPalette; Decolor.
//
// Not thread-safe: one object is used by one thread at a time.
#pragma once

#include <cstdint>
#include <vector>

// A 32-bit pixel: blue, green, red, and a fourth byte (written as 0 here).
struct QonZPixel32 {
  uint8_t blue = 0;
  uint8_t green = 0;
  uint8_t red = 0;
  uint8_t fourth = 0;
};

// One palette entry. The colour is held in gamma space.
struct QonZDecolorNode {
  // 0 free, 1 preset colour, 2 fixed entry, 3 built from the image,
  // 4 merged into another entry (slot reusable), 5 transparent entry.
  uint8_t state = 0;
  int32_t first = 0;  // red
  int32_t second = 0;  // green
  int32_t third = 0;  // blue
  int64_t count = 0;  // weight of the pixels merged into the entry
  int32_t next = -1;  // next entry of the same cell list; negative ends it
  // The 8-bit colour a fixed or transparent entry was given (blue, green,
  // red); GetPalette hands it back unchanged for states 2 and 5.
  QonZPixel32 given{};
};

struct QonZDecolorChainHead {
  int32_t firstNode = -1;  // negative: an empty chain
};

// One of the 8 x 8 x 8 histogram cells.
struct QonZDecolorCell {
  uint64_t weight = 0;  // summed pixel weights; compressed by the first Scan
  int32_t quota = 0;  // palette entries the cell may own
  int32_t occupancy = 0;  // entries it owns
  int32_t radius = 0;  // merge radius
  int32_t head = -1;  // first entry of the cell list, -1 when empty
};

// Which status codes an object reports.
enum class QonZDecolorCodeSet {
  Exported,  // 54731..54735, for outside callers
  GifWriter,  // 55131..55135, the instance inside the GIF writer
};

// Callbacks. fetch gives a pixel's 8-bit channels and returns its weight: a
// negative value is a failure, 0x7FFF a transparent pixel, anything else the
// weight (0 counts nothing). store returns 0 on success. notify receives the
// phase (0 ScanHist, 1 Scan, 2 Decolor) and a percentage; the form with a
// result stops the operation with a negative result as its status.
using QonZDecolorFetch = int32_t (*)(int32_t x, int32_t y, int32_t* red, int32_t* green, int32_t* blue);
using QonZDecolorStore = int32_t (*)(int32_t x, int32_t y, int32_t index);
using QonZDecolorNotify = void (*)(int32_t phase, int32_t percent);
using QonZDecolorNotify2 = int32_t (*)(int32_t phase, int32_t percent);

class QonZDecolor {
public:
  static constexpr int32_t kNoDistance = 0x7FFFFFFF;
  static constexpr int32_t kPaletteSize = 256;
  static constexpr int32_t kCellCount = 512;
  static constexpr int32_t kTransparentWeight = 0x7FFF;

  // Status codes by failure; Code() gives the value of the object's set.
  enum class Failure { StoreFailed, StateRefused, IndexRefused, FetchFailed, CallbackMissing };

  explicit QonZDecolor(QonZDecolorCodeSet codeSet = QonZDecolorCodeSet::Exported);
  ~QonZDecolor();

  // Clamps each precision to 256..4096 and builds the forward (8-bit to
  // gamma space) and inverse tables. Returns 0.
  int16_t SetGamma(double redGamma, double greenGamma, double blueGamma, int32_t redPrecision,
                   int32_t greenPrecision, int32_t bluePrecision);
  // Strength 0..100 (percent of the error diffused), tolerance 0..50,
  // quantise mode 0..3 (else 0), diffusion kernel 0..2 (else 2). Returns 0.
  int16_t SetParam(int32_t strength, int32_t tolerance, int32_t quantiseMode, int32_t kernel);
  int16_t SetFunc(QonZDecolorFetch fetch, QonZDecolorStore store, QonZDecolorNotify notify);
  int16_t SetFunc2(QonZDecolorFetch fetch, QonZDecolorStore store, QonZDecolorNotify2 notify);
  // Seeds entry index with the pixel's colour in state 0, 1, 2 or 5.
  int16_t SetPalette(int32_t index, const QonZPixel32* pixel, int32_t state);
  // Records the transparent index and resets every cell.
  int16_t PreScan();
  // Adds the image's weights to the cells.
  int16_t ScanHist(int32_t width, int32_t height);
  // Computes the quotas on the first call, then builds palette colours.
  int16_t Scan(int32_t width, int32_t height);
  // Fills 256 pixels with the palette's 8-bit colours; returns 256.
  int32_t GetPalette(QonZPixel32* palette) const;
  // Maps every pixel to an index and stores it.
  int16_t Decolor(int32_t width, int32_t height);
  // The palette index chosen for a gamma-space colour.
  int32_t GetNearest(int32_t red, int32_t green, int32_t blue) const;

  // The smallest city-block distance between two nodes of the chain of which
  // at least one is in state 3; kNoDistance when no pair qualifies. Indices
  // outside the node array end the chain, and a chain is followed for at
  // most as many steps as there are nodes.
  int32_t GetMinNodeDistance(const QonZDecolorChainHead& head) const;

  int16_t Code(Failure failure) const;

  // State, public so that outside modules and tests may read it.
  QonZDecolorCodeSet codeSet;
  bool prepared = false;
  uint64_t totalWeight = 0;
  int32_t freeSlots = 0;
  int32_t transparentIndex = -1;
  std::vector<QonZDecolorNode> nodes;  // the palette, 256 entries
  std::vector<QonZDecolorCell> cells;  // 512 cells
  std::vector<int32_t> forward[3];  // red, green, blue: 256 values each
  std::vector<int32_t> inverse[3];  // red, green, blue: 4096 values each
  int32_t precision[3] = {4096, 4096, 4096};
  int32_t quantiseMode = 0;
  int32_t kernel = 2;
  int32_t strength = 90;
  int32_t tolerance = 0;
  QonZDecolorFetch fetch = nullptr;
  QonZDecolorStore store = nullptr;
  QonZDecolorNotify notify = nullptr;
  QonZDecolorNotify2 notify2 = nullptr;

  // The steps of the operations, out of line and public like the rest.
  int32_t CellOf(int32_t red, int32_t green, int32_t blue) const;
  int32_t Distance(const QonZDecolorNode& node, int32_t red, int32_t green, int32_t blue) const;
  // Calls the notify callbacks; a negative result of the form with a result
  // comes back for the caller to return.
  int32_t Notify(int32_t phase, int32_t percent) const;
  int32_t NotifyRow(int32_t phase, int32_t y, int32_t height) const;
  // Fetches one pixel and converts it into gamma space (channels clamped to
  // 0..255 first). Returns the weight.
  int32_t FetchGamma(int32_t x, int32_t y, int32_t rgb[3]) const;
  void ComputeQuotas();
  void RaiseQuotas(bool zeroQuotaOnly, int64_t* sum);
  void BuildColour(const int32_t rgb[3], int32_t weight);
  void Merge(QonZDecolorNode* into, int64_t weight, int32_t red, int32_t green, int32_t blue);
  void Reuse(int32_t index, const int32_t rgb[3], int32_t weight);
  int32_t Thin(QonZDecolorCell* cell);
  int16_t MapNearest(int32_t width, int32_t height);
  int16_t MapDiffusing(int32_t width, int32_t height);
  // The colour an entry shows on a display of the quantise mode's depth.
  void DisplayedColour(const QonZDecolorNode& node, int32_t out[3]) const;
  void EnsureSizes();
};
