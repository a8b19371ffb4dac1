// A controller double for the view's commands: records every function the
// view sends and answers it with a scripted status.
#pragma once

#include <vector>

#include "Brelmonte/tests/BrelmonteMainHeadless.h"

class ViewCommandsDouble : public BrelmonteMainHeadless {
public:
  struct Call {
    int32_t id, a, b, c;
  };
  int16_t Function(int32_t id, int32_t a, int32_t b, int32_t c) override {
    calls.push_back({id, a, b, c});
    return answer;
  }
  std::vector<Call> calls;
  int16_t answer = 0;
};
