// The encoder's files checked by the independent JPEG library's tools: every
// mode, scan script, restart interval and table choice decodes in djpeg
// without a warning and near cjpeg's quality; jpegtran re-codes our
// coefficients into the same entropy-coded data and the same optimal tables.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>

#include "JpegEncodeSupport.h"
#include "QonBasicLibs/tiles/tests/TccbTestFixture.h"
#include "QonBasicLibs/core/QonZStorageMemBrowse.h"
#include "QonBasicLibs/metadata/JpegAppSegments.h"
#include "QonBasicLibs/metadata/QonZTiffExif.h"
#include "codecs/jpeg/QonBHJImageWriter.h"
#include "platform/tests/RequiredTool.h"

namespace {

// What Parse keeps of a file, so that two files can be compared by content and not by byte layout.
// Scans and tables run in step: tables[k] holds what scans[k] was coded with, as definitions may
// change between scans.
struct Parsed {
  std::vector<Bytes> scans;                // entropy-coded data of each scan, a trailing RST removed
  std::vector<std::vector<Bytes>> tables;  // per scan: the tables its components use (class, index, body)
  std::vector<Bytes> dht;                  // every table definition in order
};

// Walks the marker segments from just after SOI and stops at EOI or at the first byte that isn't
// 0xFF where a marker should stand. Expects a complete file, since segment lengths are followed as
// written.
Parsed Parse(const Bytes& d) {
  Parsed p;
  // Lives across scans: a later definition replaces the earlier one under the same key, and each
  // SOS copies what is current at that moment. AC table 0 has key 16, DC table 1 key 1.
  std::map<int, Bytes> current;  // (class << 4 | index) -> counts and symbols
  std::vector<int> ids;
  size_t i = 2;
  while (i + 4 <= d.size()) {
    if (d[i] != 0xFF) break;
    const uint8_t m = d[i + 1];
    if (m == 0xD9) break;
    const size_t len = size_t(d[i + 2]) << 8 | d[i + 3];
    const uint8_t* s = &d[i + 4];
    if (m == 0xC4) {
      size_t k = 0;
      // One DHT segment may hold several tables, each of 17 + n bytes: the class and index byte,
      // 16 counts and n symbols. With 12 symbols a table takes 29 bytes. The length counts its own
      // two bytes, hence len - 2.
      while (k < len - 2) {
        int tc = s[k];
        int n = 0;
        for (int j = 0; j < 16; ++j) n += s[k + 1 + j];
        // The body leaves out the class and index byte, so the per-scan comparison sees only the
        // code itself. The dht list keeps that byte and so also compares where a table was stored.
        Bytes body(s + k + 1, s + k + 17 + n);
        current[tc] = body;
        Bytes all(s + k, s + k + 17 + n);
        p.dht.push_back(all);
        k += 17 + size_t(n);
      }
    }
    if (m == 0xC0 || m == 0xC1 || m == 0xC2) {
      ids.clear();
      for (int c = 0; c < s[5]; ++c) ids.push_back(s[6 + 3 * c]);
    }
    i += 2 + len;
    // i already points past the scan header here, at the first entropy-coded byte, while s still
    // points at the header's payload.
    if (m == 0xDA) {
      const int ns = s[0];
      // The three bytes follow the component count and ns pairs of id and table selector: for
      // three components they are s[7], s[8] and s[9]. The high half of the last one is nonzero in
      // a refinement scan.
      const int ss = s[1 + 2 * ns], se = s[2 + 2 * ns], ah = s[3 + 2 * ns] >> 4;
      std::vector<Bytes> used;
      for (int c = 0; c < ns; ++c) {
        const int t = s[2 + 2 * c];
        // DC refinement scans send plain bits without Huffman codes, so a DC table counts as used
        // only when the scan starts at coefficient 0 and is a first pass. A sequential scan, 0 to
        // 63, records both a DC and an AC table per component.
        if (ss == 0 && ah == 0) used.push_back(current[t >> 4]);
        if (se > 0) used.push_back(current[16 + (t & 15)]);
      }
      p.tables.push_back(used);
      // The scan runs to the next real marker: 0xFF followed by 0 is a stuffed data byte, and RST0
      // to RST7 belong to the scan, so neither ends it.
      size_t start = i;
      while (i + 1 < d.size() && !(d[i] == 0xFF && d[i + 1] != 0 && !(d[i + 1] >= 0xD0 && d[i + 1] <= 0xD7))) ++i;
      size_t end = i;
      // A restart marker after the last interval carries no data. One writer may put it there and
      // another not, so it is cut off before scans are compared. Only end moves; i stays on the
      // next marker.
      if (end >= start + 2 && d[end - 2] == 0xFF && d[end - 1] >= 0xD0 && d[end - 1] <= 0xD7) end -= 2;
      p.scans.emplace_back(d.begin() + start, d.begin() + end);
    }
  }
  return p;
}

// Scan scripts in jpegtran's -scans form: components, first and last coefficient, then the high
// and low bit positions. This one splits by frequency alone into seven scans. It must list the
// same scans in the same order as the encoder's script 2, because the test compares them one by
// one.
const char* kScript2 =
    "0,1,2: 0-0, 0, 0;\n0: 1-2, 0, 0;\n0: 3-5, 0, 0;\n2: 1-63, 0, 0;\n1: 1-63, 0, 0;\n0: 6-9, 0, 0;\n"
    "0: 10-63, 0, 0;\n";
// The counterpart for script 4, with ten scans and successive approximation. Luminance AC arrives
// in three steps, low bit 2, then 1, then 0; DC and chrominance AC in two.
const char* kScript4 =
    "0,1,2: 0-0, 0, 1;\n0: 1-5, 0, 2;\n2: 1-63, 0, 1;\n1: 1-63, 0, 1;\n0: 6-63, 0, 2;\n0: 1-63, 2, 1;\n"
    "0,1,2: 0-0, 1, 0;\n2: 1-63, 1, 0;\n1: 1-63, 1, 0;\n0: 1-63, 1, 0;\n";

// Gives the cjpeg sampling that matches the mode's own chroma subsampling. The same strings are
// part of the keys of the reference PSNR map, so both uses must agree.
const char* SampleOption(int mode) {
  switch (mode) {
    case 0: case 16: return "2x2";
    case 1: case 4: case 8: return "2x1";
    default: return "1x1";
  }
}

class QonBHJPEGEncoderToolTest : public TccbTest {
protected:
  void SetUp() override {
    TccbTest::SetUp();
    if (!HaveTool("djpeg") || !HaveTool("cjpeg") || !HaveTool("jpegtran"))
      QON_SKIP_WITHOUT_TOOL("djpeg, cjpeg or jpegtran", "libjpeg-turbo-progs");
    Start();
  }
  void TearDown() override {
    // The switch outlives a test, so it is put back on here even when a test leaves early while it
    // is off.
    SetJpegLaneConversion(true);
    TccbTest::TearDown();
  }

