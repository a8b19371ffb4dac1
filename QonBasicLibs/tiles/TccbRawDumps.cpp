// Headerless pixel files read into tiled images.
#include "QonBasicLibs/tiles/TccbRawDumps.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "QonBasicLibs/colour/QonZMatrix3.h"
#include "QonBasicLibs/core/QonZProgress.h"
#include "QonBasicLibs/tiles/QonZTccb.h"
#include "QonBasicLibs/tiles/QonZTccbSequential.h"

namespace {

// Moves pixels between plain files and a tiled image one row at a time through a sequential reader
// or writer. The loaders first match the name against their extension, then fix the frame size
// from constants, the file length or a text line, and only then open the writer and convert each
// row to four bytes per pixel. The grey dumps share one loop and differ in header, frame and
// sample conversion, while the four-colour dump has its own. Saving goes through temporaries that
// are closed before they are renamed. The only state kept between calls is the replaceable rename
// function.
constexpr int32_t kTransferCopy = 17;

// Lets the early returns below close the file without a cleanup path of their own. Where the
// result of closing matters, as in SaveRgbPair, the pointer is released and fclose called by hand,
// since this deleter drops the status.
struct FileCloser {
  void operator()(std::FILE* f) const {
    if (f) std::fclose(f);
  }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// Sequentials are handed back through CloseSequential, not deleted. In the loaders the writer is
// declared after the file, so it is closed first on every return, including those in mid-image.
struct SequentialCloser {
  void operator()(QonZTccbSequential* s) const { QonZTccb::CloseSequential(s); }
};
using SequentialPtr = std::unique_ptr<QonZTccbSequential, SequentialCloser>;

// Splits name at its last "." when the extension is one of the given ones
// (case-insensitive); the base name goes to base.
bool SplitExtension(const char* name, const char* ext1, const char* ext2, std::string* base) {
  if (!name) return false;
  const char* dot = std::strrchr(name, '.');
  if (!dot) return false;
  // The comparison covers everything after the last dot, so a dot in a directory name cannot
  // match: "a.rgb/b" yields ".rgb/b".
  if (strcasecmp(dot, ext1) != 0 && (!ext2 || strcasecmp(dot, ext2) != 0)) return false;
  base->assign(name, static_cast<size_t>(dot - name));
  return true;
}

// Fails for anything but a regular file, so directories and devices are refused before their
// length is used.
bool FileSize(const std::string& path, int64_t* size) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  *size = st.st_size;
  return true;
}

// Only the first line counts, and at most 128 characters of it; later lines are ignored.
bool ReadPairFile(const std::string& base, int32_t* w, int32_t* h, int32_t* x, int32_t* y) {
  FilePtr f(std::fopen((base + ".qpr").c_str(), "rt"));
  if (!f) return false;
  char line[129];
  if (!std::fgets(line, sizeof line, f.get())) return false;
  return ParseRgbPairLine(line, w, h, x, y);
}

// A frame of sensor samples: header bytes skipped, width x height samples of
// sampleBytes each, turned into a grey level by toGrey.
int16_t LoadGreyDump(QonZTccb* tccb, const char* name, const char* ext, uint8_t optimizeMode, uint8_t alpha,
                     int64_t header, int32_t width, int32_t height, int32_t sampleBytes,
                     uint8_t (*toGrey)(const uint8_t*), bool sizeByFile) {
  std::string base;
  if (!tccb || !SplitExtension(name, ext, nullptr, &base)) return kTccbFileNoDecoder;
  const std::string path = base + ext;
  if (sizeByFile) {
    int64_t size = 0;
    if (!FileSize(path, &size)) return kTccbFileNoDecoder;
    // The length alone tells the frames apart, at two bytes per sample: 800 x 700 x 2 = 1120000,
    // 900 x 700 x 2 = 1260000, 900 x 910 x 2 = 1638000. Other lengths are refused before the image
    // is touched.
    if (size == 1120000) {
      width = 800, height = 700;
    } else if (size == 1260000) {
      width = 900, height = 700;
    } else if (size == 1638000) {
      width = 900, height = 910;
    } else {
      return kTccbFileNoDecoder;
    }
  }
  FilePtr f(std::fopen(path.c_str(), "rb"));
  if (!f) return kTccbFileNoDecoder;
  // Seeking past the end succeeds, so a file shorter than its header is caught by the first short
  // read below.
  if (std::fseek(f.get(), static_cast<long>(header), SEEK_SET) != 0) return kTccbFileNoDecoder;
  SequentialPtr writer(tccb->OpenSequential(QonZRect(0, 0, width, height), true, optimizeMode, 0, kTransferCopy,
                                            nullptr, nullptr));
  if (!writer) return kTccbFileNoDecoder;
  std::vector<uint8_t> samples(static_cast<size_t>(width) * sampleBytes);
  std::vector<uint8_t> row(static_cast<size_t>(width) * 4);
  for (int32_t y = 0; y < height; ++y) {
    if (std::fread(samples.data(), 1, samples.size(), f.get()) != samples.size()) return kTccbFileNoDecoder;
    for (int32_t x = 0; x < width; ++x) {
      const uint8_t g = toGrey(&samples[static_cast<size_t>(x) * sampleBytes]);
      uint8_t* p = &row[static_cast<size_t>(x) * 4];
      p[0] = p[1] = p[2] = g;
      p[3] = alpha;
    }
    if (writer->WriteLine(row.data()) != 0) return kTccbFileNoDecoder;
  }
  return 0;
}

// Shared by all savers in the process; null selects std::rename.
TccbRenameFunction g_rename = nullptr;

}  // namespace

