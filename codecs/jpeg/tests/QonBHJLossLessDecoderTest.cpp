// Lossless decoder against the streams of a small independent encoder
// (ljpeg_encode.py beside this file), and against dcraw and LibRaw on the
// same streams wrapped in a DNG.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "QonBasicLibs/core/QonZStorageMemBrowse.h"
#include "QonBasicLibs/tiles/QonZTccbLineAccess.h"
#include "QonBasicLibs/tiles/tests/TccbTestFixture.h"
#include "codecs/jpeg/QonBHJLossLessDecoder.h"
#include "codecs/jpeg/tests/JpegTestSupport.h"
#include "platform/tests/RequiredTool.h"

namespace {

// What one encoder run produced. The samples are the values the decoder is expected to return,
// flattened so that a row of 20 columns with 2 components takes 40 entries; dng stays empty unless
// Make was asked for the wrapped copy.
struct Stream {
  Bytes data;
  std::vector<uint16_t> samples;  // rows, columns, components
  std::string dng;
};

// The test tables fill this by position, so the order of the fields matters: {31, 9, 2, 14, 1, 0,
// 50} is 31 columns, 9 rows, 2 components, 14 bits, predictor 1, no point transform and a restart
// interval of 50. The interval counts columns, not samples.
struct Params {
  int width;
  int height;
  int comps = 2;
  int precision = 12;
  int predictor = 1;
  int pt = 0;
  int restart = 0;
  const char* pattern = "smooth";
  bool damage = false;
};

// The source tree: the corpus folder is named relative to it.
std::string Script() {
  // The corpus path has to end in exactly this tail, because the root is found by cutting off as
  // many characters as the tail has, without comparing them.
  std::string corpus = QON_TEST_CORPUS_DIR;
  std::string tail = "/../shared/corpus";
  std::string root = corpus.substr(0, corpus.size() - tail.size());
  return root + "/codecs/jpeg/tests/ljpeg_encode.py";
}

std::vector<uint16_t> ReadU16(const std::string& path) {
  Bytes b = ReadFileBytes(path);
  std::vector<uint16_t> v(b.size() / 2);
  // The sample file is little-endian: bytes 0x34 0x12 give 0x1234. An odd last byte is dropped by
  // the halved size.
  for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<uint16_t>(b[2 * i] | (b[2 * i + 1] << 8));
  return v;
}

// A 16-bit PGM's samples (big-endian after the header).
std::vector<uint16_t> ReadPgm16(const std::string& path, int* w, int* h) {
  Bytes b = ReadFileBytes(path);
  std::vector<uint16_t> v;
  int maxv = 0;
  int consumed = 0;
  // %n stores the characters read so far and is not counted in the result, so a complete header
  // gives 3. On a bad header the empty vector comes back, and the caller's comparison then fails.
  if (std::sscanf(reinterpret_cast<const char*>(b.data()), "P5 %d %d %d%n", w, h, &maxv, &consumed) != 3) return v;
  // One whitespace byte separates the header from the samples, and it lies just after the consumed
  // characters.
  size_t at = static_cast<size_t>(consumed) + 1;
  for (size_t i = at; i + 1 < b.size(); i += 2) v.push_back(static_cast<uint16_t>((b[i] << 8) | b[i + 1]));
  return v;
}

// Each test has Make run the encoder, then brings the decoder's output into the same flat order as
// Stream::samples through DecodeRows or Pixels, so that the two can be compared entry by entry.
class QonBHJLossLessDecoderTest : public TccbTest {
protected:
  void SetUp() override {
    TccbTest::SetUp();
    // The system interpreter starts far faster than a version-manager shim.
    python = QON_TEST_PYTHON;
    // All the tests here get their streams from the Python script, so none can run without the
    // interpreter.
    if (!HaveTool(python.c_str())) QON_SKIP_WITHOUT_TOOL("python3", "python3");
  }

