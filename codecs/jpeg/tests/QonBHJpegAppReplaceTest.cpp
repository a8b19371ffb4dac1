// Rewriting the application segments of cjpeg's files, checked by a Python
// marker walk, cmp, djpeg and exiftool: what goes where, that the rest of
// the stream is copied byte for byte, and the statuses of streams the
// rewrite refuses, of oversized table entries and of failing storages.
#include <gtest/gtest.h>

#include <memory>

#include "JpegWriteSupport.h"
#include "QonBasicLibs/core/QonZStorageMemBrowse.h"
#include "QonBasicLibs/metadata/JpegAppSegments.h"
#include "QonBasicLibs/metadata/QonZTiffExif.h"
#include "codecs/jpeg/JpegWriteFacade.h"
#include "codecs/jpeg/QonBHJpegAppReplace.h"
#include "platform/tests/RequiredTool.h"

namespace {

class QonBHJpegAppReplaceTest : public JpegToolTest {
protected:
  void SetUp() override {
    JpegToolTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    WriteText(dir + "/src.ppm", Picture::Make(64, 48).Ppm());
    plain = Cjpeg("");
    ASSERT_GT(plain.size(), 200u);
    ASSERT_EQ(MarkerWalk(Write("plain.jpg", plain)).rfind("SOI APP0:16 DQT:67", 0), 0u);
    app0 = Bytes(plain.begin() + 2, plain.begin() + 20);
    rest = Bytes(plain.begin() + 20, plain.end());
    ASSERT_EQ(ExifSegment("New Model", &newExif), 0);
  }
  Bytes Cjpeg(const std::string& options) {
    RunTool("cjpeg -quality 80 " + options + " -outfile '" + dir + "/cj.jpg' '" + dir + "/src.ppm'");
    return ReadFileBytes(dir + "/cj.jpg");
  }
  // "Exif" 0 0 and a block whose Model is the text.
  static int16_t ExifSegment(const char* model, JpegAppSegments* table) {
    QonZTiffExif base;
    std::unique_ptr<QonZTiffExif> exif(
        base.CreateJpegOutputExif(64, 48, 72, 72, 0, 0, nullptr, false, true, false, 1, 0x220));
    if (!exif || exif->SetModel(model, 0) != 0) return -1;
    return table->SetExifAppSegment(exif.get());
  }
  static Bytes Entry(const JpegAppSegments& t, int n) {
    const QonZBuffer<uint8_t>* e = t.Entry(n);
    return Bytes(e->GetData(), e->GetData() + e->GetCount());
  }
  // Runs the operation over the source bytes; the destination's bytes.
  template <typename Op>
  Bytes Run(const Bytes& source, Op op, uint16_t* status) {
    QonZStorageMemBrowse in(source.data(), int32_t(source.size()));
    QonZStorageMemoryWrite out;
    QonBHJpegAppReplace r;
    *status = op(r, &in, &out);
    return StorageBytes(out);
  }
  Bytes plain, app0, rest;
  JpegAppSegments newExif;
};

auto App1Op(const JpegAppSegments* t) {
  return [t](QonBHJpegAppReplace& r, QonZStorage* in, QonZStorage* out) { return r.ReplaceApp1(in, out, t); };
}
auto AppsOp(const JpegAppSegments* t) {
  return [t](QonBHJpegAppReplace& r, QonZStorage* in, QonZStorage* out) { return r.ReplaceAppSegments(in, out, t); };
}
auto StripOp() {
  return [](QonBHJpegAppReplace& r, QonZStorage* in, QonZStorage* out) { return r.StripAppSegments(in, out); };
}

TEST_F(QonBHJpegAppReplaceTest, ReplaceApp1KeepsApp0AndCopiesTheRest) {
  JpegAppSegments old;
  ASSERT_EQ(ExifSegment("Old Model", &old), 0);
  const Bytes oldApp1 = Segment(0xE1, Entry(old, 1));
  const Bytes other0 = Segment(0xE0, {'J', 'F', 'X', 'X', 0, 0x13});
  const int newLength = int(Entry(newExif, 1).size()) + 2;
  const std::string app1 = "APP1:" + std::to_string(newLength);
  struct Case {
    const char* name;
    Bytes source;
    std::string walkStart;
    bool hadApp1;
  };
  const Case cases[] = {
      {"APP0 APP1", Cat({Soi(), app0, oldApp1, rest}), "SOI APP0:16 " + app1 + " DQT:67", true},
      {"no APPn", Cat({Soi(), rest}), "SOI " + app1 + " DQT:67", false},
      {"APP0 APP0 APP1", Cat({Soi(), app0, other0, oldApp1, rest}), "SOI APP0:16 APP0:8 " + app1 + " DQT:67", true},
      {"APP0 COM", Cat({Soi(), app0, Segment(0xFE, {'h', 'i'}), rest}), "SOI APP0:16 " + app1 + " COM:4 DQT:67", false},
  };
  const std::string src = Write("plain.jpg", plain);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    uint16_t st = 1;
    const Bytes out = Run(c.source, App1Op(&newExif), &st);
    ASSERT_EQ(st, 0);
    const std::string path = Write("out.jpg", out);
    EXPECT_EQ(MarkerWalk(path).rfind(c.walkStart, 0), 0u) << MarkerWalk(path);
    // From the first quantisation table on, the source's bytes.
    EXPECT_TRUE(SameFrom(path, MarkerOffset(path, 0xDB), src, MarkerOffset(src, 0xDB)));
    EXPECT_EQ(out.size(), c.source.size() + size_t(newLength) + 2 - (c.hadApp1 ? oldApp1.size() : 0));
    if (qon_test_tools::ToolPresent(HaveTool("exiftool"), "exiftool", "libimage-exiftool-perl")) {
      EXPECT_EQ(RunTool("exiftool -s3 -Model '" + path + "'"), "New Model\n");
    }
    Picture back;
    std::string warnings;
    EXPECT_TRUE(Decode(path, &back, &warnings));
    EXPECT_EQ(warnings, "");
  }
}

