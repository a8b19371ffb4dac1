// The factory of parameter classes by filter id.
#include "imaging/filters/QonFParamClasses.h"

#include <memory>
#include <new>
#include <vector>

#include "imaging/filters/QonFMono.h"
#include "imaging/filters/QonFSepia.h"

QonFBase* QonFMonoParamClass::CreateFilter() { return new (std::nothrow) QonFMono; }

QonFBase* QonFSepia2ParamClass::CreateFilter() { return new (std::nothrow) QonFSepia2; }

namespace {

QonFBaseParamClass* NewParamClass(int32_t filterId) {
  switch (filterId) {
    case kFilterIdCMY3: return new (std::nothrow) QonFCMY3ParamClass;
    case kFilterIdKaiga: return new (std::nothrow) QonFKaigaParamClass;
    case kFilterIdMetal: return new (std::nothrow) QonFMetalParamClass;
    case kFilterIdMono: return new (std::nothrow) QonFMonoParamClass;
    case kFilterIdPGE7: return new (std::nothrow) QonFPGE7ParamClass;
    case kFilterIdSepia2: return new (std::nothrow) QonFSepia2ParamClass;
    case kFilterIdSharp: return new (std::nothrow) QonFSharpParamClass;
    case kFilterIdSkin: return new (std::nothrow) QonFSkinParamClass;
    default: return nullptr;
  }
}

}  // namespace

QonFBaseParamClass* CreateFilterParamClass(int32_t filterId, QonFBaseParamClass* source) {
  std::unique_ptr<QonFBaseParamClass> c(NewParamClass(filterId));
  if (!c || !source) return c.release();
  c->SetEnabled(source->IsEnabled());
  // The block is copied only from a source that holds one of this class's
  // size: a block of another size would be read or written past its end.
  const int32_t size = c->GetParamSize();
  if (source->HasParam() && source->GetParamSize() == size && size > 0) {
    std::vector<uint8_t> block;
    try {
      block.resize(size_t(size));
    } catch (...) {
      return nullptr;
    }
    if (source->GetParam(block.data()) != 0 || c->SetParam(block.data()) != 0) return nullptr;
  }
  return c.release();
}
