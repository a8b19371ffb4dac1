// Enhanced metafiles of the drawing layer.
#include "ui/EnhMetafile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <new>

#include "ui/DeviceContext.h"
#include "ui/Font.h"
#include "ui/MetafileBytes.h"
#include "ui/MetafileCanvas.h"

namespace plat {

// Loads, checks, copies and plays back enhanced metafiles, with the UTF-8 and UTF-16 conversions
// and the capped file reader this needs. FromBits is the entrance for bytes from memory, from a
// file or from another metafile: it walks the record chain and keeps its own copy up to the end
// record. PlayEnhMetaFile works out a transform from the metafile's frame to the destination, then
// hands the records in order to an EnhPlayer. The player decodes them and calls a MetaCanvas,
// holding pens, brushes and fonts in a table that create records fill and select records read.
std::string Utf16ToUtf8(const uint8_t* p, size_t units) {
  std::string out;
  auto put = [&](char32_t c) {
    if (c < 0x80) {
      out.push_back(char(c));
    } else if (c < 0x800) {
      out.push_back(char(0xC0 | (c >> 6)));
      out.push_back(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(char(0xE0 | (c >> 12)));
      out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(char(0x80 | (c & 0x3F)));
    } else {
      out.push_back(char(0xF0 | (c >> 18)));
      out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(char(0x80 | (c & 0x3F)));
    }
  };
  for (size_t i = 0; i < units; ++i) {
    const char16_t u = char16_t(p[2 * i] | p[2 * i + 1] << 8);
    if (u >= 0xD800 && u < 0xDC00 && i + 1 < units) {
      const char16_t v = char16_t(p[2 * i + 2] | p[2 * i + 3] << 8);
      if (v >= 0xDC00 && v < 0xE000) {
        // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600.
        put(0x10000 + ((char32_t(u) - 0xD800) << 10) + (v - 0xDC00));
        ++i;
        continue;
      }
    }
    // An unpaired half becomes U+FFFD; the unit after it was not consumed and is judged on its
    // own.
    put(u >= 0xD800 && u < 0xE000 ? char32_t(0xFFFD) : char32_t(u));
  }
  return out;
}

std::u16string Utf8ToUtf16(const std::string& s) {
  std::u16string out;
  for (char32_t c : DecodeUtf8(s)) {
    if (c >= 0x10000) {
      c -= 0x10000;
      out.push_back(char16_t(0xD800 + (c >> 10)));
      out.push_back(char16_t(0xDC00 + (c & 0x3FF)));
    } else {
      out.push_back(char16_t(c));
    }
  }
  return out;
}

// Reads a whole regular file of at most maxBytes. On false, out may have been resized or partly
// filled.
bool ReadRegularFileCapped(const std::string& path, size_t maxBytes, std::vector<uint8_t>* out) {
  // O_NONBLOCK keeps the open from waiting on a pipe without a writer, O_NOCTTY from taking a
  // terminal as the controlling one; the S_ISREG test then turns both away.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return false;
  struct stat st;
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 0 && uint64_t(st.st_size) <= maxBytes;
  if (ok) {
    try {
      out->resize(size_t(st.st_size));
    } catch (const std::bad_alloc&) {
      ok = false;
    }
  }
  size_t done = 0;
  while (ok && done < out->size()) {
    const ssize_t n = ::read(fd, out->data() + done, out->size() - done);
    // An early end means the file shrank after fstat. It fails like a read error, as part of out
    // would hold no file data.
    if (n <= 0) {
      ok = false;
      break;
    }
    done += size_t(n);
  }
  // A file that grew meanwhile is refused rather than cut.
  char extra;
  if (ok && ::read(fd, &extra, 1) != 0) ok = false;
  ::close(fd);
  return ok;
}

namespace {

bool ReadRect(const RecordView& r, size_t off, Rect* out) {
  return r.I32(off, &out->left) && r.I32(off + 4, &out->top) && r.I32(off + 8, &out->right) &&
         r.I32(off + 12, &out->bottom);
}

}  // namespace

// Checks the header and the record chain, then returns a new metafile with its own copy of the
// bytes, or null. The caller owns the result. Operands inside the records are checked when they
// are played.
EnhMetafile* EnhMetafile::FromBits(const void* bits, size_t size) {
  if (!bits || size < 88 || size > kMaxMetafileBytes) return nullptr;
  const RecordView all(static_cast<const uint8_t*>(bits), size);
  uint32_t type = 0, headSize = 0, signature = 0, nBytes = 0;
  all.U32(0, &type);
  all.U32(4, &headSize);
  all.U32(40, &signature);
  all.U32(48, &nBytes);
  if (type != kEmrHeader || headSize < 88 || headSize % 4 != 0 || headSize > size || signature != 0x464D4520)
    return nullptr;
  if (nBytes < headSize || nBytes > size) return nullptr;
  // Every record inside nBytes; the end record closes them.
  size_t at = 0, end = 0;
  while (at + 8 <= nBytes) {
    uint32_t t = 0, s = 0;
    all.U32(at, &t);
    all.U32(at + 4, &s);
    // A size under 8 could leave the walk stuck in place, and the last test keeps the record
    // within the bytes that remain.
    if (s < 8 || s % 4 != 0 || s > nBytes - at) return nullptr;
    at += s;
    if (t == kEmrEof) {
      end = at;
      break;
    }
  }
  if (end == 0) return nullptr;
  EnhMetafile* mf = new (std::nothrow) EnhMetafile;
  if (!mf) return nullptr;
  try {
    // Bytes after the end record are dropped, and h.bytes below is the measured length rather than
    // the one the header states.
    mf->bits_.assign(static_cast<const uint8_t*>(bits), static_cast<const uint8_t*>(bits) + end);
  } catch (const std::bad_alloc&) {
    delete mf;
    return nullptr;
  }
  EnhMetaHeader& h = mf->header_;
  ReadRect(all, 8, &h.bounds);
  ReadRect(all, 24, &h.frame);
  h.bytes = uint32_t(end);
  all.U32(52, &h.records);
  all.U16(56, &h.handles);
  // Limited to the header's stated size, so that later fields are not read out of the next record.
  // A header under 108 bytes has no micrometres; PlayEnhMetaFile uses the millimetres when those
  // are not positive.
  const RecordView head(static_cast<const uint8_t*>(bits), headSize);
  head.I32(72, &h.device.cx);
  head.I32(76, &h.device.cy);
  head.I32(80, &h.millimeters.cx);
  head.I32(84, &h.millimeters.cy);
  if (headSize >= 108) {
    head.I32(100, &h.micrometers.cx);
    head.I32(104, &h.micrometers.cy);
  }
  return mf;
}

EnhMetafile* SetEnhMetaFileBits(size_t size, const void* bits) { return EnhMetafile::FromBits(bits, size); }

// A null buffer asks for the length. A buffer that is too small gets nothing and the answer is 0,
// not a partial copy.
uint32_t GetEnhMetaFileBits(const EnhMetafile* mf, uint32_t size, void* buffer) {
  if (!mf) return 0;
  const uint32_t n = uint32_t(mf->Bits().size());
  if (!buffer) return n;
  if (size < n) return 0;
  std::memcpy(buffer, mf->Bits().data(), n);
  return n;
}

namespace {
std::atomic<int64_t> g_liveMetafiles{0};
}  // namespace

EnhMetafile::EnhMetafile() { ++g_liveMetafiles; }

EnhMetafile::~EnhMetafile() { --g_liveMetafiles; }

int64_t EnhMetafile::Live() { return g_liveMetafiles; }

EnhMetafile* CopyEnhMetaFile(const EnhMetafile* mf) {
  return mf ? EnhMetafile::FromBits(mf->Bits().data(), mf->Bits().size()) : nullptr;
}

bool DeleteEnhMetaFile(EnhMetafile* mf) {
  if (!mf) return false;
  delete mf;
  return true;
}

bool GetEnhMetaFileHeader(const EnhMetafile* mf, EnhMetaHeader* out) {
  if (!mf || !out) return false;
  *out = mf->Header();
  return true;
}

EnhMetafile* GetEnhMetaFile(const std::string& path) {
  std::vector<uint8_t> bytes;
  if (!ReadRegularFileCapped(path, kMaxMetafileBytes, &bytes)) return nullptr;
  return EnhMetafile::FromBits(bytes.data(), bytes.size());
}

// Apart from the header and the end record, these types have a case in EnhPlayer::Record; a type
// added to one belongs in the other.
const std::vector<uint32_t>& KnownEnhMetaRecords() {
  static const std::vector<uint32_t> known = {
      kEmrHeader,         kEmrPolyBezier,       kEmrPolygon,          kEmrPolyline,
      kEmrPolyBezierTo,   kEmrPolylineTo,       kEmrPolyPolygon,      kEmrSetWindowExtEx,
      kEmrSetWindowOrgEx, kEmrSetViewportExtEx, kEmrSetViewportOrgEx, kEmrEof,
      kEmrSetPixelV,      kEmrSetMapMode,       kEmrSetBkMode,        kEmrSetPolyFillMode,
      kEmrSetRop2,        kEmrSetTextAlign,     kEmrSetTextColor,     kEmrSetBkColor,
      kEmrMoveToEx,       kEmrIntersectClipRect, kEmrSaveDc,          kEmrRestoreDc,
      kEmrSelectObject,   kEmrCreatePen,        kEmrCreateBrushIndirect, kEmrDeleteObject,
      kEmrEllipse,        kEmrRectangle,        kEmrLineTo,           kEmrBeginPath,
      kEmrEndPath,        kEmrCloseFigure,      kEmrFillPath,         kEmrStrokeAndFillPath,
      kEmrStrokePath,     kEmrAbortPath,        kEmrExtSelectClipRgn, kEmrStretchDiBits,
      kEmrExtCreateFontIndirectW, kEmrExtTextOutW, kEmrPolyBezier16,  kEmrPolygon16,
      kEmrPolyline16,     kEmrPolyBezierTo16,   kEmrPolylineTo16,     kEmrPolyPolygon16,
  };
  return known;
}

namespace {

using Pts = std::vector<std::pair<double, double>>;

// Points of a poly record: count at 24, points at 28 (8 or 4 bytes each).
bool ReadPoints(const RecordView& r, size_t countAt, size_t pointsAt, bool small, uint32_t count, Pts* out) {
  const size_t each = small ? 4 : 8;
  (void)countAt;
  // Has makes sure pointsAt lies in the record before the subtraction. The limit also bounds the
  // reserve: a 60-byte record with points at 28 holds at most 8 small ones.
  if (!r.Has(pointsAt, 0) || count > (r.Size() - pointsAt) / each) return false;
  out->clear();
  out->reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    if (small) {
      int16_t x = 0, y = 0;
      r.I16(pointsAt + 4 * i, &x);
      r.I16(pointsAt + 4 * i + 2, &y);
      out->emplace_back(x, y);
    } else {
      int32_t x = 0, y = 0;
      r.I32(pointsAt + 8 * i, &x);
      r.I32(pointsAt + 8 * i + 4, &y);
      out->emplace_back(x, y);
    }
  }
  return true;
}

FontDescription LogFontW(const RecordView& r, size_t at) {
  FontDescription d;
  int32_t weight = 0;
  uint8_t italic = 0, underline = 0, strike = 0, charset = 0, quality = 0;
  r.I32(at, &d.height);
  r.I32(at + 4, &d.width);
  r.I32(at + 16, &weight);
  r.U8(at + 20, &italic);
  r.U8(at + 21, &underline);
  r.U8(at + 22, &strike);
  r.U8(at + 23, &charset);
  r.U8(at + 26, &quality);
  // Weight 0 means unspecified and becomes normal; others are forced into 1 to 1000.
  d.weight = weight == 0 ? kWeightNormal : std::clamp(weight, 1, 1000);
  d.italic = italic != 0;
  d.underline = underline != 0;
  d.strikeOut = strike != 0;
  d.charSet = charset;
  d.quality = quality;
  size_t units = 0;
  // Stops at the first zero unit, after 32 units or at the record's end, so a name without a
  // terminator still ends.
  while (units < 32 && r.Has(at + 28 + 2 * units, 2) &&
         (r.Data()[at + 28 + 2 * units] | r.Data()[at + 29 + 2 * units]) != 0)
    ++units;
  d.faceName = Utf16ToUtf8(r.Data() + at + 28, units);
  return d;
}

// Replays the records of one metafile onto a canvas. Create records fill the object table and
// select records look objects up by the same index, so records must arrive in file order.
class EnhPlayer {
public:
  EnhPlayer(MetaCanvas* c, uint16_t handles) : c_(c), objects_(std::max<size_t>(handles, 1)) {}

  void Record(uint32_t type, const RecordView& r);

private:
  // Null for index 0 and for an index beyond the header's handle count; the callers then skip the
  // record.
  MetaObject* Slot(uint32_t ih) { return ih > 0 && ih < objects_.size() ? &objects_[ih] : nullptr; }

  MetaCanvas* c_;
  std::vector<MetaObject> objects_;
};

// Offsets count from the start of the record, with operands from 8 on, after type and size. A case
// leaves early when an operand it needs is cut off.
void EnhPlayer::Record(uint32_t type, const RecordView& r) {
  int32_t a = 0, b = 0;
  uint32_t u = 0;
  Rect rc;
  Pts pts;
  switch (type) {
    case kEmrSetWindowExtEx:
      if (r.I32(8, &a) && r.I32(12, &b)) c_->SetWindowExt(a, b);
      break;
    case kEmrSetWindowOrgEx:
      if (r.I32(8, &a) && r.I32(12, &b)) c_->SetWindowOrg(a, b);
      break;
    case kEmrSetViewportExtEx:
      if (r.I32(8, &a) && r.I32(12, &b)) c_->SetViewportExt(a, b);
      break;
    case kEmrSetViewportOrgEx:
      if (r.I32(8, &a) && r.I32(12, &b)) c_->SetViewportOrg(a, b);
      break;
    case kEmrSetPixelV:
      if (r.I32(8, &a) && r.I32(12, &b) && r.U32(16, &u)) c_->SetPixel(a, b, u & 0xFFFFFF);
      break;
    case kEmrSetMapMode:
      if (r.U32(8, &u)) c_->SetMapMode(int32_t(u));
      break;
    case kEmrSetBkMode:
      if (r.U32(8, &u)) c_->SetBkMode(int32_t(u));
      break;
    case kEmrSetPolyFillMode:
      if (r.U32(8, &u)) c_->SetPolyFillMode(int32_t(u));
      break;
    case kEmrSetRop2:
      if (r.U32(8, &u)) c_->SetROP2(int32_t(u));
      break;
    case kEmrSetTextAlign:
      if (r.U32(8, &u)) c_->SetTextAlign(u);
      break;
    case kEmrSetTextColor:
      if (r.U32(8, &u)) c_->SetTextColor(u & 0xFFFFFF);
      break;
    case kEmrSetBkColor:
      if (r.U32(8, &u)) c_->SetBkColor(u & 0xFFFFFF);
      break;
    case kEmrMoveToEx:
      if (r.I32(8, &a) && r.I32(12, &b)) c_->MoveTo(a, b);
      break;
    case kEmrLineTo:
      if (r.I32(8, &a) && r.I32(12, &b)) c_->LineTo(a, b);
      break;
    case kEmrIntersectClipRect:
      if (ReadRect(r, 8, &rc)) c_->IntersectClipRect(rc.left, rc.top, rc.right, rc.bottom);
      break;
    case kEmrSaveDc:
      c_->SaveDC();
      break;
    case kEmrRestoreDc:
      if (r.I32(8, &a)) c_->RestoreDC(a);
      break;
    case kEmrSelectObject:
      if (!r.U32(8, &u)) break;
      // The high bit selects a stock object by number, as EnhMetaRecorder::Select writes it; other
      // values index the table.
      if (u & 0x80000000u) {
        c_->SelectStockObject(u & 0x7FFFFFFFu);
      } else if (MetaObject* o = Slot(u)) {
        c_->SelectObject(*o);
      }
      break;
    case kEmrDeleteObject:
      if (r.U32(8, &u))
        if (MetaObject* o = Slot(u)) *o = MetaObject{};
      break;
    case kEmrCreatePen: {
      uint32_t style = 0, colour = 0;
      if (!r.U32(8, &u) || !r.U32(12, &style) || !r.I32(16, &a) || !r.U32(24, &colour)) break;
      if (MetaObject* o = Slot(u)) {
        o->kind = MetaObject::kPen;
        // Style 5 in the low four bits is the null pen; dashed pens and the like play as solid.
        // The word at 20, the vertical half of the width, is passed over.
        o->pen = Pen{(style & 0xF) == 5 ? kPenNull : kPenSolid, std::max(0, a), colour & 0xFFFFFF};
      }
      break;
    }
    case kEmrCreateBrushIndirect: {
      uint32_t style = 0, colour = 0;
      if (!r.U32(8, &u) || !r.U32(12, &style) || !r.U32(16, &colour)) break;
      if (MetaObject* o = Slot(u)) {
        o->kind = MetaObject::kBrush;
        o->brush = style == 1 ? NullBrush() : SolidBrush(colour & 0xFFFFFF);
      }
      break;
    }
    case kEmrExtCreateFontIndirectW:
      if (!r.U32(8, &u) || !r.Has(12, 92)) break;
      if (MetaObject* o = Slot(u)) {
        o->kind = MetaObject::kFont;
        o->font = LogFontW(r, 12);
      }
      break;
    case kEmrRectangle:
      if (ReadRect(r, 8, &rc)) c_->Rectangle(rc.left, rc.top, rc.right, rc.bottom);
      break;
    case kEmrEllipse:
      if (ReadRect(r, 8, &rc)) c_->Ellipse(rc.left, rc.top, rc.right, rc.bottom);
      break;
    case kEmrPolyBezier:
    case kEmrPolygon:
    case kEmrPolyline:
    case kEmrPolyBezierTo:
    case kEmrPolylineTo:
    case kEmrPolyBezier16:
    case kEmrPolygon16:
    case kEmrPolyline16:
    case kEmrPolyBezierTo16:
    case kEmrPolylineTo16: {
      const bool small = type >= kEmrPolyBezier16;
      if (!r.U32(24, &u) || !ReadPoints(r, 24, 28, small, u, &pts)) break;
      // Folds the 16-bit types onto the 32-bit ones, which relies on both groups being numbered in
      // the same order. So kEmrPolyline16, two places into its group, becomes kEmrPolyline.
      const uint32_t kind = small ? type - kEmrPolyBezier16 + kEmrPolyBezier : type;
      if (kind == kEmrPolyBezier) c_->PolyBezier(pts, false);
      if (kind == kEmrPolyBezierTo) c_->PolyBezier(pts, true);
      if (kind == kEmrPolygon) c_->Polyline(pts, true);
      if (kind == kEmrPolyline) c_->Polyline(pts, false);
      if (kind == kEmrPolylineTo) c_->PolylineTo(pts);
      break;
    }
    case kEmrPolyPolygon:
    case kEmrPolyPolygon16: {
      const bool small = type == kEmrPolyPolygon16;
      uint32_t polys = 0, total = 0;
      if (!r.U32(24, &polys) || !r.U32(28, &total)) break;
      if (polys > (r.Size() - 32) / 4) break;
      const size_t pointsAt = 32 + size_t(polys) * 4;
      if (!ReadPoints(r, 28, pointsAt, small, total, &pts)) break;
      std::vector<Pts> figures;
      size_t next = 0;
      bool ok = true;
      for (uint32_t i = 0; i < polys && ok; ++i) {
        uint32_t n = 0;
        r.U32(32 + 4 * size_t(i), &n);
        // next never passes pts.size(), so the subtraction cannot wrap. A figure asking for more
        // points than remain drops the whole record; points left over at the end are ignored.
        if (n > pts.size() - next) {
          ok = false;
          break;
        }
        figures.emplace_back(pts.begin() + long(next), pts.begin() + long(next + n));
        next += n;
      }
      if (ok) c_->PolyPolygon(figures);
      break;
    }
    case kEmrBeginPath: c_->BeginPath(); break;
    case kEmrEndPath: c_->EndPath(); break;
    case kEmrCloseFigure: c_->CloseFigure(); break;
    case kEmrAbortPath: c_->AbortPath(); break;
    case kEmrFillPath: c_->FillPath(); break;
    case kEmrStrokePath: c_->StrokePath(); break;
    case kEmrStrokeAndFillPath: c_->StrokeAndFillPath(); break;
    case kEmrExtSelectClipRgn: {
      uint32_t cb = 0, mode = 0, count = 0;
      if (!r.U32(8, &cb) || !r.U32(12, &mode)) break;
      if (cb == 0) {
        // No region data means no clipping, and makes sense only with copy; with other modes the
        // record is ignored.
        if (mode == kRgnCopy) c_->ClipRegion(nullptr, kRgnCopy);
        break;
      }
      // The rectangle count is held against cb, itself inside the record, so the reads from 48 (16
      // plus the 32-byte region header) stay within it.
      if (!r.Has(16, cb) || cb < 32 || !r.U32(24, &count) || count > (cb - 32) / 16) break;
      std::vector<Rect> rects(count);
      for (uint32_t i = 0; i < count; ++i) ReadRect(r, 48 + 16 * size_t(i), &rects[i]);
      if (mode == kRgnCopy || mode == kRgnAnd || mode == kRgnOr || mode == kRgnDiff)
        c_->ClipRegion(&rects, int32_t(mode));
      break;
    }
    case kEmrStretchDiBits: {
      int32_t xd, yd, xs, ys, cxs, cys, cxd, cyd;
      uint32_t offBmi, cbBmi, offBits, cbBits, usage, rop;
      if (!r.I32(24, &xd) || !r.I32(28, &yd) || !r.I32(32, &xs) || !r.I32(36, &ys) || !r.I32(40, &cxs) ||
          !r.I32(44, &cys) || !r.U32(48, &offBmi) || !r.U32(52, &cbBmi) || !r.U32(56, &offBits) ||
          !r.U32(60, &cbBits) || !r.U32(64, &usage) || !r.U32(68, &rop) || !r.I32(72, &cxd) || !r.I32(76, &cyd))
        break;
      // Plain copies with RGB colour tables are played; other raster operations and usages are
      // skipped. Both byte ranges must lie in the record, as the canvas gets raw pointers into it.
      if (usage != 0 || rop != kSrcCopy || !r.Has(offBmi, cbBmi) || !r.Has(offBits, cbBits)) break;
      c_->StretchDib(xd, yd, cxd, cyd, xs, ys, cxs, cys, r.Data() + offBits, cbBits, r.Data() + offBmi, cbBmi);
      break;
    }
    case kEmrExtTextOutW: {
      int32_t x, y;
      uint32_t n, offString, options;
      if (!r.I32(36, &x) || !r.I32(40, &y) || !r.U32(44, &n) || !r.U32(48, &offString) || !r.U32(52, &options))
        break;
      // n is capped before it is doubled. The advances stored after the string are not read.
      if (n > r.Size() / 2 || !r.Has(offString, size_t(n) * 2)) break;
      const std::string text = Utf16ToUtf8(r.Data() + offString, n);
      const bool withRect = (options & (kEtoOpaque | kEtoClipped)) != 0 && ReadRect(r, 56, &rc);
      c_->Text(x, y, text, options, withRect ? &rc : nullptr);
      break;
    }
    default:
      break;  // unknown records, comments and escapes do nothing
  }
}

}  // namespace

// Fits the metafile's frame onto dest, given in dc's logical units. False means nothing was
// played: a null argument, nesting too deep, or an empty frame or destination. Records skipped
// along the way do not change the answer.
bool PlayEnhMetaFile(DeviceContext* dc, const EnhMetafile* mf, const Rect& dest) {
  if (!dc || !mf) return false;
  MetaPlayDepth depth;
  if (depth.TooDeep()) return false;
  const EnhMetaHeader& h = mf->Header();
  // The frame in pixels of the reference device.
  double fl, ft, fr, fb;
  // A frame that EnhMetaRecorder::Close derived from the bounds is recognised by the same formula,
  // and the bounds are used instead to avoid its rounding: 7 pixels are stored as 185, which would
  // come back as 6.99.
  const auto at96 = [](int32_t px) { return int32_t(std::lround(double(px) * 2540.0 / 96.0)); };
  if (h.frame.left == at96(h.bounds.left) && h.frame.top == at96(h.bounds.top) &&
      h.frame.right == at96(h.bounds.right) && h.frame.bottom == at96(h.bounds.bottom)) {
    fl = h.bounds.left, ft = h.bounds.top, fr = h.bounds.right, fb = h.bounds.bottom;
  } else {
    double kx = 96.0 / 2540.0, ky = 96.0 / 2540.0;
    if (h.micrometers.cx > 0 && h.micrometers.cy > 0 && h.device.cx > 0 && h.device.cy > 0) {
      // Pixels per hundredth of a millimetre: 1920 pixels over 508000 micrometres give 0.0378, the
      // same as 96 per inch.
      kx = 10.0 * h.device.cx / h.micrometers.cx, ky = 10.0 * h.device.cy / h.micrometers.cy;
    } else if (h.millimeters.cx > 0 && h.millimeters.cy > 0 && h.device.cx > 0 && h.device.cy > 0) {
      kx = double(h.device.cx) / (100.0 * h.millimeters.cx), ky = double(h.device.cy) / (100.0 * h.millimeters.cy);
    }
    fl = h.frame.left * kx, fr = h.frame.right * kx, ft = h.frame.top * ky, fb = h.frame.bottom * ky;
  }
  // Written as negations so that a NaN is refused too. A dest with right below left passes and
  // mirrors the picture through a negative scale.
  if (!(fr > fl) || !(fb > ft) || dest.right == dest.left || dest.bottom == dest.top) return false;
  // Reference pixels to destination logical units, then to its pixels.
  const MapState& m = dc->Mapping();
  AxisAffine o;
  // A frame from 0 to 100 onto dest 50 to 250 gives ax = 2 and bx = 50, so 100 lands on 250.
  const double ax = double(dest.right - dest.left) / (fr - fl), ay = double(dest.bottom - dest.top) / (fb - ft);
  const double bx = dest.left - fl * ax, by = dest.top - ft * ay;
  // Folds in dc's own window and viewport mapping, so o leads from reference pixels straight to
  // device pixels.
  const double kx = double(m.viewportExt.cx) / m.windowExt.cx, ky = double(m.viewportExt.cy) / m.windowExt.cy;
  o.ax = ax * kx;
  o.bx = m.viewportOrg.x + (bx - m.windowOrg.x) * kx;
  o.ay = ay * ky;
  o.by = m.viewportOrg.y + (by - m.windowOrg.y) * ky;
  MetaCanvas canvas(dc, o, MapState{});
  EnhPlayer player(&canvas, h.handles);
  const std::vector<uint8_t>& bits = mf->Bits();
  size_t at = 0;
  while (at + 8 <= bits.size()) {
    const RecordView head(bits.data() + at, bits.size() - at);
    uint32_t type = 0, size = 0;
    head.U32(0, &type);
    head.U32(4, &size);
    if (size < 8 || size > bits.size() - at) break;
    if (type == kEmrEof) break;
    // The view covers just this record, so a wrong count inside it cannot reach the next one. The
    // header record is passed too and falls to the default case.
    player.Record(type, RecordView(bits.data() + at, size));
    at += size;
  }
  return true;
}

}  // namespace plat
