// Shared images of the bitmap surfaces: deferred loading, copies of stored
// data instead of encoding, references within one save, filtered views.
#include "QonBasicLibs/drawing/QonZTccbElement.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <vector>

#include "QonBasicLibs/QonY/QonZImageFileIOLayerInfo.h"
#include "QonBasicLibs/core/QonZComparePath.h"
#include "QonBasicLibs/core/QonZFileFormat.h"
#include "QonBasicLibs/core/QonZIncrementCount.h"
#include "QonBasicLibs/core/QonZProgress.h"
#include "QonBasicLibs/core/QonZSpinLock.h"
#include "QonBasicLibs/core/QonZTime.h"
#include "QonBasicLibs/core/SaveTbl.h"
#include "QonBasicLibs/tiles/QonZTccb.h"
#include "QonBasicLibs/tiles/QonZTccbSection.h"
#include "QonBasicLibs/tiles/QonZTccbStream.h"
#include "platform/File.h"

namespace {

// Decides where an element's stored bytes are found: the whole file for kJpeg, the first image
// chunk for kQif, and the recorded position and size for kOther.
enum class SourceKind { kJpeg, kQif, kOther };

// Goes by the text after the last dot, ignoring case: "a.JPG" is kJpeg, while a name with no dot
// is kOther. The file's content is not looked at.
SourceKind KindOf(const std::string& name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos) return SourceKind::kOther;
  const std::string ext = name.substr(dot + 1);
  if (QonZStrEqualNoCase(ext.c_str(), "jpg") || QonZStrEqualNoCase(ext.c_str(), "jpeg")) return SourceKind::kJpeg;
  if (QonZStrEqualNoCase(ext.c_str(), "qif")) return SourceKind::kQif;
  return SourceKind::kOther;
}

// The file's modification time, -1 when it cannot be taken.
int64_t StampOf(const std::string& name) {
  if (name.empty()) return -1;
  QonZTime t;
  if (t.SetFromFileModified(name.c_str()) != 0) return -1;
  return t.GetValue();
}

// Deletes an image through its section; its lock dies with it.
void DeleteImage(QonZTccb* t) {
  if (t) t->DeleteSelf();
}

bool FitsSigned32(int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; }
bool FitsUnsigned32(int64_t v) { return v >= 0 && v <= int64_t{UINT32_MAX}; }


// Writes four 32-bit words: the constant 1, the offset from the record's start to its data, the
// record's extent and the data's length. The offset is signed because a reference points back to
// earlier data. Values that do not fit are refused before anything is written.
int16_t WriteHead(QonZFileFormat* stream, int64_t offset, int64_t extent, int64_t length) {
  if (!FitsSigned32(offset) || !FitsUnsigned32(extent) || !FitsUnsigned32(length))
    return QonZTccbElement::kRecordTooLarge;
  uint8_t head[QonZTccbElement::kRecordHeadSize];
  QonZFileFormat::PutUInt32(head, 1);
  QonZFileFormat::PutUInt32(head + 4, static_cast<uint32_t>(static_cast<int32_t>(offset)));
  QonZFileFormat::PutUInt32(head + 8, static_cast<uint32_t>(extent));
  QonZFileFormat::PutUInt32(head + 12, static_cast<uint32_t>(length));
  return stream->WriteData(head, QonZTccbElement::kRecordHeadSize);
}

// Advances the progress by bytes in 4096-byte units: true when cancelled.
bool Advance(QonZProgress* progress, int64_t bytes) {
  if (!progress) return false;
  // Whole units only: 10000 bytes move the position by 2, and fewer than 4096 by 0. Cancellation
  // is still checked in that case.
  const int64_t units = bytes / QonZTccbElement::kProgressUnit;
  progress->SetPos(static_cast<int32_t>(std::min<int64_t>(units, INT32_MAX)), true);
  return progress->IsCancelled();
}

// Copies length bytes from the file at position into the stream in pieces.
int16_t CopyFileRange(const plat::File& file, int64_t position, int64_t length, QonZFileFormat* output) {
  if (length <= 0) return 0;
  std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[QonZTccbElement::kCopyPiece]);
  if (!buffer) return -1;
  int64_t done = 0;
  while (done < length) {
    const int64_t n = std::min<int64_t>(length - done, QonZTccbElement::kCopyPiece);
    // A short read counts as a failure. Pieces already written stay in the output, so the caller
    // has to reposition the stream.
    if (file.ReadAt(position + done, buffer.get(), n) != n) return -1;
    if (output->WriteData(buffer.get(), n) != 0) return -1;
    done += n;
  }
  return 0;
}

bool OpenForReading(plat::File* file, const std::string& name) {
  return !name.empty() && file->Open(name.c_str(), plat::FileAccess::Read, plat::FileDisposition::OpenExisting,
                                     plat::FileShare::DenyNone, plat::FileHint::Sequential);
}

