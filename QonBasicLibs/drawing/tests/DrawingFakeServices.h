// Fakes of the drawing-object classes above the drawing layer, installed
// through DrawingObjectServices, and a fixture with the tile-store host
// running over a private folder.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "QonBasicLibs/core/QonZObjRef.h"
#include "QonBasicLibs/core/tests/TestTempFolder.h"
#include "QonBasicLibs/drawing/DrawingObjectFactory.h"
#include "QonBasicLibs/drawing/DrawingObjectServices.h"
#include "QonBasicLibs/drawing/QonZBSBitmap.h"
#include "QonBasicLibs/drawing/QonZBSCachedObject.h"
#include "QonBasicLibs/tiles/QonXTccbHost.h"
#include "QonBasicLibs/tiles/QonYTccbSection.h"
#include "QonBasicLibs/tiles/QonZTccb.h"
#include "QonBasicLibs/tiles/TccbSystemServices.h"
#include "QonBasicLibs/tiles/tests/TccbFakeMachine.h"

// Text, GDI and calendar objects: a drawn object of a chosen type.
class FakeDrawn : public QonZBSCachedObject {
public:
  // The type is fixed when the object is made, so this one class can answer as type 2, 6, 7, 9 or
  // 13 in the table below.
  FakeDrawn(QonZTccb* cache, int32_t type) : QonZBSCachedObject(cache), type_(type) {}
  int32_t GetObjectType() override { return type_; }
  // Reports success and draws nothing. Pixels that a test reads from the cache therefore come from
  // the image's own fill.
  int16_t PaintToTccb(QonZTccb*, const QonZRect&, const QonZScaleOffset&) override { return 0; }
  bool HasContent() override { return true; }
  std::string text;
  std::string metafile;
  int32_t option = 0;

private:
  int32_t type_;
};

// Built on the bitmap class rather than on FakeDrawn; only the reported type differs.
class FakeFilter : public QonFBSBitmap {
public:
  explicit FakeFilter(QonZTccb* t) : QonFBSBitmap(t) {}
  int32_t GetObjectType() override { return 3; }
};

// Plays two parts: getLinkBody hands out the element itself as its link body, so a body pointer
// may be cast straight back to FakeElement.
struct FakeElement {
  std::string link;  // empty: no link body
  bool available = true;
};

class FakeImageObject : public QonZBSBase {
public:
  // The object owns both elements. An element may be set in one place only, or it would be deleted
  // twice.
  ~FakeImageObject() override {
    delete primary;
    delete secondary;
  }
  int32_t GetObjectType() override { return 10; }
  FakeElement* primary = nullptr;
  FakeElement* secondary = nullptr;
  // True when newImage was given a source. Nothing else is taken over from that source.
  bool copied = false;
};

// What the fakes were asked, for the tests to read.
struct FakeLog {
  bool refuseText = false;
  std::vector<std::string> smallImages;  // names of the objects asked
  std::vector<std::pair<std::string, int32_t>> located;
  std::set<std::string> existing;  // paths the look-up finds
  // Raised by newLinkDescriptor and lowered by deleteLinkDescriptor, so 0 means that each
  // descriptor made has been given back.
  int32_t liveDescriptors = 0;
  QonZLayerFactory calendarFactory = nullptr;
  TccbCreateFunction calendarTccb = nullptr;
};
// The table's lambdas capture nothing, so what they record has to live in a global. The fixture's
// SetUp replaces it with a fresh log before each test.
inline FakeLog g_fakeLog;

