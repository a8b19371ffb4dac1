// Colour-dependent HSV curves: merging lines, building maps, the table
// file and applying the curves to pixel rows.
#include "QonBasicLibs/colour/HsvAdjustTable.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "QonBasicLibs/colour/QonZHsvConversion.h"
#include "QonBasicLibs/core/QonZDoubleMath.h"

namespace {

// Keeps three families of 256-byte curves, for hue, saturation and value, and bends pixels with
// them. LoadFile reads lines of band ranges and powers, the Set functions pass them to Merge with
// their own family, and Merge combines them with the stored powers and has BuildMap compute the
// curves. Apply and AdjustPixel turn a pixel into HSV, let Blend mix four neighbouring curves for
// each component, and convert back. A family is a flat array with 16 entries per band, and an
// entry without a map stands for the identity. One identity flag per family lets the pixel loops
// skip work, so it must be cleared as soon as one entry bends anything.
constexpr int32_t kLineLimit = 511;

bool NearOne(double x) { return x >= 1 - 1e-10 && x <= 1 + 1e-10; }

// A double limited to 0..255, truncated (NaN gives 0).
uint8_t ByteOf(double v) {
  // Written as a negation so that NaN, which fails every comparison, ends here too. The test for
  // 255 comes before the cast because converting a double outside the target's range is undefined.
  if (!(v > 0)) return 0;
  return v >= 255 ? 255 : static_cast<uint8_t>(v);
}

// The merge rule: pulls in one direction keep the stronger one.
double MergePower(double old, double incoming) {
  // 1.0 is neutral. 0.5 with 0.8 stays 0.5, and 1.5 with 2.0 becomes 2.0; a stored 1.0 takes over
  // whatever comes in.
  if (old <= 1.0 && incoming <= 1.0) return std::min(old, incoming);
  if (old >= 1.0 && incoming >= 1.0) return std::max(old, incoming);
  // Pulls in opposite directions: the later one wins, so 0.5 followed by 1.5 gives 1.5 and the
  // order of lines matters.
  return incoming;
}

// Zero is allowed; a negative power would send the dark end of a curve to infinity.
bool UsablePower(double p) { return std::isfinite(p) && p >= 0; }

// The file for reading when it is a regular file, else null. The path is
// looked at before it is opened (opening a device can act on it), and the
// descriptor once more after a non-blocking open (the name may have been
// replaced in between; a FIFO opened so never waits for a writer).
FILE* OpenRegularFile(const char* path) {
  struct stat st {};
  if (stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
  // O_NOCTTY keeps a terminal from becoming the controlling one, and O_CLOEXEC keeps the
  // descriptor out of programs started later.
  const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return nullptr;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return nullptr;
  }
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  // On success the stream owns the descriptor and fclose releases it; on failure it is still ours
  // to close.
  FILE* f = fdopen(fd, "r");
  if (!f) close(fd);
  return f;
}

}  // namespace

// Each entry owns its map, which is why CopyFrom copies the bytes and not the pointer.
HsvAdjustEntry::~HsvAdjustEntry() { delete[] map; }

