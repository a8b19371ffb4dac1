// The headless controller for the batch-develop tests: a clock the test
// sets, a counted settings dialog, develop results scripted per file index
// (the progress dialog's cancel, 5, is the window side's), and a record of
// the patches measured by the automatic white balance and exposure, some of
// which the test can make fail.
#pragma once

#include <map>
#include <set>
#include <utility>
#include <vector>

#include "Brelmonte/tests/BrelmonteMainChangeDouble.h"

class BrelmonteMainBatchDouble : public brelchange::Controller {
public:
  void GetBatchLocalTime(int32_t out[6]) override {
    const int32_t* t = clockCalls++ == 0 ? startTime : endTime;
    for (int i = 0; i < 6; ++i) out[i] = t[i];
  }
  bool ShowDevelopSettingDialog() override {
    ++settingDialogs;
    return settingsAnswer;
  }
  int16_t WriteDevelopedImage(int32_t index, const QonYPathSpecA& target, const QonGEnvironment* settings,
                              QonZProgress* progress, int32_t sequence, int32_t total, int32_t option) override {
    developed.push_back(index);
    sequences.push_back(sequence);
    const auto it = scripted.find(index);
    if (it != scripted.end()) return it->second;
    return brelchange::Controller::WriteDevelopedImage(index, target, settings, progress, sequence, total, option);
  }
  int64_t SumPatchBrightness(QonZObjContents* node, const QonZRect& patch) override {
    const int64_t sum = BrelmonteMain::SumPatchBrightness(node, patch);
    const int32_t k = int32_t(sums.size() % 8);
    sums.push_back({patch, sum});
    const auto it = failedPatches.find(k);
    return it != failedPatches.end() ? it->second : sum;
  }
  int16_t MeasureGrayPoint(BrelmonteFileData* record, const QonZRect& r, double* red, double* blue,
                           double rgb[3]) override {
    measured.push_back(r);
    return BrelmonteMain::MeasureGrayPoint(record, r, red, blue, rgb);
  }

  int32_t startTime[6] = {2026, 3, 15, 14, 25, 30};
  int32_t endTime[6] = {2026, 3, 15, 14, 26, 2};
  int32_t clockCalls = 0;
  int32_t settingDialogs = 0;
  std::map<int32_t, int16_t> scripted;  // file index -> develop status
  std::vector<int32_t> developed;
  std::vector<int32_t> sequences;
  std::map<int32_t, int64_t> failedPatches;  // candidate 0..7 -> the value answered
  std::vector<std::pair<QonZRect, int64_t>> sums;  // every patch and its real sum
  std::vector<QonZRect> measured;
};
