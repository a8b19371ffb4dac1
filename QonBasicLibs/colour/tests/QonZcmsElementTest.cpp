// ICC tag elements: size rules of every type, fixed-point values, lookup
// table offsets and bounds, text views, dumps.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "QonBasicLibs/colour/QonZcmsElementArray.h"
#include "QonBasicLibs/colour/QonZcmsElementCurve.h"
#include "QonBasicLibs/colour/QonZcmsElementLut.h"
#include "QonBasicLibs/colour/QonZcmsElementProfileSequenceDesc.h"
#include "QonBasicLibs/colour/QonZcmsElementRecords.h"
#include "QonBasicLibs/colour/QonZcmsElementTxtDesc.h"
#include "QonBasicLibs/colour/QonZcmsFixed16.h"
#include "QonBasicLibs/colour/tests/QonZcmsTestProfiles.h"
#include "QonBasicLibs/core/QonZStringEx2.h"

using icctest::Bytes;
using icctest::Put32;
using icctest::Tag;

namespace {

// The array reference takes exactly four characters plus the terminator, so a short type name must
// carry its trailing space, as in "sig ".
constexpr uint32_t S(const char (&s)[5]) { return QonZcmsSignature(s); }

// A heap copy the element may adopt.
uint8_t* Heap(const Bytes& b) {
  // The block comes from malloc because Make and the detach tests release such memory with
  // std::free. An empty input still asks for one byte, since malloc(0) may return null.
  auto* p = static_cast<uint8_t*>(std::malloc(b.size() ? b.size() : 1));
  if (!b.empty()) std::memcpy(p, b.data(), b.size());
  return p;
}

// The element of the bytes; *adopted tells whether it took them.
std::unique_ptr<QonZcmsElement> Make(const Bytes& b, bool* adopted) {
  uint8_t* data = Heap(b);
  std::unique_ptr<QonZcmsElement> e(QonZcmsElement::CreateFromData(data, uint32_t(b.size())));
  *adopted = e && e->GetData() == data;
  // Ownership hangs on the pointer comparison above: an element that reports this very buffer has
  // taken it, otherwise it is still ours. The element lives on after this free, so it must not
  // keep a pointer into a buffer it refused.
  if (!*adopted) std::free(data);
  return e;
}

// Needs a size of at least 4, because the type is copied in unconditionally. The rest stays zero,
// so counts and offsets inside the tag read 0 until a test sets them.
Bytes Sized(const char* type, size_t size) {
  Bytes b(size, 0);
  std::memcpy(b.data(), type, 4);
  return b;
}

// The ASCII count includes the terminator. With whole unset the tag ends right after the Unicode
// count, so a nonzero count then promises characters that are absent. For "Monitor" with 3 Unicode
// characters the content is 4+8+4+4+6+2+1+67 = 96 bytes.
Bytes Desc(const std::string& ascii, uint32_t unicodeCount, bool whole) {
  Bytes c;
  Put32(&c, uint32_t(ascii.size() + 1));
  c.insert(c.end(), ascii.begin(), ascii.end());
  c.push_back(0);
  Put32(&c, 0x656E5553);
  Put32(&c, unicodeCount);
  if (whole) {
    c.resize(c.size() + 2 * unicodeCount, 0x41);
    c.push_back(0x12), c.push_back(0x34), c.push_back(5);
    c.resize(c.size() + 67, 0);
  }
  return Tag("desc", c);
}

}  // namespace