  // The file names are fixed, so a later call overwrites the files of an earlier one. That is why
  // the contents are read into the returned Stream; only dng remains a path, to be used before the
  // next wrapped stream is made.
  Stream Make(const Params& p, bool dng = false) {
    Stream s;
    std::string out = dir + "/s.ljpg", samples = dir + "/s.u16";
    std::string cmd = python + " " + Script() + " " + out + " " + samples + " --width " + std::to_string(p.width) +
                      " --height " + std::to_string(p.height) + " --comps " + std::to_string(p.comps) +
                      " --precision " + std::to_string(p.precision) + " --predictor " +
                      std::to_string(p.predictor) + " --pt " + std::to_string(p.pt) + " --restart " +
                      std::to_string(p.restart) + " --pattern " + p.pattern + (p.damage ? " --damage" : "");
    if (dng) {
      s.dng = dir + "/s.dng";
      cmd += " --dng " + s.dng;
    }
    int status = 0;
    std::string log = RunTool(cmd, &status);
    // The fatal assertions of GoogleTest need a function returning void, so this one is non-fatal:
    // a failing script is reported with its log and the reads below still run.
    EXPECT_EQ(status, 0) << log;
    s.data = ReadFileBytes(out);
    s.samples = ReadU16(samples);
    return s;
  }

  std::string python;

  // The 2-byte pixels of a tiled image, rows top to bottom.
  std::vector<uint16_t> Pixels(QonZTccb* t, int w, int h) {
    std::vector<uint16_t> px(static_cast<size_t>(w) * h);
    QonZRect r(0, 0, w, h);
    QonZTccbLineAccess in;
    EXPECT_EQ(in.Open(t, 1, false, &r), 0);
    // Each line lands w entries after the previous one, so the result has no padding between rows.
    for (int y = 0; y < h; ++y) EXPECT_EQ(in.ReadLine(&px[static_cast<size_t>(y) * w]), 0);
    in.Close();
    return px;
  }