// The first image chunk of a ".qif" container: 0 with its data position and
// length, -10707 without one, or the container's status.
int16_t FindImageChunk(QonZFileFormat* f, int64_t* position, int64_t* length) {
  int32_t type = 0, subtype = 0;
  int64_t len = 0;
  while (f->ReadNextChunk(&type, &subtype, &len) == 0) {
    if (type != kTccbFileChunkImage) continue;
    // Once the chunk header has been read, the stream stands at the chunk's data, which is the
    // position wanted.
    int16_t st = f->Tell(position);
    if (st != 0) return st;
    *length = len;
    return 0;
  }
  return QON_TCCB_FILE_NO_IMAGE;
}

// These two adapters let a SaveTbl count its references to an element through the element's own
// counter.
void AddRefElement(void* e) { static_cast<QonZTccbElement*>(e)->IncrementCount(); }
void ReleaseElement(void* e) { static_cast<QonZTccbElement*>(e)->Release(); }
const SaveTblRecordOps kElementOps = {&AddRefElement, &ReleaseElement};

}  // namespace

int64_t QonZRecordDataLimit(QonZFileFormat* stream) {
  // A chunk's stated end is read from the file: the data ends where the
  // file does, whatever the chunk says.
  const int64_t chunkEnd = stream->GetChunkEnd();
  const int64_t size = stream->GetFileSize();
  // A chunk said to end at 5000 in a file of 4200 bytes gives 4200. A negative value means
  // unknown; with both unknown there is no limit.
  if (chunkEnd >= 0) return size >= 0 ? std::min(chunkEnd, size) : chunkEnd;
  return size >= 0 ? size : INT64_MAX;
}

// Reads the quality from the first four bytes of block 2. A missing, short or unreadable block and
// the value -1 all give the default; other values are returned without a range check.
int32_t QonZLayerInfoJpegQuality(QonZImageFileIOLayerInfo* info) {
  if (!info) return QonZTccbElement::kDefaultQuality;
  const int32_t size = info->GetBlockSize(2);
  if (size < static_cast<int32_t>(sizeof(int32_t))) return QonZTccbElement::kDefaultQuality;
  // The buffer takes the block's full size, since GetBlock is given no length and the block may be
  // longer than the four bytes used.
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  if (info->GetBlock(2, bytes.data()) != 0) return QonZTccbElement::kDefaultQuality;
  int32_t q = 0;
  std::memcpy(&q, bytes.data(), sizeof q);
  return q == -1 ? QonZTccbElement::kDefaultQuality : q;
}

// Life cycle.

QonZTccbElement::QonZTccbElement(QonZTccb* tccb) : pixels_(tccb) {}

// The element owns both images outright but holds only a counted reference to the filter, which
// other elements may share.
QonZTccbElement::~QonZTccbElement() {
  DeleteImage(pixels_);
  DeleteImage(filtered_);
  if (filter_) filter_->Release();
  filteredValid_.Clear();
}

// On success the element owns tccb and will delete it. On null the caller still owns it, as
// MakeWritable's clean-up shows.
QonZTccbElement* QonZTccbElement::Create(QonZTccb* tccb) {
  if (!tccb) return nullptr;
  return new (std::nothrow) QonZTccbElement(tccb);
}

QonZTccbElement* QonZTccbElement::Create(QonZTccb* tccb, const char* fileName) {
  QonZTccbElement* e = Create(tccb);
  if (!e) return nullptr;
  // The pixels are taken to match the file, so a save may copy the file's bytes instead of
  // encoding. The stamp taken below lets CheckStamp notice a later change of the file.
  e->modified_ = 0;
  e->SetSource(fileName);
  e->stamp_ = StampOf(e->source_);
  return e;
}

int16_t QonZTccbElement::Release() {
  const int dropped = QonZDropCount(&count_);
  if (dropped < 0) return -1;
  // A result of 1 means this call gave up the last reference, so the element must not be touched
  // after Release.
  if (dropped == 1) delete this;
  return 0;
}

void QonZTccbElement::SetSource(const char* name) {
  QonZSpinLockGuard g(&nameLock_);
  source_ = name ? name : "";
}

// Returns a copy made under the lock, so the caller can use the name while another thread sets a
// new one.
std::string QonZTccbElement::GetSourceName() const {
  QonZSpinLockGuard g(&nameLock_);
  return source_;
}

// Fails when the file's time cannot be taken now, or when it differs from the recorded one.
// Without a recorded stamp (negative), any readable file passes.
int16_t QonZTccbElement::CheckStamp() const {
  const int64_t now = StampOf(GetSourceName());
  if (now < 0) return -1;
  return (stamp_ >= 0 && now != stamp_) ? -1 : 0;
}

void QonZTccbElement::ReplacePixels(QonZTccb* fresh) {
  // Handing in the present image must not delete it. In every other case pointers obtained earlier
  // from GetData become invalid here.
  if (fresh == pixels_) return;
  DeleteImage(pixels_);
  pixels_ = fresh;
}

// Pixels.

