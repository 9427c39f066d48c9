/*
 * Builds binary expression trees in which each node has a type, optional left and right children,
 * a name and a value. Nodes come from Create, which returns null when allocation fails, and go
 * through Destroy. A node owns its children, so deleting a root frees the whole tree. Print
 * renders infix text and uses GetPriority and IsNeedParenthesis to add only the brackets the
 * operators require. Dump prints an indented tree. The two Simplify passes fold constants and
 * reshape nodes in place, using ReduceWithLeft and ReduceWithRight. CheckTerm matches a tree
 * against a flat pattern array.
 */
#include "OrvoExpressionTerm.h"

#include <cmath>
#include <new>

#include "OrvoStream.h"

namespace {

bool IsConstant(const OrvoExpressionTerm* t) {
  return t && t->GetType() == OrvoExpressionConstant;
}

bool IsArithmetic(OrvoExpressionType type) {
  return type == OrvoExpressionMultiply || type == OrvoExpressionPlus ||
         type == OrvoExpressionMinus || type == OrvoExpressionDivide ||
         type == OrvoExpressionPower;
}

// Operators of one class associate with each other: a strict print brackets them.
int OperatorClass(OrvoExpressionType type) {
  switch (type) {
    case OrvoExpressionMultiply:
    case OrvoExpressionDivide: return 3;
    case OrvoExpressionPlus:
    case OrvoExpressionMinus: return 1;
    case OrvoExpressionPower: return 5;
    default: return 0;
  }
}

// Turns x / c into x * (1/c). A zero divisor maps to 0 rather than infinity, which matches how the
// constant fold treats a division by zero.
double Reciprocal(double c) { return c == 0.0 ? 0.0 : 1.0 / c; }

}  // namespace

OrvoExpressionTerm::OrvoExpressionTerm()
    : m_type(OrvoExpressionEmpty), m_left(nullptr), m_right(nullptr), m_value(0.0) {}

OrvoExpressionTerm::OrvoExpressionTerm(double value)
    : m_type(OrvoExpressionConstant), m_left(nullptr), m_right(nullptr), m_value(value) {}

OrvoExpressionTerm::OrvoExpressionTerm(const OrvoString& name)
    : m_type(OrvoExpressionName), m_left(nullptr), m_right(nullptr), m_name(name),
      m_value(0.0) {}

OrvoExpressionTerm::OrvoExpressionTerm(OrvoExpressionType type)
    : m_type(type), m_left(nullptr), m_right(nullptr), m_value(0.0) {}

OrvoExpressionTerm::OrvoExpressionTerm(const OrvoExpressionTerm& other)
    : m_type(other.m_type), m_left(other.m_left), m_right(other.m_right),
      m_name(other.m_name), m_value(other.m_value) {}

OrvoExpressionTerm& OrvoExpressionTerm::operator=(const OrvoExpressionTerm& other) {
  if (this != &other) {
    m_type = other.m_type;
    m_left = other.m_left;
    m_right = other.m_right;
    m_name = other.m_name;
    m_value = other.m_value;
  }
  return *this;
}

OrvoExpressionTerm::~OrvoExpressionTerm() {
  Destroy(m_left);
  Destroy(m_right);
  m_name.clear();
}

OrvoExpressionTerm* OrvoExpressionTerm::Create() { return new (std::nothrow) OrvoExpressionTerm(); }
OrvoExpressionTerm* OrvoExpressionTerm::Create(double value) {
  return new (std::nothrow) OrvoExpressionTerm(value);
}
OrvoExpressionTerm* OrvoExpressionTerm::Create(const OrvoString& name) {
  return new (std::nothrow) OrvoExpressionTerm(name);
}
OrvoExpressionTerm* OrvoExpressionTerm::Create(OrvoExpressionType type) {
  return new (std::nothrow) OrvoExpressionTerm(type);
}

// Takes the pointer by reference, so the caller's own link is nulled and cannot be freed a second
// time.
void OrvoExpressionTerm::Destroy(OrvoExpressionTerm*& term) {
  delete term;
  term = nullptr;
}

// Gives the binding strength of a node, 0 for leaves. A Minus or Divide judged as a right operand
// (left is 0) gets one step more, so a + b - c prints without brackets because 1 > 2 fails.
int OrvoExpressionTerm::GetPriority(unsigned char left) const {
  switch (m_type) {
    case OrvoExpressionMultiply: return 3;
    case OrvoExpressionPlus: return 1;
    case OrvoExpressionMinus: return left ? 1 : 2;
    case OrvoExpressionDivide: return left ? 3 : 4;
    case OrvoExpressionPower: return 5;
    default: return 0;
  }
}