// Bends the levels around the pivot L by the contrast power c, then applies the gamma g to the
// result. Leaves map null when the outcome is the identity or when memory runs out.
void HsvAdjustEntry::BuildMap(double g, double c, uint8_t L) {
  const bool gOne = NearOne(g), cOne = NearOne(c);
  if (gOne && cOne) {
    delete[] map;
    map = nullptr;
    return;
  }
  if (!map) map = new (std::nothrow) uint8_t[256];
  if (!map) return;  // the parameters stay stored; the entry maps nothing
  // With L = 128 and c = 2, level 64 becomes 128 - 128 x 0.5^2 = 96 and level 192 becomes about
  // 160: a power above 1 draws levels towards the pivot, one below 1 pushes them away. Neither
  // division can be by zero: i < L rules out L = 0, and i > L rules out L = 255.
  auto u = [&](int32_t i) -> double {
    if (i < L) return L - L * std::pow(double(L - i) / L, c);
    if (i == L) return L;
    return L + (255.0 - L) * std::pow(double(i - L) / (255 - L), c);
  };
  // The ends are fixed by hand and left out of the loop. With a gamma of 0, pow(0, 0) is 1 and
  // would turn black into 255.
  map[0] = 0;
  map[255] = 255;
  for (int32_t i = 1; i < 255; ++i) {
    double m;
    // A power of about 1 is left out of the formula, since its rounding error, once truncated,
    // could cost a level.
    if (gOne)
      m = u(i);
    else if (cOne)
      m = 255 * std::pow(i / 255.0, g);
    else
      m = 255 * std::pow(u(i) / 255, g);
    map[i] = ByteOf(m);
  }
  // Powers close to 1 can still truncate to the identity: a gamma of 0.99999 raises a level by
  // less than 0.001. Such a map is dropped, so that null remains the mark of an identity.
  for (int32_t i = 0; i < 256; ++i)
    if (map[i] != i) return;
  delete[] map;
  map = nullptr;
}

// Spreads one line over the 16 entries of each band from first to last. The powers run linearly
// from g0 and c0 at entry 0 to g15 and c15 at entry 15, are raised to strength / 255 and merged
// with the stored ones. With g0 = 1 and g15 = 2.5, entry 5 gets (10 x 1 + 5 x 2.5) / 15 = 1.5 at
// strength 255.
int16_t HsvAdjustTable::Merge(HsvAdjustEntry* family, int32_t bands, uint8_t* identity, int32_t first, int32_t last,
                              double g0, double g15, double c0, double c15, int32_t p0, int32_t p15,
                              uint16_t strength) {
  // Comes before the range check, so an empty range succeeds whatever its bands are. Strength 0
  // has to stop here: its powers would all be 1, but the pivots could still be lowered.
  if (strength == 0 || first > last) return 0;
  // Bands outside the family and powers that are not usable address nothing
  // sensible: the line changes nothing.
  if (first < 0 || last >= bands || !UsablePower(g0) || !UsablePower(g15) || !UsablePower(c0) ||
      !UsablePower(c15))
    return kUnreadableLine;
  const double e = strength * (1.0 / 255);
  for (int32_t b = first; b <= last; ++b) {
    for (int32_t k = 0; k < 16; ++k) {
      HsvAdjustEntry& en = family[16 * b + k];
      const double gn = std::pow(((15 - k) * g0 + k * g15) * (1.0 / 15), e);
      const double cn = std::pow(((15 - k) * c0 + k * c15) * (1.0 / 15), e);
      const uint8_t P = static_cast<uint8_t>(std::clamp((p0 * (15 - k) + p15 * k) / 15, 0, 255));
      const double g = MergePower(en.gamma, gn), c = MergePower(en.contrast, cn);
      // The lowest pivot merged so far stays, whatever the direction of the powers.
      const uint8_t p = std::min(en.pivot, P);
      // An entry that keeps its three parameters keeps its map too, which saves 254 levels of pow.
      if (!(g == en.gamma && c == en.contrast && p == en.pivot)) {
        en.gamma = g;
        en.contrast = c;
        en.pivot = p;
        if (QonZIsNear(g, 1.0, -1) && QonZIsNear(c, 1.0, -1)) {
          delete[] en.map;
          en.map = nullptr;
          en.identity = 1;
        } else {
          en.BuildMap(g, c, p);
          // Taken from the map and not from the powers, so it also covers a curve that truncated
          // to the identity and a failed allocation.
          en.identity = en.map == nullptr;
        }
      }
      // Only ever cleared here. A family whose entries have all returned to neutral keeps its flag
      // at 0 and still goes through the pixel loops.
      if (!en.identity) *identity = 0;
    }
  }
  return 0;
}

