// The filter settings an image element keeps with its picture.
#include "imaging/elements/QonFPackage.h"

#include <new>

#include "QonBasicLibs/core/QonZFileFormat.h"
#include "imaging/filters/QonFBaseParamClass.h"

namespace {

// Holds an ordered list of filter parameter classes that it owns, together with an optional text.
// Copying goes through Assign, which clones each class, whereas TakeClasses moves the objects
// themselves. Reading, writing single classes and running the filters are handed to the filter
// functions, which get this list or its entries; the order of the list is therefore the order in
// the record and in Apply.
constexpr uint32_t kVersion = 1;

}  // namespace

QonFPackage::QonFPackage(const QonFPackage& other) { Assign(other); }

QonFPackage::~QonFPackage() { m_Classes.DeleteAll(); }

QonFPackage* QonFPackage::Clone() const { return new (std::nothrow) QonFPackage(*this); }

void QonFPackage::CopyTextOf(const QonFPackage& other) {
  if (other.m_Text && !other.m_Text->empty())
    m_Text = *other.m_Text;
  else
    m_Text.reset();
}

void QonFPackage::Assign(const QonFPackage& other) {
  // Without this test a self-assignment would delete the very classes it is about to clone.
  if (&other == this) return;
  m_Classes.DeleteAll();
  // The cast is there for GetAtSeq; the loop neither adds nor removes entries of the source.
  auto& source = const_cast<QonZList&>(other.m_Classes);
  for (int32_t i = 0; i < source.GetCount(); ++i) {
    auto* c = static_cast<QonFBaseParamClass*>(source.GetAtSeq(i));
    // A null entry or a failed clone is left out, so the list never receives a null from here.
    if (QonFBaseParamClass* copy = c ? c->Clone() : nullptr) m_Classes.AddTail(copy);
  }
  CopyTextOf(other);
}

bool QonFPackage::IsEqual(const QonFPackage& other) const {
  if (m_Text.has_value() != other.m_Text.has_value()) return false;
  // The test above makes sure that both texts exist when this one does.
  if (m_Text && *m_Text != *other.m_Text) return false;
  if (GetCount() != other.GetCount()) return false;
  auto& mine = const_cast<QonZList&>(m_Classes);
  auto& theirs = const_cast<QonZList&>(other.m_Classes);
  // Classes are compared place by place, so the same classes in another order are unequal; a null
  // entry makes the packages unequal even if both have one there.
  for (int32_t i = 0; i < mine.GetCount(); ++i) {
    auto* a = static_cast<QonFBaseParamClass*>(mine.GetAtSeq(i));
    auto* b = static_cast<QonFBaseParamClass*>(theirs.GetAtSeq(i));
    if (!a || !b || !a->IsEqual(b)) return false;
  }
  return true;
}

int16_t QonFPackage::ReadFrom(QonZFileFormat* stream, QonZProgress*, int32_t position) {
  if (!stream) return -1;
  return ReadFilterParamClassList(&m_Classes, stream, position, nullptr);
}

int16_t QonFPackage::WriteTo(QonZFileFormat* stream, void* context) {
  if (!stream) return -1;
  int64_t at = 0;
  int16_t s = stream->Tell(&at);
  if (s != 0) return s;
  uint8_t head[QonFBaseParamClass::kListHeaderSize] = {};
  QonZFileFormat::PutUInt32(head, kVersion);
  QonZFileFormat::PutUInt32(head + 4, QonFBaseParamClass::kListHeaderSize);
  // The loop below writes one record for each class counted here, in list order.
  QonZFileFormat::PutUInt32(head + 8, static_cast<uint32_t>(GetCount()));
  if ((s = stream->WriteData(head, sizeof head)) != 0) return s;
  for (int32_t i = 0; i < m_Classes.GetCount(); ++i) {
    auto* c = static_cast<QonFBaseParamClass*>(m_Classes.GetAtSeq(i));
    if ((s = WriteFilterParamClass(c, stream, context)) != 0) return s;
  }
  return 0;
}

int16_t QonFPackage::Apply(QonZTccb* image, const QonZRect* rect, void* callbackContext,
                           FilterProgressCallback progress, int32_t channelMode, QonZTccb* selectMask,
                           uint8_t widen) {
  return ApplyFilterParamList(image, &m_Classes, rect, callbackContext, progress, channelMode, selectMask, widen);
}

// The package still owns the class it returns; the caller must not delete it.
QonFBaseParamClass* QonFPackage::GetAt(int32_t index) {
  return static_cast<QonFBaseParamClass*>(m_Classes.GetAt(index));
}

void QonFPackage::Append(QonFBaseParamClass* paramClass) {
  if (paramClass) m_Classes.AddTail(paramClass);
}

void QonFPackage::TakeClasses(QonFPackage* other) {
  if (!other || other == this) return;
  // The own classes go first, then the others are moved from head to tail, which keeps their
  // order. The other package ends up empty, and both texts stay where they are.
  m_Classes.DeleteAll();
  while (QonZListElement* e = other->m_Classes.RemoveHead()) m_Classes.AddTail(e);
}

// The new string is built before the old one is replaced, so the argument may point into the
// current text.
void QonFPackage::SetText(const char* text) {
  if (text)
    m_Text = std::string(text);
  else
    m_Text.reset();
}
