// The file dialog's preview: pictures of the preview area (compared pixel
// for pixel with pictures drawn here from the expected geometry) for fitted,
// limited and unscaled thumbnails, the state icons, no preview for
// parameter files and folders, a symbolic link previewed through its
// target; and a stress run that changes the selection faster than the
// worker delivers and closes while the worker holds a request.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "Brelmonte/CDlgFileSelect.h"
#include "Brelmonte/tests/BrelmonteMainDrawSupport.h"
#include "Brelmonte/tests/BrelmonteMainPreview.h"
#include "Brelmonte/tests/SteppedDialog.h"
#include "QonBasicLibs/tiles/QonXTccbHost.h"
#include "QonBasicLibs/tiles/QonYTccbSection.h"
#include "QonBasicLibs/tiles/QonZTccb.h"
#include "browser/QonNBrowserDefs.h"
#include "browser/QonNThreadBase.h"
#include "browser/tests/FileTreeTestScene.h"
#include "display/ui/QonXLayerDisp.h"
#include "platform/Threads.h"
#include "ui/Bitmap.h"
#include "ui/SystemColors.h"
#include "ui/tests/DialogTestUtil.h"

namespace file_select_preview_test {
namespace {
namespace fs = std::filesystem;

// The fixture files name their thumbnails: "W_H_C_M.img" gives a W x H
// thumbnail of colour index C; M "r": reduced from an image ten times as
// large, "u": the image's own size, "q": reduced, in four quarters of
// colours C, C + 1 (right), C + 2 (below), C + 3 (right and below), "f": no
// thumbnail (failed), "s": slow (the build waits for its release or a
// break).
struct Plan {
  int32_t w = 0, h = 0, colour = 0;
  char mode = 'f';
};
Plan PlanOf(const std::string& path) {
  Plan p;
  const std::string name = fs::path(path).filename().string();
  if (std::sscanf(name.c_str(), "%d_%d_%d_%c", &p.w, &p.h, &p.colour, &p.mode) != 4) p.mode = 'f';
  return p;
}
constexpr uint32_t kColours[] = {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0x00FFFF00u, 0x0000FFFFu, 0x00FF00FFu};
// The screen colour of a thumbnail pixel (bytes blue, green, red).
plat::ColorRef Screen(uint32_t bgr) { return plat::Rgb((bgr >> 16) & 0xFF, (bgr >> 8) & 0xFF, bgr & 0xFF); }

class FakeWorker : public CDlgFileSelect::PreviewWorker {
public:
  ~FakeWorker() override { EndThread(); }
  std::atomic<int32_t> taken{0};
  std::atomic<bool> releaseSlow{false};
  std::atomic<int32_t> delayMs{0};  // every build takes this long (unless broken off)
  std::mutex m;
  std::vector<std::string> takenPaths;

protected:
  void OnRequestTaken(QonNFileData* r) override {
    std::lock_guard<std::mutex> g(m);
    takenPaths.push_back(r->path);
    taken.fetch_add(1);
  }
  int ProcessRequest(QonNFileData* record) override {
    std::string path;
    {
      QonZSpinLockGuard w(WorkerLock());
      if (record->state != kQonNStatePending) return 0;
      record->state = kQonNStateRunning;
      path = record->path;
    }
    const Plan p = PlanOf(path);
    if (p.mode == 's')
      while (!releaseSlow.load() && !CheckBreak()) plat::SleepMs(1);
    for (int32_t i = 0; i < delayMs.load() && !CheckBreak(); ++i) plat::SleepMs(1);
    if (p.mode == 'f' || !MayContinue()) {
      FinishWithoutThumbnail(record);
      return 0;
    }
    const uint32_t colour = kColours[p.colour % 6];
    QonZTccb* t = QonXTccbHost::GetDefaultSection()->CreateTccb(4, &colour, 4, -1, 0, nullptr);
    t->ExtendRectBy(0, 0, p.w, p.h);
    if (p.mode == 'q')
      for (int32_t y = 0; y < p.h; ++y)
        for (int32_t x = 0; x < p.w; ++x) {
          const uint32_t c = kColours[(p.colour + (x >= p.w / 2) + 2 * (y >= p.h / 2)) % 6] | 0xFF000000u;
          t->SetPixel(x, y, &c);
        }
    {
      QonZSpinLockGuard w(WorkerLock());
      record->SetThumbnail(t);
      record->imageRect = p.mode == 'r' || p.mode == 'q' ? QonZRect(0, 0, p.w * 10, p.h * 10) : QonZRect(0, 0, p.w, p.h);
      record->state = record->state == kQonNStateWithdrawPending ? kQonNStateWithdrawn : kQonNStateDone;
    }
    Notify(kQonNNotifyDone, plat::LParam(reinterpret_cast<intptr_t>(record)));
    RemoveCurrentFromQueue();
    return 1;
  }
};

class PreviewDialog : public ::CDlgFileSelect {
public:
  using CDlgFileSelect::CDlgFileSelect;
  FakeWorker* fake = nullptr;
  void Select(const std::string& path) {
    FileList().SelectByNames({path});
    SendMessage(QonNNotifyMessage(), 6, 0);
  }

protected:
  std::unique_ptr<QonNThumbThread4> MakeWorker() override {
    auto w = std::make_unique<FakeWorker>();
    fake = w.get();
    return w;
  }
};
using Dialog = stepped_test::Stepped<PreviewDialog>;

// The client pixels of the preview area in the dialog's composed picture.
struct Pix {
  int32_t w = 0, h = 0;
  std::vector<plat::ColorRef> p;
  int32_t Width() const { return w; }
  int32_t Height() const { return h; }
  plat::ColorRef GetPixel(int32_t x, int32_t y) const { return p[size_t(y) * w + x]; }
};
std::shared_ptr<Pix> AreaPicture(Dialog& d) {
  auto top = plat_test::Picture(d);
  if (!top) return nullptr;
  const plat::Rect wr = d.GetWindowRect();
  const plat::Point o = d.PreviewArea().ClientToScreen({0, 0});
  const plat::Rect c = d.PreviewArea().GetClientRect();
  auto out = std::make_shared<Pix>();
  out->w = c.Width();
  out->h = c.Height();
  for (int32_t y = 0; y < out->h; ++y)
    for (int32_t x = 0; x < out->w; ++x) out->p.push_back(top->GetPixel(o.x - wr.left + x, o.y - wr.top + y));
  return out;
}

// The preview area's picture once the worker has answered.
std::shared_ptr<Pix> PictureOf(Dialog& d) {
  for (int32_t i = 0; i < 2000 && d.Requests().Current() &&
                      (d.Requests().Current()->state == kQonNStatePending ||
                       d.Requests().Current()->state == kQonNStateRunning);
       ++i) {
    plat::SleepMs(1);
    plat_test::Pump();
  }
  plat_test::Pump();
  d.PreviewArea().InvalidateRect(nullptr, true);
  return AreaPicture(d);
}

// The expected picture: the face colour with one rectangle of a colour.
std::vector<plat::ColorRef> Expected(int32_t w, int32_t h, plat::Rect r, plat::ColorRef c) {
  std::vector<plat::ColorRef> out(size_t(w) * size_t(h), plat::GetSysColor(plat::kColorButtonFace));
  for (int32_t y = std::max(0, r.top); y < std::min(h, r.bottom); ++y)
    for (int32_t x = std::max(0, r.left); x < std::min(w, r.right); ++x) out[size_t(y) * w + x] = c;
  return out;
}

int64_t Differences(const Pix& b, const std::vector<plat::ColorRef>& expected) {
  int64_t n = 0;
  for (int32_t y = 0; y < b.Height(); ++y)
    for (int32_t x = 0; x < b.Width(); ++x) n += b.GetPixel(x, y) != expected[size_t(y) * b.Width() + x];
  return n;
}

// The bounding box of pixels that are not the face colour.
plat::Rect Painted(const Pix& b) {
  const plat::ColorRef face = plat::GetSysColor(plat::kColorButtonFace);
  plat::Rect r{b.Width(), b.Height(), 0, 0};
  for (int32_t y = 0; y < b.Height(); ++y)
    for (int32_t x = 0; x < b.Width(); ++x)
      if (b.GetPixel(x, y) != face) r = {std::min(r.left, x), std::min(r.top, y), std::max(r.right, x + 1),
                                         std::max(r.bottom, y + 1)};
  return r.IsEmpty() ? plat::Rect{} : r;
}

}  // namespace

class CDlgFileSelectPreview : public ::testing::Test {
protected:
  void SetUp() override {
    work = fixture.data + "/work";
    fs::create_directories(work + "/sub");
    for (const char* f : {"a.mvd", "400_280_0_r.img", "5_2_1_r.img", "100_50_2_u.img", "300_60_3_u.img",
                          "0_0_0_f.img", "60_40_4_s.img", "4_2_1_q.img"})
      std::ofstream(work + "/" + f) << "x";
    fs::create_symlink(work + "/100_50_2_u.img", work + "/link.img");
  }
  void Prepare(Dialog& d) {
    ASSERT_TRUE(store.Ok());
    d.SetTreeSource(fixture.Source());
    d.m_startFolder = work;
  }
  brelpreview::TileStore store;
  breldraw::Painter painter;  // the layer display paints through it
  plat_test::DialogScope scope;
  qon_test::TreeFixture fixture;
  std::string work;
};

// The display's painting calls so far.
int32_t PaintCalls(Dialog& d) {
  const QonXLayerDisp::PaintCalls& c = d.LayerDisplay()->GetPaintCalls();
  return c.image + c.images + c.converted;
}

TEST_F(CDlgFileSelectPreview, ThumbnailsAreFittedLimitedToSixteenAndUnreducedNarrowOnesDrawnUnscaledAndCentred) {
  Dialog d(0, {}, 1);
  Prepare(d);
  struct Case {
    const char* file;
    int32_t colour;
    // The expected placement from the area's size (w, h).
    std::function<plat::Rect(int32_t, int32_t)> place;
  };
  auto centred = [](int32_t w, int32_t h, int32_t iw, int32_t ih) {
    return plat::Rect{w / 2 - iw / 2, h / 2 - ih / 2, w / 2 - iw / 2 + iw, h / 2 - ih / 2 + ih};
  };
  const std::vector<Case> cases = {
      // Reduced 400 x 280 into the area: the whole width or height.
      {"400_280_0_r.img", 0,
       [&](int32_t w, int32_t h) {
         const double s = std::min(double(w) / 400, double(h) / 280);
         return centred(w, h, int32_t(std::lround(400 * s)), int32_t(std::lround(280 * s)));
       }},
      // A 5 x 2 reduced thumbnail would grow far beyond 16 times.
      {"5_2_1_r.img", 1, [&](int32_t w, int32_t h) { return centred(w, h, 80, 32); }},
      // Unreduced and narrower than its fit: its own size, centred.
      {"100_50_2_u.img", 2, [&](int32_t w, int32_t h) { return centred(w, h, 100, 50); }},
      // The link previews its target.
      {"link.img", 2, [&](int32_t w, int32_t h) { return centred(w, h, 100, 50); }},
      // Unreduced but wider than the area: fitted.
      {"300_60_3_u.img", 3,
       [&](int32_t w, int32_t h) {
         const double s = std::min(double(w) / 300, double(h) / 60);
         return centred(w, h, int32_t(std::lround(300 * s)), int32_t(std::lround(60 * s)));
       }},
  };
  std::vector<int64_t> diffs;
  std::vector<std::string> asked;
  std::vector<int32_t> layerPaints;  // per case: the layer display painted
  auto check = [&](Dialog& s, const Case& c) {
    const int32_t before = PaintCalls(s);
    s.Select(work + "/" + c.file);
    auto pic = PictureOf(s);
    ASSERT_TRUE(pic);
    layerPaints.push_back(PaintCalls(s) > before ? 1 : 0);
    const plat::Rect r = c.place(pic->Width(), pic->Height());
    diffs.push_back(Differences(*pic, Expected(pic->Width(), pic->Height(), r, Screen(kColours[c.colour]))));
    if (diffs.back() != 0) {
      const plat::Rect got = Painted(*pic);
      ADD_FAILURE() << c.file << ": painted " << got.left << "," << got.top << "," << got.right << ","
                    << got.bottom << " expected " << r.left << "," << r.top << "," << r.right << "," << r.bottom;
    }
    asked.push_back(s.Requests().Current() ? s.Requests().Current()->path : "");
  };
  d.steps = {[&](Dialog& s) {
    ASSERT_TRUE(painter.Ok());
    for (const Case& c : cases) check(s, c);
    // Without a painter the pixels are copied directly, to the same picture.
    QonXGetTccbDisp().ReleaseTarget();
    check(s, cases[0]);
    check(s, cases[2]);
    s.EndDialog(plat::kIdCancel);
  }};
  d.DoModal();
  EXPECT_EQ(diffs, std::vector<int64_t>(cases.size() + 2, 0));
  std::vector<int32_t> throughLayer(cases.size(), 1);
  throughLayer.insert(throughLayer.end(), {0, 0});
  EXPECT_EQ(layerPaints, throughLayer);
  ASSERT_EQ(asked.size(), cases.size() + 2);
  EXPECT_EQ(asked[3], fs::canonical(work + "/100_50_2_u.img").string()) << "the link's target is asked for";
}

TEST_F(CDlgFileSelectPreview, ThroughTheLayerEveryThumbnailPixelBecomesASixteenfoldBlockInPlace) {
  // A 4 x 2 thumbnail of four coloured quarters at the scale limit 16: a
  // 64 x 32 picture, each quarter 32 x 16 in its own corner.
  Dialog d(0, {}, 1);
  Prepare(d);
  int64_t diff = -1;
  int32_t painted = 0;
  d.steps = {[&](Dialog& s) {
    ASSERT_TRUE(painter.Ok());
    const int32_t before = PaintCalls(s);
    s.Select(work + "/4_2_1_q.img");
    auto pic = PictureOf(s);
    ASSERT_TRUE(pic);
    painted = PaintCalls(s) - before;
    const int32_t w = pic->Width(), h = pic->Height();
    const int32_t x0 = w / 2 - 32, y0 = h / 2 - 16;
    std::vector<plat::ColorRef> expected(size_t(w) * size_t(h), plat::GetSysColor(plat::kColorButtonFace));
    for (int32_t y = 0; y < 32; ++y)
      for (int32_t x = 0; x < 64; ++x)
        if (x0 + x >= 0 && x0 + x < w && y0 + y >= 0 && y0 + y < h)
          expected[size_t(y0 + y) * w + size_t(x0 + x)] = Screen(kColours[(1 + (x >= 32) + 2 * (y >= 16)) % 6]);
    diff = Differences(*pic, expected);
    s.EndDialog(plat::kIdCancel);
  }};
  d.DoModal();
  EXPECT_EQ(diff, 0);
  EXPECT_GT(painted, 0) << "painted by the layer display";
}

TEST_F(CDlgFileSelectPreview, StateIconsAndNoPreviewForParameterFilesAndFolders) {
  Dialog d(0, {}, 1);
  Prepare(d);
  struct Case {
    const char* file;
    bool icon;         // a state icon is centred in the area
    plat::ColorRef body;  // the colour inside it
  };
  const std::vector<Case> cases = {
      {"0_0_0_f.img", true, plat::Rgb(224, 64, 64)},    // failed
      {"60_40_4_s.img", true, plat::Rgb(160, 160, 160)},  // in preparation
      {"a.mvd", false, 0},
      {"sub", false, 0},
  };
  std::vector<std::string> results;
  d.steps = {[&](Dialog& s) {
    for (const Case& c : cases) {
      s.Select(work + "/" + c.file);
      for (int32_t i = 0; i < 200 && c.icon && c.file[0] == '0' && !s.Preview().failed; ++i) {
        plat::SleepMs(1);
        plat_test::Pump();
      }
      plat_test::Pump();
      s.PreviewArea().InvalidateRect(nullptr, true);
      auto pic = AreaPicture(s);
      ASSERT_TRUE(pic);
      const plat::Rect got = Painted(*pic);
      const int32_t w = pic->Width(), h = pic->Height();
      const plat::Rect icon{w / 2 - 32, h / 2 - 24, w / 2 + 32, h / 2 + 24};
      std::string line = c.file;
      if (c.icon) {
        EXPECT_EQ(got, icon) << c.file;
        EXPECT_EQ(pic->GetPixel(icon.left + 6, icon.top + 6), c.body) << c.file;
      } else {
        EXPECT_TRUE(got.IsEmpty()) << c.file;
        EXPECT_EQ(s.Requests().Current(), nullptr) << c.file;
      }
    }
    s.Worker()->SetFlush(true);
    static_cast<FakeWorker*>(s.Worker())->releaseSlow = true;
    s.EndDialog(plat::kIdCancel);
  }};
  d.DoModal();
}

TEST(CDlgFileSelectPreviewStress, ThreadStressSelectionFasterThanTheWorkerAndCloseWhileItHoldsARequest) {
  brelpreview::TileStore store;
  ASSERT_TRUE(store.Ok());
  plat_test::DialogScope scope;
  qon_test::TreeFixture fixture;
  const std::string work = fixture.data + "/work";
  fs::create_directories(work);
  std::vector<std::string> files;
  for (int32_t i = 0; i < 6; ++i) {
    files.push_back(work + "/" + std::to_string(20 + i) + "_10_" + std::to_string(i) + "_u.img");
    std::ofstream(files.back()) << "x";
  }
  files.push_back(work + "/60_40_4_s.img");
  std::ofstream(files.back()) << "x";
  const int32_t aliveBefore = QonPreviewRequest::Alive();
  int32_t wrong = 0, delivered = 0, heldAtClose = 0;
  {
    Dialog d(0, {}, 1);
    d.SetTreeSource(fixture.Source());
    d.m_startFolder = work;
    int32_t n = 0;
    std::function<void(Dialog&)> change = [&](Dialog& s) {
      // Each build outlasts a change; every tenth change waits for its
      // thumbnail.
      s.fake->delayMs = 15;
      if (n % 10 == 9)
        for (int32_t i = 0; i < 200 && !s.Preview().thumbnail; ++i) {
          plat::SleepMs(1);
          plat_test::Pump();
        }
      // A taken thumbnail always is the current selection's.
      if (QonZTccb* t = s.Preview().thumbnail) {
        uint32_t px = 0;
        t->GetPixel(0, 0, &px);
        const Plan p = PlanOf(s.SelectedPaths().empty() ? "" : s.SelectedPaths()[0]);
        wrong += (px & 0xFFFFFF) != kColours[p.colour % 6];
        ++delivered;
      }
      if (n++ < 40) {
        s.Select(files[size_t(n) % 6]);
        s.steps.push_back(change);
        return;
      }
      s.Select(files[6]);  // slow: the worker holds it until the close
      for (int32_t i = 0; i < 2000 && !FakeWorker::HoldsOf(*s.Worker(), s.Requests().Current()); ++i)
        plat::SleepMs(1);
      heldAtClose = FakeWorker::HoldsOf(*s.Worker(), s.Requests().Current());
      s.EndDialog(plat::kIdCancel);
    };
    d.steps = {change};
    d.DoModal();
    EXPECT_GT(d.fake->taken.load(), 0);
  }
  EXPECT_EQ(wrong, 0) << "of " << delivered << " thumbnails seen";
  EXPECT_GT(delivered, 0);
  EXPECT_EQ(heldAtClose, 1);
  EXPECT_EQ(QonPreviewRequest::Alive(), aliveBefore) << "every request freed once the worker let go";
}

}  // namespace file_select_preview_test
