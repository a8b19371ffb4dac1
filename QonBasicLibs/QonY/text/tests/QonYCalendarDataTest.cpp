// Tests of QonYCalendarData: the picture section of stored calendar data.
#include "QonBasicLibs/QonY/text/QonYCalendarData.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <sstream>

#include "QonBasicLibs/QonY/text/QonYCalendarMaker.h"
#include "QonBasicLibs/QonY/text/QonYCalendarMetafile.h"
#include "QonBasicLibs/QonY/text/tests/QonYGDITestSupport.h"
#include "platform/tests/RequiredTool.h"

namespace {

using qon_gdi_test::Box;
using qon_gdi_test::ReadBytes;
using qon_gdi_test::Record;
using qon_gdi_test::WriteBytes;

// Writes calendars that may name metafiles on disk, packs each into one block with the picture
// bits at the end, and reads the block back after the files have stayed, changed or vanished. The
// tests share a temporary folder fixture: pictures are recorded into it, their paths go into a
// maker, and a size call followed by a fill call produces the block. A reading maker keeps an
// inside copy of a picture only when the file at the stored path is gone or has another size.
// Python scripts act as a second reader and writer of the same layout.
class QonYCalendarData : public ::testing::Test {
protected:
  void SetUp() override {
    char t[] = "/tmp/qon-caldata-XXXXXX";
    // A fatal failure here skips the test body, but TearDown still runs, then with dir empty.
    ASSERT_NE(mkdtemp(t), nullptr);
    dir = t;
  }
  void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }
  // An enhanced metafile file of the given picture size; its bytes.
  std::vector<uint8_t> Picture(const std::string& name, int32_t w) {
    plat::EnhMetafile* mf = Record(w, 20, [](plat::DeviceContext* dc) { Box(dc, 0x0000FF, 1, 1, 9, 9); });
    // The bytes are copied out before the metafile is deleted, so the returned vector does not
    // depend on the handle.
    std::vector<uint8_t> bits = mf->Bits();
    plat::DeleteEnhMetaFile(mf);
    if (!name.empty()) WriteBytes(dir + "/" + name, bits);
    return bits;
  }
  static void DayWithPicture(QonYCalendarMaker* m, int32_t day, const std::string& path) {
    tagQONYCALENDARMAKER_ELEMENT_DAYS d;
    // Only the date and the second picture slot of the day's number are set; the other fields keep
    // their defaults.
    d.nYear = 2000, d.nMonth = 4, d.nDay = day;
    QonYCopyCalendarText(d.number.picture2.szPath, sizeof d.number.picture2.szPath, path.c_str());
    m->SetDayElement(d);
  }
  static std::vector<uint8_t> WithPictures(const QonYCalendarMaker& m) {
    // A null buffer asks for the size only. The filling call must report the same number, or the
    // buffer would not fit what is written.
    std::vector<uint8_t> b(QonYGetCalendarDataWithPictures(m, nullptr));
    EXPECT_EQ(QonYGetCalendarDataWithPictures(m, b.data()), b.size());
    return b;
  }
  std::map<std::string, std::string> PythonRead(const std::vector<uint8_t>& block) {
    WriteBytes(dir + "/block", block);
    std::istringstream in(qon_gdi_test::RunCommand(
        QON_TEST_PYTHON " -I -S '" QON_RESOURCES_DIR "/../QonBasicLibs/QonY/text/tests/calendar_data.py' read '" + dir +
        "/block'"));
    std::map<std::string, std::string> out;
    std::string line;
    int pictures = 0;
    while (std::getline(in, line)) {
      const size_t sp = line.find(' ');
      std::string key = line.substr(0, sp);
      // The reader prints one "picture" line per entry, so they are numbered picture0, picture1
      // and so on; under one key the last would overwrite the others.
      if (key == "picture") key += std::to_string(pictures++);
      // For a line without a blank, sp is npos and sp + 1 wraps to 0, so the whole line becomes
      // both key and value.
      out[key] = line.substr(sp + 1);
    }
    return out;
  }
  std::string dir;
};

TEST_F(QonYCalendarData, Sizes) {
  QonYCalendarMaker m;
  EXPECT_EQ(m.GetCalendarData(nullptr), 4020u);
  EXPECT_EQ(QonYGetCalendarDataWithPictures(m, nullptr), 4024u);  // a section of 4 bytes without paths
  EXPECT_EQ(WithPictures(m).size(), 4024u);
  DayWithPicture(&m, 3, "");
  // The day adds 6244 - 4020 = 2224 bytes. Its empty path makes no picture entry, so the section
  // after it is still the bare 4-byte count.
  EXPECT_EQ(m.GetCalendarData(nullptr), 6244u);
  EXPECT_EQ(WithPictures(m).size(), 6248u);
}

