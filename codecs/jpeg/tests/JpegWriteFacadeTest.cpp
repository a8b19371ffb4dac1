// The writing facade checked by the independent JPEG library's tools,
// exiftool, exiv2 and ImageMagick: what each function writes, the statuses
// of refused arguments and failing outputs, the tables of a decoded file
// written again, and thumbnails scaled, turned and fitted into a budget.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>

#include "JpegWriteSupport.h"
#include "QonBasicLibs/core/QonZStorageMemBrowse.h"
#include "QonBasicLibs/core/tests/StopRequestSupport.h"
#include "QonBasicLibs/metadata/QonZTiffExif.h"
#include "codecs/jpeg/JpegReadFacade.h"
#include "codecs/jpeg/JpegThumbnailRender.h"
#include "codecs/jpeg/JpegWriteFacade.h"
#include "codecs/jpeg/QonBHJpegReadStorage.h"
#include "codecs/jpeg/QonBHJpegWriteStorage.h"
#include "platform/tests/RequiredTool.h"

namespace {

class JpegWriteFacade : public JpegToolTest {};

TEST_F(JpegWriteFacade, RefusedArgumentsAndQualities) {
  QonZTccb* t = Image(Picture::Make(32, 24));
  QonZStorageMemoryWrite out;
  JpegEncodeParams p;
  ASSERT_TRUE(InitJpegEncodeParams(&p, 80));
  struct Case {
    const char* what;
    uint16_t status;
  };
  const Case cases[] = {
      {"mode 8", EncodeTccbToJpegQuality(t, &out, 80, 8, nullptr, nullptr, 1, 0, true, true)},
      {"mode -1", EncodeTccbToJpegQuality(t, &out, 80, -1, nullptr, nullptr, 1, 0, true, true)},
      {"script 3", EncodeTccbToJpegQuality(t, &out, 80, 0, nullptr, nullptr, 3, 0, true, true)},
      {"restart -1", EncodeTccbToJpegQuality(t, &out, 80, 0, nullptr, nullptr, 1, -1, true, true)},
      {"null image", EncodeTccbToJpegStorage(nullptr, &out, &p, 0, nullptr, nullptr, 1, 0, true, true)},
      {"null storage", EncodeTccbToJpegStorage(t, nullptr, &p, 0, nullptr, nullptr, 1, 0, true, true)},
      {"null storage, table", EncodeTccbToJpegWithSegments(t, nullptr, &p, 0, nullptr, nullptr, 1, 0, true, true, 72)},
      {"quality 101", EncodeTccbToJpegQuality(t, &out, 101, 0, nullptr, nullptr, 1, 0, true, true)},
      {"quality -1", EncodeTccbToJpegQuality(t, &out, -1, 0, nullptr, nullptr, 1, 0, true, true)},
      {"bare quality 101", EncodeTccbToBareJpeg(t, &out, 101, true, true, 72, 72)},
      {"bare null storage", EncodeTccbToBareJpeg(t, nullptr, 80, true, true, 72, 72)},
      {"budget range 50..50", uint16_t(EncodeTccbThumbnailJpeg(t, &out, 0, nullptr, 500, 50, 50, true, true, 72, 72, 0))},
      {"budget range 60..50", uint16_t(EncodeTccbThumbnailJpeg(t, &out, 0, nullptr, 500, 60, 50, true, true, 72, 72, 0))},
  };
  const uint16_t expected[] = {0xFFFE, 0xFFFE, 0xFFFE, 0xFFFE, 0xFFFE, 0xFFFE, 0xFFFE,
                               0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFE, 0xFFFE};
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(cases[i].status, expected[i]) << cases[i].what;
  EXPECT_EQ(out.GetSize(), 0) << "a refused call wrote";
  // The encoder's own refusal passes through: a table of kind 2 that does
  // not match the frame.
  JpegEncodeParams wrong;
  wrong.kind = QON_JPEG_PARAMS_TABLES;
  EXPECT_EQ(EncodeTccbToJpegStorage(t, &out, &wrong, 0, nullptr, nullptr, 1, 0, true, true), QON_JPEG_ENC_PARAMS);
}

// Every function's output decodes in djpeg without a message; the bare form
// has no JFIF, comment or restart segment; with an Exif object the file
// passes exiftool's validation and exiv2 reads it.
TEST_F(JpegWriteFacade, OutputsDecodeCleanlyAndCarryTheirSegments) {
  const Picture pic = Picture::Make(96, 64);
  QonZTccb* t = Image(pic);
  QonZTiffExif base;
  std::unique_ptr<QonZTiffExif> exif(
      base.CreateJpegOutputExif(pic.width, pic.height, 300, 300, 0, 0, nullptr, false, true, false, 1, 0x220));
  ASSERT_NE(exif, nullptr);
  ASSERT_EQ(exif->SetModel("Facade Test Model", 0), 0);
  JpegAppSegments table;
  ASSERT_EQ(table.SetExifAppSegment(exif.get()), 0);
  JpegEncodeParams p;
  ASSERT_TRUE(InitJpegEncodeParams(&p, 85));

  struct Out {
    const char* name;
    std::function<uint16_t(QonZStorage*)> encode;
    const char* walkStart;
    bool exif;
  };
  const Out outs[] = {
      {"quality", [&](QonZStorage* s) { return EncodeTccbToJpegQuality(t, s, 85, 0, nullptr, nullptr, 1, 0, true, true); },
       "SOI APP0:16 COM:17 DQT:67 DQT:67 SOF0:17", false},
      {"restart rows", [&](QonZStorage* s) { return EncodeTccbToJpegQuality(t, s, 85, 1, nullptr, nullptr, 2, 1, true, false); },
       "SOI APP0:16 COM:17 DRI:4", false},
      {"exif object", [&](QonZStorage* s) { return EncodeTccbToJpegStorage(t, s, &p, 16, exif.get(), nullptr, 1, 0, true, true); },
       "SOI APP1:", true},
      {"segment table", [&](QonZStorage* s) { return EncodeTccbToJpegWithSegments(t, s, &p, 4, &table, nullptr, 4, 0, false, false, 300); },
       "SOI APP1:", true},
      {"bare", [&](QonZStorage* s) { return EncodeTccbToBareJpeg(t, s, 85, true, true, 72, 72); },
       "SOI DQT:132 DHT:418 SOF0:17 SOS:12 EOI", false},
  };
  for (const Out& o : outs) {
    SCOPED_TRACE(o.name);
    QonZStorageMemoryWrite s;
    ASSERT_EQ(o.encode(&s), 0);
    const std::string path = Write(std::string(o.name) + ".jpg", StorageBytes(s));
    Picture back;
    std::string warnings;
    ASSERT_TRUE(Decode(path, &back, &warnings)) << warnings;
    EXPECT_EQ(warnings, "");
    EXPECT_EQ(back.width, pic.width);
    EXPECT_EQ(back.height, pic.height);
    EXPECT_GT(Psnr(pic, back), 30.0);
    const std::string walk = MarkerWalk(path);
    EXPECT_EQ(walk.rfind(o.walkStart, 0), 0u) << walk;
    if (!o.exif || !qon_test_tools::ToolPresent(HaveTool("exiftool") && HaveTool("exiv2"), "exiftool or exiv2",
                                                "libimage-exiftool-perl exiv2"))
      continue;
    std::string v = RunTool("exiftool -validate -warning -a '" + path + "'");
    EXPECT_NE(v.find(": OK"), std::string::npos) << v;
    EXPECT_EQ(v.find("Warning"), std::string::npos) << v;
    EXPECT_EQ(RunTool("exiv2 -q -g Exif.Image.Model -Pv '" + path + "'"), "Facade Test Model\n");
  }
}

// A decoded file's quantisation tables go into the new file as they were:
// the DQT segments of cjpeg's file and of ours hold the same bytes.
TEST_F(JpegWriteFacade, TablesOfADecodedFileAreWrittenAgain) {
  const Picture pic = Picture::Make(80, 48);
  WriteText(dir + "/src.ppm", pic.Ppm());
  RunTool("cjpeg -quality 37 -outfile '" + dir + "/src.jpg' '" + dir + "/src.ppm'");
  Bytes src = ReadFileBytes(dir + "/src.jpg");
  ASSERT_GT(src.size(), 100u);
  QonZStorageMemBrowse in(src.data(), int32_t(src.size()));
  QonBHJpegReadStorage decoder;
  ASSERT_TRUE(decoder.Attach(&in, 1));
  QonBHJImageInfo info;
  ASSERT_TRUE(decoder.ReadHeader(&info, true));
  decoder.Detach();

  JpegEncodeParams p;
  ASSERT_TRUE(InitJpegEncodeParams(&p, 50));
  QonBHJImageInfo bad = info;
  bad.componentCount = 0;
  EXPECT_FALSE(InitJpegEncodeParamsFromInfo(&p, bad));
  bad = info;
  bad.components[2].quantTable = 4;
  EXPECT_FALSE(InitJpegEncodeParamsFromInfo(&p, bad));
  EXPECT_EQ(p.kind, QON_JPEG_PARAMS_QUALITY) << "a refused info changed the block";
  ASSERT_TRUE(InitJpegEncodeParamsFromInfo(&p, info));
  EXPECT_EQ(p.kind, QON_JPEG_PARAMS_TABLES);
  EXPECT_EQ(p.quality, -1);
  EXPECT_EQ(p.tableCount, 2);

  QonZTccb* t = sec->CreateTccb(4, nullptr, 0, -1, 0, nullptr);
  in.Seek(0, QON_SEEK_BEGIN);
  ASSERT_EQ(ReadJpegToTccb(&in, t, false), 0);
  QonZStorageMemoryWrite out;
  ASSERT_EQ(EncodeTccbToJpegStorage(t, &out, &p, 0, nullptr, nullptr, 1, 0, true, true), 0);
  const std::string ours = Write("ours.jpg", StorageBytes(out));
  // The tables of every DQT segment, in zigzag order as stored, by Python's
  // struct over the file.
  const char* script = QON_TEST_PYTHON
      " -c \"import sys,struct\n"
      "d=open(sys.argv[1],'rb').read();i=2;t={}\n"
      "while i<len(d):\n"
      "  m,L=struct.unpack('>xBH',d[i:i+4])\n"
      "  if m==0xDB:\n"
      "    j=i+4\n"
      "    while j<i+2+L:\n"
      "      pq,tq=d[j]>>4,d[j]&15;n=64*(pq+1);t[tq]=struct.unpack('>64'+('H' if pq else 'B'),d[j+1:j+1+n]);j+=1+n\n"
      "  if m==0xDA: break\n"
      "  i+=2+L\n"
      "print(sorted(t.items()))\" ";
  const std::string theirs = RunTool(std::string(script) + "'" + dir + "/src.jpg'");
  EXPECT_GT(theirs.size(), 100u) << theirs;
  EXPECT_EQ(RunTool(std::string(script) + "'" + ours + "'"), theirs);
  Picture back;
  std::string warnings;
  ASSERT_TRUE(Decode(ours, &back, &warnings));
  EXPECT_EQ(warnings, "");
}

TEST_F(JpegWriteFacade, RefusedWritesEndTheEncodingWithTheStoragesStatus) {
  QonZTccb* t = Image(Picture::Make(64, 64));
  for (int32_t limit : {0, 1, 700}) {
    RefusingStorage s(limit);
    EXPECT_EQ(EncodeTccbToJpegQuality(t, &s, 90, 0, nullptr, nullptr, 1, 0, true, true), uint16_t(QON_STORAGE_ERR_WRITE))
        << limit;
    EXPECT_LE(s.GetSize(), limit);
    RefusingStorage bare(limit);
    EXPECT_EQ(EncodeTccbToBareJpeg(t, &bare, 90, true, true, 72, 72), uint16_t(QON_STORAGE_ERR_WRITE)) << limit;
    RefusingStorage thumb(limit);
    EXPECT_EQ(EncodeTccbThumbnailJpeg(t, &thumb, 0, nullptr, 4000, 10, 90, true, true, 72, 72, 0),
              QON_STORAGE_ERR_WRITE)
        << limit;
  }
}

// A process-wide stop asked once the storage holds half the stream ends
// the encoding there with the stopped status: the band form (its scan
// copied out of memory), optimal tables and a progressive script.
TEST_F(JpegWriteFacade, AStopRequestEndsTheEncodingStopped) {
  QonZTccb* t = Image(Picture::Make(512, 384));
  struct Case {
    int32_t script;
    bool standardTables;
  } cases[] = {{1, true}, {1, false}, {2, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "script " << c.script << (c.standardTables ? ", standard tables" : ""));
    const qontest::StopTakenBack takenBack;
    qontest::StopAtBytes whole(-1);
    ASSERT_EQ(EncodeTccbToJpegQuality(t, &whole, 90, kJpegChroma422Jfif, nullptr, nullptr, c.script, 0, true,
                                      c.standardTables), 0);
    qontest::StopAtBytes half(whole.GetSize() / 2);
    EXPECT_EQ(EncodeTccbToJpegQuality(t, &half, 90, kJpegChroma422Jfif, nullptr, nullptr, c.script, 0, true,
                                      c.standardTables), QON_JPEG_ENC_STOPPED);
    EXPECT_LT(half.GetSize(), whole.GetSize());
  }
}

// ---- files -----------------------------------------------------------------

// Files go into a folder of their own (the tile section keeps its swap file
// in the fixture's folder).
class QonBHJpegWriteTest : public JpegToolTest {
protected:
  void SetUp() override {
    JpegToolTest::SetUp();
    out = dir + "/out";
    std::filesystem::create_directories(out);
  }
  std::string out;
};

TEST_F(QonBHJpegWriteTest, FileReplacesTheTargetOnlyWhenComplete) {
  const Picture pic = Picture::Make(64, 48);
  QonZTccb* t = Image(pic);
  JpegEncodeParams p;
  ASSERT_TRUE(InitJpegEncodeParams(&p, 80));
  const std::string path = out + "/out.jpg";
  WriteText(path, "old contents");
  ASSERT_EQ(EncodeTccbToJpegFile(t, path.c_str(), &p, 0, nullptr, nullptr, 1, 0, true, true), 0);
  Picture back;
  std::string warnings;
  ASSERT_TRUE(Decode(path, &back, &warnings));
  EXPECT_EQ(warnings, "");
  EXPECT_GT(Psnr(pic, back), 30.0);

  // A refused parameter block after the file was opened: the old file stays.
  JpegEncodeParams wrong;
  wrong.kind = 7;
  const Bytes before = ReadFileBytes(path);
  EXPECT_EQ(EncodeTccbToJpegFile(t, path.c_str(), &wrong, 0, nullptr, nullptr, 1, 0, true, true), QON_JPEG_ENC_PARAMS);
  EXPECT_TRUE(ReadFileBytes(path) == before);
  // A folder that does not exist.
  EXPECT_EQ(EncodeTccbToJpegFile(t, (out + "/none/x.jpg").c_str(), &p, 0, nullptr, nullptr, 1, 0, true, true), 0xFFFF);

  // The class itself: an encoder destroyed without Finish leaves nothing.
  {
    QonBHJTccbReader source(t);
    QonBHJpegWrite w(&source);
    ASSERT_TRUE(w.Open((out + "/abandoned.jpg").c_str()));
    EXPECT_FALSE(w.Open((out + "/second.jpg").c_str()));
    EXPECT_STREQ(w.GetPath().GetString(), (out + "/abandoned.jpg").c_str());
    ASSERT_TRUE(w.Encode(&p, 1, true, 0, 0, nullptr, nullptr, true, true));
    source.ReleaseBlock();
  }
  size_t entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(out)) entries += e.path().extension() != ".ppm";
  EXPECT_EQ(entries, 1u) << "only out.jpg";
}

