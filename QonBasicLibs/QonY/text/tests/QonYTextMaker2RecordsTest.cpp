// Tests of QonYTextMaker2 (records): the outline maker of the text layers.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

#include "QonBasicLibs/QonY/text/QonYTextMaker2.h"
#include "QonBasicLibs/QonY/text/tests/QonYTextMaker2TestSupport.h"
#include "QonBasicLibs/core/QonZFileFormat.h"
#include "QonBasicLibs/core/QonZFileFormatMemory.h"
#include "QonBasicLibs/core/tests/TestTempFolder.h"
#include "platform/tests/RequiredTool.h"

using namespace qon_text_test;

namespace {

// Takes a maker out to bytes and back: Built supplies one with telling field values, Parts writes
// it through a real file and returns the bare chunk bytes, and Open wraps such bytes, altered or
// not, as a stream for ReadOutline and ReadFigures.
class QonYTextMaker2Records : public TestTempFolder {
protected:
  void SetUp() override {
    TestTempFolder::SetUp();
    UseProgramFonts();
  }
  // The outline and figure parts of a maker as one chunk's data.
  std::vector<uint8_t> Parts(const QonYTextMaker2& m) {
    // The name is the same for each call, so a second call in one test reuses the file; the bytes
    // returned earlier are a copy and stay valid.
    const std::string path = dir + "/parts.qon";
    QonZFileFormat f;
    EXPECT_EQ(f.CreateFile(path.c_str()), 0);
    EXPECT_EQ(f.BeginChunk(7, 0), 0);
    EXPECT_EQ(m.WriteOutline(&f), 0);
    EXPECT_EQ(m.WriteFigures(&f), 0);
    EXPECT_EQ(f.EndChunk(), 0);
    EXPECT_EQ(f.Close(), 0);
    // Read only after EndChunk and Close, when the chunk is complete on disk.
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Offset 0 of the result is the first byte of the outline record, and the offsets 84 and 144
    // used in the tests count from here.
    return std::vector<uint8_t>(all.begin() + 96, all.end());  // after the file and chunk headers
  }
  // The stream belongs to keep; the returned pointer is only borrowed. Calling again with the same
  // keep destroys the earlier stream, so its pointer must not be used after that.
  static QonZFileFormatMemory* Open(const std::vector<uint8_t>& data, std::unique_ptr<QonZFileFormatMemory>* keep) {
    keep->reset(new QonZFileFormatMemory(QonZFileFormatMemory::OneChunk(7, data.data(), data.size(), false)));
    EXPECT_EQ((*keep)->OpenRead("memory"), 0);
    // Steps into the single chunk, so the caller's first read begins at the outline record.
    EXPECT_EQ((*keep)->ReadNextChunk(nullptr, nullptr, nullptr), 0);
    return keep->get();
  }
  QonYTextMaker2 Built() {
    QonYTextMaker2 m;
    m.SetFaceName("IPAPGothic");
    // The components differ so that their order shows: the record holds the first three reversed,
    // 30 20 10.
    m.textColour[0] = 10, m.textColour[1] = 20, m.textColour[2] = 30, m.textColour[3] = 255;
    m.angle = 12.5;
    m.alignment = 2;
    m.oversample = 0;
    m.frameRect = QonZRect(1, 2, 300, 400);
    m.outlineColour[0] = 1, m.outlineColour[1] = 2, m.outlineColour[2] = 3, m.outlineColour[3] = 4;
    m.fillMode = 1;
    m.shape = 4;
    // Only bytes 0 and 2 are set, with different values per corner. Corner 3 gets 31 and 33 and is
    // expected in the record as 33 0 31 255.
    for (int i = 0; i < 4; ++i) m.corner[i][0] = uint8_t(10 * i + 1), m.corner[i][2] = uint8_t(10 * i + 3);
    EXPECT_EQ(m.MakeOutline(nullptr, "Qx\r\nZ", 1), 1);
    return m;
  }
};

// The Python decoder shares no code with the C++ reader. A field misplaced in the same way by
// writer and reader would pass a round trip but fails here.
TEST_F(QonYTextMaker2Records, PythonReaderDecodesTheParts) {
  if (!HavePython()) QON_SKIP_WITHOUT_TOOL("python3", "python3");
  const QonYTextMaker2 m = Built();
  const std::vector<uint8_t> data = Parts(m);
  std::string hex;
  char b[3];
  // Two digits and the terminating null fill b exactly. Hex keeps the data plain text on its way
  // through RunPython; the script turns it back with bytes.fromhex.
  for (uint8_t v : data) snprintf(b, sizeof b, "%02x", v), hex += b;
  // Read from the record tables alone.
  const std::string reader = R"(import struct, sys
d = bytes.fromhex(sys.stdin.read().strip())
f = d[:144]
ver, l, t, r, b = struct.unpack_from("<I4i", f, 0)
col = tuple(f[20:24])
h, w, esc, ori, wt = struct.unpack_from("<5i", f, 24)
face = f[52:84].split(b"\0")[0].decode()
factor, = struct.unpack_from("<d", f, 96); owidth, = struct.unpack_from("<i", f, 104)
fr = struct.unpack_from("<4i", f, 108); lines, = struct.unpack_from("<i", f, 124)
ang, = struct.unpack_from("<d", f, 128); align = f[136]; over, = struct.unpack_from("<i", f, 140)
n, = struct.unpack_from("<I", d, 144)
pts = [struct.unpack_from("<2i", d, 148 + 8*i) for i in range(n)]
types = d[148 + 8*n:148 + 9*n]
lay = d[148 + 9*n:148 + 9*n + 152]
lh, sw, sh = struct.unpack_from("<3i", lay, 0)
design, = struct.unpack_from("<i", lay, 80); scale, = struct.unpack_from("<d", lay, 88)
trect = struct.unpack_from("<4i", lay, 96); ext = struct.unpack_from("<4i", lay, 112)
fill, = struct.unpack_from("<i", lay, 128); c0 = tuple(lay[132:136]); c3 = tuple(lay[144:148]); shape, = struct.unpack_from("<i", lay, 148)
p = 148 + 9*n + 152
nf, = struct.unpack_from("<I", d, p); figs = [struct.unpack_from("<6i", d, p + 4 + 24*i) for i in range(nf)]
p += 4 + 24*nf
nl, = struct.unpack_from("<I", d, p); fl = [struct.unpack_from("<2i", d, p + 4 + 8*i) for i in range(nl)]
assert p + 4 + 8*nl == len(d)
print(ver, l, t, r, b, *col, h, w, wt, face, "%g" % factor, owidth, *fr, lines, "%g" % ang, align, over)
print(n, pts[0][0], pts[0][1], pts[-1][0], pts[-1][1], types[0], types[-1])
print(lh, sw, sh, design, "%g" % scale, *trect, *ext, fill, *c0, *c3, shape)
print(nf, *figs[-1], nl, *fl[-1])
)";
  // The script asserts that the records end exactly at the end of the data before it prints. If
  // that fails, standard output stays empty and the comparison at the end fails too.
  std::istringstream got(RunPython(dir, reader, hex));
  std::ostringstream want;
  const QonZRect& tr = m.textRect;
  want << "1 " << tr.left << " " << tr.top << " " << tr.right << " " << tr.bottom << " 30 20 10 255 "
       << m.logFont.height << " " << m.logFont.width << " 400 IPAPGothic 0.002 3 1 2 300 400 2 12.5 2 0\n";
  want << m.pathCount << " " << m.pathPoints[0].x << " " << m.pathPoints[0].y << " " << m.pathPoints.back().x << " "
       << m.pathPoints.back().y << " 6 " << int(m.pathTypes.back()) << "\n";
  // A stream's default form of a double has six significant digits and no trailing zeros, the same
  // as Python's %g, so both sides round alike.
  std::ostringstream scale;
  scale << m.layoutScale;
  want << m.lineHeight << " " << m.sourceWidth << " " << m.sourceHeight << " 7200 " << scale.str() << " " << tr.left
       << " " << tr.top << " " << tr.right << " " << tr.bottom << " " << m.pathWidth << " " << m.pathHeight << " "
       << m.refWidth << " " << m.refHeight << " 1 3 0 1 255 33 0 31 255 4\n";
  // Comparing the last figure and the last line is enough to check the record sizes, because their
  // offsets depend on all the records before them.
  const QonYTextFigureData& f = m.figures.back();
  want << m.figures.size() << " " << f.first << " " << f.last << " " << f.left << " " << f.top << " " << f.right
       << " " << f.bottom << " 2 " << m.figureLines[1].first << " " << m.figureLines[1].last << "\n";
  EXPECT_EQ(got.str(), want.str());
}

