// Image information record: defaults, copies, the tone curve, reading from
// metadata, and the output metadata exiftool reads back from a TIFF.
#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "EngineTestSupport.h"
#include "QonBasicLibs/core/QonZStorageFile.h"
#include "QonBasicLibs/metadata/QonZTiffExif.h"
#include "QonE/chain/QonERawInfo.h"
#include "QonE/server/QonEEngineObjects.h"
#include "QonE/server/QonEImageInfo.h"
#include "platform/tests/RequiredTool.h"

namespace {

// Metadata that carries a camera tone curve in its maker note.
class OlympusLikeExif : public QonZTiffExif {
public:
  // A copy made through Clone keeps the maker code and curve below; copied as the plain base
  // class, the object would lose both.
  QonZTiffExif* Clone() const override { return new OlympusLikeExif(*this); }
  int32_t GetMakerCode() const override { return 20; }
  int16_t GetMakerToneCurve(QonZSplineCurve* out) override {
    const QonZVector2 p[3] = {{0, 0}, {0.5, 0.6}, {1, 1}};
    return out->SetPoints(p, 3, false);
  }
};

// The caller owns the returned object. An orientation of 0 or less leaves the tag out, which the
// reading test uses for its "none" case. The directory goes in first because the orientation is
// put into directory 0.
QonZTiffExif* ExifWithOrientation(int32_t orientation) {
  auto* m = new QonZTiffExif();
  m->InsertIfd(QonZTiffExifIFD(), -1);
  if (orientation > 0) m->PutOrientation(orientation, 0);
  return m;
}

TEST(QonEImageInfo, DefaultsAndJpegQuality) {
  // The banner is global state that a new record reports as its software, so it is set before this
  // record is made and cleared before `plain` is.
  SetEngineBanner("Banner 1.0");
  QonEImageInfo r;
  EXPECT_EQ(r.GetKind(), 0);
  EXPECT_EQ(r.GetOrientation(), 1);
  EXPECT_EQ(r.GetFileOrientation(), 1);
  EXPECT_EQ(r.GetOutputFormat(), -2);
  EXPECT_EQ(r.GetJpegQuality(), 95);
  EXPECT_EQ(r.GetJpegEncodeParamsKind(), 1);
  EXPECT_EQ(r.GetColorSpace(), -1);
  EXPECT_EQ(r.GetSensorSize(), 21.6);
  EXPECT_EQ(r.GetLensFocalLength(), 35.0);
  EXPECT_EQ(r.GetFocalLength35mm(), 35.0);
  EXPECT_EQ(r.GetOutputOrientation(), 1);
  EXPECT_EQ(r.GetOutputOption(), -1);
  EXPECT_EQ(r.GetModeWord(), 1);
  EXPECT_STREQ(r.GetSoftware(), "Banner 1.0");
  EXPECT_EQ(r.GetDateTime(), nullptr);
  EXPECT_EQ(r.GetTiffExif(), nullptr);
  EXPECT_EQ(r.GetIccProfile(), nullptr);
  EXPECT_EQ(r.GetRawInfo(), nullptr);
  EXPECT_EQ(r.GetDevelopState()->gamma, 2.2);
  EXPECT_EQ(r.GetDevelopState()->valueLimit, 255.0);

  // The cases share one record, so their order matters: 101 and -1 are refused and leave the
  // default 95 standing, then 0 and 100 show that both ends of the range are accepted.
  struct Case {
    int32_t q;
    int16_t st;
    int32_t after;
  } cases[] = {{101, -1, 95}, {-1, -1, 95}, {0, 0, 0}, {100, 0, 100}};
  for (const Case& c : cases) {
    EXPECT_EQ(r.SetJpegQuality(c.q), c.st) << c.q;
    EXPECT_EQ(r.GetJpegQuality(), c.after) << c.q;
  }
  JpegEncodeParams p;
  p.kind = 2;
  p.quality = -1;
  p.tables[1][5] = 77;
  r.SetJpegEncodeParams(&p);
  EXPECT_EQ(r.GetJpegEncodeParamsKind(), 2);
  EXPECT_EQ(r.GetJpegEncodeParams()->tables[1][5], 77);
  SetEngineBanner(nullptr);
  QonEImageInfo plain;
  EXPECT_EQ(plain.GetSoftware(), nullptr);
}

TEST(QonEImageInfo, ToneCurveFromOneParameter) {
  QonEImageInfo r;
  const QonZVector2 cam[2] = {{0, 0.1}, {1, 0.9}};
  QonZSplineCurve c;
  c.SetPoints(cam, 2, false);
  r.SetCameraToneCurve(&c);
  // A negative parameter selects the camera curve, here with its two points; the parameters 0.5
  // and 1.0 below each give a computed curve of ten points instead.
  EXPECT_EQ(r.GetToneCurve(-0.1)->GetCount(), 2);
  const QonZSplineCurve* flat = r.GetToneCurve(0.5);
  ASSERT_EQ(flat->GetCount(), 10);
  // At 0.5 the computed curve is exactly zero throughout. At 1.0 it ends at 0.2, and point 4 has a
  // quarter of that, 0.05. `flat` is read to the end before the next GetToneCurve call, so the
  // test does not depend on the earlier pointer staying valid.
  for (int i = 0; i < 10; ++i) EXPECT_EQ(flat->GetPoints()[i].y, 0.0);
  const QonZSplineCurve* full = r.GetToneCurve(1.0);
  ASSERT_EQ(full->GetCount(), 10);
  EXPECT_DOUBLE_EQ(full->GetPoints()[9].x, 1.0);
  EXPECT_DOUBLE_EQ(full->GetPoints()[9].y, 0.2);
  EXPECT_DOUBLE_EQ(full->GetPoints()[4].y, 0.2 * 0.25);
  EXPECT_EQ(r.GetToneCurve(-1)->GetPoints()[1].y, 0.9);  // the camera curve is untouched
  r.SetCameraToneCurve(nullptr);
  // Without a camera curve the result is an empty curve, not a null pointer.
  EXPECT_EQ(r.GetToneCurve(-1)->GetCount(), 0);
}

TEST(QonEImageInfo, CopiesAreIndependentButShareTheRawInfo) {
  QonEImageInfo a;
  // The temporary owner deletes the metadata at the end of this statement, so the record must have
  // taken its own copy for the later checks to find orientation 5.
  a.SetTiffExif(std::unique_ptr<QonZTiffExif>(ExifWithOrientation(5)).get());
  const uint8_t icc[4] = {1, 2, 3, 4};
  QonZBuffer<uint8_t> profile(4, true);
  std::memcpy(profile.GetData(), icc, 4);
  a.SetIccProfile(&profile);
  const QonZVector2 pts[2] = {{0, 0}, {1, 0.5}};
  QonZSplineCurve c;
  c.SetPoints(pts, 2, false);
  a.SetCurves(&c, nullptr, &c);
  QonERawInfo raw;
  ASSERT_EQ(a.SetRawInfo(&raw), 0);
  // The record holds an object of its own rather than the address passed in, which is why `raw`
  // can live on the stack. Copies of the record then share that held object by reference count.
  ASSERT_NE(a.GetRawInfo(), &raw);
  a.SetDateTime("2001:02:03 04:05:06");
  a.SetFlag2(7);

  std::unique_ptr<QonEImageInfo> b(a.Clone());
  ASSERT_TRUE(b);
  EXPECT_NE(b->GetTiffExif(), a.GetTiffExif());
  EXPECT_EQ(b->GetTiffExif()->GetOrientation(0), 5);
  EXPECT_NE(b->GetIccProfile(), a.GetIccProfile());
  EXPECT_EQ(std::memcmp(b->GetIccProfile()->GetData(), icc, 4), 0);
  EXPECT_EQ(b->GetCurve1()->GetCount(), 2);
  EXPECT_EQ(b->GetCurve2()->GetCount(), 0);
  EXPECT_EQ(b->GetRawInfo(), a.GetRawInfo());
  EXPECT_EQ(a.GetRawInfo()->Count(), 2);
  EXPECT_STREQ(b->GetDateTime(), "2001:02:03 04:05:06");
  EXPECT_EQ(b->GetFlag2(), 7);

  QonEImageInfo d;
  d.Assign(a);
  // The holders are now a, b and d. When a lets go at the end the count must be 2, which also
  // shows that assigning d to itself neither lost nor added a reference.
  EXPECT_EQ(a.GetRawInfo()->Count(), 3);
  d.SetIccProfile(nullptr);
  EXPECT_NE(a.GetIccProfile(), nullptr);
  d.Assign(d);
  d.SetTiffExif(d.GetTiffExif());  // its own object: still a valid copy
  EXPECT_EQ(d.GetTiffExif()->GetOrientation(0), 5);
  a.SetRawInfo(nullptr);
  EXPECT_EQ(b->GetRawInfo()->Count(), 2);
}

TEST(QonEImageInfo, ReadFromTiffExif) {
  // Each record starts with orientation 3. A tag of 6 or 1 replaces it; 9 lies outside the Exif
  // range of 1 to 8 and a missing tag gives nothing, so both leave 3.
  struct Case {
    int32_t tag;  // 0: none
    int32_t want;
  } cases[] = {{6, 6}, {9, 3}, {0, 3}, {1, 1}};
  for (const Case& c : cases) {
    QonEImageInfo r;
    r.SetOrientation(3);
    r.SetFileOrientation(3);
    std::unique_ptr<QonZTiffExif> m(ExifWithOrientation(c.tag));
    // 1.8 differs from the record's default of 2.2, so finding it later proves that the develop
    // state was taken over, even in the cases where the orientation was not.
    m->GetDevelopState()->SetGamma(1.8);
    r.SetTiffExif(m.get());
    EXPECT_EQ(r.ReadFromTiffExif(), 0);
    EXPECT_EQ(r.GetOrientation(), c.want) << c.tag;
    EXPECT_EQ(r.GetFileOrientation(), c.want) << c.tag;
    EXPECT_EQ(r.GetDevelopState()->gamma, 1.8);
  }
  // The colour space is taken only while unknown.
  std::unique_ptr<QonZTiffExif> srgb(ExifWithOrientation(1));
  QonZTiffExifIFD exifIfd;
  ASSERT_EQ(srgb->InsertExifIfd(exifIfd, -1), 0);
  QonZTiffExifTag cs;
  // Tag 40961 is the Exif ColorSpace tag and 1 means sRGB. The record numbers its spaces
  // differently: sRGB becomes 0, and -1 means unknown. The record preset to 1 would therefore
  // change to 0 if it were overwritten.
  ASSERT_EQ(cs.SetShort(40961, 1), 0);
  ASSERT_EQ(srgb->AddExifTag(cs, 0), 0);
  ASSERT_EQ(srgb->GetColorSpace(), 1);
  QonEImageInfo unknown, adobe;
  unknown.SetTiffExif(srgb.get());
  unknown.ReadFromTiffExif();
  EXPECT_EQ(unknown.GetColorSpace(), 0);
  adobe.SetColorSpace(1);
  adobe.SetTiffExif(srgb.get());
  adobe.ReadFromTiffExif();
  EXPECT_EQ(adobe.GetColorSpace(), 1);

  OlympusLikeExif oly;
  oly.InsertIfd(QonZTiffExifIFD(), -1);
  QonEImageInfo withCurve;
  withCurve.SetTiffExif(&oly);
  withCurve.ReadFromTiffExif();
  ASSERT_EQ(withCurve.GetToneCurve(-1)->GetCount(), 3);
  EXPECT_EQ(withCurve.GetToneCurve(-1)->GetPoints()[1].y, 0.6);
  QonEImageInfo none;
  EXPECT_EQ(none.ReadFromTiffExif(), 0);
}

// Returns what the command writes to standard output, or an empty string if it cannot be started.
// The deleter calls pclose, and the exit status is dropped.
std::string Shell(const std::string& command) {
  std::string out;
  std::unique_ptr<FILE, int (*)(FILE*)> p(popen(command.c_str(), "r"), pclose);
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p.get())) > 0) out.append(buf, n);
  return out;
}

