// Whole images between files and tiled images of the default section.
#include "QonBasicLibs/tiles/TccbImageFiles.h"

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "QonBasicLibs/QonY/QonYOwnImageFile.h"
#include "QonBasicLibs/QonY/QonZImageFileIOLayerInfo.h"
#include "QonBasicLibs/core/QonZFileFormat.h"
#include "QonBasicLibs/core/QonZProgress.h"
#include "QonBasicLibs/core/QonZSpinLock.h"
#include "QonBasicLibs/tiles/QonZImageFileIORead.h"
#include "QonBasicLibs/tiles/QonZImageFileIOWrite.h"
#include "QonBasicLibs/tiles/QonXTccbHost.h"
#include "QonBasicLibs/tiles/QonYTccbSection.h"
#include "QonBasicLibs/tiles/QonZTccb.h"
#include "QonBasicLibs/tiles/QonZTccbSection.h"
#include "QonBasicLibs/tiles/QonZTccbSequential.h"
#include "QonBasicLibs/tiles/QonZTccbStream.h"
#include "QonBasicLibs/tiles/TccbRawDumps.h"

namespace {

// Moves whole images between files and tiled images, choosing the path by the file's extension.
// LoadImageFileAsTccb makes an image in the default section and has LoadImageFileIntoTccb fill it,
// while ".qif" streams go straight to the section. Other formats use a clone of the host's reader
// or writer prototype, and their rows pass through sequential line access to the tiles. Apart from
// the ".rgb" and ".qpr" pairs, saving builds temporaries beside the target and renames them once
// all is written. Status 0 is success and 1 a cancel, which callers treat like a failure.
constexpr int32_t kTransferCopy = 17;

// Lets a sequential close on each way out of a function, a cancel or a failed row included.
// unique_ptr skips the call for null, so a failed open needs no care.
struct SequentialCloser {
  void operator()(QonZTccbSequential* s) const { QonZTccb::CloseSequential(s); }
};
using SequentialPtr = std::unique_ptr<QonZTccbSequential, SequentialCloser>;

// Null selects BuiltInRotate.
TccbRotateAreaHook g_rotateHook = nullptr;
// Held by LoadPreviewTccb for its whole run, so previews load one at a time.
uint8_t g_previewLock = 0;

// The extension is compared with its dot and without regard to case; a name without one, passed as
// null, matches nothing.
bool Is(const char* ext, const char* what) { return ext && strcasecmp(ext, what) == 0; }

bool Exists(const std::string& path) {
  struct stat st;
  // lstat does not follow links, so a link whose target is gone still counts as existing.
  return lstat(path.c_str(), &st) == 0;
}

// A checked rectangle (x, y, x + w, y + h): false when it leaves 32 bits.
bool MakeRect(int64_t x, int64_t y, int64_t w, int64_t h, QonZRect* out) {
  // The sums are made in 64 bits, so they cannot wrap: x = 2147483000 with w = 1000 gives
  // 2147484000 and is refused. The output is left alone then.
  if (w < 0 || h < 0 || x + w > INT32_MAX || y + h > INT32_MAX || x < INT32_MIN || y < INT32_MIN) return false;
  out->Set(static_cast<int32_t>(x), static_cast<int32_t>(y), static_cast<int32_t>(x + w), static_cast<int32_t>(y + h));
  return true;
}

// A clone of the host's reader, open on a file, with its layer information.
class OpenReader {
public:
  // Each early return leaves the members telling how far it got. A missing prototype or clone
  // keeps the initial kTccbFileNoDecoder, so Status is 0 only when the layer information has been
  // read, and only then may Reader and Info be used.
  explicit OpenReader(const char* name) {
    proto_ = QonXTccbHost::GetReaderPrototype();
    if (!proto_) return;
    reader_ = proto_->Clone();
    if (!reader_) return;
    status_ = reader_->Open(name);
    if (status_ != 0) return;
    opened_ = true;
    info_ = reader_->NewLayerInfo();
    if (!info_) {
      status_ = kTccbFileNoDecoder;
      return;
    }
    status_ = reader_->ReadLayerInfo(info_, 0);
  }
  // Undoes the steps in reverse: the information belongs to the reader and the reader to the
  // prototype. A file whose Open failed is not closed.
  ~OpenReader() {
    if (info_) reader_->DeleteLayerInfo(info_);
    if (opened_) reader_->Close();
    if (reader_) proto_->Delete(reader_);
  }
  OpenReader(const OpenReader&) = delete;
  OpenReader& operator=(const OpenReader&) = delete;
  int16_t Status() const { return status_; }
  QonZImageFileIORead* Reader() { return reader_; }
  QonZImageFileIOLayerInfo* Info() { return info_; }

private:
  QonZImageFileIORead* proto_ = nullptr;
  QonZImageFileIORead* reader_ = nullptr;
  QonZImageFileIOLayerInfo* info_ = nullptr;
  bool opened_ = false;
  int16_t status_ = kTccbFileNoDecoder;
};

// Rows of the reader into rect of t; progress and cancel every 32 rows.
int16_t ReadRows(QonZImageFileIORead* reader, QonZTccb* t, const QonZRect& rect, uint8_t optimizeMode,
                 QonZProgress* progress) {
  // The caller has already called BeginRead and calls EndRead afterwards. A cancel or a bad line
  // leaves the rows written so far in the image.
  SequentialPtr writer(t->OpenSequential(rect, true, optimizeMode, 0, kTransferCopy, nullptr, nullptr));
  if (!writer) return kTccbFileNoLineAccess;
  const int32_t h = rect.Height();
  if (progress) progress->SetTotal(h, true);
  for (int32_t r = 0; r < h; ++r) {
    const uint8_t* line = reader->ReadLine();
    if (!line || writer->WriteLine(line) != 0) return kTccbFileNoDecoder;
    // Row 0 counts too: 100 rows report at 0, 32, 64 and 96.
    if (progress && r % 32 == 0) {
      progress->SetPos(32, true);
      if (progress->IsCancelled()) return 1;
    }
  }
  return 0;
}

// Handles just the quarter turn that puts the right edge of the source on top, for 4-byte pixels
// and a target rectangle with width and height exchanged. Anything else answers -1, so other
// angles need a registered hook.
int16_t BuiltInRotate(QonZTccb* src, const QonZRect& s, QonZTccb* dst, const QonZRect& d, double angle,
                      int32_t /*flag*/) {
  if (!src || !dst || angle != 90.0 || s.IsEmpty() || d.Width() != s.Height() || d.Height() != s.Width())
    return -1;
  if (src->GetBytesPerPixel() != 4 || dst->GetBytesPerPixel() != 4) return -1;
  SequentialPtr writer(dst->OpenSequential(d, true, 0, 0, kTransferCopy, nullptr, nullptr));
  if (!writer) return kTccbFileNoLineAccess;
  const int32_t w = s.Width(), h = s.Height();
  constexpr int32_t kStrip = 128;  // source columns gathered per pass
  std::vector<uint32_t> strip;
  // Strips are taken from the right because the output starts with the rightmost column; the one
  // writer stays open across them. A width of 300 from column 0 gives columns 172 to 299, then 44
  // to 171, then 0 to 43. Memory stays at 128 columns times the height instead of the whole image.
  for (int32_t right = s.right; right > s.left; right -= kStrip) {
    const int32_t left = std::max(s.left, right - kStrip);
    const int32_t n = right - left;
    SequentialPtr reader(src->OpenSequential(QonZRect(left, s.top, right, s.bottom), false, 0, 0, kTransferCopy,
                                             nullptr, nullptr));
    if (!reader) return kTccbFileNoLineAccess;
    strip.assign(static_cast<size_t>(n) * h, 0);
    for (int32_t y = 0; y < h; ++y) {
      const uint8_t* line = reader->ReadLine();
      if (!line) return -1;
      // Turns the strip while gathering it: source column i becomes h consecutive pixels at i * h,
      // ready to be written as one line.
      for (int32_t i = 0; i < n; ++i) std::memcpy(&strip[static_cast<size_t>(i) * h + y], line + i * 4, 4);
    }
    // Output line k is source column right - 1 - k.
    for (int32_t i = n - 1; i >= 0; --i) {
      if (writer->WriteLine(&strip[static_cast<size_t>(i) * h]) != 0) return -1;
    }
  }
  (void)w;
  return 0;
}

// A missing parameter set, a missing block 2 or a failed read all give 0.
int32_t ReadQuality(QonZImageFileIOLayerInfo* parameters) {
  if (!parameters) return 0;
  const int32_t size = parameters->GetBlockSize(2);
  if (size <= 0) return 0;
  std::vector<uint8_t> b(static_cast<size_t>(size));
  if (parameters->GetBlock(2, b.data()) != 0) return 0;
  uint32_t v = 0;
  // A block shorter than 4 bytes fills only the first bytes of the zeroed value, and a longer one
  // is cut: on a little-endian machine the single byte 0x50 gives 80.
  std::memcpy(&v, b.data(), std::min<size_t>(4, b.size()));
  return static_cast<int32_t>(v);
}

// Removes a stale temporary and creates it empty, exclusively and not
// through a link, so the writer opening it by name writes our own file.
bool ClaimTemp(const std::string& path) {
  std::FILE* f = TccbCreateTempFile(path.c_str(), "wb");
  if (!f) return false;
  // Only the claimed name is needed; the writer opens the file again by path.
  std::fclose(f);
  return true;
}

// Expects an opened writer and leaves closing it to the caller. An empty image answers 0 without
// BeginWrite being called.
int16_t WriteThroughWriter(QonZImageFileIOWrite* writer, QonZTccb* t, QonZImageFileIOLayerInfo* parameters,
                           QonZProgress* progress) {
  QonZImageFileIOLayerInfo* info = writer->NewLayerInfo();
  if (!info) return kTccbFileNoEncoder;
  QonZRect r;
  t->GetRect(&r);
  int16_t status = 0;
  if (!r.IsEmpty()) {
    // Copied first, so that the count, position and size of this image replace those that came
    // with the parameters.
    if (parameters) info->CopyFrom(parameters);
    info->SetCount(1);
    info->SetPair(r.left, r.top);
    info->SetEntry(r.Width(), r.Height(), -1);
    status = writer->BeginWrite(info, t->GetBytesPerPixel() * 8);
    if (status == 0) {
      SequentialPtr reader(t->OpenSequential(r, false, 0, 0, kTransferCopy, nullptr, nullptr));
      if (!reader) {
        status = kTccbFileNoLineAccess;
      } else {
        const int32_t h = r.Height();
        if (progress) progress->SetTotal(h, true);
        for (int32_t y = 0; y < h && status == 0; ++y) {
          const uint8_t* line = reader->ReadLine();
          if (!line || writer->WriteLine(line) != 0) {
            status = kTccbFileNoEncoder;
            break;
          }
          if (progress && y % 32 == 0) {
            progress->SetPos(32, true);
            if (progress->IsCancelled()) status = 1;
          }
        }
      }
      // Reached after a cancel or a failed row too, so a successful BeginWrite is always paired; a
      // failed one skips it.
      writer->EndWrite();
    }
  }
  writer->DeleteLayerInfo(info);
  return status;
}

}  // namespace

