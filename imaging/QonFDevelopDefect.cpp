// The defect-map stage and its calibration scan.
#include "imaging/QonFDevelopDefect.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "imaging/QonFDevelopRD_DIR.h"

namespace {

// Corrects sensor lines with a calibration map and repairs the pixels the map lists as defective.
// The same class fills that map from calibration frames, through Scan. In a run, ProcessNextLine
// asks for a five-line window, which pulls source lines through DefectSourceLine;
// PrepareDefectLine applies the gains and writes a mark beside each pixel, and ProcessNextLine
// then replaces marked pixels and drops the marks. Source and output rows have separate counters,
// because the window reads ahead. The map is held by pointer and must outlive the run.
constexpr int32_t kWhite16 = 65535;

uint8_t ShotIso(const DefectShotRecord& r) { return r.bytes[56]; }
// The record is plain bytes, so the double is copied out rather than read through a cast pointer.
double ShotTime(const DefectShotRecord& r) {
  double t;
  std::memcpy(&t, r.bytes + 64, sizeof t);
  return t;
}
int32_t OwnChannel(int32_t x, int32_t y) { return BayerSiteChannel(BayerSite(x, y)); }
// The site index of the map's tables: 0 blue, 1 and 2 green, 3 red.
int32_t SiteIndex(int32_t x, int32_t y) { return BayerSite(x, y); }
uint16_t Sat(int64_t v) { return uint16_t(std::clamp<int64_t>(v, 0, kWhite16)); }

// Window lines hold four samples a pixel: three colours and the mark.
int32_t DefectMark(const uint16_t* row, int32_t x) { return row[4 * size_t(x) + 3]; }
int32_t FirstSample(const uint16_t* row, int32_t x) { return row[4 * size_t(x)]; }

// Whether pixel x's first sample lies outside the range of up to three
// unmarked pixels of its colour on each side of the line (so also when
// none is found).
bool IsDefectOutlier(const uint16_t* line, int32_t x, int32_t w) {
  // The limits start inverted, so with no unmarked pixel found any sample lies below lo and the
  // answer is true.
  int32_t lo = INT32_MAX, hi = INT32_MIN, found = 0;
  auto take = [&](int32_t c) {
    if (DefectMark(line, c)) return;
    lo = std::min(lo, FirstSample(line, c));
    hi = std::max(hi, FirstSample(line, c));
    ++found;
  };
  // Steps of two stay on the same colour of the Bayer row. Marked pixels are passed over without
  // counting towards the three.
  for (int32_t c = x - 2; c >= 0 && found < 3; c -= 2) take(c);
  // Starting the count again gives the right side its own three pixels, while lo and hi carry on
  // from the left.
  found = 0;
  for (int32_t c = x + 2; c < w && found < 3; c += 2) take(c);
  return FirstSample(line, x) < lo || FirstSample(line, x) > hi;
}

// Pixel x of out becomes the mean of the unmarked pixels of its colour at
// columns x - 2, x, x + 2 of the three window rows (rows[1] the current
// line), with the nearest unmarked pixel past a marked neighbour of the
// line when fewer than 4 were found; it stays as it is when none is.
void AverageDefectNeighbours(const uint16_t* const rows[3], int32_t x, int32_t w, uint16_t* out) {
  const uint16_t* cur = rows[1];
  // No overflow is possible: at most nine samples of 65535 are added for each channel.
  uint32_t sum[3] = {0, 0, 0};
  int32_t count = 0;
  auto add = [&](const uint16_t* row, int32_t c) {
    for (int k = 0; k < 3; ++k) sum[k] += row[4 * size_t(c) + k];
    ++count;
  };
  // The pixel under repair carries a mark itself, so the test below keeps it out of its own mean.
  for (int32_t k = 0; k < 3; ++k)
    for (int32_t dc = -2; dc <= 2; dc += 2) {
      const int32_t c = std::clamp(x + dc, 0, w - 1);
      if (!DefectMark(rows[k], c)) add(rows[k], c);
    }
  if (count < 4) {
    // The search goes further out only when the near neighbour is marked; an unmarked one has
    // already been added above.
    if (x >= 2 && DefectMark(cur, x - 2))
      for (int32_t c = x - 4; c >= 0; c -= 2)
        if (!DefectMark(cur, c)) {
          add(cur, c);
          break;
        }
    if (x < w - 2 && DefectMark(cur, x + 2))
      for (int32_t c = x + 4; c < w; c += 2)
        if (!DefectMark(cur, c)) {
          add(cur, c);
          break;
        }
  }
  // Window pixels are four samples apart but output pixels three. Without a usable neighbour the
  // value already copied to out remains, and a division by zero is avoided.
  if (count >= 1)
    for (int k = 0; k < 3; ++k) out[3 * size_t(x) + k] = uint16_t(sum[k] / uint32_t(count));
}

}  // namespace