QonZTccb* QonZTccbElement::GetData() {
  // The status is ignored: after a failed load the caller gets the image the element already had.
  ReadTccbIfNot();
  return pixels_;
}

void QonZTccbElement::GetRect(QonZRect* out) const {
  // A deferred element answers with the rectangle taken from the stream's header, so asking for
  // the size does not load the pixels.
  if (deferred_ && !loaded_) {
    *out = storedRect_;
  } else if (pixels_) {
    pixels_->GetRect(out);
  } else {
    *out = QonZRect(0, 0, 0, 0);
  }
}

// Loads deferred pixels on first use. Returns 1 when there is nothing to load, 0 when they were
// read, and another status on failure.
int16_t QonZTccbElement::ReadTccbIfNot() {
  if (!deferred_ || loaded_) return 1;
  // One attempt only: a failure leaves the present (empty) image.
  loaded_ = 1;
  // Pixels of a source that changed since it was recorded are not those
  // the record describes.
  if (CheckStamp() != 0) {
    // Marking the element as modified keeps later saves from copying the stored bytes of a file
    // that has changed.
    modified_ = 1;
    return -1;
  }
  if (storedSize_ < 1 || !pixels_) return -1;
  QonZFileFormat file;
  const std::string name = GetSourceName();
  int16_t st = file.OpenRead(name.c_str());
  if (st != 0) return st;
  if ((st = file.Seek(storedPosition_)) != 0) {
    file.Close();
    return st;
  }
  QonZTccb* fresh;
  {
    // The lock belongs to the image that ReplacePixels deletes below, so the guard's scope has to
    // end before that call.
    QonZRecursiveLockGuard g(pixels_->GetLock());
    fresh = pixels_->GetSection()->ReadTccb(&file, 1, -1, 0, nullptr, nullptr, nullptr);
  }
  file.Close();
  if (!fresh) return -1;
  ReplacePixels(fresh);
  return 0;
}

int16_t QonZTccbElement::InvalidateCache() {
  // Only pixels that can be read again are dropped, so the element must be deferred, loaded and
  // unmodified. The result 1 means nothing was dropped.
  if (!deferred_ || !loaded_ || modified_ || !pixels_) return 1;
  // An empty image takes the place of the pixels because a later load reaches the section through
  // pixels_.
  QonZTccb* empty = pixels_->CloneEmpty(-1, 0, nullptr);
  if (!empty) return 1;
  ReplacePixels(empty);
  // Allows one more load, so the next ReadTccbIfNot reads the pixels from the source again.
  loaded_ = 0;
  return 0;
}

// Estimates the progress units a save will take. Stored data of 409600 bytes counts as 100, in the
// unit Advance uses; data to be encoded counts by its valid height.
int32_t QonZTccbElement::GetSaveWeight() const {
  if (!modified_ && storedSize_ > 0) return static_cast<int32_t>(std::min<int64_t>(storedSize_ / kProgressUnit, INT32_MAX));
  if (!pixels_) return 0;
  return pixels_->GetValidHeight();
}

// Stored bytes in memory.

int16_t QonZTccbElement::ReadWholeFile(const std::string& name, std::unique_ptr<uint8_t[]>* out,
                                       int64_t* size) const {
  plat::FileAttributes attr;
  if (!plat::GetFileAttributes(name.c_str(), &attr) || attr.isDirectory || attr.size < 1) return -1;
  plat::File file;
  if (!OpenForReading(&file, name)) return -1;
  std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[static_cast<size_t>(attr.size)]);
  // The file must deliver the full size its attributes gave. The outputs are set only after that,
  // so a failure leaves them as they were.
  if (!bytes || file.ReadAt(0, bytes.get(), attr.size) != attr.size) return -1;
  *out = std::move(bytes);
  *size = attr.size;
  return 0;
}

// Keeps the stream at position in memory if it is JPEG. The result 1 means another encoding and
// nothing kept, which callers do not treat as a failure.
int16_t QonZTccbElement::ReadChunkOnMemory(const std::string& name, int64_t position, int64_t length) {
  if (CheckStamp() != 0) return -1;
  QonZFileFormat file;
  int16_t st = file.OpenRead(name.c_str());
  if (st != 0) return st;
  int32_t encoding = -1;
  if ((st = file.Seek(position)) != 0 || (st = PeekTccbStream(&file, &encoding, nullptr)) != 0) {
    file.Close();
    return st;
  }
  if (encoding != kEncodingJpeg) {
    file.Close();
    return 1;
  }
  // The length is the record's word: it must lie inside the file.
  const int64_t size = file.GetFileSize();
  // Checked before the allocation, so a damaged length cannot ask for a huge buffer. With 10000
  // bytes in the file and position 9000, a length of 1500 is refused because only 1000 remain.
  if (length < 1 || (size >= 0 && length > size - position)) {
    file.Close();
    return -1;
  }
  std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[static_cast<size_t>(length)]);
  if (!bytes) {
    file.Close();
    return -1;
  }
  st = file.ReadData(bytes.get(), length);
  file.Close();
  if (st != 0) return st;
  memory_ = std::move(bytes);
  // storedSize_ must change together with memory_, because CopyStored writes that many bytes from
  // the buffer.
  storedSize_ = length;
  storedEncoding_ = kEncodingJpeg;
  return 0;
}

