// The colour reduction to a palette: tables, histogram, palette building,
// nearest-entry search and the two mappings.
#include "QonBasicLibs/colour/QonZDecolor.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// A merge keeps the count-weighted mean only up to this summed count.
constexpr int64_t kMergeLimit = 0xE000;

int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return std::min(std::max(v, lo), hi); }

// Truncates a table value into 0..hi (NaN and infinities from unusual
// gammas included).
int32_t TruncateInto(double v, int32_t hi) {
  // Written as a negated comparison so that NaN also lands here and never reaches the cast. The
  // table builder adds 0.5 beforehand, which turns the truncation into rounding.
  if (!(v >= 0)) return 0;
  if (v >= hi) return hi;
  return static_cast<int32_t>(v);
}

// The status of an operation stopped by a negative notify result; a result
// whose low 16 bits would not read as a failure gives -1.
int16_t Stopped(int32_t r) {
  // The result must not read as success. -2 stays -2, but -65536 has low bits 0 and -40000 has low
  // bits 25536, so both become -1.
  const int16_t s = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(r)));
  return s < 0 ? s : int16_t{-1};
}

// Visits every pixel, rows from 0, with its weight and gamma-space colour,
// reporting progress of the phase after each row; a failed fetch, a
// negative notify result or a non-zero status of the body ends the walk.
template <class Body>
int16_t EachPixel(const QonZDecolor& d, int32_t phase, int32_t width, int32_t height, Body body) {
  // Notify gives back either 0 or a negative value, so any non-zero result means stop.
  if (int32_t r = d.Notify(phase, 0)) return Stopped(r);
  int32_t rgb[3];
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      // The fetch result doubles as pixel weight and status: below 0 is a failure, so the bodies
      // see weights of 0 or more, including the transparent marker.
      const int32_t w = d.FetchGamma(x, y, rgb);
      if (w < 0) return d.Code(QonZDecolor::Failure::FetchFailed);
      if (int16_t s = body(x, y, w, rgb)) return s;
    }
    if (int32_t r = d.NotifyRow(phase, y, height)) return Stopped(r);
  }
  if (int32_t r = d.Notify(phase, 100)) return Stopped(r);
  return 0;
}

// The products and the sum are 64-bit, and n / 2 rounds non-negative values to the nearest.
// Weights 1 and 3 with values 10 and 20 give (10 + 60 + 2) / 4 = 18.
int32_t WeightedMean(int64_t wa, int32_t a, int64_t wb, int32_t b, int64_t n) {
  return static_cast<int32_t>((wa * a + wb * b + n / 2) / n);
}

}  // namespace

// The defaults make a usable object at once. A run then goes SetGamma and SetParam, SetPalette,
// PreScan, ScanHist, Scan, and Decolor or GetPalette; each step reads tables, cells or entries
// left by the ones before.
QonZDecolor::QonZDecolor(QonZDecolorCodeSet set) : codeSet(set) {
  EnsureSizes();
  SetGamma(1.5, 1.5, 1.5, 4096, 4096, 4096);
  SetParam(90, 0, 0, 2);
}

QonZDecolor::~QonZDecolor() = default;

// Resizes only on a wrong size, so calling it at the start of other methods keeps their contents.
// The clamp keeps precision at 256 or more, which CellOf and SetGamma need as a divisor.
void QonZDecolor::EnsureSizes() {
  if (nodes.size() != kPaletteSize) nodes.resize(kPaletteSize);
  if (cells.size() != kCellCount) cells.resize(kCellCount);
  for (int c = 0; c < 3; ++c) {
    if (forward[c].size() != 256) forward[c].resize(256);
    if (inverse[c].size() != 4096) inverse[c].resize(4096);
    precision[c] = Clamp(precision[c], 256, 4096);
  }
}

