// Data exchange: values to controls and back, and refused values that are
// never stored.
#include "ui/DataExchange.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/MessageBox.h"
#include "ui/tests/DialogTestUtil.h"

namespace {

using namespace plat;
using plat_test::DialogScope;
using plat_test::Item;
using plat_test::RecordingDialog;

DialogTemplate ExchangeTemplate() {
  return DialogTemplateBuilder("exchange", 200, 100, kWsPopup | kWsVisible)
      .Edit(1, 5, 5, 60, 12)
      .Edit(2, 5, 20, 60, 12)
      .Edit(3, 5, 35, 60, 12)
      .CheckBox(4, "c", 5, 50, 60, 10)
      .RadioButton(5, "r0", 100, 5, 40, 10, kWsGroup)
      .RadioButton(6, "r1", 100, 17, 40, 10)
      .RadioButton(7, "r2", 100, 29, 40, 10)
      .Edit(8, 100, 45, 60, 12, kWsGroup | kEsAutoHScroll)
      .Build();
}

struct Values {
  int32_t level = 5;
  double gamma = 2.2;
  std::string name = "abc";
  int32_t check = 1;
  int32_t radio = 2;
  uint32_t count = 7;
};

TEST(DataExchange, ARefusedValueIsNeverStoredAndTheFocusGoesBack) {
  DialogScope s;
  RecordingDialog d;
  Values v;
  d.exchange = [&](DataExchange& dx) {
    dx.Text(3, v.name, 8);
    dx.Int(1, v.level, 0, 10);
    dx.Double(2, v.gamma, 0.1, 5.0);
    dx.UInt(8, v.count, 1, 100);
    dx.Radio(5, v.radio);
    dx.Check(4, v.check);
  };
  ASSERT_TRUE(d.CreateFromTemplate(ExchangeTemplate(), {}));
  EXPECT_EQ(Item(d, 1)->Text(), "5");
  EXPECT_EQ(Item(d, 2)->Text(), "2.2");
  EXPECT_EQ(Item(d, 3)->SendMessage(kEmGetLimitText), 8);
  EXPECT_EQ(Item(d, 7)->SendMessage(kBmGetCheck), kBstChecked);
  struct Case {
    int32_t id;
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {1, "11", "0 から 10 までの整数を入力してください。"},
      {1, "-1", "0 から 10 までの整数を入力してください。"},
      {1, "3x", "整数を入力してください。"},
      {1, "99999999999", "整数を入力してください。"},
      {2, "5.5", "0.1 から 5 までの数値を入力してください。"},
      {2, "1,5", "数値を入力してください。"},
      {2, "nan", "数値を入力してください。"},
      {8, "0", "1 から 100 までの整数を入力してください。"},
      {8, "-3", "正の整数を入力してください。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Values before = v;
    ClearRecordedMessages();
    SetFocus(d.GetDlgItem(c.id == 1 ? 2 : 1));
    Item(d, c.id)->SendMessage(kWmSetText, 0, LParam(c.text));
    Item(d, 4)->SendMessage(kBmSetCheck, 0);  // exchanged after: left alone
    EXPECT_FALSE(d.UpdateData(true));
    // The refused value and every one exchanged after it stay as they were.
    if (c.id == 1) {
      EXPECT_EQ(v.level, before.level);
    }
    if (c.id <= 2) {
      EXPECT_EQ(v.gamma, before.gamma);
    }
    EXPECT_EQ(v.count, before.count);
    EXPECT_EQ(v.check, before.check);
    EXPECT_EQ(GetFocus(), d.GetDlgItem(c.id));
    EXPECT_EQ(Item(d, c.id)->SendMessage(kEmGetSel), LResult(MakeLParam(0, uint32_t(std::string(c.text).size()))));
    ASSERT_EQ(RecordedMessageCount(), 1);
    EXPECT_STREQ(RecordedMessage(0), c.message);
    Item(d, c.id)->SendMessage(kWmSetText, 0, LParam(c.id == 1 ? "10" : c.id == 2 ? "0.25" : "100"));
  }
  // Valid values are stored, with the boundaries.
  Item(d, 3)->SendMessage(kWmSetText, 0, LParam("名前"));
  Item(d, 6)->SendMessage(kBmClick);
  ASSERT_TRUE(d.UpdateData(true));
  EXPECT_EQ(v.level, 10);
  EXPECT_EQ(v.gamma, 0.25);
  EXPECT_EQ(v.count, 100u);
  EXPECT_EQ(v.name, "名前");
  EXPECT_EQ(v.check, 0);
  EXPECT_EQ(v.radio, 1);
  // A text past its maximum is refused too.
  Item(d, 3)->SendMessage(kEmLimitText, 0);
  Item(d, 3)->SendMessage(kWmSetText, 0, LParam("123456789"));
  ClearRecordedMessages();
  EXPECT_FALSE(d.UpdateData(true));
  EXPECT_EQ(v.name, "名前");
  EXPECT_STREQ(RecordedMessage(0), "8 文字以下で入力してください。");
}

TEST(DataExchange, OkStaysOpenOnARefusedValue) {
  DialogScope s;
  RecordingDialog d;
  int32_t level = 0;
  d.exchange = [&](DataExchange& dx) { dx.Int(1, level, 0, 10); };
  ASSERT_TRUE(d.CreateFromTemplate(ExchangeTemplate(), {}));
  Item(d, 1)->SendMessage(kWmSetText, 0, LParam("11"));
  d.SendMessage(kWmCommand, MakeCommandWParam(kIdOk, kBnClicked), 0);
  EXPECT_TRUE(d.IsShown());
  EXPECT_EQ(level, 0);
  EXPECT_EQ(GetFocus(), d.GetDlgItem(1));
  Item(d, 1)->SendMessage(kWmSetText, 0, LParam(" 7 "));
  d.SendMessage(kWmCommand, MakeCommandWParam(kIdOk, kBnClicked), 0);
  EXPECT_FALSE(d.IsShown());
  EXPECT_EQ(d.Result(), kIdOk);
  EXPECT_EQ(level, 7);
}

TEST(DataExchange, NumbersUseAPointAndFifteenDigits) {
  struct Case {
    double v;
    const char* text;
  };
  const Case cases[] = {{0.1, "0.1"}, {1.0 / 3, "0.333333333333333"}, {-2.5e-7, "-2.5e-07"}, {1e15, "1e+15"}, {123456.789, "123456.789"}};
  for (const Case& c : cases) EXPECT_EQ(DataExchange::FormatDouble(c.v), c.text);
  double d = 0;
  EXPECT_TRUE(DataExchange::ParseDouble(" 1.5 ", &d));
  EXPECT_EQ(d, 1.5);
  EXPECT_FALSE(DataExchange::ParseDouble("1,5", &d));
  EXPECT_FALSE(DataExchange::ParseDouble("inf", &d));
  int64_t i = 0;
  EXPECT_TRUE(DataExchange::ParseInt("+42", &i));
  EXPECT_EQ(i, 42);
  EXPECT_FALSE(DataExchange::ParseInt("", &i));
  EXPECT_FALSE(DataExchange::ParseInt("4 2", &i));
}

}  // namespace