  // Every row through ReadRow in an interleaving mode (1, 3 or 5); the
  // rows that decoded cleanly are counted.
  std::vector<uint16_t> DecodeRows(const Bytes& data, int mode, int* clean, bool* attached) {
    QonZStorageMemBrowse storage(data.data(), static_cast<int32_t>(data.size()));
    QonBHJLossLessDecoder d;
    *attached = d.AttachWithMode(&storage, mode, 1);
    std::vector<uint16_t> out;
    *clean = 0;
    // A refused stream gives an empty vector and a clean count of 0, so callers look at attached
    // before they compare samples.
    if (!*attached) return out;
    // The buffer holds a whole decoded row whatever the mode: 29 columns of 3 components need 87
    // entries.
    int n = d.info.componentCount * d.FrameWidth();
    std::vector<uint16_t> row(static_cast<size_t>(n));
    for (int y = 0; y < d.FrameHeight(); ++y) {
      // The fill value replaces what the previous row left behind, so an entry that ReadRow does
      // not write shows up as a mismatch instead of passing as an old sample.
      std::fill(row.begin(), row.end(), 0xBEEF);
      // The interleaved mode counts samples, the triple modes count pixels: a row of 40 columns by
      // 2 components is asked for as 80, one of 29 by 3 as 29.
      int count = mode == QON_LOSSLESS_INTERLEAVED ? n : d.FrameWidth();
      if (d.ReadRow(row.data(), 0, count)) ++*clean;
      // Failed rows are appended too, which keeps row y at offset y * n for callers that compare
      // the rows around a damaged one.
      out.insert(out.end(), row.begin(), row.end());
    }
    EXPECT_FALSE(d.ReadRow(row.data(), 0, 1)) << "past the last row";
    d.Detach();
    return out;
  }
};

TEST_F(QonBHJLossLessDecoderTest, RowModesReturnTheEncodersSamples) {
  const struct {
    // Entries without a pattern keep the default "smooth". A restart of 33 at width 33 falls on
    // row ends, while 50 at width 31 falls 19 columns into the second row, so prediction has to
    // restart in mid-row.
    Params p;
    int mode;
  } cases[] = {
      {{40, 7, 2, 12, 1, 0, 0}, QON_LOSSLESS_INTERLEAVED},
      {{33, 9, 2, 14, 1, 0, 33}, QON_LOSSLESS_INTERLEAVED},   // restart every row
      {{31, 9, 2, 14, 1, 0, 50}, QON_LOSSLESS_INTERLEAVED},   // restarts inside rows
      {{30, 6, 2, 12, 1, 2, 0}, QON_LOSSLESS_INTERLEAVED},    // point transform: general path
      {{30, 6, 2, 12, 4, 0, 0}, QON_LOSSLESS_INTERLEAVED},    // other predictor: general path
      {{29, 6, 3, 12, 1, 0, 0}, QON_LOSSLESS_TRIPLES},
      {{29, 6, 3, 8, 2, 0, 0}, QON_LOSSLESS_TRIPLES},         // first row predicts from the left
      {{29, 6, 3, 8, 3, 0, 0}, QON_LOSSLESS_TRIPLES_B},
      {{29, 6, 3, 10, 5, 1, 17}, QON_LOSSLESS_TRIPLES},
      {{29, 6, 3, 10, 6, 0, 0}, QON_LOSSLESS_TRIPLES},
      {{29, 6, 3, 16, 7, 0, 13}, QON_LOSSLESS_TRIPLES},
      {{29, 6, 3, 2, 4, 0, 0, "noise"}, QON_LOSSLESS_TRIPLES},  // precision 2
      {{30, 5, 3, 16, 4, 0, 0, "noise"}, QON_LOSSLESS_TRIPLES},
      {{30, 5, 2, 16, 1, 0, 0, "extreme"}, QON_LOSSLESS_INTERLEAVED},  // category 16
      {{30, 5, 3, 16, 7, 0, 0, "extreme"}, QON_LOSSLESS_TRIPLES},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.p.width << "x" << c.p.height << " comps " << c.p.comps << " P "
                                    << c.p.precision << " pred " << c.p.predictor << " pt " << c.p.pt << " ri "
                                    << c.p.restart << " " << c.p.pattern);
    Stream s = Make(c.p);
    int clean = 0;
    bool attached = false;
    std::vector<uint16_t> got = DecodeRows(s.data, c.mode, &clean, &attached);
    ASSERT_TRUE(attached);
    // Equal samples are not enough: each row must also have been reported as decoded without
    // error.
    EXPECT_EQ(clean, c.p.height);
    EXPECT_TRUE(got == s.samples);
  }
}

TEST_F(QonBHJLossLessDecoderTest, HalvesModeSplitsEachDecodedRow) {
  Stream s = Make({20, 4});
  QonZStorageMemBrowse storage(s.data.data(), static_cast<int32_t>(s.data.size()));
  QonBHJLossLessDecoder d;
  ASSERT_TRUE(d.AttachWithMode(&storage, QON_LOSSLESS_HALVES, 1));
  // 20 columns of 2 components make 40 samples a row, so each call delivers 20 and the 4 rows take
  // 8 calls. The ninth, after the loop, must fail.
  std::vector<uint16_t> row(20);
  for (int k = 0; k < 4; ++k) {
    const uint16_t* decoded = &s.samples[static_cast<size_t>(k) * 40];
    ASSERT_TRUE(d.ReadRow(row.data(), 0, -1));
    EXPECT_TRUE(std::equal(row.begin(), row.end(), decoded)) << "first half of row " << k;
    // The row counter is taken between the two calls: the second half has to come from the row
    // already decoded, or the stream would run ahead of the output.
    int before = d.entropy->RowIndex();
    ASSERT_TRUE(d.ReadRow(row.data(), 0, -1));
    EXPECT_EQ(d.entropy->RowIndex(), before) << "the second call decodes nothing";
    EXPECT_TRUE(std::equal(row.begin(), row.end(), decoded + 20)) << "second half of row " << k;
  }
  EXPECT_FALSE(d.ReadRow(row.data(), 0, -1));
}

