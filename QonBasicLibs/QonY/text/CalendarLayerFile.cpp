// Layered picture files with calendar pages (".BCI", read only).
#include "QonBasicLibs/QonY/text/CalendarLayerFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "QonBasicLibs/QonY/QonYRectFit.h"
#include "QonBasicLibs/QonY/text/QonYBSGDICalendar.h"
#include "QonBasicLibs/QonY/text/QonYBSText2IF.h"
#include "QonBasicLibs/QonY/text/QonYCalendarMetafile.h"
#include "QonBasicLibs/core/QonZFileFormat.h"
#include "QonBasicLibs/core/QonZScaleOffset.h"
#include "QonBasicLibs/drawing/LookUpTableHolder.h"
#include "QonBasicLibs/core/QonZPolygon2.h"
#include "QonBasicLibs/drawing/QonZArea.h"
#include "QonBasicLibs/drawing/QonZBSBitmap.h"
#include "QonBasicLibs/drawing/QonZBSPolygon.h"
#include "QonBasicLibs/tiles/QonZTccb.h"
#include "QonBasicLibs/tiles/QonZTccbSection.h"
#include "QonBasicLibs/tiles/QonZTccbSequential.h"
#include "imaging/filters/FilterGammaContext.h"
#include "imaging/filters/QonFSharp.h"