// The values exceed 32767 and wrap to negative in 16 bits, for example 54734 to -10802, so Stopped
// and the status tests see them as failures. The code set changes the number, not the meaning.
int16_t QonZDecolor::Code(Failure failure) const {
  const bool gif = codeSet == QonZDecolorCodeSet::GifWriter;
  int32_t v = 0;
  switch (failure) {
    case Failure::StoreFailed: v = gif ? 55134 : 54731; break;
    case Failure::StateRefused: v = gif ? 55132 : 54732; break;
    case Failure::IndexRefused: v = gif ? 55131 : 54733; break;
    case Failure::FetchFailed: v = gif ? 55135 : 54734; break;
    case Failure::CallbackMissing: v = gif ? 55133 : 54735; break;
  }
  return static_cast<int16_t>(static_cast<uint16_t>(v));
}

int16_t QonZDecolor::SetGamma(double redGamma, double greenGamma, double blueGamma, int32_t redPrecision,
                              int32_t greenPrecision, int32_t bluePrecision) {
  EnsureSizes();
  const double gamma[3] = {redGamma, greenGamma, blueGamma};
  const int32_t prec[3] = {redPrecision, greenPrecision, bluePrecision};
  for (int c = 0; c < 3; ++c) {
    const int32_t p = Clamp(prec[c], 256, 4096);
    precision[c] = p;
    const double g = gamma[c];
    for (int32_t i = 0; i < 256; ++i) {
      // Maps a byte to gamma space: with gamma 1.5 and precision 4096, byte 128 gives 0.3556 *
      // 4095, rounded to 1456.
      const int32_t v = TruncateInto(std::pow(i / 255.0, g) * (p - 1) + 0.5, p - 1);
      // The entry never falls below the byte itself. With precision 256 and gamma 1.5, byte 128
      // would give 91 and is raised to 128, so that table becomes the identity.
      forward[c][i] = v < i ? i : v;
    }
    // The table keeps 4096 entries whatever the precision; those from p upwards stay 0.
    std::fill(inverse[c].begin(), inverse[c].end(), 0);
    for (int32_t j = 0; j < p; ++j) {
      const int32_t v = TruncateInto(std::pow(static_cast<double>(j) / (p - 1), 1.0 / g) * 255 + 0.5, 255);
      // The cap at j mirrors the floor in the forward table. At precision 4096 and gamma 1.5, 1456
      // leads back to byte 128.
      inverse[c][j] = v > j ? j : v;
    }
  }
  return 0;
}

// Strength and tolerance are clamped, but an unknown mode or kernel falls back to a default: mode
// 7 becomes 0, not 3. PreScan copies the tolerance into the cells as their starting radius, so it
// should be set before that.
int16_t QonZDecolor::SetParam(int32_t s, int32_t t, int32_t mode, int32_t k) {
  strength = Clamp(s, 0, 100);
  tolerance = Clamp(t, 0, 50);
  quantiseMode = mode >= 0 && mode <= 3 ? mode : 0;
  kernel = k >= 0 && k <= 2 ? k : 2;
  return 0;
}

int16_t QonZDecolor::SetFunc(QonZDecolorFetch f, QonZDecolorStore s, QonZDecolorNotify n) {
  fetch = f;
  store = s;
  notify = n;
  return 0;
}

int16_t QonZDecolor::SetFunc2(QonZDecolorFetch f, QonZDecolorStore s, QonZDecolorNotify2 n) {
  fetch = f;
  store = s;
  notify2 = n;
  return 0;
}

int16_t QonZDecolor::SetPalette(int32_t index, const QonZPixel32* pixel, int32_t state) {
  EnsureSizes();
  if (index < 0 || index >= kPaletteSize) return Code(Failure::IndexRefused);
  // In this class 0 is a free slot, 1 an entry that takes part in matching, 2 one that is shown as
  // given but kept out of the cell lists, and 5 the transparent one. States 3 (built) and 4
  // (merged away) are set internally and refused here.
  if (state != 0 && state != 1 && state != 2 && state != 5) return Code(Failure::StateRefused);
  if (!pixel) return -10002;
  QonZDecolorNode& n = nodes[index];
  n.state = static_cast<uint8_t>(state);
  // The colour is converted with the gamma tables as they are now, so a later SetGamma does not
  // update it. The untouched bytes are kept in given for states 2 and 5.
  n.first = forward[0][pixel->red];
  n.second = forward[1][pixel->green];
  n.third = forward[2][pixel->blue];
  n.given = QonZPixel32{pixel->blue, pixel->green, pixel->red, 0};
  return 0;
}