  // Encodes the picture in memory through a temporary tccb and returns the file's bytes. As a side
  // effect it sets interval, which describes only the latest call, so a caller has to use it
  // before encoding again.
  Bytes Encode(const Picture& pic, int mode, int script, int restartRows, bool standard, int quality,
               const JpegAppSegments* seg = nullptr, MemoryEncoder** keep = nullptr) {
    QonZTccb* t = sec->CreateTccb(4, nullptr, 0, -1, 0, nullptr);
    FillTccb(t, pic);
    QonBHJTccbReader reader(t);
    MemoryEncoder enc(&reader);
    JpegEncodeParams p;
    p.quality = quality;
    bool ok = enc.Prepare(&p, script, true, restartRows, mode, seg, nullptr, true, standard);
    // The reader works on t, so its block is given back before t is deleted below.
    reader.ReleaseBlock();
    // A fatal assertion can't be used in a function that returns a value, so a failed Prepare is
    // recorded and the bytes written so far are still returned.
    EXPECT_TRUE(ok) << "error " << enc.GetErrorCode();
    if (keep) *keep = nullptr;
    interval = enc.RestartInterval();
    sec->DeleteTccb(t);
    return enc.out;
  }

  // djpeg's decode; empty stderr required.
  bool Decode(const std::string& jpg, Picture* out, std::string* warnings) {
    int st = 0;
    *warnings = RunTool("djpeg -ppm -outfile '" + jpg + ".ppm' '" + jpg + "'", &st);
    // Only the exit status and a readable PPM decide the result. Warnings don't make it false;
    // callers that demand silence compare the text with an empty string themselves.
    return st == 0 && ReadPpm(jpg + ".ppm", out);
  }

