// The frame display layers of the controller: captions of test-made JPEGs
// tagged by exiftool against a python3 model of the caption formats, the
// cached caption of a record, the image-information lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <fstream>
#include <string>
#include <vector>

#include "Brelmonte/BrelmonteAreaSelect.h"
#include "Brelmonte/tests/BrelmonteFakeOps.h"
#include "Brelmonte/tests/BrelmonteFakeText.h"
#include "Brelmonte/tests/BrelmonteMainHeadless.h"
#include "Brelmonte/tests/BrelmonteMainPreview.h"
#include "QonBasicLibs/drawing/DrawingObjectServices.h"
#include "QonBasicLibs/drawing/QonZBSBase.h"
#include "QonE/server/tests/EngineTestSupport.h"
#include "display/QonGLayer.h"

namespace {

// A text object (type 13) that keeps the text it was given.
class CaptionText : public QonZBSBase {
public:
  CaptionText() = default;
  // Clone goes through this constructor, so a cloned caption still carries its text and CaptionOf
  // can read it from the copy as well as from the first object.
  CaptionText(const CaptionText& o) : QonZBSBase(o), text(o.text) {}
  int32_t GetObjectType() override { return 13; }
  QonZBSBase* Clone() override { return new CaptionText(*this); }
  std::string text;
};

// Builds the table of drawing callbacks the layers use for text. The value-initialised struct
// leaves every callback not set below empty, so a test that reaches another drawing service has to
// add it here first.
DrawingObjectServices CaptionServices() {
  DrawingObjectServices s{};
  s.newText4 = [](QonZTccb*) -> QonZBSBase* { return new CaptionText(); };
  // The cast is unchecked: it holds because text objects come from newText4 or from Clone, both of
  // which give a CaptionText. The length is ignored, so the bytes must end with a NUL.
  s.setText = [](QonZBSBase* o, const char* bytes, int32_t) -> int16_t {
    static_cast<CaptionText*>(o)->text = bytes;
    return 0;
  };
  // Font, colour and marker calls report success and keep nothing, because these tests compare
  // only the text and its placement.
  s.setTextFont = [](QonZBSBase*, const char*, int32_t) -> int16_t { return 0; };
  s.setTextColor = [](QonZBSBase*, const uint8_t*) -> int16_t { return 0; };
  s.setMakerFlag = [](QonZBSBase*, uint8_t, int32_t) -> int16_t { return 0; };
  s.setMakerOption = [](QonZBSBase*, int32_t) -> int16_t { return 0; };
  return s;
}

// Binary mode keeps the "\r\n" pairs and the NUL separators as written. A file that cannot be
// opened gives an empty string.
std::string ReadText(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

class BrelmonteMainLayers : public ::testing::Test {
protected:
  void SetUp() override {
    // Text objects keep a cache image in the tile store.
    store_ = std::make_unique<brelpreview::TileStore>();
    ASSERT_TRUE(store_->Ok());
    services_ = CaptionServices();
    // The table is registered by address, so it is a member of the fixture and stays alive until
    // TearDown takes it out again.
    SetDrawingObjectServices(&services_);
    // The text prototype is static state of QonGLayer; clearing it keeps a text object made in an
    // earlier test from being used in this one.
    QonGLayer::SetTextPrototype(nullptr);
    dir_ = qontest::MakeTempFolder();
    ASSERT_FALSE(dir_.empty());
  }
  // Undoes SetUp backwards: the prototypes go while the services and the tile store still exist,
  // then the services, then the store. It also runs when an ASSERT in SetUp has failed, so each
  // step must cope with a store or a folder that was not made.
  void TearDown() override {
    QonGLayer::ReleasePrototypes();
    SetDrawingObjectServices(nullptr);
    store_.reset();
    std::filesystem::remove_all(dir_);
  }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  // Small JPEGs without metadata, each then tagged by exiftool (numbers as
  // given with -n), all in one exiftool run.
  bool MakeJpegs(const std::vector<std::pair<std::string, std::vector<std::string>>>& files) {
    std::ofstream args(Path("tags.args"));
    bool any = false;
    for (const auto& [name, tags] : files) {
      if (!qontest::RunTool({"convert", "-size", "24x16", "xc:red", "-strip", Path(name)})) return false;
      // A file without tags is never handed to exiftool, so plain.jpg keeps having no metadata at
      // all.
      if (tags.empty()) continue;
      // "-execute" ends one command within the argument file, so the tags of one picture do not
      // reach the next. It is written only between commands, and the options below are repeated
      // because they do not carry over it.
      if (any) args << "-execute\n";
      args << "-q\n-overwrite_original\n-n\n";
      for (const std::string& t : tags) args << t << "\n";
      args << Path(name) << "\n";
      any = true;
    }
    // Closing flushes the argument file before exiftool reads it.
    args.close();
    // When no file has tags there is nothing to run, and the converted pictures alone count as
    // success.
    return !any || qontest::RunTool({"exiftool", "-@", Path("tags.args")});
  }
  bool MakeJpeg(const std::string& name, const std::vector<std::string>& tags) { return MakeJpegs({{name, tags}}); }
  // The captions a python3 model builds from exiftool's numbers of the
  // files, in their order.
  std::vector<std::string> ModelCaptions(const std::vector<std::string>& names) {
    // Two steps: exiftool writes the numbers of all files as JSON, then the model turns them into
    // one caption per file. Any tool that fails gives an empty vector, which the caller has to
    // catch by checking the size.
    const std::string json = Path("tags.json"), out = Path("captions.model");
    std::vector<std::string> args = {"exiftool", "-j", "-n", "-DateTimeOriginal", "-FNumber", "-ExposureTime",
                                     "-ShutterSpeedValue", "-ISO"};
    for (const std::string& n : names) args.push_back(Path(n));
    if (!qontest::RunTool(args, json)) return {};
    // Widths are padded on the right, which is where the trailing blanks come from: FNumber 5.6
    // gives "F5.6 ", 11 gives "F11  ", ISO 200 gives "ISO200 " and ISO 1600 gives "ISO1600". A
    // time of 0.008 becomes 1/125. The date 2024:05:06 is first rewritten as 2024/05/06 and then
    // loses its first two digits.
    static const char* const kModel = R"PY(
import json, os, sys
for d in json.load(open(sys.argv[1])):
    text = os.path.basename(d["SourceFile"])
    if any(k in d for k in ("DateTimeOriginal", "FNumber", "ExposureTime", "ShutterSpeedValue", "ISO")):
        date = str(d.get("DateTimeOriginal", ""))
        date = date[:4] + "/" + date[5:7] + "/" + date[8:10] + date[10:19] if len(date) >= 19 else ""
        text += "\r\n" + date[2:19]
        f = d.get("FNumber")
        fs = "" if f is None or f <= 0 else ("F%-4.2f" % f if f < 1 else "F%-4.1f" % f if f < 10 else "F%-4.0f" % f)
        text += "\r\n" + fs
        # exiftool gives the shutter-speed value as the time 2^-Tv.
        t = d.get("ShutterSpeedValue", d.get("ExposureTime"))
        t = None if t is None else float(t)
        if t is not None and t > 0:
            text += ("1/%d" % round(1 / t) if t < 1 else "%d" % round(t)) + " "
        iso = d.get("ISO")
        if iso is not None and iso > 0:
            text += "ISO%-4.0f" % iso
    sys.stdout.write(text + "\0")
)PY";
    // The temporary stream is destroyed at the end of this statement, so the script is complete on
    // disk before python starts.
    std::ofstream(Path("model.py")) << kModel;
    // The system's interpreter when there is one (a version manager's shim
    // costs seconds a call).
    const std::string python = QON_TEST_PYTHON;
    if (!qontest::RunTool({python, Path("model.py"), json}, out)) return {};
    std::vector<std::string> captions;
    const std::string all = ReadText(out);
    // Captions contain line breaks themselves, so the model ends each one with a NUL and the split
    // is done there. Anything after the last NUL is dropped.
    for (size_t at = 0, end; (end = all.find('\0', at)) != std::string::npos; at = end + 1)
      captions.push_back(all.substr(at, end - at));
    return captions;
  }
  BrelmonteFileData* Record(BrelmonteMainHeadless& m, const std::string& name) {
    QonYPathSpecA path;
    path.SetPath(Path(name).c_str());
    return m.AddRecord(&path, 1);
  }
  // Searches from the last element back, so the text added last wins. The type is checked before
  // the cast, and the fallback text makes a missing caption visible in the failure message.
  static std::string CaptionOf(QonGLayer& layer) {
    for (int32_t i = layer.GetCount() - 1; i >= 0; --i)
      if (layer.GetElement(i)->GetObjectType() == 13) return static_cast<CaptionText*>(layer.GetElement(i))->text;
    return "(no caption)";
  }
  // Takes the last element for the caption without checking its type, so the layer must not be
  // empty and the caption must have been appended last.
  static double ScaleOfCaption(QonGLayer& layer) {
    QonZScaleOffset p;
    layer.GetElement(layer.GetCount() - 1)->GetPlacement(&p, nullptr);
    return p.GetScale();
  }

  std::unique_ptr<brelpreview::TileStore> store_;
  DrawingObjectServices services_{};
  std::string dir_;
};

}  // namespace