namespace {

// Reads a chunked picture file into a layer, gives its texts edge objects and stacks calendar
// objects on top. The loader passes over the file twice: once to fetch the named calendar block
// into memory, once to find the layer chunk. Text edges come first and calendars second, because
// both steps address elements by index and the calendar step puts a new element at index 0. An
// image made here goes back to its section while no object holds it; later the object is deleted
// instead, and an accepted insertion leaves it to the layer.
constexpr int32_t kLayerChunk = 2000;
constexpr int32_t kNamedDataChunk = 2001;
constexpr size_t kBlockHead = 112;
constexpr size_t kCalendarRecord = 80;
constexpr int16_t kFailed = int16_t(0xFFFF);

// Assembled byte by byte, so the address needs no alignment and the host's byte order does not
// matter. The caller must have made sure that four bytes are there.
uint32_t U32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
int32_t I32(const uint8_t* p) { return int32_t(U32(p)); }
double F64(const uint8_t* p) {
  uint64_t v = 0;
  // The highest byte goes in first, which undoes the little-endian order of the file; the bits are
  // then copied, not converted.
  for (int i = 7; i >= 0; --i) v = v << 8 | p[i];
  double d;
  std::memcpy(&d, &v, 8);
  return d;
}

// A placement from three doubles; a scale of 0 or less (or not a number)
// is the identity.
QonZScaleOffset Placement(const uint8_t* p) {
  const double s = F64(p), x = F64(p + 8), y = F64(p + 16);
  // Written as !(s > 0) so that a NaN scale is caught too. x == x is false for NaN alone, so one
  // unusable offset drops the whole placement, scale included.
  if (!(s > 0) || !(x == x) || !(y == y)) return QonZScaleOffset();
  return QonZScaleOffset(s, QonZVector2(x, y));
}

void SetOpacity(QonZBSBase* o, uint8_t opacity) {
  if (LookUpTableHolder* h = o->GetLookUpTableHolder()) h->SetOpacity(opacity);
}

// An object without a table holder reports 255 and SetOpacity passes over it, so halving the
// opacity of such an object has no effect.
uint8_t Opacity(QonZBSBase* o) {
  LookUpTableHolder* h = o->GetLookUpTableHolder();
  return h ? h->GetOpacity() : 255;
}

// May return null, which the callers test. Until an object is built around the image, the caller
// has to give it back through its section's DeleteTccb.
QonZTccb* NewImage(TccbCreateFunction tccb, const uint8_t pixel[4]) { return tccb(4, pixel, 4, 0, nullptr); }

// Every pixel's alpha a of the image's rectangle becomes map(a).
template <typename Map>
bool MapAlpha(QonZTccb* image, Map map) {
  QonZRect r;
  image->GetRect(&r);
  if (r.IsEmpty()) return true;
  QonZTccbSequential* reader = image->OpenSequential(r, false, 1, 0, 17, nullptr, nullptr);
  if (!reader) return false;
  // The whole rectangle is collected before anything is written: a read that stops early fails the
  // size test below, and the image keeps its old pixels.
  std::vector<uint8_t> all;
  for (int32_t y = r.top; y < r.bottom; ++y) {
    const uint8_t* line = reader->ReadLine();
    if (!line) break;
    all.insert(all.end(), line, line + size_t(r.Width()) * 4);
  }
  QonZTccb::CloseSequential(reader);
  if (all.size() != size_t(r.Width()) * size_t(r.Height()) * 4) return false;
  // Alpha is the fourth byte of a pixel: in a row of two pixels the indices 3 and 7 change.
  for (size_t i = 3; i < all.size(); i += 4) all[i] = map(all[i]);
  QonZTccbSequential* writer = image->OpenSequential(r, true, 1, 0, 17, nullptr, nullptr);
  if (!writer) return false;
  // The buffer starts at the rectangle's first row, so rows count from 0 here and not from r.top.
  for (int32_t y = 0; y < r.Height(); ++y) writer->WriteLine(all.data() + size_t(y) * size_t(r.Width()) * 4);
  QonZTccb::CloseSequential(writer);
  return true;
}

// Alpha 255 on every pixel of the image's rectangle.
void MakeOpaque(QonZTccb* image) {
  QonZRect r;
  image->GetRect(&r);
  if (r.IsEmpty()) return;
  QonZTccbSequential* reader = image->OpenSequential(r, false, 1, 0, 17, nullptr, nullptr);
  if (!reader) return;
  // Read in full first, as in MapAlpha; here a failure is not reported and the alpha stays as it
  // was.
  std::vector<uint8_t> all;
  for (int32_t y = r.top; y < r.bottom; ++y) {
    const uint8_t* line = reader->ReadLine();
    if (!line) break;
    all.insert(all.end(), line, line + size_t(r.Width()) * 4);
  }
  QonZTccb::CloseSequential(reader);
  if (all.size() != size_t(r.Width()) * size_t(r.Height()) * 4) return;
  for (size_t i = 3; i < all.size(); i += 4) all[i] = 255;
  QonZTccbSequential* writer = image->OpenSequential(r, true, 1, 0, 17, nullptr, nullptr);
  if (!writer) return;
  for (int32_t y = 0; y < r.Height(); ++y) writer->WriteLine(all.data() + size_t(y) * size_t(r.Width()) * 4);
  QonZTccb::CloseSequential(writer);
}

}  // namespace

