// The parameter class of each filter id. A class whose filter is not built
// yet creates no filter, so its GetParam answers kParamNoStorage until the
// filter lands.
#pragma once

#include "imaging/filters/QonFBaseParamClass.h"

// A parameter class of a fixed id and block size.
template <int32_t Id, int32_t Size>
class QonFFixedParamClass : public QonFBaseParamClass {
public:
  static constexpr int32_t kId = Id;
  static constexpr int32_t kSize = Size;
  int32_t GetFilterId() const override { return Id; }
  int32_t GetParamSize() const override { return Size; }
  QonFBase* CreateFilter() override { return nullptr; }
};

class QonFCMY3ParamClass : public QonFFixedParamClass<kFilterIdCMY3, 280> {};
class QonFKaigaParamClass : public QonFFixedParamClass<kFilterIdKaiga, 272> {};
class QonFMetalParamClass : public QonFFixedParamClass<kFilterIdMetal, 260> {};
class QonFPGE7ParamClass : public QonFFixedParamClass<kFilterIdPGE7, 2062> {};
class QonFSharpParamClass : public QonFFixedParamClass<kFilterIdSharp, 256> {};
class QonFSkinParamClass : public QonFFixedParamClass<kFilterIdSkin, 260> {};

class QonFMonoParamClass : public QonFFixedParamClass<kFilterIdMono, 260> {
public:
  QonFBase* CreateFilter() override;
};

class QonFSepia2ParamClass : public QonFFixedParamClass<kFilterIdSepia2, 268> {
public:
  QonFBase* CreateFilter() override;
};