inline DrawingObjectServices MakeFakeServices() {
  DrawingObjectServices s{};
  s.newText = [](QonZTccb* t) -> QonZBSBase* { return new FakeDrawn(t, 2); };
  s.newText2 = [](QonZTccb* t) -> QonZBSBase* { return new FakeDrawn(t, 9); };
  s.newText4 = [](QonZTccb* t) -> QonZBSBase* { return new FakeDrawn(t, 13); };
  s.newGdi = [](QonZTccb* t) -> QonZBSBase* { return new FakeDrawn(t, 6); };
  s.newCalendar = [](QonZTccb* t) -> QonZBSBase* { return new FakeDrawn(t, 7); };
  // Only the name is carried over, on a new image from the default section. The source is neither
  // changed nor deleted, so it stays with whoever holds it.
  s.convertText2 = [](QonZBSBase* text) -> QonZBSBase* {
    QonZTccb* t = CreateTccbInDefaultSection(4, nullptr, 0, 0, nullptr);
    auto* c = new FakeDrawn(t, 9);
    c->SetName(text->GetName());
    return c;
  };
  // The length is ignored and the bytes are read as a C string, so they must end in a zero byte. A
  // refusal returns before anything is stored.
  s.setText = [](QonZBSBase* o, const char* bytes, int32_t) -> int16_t {
    if (g_fakeLog.refuseText) return -1;
    static_cast<FakeDrawn*>(o)->text = bytes;
    return 0;
  };
  s.loadWmfFile = [](QonZBSBase* o, const char* path, int32_t option) {
    static_cast<FakeDrawn*>(o)->metafile = path;
    static_cast<FakeDrawn*>(o)->option = option;
    return true;
  };
  s.loadEmfFile = [](QonZBSBase* o, const char* path) {
    static_cast<FakeDrawn*>(o)->metafile = path;
    return true;
  };
  // Reads no file. Both function pointers are logged, but only the image function is called, once
  // for each of the two type 7 objects, so it must not be null.
  s.loadCalendarLayerFile = [](const char*, QonZLayerFactory f, TccbCreateFunction tccb) -> QonZLayer* {
    g_fakeLog.calendarFactory = f;
    g_fakeLog.calendarTccb = tccb;
    auto* l = new QonZLayer();
    for (int i = 0; i < 2; ++i) l->InsertElement(new FakeDrawn(tccb(4, nullptr, 0, 0, nullptr), 7), -2, nullptr,
                                                 nullptr, false, 0);
    return l;
  };
  // The source is only tested for null. Elements are not made here; they arrive through the two
  // set entries.
  s.newImage = [](QonZBSBase* source) -> QonZBSBase* {
    auto* o = new FakeImageObject;
    o->copied = source != nullptr;
    return o;
  };
  s.newFilter = [](QonZTccb* t) -> QonZBSBase* { return new FakeFilter(t); };
  s.newImageElement = []() -> void* { return new FakeElement; };
  // The element passes to the object, whose destructor deletes it. It must come from
  // newImageElement, because the pointer is cast without a check.
  s.setPrimaryElement = [](QonZBSBase* o, void* e, int32_t) -> int16_t {
    static_cast<FakeImageObject*>(o)->primary = static_cast<FakeElement*>(e);
    return 0;
  };
  s.setSecondaryElement = [](QonZBSBase* o, void* e, int32_t) -> int16_t {
    static_cast<FakeImageObject*>(o)->secondary = static_cast<FakeElement*>(e);
    return 0;
  };
  // Only the primary element counts: a link on the secondary one alone still gives false.
  s.hasLinkedImage = [](QonZBSBase* o) {
    auto* f = static_cast<FakeImageObject*>(o);
    return f->primary && !f->primary->link.empty();
  };
  s.getPrimaryElement = [](QonZBSBase* o) -> void* { return static_cast<FakeImageObject*>(o)->primary; };
  s.getLinkBody = [](void* e) -> void* { return static_cast<FakeElement*>(e)->link.empty() ? nullptr : e; };
  s.isBodyAvailable = [](void* b) { return static_cast<FakeElement*>(b)->available; };
  // The descriptor is a string on the heap. It must go back through deleteLinkDescriptor, which
  // knows the real type behind the void pointer and keeps the count right.
  s.newLinkDescriptor = []() -> void* {
    ++g_fakeLog.liveDescriptors;
    return new std::string;
  };
  s.deleteLinkDescriptor = [](void* d) {
    --g_fakeLog.liveDescriptors;
    delete static_cast<std::string*>(d);
  };
  s.getLinkDescriptor = [](void* b, void* d) -> int16_t {
    *static_cast<std::string*>(d) = static_cast<FakeElement*>(b)->link;
    return 0;
  };
  // Compares the text, not the pointers: two descriptors filled from the same link are equal.
  s.isSameLink = [](void* a, void* b) { return *static_cast<std::string*>(a) == *static_cast<std::string*>(b); };
  // Only path 1 exists. The pointer belongs to the descriptor and is valid no longer than that
  // string lives unchanged.
  s.getLinkPath = [](void* d, int32_t which) -> const char* {
    return which == 1 ? static_cast<std::string*>(d)->c_str() : nullptr;
  };
  // Looks the path up in the log's set by exact spelling and never touches the disk. Failed
  // requests are logged too, and the character buffer is left unwritten.
  s.locateLinkedFile = [](char*, int32_t, const char* path, int32_t flag) -> int16_t {
    g_fakeLog.located.emplace_back(path, flag);
    return g_fakeLog.existing.count(path) ? 0 : -1;
  };
  // Flag and request are joined without a separator: object "a" with size 32, flag 1 and request 0
  // is logged as "a/32/10". A null name is logged as empty.
  s.setSmallImageSize = [](QonZBSBase* o, int32_t size, int32_t flag, int32_t request) -> int16_t {
    g_fakeLog.smallImages.push_back(std::string(o->GetName() ? o->GetName() : "") + "/" + std::to_string(size) +
                                    "/" + std::to_string(flag) + std::to_string(request));
    return 0;
  };
  return s;
}

