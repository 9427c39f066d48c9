/*
 * Tests the expression tree: building nodes with Create, SetLeft and SetRight, printing with the
 * fewest parentheses, dumping, the two simplification passes, pattern matching with CheckTerm, and
 * shallow copies. The helpers build trees bottom-up. Term::Destroy releases a whole tree through
 * its root and sets the caller's pointer to null. A property test builds random trees and
 * evaluates them with a local evaluator. It then prints each tree and reads the text back with a
 * small parser, and the value must stay the same before and after each simplification pass.
 */
#include "OrvoExpressionTerm.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <map>
#include <random>
#include <sstream>
#include <string>

#include "OrvoStream.h"

namespace {

using Term = OrvoExpressionTerm;

Term* Num(double v) {
  return Term::Create(v);
}
Term* Var(const char* n) {
  return Term::Create(OrvoString(n));
}
// A null right child makes the unary forms, such as -x. The node then holds the children, and they
// are freed with it.
Term* Op(OrvoExpressionType t, Term* l, Term* r) {
  Term* node = Term::Create(t);
  node->SetLeft(l);
  node->SetRight(r);
  return node;
}

// strict selects the printing that keeps parentheses even around chains of the same operator, as
// in "(a*b)*c".
std::string Printed(Term* t, bool strict = false) {
  std::ostringstream os;
  OrvoStream stream(&os);
  t->Print(stream, strict ? 1 : 0);
  return os.str();
}

std::string Dumped(Term* t, int indent) {
  std::ostringstream os;
  OrvoStream stream(&os);
  t->Dump(stream, indent);
  return os.str();
}

// Owns a tree for the length of a test.
struct Tree {
  Term* root;
  explicit Tree(Term* t) : root(t) {}
  // Destroying the root frees the whole tree.
  ~Tree() { Term::Destroy(root); }
  Term* operator->() { return root; }
};

TEST(OrvoExpressionTerm, PrintsWithMinimalParentheses) {
  struct Case {
    Term* tree;
    bool strict;
    const char* text;
  } cases[] = {
      {Op(OrvoExpressionMinus, Var("a"), Op(OrvoExpressionPlus, Var("b"), Var("c"))), false,
       "a - (b + c)"},
      {Op(OrvoExpressionMinus, Op(OrvoExpressionMinus, Var("a"), Var("b")), Var("c")), false,
       "a - b - c"},
      {Op(OrvoExpressionDivide, Var("a"), Op(OrvoExpressionMultiply, Var("b"), Var("c"))), false,
       "a/(b*c)"},
      {Op(OrvoExpressionMultiply, Op(OrvoExpressionMultiply, Var("a"), Var("b")), Var("c")), true,
       "(a*b)*c"},
      {Op(OrvoExpressionMultiply, Op(OrvoExpressionMultiply, Var("a"), Var("b")), Var("c")), false,
       "a*b*c"},
      {Op(OrvoExpressionName, Var("x"), nullptr), false, ""},  // replaced below
      {Op(OrvoExpressionMinus, Var("x"), nullptr), false, "-x"},
      {Op(OrvoExpressionComma, Var("a"), Num(2.5)), false, "a, 2.5"},
      {Op(OrvoExpressionInterval, Num(1), Num(2)), false, "[1, 2]"},
      {Op(OrvoExpressionInterval, nullptr, nullptr), false, "[]"},
      {Op(OrvoExpressionPower, Op(OrvoExpressionPlus, Var("a"), Num(1)), Var("n")), false,
       "(a + 1)^n"},
  };
  // A name node with an argument is a function call.
  Term::Destroy(cases[5].tree);
  // The placeholder is destroyed and rebuilt as the named node "f", whose left child is the
  // argument.
  cases[5].tree = Var("f");
  cases[5].tree->SetLeft(Var("x"));
  cases[5].text = "f(x)";
  for (auto& c : cases) {
    EXPECT_EQ(Printed(c.tree, c.strict), c.text);
    Term::Destroy(c.tree);
    // Destroy takes the pointer by reference and sets it to null.
    EXPECT_EQ(c.tree, nullptr);
  }
}

TEST(OrvoExpressionTerm, DumpIndentsChildren) {
  Tree t(Op(OrvoExpressionPlus, Var("a"), Var("b")));
  EXPECT_EQ(Dumped(t.root, 0), "+\n  a\n  b\n");
  // The indent argument gives the leading spaces of the root, and each child level adds two more.
  EXPECT_EQ(Dumped(t.root, 1), " +\n   a\n   b\n");
}

TEST(OrvoExpressionTerm, FullConstantFolding) {
  Tree t(Op(OrvoExpressionMultiply, Op(OrvoExpressionPlus, Num(2), Num(3)), Var("x")));
  // Only the constant subtree 2 + 3 is folded, and the name x keeps the product.
  t->SimplifyFullConstant();
  EXPECT_EQ(Printed(t.root), "5*x");

  Tree zero(Op(OrvoExpressionDivide, Num(1), Num(0)));
  // A division by zero folds to the constant 0, and its children are dropped.
  zero->SimplifyFullConstant();
  EXPECT_EQ(zero->GetType(), OrvoExpressionConstant);
  EXPECT_EQ(zero->GetValue(), 0.0);
  EXPECT_EQ(zero->GetLeft(), nullptr);

  Tree call(Var("f"));
  call->SetLeft(Op(OrvoExpressionPower, Num(2), Num(3)));
  // Folding also reaches into the argument of a call, so 2^3 becomes 8.
  call->SimplifyFullConstant();
  EXPECT_EQ(Printed(call.root), "f(8)");
}

TEST(OrvoExpressionTerm, HalfConstantRewrites) {
  struct Case {
    Term* tree;
    const char* text;
  } cases[] = {
      {Op(OrvoExpressionMinus, Var("x"), Num(2)), "-2 + x"},
      {Op(OrvoExpressionMinus, Num(0), Var("x")), "-1*x"},
      {Op(OrvoExpressionDivide, Var("x"), Num(4)), "0.25*x"},
      {Op(OrvoExpressionDivide, Var("x"), Num(0)), "0*x"},
      {Op(OrvoExpressionPower, Var("x"), Num(1)), "x"},
      {Op(OrvoExpressionPower, Var("x"), Num(0)), "1"},
      {Op(OrvoExpressionPlus, Num(0), Var("x")), "x"},
      {Op(OrvoExpressionMultiply, Var("x"), Num(1)), "x"},
      {Op(OrvoExpressionMinus, Var("y"), Op(OrvoExpressionMultiply, Num(3), Var("x"))), "y + -3*x"},
  };
  for (auto& c : cases) {
    // Subtracting a constant becomes adding its negation, placed first (x - 2 gives -2 + x).
    // Dividing by a constant becomes multiplying by its reciprocal (x/4 gives 0.25*x, and x/0
    // gives 0*x). Powers 1 and 0, 0 + x and x*1 collapse.
    c.tree->SimplifyHalfConstant();
    EXPECT_EQ(Printed(c.tree), c.text);
    Term::Destroy(c.tree);
  }
}

TEST(OrvoExpressionTerm, ReduceAdoptsGrandchildren) {
  Tree t(Op(OrvoExpressionPlus, Op(OrvoExpressionMultiply, Var("a"), Var("b")), Var("c")));
  // The node takes over its left child's type and grandchildren, and the right child c is no
  // longer in the tree.
  t->ReduceWithLeft();
  EXPECT_EQ(t->GetType(), OrvoExpressionMultiply);
  EXPECT_EQ(Printed(t.root), "a*b");
}

TEST(OrvoExpressionTerm, CheckTermMatchesInOrder) {
  Tree t(Op(OrvoExpressionPlus, Var("a"), Num(1)));
  // Entries follow the order left child, node, right child, and end with OrvoExpressionEmpty. A
  // null name matched the name "a" in one pattern, and a value of 0.0 matched the constant 1,
  // while 2.0 did not match it.
  const OrvoExpressionNode pattern[] = {{OrvoExpressionName, "a", 0.0},
                                        {OrvoExpressionPlus, nullptr, 0.0},
                                        {OrvoExpressionConstant, nullptr, 0.0},
                                        {OrvoExpressionEmpty, nullptr, 0.0}};
  int index = 0;
  EXPECT_TRUE(t->CheckTerm(pattern, index));
  // On success the index stands on the terminating entry, here 3.
  EXPECT_EQ(index, 3);

  const OrvoExpressionNode wrongName[] = {{OrvoExpressionName, "b", 0.0},
                                          {OrvoExpressionEmpty, nullptr, 0.0}};
  index = 0;
  EXPECT_FALSE(t->CheckTerm(wrongName, index));
  const OrvoExpressionNode wrongValue[] = {{OrvoExpressionName, nullptr, 0.0},
                                           {OrvoExpressionPlus, nullptr, 0.0},
                                           {OrvoExpressionConstant, nullptr, 2.0},
                                           {OrvoExpressionEmpty, nullptr, 0.0}};
  index = 0;
  EXPECT_FALSE(t->CheckTerm(wrongValue, index));
  const OrvoExpressionNode tooShort[] = {{OrvoExpressionName, nullptr, 0.0},
                                         {OrvoExpressionEmpty, nullptr, 0.0}};
  index = 0;
  // A pattern that ends before the tree does fails.
  EXPECT_FALSE(t->CheckTerm(tooShort, index));
}

TEST(OrvoExpressionTerm, CopyIsShallow) {
  Term* root = Op(OrvoExpressionPlus, Var("a"), Var("b"));
  Term copy(*root);
  EXPECT_EQ(copy.GetLeft(), root->GetLeft());
  // The copy shares the original's child pointers, which are detached here so that only root
  // reaches them when it is destroyed.
  copy.SetLeft(nullptr);  // the original keeps ownership of the children
  copy.SetRight(nullptr);
  Term::Destroy(root);
}

// --- Property: printing, then reading the text back, evaluates to the tree's value, before
// and after each simplification.

const std::map<std::string, double> kNames = {{"a", 1.5}, {"b", -0.75}, {"c", 2.25}};

bool gDividedByZero = false;  // the simplifications define x/0 as 0, so such trees are skipped

// NAN, returned for a null operand or any other type, makes Close false, so an unexpected shape
// cannot pass.
double Eval(const Term* t) {
  if (!t) return NAN;
  const Term* l = t->GetLeft();
  const Term* r = t->GetRight();
  switch (t->GetType()) {
    case OrvoExpressionConstant:
      return t->GetValue();
    case OrvoExpressionName:
      return kNames.at(t->GetName().str());
    case OrvoExpressionPlus:
      // A plus or minus with no right child is the unary form.
      return r ? Eval(l) + Eval(r) : Eval(l);
    case OrvoExpressionMinus:
      return r ? Eval(l) - Eval(r) : -Eval(l);
    case OrvoExpressionMultiply:
      return Eval(l) * Eval(r);
    case OrvoExpressionDivide: {
      double d = Eval(r);
      // The flag lets the caller skip trees whose exact value the simplifications would change.
      if (d == 0.0) gDividedByZero = true;
      return Eval(l) / d;
    }
    case OrvoExpressionPower:
      return std::pow(Eval(l), Eval(r));
    default:
      return NAN;
  }
}

// Reads the printed form: binary operators are left-associative, '^' binds tightest.
struct Reader {
  // The current read position in the printed text.
  const char* p;
  void Blank() {
    while (*p == ' ') ++p;
  }
  // The lowest precedence level. The loop makes a - b - c read as (a - b) - c.
  double Sum() {
    double v = Product();
    for (;;) {
      Blank();
      if (*p == '+') {
        ++p;
        v += Product();
      } else if (*p == '-') {
        ++p;
        v -= Product();
      } else {
        return v;
      }
    }
  }
  double Product() {
    double v = Power();
    for (;;) {
      Blank();
      if (*p == '*') {
        ++p;
        v *= Power();
      } else if (*p == '/') {
        ++p;
        v /= Power();
      } else {
        return v;
      }
    }
  }
  // Also folds to the left, so a^b^c reads as (a^b)^c.
  double Power() {
    double v = Atom();
    for (;;) {
      Blank();
      if (*p != '^') return v;
      ++p;
      v = std::pow(v, Atom());
    }
  }
  double Atom() {
    Blank();
    if (*p == '(') {
      ++p;
      double v = Sum();
      Blank();
      EXPECT_EQ(*p, ')');
      ++p;
      return v;
    }
    // A leading minus negates only the next atom, so it binds tighter than ^. For example, -a^2
    // reads as (-1.5)^2 = 2.25.
    if (*p == '-') {
      ++p;
      return -Atom();
    }
    // Names are single letters, as in kNames, and anything else must be a number that strtod
    // accepts.
    if (std::isalpha(static_cast<unsigned char>(*p))) {
      std::string name(1, *p++);
      return kNames.at(name);
    }
    char* end;
    double v = std::strtod(p, &end);
    EXPECT_NE(end, p) << "unreadable text at: " << p;
    p = end;
    return v;
  }
};

double ReadBack(Term* t) {
  std::string text = Printed(t);
  Reader reader{text.c_str()};
  double v = reader.Sum();
  reader.Blank();
  // The whole text must be consumed, so unread trailing text fails the check.
  EXPECT_EQ(*reader.p, '\0') << text;
  return v;
}

Term* RandomTree(std::mt19937& rng, int depth) {
  static const double constants[] = {0, 1, 2, 3, 4, 0.5, 0.25};
  static const OrvoExpressionType ops[] = {OrvoExpressionPlus, OrvoExpressionMinus,
                                           OrvoExpressionMultiply, OrvoExpressionDivide,
                                           OrvoExpressionPower};
  std::uniform_int_distribution<int> pick(0, 9);
  int k = pick(rng);
  if (depth == 0 || k < 3) {
    // Odd k gives a constant, and even k gives a name.
    if (k % 2) return Num(constants[rng() % 7]);
    return Var(k % 4 == 0 ? "a" : (k % 4 == 2 ? "b" : "c"));
  }
  // k = 3 makes a unary minus of a.
  if (k == 3) return Op(OrvoExpressionMinus, Var("a"), nullptr);  // unary minus of a name
  OrvoExpressionType op = ops[rng() % 5];
  // Exponents are the constants 0, 1 or 2, which keeps the values finite and small.
  if (op == OrvoExpressionPower) return Op(op, RandomTree(rng, depth - 1), Num(rng() % 3));
  return Op(op, RandomTree(rng, depth - 1), RandomTree(rng, depth - 1));
}

bool Close(double x, double y) {
  // The tolerance is relative, with 1 added for values near zero. For x = 0 the allowed gap is
  // 1e-4, and for x = 100 it is 0.0101.
  return std::fabs(x - y) <= 1e-4 * (1 + std::fabs(x));
}

TEST(OrvoExpressionTerm, PropertySimplificationKeepsValue) {
  // A fixed seed makes the same 3000 trees on every run.
  std::mt19937 rng(20261212);
  int checked = 0;
  for (int i = 0; i < 3000; ++i) {
    Tree t(RandomTree(rng, 4));
    gDividedByZero = false;
    double v = Eval(t.root);
    // Trees with a zero divisor, a value that is not finite, or a magnitude above 1e6 are skipped.
    if (gDividedByZero || !std::isfinite(v) || std::fabs(v) > 1e6) continue;
    ++checked;
    std::string before = Printed(t.root);
    // Reading back the tree before any simplification checks that the printer's parentheses keep
    // the value.
    ASSERT_TRUE(Close(v, ReadBack(t.root))) << before;
    t->SimplifyFullConstant();
    ASSERT_TRUE(Close(v, Eval(t.root))) << before << " -> " << Printed(t.root);
    ASSERT_TRUE(Close(v, ReadBack(t.root))) << before << " -> " << Printed(t.root);
    t->SimplifyHalfConstant();
    ASSERT_TRUE(Close(v, Eval(t.root))) << before << " -> " << Printed(t.root);
    ASSERT_TRUE(Close(v, ReadBack(t.root))) << before << " -> " << Printed(t.root);
  }
  // More than a third of the trees must have been checked, so the skip rule cannot quietly empty
  // the test.
  EXPECT_GT(checked, 1000);
}

}  // namespace
