// The drag and clipboard blocks: their bytes as an independent python3
// struct reader decodes them, read back equal; the item-id array before the
// file list and the fall back when its folder is gone; and blocks that do
// not hold what they state read as absent.
#include "browser/QonNDropData.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "browser/tests/FileProbeTestFiles.h"
#include "platform/ShellItemList.h"
#include "platform/tests/RequiredTool.h"

namespace {

using qon_test::Sh;

// Owns one item list and frees it at the end of the scope. Copying is deleted because two owners
// would free the same bytes twice.
struct Raw {
  explicit Raw(uint8_t* p) : bytes(p) {}
  ~Raw() { plat::ItemListFree(bytes); }
  Raw(const Raw&) = delete;
  uint8_t* bytes;
};

// Gives each test its own temporary folder, which holds the dumped blocks, the decoder script and
// the files that item lists name. Dump carries a block from a data object to the python3 decoder
// by way of a file.
class QonNDropData : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(dir_.Ok()); }
  std::string File(const std::string& name) const { return dir_.File(name); }
  // The block of a format written to a file.
  std::string Dump(const plat::DataObject& data, plat::FormatId format, const std::string& name) {
    const std::string path = File(name);
    const std::optional<plat::Bytes> b = data.GetData(format);
    // An EXPECT, since ASSERT cannot be used in a function that returns a value. For a missing
    // block no file is written but the path is still returned, so the decoder run fails on it as
    // well.
    EXPECT_TRUE(b.has_value()) << name;
    if (b) {
      EXPECT_TRUE(qon_test::WriteFile(path, std::string(b->begin(), b->end())));
    }
    return path;
  }
  qon_test::TempFolder dir_;
};

// The python3 decoding of every block (struct, little-endian), one line per
// block.
const char* kDecoder = R"PY(
import struct, sys
def hdrop(b):
    off, x, y, nc, wide = struct.unpack_from('<5I', b, 0)
    names = b[off:].decode('utf-16-le' if wide else 'utf-8').split('\0')
    return 'HDROP off=%d pt=%d,%d nc=%d wide=%d names=%s' % (off, x, y, nc, wide, '|'.join(n for n in names if n))
def cida(b):
    n, = struct.unpack_from('<I', b, 0)
    offs = struct.unpack_from('<%dI' % (n + 1), b, 4)
    out = []
    for o in offs:
        names = []
        while True:
            l, = struct.unpack_from('<H', b, o)
            if l == 0: break
            names.append(b[o + 2:o + l].decode())
            o += l
        out.append('/'.join(names))
    return 'CIDA count=%d lists=%s' % (n, '|'.join(out))