  int interval = 0;
};

TEST_F(QonBHJPEGEncoderToolTest, EveryModeScriptRestartAndTableChoiceDecodesNearCjpeg) {
  // Sizes: whole MCUs (the transcoding check needs them: libjpeg pads the
  // edge MCUs with blocks of its own), and a ragged one.
  const Picture whole = Picture::Make(96, 64), ragged = Picture::Make(77, 45);
  WriteText(dir + "/whole.ppm", whole.Ppm());
  WriteText(dir + "/ragged.ppm", ragged.Ppm());
  WriteText(dir + "/s2.txt", kScript2);
  WriteText(dir + "/s4.txt", kScript4);
  const int quality = 80;
  std::map<std::string, double> cjpegPsnr;
  // The references are made once, six in all, under keys such as whole2x2, and reused by every
  // encoder setting with that picture and sampling.
  for (const char* name : {"whole", "ragged"})
    for (const char* sample : {"2x2", "2x1", "1x1"}) {
      std::string out = dir + "/c_" + name + sample + ".jpg";
      RunTool(std::string("cjpeg -quality ") + std::to_string(quality) + " -sample " + sample + " '" + dir + "/" +
              name + ".ppm' > '" + out + "'");
      Picture d;
      std::string w;
      ASSERT_TRUE(Decode(out, &d, &w)) << w;
      cjpegPsnr[std::string(name) + sample] = Psnr(std::string(name) == "whole" ? whole : ragged, d);
    }
  int checked = 0;
  double worst = -99;
  for (int mode : {0, 1, 2, 4, 8, 16, 32})
    for (int script : {1, 2, 4})
      for (int restart : {0, 1, 3})
        for (bool standard : {true, false})
          for (const Picture* pic : {&whole, &ragged}) {
            if (mode == 8 && (script != 1 || restart != 0)) continue;  // the bare order's own use
            const std::string tag = "m" + std::to_string(mode) + "s" + std::to_string(script) + "r" +
                                    std::to_string(restart) + (standard ? "std" : "opt") +
                                    (pic == &whole ? "w" : "g");
            SCOPED_TRACE(tag);
            Bytes ours = Encode(*pic, mode, script, restart, standard, quality);
            const std::string path = dir + "/" + tag + ".jpg";
            WriteBytes(path, ours);
            Picture d;
            std::string w;
            ASSERT_TRUE(Decode(path, &d, &w)) << w;
            EXPECT_EQ(w, "");
            ASSERT_EQ(d.width, pic->width);
            ASSERT_EQ(d.height, pic->height);
            // The key has to be spelled exactly as above: operator[] would create a missing entry
            // with 0 dB, and the comparison would then hold for nearly any picture.
            const double ref = cjpegPsnr[std::string(pic == &whole ? "whole" : "ragged") + SampleOption(mode)];
            const double psnr = Psnr(*pic, d);
            // Two dB of loss against cjpeg are allowed: with a reference of 36 dB, 34 passes.
            EXPECT_GE(psnr, ref - 2.0) << "cjpeg " << ref;
            worst = std::max(worst, ref - psnr);
            // Ragged pictures stop here because of the edge blocks. Standard tables stop here for
            // scripts 2 and 4, since libjpeg always computes optimal tables for progressive files
            // and its scan data would differ.
            if (pic != &whole || (standard && script != 1)) continue;
            // Re-coding by the library: same scan data and tables.
            std::string cmd = "jpegtran -copy none";
            if (!standard) cmd += " -optimize";
            if (script != 1) cmd += std::string(" -scans '") + dir + (script == 2 ? "/s2.txt'" : "/s4.txt'");
            // The suffix B makes jpegtran count the interval in MCUs; without it the number would
            // mean MCU rows. The interval is still the one from the Encode call above.
            if (interval) cmd += " -restart " + std::to_string(interval) + "B";
            cmd += " '" + path + "' > '" + path + ".t.jpg'";
            RunTool(cmd);
            Parsed a = Parse(ours), b = Parse(ReadFileBytes(path + ".t.jpg"));
            // Fatal, because the loop below indexes b with a's count.
            ASSERT_EQ(a.scans.size(), b.scans.size());
            for (size_t k = 0; k < a.scans.size(); ++k) {
              EXPECT_TRUE(a.scans[k] == b.scans[k]) << "scan " << k << " sizes " << a.scans[k].size() << " "
                                                    << b.scans[k].size();
              // Tables are compared here only when both sides computed them from the same
              // coefficients. The standard ones have their own test, StandardTablesEqualCjpegs.
              if (!standard) {
                EXPECT_TRUE(a.tables[k] == b.tables[k]) << "tables of scan " << k;
              }
            }
            ++checked;
          }
  // Guards against the re-coding check being skipped unnoticed. Six modes give 12 cases each, 6
  // for script 1 and 3 each for scripts 2 and 4, and mode 8 gives 2, so a full run reaches 74.
  EXPECT_GT(checked, 40);
  std::printf("largest PSNR shortfall against cjpeg: %.2f dB\n", worst);
}

// A real photograph (from the corpus, itself a JPEG) at three qualities
// and samplings.
TEST_F(QonBHJPEGEncoderToolTest, PhotographNearCjpeg) {
  const std::string src = std::string(QON_TEST_CORPUS_DIR) + "/JPEG/pillow_hopper.jpg";
  if (!std::filesystem::exists(src)) GTEST_SKIP() << "corpus absent";
  // Both encoders start from the same decoded pixels, and both results are measured against these,
  // not against the file in the corpus.
  RunTool("djpeg -ppm '" + src + "' > '" + dir + "/photo.ppm'");
  Picture pic;
  ASSERT_TRUE(ReadPpm(dir + "/photo.ppm", &pic));
  for (int quality : {50, 75, 90})
    for (int mode : {0, 1, 2}) {
      const std::string c = dir + "/c.jpg", o = dir + "/o.jpg";
      RunTool("cjpeg -quality " + std::to_string(quality) + " -sample " + SampleOption(mode) + " '" + dir +
              "/photo.ppm' > '" + c + "'");
      WriteBytes(o, Encode(pic, mode, 1, 0, true, quality));
      Picture dc, dout;
      std::string w;
      ASSERT_TRUE(Decode(c, &dc, &w));
      // This overwrites the text from cjpeg's file, so the check for silence below concerns our
      // file alone.
      ASSERT_TRUE(Decode(o, &dout, &w));
      EXPECT_EQ(w, "");
      const double a = Psnr(pic, dc), b = Psnr(pic, dout);
      // The quantiser truncates toward zero; on a picture that was itself a
      // JPEG (its coefficients sit on the old grid) that costs up to 6 dB
      // at quality 90, 4:2:0. A rounding quantiser comes within 0.3 dB.
      EXPECT_GE(b, a - 6.5) << "quality " << quality << " mode " << mode;
      std::printf("photo q%d %s: cjpeg %.2f dB, ours %.2f dB\n", quality, SampleOption(mode), a, b);
    }
}

TEST_F(QonBHJPEGEncoderToolTest, StandardTablesEqualCjpegs) {
  const Picture pic = Picture::Make(32, 32);
  WriteText(dir + "/p.ppm", pic.Ppm());
  RunTool("cjpeg -quality 75 '" + dir + "/p.ppm' > '" + dir + "/c.jpg'");
  Parsed c = Parse(ReadFileBytes(dir + "/c.jpg"));
  Parsed ours = Parse(Encode(pic, 0, 1, 0, true, 75));
  // Parse lists tables, not segments, so four are expected however they are grouped: DC and AC for
  // luminance and for chrominance. The comparison covers their order and indexes too.
  ASSERT_EQ(c.dht.size(), 4u);
  EXPECT_TRUE(ours.dht == c.dht);
}

TEST_F(QonBHJPEGEncoderToolTest, MarkerOrdersAndTables) {
  if (!HaveTool("python3")) QON_SKIP_WITHOUT_TOOL("python3", "python3");
  const Picture pic = Picture::Make(32, 32);
  // Each number is the segment length including its two length bytes. One quantisation table gives
  // 2 + 65 = 67, two in one segment 132; Huffman tables with 12 and 162 symbols give 31 and 181,
  // and all four together 418. In the restart case 32 lines make two MCU rows of 16, with a marker
  // after each, the last included.
  struct {
    int mode, quality, restart;
    const char* walk;
  } cases[] = {
      {16, 75, 0, "SOI APP1:* DQT:132 DHT:418 SOF0:17 SOS:12 EOI"},
      {8, 75, 0, "SOI DQT:132 DHT:418 SOF0:17 SOS:12 EOI"},
      {2, 100, 0, "SOI APP0:16 COM:17 DQT:67 DQT:67 SOF0:17 DHT:31 DHT:181 DHT:31 DHT:181 SOS:12 EOI"},
      {0, 75, 1, "SOI APP0:16 COM:17 DRI:4 DQT:67 DQT:67 SOF0:17 DHT:31 DHT:181 DHT:31 DHT:181 SOS:12 RST0 RST1 EOI"},
  };
  for (const auto& c : cases) {
    Bytes b = Encode(pic, c.mode, 1, c.restart, true, c.quality);
    std::string path = dir + "/walk" + std::to_string(c.mode) + ".jpg";
    WriteBytes(path, b);
    std::string walk = MarkerWalk(path);
    std::string expect = c.walk;
    if (expect.find('*') != std::string::npos) {
      // The APP1 length isn't fixed by this test, so the digits up to the next space become a
      // star: "APP1:90 DQT:132" turns into "APP1:* DQT:132".
      size_t a = walk.find("APP1:"), e = walk.find(' ', a);
      ASSERT_NE(a, std::string::npos) << walk;
      walk.replace(a + 5, e - a - 5, "*");
    }
    EXPECT_EQ(walk, expect);
  }
  // Quality tables as djpeg reads them: 100 all ones, 75 the base tables
  // halved, 10 with the luminance DC limited to 64.
  for (int q : {100, 75, 10}) {
    std::string path = dir + "/q" + std::to_string(q) + ".jpg";
    WriteBytes(path, Encode(pic, 2, 1, 0, true, q));
    // Given twice, -verbose makes djpeg print the table entries. The trace goes to stderr, so the
    // picture on stdout can be thrown away.
    std::string trace = RunTool("djpeg -verbose -verbose '" + path + "' > /dev/null");
    std::istringstream in(trace);
    std::string line;
    std::vector<int> first;
    bool inTable = false;
    while (std::getline(in, line)) {
      if (line.find("Define Quantization Table 0") != std::string::npos) {
        inTable = true;
        continue;
      }
      if (inTable) {
        std::istringstream ls(line);
        int v;
        while (ls >> v) first.push_back(v);
        // Stops after 64 entries, before the numbers of the next table could be added.
        if (first.size() >= 64) break;
      }
    }
    ASSERT_EQ(first.size(), 64u) << trace;
    // The scale is 200 - 2 x 100 = 0 percent, and entries that would become 0 are raised to 1.
    if (q == 100) {
      for (int v : first) EXPECT_EQ(v, 1);
    } else if (q == 75) {
      EXPECT_EQ(first[0], 8);   // 16 x 50 / 100
      EXPECT_EQ(first[63], 50);  // 99 x 50 / 100 rounded
    } else {
      EXPECT_EQ(first[0], 64);  // 16 x 500 / 100 = 80, limited
    }
  }
}

TEST_F(QonBHJPEGEncoderToolTest, BothQuantiserFormsDecodeAlike) {
  const Picture pic = Picture::Make(48, 32);
  SetJpegLaneConversion(false);
  Bytes portable = Encode(pic, 2, 1, 0, true, 90);
  SetJpegLaneConversion(true);
  Bytes lanes = Encode(pic, 2, 1, 0, true, 90);
  // Shows that the switch really selects another quantiser. With equal files the loop below would
  // test one form twice. The two decodes are each held against the source picture, not against
  // each other.
  EXPECT_NE(portable, lanes);
  for (const Bytes* b : {&portable, &lanes}) {
    std::string path = dir + (b == &portable ? "/p.jpg" : "/l.jpg");
    WriteBytes(path, *b);
    Picture d;
    std::string w;
    ASSERT_TRUE(Decode(path, &d, &w));
    EXPECT_EQ(w, "");
    EXPECT_GT(Psnr(pic, d), 30.0);
  }
}

// Exif-order files with the segments the image output prepares: Exif block,
// a large ICC profile in chunks, IPTC in APP13.
TEST_F(QonBHJPEGEncoderToolTest, ExifOrderFilesCarryProfileAndRecord) {
  if (!HaveTool("exiftool") || !HaveTool("exiv2") || !HaveTool("python3"))
    QON_SKIP_WITHOUT_TOOL("exiftool, exiv2 or python3", "libimage-exiftool-perl exiv2 python3");
  const std::string iccPath = "/usr/share/color/icc/ITULab.icc";
  Bytes icc = ReadFileBytes(iccPath);
  // The exact size matters because the number of APP2 segments expected below depends on it.
  if (icc.size() != 431756) QON_SKIP_WITHOUT_TOOL("the free ICC profiles", "icc-profiles-free");
  const Picture pic = Picture::Make(64, 48);
  QonZTiffExif base;
  std::unique_ptr<QonZTiffExif> exif(
      base.CreateJpegOutputExif(pic.width, pic.height, 72, 72, 0, 0, nullptr, false, true, false, 1, 0x220));
  ASSERT_NE(exif, nullptr);
  // A single record with the five letters of hello, which exiftool has to return below as the
  // caption.
  const uint8_t iptc[] = {0x1C, 0x02, 0x78, 0x00, 0x05, 'h', 'e', 'l', 'l', 'o'};
  ASSERT_EQ(exif->SetIccProfileBytes(icc.data(), int32_t(icc.size())), 0);
  ASSERT_EQ(exif->SetIptcData(iptc, sizeof iptc), 0);
  JpegAppSegments table;
  ASSERT_EQ(table.SetIptcAppSegment(exif.get()), 0);
  // Order matters: the record and the profile are first copied into their own segments, then
  // removed from the Exif object, and only then is APP1 built. Built earlier, APP1 would carry
  // both a second time.
  exif->SetIptcData(nullptr, 0);
  ASSERT_EQ(table.SetIccAppSegment(exif.get()), 0);
  exif->SetIccProfile(nullptr);
  ASSERT_EQ(table.SetExifAppSegment(exif.get()), 0);

  for (int mode : {16, 4, 32}) {
    SCOPED_TRACE(mode);
    const std::string path = dir + "/exif" + std::to_string(mode) + ".jpg";
    Bytes file = Encode(pic, mode, 1, 0, true, 85, &table);
    WriteBytes(path, file);
    std::string walk = MarkerWalk(path);
    // rfind with position 0 tests only the start of the string, so APP1 must directly follow SOI.
    EXPECT_EQ(walk.rfind("SOI APP1:", 0), 0u) << walk;
    size_t app2 = 0;
    for (size_t at = walk.find("APP2:"); at != std::string::npos; at = walk.find("APP2:", at + 1)) ++app2;
    // A segment holds at most 65535 bytes, less 2 for the length and 14 for the ICC chunk header,
    // which leaves 65519. The 431756 bytes of the profile therefore need seven segments, as six
    // hold only 393114.
    EXPECT_EQ(app2, 7u) << walk;
    EXPECT_NE(walk.find("APP13:"), std::string::npos) << walk;
    int st = 0;
    std::string v = RunTool("exiftool -validate -warning -a '" + path + "'", &st);
    EXPECT_NE(v.find("Validate"), std::string::npos) << v;
    EXPECT_NE(v.find(": OK"), std::string::npos) << v;
    EXPECT_EQ(v.find("Warning"), std::string::npos) << v;
    // The order of the redirections matters: stderr takes over the captured stdout first, then
    // stdout is dropped, so e holds only complaints.
    std::string e = RunTool("exiv2 -pa '" + path + "' 2>&1 >/dev/null", &st);
    EXPECT_EQ(st, 0) << e;
    EXPECT_EQ(e, "");
    RunTool("exiftool -b -icc_profile '" + path + "' > '" + path + ".icc'");
    EXPECT_TRUE(ReadFileBytes(path + ".icc") == icc);
    EXPECT_EQ(RunTool("exiftool -s3 -IPTC:Caption-Abstract '" + path + "'"), "hello\n");
    // exiftool finds the record only in APP13 and the profile only in APP2.
    std::string groups = RunTool("exiftool -a -G1 -s -Caption-Abstract -ProfileDescription '" + path + "'");
    EXPECT_NE(groups.find("[IPTC]"), std::string::npos) << groups;
    EXPECT_NE(groups.find("[ICC_Profile]"), std::string::npos) << groups;
    EXPECT_EQ(groups.find("[IFD0]"), std::string::npos) << groups;
    // The APP1 block itself holds neither.
    ASSERT_GT(file.size(), 12u);
    // Bytes 0 to 3 are SOI and the APP1 marker, 4 and 5 the length, 6 to 11 the Exif identifier.
    // The TIFF data starts at 12 and is 8 bytes shorter than the length, which counts itself and
    // the identifier.
    const size_t len = size_t(file[4]) << 8 | file[5];
    QonZStorageMemBrowse s(file.data() + 12, int32_t(len - 8));
    QonZTiffExif back;
    ASSERT_EQ(back.ReadFrom(&s), 0);
    EXPECT_EQ(back.GetIccProfile(), nullptr);
    EXPECT_EQ(back.GetIptcData(), nullptr);
  }

  // Without a table the Exif modes write the default block, which is valid.
  const std::string path = dir + "/default.jpg";
  WriteBytes(path, Encode(pic, 16, 1, 0, true, 85));
  std::string v = RunTool("exiftool -validate -warning -a '" + path + "'");
  EXPECT_NE(v.find(": OK"), std::string::npos) << v;
  EXPECT_EQ(MarkerWalk(path).find("APP2"), std::string::npos);
  // The JFIF order writes APP2 and APP13 from the table, never its APP1.
  const std::string jfif = dir + "/jfif.jpg";
  WriteBytes(jfif, Encode(pic, 0, 1, 0, true, 85, &table));
  std::string walk = MarkerWalk(jfif);
  EXPECT_EQ(walk.find("APP1:"), std::string::npos) << walk;
  EXPECT_EQ(walk.rfind("SOI APP0:16 APP2:", 0), 0u) << walk;
  RunTool("exiftool -b -icc_profile '" + jfif + "' > '" + jfif + ".icc'");
  EXPECT_TRUE(ReadFileBytes(jfif + ".icc") == icc);
}

}  // namespace