// The pixel's bytes are read as one integer, lowest byte first on a little-endian machine.
// Starting from 0 keeps bytes that GetPixel does not write at zero.
inline uint32_t TccbPixel(QonZTccb* t, int32_t x, int32_t y) {
  uint32_t v = 0;
  t->GetPixel(x, y, &v);
  return v;
}

// The host's default section with blocks of the given size; fakes on
// request, removed again at the end.
class DrawingStoreTest : public TestTempFolder {
protected:
  // The fake machine goes in before Init so that the host starts on it. A failed assertion leaves
  // only this function, with sec not updated.
  void StartStore(int32_t blockSize = 65536) {
    TccbFakeMachine::Install();
    ASSERT_EQ(QonXTccbHost::Init(128 * TccbFakeMachine::kMB, 512 * TccbFakeMachine::kMB, dir.c_str(), true, true,
                                 64 * TccbFakeMachine::kMB, blockSize),
              0);
    sec = QonXTccbHost::GetDefaultSection();
  }
  // The base class comes first because StartStore passes its folder to the host.
  void SetUp() override {
    TestTempFolder::SetUp();
    g_fakeLog = FakeLog{};
    StartStore();
  }
  // The reader prototype may point at a local of the test body that has just ended, so it is
  // cleared before the host stops. The folder goes last, after the host that was using it.
  void TearDown() override {
    SetDrawingObjectServices(nullptr);
    QonXTccbHost::SetReaderPrototype(nullptr);
    QonXTccbHost::Term();
    TccbSystemServices::Install(nullptr);
    TestTempFolder::TearDown();
  }
  // Not called by SetUp: a test that leaves it out sees how the code behaves without the higher
  // layers.
  void InstallFakes() {
    const DrawingObjectServices s = MakeFakeServices();
    SetDrawingObjectServices(&s);
  }
  std::string P(const std::string& name) const { return dir + "/" + name; }
  static uint32_t Pixel(QonZTccb* t, int32_t x, int32_t y) { return TccbPixel(t, x, y); }

  // Belongs to the host. After Term it is stale until StartStore fetches it again.
  QonYTccbSection* sec = nullptr;
};