// Deep copy that reuses the maps already allocated. After a failed allocation the rest is still
// copied, and false tells the caller that some curves are missing.
bool HsvAdjustTable::CopyFrom(const HsvAdjustTable& other) {
  if (&other == this) return true;
  auto copy = [](HsvAdjustEntry* to, const HsvAdjustEntry* from, int32_t n) {
    bool ok = true;
    for (int32_t i = 0; i < n; ++i) {
      to[i].gamma = from[i].gamma;
      to[i].contrast = from[i].contrast;
      to[i].pivot = from[i].pivot;
      to[i].identity = from[i].identity;
      // The target's old map has to go, or its former curve would stay in force.
      if (!from[i].map) {
        delete[] to[i].map;
        to[i].map = nullptr;
        continue;
      }
      if (!to[i].map) to[i].map = new (std::nothrow) uint8_t[256];
      if (!to[i].map) {
        ok = false;
        continue;
      }
      std::memcpy(to[i].map, from[i].map, 256);
    }
    return ok;
  };
  // A plain & and not &&, so that all three families are copied even when an earlier one fails.
  const bool ok = copy(hue_, other.hue_, 256) & copy(saturation_, other.saturation_, 512) &
                  copy(value_, other.value_, 512);
  hueIdentity_ = other.hueIdentity_;
  saturationIdentity_ = other.saturationIdentity_;
  valueIdentity_ = other.valueIdentity_;
  return ok;
}

// The 16 bands are saturation levels, and the 16 entries in each are value levels.
int16_t HsvAdjustTable::SetHueEntries(int32_t first, int32_t last, double g0, double g15, double c0, double c15,
                                      int32_t p0, int32_t p15, uint16_t strength) {
  return Merge(hue_, 16, &hueIdentity_, first, last, g0, g15, c0, c15, p0, p15, strength);
}

// The 32 bands are hue sectors, with value levels inside each.
int16_t HsvAdjustTable::SetSaturationEntries(int32_t first, int32_t last, double g0, double g15, double c0,
                                             double c15, int32_t p0, int32_t p15, uint16_t strength) {
  return Merge(saturation_, 32, &saturationIdentity_, first, last, g0, g15, c0, c15, p0, p15, strength);
}

// The 32 bands are hue sectors again, but the entries inside are saturation levels.
int16_t HsvAdjustTable::SetValueEntries(int32_t first, int32_t last, double g0, double g15, double c0, double c15,
                                        int32_t p0, int32_t p15, uint16_t strength) {
  return Merge(value_, 32, &valueIdentity_, first, last, g0, g15, c0, c15, p0, p15, strength);
}

// Merges the file's lines into the curves already present instead of replacing them. A bad line
// does not stop the reading: later good lines still count, and the status reports that at least
// one failed.
int16_t HsvAdjustTable::LoadFile(const char* path, uint16_t strength) {
  if (strength == 0) return 0;
  if (!path) return kCannotOpen;
  FILE* f = OpenRegularFile(path);
  if (!f) return kCannotOpen;
  enum { kNone, kHue, kSaturation, kValue } section = kNone;
  int16_t status = 0;
  // Room for 511 characters, the newline and the terminator.
  char line[kLineLimit + 2];
  while (std::fgets(line, sizeof line, f)) {
    const size_t n = std::strlen(line);
    // A last line without a newline is accepted through feof. The test of n protects line[n - 1]
    // when a line begins with a zero byte.
    if (n > 0 && line[n - 1] != '\n' && !std::feof(f)) {
      // Longer than a line may be: consumed whole, unreadable in a section.
      int ch;
      while ((ch = std::fgetc(f)) != EOF && ch != '\n') {
      }
      if (section != kNone) status = kUnreadableLine;
      continue;
    }
    if (line[0] == ';' || line[0] == '\n' || line[0] == '\r' || line[0] == '\0') continue;
    // Outside a section anything but a header is ignored, so free text may stand there. Only the
    // prefix is compared, in either case.
    if (section == kNone) {
      if (strncasecmp(line, "[HTBL]", 6) == 0)
        section = kHue;
      else if (strncasecmp(line, "[STBL]", 6) == 0)
        section = kSaturation;
      else if (strncasecmp(line, "[VTBL]", 6) == 0)
        section = kValue;
      continue;
    }
    // A section ends only here. Another header before [END] is taken for a data line and counts as
    // unreadable.
    if (strncasecmp(line, "[END]", 5) == 0) {
      section = kNone;
      continue;
    }
    int b0 = 0, b1 = 0, p0 = 0, p15 = 0;
    double g0 = 0, g15 = 0, c0 = 0, c15 = 0;
    // All eight numbers must be there; text after the eighth is not looked at.
    if (std::sscanf(line, "%d %d %lf %lf %lf %lf %d %d", &b0, &b1, &g0, &g15, &c0, &c15, &p0, &p15) != 8) {
      status = kUnreadableLine;
      continue;
    }
    int16_t st = 0;
    if (section == kHue)
      st = SetHueEntries(b0, b1, g0, g15, c0, c15, p0, p15, strength);
    else if (section == kSaturation)
      st = SetSaturationEntries(b0, b1, g0, g15, c0, c15, p0, p15, strength);
    else
      st = SetValueEntries(b0, b1, g0, g15, c0, c15, p0, p15, strength);
    if (st != 0) status = kUnreadableLine;
  }
  std::fclose(f);
  return status;
}