bool ParseRgbPairLine(const char* line, int32_t* w, int32_t* h, int32_t* x, int32_t* y) {
  long long v[4];
  // Read as 64-bit numbers so that values outside 32 bits can be seen and refused rather than cut
  // down. The outputs are assigned only after every check, so a refused line leaves them
  // unchanged.
  if (!line || std::sscanf(line, "%lld %lld %lld %lld", &v[0], &v[1], &v[2], &v[3]) != 4) return false;
  for (long long n : v) {
    if (n < INT32_MIN || n > INT32_MAX) return false;
  }
  if (v[0] < 0 || v[1] < 0) return false;
  // The far edges must fit too, because callers compute x + w and y + h in 32 bits. With X =
  // 2147483647 and W = 1 the line is refused; "640 480 10 20" gives the rectangle (10, 20, 650,
  // 500).
  const long long right = v[2] + v[0], bottom = v[3] + v[1];
  if (right > INT32_MAX || bottom > INT32_MAX) return false;
  *w = static_cast<int32_t>(v[0]);
  *h = static_cast<int32_t>(v[1]);
  *x = static_cast<int32_t>(v[2]);
  *y = static_cast<int32_t>(v[3]);
  return true;
}

int16_t LoadRgbPair(QonZTccb* tccb, const char* name, uint8_t optimizeMode, uint8_t alpha, QonZProgress* progress) {
  std::string base;
  if (!tccb || !SplitExtension(name, ".rgb", ".qpr", &base)) return kTccbFileNoDecoder;
  int32_t w = 0, h = 0, x = 0, y = 0;
  if (!ReadPairFile(base, &w, &h, &x, &y)) return kTccbFileNoDecoder;
  const std::string rgbPath = base + ".rgb";
  int64_t size = 0;
  // The length must match exactly, so a pair whose two files disagree is refused before any pixel
  // is written: 640 x 480 needs 921600 bytes.
  if (!FileSize(rgbPath, &size) || size != int64_t{w} * h * 3) return kTccbFileNoDecoder;
  FilePtr f(std::fopen(rgbPath.c_str(), "rb"));
  if (!f) return kTccbFileNoDecoder;
  if (w == 0 && h == 0) return 0;  // an empty pair: nothing to write
  SequentialPtr writer(
      tccb->OpenSequential(QonZRect(x, y, x + w, y + h), true, optimizeMode, 0, kTransferCopy, nullptr, nullptr));
  if (!writer) return kTccbFileNoDecoder;
  std::vector<uint8_t> in, row;
  try {
    in.resize(static_cast<size_t>(w) * 3);
    row.resize(static_cast<size_t>(w) * 4);
  } catch (const std::bad_alloc&) {
    return kTccbFileNoDecoder;
  }
  if (progress) progress->SetTotal(h, true);
  for (int32_t r = 0; r < h; ++r) {
    if (std::fread(in.data(), 1, in.size(), f.get()) != in.size()) return kTccbFileNoDecoder;
    for (int32_t i = 0; i < w; ++i) {
      // The file holds red, green, blue and the image blue, green, red, alpha, so the outer two
      // channels swap. SaveRgbPair does the reverse and drops alpha.
      row[i * 4 + 0] = in[i * 3 + 2];
      row[i * 4 + 1] = in[i * 3 + 1];
      row[i * 4 + 2] = in[i * 3 + 0];
      row[i * 4 + 3] = alpha;
    }
    if (writer->WriteLine(row.data()) != 0) return kTccbFileNoDecoder;
    // Cancelling is polled on rows 0, 32, 64 and so on, after the row is written, so a cancelled
    // load keeps the rows up to that point.
    if (progress && r % 32 == 0) {
      progress->SetPos(32, true);
      if (progress->IsCancelled()) return 1;
    }
  }
  return 0;
}