// A known type gives an element whatever the size, with one of three outcomes: it keeps the
// buffer, it refuses it and starts with fresh bytes of its standard length, or it refuses it and
// has size 0.
TEST(IccElements, SizeRulesOfEveryType) {
  struct Case {
    const char* name;
    Bytes bytes;
    bool adopted;
    uint32_t type;  // what GetType reads afterwards
    // 0 stands for the usual answer: the full byte count when the buffer was adopted, and 0 when
    // it was not. Only refused buffers replaced by fresh data need a number that differs from
    // this, such as 36 for a 20-byte "view".
    uint32_t size;
  };
  // Both curves carry 8 bytes of tag head, a 4-byte count and one 16-bit entry, 14 bytes in all.
  // Count 1 fits exactly; count 2 would need 16 and is refused.
  Bytes curve1 = Tag("curv", {0, 0, 0, 1, 1, 0});
  Bytes curve2 = Tag("curv", {0, 0, 0, 2, 1, 0});
  const Case cases[] = {
      {"XYZ exact", Sized("XYZ ", 20), true, S("XYZ "), 20},
      {"XYZ long", Sized("XYZ ", 32), false, S("XYZ "), 0},
      {"curve count 1", curve1, true, S("curv"), 14},
      {"curve count 2 short", curve2, false, 0, 0},
      {"curve too short", Sized("curv", 11), false, 0, 0},
      {"sig exact", Sized("sig ", 12), true, S("sig "), 12},
      {"sig long: fresh", Sized("sig ", 16), false, S("sig "), 12},
      {"view short: fresh", Sized("view", 20), false, S("view"), 36},
      {"meas exact", Sized("meas", 36), true, S("meas"), 36},
      {"dtim long: fresh without type", Sized("dtim", 24), false, 0, 20},
      {"desc whole", Desc("abc", 2, true), true, S("desc"), 0},
      {"desc unicode cut short", Desc("abc", 40, false), true, S("desc"), 0},
      {"desc ASCII count past the tag", Tag("desc", {0, 0, 1, 0, 'a', 0, 0, 0}), false, 0, 0},
      {"ui08", Sized("ui08", 8), true, S("ui08"), 8},
      {"ui32 short", Sized("ui32", 11), false, 0, 0},
      {"sf32", Sized("sf32", 44), true, S("sf32"), 44},
      {"mft1 short", Sized("mft1", 50), false, 0, 0},
      {"ncl2 short", Sized("ncl2", 88), false, 0, 0},
      {"scrn", Sized("scrn", 29), true, S("scrn"), 29},
      {"bfd ", Sized("bfd ", 17), true, S("bfd "), 17},
      {"crdi short", Sized("crdi", 27), false, 0, 0},
      {"text short", Sized("text", 11), false, 0, 0},
  };
  for (const auto& c : cases) {
    bool adopted = false;
    auto e = Make(c.bytes, &adopted);
    ASSERT_NE(e, nullptr) << c.name;
    EXPECT_EQ(adopted, c.adopted) << c.name;
    EXPECT_EQ(e->GetType(), c.type) << c.name;
    EXPECT_EQ(e->GetSize(), c.size ? c.size : (c.adopted ? uint32_t(c.bytes.size()) : 0u)) << c.name;
  }
  bool adopted = false;
  // An unknown type gives no element at all, unlike a known type of the wrong size. CreateEmpty is
  // narrower still: it gives nothing for "sig ", although CreateFromData can supply a fresh one.
  EXPECT_EQ(Make(Sized("zzzz", 40), &adopted), nullptr);
  EXPECT_EQ(QonZcmsElement::CreateEmpty(S("sig ")), nullptr);
}