// Turns the rectangle about the point (X, Y). With the point at 0, 0 and an angle of 90, (10, 20,
// 110, 70) becomes (20, -110, 70, -10): the old right edge is now the top, and 100 x 50 has become
// 50 x 100. Other angles give a default rectangle.
QonZRect RotateRectQuarterTurns(const QonZRect& rc, int32_t X, int32_t Y, int32_t angle) {
  const int64_t l = rc.left, t = rc.top, r = rc.right, b = rc.bottom, x = X, y = Y;
  int64_t o[4] = {0, 0, 0, 0};
  switch (angle) {
    case 0: o[0] = l, o[1] = t, o[2] = r, o[3] = b; break;
    case 90: o[0] = t + x - y, o[1] = x + y - r, o[2] = b + x - y, o[3] = x + y - l; break;
    case 180: o[0] = 2 * x - r, o[1] = 2 * y - b, o[2] = 2 * x - l, o[3] = 2 * y - t; break;
    case 270: o[0] = x + y - b, o[1] = l + y - x, o[2] = x + y - t, o[3] = r + y - x; break;
    default: return QonZRect();
  }
  // The corners were computed in 64 bits, where doubling X cannot wrap; a result outside 32 bits
  // is dropped as a whole rather than cut.
  for (int64_t v : o) {
    if (v < INT32_MIN || v > INT32_MAX) return QonZRect();
  }
  return QonZRect(static_cast<int32_t>(o[0]), static_cast<int32_t>(o[1]), static_cast<int32_t>(o[2]),
                  static_cast<int32_t>(o[3]));
}