int16_t LoadKodakRawDump(QonZTccb* tccb, const char* name, uint8_t optimizeMode, uint8_t alpha) {
  return LoadGreyDump(tccb, name, ".kodak_raw0", optimizeMode, alpha, 1652, 2208, 1460, 1,
                      [](const uint8_t* s) { return s[0]; }, false);
}

int16_t LoadNikonRawDump(QonZTccb* tccb, const char* name, uint8_t optimizeMode, uint8_t alpha) {
  // High byte first, keeping bits 4 to 11: bytes 0x0A 0xBC form 0x0ABC and give 0xAB. The zero
  // width and height passed above are replaced by the frame chosen from the file length.
  return LoadGreyDump(tccb, name, ".nikon_raw0", optimizeMode, alpha, 0, 0, 0, 2,
                      [](const uint8_t* s) { return static_cast<uint8_t>((((s[0] << 8) | s[1]) >> 4) & 0xFF); },
                      true);
}

int16_t LoadFujiRawDump(QonZTccb* tccb, const char* name, uint8_t optimizeMode, uint8_t alpha) {
  return LoadGreyDump(tccb, name, ".fuji_raw0", optimizeMode, alpha, 0, 1312, 1062, 2,
                      [](const uint8_t* s) { return static_cast<uint8_t>((((s[1] << 8) | s[0]) >> 2) & 0xFF); },
                      false);
}

int16_t LoadMamiyaRawDump(QonZTccb* tccb, const char* name, uint8_t optimizeMode, uint8_t alpha) {
  // Samples take two bytes but only the first becomes the grey level; the second is read to keep
  // the position and then ignored.
  return LoadGreyDump(tccb, name, ".mamiya_raw0", optimizeMode, alpha, 512, 3072, 2048, 2,
                      [](const uint8_t* s) { return s[0]; }, false);
}