std::string JsonValue(const std::string& json, const std::string& key) {
  std::smatch m;
  // Group 2 matches a quoted value without its quotes; group 1 alone matches a bare one up to the
  // comma or line end, so `"Orientation": 8` gives 8. A missing key gives an empty string. The key
  // enters the pattern unescaped, so it must hold no regex characters.
  std::regex re("\"" + key + "\": (\"([^\"]*)\"|[^,\\n]+)");
  if (!std::regex_search(json, m, re)) return "";
  return m[2].matched ? m[2].str() : m[1].str();
}

TEST(QonEImageInfo, OutputMetadataAsExiftoolReadsIt) {
  QonEImageInfo none;
  // The holder is filled beforehand so that the test can see a failed call leave the caller's
  // object in place.
  QonZObjRef untouched(new QonZTiffExif());
  QonZObjContents* before = untouched.object;
  EXPECT_EQ(none.MakeOutputTiffExif(untouched), QonEImageInfo::kFail);
  EXPECT_EQ(untouched.object, before);
  EXPECT_EQ(none.WriteToTiffExif(nullptr), QonEImageInfo::kFail);

  if (!qontest::RunTool({"exiftool", "-ver"}) || !qontest::RunTool({"convert", "-version"}))
    QON_SKIP_WITHOUT_TOOL("exiftool or convert", "libimage-exiftool-perl imagemagick");
  const std::string dir = qontest::MakeTempFolder(), base = dir + "/base.tif", out = dir + "/out.tif";
  const int32_t w = 6, h = 4;
  ASSERT_TRUE(qontest::RunTool({"convert", "-size", "6x4", "xc:gray", "-compress", "none", base}));
  QonZTiffExif source;
  ASSERT_EQ(source.ReadFromFile(base.c_str()), 0);
  std::unique_ptr<QonZTiffExif> meta(
      source.CreateTiffOutputExif(w, h, 8, 3, nullptr, nullptr, 72, 72, 0, 0, nullptr, false, true, false, 0x221));
  ASSERT_TRUE(meta);
  // Orientation 3 and the camera's software name differ from what the record is to write, so 8 and
  // the engine banner in the file cannot have come from the source metadata.
  meta->PutOrientation(3, 0);
  meta->SetSoftware("Camera firmware", 0);

  for (bool withSoftware : {true, false}) {
    SetEngineBanner("Qon engine 1.0");
    QonEImageInfo r;
    r.SetTiffExif(meta.get());
    r.SetOutputOrientation(8);
    if (!withSoftware) r.SetSoftware("");
    QonZObjRef result;
    ASSERT_EQ(r.MakeOutputTiffExif(result), 0);
    auto* made = static_cast<QonZTiffExif*>(result.object);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(r.GetTiffExif()->GetOrientation(0), 3);  // the record keeps its own
    const int32_t size = made->PrepareIFDs();
    // Removes the first pass's file, so that the second pass cannot read an old result.
    std::remove(out.c_str());
    {
      QonZStorageFile file(out.c_str());
      ASSERT_EQ(file.Create(QON_FILE_READ_WRITE), 0);
      ASSERT_EQ(made->WriteTo(&file), 0);
      // The pixels follow directly after the metadata, so the write position must equal the size
      // PrepareIFDs announced.
      ASSERT_EQ(QonZStorageTell(&file), size);
      const std::vector<uint8_t> pixels(w * h * 3, 128);
      ASSERT_EQ(QonZStorageWriteExact(&file, pixels.data(), int32_t(pixels.size())), 0);
      file.Close();
    }
    const std::time_t now = std::time(nullptr);
    // The -n option makes exiftool print raw numbers, so the orientation comes back as 8 and not
    // as a description.
    const std::string json = Shell("exiftool -j -n -Software -ModifyDate -Orientation " + out);
    EXPECT_EQ(JsonValue(json, "Orientation"), "8") << json;
    EXPECT_EQ(JsonValue(json, "Software"), withSoftware ? "Qon engine 1.0" : "") << json;
    std::tm t = {};
    ASSERT_NE(strptime(JsonValue(json, "ModifyDate").c_str(), "%Y:%m:%d %H:%M:%S", &t), nullptr) << json;
    // The tag holds local time without a zone. With -1 mktime works out daylight saving itself;
    // the zero from the initialiser would mean standard time and could shift the result by 3600
    // seconds, far beyond the 120 allowed.
    t.tm_isdst = -1;
    EXPECT_LE(std::abs(std::difftime(std::mktime(&t), now)), 120.0) << json;
  }
  SetEngineBanner(nullptr);
  std::filesystem::remove_all(dir);
}

}  // namespace

