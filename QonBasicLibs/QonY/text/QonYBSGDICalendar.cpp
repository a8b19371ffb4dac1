// The calendar layer object.
#include "QonBasicLibs/QonY/text/QonYBSGDICalendar.h"

#include <memory>
#include <new>

#include "QonBasicLibs/QonY/text/QonYCalendarData.h"
#include "QonBasicLibs/QonY/text/QonYCalendarMetafile.h"
#include "QonBasicLibs/core/QonZFileFormat.h"
#include "QonBasicLibs/core/QonZMemTemp.h"
#include "QonBasicLibs/drawing/QonZBSRecordBytes.h"
#include "ui/DeviceContext.h"
#include "ui/EnhMetafile.h"

using qon_bs::GetI32;
using qon_bs::GetU32;
using qon_bs::PutI32;
using qon_bs::PutU32;

namespace {

constexpr int16_t kNotReadWhole = -10707;
// Calendar data a chunk may carry.
constexpr uint32_t kMaxCalendarData = uint32_t{64} << 20;

struct TempBlock {
  void* p = nullptr;
  explicit TempBlock(size_t n) : p(n ? QonZMemTemp::Alloc(n) : nullptr) {}
  ~TempBlock() {
    if (p) QonZMemTemp::Free(p);
  }
};

// A recording context whose bounds are the rectangle's four corners.
std::unique_ptr<plat::DeviceContext> PageContext(const QonZRect& r) {
  std::unique_ptr<plat::DeviceContext> screen = plat::DeviceContext::CreateScreen();
  std::unique_ptr<plat::DeviceContext> dc = plat::DeviceContext::CreateEnhMetafile(screen.get());
  const int32_t saved = dc->SaveDC();
  // The four points serve the bounds and are not meant to be seen, so they are white and set under
  // the no-op raster operation. Without them the bounds would shrink to whatever the page happens
  // to draw, and its place in the rectangle would shift when it is played.
  dc->SetROP2(plat::kR2Nop);
  dc->SelectBrush(plat::WhiteBrush());
  dc->SelectPen(plat::WhitePen());
  dc->SetPixel(r.left, r.top, 0xFFFFFF);
  dc->SetPixel(r.right, r.top, 0xFFFFFF);
  dc->SetPixel(r.right, r.bottom, 0xFFFFFF);
  dc->SetPixel(r.left, r.bottom, 0xFFFFFF);
  // Puts raster operation, brush and pen back, so that the page played into this context later is
  // not drawn with the no-op setting.
  dc->RestoreDC(saved);
  return dc;
}

}  // namespace

QonYBSGDICalendar::QonYBSGDICalendar(QonZTccb* cache) : QonYBSGDI(cache) { SetKeyMode(1); }

QonYBSGDICalendar::QonYBSGDICalendar(const QonYBSGDICalendar& o)
    : QonYBSGDI(o),
      calendar_(o.calendar_),
      maker_(o.maker_),
      year_(o.year_),
      month_(o.month_),
      value1_(o.value1_),
      value2_(o.value2_) {}

QonYBSGDICalendar::~QonYBSGDICalendar() = default;

QonZBSBase* QonYBSGDICalendar::Clone() { return new (std::nothrow) QonYBSGDICalendar(*this); }

QonZRect QonYBSGDICalendar::GetExtent() {
  // A display or picture rectangle takes precedence and is handled by the base. Only without both
  // does the calendar's rectangle count, turned in the same way, in place of the picture's own.
  if (GetOverrideRect() || GetPrimaryRect()) return QonYBSGDI::GetExtent();
  const QonZRect& r = calendar_;
  if (GetAngle() == 90.0 || GetAngle() == 270.0) return QonZRect(r.left, r.top, r.left + r.Height(), r.top + r.Width());
  return r;
}

bool QonYBSGDICalendar::GetDrawnYearMonth(int32_t* year, int32_t* month) const {
  // A -1 in either field means that no page is known, and the outputs are then left as they were.
  // MakeCalendar sets the pair when a page was made, ReadHead when calendar data were taken.
  if (year_ == -1 || month_ == -1) return false;
  if (year) *year = year_;
  if (month) *month = month_;
  return true;
}

bool QonYBSGDICalendar::SetValues(const int32_t* v1, const int32_t* v2) {
  if (v1) value1_ = *v1;
  if (v2) value2_ = *v2;
  return true;
}

bool QonYBSGDICalendar::GetValues(int32_t* v1, int32_t* v2) const {
  if (v1) *v1 = value1_;
  if (v2) *v2 = value2_;
  return true;
}

