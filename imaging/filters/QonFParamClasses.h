// The parameter class of each filter id, each creating its filter. Classes
// with operations of their own are declared beside their filter
// (QonFCMY3ParamClass in QonFCMY3.h, QonFPGE7ParamClass in QonFPGE7.h).
#pragma once

#include "imaging/filters/QonFBaseParamClass.h"

// A parameter class of a fixed id and block size. It creates no filter
// unless the class overrides CreateFilter (its GetParam then answers
// kParamNoStorage).
template <int32_t Id, int32_t Size>
class QonFFixedParamClass : public QonFBaseParamClass {
public:
  static constexpr int32_t kId = Id;
  static constexpr int32_t kSize = Size;
  int32_t GetFilterId() const override { return Id; }
  int32_t GetParamSize() const override { return Size; }
  QonFBase* CreateFilter() override { return nullptr; }
};

class QonFKaigaParamClass : public QonFFixedParamClass<kFilterIdKaiga, 272> {
public:
  QonFBase* CreateFilter() override;
};
class QonFMetalParamClass : public QonFFixedParamClass<kFilterIdMetal, 260> {
public:
  QonFBase* CreateFilter() override;
};
class QonFSharpParamClass : public QonFFixedParamClass<kFilterIdSharp, 256> {
public:
  QonFBase* CreateFilter() override;
  // Reads the block, writes these four fields, clears sharpenMode (so the
  // taps smooth) and stores the block again; the first non-zero status.
  virtual int16_t SetSharpParams(int32_t radiusFactor, int32_t amount, int32_t kernelSize, uint8_t alphaMode);
};
class QonFSkinParamClass : public QonFFixedParamClass<kFilterIdSkin, 260> {
public:
  QonFBase* CreateFilter() override;
};

class QonFMonoParamClass : public QonFFixedParamClass<kFilterIdMono, 260> {
public:
  QonFBase* CreateFilter() override;
};

class QonFSepia2ParamClass : public QonFFixedParamClass<kFilterIdSepia2, 268> {
public:
  QonFBase* CreateFilter() override;
};
