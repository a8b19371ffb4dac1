// The host of the colour-compensation curve graphs: one graph of each kind
// (Bézier, freehand, gamma, straight segments, spline) as children 103 to
// 107 with plot margins of 8 and four presets each, one shown at a time.
// Each graph edits a table of 256 values the host keeps and tells the host
// with message 5137 when it changed.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "Brelmonte/CGraphBase.h"
#include "ui/Dialog.h"
#include "ui/DialogTemplate.h"

class CDlgCCGraph : public plat::Dialog {
public:
  enum Kind : int32_t { kBezier = 0, kDirect, kGamma, kLine, kSpline, kKindCount };
  static constexpr int32_t kFirstGraphId = 103;
  static constexpr int32_t kMargin = 8;
  static constexpr int32_t kPresets = 4;
  static constexpr uint32_t kChangedMessage = 5137;
  static constexpr int32_t kTableSize = 256;
  static plat::DialogTemplate Template();

  CDlgCCGraph();
  ~CDlgCCGraph() override;

  CGraphBase* Graph(int32_t kind) const;
  double* Table(int32_t kind) { return kind >= 0 && kind < kKindCount ? m_tables[size_t(kind)].data() : nullptr; }
  // Shows the graph of a kind and hides the others.
  void ShowGraph(int32_t kind);
  int32_t GetShownKind() const { return m_shown; }
  // Called with the kind of each graph whose table changed.
  std::function<void(int32_t kind)> onChanged;
  int32_t ChangeCount() const { return m_changes; }

protected:
  bool OnInitDialog() override;
  plat::LResult WindowProc(uint32_t message, plat::WParam w, plat::LParam l) override;

private:
  std::array<std::unique_ptr<CGraphBase>, kKindCount> m_graphs;
  std::array<std::array<double, kTableSize>, kKindCount> m_tables{};
  int32_t m_shown = kBezier;
  int32_t m_changes = 0;
};