// Callers ask twice: without a buffer for the length, then with one of that size. The answer 0
// also stands for a file that does not open, an empty record and data that could not be read. A
// buffer that is too small stays untouched, while the length is still returned.
uint32_t FindNamedData(const char* path, const char* name, uint8_t* buffer, uint32_t bufferSize) {
  if (!path || !name) return 0;
  const size_t wanted = std::strlen(name);
  QonZFileFormat f;
  if (f.OpenRead(path) != 0) return 0;
  uint32_t found = 0;
  bool have = false;
  int32_t type = 0, subtype = 0;
  int64_t length = 0;
  while (!have && f.ReadNextChunk(&type, &subtype, &length) == 0) {
    if (type != kNamedDataChunk) continue;
    const int64_t end = f.GetChunkEnd();
    uint8_t head[8];
    if (f.ReadData(head, 8) != 0 || U32(head) != 0) continue;
    const uint32_t count = U32(head + 4);
    int64_t at = 0;
    if (f.Tell(&at) != 0) break;
    // The count comes from the file and is just an upper limit: the tests against the chunk's end
    // stop the loop when the records run out earlier.
    for (uint32_t i = 0; i < count; ++i) {
      uint8_t lengths[8];
      if (at + 8 > end || f.ReadData(lengths, 8) != 0) break;
      const uint32_t n = U32(lengths), d = U32(lengths + 4);
      at += 8;
      // Summed in 64 bits because two 32-bit lengths can wrap: 0xFFFFFFF0 + 0x20 would become 0x10
      // and pass the test.
      if (at + int64_t{n} + int64_t{d} > end) break;
      // Only names of the wanted length are read and compared.
      bool match = false;
      if (n == wanted) {
        std::vector<char> got(n);
        if (n && f.ReadData(got.data(), n) != 0) break;
        match = std::memcmp(got.data(), name, n) == 0;
      }
      if (match) {
        found = d;
        have = true;
        if (buffer && d <= bufferSize && d > 0 && (f.Seek(at + n) != 0 || f.ReadData(buffer, d) != 0)) found = 0;
        break;
      }
      // at stands at the start of the name, so the jump lands on the next record whether or not
      // the name was read.
      at += int64_t{n} + d;
      if (f.Seek(at) != 0) break;
    }
  }
  f.Close();
  return found;
}

