// Hue-saturation-value conversions in doubles, 16-bit integers and 8-bit rows.
#include "QonBasicLibs/colour/QonZHsvConversion.h"

#include <algorithm>

namespace {
// Converts colours between blue-green-red and hue-saturation-value at three precisions that share
// one scheme. The forward direction takes the largest and smallest channel, picks a sextant by
// channel order and measures hue as an offset from the nearest primary. The inverse picks the
// sextant from hue bounds, recovers the range from saturation times value, and interpolates the
// one channel that lies between the extremes. The integer forms truncate on the way to hue and
// saturation and round up on the way back, so that small differences are not lost twice. No state
// is kept between calls.
constexpr double kSixth = 0.16666666666666666;
constexpr double kThird = 0.3333333333333333;
constexpr double kHalf = 0.5;
constexpr double kTwoThirds = 0.6666666666666666;
constexpr double kFiveSixths = 0.8333333333333334;

// The six sextants by which channel is largest and which is smallest; ties
// fall to the first case that admits them, so every colour has one case.
enum Sextant { RedOverBlue, GreenOverRed, GreenOverBlue, BlueOverGreen, RedOverGreen, BlueOverRed };

// Grey would fall into the first case, so callers handle equal channels beforehand; the hue
// formulas divide by the range, which is zero there.
template <typename T>
Sextant SextantOf(T b, T g, T r) {
  if (r >= g && g >= b) return RedOverBlue;
  if (g >= b && b >= r) return GreenOverRed;
  if (g > r && r > b) return GreenOverBlue;
  if (b >= r && r >= g) return BlueOverGreen;
  if (r > b && b > g) return RedOverGreen;
  // What is left is strictly blue > green > red, since the earlier cases take the ties.
  return BlueOverRed;
}
}  // namespace

void RGBToHSV(double b, double g, double r, double* h, double* s, double* v) {
  const double mx = std::max({b, g, r});
  const double mn = std::min({b, g, r});
  // Grey, black included, leaves here, so the range d is above zero in the divisions below, and
  // for non-negative channels so is mx.
  if (mx == mn) {
    *h = 0.0;
    *s = 0.0;
    *v = r;
    return;
  }
  const double d = mx - mn;
  *v = mx;
  *s = d / mx;
  switch (SextantOf(b, g, r)) {
    case RedOverBlue: *h = (g - b) / d * kSixth; break;
    case GreenOverRed: *h = kThird + (b - r) / d * kSixth; break;
    case GreenOverBlue: *h = kThird - (r - b) / d * kSixth; break;
    case BlueOverGreen: *h = kTwoThirds + (r - g) / d * kSixth; break;
    // Counts back from 1 rather than below 0, which keeps reds that lean to blue inside 0..1.
    case RedOverGreen: *h = 1.0 - (b - g) / d * kSixth; break;
    case BlueOverRed: *h = kTwoThirds - (g - r) / d * kSixth; break;
  }
}

void HSVToRGB(double h, double s, double v, double* b, double* g, double* r) {
  if (s == 0.0) {
    *b = *g = *r = v;
    return;
  }
  // As saturation is range / value, this product is the range again, and m is the smallest
  // channel.
  const double sv = s * v;
  const double m = v - sv;
  // Undoes the sextant formulas: with s = v = 1, red 1, green 0.5, blue 0 has hue 1/12, and 1/12 *
  // 6 gives green 0.5 back.
  if (h <= kSixth) {
    *b = m; *g = sv * h * 6.0 + m; *r = v;
  } else if (h < kThird) {
    *b = m; *g = v; *r = (kThird - h) * sv * 6.0 + m;
  } else if (h <= kHalf) {
    *b = (h - kThird) * sv * 6.0 + m; *g = v; *r = m;
  } else if (h < kTwoThirds) {
    *b = v; *g = (kTwoThirds - h) * sv * 6.0 + m; *r = m;
  } else if (h <= kFiveSixths) {
    *b = v; *g = m; *r = (h - kTwoThirds) * sv * 6.0 + m;
  } else {
    *b = (1.0 - h) * sv * 6.0 + m; *g = m; *r = v;
  }
}

