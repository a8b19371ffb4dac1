// The ICC profile model: real profiles read against lcms2, written back and
// read again by both, tag replacement and layout, refusal of damaged tables.
#include <gtest/gtest.h>
#include <lcms2.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "QonBasicLibs/colour/QonZcmsElementArray.h"
#include "QonBasicLibs/colour/QonZcmsElementCurve.h"
#include "QonBasicLibs/colour/QonZcmsElementLut.h"
#include "QonBasicLibs/colour/QonZcmsElementXYZ.h"
#include "QonBasicLibs/colour/tests/QonZcmsTestProfiles.h"
#include "QonBasicLibs/core/QonZStorageMemory.h"
#include "QonBasicLibs/core/QonZStorageMemoryWrite.h"
#include "QonBasicLibs/core/QonZStringEx2.h"
#include "platform/tests/RequiredTool.h"

using icctest::Bytes;
using icctest::MakeProfile;
using icctest::Tag;

namespace {

constexpr uint32_t S(const char (&s)[5]) { return QonZcmsSignature(s); }

// Looks in two fixed folders without descending, which is why the subfolder is listed by itself.
// The error_code form of the iterator turns a missing folder into an empty range instead of an
// exception, so a machine without profiles gives an empty list.
std::vector<std::string> ShippedProfiles() {
  std::vector<std::string> files;
  std::error_code ec;
  for (const char* folder : {"/usr/share/color/icc", "/usr/share/color/icc/colord"})
    for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
      // The comparison is case-sensitive and takes exactly these two spellings.
      const std::string ext = e.path().extension().string();
      if (e.is_regular_file() && (ext == ".icc" || ext == ".ICM")) files.push_back(e.path().string());
    }
  return files;
}