// The three tables exist together or not at all, so a failure on one releases the others. On a map
// that already has them, the call only restores the defaults and empties the tables.
int16_t DefectMap::Allocate() {
  if (!IsAllocated()) {
    // Each pixel has seven entries: entry 0 is the flat gain and entries 1 to 6 are the dark
    // values from Scan modes 3 to 8.
    pixelTable.reset(new (std::nothrow) uint16_t[size_t(kRows) * kColumns * 7]());
    seamTable.reset(new (std::nothrow) uint16_t[size_t(kRows) * 7 * 2 * 3]());
    defects.reset(new (std::nothrow) Defect[kMaxDefects]());
    if (!IsAllocated()) {
      pixelTable.reset();
      seamTable.reset();
      defects.reset();
      return kFilterFailed;
    }
  }
  SetDefaults();
  return 0;
}

// Allocated tables keep their storage and are only zeroed; a map without tables is accepted too. A
// zeroed flat gain makes PrepareDefectLine copy the pixel unscaled.
void DefectMap::SetDefaults() {
  auto tables = std::move(pixelTable);
  auto seams = std::move(seamTable);
  auto list = std::move(defects);
  DefectMap fresh;
  fresh.darkOn = 0, fresh.seamOn = 0;
  // Everything but the three tables from a fresh map.
  std::memcpy(blockMean, fresh.blockMean, sizeof blockMean);
  std::memcpy(seamColumn, fresh.seamColumn, sizeof seamColumn);
  std::memcpy(blockRect, fresh.blockRect, sizeof blockRect);
  std::memcpy(scanRect, fresh.scanRect, sizeof scanRect);
  detectPercent = fresh.detectPercent, markLow = fresh.markLow, markHigh = fresh.markHigh;
  flatLimit = fresh.flatLimit, flatLimitNear = fresh.flatLimitNear;
  std::memcpy(segmentGain, fresh.segmentGain, sizeof segmentGain);
  defectCount = 0;
  std::memcpy(flatLevel, fresh.flatLevel, sizeof flatLevel);
  flatValid = darkValid = seamValid = darkOn = seamOn = 0;
  for (auto& d : darkFrame) d = DarkFrame{};
  std::memset(seamIso, 0, sizeof seamIso);
  std::memset(seamLevel, 0, sizeof seamLevel);
  pixelTable = std::move(tables);
  seamTable = std::move(seams);
  defects = std::move(list);
  if (pixelTable) std::memset(pixelTable.get(), 0, size_t(kRows) * kColumns * 7 * 2);
  if (seamTable) std::memset(seamTable.get(), 0, size_t(kRows) * 7 * 2 * 3 * 2);
  if (defects) std::memset(static_cast<void*>(defects.get()), 0, sizeof(Defect) * kMaxDefects);
}

int16_t QonFDevelopDefect::Init(FilterInfo* info) {
  if (info) *info = FilterInfo{1, uint32_t(DefectMap::kBytes)};
  PrepareFilterTables();
  return 0;
}