TEST_F(QonYTextMaker2Records, WriteReadWriteKeepsTheBytes) {
  const QonYTextMaker2 m = Built();
  const std::vector<uint8_t> first = Parts(m);
  QonYTextMaker2 r;
  std::unique_ptr<QonZFileFormatMemory> keep;
  // Both reads share one stream and must keep this order, since the figure part follows the
  // outline part in the chunk.
  QonZFileFormat* s = Open(first, &keep);
  ASSERT_EQ(r.ReadOutline(s), 0);
  ASSERT_EQ(r.ReadFigures(s), 0);
  EXPECT_EQ(r.faceSubstituted, 0);
  EXPECT_EQ(r.heightMode, 1);
  EXPECT_EQ(r.figures, m.figures);
  EXPECT_EQ(r.figureLines, m.figureLines);
  std::vector<uint8_t> second = Parts(r);
  ASSERT_EQ(second.size(), first.size());
  // outlineColour is written but not taken back.
  for (int i = 84; i < 88; ++i) {
    // r writes its own outline colour here instead of the 1, 2, 3, 4 of m. Once checked, the four
    // bytes are replaced by those of the first run, so that the whole-vector comparison below
    // covers the rest.
    EXPECT_EQ(second[size_t(i)], i == 87 ? 0 : 128);
    second[size_t(i)] = first[size_t(i)];
  }
  EXPECT_EQ(second, first);
}