int16_t QonZTccbElement::ReadImageOnMemory() {
  // Loading first also checks the source's stamp. If the file has changed, modified_ is set and
  // the next line gives up.
  ReadTccbIfNot();
  if (modified_) return -1;
  // The result 1 here means the bytes are already held.
  if (memory_) return 1;
  const std::string name = GetSourceName();
  switch (KindOf(name)) {
    case SourceKind::kJpeg: {
      std::unique_ptr<uint8_t[]> bytes;
      int64_t size = 0;
      if (CheckStamp() != 0 || ReadWholeFile(name, &bytes, &size) != 0) {
        modified_ = 1;
        return -1;
      }
      memory_ = std::move(bytes);
      storedSize_ = size;
      storedEncoding_ = kEncodingJpeg;
      return 0;
    }
    case SourceKind::kQif: {
      QonZFileFormat file;
      int16_t st = file.OpenRead(name.c_str());
      if (st != 0) return st;
      int64_t position = 0, length = 0;
      st = FindImageChunk(&file, &position, &length);
      file.Close();
      if (st != 0) return st;
      st = ReadChunkOnMemory(name, position, length);
      // Status 1 only says the chunk is not JPEG. The stored data is still good, so the element
      // stays unmodified and can be copied on save.
      if (st != 0 && st != 1) modified_ = 1;
      return st;
    }
    case SourceKind::kOther:
      break;
  }
  if (storedSize_ < 1) return -1;
  const int16_t st = ReadChunkOnMemory(name, storedPosition_, storedSize_);
  if (st != 0 && st != 1) modified_ = 1;
  return st;
}

// Frees only the buffer. The stored position, size and encoding stay, so a save can still copy
// from the file.
void QonZTccbElement::FreeImageOnMemory() { memory_.reset(); }

// Saving.

int16_t QonZTccbElement::CopyImageFile(const char* fileName, int64_t position, int64_t size, QonZFileFormat* output,
                                       int64_t expectedStamp) {
  if (!fileName || !output || position < 0 || size < 0) return -1;
  const int64_t now = StampOf(fileName);
  if (now < 0) return -1;
  // A negative expectedStamp skips the comparison, but the file's time must still be readable.
  if (expectedStamp >= 0 && now != expectedStamp) return -1;
  plat::File file;
  if (!OpenForReading(&file, fileName)) return -1;
  if (size == 0) return 0;
  const int64_t fileSize = file.Size();
  // Subtracting from the file size avoids the overflow that position + size could cause with large
  // values.
  if (fileSize < 0 || position > fileSize || size > fileSize - position) return -1;
  return CopyFileRange(file, position, size, output);
}

void QonZTccbElement::ForgetSourceWhenReplaced(QonZFileFormat* stream) {
  // A stream writing to "a.qif.tmp" is compared as "a.qif", so a source of that name is recognised
  // as the one being replaced.
  std::string target = stream->GetPath();
  if (target.size() >= 4 && QonZStrEqualNoCase(target.substr(target.size() - 4).c_str(), ".tmp"))
    target.resize(target.size() - 4);
  const std::string source = GetSourceName();
  if (target.empty() || source.empty()) return;
  bool same = QonZStrEqualNoCase(target.c_str(), source.c_str());
  if (!same) {
    // Another spelling of the same file (a link, a relative path).
    plat::File file;
    // Opening the source comes first, because the identity test works on an open file. If it
    // cannot be opened, the two count as different.
    same = OpenForReading(&file, source) && file.NamesSameFile(target.c_str());
  }
  // The file being written replaces the source: what is stored there now
  // is this save's output, so later saves encode.
  if (same) {
    // A size of 0 rules out copying from a recorded position, and modified_ makes WriteTo skip
    // CopyStored altogether.
    storedSize_ = 0;
    modified_ = 1;
  }
}

