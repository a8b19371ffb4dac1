// The factory of parameter classes by filter id.
#include "imaging/filters/QonFParamClasses.h"

#include <memory>
#include <new>
#include <vector>

#include "imaging/filters/QonFCMY3.h"
#include "imaging/filters/QonFKaiga.h"
#include "imaging/filters/QonFMetal.h"
#include "imaging/filters/QonFMono.h"
#include "imaging/filters/QonFPGE7.h"
#include "imaging/filters/QonFSepia.h"
#include "imaging/filters/QonFSharp.h"
#include "imaging/filters/QonFSkin.h"

// As in the overrides below, the caller owns the new filter and gets null when memory runs out.
QonFBase* QonFMonoParamClass::CreateFilter() { return new (std::nothrow) QonFMono; }

QonFBase* QonFSepia2ParamClass::CreateFilter() { return new (std::nothrow) QonFSepia2; }

QonFBase* QonFKaigaParamClass::CreateFilter() { return new (std::nothrow) QonFKaiga; }

QonFBase* QonFMetalParamClass::CreateFilter() { return new (std::nothrow) QonFMetal; }

QonFBase* QonFSharpParamClass::CreateFilter() { return new (std::nothrow) QonFSharp; }

QonFBase* QonFSkinParamClass::CreateFilter() { return new (std::nothrow) QonFSkin; }

int16_t QonFSharpParamClass::SetSharpParams(int32_t radiusFactor, int32_t amount, int32_t kernelSize,
                                            uint8_t alphaMode) {
  SharpParam p;
  // Returns before anything is stored. On success the fields not set below keep the values just
  // read.
  if (int16_t st = GetParam(&p)) return st;
  p.radiusFactor = radiusFactor;
  p.amount = amount;
  p.kernelSize = kernelSize;
  p.alphaMode = alphaMode;
  p.sharpenMode = 0;
  return SetParam(&p);
}

namespace {

// Null means either an unknown id or no memory; the caller can't tell which.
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
  // Without a source the new object is handed over as constructed. The caller owns whatever is
  // released here.
  if (!c || !source) return c.release();
  // Copied even when the block is not, for example when the sizes differ.
  c->SetEnabled(source->IsEnabled());
  // The block is copied only from a source that holds one of this class's
  // size: a block of another size would be read or written past its end.
  const int32_t size = c->GetParamSize();
  // Sizes are compared, not ids: a Mono block of 260 bytes is offered to a Skin class, also 260,
  // but not to a Sharp class of 256.
  if (source->HasParam() && source->GetParamSize() == size && size > 0) {
    std::vector<uint8_t> block;
    try {
      block.resize(size_t(size));
    } catch (...) {
      // The unique_ptr deletes the half-made object, so a failure gives null and not an object
      // without the source's block.
      return nullptr;
    }
    // SetParam runs only after GetParam has succeeded, so an unfilled buffer is not stored.
    if (source->GetParam(block.data()) != 0 || c->SetParam(block.data()) != 0) return nullptr;
  }
  return c.release();
}