int16_t QonZDecolor::PreScan() {
  EnsureSizes();
  transparentIndex = -1;
  // The first entry of state 5 wins; -1 means that transparent pixels are mapped by their colour
  // like others.
  for (int32_t i = 0; i < kPaletteSize; ++i) {
    if (nodes[i].state == 5) {
      transparentIndex = i;
      break;
    }
  }
  // Empties weights, quotas and lists, with head -1 as the end mark. ScanHist adds to these
  // weights, so the reset has to come first.
  for (QonZDecolorCell& c : cells) c = QonZDecolorCell{0, 0, 0, tolerance, -1};
  return 0;
}

// Cuts the colour cube into 8 steps per channel. At precision 4096, (1456, 0, 4095) falls into
// steps 2, 0 and 7, which is cell 2 * 64 + 0 + 7 = 135. Each channel must lie in 0..precision - 1,
// or the index spills into another cell.
int32_t QonZDecolor::CellOf(int32_t red, int32_t green, int32_t blue) const {
  return (red * 8 / precision[0]) * 64 + (green * 8 / precision[1]) * 8 + blue * 8 / precision[2];
}

// Sum of the channel differences in gamma space. It is added up in 64 bits and capped before it is
// narrowed to the return type.
int32_t QonZDecolor::Distance(const QonZDecolorNode& node, int32_t red, int32_t green, int32_t blue) const {
  const int64_t d = std::llabs(int64_t{node.first} - red) + std::llabs(int64_t{node.second} - green) +
                    std::llabs(int64_t{node.third} - blue);
  return static_cast<int32_t>(std::min<int64_t>(d, kNoDistance));
}

int32_t QonZDecolor::Notify(int32_t phase, int32_t percent) const {
  // This callback has priority when both are set and cannot stop the work; notify2 can, with a
  // negative result, while its positive results are dropped.
  if (notify) {
    notify(phase, percent);
    return 0;
  }
  if (notify2) {
    const int32_t r = notify2(phase, percent);
    if (r < 0) return r;
  }
  return 0;
}

int32_t QonZDecolor::NotifyRow(int32_t phase, int32_t y, int32_t height) const {
  // Called from inside the row loops, so height is at least 1. It reports the share before the
  // row: of 4 rows the last gives 75, and the walk sends 100 separately.
  return Notify(phase, static_cast<int32_t>(int64_t{y} * 100 / height));
}

int32_t QonZDecolor::FetchGamma(int32_t x, int32_t y, int32_t rgb[3]) const {
  int32_t r = 0, g = 0, b = 0;
  const int32_t w = fetch(x, y, &r, &g, &b);
  // Values from the callback are clamped because they index tables of 256 entries.
  rgb[0] = forward[0][Clamp(r, 0, 255)];
  rgb[1] = forward[1][Clamp(g, 0, 255)];
  rgb[2] = forward[2][Clamp(b, 0, 255)];
  return w;
}

int16_t QonZDecolor::ScanHist(int32_t width, int32_t height) {
  EnsureSizes();
  if (!fetch) return Code(Failure::CallbackMissing);
  return EachPixel(*this, 0, width, height, [&](int32_t, int32_t, int32_t w, const int32_t rgb[3]) {
    // Transparent pixels must not win palette space for their colour.
    if (w != kTransparentWeight) cells[CellOf(rgb[0], rgb[1], rgb[2])].weight += static_cast<uint64_t>(w);
    return int16_t{0};
  });
}