TEST_F(BrelmonteMainLayers, ListCaptionsOfTaggedJpegsEqualTheModel) {
  const std::vector<std::pair<std::string, std::vector<std::string>>> files = {
      // The shutter-speed value wins over the exposure time (exiftool takes
      // and gives it as the time 2^-Tv with -n).
      {"full.jpg",
       {"-DateTimeOriginal=2024:05:06 07:08:09", "-FNumber=5.6", "-ExposureTime=0.5", "-ShutterSpeedValue=0.008",
        "-ISO=200"}},
      // The exposure time alone.
      {"time.jpg", {"-DateTimeOriginal=2003:12:31 23:59:58", "-FNumber=11", "-ExposureTime=0.004", "-ISO=1600"}},
      // An exposure time of 0: exposure and its blank left out, ISO kept.
      {"zero.jpg", {"-DateTimeOriginal=2010:01:02 03:04:05", "-FNumber=2.8", "-ExposureTime=0", "-ISO=100"}},
      // No Exif at all: the file name alone.
      {"plain.jpg", {}},
  };
  ASSERT_TRUE(MakeJpegs(files));
  std::vector<std::string> names;
  for (const auto& f : files) names.push_back(f.first);
  const std::vector<std::string> model = ModelCaptions(names);
  // Has to be fatal: the lines below index the model by file, and a failed tool run returns an
  // empty vector.
  ASSERT_EQ(model.size(), files.size());
  // Spot checks of the model itself.
  EXPECT_EQ(model[0], "full.jpg\r\n24/05/06 07:08:09\r\nF5.6 1/125 ISO200 ");
  EXPECT_EQ(model[2], "zero.jpg\r\n10/01/02 03:04:05\r\nF2.8 ISO100 ");
  EXPECT_EQ(model[3], "plain.jpg");
  BrelmonteMainHeadless m;
  for (size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(names[i]);
    BrelmonteFileData* record = Record(m, names[i]);
    QonGLayer layer;
    ASSERT_EQ(m.AppendFileNameLayer(&layer, record, true), 0);
    EXPECT_EQ(CaptionOf(layer), model[i]);
    // No preview rectangle has been set on this controller; the next test sets one and gets
    // another scale.
    EXPECT_DOUBLE_EQ(ScaleOfCaption(layer), 2.0);
  }
}

