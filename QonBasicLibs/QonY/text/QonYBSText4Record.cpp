// The stored form of the overlay text layer and its maker part.
#include <climits>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "QonBasicLibs/QonY/text/QonYBSText4.h"
#include "QonBasicLibs/QonY/text/QonYTextBytes.h"
#include "QonBasicLibs/core/QonZFileFormat.h"
#include "QonBasicLibs/core/QonZScaleOffset.h"
#include "QonBasicLibs/core/QonZSpinLock.h"
#include "QonBasicLibs/drawing/QonZBSRecordBytes.h"
#include "QonBasicLibs/tiles/QonZTccb.h"
#include "QonBasicLibs/tiles/QonZTccbSection.h"
#include "QonBasicLibs/tiles/QonZTccbStream.h"
#include "ui/Font.h"

using qon_bs::GetF64;
using qon_bs::GetI32;
using qon_bs::GetU32;
using qon_bs::PutF64;
using qon_bs::PutI32;
using qon_bs::PutU32;

namespace {

// Writes the text layer to a stream and reads it back. WriteTo puts down a provisional head, the
// base part and the maker part, then returns to fill in the offsets it has learned. ReadFrom
// checks the head, reads the maker part into a clone, puts the clone in place of the maker and
// only then goes back for the base part. The maker's own methods handle outline, edge and figures,
// and each reader must follow its writer's order and byte positions exactly.
constexpr int32_t kVersion = 4;
constexpr int32_t kFillTexture = 2;
// Answers a count or offset that reaches beyond the readable bytes, and a texture that yields no
// image.
constexpr int16_t kNotReadWhole = -10707;
// Answers a version outside 1 to 4 or a font block size below kFontRecordSize.
constexpr int16_t kBadVersion = -10708;

void PutRect(uint8_t* at, const QonZRect& r) {
  PutI32(at, r.left);
  PutI32(at + 4, r.top);
  PutI32(at + 8, r.right);
  PutI32(at + 12, r.bottom);
}
QonZRect GetRect(const uint8_t* at) {
  return QonZRect(GetI32(at, false), GetI32(at + 4, false), GetI32(at + 8, false), GetI32(at + 12, false));
}

// The chunk's end is the limit, or the file size when the chunk end is negative. A failed Tell or
// a position at the end gives 0, so callers then refuse any count above zero.
int64_t BytesLeft(QonZFileFormat* stream) {
  int64_t pos = 0;
  if (stream->Tell(&pos) != 0) return 0;
  int64_t end = stream->GetChunkEnd();
  if (end < 0) end = stream->GetFileSize();
  return end > pos ? end - pos : 0;
}

void SaveFont(const QonYTextMakerS& m, TextFontBlock* record) {
  uint8_t* b = record->bytes;
  // Clears the block first, so that bytes no field claims are stored as zero and not as leftover
  // stack memory.
  std::memset(b, 0, sizeof record->bytes);
  PutU32(b, 1);
  PutRect(b + 4, m.textRect);
  // The first and third colour bytes trade places: {1, 2, 3, 4} is stored as 3, 2, 1, 4. LoadFont
  // swaps them back; the edge colour is stored unswapped.
  b[20] = m.textColour[2], b[21] = m.textColour[1], b[22] = m.textColour[0], b[23] = m.textColour[3];
  const TextLogFont& f = m.logFont;
  PutI32(b + 24, f.height);
  PutI32(b + 28, f.width);
  PutI32(b + 32, f.escapement);
  PutI32(b + 36, f.orientation);
  PutI32(b + 40, f.weight);
  // These eight bytes fill positions 44 to 51, directly before the 32 bytes of the face name at 52
  // to 83.
  const uint8_t bytes[8] = {f.italic, f.underline, f.strikeOut, f.charSet,
                            f.outPrecision, f.clipPrecision, f.quality, f.pitchAndFamily};
  std::memcpy(b + 44, bytes, 8);
  std::memcpy(b + 52, f.faceName, 32);
  m.QonYTextOutlineInfo::SaveToRecord(record);
  PutU32(b + 104, 3);
  PutI32(b + 124, m.lineCount);
  m.SaveAngle(record);
  b[136] = m.alignment;
  PutI32(b + 140, m.oversample);
}

// The font fields through the font description, with the check that the
// face exists (a missing face is replaced and remembered).
void LoadFont(QonYTextMakerS* m, const TextFontBlock& record) {
  const uint8_t* b = record.bytes;
  m->heightMode = 1;
  m->textRect = GetRect(b + 4);
  m->textColour[0] = b[22], m->textColour[1] = b[21], m->textColour[2] = b[20], m->textColour[3] = b[23];
  TextLogFont& f = m->logFont;
  f.height = GetI32(b + 24, false);
  f.width = GetI32(b + 28, false);
  f.escapement = GetI32(b + 32, false);
  f.orientation = GetI32(b + 36, false);
  f.weight = GetI32(b + 40, false);
  f.italic = b[44], f.underline = b[45], f.strikeOut = b[46], f.charSet = b[47];
  f.outPrecision = b[48], f.clipPrecision = b[49], f.quality = b[50], f.pitchAndFamily = b[51];
  std::memcpy(f.faceName, b + 52, 32);
  // The record may hold 32 bytes without a zero among them, so the end is forced here.
  f.faceName[31] = 0;
  // A probe font with fixed size and weight: only the face name comes from the record, so the
  // result tells about the face alone.
  TextLogFont request;
  request.height = 320;
  request.width = 0;
  request.weight = 400;
  request.charSet = 1;
  std::memcpy(request.faceName, f.faceName, 32);
  const std::shared_ptr<plat::Font> font = plat::Font::CreatePointFont(QonYFontDescription(request));
  const std::string used = font ? font->TextFace() : std::string();
  std::string asked;
  const size_t n = strnlen(f.faceName, sizeof f.faceName);
  // The name is brought to UTF-8 to be comparable with the face the font reports; if that fails,
  // its raw bytes are compared.
  if (!QonYTextToUtf8(std::string_view(f.faceName, n), &asked)) asked.assign(f.faceName, n);
  // The comparison is exact, so a difference in letter case alone counts as a substitution.
  if (font && used == asked) {
    m->faceSubstituted = 0;
  } else {
    // The requested name has to be saved before SetFaceName gives the maker the other face. If no
    // font could be made, the requested name stays in use but is still marked as substituted.
    std::memcpy(m->requestedFace, f.faceName, 32);
    if (font) m->SetFaceName(used);
    m->faceSubstituted = 1;
  }
  m->QonYTextOutlineInfo::LoadFromRecord(record);
  m->lineCount = GetI32(b + 124, false);
  m->angle = GetF64(b + 128, false);
  m->alignment = b[136];
  m->oversample = GetI32(b + 140, false);
}

void SaveLayout(const QonYTextMakerS& m, TextLayoutBlock* record) {
  uint8_t* b = record->bytes;
  std::memset(b, 0, sizeof record->bytes);
  PutI32(b, m.lineHeight);
  m.SaveGeometry(record);
  PutI32(b + 80, m.designHeight);
  PutF64(b + 88, m.layoutScale);
  PutRect(b + 96, m.textRect);
  PutI32(b + 112, m.pathWidth);
  PutI32(b + 116, m.pathHeight);
  PutI32(b + 120, m.refWidth);
  PutI32(b + 124, m.refHeight);
  m.QonYTextMakerTccbTool::SaveTo(record);
  PutI32(b + 148, m.shape);
}

void LoadLayout(QonYTextMakerS* m, const TextLayoutBlock& record) {
  const uint8_t* b = record.bytes;
  m->lineHeight = GetI32(b, false);
  m->LoadGeometry(record);
  m->designHeight = GetI32(b + 80, false);
  m->layoutScale = GetF64(b + 88, false);
  // Both blocks carry the text rectangle. ReadOutline loads the font block first, so the value
  // from this block is the one that remains.
  m->textRect = GetRect(b + 96);
  m->pathWidth = GetI32(b + 112, false);
  m->pathHeight = GetI32(b + 116, false);
  m->refWidth = GetI32(b + 120, false);
  m->refHeight = GetI32(b + 124, false);
  m->QonYTextMakerTccbTool::LoadFrom(record);
  m->shape = GetI32(b + 148, false);
}

}  // namespace

