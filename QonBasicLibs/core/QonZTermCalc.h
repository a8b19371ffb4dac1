// Small arithmetic typed into numeric fields ("1.5*2", "(10-4)/3"): the text
// is tokenised, turned by an operator-precedence (shunting-yard) parse into a
// postfix list of terms, and that list is computed on a value stack. A field
// makes one evaluator per text it evaluates.
//
// Numbers are read with "." whatever the numeric locale. Several lines (line
// feeds) are several expressions; the last line's value is the result.
#pragma once

#include <cstdint>

#include "QonBasicLibs/core/QonZListElement.h"
#include "QonBasicLibs/core/QonZListTemplate.h"
#include "QonBasicLibs/core/QonZStringEx2.h"

// One postfix term: a value, an operator, or the marker behind a unary one.
struct QonZTermElement : QonZListElement {
  static constexpr int32_t kValue = 'V';
  static constexpr int32_t kUnaryMarker = '_';

  QonZTermElement() = default;
  QonZTermElement(int32_t c, double v) : code(c), value(v) {}

  int32_t code = 0;  // kValue, the operator's character, or kUnaryMarker
  double value = 0;  // the number of a value term, otherwise 0
};

using QonZTermList = QonZListTemplate<QonZTermElement>;

// Token kinds of QonZTermCalc::NextToken.
enum : int32_t {
  QON_TERM_NONE = 0,         // no token (before the first token of a line)
  QON_TERM_END_OF_TEXT = 1,  // past the terminating zero
  QON_TERM_END_OF_LINE = 2,  // a line feed or the terminating zero
  QON_TERM_NUMBER = 3,
  QON_TERM_OPERATOR = 4,
  QON_TERM_OPEN = 5,
  QON_TERM_CLOSE = 6,
};

struct QonZTermToken {
  int32_t kind = QON_TERM_NONE;
  int32_t character = 0;  // the character read, as a signed value
  double value = 0;
  int32_t operatorIndex = 0;  // row of the operator table
  int32_t spare = 0;
};

// A row of the operator table; associativity -1 left, 1 right, 0 unary prefix.
struct QonZTermOperator {
  int32_t code;
  int32_t precedence;
  int32_t associativity;
};

class QonZTermCalc {
public:
  QonZTermCalc() = default;
  ~QonZTermCalc();
  QonZTermCalc(const QonZTermCalc&) = delete;
  QonZTermCalc& operator=(const QonZTermCalc&) = delete;

  // Parses and computes the text. False when either fails: a failed
  // computation leaves *result at 0, a failed parse leaves it unwritten.
  bool Evaluate(const QonZStringEx2& text, double* result);
  // Builds the postfix term list of the text.
  bool Parse(const QonZStringEx2& text);
  // Computes a term list; *result is 0 unless it succeeds.
  bool Compute(const QonZTermList& terms, double* result);

  QonZTermToken NextToken();
  bool ProcessToken(const QonZTermToken& token);
  // The precedence step: pops higher operators into the terms, pushes i.
  bool PushOperator(int32_t i);
  // The first table row with that code and a unary form, or -1.
  static int32_t FindUnaryOperator(int32_t character);
  // True when the text holds as many "(" as ")" (their order does not matter).
  static bool CheckParentheses(const char* text);
  // Removes every space (0x20).
  static void RemoveSpaces(QonZStringEx2& text);
  bool AllocStack(int32_t n);
  void FreeStack();

  // The operator table, ended by a row with code 0.
  static const QonZTermOperator kOperators[];

  const QonZTermList& GetTerms() const { return terms_; }
  // The postfix form: numbers as "%g " (with "."), operators as their
  // character, "_" behind a unary operator.
  const QonZStringEx2& GetPostfix() const { return postfix_; }

private:
  bool Push(int32_t index);
  bool Pop(int32_t* index);
  // Appends the operator of a table row to the terms and the postfix form.
  bool EmitOperator(int32_t index);

  QonZTermToken pending_;
  QonZStringEx2 source_;
  QonZStringEx2 postfix_;
  int32_t position_ = 0;
  QonZTermList terms_;
  int32_t* operatorStack_ = nullptr;
  int32_t stackCapacity_ = 0;
  int32_t stackSize_ = 0;
  QonZTermList values_;
};

// The 32-bit truncation the computation uses for "%", "&", "|" and "~":
// toward zero; NaN and values outside the 32-bit range give -2147483648.
int32_t QonZTermTruncate(double v);
