// The entries of the drawing objects' services table that the text layers fill
// (object types 2 and 9.
#include "QonBasicLibs/QonY/text/QonYBSTextServices.h"

#include <memory>
#include <new>
#include <utility>

#include "QonBasicLibs/QonY/text/QonYBSText.h"
#include "QonBasicLibs/QonY/text/QonYBSText2.h"
#include "QonBasicLibs/QonY/text/QonYBSText4.h"

namespace QonYBSTextServices {

// Table entries that make, convert and edit text layers through plain QonZBSBase pointers. The
// entries that take an existing layer cast it to the class they serve and check its maker; if
// either test fails they answer -1 or null, except the colour query, which first tries the entry
// kept in the pointer below. The entries that make a layer build its makers before the layer, so a
// failure on the way leaves the cache image with the caller.
int16_t (*previousGetTextColor)(QonZBSBase* text, uint8_t color[3]) = nullptr;

namespace {

// A copy without its maker is given up (its image is its own).
template <class T>
QonZBSBase* Made(T* object) {
  // A null object, from a failed allocation, skips this test and is returned as null.
  if (object && !object->GetMaker()) {
    delete object;
    return nullptr;
  }
  return object;
}

}  // namespace

// The maker first: when it or the object cannot be made, nothing has taken
// the cache image.
template <class T>
QonZBSBase* NewOver(QonZTccb* cache) {
  if (!cache) return nullptr;
  std::unique_ptr<QonYTextMaker2> maker(new (std::nothrow) QonYTextMaker2());
  if (!maker) return nullptr;
  // If this allocation fails, T's constructor does not run: the cache image stays the caller's and
  // the unique_ptr frees the maker.
  return new (std::nothrow) T(cache, std::move(maker));
}

QonZBSBase* NewText(QonZTccb* cache) { return NewOver<QonYBSText>(cache); }

QonZBSBase* NewText2(QonZTccb* cache) { return NewOver<QonYBSText2>(cache); }

QonZBSBase* ConvertText2(QonZBSBase* text) {
  auto* t = dynamic_cast<QonYBSText*>(text);
  // The cast also lets classes derived from QonYBSText through, so the object type is compared as
  // well. The source layer is not deleted here.
  if (!t || t->GetObjectType() != QonZBSText::kType || !t->GetMaker()) return nullptr;
  return Made(new (std::nothrow) QonYBSText2(*t));
}

int16_t SetText(QonZBSBase* text, const char* bytes, int32_t flag) {
  auto* t = dynamic_cast<QonYBSText*>(text);
  if (!t || !t->GetMaker()) return -1;
  return t->SetText(bytes, flag);
}

int16_t GetTextColor(QonZBSBase* text, uint8_t color[3]) {
  auto* t = dynamic_cast<QonYBSText*>(text);
  // A text layer without a maker takes this way too, not only objects of other classes.
  if (!t || !t->GetMaker()) return previousGetTextColor ? previousGetTextColor(text, color) : -1;
  const uint32_t c = t->GetTextColour();
  // Lowest byte first: 0x80302010 gives 0x10, 0x20, 0x30, and the top byte is dropped.
  for (int i = 0; i < 3; ++i) color[i] = static_cast<uint8_t>(c >> (8 * i));
  return 0;
}

QonZBSBase* NewText4(QonZTccb* cache) {
  if (!cache) return nullptr;
  std::unique_ptr<QonYTextMaker2> base(new (std::nothrow) QonYTextMaker2());
  std::unique_ptr<QonYTextMakerS> maker(new (std::nothrow) QonYTextMakerS());
  // Either maker may be missing; the unique_ptr of the other then frees it on return.
  if (!base || !maker) return nullptr;
  return new (std::nothrow) QonYBSText4(cache, std::move(base), std::move(maker));
}

namespace {
// The shared test of the four setters below: a non-null result has its MakerS, so they use it
// without a further check.
QonYBSText4* Overlay(QonZBSBase* text) {
  auto* t = dynamic_cast<QonYBSText4*>(text);
  return t && t->GetMakerS() ? t : nullptr;
}
}  // namespace

int16_t SetTextFont(QonZBSBase* text, const char* face, int32_t size) {
  QonYBSText4* t = Overlay(text);
  if (!t || !face) return -1;
  // The character set is passed back unchanged, so only the face is new.
  t->SetFaceName(face, t->GetMakerS()->charSet);
  t->SetFontSize(0, size);
  return 0;
}

int16_t SetTextColor(QonZBSBase* text, const uint8_t color[4]) {
  QonYBSText4* t = Overlay(text);
  if (!t || !color) return -1;
  // Widened before shifting, because a fourth byte of 128 or more would not fit a signed int.
  // {0x10, 0x20, 0x30, 0x80} becomes 0x80302010.
  t->SetTextColour(uint32_t(color[0]) | uint32_t(color[1]) << 8 | uint32_t(color[2]) << 16 |
                   uint32_t(color[3]) << 24);
  return 0;
}

int16_t SetMakerFlag(QonZBSBase* text, uint8_t flag, int32_t refresh) {
  QonYBSText4* t = Overlay(text);
  if (!t) return -1;
  t->SetMetal(flag);
  // With refresh 0 the flag is set without a reset, so a caller can group several changes and
  // reset with the last.
  if (refresh) t->ResetRendering();
  return 0;
}

int16_t SetMakerOption(QonZBSBase* text, int32_t option) {
  QonYBSText4* t = Overlay(text);
  if (!t) return -1;
  t->GetMakerS()->style = option;
  return 0;
}

}  // namespace QonYBSTextServices
