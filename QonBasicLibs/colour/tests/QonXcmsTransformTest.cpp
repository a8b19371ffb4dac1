// System colour transforms against lcms2 called directly with the same
// profiles, intents and flags.
#include <gtest/gtest.h>
#include <lcms2.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "QonBasicLibs/QonY/QonYAbsolutePath.h"
#include "QonBasicLibs/colour/QonXcmsTransform.h"
#include "QonBasicLibs/colour/tests/QonZcmsTestProfiles.h"
#include "platform/tests/RequiredTool.h"

using icctest::Bytes;

namespace {

const std::string kAdobe = "/usr/share/color/icc/compatibleWithAdobeRGB1998.icc";
const std::string kSrgb = "/usr/share/color/icc/sRGB.icc";
const std::string kAbstract = "/usr/share/color/icc/CineLogCurve.icc";

// BGRx pixels spread over the cube, with varied fourth bytes.
std::vector<uint8_t> Pixels() {
  std::vector<uint8_t> p;
  // The steps give 6 blue, 7 green and 9 red levels, 378 pixels in all. The varied fourth byte
  // shows whether it is passed through or lost.
  for (int b = 0; b < 256; b += 51)
    for (int g = 0; g < 256; g += 37)
      for (int r = 0; r < 256; r += 29) p.insert(p.end(), {uint8_t(b), uint8_t(g), uint8_t(r), uint8_t(r ^ g)});
  return p;
}

// A colour list held in memory. The pointer from GetColors is valid only until the next
// SetColorCount that makes the vector grow, and resized counts those calls so that a test can tell
// whether the transform set the size itself.
class ColorList : public QonZcmsColorList {
public:
  ColorList(uint32_t count, uint32_t type) : colors(count), type(type) {}
  bool SetColorCount(uint32_t count) override {
    colors.resize(count);
    ++resized;
    return true;
  }
  uint32_t GetColorCount() override { return uint32_t(colors.size()); }
  plat::ColorValue* GetColors() override { return colors.data(); }
  uint32_t GetColorType() override { return type; }
  std::vector<plat::ColorValue> colors;
  uint32_t type;
  int resized = 0;
};

// Answers the first progress report with false, which makes a translation give up although its
// transform is valid.
class StoppingTransform : public QonXcmsTransform {
public:
  bool OnProgress(uint32_t, uint32_t) override { return false; }
};

// Opens the two profiles that most tests share. Open returns false when a file is missing or
// cannot be opened, and the tests then skip instead of failing.
struct Profiles {
  bool Open() {
    Bytes a, s;
    if (!icctest::ReadFile(kAdobe, &a) || !icctest::ReadFile(kSrgb, &s)) return false;
    return adobe.Open(a) && srgb.Open(s);
  }
  icctest::OpenedProfile adobe, srgb;
};

// Runs lcms2 directly to get the reference bytes. It takes over the transform and deletes it, so
// callers can create one within the call and must not use it again. The pixel count assumes 4
// bytes per pixel.
std::vector<uint8_t> EngineLine(cmsHTRANSFORM t, const std::vector<uint8_t>& in) {
  std::vector<uint8_t> out(in.size(), 0);
  cmsDoTransform(t, in.data(), out.data(), cmsUInt32Number(in.size() / 4));
  cmsDeleteTransform(t);
  return out;
}

}  // namespace