int16_t BuildCalendars(QonZLayer* layer, const uint8_t* block, size_t size, TccbCreateFunction tccb) {
  if (!layer || !block || !tccb || size < kBlockHead) return kFailed;
  const int32_t n = I32(block + 84);
  // size is at least 112 here, so the subtraction cannot wrap. A block of 272 bytes admits (272 -
  // 112) / 80 = 2 calendars.
  if (n < 0 || uint64_t(n) > (size - kBlockHead) / kCalendarRecord) return kFailed;
  // All offsets are tested before the first change to the layer. They need only start inside the
  // block, so a calendar's data may be as short as one byte.
  for (int32_t i = 0; i < n; ++i)
    if (U32(block + kBlockHead + kCalendarRecord * size_t(i) + 48) >= size) return kFailed;
  // The layer's objects: the first one at the block's placement, the others
  // where they were relative to it.
  const QonZScaleOffset t0 = Placement(block + 40);
  QonZScaleOffset r;
  // Taken before the loop, which overwrites the first element's placement; read inside it, the
  // later objects would be related to the one already moved.
  if (QonZBSBase* first = layer->GetElement(0)) first->GetPlacement(&r, nullptr);
  for (int32_t i = 0; i < layer->GetCount(); ++i) {
    QonZBSBase* o = layer->GetElement(i);
    QonZScaleOffset p;
    o->GetPlacement(&p, nullptr);
    o->SetPlacement(p.RelativeTo(r).Compose(t0), nullptr);
    // Plain halving: 255 becomes 127.
    if (I32(block + 80) == 1) SetOpacity(o, uint8_t(Opacity(o) / 2));
  }
  // The base bitmap at the bottom.
  const uint8_t colour[4] = {block[90], block[89], block[88], block[91]};
  // Made after the loop above, so the base is neither moved nor faded with the other objects. If
  // it cannot be made, the calendars are still built.
  if (QonZTccb* image = NewImage(tccb, colour)) {
    image->ExtendRect(QonZRect(I32(block + 4), I32(block + 8), I32(block + 12), I32(block + 16)));
    auto* base = new (std::nothrow) QonZBSBitmap(image);
    if (base) {
      base->SetName("CALENDAR_BASE");
      base->SetDisplayFlag(1);
      if (layer->InsertElement(base, 0, nullptr, nullptr, true, 0) != 0) delete base;
    } else {
      image->GetSection()->DeleteTccb(image);
    }
  }
  const uint8_t clear[4] = {0, 0, 0, 0};
  for (int32_t i = 0; i < n; ++i) {
    const uint8_t* rec = block + kBlockHead + kCalendarRecord * size_t(i);
    const uint32_t offset = U32(rec + 48);
    const QonZScaleOffset place = Placement(rec + 16);
    QonZTccb* image = NewImage(tccb, clear);
    if (!image) continue;
    auto* main = new (std::nothrow) QonYBSGDICalendar(image);
    if (!main) {
      image->GetSection()->DeleteTccb(image);
      continue;
    }
    // The maker gets the rest of the block from the offset on, as no length is stored. The data go
    // in before MakeCalendar, which is itself passed just the year, the month and the places for
    // the three pictures.
    main->GetMaker()->SetCalendarData(block + offset, size - offset);
    main->SetDisplayFlag(1);
    main->SetKeyMode(0);
    QonYCalendarMetafile subs[3] = {nullptr, nullptr, nullptr};
    main->MakeCalendar(I32(rec + 40), I32(rec + 44), &subs[0], &subs[1], &subs[2]);
    main->SetName("CALENDAR_MAIN");
    main->SetPlacement(place, nullptr);
    static const char* const kNames[3] = {"CALENDAR_SUB1", "CALENDAR_SUB2", "CALENDAR_SUB3"};
    // Opacities from the layout block: day picture, title, page picture,
    // day number.
    const uint8_t* layout = block + offset;
    const size_t layoutBytes = size - offset;
    // The data may end before an opacity byte, which then counts as 255: with 2000 bytes the ones
    // at 112 and 1584 are read, those at 2192 and 4008 are not.
    const auto opacityAt = [&](size_t at) { return at < layoutBytes ? layout[at] : uint8_t(255); };
    const uint8_t opacities[3] = {opacityAt(2192), opacityAt(112), opacityAt(4008)};
    QonYBSGDI* sub[3] = {nullptr, nullptr, nullptr};
    for (int k = 0; k < 3; ++k) {
      QonZTccb* si = NewImage(tccb, clear);
      if (!si) continue;
      sub[k] = new (std::nothrow) QonYBSGDI(si);
      if (!sub[k]) {
        si->GetSection()->DeleteTccb(si);
        continue;
      }
      sub[k]->SetEnhMetafile(subs[k]);
      sub[k]->SetPlacement(place, nullptr);
      sub[k]->SetDisplayFlag(1);
      sub[k]->SetKeyMode(0);
      sub[k]->SetName(kNames[k]);
    }
    // Each insertion goes to the end of the layer, so counting down leaves SUB3 lowest and SUB1
    // just under the main calendar.
    for (int k = 2; k >= 0; --k) {
      if (!sub[k]) continue;
      if (layer->InsertElement(sub[k], -2, nullptr, nullptr, true, 0) != 0) {
        delete sub[k];
        continue;
      }
      SetOpacity(sub[k], opacities[k]);
    }
    if (layer->InsertElement(main, -2, nullptr, nullptr, true, 0) != 0)
      delete main;
    else
      SetOpacity(main, opacityAt(1584));
    // The handles from MakeCalendar are released here whichever sub-objects were made or inserted;
    // the continue statements that skip a whole calendar come before the handles exist.
    for (QonYCalendarMetafile s : subs) QonYCalendarDeleteMetafile(s);
  }
  return 0;
}