int16_t QonYTextMakerS::WriteOutline(QonZFileFormat* stream) const {
  TextFontBlock font;
  SaveFont(*this, &font);
  int16_t st = stream->WriteData(font.bytes, sizeof font.bytes);
  // A count without both arrays is written as 0, so the count always matches the bytes that follow
  // it.
  const int32_t n = GetCount() > 0 && GetPoints() && GetTypes() ? GetCount() : 0;
  // Four bytes of count, eight per point, then one type byte per point. Three points take 31
  // bytes: points at 4 to 27, types at 28 to 30.
  std::vector<uint8_t> path(4 + size_t(n) * 9);
  PutI32(path.data(), n);
  for (int32_t i = 0; i < n; ++i) {
    PutI32(&path[4 + size_t(i) * 8], GetPoints()[i].x);
    PutI32(&path[8 + size_t(i) * 8], GetPoints()[i].y);
  }
  if (n > 0) std::memcpy(&path[4 + size_t(n) * 8], GetTypes(), size_t(n));
  if (st == 0) st = stream->WriteData(path.data(), int64_t(path.size()));
  TextLayoutBlock layout;
  SaveLayout(*this, &layout);
  if (st == 0) st = stream->WriteData(layout.bytes, sizeof layout.bytes);
  return st;
}