void SetTccbRotateAreaHook(TccbRotateAreaHook hook) { g_rotateHook = hook; }

int16_t RotateTccbArea(QonZTccb* src, const QonZRect& srcRect, QonZTccb* dst, const QonZRect& dstRect, double angle,
                       int32_t flag) {
  return (g_rotateHook ? g_rotateHook : BuiltInRotate)(src, srcRect, dst, dstRect, angle, flag);
}

// The pair and raw dump formats have loaders of their own and work without a reader prototype; the
// size limits do not reach them. On a failure or cancel the image may be partly filled, and
// discarding it is up to the caller.
int16_t LoadImageFileIntoTccb(QonZTccb* t, const char* name, uint8_t optimizeMode, uint8_t alpha, int32_t maxWidth,
                              int32_t maxHeight, QonZProgress* progress) {
  if (!t || !name) return kTccbFileNoDecoder;
  const char* ext = std::strrchr(name, '.');
  if (Is(ext, ".rgb") || Is(ext, ".qpr")) return LoadRgbPair(t, name, optimizeMode, alpha, progress);
  if (Is(ext, ".kodak_raw0")) return LoadKodakRawDump(t, name, optimizeMode, alpha);
  if (Is(ext, ".sharp_raw0")) return LoadSharpRawDump(t, name, optimizeMode);
  if (Is(ext, ".nikon_raw0")) return LoadNikonRawDump(t, name, optimizeMode, alpha);
  if (Is(ext, ".fuji_raw0")) return LoadFujiRawDump(t, name, optimizeMode, alpha);
  if (Is(ext, ".mamiya_raw0")) return LoadMamiyaRawDump(t, name, optimizeMode, alpha);

  if (!QonXTccbHost::GetReaderPrototype()) return kTccbFileNoDecoder;
  OpenReader open(name);
  if (open.Status() != 0) return open.Status();
  QonZImageFileIOLayerInfo* info = open.Info();
  QonZImageFileIORead* reader = open.Reader();
  // A non-zero number means the rows are stored turned, and the picture needs a quarter turn after
  // reading.
  const bool turned = info->GetNumber() != 0;

  int32_t layer = -1, w = 0, h = 0;
  // The last entry that fits wins, not the largest, so the result depends on the order of the
  // entries: with limits of 800 x 600, entries of 400 x 300 and then 800 x 600 select index 1. A
  // turned picture may also fit with its sides exchanged, since that is its shape after the turn.
  if (maxWidth > 0 && maxHeight > 0) {
    const int32_t n = info->GetCount();
    for (int32_t i = 0; i < n; ++i) {
      int32_t lw = 0, lh = 0;
      if (info->GetEntry(&lw, &lh, i) != 0) continue;
      if ((lw <= maxWidth && lh <= maxHeight) || (turned && lh <= maxWidth && lw <= maxHeight)) {
        layer = i, w = lw, h = lh;
      }
    }
  }
  // With no limits, or nothing that fits, entry -1 is used, the one in which WriteThroughWriter
  // puts the full size. BeginRead then gets the same -1.
  if (layer < 0) {
    const int16_t st = info->GetEntry(&w, &h, -1);
    if (st != 0) return st;
  }
  // An image without pixels is a success that leaves t as it was.
  if (w == 0 || h == 0) return 0;
  int32_t x = 0, y = 0;
  int16_t status = info->GetPair(&x, &y);
  if (status != 0) return status;
  QonZRect rect;
  if (!MakeRect(x, y, w, h, &rect)) return kTccbFileNoDecoder;
  status = reader->BeginRead(t->GetBytesPerPixel() * 8, 0, layer);
  if (status != 0) return status;
  if (!turned) {
    status = ReadRows(reader, t, rect, optimizeMode, progress);
  } else {
    // Rows arrive in stored order, so they go to a scratch image first, which is deleted whatever
    // the outcome.
    QonZTccb* temp = t->CloneEmpty(-1, 0, nullptr);
    if (!temp) {
      status = kTccbFileNoDecoder;
    } else {
      status = ReadRows(reader, temp, rect, optimizeMode, progress);
      if (status == 0) {
        QonZRect s;
        temp->GetRect(&s);
        QonZRect d = RotateRectQuarterTurns(s, 0, 0, 90);
        // The turn about 0, 0 leaves negative coordinates, so the result is moved to the origin:
        // 400 x 300 at 0, 0 turns into (0, -400, 300, 0) and lands at (0, 0, 300, 400). The
        // position stored in the file is lost this way.
        d = QonZRect(0, 0, d.Width(), d.Height());
        status = RotateTccbArea(temp, s, t, d, 90.0, 1);
      }
      QonZTccbSection* section = temp->GetSection();
      // Deleted under its own lock, which goes with the image.
      temp->GetLock()->Lock();
      section->DeleteTccb(temp);
    }
  }
  // Runs for each outcome after a successful BeginRead; the file itself is closed when open goes
  // out of scope.
  reader->EndRead();
  return status;
}

