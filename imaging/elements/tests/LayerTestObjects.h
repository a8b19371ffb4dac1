// Drawing objects and checks the layer element tests share.
#pragma once

#include <vector>

#include "QonBasicLibs/core/QonZList.h"
#include "QonBasicLibs/core/QonZRect.h"
#include "QonBasicLibs/drawing/QonZBSBase.h"

// Records the requests that reach the bottom of the layer; each is answered
// with the base rendering (one result without a picture).
class Recorder : public QonZBSBase {
public:
  int16_t Render(QonZList* results, const QonZRect& update, void* display, int32_t mode) override {
    requests.push_back(update);
    return QonZBSBase::Render(results, update, display, mode);
  }
  std::vector<QonZRect> requests;
};

inline bool Same(const QonZRect& a, const QonZRect& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