int16_t QonYTextMakerS::ReadOutline(QonZFileFormat* stream) {
  TextFontBlock font;
  int16_t st = stream->ReadData(font.bytes, sizeof font.bytes);
  if (st != 0) return st;
  // The maker is changed from here on, though later reads can still fail. Call this on a copy that
  // can be thrown away, as ReadFrom does.
  LoadFont(this, font);
  uint8_t word[4];
  if ((st = stream->ReadData(word, 4)) != 0) return st;
  const uint32_t n = GetU32(word, false);
  if (n > 0) {
    // The count is checked before memory is requested for it. The product is formed in 64 bits so
    // it cannot wrap; 1000 points need 9000 bytes left in the stream.
    if (n > uint32_t(INT32_MAX) || int64_t{n} * 9 > BytesLeft(stream)) return kNotReadWhole;
    std::vector<uint8_t> raw(size_t(n) * 9);
    if ((st = stream->ReadData(raw.data(), int64_t(raw.size()))) != 0) return st;
    if (!Allocate(static_cast<int32_t>(n))) return QonYBSText4::kFailed;
    for (uint32_t i = 0; i < n; ++i)
      GetPoints()[i] = plat::Point{GetI32(&raw[size_t(i) * 8], false), GetI32(&raw[size_t(i) * 8 + 4], false)};
    std::memcpy(GetTypes(), &raw[size_t(n) * 8], n);
  } else {
    // An empty path must also remove the outline that the clone brought along.
    Clear();
  }
  TextLayoutBlock layout;
  if ((st = stream->ReadData(layout.bytes, sizeof layout.bytes)) != 0) return st;
  LoadLayout(this, layout);
  return 0;
}

int16_t QonYTextMakerS::WriteEdge(QonZFileFormat* stream) const {
  const uint8_t edge[5] = {edgeStyle, edgeColour[0], edgeColour[1], edgeColour[2], edgeColour[3]};
  return stream->WriteData(edge, 5);
}

int16_t QonYTextMakerS::ReadEdge(QonZFileFormat* stream) {
  uint8_t edge[5];
  if (const int16_t st = stream->ReadData(edge, 5)) return st;
  // Styles 0 to 3 are accepted; anything higher is read as 0.
  edgeStyle = edge[0] <= 3 ? edge[0] : 0;
  std::memcpy(edgeColour, edge + 1, 4);
  return 0;
}

int16_t QonYTextMakerS::WriteFigures(QonZFileFormat* stream) const {
  // Four bytes of count and six 32-bit numbers per figure: two figures take 52 bytes.
  std::vector<uint8_t> figs(4 + figures.size() * 24);
  PutI32(figs.data(), static_cast<int32_t>(figures.size()));
  for (size_t i = 0; i < figures.size(); ++i) {
    const QonYTextFigureData& f = figures[i];
    const int32_t v[6] = {f.first, f.last, f.left, f.top, f.right, f.bottom};
    for (int j = 0; j < 6; ++j) PutI32(&figs[4 + i * 24 + size_t(j) * 4], v[j]);
  }
  int16_t st = stream->WriteData(figs.data(), int64_t(figs.size()));
  if (st == 0) st = figureLines.WriteTo(stream);
  if (st == 0) st = QonZRectMorpher::WriteTo(stream);
  return st;
}