// Tries to write the stored bytes at the stream's present position. When it fails with ends false,
// WriteTo goes back and encodes the pixels; ends is true when writing the bytes held in memory
// failed, and WriteTo then gives up with that status.
int16_t QonZTccbElement::CopyStored(QonZFileFormat* stream, int32_t encoding, bool* ends) {
  *ends = false;
  const std::string name = GetSourceName();
  int16_t st = 0;
  switch (KindOf(name)) {
    case SourceKind::kJpeg: {
      if (!pixels_) return -1;
      QonZRect r;
      GetRect(&r);
      QonZTccbSection* section = pixels_->GetSection();
      if (memory_) {
        // A JPEG file is not a tile stream in itself, so the section wraps its bytes and needs the
        // image's width and height for that.
        st = section->WriteBufferAsTccb(stream, kEncodingJpeg, memory_.get(), storedSize_, r.Width(), r.Height());
        if (st != 0) {
          *ends = true;
          return st;
        }
      } else {
        std::unique_ptr<uint8_t[]> bytes;
        int64_t size = 0;
        if (CheckStamp() != 0) {
          modified_ = 1;  // not trusted again
          return -1;
        }
        if (ReadWholeFile(name, &bytes, &size) != 0) return -1;
        if (section->WriteBufferAsTccb(stream, kEncodingJpeg, bytes.get(), size, r.Width(), r.Height()) != 0)
          return -1;
      }
      break;
    }
    case SourceKind::kQif: {
      if (memory_) {
        // The buffer was read from the image chunk and is already a complete tile stream, so it
        // goes out without wrapping.
        if ((st = stream->WriteData(memory_.get(), storedSize_)) != 0) {
          *ends = true;
          return st;
        }
        break;
      }
      if (CheckStamp() != 0) {
        modified_ = 1;
        return -1;
      }
      QonZFileFormat file;
      if (file.OpenRead(name.c_str()) != 0) return -1;
      int64_t position = 0, length = 0;
      st = FindImageChunk(&file, &position, &length);
      file.Close();
      if (st != 0) return -1;
      plat::File raw;
      if (!OpenForReading(&raw, name) || CopyFileRange(raw, position, length, stream) != 0) return -1;
      // Records the length found in the container, which GetSaveWeight uses from now on.
      storedSize_ = length;
      break;
    }
    case SourceKind::kOther: {
      if (storedSize_ < 1) return -1;
      // When JPEG or kEncodingNeverCopied is asked for, only stored JPEG data will do. For other
      // requests the stored encoding is kept, whatever it is, unless the next test rules it out.
      if ((encoding == kEncodingJpeg || encoding == kEncodingNeverCopied) && storedEncoding_ != kEncodingJpeg)
        return -1;
      if (storedEncoding_ == kEncodingNeverCopied) return -1;
      if (memory_) {
        if ((st = stream->WriteData(memory_.get(), storedSize_)) != 0) {
          *ends = true;
          return st;
        }
      } else if (CheckStamp() != 0) {
        modified_ = 1;
        return -1;
      } else if (CopyImageFile(name.c_str(), storedPosition_, storedSize_, stream, stamp_) != 0) {
        return -1;
      }
      break;
    }
  }
  // Has to follow the copy, because it may set storedSize_ to 0 while the branches above still
  // need that value.
  ForgetSourceWhenReplaced(stream);
  return 0;
}

// Writes one record: a provisional head, the data or a reference to data already in this save, and
// then the final head. p0 is the record's start and d the place right after the head. Returns 0, 1
// when cancelled, or a failure status; each early exit clears writtenThisSave_ so that no later
// record refers to incomplete data.
int16_t QonZTccbElement::WriteTo(QonZFileFormat* stream, int32_t encoding, QonZProgress* progress,
                                 QonZImageFileIOLayerInfo* info, bool allowReference, QonZPairArray* saveTable,
                                 bool force) {
  if (!stream) return -1;
  int64_t p0 = 0, d = 0;
  int16_t st = stream->Tell(&p0);
  // Reserves the head's place with zeros, because extent and length are known only once the data
  // is written.
  if (st == 0) st = WriteHead(stream, 0, 0, 0);
  if (st == 0) st = stream->Tell(&d);
  if (st != 0) {
    writtenThisSave_ = 0;
    return st;
  }
  const int32_t quality = QonZLayerInfoJpegQuality(info);
  int64_t offset = 0, extent = 0, length = 0;

  // Quality matters only if the earlier data was encoded here as JPEG. Copied bytes do not depend
  // on it, so a different quality does not prevent a reference to them.
  const bool sameQuality = !(writtenByEncoding_ && encoding == kEncodingJpeg) || quality == writtenQuality_;
  // A reference the 32-bit offset cannot reach is not made: the data is
  // written again instead.
  const bool reachable = writtenPosition_ - p0 >= INT32_MIN;
  if (writtenThisSave_ && allowReference && !force && writtenEncoding_ == encoding && sameQuality && reachable) {
    // The data is already in this save: a reference to it.
    offset = writtenPosition_ - p0;
    extent = d - p0;
    length = writtenSize_;
    if (Advance(progress, writtenSize_)) {
      writtenThisSave_ = 0;
      return 1;
    }
  } else {
    bool copied = false;
    // Only unmodified pixels can be replaced by their stored bytes, and force demands fresh
    // encoding even then.
    if (!modified_ && !force) {
      writtenEncoding_ = encoding;
      writtenPosition_ = d;
      writtenByEncoding_ = 0;
      bool ends = false;
      st = CopyStored(stream, encoding, &ends);
      if (ends) {
        writtenThisSave_ = 0;
        return st;
      }
      copied = st == 0;
    }
    if (!copied) {
      // Encode from the pixels.
      if ((st = stream->Seek(d)) != 0) {
        writtenThisSave_ = 0;
        return st;
      }
      writtenByEncoding_ = 1;
      writtenEncoding_ = encoding;
      if (encoding == kEncodingJpeg) writtenQuality_ = quality;
      writtenPosition_ = d;
      // A deferred element may reach this point without its pixels, and encoding needs them.
      ReadTccbIfNot();
      if (!pixels_) {
        st = -1;
      } else {
        // The image stays locked while its section encodes it, so its tiles cannot change halfway.
        QonZRecursiveLockGuard g(pixels_->GetLock());
        st = pixels_->GetSection()->WriteTccb(pixels_, stream, encoding, progress,
                                              encoding == kEncodingJpeg ? quality : 0, saveTable);
      }
      if (st != 0) {
        writtenThisSave_ = 0;
        return st;
      }
    }
    int64_t end = 0;
    if ((st = stream->Tell(&end)) != 0) {
      writtenThisSave_ = 0;
      return st;
    }
    writtenSize_ = end - d;
    // With p0 = 1000, d = 1016 and end = 9016, the offset is 16, the extent 8016 and the length
    // 8000.
    offset = d - p0;
    extent = end - p0;
    length = writtenSize_;
    // Only a copy advances the progress here, because WriteTccb was given the progress itself.
    if (copied && Advance(progress, writtenSize_)) {
      writtenThisSave_ = 0;
      return 1;
    }
  }

  int64_t end = 0;
  st = stream->Tell(&end);
  // Goes back to fill in the head and then returns to the end, so that the next record follows
  // this one's data.
  if (st == 0) st = stream->Seek(p0);
  if (st == 0) st = WriteHead(stream, offset, extent, length);
  if (st == 0) st = stream->Seek(end);
  // Without allowReference the data is not offered to later records, even though it was written
  // correctly.
  writtenThisSave_ = (st == 0 && allowReference) ? 1 : 0;
  return st;
}