TEST_F(QonBHJpegAppReplaceTest, ReplaceAppSegmentsWritesTheTableAndDropsTheSources) {
  JpegAppSegments old;
  ASSERT_EQ(ExifSegment("Old Model", &old), 0);
  const Bytes source = Cat({Soi(), app0, Segment(0xE1, Entry(old, 1)), Segment(0xE2, {'o', 'l', 'd'}),
                            Segment(0xFE, {'c', 'o', 'm'}), Segment(0xEE, {'A', 'd', 'o', 'b', 'e'}), rest});
  JpegAppSegments table;
  ASSERT_EQ(ExifSegment("New Model", &table), 0);
  const uint8_t icc[] = {'n', 'e', 'w', '2'};
  ASSERT_EQ(table.SetEntry(2, icc, sizeof icc), 0);
  uint16_t st = 1;
  const std::string path = Write("out.jpg", Run(source, AppsOp(&table), &st));
  ASSERT_EQ(st, 0);
  const std::string walk = MarkerWalk(path);
  EXPECT_EQ(walk.rfind("SOI APP1:" + std::to_string(Entry(table, 1).size() + 2) + " APP2:6 DQT:67 DQT:67 SOF0:17 DHT", 0),
            0u)
      << walk;
  EXPECT_EQ(walk.find("COM"), std::string::npos) << walk;
  EXPECT_EQ(walk.find("APP0"), std::string::npos) << walk;
  EXPECT_EQ(walk.find("APP14"), std::string::npos) << walk;
  const std::string src = Write("plain.jpg", plain);
  EXPECT_TRUE(SameFrom(path, MarkerOffset(path, 0xDB), src, MarkerOffset(src, 0xDB)));
  if (qon_test_tools::ToolPresent(HaveTool("exiftool"), "exiftool", "libimage-exiftool-perl")) {
    EXPECT_EQ(RunTool("exiftool -s3 -Model '" + path + "'"), "New Model\n");
  }

  // Stripped: SOI, the tables and frame, the scan; djpeg gives exactly the
  // source's pixels.
  const std::string stripped = Write("strip.jpg", Run(source, StripOp(), &st));
  ASSERT_EQ(st, 0);
  EXPECT_EQ(MarkerWalk(stripped).rfind("SOI DQT:67 DQT:67 SOF0:17 DHT:", 0), 0u) << MarkerWalk(stripped);
  EXPECT_TRUE(SameFrom(stripped, 2, src, 20));
  Picture a, b;
  std::string warnings;
  ASSERT_TRUE(Decode(stripped, &a, &warnings));
  EXPECT_EQ(warnings, "");
  ASSERT_TRUE(Decode(src, &b, &warnings));
  EXPECT_TRUE(a.rgb == b.rgb);
}