// One pass that hands out extra quota: the listed cells are ordered by
// weight, heaviest first, and each but the last gets one more entry until
// the free slots are used up.
void QonZDecolor::RaiseQuotas(bool zeroQuotaOnly, int64_t* sum) {
  std::vector<int32_t> list;
  for (int32_t i = 0; i < kCellCount; ++i) {
    if (cells[i].weight != 0 && (!zeroQuotaOnly || cells[i].quota == 0)) list.push_back(i);
  }
  // The last cell of the list never gets a slot, so a list of one has nothing to hand out.
  if (list.size() <= 1) return;
  // Sorting and handing out run together: after the inner loop, position k holds the heaviest cell
  // not yet served.
  for (size_t k = 0; k + 1 < list.size(); ++k) {
    for (size_t j = k + 1; j < list.size(); ++j) {
      if (cells[list[j]].weight > cells[list[k]].weight) std::swap(list[j], list[k]);
    }
    if (*sum < freeSlots) {
      ++cells[list[k]].quota;
      ++*sum;
    }
  }
}

void QonZDecolor::ComputeQuotas() {
  totalWeight = 0;
  for (QonZDecolorCell& c : cells) {
    // The power flattens the histogram so that small areas keep a chance: 10000 becomes 630 and
    // 100 becomes 25. A non-empty cell stays at 1 or more.
    if (c.weight != 0) c.weight = static_cast<uint64_t>(std::pow(static_cast<double>(c.weight), 0.7));
    totalWeight += c.weight;
  }
  freeSlots = 0;
  for (QonZDecolorNode& n : nodes) {
    if (n.state == 0) ++freeSlots;
    n.count = 0;
  }
  int64_t sum = 0;
  for (QonZDecolorCell& c : cells) {
    // Rounds down, so the sum cannot exceed the free slots. With 10 free slots, weights 630 and 25
    // get 9 and 0; the slot left over goes to the heavier cell in the second RaiseQuotas call, as
    // the first finds just one cell without quota.
    c.quota = totalWeight == 0 ? 0 : static_cast<int32_t>(c.weight * static_cast<uint64_t>(freeSlots) / totalWeight);
    sum += c.quota;
  }
  for (int32_t i = 0; i < kPaletteSize; ++i) {
    QonZDecolorNode& n = nodes[i];
    // Quota and occupancy rise together, so an entry given by the caller does not use up the share
    // computed for its cell. It is linked at the head of the list, where BuildColour and
    // GetNearest find it.
    if (n.state == 1) {
      const int32_t p[3] = {Clamp(n.first, 0, precision[0] - 1), Clamp(n.second, 0, precision[1] - 1),
                            Clamp(n.third, 0, precision[2] - 1)};
      QonZDecolorCell& c = cells[CellOf(p[0], p[1], p[2])];
      n.next = c.head;
      c.head = i;
      ++c.quota;
      ++c.occupancy;
    } else if (n.state != 0 && n.state != 2 && n.state != 5) {
      // An entry left over from outside becomes fixed; it shows its colour.
      for (int ch = 0; ch < 3; ++ch) {
        const int32_t v = inverse[ch][Clamp(ch == 0 ? n.first : ch == 1 ? n.second : n.third, 0, 4095)];
        uint8_t* dst = ch == 0 ? &n.given.red : ch == 1 ? &n.given.green : &n.given.blue;
        *dst = static_cast<uint8_t>(v);
      }
      n.state = 2;
    }
  }
  // Cells left without a slot are served first; what remains is then spread over all non-empty
  // cells.
  if (sum < freeSlots) RaiseQuotas(true, &sum);
  if (sum < freeSlots) RaiseQuotas(false, &sum);
  // Keeps Scan from running this again: a second run would apply the power to weights already
  // reduced and link the state 1 entries twice.
  prepared = true;
}

void QonZDecolor::Merge(QonZDecolorNode* into, int64_t weight, int32_t red, int32_t green, int32_t blue) {
  const int64_t n = into->count + weight;
  // Past 57344 the colour freezes while the count goes on growing: 57000 plus a weight of 1000
  // leaves the colour as it is. The test n > 0 protects the division.
  if (n > 0 && n <= kMergeLimit) {
    into->first = WeightedMean(weight, red, into->count, into->first, n);
    into->second = WeightedMean(weight, green, into->count, into->second, n);
    into->third = WeightedMean(weight, blue, into->count, into->third, n);
  }
  into->count = n;
}