TEST(IccElements, FixedPointAndArrays) {
  const uint8_t half[] = {0xFF, 0xFF, 0x80, 0x00}, oneAndHalf[] = {0x00, 0x01, 0x80, 0x00};
  // 0xFFFF8000 is -32768 as a signed number, and -32768 / 65536 = -0.5. A 32-bit integer divided
  // by 65536 is exact in a double, so plain equality is right here.
  EXPECT_EQ(QonZcmsS15Fixed16ToDouble(QonZGetBigEndian32(half)), -0.5);
  EXPECT_EQ(QonZcmsS15Fixed16ToDouble(QonZGetBigEndian32(oneAndHalf)), 1.5);
  EXPECT_EQ(QonZcmsU16Fixed16ToDouble(QonZGetBigEndian32(oneAndHalf)), 1.5);
  EXPECT_EQ(QonZcmsS15Fixed16ToDouble(0x80000000u), -32768.0);
  // The same top bit that gives the lowest signed value above counts as magnitude here, so all
  // ones is the largest unsigned value.
  EXPECT_EQ(QonZcmsU16Fixed16ToDouble(0xFFFFFFFFu), 65535.0 + 65535.0 / 65536.0);
  EXPECT_EQ(QonZICCGetXYZ_X(nullptr), 0.0);

  bool adopted = false;
  auto s = Make(Tag("sf32", {0xFF, 0xFF, 0x80, 0x00, 0x00, 0x01, 0x80, 0x00}), &adopted);
  auto u = Make(Tag("uf32", {0xFF, 0xFF, 0x80, 0x00}), &adopted);
  auto* sf = dynamic_cast<QonZcmsElementFixed16Array*>(s.get());
  auto* uf = dynamic_cast<QonZcmsElementFixed16Array*>(u.get());
  // Both types come back as one class, so the sign handling has to follow the tag's type: the
  // bytes FF FF 80 00 read -0.5 in "sf32" and 65535.5 in "uf32".
  ASSERT_TRUE(sf && uf);
  EXPECT_EQ(sf->GetCount(), 2u);
  EXPECT_EQ(sf->GetValue(0), -0.5);
  EXPECT_EQ(sf->GetValue(1), 1.5);
  // An index equal to the count reads 0 and not the bytes behind the tag.
  EXPECT_EQ(sf->GetValue(2), 0.0);
  EXPECT_EQ(uf->GetValue(0), 65535.5);

  // Three content bytes hold one whole 16-bit value; the odd byte counts in the total of 8 + 3 =
  // 11 but is not dumped as an element.
  auto w = Make(Tag("ui16", {0x12, 0x34, 0xAB}), &adopted);
  QonZStringEx2 out;
  EXPECT_TRUE(w->Dump(&out));
  EXPECT_STREQ(out.GetString(), "[ui16] total:11 bytes\r\n1 elems\r\n  0:1234 ");
  Bytes twelve(12);
  for (int i = 0; i < 12; ++i) twelve[i] = uint8_t(i);
  auto b = Make(Tag("ui08", twelve), &adopted);
  ASSERT_TRUE(b->Dump(&out));
  EXPECT_STREQ(out.GetString(),
               "[ui08] total:20 bytes\r\n12 elems\r\n00000000 : 00 01 02 03 04 05 06 07 08 09 0A 0B");
  // Rows hold 16 bytes, so 20 bytes spill four into a second row labelled with its hexadecimal
  // offset, 00000010.
  Bytes twenty(20, 0xEE);
  b = Make(Tag("ui08", twenty), &adopted);
  ASSERT_TRUE(b->Dump(&out));
  EXPECT_NE(std::string(out.GetString()).find("\r\n00000010 : EE EE EE EE"), std::string::npos);
}