// Every build of a chain writes its profile into the chain's information,
// while clones of the manager build and pull the same chain on other
// threads: an equal profile must leave the stored one as it stands (no
// reallocation two threads could race on).
TEST(QonEImageInfo, AnEqualProfileLeavesTheStoredOneAsItStands) {
  QonEImageInfo info;
  QonZBuffer<uint8_t> profile(4096, true);
  for (int32_t i = 0; i < profile.GetCount(); ++i) *profile.At(i) = uint8_t(i * 7);
  ASSERT_EQ(info.SetIccProfile(&profile), 0);
  const uint8_t* stored = info.GetIccProfile()->GetData();
  auto setEqual = [&]() {
    // Each thread passes a buffer of its own with equal contents, so the comparison has to go by
    // bytes and not by address. The record is the object both threads call into.
    QonZBuffer<uint8_t> same(profile);
    for (int i = 0; i < 2000; ++i) EXPECT_EQ(info.SetIccProfile(&same), 0);
  };
  std::thread a(setEqual), b(setEqual);
  a.join();
  b.join();
  // An unchanged address after 4000 equal calls shows that the stored buffer was not replaced.
  EXPECT_EQ(info.GetIccProfile()->GetData(), stored);
  *profile.At(0) ^= 1;  // a different profile is written
  // This call really changes the stored profile, so it comes after both threads have been joined.
  ASSERT_EQ(info.SetIccProfile(&profile), 0);
  EXPECT_EQ(*info.GetIccProfile()->GetData(), *profile.At(0));
  ASSERT_EQ(info.SetIccProfile(nullptr), 0);
  EXPECT_EQ(info.GetIccProfile(), nullptr);
}
