// Drawing object base: defaults, profile setters, creation numbers, the
// render walk, and the object record checked against an independent python
// reader, in both byte orders.
#include "QonBasicLibs/drawing/QonZBSBase.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "QonBasicLibs/QonY/QonZImageFileIOLayerInfo.h"
#include "QonBasicLibs/drawing/QonZBSRenderingResultElement.h"
#include "QonBasicLibs/drawing/QonZLayer.h"
#include "QonBasicLibs/drawing/tests/DrawingObjectTestSupport.h"
#include "QonBasicLibs/drawing/tests/DrawingTestSupport.h"

namespace {

// Drives the object base through its public calls and then through its stored record. The first
// tests work on objects in memory, and the creation counter is the one state they share. The
// record tests write an object into a chunk, let a python script print the fields, and read the
// same file back into a fresh object. Later tests build the record from raw bytes instead, so that
// values the setters refuse still reach the reader.
TEST(QonZBSBase, NewObjectHasStartValues) {
  QonZBSBase o;
  EXPECT_EQ(o.GetObjectType(), 0);
  EXPECT_EQ(o.GetName(), nullptr);
  // Starts from a non-empty rectangle, so the comparison also proves that GetRect wrote its
  // output.
  QonZRect r(1, 1, 1, 1);
  o.GetRect(&r);
  EXPECT_EQ(r, QonZRect());
  QonZScaleOffset p;
  o.GetPlacement(&p, nullptr);
  EXPECT_FALSE(p != QonZScaleOffset());
  EXPECT_EQ(o.GetResolution(), 1.0);
  QonZBSSize s;
  ASSERT_EQ(o.GetSizeLimit(&s), 0);
  EXPECT_EQ(s.width, 30000);
  EXPECT_EQ(s.height, 30000);
  ASSERT_EQ(o.GetAuxSize(&s), 0);
  EXPECT_EQ(s.width, 64);
  EXPECT_EQ(s.height, 64);
  ASSERT_EQ(o.GetSecondaryAuxSize(&s), 0);
  EXPECT_EQ(s.width, 0);
  EXPECT_EQ(o.GetGroupNo(), -1);
  EXPECT_EQ(o.GetLookUpTableHolder()->GetOpacity(), 255);
  EXPECT_EQ(o.GetLookUpTableHolder()->GetSet(), nullptr);
  // A null output pointer is answered with a status of its own, different from the range error
  // -10002.
  EXPECT_EQ(o.GetSizeLimit(nullptr), -10001);
  EXPECT_EQ(o.GetElementIndex(), 0);
  EXPECT_EQ(o.DisposeCache(), 1);
}

// The limits 0.1 and 16.0 are themselves accepted. NaN needs its own case because it compares
// false with both limits, so a check for "below or above" would let it through.
TEST(QonZBSBase, ProfileSettersCheckTheirRanges) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    double value;
    int16_t status;
  } resolutions[] = {{0.1, 0}, {16.0, 0}, {0.0999, -10002}, {16.01, -10002}, {nan, -10002}};
  // A new object per case makes the start value 1.0 the proof that a refused value was not stored,
  // whatever an earlier case set.
  for (const auto& c : resolutions) {
    QonZBSBase o;
    EXPECT_EQ(o.SetResolution(c.value), c.status) << c.value;
    EXPECT_EQ(o.SetSecondaryResolution(c.value), c.status) << c.value;
    EXPECT_EQ(o.GetResolution(), c.status == 0 ? c.value : 1.0);
  }
  const struct {
    int32_t w, h;
    int16_t status;
  } limits[] = {{128, 128, 0}, {127, 500, -10002}, {500, 127, -10002}};
  // 127 in one dimension refuses the pair, so the good value 500 beside it is not stored either
  // and the width stays at 30000.
  for (const auto& c : limits) {
    QonZBSBase o;
    EXPECT_EQ(o.SetSizeLimit(c.w, c.h), c.status);
    QonZBSSize s;
    o.GetSizeLimit(&s);
    EXPECT_EQ(s.width, c.status == 0 ? c.w : 30000);
  }
  QonZBSBase o;
  // 0xD8EE is 55534, which as a signed 16-bit number is 55534 - 65536 = -10002, the same range
  // error as above.
  EXPECT_EQ(o.SetScale(0.0), static_cast<int16_t>(0xD8EE));
  EXPECT_EQ(o.GetScale(), 1.0);
}