TEST_F(QonBHJLossLessDecoderTest, AttachChecksTheModeAgainstTheFrame) {
  Stream three = Make({16, 3, 3});
  Stream odd = Make({15, 4, 2});
  Stream even = Make({16, 4, 2});
  // The streams differ in one property each: three components rule out the interleaved pair mode,
  // and the odd width 15 rules out two slices where 16 is accepted. A width of 16 is refused for
  // three slices, and 6 is no valid mode.
  const struct {
    const Stream* s;
    int mode;
    bool ok;
  } cases[] = {
      {&three, QON_LOSSLESS_INTERLEAVED, false}, {&three, QON_LOSSLESS_TRIPLES, true},
      {&three, QON_LOSSLESS_ANY, true},          {&even, QON_LOSSLESS_TRIPLES, false},
      {&odd, QON_LOSSLESS_SLICES2, false},       {&even, QON_LOSSLESS_SLICES2, true},
      {&even, QON_LOSSLESS_SLICES3, false},      {&even, 6, false},
  };
  for (const auto& c : cases) {
    QonZStorageMemBrowse storage(c.s->data.data(), static_cast<int32_t>(c.s->data.size()));
    QonBHJLossLessDecoder d;
    EXPECT_EQ(d.AttachWithMode(&storage, c.mode, 1), c.ok) << "mode " << c.mode;
    EXPECT_EQ(d.attached != 0, c.ok) << "a refused binding detaches";
    if (c.ok) {
      // A second attach is refused but must not disturb the first binding, which is why
      // SetOutputMode is still expected to work afterwards.
      EXPECT_FALSE(d.AttachWithMode(&storage, c.mode, 1)) << "header already read";
      EXPECT_TRUE(d.SetOutputMode(c.mode));
      EXPECT_FALSE(d.SetOutputMode(7));
    }
  }
  // A baseline frame is not lossless data.
  Bytes sof0 = Cat({Soi(), Segment(0xC0, FramePayload(8, 8, {{1, 0x11, 0}})), Eoi()});
  QonZStorageMemBrowse storage(sof0.data(), static_cast<int32_t>(sof0.size()));
  QonBHJLossLessDecoder d;
  EXPECT_FALSE(d.AttachWithMode(&storage, QON_LOSSLESS_ANY, 1));
}

TEST_F(QonBHJLossLessDecoderTest, TwoSliceTiledLayout) {
  // The two tiled tests call Start before they use sec; the row tests need no tiled image and do
  // without it.
  Start();
  const int w = 2554, h = 120;
  Stream s = Make({w, h, 2, 12, 1, 0, 0, "noise"});
  QonZStorageMemBrowse storage(s.data.data(), static_cast<int32_t>(s.data.size()));
  QonBHJLossLessDecoder d;
  ASSERT_TRUE(d.AttachWithMode(&storage, QON_LOSSLESS_SLICES2, 1));
  QonZTccb* t = sec->CreateTccb(2, nullptr, 0, -1, 0, nullptr);
  ASSERT_TRUE(d.DecodeToTccb(t));
  QonZRect r;
  t->GetRect(&r);
  // The two components lie side by side as pixels, so 2554 columns give an image 5108 pixels wide.
  EXPECT_EQ(r.Width(), 2 * w);
  EXPECT_EQ(r.Height(), h);
  std::vector<uint16_t> px = Pixels(t, 2 * w, h);
  // Image row y of slice k is half (y % 2) of decoded row k * h / 2 + y / 2.
  bool same = true;
  for (int y = 0; y < h && same; ++y) {
    for (int slice = 0; slice < 2; ++slice) {
      // For y = 3 in slice 1 the decoded row is 120 / 2 + 3 / 2 = 61 and the half is 1, so the
      // samples start at 61 * 5108 + 2554 = 314142. They are compared with the pixels from 3 *
      // 5108 + 2554 = 17878. The height must be even for the slices to share the rows equally.
      size_t decoded = (static_cast<size_t>(slice) * h / 2 + y / 2) * 2 * w + (y % 2) * w;
      same = same && std::memcmp(&px[static_cast<size_t>(y) * 2 * w + slice * w], &s.samples[decoded], w * 2) == 0;
    }
  }
  EXPECT_TRUE(same);
  sec->DeleteTccb(t);
}

