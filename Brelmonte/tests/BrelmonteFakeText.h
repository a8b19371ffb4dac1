// A stand-in for the text objects of the layers: it keeps the text, the
// typeface and the size it was given. Installed with a tile store for one
// scope.
#pragma once

#include <cstdint>
#include <string>

#include "Brelmonte/tests/BrelmonteMainPreview.h"
#include "QonBasicLibs/drawing/DrawingObjectServices.h"
#include "QonBasicLibs/drawing/QonZBSBase.h"
#include "display/QonGLayer.h"

namespace brelfake {

class Text : public QonZBSBase {
public:
  Text() = default;
  Text(const Text& o) : QonZBSBase(o), text(o.text), font(o.font), size(o.size) {}
  int32_t GetObjectType() override { return QonGLayer::kTypeText; }
  QonZBSBase* Clone() override { return new Text(*this); }
  std::string text;
  std::string font;
  int32_t size = 0;
};

// The layer's last text stand-in, or null.
inline Text* TextOf(QonGLayer* layer) {
  for (int32_t i = layer ? layer->GetCount() - 1 : -1; i >= 0; --i)
    if (auto* t = dynamic_cast<Text*>(layer->GetElement(i))) return t;
  return nullptr;
}

class TextScope {
public:
  TextScope() : saved_(GetDrawingObjectServices()) {
    DrawingObjectServices s = saved_;
    s.newText4 = [](QonZTccb*) -> QonZBSBase* { return new Text(); };
    s.setText = [](QonZBSBase* o, const char* bytes, int32_t) -> int16_t {
      static_cast<Text*>(o)->text = bytes;
      return 0;
    };
    s.setTextFont = [](QonZBSBase* o, const char* name, int32_t size) -> int16_t {
      static_cast<Text*>(o)->font = name ? name : "";
      static_cast<Text*>(o)->size = size;
      return 0;
    };
    s.setTextColor = [](QonZBSBase*, const uint8_t*) -> int16_t { return 0; };
    s.setMakerFlag = [](QonZBSBase*, uint8_t, int32_t) -> int16_t { return 0; };
    s.setMakerOption = [](QonZBSBase*, int32_t) -> int16_t { return 0; };
    SetDrawingObjectServices(&s);
    QonGLayer::SetTextPrototype(nullptr);
  }
  ~TextScope() {
    QonGLayer::ReleasePrototypes();
    SetDrawingObjectServices(&saved_);
  }
  TextScope(const TextScope&) = delete;
  TextScope& operator=(const TextScope&) = delete;
  bool Ok() const { return store_.Ok(); }

private:
  brelpreview::TileStore store_;  // text objects keep a cache image there
  DrawingObjectServices saved_;
};

}  // namespace brelfake