// Decides whether child, printed on the given side of parent, needs brackets; leaves and
// non-arithmetic parents never do. On the right of Minus, Divide or Power a tie is enough: a - (b
// + c) compares 2 >= 1, and a ^ (b ^ c) compares 5 >= 5. Elsewhere only a looser child needs them,
// so a ^ b ^ c on the left compares 5 > 5 and prints bare. Strict mode also brackets a child of
// the same operator class, so a + (b - c) keeps its brackets.
unsigned char OrvoExpressionTerm::IsNeedParenthesis(const OrvoExpressionTerm* parent,
                                                    const OrvoExpressionTerm* child,
                                                    unsigned char left, unsigned char strict) {
  if (!parent || !child || !IsArithmetic(parent->m_type) || child->GetPriority(left) < 1)
    return 0;
  bool need;
  if (!left && parent->m_type != OrvoExpressionMultiply && parent->m_type != OrvoExpressionPlus)
    need = parent->GetPriority(0) >= child->GetPriority(0);
  else
    need = parent->GetPriority(left) > child->GetPriority(left);
  if (strict && OperatorClass(parent->m_type) == OperatorClass(child->m_type)) need = true;
  return need ? 1 : 0;
}

// A name with a left child prints as a call, name(arguments). An interval prints its two
// children's values. Node types other than these, the arithmetic operators, comma and the brackets
// print nothing.
void OrvoExpressionTerm::Print(OrvoStream& stream, unsigned char strict) {
  switch (m_type) {
    case OrvoExpressionEmpty: return;
    case OrvoExpressionConstant: stream << m_value; return;
    case OrvoExpressionName:
      stream << m_name;
      if (m_left) {
        stream << "(";
        m_left->Print(stream, strict);
        stream << ")";
      }
      return;
    case OrvoExpressionInterval:
      if (m_left && m_right)
        stream << "[" << m_left->m_value << ", " << m_right->m_value << "]";
      else
        stream << "[]";
      return;
    default: break;
  }
  bool binary = IsArithmetic(m_type) || m_type == OrvoExpressionComma ||
                m_type == OrvoExpressionOpenBracket || m_type == OrvoExpressionCloseBracket;
  if (!binary) return;
  // A Plus or Minus with no right operand is a sign: it prints directly before its operand, with
  // no space and no brackets.
  if ((m_type == OrvoExpressionPlus || m_type == OrvoExpressionMinus) && !m_right) {
    stream << static_cast<char>(m_type);
    if (m_left) m_left->Print(stream, strict);
    return;
  }
  if (m_left) {
    bool parens = IsNeedParenthesis(this, m_left, 1, strict);
    if (parens) stream << "(";
    m_left->Print(stream, strict);
    if (parens) stream << ")";
  }
  switch (m_type) {
    case OrvoExpressionPlus: stream << " + "; break;
    case OrvoExpressionMinus: stream << " - "; break;
    case OrvoExpressionComma: stream << ", "; break;
    default: stream << static_cast<char>(m_type); break;
  }
  if (m_right) {
    bool parens = IsNeedParenthesis(this, m_right, 0, strict);
    if (parens) stream << "(";
    m_right->Print(stream, strict);
    if (parens) stream << ")";
  }
}

// Writes one node per line, padded to indent, with children two columns deeper and the left child
// before the right. Operator nodes print their type value as a character.
void OrvoExpressionTerm::Dump(OrvoStream& stream, int indent) {
  stream << orvsetw(indent) << "";
  switch (m_type) {
    case OrvoExpressionConstant: stream << m_value << orvendl; break;
    case OrvoExpressionName:
      stream << m_name << orvendl;
      if (m_left) m_left->Dump(stream, indent + 2);
      break;
    case OrvoExpressionInterval:
      if (m_left && m_right)
        stream << "[" << m_left->m_value << ", " << m_right->m_value << "]" << orvendl;
      else
        stream << "[]" << orvendl;
      break;
    case OrvoExpressionEmpty: stream << orvendl; break;
    default:
      stream << static_cast<char>(m_type) << orvendl;
      if (m_left) m_left->Dump(stream, indent + 2);
      if (m_right) m_right->Dump(stream, indent + 2);
      break;
  }
}

// Folds, bottom up, every arithmetic node whose two children are constants: (2 + 3) * x becomes 5
// * x. Calls and comma lists are not folded, but their arguments are. A sign node has only one
// child, so it stays as it is.
void OrvoExpressionTerm::SimplifyFullConstant() {
  if (m_type == OrvoExpressionConstant || m_type == OrvoExpressionInterval) return;
  if (!m_left && !m_right) return;
  if (m_left) m_left->SimplifyFullConstant();
  if (m_right) m_right->SimplifyFullConstant();
  if (m_type == OrvoExpressionName || m_type == OrvoExpressionComma) return;
  if (!IsConstant(m_left) || !IsConstant(m_right)) return;
  double a = m_left->m_value, b = m_right->m_value;
  double folded;
  switch (m_type) {
    case OrvoExpressionMultiply: folded = a * b; break;
    case OrvoExpressionPlus: folded = a + b; break;
    case OrvoExpressionMinus: folded = a - b; break;
    case OrvoExpressionDivide: folded = b == 0.0 ? 0.0 : a / b; break;
    case OrvoExpressionPower: folded = std::pow(a, b); break;
    default: folded = 0.0; break;
  }
  Destroy(m_left);
  Destroy(m_right);
  m_type = OrvoExpressionConstant;
  m_value = folded;
}

