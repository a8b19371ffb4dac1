// One calendar page's questions (42 day cells: the holidays of their months
// from the definition file's holiday definitions, and each day's schedule)
// against a definition file of about 300 keys: with the profile reader's one
// parse per file, and with a fresh parse for every read.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "QonBasicLibs/QonY/QonYPrivateProfile.h"
#include "QonBasicLibs/QonY/text/CalendarDates.h"
#include "QonBasicLibs/QonY/text/QonYCalendarMakerDataManager.h"
#include "QonBasicLibs/QonY/text/QonYSchedule.h"

namespace {

struct Files {
  std::string dir;
  Files() {
    char tmpl[] = "/tmp/qon_calbench_XXXXXX";
    dir = mkdtemp(tmpl);
    std::string t = "[HOLYDAY_DEFINE]\nHOLYDAY_DEFINE_USE=ON\nHOLYDAY_DEFINE_NUM=50\n"
                    "HOLYDAY_DEFINE_SUNDAY_HOLYDAY_NEXT=sub\nHOLYDAY_DEFINE_MAX=longest\n";
    char line[512];
    for (int i = 0; i < 50; ++i) {  // 5 keys each: 250 keys
      snprintf(line, sizeof line,
               "HOLYDAY_DEFINE_%03d_MONTH=%d\nHOLYDAY_DEFINE_%03d_YEAR_START=1900\nHOLYDAY_DEFINE_%03d_YEAR_END=2099\n"
               "HOLYDAY_DEFINE_%03d_DAY=%d\nHOLYDAY_DEFINE_%03d_HOLYDAYNAME=h%d\n",
               i, i % 12 + 1, i, i, i, i % 28 + 1, i, i);
      t += line;
    }
    t += "[DEFINE]\n";
    for (int i = 0; i < 45; ++i) t += "FILLER_" + std::to_string(i) + "=value\n";
    Write(dir + "/CalendarData.ini", t);
    std::string s;
    for (int d = 1; d <= 31; ++d) s += "[2005/ 7/" + std::string(d < 10 ? " " : "") + std::to_string(d) + "]\nTitle=t\n";
    Write(dir + "/Schedule.ini", s);
    QonYCalendarMakerDataManager::SetFilePath((dir + "/CalendarData.ini").c_str());
  }
  ~Files() { std::filesystem::remove_all(dir); }
  static void Write(const std::string& path, const std::string& text) {
    FILE* f = fopen(path.c_str(), "wb");
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
  }
};

void AskPage(const Files& files) {
  std::vector<int32_t> days;
  std::vector<std::string> names;
  std::string sizing;
  // A page of July 2005: the cells from 26 June to 6 August.
  for (int cell = 0; cell < 42; ++cell) {
    int m = cell < 5 ? 6 : cell < 36 ? 7 : 8;
    int d = cell < 5 ? 26 + cell : cell < 36 ? cell - 4 : cell - 35;
    GetMonthHolidays(2005, m, &days, &names, &sizing);
    QonYSchedule s;
    s.SetDate(2005, m, d, files.dir.c_str());
    benchmark::DoNotOptimize(s.GetTitle());
  }
}

void BM_PageQuestions(benchmark::State& state) {
  static Files files;
  QonYPrivateProfileSetCaching(state.range(0) != 0);
  for (auto _ : state) AskPage(files);
  QonYPrivateProfileSetCaching(true);
}
BENCHMARK(BM_PageQuestions)->ArgName("oneParse")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

}  // namespace