TEST(IccElements, LookupTableOffsetsAndBounds) {
  // lut8: 3 in, 3 out, 2 grid points: 768 input values, 24 table values, 768 output.
  Bytes lut8 = Sized("mft1", 48 + 768 + 24 + 768);
  // Channel counts and grid size are single bytes at 8, 9 and 10. They fix the table size: 2^3
  // grid points times 3 outputs is 24.
  lut8[8] = 3, lut8[9] = 3, lut8[10] = 2;
  QonZPutBigEndian32(lut8.data() + 12, 0x00010000);  // matrix (0,0) = 1
  // The nine matrix values start at byte 12, four bytes each and row by row, so (2,2) lies at 12 +
  // 4 * 8 = 44.
  QonZPutBigEndian32(lut8.data() + 44, 0xFFFF8000);  // matrix (2,2) = -0.5
  lut8[48 + 256 + 7] = 9;                            // input channel 1, entry 7
  // The first input varies slowest and the output fastest: ((1*2 + 1)*2 + 1)*3 + 2 = 23, the last
  // value of the table.
  lut8[48 + 768 + 23] = 0xAB;                        // table (1,1,1) output 2
  lut8[48 + 792 + 2 * 256 + 255] = 0x77;             // output channel 2, entry 255
  bool adopted = false;
  auto e = Make(lut8, &adopted);
  ASSERT_TRUE(adopted);
  auto* l = static_cast<QonZcmsElementLut*>(e.get());
  // The position is counted in table values from the end of the 48-byte head, not in bytes from
  // the start of the tag.
  EXPECT_EQ(l->GetClutFirst(), 768u);
  EXPECT_EQ(l->GetClutCount(), 24u);
  EXPECT_EQ(l->GetInputTableValue(1, 7), 9u);
  // An 8-bit table value is returned in the high byte of a 16-bit one, while the input and output
  // curves return their bytes unscaled.
  EXPECT_EQ(l->GetClutValue(1, 1, 1, 2), 0xAB00u);
  EXPECT_EQ(l->GetOutputTableValue(2, 255), 0x77u);
  EXPECT_EQ(l->GetMatrixValue(0, 0), 1.0);
  EXPECT_EQ(l->GetMatrixValue(2, 2), -0.5);
  // Each of these four calls goes one past a limit: matrix row, input channel, grid point, curve
  // entry. They must read 0, since a plain index sum would land on some other value inside the
  // tag.
  EXPECT_EQ(l->GetMatrixValue(3, 0), 0.0);
  EXPECT_EQ(l->GetInputTableValue(3, 0), 0u);
  EXPECT_EQ(l->GetClutValue(2, 0, 0, 0), 0u);
  EXPECT_EQ(l->GetOutputTableValue(0, 256), 0u);
  QonZStringEx2 out;
  ASSERT_TRUE(l->Dump(&out));
  EXPECT_NE(std::string(out.GetString()).find("channels:i=3 o=3\r\nentries :i=256 o=256 c=2\r\n--- matrix ---\r\n1.000000 "),
            std::string::npos);
  ASSERT_TRUE(l->DumpDetail(&out));
  EXPECT_NE(std::string(out.GetString()).find("\r\n[    1,    1]\r\n    0 :"), std::string::npos);
  EXPECT_NE(std::string(out.GetString()).find(" 43776[AB00]"), std::string::npos);

  // A table one byte short, and grid and channel counts whose table far
  // exceeds the tag, are not adopted.
  Bytes shortLut(lut8.begin(), lut8.end() - 1);
  // The comma makes the call finish before adopted is read; the element itself is dropped at once.
  EXPECT_FALSE((Make(shortLut, &adopted), adopted));
  Bytes huge = Sized("mft2", 60);
  // 255^15 * 15 does not fit even in 64 bits. A size check has to stop before the product wraps,
  // or a wrapped result could look small enough for the 60-byte tag.
  huge[8] = 15, huge[9] = 15, huge[10] = 255;
  auto h = Make(huge, &adopted);
  EXPECT_FALSE(adopted);
  EXPECT_EQ(static_cast<QonZcmsElementLut*>(h.get())->GetClutValue(0, 0, 0, 0), 0u);
  ASSERT_TRUE(h->DumpDetail(&out));
  EXPECT_STREQ(out.GetString(), "--- Input Table ---\r\n--- CLUT:Color LookUp Table ---\r\n--- Output Table ---");

  // lut16 with entry counts of 2: tables of 16-bit values from byte 52.
  Bytes lut16 = Sized("mft2", 52 + 2 * (1 * 2 + 1 * 3 + 1 * 2));
  lut16[8] = 1, lut16[9] = 1, lut16[10] = 3;
  // The entry counts are 16-bit big-endian numbers at 48 and 50, so setting the low bytes at 49
  // and 51 makes both 2.
  lut16[49] = 2, lut16[51] = 2;
  QonZPutBigEndian16(lut16.data() + 52 + 2 * 4, 0xBEEF);  // table value 2
  auto m = Make(lut16, &adopted);
  ASSERT_TRUE(adopted);
  // With a single input its grid coordinate is the third argument, and the two before it stay 0.
  // Table value 2 follows two input entries, hence index 4 in the write above.
  EXPECT_EQ(static_cast<QonZcmsElementLut*>(m.get())->GetClutValue(0, 0, 2, 0), 0xBEEFu);
  // One input: the detailed dump walks the table's 3 values, not 3^3.
  ASSERT_TRUE(m->DumpDetail(&out));
  const std::string detail = out.GetString();
  EXPECT_NE(detail.find("[    0,    0]\r\n    0 :     0[0000]\r\n    1 :     0[0000]\r\n    2 : 48879[BEEF]"),
            std::string::npos);
  EXPECT_EQ(detail.find("[    0,    1]"), std::string::npos);
}

