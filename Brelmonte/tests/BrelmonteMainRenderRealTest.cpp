// Real records through the render loop: test-made JPEGs and synthetic CFA
// DNGs render level-0 display objects through the record's own display
// operation, each keeping its file's aspect (as ImageMagick reads the
// file) inside the (0, 0, 1000, 1000) frame.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "Brelmonte/tests/BrelmonteLibraryFixture.h"
#include "Brelmonte/tests/BrelmonteMainHeadless.h"
#include "QonE/bayer/tests/BayerTestSupport.h"
#include "QonBasicLibs/colour/QonZInitLibrary.h"
#include "QonBasicLibs/tiles/QonXTccbHost.h"
#include "QonG/QonGLibraryStart.h"
#include "codecs/formats/access/QonBGlobalAccess.h"
#include "QonBasicLibs/drawing/QonZBSBase.h"
#include "display/QonGLayer.h"
#include "imaging/filters/QonFZoomPorts.h"

namespace {

// Width and height as identify reads the file (a DNG as the TIFF it is).
bool Identify(const std::string& path, bool tiff, int* w, int* h) {
  const std::string out = path + ".size";
  if (!qontest::RunTool({"identify", "-format", "%w %h\\n", (tiff ? "tiff:" : "") + path}, out)) return false;
  std::ifstream f(out);
  return bool(f >> *w >> *h);
}

// The program's starts, in its order, ended in reverse.
class Engine : public breltest::LibraryStart {
public:
  explicit Engine(const std::string& folder) : LibraryStart(folder, 64, true) {}
};

}  // namespace

TEST(BrelmonteMainRenderReal, JpegsAndDngsKeepTheirAspectInTheFrame) {
  const std::string dir = qontest::MakeTempFolder();
  ASSERT_FALSE(dir.empty());
  struct File {
    std::string name;
    bool dng;
    int w, h;
  };
  const std::vector<File> files = {{"wide.jpg", false, 120, 40},  {"tall.jpg", false, 45, 150},
                                   {"square.jpg", false, 64, 64}, {"land.dng", true, 96, 64},
                                   {"port.dng", true, 48, 80}};
  std::vector<std::pair<std::string, std::string>> dngs;
  for (const File& f : files) {
    if (f.dng)
      dngs.push_back({f.name, "--width " + std::to_string(f.w) + " --height " + std::to_string(f.h) +
                                  " --white 4095 --in-ifd0 --gradient 3000:3000:3000"});
    else
      ASSERT_TRUE(qontest::RunTool({"convert", "-size", std::to_string(f.w) + "x" + std::to_string(f.h),
                                    "gradient:white-navy", dir + "/" + f.name}));
  }
  ASSERT_TRUE(qontest::WriteDngs(dir, dngs));
  std::vector<std::pair<int, int>> sizes;
  for (const File& f : files) {
    int w = 0, h = 0;
    ASSERT_TRUE(Identify(dir + "/" + f.name, f.dng, &w, &h)) << f.name;
    EXPECT_EQ(w, f.w) << f.name;
    EXPECT_EQ(h, f.h) << f.name;
    sizes.push_back({w, h});
  }

  std::map<int32_t, QonZRect> shown;  // by record id: the preview's rectangle
  {
    Engine engine(dir);
    ASSERT_TRUE(engine.Ok());
    BrelmonteMainHeadless m;
    std::vector<int32_t> cells;
    for (const File& f : files) {
      QonYPathSpecA p;
      p.SetPath((dir + "/" + f.name).c_str());
      BrelmonteFileData* r = m.AddRecord(&p, 1);
      r->NoWrite = 1;
      cells.push_back(r->fileIndex);
    }
    m.SetDisplayType(25);
    m.SetVisibleCells(cells);
    m.onRenderDone = [&](QonZObjContents* object, int16_t code) {
      const auto q = m.GetRenderQueue();
      if (q.empty() || code != 0) return;
      auto* layer = dynamic_cast<QonGLayer*>(object);
      if (layer == nullptr || q.front().level != 0) return;
      QonZBSBase* e = layer->FindPreviewElement();
      if (e == nullptr && layer->GetCount() > 0) e = layer->GetElement(0);  // a bitmap surface
      if (e == nullptr) return;
      QonZRect placed;
      e->GetPlacedRect(&placed, nullptr);
      shown[q.front().recordId] = placed;
    };
    for (int32_t i = 0; i < m.GetFileCount(); ++i) m.CreateThumbnail(m.GetFileData(i), 0, false);
    // Each raw record's thumbnail asks for a developed rendering after it;
    // those are not looked at here.
    ASSERT_TRUE(m.PumpUntil([&] { return shown.size() == files.size(); }, 20000));
    m.RequestCancelThread(true);
    for (int32_t i = 0; i < m.GetFileCount(); ++i) {
      const File& f = files[size_t(i)];
      SCOPED_TRACE(f.name);
      const int32_t id = m.GetFileData(i)->RecordId;
      ASSERT_TRUE(shown.count(id)) << "no level-0 display object";
      const QonZRect r = shown[id];
      const auto [w, h] = sizes[size_t(i)];
      EXPECT_GE(r.left, 0);
      EXPECT_GE(r.top, 0);
      EXPECT_LE(r.right, 1000);
      EXPECT_LE(r.bottom, 1000);
      ASSERT_GT(r.Width(), 0);
      ASSERT_GT(r.Height(), 0);
      const double want = double(w) / h;
      const double got = double(r.Width()) / r.Height();
      EXPECT_NEAR(got / want, 1.0, 0.04) << r.left << "," << r.top << "," << r.right << "," << r.bottom;
    }
  }
  std::filesystem::remove_all(dir);
}