TEST_F(QonBHJLossLessDecoderTest, ThreeSliceTiledLayout) {
  Start();
  const int w = 2554, h = 6;
  // The restart interval equals the width, so each decoded row starts its prediction afresh while
  // the slices cut across those rows.
  Stream s = Make({w, h, 2, 14, 1, 0, w});
  QonZStorageMemBrowse storage(s.data.data(), static_cast<int32_t>(s.data.size()));
  QonBHJLossLessDecoder d;
  ASSERT_TRUE(d.AttachWithMode(&storage, QON_LOSSLESS_SLICES3, 1));
  QonZTccb* t = sec->CreateTccb(2, nullptr, 0, -1, 0, nullptr);
  ASSERT_TRUE(d.DecodeToTccb(t));
  std::vector<uint16_t> px = Pixels(t, 2 * w, h);
  // The slices take the sample stream in turn: rows of 1680, 1680 and 1748.
  const int bounds[4] = {0, 1680, 3360, 2 * w};
  // Position in the decoded samples, never reset between slices. Slice 0 uses 1680 * 6 = 10080
  // samples, so slice 1 starts there and slice 2 at 20160. A decoded row of 5108 samples fills
  // three rows of slice 0 and the first 68 pixels of the fourth.
  size_t stream = 0;
  bool same = true;
  for (int k = 0; k < 3; ++k) {
    for (int y = 0; y < h; ++y) {
      int n = bounds[k + 1] - bounds[k];
      same = same && std::memcmp(&px[static_cast<size_t>(y) * 2 * w + bounds[k]], &s.samples[stream], n * 2) == 0;
      stream += n;
    }
  }
  EXPECT_TRUE(same);
  sec->DeleteTccb(t);
}

TEST_F(QonBHJLossLessDecoderTest, DamagedIntervalResynchronises) {
  const int w = 24, h = 8;
  for (int comps : {2, 3}) {
    // One restart interval per row confines the damage to a single row. The pattern is spelled out
    // because damage comes after it in Params.
    Stream s = Make({w, h, comps, 12, 1, 0, w, "smooth", true});
    int clean = 0;
    bool attached = false;
    std::vector<uint16_t> got = DecodeRows(s.data, comps == 2 ? 1 : 3, &clean, &attached);
    ASSERT_TRUE(attached);
    EXPECT_EQ(clean, h - 1) << "only the damaged row fails";
    size_t rowSamples = static_cast<size_t>(w) * comps;
    for (int y = 0; y < h; ++y) {
      // What a damaged row contains is left open. The rows after it must match exactly, which
      // shows that decoding picked up at the next restart marker with fresh predictors.
      if (y == 1) continue;
      EXPECT_TRUE(std::equal(got.begin() + y * rowSamples, got.begin() + (y + 1) * rowSamples,
                             s.samples.begin() + y * rowSamples))
          << "row " << y << " comps " << comps;
    }
  }
}

TEST_F(QonBHJLossLessDecoderTest, CutStreamsGiveAStatus) {
  Stream s = Make({12, 5, 2, 12, 1, 0, 12});
  // Each shorter prefix is tried, from no bytes at all to all but the last one. Cuts inside the
  // headers may be refused at attach; later ones must end in failed rows.
  for (size_t n = 0; n < s.data.size(); ++n) {
    Bytes cut(s.data.begin(), s.data.begin() + static_cast<long>(n));
    int clean = 0;
    bool attached = false;
    DecodeRows(cut, QON_LOSSLESS_INTERLEAVED, &clean, &attached);
    // A cut that only loses the end-of-image marker keeps every sample.
    if (attached && n + 2 < s.data.size()) {
      EXPECT_LT(clean, 5) << "cut at " << n;
    }
  }
}