// The first check relies on a and b being created directly after one another, since another object
// in between would also take a number.
TEST(QonZBSBase, CreationNumbersFollowTheCounterAndCopiesKeepThem) {
  QonZBSBase a;
  QonZBSBase b;
  EXPECT_EQ(b.GetCreateNo(), a.GetCreateNo() + 1);
  std::unique_ptr<QonZBSBase> c(b.Clone());
  EXPECT_EQ(c->GetCreateNo(), b.GetCreateNo());
  // Peeking does not use the number up: the next assignment returns the peeked value and moves the
  // counter on by one. The peek comes after the clone, so the test does not depend on whether
  // cloning moves the counter.
  const int32_t next = QonZBSBase::PeekCreateCounter();
  EXPECT_EQ(a.AssignCreateNo(), next);
  EXPECT_EQ(QonZBSBase::PeekCreateCounter(), next + 1);
}

TEST(QonZBSBase, NameIsCopiedAndEmptyLeavesNone) {
  QonZBSBase o;
  std::string n = "layer one";
  o.SetName(n.c_str());
  // Changes the caller's buffer after the call. An object that kept the pointer would now show
  // "Xayer one".
  n[0] = 'X';
  EXPECT_STREQ(o.GetName(), "layer one");
  o.SetName("");
  // An empty name reads back as a null pointer and not as "", so callers have to test the pointer
  // before using the name.
  EXPECT_EQ(o.GetName(), nullptr);
}

TEST(QonZBSBase, CloneCopiesStateAndOwnsItsSet) {
  QonZBSBase o;
  o.SetName("n");
  o.SetGroupNo(3);
  o.SetRenderMode(5);
  o.SetSecondaryResolution(2.0);
  o.GetLookUpTableHolder()->SetOpacity(100);
  auto* a = new QonZBSAppendix();
  const uint8_t bytes[] = {1, 2, 3};
  a->SetData(7, bytes, 3);
  // The object takes the appendix over, so nothing here deletes it.
  o.SetAppendix(a);
  std::unique_ptr<QonZBSBase> c(o.Clone());
  EXPECT_STREQ(c->GetName(), "n");
  // Equal text at a different address: with a shared buffer, deleting one object would leave the
  // other with a dangling name. The set and the appendix are compared by address for the same
  // reason.
  EXPECT_NE(c->GetName(), o.GetName());
  EXPECT_EQ(c->GetGroupNo(), 3);
  EXPECT_EQ(c->GetRenderMode(), 5);
  EXPECT_EQ(c->GetSecondaryResolution(), 2.0);
  EXPECT_EQ(c->GetLookUpTableHolder()->GetOpacity(), 100);
  // A new holder has no set, as the start values show. With opacity 100 the clone must have one,
  // and it must not be the original's.
  ASSERT_NE(c->GetLookUpTableHolder()->GetSet(), nullptr);
  EXPECT_NE(c->GetLookUpTableHolder()->GetSet(), o.GetLookUpTableHolder()->GetSet());
  ASSERT_NE(c->GetAppendix(), nullptr);
  EXPECT_NE(c->GetAppendix(), a);
  EXPECT_EQ(c->GetAppendix()->GetCount(), 3);
  EXPECT_EQ(c->GetAppendix()->GetKind(), 7);
}