// Bilinear mix of the curves at bands a and a + 1 and entries b and b + 1. The weights add up to
// 255 x 255 = 65025. If the curves of a give 100 and those of a + 1 give 200, fa = 51 yields (100
// x 204 + 200 x 51) / 255 = 120.
uint8_t HsvAdjustTable::Blend(const HsvAdjustEntry* family, uint8_t x, int32_t a, int32_t fa, int32_t aBands,
                              int32_t b, int32_t fb) {
  a = std::clamp(a, 0, aBands - 1);
  b = std::clamp(b, 0, 15);
  fa = std::clamp(fa, 0, 255);
  fb = std::clamp(fb, 0, 255);
  // 32 bands mean hue, which is a circle, so band 31 blends into band 0. Levels have an end, and
  // the last one blends with itself.
  const int32_t a2 = aBands == 32 ? (a + 1) % 32 : std::min(a + 1, 15);
  const int32_t b2 = std::min(b + 1, 15);
  auto t = [&](int32_t i, int32_t j) -> int64_t { return family[16 * i + j].Map(x); };
  const int64_t r = ((t(a, b) * (255 - fa) + t(a2, b) * fa) * (255 - fb) + (t(a, b2) * (255 - fa) + t(a2, b2) * fa) * fb) / 65025;
  return static_cast<uint8_t>(std::clamp<int64_t>(r, 0, 255));
}

uint8_t HsvAdjustTable::MapHue(uint8_t h, int32_t sBand, int32_t sFraction, int32_t vBand, int32_t vFraction) const {
  return Blend(hue_, h, sBand, sFraction, 16, vBand, vFraction);
}

uint8_t HsvAdjustTable::MapSaturation(uint8_t s, int32_t hBand, int32_t hFraction, int32_t vBand,
                                      int32_t vFraction) const {
  return Blend(saturation_, s, hBand, hFraction, 32, vBand, vFraction);
}

uint8_t HsvAdjustTable::MapValue(uint8_t v, int32_t hBand, int32_t hFraction, int32_t sBand,
                                 int32_t sFraction) const {
  return Blend(value_, v, hBand, hFraction, 32, sBand, sFraction);
}