// block must point to a constructed DefectMap, not to raw memory of that size, because a method is
// called on it.
int16_t QonFDevelopDefect::SetDefaultParam(void* block) {
  if (block) static_cast<DefectMap*>(block)->SetDefaults();
  return 0;
}

int16_t QonFDevelopDefect::CheckBitsPerPixel(int32_t bits) { return bits == 48 ? 0 : kFilterBadFormat; }

// No map can be passed this way, so the call ends in a failure status even for a good description.
// Runs are started through ExecuteWithMap.
int16_t QonFDevelopDefect::Execute(const FilterRunDescription* in, FilterRunDescription* out, FilterLineReader reader,
                                   const void*) {
  return ExecuteWithMap(in, out, reader, nullptr, nullptr);
}

int16_t QonFDevelopDefect::ExecuteWithMap(const FilterRunDescription* in, FilterRunDescription* out,
                                          FilterLineReader reader, DefectMapSwitches* map,
                                          const DefectShotRecord* record) {
  if (!in) return kFilterFailed;
  if (in->reservedFlag) return kFilterRunRefused;
  if (const int16_t st = CheckBitsPerPixel(in->bitsPerPixel)) return st;
  auto* m = dynamic_cast<DefectMap*>(map);
  if (!m || !m->IsAllocated()) return kFilterFailed;
  map_ = m;
  // Without a record the one from an earlier call stays in use.
  if (record) record_ = *record;
  if (out) *out = *in;
  source_ = reader;
  FilterRunDescription wide = *in;
  // The window's lines are wider than the source's: a fourth 16-bit sample per pixel holds the
  // defect mark, hence 64 bits against 48.
  wide.bitsPerPixel = 64;
  const int16_t st = SetupBuffers(&wide, DefectSourceLine, 5);
  if (st == 0) {
    workLine_.reset(new (std::nothrow) uint16_t[size_t(std::max(in->width, 1)) * 3]);
    if (!workLine_) return kFilterFailed;
  }
  // The three positions must return to zero together, since the map rows and the defect cursor
  // both follow the source row.
  sourceRow_ = outRow_ = cursor_ = 0;
  return st;
}

int16_t QonFDevelopDefect::EndRun() {
  workLine_.reset();
  return QonFBuffer::EndRun();
}

// Once the work line is gone, DefectSourceLine answers kFilterFailed until ExecuteWithMap
// allocates it again.
int16_t QonFDevelopDefect::ResetRun() {
  workLine_.reset();
  return 0;
}

// The reserved argument is the scan mode. No shot record is passed, so Scan uses its substitute
// values for ISO and time.
int16_t QonFDevelopDefect::PreScan(const FilterRunDescription* run, FilterLineReader reader, void* lineContext,
                                   void* result, uint32_t reserved) {
  return Scan(run, reader, lineContext, static_cast<DefectMap*>(result), int32_t(reserved), nullptr);
}

// A curve of three straight pieces through (p, a), (q, b) and (r, c), starting at zero. With g =
// 4096, points 50, 150, 350 and levels 100, 200, 400, an input of 100 gives 150 and one of 250
// gives 300. A piece shorter than 1 returns the level at its lower end, which avoids a division by
// zero.
int32_t QonFDevelopDefect::SeamCurve(int32_t a, int32_t b, int32_t c, int32_t p, int32_t q, int32_t r, int32_t g,
                                     int32_t v) {
  const int64_t u = int64_t(g) * v / 4096;
  if (u <= p) return p < 1 ? 0 : int32_t(int64_t(a) * v / p);
  if (u > q) return r - q < 1 ? b : int32_t(int64_t(c - b) * (v - q) / (r - q) + b);
  return q - p < 1 ? a : int32_t(int64_t(b - a) * (v - p) / (q - p) + a);
}

// Up to t1 the dark value grows in proportion to time; beyond it, the line through both frames is
// followed, also past t2. With 80 at time 8 and 200 at time 32, time 4 gives 40 and time 20 gives
// 140.
int32_t QonFDevelopDefect::DarkValue(double t, double t1, int32_t d1, double t2, int32_t d2) {
  if (t <= t1) return t1 == 0 ? 0 : int32_t(std::lround(t / t1 * d1));
  if (t1 == t2) return d1;
  return int32_t(std::lround(d1 + double(d1 - d2) * (t - t1) / (t1 - t2)));
}