QonZLayer* LoadCalendarLayerFile(const char* path, QonZLayerFactory factory, TccbCreateFunction tccb) {
  if (!path) return nullptr;
  std::vector<uint8_t> block;
  const uint32_t n = FindNamedData(path, "DC_CALENDAR_DATA", nullptr, 0);
  if (n > 0 && n <= kMaxCalendarBlockBytes) {
    block.resize(n);
    // If the second reading does not give the same length, the block is dropped and the layer
    // loads without calendars.
    if (FindNamedData(path, "DC_CALENDAR_DATA", block.data(), n) != n) block.clear();
  }
  QonZFileFormat f;
  if (f.OpenRead(path) != 0) return nullptr;
  QonZLayer* layer = nullptr;
  int32_t type = 0, subtype = 0;
  int64_t length = 0;
  while (f.ReadNextChunk(&type, &subtype, &length) == 0) {
    if (type != kLayerChunk) continue;
    if (!layer) layer = new (std::nothrow) QonZLayer();
    if (!layer) break;
    layer->ReadFrom(&f, factory, -2, nullptr, 0, true, 0, false, false);
    if (QonZBSBase* first = layer->GetElement(0)) {
      if (first->GetObjectType() == QonZBSBitmap::kType)
        if (QonZTccb* image = static_cast<QonZBSBitmap*>(first)->GetTccb(0)) MakeOpaque(image);
    }
    // Has to precede the calendars: AddTextEdges takes element 0 as the picture, where
    // BuildCalendars puts its base. In this order the edges are also moved and faded together with
    // their texts.
    if (tccb) AddTextEdges(layer, tccb);
    if (!block.empty() && tccb) BuildCalendars(layer, block.data(), block.size(), tccb);
    break;
  }
  f.Close();
  return layer;
}

int16_t SpreadAlpha(QonZTccb* image, int32_t width) {
  if (!image || width < 0 || width > 30) return kFilterFailed;
  QonFSharp filter;
  uint8_t block[256] = {};
  if (filter.SetDefaultParam(block) != 0) return kFilterFailed;
  auto putWord = [&block](size_t at, int32_t v) { std::memcpy(block + at, &v, 4); };
  putWord(4, -1);
  block[8] = 0;
  block[9] = 0;
  putWord(20, 63);
  // Width 0 gives side 3 and width 30 gives 63, the two ends of the range let through above.
  putWord(24, 2 * width + 3);
  block[28] = 0;
  QonZRect r;
  image->GetRect(&r);
  FilterGammaContext gamma(1.8, 1.8, 1.8, 255, 255, 255, 1.8, 1.8, 1.8, 255, 255, 255);
  if (!gamma.decodeTable || !gamma.encodeTable) return kFilterFailed;
  if (gamma.ApplyFilterToTccb(image, &filter, block, &r, nullptr, nullptr, 0, nullptr, 1, nullptr) != 0)
    return kFilterFailed;
  // The two branches meet: 80 x 3.1875 is exactly 255, while 79 gives 251 and 40 gives 127. A
  // failure at this point leaves the image already smoothed; BitmapEdge then deletes it.
  if (!MapAlpha(image, [](uint8_t a) { return a < 80 ? uint8_t(a * 3.1875) : uint8_t(255); })) return kFilterFailed;
  return 0;
}

int16_t GetRectByIndex(QonZLayer* layer, QonZRect* out, int32_t position, int32_t /*unused*/) {
  if (!out) return kFailed;
  *out = QonZRect();
  QonZBSBase* o = layer ? layer->GetElement(layer->ResolveIndex(position)) : nullptr;
  if (!o) return kFailed;
  o->GetPlacedRect(out, nullptr);
  return 0;
}