TEST_F(BrelmonteMainLayers, GridCaptionIsTheFileNameAndASecondLayerCopiesTheCachedText) {
  ASSERT_TRUE(MakeJpeg("a.jpg", {"-DateTimeOriginal=2024:05:06 07:08:09", "-ISO=200"}));
  BrelmonteMainHeadless m;
  BrelmonteFileData* record = Record(m, "a.jpg");
  EXPECT_EQ(m.AppendFileNameLayer(nullptr, nullptr, false), -999);
  QonGLayer first;
  // With false the caption is the file name alone, although this file has a date and an ISO value.
  // The call also fills the record's cached caption, which the second layer depends on.
  ASSERT_EQ(m.AppendFileNameLayer(&first, record, false), 0);
  EXPECT_EQ(CaptionOf(first), "a.jpg");
  ASSERT_NE(record->captionText.object, nullptr);
  // The file's Exif changes, the text scale too: the second layer gets a
  // copy of the cached caption at the new scale, its offset kept.
  ASSERT_TRUE(qontest::RunTool({"exiftool", "-q", "-overwrite_original", "-ISO=800", Path("a.jpg")}));
  ASSERT_TRUE(m.SetPreviewRect(0, 0, 1800, 600, 0));  // cells 300 x 345
  const double scale = m.GetTextScale();
  // 345 / 300 is 1.15, less 1.02 leaves 0.13, and times 7.142857 that is about 0.9286.
  EXPECT_NEAR(scale, (345.0 / 300 - 1.02) * 7.142857142857142, 1e-12);
  QonGLayer second;
  // This call asks for the long caption with true, yet the text stays "a.jpg": the cached object
  // decides, not the flag or the changed file.
  ASSERT_EQ(m.AppendFileNameLayer(&second, record, true), 0);
  EXPECT_EQ(CaptionOf(second), "a.jpg");
  QonZScaleOffset p;
  second.GetElement(second.GetCount() - 1)->GetPlacement(&p, nullptr);
  EXPECT_DOUBLE_EQ(p.GetScale(), scale);
  EXPECT_EQ(p.GetIntOffset(), QonZPoint(20, 1020));
}