// For a ".qif" file the pixel size, pattern, alpha and size limits are not used. Otherwise the
// caller gets a loaded image or null, and a cancel also gives null.
QonZTccb* LoadImageFileAsTccb(const char* name, uint8_t optimizeMode, uint8_t alpha, int32_t bytesPerPixel,
                              const void* pattern, int32_t patternLength, uint32_t id, const char* tccbName,
                              int32_t maxWidth, int32_t maxHeight, QonZProgress* progress) {
  QonYTccbSection* section = QonXTccbHost::GetDefaultSection();
  if (!name || !section) return nullptr;
  const char* ext = std::strrchr(name, '.');
  if (Is(ext, ".qif")) {
    if (progress) {
      QonZFileFormat file;
      if (file.OpenRead(name) == 0) {
        const int64_t size = file.GetFileSize();
        // The total here is the file size in bytes, not rows, and is capped: 3000000000 bytes
        // become 2147483647. A file that cannot be opened here just goes without a total.
        if (size > 0) progress->SetTotal(static_cast<int32_t>(std::min<int64_t>(size, INT32_MAX)), true);
        file.Close();
      }
    }
    return section->LoadTccbFile(name, optimizeMode, -1, id, tccbName, progress);
  }
  QonZTccb* t = section->CreateTccb(bytesPerPixel, pattern, patternLength, -1, id, tccbName);
  if (!t) return nullptr;
  if (LoadImageFileIntoTccb(t, name, optimizeMode, alpha, maxWidth, maxHeight, progress) != 0) {
    // The image was made above and nobody else has received it, so a failed or cancelled load
    // removes it here.
    section->DeleteTccb(t);
    return nullptr;
  }
  return t;
}

