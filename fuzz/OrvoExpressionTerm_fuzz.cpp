// libFuzzer target for the expression trees: the bytes decode into a tree (well-formed ones
// mostly, odd shapes now and then) that is printed, dumped, matched against its own pattern and
// simplified. Checks:
// - the strict print of an arithmetic tree parses back (usual precedence, left-associative
//   operators, numbers at 17 digits) to the very same tree;
// - the plain print parses back to a tree of the same value;
// - SimplifyFullConstant, SimplifyHalfConstant and both in turn keep the value wherever it is
//   defined (no division by zero, no overflow or underflow on the way), within a bound on the
//   rounding that each tree's own operations may cause;
// - CheckTerm accepts the tree's in-order pattern and refuses it with one record changed.
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "FuzzInput.h"
#include "OrvoExpressionTerm.h"
#include "OrvoStream.h"

namespace {

using OrvoFuzz::Input;
using Term = OrvoExpressionTerm;

constexpr int kMaxNodes = 48;
constexpr int kPrintDigits = 17;  // every double prints to a text that reads back exactly
const char* const kNames[] = {"a", "b", "c", "x", "y"};
const char* const kFunctions[] = {"f", "g"};
constexpr double kUnit = DBL_EPSILON / 2;
// Slack over the first-order rounding bound of an evaluation.
constexpr double kBoundFactor = 16.0;

// --- Decoding ------------------------------------------------------------------------------------

double Constant(Input& in) {
  static const double kPalette[] = {0.0, -0.0,  1.0,   -1.0,   2.0,    0.5,      3.0, 10.0,
                                    0.1, -7.25, 1e300, 1e-300, 5e-324, INFINITY, NAN};
  const unsigned pick = in.Below(17);
  return pick < 15 ? kPalette[pick] : in.Double();
}

struct Decoder {
  Input& in;
  int budget = kMaxNodes;

  Term* Leaf() {
    --budget;
    return in.Bool() ? Term::Create(Constant(in)) : Term::Create(OrvoString(kNames[in.Below(5)]));
  }