// The remembered position is valid only within one stream. Without this call, a save to another
// file could write a reference to data that is not there.
int16_t QonZTccbElement::EndSave() {
  writtenThisSave_ = 0;
  return 0;
}

// Loading.

int16_t QonZTccbElement::ReadFrom(QonZFileFormat* stream, uint8_t optimizeMode, int32_t position, uint32_t id,
                                  const char* name, QonZProgress* progress, SaveTbl* table,
                                  QonZTccbElement** shared, bool defer) {
  // Reads a record as WriteTo lays it out. Returns 0, 1 when cancelled, or a failure status. With
  // shared given, a repeated image may come back there instead of in this element.
  if (shared) *shared = nullptr;
  if (!stream) return -1;
  int64_t p0 = 0;
  uint8_t head[kRecordHeadSize];
  int16_t st = stream->Tell(&p0);
  if (st == 0) st = stream->ReadData(head, kRecordHeadSize);
  if (st != 0) return st;
  if (stream->GetUInt32(head) != 1) return QON_TCCB_FILE_VERSION;
  // The cast restores the sign, so references come out negative.
  const int64_t offset = static_cast<int32_t>(stream->GetUInt32(head + 4));
  const int64_t extent = stream->GetUInt32(head + 8);
  const int64_t length = stream->GetUInt32(head + 12);
  // An offset of 0 marks a record without data: the element keeps what it has, and the stream
  // stays just after the head.
  if (offset == 0) return 0;

  // The record lies inside the data; its stream either follows the head
  // inside the record or is data written before it.
  const int64_t dp = p0 + offset;
  const int64_t limit = QonZRecordDataLimit(stream);
  if (extent < kRecordHeadSize || extent > limit - p0) return QON_TCCB_FILE_NO_IMAGE;
  const bool reference = offset < 0;
  if (reference) {
    // Referenced data must end before this record starts. With p0 = 5000 and an offset of -3800,
    // dp is 1200 and the length may be at most 3800.
    if (dp < 0 || length > p0 - dp) return QON_TCCB_FILE_NO_IMAGE;
  } else if (offset < kRecordHeadSize || length > extent - offset) {
    return QON_TCCB_FILE_NO_IMAGE;
  }

  // From here on the stream's file is the source. The name, stamp and position belong together,
  // because deferred loading and copying on save depend on all three.
  SetSource(stream->GetPath().c_str());
  stamp_ = StampOf(GetSourceName());
  storedPosition_ = dp;
  writtenThisSave_ = 0;
  memory_.reset();

  void* found = nullptr;
  // Elements are entered under the position of their data, so a reference finds the one read from
  // the same place. Without a match the data is read again from dp.
  auto* earlier = (reference && table && table->Find(dp, &found) == 0) ? static_cast<QonZTccbElement*>(found)
                                                                         : nullptr;
  if (earlier && earlier != this && earlier->pixels_) {
    if ((st = stream->Seek(p0 + extent)) != 0) return st;
    // The caller receives the earlier element itself. Its count is not raised here, so a caller
    // that keeps it must take its own reference.
    if (shared) {
      *shared = earlier;
    } else {
      ReplacePixels(nullptr);
      earlier->ReadTccbIfNot();
      // Without shared, this element needs pixels of its own, so the earlier image is cloned after
      // making sure it is loaded.
      QonZTccb* copy = earlier->pixels_ ? earlier->pixels_->Clone(-1, 0, nullptr) : nullptr;
      pixels_ = copy;
      deferred_ = 0;
      loaded_ = 1;
      modified_ = 0;
      storedSize_ = length;
      if (!copy) st = -1;
      if (table && table->Add(this, dp, &kElementOps) != 0 && st == 0) st = -1;
      if (st != 0) return st;
    }
  } else {
    if ((st = stream->Seek(dp)) != 0) return st;
    // The present image is needed even though it will be replaced, since the new one is read
    // through it.
    if (!pixels_) {
      st = -1;
    } else if ((st = PeekTccbStream(stream, &storedEncoding_, &storedRect_)) == 0) {
      if (defer) {
        // Only the header has been read so far. ReadTccbIfNot fetches the pixels later from
        // storedPosition_.
        deferred_ = 1;
        loaded_ = 0;
        storedSize_ = length;
        modified_ = 0;
      } else {
        deferred_ = 0;
        loaded_ = 1;
        QonZTccb* fresh = pixels_->ReadFrom(stream, optimizeMode, position, id, name, progress, table);
        int64_t after = 0;
        if (!fresh) {
          // A read the progress stopped is a cancellation, not a failure.
          st = (progress && progress->IsCancelled()) ? 1 : -1;
        } else if ((st = stream->Tell(&after)) == 0 && after > dp + length) {
          // The stream ran past the length its record gives.
          st = QON_TCCB_FILE_NO_IMAGE;
        }
        // Moves to the end given by the record, not to where decoding stopped, so that the next
        // record is found.
        if (st == 0) st = stream->Seek(p0 + extent);
        if (st != 0) {
          // The old image was not touched while reading, so a failure leaves the element with its
          // former pixels.
          DeleteImage(fresh);
        } else {
          ReplacePixels(fresh);
          storedSize_ = length;
          modified_ = 0;
        }
      }
    }
    // Entered under the data's position, where a later reference to the same data will look for
    // it.
    if (table && st == 0 && table->Add(this, dp, &kElementOps) != 0) st = -1;
    if (st != 0) return st;
  }

  if (progress) {
    int64_t now = 0;
    if (stream->Tell(&now) == 0) progress->SetPos(static_cast<int32_t>(std::min<int64_t>(now, INT32_MAX)), false);
    // Cancellation is reported even though this record has been read completely.
    if (progress->IsCancelled()) return 1;
  }
  return 0;
}