TEST_F(QonYCalendarData, AnIndependentReaderAndWriterAgree) {
  if (!qon_gdi_test::HavePython3()) QON_SKIP_WITHOUT_TOOL("python3", "python3");
  const std::vector<uint8_t> a = Picture("a.emf", 30), b = Picture("b.emf", 60);
  QonYCalendarMaker m;
  m.SetPagePicturePath((dir + "/a.emf").c_str());
  DayWithPicture(&m, 5, dir + "/b.emf");
  const std::vector<uint8_t> block = WithPictures(m);
  std::map<std::string, std::string> r = PythonRead(block);
  EXPECT_EQ(r["days"], "1");
  EXPECT_EQ(r["pictures"], "2");
  // Each line gives size, offset, path and kind. Offsets count from the start of the section: 4
  // bytes of count and two entries of 268 put the first bits at 540, and the second picture
  // follows directly after the first.
  EXPECT_EQ(r["picture0"], std::to_string(a.size()) + " 540 " + dir + "/a.emf emf");
  EXPECT_EQ(r["picture1"], std::to_string(b.size()) + " " + std::to_string(540 + a.size()) + " " + dir + "/b.emf emf");
  EXPECT_EQ(r["problems"], "0");

  // Python's block with a picture whose file is not here: read into an
  // inside copy of the same bits.
  std::vector<uint8_t> layout(4016);
  // The layout is the 4020 bytes of an empty calendar without its 4-byte day count.
  m.GetLayoutData(layout.data());
  WriteBytes(dir + "/layout", layout);
  const std::string missing = dir + "/gone.emf";
  ASSERT_EQ(qon_gdi_test::RunCommand(QON_TEST_PYTHON " -I -S '" QON_RESOURCES_DIR
                                                     "/../QonBasicLibs/QonY/text/tests/calendar_data.py' write '" +
                                     dir + "/theirs' '" + dir + "/layout' '" + dir + "/b.emf' '" + missing + "'"),
            "ok\n");
  const std::vector<uint8_t> theirs = ReadBytes(dir + "/theirs");
  QonYCalendarMaker back;
  ASSERT_TRUE(QonYSetCalendarDataWithPictures(&back, theirs.data(), theirs.size()));
  EXPECT_EQ(back.InsidePictureCount(), 1u);
  // The script took the bits from b.emf but stored them under the missing path, so the inside copy
  // is looked up by that path and must have b's size.
  EXPECT_EQ(back.GetInsidePictureSize(missing.c_str()), b.size());
  QonYCalendarMetafile copy = back.CopyInsidePicture(missing.c_str());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->Bits(), b);
  // The copy belongs to the caller, who has to delete it.
  QonYCalendarDeleteMetafile(copy);
}

TEST_F(QonYCalendarData, InsideCopiesOnlyForMissingOrChangedFiles) {
  const std::vector<uint8_t> bits = Picture("p.emf", 30);
  const std::string path = dir + "/p.emf";
  QonYCalendarMaker m;
  m.SetPagePicturePath(path.c_str());
  const std::vector<uint8_t> block = WithPictures(m);
  const struct {
    const char* what;
    std::function<void()> change;
    size_t inside;
  } cases[] = {
      {"same file", [] {}, 0},
      {"file of another size", [&] { WriteBytes(path, std::vector<uint8_t>(bits.size() + 8, 1)); }, 1},
      {"file gone", [&] { unlink(path.c_str()); }, 1},
  };
  // The cases change the same file one after another, so their order matters: untouched first,
  // then rewritten 8 bytes longer, then deleted. A new maker in each round keeps earlier inside
  // copies out of the count.
  for (const auto& c : cases) {
    c.change();
    QonYCalendarMaker r;
    ASSERT_TRUE(QonYSetCalendarDataWithPictures(&r, block.data(), block.size())) << c.what;
    EXPECT_EQ(r.InsidePictureCount(), c.inside) << c.what;
  }
  // With the file gone, the page picture comes from the inside copy, and a
  // new write carries the copy's bits.
  QonYCalendarMaker r;
  ASSERT_TRUE(QonYSetCalendarDataWithPictures(&r, block.data(), block.size()));
  QonYCalendarMetafile page = r.GetPagePicture();
  ASSERT_NE(page, nullptr);
  QonYCalendarDeleteMetafile(page);
  const std::vector<uint8_t> again = WithPictures(r);
  // An equal size shows that the picture was not dropped from the new block although its file no
  // longer exists. As the only picture, its bits are the last bytes of the block.
  ASSERT_EQ(again.size(), block.size());
  EXPECT_EQ(std::vector<uint8_t>(again.end() - long(bits.size()), again.end()), bits);
}