def points(b):
    v = struct.unpack('<%di' % (len(b) // 4), b)
    return 'POINTS ' + ' '.join('%d,%d' % (v[i], v[i + 1]) for i in range(0, len(v), 2))
def rects(b):
    n, = struct.unpack_from('<I', b, 0)
    v = struct.unpack_from('<%di' % (4 * n), b, 4)
    return 'RECTS %d ' % n + ' '.join('%d,%d,%d,%d' % v[i:i + 4] for i in range(0, 4 * n, 4))
def effect(b):
    return 'EFFECT %d %d' % struct.unpack('<II', b)
def user(b):
    name = b[:32].split(b'\0')[0].decode()
    size, = struct.unpack_from('<I', b, 32)
    return 'USER %s %d %s' % (name, size, b[36:36 + size].hex())
def image(b):
    x, y, size = struct.unpack_from('<iiI', b, 0)
    return 'IMAGE %d,%d %d %s' % (x, y, size, b[12:12 + size].hex())
kinds = dict(hdrop=hdrop, cida=cida, points=points, rects=rects, effect=effect, user=user, image=image)
for arg in sys.argv[1:]:
    kind, path = arg.split('=', 1)
    print(kinds[kind](open(path, 'rb').read()))
)PY";

TEST_F(QonNDropData, BlocksDecodeWithPythonStructAndReadBackEqual) {
  if (!Sh("command -v python3")) QON_SKIP_WITHOUT_TOOL("python3", "python3");
  // The second name has non-ASCII letters and a space, so the wide form of the file list is tested
  // on more than plain ASCII.
  const std::vector<std::string> paths = {File("a.jpg"), File("Ünïcode name.CR2")};
  std::unique_ptr<plat::DataObject> data(CreateHDropSource(paths, false));
  ASSERT_NE(data, nullptr);
  const Raw parent(plat::ItemListFromPath(dir_.Path().c_str()));
  // The length 5 counts the letters of the name without its NUL.
  const Raw one(plat::ItemListOfName("a.jpg", 5)), two(plat::ItemListOfName("b.tif", 5));
  // Given an existing data object, the Create functions add their block to it and return that same
  // pointer, so data stays the one owner and gathers all the formats. The first list is the parent
  // folder, the rest are items relative to it.
  ASSERT_EQ(CreateIDListSource({parent.bytes, one.bytes, two.bytes}, data.get(), false), data.get());
  // Three points for two items: the reader wants one more point than there are items, as the last
  // check of BlocksThatOverstateReadAsAbsent shows.
  ASSERT_EQ(CreateObjectOffsetsSource({{100, 200}, {-3, 4}, {5, -6}}, data.get()), data.get());
  ASSERT_EQ(CreateRectArraySource({QonZRect(-1, -2, 3, 4), QonZRect(10, 20, 30, 22)}, data.get()), data.get());
  ASSERT_EQ(CreateDropEffectSource(4, 6, data.get()), data.get());
  // Longer than the 32-byte name field on purpose: 31 letters and the NUL fit, so 31 of the 40
  // come back.
  const std::string longName(40, 'n');
  // The zero at the end and the byte 0xFE show that the payload travels by its length, not as
  // text.
  const uint8_t payload[] = {1, 2, 3, 0xFE, 0};
  ASSERT_EQ(CreateUserDefinedSource(longName, payload, sizeof payload, data.get()), data.get());
  const plat::Bytes stream = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0};
  ASSERT_EQ(CreateDragImageSource(stream, 3, -4, data.get()), data.get());

  const std::string decoder = File("decode.py");
  ASSERT_TRUE(qon_test::WriteFile(decoder, kDecoder));
  auto id = [](const char* name) { return plat::RegisterClipboardFormat(name); };
  // The decoder takes kind=path arguments and prints one line for each, so the order here must
  // match the order of the lines in expected.
  const std::string command = QON_TEST_PYTHON " " + decoder + " hdrop=" + Dump(*data, plat::kCfHDrop, "hdrop") +
                              " cida=" + Dump(*data, id(kQonNFormatShellIDList), "cida") +
                              " points=" + Dump(*data, id(kQonNFormatObjectOffsets), "points") +
                              " rects=" + Dump(*data, id(kQonNFormatRectArray), "rects") +
                              " effect=" + Dump(*data, id(kQonNFormatDropEffect), "effect") +
                              " user=" + Dump(*data, id(kQonNFormatUserDefined), "user") +
                              " image=" + Dump(*data, id(kQonNFormatDragImage), "image");
  // The decoder joins the names of a list with slashes and puts none in front, so /tmp/x comes out
  // as tmp/x.
  std::string dirList = dir_.Path().substr(1);
  // The file list header is five 32-bit words, hence off=20. The item count of 2 leaves out the
  // parent, although its list is printed first. The user payload appears as hex, with its final
  // zero byte kept.
  const std::string expected = "HDROP off=20 pt=0,0 nc=0 wide=1 names=" + paths[0] + "|" + paths[1] + "\n" +
                               "CIDA count=2 lists=" + dirList + "|a.jpg|b.tif\n" +
                               "POINTS 100,200 -3,4 5,-6\n"
                               "RECTS 2 -1,-2,3,4 10,20,30,22\n"
                               "EFFECT 4 6\n"
                               "USER " +
                               std::string(31, 'n') +
                               " 5 010203fe00\n"
                               "IMAGE 3,-4 10 09080706050403020100\n";
  EXPECT_EQ(qon_test::OutputAnyStatus(command), expected);

  // Read back: the same values.
  std::vector<QonNPoint> points;
  // Succeeds because the object also holds an item-id array of two items, which the three points
  // cover.
  ASSERT_TRUE(GetShellObjectOffsets(data.get(), &points));
  ASSERT_EQ(points.size(), 3u);
  EXPECT_EQ(points[2].y, -6);
  std::vector<QonZRect> rects;
  ASSERT_TRUE(GetDropRectArray(data.get(), &rects));
  ASSERT_EQ(rects.size(), 2u);
  EXPECT_EQ(rects[1], QonZRect(10, 20, 30, 22));
  uint32_t source = 0, allowed = 0;
  ASSERT_TRUE(GetDropEffectData(data.get(), &source, &allowed));
  EXPECT_EQ(source, 4u);
  EXPECT_EQ(allowed, 6u);
  std::string name;
  plat::Bytes bytes;
  ASSERT_TRUE(GetUserDefinedData(data.get(), &name, &bytes));
  EXPECT_EQ(name, std::string(31, 'n'));
  EXPECT_EQ(bytes, plat::Bytes(payload, payload + sizeof payload));
  int32_t hx = 0, hy = 0;
  plat::Bytes image;
  ASSERT_TRUE(GetDragImageData(data.get(), &hx, &hy, &image));
  EXPECT_EQ(hx, 3);
  EXPECT_EQ(hy, -4);
  EXPECT_EQ(image, stream);
  std::string folder;
  std::vector<std::string> items;
  ASSERT_TRUE(GetShellIDListData(data.get(), &folder, &items));
  // The leading slash that the decoder's output lacks is back here, and each item is returned as a
  // full path below the folder.
  EXPECT_EQ(folder, dir_.Path());
  EXPECT_EQ(items, (std::vector<std::string>{File("a.jpg"), File("b.tif")}));
  // The source and allowed effects put above are a separate block and do not count as a preferred
  // effect; 0xFFFF stands for none.
  EXPECT_EQ(GetPreferredDropEffect(data.get()), 0xFFFFu) << "none put";

  // The multi-string forms and the private file list.
  const plat::Bytes narrow = BuildMultiString({"x", "yz"}, false);
  // Each string ends in a NUL and one more NUL ends the list: x, 0, y, z, 0, 0. The length 6 is
  // passed because the string constructor would otherwise stop at the first NUL.
  EXPECT_EQ(std::string(narrow.begin(), narrow.end()), std::string("x\0yz\0\0", 6));
  // No strings give an empty block, not a lone terminator.
  EXPECT_TRUE(BuildMultiString({}, true).empty());
  std::vector<std::string> split;
  ASSERT_TRUE(SplitMultiString(narrow.data(), narrow.size(), false, &split));
  EXPECT_EQ(split, (std::vector<std::string>{"x", "yz"}));
  // With true the paths go into a private format, so the standard file list format is absent, yet
  // GetDropFileList still finds them.
  std::unique_ptr<plat::DataObject> own(CreateHDropSource(paths, true));
  EXPECT_FALSE(own->HasFormat(plat::kCfHDrop));
  std::vector<std::string> read;
  // Starts at a value the call does not return, so the 3 checked below must have been written by
  // it.
  uint32_t effects = 9;
  ASSERT_TRUE(GetDropFileList(own.get(), &read, &effects));
  EXPECT_EQ(read, paths);
  EXPECT_EQ(effects, 3u);
}

