// The pixel layout of a raw file without header, asked in one modal dialog:
// image size, sample depth and byte order, header and line size, black and
// white levels and the optics. The caller presets the members, runs
// DoModal and reads them after IDOK. A field that is no number is refused
// by the data exchange and the dialog stays open; a negative line size is
// accepted (the reader then works it out from the width and the depth).
#pragma once

#include <cstdint>

#include "ui/Dialog.h"
#include "ui/DialogTemplate.h"

class CDlgPSRawSet : public plat::Dialog {
public:
  enum : int32_t {
    kIdDepth = 1077,
    kIdWidth = 1161,
    kIdHeight = 1162,
    kIdHeaderSize = 1163,
    kIdLineSize = 1164,
    kIdSensorSize = 1165,
    kIdBlack = 1166,
    kIdWhite = 1167,
    kIdLensFocal = 1168,
    kIdFocal35 = 1169,
  };
  static constexpr uint32_t kTemplateId = 144;
  static constexpr int32_t kDepthItems = 6;
  // The depth items in order ("Big" items at even indexes).
  static const char* const kDepthTexts[kDepthItems];
  static const int32_t kDepthBits[kDepthItems];

  static plat::DialogTemplate Template144();
  explicit CDlgPSRawSet(plat::WindowHandle parent = {}) : m_parent(parent) {}

  int32_t DoModal() { return plat::Dialog::DoModal(Template144(), m_parent); }

  int32_t m_bitsPerSample = 8;
  int32_t m_bigEndian = 1;
  int32_t m_black = 0;
  int32_t m_white = 255;
  int32_t m_width = 0;
  int32_t m_height = 0;
  int32_t m_headerSize = 0;
  int32_t m_lineSize = -1;
  int32_t m_depthIndex = -1;
  double m_sensorSize = 21.6;
  double m_focal35 = 35.0;
  double m_lensFocal = 35.0;

protected:
  bool OnInitDialog() override;
  bool OnCommand(int32_t id, uint32_t code, plat::WindowHandle control) override;
  void DoDataExchange(plat::DataExchange& dx) override;

private:
  void OnSelchangeDepth();
  plat::WindowHandle m_parent;
};