// level is a percentage of the expected value. With limits of 10 and 30, a level of 95 gives mark
// 1, 75 gives 2 and 60 gives 3.
int32_t QonFDevelopDefect::Mark(int32_t level, int32_t low, int32_t high) {
  const int32_t d = std::abs(level - 100);
  return d > high ? 3 : d <= low ? 1 : 2;
}

int16_t QonFDevelopDefect::DefectSourceLine(void* self, void* line) {
  auto* s = static_cast<QonFDevelopDefect*>(self);
  if (!s->source_ || !s->workLine_) return kFilterFailed;
  if (const int16_t st = s->source_(s->sourceContext_, s->workLine_.get())) return st;
  // A null line still uses up a source row, and the counter moves on with it, so later lines keep
  // matching their map rows.
  if (line) s->PrepareDefectLine(s->sourceRow_, static_cast<uint16_t*>(line));
  ++s->sourceRow_;
  return 0;
}

void QonFDevelopDefect::PrepareDefectLine(int32_t y, uint16_t* out) {
  const DefectMap& m = *map_;
  const int32_t w = run_.width;
  const uint16_t* in = workLine_.get();
  const bool rowInMap = y >= 0 && y < DefectMap::kRows;
  auto copy = [&](int32_t x) {
    std::memcpy(out + 4 * size_t(x), in + 3 * size_t(x), 6);
    out[4 * size_t(x) + 3] = 0;
  };
  auto scaled = [&](int32_t x, int64_t gain) {
    for (int k = 0; k < 3; ++k) out[4 * size_t(x) + k] = Sat(int64_t(in[3 * size_t(x) + k]) * gain / 4096);
    out[4 * size_t(x) + 3] = 0;
  };
  // 4096 stands for a gain of one. Only when both segment gains are neutral do the per-pixel
  // table, seam curves and dark values apply; otherwise the segment gains are the sole correction.
  if (m.segmentGain[0] == 4096 && m.segmentGain[1] == 4096) {
    if (!m.flatValid) {
      for (int32_t x = 0; x < w; ++x) copy(x);
    } else {
      const int32_t iso = ShotIso(record_);
      // Three ISO steps are a factor of two: a reference of 10 and a shot at 13 give 2048, half of
      // 4096.
      const int32_t g = int32_t(std::lround(std::pow(2.0, (int32_t(m.seamIso[0]) - iso) / 3.0) * 4096));
      const bool seams = m.seamOn && m.seamValid;
      const bool dark = m.darkOn && m.darkValid;
      const int32_t cls = iso < 13 ? 0 : iso <= 15 ? 1 : 2;
      const double t = ShotTime(record_);
      // Each ISO class owns two neighbouring dark frames, and their pixel entries are 1 + 2 * cls
      // and 2 + 2 * cls, the order in which Scan stores modes 3 to 8.
      const DefectMap::DarkFrame& f1 = m.darkFrame[2 * cls];
      const DefectMap::DarkFrame& f2 = m.darkFrame[2 * cls + 1];
      for (int32_t x = 0; x < w; ++x) {
        if (!rowInMap || x >= DefectMap::kColumns) {
          copy(x);  // beyond the map: uncorrected
          continue;
        }
        const uint16_t* px = m.Pixel(y, x);
        const int32_t site = SiteIndex(x, y);
        int32_t seam = -1;
        // Three columns on each side and the seam itself make seven, which matches the offsets 0
        // to 6 used to index the seam table.
        if (seams && std::abs(x - m.seamColumn[0]) <= 3)
          seam = 0;
        else if (seams && std::abs(x - m.seamColumn[1]) <= 3)
          seam = 1;
        if (seam >= 0) {
          const int32_t col = m.seamColumn[seam];
          const uint16_t* pqr = const_cast<DefectMap&>(m).Seam(y, x - col + 3, seam);
          int32_t abc[3];
          for (int k = 0; k < 3; ++k) {
            // Seam s lies between segments s and s + 1, so these are the levels on its two sides;
            // the seam column itself takes their mean.
            const int32_t left = m.seamLevel[seam][site][k], right = m.seamLevel[seam + 1][site][k];
            abc[k] = x < col ? left : x > col ? right : (left + right) / 2;
          }
          const int32_t v = in[3 * size_t(x) + OwnChannel(x, y)];
          const uint16_t s = Sat(SeamCurve(abc[0], abc[1], abc[2], pqr[0], pqr[1], pqr[2], g, v));
          out[4 * size_t(x)] = out[4 * size_t(x) + 1] = out[4 * size_t(x) + 2] = s;
          out[4 * size_t(x) + 3] = 0;
        } else if (px[0] < 1) {
          copy(x);
        } else {
          scaled(x, px[0]);
        }
        // The dark value is subtracted after the gain or seam curve, and Sat stops the result at
        // zero.
        if (dark) {
          const int32_t d = DarkValue(t, f1.time, px[1 + 2 * cls], f2.time, px[2 + 2 * cls]);
          for (int k = 0; k < 3; ++k) out[4 * size_t(x) + k] = Sat(int64_t(out[4 * size_t(x) + k]) - d);
        }
      }
    }
  } else {
    for (int32_t x = 0; x < w; ++x) {
      if (x < m.seamColumn[0])
        copy(x);
      else
        scaled(x, m.segmentGain[x < m.seamColumn[1] ? 0 : 1]);
    }
  }
  // The defects of the row (the list is sorted by row: a cursor walks it).
  const int32_t n = std::min(m.defectCount, DefectMap::kMaxDefects);
  while (cursor_ < n && m.defects[cursor_].y < y) ++cursor_;
  // cursor_ stays on the row's first entry and never moves back, so rows must be prepared in
  // rising order. The mark replaces the 0 written with the pixel above.
  for (int32_t i = cursor_; i < n && m.defects[i].y == y; ++i) {
    const DefectMap::Defect& d = m.defects[i];
    if (d.x >= 0 && d.x < w) out[4 * size_t(d.x) + 3] = uint16_t(Mark(d.level, m.markLow, m.markHigh));
  }
}

