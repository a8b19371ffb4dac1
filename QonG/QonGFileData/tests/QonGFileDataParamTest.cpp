// A record's develop parameters: written only when the file differs, plain
// or coded by the debug mask, never by a marked copy, reset with mark,
// orientation and trimming kept, a copy's set as read taken without
// reading again, and worker copies taken back.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "QonBasicLibs/core/QonZHuffman.h"
#include "QonBasicLibs/core/QonZProgress.h"
#include "QonBasicLibs/core/QonZStorageMemBrowse.h"
#include "QonBasicLibs/core/QonZStorageMemoryWrite.h"
#include "QonG/QonGDevelopParam.h"
#include "QonG/QonGFileData/QonGFileData.h"
#include "QonG/QonGFileData/tests/FileDataTestSupport.h"

namespace {

class QonGFileDataParam : public qontest::FileDataTest {
protected:
  void SetUp() override {
    FileDataTest::SetUp();
    MakeNef("n.nef", 64, 48);
  }
  // A copy of the record's set with a change made by f, installed.
  template <class F>
  int16_t Change(QonGFileData& record, F f) {
    QonGDevelopParam* p = record.GetDevelopParam();
    EXPECT_NE(p, nullptr);
    QonZObjRef k(p->Dup());
    f(*static_cast<QonGDevelopParam*>(k.object));
    return record.SetDevelopParam(static_cast<QonGDevelopParam*>(k.object));
  }
};

TEST_F(QonGFileDataParam, WritesOnlyWhenTheFileDiffers) {
  QonGFileData record;
  Open(record, {"n.nef"});
  ASSERT_NE(record.GetDevelopParam(), nullptr);
  EXPECT_EQ(record.WriteDevelopParam(), 1);  // nothing pending
  EXPECT_FALSE(Exists("n.mvd"));
  Touch("n.mvi");
  EXPECT_EQ(record.SetUserMark(3), 0);
  EXPECT_EQ(record.ParamModified, 1);
  EXPECT_TRUE(Exists("n.mvi"));  // a mark leaves the developed thumbnail
  EXPECT_EQ(record.WriteDevelopParam(), 0);
  ASSERT_TRUE(Exists("n.mvd"));
  EXPECT_EQ(record.ParamModified, 0);
  const std::vector<uint8_t> bytes = qontest::ReadAll(Path("n.mvd"));
  const auto stamp = Stamp("n.mvd");
  // Pending again but equal to the file: read back, compared, left alone.
  record.ParamModified = 1;
  EXPECT_EQ(record.WriteDevelopParam(), 0);
  EXPECT_EQ(record.ParamModified, 0);
  EXPECT_EQ(qontest::ReadAll(Path("n.mvd")), bytes);
  EXPECT_EQ(Stamp("n.mvd"), stamp);
  // An equal set changes nothing, a different one is written.
  EXPECT_EQ(record.SetDevelopParam(record.GetDevelopParam()), 1);
  EXPECT_EQ(record.ParamModified, 0);
  EXPECT_EQ(Change(record, [](QonGDevelopParam& p) { p.SetBiasEV(0.5); }), 0);
  EXPECT_FALSE(Exists("n.mvi"));  // a develop change drops it
  EXPECT_EQ(record.WriteDevelopParam(), 0);
  EXPECT_NE(qontest::ReadAll(Path("n.mvd")), bytes);
  // A fresh record of the frame reads what was written.
  QonGFileData again;
  Open(again, {"n.nef"});
  EXPECT_EQ(again.GetUserMark(), 3);
  EXPECT_EQ(again.GetDevelopParam()->Compare(*record.GetDevelopParam()) & QON_DP_DIFF_GROUPS, 0u);
}

TEST_F(QonGFileDataParam, CameraMismatchWhenTheDefaultsAreForAnotherCamera) {
  for (const char* name : {"GP Camera", "gp camera ", "GP"}) {
    SCOPED_TRACE(name);
    global_->definitions.At(0)->appendix.SetCameraName(name);
    QonGFileData record;
    Open(record, {"n.nef"});
    ASSERT_NE(record.GetDevelopParam(), nullptr);
    EXPECT_EQ(record.CameraMismatch, std::string(name) == "GP" ? 1 : 0);
  }
}

TEST_F(QonGFileDataParam, AutomaticPresets) {
  QonGFileData record;
  Open(record, {"n.nef"});
  record.RecordId = 3;
  CurrentRecordId = 4;
  QonGDevelopParam* p = record.GetDevelopParam();
  ASSERT_NE(p, nullptr);
  ASSERT_FALSE(p->NeedsAutoScan());
  EXPECT_EQ(record.PrepareAutoDevelopParam(1), 1);  // nothing selected: no scan
  EXPECT_EQ(record.AnalysisISMan.object, nullptr);
  // The analysis resolves the automatic presets (it reads the frame through
  // the colour-matrix set's white-balance calculator); the analysis manager
  // goes with the record that is not current.
  ASSERT_TRUE(p->IsAutoPresetUnresolved());
  // A cancel asked before the scan or during it (the progress answers yes
  // from its n-th look on) ends the work with 1: the parameters stay
  // unresolved and the analysis manager goes all the same.
  struct StopAt : QonZProgress {
    explicit StopAt(int n) : at(n) {}
    bool IsCancelled() override { return ++looks >= at; }
    int looks = 0, at;
  };
  for (int at : {1, 20}) {
    SCOPED_TRACE(at);
    StopAt stop(at);
    EXPECT_EQ(record.ResolveAutoDevelopParam(1, 0, 8, 160, &stop), 1);
    EXPECT_GE(stop.looks, at);
    EXPECT_TRUE(record.GetDevelopParam()->IsAutoPresetUnresolved());
    EXPECT_EQ(record.AnalysisISMan.object, nullptr);
  }
  EXPECT_EQ(record.ResolveAutoDevelopParam(1, 0, 8, 160), 0);
  EXPECT_FALSE(record.GetDevelopParam()->IsAutoPresetUnresolved());
  EXPECT_EQ(record.AnalysisISMan.object, nullptr);
  EXPECT_EQ(record.ISMan.object, nullptr);
}

TEST_F(QonGFileDataParam, DebugMaskBitZeroWritesPlainText) {
  for (uint32_t flag : {1u, 0u}) {
    SCOPED_TRACE(flag);
    qonfd::SetDebugFlag(flag);
    std::filesystem::remove(Path("n.mvd"));
    QonGFileData record;
    Open(record, {"n.nef"});
    record.SetUserMark(int32_t(5 + flag));
    ASSERT_EQ(record.WriteDevelopParam(), 0);
    const std::vector<uint8_t> b = qontest::ReadAll(Path("n.mvd"));
    ASSERT_GT(b.size(), 4u);
    std::string text;
    if (flag & 1) {
      text.assign(b.begin(), b.end());
    } else {
      EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "QON ");
      QonZStorageMemBrowse in(b.data(), int32_t(b.size()));
      QonZStorageMemoryWrite out;
      QonZHuffman coder;
      ASSERT_EQ(coder.Decode(&in, &out, 300, 0, nullptr, nullptr), 0);
      text.assign(reinterpret_cast<const char*>(out.GetData()), size_t(out.GetSize()));
    }
    EXPECT_EQ(text.find("QON "), std::string::npos);
    EXPECT_NE(text.find("USER_MARK=" + std::to_string(5 + flag)), std::string::npos) << text.substr(0, 200);
  }
}