namespace {

void DeleteImage(QonZTccb* image) {
  if (image) image->GetSection()->DeleteTccb(image);
}

// The polygon of the outline box turned by the text's angle, placed so that
// the outline's first point falls on the text's outline origin.
QonZBSBase* PolygonEdge(QonYBSText2IF* text, uint32_t colour, TccbCreateFunction tccb) {
  const uint8_t white[4] = {255, 255, 255, 0};
  double box[4], origin[2];
  text->GetOutlineBox(box);
  text->GetOutlineOrigin(origin);
  QonZAreaRectRotate area;
  area.SetRect(QonZRectD(box[0], box[1], box[2], box[3]));
  area.SetAngle(text->GetAngle());
  std::unique_ptr<QonZPolygon2> outline(area.GetOutline());
  if (!outline || outline->GetCount() == 0) return nullptr;
  QonZTccb* image = NewImage(tccb, white);
  if (!image) return nullptr;
  auto* edge = new (std::nothrow) QonZBSPolygon(image);
  if (!edge) {
    DeleteImage(image);
    return nullptr;
  }
  edge->SetArea(&area);
  // The top byte of the colour is its alpha. The polygon gets an opaque colour and the alpha goes
  // into the opacity below: 0x80FF0000 becomes colour 0xFFFF0000 and opacity 128.
  edge->SetColor((colour & 0x00FFFFFFu) | 0xFF000000u);
  QonZScaleOffset p;
  text->GetPlacement(&p, nullptr);
  const QonZVector2 o = p.Transform(QonZVector2(origin[0], origin[1]));
  const QonZVector2 first = p.Transform(outline->GetPoint(0));
  const QonZVector2 at = p.GetOffset();
  // Shifts the text's offset by the gap between the two points. With scale 2, offset (10, 10),
  // origin (3, 4) and first point (1, 1), o is (16, 18), first is (12, 12) and the new offset (14,
  // 16), which maps (1, 1) to (16, 18).
  edge->SetPlacement(QonZScaleOffset(p.GetScale(), QonZVector2(at.x + o.x - first.x, at.y + o.y - first.y)), nullptr);
  SetOpacity(edge, uint8_t(colour >> 24));
  return edge;
}

// The text drawn in the edge colour into an image fitted to the picture's
// aspect, its alpha spread, as a bitmap placed over the text.
QonZBSBase* BitmapEdge(QonYBSText2IF* text, uint8_t style, uint32_t colour, const QonZRect& picture,
                       TccbCreateFunction tccb) {
  const int32_t w = picture.Width(), h = picture.Height();
  if (w <= 0 || h <= 0) return nullptr;
  const QonZRect f = FitRectKeepAspect(QonZRect(0, 0, w, h), QonZRect(0, 0, 2048, 2048));
  int32_t boxW = 2048, boxH = 2048;
  // When the fitted picture is no larger than the real one, the box shrinks by the same factor:
  // 4096 x 3072 fitted to 2048 x 1536 gives 1024 x 1024. Otherwise it stays 2048 x 2048.
  if (f.Width() <= w && f.Height() <= h) {
    boxW = int32_t(int64_t{f.Width()} * 2048 / w);
    boxH = int32_t(int64_t{f.Height()} * 2048 / h);
  }
  QonZRect placed;
  text->GetPlacedRect(&placed, nullptr);
  const QonZRect g = FitRectKeepAspect(placed, QonZRect(0, 0, boxW, boxH));
  QonZRect content;
  text->GetRect(&content);
  if (g.Width() <= 0 || g.Height() <= 0 || content.Width() <= 0 || content.Height() <= 0) return nullptr;
  const QonZRect r(0, 0, g.Width(), g.Height());
  double k = std::min(double(g.Width()) / content.Width(), double(g.Height()) / content.Height());
  k = std::clamp(k, 0.0, 10000.0);
  // k divides the scale of the final placement, so 0 must not get past this point.
  if (!(k > 0)) return nullptr;
  const uint8_t white[4] = {255, 255, 255, 0};
  QonZTccb* image = NewImage(tccb, white);
  if (!image) return nullptr;
  // A copy is drawn, since the settings changed below would otherwise stay on the layer's own
  // text.
  std::unique_ptr<QonZBSBase> clone(text->Clone());
  auto* drawer = dynamic_cast<QonYBSText2IF*>(clone.get());
  if (!drawer) {
    DeleteImage(image);
    return nullptr;
  }
  drawer->SetOversample(0);
  drawer->SetFillMode(0);
  drawer->SetTextColour((colour & 0x00FFFFFFu) | 0xFF000000u);
  const double cx = (content.left + content.right) * 0.5, cy = (content.top + content.bottom) * 0.5;
  // Puts the content's centre on the image's centre. Content 200 x 100 from (0, 0) in an image of
  // 400 x 300 has k = 2 and offset (0, 50), so it covers rows 50 to 250.
  const QonZScaleOffset q(k, QonZVector2(r.Width() * 0.5 - cx * k, r.Height() * 0.5 - cy * k));
  image->ExtendRect(r);
  const int16_t drawn = drawer->RenderText(image, r, q);
  clone.reset();
  if (drawn != 0) {
    DeleteImage(image);
    return nullptr;
  }
  // The height of the placed outline box per line.
  QonZScaleOffset p;
  text->GetPlacement(&p, nullptr);
  double box[4];
  text->GetOutlineBox(box);
  const int32_t lines = std::max(text->GetLineCount(), 1);
  const double s = std::fabs((box[3] - box[1]) * p.GetScale()) / lines;
  // At a line height of 100, style 2 spreads by 1 (1.09 truncated) and style 3 by 13 (13.18
  // truncated). The clamps keep both within the widths SpreadAlpha accepts.
  const int32_t spread = style == 2 ? std::clamp(int32_t(s * 0.01818181818181818 - 0.7272727272727273), 0, 5)
                                    : std::clamp(int32_t(s * 0.13636363636363635 + 5.0 - 5.454545454545454), 10, 30);
  if (SpreadAlpha(image, spread) != 0) {
    DeleteImage(image);
    return nullptr;
  }
  auto* edge = new (std::nothrow) QonZBSBitmap(image);
  if (!edge) {
    DeleteImage(image);
    return nullptr;
  }
  const double ratio = double(f.Width()) / w;
  double dx, dy;
  // A picture 4096 wide fitted to 2048 has ratio 0.5: style 2 shifts by (5, 5), style 3 by (-3,
  // -0.5). Pictures that were not reduced use the inverse ratio, which keeps the factor at 1 or
  // less.
  if (f.Width() < w) {
    dx = style == 2 ? 10 * ratio : -6 * ratio;
    dy = style == 2 ? dx : -ratio;
  } else {
    const double inverse = double(w) / f.Width();
    dx = style == 2 ? 10 * inverse : -4 * inverse;
    dy = style == 2 ? dx : -inverse;
  }
  // Dividing by k undoes the enlargement of the drawing: a text at scale 1 drawn with k = 2 is
  // placed at 0.5.
  edge->SetPlacement(QonZScaleOffset(p.GetScale() / k, QonZVector2(placed.left + dx, placed.top + dy)), nullptr);
  SetOpacity(edge, uint8_t(colour >> 24));
  return edge;
}

}  // namespace

