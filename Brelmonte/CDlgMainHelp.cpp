// The help command and its redirect line.
#include "Brelmonte/CDlgMainHelp.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <memory>

#include "Brelmonte/CBrelmonteApp.h"
#include "Brelmonte/CDlgMain.h"
#include "QonG/QonGPanelEdits.h"

// Reduces the line to a relative path, or to the default page as soon as one rule fails. For
// example, "help\a.html" followed by blanks and a line end becomes "help/a.html". Blanks are cut
// before the length is tested, so they do not count towards kMaxLine.
std::string CDlgMainHelp::PageOfRedirectLine(std::string_view line) {
  const size_t end = line.find_first_of("\r\n");
  if (end != std::string_view::npos) line = line.substr(0, end);
  while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
  if (line.empty() || line.size() > kMaxLine) return kDefaultPage;
  std::string page(line);
  for (char& c : page) {
    // Through unsigned char, bytes from 0x80 up are not taken for negative values below 0x20, so
    // names in multi-byte encodings pass.
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) return kDefaultPage;
    // Has to happen before the checks below, which look for "/" alone.
    if (c == '\\') c = '/';
  }
  // No absolute path, no scheme or drive ("x:" before any "/").
  if (page[0] == '/') return kDefaultPage;
  const size_t colon = page.find(':');
  // A colon anywhere in the line is refused, also behind a slash.
  if (colon != std::string::npos) return kDefaultPage;
  // No ".." component anywhere.
  for (size_t start = 0; start <= page.size();) {
    size_t slash = page.find('/', start);
    if (slash == std::string::npos) slash = page.size();
    // Compares whole components: "a/../b" is refused, while "a..b/c" is kept.
    if (page.compare(start, slash - start, "..") == 0) return kDefaultPage;
    start = slash + 1;
  }
  return page;
}

std::string CDlgMainHelp::PageOf(const std::string& installFolder) {
  if (installFolder.empty()) return kDefaultPage;
  const std::string path = installFolder + "/" + kRedirectFile;
  // O_NOFOLLOW refuses a link in place of the file, and O_NONBLOCK keeps the open from hanging on
  // a named pipe; the fstat below then takes regular files only.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return kDefaultPage;
  struct stat st {};
  std::string bytes;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    // Two bytes more than the longest line, so a line of exactly kMaxLine bytes still fits with
    // its line end, and a longer one shows itself by filling the buffer without one.
    char buf[kMaxLine + 2];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) bytes.assign(buf, size_t(n));
  }
  ::close(fd);
  if (bytes.empty()) return kDefaultPage;
  // A first line longer than the longest taken gives the default page.
  if (bytes.find_first_of("\r\n") == std::string::npos && bytes.size() > kMaxLine) return kDefaultPage;
  return PageOfRedirectLine(bytes);
}

// Resolves both paths with realpath, which fails for a path that does not exist, so the comparison
// works on real locations rather than on the text of the page.
std::string CDlgMainHelp::TargetOf(const std::string& installFolder, const std::string& page) {
  if (installFolder.empty() || page.empty()) return std::string();
  std::unique_ptr<char, decltype(&free)> root(realpath(installFolder.c_str(), nullptr), &free);
  std::unique_ptr<char, decltype(&free)> target(realpath((installFolder + "/" + page).c_str(), nullptr), &free);
  if (!root || !target) return std::string();
  const std::string r(root.get()), t(target.get());
  // The closing slash keeps "/opt/app2" from matching the folder "/opt/app"; the root folder
  // already ends in one.
  const std::string prefix = r == "/" ? r : r + "/";
  if (t.compare(0, prefix.size(), prefix) != 0) return std::string();
  struct stat st {};
  if (::stat(t.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::string();
  return t;
}

std::string CDlgMainHelp::FileAddress(const std::string& path) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out = "file://";
  for (char c : path) {
    const unsigned char u = static_cast<unsigned char>(c);
    if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '-' || u == '.' ||
        u == '_' || u == '~' || u == '/') {
      out += c;
    } else {
      out += '%';
      out += kHex[u >> 4];
      out += kHex[u & 15];
    }
  }
  return out;
}

int16_t CDlgMainHelp::Show(const std::string& installFolder, const std::function<bool(const std::string&)>& open) {
  // A redirect that names a missing page is not replaced by the default page here: the target is
  // empty and the message is shown.
  const std::string target = TargetOf(installFolder, PageOf(installFolder));
  if (target.empty()) {
    ShowErrorMessageId(kNotFoundText);
    return -1;
  }
  const std::string address = FileAddress(target);
  const bool started = open ? open(address) : CBrelmonteApp::OpenWebAddress(address);
  return started ? 0 : -2;
}

void CDlgMain::ShowHelp() { CDlgMainHelp::Show(host_->GetInstallFolder()); }
