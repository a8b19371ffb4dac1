// Windows metafiles of the drawing layer.
#include "ui/WinMetafile.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/CodePage.h"
#include "ui/DeviceContext.h"
#include "ui/EnhMetafile.h"
#include "ui/MetafileBytes.h"
#include "ui/MetafileCanvas.h"

namespace plat {

// Checks and copies 16-bit metafile bits, then replays them by turning each record into calls on a
// MetaCanvas. FromBits accepts data only if a walk over the record sizes reaches an end record,
// and the handle keeps the bytes up to there. PlayMetaFile repeats that walk and gives each
// record, as a view of just its own bytes, to a WinPlayer, which holds the object table and the
// current character set between records. Measuring the bounds is a play into a recording context
// whose header is then read.
WinMetafile* WinMetafile::FromBits(const void* bits, size_t size) {
  if (!bits || size < 18 || size > kMaxMetafileBytes) return nullptr;
  // The size test above covers the 18 header bytes, so the results of the three header reads need
  // no check.
  const RecordView all(static_cast<const uint8_t*>(bits), size);
  uint16_t type = 0, headWords = 0, objects = 0;
  all.U16(0, &type);
  all.U16(2, &headWords);
  all.U16(10, &objects);
  if ((type != 1 && type != 2) || headWords != 9) return nullptr;
  size_t at = 18, end = 0;
  while (at + 6 <= size) {
    uint32_t words = 0;
    uint16_t function = 0;
    all.U32(at, &words);
    all.U16(at + 4, &function);
    // A record is at least its own 3-word head, which also keeps the walk moving. Comparing in
    // words avoids overflow: with 22 bytes left, at most 11 words are accepted.
    if (words < 3 || words > (size - at) / 2) return nullptr;
    at += size_t(words) * 2;
    if (function == kMetaEof) {
      end = at;
      break;
    }
  }
  // Running out of data without an end record refuses the whole input.
  if (end == 0) return nullptr;
  WinMetafile* mf = new (std::nothrow) WinMetafile;
  if (!mf) return nullptr;
  // Both allocation failures, of the object and of its bytes, come out as null instead of an
  // exception.
  try {
    mf->bits_.assign(static_cast<const uint8_t*>(bits), static_cast<const uint8_t*>(bits) + end);
  } catch (const std::bad_alloc&) {
    delete mf;
    return nullptr;
  }
  mf->objects_ = objects;
  return mf;
}

WinMetafile* SetMetaFileBitsEx(size_t size, const void* bits) { return WinMetafile::FromBits(bits, size); }

uint32_t GetMetaFileBitsEx(const WinMetafile* mf, uint32_t size, void* buffer) {
  if (!mf) return 0;
  const uint32_t n = uint32_t(mf->Bits().size());
  // A null buffer asks for the size needed. A buffer that is too small gets nothing, not a part.
  if (!buffer) return n;
  if (size < n) return 0;
  std::memcpy(buffer, mf->Bits().data(), n);
  return n;
}

WinMetafile* CopyMetaFile(const WinMetafile* mf) {
  // The stored bytes end with their end record, so they pass the same checks again; the copy is
  // independent of the source.
  return mf ? WinMetafile::FromBits(mf->Bits().data(), mf->Bits().size()) : nullptr;
}

bool DeleteMetaFile(WinMetafile* mf) {
  if (!mf) return false;
  delete mf;
  return true;
}

// Lists the functions that Record has a case for, plus the end record that stops the play. Escapes
// are not in it. A new case in Record belongs here too.
const std::vector<uint16_t>& KnownWinMetaRecords() {
  static const std::vector<uint16_t> known = {
      kMetaEof,           kMetaSaveDc,          kMetaSetBkMode,         kMetaSetMapMode,    kMetaSetRop2,
      kMetaSetPolyFillMode, kMetaRestoreDc,     kMetaSelectObject,      kMetaSetTextAlign,  kMetaDeleteObject,
      kMetaSetBkColor,    kMetaSetTextColor,    kMetaSetWindowOrg,      kMetaSetWindowExt,  kMetaSetViewportOrg,
      kMetaSetViewportExt, kMetaLineTo,         kMetaMoveTo,            kMetaCreatePenIndirect,
      kMetaCreateFontIndirect, kMetaCreateBrushIndirect, kMetaPolygon,  kMetaPolyline,      kMetaIntersectClipRect,
      kMetaEllipse,       kMetaRectangle,       kMetaSetPixel,          kMetaTextOut,       kMetaPolyPolygon,
      kMetaExtTextOut,    kMetaDibStretchBlt,   kMetaStretchDib,
  };
  return known;
}

namespace {

using Pts = std::vector<std::pair<double, double>>;

bool ReadPoints16(const RecordView& r, size_t at, uint32_t count, Pts* out) {
  // Has(at, 0) first proves that at lies within the record, so the subtraction cannot wrap. A
  // 20-byte record with points at 8 holds at most 3.
  if (!r.Has(at, 0) || count > (r.Size() - at) / 4) return false;
  out->clear();
  for (uint32_t i = 0; i < count; ++i) {
    int16_t x = 0, y = 0;
    r.I16(at + 4 * i, &x);
    r.I16(at + 4 * i + 2, &y);
    out->emplace_back(x, y);
  }
  return true;
}

// Turns record text into UTF-8, through code page 932 for the Shift-JIS character set and 1252 for
// others.
std::string AnsiText(const uint8_t* p, size_t n, int32_t charSet) {
  std::u16string wide;
  const int cp = charSet == kShiftJisCharset ? 932 : 1252;
  // When the conversion fails each byte is taken as the code point of the same value: 0xE9 becomes
  // 0xC3 0xA9.
  if (!MultiByteToUtf16(cp, reinterpret_cast<const char*>(p), n, wide)) {
    std::string latin;
    for (size_t i = 0; i < n; ++i) {
      const uint8_t c = p[i];
      if (c < 0x80) {
        latin.push_back(char(c));
      } else {
        latin.push_back(char(0xC0 | (c >> 6)));
        latin.push_back(char(0x80 | (c & 0x3F)));
      }
    }
    return latin;
  }
  std::vector<uint8_t> le;
  // Utf16ToUtf8 is given little-endian bytes, but its count is in 16-bit units.
  for (char16_t u : wide) le.push_back(uint8_t(u)), le.push_back(uint8_t(u >> 8));
  return Utf16ToUtf8(le.data(), wide.size());
}

// Sizes of a packed DIB at p (n bytes): header with masks or table, pixels.
bool SplitDib(const uint8_t* p, size_t n, size_t* infoBytes) {
  if (n < sizeof(BitmapInfoHeader)) return false;
  BitmapInfoHeader h;
  // Copied out because p carries no promise of alignment.
  std::memcpy(&h, p, sizeof h);
  if (h.size < 40 || h.size > n) return false;
  uint64_t colours = h.clrUsed;
  // A zero colour count on a palette bitmap means the full table: 8 bits give 256 entries, 1024
  // bytes, so the pixels start at 1064 after a 40-byte header.
  if (colours == 0 && h.bitCount <= 8) colours = uint64_t{1} << h.bitCount;
  uint64_t extra = colours * 4;
  // The three masks follow a 40-byte header; larger headers hold them inside.
  if (h.compression == kBitmapBitFields && h.size == 40) extra += 12;
  if (h.size + extra > n) return false;
  *infoBytes = size_t(h.size + extra);
  return true;
}

class WinPlayer {
public:
  // The table keeps this size for the whole play, with at least one slot.
  WinPlayer(MetaCanvas* c, uint16_t objects) : c_(c), objects_(std::max<size_t>(objects, 1)) {}
  void Record(uint16_t function, const RecordView& r);

private:
  // Create records carry no index: an object gets the lowest empty slot, and later records count
  // on that number. With a full table the new object is dropped.
  MetaObject* Free() {
    for (MetaObject& o : objects_)
      if (o.kind == MetaObject::kNone) return &o;
    return nullptr;
  }
  MetaCanvas* c_;
  std::vector<MetaObject> objects_;
  // Character set of the font selected last; text records are decoded with it.
  int32_t charSet_ = 0;
};

// Offsets count from the start of the record, so the first parameter is at 6, after the size and
// the function. A record whose fields do not fit is skipped and the play goes on.
void WinPlayer::Record(uint16_t function, const RecordView& r) {
  int16_t a = 0, b = 0, cc = 0, d = 0;
  uint16_t u = 0;
  uint32_t colour = 0;
  Pts pts;
  switch (function) {
    case kMetaSetBkMode:
      if (r.U16(6, &u)) c_->SetBkMode(u);
      break;
    case kMetaSetMapMode:
      if (r.U16(6, &u)) c_->SetMapMode(u);
      break;
    case kMetaSetRop2:
      if (r.U16(6, &u)) c_->SetROP2(u);
      break;
    case kMetaSetPolyFillMode:
      if (r.U16(6, &u)) c_->SetPolyFillMode(u);
      break;
    case kMetaSetTextAlign:
      if (r.U16(6, &u)) c_->SetTextAlign(u);
      break;
    case kMetaSetBkColor:
      if (r.U32(6, &colour)) c_->SetBkColor(colour & 0xFFFFFF);
      break;
    case kMetaSetTextColor:
      if (r.U32(6, &colour)) c_->SetTextColor(colour & 0xFFFFFF);
      break;
    case kMetaSetWindowOrg:
      // Parameters are stored last one first, so y comes before x, here and in the records below.
      if (r.I16(6, &a) && r.I16(8, &b)) c_->SetWindowOrg(b, a);
      break;
    case kMetaSetWindowExt:
      if (r.I16(6, &a) && r.I16(8, &b)) c_->SetWindowExt(b, a);
      break;
    case kMetaSetViewportOrg:
      if (r.I16(6, &a) && r.I16(8, &b)) c_->SetViewportOrg(b, a);
      break;
    case kMetaSetViewportExt:
      if (r.I16(6, &a) && r.I16(8, &b)) c_->SetViewportExt(b, a);
      break;
    case kMetaLineTo:
      if (r.I16(6, &a) && r.I16(8, &b)) c_->LineTo(b, a);
      break;
    case kMetaMoveTo:
      if (r.I16(6, &a) && r.I16(8, &b)) c_->MoveTo(b, a);
      break;
    case kMetaIntersectClipRect:
      // Stored as bottom, right, top, left, hence the reversed arguments.
      if (r.I16(6, &a) && r.I16(8, &b) && r.I16(10, &cc) && r.I16(12, &d)) c_->IntersectClipRect(d, cc, b, a);
      break;
    case kMetaRectangle:
      if (r.I16(6, &a) && r.I16(8, &b) && r.I16(10, &cc) && r.I16(12, &d)) c_->Rectangle(d, cc, b, a);
      break;
    case kMetaEllipse:
      if (r.I16(6, &a) && r.I16(8, &b) && r.I16(10, &cc) && r.I16(12, &d)) c_->Ellipse(d, cc, b, a);
      break;
    case kMetaSetPixel:
      if (r.U32(6, &colour) && r.I16(10, &a) && r.I16(12, &b)) c_->SetPixel(b, a, colour & 0xFFFFFF);
      break;
    case kMetaPolygon:
    case kMetaPolyline:
      // The flag tells the canvas whether to close the figure.
      if (r.U16(6, &u) && ReadPoints16(r, 8, u, &pts)) c_->Polyline(pts, function == kMetaPolygon);
      break;
    case kMetaPolyPolygon: {
      if (!r.U16(6, &u) || u > (r.Size() - 8) / 2) break;
      std::vector<Pts> figures;
      // The points of all figures follow the whole list of counts: with 2 figures the counts are
      // at 8 and 10 and the points start at 12.
      size_t at = 8 + size_t(u) * 2;
      bool ok = true;
      for (uint16_t i = 0; i < u && ok; ++i) {
        uint16_t n = 0;
        r.U16(8 + 2 * size_t(i), &n);
        Pts f;
        ok = ReadPoints16(r, at, n, &f);
        at += size_t(n) * 4;
        figures.push_back(std::move(f));
      }
      // One figure that does not fit drops the whole record.
      if (ok) c_->PolyPolygon(figures);
      break;
    }
    case kMetaTextOut: {
      if (!r.U16(6, &u) || !r.Has(8, u)) break;
      // The string is padded to an even length: 5 characters from 8 put y at 14 and x at 16.
      const size_t after = 8 + (size_t(u) + 1) / 2 * 2;
      if (!r.I16(after, &a) || !r.I16(after + 2, &b)) break;
      c_->Text(b, a, AnsiText(r.Data() + 8, u, charSet_), 0, nullptr);
      break;
    }
    case kMetaExtTextOut: {
      uint16_t n = 0, opts = 0;
      if (!r.I16(6, &a) || !r.I16(8, &b) || !r.U16(10, &n) || !r.U16(12, &opts)) break;
      size_t at = 14;
      Rect rc;
      const bool withRect = (opts & (kEtoOpaque | kEtoClipped)) != 0;
      // The rectangle is present only with one of these two options; it moves the string from 14
      // to 22.
      if (withRect) {
        int16_t l, t, rr, bb;
        if (!r.I16(14, &l) || !r.I16(16, &t) || !r.I16(18, &rr) || !r.I16(20, &bb)) break;
        rc = Rect{l, t, rr, bb};
        at = 22;
      }
      if (!r.Has(at, n)) break;
      c_->Text(b, a, AnsiText(r.Data() + at, n, charSet_), opts, withRect ? &rc : nullptr);
      break;
    }
    case kMetaSaveDc:
      c_->SaveDC();
      break;
    case kMetaRestoreDc:
      if (r.I16(6, &a)) c_->RestoreDC(a);
      break;
    case kMetaSelectObject:
      if (r.U16(6, &u) && u < objects_.size()) {
        c_->SelectObject(objects_[u]);
        if (objects_[u].kind == MetaObject::kFont) charSet_ = objects_[u].font.charSet;
      }
      break;
    case kMetaDeleteObject:
      // Empties the slot, so the next object created may take this index.
      if (r.U16(6, &u) && u < objects_.size()) objects_[u] = MetaObject{};
      break;
    case kMetaCreatePenIndirect: {
      MetaObject o;
      if (!r.U16(6, &u) || !r.I16(8, &a) || !r.U32(12, &colour)) {
        o.kind = MetaObject::kPen;  // still takes its slot
      } else {
        o.kind = MetaObject::kPen;
        // The style is in the low four bits; styles other than the null pen are drawn solid. The
        // second half of the width, at 10, is not read.
        o.pen = Pen{(u & 0xF) == 5 ? kPenNull : kPenSolid, std::max<int32_t>(0, a), colour & 0xFFFFFF};
      }
      if (MetaObject* s = Free()) *s = o;
      break;
    }
    case kMetaCreateBrushIndirect: {
      MetaObject o;
      o.kind = MetaObject::kBrush;
      if (r.U16(6, &u) && r.U32(8, &colour)) o.brush = u == 1 ? NullBrush() : SolidBrush(colour & 0xFFFFFF);
      // Stored even when its fields could not be read, so that the indices of later objects do not
      // shift.
      if (MetaObject* s = Free()) *s = o;
      break;
    }
    case kMetaCreateFontIndirect: {
      MetaObject o;
      o.kind = MetaObject::kFont;
      int16_t h = 0, w = 0, weight = 0;
      uint8_t italic = 0, underline = 0, strike = 0, charset = 0, quality = 0;
      if (r.I16(6, &h) && r.I16(8, &w) && r.I16(14, &weight) && r.U8(16, &italic) && r.U8(17, &underline) &&
          r.U8(18, &strike) && r.U8(19, &charset) && r.U8(22, &quality)) {
        o.font.height = h;
        o.font.width = w;
        o.font.weight = weight <= 0 ? kWeightNormal : std::min<int32_t>(weight, 1000);
        o.font.italic = italic, o.font.underline = underline, o.font.strikeOut = strike;
        o.font.charSet = charset, o.font.quality = quality;
        // The face name ends at a zero byte, after 32 bytes or with the record, whichever comes
        // first.
        size_t n = 0;
        while (n < 32 && r.Has(24 + n, 1) && r.Data()[24 + n] != 0) ++n;
        // Decoded with the font's own character set, as charSet_ still belongs to the font
        // selected before.
        o.font.faceName = AnsiText(r.Data() + 24, n, charset);
      }
      if (MetaObject* s = Free()) *s = o;
      break;
    }
    case kMetaStretchDib:
    case kMetaDibStretchBlt: {
      const bool stretchDib = function == kMetaStretchDib;
      uint32_t rop = 0;
      int16_t sh, sw, sy, sx, dh, dw, dy, dx;
      // kMetaStretchDib has one more word at 10, so its sizes start two bytes later; that word
      // must be 0 for the record to be drawn.
      const size_t p = stretchDib ? 12 : 10;
      if (!r.U32(6, &rop) || !r.I16(p, &sh) || !r.I16(p + 2, &sw) || !r.I16(p + 4, &sy) || !r.I16(p + 6, &sx) ||
          !r.I16(p + 8, &dh) || !r.I16(p + 10, &dw) || !r.I16(p + 12, &dy) || !r.I16(p + 14, &dx))
        break;
      if (stretchDib && (!r.U16(10, &u) || u != 0)) break;
      const size_t dibAt = p + 16;
      size_t info = 0;
      // Only plain copies are drawn. The Has test keeps the subtraction from wrapping when the
      // record ends before the bitmap.
      if (rop != kSrcCopy || !r.Has(dibAt, 0) || !SplitDib(r.Data() + dibAt, r.Size() - dibAt, &info)) break;
      c_->StretchDib(dx, dy, dw, dh, sx, sy, sw, sh, r.Data() + dibAt + info, r.Size() - dibAt - info,
                     r.Data() + dibAt, info);
      break;
    }
    default:
      break;  // unknown records and escapes do nothing
  }
}

}  // namespace

bool PlayMetaFile(DeviceContext* dc, const WinMetafile* mf) {
  if (!dc || !mf) return false;
  MetaPlayDepth depth;
  if (depth.TooDeep()) return false;
  // The records' logical units go through the context's own mapping.
  const MapState m = dc->Mapping();
  MetaCanvas canvas(dc, AxisAffine{}, m);
  WinPlayer player(&canvas, mf->Objects());
  const std::vector<uint8_t>& bits = mf->Bits();
  size_t at = 18;
  while (at + 6 <= bits.size()) {
    const RecordView head(bits.data() + at, bits.size() - at);
    uint32_t words = 0;
    uint16_t function = 0;
    head.U32(0, &words);
    head.U16(4, &function);
    // The same limits as in FromBits, so at grows by at least 6 each round and the view stays
    // inside the bits.
    if (words < 3 || words > (bits.size() - at) / 2 || function == kMetaEof) break;
    player.Record(function, RecordView(bits.data() + at, size_t(words) * 2));
    at += size_t(words) * 2;
  }
  return true;
}

bool WinMetafileBounds(const WinMetafile* mf, Rect* out) {
  if (!mf || !out) return false;
  std::unique_ptr<DeviceContext> rec = DeviceContext::CreateEnhMetafile();
  if (!PlayMetaFile(rec.get(), mf)) return false;
  EnhMetafile* e = rec->CloseEnhMetafile();
  if (!e) return false;
  const Rect b = e->Header().bounds;
  DeleteEnhMetaFile(e);
  // The bounds are inclusive, so equal edges still mean one pixel; only reversed ones mean that
  // nothing was drawn.
  if (b.right < b.left || b.bottom < b.top) return false;
  *out = b;
  return true;
}

}  // namespace plat