int16_t QonYTextMakerS::ReadFigures(QonZFileFormat* stream, bool withMorpher) {
  uint8_t word[4];
  int16_t st = stream->ReadData(word, 4);
  if (st != 0) return st;
  const int32_t m = GetI32(word, false);
  // A negative count is refused as well, since it would turn into a huge size in the vector below.
  if (m < 0 || int64_t{m} * 24 > BytesLeft(stream)) return kNotReadWhole;
  // The clone still holds the figures of the former text; without this the new ones would be added
  // behind them.
  figures.clear();
  if (m > 0) {
    std::vector<uint8_t> raw(size_t(m) * 24);
    if ((st = stream->ReadData(raw.data(), int64_t(raw.size()))) != 0) return st;
    for (int32_t i = 0; i < m; ++i) {
      const uint8_t* r = &raw[size_t(i) * 24];
      figures.push_back(QonYTextFigureData{GetI32(r, false), GetI32(r + 4, false), GetI32(r + 8, false),
                                           GetI32(r + 12, false), GetI32(r + 16, false), GetI32(r + 20, false)});
    }
  }
  figureLines.Destroy();
  if ((st = figureLines.ReadFrom(stream)) != 0) return st;
  // Versions 1 and 2 have no morpher in the stream, so reading one would consume the bytes that
  // follow. The clone then keeps the morpher state it has.
  if (withMorpher && (st = QonZRectMorpher::ReadFrom(stream)) != 0) return st;
  return 0;
}

// Needs a maker, which WriteTo has checked. The offset is set only when a texture is written, so
// the caller must start it at 0.
int16_t QonYBSText4::WriteMakerPart(QonZFileFormat* stream, int64_t start, uint32_t* textureOffset) {
  QonYTextMakerS& m = *makerS_;
  int16_t st = m.WriteOutline(stream);
  if (st == 0) st = m.WriteEdge(stream);
  QonZTccb* texture = m.GetTexture();
  if (st == 0 && m.fillMode == kFillTexture && texture) {
    int64_t q = 0;
    if ((st = stream->Tell(&q)) == 0) {
      *textureOffset = static_cast<uint32_t>(q - start);
      st = WriteTccbLocked(texture, stream);
    }
  }
  if (st != 0) return st;
  if ((st = m.WriteFigures(stream)) != 0) return st;
  // Packed without gaps: fittedHeight at 0, metal at 4, style at 5, storedValue at 9. The style is
  // written in any case, but ReadFrom takes it only when metal is set.
  uint8_t tail[13];
  PutI32(tail, m.fittedHeight);
  tail[4] = metal_ ? 1 : 0;
  PutI32(tail + 5, m.style);
  PutI32(tail + 9, storedValue_);
  return stream->WriteData(tail, sizeof tail);
}

int16_t QonYBSText4::WriteTo(QonZFileFormat* stream, int32_t kind, int32_t a, int32_t b, int32_t c,
                             bool storeNumber) {
  if (!makerS_) return kFailed;
  int64_t start = 0, p = 0, end = 0;
  uint8_t head[kHeadSize] = {};
  // The two offsets are unknown until the parts before them are written, so this first head only
  // reserves the space.
  PutU32(head, kVersion);
  PutU32(head + 4, kHeadSize);
  int16_t st = stream->Tell(&start);
  if (st == 0) st = stream->WriteData(head, kHeadSize);
  if (st == 0) st = QonZBSText::WriteTo(stream, kind, a, b, c, storeNumber);
  if (st == 0) st = stream->Tell(&p);
  uint32_t textureOffset = 0;
  if (st == 0) st = WriteMakerPart(stream, start, &textureOffset);
  if (st != 0) return st;
  // Offsets count from the start of the record, not of the stream: with the record at 1000 and a
  // base part of 300 bytes the maker part begins at 1320, stored as 320.
  PutU32(head + 8, static_cast<uint32_t>(p - start));
  PutU32(head + 12, kFontRecordSize);
  PutU32(head + 16, textureOffset);
  if ((st = stream->Tell(&end)) != 0 || (st = stream->Seek(start)) != 0) return st;
  if ((st = stream->WriteData(head, kHeadSize)) != 0) return st;
  // Leaves the stream behind the whole record, so that whatever is written next does not overwrite
  // it.
  return stream->Seek(end);
}

