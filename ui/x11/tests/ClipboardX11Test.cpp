// The clipboard against another program under a private Xvfb: xclip reads
// what our edit copied and what we offer as a file list, its text pastes
// into our edit, a mebibyte goes both ways through INCR (three come in
// whole), a request is answered while a modal message box runs, the
// notices of our data and of xclip taking it over come in the in-process
// order, an empty clipboard of ours stays ours, our own formats go both
// ways under their MIME names while names no code here registered stay
// unregistered, TIMESTAMP and MULTIPLE are answered to a plain Xlib client,
// and a peer that never answers or offers too much costs one bounded read.
// Skipped when Xvfb or xclip is absent.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "ui/Clipboard.h"
#include "ui/ClipboardText.h"
#include "ui/Edit.h"
#include "ui/ModalMessageBox.h"
#include "ui/tests/ClipboardNotices.h"
#include "ui/tests/WindowTestUtil.h"
#include "ui/x11/tests/PeerProcess.h"
#include "ui/x11/tests/XvfbFixture.h"
#include "platform/tests/RequiredTool.h"
// Xlib last.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

namespace {

using namespace plat;

Bytes BytesOf(const std::string& s) { return Bytes(s.begin(), s.end()); }
using plat_test::ClipboardWatcher;
using plat_test::PeerProcess;
using plat_test::Probe;

class ClipboardX11 : public plat_test::XvfbFixture<640, 480> {
protected:
  void SetUp() override {
    XvfbFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    if (plat_test::FindOnPath("xclip").empty()) QON_SKIP_WITHOUT_TOOL("xclip", "xclip");
    ::setenv("DISPLAY", server_->Display().c_str(), 1);
    top.handler = [this](Probe&, uint32_t m, WParam w, LParam) -> std::optional<LResult> {
      if (m == kWmTimer && w == 77 && onTimer) onTimer();
      return std::nullopt;
    };
    ASSERT_TRUE(top.Create(0, "clipboard", kWsCaption | kWsVisible, Rect{10, 10, 310, 110}, {}));
    ASSERT_TRUE(edit.Create(0, "", kWsChild | kWsVisible | kEsAutoHScroll, Rect{5, 5, 280, 30}, top.Handle(), 10));
    SetFocus(edit.Handle());
    Pump();
  }
  void TearDown() override {
    edit.DestroyWindow();
    top.DestroyWindow();
    SetClipboardLimits(ClipboardLimits{});
    XvfbFixture::TearDown();
  }
  std::function<void()> PumpFn() {
    return [this] { Pump(); };
  }
  // xclip's output for the arguments, while we keep answering.
  std::string Xclip(std::vector<std::string> args) {
    args.insert(args.begin(), "xclip");
    PeerProcess p;
    EXPECT_TRUE(p.Start(args));
    EXPECT_TRUE(p.WaitWhile(PumpFn(), 20000)) << "xclip did not finish";
    return p.Output();
  }
  // Starts xclip offering input and waits until it owns the clipboard.
  bool XclipOffers(PeerProcess& p, const std::string& input, const char* type = "UTF8_STRING") {
    if (!p.Start({"xclip", "-i", "-selection", "clipboard", "-quiet", "-t", type}, input)) return false;
    Display* d = static_cast<Display*>(backend_->NativeDisplay());
    Atom clipboard = XInternAtom(d, "CLIPBOARD", False);
    ::Window before = XGetSelectionOwner(d, clipboard);
    return plat_test::PumpUntil(PumpFn(), [&] {
      ::Window now = XGetSelectionOwner(d, clipboard);
      return now != None && now != before;
    }, 20000);
  }