// The returned page belongs to the caller; MakeCalendar deletes it after playing it.
QonYCalendarMetafile QonYBSGDICalendar::MakeMakerPage(int32_t year, int32_t month, QonYCalendarMetafile* dayPictures,
                                                      QonYCalendarMetafile* title, QonYCalendarMetafile* pagePicture) {
  return maker_.MakePage(year, month, nullptr, dayPictures, title, pagePicture);
}

bool QonYBSGDICalendar::MakeCalendar(int32_t year, int32_t month, QonYCalendarMetafile* dayPictures,
                                     QonYCalendarMetafile* title, QonYCalendarMetafile* pagePicture) {
  std::unique_ptr<plat::DeviceContext> main = PageContext(calendar_);
  QonYCalendarMetafile* outs[3] = {dayPictures, title, pagePicture};
  std::unique_ptr<plat::DeviceContext> subs[3];
  QonYCalendarMetafile made[3] = {nullptr, nullptr, nullptr};
  for (int i = 0; i < 3; ++i) {
    if (!outs[i]) continue;
    // What a requested output holds on entry is deleted as the previous result, so the caller must
    // have initialised it. Outputs passed as null are skipped throughout.
    QonYCalendarDeleteMetafile(*outs[i]);
    *outs[i] = nullptr;
    subs[i] = PageContext(calendar_);
  }
  QonYCalendarMetafile page = MakeMakerPage(year, month, outs[0] ? &made[0] : nullptr, outs[1] ? &made[1] : nullptr,
                                            outs[2] ? &made[2] : nullptr);
  // All pictures are played into the same inset, so page, days and title stay in register. A
  // calendar of (0, 0, 1000, 800) gives (5, 5, 995, 795).
  const plat::Rect inset{calendar_.left + 5, calendar_.top + 5, calendar_.right - 5, calendar_.bottom - 5};
  if (page) {
    plat::PlayEnhMetaFile(main.get(), page, inset);
    QonYCalendarDeleteMetafile(page);
    for (int i = 0; i < 3; ++i)
      if (made[i] && subs[i]) plat::PlayEnhMetaFile(subs[i].get(), made[i], inset);
    // Recorded only when a page was made; after a failure GetDrawnYearMonth goes on naming the
    // last page that succeeded.
    year_ = year;
    month_ = month;
  }
  for (int i = 0; i < 3; ++i) {
    QonYCalendarDeleteMetafile(made[i]);
    // Each requested output is closed and handed over even if no page was made; it then holds only
    // the corner points. The caller owns it from here.
    if (subs[i]) *outs[i] = subs[i]->CloseEnhMetafile();
  }
  plat::EnhMetafile* mf = main->CloseEnhMetafile();
  if (!mf) return false;
  const bool ok = SetEnhMetafile(mf);
  // The local metafile is released whether or not the picture accepted it.
  plat::DeleteEnhMetaFile(mf);
  return ok;
}

int16_t QonYBSGDICalendar::WriteTo(QonZFileFormat* stream, int32_t kind, int32_t a, int32_t b, int32_t c,
                                   bool storeNumber) {
  uint8_t head[kHeadSize] = {};
  PutU32(head, 2);
  PutI32(head + 4, year_);
  PutI32(head + 8, month_);
  PutI32(head + 12, value1_);
  PutI32(head + 16, value2_);
  PutU32(head + 20, kHeadSize);
  int64_t p0 = 0, p1 = 0, p2 = 0;
  int16_t st = stream->Tell(&p0);
  if (st || (st = stream->WriteData(head, kHeadSize)) != 0 || (st = stream->Tell(&p1)) != 0) return st;
  // The first call, without a buffer, gives the size; the second one fills the buffer.
  const uint32_t n = QonYGetCalendarDataWithPictures(maker_, nullptr);
  std::vector<uint8_t> data;
  try {
    data.resize(n);
  } catch (const std::bad_alloc&) {
    return -10003;
  }
  QonYGetCalendarDataWithPictures(maker_, data.data());
  if ((st = stream->WriteData(data.data(), n)) != 0 || (st = stream->Tell(&p2)) != 0) return st;
  // The offset counts from the start of this head, not of the stream, so the chunk can be read
  // back at another position.
  PutU32(head + 24, uint32_t(p1 - p0));
  PutU32(head + 28, n);
  // The head is written again with offset and length, then the stream returns to the end of the
  // data. The base writes its own head there, which is where ReadFrom expects it for version 2.
  if ((st = stream->Seek(p0)) != 0 || (st = stream->WriteData(head, kHeadSize)) != 0 || (st = stream->Seek(p2)) != 0)
    return st;
  return QonYBSGDI::WriteTo(stream, kind, a, b, c, storeNumber);
}