TEST_F(BrelmonteMainLayers, BandCaptionJoinsTheThreeColumnsOfTheCaptionTexts) {
  ASSERT_TRUE(MakeJpegs({{"b.jpg",
                          {"-DateTimeOriginal=2024:05:06 07:08:09", "-FNumber=4", "-ExposureTime=0.01", "-ISO=400",
                           "-Model=Test Camera"}},
                         {"plain.jpg", {}}}));
  BrelmonteMainHeadless m;
  BrelmonteFileData* record = Record(m, "b.jpg");
  QonGFileDataCaption caption;
  ASSERT_EQ(record->GetCaptionText(&caption), 0);
  // The first index of lines is the column, the second the row. Each of the five rows is its three
  // columns joined without a separator, and rows are parted by "\r\n".
  std::string want;
  for (int r = 0; r < 5; ++r) {
    if (r) want += "\r\n";
    for (int k = 0; k < 3; ++k) want += caption.lines[k][r].GetString();
  }
  QonGLayer layer;
  EXPECT_EQ(m.AppendImageInfoLayer(nullptr, record), 4);
  ASSERT_EQ(m.AppendImageInfoLayer(&layer, record), 0);
  EXPECT_EQ(CaptionOf(layer), want);
  // Guards the comparison above, which would also hold if every caption field were blank.
  EXPECT_NE(want.find("b.jpg"), std::string::npos);
  QonZScaleOffset p;
  layer.GetElement(layer.GetCount() - 1)->GetPlacement(&p, nullptr);
  EXPECT_DOUBLE_EQ(p.GetScale(), 1.5);
  EXPECT_EQ(p.GetIntOffset(), QonZPoint(1050, 50));
  // Without Exif data there are no image-information lines: the box names
  // the frame alone.
  QonGLayer none;
  // A negative answer does not mean an untouched layer here: the caption element is appended all
  // the same.
  EXPECT_EQ(m.AppendImageInfoLayer(&none, Record(m, "plain.jpg")), -999);
  ASSERT_EQ(none.GetCount(), 1);
  EXPECT_EQ(CaptionOf(none), "plain.jpg");
}

namespace {

// Frames without files in a 5 x 5 grid, the window at 0.
class BrelmonteMainLayersGrid : public ::testing::Test {
protected:
  // Creation is suspended before the layout calls, so that placing the window starts no render. A
  // test that wants layers has to lift the suspension itself. Type 25 shows 25 cells, so with 30
  // frames the indices 25 to 29 lie outside the window.
  void Place(int32_t n, int32_t type = 25) {
    m.OpenFrames(n);
    m.SetLayerCreationSuspended(true);
    m.SetPreviewRect(0, 0, 500, 555, 0);
    m.SetDisplayType(type, true, false);
    m.SetStartListIndex(0, type, false);
  }
  std::vector<int32_t> QueueIds() {
    std::vector<int32_t> ids;
    for (const auto& e : m.GetRenderQueue()) ids.push_back(e.recordId);
    return ids;
  }
  bool Drained() {
    return m.PumpUntil([this] { return !m.IsRenderBusy() && m.GetRenderQueue().empty(); });
  }
  brelfake::Scope fakes;
  brelfake::TextScope text;
  brelpreview::PreviewController m;
};

}  // namespace

