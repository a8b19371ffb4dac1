// The maker-note framework with test maker classes of the three offset
// bases (TIFF header, the note's first byte, byte 16 of the note): notes
// written at any storage position read back unchanged by the same class and
// carry offsets counted from that base; a note in the second Exif IFD is
// found; damaged notes leave an empty maker note; the tag operations; the
// second write pass refusing a changed layout; the byte-range map.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "QonBasicLibs/core/QonZStorageMemBrowse.h"
#include "QonBasicLibs/core/QonZStorageMemoryWrite.h"
#include "QonBasicLibs/metadata/QonZMapAnalizeList.h"
#include "QonBasicLibs/metadata/QonZTiffExifWithMakerNote.h"

namespace {

using Bytes = std::vector<uint8_t>;

const MakerNoteTagNameTable kTestNames[] = {{2, "Two"}, {7, "Seven"}, {0, nullptr}};

// A maker with the header "TESTNOTE" + the 32-bit little-endian header
// length 12, offsets counted from the TIFF header (shift -1), from the
// note's first byte (shift 0) or from byte 16 of the note (shift 16).
class TestNote : public QonZTiffExifWithMakerNote {
public:
  explicit TestNote(int32_t shift = 0) : shift_(shift) { SetMakerNoteTagNames(kTestNames); }
  int32_t TestMakerNoteHeader(const uint8_t* b, int32_t n) override {
    if (n < 12 || std::memcmp(b, "TESTNOTE", 8) != 0) return -1;
    return static_cast<int32_t>(ReadUInt32(b + 8, false));
  }
  int32_t GetMakerNoteHeaderSize() override { return 12; }
  int16_t WriteMakerNoteHeader(uint8_t* b) override {
    std::memcpy(b, "TESTNOTE", 8);
    WriteUInt32(b + 8, 12, false);
    return 0;
  }
  int64_t GetMakerNoteOffsetBase(int64_t hp, uint32_t off) override {
    return shift_ < 0 ? hp : hp + off + shift_;
  }
  // The shift-0 maker writes little-endian whatever the Exif order.
  uint8_t GetMakerNoteByteOrder() override {
    return shift_ == 0 ? 0 : QonZTiffExifWithMakerNote::GetMakerNoteByteOrder();
  }

private:
  int32_t shift_;
};

QonZTiffExifTag Tag(std::function<int16_t(QonZTiffExifTag&)> set) {
  QonZTiffExifTag t;
  EXPECT_EQ(set(t), 0);
  return t;
}

// Exif data with one Exif IFD and the maker tags: in-entry values and value
// areas of several types.
void Fill(QonZTiffExifWithMakerNote* x) {
  QonZTiffExifIFD ifd0, exif;
  ifd0.SetTag(Tag([](auto& t) { return t.SetAscii(271, "Maker"); }));
  exif.SetTag(Tag([](auto& t) { return t.SetRational(33434, 1, 250); }));
  exif.SetTag(Tag([](auto& t) { return t.SetAscii(37510, "a comment"); }));
  x->InsertIfd(ifd0, -1);
  x->InsertExifIfd(exif, -1);
  x->SetMakerNoteTag(Tag([](auto& t) { return t.SetShort(2, 0x1234); }), 0);
  const uint32_t longs[] = {1, 0x80000000u, 0xDEADBEEF};
  x->SetMakerNoteTag(Tag([&](auto& t) { return t.SetLongArray(7, longs, 3); }), 0);
  x->SetMakerNoteTag(Tag([](auto& t) { return t.SetAscii(9, "odd length"); }), 0);
  x->SetMakerNoteTag(Tag([](auto& t) { return t.SetRational(11, 3, 7); }), 0);
}

Bytes Contents(QonZStorageMemoryWrite& m) { return Bytes(m.GetData(), m.GetData() + m.GetSize()); }

void ExpectSameTags(QonZTiffExifWithMakerNote& a, QonZTiffExifWithMakerNote& b) {
  ASSERT_EQ(a.GetMakerNoteTagCount(), b.GetMakerNoteTagCount());
  for (int32_t i = 0; i < a.GetMakerNoteTagCount(); ++i) {
    QonZTiffExifTag x, y;
    ASSERT_EQ(a.GetMakerNoteTagAt(&x, i), 0);
    ASSERT_EQ(b.GetMakerNoteTagAt(&y, i), 0);
    EXPECT_EQ(x.GetId(), y.GetId());
    EXPECT_EQ(x.GetType(), y.GetType());
    ASSERT_EQ(x.GetDataSize(), y.GetDataSize()) << x.GetId();
    EXPECT_EQ(0, std::memcmp(x.GetData(), y.GetData(), size_t(x.GetDataSize()))) << x.GetId();
  }
}

struct BaseCase {
  const char* name;
  int32_t shift;
  bool bigEndian;
};

class MakerNoteBase : public ::testing::TestWithParam<BaseCase> {};

// Written after some bytes of other data, read back from there: the same
// tags, and every value-area offset in the note counts from the class's base.
TEST_P(MakerNoteBase, OffsetsReadBackUnchanged) {
  const BaseCase& c = GetParam();
  for (int32_t lead : {0, 37}) {
    TestNote w(c.shift);
    Fill(&w);
    w.SetBigEndian(c.bigEndian);
    QonZStorageMemoryWrite m;
    const Bytes pad(size_t(lead), 0xEE);
    if (lead) {
      ASSERT_EQ(QonZStorageWriteExact(&m, pad.data(), lead), 0);
    }
    ASSERT_EQ(w.WriteTo(&m), 0);
    Bytes file = Contents(m);
    EXPECT_EQ(int64_t(file.size()), lead + w.PrepareIFDs()) << "second pass kept the layout";

    QonZStorageMemBrowse in(file.data(), int32_t(file.size()));
    ASSERT_EQ(QonZStorageSeek(&in, lead, QON_SEEK_BEGIN), 0);
    TestNote r(c.shift);
    ASSERT_EQ(r.ReadFrom(&in), 0);
    EXPECT_EQ(r.GetTiffHeaderOffset(), uint32_t(lead));
    ASSERT_EQ(r.GetMakerNoteTagCount(), 4) << c.name << " lead " << lead;
    ExpectSameTags(w, r);
    EXPECT_EQ(w.GetOffsetBase(), r.GetOffsetBase());

    // The note as stored, and the LONG array's offset word against the base.
    QonZTiffExifTag note;
    ASSERT_EQ(r.GetExifTag(&note, 0, 37500, nullptr), 0);
    const int64_t noteAt = lead + int64_t{note.GetValueOffset()};
    const int64_t base = c.shift < 0 ? lead : noteAt + c.shift;
    EXPECT_EQ(r.GetOffsetBase(), base);
    const bool big = c.shift == 0 ? false : c.bigEndian;
    const uint8_t* ifd = file.data() + noteAt + 12;
    uint16_t n = ReadUInt16(ifd, big);
    ASSERT_EQ(n, 4);
    const uint8_t* e = ifd + 2 + 12;  // tag 7, second in id order
    ASSERT_EQ(ReadUInt16(e, big), 7);
    const int64_t valueAt = base + ReadUInt32(e + 8, big);
    ASSERT_LE(valueAt + 12, int64_t(file.size()));
    EXPECT_EQ(ReadUInt32(file.data() + valueAt + 4, big), 0x80000000u);
    EXPECT_EQ(ReadUInt32(file.data() + valueAt + 8, big), 0xDEADBEEFu);
  }
}

INSTANTIATE_TEST_SUITE_P(Bases, MakerNoteBase,
                         ::testing::Values(BaseCase{"TiffHeaderMM", -1, true}, BaseCase{"TiffHeaderII", -1, false},
                                           BaseCase{"FirstByte", 0, true}, BaseCase{"Byte16MM", 16, true},
                                           BaseCase{"Byte16II", 16, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A TIFF (little-endian) whose main chain has two IFDs, each with an Exif
// IFD; only the second Exif IFD holds a MakerNote, given as raw bytes.
Bytes TwoExifIfds(const Bytes& note) {
  Bytes b = {'I', 'I', 42, 0, 8, 0, 0, 0};
  auto u16 = [&](uint32_t v) { b.push_back(uint8_t(v)), b.push_back(uint8_t(v >> 8)); };
  auto u32 = [&](uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); };
  // IFD0 at 8: one entry (34665 -> 26), next IFD at 44.
  u16(1), u16(34665), u16(4), u32(1), u32(26), u32(44);
  // Exif A at 26: one SHORT entry, no next.
  u16(1), u16(41987), u16(3), u32(1), u32(0), u32(0);
  // IFD1 at 44: 34665 -> 62.
  u16(1), u16(34665), u16(4), u32(1), u32(62), u32(0);
  // Exif B at 62: MakerNote with its value at 80.
  u16(1), u16(37500), u16(7), u32(uint32_t(note.size())), u32(80), u32(0);
  b.insert(b.end(), note.begin(), note.end());
  return b;
}

Bytes BuiltNote(TestNote& w) {
  QonZBuffer<uint8_t> n;
  EXPECT_EQ(w.BuildMakerNote(&n, 0), 0);
  return Bytes(n.GetData(), n.GetData() + n.GetCount());
}

TEST(QonZTiffExifWithMakerNote, FindsNoteInSecondExifIfd) {
  TestNote w(0);
  Fill(&w);
  Bytes file = TwoExifIfds(BuiltNote(w));
  QonZStorageMemBrowse in(file.data(), int32_t(file.size()));
  TestNote r(0);
  ASSERT_EQ(r.ReadFrom(&in), 0);
  ASSERT_EQ(r.GetExifIfdCount(), 2);
  EXPECT_EQ(r.GetExifTag(nullptr, 0, 37500, nullptr), -1);
  ExpectSameTags(w, r);
  EXPECT_EQ(r.GetOffsetBase(), 80);
}

// Damaged notes: the Exif data still read (status 0), the maker note empty.
TEST(QonZTiffExifWithMakerNote, DamagedNotesLeaveNoTags) {
  TestNote w(0);
  Fill(&w);
  const Bytes good = BuiltNote(w);
  struct Case {
    const char* name;
    std::function<void(Bytes&)> patch;
  } cases[] = {
      {"other maker", [](Bytes& n) { n[0] = 'X'; }},
      {"header length past the note", [](Bytes& n) { WriteUInt32(n.data() + 8, uint32_t(n.size()) + 1, false); }},
      {"header length at 2^32 - 1", [](Bytes& n) { WriteUInt32(n.data() + 8, 0xFFFFFFFFu, false); }},
      {"entry table past the data", [](Bytes& n) { WriteUInt16(n.data() + 12, 4000, false); }},
      {"value area past the data", [](Bytes& n) { WriteUInt32(n.data() + 12 + 2 + 12 + 8, 0x7FFFFFF0u, false); }},
      {"value area before the file", [](Bytes& n) { WriteUInt32(n.data() + 12 + 2 + 12 + 8, 0xFFFFFF00u, false); }},
      {"note cut inside its header", [](Bytes& n) { n.resize(6); }},
  };
  for (const Case& c : cases) {
    Bytes note = good;
    c.patch(note);
    Bytes file = TwoExifIfds(note);
    QonZStorageMemBrowse in(file.data(), int32_t(file.size()));
    TestNote r(0);
    r.SetMakerNoteTag(Tag([](auto& t) { return t.SetShort(99, 1); }), 0);
    EXPECT_EQ(r.ReadFrom(&in), 0) << c.name;
    EXPECT_EQ(r.GetExifIfdCount(), 2) << c.name;
    EXPECT_EQ(r.GetMakerNoteTagCount(), 0) << c.name;
  }
}

// Entries with no values or of an unknown type cannot be written back: they
// are left out on reading, so the note is rebuilt (with its offsets) when
// written instead of copied with offsets that no longer hold.
TEST(QonZTiffExifWithMakerNote, EntriesThatCannotBeWrittenAreLeftOut) {
  Bytes note = {'T', 'E', 'S', 'T', 'N', 'O', 'T', 'E', 12, 0, 0, 0};
  auto u16 = [&](uint32_t v) { note.push_back(uint8_t(v)), note.push_back(uint8_t(v >> 8)); };
  auto u32 = [&](uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); };
  u16(3);
  u16(1), u16(0), u32(0), u32(0);  // type 0
  u16(2), u16(4), u32(0), u32(0);  // LONG without values
  u16(7), u16(4), u32(2), u32(12 + 2 + 36 + 4);  // two LONGs after the table
  u32(0);
  u32(0x01020304), u32(0x0A0B0C0D);
  // IFD0 at 8 points to the Exif IFD at 26, whose MakerNote lies at 44.
  Bytes file = {'I', 'I', 42, 0, 8, 0, 0, 0};
  auto f16 = [&](uint32_t v) { file.push_back(uint8_t(v)), file.push_back(uint8_t(v >> 8)); };
  auto f32 = [&](uint32_t v) { f16(v & 0xFFFF), f16(v >> 16); };
  f16(1), f16(34665), f16(4), f32(1), f32(26), f32(0);
  f16(1), f16(37500), f16(7), f32(uint32_t(note.size())), f32(44), f32(0);
  file.insert(file.end(), note.begin(), note.end());
  QonZStorageMemBrowse in(file.data(), int32_t(file.size()));
  TestNote r(0);
  ASSERT_EQ(r.ReadFrom(&in), 0);
  ASSERT_EQ(r.GetMakerNoteTagCount(), 1);
  QonZStorageMemoryWrite m;
  ASSERT_EQ(r.WriteTo(&m), 0);
  Bytes written = Contents(m);
  QonZStorageMemBrowse back(written.data(), int32_t(written.size()));
  TestNote again(0);
  ASSERT_EQ(again.ReadFrom(&back), 0);
  ASSERT_EQ(again.GetMakerNoteTagCount(), 1);
  QonZTiffExifTag t;
  ASSERT_EQ(again.GetMakerNoteTagAt(&t, 0), 0);
  EXPECT_EQ(t.GetId(), 7);
  ASSERT_EQ(t.GetDataSize(), 8);
  EXPECT_EQ(ReadUInt32(t.GetData() + 4, again.IsBigEndian()), 0x0A0B0C0Du);
}

// A later IFD of the chain with its own Exif IFD: the writer carries only
// IFD0's, so the later pointer goes rather than name an old offset.
TEST(QonZTiffExifWithMakerNote, LaterExifPointersAreNotWrittenStale) {
  // IFD0 at 8 -> Exif at 26; IFD1 at 44 (ImageWidth and an Exif pointer)
  // -> Exif at 74.
  Bytes file = {'I', 'I', 42, 0, 8, 0, 0, 0};
  auto u16 = [&](uint32_t v) { file.push_back(uint8_t(v)), file.push_back(uint8_t(v >> 8)); };
  auto u32 = [&](uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); };
  u16(1), u16(34665), u16(4), u32(1), u32(26), u32(44);
  u16(1), u16(41987), u16(3), u32(1), u32(0), u32(0);
  u16(2), u16(256), u16(3), u32(1), u32(160), u16(34665), u16(4), u32(1), u32(74), u32(0);
  u16(1), u16(41987), u16(3), u32(1), u32(1), u32(0);
  QonZStorageMemBrowse in(file.data(), int32_t(file.size()));
  QonZTiffExif x;
  ASSERT_EQ(x.ReadFrom(&in), 0);
  QonZStorageMemoryWrite m;
  ASSERT_EQ(x.WriteTo(&m), 0);
  Bytes written = Contents(m);
  QonZStorageMemBrowse back(written.data(), int32_t(written.size()));
  QonZTiffExif again;
  EXPECT_EQ(again.ReadFrom(&back), 0);
  EXPECT_EQ(again.GetExifIfdCount(), 1);
}

// The tag operations as one table of steps on one object.
TEST(QonZTiffExifWithMakerNote, TagOperations) {
  QonZTiffExifWithMakerNote x;
  EXPECT_EQ(x.GetMakerCode(), 10);
  EXPECT_STREQ(x.GetTypeName(), "WithMakerNote");
  auto ids = [&] {
    std::string s;
    for (int32_t i = 0; i < x.GetMakerNoteTagCount(); ++i) {
      QonZTiffExifTag t;
      x.GetMakerNoteTagAt(&t, i);
      int32_t v = -1;
      t.GetIntegerAt(&v, 0);
      s += std::to_string(t.GetId()) + "=" + std::to_string(v) + " ";
    }
    return s;
  };
  auto shortTag = [](uint16_t id, uint16_t v) { return Tag([=](auto& t) { return t.SetShort(id, v); }); };
  int32_t value = -7;
  QonZTiffExifTag out;
  struct Step {
    const char* name;
    std::function<int16_t()> op;
    int16_t status;
    const char* after;
  } steps[] = {
      {"get from empty", [&] { return x.GetMakerNoteTag(nullptr, 5); }, -1, ""},
      {"delete from empty", [&] { return x.DeleteMakerNoteTag(0, 5); }, 1, ""},
      {"index 0 of empty", [&] { return x.GetMakerNoteTagAt(&out, 0); }, -1, ""},
      {"set 5", [&] { return x.SetMakerNoteTag(shortTag(5, 50), 0); }, 0, "5=50 "},
      {"set 2 goes first", [&] { return x.SetMakerNoteTag(shortTag(2, 20), 0); }, 0, "2=20 5=50 "},
      {"set 9 goes last", [&] { return x.SetMakerNoteTag(shortTag(9, 90), 0); }, 0, "2=20 5=50 9=90 "},
      {"set 5 again replaces", [&] { return x.SetMakerNoteTag(shortTag(5, 55), 0); }, 0, "2=20 5=55 9=90 "},
      {"set in IFD 1", [&] { return x.SetMakerNoteTag(shortTag(3, 30), 1); }, -1, "2=20 5=55 9=90 "},
      {"integer in IFD 1", [&] { return x.GetMakerNoteIntegerTag(&value, 1, 5); }, -1, "2=20 5=55 9=90 "},
      {"delete in IFD 1", [&] { return x.DeleteMakerNoteTag(1, 5); }, -1, "2=20 5=55 9=90 "},
      {"integer of 5", [&] { return x.GetMakerNoteIntegerTag(&value, 0, 5); }, 0, "2=20 5=55 9=90 "},
      {"integer of absent", [&] { return x.GetMakerNoteIntegerTag(&value, 0, 6); }, -1, "2=20 5=55 9=90 "},
      {"index = count", [&] { return x.GetMakerNoteTagAt(&out, 3); }, -1, "2=20 5=55 9=90 "},
      {"index -1", [&] { return x.GetMakerNoteTagAt(&out, -1); }, -1, "2=20 5=55 9=90 "},
      {"presence of 9", [&] { return x.GetMakerNoteTag(nullptr, 9); }, 0, "2=20 5=55 9=90 "},
      {"delete 5", [&] { return x.DeleteMakerNoteTag(0, 5); }, 0, "2=20 9=90 "},
      {"delete 5 again", [&] { return x.DeleteMakerNoteTag(0, 5); }, 1, "2=20 9=90 "},
  };
  for (const Step& s : steps) {
    EXPECT_EQ(s.op(), s.status) << s.name;
    EXPECT_EQ(ids(), s.after) << s.name;
  }
  EXPECT_EQ(value, 55) << "only the successful lookup stores a value";

  // Copies: the assignment and the clone carry the maker note.
  QonZTiffExifWithMakerNote y;
  y.AssignMakerNote(x);
  EXPECT_EQ(y.GetMakerNoteTagCount(), 2);
  std::unique_ptr<QonZTiffExif> z(x.Clone());
  ASSERT_NE(z, nullptr);
  EXPECT_EQ(z->GetMakerCode(), 10);
  EXPECT_EQ(static_cast<QonZTiffExifWithMakerNote*>(z.get())->GetMakerNoteTagCount(), 2);
}

TEST(QonZTiffExifWithMakerNote, ColourSpaceAndEmptyNotes) {
  // Without the colour space the maker-note object answers Adobe RGB.
  QonZTiffExifWithMakerNote x;
  EXPECT_EQ(x.GetColorSpace(), 2);
  QonZTiffExifIFD exif;
  exif.SetTag(Tag([](auto& t) { return t.SetShort(40961, 1); }));
  x.InsertExifIfd(exif, -1);
  EXPECT_EQ(x.GetColorSpace(), 1);

  // Without maker tags the plain writing runs; read back there are none.
  QonZTiffExifIFD ifd0;
  ifd0.SetTag(Tag([](auto& t) { return t.SetShort(274, 1); }));
  x.InsertIfd(ifd0, -1);
  QonZBuffer<uint8_t> block;
  ASSERT_EQ(x.WriteToMemory(&block), 0);
  QonZStorageMemBrowse in(block.GetData(), block.GetCount());
  TestNote r;
  ASSERT_EQ(r.ReadFrom(&in), 0);
  EXPECT_EQ(r.GetMakerNoteTagCount(), 0);
  EXPECT_EQ(r.GetMakerNoteTag(nullptr, 2), -1);
  EXPECT_EQ(r.DeleteMakerNoteTag(0, 2), 1);
  EXPECT_EQ(r.GetExifTag(nullptr, 0, 37500, nullptr), -1);
}

// A maker whose header grows between the two passes would shift the block:
// the write fails instead.
TEST(QonZTiffExifWithMakerNote, SecondPassRefusesAnotherLength) {
  class Growing : public TestNote {
  public:
    int32_t GetMakerNoteHeaderSize() override { return calls_++ == 0 ? 12 : 14; }
    int16_t WriteMakerNoteHeader(uint8_t* b) override {
      std::memset(b, 0, 14);
      return TestNote::WriteMakerNoteHeader(b);
    }

  private:
    int calls_ = 0;
  } g;
  Fill(&g);
  QonZStorageMemoryWrite m;
  EXPECT_NE(g.WriteTo(&m), 0);
}

// The map lists the note's IFD in place of the MakerNote value's range.
TEST(QonZTiffExifWithMakerNote, LayoutRegionsOfTheNote) {
  TestNote w(16);
  Fill(&w);
  QonZBuffer<uint8_t> block;
  ASSERT_EQ(w.WriteToMemory(&block), 0);
  QonZStorageMemBrowse in(block.GetData(), block.GetCount());
  TestNote r(16);
  ASSERT_EQ(r.ReadFrom(&in), 0);
  QonZTiffExifTag note;
  ASSERT_EQ(r.GetExifTag(&note, 0, 37500, nullptr), 0);
  QonZMapAnalizeList map;
  ASSERT_EQ(r.AddLayoutRegions(&map), 0);
  bool noteValue = false, noteIfd = false, valueOf7 = false;
  for (auto* e = map.GetHead(); e; e = map.GetNext(e)) {
    std::string t = e->value.text.GetString();
    if (e->value.start == note.GetValueOffset() && t.find("Exif-IFD0 Value") == 0) noteValue = true;
    if (t == "MakerNote IFD EntryNum(TagCount=4)\n") {
      noteIfd = true;
      EXPECT_EQ(e->value.start, note.GetValueOffset() + 12);
    }
    if (t.find("MakerNote IFD Value (    7)") == 0) {
      valueOf7 = true;
      EXPECT_EQ(e->value.length, 12u);
      EXPECT_NE(t.find("Seven:LONG[3]"), std::string::npos) << t;
    }
  }
  EXPECT_FALSE(noteValue) << "the MakerNote value's range gives way";
  EXPECT_TRUE(noteIfd);
  EXPECT_TRUE(valueOf7);
}

TEST(QonZMapAnalizeList, SortedInsertAndRemove) {
  QonZMapAnalizeList map;
  map.Insert(8, 4, "first");
  map.Insert(0, 2, nullptr);
  map.Insert(8, 6, "second");
  map.Insert(10, 6, "ten");
  auto order = [&] {
    std::string s;
    for (auto* e = map.GetHead(); e; e = map.GetNext(e))
      s += std::to_string(e->value.start) + ":" + e->value.text.GetString() + " ";
    return s;
  };
  EXPECT_EQ(order(), "0: 8:first 8:second 10:ten ");
  EXPECT_EQ(map.Remove(10, 4), -1) << "length differs";
  EXPECT_EQ(order(), "0: 8:first 8:second 10:ten ");
  EXPECT_EQ(map.Remove(8, 6), 0);
  EXPECT_EQ(order(), "0: 8:first 10:ten ");
  EXPECT_EQ(map.Remove(10, -1), 0) << "any length";
  EXPECT_EQ(map.Remove(99, -1), -1);
  EXPECT_EQ(order(), "0: 8:first ");
}

}  // namespace