// Reads the head at p and, when it is of the version with data, the
// calendar data; taken tells whether the data were taken.
int16_t QonYBSGDICalendar::ReadHead(QonZFileFormat* stream, int64_t p, uint32_t version, bool* taken, int32_t a,
                                    int32_t b, bool restoreNumber) {
  *taken = false;
  uint8_t head[kHeadSize];
  int16_t st = stream->ReadData(head, kHeadSize);
  if (st) return st;
  const bool sw = stream->IsByteSwapped();
  // For version 2 ReadFrom has already seen this number. The version 1 head lies behind the base's
  // records and is checked here for the first time, so another number there is an unknown version.
  if (GetU32(head, sw) != version) return version == 1 ? int16_t(0xD62C) : 0;
  const uint32_t headSize = GetU32(head + 20, sw), offset = GetU32(head + 24, sw), length = GetU32(head + 28, sw);
  // Version 1 carries a second set of base records behind this head. They are read before the data
  // and replace what the first set brought.
  if (version == 1) {
    if ((st = stream->Seek(p + headSize)) != 0) return st;
    if ((st = QonZBSBase::ReadFrom(stream, a, b, restoreNumber)) != 0) return st;
  }
  // Without data the method succeeds but taken stays false, and the year, month and values keep
  // what they had.
  if (offset == 0) return 0;
  // The announced length must lie inside the chunk; checked before anything
  // is allocated.
  const int64_t end = stream->GetChunkEnd();
  // With p 1000, offset 32 and length 500 the data would end at 1532, so a chunk ending at 1400 is
  // refused. The sum is made in 64 bits so that large offsets cannot wrap; a negative chunk end
  // leaves only the cap to test.
  if (length > kMaxCalendarData || (end >= 0 && p + int64_t{offset} + int64_t{length} > end)) return kNotReadWhole;
  if ((st = stream->Seek(p + offset)) != 0) return st;
  TempBlock block(length);
  if (length && !block.p) return -10003;
  if (length && (st = stream->ReadData(block.p, length)) != 0) return st;
  QonYSetCalendarDataWithPictures(&maker_, static_cast<const uint8_t*>(block.p), length);
  // The head's values are taken over only after the data were read, so a failed read leaves the
  // object's month and values unchanged.
  year_ = GetI32(head + 4, sw);
  month_ = GetI32(head + 8, sw);
  value1_ = GetI32(head + 12, sw);
  value2_ = GetI32(head + 16, sw);
  maker_.SetYearMonth(year_, month_);
  *taken = true;
  return 0;
}

int16_t QonYBSGDICalendar::ReadFrom(QonZFileFormat* stream, int32_t a, int32_t b, bool restoreNumber) {
  int64_t p0 = 0;
  int16_t st = stream->Tell(&p0);
  if (st) return st;
  uint8_t first[16];
  const uint32_t version = stream->ReadData(first, 16) == 0 ? GetU32(first, stream->IsByteSwapped()) : 0;
  if ((st = stream->Seek(p0)) != 0) return st;
  bool taken = false;
  if (version == 2) {
    if ((st = ReadHead(stream, p0, 2, &taken, a, b, restoreNumber)) != 0) return st;
    // ReadHead leaves the stream behind the data, or behind the head when there are none, and the
    // picture's own head begins there.
    return QonYBSGDI::ReadFrom(stream, a, b, restoreNumber);
  }
  if (version != 1) return int16_t(0xD62C);
  // Version 1 has the reverse order: the head at p0 is the picture's, and the calendar's follows
  // wherever the base stops reading. The number is not restored here, because restoreNumber is
  // passed on with the second set of records in ReadHead.
  if ((st = QonYBSGDI::ReadFrom(stream, a, b, false)) != 0) return st;
  int64_t p = 0;
  if ((st = stream->Tell(&p)) != 0) return st;
  if ((st = ReadHead(stream, p, 1, &taken, a, b, restoreNumber)) != 0) return st;
  // Replaces the constructor's key mode 1: a version 1 calendar with data is drawn in two passes,
  // on black and on white, instead of by key colour.
  if (taken) SetKeyMode(0);
  return 0;
}