// Shared content.

bool QonZTccbElement::IsSameContent(QonZTccbElement* a, QonZTccbElement* b, bool collect, QonZPairArray* table) {
  if (a == b) return true;
  if (!a || !b) return false;
  // True when the stored data still describes the element, so that its file and position can stand
  // for its pixels.
  auto current = [](const QonZTccbElement* e) { return (e->loaded_ || e->deferred_) && !e->modified_; };
  if (current(a) && current(b)) {
    // The same place in the same file means the same content, and no pixels have to be loaded to
    // know it.
    const std::string na = a->GetSourceName(), nb = b->GetSourceName();
    if (!na.empty() && QonZStrEqualNoCase(na.c_str(), nb.c_str()) && a->storedPosition_ == b->storedPosition_)
      return true;
  }
  // Pixels that would have to be read first are not compared.
  if ((a->deferred_ && !a->loaded_) || (b->deferred_ && !b->loaded_)) return false;
  // The test further down compares block handles, not pixel values. Equal pixels held in separate
  // blocks therefore count as different, which is why the images go through OptimizeWith first.
  if (a->pixels_ && b->pixels_) a->pixels_->OptimizeWith(b->pixels_, nullptr, collect, 1, nullptr, table);
  a->ReadTccbIfNot();
  b->ReadTccbIfNot();
  QonZTccb* ta = a->pixels_;
  QonZTccb* tb = b->pixels_;
  if (!ta || !tb) return false;
  if (ta == tb) return true;
  QonZRect ra, rb;
  ta->GetRect(&ra);
  tb->GetRect(&rb);
  // Handles can only be compared block by block when both images cover the same rectangle with the
  // same pixel size.
  if (!(ra == rb) || ta->GetBytesPerPixel() != tb->GetBytesPerPixel()) return false;
  const QonZRect range = ta->GetBlockRange(ra);
  for (int32_t row = range.top; row < range.bottom; ++row)
    for (int32_t col = range.left; col < range.right; ++col)
      if (ta->GetBlockHandle(col, row) != tb->GetBlockHandle(col, row)) return false;
  // Past the last block: each image's default block.
  return ta->GetBlockHandle(range.right, range.bottom) == tb->GetBlockHandle(range.right, range.bottom);
}

