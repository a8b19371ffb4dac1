// The shipped control pictures: each layer file of the installation's "res"
// folder, loaded as the program loads it, holds its PNG sources as libpng
// reads them (names, places and pixels), and the button layers carry the
// eight state names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Brelmonte/CBrelResMgr.h"
#include "Brelmonte/TccbCtrlButton.h"
#include "Brelmonte/tests/CBrelTestSupport.h"
#include "Brelmonte/tests/ControlPngSources.h"
#include "QonBasicLibs/drawing/LayerImageFile.h"

namespace {
// Two tests share a fixture that holds a tile store. The first loads the layer files directly and
// compares them, element by element, with the pictures ReadPngSources decodes. The second goes
// through CBrelResMgr by name and checks where the button states and curve markers land. Both
// start from QON_RESOURCES_DIR.
const std::string kRes = std::string(QON_RESOURCES_DIR) + "/res";

class ControlResources : public ::testing::Test {
protected:
  // A fatal failure in SetUp makes gtest skip the test body, so no layer is loaded without a
  // working store.
  void SetUp() override { ASSERT_TRUE(store.Ok()); }
  cbrel_test::TileStore store;
};
}  // namespace

TEST_F(ControlResources, EachLayerFileHoldsItsPngSources) {
  for (const char* stem : {"cmnres", "btninc", "btndec", "btnmenu", "mark"}) {
    SCOPED_TRACE(stem);
    const std::vector<cbrel_test::PngSource> sources = cbrel_test::ReadPngSources(kRes + "/png/" + stem);
    // ReadPngSources returns an empty list for a missing folder and for an unreadable picture, so
    // this stops both cases.
    ASSERT_FALSE(sources.empty());
    const std::string path = kRes + "/" + stem + ".qlf";
    std::unique_ptr<QonZLayer> layer(LoadLayerImageFile(path.c_str(), 1, 0xFF, 4, nullptr, 0, 0, nullptr, 0, 0,
                                                        nullptr, false, false, false, true, false, nullptr));
    ASSERT_NE(layer, nullptr);
    // Fatal, because the loop below indexes sources by the layer's own count.
    ASSERT_EQ(layer->GetCount(), int32_t(sources.size()));
    for (int32_t i = 0; i < layer->GetCount(); ++i) {
      const cbrel_test::PngSource& s = sources[size_t(i)];
      auto* b = static_cast<QonZBSBitmap*>(layer->GetElement(i));
      ASSERT_EQ(b->GetObjectType(), QonZBSBitmap::kType);
      EXPECT_STREQ(b->GetName(), s.name.c_str());
      QonZRect r;
      b->GetTccb(-1)->GetRect(&r);
      // Fatal, because the copy below takes r as its source and fills a buffer sized from the
      // source picture.
      ASSERT_EQ(r, QonZRect(s.left, s.top, s.left + s.w, s.top + s.h)) << s.name;
      std::vector<uint32_t> px(s.pixels.size());
      ASSERT_EQ(b->GetTccb(-1)->CopyRectPixels(r, QonZRect(0, 0, s.w, s.h), px.data(), s.w, s.h), 0);
      EXPECT_EQ(px, s.pixels) << s.name;
    }
  }
}

TEST_F(ControlResources, ButtonsFindEveryStateAndTheMarkersAreCentred) {
  CBrelResMgr m;
  ASSERT_EQ(m.LoadResources(QON_RESOURCES_DIR), 0);
  for (const char* kind : {"INCBUTTON", "DECBUTTON", "MENUBUTTON"}) {
    struct Button : TccbCtrlButton {
      uint32_t GetButtonState() override { return 0; }
      QonZPoint* GetCursorPoint(QonZPoint* out) override { return out; }
      void Idle(plat::Window*) override {}
    } b;
    ASSERT_EQ(b.LoadImages(m.GetResourceLayer(kind)), 0) << kind;
    // The index must equal the state number: state 5 finds image 5.
    for (int32_t s = 0; s < 8; ++s) EXPECT_EQ(b.GetStateImageIndex(uint32_t(s)), s) << kind;
  }
  for (const char* n : {"TONECURVE_POINT_NORMAL", "TONECURVE_POINT_SELECTED", "TONECURVE_POINT_DISABLED"}) {
    QonZTccb* t = m.GetElementImage(n);
    ASSERT_NE(t, nullptr) << n;
    QonZRect r;
    t->GetRect(&r);
    // Centred means the 6 by 6 picture spans -3 to 3 around the origin on both axes.
    EXPECT_EQ(r, QonZRect(-3, -3, 3, 3)) << n;
  }
}
