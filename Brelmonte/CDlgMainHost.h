// What the main dialog needs of the windows around it (the main frame, the
// view that holds the dialog and its panels, the histogram window): a small
// interface of its own, so the dialog can be hosted by the frame or by a
// plain top-level window. Every operation has a harmless default: a host
// that shows no status bar, no title, no histogram and asks nothing.
//
// User-interface thread only.
#pragma once

#include <cstdint>
#include <string>

#include "ui/WindowMessages.h"

class QonGDevelopParam;

class CDlgMainHost {
public:
  virtual ~CDlgMainHost() = default;

  // --- main frame ---
  // A pane of the status bar (0 the prompt, 3 the pixel readout).
  virtual void SetStatusText(int32_t /*pane*/, const std::string& /*text*/) {}
  // Pane 3's readout with its colour (blue, green, red in the low bytes of
  // colour[0]); valid false: no colour.
  virtual void SetPixelStatus(const std::string& /*text*/, uint32_t /*colour*/, bool /*valid*/) {}
  virtual void UpdateStatusIcons() {}
  // The frame's title before the dialog's frame counts are appended.
  virtual std::string GetBaseTitle() { return std::string(); }
  virtual void SetTitle(const std::string& /*title*/) {}
  // The menus' key hints rebuilt from the key assignment in force.
  virtual void RebuildMenuKeyTexts() {}
  // The frame's "ready, open the collected names" message (posted once at
  // the end of the dialog's initialisation).
  virtual void PostOpenCollectedNames() {}
  // The key index of a key-down message (-1: none).
  virtual int32_t TranslateKey(uint32_t /*message*/, plat::WParam /*vk*/, plat::LParam /*data*/) { return -1; }

  // --- view ---
  virtual bool IsViewAlive() { return false; }
  // The view refreshes its panels with the argument.
  virtual void RefreshPanels(int32_t /*argument*/) {}
  // The histogram window: the colour under the pointer (blue, green, red),
  // and the selected frame's parameters for its tone marker.
  virtual void SetHistogramColour(uint32_t /*colour*/, bool /*valid*/) {}
  virtual void SetHistogramParams(const QonGDevelopParam* /*set*/) {}
  // The current parameters kept as temporary register 1..4.
  virtual void RegisterTemporary(int32_t /*slot*/) {}
  // The mark dialog: true on OK with bits and mask set.
  virtual bool AskMarks(int32_t* /*bits*/, int32_t* /*mask*/) { return false; }

  // --- colour matching from a chart ---
  // The installation folder ("/" separators); empty: not known.
  virtual std::string GetInstallFolder() { return std::string(); }
};