TEST_F(QonGFileDataParam, MarkedCopyNeverWrites) {
  QonGFileData record;
  Open(record, {"n.nef"});
  QonGFileData copy;
  copy.CopyFromMarked(record);
  copy.SetUserMark(2);
  EXPECT_EQ(copy.WriteDevelopParam(), 1);
  EXPECT_EQ(Change(copy, [](QonGDevelopParam& p) { p.SetBiasEV(1.0); }), 0);
  EXPECT_EQ(copy.WriteDevelopParam(), 1);
  EXPECT_FALSE(Exists("n.mvd"));
}

TEST_F(QonGFileDataParam, ResetKeepsMarkOrientationAndTrimming) {
  QonGFileData record;
  Open(record, {"n.nef"});
  ASSERT_EQ(Change(record, [](QonGDevelopParam& p) { p.SetBiasEV(1.5); }), 0);
  record.SetUserMark(4);
  ASSERT_EQ(record.SetUserOrientation(6, false), 0);
  ASSERT_EQ(record.ResetOutputRect(QonZRect(4, 6, 40, 30)), 0);
  ASSERT_EQ(record.WriteDevelopParam(), 0);
  ASSERT_TRUE(Exists("n.mvd"));
  QonGDevelopParam* after = nullptr;
  EXPECT_EQ(record.ResetDevelopParam(&after), 0);
  ASSERT_NE(after, nullptr);
  EXPECT_EQ(after, record.GetDevelopParam());
  EXPECT_EQ(record.GetUserMark(), 4);
  EXPECT_EQ(record.GetUserOrientation(), 6);
  QonZRect trim;
  record.GetOutputRect(&trim);
  EXPECT_EQ(trim, QonZRect(4, 6, 40, 30));
  EXPECT_DOUBLE_EQ(after->brightness.GetAt(0)->BiasEV, QonGDevelopParam().brightness.GetAt(0)->BiasEV);
}

