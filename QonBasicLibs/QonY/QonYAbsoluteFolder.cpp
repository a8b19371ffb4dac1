// Absolute folder objects and their stored-record text.
#include "QonBasicLibs/QonY/QonYAbsoluteFolder.h"

#include <cstring>

#include "QonBasicLibs/QonY/QonYFile.h"
#include "QonBasicLibs/QonY/QonYAbsolutePath.h"
#include "QonBasicLibs/core/QonZStrSJIS.h"

namespace {

// This is 0xFFF, the largest length that the three hexadecimal digits of a record head can hold.
constexpr int kMaxPayload = 4095;

// Adds one record to out: with type '0' the payload "/a/" becomes "0003/a/". An empty payload or
// one over the limit adds nothing at all, not even a head.
void AppendRecord(QonZStringEx2& out, char type, const QonZStringEx2& payload) {
  int n = payload.GetLength();
  if (n < 1 || n > kMaxPayload) return;
  QonZStringEx2 head;
  head.Format("%c%03X", type, n);
  out.Append(head);
  out.Append(payload);
}

}  // namespace

// Each folder owns its list, so a copy needs a list of its own or both destructors would delete
// the same one. The display buffer is left out because GetFolderText refills it on each call.
QonYPathSpecDirA::QonYPathSpecDirA(const QonYPathSpecDirA& other)
    : QonYPathSpecString(other), list_(other.list_ ? new QonYshShellItemIDList(*other.list_) : nullptr) {}

QonYPathSpecDirA::~QonYPathSpecDirA() { delete list_; }

bool QonYPathSpecDirA::IsEqual(const QonYPathSpecString& other) const {
  if (!IsValid() && !other.IsValid()) return true;
  return QonYPathSpecString::IsEqual(other);
}

// Either form is enough: a folder held only as a list, with no text, is valid too.
bool QonYPathSpecDirA::IsValid() const { return text_.GetLength() > 0 || list_ != nullptr; }

void QonYPathSpecDirA::GetText(QonZStringEx2& out, int limit) const {
  QonZStringEx2 copy(text_);
  QonZStringEx2 display = DisplayForm(copy.GetString());
  if (limit < 0) {
    out = display;
  } else if (limit < 3) {
    out.Empty();
  } else if (display.GetLength() <= limit) {
    out = display;
  } else {
    // The dots count towards the limit: with a limit of 10 they take 3 and the tail is given the
    // other 7.
    out = "...";
    out.Append(CutTail(display.GetString(), limit - 3));
  }
}

int16_t QonYPathSpecDirA::SetText(const char* text) {
  Clear();
  if (!text || (text[0] != '0' && text[0] != '1')) return -1;
  int length = 0;
  size_t available = std::strlen(text);
  // Reads the length from the characters after the type, most significant digit first: "0003/a/"
  // gives 3. The index test keeps the read inside a text that is shorter than its head.
  for (int i = 1; i <= 3; ++i) {
    uint8_t digit = static_cast<size_t>(i) < available ? QonZHexDigitValue(text + i) : 255;
    length = length * 16 + digit;
  }
  // The first test must come first: available is unsigned, so available - 4 would wrap to a huge
  // number for a text under 4 characters. For "0003/a/" it is 7 - 4 = 3, which just holds the
  // payload.
  if (available < 4 || static_cast<size_t>(length) > available - 4) return 0;
  QonZStringEx2 payload(text + 4, length);
  if (text[0] == '0') return SetFolderText(payload.GetString());
  int16_t status = 0;
  QonYshShellItemIDList* list = QonYshShellItemIDList::FromHexText(payload, &status);
  if (status == 0) SetItemIDList(list);
  // SetItemIDList has taken a copy, so the decoded list is still ours to release. The delete runs
  // on both outcomes, and a null pointer does no harm there.
  delete list;
  return status == 0 ? 0 : -1;
}