// A long path (over 259 bytes) travels whole.
TEST_F(QonNDropData, LongNamesTravelWhole) {
  // 406 bytes in all: two slashes, two runs of 200 letters and the extension. Nothing is created
  // at this path, so reading the list does not depend on the file being there.
  const std::string path = "/" + std::string(200, 'a') + "/" + std::string(200, 'b') + ".jpg";
  std::unique_ptr<plat::DataObject> data(CreateHDropSource({path}, false));
  std::vector<std::string> read;
  // The effects pointer may be null when the caller does not want them.
  ASSERT_TRUE(GetDropFileList(data.get(), &read, nullptr));
  EXPECT_EQ(read, std::vector<std::string>{path});
}

TEST_F(QonNDropData, ItemIdListWinsOverTheFileListUnlessItsFolderIsGone) {
  ASSERT_TRUE(qon_test::WriteFile(File("a.jpg"), "a"));
  ASSERT_TRUE(qon_test::WriteFile(File("b.tif"), "b"));
  const Raw parent(plat::ItemListFromPath(dir_.Path().c_str()));
  const Raw one(plat::ItemListOfName("a.jpg", 5)), two(plat::ItemListOfName("b.tif", 5));
  // The file list names a different path from the item ids, so the result tells which of the two
  // blocks was read.
  std::unique_ptr<plat::DataObject> data(CreateHDropSource({"/elsewhere/x.jpg"}, false));
  CreateIDListSource({parent.bytes, one.bytes, two.bytes}, data.get(), true);
  // The old entry must vanish: the call replaces the content of the vector and does not append to
  // it.
  std::vector<std::string> read{"stale"};
  uint32_t effects = 0;
  ASSERT_TRUE(GetDropFileList(data.get(), &read, &effects));
  EXPECT_EQ(read, (std::vector<std::string>{File("a.jpg"), File("b.tif")}));
  EXPECT_EQ(effects, 7u) << "copy, move and link";

  // This folder is never created, which makes the item ids unusable and leaves the file list as
  // the answer, with effects 3 in place of 7.
  const Raw gone(plat::ItemListFromPath((dir_.Path() + "/gone").c_str()));
  std::unique_ptr<plat::DataObject> orphan(CreateHDropSource({"/elsewhere/x.jpg"}, false));
  CreateIDListSource({gone.bytes, one.bytes}, orphan.get(), false);
  ASSERT_TRUE(GetDropFileList(orphan.get(), &read, &effects));
  EXPECT_EQ(read, std::vector<std::string>{"/elsewhere/x.jpg"});
  EXPECT_EQ(effects, 3u);
  plat::DataObject empty;
  // On failure the outputs are reset too: read still held the path from the call before and must
  // come back empty, with effects at 0.
  EXPECT_FALSE(GetDropFileList(&empty, &read, &effects));
  EXPECT_TRUE(read.empty());
  EXPECT_EQ(effects, 0u);
  EXPECT_FALSE(GetDropFileList(nullptr, &read, &effects));
}