// Mode 1000 stands for "use the mode of the selected profile", here 3 or 7, while 9 is recorded as
// passed. The size follows the profile in either case, so the last row records mode 9 together
// with the secondary width 200.
TEST(QonZBSBase, RenderModeByStateAndProfiles) {
  const struct {
    uint8_t flag;
    bool forcePrimary;
    int32_t mode;
    int32_t recorded;
    int32_t limitWidth;
  } cases[] = {
      {1, false, 1000, 7, 200},  // secondary requested: secondary mode and size
      {1, true, 1000, 3, 300},   // forced primary wins
      {0, false, 1000, 3, 300},  // primary when the secondary is not requested
      {1, false, 9, 9, 200},     // other modes pass unchanged
  };
  for (const auto& c : cases) {
    QonZBSBase o;
    o.SetRenderMode(3);
    o.SetSecondaryRenderMode(7);
    o.SetSizeLimit(300, 300);
    o.SetSecondarySizeLimit(200, 200);
    // The forced profile has to be set before BeginRender, where the request in the flag is
    // weighed against it.
    if (c.forcePrimary) o.ForcePrimaryProfile();
    ASSERT_EQ(o.BeginRender(c.flag), 0);
    QonZBSSize s;
    // Asked between BeginRender and EndRender, because the answer depends on the profile chosen
    // for the open render.
    o.GetSizeOfBSObject(&s);
    EXPECT_EQ(s.width, c.limitWidth);
    QonZList results;
    const QonZRect update(1, 2, 30, 40);
    ASSERT_EQ(o.Render(&results, update, nullptr, c.mode), 0);
    ASSERT_EQ(results.GetCount(), 1);
    auto* e = static_cast<QonZBSRenderingResultElement*>(results.GetHead());
    EXPECT_EQ(e->modes[0], c.recorded);
    EXPECT_EQ(e->rect, update);
    EXPECT_EQ(e->types[0], 0);
    // The result points at the object's own holder and not at a copy, so it can be used only as
    // long as the object lives.
    EXPECT_EQ(e->holders[0], o.GetLookUpTableHolder());
    EXPECT_EQ(e->images[0], nullptr);
    EXPECT_TRUE(o.IsRendered());
    EXPECT_EQ(o.EndRender(), 0);
    // EndRender clears the request for the secondary profile too; otherwise a later render could
    // inherit it.
    EXPECT_FALSE(o.IsRendered() || o.IsRenderOpen() || o.IsSecondaryRequested());
  }
}

// A refused BeginRender must leave the open render as it was, so the flag 1 passed with it does
// not turn the secondary request on.
TEST(QonZBSBase, SecondBeginRenderIsRefused) {
  QonZBSBase o;
  EXPECT_EQ(o.BeginRender(0), 0);
  EXPECT_EQ(o.BeginRender(1), -1);
  EXPECT_FALSE(o.IsSecondaryRequested());
  EXPECT_EQ(o.EndRender(), 0);
  EXPECT_EQ(o.BeginRender(1), 0);
}

// The inner placement is applied first and the outer one to its result, so the inner offset is
// scaled by 0.5 and the outer offset is not.
TEST(QonZBSBase, PlacedRectDUsesComposedPlacement) {
  RectObject o(QonZRect(0, 0, 10, 20));
  o.SetPlacement(QonZScaleOffset(2.0, QonZVector2(5, 6)), nullptr);
  const QonZScaleOffset outer(0.5, QonZVector2(1, 1));
  double d[4];
  o.GetPlacedRectD(d, &outer);
  // (x * 2 + 5) * 0.5 + 1
  EXPECT_DOUBLE_EQ(d[0], 3.5);
  // Vertically the inner offset is 6: the top is (0 * 2 + 6) * 0.5 + 1 = 4 and the bottom (20 * 2
  // + 6) * 0.5 + 1 = 24.
  EXPECT_DOUBLE_EQ(d[1], 4.0);
  EXPECT_DOUBLE_EQ(d[2], 13.5);
  EXPECT_DOUBLE_EQ(d[3], 24.0);
}