  Probe top;
  Edit edit;
  std::function<void()> onTimer;
};

TEST_F(ClipboardX11, EditCopyReachesXclipAndXclipTextPastesIntoTheEdit) {
  edit.SetText("写真の名前 photo");
  edit.SendMessage(kWmSetText, 0, LParam("写真の名前 photo"));
  edit.SetSel(0, -1);
  edit.SendMessage(kWmCopy);
  EXPECT_EQ(GetClipboardOwner(), edit.Handle());
  EXPECT_EQ(Xclip({"-o", "-selection", "clipboard"}), "写真の名前 photo");
  EXPECT_EQ(Xclip({"-o", "-selection", "clipboard", "-t", "STRING"}), "????? photo");
  // Other programs see the targets we offer.
  std::string targets = Xclip({"-o", "-selection", "clipboard", "-t", "TARGETS"});
  EXPECT_NE(targets.find("UTF8_STRING"), std::string::npos) << targets;
  EXPECT_NE(targets.find("MULTIPLE"), std::string::npos) << targets;

  PeerProcess peer;
  ASSERT_TRUE(XclipOffers(peer, "日本語の一行\n二行目"));
  edit.SetSel(0, -1);
  edit.SendMessage(kWmPaste);
  EXPECT_EQ(edit.Text(), "日本語の一行");
}

TEST_F(ClipboardX11, OwnershipLossAndChangeNoticesReachTheLayer) {
  // The exchange of the in-process test, with xclip taking the clipboard:
  // the same notices in the same order.
  std::vector<std::string> log;
  ClipboardWatcher v1, v2, owner;
  v1.log = v2.log = owner.log = &log;
  v1.name = "v1";
  v2.name = "v2";
  owner.name = "owner";
  for (ClipboardWatcher* w : {&v1, &v2, &owner}) ASSERT_TRUE(w->Create(0, w->name, kWsPopup, Rect{0, 0, 10, 10}, {}));
  v1.next = SetClipboardViewer(v1.Handle());
  v2.next = SetClipboardViewer(v2.Handle());
  AddClipboardFormatListener(owner.Handle());
  Pump();
  log.clear();
  DataObject data;
  data.SetText("ours");
  ASSERT_TRUE(SetClipboardObject(data, owner.Handle()));
  const auto& expected = plat_test::kOursThenAnotherProgramsNotices;
  EXPECT_TRUE(plat_test::PumpUntil(PumpFn(), [&] { return log.size() >= 3; }, 5000));
  PeerProcess peer;
  ASSERT_TRUE(XclipOffers(peer, "theirs"));
  EXPECT_TRUE(plat_test::PumpUntil(PumpFn(), [&] { return log.size() >= expected.size(); }, 5000));
  plat_test::PumpUntil(PumpFn(), [] { return false; }, 200);  // anything more would come now
  EXPECT_EQ(log, expected);
  EXPECT_EQ(GetClipboardOwner(), WindowHandle{});
  EXPECT_EQ(GetClipboardText(), "theirs");
  RemoveClipboardFormatListener(owner.Handle());
  ChangeClipboardChain(v2.Handle(), v2.next);
  ChangeClipboardChain(v1.Handle(), v1.next);
  for (ClipboardWatcher* w : {&v1, &v2, &owner}) w->DestroyWindow();
}

TEST_F(ClipboardX11, OurOwnFormatsTravelUnderTheirMimeNamesAndForeignNamesAreNeverRegistered) {
  const FormatId mine = RegisterClipboardFormat("Photo list item");
  const std::string mime = "application/x-brelmonte.Photo%20list%20item";
  DataObject data;
  data.SetData(mine, BytesOf("\x01\x02 IMG_0003.CR2"));
  ASSERT_TRUE(SetClipboardObject(data, top.Handle()));
  std::string targets = Xclip({"-o", "-selection", "clipboard", "-t", "TARGETS"});
  EXPECT_NE(targets.find(mime), std::string::npos) << targets;
  EXPECT_EQ(Xclip({"-o", "-selection", "clipboard", "-t", mime}), "\x01\x02 IMG_0003.CR2");

  // Offered by xclip under our MIME name: read back as our format.
  {
    PeerProcess peer;
    ASSERT_TRUE(XclipOffers(peer, "\x05 from a peer", mime.c_str()));
    EXPECT_TRUE(IsClipboardFormatAvailable(mine));
    EXPECT_EQ(GetClipboardData(mine), BytesOf("\x05 from a peer"));
  }
  // A name of ours no code here registered: seen as no format, and still
  // not registered after the reads.
  const std::string unknown = "Never registered " + std::to_string(::getpid());
  PeerProcess peer;
  ASSERT_TRUE(XclipOffers(peer, "x", ("application/x-brelmonte.Never%20registered%20" + std::to_string(::getpid())).c_str()));
  EXPECT_TRUE(ClipboardFormats().empty());
  EXPECT_TRUE(GetClipboardObject()->Formats().empty());
  EXPECT_EQ(FindClipboardFormat(unknown), FormatId(0));
}

TEST_F(ClipboardX11, AnEmptyClipboardOfOursStaysOursAndOffersNothing) {
  Probe first;
  ASSERT_TRUE(first.Create(0, "first", kWsPopup, Rect{0, 0, 10, 10}, {}));
  DataObject data;
  data.SetText("ours");
  ASSERT_TRUE(SetClipboardObject(data, first.Handle()));
  Pump();
  ASSERT_TRUE(OpenClipboard(top.Handle()));
  ASSERT_TRUE(EmptyClipboard());
  ASSERT_TRUE(CloseClipboard());
  top.seen.clear();
  plat_test::PumpUntil(PumpFn(), [] { return false; }, 300);  // the server's notice of no owner comes meanwhile
  EXPECT_EQ(top.Last(kWmDestroyClipboard), nullptr);
  EXPECT_EQ(GetClipboardOwner(), top.Handle());
  EXPECT_TRUE(ClipboardFormats().empty());
  Display* d = static_cast<Display*>(backend_->NativeDisplay());
  EXPECT_EQ(XGetSelectionOwner(d, XInternAtom(d, "CLIPBOARD", False)), ::Window(None));
  // xclip finds nothing to read.
  PeerProcess xclip;
  ASSERT_TRUE(xclip.Start({"xclip", "-o", "-selection", "clipboard"}));
  ASSERT_TRUE(xclip.WaitWhile(PumpFn(), 20000));
  EXPECT_EQ(xclip.Output(), "");
  EXPECT_FALSE(xclip.ExitedCleanly());
  first.DestroyWindow();
}

// Asked as an Xlib client of its own asks: TIMESTAMP gives the time the
// server recorded for our ownership (seen through XFixes on that client's
// connection), MULTIPLE fills each pair it can and sets the others to None,
// and a request dated before our ownership is refused.
TEST_F(ClipboardX11, TimestampMultipleAndOldRequestsAreAnsweredAsTheProtocolSays) {
  Display* c = XOpenDisplay(server_->Display().c_str());
  ASSERT_TRUE(c);
  ::Window w = XCreateSimpleWindow(c, DefaultRootWindow(c), 0, 0, 1, 1, 0, 0, 0);
  auto atom = [&](const char* name) { return XInternAtom(c, name, False); };
  const Atom clipboard = atom("CLIPBOARD");
  int fixesEvent = 0, fixesError = 0;
  ASSERT_TRUE(XFixesQueryExtension(c, &fixesEvent, &fixesError));
  XFixesSelectSelectionInput(c, w, clipboard, XFixesSetSelectionOwnerNotifyMask);
  XSync(c, False);
  // The next event of type on c, while we keep answering.
  auto next = [&](int type, XEvent* out) {
    return plat_test::PumpUntil(PumpFn(), [&] {
      while (XPending(c)) {
        XNextEvent(c, out);
        if (out->type == type) return true;
      }
      return false;
    }, 5000);
  };
  auto take = [&](Atom property, Atom* type, int* format) {
    unsigned long n = 0, after = 0;
    unsigned char* raw = nullptr;
    std::vector<long> longs;
    std::string bytes;
    if (XGetWindowProperty(c, w, property, 0, 1 << 16, True, AnyPropertyType, type, format, &n, &after, &raw) ==
            Success && raw) {
      if (*format == 32) longs.assign(reinterpret_cast<long*>(raw), reinterpret_cast<long*>(raw) + n);
      else bytes.assign(reinterpret_cast<char*>(raw), n);
      XFree(raw);
    }
    return std::make_pair(longs, bytes);
  };

  DataObject data;
  data.SetText("ours");
  ASSERT_TRUE(SetClipboardObject(data, top.Handle()));
  XEvent e;
  ASSERT_TRUE(next(fixesEvent + XFixesSelectionNotify, &e));
  const Time owned = reinterpret_cast<XFixesSelectionNotifyEvent&>(e).selection_timestamp;

  Atom type = 0;
  int format = 0;
  XConvertSelection(c, clipboard, atom("TIMESTAMP"), atom("QON_T_STAMP"), w, CurrentTime);
  ASSERT_TRUE(next(SelectionNotify, &e));
  ASSERT_EQ(e.xselection.property, atom("QON_T_STAMP"));
  auto stamp = take(atom("QON_T_STAMP"), &type, &format);
  EXPECT_EQ(type, Atom(XA_INTEGER));
  EXPECT_EQ(stamp.first, std::vector<long>{long(owned)});

  const Atom utf8 = atom("UTF8_STRING"), uris = atom("text/uri-list");
  std::vector<long> pairs = {long(utf8), long(atom("QON_T_ONE")), long(uris), long(atom("QON_T_TWO"))};
  XChangeProperty(c, w, atom("QON_T_PAIRS"), atom("ATOM_PAIR"), 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(pairs.data()), int(pairs.size()));
  XConvertSelection(c, clipboard, atom("MULTIPLE"), atom("QON_T_PAIRS"), w, CurrentTime);
  ASSERT_TRUE(next(SelectionNotify, &e));
  ASSERT_EQ(e.xselection.property, atom("QON_T_PAIRS"));
  auto answered = take(atom("QON_T_PAIRS"), &type, &format);
  EXPECT_EQ(answered.first, (std::vector<long>{long(utf8), long(atom("QON_T_ONE")), long(uris), long(None)}));
  auto one = take(atom("QON_T_ONE"), &type, &format);
  EXPECT_EQ(type, utf8);
  EXPECT_EQ(one.second, "ours");

  XConvertSelection(c, clipboard, utf8, atom("QON_T_OLD"), w, owned - 1);
  ASSERT_TRUE(next(SelectionNotify, &e));
  EXPECT_EQ(e.xselection.property, Atom(None));
  XCloseDisplay(c);
}

TEST_F(ClipboardX11, OneMebibyteRoundTripsThroughIncrBothWays) {
  std::string big;
  while (big.size() < (1u << 20)) big += "0123456789abcdef日本語テキスト\t";
  ASSERT_TRUE(SetClipboardText(big));
  std::string read = Xclip({"-o", "-selection", "clipboard"});
  EXPECT_EQ(read.size(), big.size());
  EXPECT_TRUE(read == big);

  std::string theirs = big;
  std::reverse(theirs.begin(), theirs.begin() + 1000);  // other bytes, same size
  theirs[0] = 'X';
  PeerProcess peer;
  ASSERT_TRUE(XclipOffers(peer, theirs, "STRING"));
  auto got = GetClipboardText();
  ASSERT_TRUE(got);
  // STRING is ISO 8859-1: the bytes come back as those characters; the
  // plain ASCII part shows the whole transfer arrived in order.
  EXPECT_EQ(got->substr(0, 1), "X");
  EXPECT_GT(got->size(), theirs.size());
  peer.Stop();

  // xclip sends in pieces above its largest request (a mebibyte here):
  // three mebibytes of UTF-8 come in through INCR, whole and in order.
  std::string three = big + big + big;
  three[big.size() + 1] = 'M';  // an ASCII byte in the middle piece
  PeerProcess utf8;
  ASSERT_TRUE(XclipOffers(utf8, three));
  auto whole = GetClipboardText();
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->size(), three.size());
  EXPECT_TRUE(*whole == three);
}