int16_t HsvAdjustTable::Apply(uint32_t* pixels, int32_t count, const uint32_t* mask) const {
  if (!pixels || count < 1) return 0;
  // Without hue curves the shorter routine does the work; the next line then leaves with the
  // pixels untouched if no family bends anything.
  if (hueIdentity_ && !(saturationIdentity_ && valueIdentity_)) return ApplySaturationValue(pixels, count, mask);
  if (hueIdentity_ && saturationIdentity_ && valueIdentity_) return 0;
  auto* p = reinterpret_cast<uint8_t*>(pixels);
  for (int32_t i = 0; i < count; ++i, p += 4) {
    if (mask && (mask[i] & 0xFF) == 0) continue;
    uint8_t h, s, v;
    RGBToHSV8(p[0], p[1], p[2], &h, &s, &v);
    // All three lookups use the original h, s and v. Feeding nh into the next ones would pick
    // other bands and make the result depend on the order.
    const uint8_t nh = hueIdentity_ ? h : MapHue(h, LevelBin(s), LevelFraction(s), LevelBin(v), LevelFraction(v));
    const uint8_t ns =
        saturationIdentity_ ? s : MapSaturation(s, HueBin(h), HueFraction(h), LevelBin(v), LevelFraction(v));
    const uint8_t nv = valueIdentity_ ? v : MapValue(v, HueBin(h), HueFraction(h), LevelBin(s), LevelFraction(s));
    // An unchanged pixel is not written, which spares it the rounding of the trip through 8-bit
    // HSV.
    if (nh == h && ns == s && nv == v) continue;
    HSVToRGB8(nh, ns, nv, &p[0], &p[1], &p[2]);
  }
  return 0;
}

// The same lookups for a single pixel, but always converted back, even when no component changed.
void HsvAdjustTable::AdjustPixel(uint8_t* b, uint8_t* g, uint8_t* r) const {
  uint8_t h, s, v;
  RGBToHSV8(*b, *g, *r, &h, &s, &v);
  const uint8_t nh = hueIdentity_ ? h : MapHue(h, LevelBin(s), LevelFraction(s), LevelBin(v), LevelFraction(v));
  const uint8_t ns =
      saturationIdentity_ ? s : MapSaturation(s, HueBin(h), HueFraction(h), LevelBin(v), LevelFraction(v));
  const uint8_t nv = valueIdentity_ ? v : MapValue(v, HueBin(h), HueFraction(h), LevelBin(s), LevelFraction(s));
  HSVToRGB8(nh, ns, nv, b, g, r);
}

// Leaves the hue alone whatever the hue family holds, so it matches Apply only while that family
// is the identity.
int16_t HsvAdjustTable::ApplySaturationValue(uint32_t* pixels, int32_t count, const uint32_t* mask) const {
  if (!pixels || count < 1) return 0;
  auto* p = reinterpret_cast<uint8_t*>(pixels);
  if (mask) {
    for (int32_t i = 0; i < count; ++i, p += 4) {
      if ((mask[i] & 0xFF) == 0) continue;
      uint8_t h, s, v;
      RGBToHSV8(p[0], p[1], p[2], &h, &s, &v);
      const uint8_t ns = MapSaturation(s, HueBin(h), HueFraction(h), LevelBin(v), LevelFraction(v));
      const uint8_t nv = MapValue(v, HueBin(h), HueFraction(h), LevelBin(s), LevelFraction(s));
      if (ns == s && nv == v) continue;
      HSVToRGB8(h, ns, nv, &p[0], &p[1], &p[2]);
    }
    return 0;
  }
  // Without a mask the whole row is converted in place: until HSVRowToBGR8 runs, the first three
  // bytes of each pixel hold h, s and v.
  BGRRowToHSV8(p, p, count, 4);
  for (int32_t i = 0; i < count; ++i) {
    uint8_t* q = p + 4 * i;
    // Copied out first, because q[1] is overwritten before the value lookup needs the old
    // saturation.
    const uint8_t h = q[0], s = q[1], v = q[2];
    q[1] = MapSaturation(s, HueBin(h), HueFraction(h), LevelBin(v), LevelFraction(v));
    q[2] = MapValue(v, HueBin(h), HueFraction(h), LevelBin(s), LevelFraction(s));
  }
  HSVRowToBGR8(p, p, count, 4);
  return 0;
}