int16_t GetImageFileRect(QonZRect* out, const char* name) {
  if (!out || !name) return kTccbFileNoDecoder;
  const char* ext = std::strrchr(name, '.');
  if (Is(ext, ".qif")) return ReadTccbFileInfo(out, name);
  if (Is(ext, ".rgb") || Is(ext, ".qpr")) return GetRgbPairRect(out, name);
  QonZImageFileIORead* proto = QonXTccbHost::GetReaderPrototype();
  if (!proto) return kTccbFileNoDecoder;
  if (Is(ext, ".bmp") || Is(ext, ".tif")) {
    QonZImageFileIORead* clone = proto->Clone();
    if (!clone) return kTccbFileNoDecoder;
    // Starting at -1 makes MakeRect refuse a size that was reported as read but never set.
    int32_t w = -1, h = -1;
    const int16_t st = clone->GetImageSize(name, &w, &h);
    proto->Delete(clone);
    if (st != 0) return st;
    return MakeRect(0, 0, w, h, out) ? 0 : kTccbFileNoDecoder;
  }
  OpenReader open(name);
  if (open.Status() != 0) return open.Status();
  QonZImageFileIOLayerInfo* info = open.Info();
  int32_t bw = 0, bh = 0;
  const int32_t n = info->GetCount();
  // Takes the widest layer with its own height; among equal widths the first stays, and entries
  // that cannot be read are skipped.
  for (int32_t i = 0; i < n; ++i) {
    int32_t lw = 0, lh = 0;
    if (info->GetEntry(&lw, &lh, i) == 0 && lw > bw) bw = lw, bh = lh;
  }
  int32_t x = 0, y = 0;
  if (bw <= 0 || bh <= 0 || info->GetPair(&x, &y) != 0 || !MakeRect(x, y, bw, bh, out)) return kTccbFileNoDecoder;
  return 0;
}