int16_t QonFDevelopDefect::ProcessNextLine(void* lineContext, void* outLine) {
  // This must be set before the window is fetched: GetLineWindow is given this object as context,
  // and DefectSourceLine passes sourceContext_ on to the real reader.
  sourceContext_ = lineContext;
  uint8_t* win[5] = {};
  if (const int16_t st = GetLineWindow(this, win)) return st;
  const int32_t y = outRow_++, w = run_.width, h = run_.height;
  // Rows two above and below, mirrored inward beyond the frame (same colour).
  const uint16_t* rows[3];
  // At y = 0 the row two above mirrors to row 2, which is win[4], as the middle entry is win[2].
  for (int32_t k = 0; k < 3; ++k)
    rows[k] = reinterpret_cast<const uint16_t*>(win[2 + DevelopMirror2(y - 2 + 2 * k, h) - y]);
  const uint16_t* cur = rows[1];
  auto* out = static_cast<uint16_t*>(outLine);
  auto first = [cur](int32_t x) { return FirstSample(cur, x); };
  const DefectMap& m = *map_;
  for (int32_t x = 0; x < w; ++x) {
    std::memcpy(out + 3 * size_t(x), cur + 4 * size_t(x), 6);
    const int32_t mk = DefectMark(cur, x);
    if (mk < 1 || mk > 3) continue;
    // The flatness test reads from x - 3 to x + 4, so the first three and last four columns are
    // repaired without it.
    const bool edge = x < 3 || x >= w - 4;
    bool fix = mk == 3 || edge;
    if (!fix) {
      const bool flat = first(x + 3) - first(x - 1) <= m.flatLimit && first(x + 2) - first(x - 2) <= m.flatLimit &&
                        first(x - 1) - first(x - 3) <= m.flatLimitNear &&
                        first(x + 4) - first(x + 2) <= m.flatLimitNear;
      // Mark 1 is repaired only on flat ground, mark 2 also when the pixel stands out from its
      // line, and mark 3 in every case.
      fix = flat || (mk == 2 && IsDefectOutlier(cur, x, w));
    }
    // The means are taken from the window rows, not from out, so a repaired pixel does not
    // influence the next repair.
    if (fix) AverageDefectNeighbours(rows, x, w, out);
  }
  return 0;
}

