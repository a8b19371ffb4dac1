// Small arithmetic typed into numeric fields ("1.5*2", "(10-4)/3").
#include "QonBasicLibs/core/QonZTermCalc.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <new>

// Evaluates an arithmetic text in two passes. Parse reads tokens and uses a stack of operator
// indexes to put the terms into postfix order in terms_; Compute then runs such a list on a stack
// of values. For "(10-4)/3" the list is 10 4 - 3 /, which gives 2. Both passes work on members of
// the object, so one object handles one evaluation at a time. The table drives the parse:
// operators are passed around as row indexes, and the row with code 0 ends each search.
const QonZTermOperator QonZTermCalc::kOperators[] = {
    {'(', 1, -1},  {')', 1, -1},  {'=', 3, 1},  {'|', 4, -1}, {'&', 6, -1}, {'<', 7, -1}, {'>', 7, -1},
    {'+', 8, -1},  {'-', 8, -1},  {'*', 9, -1}, {'/', 9, -1}, {'%', 9, -1}, {'^', 10, -1}, {'!', 10, 0},
    {'~', 10, 0},  {'+', 10, 0},  {'-', 10, 0}, {'*', 10, 0}, {'&', 10, 0}, {0, 0, 0},
};

namespace {

constexpr int32_t kStackStep = 200;
// Rows from this index on are read by the tokeniser (not the parentheses).
constexpr int32_t kFirstTokenRow = 2;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads the longest leading decimal number of [first, last), which holds
// digits and dots only and starts with a digit; "." in every locale.
double ReadNumber(const char* first, const char* last) {
  double v = 0;
  auto r = std::from_chars(first, last, v, std::chars_format::fixed);
  // from_chars leaves v unchanged when the number is out of range, so the digits before the dot
  // must tell overflow from underflow.
  if (r.ec == std::errc::result_out_of_range) {
    // Too large (a nonzero integral part) or too small to represent.
    for (const char* p = first; p != last && *p != '.'; ++p)
      if (*p != '0') return std::numeric_limits<double>::infinity();
    return 0.0;
  }
  return v;
}

}  // namespace

