// Metafile handles of the page maker: the bytes of an enhanced metafile,
// read whole from a regular file of bounded size and checked.
#include "QonBasicLibs/QonY/text/QonYCalendarMetafile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <vector>

struct QonYCalendarMetafileData {
  std::vector<uint8_t> bytes;
};

namespace {

uint32_t Get32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// A header record (type 1, at least 88 bytes, the " EMF" signature) whose
// total size lies inside the bytes.
bool LooksLikeEnhMetafile(const std::vector<uint8_t>& b) {
  if (b.size() < 88) return false;
  const uint8_t* p = b.data();
  const uint32_t headerSize = Get32(p + 4), total = Get32(p + 48);
  return Get32(p) == 1 && headerSize >= 88 && headerSize <= b.size() && Get32(p + 40) == 0x464D4520 &&
         total >= headerSize && total <= b.size();
}

}  // namespace

QonYCalendarMetafile QonYCalendarOpenMetafile(const char* path, uint64_t maxBytes) {
  if (!path || !*path) return nullptr;
  const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return nullptr;
  struct stat st;
  std::vector<uint8_t> bytes;
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 0 && uint64_t(st.st_size) <= maxBytes;
  if (ok) {
    bytes.resize(size_t(st.st_size));
    size_t got = 0;
    while (got < bytes.size()) {
      const ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
      if (n <= 0) break;
      got += size_t(n);
    }
    ok = got == bytes.size();
  }
  close(fd);
  if (!ok || !LooksLikeEnhMetafile(bytes)) return nullptr;
  bytes.resize(Get32(bytes.data() + 48));
  return new QonYCalendarMetafileData{std::move(bytes)};
}

QonYCalendarMetafile QonYCalendarCopyMetafile(QonYCalendarMetafile m) {
  return m ? new QonYCalendarMetafileData{m->bytes} : nullptr;
}

void QonYCalendarDeleteMetafile(QonYCalendarMetafile m) { delete m; }

uint32_t QonYCalendarMetafileBits(QonYCalendarMetafile m, uint32_t size, uint8_t* buffer) {
  if (!m) return 0;
  const uint32_t n = uint32_t(m->bytes.size());
  if (!buffer) return n;
  if (size < n) return 0;
  std::memcpy(buffer, m->bytes.data(), n);
  return n;
}