// Each call reads one calibration frame, and mode selects what is learned: 0 the mean levels per
// segment and site, 1 the defects and segment gains, 2 the flat gains, 3 to 8 the dark frames, 9
// to 11 the three points of the seam curves. Mode 1 compares against the means of mode 0, so that
// must run first.
int16_t QonFDevelopDefect::Scan(const FilterRunDescription* desc, FilterLineReader reader, void* context,
                                DefectMap* map, int32_t mode, const DefectShotRecord* record) {
  if (!desc || !reader || !map || !map->IsAllocated()) return kFilterFailed;
  DefectMap& m = *map;
  const int32_t w = desc->width, h = desc->height;
  if (w < 1 || h < 1) return kFilterFailed;
  std::unique_ptr<uint16_t[]> line(new (std::nothrow) uint16_t[size_t(w) * 3]);
  if (!line) return kFilterFailed;
  // scanRect cut to the map and the frame.
  const int32_t left = std::max(m.scanRect[0], 0), top = std::max(m.scanRect[1], 0);
  const int32_t right = std::min({m.scanRect[2], w, DefectMap::kColumns});
  const int32_t bottom = std::min({m.scanRect[3], h, DefectMap::kRows});
  // Modes 0 and 1 stop at the bottom of the scan rectangle, while the others read the whole frame.
  const int32_t rows = (mode == 0 || mode == 1) ? std::max(bottom, 0) : h;
  const uint8_t iso = record ? ShotIso(*record) : 10;
  auto sample = [&](int32_t x, int32_t y) { return int32_t(line[3 * size_t(x) + OwnChannel(x, y)]); };
  auto inSegment = [&](int32_t x, int32_t* seg) {
    if (x < left || x >= right) return false;
    if (x < m.seamColumn[0]) return *seg = 0, true;
    if (x > m.seamColumn[0] && x < m.seamColumn[1]) return *seg = 1, true;
    if (x > m.seamColumn[1]) return *seg = 2, true;
    return false;  // the seam columns themselves
  };
  auto inBlock = [&](int32_t b, int32_t x, int32_t y) {
    const int32_t* r = m.blockRect[b];
    return x >= r[0] && x < r[2] && y >= r[1] && y < r[3];
  };
  int64_t sums[3][4] = {}, counts[3][4] = {};
  int64_t blockSum[3] = {}, blockCount[3] = {};
  if (mode == 1) m.defectCount = 0;
  int16_t status = 0;
  int32_t y = 0;
  for (; y < rows; ++y) {
    status = reader(context, line.get());
    if (status) break;
    const bool inMap = y < DefectMap::kRows;
    if (mode == 0 || mode == 1) {
      // Rows above the rectangle are still read, because the reader delivers lines in sequence.
      if (y < top) continue;
      for (int32_t x = left; x < right; ++x) {
        int32_t seg;
        if (!inSegment(x, &seg)) continue;
        const int32_t site = SiteIndex(x, y), v = sample(x, y);
        if (mode == 0) {
          sums[seg][site] += v, ++counts[seg][site];
          continue;
        }
        const int32_t mean = m.blockMean[seg][site];
        // With a mean of 2000, a sample of 1500 has level 75 and deviates by 25.
        const int32_t level = mean > 0 ? int32_t(int64_t(v) * 100 / mean) : 100;  // no mean: no defect
        if (std::abs(level - 100) > m.detectPercent) {
          // A full list drops further defects but the scan continues. Appending row by row gives
          // the order that the cursor in PrepareDefectLine depends on.
          if (m.defectCount < DefectMap::kMaxDefects) m.defects[m.defectCount++] = {x, y, level};
        } else if (inBlock(seg, x, y)) {
          blockSum[seg] += v, ++blockCount[seg];
        }
      }
    } else if (mode == 2 && inMap) {
      for (int32_t x = 0; x < std::min(w, DefectMap::kColumns); ++x) {
        const int32_t v = sample(x, y);
        // A sample at half the flat level gets 8192, a gain of two. A zero sample takes the
        // largest gain instead of dividing by zero.
        m.Pixel(y, x)[0] = v == 0 ? 65535 : uint16_t(std::min<int64_t>(65535, int64_t(m.flatLevel[SiteIndex(x, y)]) * 4096 / v));
      }
    } else if (mode >= 3 && mode <= 8 && inMap) {
      for (int32_t x = 0; x < std::min(w, DefectMap::kColumns); ++x) m.Pixel(y, x)[mode - 2] = uint16_t(sample(x, y));
    } else if (mode >= 9 && mode <= 11) {
      const int32_t j = mode - 9;
      for (int32_t s = 0; s < 2 && inMap; ++s)
        for (int32_t o = -3; o <= 3; ++o) {
          const int32_t x = m.seamColumn[s] + o;
          if (x >= 0 && x < w && x < DefectMap::kColumns) m.Seam(y, o + 3, s)[j] = uint16_t(sample(x, y));
        }
      for (int32_t b = 0; b < 3; ++b)
        for (int32_t x = std::max(m.blockRect[b][0], 0); x < std::min(m.blockRect[b][2], w); ++x)
          if (inBlock(b, x, y)) sums[b][SiteIndex(x, y)] += sample(x, y), ++counts[b][SiteIndex(x, y)];
    }
  }
  // After a reader error the averages and valid flags are not updated, but table entries and
  // defects from the rows already read remain.
  const bool whole = status == 0 && y == rows;
  if (mode == 0 && whole) {
    for (int s = 0; s < 3; ++s)
      for (int k = 0; k < 4; ++k) m.blockMean[s][k] = counts[s][k] ? int32_t(sums[s][k] / counts[s][k]) : 0;
  } else if (mode == 1 && whole) {
    // The outer segments against the middle one; a middle block of no
    // level keeps the gains.
    const double middle = blockCount[1] ? double(blockSum[1]) / double(blockCount[1]) : 0;
    for (int k = 0; k < 2; ++k) {
      const int32_t b = k == 0 ? 0 : 2;
      if (middle > 0 && blockCount[b]) m.segmentGain[k] = int32_t(std::lround(double(blockSum[b]) / double(blockCount[b]) / middle * 4096));
    }
  } else if (mode == 2 && whole) {
    m.flatValid = 1;
  } else if (mode >= 3 && mode <= 8) {
    const int32_t k = mode - 3;
    // ISO and time are stored even when the frame was cut short; without a record, the first frame
    // of each pair counts as time 8 and the second as 32.
    m.darkFrame[k].iso = iso;
    m.darkFrame[k].time = record ? ShotTime(*record) : (k % 2 == 0 ? 8.0 : 32.0);
    if (whole) m.darkValid = 1;  // only a frame read whole
  } else if (mode >= 9 && mode <= 11) {
    const int32_t j = mode - 9;
    // Entry 0, set by mode 9, is the reference from which PrepareDefectLine derives its ISO gain.
    m.seamIso[j] = iso;
    if (whole) {
      for (int b = 0; b < 3; ++b)
        for (int s = 0; s < 4; ++s) m.seamLevel[b][s][j] = counts[b][s] ? int32_t(sums[b][s] / counts[b][s]) : 0;
      m.seamValid = 1;
    }
  }
  return status;
}