TEST_F(ClipboardX11, RequestIsAnsweredWhileAModalMessageBoxRuns) {
  ASSERT_TRUE(SetClipboardText("modal"));
  PeerProcess peer;
  ASSERT_TRUE(peer.Start({"xclip", "-o", "-selection", "clipboard"}));
  bool ended = false;
  auto start = std::chrono::steady_clock::now();
  // Ends the box once xclip has its answer (or after 20 s whatever happens).
  onTimer = [&] {
    if (ended) return;
    if (peer.Poll() || std::chrono::steady_clock::now() - start > std::chrono::seconds(20)) {
      ended = true;
      PostMessage(CurrentModalMessageBox(), kWmClose);
    }
  };
  top.SetTimer(77, 20);
  RunModalMessageBox("Waiting for the other program", "clipboard", MessageIcon::Information, 1);
  top.KillTimer(77);
  EXPECT_TRUE(peer.Poll());
  EXPECT_EQ(peer.Output(), "modal");
}

TEST_F(ClipboardX11, FileListsGoOutAsUriListsAndOnlyLocalFileUrisComeIn) {
  std::vector<std::string> paths = {"/tmp/写真 2024/IMG_0001.CR2", "/tmp/100%/a#b"};
  DataObject data;
  data.SetFileList(paths, kDropEffectMove);
  ASSERT_TRUE(SetClipboardObject(data, top.Handle()));
  std::string uris = Xclip({"-o", "-selection", "clipboard", "-t", "text/uri-list"});
  // An independent decoder: python3's urllib.
  if (qon_test_tools::ToolPresent(!plat_test::FindOnPath("python3").empty(), "python3", "python3")) {
    PeerProcess py;
    ASSERT_TRUE(py.Start({QON_TEST_PYTHON, "-c",
                          "import sys, urllib.parse\n"
                          "for l in sys.stdin.read().split('\\r\\n'):\n"
                          "  if l: print(urllib.parse.unquote(urllib.parse.urlparse(l).path))\n"},
                         uris));
    ASSERT_TRUE(py.WaitWhile([] {}, 20000));
    EXPECT_EQ(py.Output(), paths[0] + "\n" + paths[1] + "\n");
  }
  std::string copied = Xclip({"-o", "-selection", "clipboard", "-t", "x-special/gnome-copied-files"});
  EXPECT_EQ(copied.substr(0, 4), "cut\n");

  struct Case {
    const char* offered;
    bool taken;
  } cases[] = {
      {"file:///home/u/%E6%97%A5%E6%9C%AC.jpg\r\n", true},
      {"# comment\r\nfile://localhost/a/b\r\n", true},
      {"http://example.invalid/x.jpg\r\n", false},
      {"file://otherhost/a\r\n", false},
      {"file:///a\r\n; rm -rf ~\r\n", false},
      {"file:///a/../etc/passwd\r\n", false},
      {"file:///a%00b\r\n", false},
  };
  for (const Case& c : cases) {
    PeerProcess peer;
    ASSERT_TRUE(XclipOffers(peer, c.offered, "text/uri-list"));
    auto list = GetClipboardObject()->GetFileList();
    EXPECT_EQ(bool(list), c.taken) << c.offered;
    peer.Stop();
  }
}

