// Path comparison over the escape form.
#include "QonBasicLibs/core/QonZComparePath.h"

#include <string>

#include "QonBasicLibs/core/QonZStringUni16.h"
#include "platform/CodePage.h"

int QonZComparePath(const char* a, const char* b) {
  if (!a || !b) return 0x7FFFFFFF;
  std::string ea, eb;
  QonZEscapeFormOfMultiByte(a, plat::kCodePageSystem, ea);
  QonZEscapeFormOfMultiByte(b, plat::kCodePageSystem, eb);
  auto fold = [](char c) {
    unsigned char u = static_cast<unsigned char>(c);
    return u >= 'A' && u <= 'Z' ? u - 'A' + 'a' : static_cast<int>(u);
  };
  for (size_t i = 0;; ++i) {
    int ca = i < ea.size() ? fold(ea[i]) : 0;
    int cb = i < eb.size() ? fold(eb[i]) : 0;
    if (ca != cb) return ca - cb;
    if (ca == 0) return 0;
  }
}

bool QonZStrEqualNoCase(const char* a, const char* b) { return QonZComparePath(a, b) == 0; }
