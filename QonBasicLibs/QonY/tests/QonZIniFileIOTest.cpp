// Tests of QonZIniFileIO: an INI text in memory.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "QonBasicLibs/QonY/QonZIniFileIO.h"
#include "QonBasicLibs/core/QonZStorageMemBrowse.h"
#include "QonBasicLibs/core/QonZStorageMemoryWrite.h"

namespace {

// The buffer is not null-terminated text, so its size is passed along with the pointer. The status
// check sits in here, so callers use this for objects with at least one section.
std::string Written(QonZIniFileIO& ini) {
  QonZStorageMemoryWrite out;
  EXPECT_EQ(ini.Write(&out), 0);
  return std::string(reinterpret_cast<char*>(out.GetData()), out.GetSize());
}

// A storage that hands out no pointer to its bytes, as a file does: the
// reader takes it in chunks instead of looking at it in place.
class ChunkedStorage : public QonZStorageMemBrowse {
public:
  using QonZStorageMemBrowse::QonZStorageMemBrowse;
  // A null pointer with nothing remaining sends the reader down its chunked path, while the
  // inherited reading functions still deliver the same bytes.
  uint8_t* GetPointer(int32_t* remaining) override {
    if (remaining) *remaining = 0;
    return nullptr;
  }
};

// The storage only lives for this call, so whatever the INI object keeps must be its own copy of
// the text.
int16_t Parse(QonZIniFileIO& ini, const std::string& text) {
  QonZStorageMemBrowse in(text.data(), static_cast<int32_t>(text.size()));
  return ini.ReadStorage(&in);
}

// Read both ways: the two must agree, item for item.
int16_t ParseChunked(QonZIniFileIO& ini, const std::string& text) {
  ChunkedStorage in(text.data(), static_cast<int32_t>(text.size()));
  return ini.ReadStorage(&in);
}

// Sections and items as one text: "[name]k=v|k=v|[name]..."
std::string Dump(QonZIniFileIO& ini) {
  // Shows what is held in memory, in order and without quoting, so a wrong value cannot hide
  // behind a writer that makes the matching mistake.
  std::string s;
  for (int32_t i = 0; i < ini.GetSectionCount(); ++i) {
    QonZIniFileIOSection* sec = ini.GetSectionAt(i);
    s += "[" + std::string(sec->GetName().GetString()) + "]";
    for (int32_t k = 0; k < sec->GetItemCount(); ++k) {
      const auto* it = sec->GetItemAt(k);
      s += std::string(QonZStringEx2(it->key).GetString()) + "=" + QonZStringEx2(it->value).GetString() + "|";
    }
  }
  return s;
}

// The null name ends the table. The values have a gap on purpose: 2 is no mode, which the typed
// reader test uses for a refused value.
const QonZIniEnumName kModes[] = {{"Linear", 0}, {"Spline", 1}, {"Odds", 5}, {nullptr, -1}};

// One golden text per feature: built through the typed setters, it is
// written exactly so, and reading it back and writing again gives the
// same bytes.
TEST(QonZIniFileIO, GoldenTextsRoundTripByteForByte) {
  struct Golden {
    const char* feature;
    std::function<void(QonZIniFileIO&)> build;
    std::string text;
  } goldens[] = {
      {"sections",
       [](QonZIniFileIO& ini) {
         ini.SetValue("Main", "Name", "MVD15");
         ini.SetValue("Main", "Empty", "");
         ini.SetValue("Second", "Path", "/home/user/photos");
       },
       "[Main]\r\nName=MVD15\r\nEmpty=\r\n[Second]\r\nPath=/home/user/photos\r\n"},
      {"integers and hex",
       [](QonZIniFileIO& ini) {
         ini.SetValue("N", "x", "");
         // FindSection does not create anything, so the SetValue before it is needed to make the
         // section. The last argument asks for a match that ignores case.
         QonZIniFileIOSection* s = ini.FindSection("N", nullptr, false, true);
         const int32_t v[] = {1, -2, 2147483647};
         s->SetIntArray("Ints", v, 3, -1);
         s->SetInt("One", -7, -1);
         const uint32_t h[] = {0xff, 0, 0xDEADBEEF};
         s->SetHexArray("Hex", h, 3, -1);
       },
       "[N]\r\nx=\r\nInts=1,-2,2147483647\r\nOne=-7\r\nHex=ff,0,deadbeef\r\n"},
      {"doubles",
       [](QonZIniFileIO& ini) {
         ini.SetValue("D", "first", "1");
         QonZIniFileIOSection* s = ini.FindSection("D", nullptr, false, true);
         // Numbers are written with up to 15 significant digits and no trailing zeros: a third
         // becomes 0.333333333333333, and 123456789012345.0 loses its decimal point.
         const double d[] = {0.1, 1e-05, 123456789012345.0, -2.5, 1.0 / 3.0, 1e300};
         s->SetDoubleArray("List", d, 6, -1);
         s->SetDouble("Zero", 0.0, 0);  // inserted first
       },
       "[D]\r\nZero=0\r\nfirst=1\r\nList=0.1,1e-05,123456789012345,-2.5,0.333333333333333,1e+300\r\n"},
      {"enumerations and booleans",
       [](QonZIniFileIO& ini) {
         ini.SetValue("E", "k", "v");
         QonZIniFileIOSection* s = ini.FindSection("E", nullptr, false, true);
         // The bytes are mode values, not positions in the table: 5 is written as "Odds", the
         // third entry.
         const uint8_t m[] = {1, 5, 0};
         s->SetEnum("Modes", m, 3, kModes, -1);
         s->SetBool("On", true, -1);
         s->SetBool("Off", false, -1);
       },
       "[E]\r\nk=v\r\nModes=Spline,Odds,Linear\r\nOn=TRUE\r\nOff=FALSE\r\n"},
      {"rectangles",
       [](QonZIniFileIO& ini) {
         ini.SetValue("Trim", "Unit", "px");
         const int32_t r[] = {10, 20, 630, -470};
         ini.FindSection("Trim", nullptr, false, true)->SetIntArray("Rect", r, 4, -1);
       },
       "[Trim]\r\nUnit=px\r\nRect=10,20,630,-470\r\n"},
      {"values the plain form cannot carry",
       [](QonZIniFileIO& ini) {
         // A value is quoted only if reading it plainly would change it: a semicolon would start a
         // comment, a leading quote would look like a quoted value, and outer blanks would be
         // trimmed. Quotes inside a quoted value are doubled, so "x" y becomes """x"" y". Quotes
         // in the middle of a plain value need nothing, as the last line shows.
         ini.SetValue("History", "Folder0", "/photos/a;b");
         ini.SetValue("History", "Quote", "\"x\" y");
         ini.SetValue("History", "Blank", " padded ");
         ini.SetValue("History", "Plain", "a \"b\" c");
       },
       "[History]\r\nFolder0=\"/photos/a;b\"\r\nQuote=\"\"\"x\"\" y\"\r\nBlank=\" padded \"\r\nPlain=a \"b\" c\r\n"},
  };
  // Three comparisons per text: the writer against the golden bytes, a read and rewrite against
  // the same bytes, and the read values against the built ones. The last one catches quoting that
  // survives as part of a value.
  for (const Golden& g : goldens) {
    QonZIniFileIO built;
    g.build(built);
    EXPECT_EQ(Written(built), g.text) << g.feature;
    QonZIniFileIO read;
    ASSERT_EQ(Parse(read, g.text), 0) << g.feature;
    EXPECT_EQ(Written(read), g.text) << g.feature;
    EXPECT_EQ(Dump(read), Dump(built)) << g.feature;
  }
  QonZIniFileIO h;
  // Text after the closing quote is dropped as a comment, while the semicolon inside the quotes
  // stays part of the value.
  ASSERT_EQ(Parse(h, "[History]\r\nFolder0=\"/photos/a;b\" ; kept apart\r\n"), 0);
  QonZStringEx2 v;
  EXPECT_EQ(h.GetValue("history", "Folder0", &v, nullptr, nullptr), 0);
  EXPECT_EQ(v, "/photos/a;b");
}

TEST(QonZIniFileIO, ReadingRules) {
  // Each text is paired with the dump it must give. A header may lack its closing bracket, and
  // anything after the bracket is ignored. CR, LF, CR LF and LF CR each end one line, while CR CR
  // ends two, the second of them blank. A repeated section loses its old items but keeps its
  // position, whereas a repeated key changes only its value.
  struct Case {
    const char* what;
    std::string text;
    std::string dump;
  } cases[] = {
      {"lines before the first header", "junk=1\r\nmore\r\n[A]\r\nk=v\r\n", "[A]k=v|"},
      {"comments", "[A]\r\nkey=value ;comment\r\n;comment=x\r\n  ; comment\r\nk=a;b\r\n", "[A]key=value|k=a|"},
      {"no key or no equals", "[A]\n=x\nx\nk=\n  s p  =  v w  \n", "[A]k=|s p=v w|"},
      {"header forms", "[abc\n[ a ]\n[a]x\n", "[abc][ a ][a]"},
      {"line ends", "[A]\ra=1\nb=2\r\nc=3\n\rd=4\r\re=5", "[A]a=1|b=2|c=3|d=4|e=5|"},
      {"repeated section replaces in place", "[A]\nk=1\n[B]\nk=2\n[A]\nj=3\n", "[A]j=3|[B]k=2|"},
      {"case differs: two sections", "[A]\nk=1\n[a]\nk=2\n", "[A]k=1|[a]k=2|"},
      {"case differs, then repeated", "[A]\nk=1\n[a]\nk=2\n[B]\n[a]\nj=3\n[A]\ni=4\n", "[A]i=4|[a]j=3|[B]"},
      {"repeated key keeps its place", "[A]\nk=1\nj=2\nk=3\n", "[A]k=3|j=2|"},
      {"keys differ by case", "[A]\nK=1\nk=2\n", "[A]K=1|k=2|"},
      {"broken quotes read plainly", "[A]\na=\"x\nb=\"y\" z\nc=\"\"\n", "[A]a=\"x|b=\"y\" z|c=|"},
  };
  // Long sections (keys found through an index) follow the same rules as
  // short ones: a repeated key keeps its first place, case counts.
  std::string longText = "[L]\n", longDump = "[L]";
  // Gives 80 distinct keys, with k and K pairs that differ only by case. The second loop repeats
  // k3, k10, k17, k24, k31 and k38, which are the numbers with i % 7 == 3, so the expected dump
  // already has "new" at their first places.
  for (int i = 0; i < 40; ++i) {
    longText += "k" + std::to_string(i) + "=" + std::to_string(i) + "\nK" + std::to_string(i) + "=x\n";
    longDump += "k" + std::to_string(i) + "=" + (i % 7 == 3 ? "new" : std::to_string(i)) + "|K" + std::to_string(i) + "=x|";
  }
  for (int i = 3; i < 40; i += 7) longText += "k" + std::to_string(i) + "=new\n";
  std::vector<Case> all(std::begin(cases), std::end(cases));
  all.push_back({"long section", longText, longDump});
  for (const Case& c : all) {
    // Separate objects for the two ways of reading, so that a wrong chunked result cannot be
    // covered by items left from the other.
    QonZIniFileIO ini, chunked;
    EXPECT_EQ(Parse(ini, c.text), 0) << c.what;
    EXPECT_EQ(Dump(ini), c.dump) << c.what;
    EXPECT_EQ(ParseChunked(chunked, c.text), 0) << c.what;
    EXPECT_EQ(Dump(chunked), c.dump) << c.what;
  }
  QonZIniFileIO ini;
  // Text without any header is reported as -1, the same as empty text, and no section is left
  // behind.
  EXPECT_EQ(Parse(ini, "no header\r\n"), -1);
  EXPECT_EQ(Parse(ini, ""), -1);
  EXPECT_EQ(ini.GetSectionCount(), 0);
}

// Lines longer than a 128-byte chunk and line ends split at chunk edges.
TEST(QonZIniFileIO, ChunkEdges) {
  std::string longValue(300, 'v');
  for (size_t pad = 120; pad < 136; ++pad) {
    // The header line takes 5 bytes and "=1" takes 2, so this text is exactly pad bytes long and
    // the CR lands at offset pad. With pad 127 there are 120 k's, the CR is the last byte of the
    // first 128-byte chunk and the LF opens the second.
    std::string first = "[A]\r\n" + std::string(pad - 5 - 2, 'k') + "=1";  // line end near byte 128
    // The 300-byte value spans more than two chunks, and the LF CR after it must count as one line
    // end.
    std::string text = first + "\r\nb=" + longValue + "\n\rc=3";
    for (auto parse : {Parse, ParseChunked}) {
      QonZIniFileIO ini;
      ASSERT_EQ(parse(ini, text), 0);
      QonZIniFileIOSection* s = ini.GetSectionAt(0);
      ASSERT_EQ(s->GetItemCount(), 3) << pad;
      QonZStringEx2 v;
      EXPECT_EQ(s->FindValue("b", &v, nullptr), 0);
      EXPECT_EQ(v.GetLength(), 300);
      EXPECT_EQ(s->FindValue("c", &v, nullptr), 0);
      EXPECT_EQ(v, "3");
    }
    // A CR LF pair split across two chunks is one line end.
    std::string split = "[A]\r\n" + std::string(pad, 'k') + "=1\r\nz=2\n";
    QonZIniFileIO a, b;
    ASSERT_EQ(Parse(a, split), 0);
    ASSERT_EQ(ParseChunked(b, split), 0);
    EXPECT_EQ(Dump(a), Dump(b)) << pad;
    EXPECT_EQ(b.GetSectionAt(0)->GetItemCount(), 2) << pad;
  }
}

// One long line costs its length, not the square of it: a 1 MiB value is
// read whole, and 16 times the bytes take far less than 256 times the time.
TEST(QonZIniFileIO, OneLongLineIsReadInTimeOfItsLength) {
  // The text is built before the clock starts and the lookups come after it stops, so only the
  // parsing is timed. The length found is returned through the pointer, and 0 stands for a section
  // or key that was not found.
  auto seconds = [](size_t length, size_t* got) {
    const std::string text = "[A]\r\nb=" + std::string(length, 'v') + "\r\nc=3\r\n";
    const auto t0 = std::chrono::steady_clock::now();
    QonZIniFileIO ini;
    EXPECT_EQ(Parse(ini, text), 0);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    QonZStringEx2 v;
    QonZIniFileIOSection* sec = ini.GetSectionAt(0);
    *got = sec && sec->FindValue("b", &v, nullptr) == 0 ? static_cast<size_t>(v.GetLength()) : 0;
    // Finding the key after the long line shows that the reader picked up the next line at the
    // right place.
    if (sec) {
      EXPECT_EQ(sec->FindValue("c", &v, nullptr), 0);
    }
    return s;
  };
  size_t got = 0;
  const double small = seconds(64 << 10, &got);
  EXPECT_EQ(got, size_t{64} << 10);
  const double large = seconds(1 << 20, &got);
  EXPECT_EQ(got, size_t{1} << 20);
  // The bytes grow 16 times, so linear reading needs about 16 times the small time and quadratic
  // reading about 256 times. The factor 64 lies between the two, and the half second keeps timer
  // noise from deciding when the small time is close to zero.
  EXPECT_LT(large, 0.5 + 64 * small) << small << " s for 64 KiB, " << large << " s for 1 MiB";
}

// Reading leaves the storage where it was and reads a section at a time,
// never past the next header.
TEST(QonZIniFileIO, StoragePositions) {
  std::string text = "prefix[X]\r\n[A]\r\nk=1\r\n[B]\r\nj=2\r\n";
  QonZStorageMemBrowse in(text.data(), static_cast<int32_t>(text.size()));
  // Skips the 6 bytes of "prefix". Reading begins at the current position, so that word never
  // reaches the parser, and the position is back at 6 afterwards.
  in.Seek(6, QON_SEEK_BEGIN);
  QonZIniFileIO ini;
  EXPECT_EQ(ini.ReadStorage(&in), 0);
  EXPECT_EQ(in.Tell(), 6);
  EXPECT_EQ(Dump(ini), "[X][A]k=1|[B]j=2|");
  QonZStorageReadBuffer rb;
  // Offset 11 is the start of "[A]": 6 bytes of prefix and 5 for the "[X]" line. The section takes
  // 5 bytes of header and 5 of "k=1", so the storage stands at 21 after the read. Detach then
  // returns it to 11, where it was when the buffer was attached.
  in.Seek(11, QON_SEEK_BEGIN);
  rb.Attach(&in);
  QonZIniFileIOSection s;
  EXPECT_EQ(s.Read(&rb), 0);
  EXPECT_EQ(in.Tell(), 21);  // at "[B]"
  rb.Detach();
  EXPECT_EQ(in.Tell(), 11);
}

TEST(QonZIniFileIOSection, TypedReaders) {
  // A section works on its own here, without an INI object around it. The typed readers return how
  // many values they stored, never more than the capacity passed in.
  QonZIniFileIOSection s;
  s.SetName("T");
  s.SetValue("ints", "1, 2,3", -1, true);
  s.SetValue("gaps", "1,,3", -1, true);
  s.SetValue("empty", "", -1, true);
  s.SetValue("big", "99999999999,-99999999999", -1, true);
  s.SetValue("reals", " 0.5,-1e-3,x", -1, true);
  s.SetValue("hex", "ff, 1A,zz,4", -1, true);
  s.SetValue("b", "true,TRUE,True,false,maybe", -1, true);
  s.SetValue("e1", "Spline ,Odds", -1, true);
  s.SetValue("e2", "Spline, odds,\tlinear", -1, true);
  int32_t iv[8] = {};
  EXPECT_EQ(s.GetIntArray("ints", iv, 5), 3);
  EXPECT_EQ(iv[2], 3);
  EXPECT_EQ(s.GetIntArray("ints", iv, 2), 2);
  // An integer list counts its fields, so an empty field reads as 0 and an empty value is one
  // field holding 0. Numbers out of range are clamped to the ends of the 32-bit range.
  EXPECT_EQ(s.GetIntArray("gaps", iv, 5), 3);
  EXPECT_EQ(iv[1], 0);
  EXPECT_EQ(s.GetIntArray("empty", iv, 5), 1);
  EXPECT_EQ(iv[0], 0);
  EXPECT_EQ(s.GetIntArray("big", iv, 5), 2);
  EXPECT_EQ(iv[0], INT32_MAX);
  EXPECT_EQ(iv[1], INT32_MIN);
  // A missing key returns 0 and leaves the array untouched, so a caller can fill in defaults
  // before the call.
  iv[0] = 42;
  EXPECT_EQ(s.GetIntArray("missing", iv, 5), 0);
  EXPECT_EQ(iv[0], 42);
  EXPECT_EQ(s.GetIntArray("ints", iv, 0), 0);
  double dv[4];
  // An unreadable real still counts as a field and gives 0, so "x" makes the third value.
  EXPECT_EQ(s.GetDoubleArray("reals", dv, 4), 3);
  EXPECT_EQ(dv[0], 0.5);
  EXPECT_EQ(dv[1], -1e-3);
  EXPECT_EQ(dv[2], 0.0);
  uint32_t hv[4];
  // Hexadecimal lists follow another rule: reading stops at the first field that is no number.
  // "zz" ends the list after two values and the 4 is never reached; an empty value gives none.
  EXPECT_EQ(s.GetHexArray("hex", hv, 4), 2);
  EXPECT_EQ(hv[1], 0x1Au);
  EXPECT_EQ(s.GetHexArray("empty", hv, 4), 0);
  EXPECT_EQ(s.GetHexArray("gaps", hv, 4), 1);
  uint8_t bv[8];
  // Booleans ignore case and stop at "maybe". Three true values and one false give the sum of 3.
  EXPECT_EQ(s.GetBool("b", bv, 8), 4);
  EXPECT_EQ(bv[0] + bv[1] + bv[2] + bv[3], 3);
  // A blank before the comma ends the list after the first name, while blanks and tabs after a
  // comma are skipped. Names match in any case, so "odds" gives 5.
  EXPECT_EQ(s.GetEnum("e1", bv, kModes, 8), 1);
  EXPECT_EQ(s.GetEnum("e2", bv, kModes, 8), 3);
  EXPECT_EQ(bv[1], 5);
  EXPECT_EQ(bv[2], 0);
  const uint8_t bad[] = {1, 2};
  // One value without a name refuses the whole array, and the key is not created even though the 1
  // before it is valid.
  EXPECT_EQ(s.SetEnum("e3", bad, 2, kModes, -1), -1);
  EXPECT_NE(s.FindValue("e3", nullptr, nullptr), 0);
}

TEST(QonZIniFileIOSection, SettingKeysAndIndexes) {
  QonZIniFileIOSection s;
  EXPECT_EQ(s.SetValue("", "x", -1, true), -1);
  EXPECT_EQ(s.SetValue("a", "1", -1, true), 0);
  EXPECT_EQ(s.SetValue("c", "3", -1, true), 0);
  // The order is now a, b, c. A position past the end is an error, and its key is not added.
  EXPECT_EQ(s.SetValue("b", "2", 1, true), 0);  // after item 0
  EXPECT_EQ(s.SetValue("z", "9", 7, true), QON_ZLIST_ERR_INSERT_INDEX);
  // With the last argument false a missing key is no error: the call returns 0 and adds nothing.
  // An existing key is still changed, and a null value makes it empty.
  EXPECT_EQ(s.SetValue("n", "0", -1, false), 0);  // not created
  EXPECT_EQ(s.SetValue("a", nullptr, -1, false), 0);  // replaced in place
  QonZStringEx2 v;
  int32_t at = 0;
  EXPECT_EQ(s.FindValue("a", &v, &at), 0);
  EXPECT_EQ(at, 0);
  EXPECT_EQ(v, "");
  EXPECT_EQ(s.FindValue("b", &v, &at), 0);
  EXPECT_EQ(at, 1);
  // Keys are compared with case, unlike section names, and a failed lookup sets the index to -1.
  EXPECT_EQ(s.FindValue("A", &v, &at), -1);
  EXPECT_EQ(at, -1);
  EXPECT_EQ(s.GetItemCount(), 3);
  // The hash folds case before combining the characters: 0x41 ^ 0x42 = 3. Names that differ only
  // by case thus share a hash, as a lookup ignoring case needs if it compares hashes.
  EXPECT_EQ(QonZIniFileIOSection::HashName("Ab"), ('A' ^ 'B'));
  EXPECT_EQ(QonZIniFileIOSection::HashName(nullptr), 0);
  s.SetName("Develop");
  EXPECT_TRUE(s.MatchName("DEVELOP", false, true));
  EXPECT_FALSE(s.MatchName("DEVELOP", false, false));
  // The second argument accepts a leading part of the name, the third ignores case.
  EXPECT_TRUE(s.MatchName("dev", true, true));
  EXPECT_FALSE(s.MatchName(nullptr, false, true));
  QonZIniFileIOSection copy(s);
  EXPECT_EQ(copy.GetItemCount(), 3);
  EXPECT_EQ(copy.GetNameHash(), s.GetNameHash());
}

// Keys the reader would take for a section, a comment or another key are
// refused when set; every key that is accepted reads back unchanged.
TEST(QonZIniFileIOSection, OnlyKeysThatReadBackAreStored) {
  // A refused key would read back as something else: "[k" as a header, ";k" as a comment, "a=b" as
  // key "a", and " k" without its blank. Brackets later in the key, inner blanks, quotes and bytes
  // above 0x7F do no harm.
  const struct {
    const char* key;
    bool stored;
  } cases[] = {{"[k", false}, {";k", false}, {"a;b", false}, {"a=b", false}, {" k", false}, {"k\t", false},
               {"a\nb", false}, {"k]", true}, {"a[b]", true}, {"a b", true}, {"k\"", true}, {"\xE9t\xE9", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    QonZIniFileIO ini;
    ASSERT_EQ(Parse(ini, "[S]\n"), 0);
    QonZIniFileIOSection* sec = ini.GetSectionAt(0);
    EXPECT_EQ(sec->SetValue(c.key, "v]", -1, true), c.stored ? 0 : -1);
    // A refused key leaves no item behind, so the section stays empty and still has to survive
    // being written and read.
    EXPECT_EQ(sec->GetItemCount(), c.stored ? 1 : 0);
    QonZIniFileIO back;
    ASSERT_EQ(Parse(back, Written(ini)), 0);
    EXPECT_EQ(Dump(back), c.stored ? "[S]" + std::string(c.key) + "=v]|" : std::string("[S]"));
  }
}

TEST(QonZIniFileIO, SectionOperations) {
  QonZIniFileIO ini;
  EXPECT_EQ(ini.Write(nullptr), -1);
  QonZStorageMemoryWrite out;
  EXPECT_EQ(ini.Write(&out), -1);
  ini.SetValue("A", "k", "1");
  // The section is matched without case and keeps its first spelling, so this overwrites k in "A".
  // Reading a file differs: there "[A]" and "[a]" become two sections.
  ini.SetValue("a", "k", "2");  // found ignoring case
  ini.SetValue("B", "j", "3");
  EXPECT_EQ(Dump(ini), "[A]k=2|[B]j=3|");
  int32_t at = 0;
  EXPECT_EQ(ini.FindSection("b", &at, false, true), ini.GetSectionAt(1));
  EXPECT_EQ(at, 1);
  EXPECT_EQ(ini.FindSection("b", &at, false, false), nullptr);
  EXPECT_EQ(at, -1);

  QonZIniFileIOSection c;
  c.SetName("C");
  c.SetValue("x", "y", -1, true);
  EXPECT_EQ(ini.AddSection(&c, 5, true), QON_ZLIST_ERR_INSERT_INDEX);
  // With the last argument false, a section whose name is not present is skipped and the call
  // still returns 0.
  EXPECT_EQ(ini.AddSection(&c, 0, false), 0);
  EXPECT_EQ(ini.GetSectionCount(), 2);
  EXPECT_EQ(ini.AddSection(&c, 0, true), 0);
  EXPECT_EQ(Dump(ini), "[C]x=y|[A]k=2|[B]j=3|");
  // The source is an element of the list being changed, so its contents must not be lost before
  // they are copied. The name matches, so it is replaced where it stands and the count stays 3.
  EXPECT_EQ(ini.AddSection(ini.GetSectionAt(0), -1, true), 0);  // replaced by itself
  EXPECT_EQ(ini.GetSectionCount(), 3);

  QonZIniFileIO other;
  other.SetValue("A", "n", "new");
  other.SetValue("D", "d", "4");
  QonZIniFileIO merged(ini);
  // With both flags false, new keys are added to sections that exist on both sides and the unknown
  // section "D" is left out. With both true, "A" is replaced as a whole, losing its k, and "D" is
  // appended.
  EXPECT_EQ(merged.Merge(&other, false, false), 0);
  EXPECT_EQ(Dump(merged), "[C]x=y|[A]k=2|n=new|[B]j=3|");
  EXPECT_EQ(merged.Merge(&other, true, true), 0);
  EXPECT_EQ(Dump(merged), "[C]x=y|[A]n=new|[B]j=3|[D]d=4|");
  QonZIniFileIO empty;
  EXPECT_EQ(merged.Merge(&empty, true, true), -1);
  // Deleting needs the exact spelling, unlike SetValue, which finds a section in any case.
  EXPECT_EQ(merged.DeleteSection("b"), -1);
  EXPECT_EQ(merged.DeleteSection("B"), 0);
  EXPECT_EQ(Dump(merged), "[C]x=y|[A]n=new|[D]d=4|");
  EXPECT_EQ(Dump(ini), "[C]x=y|[A]k=2|[B]j=3|");  // the copy was deep
}

// Whatever the bytes, reading ends with a status and a consistent object.
TEST(QonZIniFileIO, ArbitraryBytesNeverBreakTheReader) {
  // A fixed start value gives the same 300 texts on every run, so a failure can be repeated.
  uint32_t x = 12345;
  const char alphabet[] = "[]=;\"\r\n \tab,0";
  for (int round = 0; round < 300; ++round) {
    std::string text;
    // Lengths run from 0 to 199 and then start over, so empty and one-byte texts are covered too.
    size_t n = round % 200;
    for (size_t i = 0; i < n; ++i) {
      x = x * 214013 + 2531011;
      // Odd rounds use arbitrary bytes, zero included. Even rounds draw only from characters that
      // mean something in an INI text, which reach quoting, comments and line ends far more often;
      // the - 1 leaves out the string's terminator. The upper half of the state is used because
      // the low bits of such a generator repeat quickly.
      text += (round & 1) ? static_cast<char>(x >> 16) : alphabet[(x >> 16) % (sizeof alphabet - 1)];
    }
    QonZIniFileIO ini;
    int16_t st = Parse(ini, text);
    EXPECT_TRUE(st == 0 || st == -1);
    QonZIniFileIO again;
    if (st == 0) {
      // The first write may differ from the input, since comments, stray lines and repeats are
      // dropped. What must hold is that the written form is stable: reading it and writing again
      // gives the same bytes.
      std::string w = Written(ini);
      ASSERT_EQ(Parse(again, w), 0);
      EXPECT_EQ(Written(again), w);
    }
  }
}

}  // namespace