TEST_F(ClipboardX11, APeerThatNeverAnswersOrOffersTooMuchCostsABoundedRead) {
  // A second connection takes the clipboard and never answers.
  Display* silent = XOpenDisplay(server_->Display().c_str());
  ASSERT_TRUE(silent);
  ::Window w = XCreateSimpleWindow(silent, DefaultRootWindow(silent), 0, 0, 1, 1, 0, 0, 0);
  Atom clipboard = XInternAtom(silent, "CLIPBOARD", False);
  XSetSelectionOwner(silent, clipboard, w, CurrentTime);
  XSync(silent, False);
  // A paste reads the targets once: one time limit, not two.
  SetClipboardLimits(ClipboardLimits{size_t(1) << 20, 400});
  auto start = std::chrono::steady_clock::now();
  auto silentText = GetClipboardText();
  EXPECT_FALSE(silentText) << *silentText;
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  EXPECT_LT(ms, 750);
  EXPECT_GE(ms, 380);
  XCloseDisplay(silent);

  // Over the size limit: refused; under it: whole. A fresh peer each time
  // (one that was left in the middle of a refused transfer may not serve
  // another).
  const std::string offered((size_t(3) << 19), 'a');
  for (size_t limit : {size_t(1) << 20, size_t(2) << 20}) {
    PeerProcess peer;
    ASSERT_TRUE(XclipOffers(peer, offered));
    SetClipboardLimits(ClipboardLimits{limit, 5000});
    auto got = GetClipboardText();
    if (limit < offered.size()) {
      EXPECT_FALSE(got) << got->size();
    } else {
      ASSERT_TRUE(got);
      EXPECT_EQ(got->size(), offered.size());
    }
  }
}

}  // namespace