TEST_F(BrelmonteMainLayersGrid, SuspendedCreationAnswersSevenEverywhereAndQueuesNothing) {
  Place(30);
  // The range takes in -1 and the frames outside the window on purpose: suspension is answered
  // before the index is looked at. Once it is lifted, an index beyond the order gives -999.
  for (int32_t i = -1; i < 30; ++i) EXPECT_EQ(m.CreateDispLayer(i), 7) << i;
  EXPECT_EQ(m.RequestCreateLayer(true), 0);
  EXPECT_TRUE(m.GetRenderQueue().empty());
  EXPECT_EQ(brelfake::S().calls.load(), 0);
  m.SetLayerCreationSuspended(false);
  EXPECT_EQ(m.CreateDispLayer(40), -999);  // beyond the order
}

TEST_F(BrelmonteMainLayersGrid, FailedFrameGetsItsErrorPictureWithoutTheQueue) {
  Place(10);
  m.SetLayerCreationSuspended(false);
  // Holds the render operation, so that the frame queued below is still in the queue when its ids
  // are read.
  brelfake::S().block = true;
  BrelmonteFileData* failed = m.GetListData(3, 25);
  failed->SetRenderState(BrelmonteFileData::kRenderFailed);
  EXPECT_EQ(m.CreateDispLayer(3), 9);
  EXPECT_NE(std::string(failed->errorText.GetString()).find("f003.jpg"), std::string::npos);
  // The cell shows a copy of the error layer, whose text names the file.
  const brelfake::Text* shown = brelfake::TextOf(m.GetCellLayer(3));
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->text, "f003.jpg\r\nError画像");
  // Showing the error picture does not clear the failure, so the frame is not taken for a rendered
  // one.
  EXPECT_EQ(failed->GetRenderState(), BrelmonteFileData::kRenderFailed);
  EXPECT_EQ(m.CreateDispLayer(4), 8);  // an ordinary frame is queued
  const std::vector<int32_t> ids = QueueIds();
  EXPECT_EQ(std::count(ids.begin(), ids.end(), failed->RecordId), 0);
  EXPECT_EQ(std::count(ids.begin(), ids.end(), m.GetListData(4, 25)->RecordId), 1);
  brelfake::S().block = false;
  EXPECT_TRUE(Drained());
}

TEST_F(BrelmonteMainLayersGrid, RequestAgainTakesThumbnailCellsAndLeavesValidDevelopedOnes) {
  Place(10);
  m.SetLayerCreationSuspended(false);
  // Puts all ten cells into the same finished state; only the render level and the presence of a
  // cache object differ between the calls.
  const auto fill = [this](int32_t level, bool cache) {
    for (int32_t k = 0; k < 10; ++k) {
      m.SetCellLayer(k, new QonGLayer());
      BrelmonteFileData* r = m.GetListData(k, 25);
      r->renderLevel = level;
      r->SetRenderState(BrelmonteFileData::kRenderDone);
      r->ImageCache3.SetLocked(cache ? new brelfake::Object : nullptr);
    }
  };
  // Developed layers whose caches are valid: none is asked for.
  fill(3, true);
  EXPECT_EQ(m.RequestCreateLayer(false), 0);
  EXPECT_TRUE(m.GetRenderQueue().empty());
  EXPECT_EQ(brelfake::S().calls.load(), 0);
  // Thumbnails: every cell again (the head held, the rest waiting).
  fill(0, false);
  brelfake::S().block = true;
  EXPECT_EQ(m.RequestCreateLayer(false), 0);
  // All ten are counted because the entry being rendered stays in the queue until it is done.
  EXPECT_EQ(QueueIds().size(), 10u);
  brelfake::S().block = false;
  EXPECT_TRUE(Drained());
  // A developed layer whose cache went away is asked for again.
  fill(3, true);
  // Level and state still say developed and done, so the missing cache is the only reason for the
  // request.
  m.GetListData(6, 25)->ImageCache3.SetLocked(nullptr);
  brelfake::S().block = true;
  EXPECT_EQ(m.RequestCreateLayer(false), 0);
  EXPECT_EQ(QueueIds(), (std::vector<int32_t>{m.GetListData(6, 25)->RecordId}));
  brelfake::S().block = false;
  EXPECT_TRUE(Drained());
}