void GetSharpChannelFactors(double k[4], double* determinant, double r[3]) {
  const QonZMatrix3 a(1.0125, -0.25, 0.825, 0.7125, 0.25, -0.675, -0.4875, 0.25, 0.975);
  const double t[3] = {2.332575, 0.8085, 4.42505};
  const double det = a.GetDeterminant();
  double v[3] = {0, 0, 0};
  // If the matrix cannot be inverted, v stays zero and so do k[0] to k[2]; k[3] is a constant and
  // does not depend on the solution.
  QonZMatrix3 inv;
  // r x A = t: r = t x inverse(A), the inverse applied by the same row rule.
  if (det != 0 && a.Invert(inv) == 0) inv.MultiplyVector(v, t);
  if (determinant) *determinant = det;
  if (r) r[0] = v[0], r[1] = v[1], r[2] = v[2];
  // The solved vector is used in rotated order: k[0] takes v[2], k[1] takes v[0] and k[2] takes
  // v[1]. The index of k is the byte position within the pixel that LoadSharpRawDump writes.
  k[0] = v[2] * 0.7 * 0.25;
  k[1] = v[0] * 0.8205741626794258 * 0.25;
  k[2] = v[1] * 0.7 * 0.25;
  k[3] = 0.8321647727272727;
}

int16_t LoadSharpRawDump(QonZTccb* tccb, const char* name, uint8_t optimizeMode) {
  constexpr int32_t kWidth = 1324, kHeight = 968;
  // Channel of each pixel in a cell two columns wide and four rows high, listed row by row. Rows 1
  // and 3 hold channels 1 and 3 in opposite order.
  static const uint8_t kClass[8] = {2, 0, 1, 3, 2, 0, 3, 1};
  std::string base;
  if (!tccb || !SplitExtension(name, ".sharp_raw0", nullptr, &base)) return kTccbFileNoDecoder;
  FilePtr f(std::fopen((base + ".sharp_raw0").c_str(), "rb"));
  if (!f) return kTccbFileNoDecoder;
  double k[4];
  GetSharpChannelFactors(k, nullptr, nullptr);
  SequentialPtr writer(tccb->OpenSequential(QonZRect(0, 0, kWidth, kHeight), true, optimizeMode, 0, kTransferCopy,
                                            nullptr, nullptr));
  if (!writer) return kTccbFileNoDecoder;
  std::vector<uint8_t> samples(kWidth * 2), row(kWidth * 4);
  for (int32_t y = 0; y < kHeight; ++y) {
    if (std::fread(samples.data(), 1, samples.size(), f.get()) != samples.size()) return kTccbFileNoDecoder;
    // The row buffer is reused and the channel at a given x changes from line to line, so without
    // clearing, bytes of earlier lines would remain.
    std::memset(row.data(), 0, row.size());
    for (int32_t x = 0; x < kWidth; ++x) {
      // Ten bits, high byte first, with the upper six bits of the first byte masked off.
      const int32_t v = ((samples[x * 2] & 3) << 8) | samples[x * 2 + 1];
      const int c = kClass[(x & 1) + (y & 3) * 2];
      // 15 is subtracted before scaling, so smaller samples go negative and are clamped to 0. For
      // channel 3, v = 200 gives 185 x 0.83216 = 153.95, stored as 153.
      double level = (v - 15) * k[c];
      int32_t n = static_cast<int32_t>(level);  // truncation towards zero
      row[x * 4 + c] = static_cast<uint8_t>(n < 0 ? 0 : n > 255 ? 255 : n);
    }
    if (writer->WriteLine(row.data()) != 0) return kTccbFileNoDecoder;
  }
  return 0;
}

std::FILE* TccbCreateTempFile(const char* path, const char* mode) {
  // A leftover from an earlier run must go first, since O_EXCL refuses an existing name. A missing
  // file is the normal case and no error.
  if (unlink(path) != 0 && errno != ENOENT) return nullptr;
  const int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  // On success the stream owns the descriptor; on failure it must be closed here and the new empty
  // file removed. The descriptor is write-only, so mode has to be a writing one.
  std::FILE* f = fdopen(fd, mode);
  if (!f) {
    close(fd);
    unlink(path);
  }
  return f;
}

