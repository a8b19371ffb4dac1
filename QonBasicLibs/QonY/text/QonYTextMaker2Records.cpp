// The stored records of the outline maker: the font block, the layout
// block, the outline part and the figure part. Little-endian throughout;
// colours are stored red, green, blue, opacity.
#include <climits>
#include <cstring>
#include <memory>

#include "QonBasicLibs/QonY/text/QonYTextBytes.h"
#include "QonBasicLibs/QonY/text/QonYTextMaker2.h"
#include "QonBasicLibs/core/QonZFileFormat.h"
#include "ui/Font.h"

namespace {

// The status for a stored count that asks for more bytes than are left.
constexpr int16_t kNotReadWhole = -10707;

// Writing byte by byte through shifts makes the stored order independent of the machine's own and
// needs no alignment of the target.
void Put32(uint8_t* at, uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t Get32(const uint8_t* at) {
  return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}
void PutI(uint8_t* at, int32_t v) { Put32(at, static_cast<uint32_t>(v)); }
int32_t GetI(const uint8_t* at) { return static_cast<int32_t>(Get32(at)); }
// The bit pattern is copied unchanged, low half first, so a double comes back exactly as it was
// saved.
void PutD(uint8_t* at, double v) {
  uint64_t u;
  std::memcpy(&u, &v, 8);
  Put32(at, static_cast<uint32_t>(u));
  Put32(at + 4, static_cast<uint32_t>(u >> 32));
}
double GetD(const uint8_t* at) {
  const uint64_t u = uint64_t(Get32(at)) | uint64_t(Get32(at + 4)) << 32;
  double v;
  std::memcpy(&v, &u, 8);
  return v;
}
void PutRect(uint8_t* at, const QonZRect& r) {
  PutI(at, r.left);
  PutI(at + 4, r.top);
  PutI(at + 8, r.right);
  PutI(at + 12, r.bottom);
}
QonZRect GetRect(const uint8_t* at) { return QonZRect(GetI(at), GetI(at + 4), GetI(at + 8), GetI(at + 12)); }
// Held B, G, R, A; stored R, G, B, A.
void PutColour(uint8_t* at, const uint8_t* c) {
  at[0] = c[2];
  at[1] = c[1];
  at[2] = c[0];
  at[3] = c[3];
}
void GetColour(const uint8_t* at, uint8_t* c) {
  c[0] = at[2];
  c[1] = at[1];
  c[2] = at[0];
  c[3] = at[3];
}

// Bytes left in the chunk being read (the file's rest outside a chunk).
int64_t BytesLeft(QonZFileFormat* stream) {
  int64_t pos = 0;
  if (stream->Tell(&pos) != 0) return 0;
  int64_t end = stream->GetChunkEnd();
  if (end < 0) end = stream->GetFileSize();
  return end > pos ? end - pos : 0;
}

}  // namespace

// The offsets are the stored format, and ApplyFontDescription and LoadFontBlock must read the same
// ones. Clearing first makes the unused bytes 92 to 95 and 137 to 139 zero, so equal settings give
// equal records.
void QonYTextMaker2::SaveFontBlock(TextFontBlock* record) const {
  uint8_t* b = record->bytes;
  std::memset(b, 0, sizeof record->bytes);
  // A constant 1 opens the record; loading starts at offset 4 and does not look at it.
  Put32(b, 1);
  PutRect(b + 4, textRect);
  PutColour(b + 20, textColour);
  PutI(b + 24, logFont.height);
  PutI(b + 28, logFont.width);
  PutI(b + 32, logFont.escapement);
  PutI(b + 36, logFont.orientation);
  PutI(b + 40, logFont.weight);
  b[44] = logFont.italic;
  b[45] = logFont.underline;
  b[46] = logFont.strikeOut;
  b[47] = logFont.charSet;
  b[48] = logFont.outPrecision;
  b[49] = logFont.clipPrecision;
  b[50] = logFont.quality;
  b[51] = logFont.pitchAndFamily;
  std::memcpy(b + 52, logFont.faceName, 32);
  PutColour(b + 84, outlineColour);
  PutI(b + 88, outlineValue);
  PutD(b + 96, outlineFactor);
  PutI(b + 104, outlineWidth);
  PutRect(b + 108, frameRect);
  PutI(b + 124, lineCount);
  PutD(b + 128, angle);
  b[136] = alignment;
  PutI(b + 140, oversample);
}

// Takes over the stored font, then makes a trial font from the face name alone and compares the
// face it reports with the one asked for. Returns 1 when they agree, or 0 when another face was
// given or no font could be made.
int32_t QonYTextMaker2::ApplyFontDescription(const TextFontBlock& record) {
  const uint8_t* b = record.bytes;
  textRect = GetRect(b + 4);
  GetColour(b + 20, textColour);
  logFont.height = GetI(b + 24);
  logFont.width = GetI(b + 28);
  logFont.escapement = GetI(b + 32);
  logFont.orientation = GetI(b + 36);
  logFont.weight = GetI(b + 40);
  logFont.italic = b[44];
  logFont.underline = b[45];
  logFont.strikeOut = b[46];
  logFont.charSet = b[47];
  logFont.outPrecision = b[48];
  logFont.clipPrecision = b[49];
  logFont.quality = b[50];
  logFont.pitchAndFamily = b[51];
  std::memcpy(logFont.faceName, b + 52, 32);
  logFont.faceName[31] = 0;  // a record without its zero byte keeps 31

  // Which face the drawing layer gives for the name.
  TextLogFont request;
  // A plain request with fixed size and weight, so that the name is the only stored setting that
  // goes into the trial.
  request.height = 320;
  request.width = 0;
  request.weight = 400;
  request.charSet = 1;
  std::memcpy(request.faceName, logFont.faceName, 32);
  const std::shared_ptr<plat::Font> font = plat::Font::CreatePointFont(QonYFontDescription(request));
  const std::string used = font ? font->TextFace() : std::string();
  std::string asked;
  const size_t n = strnlen(logFont.faceName, sizeof logFont.faceName);
  // Both names are compared as UTF-8. A name that cannot be converted is compared by its raw
  // bytes.
  if (!QonYTextToUtf8(std::string_view(logFont.faceName, n), &asked)) asked.assign(logFont.faceName, n);
  if (font && used == asked) {
    faceSubstituted = 0;
    return 1;
  }
  // The asked name must be saved before SetFaceName overwrites it. From then on the font record
  // holds the replacement, so a later save stores that name. Without a font the asked name stays
  // in place. On success requestedFace is not touched, so it has meaning only while
  // faceSubstituted is 1.
  std::memcpy(requestedFace, logFont.faceName, 32);
  if (font) SetFaceName(used);
  faceSubstituted = 1;
  return 0;
}

// Mode 1 makes the next MakeOutline take its fitted height as the design height. The result is
// that of the face check: 0 means the face was replaced, not that settings are missing.
int32_t QonYTextMaker2::LoadFontBlock(const TextFontBlock& record) {
  heightMode = 1;
  const int32_t result = ApplyFontDescription(record);
  // The settings below do not depend on the face: taken in both cases.
  const uint8_t* b = record.bytes;
  outlineValue = GetI(b + 88);
  outlineFactor = GetD(b + 96);
  // The stored width is used as it is and not worked out again from height and factor.
  outlineWidth = GetI(b + 104);
  frameRect = GetRect(b + 108);
  lineCount = GetI(b + 124);
  angle = GetD(b + 128);
  alignment = b[136];
  oversample = GetI(b + 140);
  return result;
}

// The doubles begin at multiples of 8, which leaves bytes 12 to 15 and 84 to 87 unused; the
// clearing keeps them zero. The fitted height has no place in the record.
void QonYTextMaker2::SaveLayoutBlock(TextLayoutBlock* record) const {
  uint8_t* b = record->bytes;
  std::memset(b, 0, sizeof record->bytes);
  PutI(b, lineHeight);
  PutI(b + 4, sourceWidth);
  PutI(b + 8, sourceHeight);
  for (int i = 0; i < 4; ++i) PutD(b + 16 + 8 * i, outlineBox[i]);
  PutD(b + 48, rotatedCentre[0]);
  PutD(b + 56, rotatedCentre[1]);
  PutD(b + 64, rotatedOrigin[0]);
  PutD(b + 72, rotatedOrigin[1]);
  PutI(b + 80, designHeight);
  PutD(b + 88, layoutScale);
  PutRect(b + 96, textRect);
  PutI(b + 112, pathWidth);
  PutI(b + 116, pathHeight);
  PutI(b + 120, refWidth);
  PutI(b + 124, refHeight);
  PutI(b + 128, fillMode);
  for (int i = 0; i < 4; ++i) PutColour(b + 132 + 4 * i, corner[i]);
  PutI(b + 148, shape);
}

// Mirrors SaveLayoutBlock offset by offset, so a change to one needs the same change in the other.
int32_t QonYTextMaker2::LoadLayoutBlock(const TextLayoutBlock& record) {
  const uint8_t* b = record.bytes;
  lineHeight = GetI(b);
  sourceWidth = GetI(b + 4);
  sourceHeight = GetI(b + 8);
  for (int i = 0; i < 4; ++i) outlineBox[i] = GetD(b + 16 + 8 * i);
  rotatedCentre[0] = GetD(b + 48);
  rotatedCentre[1] = GetD(b + 56);
  rotatedOrigin[0] = GetD(b + 64);
  rotatedOrigin[1] = GetD(b + 72);
  designHeight = GetI(b + 80);
  layoutScale = GetD(b + 88);
  // The font block carries this rectangle too. ReadOutline loads the layout block second, so this
  // value is the one that remains.
  textRect = GetRect(b + 96);
  pathWidth = GetI(b + 112);
  pathHeight = GetI(b + 116);
  refWidth = GetI(b + 120);
  refHeight = GetI(b + 124);
  fillMode = GetI(b + 128);
  for (int i = 0; i < 4; ++i) GetColour(b + 132 + 4 * i, corner[i]);
  shape = GetI(b + 148);
  return 1;
}

// The part is the font block, the point count, all points, all types and the layout block. Ten
// points take 144 + 4 + 80 + 10 + 152 = 390 bytes. The first failing write ends it with that
// status.
int16_t QonYTextMaker2::WriteOutline(QonZFileFormat* stream) const {
  TextFontBlock font;
  SaveFontBlock(&font);
  int16_t st = stream->WriteData(font.bytes, sizeof font.bytes);
  if (st != 0) return st;
  uint8_t n[4];
  // A count that the two arrays cannot back is stored as 0, so the loops below stay inside both.
  const int32_t count = pathCount > 0 && size_t(pathCount) <= pathPoints.size() && size_t(pathCount) <= pathTypes.size()
                            ? pathCount
                            : 0;
  Put32(n, static_cast<uint32_t>(count));
  if ((st = stream->WriteData(n, 4)) != 0) return st;
  if (count > 0) {
    std::vector<uint8_t> points(size_t(count) * 8);
    for (int32_t i = 0; i < count; ++i) {
      PutI(&points[size_t(i) * 8], pathPoints[size_t(i)].x);
      PutI(&points[size_t(i) * 8 + 4], pathPoints[size_t(i)].y);
    }
    if ((st = stream->WriteData(points.data(), int64_t(points.size()))) != 0) return st;
    if ((st = stream->WriteData(pathTypes.data(), count)) != 0) return st;
  }
  TextLayoutBlock layout;
  SaveLayoutBlock(&layout);
  return stream->WriteData(layout.bytes, sizeof layout.bytes);
}

// Reads in the order WriteOutline wrote. The settings of the font block are applied at once, so a
// later failure leaves them changed, while the path is replaced only after its points and types
// have both been read.
int16_t QonYTextMaker2::ReadOutline(QonZFileFormat* stream) {
  TextFontBlock font;
  int16_t st = stream->ReadData(font.bytes, sizeof font.bytes);
  if (st != 0) return st;
  // The result is ignored because a replaced face is no read error: the outline comes from the
  // stored points, and faceSubstituted keeps the fact.
  LoadFontBlock(font);
  uint8_t nb[4];
  if ((st = stream->ReadData(nb, 4)) != 0) return st;
  const uint32_t n = Get32(nb);
  if (n >= 1) {
    // Refused before anything is allocated: more points than the chunk can
    // hold at 9 bytes each.
    if (n > uint32_t(INT32_MAX) || int64_t{n} * 9 > BytesLeft(stream)) return kNotReadWhole;
    std::vector<uint8_t> raw(size_t(n) * 8);
    if ((st = stream->ReadData(raw.data(), int64_t(raw.size()))) != 0) return st;
    std::vector<uint8_t> types(n);
    if ((st = stream->ReadData(types.data(), n)) != 0) return st;
    pathPoints.resize(n);
    for (uint32_t i = 0; i < n; ++i) pathPoints[i] = plat::Point{GetI(&raw[size_t(i) * 8]), GetI(&raw[size_t(i) * 8 + 4])};
    pathTypes = std::move(types);
    pathCount = static_cast<int32_t>(n);
  }
  TextLayoutBlock layout;
  if ((st = stream->ReadData(layout.bytes, sizeof layout.bytes)) != 0) return st;
  LoadLayoutBlock(layout);
  return 0;
}

// Both lists go into one buffer of exact size and out in a single write. Three figures and one
// line take 4 + 72 + 4 + 8 = 88 bytes.
int16_t QonYTextMaker2::WriteFigures(QonZFileFormat* stream) const {
  std::vector<uint8_t> out(4 + figures.size() * 24 + 4 + figureLines.size() * 8);
  uint8_t* p = out.data();
  Put32(p, static_cast<uint32_t>(figures.size()));
  p += 4;
  for (const QonYTextFigureData& f : figures) {
    const int32_t v[6] = {f.first, f.last, f.left, f.top, f.right, f.bottom};
    for (int32_t x : v) {
      PutI(p, x);
      p += 4;
    }
  }
  Put32(p, static_cast<uint32_t>(figureLines.size()));
  p += 4;
  for (const QonYTextFigureLine& l : figureLines) {
    PutI(p, l.first);
    PutI(p + 4, l.last);
    p += 8;
  }
  return stream->WriteData(out.data(), int64_t(out.size()));
}

// Must run after ReadOutline, because the figures are checked against the path's point count.
// Every failure leaves both lists empty, so no half-read index remains.
int16_t QonYTextMaker2::ReadFigures(QonZFileFormat* stream) {
  figures.clear();
  figureLines.clear();
  uint8_t nb[4];
  int16_t st = stream->ReadData(nb, 4);
  if (st != 0) return st;
  const uint32_t nFigures = Get32(nb);
  // The count is widened to 64 bits before multiplying, so a huge one cannot wrap around and pass
  // the test.
  if (int64_t{nFigures} * 24 > BytesLeft(stream)) return kNotReadWhole;
  for (uint32_t i = 0; i < nFigures; ++i) {
    uint8_t r[24];
    if ((st = stream->ReadData(r, 24)) != 0) {
      figures.clear();
      return st;
    }
    // The order of the reads is the member order of the struct, the same as in WriteFigures.
    const QonYTextFigureData f{GetI(r), GetI(r + 4), GetI(r + 8), GetI(r + 12), GetI(r + 16), GetI(r + 20)};
    // Point indices must name points of the path, in order.
    if (f.first < 0 || f.last >= pathCount || f.first > f.last) continue;
    figures.push_back(f);
  }
  if ((st = stream->ReadData(nb, 4)) != 0) {
    figures.clear();
    return st;
  }
  const uint32_t nLines = Get32(nb);
  if (int64_t{nLines} * 8 > BytesLeft(stream)) {
    figures.clear();
    return kNotReadWhole;
  }
  // The lines are checked against the figures actually kept, not against the stored count.
  const int32_t kept = static_cast<int32_t>(figures.size());
  for (uint32_t i = 0; i < nLines; ++i) {
    uint8_t r[8];
    if ((st = stream->ReadData(r, 8)) != 0) {
      figures.clear();
      figureLines.clear();
      return st;
    }
    const QonYTextFigureLine l{GetI(r), GetI(r + 4)};
    // A pair of -1 is the regular mark of a line without figures and is taken over as it stands.
    const bool none = l.first == -1 && l.last == -1;
    // A line naming missing figures keeps its place (the lines stay in step
    // with the text's rows) but draws none.
    if (!none && (l.first < 0 || l.last >= kept || l.first > l.last))
      figureLines.push_back(QonYTextFigureLine{});
    else
      figureLines.push_back(l);
  }
  return 0;
}