TEST(IccTransform, SrgbAndProfileSourcesAgreeWithEngine) {
  Profiles p;
  if (!p.Open()) QON_SKIP_WITHOUT_TOOL("the free ICC profiles", "icc-profiles-free");
  const auto in = Pixels();
  const uint32_t n = uint32_t(in.size() / 4);
  // The built-in sRGB profile is the expected source whenever Create gets no profile file. It is
  // kept apart from the sRGB file, which is a different profile object.
  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  cmsHPROFILE adobe = cmsOpenProfileFromFile(kAdobe.c_str(), "r");
  cmsHPROFILE srgbFile = cmsOpenProfileFromFile(kSrgb.c_str(), "r");
  struct Case {
    const char* name;
    uint32_t flags;
    // Each mode must behave like one lcms2 precalculation flag. Every reference also adds
    // cmsFLAGS_COPY_ALPHA; without it lcms2 leaves the fourth byte alone, and the zeros from
    // EngineLine would not match.
    cmsUInt32Number engineFlags;
  } cases[] = {{"default", 0, 0},
               {"normal", plat::kColorTransformNormalMode, 0},
               {"best", plat::kColorTransformBestMode, cmsFLAGS_HIGHRESPRECALC},
               {"proof mode", plat::kColorTransformProofMode, cmsFLAGS_LOWRESPRECALC}};
  QonYPathSpecA adobePath;
  ASSERT_EQ(adobePath.SetPath(kAdobe.c_str()), 0);
  for (const auto& c : cases) {
    // The object is created twice in each round, first from sRGB and then from a profile file, so
    // Create also has to replace a transform that is still live.
    QonXcmsTransform t;
    ASSERT_TRUE(t.Create(&p.adobe, nullptr, c.flags, false, nullptr)) << c.name;
    std::vector<uint8_t> out(in.size());
    ASSERT_TRUE(t.TranslateLine(in.data(), out.data(), n));
    EXPECT_EQ(out, EngineLine(cmsCreateTransform(srgb, TYPE_BGRA_8, adobe, TYPE_BGRA_8, INTENT_PERCEPTUAL,
                                                 c.engineFlags | cmsFLAGS_COPY_ALPHA),
                              in))
        << c.name;
    // A profile file as the source (the calibrated form).
    ASSERT_TRUE(t.Create(&p.srgb, nullptr, c.flags, true, &adobePath)) << c.name;
    ASSERT_TRUE(t.TranslateLine(in.data(), out.data(), n));
    EXPECT_EQ(out, EngineLine(cmsCreateTransform(adobe, TYPE_BGRA_8, srgbFile, TYPE_BGRA_8, INTENT_PERCEPTUAL,
                                                 c.engineFlags | cmsFLAGS_COPY_ALPHA),
                              in))
        << c.name;
  }
  // Soft proofing through a target, absolute unless relative is asked for.
  for (uint32_t flags : {0u, plat::kColorTransformUseRelativeColorimetric}) {
    QonXcmsTransform t;
    // The second profile is the device to be simulated: colours go from sRGB through the Adobe
    // profile's range to the sRGB file's profile.
    ASSERT_TRUE(t.Create(&p.srgb, &p.adobe, flags, false, nullptr));
    std::vector<uint8_t> out(in.size());
    ASSERT_TRUE(t.TranslateLine(in.data(), out.data(), n));
    // Only the step through the simulated device changes its intent with the flag; the main intent
    // stays perceptual in both rounds.
    const cmsUInt32Number proofIntent = flags ? INTENT_RELATIVE_COLORIMETRIC : INTENT_ABSOLUTE_COLORIMETRIC;
    EXPECT_EQ(out, EngineLine(cmsCreateProofingTransform(srgb, TYPE_BGRA_8, srgbFile, TYPE_BGRA_8, adobe,
                                                         INTENT_PERCEPTUAL, proofIntent,
                                                         cmsFLAGS_SOFTPROOFING | cmsFLAGS_COPY_ALPHA),
                              in))
        << flags;
  }
  cmsCloseProfile(srgb);
  cmsCloseProfile(adobe);
  cmsCloseProfile(srgbFile);
}

