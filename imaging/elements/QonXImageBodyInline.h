// The application's inline body: it loads the external file its picture
// still lies in through the tile store's loaders (following shortcuts) and
// remembers whether that file could be reached.
#pragma once

#include <cstdint>
#include <string>

#include "imaging/elements/QonFImageBodyInline.h"

class QonXImageBodyInline : public QonFImageBodyInline {
public:
  using QonFImageBodyInline::QonFImageBodyInline;
  QonXImageBodyInline(const QonXImageBodyInline& other) = default;

  QonFImageBody* Clone() const override;
  QonZTccb* CreateTccb(int32_t a, int32_t b) override;
  QonZTccb* LoadSourceTccb(const QonFImageLinkDescriptor* link, QonZProgress* progress) override;
  void ResolveSourcePath(std::string* out, const QonFImageLinkDescriptor* link) override;

  bool IsAccessChecked() const { return m_AccessChecked != 0; }
  bool IsAccessible() const { return m_Accessible != 0; }

private:
  uint8_t m_AccessChecked = 0;
  uint8_t m_Accessible = 0;
};