// Filtered view.

int16_t QonZTccbElement::SetFilter(const QonZTccbFilter* filter) {
  if (filter_) filter_->Release();
  // The holder is counted so that elements can share it. A view already computed is left alone
  // here; InvalidateFiltered(nullptr) discards it.
  filter_ = filter ? QonZFilterHolder::Make(filter) : nullptr;
  return 0;
}

QonZTccbFilter* QonZTccbElement::GetFilter() const {
  return filter_ ? static_cast<QonZTccbFilter*>(filter_->GetFilter()) : nullptr;
}

// Returns 0 when the view was deleted, and 1 when there was none or a part of it is still valid.
int16_t QonZTccbElement::InvalidateFiltered(const QonZRect* rect) {
  if (!filtered_) return 1;
  if (rect) {
    filteredValid_.ExcludeRect(*rect);
    // As long as some area remains valid the image is kept, and GetFiltered recomputes only what
    // is missing.
    if (filteredValid_.GetCount() > 0) return 1;
  } else {
    filteredValid_.Clear();
  }
  DeleteImage(filtered_);
  filtered_ = nullptr;
  return 0;
}

// Returns the plain pixels when no filter is set. Otherwise it returns the view, computed at least
// for the requested area, or null on failure. The element keeps ownership of the image in both
// cases.
QonZTccb* QonZTccbElement::GetFiltered(const QonZRect* rect) {
  ReadTccbIfNot();
  if (!filter_) return pixels_;
  QonZTccbFilter* filter = GetFilter();
  if (!filter || !pixels_) return nullptr;
  QonZRect request;
  if (rect) {
    request = *rect;
  } else {
    pixels_->GetRect(&request);
  }
  auto compute = [&](const QonZRect& part) {
    QonZRect made(0, 0, 0, 0);
    if (filter->ComputeRect(filtered_, pixels_, part, &made) != 0) return false;
    QonZRectList fresh(made);
    // Removes what is already listed before adding the new area, so the valid rectangles do not
    // overlap.
    fresh.ExcludeList(&filteredValid_);
    filteredValid_.MoveAllFrom(&fresh);
    return true;
  };
  if (filtered_) {
    // If columns 0 to 100 are valid and 0 to 150 are requested over the same rows, only the strip
    // from 100 to 150 is computed.
    QonZRectList missing(request);
    missing.ExcludeList(&filteredValid_);
    for (int32_t k = 0, n = missing.GetCount(); k < n; ++k) {
      const QonZRect part = missing.GetAt(k);
      if (part.IsEmpty()) continue;
      if (!compute(part)) return nullptr;
    }
    return filtered_;
  }
  filtered_ = filter->MakeOutput(pixels_);
  if (!filtered_) return nullptr;
  // After a failure the new view stays with nothing marked as valid, so the next call computes its
  // whole request again.
  if (!compute(request)) return nullptr;
  return filtered_;
}

// Writers.

QonZTccb* QonZTccbElement::MakeWritable(QonZTccbElement** slot) {
  // Gives the holder of slot an image it may change without affecting others that share the
  // element. On null the slot still holds its old element.
  QonZTccbElement* e = slot ? *slot : nullptr;
  if (!e) return nullptr;
  e->ReadTccbIfNot();
  QonZTccb* src = e->pixels_;
  if (!src) return nullptr;
  // A sole holder writes in place. The stored bytes no longer match after that, so modified_ is
  // set and the copy in memory is dropped.
  if (e->GetCount() <= 1) {
    e->modified_ = 1;
    e->memory_.reset();
    return src;
  }
  QonZTccb* copy = nullptr;
  {
    // Holds the shared image's lock so that it cannot change while it is being duplicated.
    QonZRecursiveLockGuard g(src->GetLock());
    copy = src->GetSection()->DuplicateTccb(src, -1, 0, nullptr);
  }
  if (!copy) return nullptr;
  QonZTccbElement* own = Create(copy);
  if (!own) {
    DeleteImage(copy);
    return nullptr;
  }
  // The filter is shared by raising its count, while the filtered image is duplicated because each
  // element deletes its own.
  own->filter_ = ::IncrementCount(e->filter_);
  if (e->filtered_) {
    QonZRecursiveLockGuard g(e->filtered_->GetLock());
    own->filtered_ = e->filtered_->GetSection()->DuplicateTccb(e->filtered_, -1, 0, nullptr);
  }
  // The valid areas are taken over only with a duplicated view. Otherwise the list stays empty and
  // GetFiltered starts afresh.
  if (own->filtered_) {
    for (int32_t k = 0, n = e->filteredValid_.GetCount(); k < n; ++k)
      own->filteredValid_.AddTail(e->filteredValid_.GetAt(k));
  }
  *slot = own;
  // Gives up the reference the slot held. The other holders keep the old element and its pixels.
  e->Release();
  return copy;
}