// Compares every tag the model can type with what lcms2 reads from the
// same bytes, counting the values compared.
void CompareWithEngine(QonZcmsProfile* model, const Bytes& bytes, const std::string& name, int* compared) {
  // The engine works from the same memory as the model, so a difference comes from the reading and
  // not from the input.
  cmsHPROFILE h = cmsOpenProfileFromMem(bytes.data(), cmsUInt32Number(bytes.size()));
  EXPECT_NE(h, nullptr) << name;
  if (!h) return;
  std::unique_ptr<QonZcmsHeader> header(model->GetHeader());
  // The engine keeps the version's major, minor and bug-fix digits only.
  EXPECT_EQ(header->Get32(8) & 0xFFFF0000, cmsGetEncodedICCversion(h)) << name;
  // Get32 takes a byte offset into the 128-byte header and returns the big-endian word there,
  // which is how the engine reports signatures too.
  EXPECT_EQ(header->Get32(12), uint32_t(cmsGetDeviceClass(h))) << name;
  EXPECT_EQ(header->Get32(16), uint32_t(cmsGetColorSpace(h))) << name;
  EXPECT_EQ(header->Get32(20), uint32_t(cmsGetPCS(h))) << name;
  EXPECT_EQ(header->Get32(44), cmsGetHeaderFlags(h)) << name;
  EXPECT_EQ(header->Get32(48), cmsGetHeaderManufacturer(h)) << name;
  EXPECT_EQ(header->Get32(52), cmsGetHeaderModel(h)) << name;
  EXPECT_EQ(header->Get32(64), cmsGetHeaderRenderingIntent(h)) << name;
  EXPECT_EQ(header->Get32(80), cmsGetHeaderCreator(h)) << name;
  EXPECT_EQ(model->GetTagCount(), uint32_t(cmsGetTagCount(h))) << name;
  for (uint32_t n = 0; n < model->GetTagCount(); ++n) {
    const uint32_t sig = model->GetTagSignature(n);
    // A slot whose tag was dropped during an edit has signature 0 and nothing to look up.
    if (sig == 0) continue;
    std::unique_ptr<QonZcmsElement> e(model->GetElement(sig));
    // No element means the model has no class for this tag's type. Such tags are passed over here,
    // and the byte comparison in the test below covers them.
    if (!e) continue;
    // The label carries the element's type, its first four bytes, and not the tag's signature. An
    // element without data shows question marks, so the null pointer is not read.
    const std::string what = name + " tag " + std::string(reinterpret_cast<const char*>(e->GetData() ? e->GetData() : (const uint8_t*)"????"), 4);
    if (auto* xyz = dynamic_cast<QonZcmsElementXYZ*>(e.get())) {
      // What cmsReadTag returns belongs to the open profile and goes away with cmsCloseProfile, so
      // none of these results is freed here.
      auto* ref = static_cast<cmsCIEXYZ*>(cmsReadTag(h, cmsTagSignature(sig)));
      if (!ref) continue;
      EXPECT_EQ(xyz->GetX(), ref->X) << what;
      EXPECT_EQ(xyz->GetY(), ref->Y) << what;
      EXPECT_EQ(xyz->GetZ(), ref->Z) << what;
      ++*compared;
    } else if (auto* curve = dynamic_cast<QonZcmsElementCurve*>(e.get())) {
      auto* ref = static_cast<cmsToneCurve*>(cmsReadTag(h, cmsTagSignature(sig)));
      ASSERT_NE(ref, nullptr) << what;
      // A single entry is not a table but a gamma in 8.8 fixed point, which the engine keeps as
      // parametric type 1. An entry of 563 stands for 563 / 256 = 2.19921875.
      if (curve->GetCount() == 1) {
        EXPECT_EQ(cmsGetToneCurveParametricType(ref), 1) << what;
        EXPECT_DOUBLE_EQ(cmsGetToneCurveParams(ref)[0], curve->GetEntry(0) / 256.0) << what;
      } else if (curve->GetCount() > 1) {
        ASSERT_EQ(cmsGetToneCurveEstimatedTableEntries(ref), curve->GetCount()) << what;
        const cmsUInt16Number* table = cmsGetToneCurveEstimatedTable(ref);
        // A fatal check inside the loop stops at the first wrong entry, so a shifted table does
        // not report thousands of failures.
        for (uint32_t i = 0; i < curve->GetCount(); ++i) ASSERT_EQ(curve->GetEntry(i), table[i]) << what << i;
      }
      ++*compared;
    } else if (auto* sf = dynamic_cast<QonZcmsElementS15Fixed16Array*>(e.get())) {
      auto* ref = static_cast<double*>(cmsReadTag(h, cmsTagSignature(sig)));
      // The type behind cmsReadTag's pointer depends on the tag, and nine doubles is right for
      // "chad". Other fixed-point tags must leave before ref is read.
      if (!ref || sig != S("chad")) continue;
      ASSERT_EQ(sf->GetCount(), 9u) << what;
      for (uint32_t i = 0; i < 9; ++i) EXPECT_EQ(sf->GetValue(i), ref[i]) << what;
      ++*compared;
    } else if (auto* lut = dynamic_cast<QonZcmsElementLut*>(e.get())) {
      auto* ref = static_cast<cmsPipeline*>(cmsReadTag(h, cmsTagSignature(sig)));
      ASSERT_NE(ref, nullptr) << what;
      // For lookup tables the comparison stops at the channel counts, because the engine turns the
      // tag into a pipeline. The element tests check the table values.
      EXPECT_EQ(lut->GetInputChannels(), cmsPipelineInputChannels(ref)) << what;
      EXPECT_EQ(lut->GetOutputChannels(), cmsPipelineOutputChannels(ref)) << what;
      ++*compared;
    }
  }
  char text[1024];
  QonZStringEx2 mine;
  if (model->GetTagText(S("desc"), &mine)) {
    // A return of 0 means the engine found no text. That is fatal, because the buffer would then
    // hold nothing worth comparing.
    ASSERT_GT(cmsGetProfileInfoASCII(h, cmsInfoDescription, "en", "US", text, sizeof text), 0u) << name;
    EXPECT_STREQ(mine.GetString(), text) << name;
    ++*compared;
  }
  if (model->GetTagText(S("cprt"), &mine)) {
    ASSERT_GT(cmsGetProfileInfoASCII(h, cmsInfoCopyright, "en", "US", text, sizeof text), 0u) << name;
    EXPECT_STREQ(mine.GetString(), text) << name;
    ++*compared;
  }
  cmsCloseProfile(h);
}