void RGBToHSV16(uint16_t b, uint16_t g, uint16_t r, uint16_t* h, uint16_t* s, uint16_t* v) {
  const int32_t mx = std::max({b, g, r});
  const int32_t mn = std::min({b, g, r});
  if (mx == mn) {
    *h = 0;
    *s = 0;
    *v = r;
    return;
  }
  // 64 bits are needed because d * 65535 can reach about 4.29e9, beyond a signed 32-bit integer.
  const int64_t d = mx - mn;
  *v = static_cast<uint16_t>(mx);
  *s = static_cast<uint16_t>(d * 65535 / mx);
  int64_t hue = 0;
  switch (SextantOf<int32_t>(b, g, r)) {
    // A third of the circle, 21845, splits into unequal sixths of 10923 and 10922. Neighbouring
    // cases still meet: yellow is 0 + 10923 from red and 21845 - 10922 = 10923 from green.
    // Changing one factor alone would open a gap or an overlap.
    case RedOverBlue: hue = (g - b) * 10923 / d; break;
    case GreenOverRed: hue = 21845 + (b - r) * 10923 / d; break;
    case GreenOverBlue: hue = 21845 - (r - b) * 10922 / d; break;
    case BlueOverGreen: hue = 43690 + (r - g) * 10923 / d; break;
    case RedOverGreen: hue = 65535 - (b - g) * 10922 / d; break;
    case BlueOverRed: hue = 43690 - (g - r) * 10922 / d; break;
  }
  *h = static_cast<uint16_t>(hue);  // 16-bit wrap
}

void HSVToRGB16(uint16_t h, uint16_t s, uint16_t v, uint16_t* b, uint16_t* g, uint16_t* r) {
  if (s == 0) {
    *b = *g = *r = v;
    return;
  }
  // Rounding up returns the exact range that RGBToHSV16 truncated. Largest 2 and range 1 store s =
  // 32767; 32767 * 2 / 65535 would truncate to 0, while this gives 1.
  const int64_t c = (static_cast<int64_t>(s) * v + 65534) / 65535;
  const int64_t m = v - c;
  auto out = [](int64_t x) { return static_cast<uint16_t>(x); };
  // In each branch the distance from the primary is at most the divisor, so the added part is at
  // most c and the channel stays within m..v without a clamp.
  if (h < 10924) {
    *b = out(m); *g = out((h * c + 10922) / 10923 + m); *r = v;
  } else if (h <= 21844) {
    *b = out(m); *g = v; *r = out(((21845 - h) * c + 10921) / 10922 + m);
  } else if (h <= 32768) {
    *b = out(((h - 21845) * c + 10922) / 10923 + m); *g = v; *r = out(m);
  } else if (h <= 43689) {
    *b = v; *g = out(((43690 - h) * c + 10921) / 10922 + m); *r = out(m);
  } else if (h <= 54613) {
    *b = v; *g = out(m); *r = out(((h - 43690) * c + 10922) / 10923 + m);
  } else {
    *b = out(((65535 - h) * c + 10921) / 10922 + m); *g = out(m); *r = v;
  }
}

int16_t HSVRowToBGR8(const uint8_t* hsv, uint8_t* bgr, int32_t count, int32_t channels) {
  if (channels != 3 && channels != 4) return -10002;
  // Ceiling divisions for the two sextant widths: a third of the hue range, 85, is 43 + 42.
  auto up43 = [](int x, int c) { return (x * c + 42) / 43; };
  auto up42 = [](int x, int c) { return (x * c + 41) / 42; };
  for (int32_t i = 0; i < count; ++i, hsv += channels, bgr += channels) {
    const int H = hsv[0], S = hsv[1], V = hsv[2];
    int b, g, r;
    if (S == 0) {
      b = g = r = V;
    } else {
      const int c = (S * V + 254) / 255;
      const int m = V - c;
      // Hue 20 with S = 255 and V = 200 gives c = 200, m = 0 and green = (20 * 200 + 42) / 43 =
      // 94, with red 200 and blue 0. BGRRowToHSV8 turns that back into hue 20.
      if (H < 44) {
        b = m; g = m + up43(H, c); r = V;
      } else if (H < 85) {
        b = m; g = V; r = m + up42(85 - H, c);
      } else if (H < 129) {
        b = m + up43(H - 85, c); g = V; r = m;
      } else if (H < 170) {
        b = V; g = m + up42(170 - H, c); r = m;
      } else if (H < 214) {
        b = V; g = m; r = m + up43(H - 170, c);
      } else {
        b = m + up42(255 - H, c); g = m; r = V;
      }
    }
    // Read before the first write, like H, S and V above, which is what allows a row to be
    // converted onto itself.
    const uint8_t fourth = channels == 4 ? hsv[3] : 0;
    bgr[0] = static_cast<uint8_t>(b);
    bgr[1] = static_cast<uint8_t>(g);
    bgr[2] = static_cast<uint8_t>(r);
    if (channels == 4) bgr[3] = fourth;
  }
  return 0;
}