TEST_F(QonYTextMaker2Records, OutlinePartWithoutPoints) {
  QonYTextMaker2 empty;
  empty.SetFaceName("IPAPGothic");
  empty.lineHeight = 77;
  const std::vector<uint8_t> data = Parts(empty);
  // The outline record, a point count of zero, the layout block, then a zero figure count and a
  // zero line count: 308 bytes.
  ASSERT_EQ(data.size(), 144u + 4 + 152 + 4 + 4);
  // The target already holds a path, so a reader that cleared it on a zero count would be noticed.
  QonYTextMaker2 r = Built();
  const std::vector<plat::Point> kept = r.pathPoints;
  std::unique_ptr<QonZFileFormatMemory> keep;
  ASSERT_EQ(r.ReadOutline(Open(data, &keep)), 0);
  EXPECT_EQ(r.pathPoints, kept);  // the path stays as it was
  EXPECT_EQ(r.lineHeight, 77);    // and the layout block was read
}

TEST_F(QonYTextMaker2Records, SubstitutedFaceKeepsTheRecordsSettings) {
  QonYTextMaker2 m = Built();
  m.SetFaceName("NoSuchFaceAnywhere");
  TextFontBlock block;
  m.SaveFontBlock(&block);
  QonYTextMaker2 r;
  // The 0 tells of a replaced face, not of a failed load: angle, alignment and frame are taken
  // over all the same.
  EXPECT_EQ(r.LoadFontBlock(block), 0);
  EXPECT_EQ(r.faceSubstituted, 1);
  EXPECT_STREQ(r.requestedFace, "NoSuchFaceAnywhere");
  EXPECT_STRNE(r.logFont.faceName, "NoSuchFaceAnywhere");
  EXPECT_NE(r.logFont.faceName[0], 0);
  EXPECT_EQ(r.angle, 12.5);
  EXPECT_EQ(r.alignment, 2);
  EXPECT_EQ(r.frameRect, QonZRect(1, 2, 300, 400));
  // The program's own face names count as present.
  QonYTextMaker2 d;
  // r is reused on purpose: loading a block whose face is present must also clear the mark left by
  // the substitution before.
  d.SaveFontBlock(&block);
  EXPECT_EQ(r.LoadFontBlock(block), 1);
  EXPECT_EQ(r.faceSubstituted, 0);
}

TEST_F(QonYTextMaker2Records, BadCountsAndIndicesAreRefused) {
  const QonYTextMaker2 m = Built();
  std::vector<uint8_t> data = Parts(m);
  // A point count beyond the chunk is refused before anything is read.
  std::vector<uint8_t> big = data;
  // The count is little-endian, so this is 0x0FFFFFFF, or 268435455 points. At 9 bytes each they
  // would need about 2.4 billion bytes.
  big[144] = 0xFF, big[145] = 0xFF, big[146] = 0xFF, big[147] = 0x0F;
  QonYTextMaker2 r;
  std::unique_ptr<QonZFileFormatMemory> keep;
  EXPECT_EQ(r.ReadOutline(Open(big, &keep)), -10707);
  EXPECT_EQ(r.pathCount, 0);
  // Figure records with indices outside the path are dropped, lines naming
  // missing figures draw none.
  const size_t figs = 144 + 4 + size_t(m.pathCount) * 9 + 152;
  std::vector<uint8_t> bad = data;
  // Skips the figure count and the first index, so the last index of figure 0 becomes 0x7FFFFFFF,
  // beyond the end of the path.
  bad[figs + 4 + 4] = 0xFF, bad[figs + 4 + 5] = 0xFF, bad[figs + 4 + 6] = 0xFF, bad[figs + 4 + 7] = 0x7F;
  QonYTextMaker2 q;
  QonZFileFormat* s = Open(bad, &keep);
  ASSERT_EQ(q.ReadOutline(s), 0);
  q.figures.push_back({});  // lists are emptied first
  ASSERT_EQ(q.ReadFigures(s), 0);
  // One figure is dropped for its bad index. Had the record pushed above survived, the size would
  // equal that of m.
  EXPECT_EQ(q.figures.size(), m.figures.size() - 1);
  for (const QonYTextFigureLine& l : q.figureLines) {
    // -1 marks a line without figures. The final line of the data ends at index m.figures.size() -
    // 1, which is one past the end now that a figure is gone.
    if (l.first != -1) {
      EXPECT_LT(l.last, int32_t(q.figures.size()));
    }
  }
  // A short figure part ends the read with its status.
  std::vector<uint8_t> cut(data.begin(), data.end() - 3);
  QonYTextMaker2 c;
  s = Open(cut, &keep);
  // The three missing bytes belong to the last index of the last line record, so the outline part
  // is still whole and only the figure part can fail.
  ASSERT_EQ(c.ReadOutline(s), 0);
  EXPECT_EQ(c.ReadFigures(s), -10707);
}

}  // namespace
