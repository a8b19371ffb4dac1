// The colour-compensation graph host.
#include "Brelmonte/CDlgCCGraph.h"

#include "ui/WindowMessages.h"

// Hosts five curve graphs, each editing its own table, with one visible at a time. The constructor
// makes the graph objects and fills the tables; OnInitDialog then gives each graph its table and
// creates its window. Later edits come back as a message that WindowProc turns into a call of
// onChanged.
plat::DialogTemplate CDlgCCGraph::Template() {
  return plat::DialogTemplateBuilder("", 160, 160, plat::kWsPopup | plat::kWsCaption | plat::kWsSysMenu).Build();
}

CDlgCCGraph::CDlgCCGraph() {
  m_graphs[kBezier] = std::make_unique<CGraphBezier>();
  m_graphs[kDirect] = std::make_unique<CGraphDirect>();
  m_graphs[kGamma] = std::make_unique<CGraphGamma>();
  m_graphs[kLine] = std::make_unique<CGraphLine2>();
  m_graphs[kSpline] = std::make_unique<CGraphSpline2>();
  // Each table starts as a straight ramp from 0 to 1: entry 51 is 51 / 255 = 0.2.
  for (auto& t : m_tables)
    for (int32_t i = 0; i < kTableSize; ++i) t[size_t(i)] = double(i) / (kTableSize - 1);
}

// The window goes first, while the graphs and the tables they point into still exist.
CDlgCCGraph::~CDlgCCGraph() {
  if (IsAlive()) DestroyWindow();
}

CGraphBase* CDlgCCGraph::Graph(int32_t kind) const {
  return kind >= 0 && kind < kKindCount ? m_graphs[size_t(kind)].get() : nullptr;
}

bool CDlgCCGraph::OnInitDialog() {
  plat::Dialog::OnInitDialog();
  const plat::Rect c = GetClientRect();
  for (int32_t k = 0; k < kKindCount; ++k) {
    CGraphBase& g = *m_graphs[size_t(k)];
    g.SetMargins(kMargin, kMargin);
    g.SetTable(m_tables[size_t(k)].data(), kTableSize);
    g.SetMessage(kChangedMessage);
    g.SetPresetCount(kPresets);
    g.CreateGraph(*this, c, kFirstGraphId + k);
  }
  ShowGraph(m_shown);
  return true;
}

void CDlgCCGraph::ShowGraph(int32_t kind) {
  if (kind < 0 || kind >= kKindCount) return;
  // Stored even before the windows exist; OnInitDialog then shows this kind.
  m_shown = kind;
  for (int32_t k = 0; k < kKindCount; ++k)
    if (m_graphs[size_t(k)]->IsAlive()) m_graphs[size_t(k)]->ShowWindow(k == kind ? plat::kSwShow : plat::kSwHide);
}

plat::LResult CDlgCCGraph::WindowProc(uint32_t message, plat::WParam w, plat::LParam l) {
  if (message == kChangedMessage) {
    ++m_changes;
    // The message's l carries the sender's window handle, which identifies the graph.
    for (int32_t k = 0; k < kKindCount; ++k)
      if (m_graphs[size_t(k)]->Handle().ToLParam() == l && onChanged) onChanged(k);
    return 0;
  }
  return plat::Dialog::WindowProc(message, w, l);
}
