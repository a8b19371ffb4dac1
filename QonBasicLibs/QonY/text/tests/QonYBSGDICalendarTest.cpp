// Tests of QonYBSGDICalendar: the calendar layer object.
#include "QonBasicLibs/QonY/text/QonYBSGDICalendar.h"

#include <gtest/gtest.h>

#include <cstring>

#include "QonBasicLibs/QonY/text/QonYCalendarData.h"
#include "QonBasicLibs/QonY/text/QonYCalendarMetafile.h"
#include "QonBasicLibs/QonY/text/tests/QonYGDITestSupport.h"
#include "platform/tests/RequiredTool.h"

namespace {

using qon_gdi_test::Box;
using qon_gdi_test::Record;

class QonYBSGDICalendar : public qon_gdi_test::GdiTest {
protected:
  using Object = ::QonYBSGDICalendar;
  static std::unique_ptr<Object> New() { return std::unique_ptr<Object>(new Object(NewImage())); }
};

uint32_t U32(const std::vector<uint8_t>& r, size_t at) {
  return uint32_t(r[at]) | uint32_t(r[at + 1]) << 8 | uint32_t(r[at + 2]) << 16 | uint32_t(r[at + 3]) << 24;
}
void Put32(std::vector<uint8_t>& r, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) r[at + i] = uint8_t(v >> (8 * i));
}

TEST_F(QonYBSGDICalendar, NewObjectAndExtent) {
  std::unique_ptr<Object> o = New();
  EXPECT_EQ(o->GetObjectType(), 7);
  EXPECT_EQ(o->GetKeyMode(), 1);
  int32_t y = 0, m = 0;
  EXPECT_FALSE(o->GetDrawnYearMonth(&y, &m));
  o->SetCalendarRect(0, 0, 500, 300);
  EXPECT_EQ(o->GetExtent(), QonZRect(0, 0, 500, 300));
  ASSERT_EQ(o->SetAngle(90.0), 0);
  EXPECT_EQ(o->GetExtent(), QonZRect(0, 0, 300, 500));
  const QonZRect shape(0, 0, 40, 20);
  o->SetPrimaryRect(&shape);
  EXPECT_EQ(o->GetExtent(), QonZRect(0, 0, 20, 40));
}

TEST_F(QonYBSGDICalendar, MakeCalendarBoundsThePageAndHandsOutLayers) {
  std::unique_ptr<Object> o = New();
  o->SetCalendarRect(10, 20, 410, 320);
  // Out arguments holding pictures already: they are deleted (the leak
  // checker sees it) and replaced.
  QonYCalendarMetafile day = Record(5, 5, [](plat::DeviceContext*) {});
  QonYCalendarMetafile title = Record(5, 5, [](plat::DeviceContext*) {});
  QonYCalendarMetafile page = nullptr;
  EXPECT_TRUE(o->MakeCalendar(2000, 4, &day, &title, &page));
  int32_t y = 0, m = 0;
  ASSERT_TRUE(o->GetDrawnYearMonth(&y, &m));
  EXPECT_EQ(y, 2000);
  EXPECT_EQ(m, 4);
  for (QonYCalendarMetafile layer : {day, title, page}) {
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->Header().bounds, (plat::Rect{10, 20, 410, 320}));
    QonYCalendarDeleteMetafile(layer);
  }
  // The picture's bounds are the calendar rectangle, as an independent
  // reader of the header sees them.
  EXPECT_EQ(o->GetPicture()->GetRect(), QonZRect(10, 20, 410, 320));
  if (qon_gdi_test::HavePython3()) {
    std::vector<uint8_t> bits(o->GetPicture()->GetBits(0, nullptr));
    o->GetPicture()->GetBits(uint32_t(bits.size()), bits.data());
    qon_gdi_test::WriteBytes(dir + "/page.emf", bits);
    const std::string out = qon_gdi_test::RunCommand(
        QON_TEST_PYTHON " -I -S '" QON_RESOURCES_DIR "/../ui/tests/emf_check.py' '" + dir + "/page.emf'");
    EXPECT_NE(out.find("bounds 10 20 410 320\n"), std::string::npos) << out;
    EXPECT_NE(out.find("problems 0"), std::string::npos) << out;
  }
  // Something was drawn: the page has more than its four corner pixels.
  const std::vector<uint32_t> px = Painted(o.get(), QonZRect(10, 20, 410, 320), QonZScaleOffset());
  size_t inked = 0;
  for (uint32_t v : px) inked += (v >> 24) != 0;
  EXPECT_GT(inked, 1000u);
}