Bytes Write(QonZcmsProfile* p) {
  QonZStorageMemoryWrite out;
  // The check is non-fatal because gtest's ASSERT macros cannot be used in a function that returns
  // a value. The bytes are copied out since the storage ends with this call.
  EXPECT_EQ(p->WriteToStorage(&out), 0);
  return Bytes(out.GetData(), out.GetData() + out.GetSize());
}

}  // namespace

TEST(IccProfileModel, ShippedProfilesMatchEngineAndSurviveWritingBack) {
  const auto files = ShippedProfiles();
  // Without profiles nothing would be compared and the final count check would fail, so the empty
  // list is dealt with first.
  if (files.empty()) QON_SKIP_WITHOUT_TOOL("ICC profiles", "icc-profiles-free colord-data");
  int compared = 0;
  for (const auto& file : files) {
    Bytes bytes;
    ASSERT_TRUE(icctest::ReadFile(file, &bytes));
    QonZcmsProfile model;
    ASSERT_TRUE(icctest::Load(bytes, &model)) << file;
    CompareWithEngine(&model, bytes, file, &compared);

    // Unchanged and after an edit (which moves every typed tag into the
    // added table), the written profile reads the same in both readers.
    for (bool edit : {false, true}) {
      // Each pass loads the profile anew, so the edit cannot leak into the unchanged pass.
      QonZcmsProfile source;
      ASSERT_TRUE(icctest::Load(bytes, &source));
      if (edit) {
        Bytes cprt = Tag("text", {'e', 'd', 'i', 't', 0});
        // Replacing one tag is enough to make the model rebuild its layout, so all the other tags
        // are put to the test as well.
        ASSERT_TRUE(source.SetTagBytes(S("cprt"), cprt.data(), uint32_t(cprt.size())));
      }
      const Bytes written = Write(&source);
      QonZcmsProfile again;
      ASSERT_TRUE(icctest::Load(written, &again)) << file;
      CompareWithEngine(&again, written, file + (edit ? " edited" : " rewritten"), &compared);
      // Tags are matched by signature and compared byte for byte, which also covers types that
      // CompareWithEngine skips.
      for (uint32_t n = 0; n < source.GetTagCount(); ++n) {
        const uint32_t sig = source.GetTagSignature(n);
        if (sig == 0) continue;
        uint32_t a = 0, b = 0;
        uint8_t* da = source.CopyTagData(sig, &a);
        uint8_t* db = again.CopyTagData(sig, &b);
        ASSERT_NE(db, nullptr) << file << " " << n;
        EXPECT_EQ(a, b);
        // The length check above does not stop the test, so the comparison is held to the shorter
        // of the two copies.
        EXPECT_EQ(0, std::memcmp(da, db, a < b ? a : b)) << file << " " << n;
        // CopyTagData gives out malloc memory that the caller owns.
        std::free(da);
        std::free(db);
      }
      if (edit) {
        QonZStringEx2 t;
        ASSERT_TRUE(again.GetTagText(S("cprt"), &t));
        EXPECT_STREQ(t.GetString(), "edit");
      }
    }
  }
  // Guards against a run that passes because nearly everything was skipped. The counter adds up
  // over all files and over the original, rewritten and edited form of each.
  EXPECT_GT(compared, 100);
}