// Leaves next alone. A merged-away slot is still linked in its cell's list and can be refilled in
// place, but a slot taken from the free ones must be linked by the caller.
void QonZDecolor::Reuse(int32_t index, const int32_t rgb[3], int32_t weight) {
  QonZDecolorNode& n = nodes[index];
  n.state = 3;
  n.first = rgb[0];
  n.second = rgb[1];
  n.third = rgb[2];
  n.count = weight;
}

// Merges every built colour within the cell's radius of an earlier live
// entry of the list into that entry. Returns the last entry freed, or -1.
int32_t QonZDecolor::Thin(QonZDecolorCell* cell) {
  int32_t freed = -1;
  int32_t guard = 0;
  // The guard counters bound the walks by the palette size, so a list with a loop in it still
  // ends.
  for (int32_t e = cell->head; e >= 0 && e < kPaletteSize && guard < kPaletteSize; e = nodes[e].next, ++guard) {
    QonZDecolorNode& ne = nodes[e];
    // An entry already merged away absorbs nothing: what it took would be
    // lost when its slot is reused.
    if (ne.state == 4) continue;
    int32_t inner = 0;
    for (int32_t f = ne.next; f >= 0 && f < kPaletteSize && inner < kPaletteSize; f = nodes[f].next, ++inner) {
      QonZDecolorNode& nf = nodes[f];
      // Only built entries are given up; one of state 1 may absorb others but is not freed. Each
      // merge moves ne, so the following distances are measured from its new mean.
      if (nf.state != 3 || Distance(ne, nf.first, nf.second, nf.third) > cell->radius) continue;
      Merge(&ne, nf.count, nf.first, nf.second, nf.third);
      nf.state = 4;
      freed = f;
    }
  }
  return freed;
}

// Tries, in order: merge into the nearest entry within the radius, take a free slot within the
// quota, refill a merged-away slot, and at last widen the radius to free one. A colour in a cell
// without quota is dropped.
void QonZDecolor::BuildColour(const int32_t rgb[3], int32_t weight) {
  QonZDecolorCell& cell = cells[CellOf(rgb[0], rgb[1], rgb[2])];
  if (cell.quota == 0) return;
  int32_t nearest = -1, nearestDistance = 0, lastMerged = -1, guard = 0;
  for (int32_t i = cell.head; i >= 0 && i < kPaletteSize && guard < kPaletteSize; i = nodes[i].next, ++guard) {
    const QonZDecolorNode& n = nodes[i];
    if (n.state == 4) lastMerged = i;
    if (n.state != 1 && n.state != 3) continue;
    const int32_t d = Distance(n, rgb[0], rgb[1], rgb[2]);
    // The strict comparison keeps the entry met first on a tie.
    if (d <= cell.radius && (nearest < 0 || d < nearestDistance)) {
      nearest = i;
      nearestDistance = d;
    }
  }
  if (nearest >= 0) {
    // A state 1 entry starts with count 0, so the first merge within the weight limit replaces its
    // colour outright; later merges average.
    Merge(&nodes[nearest], weight, rgb[0], rgb[1], rgb[2]);
    return;
  }
  if (cell.occupancy < cell.quota) {
    for (int32_t i = 0; i < kPaletteSize; ++i) {
      if (nodes[i].state != 0) continue;
      Reuse(i, rgb, weight);
      nodes[i].next = cell.head;
      cell.head = i;
      ++cell.occupancy;
      return;
    }
    cell.quota = cell.occupancy;  // the palette is full: the cell gets no more
    return;
  }
  if (lastMerged >= 0) {
    Reuse(lastMerged, rgb, weight);
    return;
  }
  // A single entry has no partner to merge with, so it absorbs the colour whatever the distance.
  if (cell.quota == 1) {
    if (cell.head >= 0 && cell.head < kPaletteSize) Merge(&nodes[cell.head], weight, rgb[0], rgb[1], rgb[2]);
    return;
  }
  // Raises the radius just enough to join the closest pair. With one-pixel entries at red 190, 130
  // and 100 and other channels equal, it becomes 30: 130 absorbs 100 and moves to 115, and the
  // slot of 100 takes the new colour. If the later entry of the closest pairs is of state 1,
  // nothing is freed and the colour is left out.
  cell.radius = GetMinNodeDistance({cell.head});
  const int32_t freed = Thin(&cell);
  if (freed >= 0) Reuse(freed, rgb, weight);
}