TEST(QonZBSBase, LayerInfoIsClonedOnlyForKindTwo) {
  QonZBSBase o;
  QonZImageFileIOLayerInfo info;
  const int32_t q = 91;
  info.SetBlock(2, &q, 4);
  // With kind 1 the kind is stored but the block is not: the getter still hands out an info
  // object, whose block 2 has size 0.
  EXPECT_EQ(o.SetLayerInfo(1, &info), 0);
  QonZImageFileIOLayerInfo* got = nullptr;
  EXPECT_EQ(o.GetLayerInfo(&got), 1);
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(got->GetBlockSize(2), 0);
  // GetLayerInfo makes an object for the caller, who has to delete it before the pointer is used
  // for the next call.
  delete got;
  EXPECT_EQ(o.SetLayerInfo(2, &info), 0);
  EXPECT_EQ(o.GetLayerInfo(&got), 2);
  EXPECT_EQ(got->GetBlockSize(2), 4);
  delete got;
}

// ---- object record ----

class QonZBSBaseRecord : public ContainerTest {
protected:
  // The text "tail" follows the record so that a test can tell where a reader stopped. A kind of
  // -1 writes the object's own layer info kind, 2 for the sample, while another value such as 5 is
  // written in its place.
  void Write(QonZBSBase& o, int32_t kind, bool storeNumber) {
    WriteChunks({{1, 0, [&](QonZFileFormat& f) {
                    ASSERT_EQ(o.WriteTo(&f, kind, 0, 0, 0, storeNumber), 0);
                    ASSERT_EQ(f.WriteData("tail", 4), 0);
                  }}});
  }
  // The python reader's fields; with swapped, it also writes the other order.
  std::map<std::string, std::string> Python(const char* swapped = nullptr) {
    const std::string script = std::string(QON_DRAWING_TEST_DIR) + "/read_bs_record.py";
    std::string cmd = QON_TEST_PYTHON " '" + script + "' '" + path() + "'";
    if (swapped) cmd += " '" + path(swapped) + "'";
    int rc = 0;
    const std::vector<uint8_t> out = RunCapture(cmd, &rc);
    // An EXPECT and not an ASSERT, because gtest's ASSERT macros return without a value and cannot
    // stand in a function that returns a map.
    EXPECT_EQ(rc, 0);
    std::map<std::string, std::string> m;
    std::istringstream in(std::string(out.begin(), out.end()));
    std::string key, value;
    while (in >> key && std::getline(in, value)) m[key] = value.substr(1);
    return m;
  }
  // Neighbouring fields get different values, such as 11, 12, 13 and 14 for the two auxiliary
  // sizes, so a writer or reader that crosses two fields is noticed.
  static void FillSample(QonZBSBase& o) {
    o.SetName("sample");
    o.SetPlacement(QonZScaleOffset(1.5, QonZVector2(-3.25, 8)), nullptr);
    o.SetRenderMode(4);
    o.SetSecondaryRenderMode(6);
    o.SetDisplayFlag(0);
    o.SetTransparent(1);
    o.SetGroupNo(2);
    o.SetResolution(0.5);
    o.SetSecondaryResolution(3.0);
    o.SetSizeLimit(640, 480);
    o.SetSecondarySizeLimit(320, 240);
    o.SetAuxSize(11, 12);
    o.SetSecondaryAuxSize(13, 14);
    o.SetCreateNo(4242);
    LookUpTableHolder* h = o.GetLookUpTableHolder();
    h->SetAlphaMode(1);
    h->SetThreshold(40);
    h->SetOpacity(200);
    QonZImageFileIOLayerInfo info;
    // The four bytes are 90 as a little-endian number, which the python reader prints as entry2.
    const uint8_t q[4] = {90, 0, 0, 0};
    info.SetBlock(2, q, 4);
    o.SetLayerInfo(2, &info);
    auto* a = new QonZBSAppendix();
    const uint8_t bytes[] = {0xde, 0xad, 0xbe, 0xef, 0x01};
    a->SetData(9, bytes, 5);
    o.SetAppendix(a);
  }
  // Leaves the creation number out, because whether it is restored depends on a flag of the read.
  static void ExpectSame(QonZBSBase& a, QonZBSBase& b) {
    EXPECT_STREQ(a.GetName(), b.GetName());
    EXPECT_EQ(a.GetScale(), b.GetScale());
    EXPECT_EQ(a.GetOffset().x, b.GetOffset().x);
    EXPECT_EQ(a.GetOffset().y, b.GetOffset().y);
    EXPECT_EQ(a.GetRenderMode(), b.GetRenderMode());
    EXPECT_EQ(a.GetSecondaryRenderMode(), b.GetSecondaryRenderMode());
    EXPECT_EQ(a.GetDisplayFlag(), b.GetDisplayFlag());
    EXPECT_EQ(a.IsTransparent(), b.IsTransparent());
    EXPECT_EQ(a.GetGroupNo(), b.GetGroupNo());
    EXPECT_EQ(a.GetResolution(), b.GetResolution());
    EXPECT_EQ(a.GetSecondaryResolution(), b.GetSecondaryResolution());
    QonZBSSize x, y;
    a.GetSizeLimit(&x);
    b.GetSizeLimit(&y);
    EXPECT_EQ(x.width, y.width);
    EXPECT_EQ(x.height, y.height);
    a.GetSecondarySizeLimit(&x);
    b.GetSecondarySizeLimit(&y);
    EXPECT_EQ(x.width, y.width);
    EXPECT_EQ(x.height, y.height);
    a.GetAuxSize(&x);
    b.GetAuxSize(&y);
    EXPECT_EQ(x.width, y.width);
    EXPECT_EQ(x.height, y.height);
    a.GetSecondaryAuxSize(&x);
    b.GetSecondaryAuxSize(&y);
    EXPECT_EQ(x.width, y.width);
    EXPECT_EQ(x.height, y.height);
    EXPECT_EQ(a.GetLayerInfo(nullptr), b.GetLayerInfo(nullptr));
    LookUpTableHolder* ha = a.GetLookUpTableHolder();
    LookUpTableHolder* hb = b.GetLookUpTableHolder();
    EXPECT_EQ(ha->GetOpacity(), hb->GetOpacity());
    EXPECT_EQ(ha->GetSet() != nullptr, hb->GetSet() != nullptr);
    // A holder without a set does not store alpha mode and threshold, so they are compared only
    // when a set exists.
    if (ha->GetSet()) {
      EXPECT_EQ(ha->GetAlphaMode(), hb->GetAlphaMode());
      EXPECT_EQ(ha->GetThreshold(), hb->GetThreshold());
      EXPECT_EQ(ha->GetSet()->GetType(), hb->GetSet()->GetType());
    }
    ASSERT_EQ(a.GetAppendix() != nullptr, b.GetAppendix() != nullptr);
    if (a.GetAppendix()) {
      EXPECT_EQ(a.GetAppendix()->GetKind(), b.GetAppendix()->GetKind());
      // The counts must agree before memcmp, which takes its length from one side and could
      // otherwise run past the shorter data.
      ASSERT_EQ(a.GetAppendix()->GetCount(), b.GetAppendix()->GetCount());
      EXPECT_EQ(0, std::memcmp(a.GetAppendix()->GetData(), b.GetAppendix()->GetData(), a.GetAppendix()->GetCount()));
    }
  }
};

