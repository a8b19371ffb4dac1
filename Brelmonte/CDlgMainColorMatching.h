// The main dialog's two debug commands that compute a linear colour matrix
// for the current frame from a photographed chart: the interactive one
// (settings dialog, chart reference file chosen by the user) and the
// automatic one, which writes the sRGB and Adobe RGB parameter files named
// by temperature and compensation into "MatchingResult" beside the frame.
// The main dialog supplies what the commands need through the host.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "ui/Window.h"

class BrelmonteControl;
class BrelmonteMain;

class CDlgMainColorMatching {
public:
  struct Settings {
    int32_t method = 7;
    uint8_t space = 0;  // 0 sRGB, 1 Adobe RGB
    double weights[3] = {0.5, 1.0, 1.0};
    int32_t afterNonLinear = 0;
  };
  struct Host {
    BrelmonteMain* controller = nullptr;
    // The standard panel (null while it is not linked).
    BrelmonteControl* standardPanel = nullptr;
    plat::WindowHandle owner;
    // The installation folder ("/" separators).
    std::string installFolder;
    // The settings dialog: true on OK with the settings changed. Default:
    // the colour-match settings dialog, modal.
    std::function<bool(Settings*)> askSettings;
    // The chart reference file to open: true with a path. No default (the
    // program's file dialog).
    std::function<bool(std::string*)> askChartFile;
    std::function<void(bool)> waitCursor;
  };
  // The method of the automatic command.
  static constexpr int32_t kAutoMethod = 6;
  static constexpr const char* kChartFile = "StandardChartData/New/macbeth_xyY_D65.txt";
  static constexpr const char* kResultFolder = "MatchingResult";

  explicit CDlgMainColorMatching(Host host) : m_host(std::move(host)) {}

  // 0 after a computation that succeeded; -1 when refused, cancelled or
  // failed (each with its message where the command shows one).
  int16_t ShowColorMatching();
  int16_t AutoColorMatching();

  // "(5200K-3C)", "(5200K+4C)", "(xxxxK+xxC)" when not known; both
  // truncated toward zero.
  static std::string TemperatureSuffix(bool known, double kelvin, double compensation);
  static std::string ChartReferencePath(const std::string& installFolder);
  // The message that explains the next step for a method.
  static const char* StepText(int32_t method);
  // The colour-match settings dialog, modal over owner: true on OK with s
  // set from it.
  static bool AskWithDialog(plat::WindowHandle owner, Settings* s);
  // The program's file dialog in open mode, no filter and no default name:
  // true on OK with a path.
  static bool AskChartFileWithDialog(plat::WindowHandle owner, std::string* path);
  // The written files of the last automatic command.
  const std::string& WrittenFile(int32_t space) const { return m_written[space == 0 ? 0 : 1]; }

private:
  bool Ask(Settings* s);
  void Wait(bool on) {
    if (m_host.waitCursor) m_host.waitCursor(on);
  }

  Host m_host;
  std::string m_written[2];
};