// A version-1 chunk written by python3 from the chunk's tables (the GDI
// layer record of its old form, the calendar head, the drawing object's
// records, calendar data written by python3 too, with one picture whose
// file is missing): every field read, the picture bits and the inside
// copy taken, the background mode 0.
TEST_F(QonYBSGDICalendar, PythonWrittenVersionOneChunkReads) {
  if (!qon_gdi_test::HavePython3()) QON_SKIP_WITHOUT_TOOL("python3", "python3");
  plat::EnhMetafile* pic = Record(30, 20, [](plat::DeviceContext* dc) { Box(dc, 0xFF, 1, 1, 9, 9); });
  ASSERT_TRUE(qon_gdi_test::WriteBytes(dir + "/p.emf", pic->Bits()));
  const size_t picSize = pic->Bits().size();
  plat::DeleteEnhMetaFile(pic);
  // The drawing object's records (their format is the drawing layer's),
  // taken from an empty GDI layer record: after its head and its own part.
  std::unique_ptr<::QonYBSGDI> empty(NewObject());
  const std::vector<uint8_t> gdi = Written(empty.get());
  ASSERT_GT(gdi.size(), size_t(16 + 16 + 136));
  ASSERT_TRUE(qon_gdi_test::WriteBytes(dir + "/base", std::vector<uint8_t>(gdi.begin() + 16 + 16 + 136, gdi.end())));
  std::unique_ptr<Object> model = New();
  std::vector<uint8_t> layout(4016);
  model->GetMaker()->SetTitleColour(0xFF112233u);
  model->GetMaker()->GetLayoutData(layout.data());
  ASSERT_TRUE(qon_gdi_test::WriteBytes(dir + "/layout", layout));
  const std::string py =
      QON_TEST_PYTHON " -I -S '" QON_RESOURCES_DIR "/../QonBasicLibs/QonY/text/tests/calendar_data.py' ";
  const std::string missing = dir + "/gone.emf";
  ASSERT_EQ(qon_gdi_test::RunCommand(py + "write '" + dir + "/data' '" + dir + "/layout' '" + dir + "/p.emf' '" +
                                     missing + "'"),
            "ok\n");
  ASSERT_EQ(qon_gdi_test::RunCommand(py + "chunk1 '" + dir + "/chunk' '" + dir + "/base' '" + dir + "/p.emf' '" + dir +
                                     "/data' 2004 11 23 -6"),
            "ok\n");
  const std::vector<uint8_t> chunk = qon_gdi_test::ReadBytes(dir + "/chunk");
  std::unique_ptr<Object> o = New();
  ASSERT_EQ(ReadInto(o.get(), chunk), 0);
  int32_t y = 0, m = 0, v1 = 0, v2 = 0;
  ASSERT_TRUE(o->GetDrawnYearMonth(&y, &m));
  EXPECT_EQ(y, 2004);
  EXPECT_EQ(m, 11);
  o->GetValues(&v1, &v2);
  EXPECT_EQ(v1, 23);
  EXPECT_EQ(v2, -6);
  EXPECT_EQ(o->GetKeyMode(), 0);
  EXPECT_EQ(o->GetPicture()->GetRect(), QonZRect(0, 0, 30, 20));
  std::vector<uint8_t> back(4016);
  o->GetMaker()->GetLayoutData(back.data());
  EXPECT_EQ(back, layout);
  EXPECT_TRUE(o->GetMaker()->DayElements().empty());
  EXPECT_EQ(o->GetMaker()->InsidePictureCount(), 1u);
  EXPECT_EQ(o->GetMaker()->GetInsidePictureSize(missing.c_str()), picSize);
  int32_t my = 0, mm = 0;
  o->GetMaker()->GetYearMonth(&my, &mm);
  EXPECT_EQ(my, 2004);
  EXPECT_EQ(mm, 11);
  qon_gdi_test::Seed("calendar-v1-python", chunk);
}