TEST(IccTransform, MultiProfileAndColorLists) {
  Profiles p;
  if (!p.Open()) QON_SKIP_WITHOUT_TOOL("the free ICC profiles", "icc-profiles-free");
  cmsHPROFILE srgbFile = cmsOpenProfileFromFile(kSrgb.c_str(), "r");
  cmsHPROFILE adobe = cmsOpenProfileFromFile(kAdobe.c_str(), "r");
  // Three profiles (an abstract one between) and two intents: the first
  // intent serves throughout.
  Bytes abstractBytes;
  ASSERT_TRUE(icctest::ReadFile(kAbstract, &abstractBytes));
  icctest::OpenedProfile abstract;
  ASSERT_TRUE(abstract.Open(abstractBytes));
  cmsHPROFILE abstractHandle = cmsOpenProfileFromFile(kAbstract.c_str(), "r");
  QonZcmsProfile* chain[] = {&p.srgb, &abstract, &p.adobe};
  // There are fewer intents than profiles here. The reference below uses saturation for all three,
  // so a perceptual step anywhere in the chain would show.
  const uint32_t intents[] = {plat::kIntentSaturation, plat::kIntentPerceptual};
  QonXcmsTransform t;
  ASSERT_TRUE(t.CreateMulti(chain, 3, intents, 2));
  const auto in = Pixels();
  std::vector<uint8_t> out(in.size());
  ASSERT_TRUE(t.TranslateLine(in.data(), out.data(), uint32_t(in.size() / 4)));
  cmsHPROFILE chainHandles[] = {srgbFile, abstractHandle, adobe};
  EXPECT_EQ(out, EngineLine(cmsCreateMultiprofileTransform(chainHandles, 3, TYPE_BGRA_8, TYPE_BGRA_8, INTENT_SATURATION,
                                                           cmsFLAGS_COPY_ALPHA),
                            in));

  // One intent per profile; absolute colorimetric turns relative.
  const uint32_t perProfile[] = {plat::kIntentPerceptual, plat::kIntentAbsoluteColorimetric};
  QonZcmsProfile* two[] = {&p.srgb, &p.adobe};
  ASSERT_TRUE(t.CreateMulti(two, 2, perProfile, 2));
  // The output list starts with 2 colours for 5 inputs, so the transform has to resize it before
  // writing; the checks below expect exactly one resize.
  ColorList input(5, plat::kColorRgb), output(2, plat::kColorRgb);
  for (uint32_t i = 0; i < 5; ++i)
    for (int c = 0; c < 3; ++c) input.colors[i].channel[c] = uint16_t(i * 16000 + c * 9000);
  // The destination list comes first and the source second.
  ASSERT_TRUE(t.TranslateColorList(&output, &input));
  EXPECT_EQ(output.resized, 1);
  ASSERT_EQ(output.colors.size(), 5u);
  // The second intent is relative although absolute was asked for above. The reference needs the
  // extended call because only that takes a separate intent for each profile.
  cmsUInt32Number engineIntents[] = {INTENT_PERCEPTUAL, INTENT_RELATIVE_COLORIMETRIC};
  // Black point compensation is off for both profiles, and the adaptation states of 1 mean full
  // adaptation.
  cmsBool bpc[] = {0, 0};
  cmsFloat64Number states[] = {1, 1};
  cmsHPROFILE handles[] = {srgbFile, adobe};
  cmsHTRANSFORM ref = cmsCreateExtendedTransform(nullptr, 2, handles, bpc, engineIntents, states, nullptr, 0,
                                                 TYPE_RGB_16, TYPE_RGB_16, 0);
  ASSERT_NE(ref, nullptr);
  for (uint32_t i = 0; i < 5; ++i) {
    // The three channels are copied into a packed array, since TYPE_RGB_16 describes exactly three
    // 16-bit values per colour.
    uint16_t a[3] = {input.colors[i].channel[0], input.colors[i].channel[1], input.colors[i].channel[2]}, b[3];
    cmsDoTransform(ref, a, b, 1);
    for (int c = 0; c < 3; ++c) EXPECT_EQ(output.colors[i].channel[c], b[c]) << i << " " << c;
  }
  cmsDeleteTransform(ref);
  // Into gray: a list kind the destination takes.
  {
    Bytes gray;
    ASSERT_TRUE(icctest::ReadFile("/usr/share/color/icc/Gray.icc", &gray));
    icctest::OpenedProfile g;
    ASSERT_TRUE(g.Open(gray));
    QonZcmsProfile* toGray[] = {&p.srgb, &g};
    // With a count of 1 only the first entry of intents, saturation, is passed.
    ASSERT_TRUE(t.CreateMulti(toGray, 2, intents, 1));
    ColorList grayOut(5, plat::kColorGray);
    EXPECT_TRUE(t.TranslateColorList(&grayOut, &input));
    ColorList cmyk(5, plat::kColorCmyk);
    // The transform ends in gray, so a CMYK output list does not fit its destination and the call
    // must fail, even though the same input has just been translated.
    EXPECT_FALSE(t.TranslateColorList(&cmyk, &input));
  }
  cmsCloseProfile(srgbFile);
  cmsCloseProfile(adobe);
  cmsCloseProfile(abstractHandle);
}