int16_t QonYPathSpecDirA::GetStoredText(QonZStringEx2& out) const {
  out.Empty();
  AppendRecord(out, '0', text_);
  if (list_) {
    QonZStringEx2 hex;
    list_->ToHexText(hex);
    AppendRecord(out, '1', hex);
  }
  return 0;
}

void QonYPathSpecDirA::CopyFolder(const QonYPathSpecDirA& other) {
  // Without this test a self-assignment would delete the list and then copy from the freed object.
  if (&other == this) return;
  QonYPathSpecString::Copy(other);
  delete list_;
  list_ = other.list_ ? new QonYshShellItemIDList(*other.list_) : nullptr;
}

bool QonYPathSpecDirA::IsSameFolder(const QonYPathSpecDirA& other) const {
  if (!IsValid() && !other.IsValid()) return true;
  if (text_.GetLength() > 0) return QonYPathSpecString::IsEqual(other);
  if (list_ && other.list_) return list_->IsEqual(*other.list_);
  return false;
}

int16_t QonYPathSpecDirA::SetItemIDList(const QonYshShellItemIDList* list) {
  // The copy is made before the old list goes, so the caller may pass the very list that
  // GetItemIDList returned.
  QonYshShellItemIDList* copy = list ? new QonYshShellItemIDList(*list) : nullptr;
  delete list_;
  list_ = copy;
  text_.Empty();
  return 0;
}

int16_t QonYPathSpecDirA::SetFolderText(const char* text) {
  if (!text) {
    Clear();
    return 0;
  }
  QonYPathSpecString::SetText(text);
  int n = text_.GetLength();
  // An empty text stays empty. Adding "/" to it would turn "no folder" into the root folder.
  if (n > 0 && text_.GetString()[n - 1] != '/') text_.Append('/');
  return 0;
}

void QonYPathSpecDirA::Clear() {
  text_.Empty();
  delete list_;
  list_ = nullptr;
}

QonYPathSpecA QonYPathSpecDirA::AppendRelativePath(const QonYPathSpecR& relative) const {
  return QonYPathSpecA(*this, relative);
}

QonYPathSpecA QonYPathSpecDirA::AppendFile(const QonYPathSpecFile& file) const {
  return QonYPathSpecA(*this, file);
}

QonZStringEx2 QonYPathSpecDirA::BaseStoredText() const {
  QonZStringEx2 base(text_);
  if (base.GetLength() == 0 && list_) {
    QonZStringEx2 path;
    list_->GetPathText(path, false);
    if (path.GetLength() > 0) {
      // A temporary folder brings the list's path into stored form with its trailing "/", so that
      // callers can append to it directly.
      QonYPathSpecDirA temp;
      temp.SetFolderText(path.GetString());
      base = temp.text_;
    }
  }
  return base;
}

QonYPathSpecDirA QonYPathSpecDirA::AppendFolder(const QonYPathSpecDirR& relative) const {
  QonZStringEx2 tail;
  relative.GetStoredText(tail);
  QonYPathSpecDirA result;
  // Plain joining works because the base ends with "/" when it is not empty: "/a/" and "b/" give
  // "/a/b/". The result holds text only, even when this folder has a list.
  QonZStringEx2 joined = BaseStoredText() + tail;
  result.SetFolderText(joined.GetString());
  return result;
}

const char* QonYPathSpecDirA::GetFolderText() const {
  QonZStringEx2 copy(text_);
  if (copy.GetLength() > 0) {
    display_ = DisplayForm(copy.GetString());
  } else if (list_) {
    list_->GetPathText(display_, false);
  } else {
    display_.Empty();
  }
  return display_.GetString();
}

bool QonYPathSpecDirA::CreateIfMissing() const {
  const char* text = GetFolderText();
  // A folder without a file-system path, such as a list that names none, gives the empty text and
  // returns false before anything is created.
  return *text && QonYFile::MakeFolder(text);
}