// A file-size limit makes a write fail partway (the child process ignores
// SIGXFSZ, so the write reports EFBIG): the status is the write failure for
// want of space and neither the target nor a temporary file is left.
TEST_F(QonBHJpegWriteTest, WriteFailingPartwayLeavesNoFile) {
  const Picture pic = Picture::Make(256, 256);
  QonZTccb* t = Image(pic);
  const std::string path = out + "/limited.jpg";
  fflush(nullptr);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = {5000, 5000};
    setrlimit(RLIMIT_FSIZE, &limit);
    JpegEncodeParams p;
    InitJpegEncodeParams(&p, 95);
    const uint16_t st = EncodeTccbToJpegFile(t, path.c_str(), &p, 0, nullptr, nullptr, 1, 0, true, true);
    _exit(st == uint16_t(QON_STORAGE_ERR_DISK_FULL) ? 7 : st == 0 ? 0 : 9);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 7);
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_TRUE(std::filesystem::is_empty(out)) << "a temporary file was left";
  // Without the limit the same file is written.
  JpegEncodeParams p;
  ASSERT_TRUE(InitJpegEncodeParams(&p, 95));
  ASSERT_EQ(EncodeTccbToJpegFile(t, path.c_str(), &p, 0, nullptr, nullptr, 1, 0, true, true), 0);
  EXPECT_GT(std::filesystem::file_size(path), 5000u);
}