int16_t QonZDecolor::Scan(int32_t width, int32_t height) {
  EnsureSizes();
  if (!fetch) return Code(Failure::CallbackMissing);
  // The quotas rest on the weights from ScanHist. Without it they are 0 apart from cells holding
  // state 1 entries, and other colours would be dropped.
  if (!prepared) ComputeQuotas();
  return EachPixel(*this, 1, width, height, [&](int32_t, int32_t, int32_t w, const int32_t rgb[3]) {
    if (w != 0 && w != kTransparentWeight) BuildColour(rgb, w);
    return int16_t{0};
  });
}

int32_t QonZDecolor::GetPalette(QonZPixel32* palette) const {
  if (!palette) return 0;
  const int32_t n = static_cast<int32_t>(std::min<size_t>(nodes.size(), kPaletteSize));
  for (int32_t i = 0; i < kPaletteSize; ++i) palette[i] = QonZPixel32{};
  for (int32_t i = 0; i < n; ++i) {
    const QonZDecolorNode& e = nodes[i];
    // State 4 is included because such an entry stays in its cell's list and GetNearest may still
    // return its index.
    if (e.state == 1 || e.state == 3 || e.state == 4) {
      palette[i].red = static_cast<uint8_t>(inverse[0][Clamp(e.first, 0, 4095)]);
      palette[i].green = static_cast<uint8_t>(inverse[1][Clamp(e.second, 0, 4095)]);
      palette[i].blue = static_cast<uint8_t>(inverse[2][Clamp(e.third, 0, 4095)]);
    } else if (e.state == 2 || e.state == 5) {
      palette[i] = QonZPixel32{e.given.blue, e.given.green, e.given.red, 0};
    }
  }
  return kPaletteSize;
}

int32_t QonZDecolor::GetNearest(int32_t red, int32_t green, int32_t blue) const {
  if (nodes.size() != kPaletteSize || cells.size() != kCellCount) return 0;
  // Error diffusion can push a colour outside the range, and CellOf needs it inside.
  red = Clamp(red, 0, precision[0] - 1);
  green = Clamp(green, 0, precision[1] - 1);
  blue = Clamp(blue, 0, precision[2] - 1);
  int32_t best = -1, bestDistance = 0;
  // Walks one cell list keeping the nearest entry; true when an entry within
  // the tolerance that improved on the best was met (in the own cell only a
  // distance of 0 ends the walk).
  auto walk = [&](int32_t cellIndex, bool stopWithinTolerance) {
    int32_t guard = 0;
    for (int32_t i = cells[cellIndex].head; i >= 0 && i < kPaletteSize && guard < kPaletteSize;
         i = nodes[i].next, ++guard) {
      // The entry's state is not tested here, so one that was merged away can win with the colour
      // it last had.
      const int32_t d = Distance(nodes[i], red, green, blue);
      if (best < 0 || d < bestDistance) {
        best = i;
        bestDistance = d;
        if (d == 0 || (stopWithinTolerance && d <= tolerance)) return true;
      }
    }
    return false;
  };
  const int32_t own = CellOf(red, green, blue);
  if (cells[own].head >= 0) {
    if (walk(own, false)) return best;
    // The own cell is searched in full before a match within the tolerance is accepted, so its
    // best entry is taken and not merely the first good one.
    if (best >= 0 && bestDistance <= tolerance) return best;
  }
  // Splits the index back into its steps: cell 135 gives 2, 0 and 7. Its neighbours are then red
  // 1..3, green 0..1 and blue 6..7, cut off at the edges of the cube.
  const int32_t cr = own / 64, cg = own / 8 % 8, cb = own % 8;
  for (int32_t r = std::max(cr - 1, 0); r <= std::min(cr + 1, 7); ++r) {
    for (int32_t g = std::max(cg - 1, 0); g <= std::min(cg + 1, 7); ++g) {
      for (int32_t b = std::max(cb - 1, 0); b <= std::min(cb + 1, 7); ++b) {
        const int32_t c = r * 64 + g * 8 + b;
        if (c != own && walk(c, true)) return best;
      }
    }
  }
  // Any entry from the surrounding cells is accepted, however far away it is. The search is
  // therefore approximate: a closer entry two cells off along one channel is not looked at.
  if (best >= 0) return best;
  for (int32_t i = 0; i < kPaletteSize; ++i) {
    if (nodes[i].state != 1 && nodes[i].state != 3) continue;
    const int32_t d = Distance(nodes[i], red, green, blue);
    if (best < 0 || d < bestDistance) {
      best = i;
      bestDistance = d;
      if (d <= tolerance) return best;
    }
  }
  // Index 0 is the answer when there is no entry to compare with.
  return best >= 0 ? best : 0;
}