  Term* Build(int depth) {
    if (budget <= 1 || depth > 14 || in.AtEnd()) return Leaf();
    static const OrvoExpressionType kBinary[] = {OrvoExpressionMultiply, OrvoExpressionPlus,
                                                 OrvoExpressionMinus, OrvoExpressionDivide,
                                                 OrvoExpressionPower};
    const unsigned kind = in.Below(24);
    if (kind < 6) return Leaf();
    --budget;
    if (kind < 16) {
      Term* t = Term::Create(kBinary[in.Below(5)]);
      t->SetLeft(Build(depth + 1));
      t->SetRight(Build(depth + 1));
      return t;
    }
    if (kind < 19) {  // unary plus or minus
      Term* t = Term::Create(in.Bool() ? OrvoExpressionMinus : OrvoExpressionPlus);
      t->SetLeft(Build(depth + 1));
      return t;
    }
    if (kind < 21) {  // a function of one argument
      Term* t = Term::Create(OrvoString(kFunctions[in.Below(2)]));
      t->SetLeft(Build(depth + 1));
      return t;
    }
    // Odd shapes: list separators, brackets, intervals, empty nodes, missing or extra children,
    // an unknown type.
    static const int kOdd[] = {OrvoExpressionComma,        OrvoExpressionOpenBracket,
                               OrvoExpressionCloseBracket, OrvoExpressionInterval,
                               OrvoExpressionEmpty,        OrvoExpressionConstant,
                               OrvoExpressionName,         OrvoExpressionMultiply,
                               OrvoExpressionMinus,        7};
    Term* t = Term::Create(static_cast<OrvoExpressionType>(kOdd[in.Below(10)]));
    t->SetValue(Constant(in));
    if (in.Bool()) t->SetName(OrvoString(kNames[in.Below(5)]));
    if (in.Bool()) t->SetLeft(Build(depth + 1));
    if (in.Bool()) t->SetRight(Build(depth + 1));
    return t;
  }
};

Term* Clone(const Term* t) {
  if (!t) return nullptr;
  Term* c = Term::Create(t->GetType());
  c->SetValue(t->GetValue());
  c->SetName(t->GetName());
  c->SetLeft(Clone(t->GetLeft()));
  c->SetRight(Clone(t->GetRight()));
  return c;
}

int CountNodes(const Term* t) {
  return t ? 1 + CountNodes(t->GetLeft()) + CountNodes(t->GetRight()) : 0;
}

// --- Evaluation with a rounding bound -----------------------------------------------------------
// v is the computed value; the rounding of the operations that produced it is at most about
// kUnit * m (first order). Defined only without division by zero, non-finite or subnormal values
// on the way, and where a nonlinear step is not too sensitive to what came before.

struct Value {
  bool defined = false;
  double v = 0.0;
  double m = 0.0;
};

struct Environment {
  double names[5];
  double Of(const OrvoString& name, bool& found) const {
    for (int i = 0; i < 5; ++i)
      if (name == kNames[i]) {
        found = true;
        return names[i];
      }
    found = false;
    return 0.0;
  }
};

bool Usable(double v) {
  return std::isfinite(v) && (v == 0.0 || std::fabs(v) >= DBL_MIN);
}

Value Defined(double v, double m) {
  Value r;
  r.defined = Usable(v) && !std::isnan(m);
  r.v = v;
  r.m = m;
  return r;
}

bool IsBinary(OrvoExpressionType t) {
  return t == OrvoExpressionMultiply || t == OrvoExpressionPlus || t == OrvoExpressionMinus ||
         t == OrvoExpressionDivide || t == OrvoExpressionPower;
}

Value Evaluate(const Term* t, const Environment& env) {
  Value undefined;
  if (!t) return undefined;
  const OrvoExpressionType type = t->GetType();
  if (type == OrvoExpressionConstant) {
    // A constant may itself be a rounded result (the simplifier's reciprocals).
    return Defined(t->GetValue(), std::fabs(t->GetValue()));
  }
  if (type == OrvoExpressionName) {
    if (t->GetRight()) return undefined;
    if (t->GetLeft()) return Evaluate(t->GetLeft(), env);  // functions are the identity here
    bool found;
    const double v = env.Of(t->GetName(), found);
    return found ? Defined(v, 0.0) : undefined;
  }
  if ((type == OrvoExpressionPlus || type == OrvoExpressionMinus) && !t->GetRight()) {
    const Value a = Evaluate(t->GetLeft(), env);
    if (!a.defined) return undefined;
    return Defined(type == OrvoExpressionMinus ? -a.v : a.v, a.m);
  }
  if (!IsBinary(type) || !t->GetLeft() || !t->GetRight()) return undefined;
  const Value a = Evaluate(t->GetLeft(), env);
  const Value b = Evaluate(t->GetRight(), env);
  if (!a.defined || !b.defined) return undefined;
  const double K = kBoundFactor * kUnit;
  switch (type) {
    case OrvoExpressionPlus: {
      const double v = a.v + b.v;
      return Defined(v, a.m + b.m + std::fabs(v));
    }
    case OrvoExpressionMinus: {
      const double v = a.v - b.v;
      return Defined(v, a.m + b.m + std::fabs(v));
    }
    case OrvoExpressionMultiply: {
      const double v = a.v * b.v;
      if (v == 0.0 && a.v != 0.0 && b.v != 0.0) return undefined;  // underflow
      return Defined(
          v, a.m * std::fabs(b.v) + b.m * std::fabs(a.v) + kUnit * a.m * b.m + std::fabs(v));
    }
    case OrvoExpressionDivide: {
      if (b.v == 0.0 || K * b.m >= 0.5 * std::fabs(b.v)) return undefined;
      const double v = a.v / b.v;
      if (v == 0.0 && a.v != 0.0) return undefined;
      const double ab = std::fabs(b.v);
      return Defined(v, a.m / ab + b.m * std::fabs(a.v) / ab / ab * 2.0 + std::fabs(v));
    }
    default: {  // power
      if (b.v == 0.0 && b.m == 0.0) return Defined(1.0, 0.0);
      if (a.v == 0.0) {
        if (a.m != 0.0 || b.v <= 0.0) return undefined;
        return Defined(0.0, 0.0);
      }
      if (a.v < 0.0 && b.v != std::floor(b.v)) return undefined;
      if (a.v < 0.0 && b.m != 0.0) return undefined;  // the exponent might not stay an integer
      const double v = std::pow(a.v, b.v);
      if (v == 0.0) return undefined;
      const double sensitivity =
          std::fabs(b.v) * a.m / std::fabs(a.v) + std::fabs(std::log(std::fabs(a.v))) * b.m;
      if (K * sensitivity > 1e-3) return undefined;  // beyond first order
      return Defined(v, std::fabs(v) * (sensitivity + 2.0));
    }
  }
}

void CheckSameValue(const Term* before, const Term* after, const Environment& env,
                    const char* what) {
  const Value a = Evaluate(before, env);
  const Value b = Evaluate(after, env);
  if (!a.defined || !b.defined) return;
  const double bound = kBoundFactor * kUnit * (a.m + b.m);
  if (std::fabs(a.v - b.v) <= bound) return;
  std::fprintf(stderr, "%s: %.17g became %.17g (bound %.3g)\n", what, a.v, b.v, bound);
  OrvoFuzz::Fail("a rewrite changed the value");
}

// --- Printing and parsing back
// --------------------------------------------------------------------

std::string Printed(Term* t, bool strict) {
  OrvoStream stream;
  stream << orvsetprecision(kPrintDigits);
  t->Print(stream, strict);
  return static_cast<std::stringstream*>(stream.GetStream())->str();
}

// Arithmetic trees whose printed form is unambiguous: constants, names, functions, the five
// binary operators, and unary signs over atoms (a sign over a sum would print as "-a + b").
bool IsAtom(const Term* t) {
  return t->GetType() == OrvoExpressionConstant || t->GetType() == OrvoExpressionName;
}
bool Printable(const Term* t) {
  if (!t) return false;
  const OrvoExpressionType type = t->GetType();
  if (type == OrvoExpressionConstant) return !t->GetLeft() && !t->GetRight();
  if (type == OrvoExpressionName)
    return !t->GetName().isEmpty() && !t->GetRight() && (!t->GetLeft() || Printable(t->GetLeft()));
  if (!IsBinary(type)) return false;
  if (!t->GetRight()) {
    const Term* operand = t->GetLeft();
    if (!operand || type == OrvoExpressionMultiply || type == OrvoExpressionDivide ||
        type == OrvoExpressionPower)
      return false;
    const bool signOverAtom =
        IsAtom(operand) ||
        ((operand->GetType() == OrvoExpressionPlus || operand->GetType() == OrvoExpressionMinus) &&
         !operand->GetRight());
    return signOverAtom && Printable(operand);
  }
  return t->GetLeft() && Printable(t->GetLeft()) && Printable(t->GetRight());
}

class Parser {
 public:
  explicit Parser(const std::string& text) : m_text(text) {}
  // Null when the text is not one whole expression.
  Term* Parse() {
    Term* t = Expression();
    Skip();
    if (t && m_pos != m_text.size()) Term::Destroy(t);
    return t;
  }