// A calendar whose maker draws no page (as one out of memory would).
class FailingMakerCalendar : public ::QonYBSGDICalendar {
public:
  using ::QonYBSGDICalendar::QonYBSGDICalendar;
  int calls = 0;

protected:
  QonYCalendarMetafile MakeMakerPage(int32_t, int32_t, QonYCalendarMetafile*, QonYCalendarMetafile*,
                                     QonYCalendarMetafile*) override {
    ++calls;
    return nullptr;
  }
};

// The handles the out arguments held are deleted also when the maker
// fails (every handle of the process is counted: none is left over); the
// out arguments and the object's picture are empty pages bounded by the
// calendar rectangle, and the drawn month stays unset.
TEST_F(QonYBSGDICalendar, MakeCalendarWithAFailingMakerDeletesTheHeldHandles) {
  const int64_t live = plat::EnhMetafile::Live();
  {
    FailingMakerCalendar o(NewImage());
    o.SetCalendarRect(10, 20, 110, 70);
    QonYCalendarMetafile outs[3];
    for (QonYCalendarMetafile& held : outs) {
      held = Record(8, 8, [](plat::DeviceContext* dc) { Box(dc, plat::Rgb(0, 0, 255), 1, 1, 7, 7); });
      ASSERT_NE(held, nullptr);
    }
    EXPECT_EQ(plat::EnhMetafile::Live(), live + 3);
    // The result is that of taking the (empty) page as the picture.
    EXPECT_TRUE(o.MakeCalendar(2003, 7, &outs[0], &outs[1], &outs[2]));
    EXPECT_EQ(o.calls, 1);
    EXPECT_FALSE(o.GetDrawnYearMonth(nullptr, nullptr));
    for (QonYCalendarMetafile made : outs) {
      ASSERT_NE(made, nullptr);
      EXPECT_EQ(made->Header().bounds, (plat::Rect{10, 20, 110, 70}));
    }
    EXPECT_EQ(o.GetPicture()->GetRect(), QonZRect(10, 20, 110, 70));
    o.SetKeyMode(2);  // opaque: an empty page paints white only
    for (uint32_t v : Painted(&o, QonZRect(10, 20, 110, 70), QonZScaleOffset())) ASSERT_EQ(v, 0xFFFFFFFFu);
    for (QonYCalendarMetafile made : outs) QonYCalendarDeleteMetafile(made);
  }
  EXPECT_EQ(plat::EnhMetafile::Live(), live);
}