int16_t QonZDecolor::Decolor(int32_t width, int32_t height) {
  EnsureSizes();
  if (!fetch || !store) return Code(Failure::CallbackMissing);
  return strength == 0 ? MapNearest(width, height) : MapDiffusing(width, height);
}

int16_t QonZDecolor::MapNearest(int32_t width, int32_t height) {
  return EachPixel(*this, 2, width, height, [&](int32_t x, int32_t y, int32_t w, const int32_t rgb[3]) {
    // Without a transparent entry, a transparent pixel is matched by the colour that was fetched
    // with it.
    const int32_t index = w == kTransparentWeight && transparentIndex >= 0 ? transparentIndex
                                                                          : GetNearest(rgb[0], rgb[1], rgb[2]);
    return store(x, y, index) != 0 ? Code(Failure::StoreFailed) : int16_t{0};
  });
}

void QonZDecolor::DisplayedColour(const QonZDecolorNode& node, int32_t out[3]) const {
  out[0] = node.first;
  out[1] = node.second;
  out[2] = node.third;
  if (quantiseMode < 1 || quantiseMode > 3) return;
  // Bits a display of the mode's depth keeps of red, green and blue.
  static constexpr uint8_t kMasks[4][3] = {{0xFF, 0xFF, 0xFF}, {0xF8, 0xFC, 0xF8}, {0xF8, 0xF8, 0xF8},
                                           {0xF0, 0xF0, 0xF0}};
  for (int c = 0; c < 3; ++c) {
    // The mask works on the byte value, so the colour goes through inverse and back through
    // forward. In mode 1, green 131 is cut to 128, and the diffused error then includes what the
    // display loses.
    const int32_t v8 = inverse[c][Clamp(out[c], 0, 4095)] & kMasks[quantiseMode][c];
    out[c] = forward[c][v8];
  }
}

