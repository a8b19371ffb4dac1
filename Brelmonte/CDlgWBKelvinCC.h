// The locus view of the white-balance page: the black-body locus in
// chromaticity coordinates (200 pixels a unit, origin at the bottom left)
// from 2000 K to 9000 K, with the current colour temperature marked green,
// its isotemperature line red and the colour compensation along that line
// blue. It only paints.
#pragma once

#include <cstdint>

#include "Brelmonte/CColorTempTools.h"
#include "QonBasicLibs/core/QonZObjContents.h"
#include "ui/Dialog.h"
#include "ui/DialogTemplate.h"

class CDlgWBKelvinCC : public plat::Dialog, public QonZObjContents {
public:
  static constexpr uint32_t kTemplateId = 153;
  static constexpr double kPixelsPerUnit = 200.0;
  static plat::DialogTemplate PanelTemplate();

  CDlgWBKelvinCC() = default;
  ~CDlgWBKelvinCC() override;

  bool Create(plat::Window* parent);
  // The pixel of a chromaticity in a client area of the height.
  static plat::Point ToPixel(double x, double y, int32_t height);
  // The pixel of the locus point at the temperature.
  plat::Point LocusPixel(double kelvin);
  // The view painted into the context over the client rectangle.
  void Draw(plat::DeviceContext& dc, const plat::Rect& client);

  double m_kelvin = 2000.0;
  double m_compensation = 0.0;
  CColorTempTools m_tempTools;

protected:
  plat::LResult WindowProc(uint32_t message, plat::WParam w, plat::LParam l) override;
  void OnOK() override {}
  void OnCancel() override {}
};