int16_t BGRRowToHSV8(const uint8_t* bgr, uint8_t* hsv, int32_t count, int32_t channels) {
  if (channels != 3 && channels != 4) return -10002;
  for (int32_t i = 0; i < count; ++i, bgr += channels, hsv += channels) {
    const int b = bgr[0], g = bgr[1], r = bgr[2];
    const int mx = std::max({b, g, r});
    const int mn = std::min({b, g, r});
    int H = 0, S = 0;
    // Grey keeps hue and saturation 0; skipping it also avoids dividing by a zero range or, for
    // black, a zero maximum.
    if (mx != mn) {
      const int d = mx - mn;
      S = 255 * d / mx;
      switch (SextantOf(b, g, r)) {
        // The product is formed before the division, so the fraction survives: 43 * 94 / 200 = 20,
        // where 94 / 200 alone would be 0.
        case RedOverBlue: H = 43 * (g - b) / d; break;
        case GreenOverRed: H = 85 + 43 * (b - r) / d; break;
        case GreenOverBlue: H = 85 - 42 * (r - b) / d; break;
        case BlueOverGreen: H = 170 + 43 * (r - g) / d; break;
        case RedOverGreen: H = 255 - 42 * (b - g) / d; break;
        case BlueOverRed: H = 170 - 42 * (g - r) / d; break;
      }
    }
    const uint8_t fourth = channels == 4 ? bgr[3] : 0;
    hsv[0] = static_cast<uint8_t>(H);
    hsv[1] = static_cast<uint8_t>(S);
    hsv[2] = static_cast<uint8_t>(mx);
    if (channels == 4) hsv[3] = fourth;
  }
  return 0;
}

void RGBToHSV8(uint8_t b, uint8_t g, uint8_t r, uint8_t* h, uint8_t* s, uint8_t* v) {
  const int32_t R = r, G = g, B = b;
  const int32_t mx = std::max({R, G, B}), mn = std::min({R, G, B});
  *v = static_cast<uint8_t>(mx);
  if (mx == mn) {
    *h = 0;
    *s = 0;
    return;
  }
  const int32_t range = mx - mn;
  *s = static_cast<uint8_t>(255 * range / mx);
  int32_t hue;
  // The tests follow the order of SextantOf and use the same factors, so a pixel gets the same
  // result here as in BGRRowToHSV8.
  if (R >= G && G >= B)  // R > B here
    hue = 43 * (G - B) / range;
  else if (G > R && G >= B && B >= R)
    hue = 85 + 43 * (B - R) / range;
  else if (G > R && R > B)
    hue = 85 - 42 * (R - B) / range;
  else if (B >= R && R >= G)  // B > G here
    hue = 170 + 43 * (R - G) / range;
  else if (R > B && B > G)
    hue = 255 - 42 * (B - G) / range;
  else  // B > G > R
    hue = 170 - 42 * (G - R) / range;
  *h = static_cast<uint8_t>(std::clamp(hue, 0, 255));
}

void HSVToRGB8(uint8_t h, uint8_t s, uint8_t v, uint8_t* b, uint8_t* g, uint8_t* r) {
  if (s == 0) {
    *b = *g = *r = v;
    return;
  }
  auto ceilDiv = [](int32_t n, int32_t d) { return (n + d - 1) / d; };
  const int32_t H = h, V = v;
  // K is the channel range, rounded up against the truncated saturation: value 200 with range 100
  // is stored as s = 127, and 127 * 200 / 255 = 99.6 becomes 100 again.
  const int32_t K = ceilDiv(s * V, 255), m = V - K;
  int32_t R, G, B;
  if (H < 44) {
    R = V, B = m, G = m + ceilDiv(H * K, 43);
  } else if (H < 85) {
    G = V, B = m, R = m + ceilDiv((85 - H) * K, 42);
  } else if (H < 129) {
    G = V, R = m, B = m + ceilDiv((H - 85) * K, 43);
  } else if (H < 170) {
    B = V, R = m, G = m + ceilDiv((170 - H) * K, 42);
  } else if (H <= 213) {
    B = V, G = m, R = m + ceilDiv((H - 170) * K, 43);
  } else {
    // Hue 255 adds nothing to blue, so it gives the same colour as hue 0.
    R = V, G = m, B = m + ceilDiv((255 - H) * K, 42);
  }
  *r = static_cast<uint8_t>(std::clamp(R, 0, 255));
  *g = static_cast<uint8_t>(std::clamp(G, 0, 255));
  *b = static_cast<uint8_t>(std::clamp(B, 0, 255));
}