 private:
  void Skip() {
    while (m_pos < m_text.size() && m_text[m_pos] == ' ') ++m_pos;
  }
  bool Take(char c) {
    Skip();
    if (m_pos < m_text.size() && m_text[m_pos] == c) {
      ++m_pos;
      return true;
    }
    return false;
  }
  Term* Binary(OrvoExpressionType type, Term* left, Term* right) {
    if (!right) {
      Term::Destroy(left);
      return nullptr;
    }
    Term* t = Term::Create(type);
    t->SetLeft(left);
    t->SetRight(right);
    return t;
  }
  Term* Expression() {
    Term* t = Product();
    while (t) {
      if (Take('+'))
        t = Binary(OrvoExpressionPlus, t, Product());
      else if (Take('-'))
        t = Binary(OrvoExpressionMinus, t, Product());
      else
        break;
    }
    return t;
  }
  Term* Product() {
    Term* t = Power();
    while (t) {
      if (Take('*'))
        t = Binary(OrvoExpressionMultiply, t, Power());
      else if (Take('/'))
        t = Binary(OrvoExpressionDivide, t, Power());
      else
        break;
    }
    return t;
  }
  Term* Power() {
    Term* t = Sign();
    while (t && Take('^')) t = Binary(OrvoExpressionPower, t, Sign());
    return t;
  }
  Term* Sign() {
    for (const OrvoExpressionType type : {OrvoExpressionMinus, OrvoExpressionPlus}) {
      if (Take(static_cast<char>(type))) {
        Term* operand = Sign();
        if (!operand) return nullptr;
        Term* t = Term::Create(type);
        t->SetLeft(operand);
        return t;
      }
    }
    return Primary();
  }
  Term* Primary() {
    Skip();
    if (m_pos >= m_text.size()) return nullptr;
    const char c = m_text[m_pos];
    if (c == '(') {
      ++m_pos;
      Term* t = Expression();
      if (t && !Take(')')) Term::Destroy(t);
      return t;
    }
    if ((c >= '0' && c <= '9') || c == '.') {
      char* end = nullptr;
      const double v = std::strtod(m_text.c_str() + m_pos, &end);
      m_pos = static_cast<std::size_t>(end - m_text.c_str());
      return Term::Create(v);
    }
    std::size_t end = m_pos;
    while (end < m_text.size() &&
           ((m_text[end] >= 'a' && m_text[end] <= 'z') || m_text[end] == '_'))
      ++end;
    if (end == m_pos) return nullptr;
    const std::string word = m_text.substr(m_pos, end - m_pos);
    m_pos = end;
    if (word == "inf") return Term::Create(INFINITY);
    if (word == "nan") return Term::Create(NAN);
    Term* t = Term::Create(OrvoString(word.c_str()));
    Skip();
    if (m_pos < m_text.size() && m_text[m_pos] == '(') {
      ++m_pos;
      Term* argument = Expression();
      if (!argument || !Take(')')) {
        Term::Destroy(argument);
        Term::Destroy(t);
        return nullptr;
      }
      t->SetLeft(argument);
    }
    return t;
  }

