// Writes the two output profiles of the develop chain (ICC version 2.1,
// matrix/TRC display profiles): the sRGB primaries (IEC 61966-2-1) and the
// Adobe RGB (1998) primaries, both with the D65 white, and the tone curve
// the colour conversion block encodes at the colour matrix's gamma 2.2:
//     y = min(x^(1/2.2), 16 x),
// i.e. decoded x = y / 16 below y = 16^(-1/1.2) and y^2.2 above it.
//
//     cc -O2 -o make_output_profiles make_output_profiles.c -llcms2 -lm
//     ./make_output_profiles sRGB.icc adobeRGB.icc
//
// The bytes depend on this program and lcms2 only: the creation date is
// fixed.
#include <lcms2.h>
#include <math.h>
#include <stdio.h>

static int WriteProfile(const char* path, const cmsCIExyYTRIPLE* primaries, const char* description) {
  const double gamma = 2.2, slope = 16.0;
  const double knee = pow(slope, -1.0 / (gamma - 1.0));
  // Parametric curve type 4 (ICC type 3): Y = (a X + b)^g for X >= d, else c X.
  const cmsFloat64Number params[5] = {gamma, 1.0, 0.0, 1.0 / slope, knee};
  cmsToneCurve* curve = cmsBuildParametricToneCurve(NULL, 4, params);
  if (!curve) return 0;
  cmsToneCurve* curves[3] = {curve, curve, curve};
  const cmsCIExyY white = {0.3127, 0.3290, 1.0};
  cmsHPROFILE p = cmsCreateRGBProfile(&white, primaries, curves);
  cmsFreeToneCurve(curve);
  if (!p) return 0;
  cmsSetProfileVersion(p, 2.1);
  cmsSetHeaderRenderingIntent(p, INTENT_PERCEPTUAL);
  cmsMLU* desc = cmsMLUalloc(NULL, 1);
  cmsMLU* cprt = cmsMLUalloc(NULL, 1);
  int ok = desc && cprt && cmsMLUsetASCII(desc, "en", "US", description) &&
           cmsMLUsetASCII(cprt, "en", "US", "No copyright, use freely") &&
           cmsWriteTag(p, cmsSigProfileDescriptionTag, desc) && cmsWriteTag(p, cmsSigCopyrightTag, cprt);
  static unsigned char bytes[65536];
  cmsUInt32Number size = sizeof bytes;
  ok = ok && cmsSaveProfileToMem(p, bytes, &size);
  if (ok) {
    // The header's first word is the profile's size.
    size = (cmsUInt32Number)bytes[0] << 24 | (cmsUInt32Number)bytes[1] << 16 | (cmsUInt32Number)bytes[2] << 8 | bytes[3];
    ok = size > 128 && size <= sizeof bytes;
  }
  if (ok) {
    // Creation date 2026-01-01 00:00:00: six big-endian 16-bit numbers at 24.
    const unsigned short date[6] = {2026, 1, 1, 0, 0, 0};
    for (int i = 0; i < 6; ++i) {
      bytes[24 + 2 * i] = (unsigned char)(date[i] >> 8);
      bytes[25 + 2 * i] = (unsigned char)(date[i] & 0xFF);
    }
    FILE* f = fopen(path, "wb");
    ok = f != NULL && fwrite(bytes, 1, size, f) == size;
    if (f && fclose(f) != 0) ok = 0;
  }
  if (desc) cmsMLUfree(desc);
  if (cprt) cmsMLUfree(cprt);
  cmsCloseProfile(p);
  return ok;
}

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: make_output_profiles SRGB.icc ADOBERGB.icc\n");
    return 2;
  }
  const cmsCIExyYTRIPLE srgb = {{0.6400, 0.3300, 1.0}, {0.3000, 0.6000, 1.0}, {0.1500, 0.0600, 1.0}};
  const cmsCIExyYTRIPLE wide = {{0.6400, 0.3300, 1.0}, {0.2100, 0.7100, 1.0}, {0.1500, 0.0600, 1.0}};
  if (!WriteProfile(argv[1], &srgb, "sRGB primaries, D65, gamma 2.2 with a linear toe of slope 16")) return 1;
  if (!WriteProfile(argv[2], &wide, "Adobe RGB (1998) primaries, D65, gamma 2.2 with a linear toe of slope 16"))
    return 1;
  return 0;
}
