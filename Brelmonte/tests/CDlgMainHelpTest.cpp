// The help command: redirect lines that leave the installation folder give
// the default page, a fake desktop opener on PATH receives exactly one
// file:// address inside the installation folder, and a missing page (or
// one reached through a link that leads outside) shows the not-found text.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "Brelmonte/CDlgMainHelp.h"
#include "platform/MessageBox.h"
#include "platform/tests/TempFolder.h"

namespace fs = std::filesystem;

namespace {

// Missing parent folders are created first. Binary mode keeps line ends such as \r\n as given, and
// the temporary stream is closed when the statement ends, so the file is complete for the next
// step.
void Write(const std::string& path, const std::string& text) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// A file that cannot be opened gives an empty text.
std::string Read(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// The percent-decoded path of a file:// address ("" for another form).
std::string PathOfAddress(const std::string& a) {
  if (a.compare(0, 7, "file://") != 0) return std::string();
  std::string out;
  for (size_t i = 7; i < a.size(); ++i) {
    // A percent sign with fewer than two characters after it is copied as it stands. Otherwise the
    // two hex digits become one byte: %20 gives 32, a space.
    if (a[i] == '%' && i + 2 < a.size()) {
      out += char(std::stoi(a.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += a[i];
    }
  }
  return out;
}

}  // namespace

TEST(CDlgMainHelp, RedirectLinesOutsideTheInstallationGiveTheDefaultPage) {
  struct Case {
    const char* line;
    const char* page;
  };
  // The last two lines are accepted: only the first line of a redirect counts, backslashes become
  // slashes and trailing blanks are dropped. A folder named ..x is an ordinary name, while .. as a
  // whole part, a leading slash, a scheme, a drive letter or a control character gives the default
  // page.
  const Case cases[] = {
      {"../x.html", CDlgMainHelp::kDefaultPage},   {"/x.html", CDlgMainHelp::kDefaultPage},
      {"https://x", CDlgMainHelp::kDefaultPage},   {"file:x.html", CDlgMainHelp::kDefaultPage},
      {"a/../../x", CDlgMainHelp::kDefaultPage},   {"..", CDlgMainHelp::kDefaultPage},
      {"C:\\x.html", CDlgMainHelp::kDefaultPage},  {"", CDlgMainHelp::kDefaultPage},
      {"a\tb\x01.html", CDlgMainHelp::kDefaultPage}, {"\\x.html", CDlgMainHelp::kDefaultPage},
      {"Manual\\other.html\r\nsecond", "Manual/other.html"}, {"doc/..x/a.html  ", "doc/..x/a.html"},
  };
  for (const Case& c : cases) EXPECT_EQ(CDlgMainHelp::PageOfRedirectLine(c.line), c.page) << c.line;
}

TEST(CDlgMainHelp, AFakeOpenerGetsOneFileAddressInsideTheInstallation) {
  qon_test::TempFolder dir;
  ASSERT_TRUE(dir.Ok());
  // The blank and the percent sign in the folder's name both need escaping in the address; a bare
  // percent sign would be read as the start of an escape.
  const std::string install = dir.Path() + "/inst all%";
  Write(install + "/Manual/index.html", "<p>x</p>");
  Write(install + "/Manual/second page.html", "<p>y</p>");
  const std::string log = dir.Path() + "/opener.log";
  const std::string bin = dir.Path() + "/bin";
  // The script logs its argument count and then each argument on a line. It writes to a .part file
  // and renames it, so the log is complete as soon as it exists, which is what the wait below
  // relies on.
  Write(bin + "/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" + log + ".part' && mv '" + log + ".part' '" +
                               log + "'\n");
  fs::permissions(bin + "/xdg-open", fs::perms::owner_all);
  const std::string oldPath = getenv("PATH") ? getenv("PATH") : "";
  // The fake opener's folder comes first so that it is found before an installed one; the old path
  // stays behind it because the script still needs mv.
  setenv("PATH", (bin + ":" + oldPath).c_str(), 1);
  struct Case {
    const char* redirect;  // null: no redirect file
    const char* page;
  };
  const Case cases[] = {{nullptr, "Manual/index.html"},
                        {"Manual\\second page.html\r\n", "Manual/second page.html"},
                        {"../outside.html\n", "Manual/index.html"}};
  // The expected paths start from the resolved folder, as the temporary folder may itself be
  // reached through links.
  const std::string root = fs::canonical(install).string();
  for (const Case& c : cases) {
    // A log left from the previous case would end the wait at once and be read as this case's
    // result.
    fs::remove(log);
    fs::remove(install + "/" + CDlgMainHelp::kRedirectFile);
    if (c.redirect) Write(install + "/" + CDlgMainHelp::kRedirectFile, c.redirect);
    plat::ClearRecordedMessages();
    EXPECT_EQ(CDlgMainHelp::Show(install), 0);
    // The opener may still be running when Show returns, so its log is awaited for at most five
    // seconds.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!fs::exists(log) && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const std::string got = Read(log);
    const size_t nl = got.find('\n');
    ASSERT_NE(nl, std::string::npos) << "the opener did not run";
    EXPECT_EQ(got.substr(0, nl), "1");
    // The log reads "1", a line end, the address and a line end; taking 2 from the remaining
    // length drops both line ends.
    const std::string address = got.substr(nl + 1, got.size() - nl - 2);
    EXPECT_EQ(PathOfAddress(address), root + "/" + c.page) << address;
    EXPECT_EQ(address.find(' '), std::string::npos);
    EXPECT_EQ(plat::RecordedMessageCount(), 0);
  }
  setenv("PATH", oldPath.c_str(), 1);
}

TEST(CDlgMainHelp, AMissingPageOrALinkOutsideShowsTheNotFoundText) {
  qon_test::TempFolder dir;
  ASSERT_TRUE(dir.Ok());
  const std::string install = dir.Path() + "/inst";
  fs::create_directories(install + "/Manual");
  Write(dir.Path() + "/secret.html", "x");
  fs::create_symlink(dir.Path() + "/secret.html", install + "/Manual/link.html");
  int opened = 0;
  // The comma expression counts the call and answers true, as an opener that worked would.
  auto open = [&](const std::string&) { return ++opened, true; };
  // The empty entry writes no redirect file, and the default page does not exist here. The second
  // page is a link to a file outside the installation, and the third is a folder, not a page.
  for (const char* redirect : {"", "Manual/link.html", "Manual"}) {
    fs::remove(install + "/" + CDlgMainHelp::kRedirectFile);
    if (*redirect) Write(install + "/" + CDlgMainHelp::kRedirectFile, redirect);
    plat::ClearRecordedMessages();
    EXPECT_EQ(CDlgMainHelp::Show(install, open), -1) << redirect;
    ASSERT_EQ(plat::RecordedMessageCount(), 1) << redirect;
    EXPECT_STREQ(plat::RecordedMessage(0), CDlgMainHelp::kNotFoundText);
    EXPECT_EQ(plat::RecordedMessageIcon(0), plat::MessageIcon::Warning);
  }
  EXPECT_EQ(opened, 0);
}