TEST(IccProfileModel, DamagedTablesAndSizesAreRefused) {
  const Bytes good = MakeProfile({{S("wtpt"), Tag("XYZ ", Bytes(12, 1))}, {S("cprt"), Tag("text", {'a', 0})}});
  {
    QonZcmsProfile p;
    ASSERT_TRUE(icctest::Load(good, &p));
    EXPECT_EQ(p.GetTagCount(), 2u);
  }
  struct Case {
    const char* name;
    // Byte position of the big-endian word to overwrite: 0 is the profile size, 128 the tag count,
    // and 132 the first table entry, with its offset at +4 and its size at +8.
    size_t at;
    uint32_t value;
  };
  // The large count needs 0x10000000 * 12 = 0xC0000000 bytes of table, negative as a signed 32-bit
  // number. The wrapping case has 0xFFFFFFF0 + 20 = 4 in 32 bits, so a check of the plain sum
  // against the profile's end would let it through.
  const Case cases[] = {
      {"huge tag count", 128, 0x10000000},
      {"count one past the bytes", 128, uint32_t((good.size() - 132) / 12 + 1)},
      {"tag size past the end", 132 + 8, 0x1000},
      {"tag offset past the end", 132 + 4, uint32_t(good.size())},
      {"offset and size wrap round", 132 + 4, 0xFFFFFFF0},
      {"profile size below the header", 0, 100},
  };
  for (const auto& c : cases) {
    // Every case starts from the intact bytes and changes one word, so a refusal can be laid to
    // that word alone.
    Bytes bad = good;
    QonZPutBigEndian32(bad.data() + c.at, c.value);
    QonZcmsProfile p;
    EXPECT_FALSE(icctest::Load(bad, &p)) << c.name;
    // A refused profile must leave the model empty: no tags counted, and none found by signature.
    EXPECT_EQ(p.GetTagCount(), 0u) << c.name;
    EXPECT_EQ(p.GetElement(S("wtpt")), nullptr) << c.name;
  }
  // The profile cut short, and a size field beyond the bytes.
  for (size_t cut : {size_t{0}, size_t{3}, size_t{4}, size_t{131}, good.size() - 1}) {
    // The size field is left as it was, so from 4 bytes up it claims more than is there. Lengths 0
    // and 3 cannot even hold that field, and 131 ends one byte before the tag count is complete.
    Bytes bad(good.begin(), good.begin() + cut);
    QonZcmsProfile p;
    EXPECT_FALSE(icctest::Load(bad, &p)) << cut;
  }
  // Refusals name the cause.
  Bytes bad = good;
  QonZPutBigEndian32(bad.data() + 128, 0x10000000);
  QonZcmsProfile p;
  EXPECT_FALSE(icctest::Load(bad, &p));
  EXPECT_EQ(p.GetAttachStatus(), QON_CMS_ERR_BAD_DATA);
  // A failed attach replaces the earlier status, so the cause read afterwards belongs to the
  // latest call.
  EXPECT_FALSE(p.Attach(nullptr));
  EXPECT_EQ(p.GetAttachStatus(), QON_CMS_FAIL);
}

TEST(IccProfileModel, EmptyProfileHeaderNumbersAndFirstTag) {
  QonZcmsProfile p;
  // The header object belongs to the caller and is fetched again after an edit, further down, to
  // see the new size.
  std::unique_ptr<QonZcmsHeader> h(p.GetHeader());
  EXPECT_EQ(h->GetProfileSize(), 128u);
  EXPECT_EQ(0, std::memcmp(h->GetBytes() + 36, "acsp", 4));
  for (int i = 4; i < 128; ++i) {
    // Bytes 36 to 39 hold the "acsp" mark checked above, and the loop starts at 4 to leave out the
    // size field. Everything else in a new header is zero.
    if (i >= 36 && i < 40) continue;
    ASSERT_EQ(h->GetBytes()[i], 0) << i;
  }

  const Bytes header = MakeProfile({});
  ASSERT_TRUE(icctest::Load(header, &p));
  EXPECT_EQ(p.GetTagCount(), 0u);
  EXPECT_FALSE(p.HasTag(S("wtpt")));
  EXPECT_FALSE(p.HasTag(0));
  // A 13-byte tag takes 16 bytes in the layout.
  Bytes odd = Tag("text", {'a', 'b', 'c', 'd', 0});
  ASSERT_TRUE(p.SetTagBytes(S("cprt"), odd.data(), uint32_t(odd.size())));
  std::unique_ptr<QonZcmsHeader> after(p.GetHeader());
  // 132 bytes of header and tag count, 12 for one table entry, and 13 bytes of tag rounded up to
  // 16 make 160.
  EXPECT_EQ(after->GetProfileSize(), 132u + 12 + 16);
  std::unique_ptr<QonZcmsElement> xyz(QonZcmsElement::CreateEmpty(S("XYZ ")));
  ASSERT_TRUE(p.SetTag(S("wtpt"), xyz.get()));
  QonZcmsTagEntry e;
  ASSERT_TRUE(p.GetTagEntry(1, &e));
  // The second entry lengthens the table to 24 bytes and pushes the first tag from 144 to 156.
  // With its 16 padded bytes the new tag starts at 172.
  EXPECT_EQ(QonZcmsGetWord1(e), 132u + 24 + 16);
  EXPECT_EQ(QonZcmsGetWord1(e) % 4, 0u);

  // GetTagSignatureByNumber counts from 1 and GetTagSignature from 0, so both calls mean the same
  // tag. Out-of-range positions give 0 in either.
  EXPECT_EQ(p.GetTagSignatureByNumber(1), S("cprt"));
  EXPECT_EQ(p.GetTagSignature(0), S("cprt"));
  EXPECT_EQ(p.GetTagSignatureByNumber(0), 0u);
  EXPECT_EQ(p.GetTagSignatureByNumber(3), 0u);
  EXPECT_EQ(p.GetTagSignature(2), 0u);
  // Signature 0 appends a tag with signature 0.
  ASSERT_TRUE(p.SetTag(0, xyz.get()));
  // The count is the real proof of the append: position 2 gave 0 before it as well, then because
  // it lay past the end. The same xyz element serves both calls, as SetTag leaves ownership with
  // the caller.
  EXPECT_EQ(p.GetTagCount(), 3u);
  EXPECT_EQ(p.GetTagSignature(2), 0u);
  EXPECT_FALSE(p.SetTag(S("wtpt"), nullptr));
}