  const std::string& m_text;
  std::size_t m_pos = 0;
};

// A sign over a constant is the signed constant ("-3" is read as minus three).
void FoldSigns(Term* t) {
  if (!t) return;
  FoldSigns(t->GetLeft());
  FoldSigns(t->GetRight());
  Term* operand = t->GetLeft();
  if ((t->GetType() == OrvoExpressionMinus || t->GetType() == OrvoExpressionPlus) &&
      !t->GetRight() && operand && operand->GetType() == OrvoExpressionConstant &&
      !operand->GetLeft() && !operand->GetRight()) {
    const double v =
        t->GetType() == OrvoExpressionMinus ? -operand->GetValue() : operand->GetValue();
    t->SetLeft(nullptr);
    Term::Destroy(operand);
    t->SetType(OrvoExpressionConstant);
    t->SetValue(v);
  }
}

bool SameTree(const Term* a, const Term* b) {
  if (!a || !b) return a == b;
  if (a->GetType() != b->GetType()) return false;
  if (a->GetType() == OrvoExpressionConstant) {
    const double x = a->GetValue(), y = b->GetValue();
    if (!(std::isnan(x) && std::isnan(y)) && std::memcmp(&x, &y, sizeof x) != 0) return false;
  }
  if (a->GetType() == OrvoExpressionName && !(a->GetName() == b->GetName())) return false;
  return SameTree(a->GetLeft(), b->GetLeft()) && SameTree(a->GetRight(), b->GetRight());
}

void CheckPrintsBack(Term* tree, const Environment& env) {
  if (!Printable(tree)) return;
  const std::string strict = Printed(tree, true);
  Term* parsed = Parser(strict).Parse();
  if (!parsed) {
    std::fprintf(stderr, "strict print: %s\n", strict.c_str());
    OrvoFuzz::Fail("the strict print does not parse");
  }
  Term* original = Clone(tree);
  FoldSigns(parsed);
  FoldSigns(original);
  if (!SameTree(parsed, original)) {
    std::fprintf(stderr, "strict print: %s\n", strict.c_str());
    OrvoFuzz::Fail("the strict print reads back as another tree");
  }
  Term::Destroy(parsed);

  const std::string plain = Printed(tree, false);
  parsed = Parser(plain).Parse();
  if (!parsed) {
    std::fprintf(stderr, "print: %s\n", plain.c_str());
    OrvoFuzz::Fail("the print does not parse");
  }
  CheckSameValue(tree, parsed, env, plain.c_str());
  Term::Destroy(parsed);
  Term::Destroy(original);
}

// --- Matching
// ---------------------------------------------------------------------------------------

void Pattern(const Term* t, std::vector<OrvoExpressionNode>& pattern) {
  if (!t) return;
  Pattern(t->GetLeft(), pattern);
  const double v = t->GetValue();
  pattern.push_back({t->GetType(), t->GetName().str(), std::isnan(v) ? 0.0 : v});
  Pattern(t->GetRight(), pattern);
}

bool HasEmptyNode(const Term* t) {
  return t && (t->GetType() == OrvoExpressionEmpty || HasEmptyNode(t->GetLeft()) ||
               HasEmptyNode(t->GetRight()));
}

void CheckMatching(Term* tree, Input& in) {
  std::vector<OrvoExpressionNode> pattern;
  Pattern(tree, pattern);
  const int nodes = static_cast<int>(pattern.size());
  pattern.push_back({OrvoExpressionEmpty, nullptr, 0.0});
  int index = 0;
  const bool matched = tree->CheckTerm(pattern.data(), index);
  // Type 0 ends a pattern, so a tree with an empty node never matches.
  ORVO_FUZZ_CHECK(matched == !HasEmptyNode(tree));
  if (matched) ORVO_FUZZ_CHECK(index == nodes);
  if (!matched || nodes == 0) return;
  // One record changed to another type: no match.
  std::vector<OrvoExpressionNode> changed = pattern;
  OrvoExpressionNode& record = changed[in.Below(static_cast<unsigned>(nodes))];
  record.type = record.type == OrvoExpressionPower ? OrvoExpressionPlus : OrvoExpressionPower;
  index = 0;
  ORVO_FUZZ_CHECK(!tree->CheckTerm(changed.data(), index));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  Environment env;
  static const double kValues[] = {0.0, 1.0, -1.0, 2.0, 0.5, 3.0, -2.5, 1e10, 1e-10, 7.0};
  for (double& v : env.names) {
    const unsigned pick = in.Below(12);
    v = pick < 10 ? kValues[pick] : in.Double();
    if (!Usable(v)) v = 1.0;
  }
  Decoder decoder{in};
  Term* tree = decoder.Build(0);

  // Printing and dumping take any shape.
  {
    OrvoStream stream;
    tree->Print(stream, 0);
    tree->Print(stream, 1);
    tree->Dump(stream, static_cast<int>(in.Below(4)));
  }
  CheckPrintsBack(tree, env);
  CheckMatching(tree, in);

  Term* full = Clone(tree);
  full->SimplifyFullConstant();
  CheckSameValue(tree, full, env, "SimplifyFullConstant");
  ORVO_FUZZ_CHECK(CountNodes(full) <= CountNodes(tree));

  Term* half = Clone(tree);
  half->SimplifyHalfConstant();
  CheckSameValue(tree, half, env, "SimplifyHalfConstant");
  ORVO_FUZZ_CHECK(CountNodes(half) <= CountNodes(tree));

  Term* both = Clone(full);
  both->SimplifyHalfConstant();
  both->SimplifyFullConstant();
  CheckSameValue(tree, both, env, "both simplifications");
  CheckPrintsBack(both, env);

  for (Term* t : {full, half, both}) {
    OrvoStream stream;
    t->Print(stream, 1);
    t->Dump(stream, 0);
  }
  Term::Destroy(tree);
  Term::Destroy(full);
  Term::Destroy(half);
  Term::Destroy(both);
  return 0;
}