TEST(IccElements, DescriptionsSequencesAndRecordDumps) {
  bool adopted = false;
  auto d = Make(Desc("Monitor", 3, true), &adopted);
  auto* desc = static_cast<QonZcmsElementTxtDesc*>(d.get());
  EXPECT_STREQ(desc->GetAsciiText(), "Monitor");
  // The number is returned as stored, in big-endian order, with no check of its meaning.
  EXPECT_EQ(desc->GetUnicodeLanguageCode(), 0x656E5553u);
  EXPECT_EQ(desc->GetScriptCodeCode(), 0x1234);
  EXPECT_EQ(desc->GetScriptCodeCount(), 5);
  QonZStringEx2 out;
  ASSERT_TRUE(d->Dump(&out));
  EXPECT_STREQ(out.GetString(),
               "[desc] total:104 bytes\r\n96 bytes\r\nMonitor\r\nUnicode LangCode=656E5553 length=3\r\n"
               "Script code=00001234 length=5\r\n");
  // Cut after the Unicode count: the later fields read 0.
  auto cut = Make(Desc("Monitor", 3, false), &adopted);
  EXPECT_EQ(static_cast<QonZcmsElementTxtDesc*>(cut.get())->GetScriptCodeCount(), 0);

  // A sequence of two records, then the same with the second cut short.
  Bytes seq;
  Put32(&seq, 2);
  for (int r = 0; r < 2; ++r) {
    // Each record opens with 20 bytes: maker, model, 8 attribute bytes and technology. Two
    // complete descriptions follow, and their own lengths decide where the next record begins.
    Put32(&seq, S("MAKR"));
    Put32(&seq, S("MODL"));
    seq.resize(seq.size() + 8, 0);
    Put32(&seq, S("CRT "));
    for (const char* t : {"maker", "model"}) {
      Bytes one = Desc(t, 0, true);
      seq.insert(seq.end(), one.begin(), one.end());
    }
  }
  auto p = Make(Tag("pseq", seq), &adopted);
  ASSERT_TRUE(adopted);
  auto* ps = dynamic_cast<QonZcmsElementProfileSequenceDesc*>(p.get());
  ASSERT_EQ(ps->GetRecordCount(), 2u);
  EXPECT_EQ(ps->GetRecord(1)->technology, S("CRT "));
  EXPECT_STREQ(ps->GetRecord(1)->modelDescription.GetAsciiText(), "model");
  // The expected length is the 20-byte head plus two descriptions of 96 bytes: 8 of tag head, 6 of
  // text with terminator, and 82 for the remaining fields. That makes 212.
  EXPECT_EQ(ps->GetRecord(0)->length, 20u + 2 * (8 + 6 + 82));
  // One missing byte damages just the last description, yet the whole sequence is refused: the
  // count is 0, not 1.
  Bytes shortSeq(seq.begin(), seq.end() - 1);
  auto bad = Make(Tag("pseq", shortSeq), &adopted);
  EXPECT_FALSE(adopted);
  EXPECT_EQ(dynamic_cast<QonZcmsElementProfileSequenceDesc*>(bad.get())->GetRecordCount(), 0u);
  // The count claims over four billion records while 16 bytes follow, less than one record head.
  // It must be held against the bytes present before it sizes a loop or an allocation.
  Bytes lying;
  Put32(&lying, 0xFFFFFFFF);
  lying.resize(20, 0);
  EXPECT_FALSE((Make(Tag("pseq", lying), &adopted), adopted));

  // Dumps of the fixed records and the text element.
  Bytes sig = Tag("sig ", {'C', 'R', 'T', ' '});
  auto s = Make(sig, &adopted);
  ASSERT_TRUE(s->Dump(&out));
  EXPECT_STREQ(out.GetString(), "[sig ] total:12 bytes\r\nSignature=[CRT ]");
  Bytes meas = Sized("meas", 36);
  // The fields are 32-bit big-endian, so the last byte of each sets a small number. The dump shows
  // backing as fixed-point values but flare as the raw integer, 0x8000 = 32768.
  meas[11] = 1, meas[27] = 2, meas[35] = 3;
  QonZPutBigEndian32(meas.data() + 16, 0x00010000);
  QonZPutBigEndian32(meas.data() + 28, 0x00008000);
  auto m = Make(meas, &adopted);
  ASSERT_TRUE(m->Dump(&out));
  EXPECT_STREQ(out.GetString(),
               "[meas] total:36 bytes\r\nStdObserver=1\r\nBacking :  X=0.000000 Y=1.000000 Z=0.000000\r\n"
               "Geometry=2\r\nFlare=32768\r\nIlluminant=3");
  std::unique_ptr<QonZcmsElement> t(QonZcmsElement::CreateEmpty(S("text")));
  out = "kept";
  auto dt = Make(Sized("dtim", 20), &adopted);
  // The failed dump still puts its heading in front of the text already in out, whereas a
  // successful one replaces the text, as the next check shows.
  EXPECT_FALSE(dt->Dump(&out));
  EXPECT_STREQ(out.GetString(), "[dtim] total:20 bytes\r\nkept");
  ASSERT_TRUE(t->Dump(&out));
  EXPECT_STREQ(out.GetString(), "[text] total:12 bytes\r\n");
  // Six entries at five to a row need a second row, labelled with the index of its first entry.
  auto c = Make(Tag("curv", {0, 0, 0, 6, 0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6}), &adopted);
  ASSERT_TRUE(c->Dump(&out));
  EXPECT_STREQ(out.GetString(), "[curv] total:24 bytes\r\ntotal:6\r\n[    0]:     1     2     3     4     5\r\n[    5]:     6");
  // Curves have no detailed dump; the call returns false and leaves out empty.
  EXPECT_FALSE(c->DumpDetail(&out));
  EXPECT_STREQ(out.GetString(), "");
}

