// The application's inline body.
#include "imaging/elements/QonXImageBodyInline.h"

#include <new>

#include "QonBasicLibs/QonY/QonYWaitCursor.h"
#include "imaging/elements/QonXImageBodyLink.h"

// Loads the body's external file by resolving the link to a path and then reading it, and notes in
// two flags, which a clone inherits, whether that worked.
QonFImageBody* QonXImageBodyInline::Clone() const { return new (std::nothrow) QonXImageBodyInline(*this); }

QonZTccb* QonXImageBodyInline::CreateTccb(int32_t a, int32_t b) { return CreateDefaultSectionTccb(a, b); }

QonZTccb* QonXImageBodyInline::LoadSourceTccb(const QonFImageLinkDescriptor* link, QonZProgress* progress) {
  // After one failed load, later calls return null at once; after a success the file is loaded
  // anew each time.
  if (m_AccessChecked && !m_Accessible) return nullptr;
  QonYWaitCursor wait;
  std::string path;
  ResolveSourcePath(&path, link);
  QonZTccb* t = LoadBodyFileTccb(path, progress);
  m_AccessChecked = 1;
  m_Accessible = t ? 1 : 0;
  return t;
}

void QonXImageBodyInline::ResolveSourcePath(std::string* out, const QonFImageLinkDescriptor* link) {
  if (!out) return;
  if (!link) {
    out->clear();
    return;
  }
  ResolveLinkPath(out, link, true);
}