TEST_F(QonGFileDataParam, PendingMarkAndFastRead) {
  {
    QonGFileData writer;
    Open(writer, {"n.nef"});
    writer.SetUserMark(7);
    ASSERT_EQ(writer.WriteDevelopParam(), 0);
  }
  QonGFileData record;
  Open(record, {"n.nef"});
  EXPECT_EQ(record.GetUserMark(), 7);  // from the fast read
  EXPECT_NE(record.FastReadParam.object, nullptr);
  EXPECT_EQ(record.DevelopParam.object, nullptr);
  EXPECT_EQ(record.SetUserMark(7), 0);  // what the fast read holds
  EXPECT_EQ(record.HasPendingUserMark, 0);
  EXPECT_EQ(record.SetUserMark(1), 0);
  EXPECT_EQ(record.HasPendingUserMark, 1);
  EXPECT_EQ(record.GetUserMark(), 1);
  EXPECT_EQ(record.WriteDevelopParam(), 0);  // reads the set, applies the mark, writes
  EXPECT_EQ(record.HasPendingUserMark, 0);
  EXPECT_EQ(record.FastReadParam.object, nullptr);
  QonGFileData again;
  Open(again, {"n.nef"});
  EXPECT_EQ(again.GetUserMark(), 1);
}

// A record that has not read its set takes, shared, the one a copy of it
// read and left as read: the file is not read again (here it is gone by
// then) and nothing is left to write. Refused when either side changed.
TEST_F(QonGFileDataParam, ARecordTakesTheSetItsCopyReadUnchanged) {
  {
    QonGFileData writer;
    Open(writer, {"n.nef"});
    writer.SetUserMark(5);
    Change(writer, [](QonGDevelopParam& p) { p.SetBiasEV(0.5); });
    ASSERT_EQ(writer.WriteDevelopParam(), 0);
  }
  struct Case {
    const char* name;
    void (*before)(QonGFileData& record, QonGFileData& copy);
    bool taken;
  };
  const Case cases[] = {
      {"as read", [](QonGFileData&, QonGFileData&) {}, true},
      {"the copy changed its set",
       [](QonGFileData&, QonGFileData& copy) {
         QonZObjRef k(copy.GetDevelopParam()->Dup());
         static_cast<QonGDevelopParam*>(k.object)->SetBiasEV(1.0);
         copy.SetDevelopParam(static_cast<QonGDevelopParam*>(k.object));
       },
       false},
      {"a mark waits in the record", [](QonGFileData& record, QonGFileData&) { record.SetUserMark(2); }, false},
      {"the record read its own", [](QonGFileData& record, QonGFileData&) { record.GetDevelopParam(); }, false},
      {"another record", [](QonGFileData&, QonGFileData& copy) { copy.RecordId = 99; }, false},
  };
  const std::vector<uint8_t> file = qontest::ReadAll(Path("n.mvd"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(Path("n.mvd"), std::ios::binary).write(reinterpret_cast<const char*>(file.data()),
                                                         std::streamsize(file.size()));
    QonGFileData record;
    Open(record, {"n.nef"});
    record.RecordId = 21;
    QonGFileData copy(record);
    copy.NoWrite = 1;
    ASSERT_NE(copy.GetDevelopParam(), nullptr);
    c.before(record, copy);
    const bool hadOwn = record.DevelopParam.object != nullptr;
    std::filesystem::remove(Path("n.mvd"));
    EXPECT_EQ(record.TakeParamsAsRead(copy), c.taken);
    EXPECT_EQ(record.DevelopParam.object == copy.DevelopParam.object, c.taken);
    if (c.taken) {
      EXPECT_EQ(record.GetUserMark(), 5);
      EXPECT_DOUBLE_EQ(record.GetDevelopParam()->brightness.GetAt(0)->BiasEV, 0.5);
      EXPECT_EQ(record.WriteDevelopParam(), 1);
      EXPECT_FALSE(Exists("n.mvd"));
    } else if (!hadOwn) {
      EXPECT_EQ(record.DevelopParam.object, nullptr);
    }
  }
}

TEST_F(QonGFileDataParam, WorkerCopiesComeBack) {
  QonGFileData record;
  Open(record, {"n.nef"});
  record.RecordId = 11;
  ASSERT_NE(record.GetDevelopParam(), nullptr);
  struct Case {
    const char* name;
    void (*change)(QonGDevelopParam&);
    int32_t otherId;
    int16_t result;
    bool taken;  // the record holds the copy's set afterwards
  };
  const Case cases[] = {
      {"group change stays with the record", [](QonGDevelopParam& p) { p.SetBiasEV(0.7); }, 11, 1, false},
      {"mark only is taken over", [](QonGDevelopParam& p) { p.userMark = 9; }, 11, 0, true},
      {"another record", [](QonGDevelopParam& p) { p.userMark = 10; }, 12, QON_FD_FAIL, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QonGFileData copy(record);
    copy.NoWrite = 1;
    copy.RecordId = c.otherId;
    Change(copy, c.change);
    const uint8_t noWrite = record.NoWrite;
    EXPECT_EQ(record.UpdateFrom(&copy), c.result);
    EXPECT_EQ(record.DevelopParam.object == copy.DevelopParam.object, c.taken);
    EXPECT_EQ(record.NoWrite, noWrite);
    if (c.result != QON_FD_FAIL) {
      EXPECT_EQ(copy.NoWrite, 1);
    }
  }

  // Automatic results: taken only when this record still waits for them
  // and the copy has them.
  auto setAuto = [](QonGDevelopParam& p, bool valid) {
    QonGDPBrightness b(*p.brightness.GetAt(1));
    b.valid = valid;
    p.brightness.SetAt(1, &b);
    QonGDPWB w(*p.wb.GetAt(QonGDPSetWB::kAuto));
    w.valid = valid;
    w.SetValues(1.8, 1.3, 1.0, 1.0, 0.0);
    p.wb.SetAt(QonGDPSetWB::kAuto, &w);
  };
  Change(record, [&](QonGDevelopParam& p) { setAuto(p, false); });
  QonGFileData worker(record);
  worker.NoWrite = 1;
  EXPECT_EQ(record.CopyAutoResultsIfUnresolved(&worker), -1);
  // The worker also moved the bias: only its automatic results come over.
  Change(worker, [&](QonGDevelopParam& p) {
    setAuto(p, true);
    p.SetBiasEV(1.25);
  });
  record.ParamModified = 0;
  EXPECT_EQ(record.CopyAutoResultsIfUnresolved(&worker), 0);
  EXPECT_EQ(record.ParamModified, 1);
  EXPECT_EQ(record.NoWrite, 0);
  EXPECT_FALSE(record.GetDevelopParam()->IsAutoPresetUnresolved());
  EXPECT_NE(record.GetDevelopParam()->brightness.GetAt(0)->BiasEV, 1.25);
  EXPECT_EQ(worker.GetDevelopParam()->brightness.GetAt(0)->BiasEV, 1.25);
  EXPECT_EQ(record.CopyAutoResultsIfUnresolved(&worker), 1);
}

}  // namespace