// ---- thumbnails ------------------------------------------------------------

class JpegThumbnail : public JpegToolTest {
protected:
  // Content that stays smooth at thumbnail size (a few periods across).
  static Picture Smooth(int32_t w, int32_t h) {
    Picture p = Picture::Make(w, h);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x)
        p.rgb[(size_t(y) * w + x) * 3 + 2] = uint8_t(128 + 100 * std::sin(x * 18.0 / w) * std::cos(y * 12.0 / h));
    return p;
  }
  void SetUp() override {
    JpegToolTest::SetUp();
    if (!HaveTool("identify") || !HaveTool("convert")) QON_SKIP_WITHOUT_TOOL("identify or convert", "imagemagick");
  }
  std::string Size(const std::string& path) { return RunTool("identify -format '%wx%h' '" + path + "'"); }
};

TEST_F(JpegThumbnail, ScaledIntoTheBoxNeverEnlarged) {
  struct Case {
    int32_t w, h;
    const QonZPoint* box;
    const char* size;
  };
  const QonZPoint box64(64, 64);
  const Case cases[] = {
      {3000, 2000, nullptr, "200x133"},
      {120, 90, nullptr, "120x90"},
      {300, 900, nullptr, "67x200"},
      {640, 480, &box64, "64x48"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    const Picture pic = Smooth(c.w, c.h);
    QonZTccb* t = Image(pic);
    QonZBuffer<uint8_t> out;
    ASSERT_EQ(EncodeTccbThumbnailToBuffer(t, &out, 0, c.box, 0, 0, 0, true, true, 72, 72, 85), 0);
    ASSERT_GT(out.GetCount(), 0);
    const std::string path = Write("thumb.jpg", Bytes(out.GetData(), out.GetData() + out.GetCount()));
    EXPECT_EQ(Size(path), c.size);
    Picture back;
    std::string warnings;
    ASSERT_TRUE(Decode(path, &back, &warnings));
    EXPECT_EQ(warnings, "");
    // The reduction is the picture's, not another's: ImageMagick's box
    // reduction of the source comes close.
    WriteText(dir + "/src.ppm", pic.Ppm());
    RunTool("convert '" + dir + "/src.ppm' -scale " + std::string(c.size) + "! '" + dir + "/ref.ppm'");
    Picture ref;
    ASSERT_TRUE(ReadPpm(dir + "/ref.ppm", &ref));
    EXPECT_GT(Psnr(ref, back), 33.0);
    sec->DeleteTccb(t);
  }
  // The thumbnail copy is gone again: only the source images were made.
  EXPECT_EQ(sec->GetCount(), 0);
}

TEST_F(JpegThumbnail, RotationsMatchImageMagicksTurns) {
  const Picture pic = Picture::Make(120, 72);
  QonZTccb* t = Image(pic);
  auto encode = [&](int rotation, const std::string& name) {
    QonZBuffer<uint8_t> out;
    EXPECT_EQ(EncodeTccbThumbnailToBuffer(t, &out, rotation, nullptr, 0, 0, 0, true, true, 72, 72, 95), 0);
    return Write(name, Bytes(out.GetData(), out.GetData() + out.GetCount()));
  };
  const std::string plain = encode(0, "r0.jpg");
  RunTool("djpeg -ppm -outfile '" + plain + ".ppm' '" + plain + "'");
  for (int rotation : {90, 180, 270}) {
    SCOPED_TRACE(rotation);
    const std::string turned = encode(rotation, "r" + std::to_string(rotation) + ".jpg");
    EXPECT_EQ(Size(turned), rotation == 180 ? "120x72" : "72x120");
    Picture ours, ref;
    std::string warnings;
    ASSERT_TRUE(Decode(turned, &ours, &warnings));
    const std::string refPath = dir + "/ref" + std::to_string(rotation) + ".ppm";
    RunTool("convert '" + plain + ".ppm' -rotate " + std::to_string(rotation) + " '" + refPath + "'");
    ASSERT_TRUE(ReadPpm(refPath, &ref));
    ASSERT_EQ(ours.width, ref.width);
    ASSERT_EQ(ours.height, ref.height);
    EXPECT_GT(Psnr(ours, ref), 32.0);
  }
  // An angle the built-in renderer cannot turn.
  QonZBuffer<uint8_t> out;
  EXPECT_EQ(EncodeTccbThumbnailToBuffer(t, &out, 45, nullptr, 0, 0, 0, true, true, 72, 72, 95), -1);
  EXPECT_EQ(out.GetData(), nullptr);
  EXPECT_EQ(sec->GetCount(), 1);
}

// The budget search: the qualities tried are mid = lo + (hi - lo) / 2,
// shrinking hi above the budget and raising lo below it. The result is
// the encoding at the quality that search ends on, compared byte for byte
// with the bare encoding at that quality.
TEST_F(JpegThumbnail, BudgetSearchFindsTheQualityTheSearchEndsOn) {
  const Picture pic = Picture::Make(120, 90);  // stays unscaled
  QonZTccb* t = Image(pic);
  std::map<int, Bytes> at;
  for (int q = 10; q <= 90; ++q) {
    QonZStorageMemoryWrite s;
    ASSERT_EQ(EncodeTccbToBareJpeg(t, &s, q, true, true, 72, 72), 0);
    at[q] = StorageBytes(s);
  }
  // The search of the thumbnail encoder, with the sizes known.
  auto search = [&](int32_t budget, std::vector<int>* tried) {
    int lo = 10, hi = 90, last = -1;
    while (lo < hi) {
      const int mid = lo + (hi - lo) / 2;
      tried->push_back(mid);
      const long over = long(at[mid].size()) - budget;
      if (over == 0) return mid;
      last = mid;
      if (over > 0) hi = mid; else lo = mid + 1;
    }
    if (long(at[last].size()) < budget) return last;
    return lo > 10 ? lo - 1 : -1;
  };
  const int32_t budgets[] = {int32_t(at[77].size()) + 1, int32_t(at[50].size()), int32_t(at[23].size()) + 3,
                             int32_t(at[90].size()) + 100, int32_t(at[11].size()) - 1};
  for (int32_t budget : budgets) {
    SCOPED_TRACE(budget);
    std::vector<int> tried;
    const int expect = search(budget, &tried);
    ASSERT_GE(expect, 10) << "the budget was meant to fit";
    EXPECT_EQ(tried.front(), 50);
    QonZStorageMemoryWrite s;
    ASSERT_EQ(EncodeTccbThumbnailJpeg(t, &s, 0, nullptr, budget, 10, 90, true, true, 72, 72, 0), 0);
    EXPECT_LE(s.GetSize(), budget);
    EXPECT_TRUE(StorageBytes(s) == at[expect]) << "quality " << expect;
  }
  // 50, 70, 80, 75 ...: a budget between the sizes at 77 and 78 ends there.
  std::vector<int> tried;
  search(int32_t(at[77].size()) + 1, &tried);
  EXPECT_EQ(std::vector<int>(tried.begin(), tried.begin() + 4), (std::vector<int>{50, 70, 80, 75}));
  // Not even quality 10 fits.
  QonZStorageMemoryWrite s;
  EXPECT_EQ(EncodeTccbThumbnailJpeg(t, &s, 0, nullptr, int32_t(at[10].size()) - 1, 10, 90, true, true, 72, 72, 0),
            int16_t(0xFFFE));
  EXPECT_EQ(s.GetSize(), 0);
  EXPECT_EQ(sec->GetCount(), 1);
}

TEST_F(JpegThumbnail, EmptyResultGivesFailureAndAnEmptyBuffer) {
  QonZTccb* empty = sec->CreateTccb(4, nullptr, 0, -1, 0, nullptr);
  QonZBuffer<uint8_t> out(16, true);
  EXPECT_EQ(EncodeTccbThumbnailToBuffer(empty, &out, 0, nullptr, 0, 0, 0, true, true, 72, 72, 85), -1);
  EXPECT_EQ(out.GetData(), nullptr);
  EXPECT_EQ(out.GetCount(), 0);
  // Nothing fits: the buffer is freed too and the status stays.
  QonZTccb* t = Image(Picture::Make(64, 48));
  QonZBuffer<uint8_t> small(16, true);
  EXPECT_EQ(EncodeTccbThumbnailToBuffer(t, &small, 0, nullptr, 50, 10, 90, true, true, 72, 72, 0), int16_t(0xFFFE));
  EXPECT_EQ(small.GetData(), nullptr);
}

// Renderers installed by the layers above take the built-in ones' place.
int16_t FailingZoom(QonZTccb*, QonZTccb*, const QonZScaleOffset&, const QonZRect&) { return 1234; }

TEST_F(JpegThumbnail, InstalledRendererIsUsed) {
  QonZTccb* t = Image(Picture::Make(400, 300));
  SetJpegThumbnailRenderers(&FailingZoom, nullptr);
  QonZBuffer<uint8_t> out;
  EXPECT_EQ(EncodeTccbThumbnailToBuffer(t, &out, 0, nullptr, 0, 0, 0, true, true, 72, 72, 85), 1234);
  SetJpegThumbnailRenderers(nullptr, nullptr);
  EXPECT_EQ(EncodeTccbThumbnailToBuffer(t, &out, 0, nullptr, 0, 0, 0, true, true, 72, 72, 85), 0);
  EXPECT_EQ(sec->GetCount(), 1);
}

}  // namespace