TEST(IccElements, CopyTypeAndDetach) {
  std::unique_ptr<QonZcmsElement> x(QonZcmsElement::CreateEmpty(S("XYZ ")));
  uint8_t buffer[20];
  // A buffer one byte too small is refused as a whole rather than filled in part.
  EXPECT_FALSE(x->CopyTo(buffer, 19));
  ASSERT_TRUE(x->CopyTo(buffer, 20));
  EXPECT_EQ(0, std::memcmp(buffer, "XYZ ", 4));
  std::unique_ptr<QonZcmsElement> c(QonZcmsElement::CreateEmpty(S("curv")));
  // The type lives in the element's bytes, so changing it leaves the size at 12 and the class as
  // it was.
  c->SetType(S("para"));
  EXPECT_EQ(c->GetType(), S("para"));
  uint32_t size = 0;
  // Detaching hands the block to the caller, who must free it. The element then has neither size
  // nor type.
  uint8_t* d = c->DetachData(&size);
  EXPECT_EQ(size, 12u);
  EXPECT_EQ(c->GetSize(), 0u);
  EXPECT_EQ(c->GetType(), 0u);
  std::free(d);
  // A detached description no longer reads its old bytes.
  bool adopted = false;
  auto desc = Make(Desc("gone", 0, true), &adopted);
  // The bytes are freed straight away, so a text pointer remembered from parsing would dangle; the
  // getter has to return null instead.
  std::free(desc->DetachData(&size));
  EXPECT_EQ(static_cast<QonZcmsElementTxtDesc*>(desc.get())->GetAsciiText(), nullptr);
}