TEST_F(QonZBSBaseRecord, FullObjectMatchesPythonReaderInBothByteOrders) {
  QonZBSBase o;
  FillSample(o);
  Write(o, -1, true);
  // This call also writes swapped.qon, so it has to come before the loop that opens that file.
  auto m = Python("swapped.qon");
  // The appendix starts behind the 816-byte record and the 280-byte holder, at 1096. Its head of
  // three 32-bit numbers and 5 data bytes bring the length to 1096 + 12 + 5 = 1113.
  const std::map<std::string, std::string> want = {
      {"version", "2"}, {"size", "816"}, {"name", "sample"}, {"name_tail_zero", "1"}, {"pad_zero", "1"},
      {"offset_x", "-3.25"}, {"offset_y", "8.0"}, {"scale", "1.5"}, {"mode", "4"}, {"display", "0"},
      {"transparent", "1"}, {"group", "2"}, {"appendix_offset", "1096"}, {"resolution", "0.5"},
      {"resolution2", "3.0"}, {"mode2", "6"}, {"limit_w", "640"}, {"limit_h", "480"}, {"limit2_w", "320"},
      {"limit2_h", "240"}, {"info_kind", "2"}, {"entry2", "90"}, {"number_flag", "1"}, {"create_no", "4242"},
      {"aux_w", "11"}, {"aux_h", "12"}, {"aux2_w", "13"}, {"aux2_h", "14"}, {"h_version", "2"},
      {"opacity", "200"}, {"h_one", "1"}, {"h_size", "280"}, {"code", "4098"}, {"alpha_mode", "1"},
      {"threshold", "40"}, {"h_pad_zero", "1"}, {"a_version", "1"}, {"a_kind", "9"}, {"a_count", "5"},
      {"a_bytes", "deadbeef01"}, {"length", "1113"},
  };
  // A field the python reader did not print comes out of the map as an empty string and shows up
  // as a mismatch.
  for (const auto& [k, v] : want) EXPECT_EQ(m[k], v) << k;

  for (const char* name : {"c.qon", "swapped.qon"}) {
    SCOPED_TRACE(name);
    QonZFileFormat f;
    OpenFirst(&f, name);
    EXPECT_EQ(f.IsByteSwapped(), std::string(name) == "swapped.qon");
    QonZBSBase r;
    ASSERT_EQ(r.ReadFrom(&f, 0, 0, true), 0);
    ExpectSame(o, r);
    EXPECT_EQ(r.GetCreateNo(), 4242);
    int64_t at = 0;
    f.Tell(&at);
    // The stream is left right behind the holder, at 1192, although the appendix was read from the
    // bytes that follow. A caller that wants what lies behind the appendix has to move there
    // itself.
    EXPECT_EQ(at, 76 + 20 + 816 + 280);
    QonZImageFileIOLayerInfo* info = nullptr;
    r.GetLayerInfo(&info);
    uint8_t entry[4] = {};
    ASSERT_EQ(info->GetBlock(2, entry), 0);
    EXPECT_EQ(entry[0], 90);
    delete info;
  }
}