// A restart interval lies behind where ReplaceApp1 stops looking, but the
// full rewrite refuses it, like a progressive frame.
TEST_F(QonBHJpegAppReplaceTest, StreamsTheFullRewriteRefuses) {
  const Bytes restart = Cjpeg("-restart 1");
  ASSERT_NE(MarkerWalk(Write("dri.jpg", restart)).find("DRI:4"), std::string::npos);
  uint16_t st = 0;
  Run(restart, AppsOp(&newExif), &st);
  EXPECT_EQ(st, 0xFFFF);
  Run(restart, StripOp(), &st);
  EXPECT_EQ(st, 0xFFFF);
  const std::string path = Write("dri-app1.jpg", Run(restart, App1Op(&newExif), &st));
  EXPECT_EQ(st, 0);
  Picture back;
  std::string warnings;
  EXPECT_TRUE(Decode(path, &back, &warnings));
  EXPECT_EQ(warnings, "");
  if (qon_test_tools::ToolPresent(HaveTool("exiftool"), "exiftool", "libimage-exiftool-perl")) {
    EXPECT_EQ(RunTool("exiftool -s3 -Model '" + path + "'"), "New Model\n");
  }

  Run(Cjpeg("-progressive"), StripOp(), &st);
  EXPECT_EQ(st, 0xFFFF);
  Run(Cjpeg("-progressive"), App1Op(&newExif), &st);
  EXPECT_EQ(st, 0);
}

TEST_F(QonBHJpegAppReplaceTest, MissingStartMissingApp1AndOversizedEntries) {
  uint16_t st = 0;
  // No SOI within 1024 bytes: ReplaceApp1 writes only SOI, the full rewrite
  // only the table's segments.
  const Bytes late = Cat({Bytes(1100, 0x11), plain});
  EXPECT_TRUE(Run(late, App1Op(&newExif), &st) == Soi());
  EXPECT_EQ(st, 0xFFFF);
  EXPECT_TRUE(Run(late, AppsOp(&newExif), &st) == Segment(0xE1, Entry(newExif, 1)));
  EXPECT_EQ(st, 0xFFFF);
  // Within the limit the stream is found behind other bytes.
  const Bytes early = Cat({Bytes(1000, 0x11), plain});
  Run(early, AppsOp(&newExif), &st);
  EXPECT_EQ(st, 0);

  // No APP1 in the table: its status, nothing written.
  JpegAppSegments none;
  EXPECT_TRUE(Run(plain, App1Op(&none), &st).empty());
  EXPECT_EQ(st, 1);
  // Entries the length word cannot hold are refused before anything is
  // written.
  JpegAppSegments big;
  const Bytes huge(65534, 'x');
  ASSERT_EQ(big.SetEntry(1, huge.data(), int32_t(huge.size())), 0);
  EXPECT_TRUE(Run(plain, App1Op(&big), &st).empty());
  EXPECT_EQ(st, QON_JPEG_ENC_SEGMENT);
  JpegAppSegments big3;
  ASSERT_EQ(big3.SetEntry(3, huge.data(), int32_t(huge.size())), 0);
  EXPECT_TRUE(Run(plain, AppsOp(&big3), &st).empty());
  EXPECT_EQ(st, QON_JPEG_ENC_SEGMENT);
  // The longest payload that fits goes out whole.
  JpegAppSegments fits;
  ASSERT_EQ(fits.SetEntry(3, huge.data(), 65533), 0);
  const std::string path = Write("fits.jpg", Run(plain, AppsOp(&fits), &st));
  EXPECT_EQ(st, 0);
  EXPECT_EQ(MarkerWalk(path).rfind("SOI APP3:65535 DQT:67", 0), 0u);
}

