// One file into a new layer of drawing objects.
#include "QonBasicLibs/drawing/LayerImageFile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "QonBasicLibs/QonY/QonZImageFileIOLayerInfo.h"
#include "QonBasicLibs/core/QonZFileFormat.h"
#include "QonBasicLibs/core/QonZProgress.h"
#include "QonBasicLibs/core/QonZSpinLock.h"
#include "QonBasicLibs/drawing/DrawingObjectFactory.h"
#include "QonBasicLibs/drawing/DrawingObjectFiles.h"
#include "QonBasicLibs/drawing/DrawingObjectServices.h"
#include "QonBasicLibs/drawing/LookUpTableHolder.h"
#include "QonBasicLibs/drawing/QonZBSBitmap.h"
#include "QonBasicLibs/tiles/QonZImageFileIORead.h"
#include "QonBasicLibs/tiles/QonXTccbHost.h"
#include "QonBasicLibs/tiles/QonZTccb.h"
#include "QonBasicLibs/tiles/QonZTccbSection.h"
#include "QonBasicLibs/tiles/QonZTccbSequential.h"
#include "QonBasicLibs/tiles/TccbDefaultSection.h"

namespace {

// Builds a new layer from one file, with the extension choosing between layer streams, layered
// images and single-object loaders. Each route reports a status, and a non-zero one deletes the
// whole layer. Layered images are read through a clone of the host's reader: each image's layer
// information comes first, then its rows go into a new bitmap object that is appended. The ".trp"
// records are applied only after all images are in, because they refer to one another by image
// number. After a successful load come the optional text conversion, the choice of the current
// element and the optional small-image requests, in that order.
constexpr int16_t kNoImage = -26005;  // 0x9A6B
constexpr int16_t kNoLineWriter = -10409;
constexpr uint32_t kCodePlain = 0x1002;
constexpr uint32_t kCodeMultiply = 0x1003;
constexpr uint32_t kCodeLighten = 0x100B;
constexpr int32_t kTransfer = 0x11;
constexpr int32_t kMetafileOption = 10;
constexpr int32_t kSmallImageSize = 160;
constexpr int32_t kImageObjectType = 10;
constexpr int32_t kTextObjectType = 2;
constexpr int32_t kRoleMask = 2;
constexpr int32_t kLinkWorkSize = 4096;
const char* const kRepresentativeName = "代表画像";
const char* const kMaskNameFormat = "%sのWマスク";

// The key is four characters plus a terminating zero. Only the four are compared, so "div " and
// "mul " need their trailing space.
struct BlendKey {
  char key[5];
  uint32_t code;
};
const BlendKey kBlendKeys[] = {
    {"lite", 0x100B}, {"div ", 0x2008}, {"dark", 0x100A}, {"diff", 0x200C}, {"hLit", 0x1007}, {"idiv", 0x4009},
    {"sLit", 0x1006}, {"mul ", 0x1003}, {"over", 0x1005}, {"scrn", 0x1004}, {"smud", 0x100D},
};

// Copies instead of casting, since p need not be aligned; the value is taken in the machine's own
// byte order.
int32_t GetI32(const uint8_t* p) {
  int32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// The ".trp" layer record of one image, from its 60 bytes in memory order.
struct LayerRecord {
  // Sort key: lower values end nearer to index 0, the bottom of the layer.
  int32_t order = 0;
  int32_t kind = 0;
  char name[33] = {};
  // hide and colour are image numbers within the file. Negative values, such as the default -1,
  // refer to nothing.
  int32_t hide = -1;
  int32_t colour = -1;
  // An image number, or -4, -3 or -2 to key out the top-left pixel's colour, white or black. The
  // default -1 leaves the alpha alone.
  int32_t alphaSource = -1;
  // References reach an image only when its role is kRoleMask.
  int32_t role = 0;

  void Parse(const uint8_t b[60]) {
    order = GetI32(b);
    kind = GetI32(b + 4);
    // The name may fill all of bytes 12 to 43 without a terminator, hence the 33rd byte set to
    // zero. Bytes 8 to 11 are not read.
    std::memcpy(name, b + 12, 32);
    name[32] = 0;
    hide = GetI32(b + 44);
    colour = GetI32(b + 48);
    alphaSource = GetI32(b + 52);
    role = GetI32(b + 56);
  }
};

// The reader clone of one layered file with its layer information; both go
// back on every path.
class LayeredReader {
public:
  // Undoes only what Open achieved, in reverse: the layer information goes back while the reader
  // still exists, the file is closed if it was opened, and the clone returns last to the prototype
  // that made it.
  ~LayeredReader() {
    if (!reader_) return;
    if (info_) reader_->DeleteLayerInfo(info_);
    if (open_) reader_->Close();
    prototype_->Delete(reader_);
  }
  // 0 and the image count, or the status that ends the load.
  int16_t Open(QonZImageFileIORead* prototype, const char* name, int32_t* count) {
    prototype_ = prototype;
    reader_ = prototype->Clone();
    if (!reader_) return kNoImage;
    // The early returns here clean nothing up; the destructor does it from the members set so far.
    if (int16_t st = reader_->Open(name)) return st;
    open_ = true;
    if (!(info_ = reader_->NewLayerInfo())) return kNoImage;
    *count = reader_->GetLayerCount();
    return *count < 1 ? kNoImage : 0;
  }
  QonZImageFileIORead* Get() const { return reader_; }
  QonZImageFileIOLayerInfo* Info() const { return info_; }

private:
  QonZImageFileIORead* prototype_ = nullptr;
  QonZImageFileIORead* reader_ = nullptr;
  QonZImageFileIOLayerInfo* info_ = nullptr;
  bool open_ = false;
};

// Image i (its layer information read) into a new bitmap object: 0 and the
// object, or the status that ends the load (nothing left behind).
int16_t ReadImageObject(LayeredReader& r, int32_t i, const uint8_t fill[4], uint8_t optimizeMode,
                        QonFBSBitmap** out) {
  *out = nullptr;
  int32_t w = 0, h = 0, x = 0, y = 0;
  QonZImageFileIOLayerInfo* info = r.Info();
  if (int16_t st = info->GetEntry(&w, &h, -1)) return st;
  if (int16_t st = info->GetPair(&x, &y)) return st;
  // Sizes and origins come from the file: the rectangle must fit 32 bits.
  const int64_t right = int64_t(x) + w, bottom = int64_t(y) + h;
  // With x = 2147483000 and w = 1000 the 64-bit sum is 2147484000, above 2147483647, and the image
  // is refused; a 32-bit sum would overflow. Negative origins are accepted.
  if (w < 0 || h < 0 || right > INT32_MAX || bottom > INT32_MAX) return kNoImage;
  QonFBSBitmap* object = CreateBSBitmapLayer(nullptr, 4, fill, 4, 0, nullptr);
  if (!object) return kNoImage;
  // An empty image (a layer without pixels) has no rows to copy.
  if (w == 0 || h == 0) {
    *out = object;
    // Still a success with an object, so the image keeps its place among the layer's elements.
    return 0;
  }
  QonZTccb* tccb = object->GetTccbForWrite(-1);
  QonZImageFileIORead* reader = r.Get();
  // Asks for rows at the target's own depth, 4 bytes * 8 = 32 bits, because ReadLine's rows go to
  // the writer unchanged.
  int16_t st = tccb ? reader->BeginRead(tccb->GetBytesPerPixel() * 8, i, -1) : kNoImage;
  if (st == 0) {
    const QonZRect rect(x, y, int32_t(right), int32_t(bottom));
    QonZTccbSequential* writer = tccb->OpenSequential(rect, true, optimizeMode, 0, kTransfer, nullptr, nullptr);
    if (!writer) {
      st = kNoLineWriter;
    } else {
      // Failure is assumed until all h rows are written; a break leaves row below h and the status
      // as it is.
      st = kNoImage;
      int32_t row = 0;
      for (; row < h; ++row) {
        const uint8_t* line = reader->ReadLine();
        if (!line || writer->WriteLine(line) != 0) break;
      }
      if (row == h) st = 0;
      QonZTccb::CloseSequential(writer);
    }
    // Pairs only with a BeginRead that succeeded, and also runs when no writer could be opened.
    reader->EndRead();
  }
  if (st != 0) {
    delete object;
    return st;
  }
  *out = object;
  return 0;
}

// The fill of layered-file objects: the caller's 4-byte pattern for 4-byte
// pixels, else transparent black.
void ChooseFill(int32_t bytesPerPixel, const void* pattern, int32_t patternLength, uint8_t fill[4]) {
  std::memset(fill, 0, 4);
  // Of a longer pattern only the first four bytes count; a shorter one, or another pixel size,
  // leaves the zeros.
  if (bytesPerPixel == 4 && pattern && patternLength >= 4) std::memcpy(fill, pattern, 4);
}

// Takes the object over in every case: the layer holds it on success and it is deleted here on
// failure, so callers just pass the status on and must not touch the object after a failure.
int16_t Append(QonZLayer* layer, QonZBSBase* object) {
  int16_t st = layer->InsertElement(object, -2, nullptr, nullptr, true, 0);
  if (st != 0) delete object;
  return st;
}

// When no table set can be had the object stays without the code and the load goes on.
void BuildCode(QonZBSBase* object, uint32_t code) {
  if (LookUpTableSet* set = object->GetLookUpTableHolder()->GetOrCreate()) set->BuildTables(code);
}

// Appends one object per image in file order. Unreadable layer information skips that image, but a
// failure while reading pixels or appending ends the whole load.
int16_t LoadPhotoshopImages(QonZLayer* layer, QonZImageFileIORead* prototype, const char* name,
                            uint8_t optimizeMode, const uint8_t fill[4], bool blendRecord) {
  LayeredReader r;
  int32_t n = 0;
  if (int16_t st = r.Open(prototype, name, &n)) return st;
  int32_t loaded = 0;
  for (int32_t i = 0; i < n; ++i) {
    // An image without layer information is passed over. Records of the
    // image before must not carry over.
    r.Info()->Reset();
    if (r.Get()->ReadLayerInfo(r.Info(), i) != 0) continue;
    uint8_t record[QonZImageFileIOLayerInfo::kRecordBValues * 4] = {};
    bool haveRecord = false;
    if (blendRecord) {
      int32_t values[QonZImageFileIOLayerInfo::kRecordBValues];
      if (r.Info()->GetRecordB(values) == 0) {
        // Copied to bytes because the fields are picked by byte: 4 to 7 hold the blend key, 8 the
        // opacity.
        std::memcpy(record, values, sizeof record);
        haveRecord = true;
      }
    }
    QonFBSBitmap* object = nullptr;
    if (int16_t st = ReadImageObject(r, i, fill, optimizeMode, &object)) return st;
    // n is the number of images in the file, not of those loaded. A lone image 0 keeps its display
    // flag and gets no name here.
    if (i == 0 && n >= 2) {
      object->SetName(kRepresentativeName);
      object->SetDisplayFlag(0);
    }
    if (blendRecord && i >= 1) {
      // A layer without blend record stays opaque and plain.
      const uint8_t opacity = haveRecord ? record[8] : 255;
      const uint32_t code = haveRecord ? BlendKeyCode(record + 4) : kCodePlain;
      object->GetLookUpTableHolder()->SetOpacity(opacity);
      BuildCode(object, code);
    }
    object->SetTransparent(1);
    object->SetRenderMode(3);
    if (int16_t st = Append(layer, object)) return st;
    ++loaded;
  }
  // If every image was passed over, the load fails instead of giving an empty layer.
  return loaded > 0 ? 0 : kNoImage;
}

// One loaded ".trp" image: its element is the layer's element at the same
// index as the entry.
struct TrpEntry {
  // False leaves record at its defaults; such an image cannot be referenced and gets no name, kind
  // or alpha from a record.
  bool hasRecord = false;
  LayerRecord record;
};

// Ties the file's image numbers to layer elements. The layer must start empty, and Add must follow
// each successful append, so that entry k describes element k. ApplyRecords has to come before
// Sort, which moves entries without updating the number map, and SplitMasks comes last because it
// inserts elements that have no entry.
class TrpLayer {
public:
  explicit TrpLayer(QonZLayer* layer) : layer_(layer) {}

  // Images arrive in increasing order; the map grows with them, not with the
  // count the file states.
  void Add(int32_t image, bool hasRecord, const LayerRecord& record) {
    // Numbers skipped since the last call get -1. If images 0 and 2 load and 1 does not, the map
    // reads 0, -1, 1.
    entryOfImage_.resize(size_t(image) + 1, -1);
    entryOfImage_[size_t(image)] = int32_t(entries_.size());
    entries_.push_back({hasRecord, record});
  }
  size_t Count() const { return entries_.size(); }

  // The element of an image of role 2 named by a reference, or null: the
  // image must exist, have loaded and carry a record.
  QonZBSBitmap* Referenced(int32_t image) {
    // The number comes from the file, so its range is checked before it is used as an index.
    if (image < 0 || image >= int32_t(entryOfImage_.size())) return nullptr;
    const int32_t k = entryOfImage_[size_t(image)];
    if (k < 0 || !entries_[size_t(k)].hasRecord || entries_[size_t(k)].record.role != kRoleMask) return nullptr;
    return Element(k);
  }
  // Gives null for an element that is not a QonZBSBitmap, which callers must check.
  QonZBSBitmap* Element(int32_t k) { return dynamic_cast<QonZBSBitmap*>(layer_->GetElement(k)); }

  // Names, visibility and kinds of every image first, so that a reference
  // that hides an image later in the file is not undone by that image's own
  // record.
  void ApplyRecords() {
    for (size_t k = 0; k < entries_.size(); ++k) {
      if (!entries_[k].hasRecord) continue;
      const LayerRecord& rec = entries_[k].record;
      QonZBSBitmap* e = Element(int32_t(k));
      if (!e) continue;
      e->SetName(rec.name);
      e->SetDisplayFlag(1);
      // Kinds count with or without the high byte 0xFF: 2 and 0xFF02 both build the multiply code.
      // A kind not listed leaves the image shown and builds no code.
      if (rec.kind == 0 || rec.kind == 0xFF00) {
        e->SetDisplayFlag(0);
      } else if (rec.kind == 2 || rec.kind == 0xFF02) {
        BuildCode(e, kCodeMultiply);
      } else if (rec.kind == 3 || rec.kind == 0xFF03) {
        BuildCode(e, kCodeLighten);
      }
    }
    for (size_t k = 0; k < entries_.size(); ++k) {
      if (!entries_[k].hasRecord) continue;
      const LayerRecord& rec = entries_[k].record;
      QonZBSBitmap* e = Element(int32_t(k));
      if (!e) continue;
      QonZTccb* t = e->GetTccbForWrite(-1);
      if (!t) continue;
      // Must precede TakeColour, which copies the alpha settled here into the appendix image.
      ApplyAlphaSource(t, rec.alphaSource);
      if (QonZBSBitmap* c = Referenced(rec.colour)) TakeColour(e, t, c);
      if (QonZBSBitmap* h = Referenced(rec.hide)) {
        // The referenced image stays in the layer, only hidden; other records can still refer to
        // it.
        h->SetDisplayFlag(0);
        h->SetRenderMode(2);
      }
    }
  }

  // Ascending order keys from the bottom; images without record sort with
  // key 0.
  void Sort() {
    const int32_t n = int32_t(entries_.size());
    auto key = [&](int32_t k) { return entries_[size_t(k)].hasRecord ? entries_[size_t(k)].record.order : 0; };
    for (int32_t p = 0; p + 1 < n; ++p) {
      for (int32_t s = p + 1; s < n; ++s) {
        // Equal keys are not exchanged, which avoids needless moves.
        if (key(p) <= key(s)) continue;
        // Two moves make one exchange. For A B C with p = 0 and s = 2, the first gives C A B and
        // the second, from 1 to 2, gives C B A. For neighbours the first move is enough.
        layer_->MoveElement(s, p, nullptr, nullptr);
        if (p + 1 != s) layer_->MoveElement(p + 1, s, nullptr, nullptr);
        // Entries follow their elements, since key() reads entries_ by the element's index.
        std::swap(entries_[size_t(p)], entries_[size_t(s)]);
      }
    }
  }

  // Shown images with an appendix image get a mask object above them, both
  // in a new group.
  void SplitMasks() {
    // Runs from the top down, so a mask inserted at i + 1 does not shift the elements still to be
    // visited.
    for (int32_t i = layer_->GetCount() - 1; i >= 0; --i) {
      QonZBSBitmap* e = Element(i);
      if (!e || !e->GetDisplayFlag()) continue;
      QonZTccb* appendix = e->GetAppendixTccb();
      if (!appendix) continue;
      QonZTccb* copy;
      {
        // The appendix image's lock is held only while it is duplicated.
        QonZRecursiveLockGuard g(appendix->GetLock());
        copy = appendix->GetSection()->DuplicateTccb(appendix, -1, 0, nullptr);
      }
      QonFBSBitmap* mask = copy ? CreateBSBitmapLayer(copy, 4, nullptr, 0, 0, nullptr) : nullptr;
      // The factory leaves the image with its caller when it cannot make the object, so the copy
      // is deleted here.
      if (copy && !mask) copy->DeleteSelf();
      // Comes after the duplication, as the element gives its appendix up here; the pointer is not
      // used again.
      e->SetAppendixTccb(nullptr);
      if (!mask) continue;
      mask->SetRenderMode(2);
      const char* base = e->GetName() ? e->GetName() : "";
      // Large enough with two bytes to spare, because the "%s" counted in the format's length is
      // replaced by the name.
      std::vector<char> maskName(std::strlen(base) + std::strlen(kMaskNameFormat) + 1);
      std::snprintf(maskName.data(), maskName.size(), kMaskNameFormat, base);
      mask->SetName(maskName.data());
      mask->SetTransparent(1);
      BuildCode(mask, kCodeMultiply);
      if (layer_->InsertElement(mask, i + 1, nullptr, nullptr, true, 0) != 0) {
        delete mask;
        continue;
      }
      // Searched anew for each pair, since the pair before took a number. If the highest group is
      // 3, this image and its mask both get 4 and join no existing group.
      int32_t highest = -1;
      for (int32_t k = 0; k < layer_->GetCount(); ++k)
        if (QonZBSBase* o = layer_->GetElement(k)) highest = std::max(highest, o->GetGroupNo());
      e->SetGroupNo(highest + 1);
      mask->SetGroupNo(highest + 1);
    }
  }

private:
  void ApplyAlphaSource(QonZTccb* t, int32_t source) {
    static const uint8_t kWhite[3] = {255, 255, 255};
    static const uint8_t kBlack[3] = {0, 0, 0};
    if (source == -4) {
      // The image's own top-left pixel, wherever its origin lies.
      QonZRect r;
      t->GetRect(&r);
      uint8_t px[4] = {};
      // An unreadable pixel leaves the alpha unchanged.
      if (t->GetPixel(r.left, r.top, px) == 0) KeyOutColour(t, px);
    } else if (source == -3) {
      KeyOutColour(t, kWhite);
    } else if (source == -2) {
      KeyOutColour(t, kBlack);
    } else if (QonZBSBitmap* m = Referenced(source)) {
      // The source image gets render mode 2 even if its pixels cannot be had; byte 0 of each of
      // its pixels supplies the alpha.
      m->SetRenderMode(2);
      if (QonZTccb* s = m->GetTccb(-1)) CopyChannelToAlpha(t, s, 0);
    }
  }

  // The referenced image's pixels under this image's alpha become its
  // appendix image.
  void TakeColour(QonZBSBitmap* e, QonZTccb* t, QonZBSBitmap* c) {
    QonZTccb* s = c->GetTccb(-1);
    if (!s) return;
    QonZRect r;
    t->GetRect(&r);
    QonZTccb* copy;
    {
      QonZRecursiveLockGuard g(s->GetLock());
      // Cut to this image's rectangle, so the copy lines up with t. Working on a copy leaves c's
      // own pixels unchanged.
      copy = s->GetSection()->DuplicateTccbRect(r, s, false, -1, 0, nullptr);
    }
    if (!copy) return;
    CopyChannelToAlpha(copy, t, 3);
    e->SetAppendixTccb(copy);
  }

  // Borrowed: the layer belongs to the caller and must outlive this object.
  QonZLayer* layer_;
  // Indexed by image number in the file; holds an index into entries_, or -1 for an image that was
  // not loaded. Valid only until Sort.
  std::vector<int32_t> entryOfImage_;
  // Entry k describes element k until SplitMasks inserts masks.
  std::vector<TrpEntry> entries_;
};

// Works in two stages: all images are read and appended with their records set aside, then the
// records are applied, the elements sorted and the masks split off.
int16_t LoadTrpImages(QonZLayer* layer, QonZImageFileIORead* prototype, const char* name, uint8_t optimizeMode,
                      const uint8_t fill[4]) {
  LayeredReader r;
  int32_t n = 0;
  if (int16_t st = r.Open(prototype, name, &n)) return st;
  TrpLayer trp(layer);
  for (int32_t i = 0; i < n; ++i) {
    r.Info()->Reset();
    if (r.Get()->ReadLayerInfo(r.Info(), i) != 0) continue;
    // Made anew for each image, so one without a record carries the defaults and not its
    // predecessor's values.
    LayerRecord record;
    int32_t values[QonZImageFileIOLayerInfo::kRecordAValues];
    const bool hasRecord = r.Info()->GetRecordA(values) == 0;
    if (hasRecord) {
      // Parse reads 60 bytes, so kRecordAValues must be at least 15.
      uint8_t bytes[sizeof values];
      std::memcpy(bytes, values, sizeof values);
      record.Parse(bytes);
    }
    QonFBSBitmap* object = nullptr;
    if (int16_t st = ReadImageObject(r, i, fill, optimizeMode, &object)) return st;
    object->SetTransparent(1);
    object->SetRenderMode(3);
    if (int16_t st = Append(layer, object)) return st;
    // Only after a successful append, or entry and element indices would drift apart.
    trp.Add(i, hasRecord, record);
  }
  if (trp.Count() == 0) return kNoImage;
  trp.ApplyRecords();
  trp.Sort();
  trp.SplitMasks();
  // Has to wait for Sort, which decides the element at index 0. SplitMasks inserts only above it,
  // at index 1 or higher.
  if (QonZBSBase* bottom = layer->GetElement(0)) bottom->SetTransparent(0);
  return 0;
}

int16_t LoadLayerStream(QonZLayer* layer, const char* name, QonZProgress* progress, bool readImage,
                        bool loadToMemory, QonZLayerFactory factory) {
  static const uint8_t kClear[4] = {0, 0, 0, 0};
  // Set before the read so that ReadFrom finds a layer image in place.
  if (readImage) layer->SetLayerImage(CreateTccbInDefaultSection(4, kClear, 4, 0, nullptr));
  QonZFileFormat file;
  int16_t st = file.OpenRead(name);
  if (st == 0) {
    if (progress) {
      const int64_t size = file.GetFileSize();
      progress->SetTotal(size > INT32_MAX ? INT32_MAX : int32_t(size < 0 ? 0 : size), true);
    }
    st = layer->ReadFrom(&file, factory, -2, nullptr, 0, readImage, 0, loadToMemory, false);
    file.Close();
  }
  if (readImage) {
    QonZRect r;
    if (QonZTccb* image = layer->GetLayerImage()) image->GetRect(&r);
    // The image is dropped again when the read failed or its rectangle is empty in either
    // direction.
    if (st != 0 || r.right <= r.left || r.bottom <= r.top) layer->SetLayerImage(nullptr);
  }
  return st;
}

// One object made by a single-object loader, appended.
int16_t AppendLoaded(QonZLayer* layer, QonZBSBase* object, int32_t position) {
  // Null means that the loader failed and has already deleted what it made. A refused object is
  // deleted below, so the caller never has to.
  if (!object) return kNoImage;
  int16_t st = layer->InsertElement(object, position, nullptr, nullptr, true, 0);
  if (st != 0) delete object;
  return st;
}

// A linked image object's link descriptor (the caller deletes it), or null.
void* LinkOf(QonZBSBase* e) {
  const DrawingObjectServices& s = GetDrawingObjectServices();
  if (!e || e->GetObjectType() != kImageObjectType) return nullptr;
  // The delete entry is demanded too, so a descriptor returned from here proves that callers can
  // call deleteLinkDescriptor without checking it.
  if (!s.hasLinkedImage || !s.getPrimaryElement || !s.getLinkBody || !s.isBodyAvailable || !s.newLinkDescriptor ||
      !s.deleteLinkDescriptor || !s.getLinkDescriptor)
    return nullptr;
  if (!s.hasLinkedImage(e)) return nullptr;
  void* element = s.getPrimaryElement(e);
  void* body = element ? s.getLinkBody(element) : nullptr;
  if (!body || !s.isBodyAvailable(body)) return nullptr;
  void* d = s.newLinkDescriptor();
  // A descriptor that the body could not fill is deleted here and null is returned.
  if (d && s.getLinkDescriptor(body, d) != 0) {
    s.deleteLinkDescriptor(d);
    d = nullptr;
  }
  return d;
}

void AskSmallImage(QonZBSBase* e) {
  if (auto* set = GetDrawingObjectServices().setSmallImageSize) set(e, kSmallImageSize, 1, 1);
}

}  // namespace

// Compares exactly four bytes, so key needs no terminator, and case counts: "mul " gives 0x1003,
// while "MUL " falls through to 0x1002.
uint32_t BlendKeyCode(const uint8_t key[4]) {
  for (const BlendKey& k : kBlendKeys)
    if (std::memcmp(k.key, key, 4) == 0) return k.code;
  return kCodePlain;
}

// Returns a layer that the caller owns, or null for a null name, a failed allocation or a non-zero
// status from the chosen route.
QonZLayer* LoadLayerImageFile(const char* name, uint8_t optimizeMode, uint8_t alpha, int32_t bytesPerPixel,
                              const void* pattern, int32_t patternLength, uint32_t id, const char* tccbName,
                              int32_t maxWidth, int32_t maxHeight, QonZProgress* progress, bool readImage,
                              bool blendRecord, bool smallImage, bool loadToMemory, bool textConversion,
                              QonZLayerFactory factory) {
  if (!name) return nullptr;
  if (!factory) factory = CreateLayerObjectByType;
  auto* layer = new (std::nothrow) QonZLayer();
  if (!layer) return nullptr;
  QonZImageFileIORead* prototype = QonXTccbHost::GetReaderPrototype();
  const DrawingObjectServices& s = GetDrawingObjectServices();
  uint8_t fill[4];
  ChooseFill(bytesPerPixel, pattern, patternLength, fill);
  int16_t st;
  if (HasExtension(name, ".qlf") || HasExtension(name, ".baf")) {
    st = LoadLayerStream(layer, name, progress, readImage, loadToMemory, factory);
  } else if (HasExtension(name, ".qtf") || HasExtension(name, ".txt")) {
    st = AppendLoaded(layer, LoadTextObjectFile(name, bytesPerPixel, pattern, patternLength, id, tccbName), -2);
  } else if (HasExtension(name, ".wmf") || HasExtension(name, ".emf")) {
    st = AppendLoaded(
        layer, LoadMetafileObject(name, bytesPerPixel, pattern, patternLength, id, tccbName, kMetafileOption), -2);
  } else if (HasExtension(name, ".bci")) {
    // An absent calendar service is treated like a failed read. The second layer only carries the
    // elements to MergeFrom and is deleted whatever the merge returns.
    QonZLayer* other = s.loadCalendarLayerFile
                           ? s.loadCalendarLayerFile(name, factory, CreateTccbInDefaultSection)
                           : nullptr;
    st = other ? layer->MergeFrom(other, -2, nullptr, nullptr) : kNoImage;
    delete other;
  } else if (prototype && (HasExtension(name, ".psd") || HasExtension(name, ".pdd"))) {
    st = LoadPhotoshopImages(layer, prototype, name, optimizeMode, fill, blendRecord);
  } else if (prototype && HasExtension(name, ".trp")) {
    st = LoadTrpImages(layer, prototype, name, optimizeMode, fill);
  } else {
    // Also reached by ".psd", ".pdd" and ".trp" names when the host has no reader prototype; they
    // are then loaded as one bitmap object.
    st = AppendLoaded(layer,
                      LoadBitmapObjectFile(name, optimizeMode, alpha, bytesPerPixel, pattern, patternLength, id,
                                           tccbName, maxWidth, maxHeight, progress, loadToMemory),
                      0);
  }
  if (st != 0) {
    delete layer;
    return nullptr;
  }
  // Runs before the current index is chosen, as it inserts and deletes elements.
  if (textConversion) ConvertTextLayers(layer);
  // Selects the topmost element; a layer stream without elements succeeds too and leaves the index
  // alone.
  if (layer->GetCount() > 0) layer->SetCurrentIndex(layer->GetCount() - 1);
  if (smallImage) RequestSmallImages(layer);
  return layer;
}

// Sets alpha to 0 where the first three bytes match exactly and keeps the colour bytes. With
// white, (255, 255, 255, 128) becomes (255, 255, 255, 0), while (254, 255, 255, 128) is unchanged.
// Images of other pixel sizes are left alone.
void KeyOutColour(QonZTccb* tccb, const uint8_t colour[3]) {
  if (!tccb || tccb->GetBytesPerPixel() != 4) return;
  QonZRect r;
  tccb->GetRect(&r);
  QonZTccbSequential* reader = tccb->OpenSequential(r, false, 0, 0, kTransfer, nullptr, nullptr);
  // Reader and writer run over the same image and rectangle in step: each line is read, changed in
  // a separate buffer and then written back.
  QonZTccbSequential* writer = tccb->OpenSequential(r, true, 1, 0, kTransfer, nullptr, nullptr);
  if (reader && writer) {
    const int32_t w = r.right - r.left;
    std::vector<uint8_t> line(size_t(w) * 4);
    for (int32_t y = r.top; y < r.bottom; ++y) {
      const uint8_t* in = reader->ReadLine();
      if (!in) break;
      std::memcpy(line.data(), in, line.size());
      for (uint8_t* p = line.data(); p < line.data() + line.size(); p += 4)
        if (p[0] == colour[0] && p[1] == colour[1] && p[2] == colour[2]) p[3] = 0;
      if (writer->WriteLine(line.data()) != 0) break;
    }
  }
  // Either may be null if only one could be opened, so each is closed on its own.
  if (reader) QonZTccb::CloseSequential(reader);
  if (writer) QonZTccb::CloseSequential(writer);
}

// Replaces only the target's alpha. With channel 0, a source pixel (200, 10, 10, 255) turns a
// target pixel (1, 2, 3, 255) into (1, 2, 3, 200). Nothing happens unless both images have 4 bytes
// per pixel.
void CopyChannelToAlpha(QonZTccb* target, QonZTccb* source, int32_t channel) {
  if (!target || !source || target->GetBytesPerPixel() != 4 || source->GetBytesPerPixel() != 4) return;
  // Any channel outside 0 to 2 means the alpha byte.
  const int32_t k = (channel >= 0 && channel <= 2) ? channel : 3;
  QonZRect r;
  target->GetRect(&r);
  // Opened over the target's rectangle, not the source's, so that the lines of both match by
  // position.
  QonZTccbSequential* from = source->OpenSequential(r, false, 0, 0, kTransfer, nullptr, nullptr);
  QonZTccbSequential* reader = target->OpenSequential(r, false, 0, 0, kTransfer, nullptr, nullptr);
  QonZTccbSequential* writer = target->OpenSequential(r, true, 1, 0, kTransfer, nullptr, nullptr);
  if (from && reader && writer) {
    const int32_t w = r.right - r.left;
    std::vector<uint8_t> line(size_t(w) * 4);
    // The source line stays valid only until its next read.
    std::vector<uint8_t> alpha(static_cast<size_t>(w));
    for (int32_t y = r.top; y < r.bottom; ++y) {
      const uint8_t* src = from->ReadLine();
      if (!src) break;
      for (int32_t x = 0; x < w; ++x) alpha[size_t(x)] = src[size_t(x) * 4 + size_t(k)];
      const uint8_t* in = reader->ReadLine();
      if (!in) break;
      std::memcpy(line.data(), in, line.size());
      for (int32_t x = 0; x < w; ++x) line[size_t(x) * 4 + 3] = alpha[size_t(x)];
      // A failure part-way stops the loop; lines already written keep their new alpha.
      if (writer->WriteLine(line.data()) != 0) break;
    }
  }
  for (QonZTccbSequential* a : {from, reader, writer})
    if (a) QonZTccb::CloseSequential(a);
}

// Replaces type-2 texts by their conversions in place. A text that cannot be converted or inserted
// stays as it was, and the result is 0 in every case.
int16_t ConvertTextLayers(QonZLayer* layer) {
  auto* convert = GetDrawingObjectServices().convertText2;
  if (!layer || !convert) return 0;
  for (int32_t i = 0; i < layer->GetCount(); ++i) {
    QonZBSBase* e = layer->GetElement(i);
    if (!e) break;
    if (e->GetObjectType() != kTextObjectType) continue;
    QonZBSBase* text2 = convert(e);
    if (!text2) continue;
    if (layer->InsertElement(text2, i + 1, nullptr, nullptr, true, 0) != 0) {
      delete text2;
      continue;
    }
    // The old text is deleted only once its successor is in. The new one then slides from i + 1 to
    // i, so the order is kept and the loop goes on with the next element.
    layer->DeleteElement(i, nullptr, nullptr);
  }
  return 0;
}

// Asks for every image object linked to the same file as descriptor, which stays the caller's.
// Each element's own descriptor is made for the comparison and deleted in the same round.
void RequestSmallImagesOfLink(QonZLayer* layer, void* descriptor) {
  const DrawingObjectServices& s = GetDrawingObjectServices();
  if (!layer || !descriptor || !s.isSameLink) return;
  for (int32_t i = 0; i < layer->GetCount(); ++i) {
    QonZBSBase* e = layer->GetElement(i);
    void* own = LinkOf(e);
    if (!own) continue;
    if (s.isSameLink(own, descriptor)) AskSmallImage(e);
    s.deleteLinkDescriptor(own);
  }
}

// Asks in three passes: images whose linked file is found, then all linked images, then every
// image object. One object can therefore be asked more than once, and the order puts the images
// with reachable files first.
void RequestSmallImages(QonZLayer* layer) {
  if (!layer) return;
  const DrawingObjectServices& s = GetDrawingObjectServices();
  std::vector<void*> links;
  for (int32_t i = 0; i < layer->GetCount(); ++i) {
    void* d = LinkOf(layer->GetElement(i));
    if (!d) continue;
    bool known = false;
    // Keeps one descriptor per linked file; without isSameLink each counts as different.
    for (void* k : links) known = known || (s.isSameLink && s.isSameLink(k, d));
    if (known) {
      s.deleteLinkDescriptor(d);
    } else {
      links.push_back(d);
    }
  }
  // Files that are found first. The paths come from file content: they are
  // only looked up, for reading.
  if (s.locateLinkedFile && s.getLinkPath) {
    std::vector<char> work(kLinkWorkSize);
    for (void* d : links) {
      const char* path = s.getLinkPath(d, 1);
      // The path must fit the work buffer with its terminator, so at most 4095 bytes; a longer one
      // just misses the first pass.
      if (!path || std::strlen(path) >= work.size()) continue;
      if (s.locateLinkedFile(work.data(), int32_t(work.size()), path, 0) == 0) RequestSmallImagesOfLink(layer, d);
    }
  }
  for (void* d : links) RequestSmallImagesOfLink(layer, d);
  for (int32_t i = 0; i < layer->GetCount(); ++i) {
    QonZBSBase* e = layer->GetElement(i);
    if (e && e->GetObjectType() == kImageObjectType) AskSmallImage(e);
  }
  // The kept descriptors are needed by both link passes, so they are deleted last.
  for (void* d : links) s.deleteLinkDescriptor(d);
}
