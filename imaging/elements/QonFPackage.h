// The filter settings an image element keeps with its picture: an ordered,
// owning list of filter parameter classes, applied in list order, and a
// text carried along with them (copied and compared, never stored).
//
// Stored form: the parameter-class list (a 28-byte header with the class
// count, then one class record per class) at the stream's position.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "QonBasicLibs/core/QonZList.h"
#include "QonBasicLibs/core/QonZRect.h"
#include "imaging/filters/FilterChain.h"

class QonFBaseParamClass;
class QonZFileFormat;
class QonZProgress;
class QonZTccb;

class QonFPackage {
public:
  QonFPackage() = default;
  // Clones of the source's classes in its order; its text when not empty.
  QonFPackage(const QonFPackage& other);
  QonFPackage& operator=(const QonFPackage&) = delete;
  virtual ~QonFPackage();

  // A new copy, or null when memory runs out.
  virtual QonFPackage* Clone() const;
  // The own classes go; clones of the source's take their place, and the
  // text is copied as the copy constructor does.
  void Assign(const QonFPackage& other);
  // Same texts (both absent, or equal bytes) and pairwise equal classes.
  bool IsEqual(const QonFPackage& other) const;
  // Reads a stored class list, inserting its classes from position on; the
  // classes read before a failure stay. The text is left.
  int16_t ReadFrom(QonZFileFormat* stream, QonZProgress* progress, int32_t position);
  int16_t WriteTo(QonZFileFormat* stream, void* context);
  // The enabled classes run over the image in list order.
  int16_t Apply(QonZTccb* image, const QonZRect* rect, void* callbackContext, FilterProgressCallback progress,
                int32_t channelMode, QonZTccb* selectMask, uint8_t widen);

  int32_t GetCount() const { return m_Classes.GetCount(); }
  QonFBaseParamClass* GetAt(int32_t index);
  // Takes the class over, at the end of the list.
  void Append(QonFBaseParamClass* paramClass);
  // Deletes every class.
  void Clear() { m_Classes.DeleteAll(); }
  // Moves the other package's classes here in place of the own ones.
  void TakeClasses(QonFPackage* other);

  // Null clears the text.
  void SetText(const char* text);
  const char* GetText() const { return m_Text ? m_Text->c_str() : nullptr; }

private:
  void CopyTextOf(const QonFPackage& other);

  QonZList m_Classes;
  std::optional<std::string> m_Text;
};