// Rewrites, bottom up, each node with two children so that its constant sits on the left, and
// drops identity operations. The steps run in order, each seeing the previous result. x - 3
// becomes x + -3, then -3 + x. x / 4 becomes x * 0.25, then 0.25 * x. x - 0 becomes -0 + x, and
// since -0 equals 0 it reduces to x.
void OrvoExpressionTerm::SimplifyHalfConstant() {
  if (m_left) m_left->SimplifyHalfConstant();
  if (m_right) m_right->SimplifyHalfConstant();
  if (!m_left || !m_right) return;

  if (m_type == OrvoExpressionMinus && IsConstant(m_right)) {
    m_type = OrvoExpressionPlus;
    m_right->m_value = -m_right->m_value;
  }
  // 0 - x becomes -1 * x, reusing the zero leaf as the factor.
  if (m_type == OrvoExpressionMinus && IsConstant(m_left) && m_left->m_value == 0.0) {
    m_type = OrvoExpressionMultiply;
    m_left->m_value = -1.0;
  }
  // x - 2 * y becomes x + -2 * y, negating the inner constant in place.
  if (m_type == OrvoExpressionMinus &&
      (m_right->m_type == OrvoExpressionMultiply || m_right->m_type == OrvoExpressionDivide) &&
      IsConstant(m_right->m_left)) {
    m_type = OrvoExpressionPlus;
    m_right->m_left->m_value = -m_right->m_left->m_value;
  }
  if (m_type == OrvoExpressionDivide && IsConstant(m_right)) {
    m_type = OrvoExpressionMultiply;
    m_right->m_value = Reciprocal(m_right->m_value);
  }
  if ((m_type == OrvoExpressionMultiply || m_type == OrvoExpressionPlus) && IsConstant(m_right)) {
    OrvoExpressionTerm* t = m_left;
    m_left = m_right;
    m_right = t;
  }
  if (m_type == OrvoExpressionPlus && IsConstant(m_left) && m_left->m_value == 0.0 && m_right)
    ReduceWithRight();
  if (m_type == OrvoExpressionMultiply && IsConstant(m_left) && m_left->m_value == 1.0 &&
      m_right)
    ReduceWithRight();
  // x ^ 1 becomes x. For x ^ 0 the node takes over the zero leaf and then sets its value to 1.
  if (m_type == OrvoExpressionPower && m_left && IsConstant(m_right)) {
    if (m_right->m_value == 1.0) {
      ReduceWithLeft();
    } else if (m_right->m_value == 0.0) {
      ReduceWithRight();
      m_value = 1.0;
    }
  }
}

// Replaces this node in place by its left child, so the parent's link stays valid. The child's
// contents and subtrees move here and the right subtree is freed. The child's links are nulled
// before it is deleted, so its destructor does not free what was adopted.
void OrvoExpressionTerm::ReduceWithLeft() {
  OrvoExpressionTerm* child = m_left;
  if (!child) return;
  Destroy(m_right);
  m_type = child->m_type;
  m_value = child->m_value;
  m_name = child->m_name;
  m_left = child->m_left;
  m_right = child->m_right;
  child->m_left = child->m_right = nullptr;
  delete child;
}

void OrvoExpressionTerm::ReduceWithRight() {
  OrvoExpressionTerm* child = m_right;
  if (!child) return;
  Destroy(m_left);
  m_type = child->m_type;
  m_value = child->m_value;
  m_name = child->m_name;
  m_left = child->m_left;
  m_right = child->m_right;
  child->m_left = child->m_right = nullptr;
  delete child;
}

// Matches the tree in order (left subtree, node, right subtree) against consecutive pattern
// records starting at index, which advances by one per matched node. A record with no name matches
// any name, and one with a zero value matches any value. An Empty record always fails, so it ends
// a pattern that is shorter than the tree.
unsigned char OrvoExpressionTerm::CheckTerm(const OrvoExpressionNode* pattern, int& index) {
  if (!pattern) return 0;
  if (m_left && !m_left->CheckTerm(pattern, index)) return 0;
  const OrvoExpressionNode& record = pattern[index];
  if (record.type == OrvoExpressionEmpty || record.type != m_type) return 0;
  if (record.name && !(m_name == record.name)) return 0;
  if (record.value != 0.0 && record.value != m_value) return 0;
  ++index;
  if (m_right && !m_right->CheckTerm(pattern, index)) return 0;
  return 1;
}