void SetTccbRenameFunction(TccbRenameFunction function) { g_rename = function; }

int16_t TccbRenameFile(const char* from, const char* to) {
  const int rc = g_rename ? g_rename(from, to) : std::rename(from, to);
  return rc == 0 ? 0 : kTccbFileRenameFailed;
}

int16_t SaveRgbPair(QonZTccb* tccb, const char* baseName, QonZProgress* progress) {
  if (!tccb || !baseName) return kTccbFileNoEncoder;
  const std::string base = baseName;
  const std::string qpr = base + ".qpr", rgb = base + ".rgb";
  const std::string qprTmp = qpr + ".tmp", rgbTmp = rgb + ".tmp";
  QonZRect r;
  tccb->GetRect(&r);
  const bool empty = r.IsEmpty();
  // An empty image still produces a pair: a line with zero width and height and an empty ".rgb",
  // which LoadRgbPair accepts as nothing to write.
  const int32_t w = empty ? 0 : r.Width(), h = empty ? 0 : r.Height();
  int16_t status = kTccbFileNoEncoder;
  {
    FilePtr q(TccbCreateTempFile(qprTmp.c_str(), "wt"));
    FilePtr f(q ? TccbCreateTempFile(rgbTmp.c_str(), "wb") : nullptr);
    if (q && f && std::fprintf(q.get(), "%4d %4d %4d %4d\n", w, h, r.left, r.top) > 0) {
      status = 0;
      if (!empty) {
        SequentialPtr reader(tccb->OpenSequential(r, false, 0, 0, kTransferCopy, nullptr, nullptr));
        std::vector<uint8_t> out(static_cast<size_t>(w) * 3);
        status = reader ? 0 : kTccbFileNoEncoder;
        if (reader && progress) progress->SetTotal(h, true);
        for (int32_t y = 0; status == 0 && y < h; ++y) {
          const uint8_t* line = reader->ReadLine();
          if (!line) {
            status = kTccbFileNoEncoder;
            break;
          }
          for (int32_t i = 0; i < w; ++i) {
            out[i * 3 + 0] = line[i * 4 + 2];
            out[i * 3 + 1] = line[i * 4 + 1];
            out[i * 3 + 2] = line[i * 4 + 0];
          }
          if (std::fwrite(out.data(), 1, out.size(), f.get()) != out.size()) status = kTccbFileNoEncoder;
          if (status == 0 && progress && y % 32 == 0) {
            progress->SetPos(32, true);
            if (progress->IsCancelled()) status = 1;
          }
        }
      }
    }
    // Buffered data may reach the disk only on closing, so a failed close counts as a failed save.
    // An earlier status, such as 1 for a cancel, is not overwritten.
    if (q && std::fclose(q.release()) != 0 && status == 0) status = kTccbFileNoEncoder;
    if (f && std::fclose(f.release()) != 0 && status == 0) status = kTccbFileNoEncoder;
  }
  // Both names are removed whichever step failed; one that was never created merely makes unlink
  // fail, which is ignored.
  if (status != 0) {
    unlink(qprTmp.c_str());
    unlink(rgbTmp.c_str());
    return status;
  }
  // Nothing is deleted: each finished temporary replaces its target.
  status = TccbRenameFile(rgbTmp.c_str(), rgb.c_str());
  if (status != 0) return status;
  return TccbRenameFile(qprTmp.c_str(), qpr.c_str());
}

int16_t GetRgbPairRect(QonZRect* out, const char* name) {
  std::string base;
  int32_t w = 0, h = 0, x = 0, y = 0;
  // Only the ".qpr" is read, so success says nothing about the ".rgb" being present or of the
  // right length. On failure out is left alone.
  if (!out || !SplitExtension(name, ".rgb", ".qpr", &base) || !ReadPairFile(base, &w, &h, &x, &y))
    return kTccbFileNoDecoder;
  out->Set(x, y, x + w, y + h);
  return 0;
}