TEST_F(QonZBSBaseRecord, PlainObjectWritesNoNameSetOrAppendix) {
  QonZBSBase o;
  // Alpha mode and threshold of a holder without set are not written.
  o.GetLookUpTableHolder()->SetThreshold(9);
  const int32_t own = o.GetCreateNo();
  Write(o, 5, false);
  auto m = Python();
  // Code 4097 marks a holder without a set, where the sample's holder has 4098. The threshold 9 is
  // stored as 0, the missing quality as 75, and without an appendix the length ends at 816 + 280 =
  // 1096.
  const std::map<std::string, std::string> want = {
      {"name", "-"}, {"name_tail_zero", "1"}, {"appendix_offset", "0"}, {"code", "4097"}, {"alpha_mode", "0"},
      {"threshold", "0"}, {"opacity", "255"}, {"entry2", "75"}, {"info_kind", "5"}, {"number_flag", "0"},
      {"length", "1096"}, {"limit_w", "30000"}, {"aux_w", "64"}, {"aux2_w", "0"}, {"resolution", "1.0"},
  };
  for (const auto& [k, v] : want) EXPECT_EQ(m[k], v) << k;
  // Reading without the restore flag keeps the reader's own number.
  QonZFileFormat f;
  OpenFirst(&f);
  QonZBSBase r;
  // Taken before the read, since a number restored from the file would replace it.
  const int32_t readerNo = r.GetCreateNo();
  ASSERT_EQ(r.ReadFrom(&f, 0, 0, false), 0);
  EXPECT_EQ(r.GetCreateNo(), readerNo);
  EXPECT_NE(readerNo, own);
  EXPECT_EQ(r.GetLookUpTableHolder()->GetSet(), nullptr);
  uint8_t tail[4];
  // With no appendix in between, the stream stands directly at the text behind the record.
  ASSERT_EQ(f.ReadData(tail, 4), 0);
  EXPECT_EQ(0, std::memcmp(tail, "tail", 4));
}