// The extension picks the format, so a name without a dot is refused.
int16_t SaveTccbImageFile(QonZTccb* t, const char* name, QonZImageFileIOLayerInfo* parameters, int32_t encoding,
                          QonZProgress* progress) {
  if (!t || !name) return kTccbFileNoEncoder;
  const char* dot = std::strrchr(name, '.');
  if (!dot) return kTccbFileNoEncoder;
  const std::string base(name, static_cast<size_t>(dot - name));
  const std::string ext(dot + 1);
  if (Is(dot, ".rgb") || Is(dot, ".qpr")) return SaveRgbPair(t, base.c_str(), progress);

  if (Is(dot, ".qif")) {
    QonZTccbSection* section = QonXTccbHost::GetDefaultSection();
    if (!section) return kTccbFileNoEncoder;
    // The old target stays untouched until the finished temporary is renamed over it.
    const std::string temp = std::string(name) + ".tmp";
    // The stream file makes the temporary exclusively once a stale one is gone.
    if (unlink(temp.c_str()) != 0 && errno != ENOENT) return kTccbFileNoEncoder;
    if (progress) {
      QonZRect r;
      t->GetRect(&r);
      if (!r.IsEmpty()) progress->SetTotal(r.Height(), true);
    }
    int16_t status = section->SaveTccbFile(t, temp.c_str(), encoding, progress, ReadQuality(parameters));
    if (status == 0) status = TccbRenameFile(temp.c_str(), name);
    // A cancel arrives here as 1, so the unfinished temporary goes as well.
    if (status != 0) unlink(temp.c_str());
    return status;
  }

  QonZImageFileIOWrite* proto = QonXTccbHost::GetWriterPrototype();
  if (!proto) return kTccbFileNoEncoder;
  // A ".q0" comes with its ".fal" companion; a ".fal" target alone is one file.
  const bool pair = Is(dot, ".q0");
  // The extension stays last, so the writer sees the real one: "a.q0" uses "a.tmp.q0" and
  // "a.tmp.fal", and ends as "a.q0" and "a.fal".
  const std::string tempA = base + ".tmp." + ext;
  const std::string tempB = base + ".tmp.fal";
  const std::string companion = base + ".fal";
  if (!ClaimTemp(tempA)) return kTccbFileNoEncoder;
  // A leftover from an earlier save would otherwise pass the Exists check below and be renamed as
  // if this save had made it.
  if (pair) unlink(tempB.c_str());

  QonZImageFileIOWrite* writer = proto->Clone();
  if (!writer) {
    unlink(tempA.c_str());
    return kTccbFileNoEncoder;
  }
  int16_t status = writer->Open(tempA.c_str());
  if (status == 0) {
    status = WriteThroughWriter(writer, t, parameters, progress);
    // The writer is closed after a failed write too, but the earlier status is kept. A failing
    // Close after good rows still stops the renames.
    const int16_t closed = writer->Close();
    if (status == 0) status = closed;
  }
  proto->Delete(writer);

  // Nothing is deleted first: the finished temporaries replace the targets.
  if (status == 0) status = TccbRenameFile(tempA.c_str(), name);
  // The companion follows only once the main file is in place, and only if the writer made one.
  if (status == 0 && pair && Exists(tempB)) status = TccbRenameFile(tempB.c_str(), companion.c_str());
  if (status != 0) {
    unlink(tempA.c_str());
    if (pair) unlink(tempB.c_str());
  }
  return status;
}

// Loads the last preview chunk of a ".bhf" or ".qhf" file and the first one of other own formats;
// null if there is none.
QonZTccb* LoadPreviewTccb(const char* name) {
  QonZSpinLockGuard guard(&g_previewLock);
  QonYTccbSection* section = QonXTccbHost::GetDefaultSection();
  const char* dot = name ? std::strrchr(name, '.') : nullptr;
  if (!section || !dot || !IsOwnImageFileExtension(dot)) return nullptr;
  int32_t wanted = 1;
  if (Is(dot, ".bhf") || Is(dot, ".qhf")) {
    // The chunks can only be walked forwards, so a first pass counts the previews and the second
    // stops at that number: three previews give wanted = 3. A count of 0, or a failed open,
    // becomes 1.
    QonZFileFormat file;
    int32_t n = 0;
    if (file.OpenRead(name) == 0) {
      int32_t type = 0;
      while (file.ReadNextChunk(&type, nullptr, nullptr) == 0) {
        if (type == kTccbFileChunkPreview) ++n;
      }
      file.Close();
    }
    wanted = std::max(n, 1);
  }
  QonZFileFormat file;
  if (file.OpenRead(name) != 0) return nullptr;
  int32_t type = 0, seen = 0;
  while (file.ReadNextChunk(&type, nullptr, nullptr) == 0) {
    if (type == kTccbFileChunkPreview && ++seen == wanted) {
      // The walk has just stopped at the wanted chunk, so the stream is read from there.
      return section->ReadTccb(&file, 1, -1, 0, nullptr, nullptr, nullptr);
    }
  }
  return nullptr;
}