TEST(IccProfileModel, ReplacingLoadedTagKeepsOrderAndDropsUntypedTags) {
  const Bytes bytes = MakeProfile({{S("wtpt"), Tag("XYZ ", Bytes(12, 7))},
                                   {S("chrm"), Tag("chrm", Bytes(20, 3))},
                                   {S("cprt"), Tag("text", {'o', 'l', 'd', 0})},
                                   {S("rTRC"), Tag("curv", {0, 0, 0, 1, 1, 0})}});
  QonZcmsProfile p;
  ASSERT_TRUE(icctest::Load(bytes, &p));
  Bytes text = Tag("text", {'n', 'e', 'w', '!', 0});
  ASSERT_TRUE(p.SetTagBytes(S("cprt"), text.data(), uint32_t(text.size())));
  ASSERT_EQ(p.GetTagCount(), 4u);
  // "chrm" has no element class, so the rebuild cannot carry it over. Its slot stays, with
  // signature and size 0, and the tags behind it keep their positions.
  const uint32_t order[] = {S("wtpt"), 0, S("cprt"), S("rTRC")};
  const uint32_t sizes[] = {20, 0, 13, 14};
  uint32_t offset = 132 + 48;
  for (uint32_t n = 0; n < 4; ++n) {
    QonZcmsTagEntry e;
    ASSERT_TRUE(p.GetTagEntry(n, &e));
    EXPECT_EQ(QonZcmsGetWord0(e), order[n]) << n;
    EXPECT_EQ(QonZcmsGetWord2(e), sizes[n]) << n;
    EXPECT_EQ(QonZcmsGetWord1(e), offset) << n;
    // The next tag starts at the next multiple of 4. From 180 this gives 200, again 200 after the
    // empty slot, and 200 + 13 rounded up to 216.
    offset = (offset + QonZcmsGetWord2(e) + 3) & ~3u;
  }
  QonZStringEx2 t;
  ASSERT_TRUE(p.GetTagText(S("cprt"), &t));
  EXPECT_STREQ(t.GetString(), "new!");
  // The curve came through the move intact.
  std::unique_ptr<QonZcmsElement> c(p.GetElement(S("rTRC")));
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(static_cast<QonZcmsElementCurve*>(c.get())->GetEntry(0), 0x100);
  // Asking for text from a tag that holds no text fails instead of giving its bytes.
  EXPECT_FALSE(p.GetTagText(S("wtpt"), &t));
}