// The name field has 512 bytes including the terminator, so 600 characters are cut to 511 when
// written.
TEST_F(QonZBSBaseRecord, LongNameIsCutTo511) {
  QonZBSBase o;
  const std::string longName(600, 'n');
  o.SetName(longName.c_str());
  Write(o, -1, false);
  auto m = Python();
  EXPECT_EQ(m["name"], std::string(511, 'n'));
  QonZFileFormat f;
  OpenFirst(&f);
  QonZBSBase r;
  ASSERT_EQ(r.ReadFrom(&f, 0, 0, false), 0);
  EXPECT_EQ(std::string(r.GetName()), std::string(511, 'n'));
}

// Hand-made records for the reader's checks: 816-byte record, holder record.
std::vector<uint8_t> MakeRecord(int32_t version, int32_t size) {
  // Whatever is not set below stays zero, including the appendix offset at 556, where 0 means no
  // appendix.
  std::vector<uint8_t> r(816, 0);
  auto put = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) r[at + i] = uint8_t(v >> (8 * i));
  };
  auto putd = [&](size_t at, double d) {
    uint64_t v;
    std::memcpy(&v, &d, 8);
    for (int i = 0; i < 8; ++i) r[at + i] = uint8_t(v >> (8 * i));
  };
  put(0, uint32_t(version));
  put(4, uint32_t(size));
  std::memset(&r[8], 'x', 512);  // a name without terminator
  putd(536, 2.0);
  putd(560, 0.0);                                       // resolution out of range
  putd(568, std::numeric_limits<double>::quiet_NaN());  // and not a number
  put(580, 100);                                        // limits below 128
  put(584, 5000);
  put(588, 0);
  // Of the four limits 100, 5000, 0 and -4 only 5000 reaches the minimum of 128.
  put(592, uint32_t(-4));
  return r;
}

// Sizes are split by hand into low and high byte: 280 is 0x18, 0x01 and 4097 is 0x01, 0x10. The
// latter is the code of a holder without a set, so no set data have to follow.
std::vector<uint8_t> MakeHolder() {
  std::vector<uint8_t> h(280, 0);
  h[0] = 2;
  h[1] = 255;
  h[8] = 280 & 0xff;
  h[9] = 280 >> 8;
  h[12] = 4097 & 0xff;
  h[13] = 4097 >> 8;
  return h;
}

TEST_F(QonZBSBaseRecord, ReaderRefusesBadSizesAndRepairsUnusableValues) {
  // The smallest accepted size is 560 for version 1 and 816 for version 2. A size of 100000 runs
  // past the chunk, and version 3 gets a status of its own.
  const struct {
    int32_t version, size;
    int16_t status;
  } cases[] = {
      {2, 816, 0}, {1, 560, 0}, {1, 559, -10707}, {2, 815, -10707}, {2, 100000, -10707}, {3, 816, -10708},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    std::vector<uint8_t> body = MakeRecord(c.version, c.size);
    body.resize(std::max<size_t>(body.size(), size_t(std::min(c.size, 816))), 0);
    // Cutting to the declared size and refilling clears the bytes behind it. For version 1 this
    // removes the sample values from 560 on, which are not part of that record.
    if (c.size <= 816 && c.size > 0) body.resize(size_t(c.size));
    if (body.size() < 816) body.resize(816, 0);
    const std::vector<uint8_t> h = MakeHolder();
    // The holder goes where the declared record ends, at 560 for version 1 and 816 for version 2,
    // because the reader looks for it there.
    body.insert(body.begin() + std::min<int32_t>(std::max(c.size, 0), 816), h.begin(), h.end());
    body.resize(std::max<size_t>(body.size(), 816 + 280), 0);
    WriteChunks({{1, 0, [&](QonZFileFormat& f) { ASSERT_EQ(f.WriteData(body.data(), int64_t(body.size())), 0); }}});
    QonZFileFormat f;
    OpenFirst(&f);
    QonZBSBase r;
    // A name set beforehand shows that a refused record changes nothing in the object.
    r.SetName("before");
    ASSERT_EQ(r.ReadFrom(&f, 0, 0, false), c.status);
    if (c.status != 0) {
      EXPECT_STREQ(r.GetName(), "before");
      EXPECT_EQ(r.GetScale(), 1.0);
      continue;
    }
    EXPECT_EQ(std::string(r.GetName()), std::string(511, 'x'));
    EXPECT_EQ(r.GetScale(), 2.0);
    EXPECT_EQ(r.GetResolution(), 1.0);
    EXPECT_EQ(r.GetSecondaryResolution(), 1.0);
    QonZBSSize s;
    r.GetSizeLimit(&s);
    EXPECT_EQ(s.width, 30000);
    // Limits are repaired one dimension at a time: the width 100 becomes 30000 while the height
    // 5000 beside it is kept, unlike SetSizeLimit, which refuses the pair. Version 1 ends before
    // these fields, so its height keeps the start value.
    EXPECT_EQ(s.height, c.version == 2 ? 5000 : 30000);
    r.GetSecondarySizeLimit(&s);
    EXPECT_EQ(s.width, 30000);
    EXPECT_EQ(s.height, 30000);
  }
}