// A null object fails the cast and gives null as well. The result belongs to the caller until a
// layer accepts it.
QonZBSBase* MakeTextEdge(QonZBSBase* object, const QonZRect& picture, TccbCreateFunction tccb) {
  auto* text = dynamic_cast<QonYBSText2IF*>(object);
  if (!text || !tccb) return nullptr;
  const uint8_t style = text->GetEdgeStyle();
  const uint32_t colour = text->GetEdgeColour();
  if (style == 0 || style == 1) return PolygonEdge(text, colour, tccb);
  if (style == 2 || style == 3) return BitmapEdge(text, style, colour, picture, tccb);
  return nullptr;
}

void AddTextEdges(QonZLayer* layer, TccbCreateFunction tccb) {
  if (!layer || !tccb) return;
  // The count is read anew on each pass because insertions raise it. With a photo and texts A and
  // B, the edge of A goes in at 1, A moves to 2, and the next pass looks at 3, which is B.
  for (int32_t i = 1; i < layer->GetCount(); ++i) {
    QonZBSBase* o = layer->GetElement(i);
    if (!o || !o->IsTextObject()) continue;
    QonZRect picture;
    GetRectByIndex(layer, &picture, 0, 0);
    QonZBSBase* edge = MakeTextEdge(o, picture, tccb);
    if (!edge) continue;
    if (layer->InsertElement(edge, i, nullptr, nullptr, true, 0) != 0) {
      delete edge;
      continue;
    }
    ++i;  // past the text, now one further up
  }
}