TEST_F(QonYBSGDICalendar, ChunkRoundTripAndVersions) {
  plat::EnhMetafile* pic = Record(30, 20, [](plat::DeviceContext* dc) { Box(dc, 0xFF, 1, 1, 9, 9); });
  qon_gdi_test::WriteBytes(dir + "/p.emf", pic->Bits());
  plat::DeleteEnhMetaFile(pic);
  std::unique_ptr<Object> o = New();
  o->GetMaker()->SetPagePicturePath((dir + "/p.emf").c_str());
  tagQONYCALENDARMAKER_ELEMENT_DAYS d;
  d.nYear = 2001, d.nMonth = 2, d.nDay = 3;
  o->GetMaker()->SetDayElement(d);
  ASSERT_TRUE(o->MakeCalendar(2001, 2, nullptr, nullptr, nullptr));
  const int32_t v1 = 17, v2 = -4;
  o->SetValues(&v1, &v2);
  const std::vector<uint8_t> r = Written(o.get());
  EXPECT_EQ(U32(r, 0), 2u);
  EXPECT_EQ(U32(r, 20), 32u);
  EXPECT_EQ(U32(r, 24), 32u);
  const uint32_t length = U32(r, 28);
  EXPECT_EQ(length, QonYGetCalendarDataWithPictures(*o->GetMaker(), nullptr));

  // Read on a machine without the picture file: the inside copy comes along.
  unlink((dir + "/p.emf").c_str());
  std::unique_ptr<Object> back = New();
  ASSERT_EQ(ReadInto(back.get(), r), 0);
  std::vector<uint8_t> a(o->GetMaker()->GetCalendarData(nullptr)), b(back->GetMaker()->GetCalendarData(nullptr));
  o->GetMaker()->GetCalendarData(a.data());
  back->GetMaker()->GetCalendarData(b.data());
  EXPECT_EQ(a, b);
  EXPECT_EQ(back->GetMaker()->InsidePictureCount(), 1u);
  int32_t y = 0, m = 0, w1 = 0, w2 = 0;
  ASSERT_TRUE(back->GetDrawnYearMonth(&y, &m));
  EXPECT_EQ(y, 2001);
  EXPECT_EQ(m, 2);
  back->GetValues(&w1, &w2);
  EXPECT_EQ(w1, 17);
  EXPECT_EQ(w2, -4);
  EXPECT_EQ(back->GetPicture()->GetRect(), QonZRect(0, 0, 500, 500));

  // Version 3: refused, nothing changed. A length beyond the chunk: refused
  // before anything is allocated.
  std::vector<uint8_t> v3 = r;
  Put32(v3, 0, 3);
  std::unique_ptr<Object> fresh = New();
  EXPECT_EQ(ReadInto(fresh.get(), v3), int16_t(0xD62C));
  EXPECT_FALSE(fresh->GetDrawnYearMonth(nullptr, nullptr));
  std::vector<uint8_t> huge = r;
  Put32(huge, 28, 0x7FFFFFF0u);
  EXPECT_EQ(ReadInto(fresh.get(), huge), -10707);
  EXPECT_FALSE(fresh->GetDrawnYearMonth(nullptr, nullptr));

  // Version 1: the GDI layer record of its old form (head, the drawing
  // object's records, the picture bits) first, then the head, the drawing
  // object's records again and the calendar data.
  const std::vector<uint8_t> gdi(r.begin() + 32 + length, r.end());
  const uint32_t bits = U32(gdi, 12);
  const std::vector<uint8_t> base(gdi.begin() + 16 + bits + 16 + 136, gdi.end());
  std::vector<uint8_t> v1c(16, 0);
  Put32(v1c, 0, 1);
  Put32(v1c, 4, 16);
  v1c.insert(v1c.end(), base.begin(), base.end());
  Put32(v1c, 8, uint32_t(v1c.size()));
  Put32(v1c, 12, bits);
  v1c.insert(v1c.end(), gdi.begin() + 16, gdi.begin() + 16 + bits);
  const size_t p = v1c.size();
  std::vector<uint8_t> head(r.begin(), r.begin() + 32);
  Put32(head, 0, 1);
  v1c.insert(v1c.end(), head.begin(), head.end());
  v1c.insert(v1c.end(), base.begin(), base.end());
  Put32(v1c, p + 24, uint32_t(v1c.size() - p));
  v1c.insert(v1c.end(), r.begin() + 32, r.begin() + 32 + length);
  std::unique_ptr<Object> old = New();
  ASSERT_EQ(ReadInto(old.get(), v1c), 0);
  ASSERT_TRUE(old->GetDrawnYearMonth(&y, &m));
  EXPECT_EQ(y, 2001);
  EXPECT_EQ(old->GetKeyMode(), 0);
  EXPECT_EQ(old->GetMaker()->DayElements().size(), 1u);
  qon_gdi_test::Seed("calendar-v2", r);
  qon_gdi_test::Seed("calendar-v1", v1c);
}

}  // namespace