TEST(IccProfileModel, AddedTableGrowsByTenAndTagDataCopiesOut) {
  QonZcmsProfile p;
  std::unique_ptr<QonZcmsElement> text(QonZcmsElement::CreateEmpty(S("text")));
  // Adding i changes the last character of the signature, so all eleven differ. The eleventh goes
  // one past ten, the growth step named by the test.
  for (uint32_t i = 0; i < 11; ++i) ASSERT_TRUE(p.AddTag(S("t000") + i, text.get())) << i;
  EXPECT_EQ(p.GetTagCount(), 11u);
  EXPECT_TRUE(p.HasTag(S("t000") + 10));
  uint32_t size = 0;
  // Positions count from 0, so 10 is the last tag added; 11 and -1 lie just outside and give null.
  uint8_t* d = p.CopyTagDataAt(10, &size);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(size, 12u);
  EXPECT_EQ(0, std::memcmp(d, "text", 4));
  std::free(d);
  EXPECT_EQ(p.CopyTagDataAt(11, &size), nullptr);
  EXPECT_EQ(p.CopyTagDataAt(-1, &size), nullptr);
  EXPECT_EQ(p.CopyTagData(0, &size), nullptr);
  std::unique_ptr<QonZcmsElement> empty(QonZcmsElement::CreateFromData(nullptr, 0));
  EXPECT_EQ(empty, nullptr);
}

TEST(IccProfileModel, DefaultElementsByTagSignature) {
  const struct {
    // An array and not a pointer, because S accepts nothing but a five-char array.
    char tag[5];
    // 0 marks tags for which no default element exists. The lookup goes by tag signature, so
    // "rXYZ" and "lumi" both lead to type "XYZ ".
    uint32_t type;
  } cases[] = {{"rXYZ", S("XYZ ")}, {"lumi", S("XYZ ")}, {"bTRC", S("curv")}, {"cprt", S("text")},
               {"desc", 0},         {"pseq", 0},         {"meas", 0},         {"tech", 0},
               {"view", 0},         {"A2B0", 0},         {"gamt", 0}};
  QonZcmsProfile p;
  for (const auto& c : cases) {
    std::unique_ptr<QonZcmsElement> e(p.CreateDefaultElement(S(c.tag)));
    if (c.type == 0) {
      EXPECT_EQ(e, nullptr) << c.tag;
    } else {
      ASSERT_NE(e, nullptr) << c.tag;
      EXPECT_EQ(e->GetType(), c.type) << c.tag;
    }
  }
}

TEST(IccProfileData, LoadsFromThePositionAndClones) {
  const Bytes profile = MakeProfile({{S("cprt"), Tag("text", {'x', 0})}});
  Bytes stream(7, 0xAA);  // bytes before the profile, and after it
  stream.insert(stream.end(), profile.begin(), profile.end());
  stream.resize(stream.size() + 5, 0xBB);
  QonZStorageMemBrowse source(stream.data(), int32_t(stream.size()));
  // Loading starts at the current position and takes as many bytes as the profile's size field
  // says. It must stop at 7 + profile size, with the five bytes behind it unread.
  source.Seek(7, QON_SEEK_BEGIN);
  QonZcmsProfileData data;
  ASSERT_TRUE(data.LoadFromStorage(&source));
  EXPECT_EQ(source.Tell(), int32_t(7 + profile.size()));
  EXPECT_EQ(data.GetStorage()->GetSize(), int32_t(profile.size()));
  std::unique_ptr<QonZcmsProfileData> copy(data.Clone());
  ASSERT_TRUE(copy->HasData());
  int32_t n = 0;
  const uint8_t* bytes = copy->GetStorage()->GetPointer(&n);
  ASSERT_EQ(n, int32_t(profile.size()));
  EXPECT_EQ(0, std::memcmp(bytes, profile.data(), profile.size()));
  EXPECT_EQ(data.GetFileName(), nullptr);
  EXPECT_FALSE(data.LoadStandardProfile());

  // A size field beyond the bytes, or below 4, fails; the new (empty)
  // storage stays.
  for (uint32_t size : {uint32_t(profile.size() + 1), 3u, 0u}) {
    Bytes bad = profile;
    // One byte more than is there, and two sizes too small to cover the four-byte size field
    // itself.
    QonZPutBigEndian32(bad.data(), size);
    QonZStorageMemBrowse s(bad.data(), int32_t(bad.size()));
    EXPECT_FALSE(data.LoadFromStorage(&s)) << size;
    // HasData tells that a storage exists, not that a profile was read into it, so the result of
    // the load has to be checked separately.
    EXPECT_TRUE(data.HasData()) << size;
  }
  // The source is a temporary that is gone after this line, so the clone must stand on its own,
  // even when there was nothing to copy.
  std::unique_ptr<QonZcmsProfileData> empty(QonZcmsProfileData().Clone());
  EXPECT_FALSE(empty->HasData());
}
