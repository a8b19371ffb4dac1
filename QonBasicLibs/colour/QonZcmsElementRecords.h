// ICC tag elements of fixed layout: signature, viewing conditions,
// measurement, date and time, and the types kept only as bytes (named
// colours, screening, under-colour removal and black generation, colour
// rendering dictionary information).
#pragma once

#include "QonBasicLibs/colour/QonZcmsElement.h"

// "sig ": exactly 12 bytes adopted, else fresh 12 bytes of type "sig ".
class QonZcmsElementSignature : public QonZcmsElement {
public:
  QonZcmsElementSignature(uint8_t* data, uint32_t size);
  uint32_t GetSignature() const { return Get32(8); }
  bool Dump(QonZStringEx2* out) override;
};

// "view": exactly 36 bytes adopted, else fresh 36 bytes of type "view".
class QonZcmsElementView : public QonZcmsElement {
public:
  QonZcmsElementView(uint8_t* data, uint32_t size);
  bool Dump(QonZStringEx2* out) override;
};

// "meas": exactly 36 bytes adopted, else fresh 36 bytes of type "meas".
class QonZcmsElementMeasurement : public QonZcmsElement {
public:
  QonZcmsElementMeasurement(uint8_t* data, uint32_t size);
  bool Dump(QonZStringEx2* out) override;
};

// "dtim": exactly 20 bytes adopted, else fresh 20 zero bytes (no type).
class QonZcmsElementDateTime : public QonZcmsElement {
public:
  QonZcmsElementDateTime(uint8_t* data, uint32_t size);
};

// Types adopted from a least size, else empty; dumped by the base line.
class QonZcmsElementMinimumSize : public QonZcmsElement {
protected:
  QonZcmsElementMinimumSize(uint8_t* data, uint32_t size, uint32_t minimum) {
    if (data && size >= minimum) Adopt(data, size);
  }
};

class QonZcmsElementNamedColor2 : public QonZcmsElementMinimumSize {
public:
  QonZcmsElementNamedColor2(uint8_t* data, uint32_t size) : QonZcmsElementMinimumSize(data, size, 89) {}
};
class QonZcmsElementScreening : public QonZcmsElementMinimumSize {
public:
  QonZcmsElementScreening(uint8_t* data, uint32_t size) : QonZcmsElementMinimumSize(data, size, 29) {}
};
class QonZcmsElementUcrBg : public QonZcmsElementMinimumSize {
public:
  QonZcmsElementUcrBg(uint8_t* data, uint32_t size) : QonZcmsElementMinimumSize(data, size, 17) {}
};
class QonZcmsElementCrdInfo : public QonZcmsElementMinimumSize {
public:
  QonZcmsElementCrdInfo(uint8_t* data, uint32_t size) : QonZcmsElementMinimumSize(data, size, 28) {}
};