// A whole ICC profile too long for one segment goes out in chunks that
// exiftool joins into the same profile.
TEST_F(QonBHJpegAppReplaceTest, LongIccProfileGoesOutInChunks) {
  if (!HaveTool("exiftool")) QON_SKIP_WITHOUT_TOOL("exiftool", "libimage-exiftool-perl");
  const Bytes icc = ReadFileBytes("/usr/share/color/icc/ITULab.icc");
  if (icc.size() != 431756) QON_SKIP_WITHOUT_TOOL("the free ICC profiles", "icc-profiles-free");
  Bytes entry = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0, 1, 1};
  entry.insert(entry.end(), icc.begin(), icc.end());
  JpegAppSegments table;
  ASSERT_EQ(table.SetEntry(2, entry.data(), int32_t(entry.size())), 0);
  uint16_t st = 1;
  const std::string path = Write("icc.jpg", Run(plain, AppsOp(&table), &st));
  ASSERT_EQ(st, 0);
  const std::string walk = MarkerWalk(path);
  size_t chunks = 0;
  for (size_t at = walk.find("APP2:"); at != std::string::npos; at = walk.find("APP2:", at + 1)) ++chunks;
  EXPECT_EQ(chunks, 7u) << walk;
  RunTool("exiftool -b -icc_profile '" + path + "' > '" + path + ".icc'");
  EXPECT_TRUE(ReadFileBytes(path + ".icc") == icc);
}

TEST_F(QonBHJpegAppReplaceTest, FailingStoragesAndCutSources) {
  JpegAppSegments old;
  ASSERT_EQ(ExifSegment("Old Model", &old), 0);
  const Bytes source = Cat({Soi(), app0, Segment(0xE1, Entry(old, 1)), rest});
  uint16_t want = 0;
  const Bytes whole = Run(source, App1Op(&newExif), &want);
  ASSERT_EQ(want, 0);
  // A destination that refuses while the headers are written: the codec's
  // failure; while the rest is copied: the storage's status.
  for (int32_t limit : {0, 1, 30}) {
    QonZStorageMemBrowse in(source.data(), int32_t(source.size()));
    RefusingStorage out(limit);
    QonBHJpegAppReplace r;
    EXPECT_EQ(r.ReplaceApp1(&in, &out, &newExif), 0xFFFF) << limit;
  }
  {
    QonZStorageMemBrowse in(source.data(), int32_t(source.size()));
    RefusingStorage out(int32_t(whole.size()) - 1);
    QonBHJpegAppReplace r;
    EXPECT_EQ(r.ReplaceApp1(&in, &out, &newExif), uint16_t(QON_STORAGE_ERR_WRITE));
  }
  // Sources cut inside the segments a rewrite reads fail; cuts behind them
  // are copied as they are.
  const size_t dqt = 2 + app0.size() + 4 + Entry(old, 1).size();
  struct Cut {
    size_t at;
    uint16_t app1, apps;
  };
  const Cut cuts[] = {{1, 0xFFFF, 0xFFFF}, {3, 0xFFFF, 0xFFFF}, {12, 0xFFFF, 0xFFFF}, {dqt - 7, 0xFFFF, 0xFFFF},
                      {dqt + 30, 0, 0xFFFF}, {dqt + 69 + 40, 0, 0xFFFF}, {source.size() - 40, 0, 0}};
  for (const Cut& c : cuts) {
    SCOPED_TRACE(c.at);
    const Bytes cut(source.begin(), source.begin() + long(c.at));
    uint16_t st = 1;
    const Bytes out = Run(cut, App1Op(&newExif), &st);
    EXPECT_EQ(st, c.app1);
    if (st == 0) {
      EXPECT_EQ(out.size(), whole.size() - (source.size() - c.at));
    }
    Run(cut, AppsOp(&newExif), &st);
    EXPECT_EQ(st, c.apps);
  }
  // One object serves one operation: the source stays bound.
  QonZStorageMemBrowse in(source.data(), int32_t(source.size()));
  QonZStorageMemoryWrite out;
  QonBHJpegAppReplace r;
  EXPECT_EQ(r.ReplaceApp1(&in, &out, &newExif), 0);
  EXPECT_EQ(r.ReplaceApp1(&in, &out, &newExif), 0xFFFF);
  EXPECT_EQ(r.ReplaceApp1(nullptr, &out, &newExif), 0xFFFF);
}