int16_t QonZDecolor::MapDiffusing(int32_t width, int32_t height) {
  // The rgb field changes its role: first the error from the row above, then that plus the pixel's
  // colour, and once the pixel is mapped, the error for the pixel below.
  struct Entry {
    int32_t rgb[3];
    int32_t weight;
  };
  // Carries the error for the row below from row to row.
  std::vector<Entry> row(width > 0 ? static_cast<size_t>(width) : 0, Entry{{0, 0, 0}, 0});
  if (int32_t r = Notify(2, 0)) return Stopped(r);
  int32_t rgb[3];
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      const int32_t w = FetchGamma(x, y, rgb);
      if (w < 0) return Code(Failure::FetchFailed);
      Entry& e = row[x];
      e.weight = w;
      if (w == kTransparentWeight && transparentIndex >= 0) continue;
      for (int c = 0; c < 3; ++c) e.rgb[c] += rgb[c];
    }
    // Error meant for the pixel below and to the right. It waits here because that entry still
    // holds a colour of the current row.
    int32_t carry[3] = {0, 0, 0};
    for (int32_t x = 0; x < width; ++x) {
      Entry& e = row[x];
      const bool transparent = e.weight == kTransparentWeight && transparentIndex >= 0;
      const int32_t index = transparent ? transparentIndex : GetNearest(e.rgb[0], e.rgb[1], e.rgb[2]);
      if (store(x, y, index) != 0) return Code(Failure::StoreFailed);
      // A transparent pixel breaks the diffusion: error that reached it or was waiting in carry is
      // dropped and does not bleed through to the other side.
      if (transparent) {
        e = Entry{{0, 0, 0}, e.weight};
        carry[0] = carry[1] = carry[2] = 0;
        continue;
      }
      int32_t shown[3];
      DisplayedColour(nodes[index], shown);
      int32_t err[3];
      for (int c = 0; c < 3; ++c) {
        int32_t d = e.rgb[c] - shown[c];
        // Differences within the tolerance are treated as exact. Larger ones pass on the
        // strength's share: 50 at strength 90 gives 45.
        if (d >= -tolerance && d <= tolerance) d = 0;
        err[c] = d * strength / 100;
      }
      // The shortcut also needs an empty carry, which would otherwise be lost. The entry must be
      // cleared since it still holds the pixel's colour, which the next row would take for error.
      if (err[0] == 0 && err[1] == 0 && err[2] == 0 && carry[0] == 0 && carry[1] == 0 && carry[2] == 0) {
        e.rgb[0] = e.rgb[1] = e.rgb[2] = 0;
        continue;
      }
      const bool hasNext = x + 1 < width;
      for (int c = 0; c < 3; ++c) {
        const int32_t v = err[c];
        switch (kernel) {
          // Half to the right and the rest below: 5 splits into 2 and 3.
          case 0:
            if (hasNext) row[x + 1].rgb[c] += v / 2;
            e.rgb[c] = v - v / 2;
            break;
          case 1: {
            // Shares of 10, 10 and 7 in 27 for right, below and below right. The old carry is
            // added to this entry before it is replaced, and the new one takes the remainder, so
            // rounding loses nothing.
            const int32_t part = v * 10 / 27;
            if (hasNext) row[x + 1].rgb[c] += part;
            e.rgb[c] = part + carry[c];
            carry[c] = v - 2 * part;
            break;
          }
          default: {
            // Shares of 10, 10, 7 and 7 in 34 for right, below, below left and below right. The
            // entry at x - 1 is already finished, so adding to it reaches the next row. Shares
            // that fall outside the row are dropped.
            const int32_t part = v * 10 / 34;
            if (hasNext) row[x + 1].rgb[c] += part;
            e.rgb[c] = part + carry[c];
            if (x > 0) row[x - 1].rgb[c] += v * 7 / 34;
            carry[c] = v - v * 27 / 34;
            break;
          }
        }
      }
    }
    if (int32_t r = NotifyRow(2, y, height)) return Stopped(r);
  }
  if (int32_t r = Notify(2, 100)) return Stopped(r);
  return 0;
}

// Compares every pair along the list. Pairs without a built entry are skipped, as Thin could not
// merge them; with no pair left the result is kNoDistance.
int32_t QonZDecolor::GetMinNodeDistance(const QonZDecolorChainHead& head) const {
  const int64_t n = static_cast<int64_t>(nodes.size());
  auto valid = [&](int32_t i) { return i >= 0 && i < n; };
  int64_t best = kNoDistance;
  int64_t outer = 0;
  for (int32_t i = head.firstNode; valid(i) && outer < n; i = nodes[i].next, ++outer) {
    const QonZDecolorNode& a = nodes[i];
    int64_t inner = 0;
    for (int32_t j = a.next; valid(j) && inner < n; j = nodes[j].next, ++inner) {
      const QonZDecolorNode& b = nodes[j];
      if (a.state != 3 && b.state != 3) continue;
      best = std::min<int64_t>(best, Distance(a, b.first, b.second, b.third));
    }
  }
  return static_cast<int32_t>(best);
}