int16_t QonYBSText4::ReadFrom(QonZFileFormat* stream, int32_t a, int32_t b, bool restoreNumber) {
  if (!makerS_) return kFailed;
  // The destructor runs at every return below, so oversampling ends at 0 on success and on
  // failure, whatever value the record held.
  struct OversampleOff {
    QonYBSText4* self;
    ~OversampleOff() { self->SetOversample(0); }
  } off{this};

  int64_t start = 0;
  uint8_t head[kHeadSize];
  int16_t st = stream->Tell(&start);
  if (st == 0) st = stream->ReadData(head, kHeadSize);
  if (st != 0) return st;
  const bool sw = stream->IsByteSwapped();
  const uint32_t version = GetU32(head, sw);
  const uint32_t headSize = GetU32(head + 4, sw);
  const uint32_t makerOffset = GetU32(head + 8, sw);
  const uint32_t fontSize = GetU32(head + 12, sw);
  const uint32_t textureOffset = version == 1 ? 0 : GetU32(head + 16, sw);
  if (fontSize < uint32_t(kFontRecordSize) || version < 1 || version > uint32_t(kVersion)) return kBadVersion;
  const int64_t end = ReadableEnd(stream);
  // An offset must lie past the fixed head and not beyond the end. With start 1000 and end 5000,
  // 4000 passes while 12 and 4001 fail; the 64-bit sum cannot wrap.
  auto inside = [&](uint32_t offset) { return offset >= uint32_t(kHeadSize) && start + int64_t(offset) <= end; };
  if (end < 0 || !inside(headSize) || !inside(makerOffset) || (textureOffset != 0 && !inside(textureOffset)))
    return kNotReadWhole;

  // Everything of the maker part goes into a copy that replaces the maker
  // once all of it is read; every read that fails ends the read.
  std::unique_ptr<QonYTextMakerS> next(makerS_->Clone());
  if (!next) return kFailed;
  // Otherwise a record without a texture would keep the one cloned from the present maker.
  next->ReleaseTexture();
  if ((st = stream->Seek(start + makerOffset)) != 0) return st;
  if ((st = next->ReadOutline(stream)) != 0) return st;
  if ((st = next->ReadEdge(stream)) != 0) return st;
  if (textureOffset != 0) {
    // The figures follow the texture: read also when the fill does not use
    // it, kept only for the texture fill.
    QonZTccb* own = GetCache();
    if ((st = stream->Seek(start + textureOffset)) != 0) return st;
    QonZTccb* image = own ? own->ReadFrom(stream, 1, -1, 0, nullptr, nullptr, nullptr) : nullptr;
    if (!image) return kNotReadWhole;
    // The image is released on the next line in either case, so SetTexture must have taken what it
    // needs by then.
    const bool kept = next->fillMode != kFillTexture || next->SetTexture(image) != 0;
    image->DeleteSelf();
    if (!kept) return kFailed;
  }
  if ((st = next->ReadFigures(stream, version >= 3)) != 0) return st;
  uint8_t metal = 0;
  // Records before version 4 have no tail: they switch metal off but leave the stored value as it
  // is.
  int32_t stored = storedValue_;
  if (version == 4) {
    uint8_t tail[13];
    if ((st = stream->ReadData(tail, sizeof tail)) != 0) return st;
    next->fittedHeight = GetI32(tail, false);
    metal = tail[4] == 1 ? 1 : 0;
    if (metal) next->style = GetI32(tail + 5, false);
    stored = GetI32(tail + 9, false);
  }
  next->charSet = 1;
  // Up to this point a failure leaves the maker's content, metal and the stored value alone, apart
  // from oversampling. A base part that fails later leaves the new maker in place.
  makerS_ = std::move(next);
  metal_ = metal;
  storedValue_ = stored;
  if (metal) SetWholeRect(makerS_->style >= 4 && makerS_->style <= 7 ? 1 : 0);
  ResetRendering();

  // The base part is found through the stored head size, so a head longer than 20 bytes is skipped
  // correctly.
  if ((st = stream->Seek(start + headSize)) != 0) return st;
  // A SetText during the base part's reading would otherwise remake the outline midway. Afterwards
  // the switch is on, whatever it was before.
  SetAutoRebuild(0);
  st = QonZBSText::ReadFrom(stream, a, b, restoreNumber);
  SetAutoRebuild(1);
  if (version == 1) {
    QonZScaleOffset p;
    GetPlacement(&p, nullptr);
    // Version 1 has its layout scale multiplied into the placement: 0.5 with a layout scale of 2
    // becomes 1, at the same offset. A product of zero or less leaves the placement alone.
    const double s = p.GetScale() * makerS_->layoutScale;
    if (s > 0) {
      p.Set(s, p.GetOffset());
      SetPlacement(p, nullptr);
    }
  } else if (GetTextBytes()) {
    // Later versions make the outline anew from the text, while version 1 keeps the stored one.
    // The outcome is not reported: the status returned is that of the base part.
    MakeOutline(1);
  }
  return st;
}