// The source is read from its position and the destination written at its
// own: the stream is appended to what the destination holds.
TEST_F(QonBHJpegAppReplaceTest, StoragesAreUsedFromTheirPositions) {
  const Bytes source = Cat({Bytes(40, 0x22), Soi(), app0, rest});
  QonZStorageMemBrowse in(source.data(), int32_t(source.size()));
  in.Seek(40, QON_SEEK_BEGIN);
  QonZStorageMemoryWrite out;
  const uint8_t head[] = {'h', 'e', 'a', 'd'};
  ASSERT_EQ(QonZStorageWriteExact(&out, head, 4), 0);
  QonBHJpegAppReplace r;
  ASSERT_EQ(r.StripAppSegments(&in, &out), 0);
  const Bytes got = StorageBytes(out);
  EXPECT_TRUE(got == Cat({Bytes(head, head + 4), Soi(), rest}));
}

// The header reading of the transfer reader: frame size, densities and the
// frame kind.
TEST_F(QonBHJpegAppReplaceTest, GetInfoReadsTheFrame) {
  QonZTccb* t = Image(Picture::Make(40, 24));
  QonZStorageMemoryWrite enc;
  JpegEncodeParams p;
  ASSERT_TRUE(InitJpegEncodeParams(&p, 80));
  ASSERT_EQ(EncodeTccbToJpegWithSegments(t, &enc, &p, 0, nullptr, nullptr, 1, 0, true, true, 300), 0);
  const Bytes ours = StorageBytes(enc);
  struct Case {
    const char* name;
    Bytes data;
    bool ok;
    int32_t marker, width, height, density;
  };
  const Case cases[] = {
      {"ours", ours, true, 0xC0, 40, 24, 300},
      {"cjpeg", plain, true, 0xC0, 64, 48, 1},
      {"progressive", Cjpeg("-progressive"), true, 0xC2, 0, 0, 1},
      {"no frame", Cat({Soi(), app0, Eoi()}), false, 0, 0, 0, 0},
      {"cut frame", Bytes(plain.begin(), plain.begin() + 160), false, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QonZStorageMemBrowse in(c.data.data(), int32_t(c.data.size()));
    QonBHJpegXferStorage x;
    ASSERT_TRUE(x.Attach(&in));
    EXPECT_FALSE(x.Attach(&in));
    QonBHJImageInfo info;
    ASSERT_EQ(x.GetFrameInfo(&info), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(info.frameMarker, c.marker);
    EXPECT_EQ(info.width, c.width);
    EXPECT_EQ(info.height, c.height);
    EXPECT_EQ(info.xDensity, c.density);
    EXPECT_EQ(info.yDensity, c.density);
    if (c.marker == 0xC0) {
      EXPECT_EQ(info.colourKind, QON_JPEG_COLOUR_YCBCR);
    }
    // Rewound, the same again.
    x.RewindStorage();
    QonBHJImageInfo again;
    EXPECT_TRUE(x.GetInfo(&again));
    EXPECT_EQ(again.width, info.width);
  }
}

}  // namespace