// The maker's own forms with pictures carry the section: pictures whose
// files are gone survive a write and a read through them, bit for bit.
TEST_F(QonYCalendarData, TheMakersOwnFormsCarryThePictures) {
  const std::vector<uint8_t> a = Picture("a.emf", 30), b = Picture("b.emf", 60);
  QonYCalendarMaker m;
  m.SetPagePicturePath((dir + "/a.emf").c_str());
  DayWithPicture(&m, 7, dir + "/b.emf");
  std::vector<uint8_t> block(m.GetCalendarDataWithPictures(nullptr));
  // 6244 bytes for the calendar with one day, 4 for the picture count, then two entries and both
  // sets of bits without padding between them.
  ASSERT_EQ(block.size(), 6244u + 4 + 2 * kCalendarPictureEntryBytes + a.size() + b.size());
  EXPECT_EQ(m.GetCalendarDataWithPictures(block.data()), block.size());
  EXPECT_EQ(block, WithPictures(m));
  // Both files must go before the read; while they exist with their old sizes, no inside copies
  // would be made.
  unlink((dir + "/a.emf").c_str());
  unlink((dir + "/b.emf").c_str());

  QonYCalendarMaker r;
  r.SetCalendarDataWithPictures(block.data(), block.size());
  ASSERT_EQ(r.InsidePictureCount(), 2u);
  const struct {
    std::string path;
    const std::vector<uint8_t>& bits;
  } pictures[] = {{dir + "/a.emf", a}, {dir + "/b.emf", b}};
  for (const auto& p : pictures) {
    QonYCalendarMetafile copy = r.CopyInsidePicture(p.path.c_str());
    ASSERT_NE(copy, nullptr) << p.path;
    EXPECT_EQ(copy->Bits(), p.bits) << p.path;
    QonYCalendarDeleteMetafile(copy);
  }
  std::vector<uint8_t> again(r.GetCalendarDataWithPictures(nullptr));
  r.GetCalendarDataWithPictures(again.data());
  // The rewritten block has to match in full, so the stored paths, the entry order and the offsets
  // survive as well as the bits.
  EXPECT_EQ(again, block);
  // A cut block leaves no pictures behind.
  r.SetCalendarDataWithPictures(block.data(), block.size() - 1);
  EXPECT_EQ(r.InsidePictureCount(), 0u);
}

TEST_F(QonYCalendarData, CutAndInconsistentBlocksAreRefused) {
  Picture("p.emf", 30);
  QonYCalendarMaker m;
  m.SetPagePicturePath((dir + "/p.emf").c_str());
  // The page and the day name the same file on purpose: equal paths are not merged, so the section
  // holds two entries and the read below counts two copies.
  DayWithPicture(&m, 9, dir + "/p.emf");
  std::vector<uint8_t> block = WithPictures(m);
  qon_gdi_test::Seed("two-pictures", block);
  unlink((dir + "/p.emf").c_str());
  QonYCalendarMaker r;
  ASSERT_TRUE(QonYSetCalendarDataWithPictures(&r, block.data(), block.size()));
  EXPECT_EQ(r.InsidePictureCount(), 2u);
  // Every cut inside the picture section, and before it at every 4 bytes.
  for (size_t n = 1; n < block.size(); n += (n < 6244 ? 4 : 1)) {
    std::vector<uint8_t> cut(block.begin(), block.begin() + long(n));
    EXPECT_FALSE(QonYSetCalendarDataWithPictures(&r, cut.data(), cut.size())) << n;
    // A refused block also clears what the maker held: the first cut meets the two copies from the
    // good read and must leave none.
    EXPECT_EQ(r.InsidePictureCount(), 0u) << n;
  }
  const size_t section = 6244;
  // The positions follow the layout: the day count at 4016 after the layout data, the picture
  // count at 6244, then the first entry's size and offset. The values near the top of 32 bits
  // catch bounds checks that wrap: offset 0xFFFFFFF0 plus a size of 0x100 would come out as 0xF0
  // and seem to fit.
  const struct {
    const char* what;
    size_t at;
    uint32_t value;
  } bad[] = {{"day count", 4016, 1000}, {"picture count", section, 1000}, {"offset", section + 8, 0xFFFFFFF0u},
             {"size", section + 4, 0xFFFFFFF0u}};
  for (const auto& c : bad) {
    std::vector<uint8_t> b = block;
    // Writes the value in little-endian order, lowest byte first, into a fresh copy, so each case
    // has just one damaged field.
    for (int i = 0; i < 4; ++i) b[c.at + i] = uint8_t(c.value >> (8 * i));
    EXPECT_FALSE(QonYSetCalendarDataWithPictures(&r, b.data(), b.size())) << c.what;
    EXPECT_EQ(r.InsidePictureCount(), 0u) << c.what;
  }
}

}  // namespace