// Builds a block from 32-bit words, lowest byte first on any host: 0x0A0B becomes 0B 0A 00 00.
plat::Bytes Le(std::initializer_list<uint32_t> words) {
  plat::Bytes b;
  for (uint32_t w : words)
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(w >> (8 * i)));
  return b;
}

// Counts, offsets and sizes that point past the block: each reads as absent.
TEST_F(QonNDropData, BlocksThatOverstateReadAsAbsent) {
  // One bad block and the parser that must refuse it. The lambdas below capture nothing, so they
  // convert to the plain function pointer.
  struct Case {
    const char* what;
    plat::Bytes block;
    bool (*parse)(const plat::Bytes&);
  };
  // The parsers accept null outputs, so each lambda asks only whether the block is well formed.
  auto cida = [](const plat::Bytes& b) { return ParseIDListArray(b.data(), b.size(), nullptr); };
  auto rects = [](const plat::Bytes& b) { return ParseRectArray(b.data(), b.size(), nullptr); };
  auto user = [](const plat::Bytes& b) { return ParseUserDefined(b.data(), b.size(), nullptr, nullptr); };
  auto image = [](const plat::Bytes& b) { return ParseDragImage(b.data(), b.size(), nullptr, nullptr, nullptr); };
  auto effect = [](const plat::Bytes& b) { return ParseDropEffect(b.data(), b.size(), nullptr, nullptr); };
  plat::Bytes userName(32, 'u');  // no NUL inside the name field
  plat::Bytes userOk(32, 0);
  userOk[0] = 'n';
  plat::Bytes userBig = userOk, userNoNul = userName;
  // States 1000 bytes of payload and has none after the size.
  for (uint8_t b : Le({1000})) userBig.push_back(b);
  // The size 0 is truthful here, so the name without a NUL is the sole reason to refuse the block.
  for (uint8_t b : Le({0})) userNoNul.push_back(b);
  plat::Bytes userGood = userOk;
  // States 2 bytes while 4 follow: a block may be longer than it says, just not shorter.
  for (uint8_t b : Le({2, 0x0A0B})) userGood.push_back(b);
  // The huge counts would wrap in 32-bit arithmetic: 0xFFFFFFFF plus one is 0 offsets, and
  // 0x10000000 rectangles of 16 bytes are 0 bytes. With count 0 the table is 8 bytes, the count
  // and the parent's offset, so an offset of 0 lands inside it. An item's length includes its own
  // two bytes: the 5 at offset 8 covers 'abc' and ends at byte 13, the end of the block, with no
  // room for the closing zero length.
  const Case cases[] = {
      {"cida count past the block", Le({0xFFFFFFFFu, 8}), cida},
      {"cida offset past the block", Le({0, 400}), cida},
      {"cida offset into the table", Le({0, 0}), cida},
      {"cida list without an end", {0, 0, 0, 0, 8, 0, 0, 0, 5, 0, 'a', 'b', 'c'}, cida},
      {"cida item longer than the block", {0, 0, 0, 0, 8, 0, 0, 0, 40, 0, 'a', 0, 0}, cida},
      {"rects count past the block", Le({3, 1, 2, 3, 4}), rects},
      {"rects huge count", Le({0x10000000u}), rects},
      {"user size past the block", userBig, user},
      {"user name without NUL", userNoNul, user},
      {"user short", plat::Bytes(20, 0), user},
      {"image size past the block", Le({1, 2, 100, 5}), image},
      {"image beyond the cap", Le({1, 2, kQonNDragImageMaxBytes + 1}), image},
      {"effect short", Le({1}), effect},
  };
  for (const Case& c : cases) EXPECT_FALSE(c.parse(c.block)) << c.what;
  // The well-formed neighbours read.
  EXPECT_TRUE(cida(plat::Bytes{0, 0, 0, 0, 8, 0, 0, 0, 0, 0}));
  // One rectangle is the count and four coordinates, 20 bytes, which fills the block exactly.
  EXPECT_TRUE(rects(Le({1, 1, 2, 3, 4})));
  EXPECT_TRUE(user(userGood));
  // Two hot spot words, the size 4 and then exactly 4 bytes of image.
  EXPECT_TRUE(image(Le({1, 2, 4, 5})));
  // Eight bytes hold one point, and two are asked for.
  EXPECT_FALSE(ParseObjectOffsets(Le({1, 2}).data(), 8, 2, nullptr));
  // A data object whose object offsets are shorter than its item list.
  std::unique_ptr<plat::DataObject> data(CreateObjectOffsetsSource({{1, 2}}, nullptr));
  const Raw parent(plat::ItemListFromPath("/")), one(plat::ItemListOfName("x", 1));
  // One item and its parent need two points, but the object holds one, so the offsets read as
  // absent even though their own block is whole.
  CreateIDListSource({parent.bytes, one.bytes}, data.get(), false);
  std::vector<QonNPoint> points;
  EXPECT_FALSE(GetShellObjectOffsets(data.get(), &points));
}

}  // namespace