TEST_F(QonBHJLossLessDecoderTest, AfterTheLastRowTheBytesUpToTheEndOfImageAreCounted) {
  const Stream s = Make({40, 7, 2, 12, 1, 0, 0});
  // The test cuts off the last two bytes to put others in their place, so it first makes sure that
  // they are the end-of-image marker FF D9.
  ASSERT_GE(s.data.size(), 2u);
  ASSERT_EQ(s.data[s.data.size() - 2], 0xFF);
  ASSERT_EQ(s.data.back(), 0xD9);
  const Bytes codes(s.data.begin(), s.data.end() - 2);
  auto with = [&](const Bytes& between, const Bytes& marker) {
    Bytes b = codes;
    b.insert(b.end(), between.begin(), between.end());
    b.insert(b.end(), marker.begin(), marker.end());
    return b;
  };
  // In entropy-coded data FF 00 stands for one data byte FF, so 5A 5A 00 FF 00 counts as 4. Extra
  // FF bytes before a marker are fill and count as 0; -1 means that no end-of-image marker came
  // next.
  const struct {
    const char* name;
    Bytes data;
    int64_t expected;
  } cases[] = {
      {"the stream as written", s.data, 0},
      {"five bytes before the marker", with({0x5A, 0x5A, 0x00, 0xFF, 0x00}, {0xFF, 0xD9}), 4},
      {"fill bytes before the marker", with({}, {0xFF, 0xFF, 0xFF, 0xD9}), 0},
      {"another marker", with({}, {0xFF, 0xC4}), -1},
      {"no marker", codes, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QonZStorageMemBrowse storage(c.data.data(), static_cast<int32_t>(c.data.size()));
    QonBHJLossLessDecoder d;
    ASSERT_TRUE(d.AttachWithMode(&storage, QON_LOSSLESS_ANY, 1));
    ASSERT_NE(d.entropy, nullptr);
    for (int y = 0; y < 7; ++y) {
      // DecodeRow is called directly, without the output modes, and hands back row pointers per
      // component. The count below is asked for after all 7 rows, when the reader stands at the
      // end of the coded data.
      const uint32_t* rows[4] = {};
      EXPECT_TRUE(d.entropy->DecodeRow(rows)) << y;
    }
    EXPECT_EQ(d.entropy->BytesBeforeImageEnd(), c.expected);
    d.Detach();
  }
}

TEST_F(QonBHJLossLessDecoderTest, DngWrapAgreesWithDcrawAndLibRaw) {
  if (!HaveTool("dcraw") || !HaveTool("unprocessed_raw"))
    QON_SKIP_WITHOUT_TOOL("unprocessed_raw or dcraw", "libraw-bin dcraw");
  const int w = 48, h = 32;
  for (int precision : {12, 14}) {
    // The 12-bit stream has no restarts; the 14-bit one restarts after 96 columns, which is every
    // second row.
    Stream s = Make({w, h, 2, precision, 1, 0, precision == 14 ? w * 2 : 0, "noise"}, true);
    int clean = 0;
    bool attached = false;
    std::vector<uint16_t> ours = DecodeRows(s.data, QON_LOSSLESS_INTERLEAVED, &clean, &attached);
    ASSERT_TRUE(attached);
    EXPECT_TRUE(ours == s.samples);
    int status = 0;
    // The options ask dcraw for unscaled raw values (-D) in 16 bits (-4) on standard output (-c),
    // so its numbers can be compared directly with the decoded samples.
    std::string log = RunTool("dcraw -D -4 -c " + s.dng + " > " + dir + "/dcraw.pgm", &status);
    ASSERT_EQ(status, 0) << log;
    int pw = 0, ph = 0;
    std::vector<uint16_t> dcraw = ReadPgm16(dir + "/dcraw.pgm", &pw, &ph);
    EXPECT_EQ(pw, 2 * w);
    EXPECT_EQ(ph, h);
    EXPECT_TRUE(dcraw == ours) << "dcraw, precision " << precision;
    log = RunTool("cd " + dir + " && unprocessed_raw -q " + s.dng, &status);
    ASSERT_EQ(status, 0) << log;
    // unprocessed_raw writes its result beside the input, under the input's name with .pgm added.
    std::vector<uint16_t> libraw = ReadPgm16(s.dng + ".pgm", &pw, &ph);
    EXPECT_TRUE(libraw == ours) << "LibRaw, precision " << precision;
  }
}

}  // namespace