// The appendix is optional to the reader: an unknown version, a negative count or a count beyond
// the chunk loses the appendix, but the read still returns 0.
TEST_F(QonZBSBaseRecord, BrokenAppendixIsDropped) {
  const struct {
    int32_t version, count;
    bool kept;
  } cases[] = {{1, 2, true}, {2, 2, false}, {1, -1, false}, {1, 1000, false}};
  for (const auto& c : cases) {
    std::vector<uint8_t> body = MakeRecord(2, 816);
    const std::vector<uint8_t> h = MakeHolder();
    body.insert(body.end(), h.begin(), h.end());
    const uint32_t off = uint32_t(body.size());
    // Enters the appendix offset, 816 + 280 = 1096, into the record; with the 0 from MakeRecord
    // the reader would not look for one.
    for (int i = 0; i < 4; ++i) body[556 + i] = uint8_t(off >> (8 * i));
    const int32_t head[3] = {c.version, 5, c.count};
    for (int32_t v : head)
      for (int i = 0; i < 4; ++i) body.push_back(uint8_t(uint32_t(v) >> (8 * i)));
    body.push_back(0xaa);
    body.push_back(0xbb);
    WriteChunks({{1, 0, [&](QonZFileFormat& f) { ASSERT_EQ(f.WriteData(body.data(), int64_t(body.size())), 0); }}});
    QonZFileFormat f;
    OpenFirst(&f);
    QonZBSBase r;
    ASSERT_EQ(r.ReadFrom(&f, 0, 0, false), 0);
    EXPECT_EQ(r.GetAppendix() != nullptr, c.kept) << c.version << " " << c.count;
  }
}

// A scale of 0 is not reported as an error. The whole stored placement is passed over, so the
// reader's offset stays too and is not replaced by the record's zeros.
TEST_F(QonZBSBaseRecord, ScaleZeroKeepsThePlacement) {
  std::vector<uint8_t> body = MakeRecord(2, 816);
  std::memset(&body[536], 0, 8);
  const std::vector<uint8_t> h = MakeHolder();
  body.insert(body.end(), h.begin(), h.end());
  WriteChunks({{1, 0, [&](QonZFileFormat& f) { ASSERT_EQ(f.WriteData(body.data(), int64_t(body.size())), 0); }}});
  QonZFileFormat f;
  OpenFirst(&f);
  QonZBSBase r;
  r.SetPlacement(QonZScaleOffset(3.0, QonZVector2(1, 2)), nullptr);
  ASSERT_EQ(r.ReadFrom(&f, 0, 0, false), 0);
  EXPECT_EQ(r.GetScale(), 3.0);
  EXPECT_EQ(r.GetOffset().x, 1.0);
}

}  // namespace
