// A dialog run modally with the user's input given step by step inside its
// loop: each step runs on a zero timer after the input of the one before
// has been handled. A dialog the steps never ended ends with -2.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ui/tests/DialogTestUtil.h"

namespace stepped_test {

template <class D>
class Stepped : public D {
public:
  using D::D;
  std::vector<std::function<void(Stepped&)>> steps;

  std::string TextOf(int32_t id) const { return this->Control(id) ? this->Control(id)->Text() : ""; }
  void Type(int32_t id, const char* text) {
    this->GotoControl(this->Control(id)->Handle());
    plat_test::Type(text);
  }
  void Click(int32_t id) {
    this->SendMessage(plat::kWmCommand, plat::MakeWParam(uint32_t(id), plat::kBnClicked), 0);
  }
  void Ok() { Click(plat::kIdOk); }

protected:
  static constexpr uintptr_t kStepTimer = 0x5354;
  bool OnInitDialog() override {
    const bool r = D::OnInitDialog();
    this->SetTimer(kStepTimer, 0);
    return r;
  }
  plat::LResult WindowProc(uint32_t m, plat::WParam w, plat::LParam l) override {
    if (m == plat::kWmTimer && w == kStepTimer) {
      this->KillTimer(kStepTimer);
      if (next_ < steps.size()) {
        auto step = steps[next_++];
        step(*this);
        if (this->IsAlive()) this->SetTimer(kStepTimer, 0);
      } else {
        this->EndDialog(-2);
      }
      return 0;
    }
    return D::WindowProc(m, w, l);
  }

private:
  size_t next_ = 0;
};

}  // namespace stepped_test