TEST(IccTransform, MissingHandlesAndStoppedProgressFail) {
  QonXcmsTransform t;
  // Deleting a transform that was never created counts as success, so clean-up code need not ask
  // first.
  EXPECT_TRUE(t.Delete());
  EXPECT_FALSE(t.IsValid());
  uint8_t px[8] = {1, 2, 3, 4, 5, 6, 7, 8}, out[8];
  EXPECT_FALSE(t.TranslateLine(px, out, 2));
  ColorList a(1, plat::kColorRgb), b(1, plat::kColorRgb);
  EXPECT_FALSE(t.TranslateColorList(&b, &a));
  QonZcmsProfile plain;  // no platform handle
  EXPECT_FALSE(t.Create(&plain, nullptr, 0, false, nullptr));
  EXPECT_FALSE(t.Create(nullptr, nullptr, 0, false, nullptr));
  Profiles p;
  // The checks above need no profile files and run on every machine; the skip affects only what
  // follows.
  if (!p.Open()) QON_SKIP_WITHOUT_TOOL("the free ICC profiles", "icc-profiles-free");
  EXPECT_FALSE(t.Create(&p.srgb, nullptr, 0, true, nullptr));  // calibrated without a file
  QonYPathSpecA missing;
  ASSERT_EQ(missing.SetPath("/nonexistent/profile.icc"), 0);
  EXPECT_FALSE(t.Create(&p.srgb, nullptr, 0, true, &missing));
  StoppingTransform s;
  // Create succeeds here, so the failure on the next line comes from the progress answer alone.
  ASSERT_TRUE(s.Create(&p.adobe, nullptr, 0, false, nullptr));
  EXPECT_FALSE(s.TranslateLine(px, out, 2));
  // The same object has been through several failed Create calls and must still be usable.
  ASSERT_TRUE(t.Create(&p.adobe, nullptr, 0, false, nullptr));
  EXPECT_TRUE(t.TranslateLine(px, out, 2));
  EXPECT_EQ(out[3], 4);  // the fourth byte passes through
  EXPECT_TRUE(t.Delete());
  // After Delete the object is back in its first state and refuses to translate.
  EXPECT_FALSE(t.TranslateLine(px, out, 2));
}

TEST(IccTransformStress, SharedTransformTranslatesAlikeOnManyThreads) {
  Profiles p;
  if (!p.Open()) QON_SKIP_WITHOUT_TOOL("the free ICC profiles", "icc-profiles-free");
  QonXcmsTransform t;
  ASSERT_TRUE(t.Create(&p.adobe, nullptr, 0, false, nullptr));
  const auto in = Pixels();
  const uint32_t n = uint32_t(in.size() / 4);
  std::vector<uint8_t> expected(in.size());
  {
    // The reference comes from a separate transform on one thread, so the shared one is not used
    // before the threads start.
    QonXcmsTransform single;
    ASSERT_TRUE(single.Create(&p.adobe, nullptr, 0, false, nullptr));
    ASSERT_TRUE(single.TranslateLine(in.data(), expected.data(), n));
  }
  std::vector<std::thread> threads;
  // Each thread counts in its own element, without a lock, and the checks are made after the
  // joins. The count also shows how often a thread went wrong, not just that it did.
  std::vector<int> mismatches(6, 0);
  for (int k = 0; k < 6; ++k)
    threads.emplace_back([&, k] {
      std::vector<uint8_t> out(in.size());
      // Only the transform is shared. Buffers and lists belong to each thread, because translating
      // writes to the output and may resize the list.
      ColorList a(3, plat::kColorRgb), b(3, plat::kColorRgb);
      for (int r = 0; r < 40; ++r) {
        if (!t.TranslateLine(in.data(), out.data(), n) || out != expected) ++mismatches[k];
        // For the lists only success is checked; their colours are not compared.
        if (!t.TranslateColorList(&b, &a)) ++mismatches[k];
      }
    });
  for (auto& th : threads) th.join();
  for (int m : mismatches) EXPECT_EQ(m, 0);
}