int32_t QonZTermTruncate(double v) {
  // The negated test also catches NaN, which fails both comparisons. The lower bound is one below
  // the smallest int32 because -2147483648.5 still truncates into range.
  if (!(v > -2147483649.0 && v < 2147483648.0)) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

QonZTermCalc::~QonZTermCalc() { FreeStack(); }

bool QonZTermCalc::AllocStack(int32_t n) {
  // The old stack goes first, so its entries are lost even when the new allocation fails.
  FreeStack();
  if (n <= 0) return false;
  operatorStack_ = new (std::nothrow) int32_t[n];
  if (operatorStack_ == nullptr) return false;
  stackCapacity_ = n;
  return true;
}

void QonZTermCalc::FreeStack() {
  delete[] operatorStack_;
  operatorStack_ = nullptr;
  stackCapacity_ = 0;
  stackSize_ = 0;
}

bool QonZTermCalc::Push(int32_t index) {
  if (stackSize_ >= stackCapacity_) {
    if (stackCapacity_ > std::numeric_limits<int32_t>::max() - kStackStep) return false;
    int32_t capacity = stackCapacity_ + kStackStep;
    // The old array stays in place until the larger one exists, so a failed allocation loses no
    // entry.
    int32_t* grown = new (std::nothrow) int32_t[capacity];
    if (grown == nullptr) return false;
    for (int32_t k = 0; k < stackSize_; ++k) grown[k] = operatorStack_[k];
    delete[] operatorStack_;
    operatorStack_ = grown;
    stackCapacity_ = capacity;
  }
  operatorStack_[stackSize_++] = index;
  return true;
}

bool QonZTermCalc::Pop(int32_t* index) {
  if (stackSize_ == 0) return false;
  *index = operatorStack_[--stackSize_];
  return true;
}

// Finds the prefix form of a character, marked by associativity 0. The result is -1 for characters
// without one, such as '/' or '<'.
int32_t QonZTermCalc::FindUnaryOperator(int32_t character) {
  for (int32_t i = 0; kOperators[i].code != 0; ++i)
    if (kOperators[i].code == character && kOperators[i].associativity == 0) return i;
  return -1;
}

bool QonZTermCalc::CheckParentheses(const char* text) {
  if (text == nullptr) return true;
  long open = 0, close = 0;
  for (const char* p = text; *p; ++p) {
    if (*p == '(') ++open;
    if (*p == ')') ++close;
  }
  // Only the totals are compared, not the order, and a null text counts as balanced.
  return open == close;
}

void QonZTermCalc::RemoveSpaces(QonZStringEx2& text) {
  // Reading from a copy keeps the source steady while text is resized and written. Only the space
  // character goes, so "1 2" becomes 12.
  QonZStringEx2 copy(text);
  const char* s = copy.GetString();
  int n = copy.GetLength();
  char* d = text.SetLength(n);
  int k = 0;
  for (int i = 0; i < n; ++i)
    if (s[i] != ' ') d[k++] = s[i];
  text.SetLength(k);
}

QonZTermToken QonZTermCalc::NextToken() {
  QonZTermToken t;
  if (pending_.kind != QON_TERM_NONE) {
    t = pending_;
    pending_.kind = QON_TERM_NONE;
    return t;
  }
  // The source does not change while the parse reads it.
  const char* s = source_.GetString();
  int32_t n = source_.GetLength();
  for (;;) {
    if (position_ > n) {
      t.kind = QON_TERM_END_OF_TEXT;
      return t;
    }
    // The end of the source yields one end-of-line token and moves position_ past n, so the last
    // line is closed like the others before end-of-text follows.
    if (position_ == n) {
      ++position_;
      t.kind = QON_TERM_END_OF_LINE;
      return t;
    }
    char c = s[position_++];
    // Through signed char, bytes from 0x80 become negative on every platform and match no operator
    // row.
    t.character = static_cast<signed char>(c);
    if (IsDigit(c)) {
      int32_t start = position_ - 1;
      while (position_ < n && (IsDigit(s[position_]) || s[position_] == '.')) ++position_;
      t.kind = QON_TERM_NUMBER;
      // position_ has already passed the whole run of digits and dots, so "1.2.3" is one token
      // with the value 1.2.
      t.value = ReadNumber(s + start, s + position_);
      return t;
    }
    if (c == '\n') {
      t.kind = QON_TERM_END_OF_LINE;
      return t;
    }
    if (c == '(') {
      t.kind = QON_TERM_OPEN;
      return t;
    }
    if (c == ')') {
      t.kind = QON_TERM_CLOSE;
      return t;
    }
    // The first match wins, and the binary rows of '+', '-', '*' and '&' stand before their unary
    // twins. The token is therefore binary at first, and Parse switches it by context. Reordering
    // the table would break this.
    for (int32_t i = kFirstTokenRow; kOperators[i].code != 0; ++i) {
      if (kOperators[i].code == t.character) {
        t.kind = QON_TERM_OPERATOR;
        t.operatorIndex = i;
        return t;
      }
    }
    // Any other character is skipped.
  }
}

bool QonZTermCalc::EmitOperator(int32_t index) {
  const QonZTermOperator& row = kOperators[index];
  if (!terms_.AddTail(QonZTermElement(row.code, 0))) return false;
  postfix_.Append(static_cast<char>(row.code));
  if (row.associativity == 0) {
    // The marker goes right behind its operator because Compute looks one term ahead to tell unary
    // from binary: "-5" becomes 5, '-', marker.
    if (!terms_.AddTail(QonZTermElement(QonZTermElement::kUnaryMarker, 0))) return false;
    postfix_.Append('_');
  }
  return true;
}

bool QonZTermCalc::PushOperator(int32_t i) {
  const QonZTermOperator& incoming = kOperators[i];
  while (stackSize_ > 0) {
    const QonZTermOperator& top = kOperators[operatorStack_[stackSize_ - 1]];
    // An operator waits on the stack while the one below it binds less tightly, and an open
    // parenthesis has the lowest precedence, so popping stops there. Equal precedence pops a
    // left-associative top: "8-3-2" becomes 8 3 - 2 -, which is 3. A unary top stays, so in "--5"
    // the inner sign is emitted first.
    if (top.precedence < incoming.precedence ||
        (top.precedence == incoming.precedence && top.associativity != -1))
      return Push(i);
    int32_t popped;
    Pop(&popped);
    if (!EmitOperator(popped)) return false;
  }
  return true;
}

bool QonZTermCalc::ProcessToken(const QonZTermToken& token) {
  switch (token.kind) {
    case QON_TERM_NUMBER: {
      if (!terms_.AddTail(QonZTermElement(QonZTermElement::kValue, token.value))) return false;
      char buf[64];
      // The buffer keeps one byte back for the space that separates numbers. Six significant
      // digits round only the postfix text (1234567 reads 1.23457e+06), as terms_ holds the full
      // value.
      auto r = std::to_chars(buf, buf + sizeof buf - 1, token.value, std::chars_format::general, 6);
      *r.ptr++ = ' ';
      postfix_.Append(QonZStringEx2(buf, static_cast<int>(r.ptr - buf)));
      return true;
    }
    case QON_TERM_OPERATOR:
      return PushOperator(token.operatorIndex);
    case QON_TERM_OPEN:
      // Row 0 is the open parenthesis, so it must stay first in the table.
      return Push(0);
    case QON_TERM_CLOSE: {
      int32_t index;
      // Operators are emitted down to the matching open parenthesis, which is dropped. Running out
      // of entries means there is none, and the parse fails.
      if (!Pop(&index)) return false;
      while (kOperators[index].code != '(') {
        if (!EmitOperator(index)) return false;
        if (!Pop(&index)) return false;
      }
      return true;
    }
    default:
      return false;
  }
}

bool QonZTermCalc::Parse(const QonZStringEx2& text) {
  source_ = text;
  // An unbalanced text returns before the clearing below, so postfix_ and terms_ still hold the
  // previous parse.
  if (!CheckParentheses(source_.GetString())) return false;
  RemoveSpaces(source_);
  postfix_.Empty();
  terms_.DeleteAll();
  position_ = 0;
  pending_ = QonZTermToken();
  if (!AllocStack(kStackStep)) return false;
  int32_t previous = QON_TERM_NONE;
  if (!Push(0)) return false;  // the line's implicit "("
  for (;;) {
    QonZTermToken t = NextToken();
    if (t.kind == QON_TERM_END_OF_TEXT) return true;
    if (t.kind == QON_TERM_END_OF_LINE) {
      QonZTermToken close;
      close.kind = QON_TERM_CLOSE;
      close.character = ')';
      // The added closing parenthesis matches the implicit opening one and flushes the operators
      // still waiting on this line. The next line gets a fresh stack, but its terms join the same
      // list.
      if (!ProcessToken(close)) return false;
      if (!AllocStack(kStackStep)) return false;
      previous = QON_TERM_NONE;
      if (!Push(0)) return false;
      continue;
    }
    if (t.kind == QON_TERM_OPERATOR && (previous == QON_TERM_OPERATOR || previous == QON_TERM_NONE)) {
      t.operatorIndex = FindUnaryOperator(t.character);
      if (t.operatorIndex < 0) return false;
    }
    if (t.kind == QON_TERM_NUMBER && previous == QON_TERM_NUMBER) return false;
    if (!ProcessToken(t)) return false;
    // Parentheses leave previous alone, so the minus in "3*(-2)" still follows '*' and is unary,
    // and the one in "(3)-2" still follows a number and is binary.
    if (t.kind != QON_TERM_OPEN && t.kind != QON_TERM_CLOSE) previous = t.kind;
  }
}

bool QonZTermCalc::Compute(const QonZTermList& terms, double* result) {
  double ignored = 0;
  if (result == nullptr) result = &ignored;
  *result = 0;
  values_.DeleteAll();
  // The head of values_ is the top of the stack. A removed element belongs to the caller, so it is
  // deleted here.
  auto pop = [this](double* v) {
    QonZTermList::Element* e = values_.RemoveHead();
    if (e == nullptr) return false;
    *v = e->value.value;
    delete e;
    return true;
  };
  auto push = [this](double v) { return values_.AddHead(QonZTermElement(QonZTermElement::kValue, v)) != nullptr; };

  bool ok = true;
  const QonZListElement* end = terms.End();
  for (const QonZListElement* n = end->next; ok && n != end; n = n->next) {
    const QonZTermElement& term = static_cast<const QonZTermList::Element*>(n)->value;
    const int32_t code = term.code;
    if (code == QonZTermElement::kValue) {
      ok = push(term.value);
      continue;
    }
    if (code == '!' || code == '~') {
      double b;
      if (!pop(&b)) continue;  // no operand: the operator is ignored
      // The complement is taken as unsigned, so ~0 gives 4294967295 and not -1.
      double r = code == '!' ? (b == 0 ? 1.0 : 0.0) : static_cast<double>(~static_cast<uint32_t>(QonZTermTruncate(b)));
      ok = push(r);
      continue;
    }
    switch (code) {
      case '+': case '-': case '*': case '/': case '%': case '&': case '|': case '^': case '<': case '>': case '=':
        break;
      default:
        continue;  // the unary marker and anything else
    }
    const QonZListElement* after = n->next;
    const bool unary = after != end &&
                       static_cast<const QonZTermList::Element*>(after)->value.code == QonZTermElement::kUnaryMarker;
    double a = 0, b = 0;
    // The right operand was pushed last and comes off first. A unary operator takes just this one
    // and keeps a = 0, so "-5" is computed as 0 - 5.
    if (!pop(&b)) {
      ok = false;
      break;
    }
    if (!unary && !pop(&a)) {
      // An operator that ends the list without a left operand fails the computation, as in "5*".
      if (after == end) {
        ok = false;
        break;
      }
      a = 0;
    }
    double r = 0;
    switch (code) {
      case '+': r = a + b; break;
      case '-': r = a - b; break;
      case '*': r = a * b; break;
      case '/':
        if (b == 0) ok = false;
        else r = a / b;
        break;
      case '%': {
        // In 64 bits, so -2147483648 % -1 is 0 instead of a trap.
        int64_t d = QonZTermTruncate(b);
        if (d == 0) ok = false;
        else r = static_cast<double>(static_cast<int64_t>(QonZTermTruncate(a)) % d);
        break;
      }
      case '&': r = QonZTermTruncate(a) & QonZTermTruncate(b); break;
      case '|': r = QonZTermTruncate(a) | QonZTermTruncate(b); break;
      case '^': r = std::pow(a, b); break;
      case '<': r = a < b ? 1 : 0; break;
      case '>': r = a > b ? 1 : 0; break;
      case '=': r = a == b ? 1 : 0; break;
    }
    if (ok) ok = push(r);
  }
  // The result is the top value, so with several lines the last one counts: "1+2", newline, "4*5"
  // gives 20. An empty list has no top and fails.
  if (ok) {
    double top;
    if (pop(&top)) *result = top;
    else ok = false;
  }
  values_.DeleteAll();
  return ok;
}

bool QonZTermCalc::Evaluate(const QonZStringEx2& text, double* result) {
  // When parsing fails, *result is not touched; when the computation fails, it is 0. An empty text
  // parses but fails in Compute.
  if (!Parse(text)) return false;
  // The computation works on a copy of the term list.
  QonZTermList copy;
  const QonZListElement* end = terms_.End();
  for (const QonZListElement* n = end->next; n != end; n = n->next)
    if (!copy.AddTail(static_cast<const QonZTermList::Element*>(n)->value)) return false;
  return Compute(copy, result);
}
