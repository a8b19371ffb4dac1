// Independent readers of the data a folder keeps about its files, written
// from the layouts of the files (imaging/elements/tests/imginfo_model.py
// for the image information, browser/tests/check_group_file.py for the
// group file), for tests that check what the program stored.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "Brelmonte/tests/BrelmonteFileFixtures.h"

namespace folderdata {

inline const std::string kSources = std::filesystem::path(QON_RESOURCES_DIR).parent_path().string();

// The image information of a folder as an independent reader of its
// record layout sees it: each element's file name with its angle; "walk
// failed" when the records do not hold together.
inline std::map<std::string, double> StoredAngles(const std::string& folder) {
  const std::string out = brelfiles::Run(std::string(QON_TEST_PYTHON) + " '" + kSources +
                                         "/imaging/elements/tests/imginfo_model.py' elements '" + folder +
                                         "/$ImgInfo.qaf' 2>&1");
  std::map<std::string, double> m;
  size_t at = 0;
  while (at < out.size()) {
    const size_t end = out.find('\n', at);
    const std::string line = out.substr(at, end - at);
    at = end == std::string::npos ? out.size() : end + 1;
    if (line == "walk ok") continue;
    const size_t bar = line.find('|'), colon = line.find_last_of(':'), slash = line.find_last_of('/');
    if (line.rfind("walk failed", 0) == 0 || bar == std::string::npos || colon == std::string::npos) {
      m["walk failed"] = 0;
      continue;
    }
    const std::string path = line.substr(colon + 1);
    m[slash != std::string::npos && slash > colon ? line.substr(slash + 1) : path] =
        std::atof(line.substr(bar + 1).c_str());
  }
  return m;
}

// The group file of a folder as an independent reader sees it, checked
// for the invariants of its form: "section/key=value" lines, sorted; "bad:
// ..." when the file is not sound.
inline std::string StoredGroups(const std::string& folder) {
  const std::string script =
      "import json,subprocess,sys\n"
      "r=subprocess.run([sys.executable,sys.argv[1],'json',sys.argv[2]],capture_output=True,text=True)\n"
      "if r.returncode: print('bad: '+r.stdout.strip()); sys.exit()\n"
      "d=json.loads(r.stdout)\n"
      "print('\\n'.join(sorted('%s/%s=%s'%(s,k,v) for s in d for k,v in d[s].items())))\n";
  return brelfiles::Run(std::string(QON_TEST_PYTHON) + " -c \"" + script + "\" '" + kSources +
                        "/browser/tests/check_group_file.py' '" + folder + "/$qonfldr.fld/$qongrp.dat' 2>&1");
}

}  // namespace folderdata
