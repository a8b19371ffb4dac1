// The help command: the manual page of the installation folder opened by the
// desktop's opener as one file:// address. A redirect file in the
// installation folder may name another page by its first line; only a
// relative path inside the installation folder is taken (no "..", no
// leading "/", no scheme, no control character), anything else gives the
// default page.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

class CDlgMainHelp {
public:
  static constexpr const char* kDefaultPage = "Manual/index.html";
  static constexpr const char* kRedirectFile = "morvelin_hlp.adr";
  static constexpr const char* kNotFoundText = "ヘルプファイルが見つかりません。";
  // The longest redirect line read.
  static constexpr size_t kMaxLine = 1024;

  // The page a redirect line names (its line end and trailing blanks cut,
  // backslashes read as "/"), or the default page.
  static std::string PageOfRedirectLine(std::string_view line);
  // The page of the installation folder's redirect file (the default page
  // when there is none or its first line cannot be read).
  static std::string PageOf(const std::string& installFolder);
  // The page's full path when it is a regular file that lies inside the
  // installation folder once links are resolved; "" otherwise.
  static std::string TargetOf(const std::string& installFolder, const std::string& page);
  // "file://" and the path, each byte outside the unreserved set and "/"
  // percent-encoded.
  static std::string FileAddress(const std::string& path);

  // The whole command: 0 when the opener was started with the page's
  // address; -1 after the not-found message; -2 when the opener failed.
  // open (null: the desktop's opener) receives the address.
  static int16_t Show(const std::string& installFolder,
                      const std::function<bool(const std::string&)>& open = nullptr);
};