TEST_F(BrelmonteMainLayersGrid, SetLayerInstallsACopyAndAnswersThreeOutsideTheWindow) {
  Place(30);
  QonGLayer layer;
  QonZObjRef preview(new brelpreview::SizedPreview(QonZRect(0, 0, 10, 10)));
  layer.SetPreviewElement(&preview);
  // Index 25 is the first one past the window of 0 to 24. The frame itself exists, so the answer 3
  // is about the window and not about the list.
  EXPECT_EQ(m.SetLayer(25, &layer, false), 3);
  EXPECT_EQ(m.SetLayer(2, &layer, false), 0);
  ASSERT_NE(m.GetCellLayer(2), nullptr);
  // The cell must not hold the caller's layer, which is a local object here and dies with the
  // test.
  EXPECT_NE(m.GetCellLayer(2), &layer);
  EXPECT_EQ(m.GetCellLayer(2)->GetCount(), 1);
  EXPECT_EQ(m.GetListData(2, 25)->GetRenderState(), 3);
  // The last argument alone decides the state the record ends in: 3 with false, 4 with true.
  EXPECT_EQ(m.SetLayer(2, &layer, true), 0);
  EXPECT_EQ(m.GetListData(2, 25)->GetRenderState(), 4);
  // A null layer is a valid request: it empties the cell and puts the record's state back to 0.
  EXPECT_EQ(m.SetLayer(2, nullptr, false), 0);
  EXPECT_EQ(m.GetCellLayer(2), nullptr);
  EXPECT_EQ(m.GetListData(2, 25)->GetRenderState(), 0);
}

TEST_F(BrelmonteMainLayersGrid, PreviewUnderAFixedZoomPutsLayerOriginAtThePictureAreaCorner) {
  m.OpenFrames(2);
  m.ShowPreview(300, 200);
  ASSERT_NE(m.GetPreviewLayer(), nullptr);
  m.SetZoomTypeOnly(3);
  m.CreateZoomDispLayer(true);
  ASSERT_NE(m.GetPreviewLayer(), nullptr);
  EXPECT_DOUBLE_EQ(m.GetZoomTransform().GetScale(), 1.0);
  EXPECT_EQ(m.GetZoomTransform().GetIntOffset(), QonZPoint(10, 20));
  EXPECT_EQ(m.invalidated.back(), -1);
  // The back colour and the mask flag of the preview layer.
  EXPECT_EQ(std::vector<uint8_t>(m.GetPreviewLayer()->GetMaskColor(), m.GetPreviewLayer()->GetMaskColor() + 4),
            (std::vector<uint8_t>{128, 128, 128, 255}));
  // A failed display image leaves no preview layer.
  m.failDisplay = true;
  // The layer from the successful call above must go too, so that no outdated picture stays on
  // show. Without a preview layer SwitchLayer answers -1.
  m.CreateZoomDispLayer(false);
  EXPECT_EQ(m.GetPreviewLayer(), nullptr);
  EXPECT_EQ(m.SwitchLayer(true, false), -1);
}

TEST_F(BrelmonteMainLayersGrid, SelectionLayersFollowTheModesOfThePreview) {
  m.OpenFrames(1);
  m.ShowPreview(300, 200);
  BrelmonteAreaSelect* area = m.GetAreaSelectLayer();
  ASSERT_NE(area, nullptr);
  EXPECT_FALSE(area->IsVisible());  // pointer mode
  // The grid is switched on before trimming starts, and the selection layer has to take it over
  // when the mode changes.
  m.SetTrimGrid(true);
  m.SetLayerMode(12, false);
  EXPECT_TRUE(m.IsTrimming());
  // Compared with the record's readiness and not with true, because these frames have no files
  // behind them.
  EXPECT_EQ(area->IsVisible(), m.GetFileData(0)->IsReady());
  EXPECT_TRUE(area->GetGrid());
  // The selection shares the placement of the preview picture, so both map to the same place on
  // screen.
  EXPECT_FALSE(area->GetTransform() != m.GetPreviewLayer()->GetPreviewPlacement());
  m.SetLayerMode(7, false);
  EXPECT_FALSE(m.IsTrimming());
  EXPECT_FALSE(area->IsVisible());
  EXPECT_EQ(m.GetZoomType(), 6);  // the hand moves the zoom freely
  // The modes went from pointer to 12 to 7, yet the previous mode is 0: the trimming mode is not
  // remembered as one to return to.
  EXPECT_EQ(m.GetPreviousLayerMode(), 0);
}
