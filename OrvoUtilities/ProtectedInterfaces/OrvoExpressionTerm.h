// OrvoExpressionTerm: a node of a small binary expression tree over named parameters, with
// constant folding, algebraic simplification, infix printing with minimal parentheses, an
// indented dump and matching against a flat in-order pattern.
//
// Ownership: a node owns its two children and destroys them with itself. Copy construction and
// assignment are shallow: the copy shares the children of the original, and only one of the two
// may destroy them (release the other's links, or let it go out of scope only if it has none).
// Not thread-safe; a tree belongs to one thread at a time.
#pragma once

#include "OrvoExport.h"
#include "OrvoString.h"

class OrvoStream;

// Node kinds; operator kinds are the character codes of the operators.
enum OrvoExpressionType : int {
  OrvoExpressionEmpty = 0,
  OrvoExpressionConstant = 1,
  OrvoExpressionName = 2,
  OrvoExpressionOpenBracket = '(',
  OrvoExpressionCloseBracket = ')',
  OrvoExpressionMultiply = '*',
  OrvoExpressionPlus = '+',
  OrvoExpressionComma = ',',
  OrvoExpressionMinus = '-',
  OrvoExpressionDivide = '/',
  OrvoExpressionInterval = '[',
  OrvoExpressionPower = '^'
};

// One record of a CheckTerm pattern: a null name and a value of 0.0 accept anything.
// A pattern is an array of records in in-order sequence ended by a record of type 0.
struct ORVO_EXPORT OrvoExpressionNode {
  OrvoExpressionType type;
  const char* name;
  double value;
};

class ORVO_EXPORT OrvoExpressionTerm {
 public:
  // --- Construction
  OrvoExpressionTerm();
  explicit OrvoExpressionTerm(double value);
  explicit OrvoExpressionTerm(const OrvoString& name);
  explicit OrvoExpressionTerm(OrvoExpressionType type);
  OrvoExpressionTerm(const OrvoExpressionTerm& other);  // shallow: shares the children
  OrvoExpressionTerm& operator=(const OrvoExpressionTerm& other);  // shallow
  ~OrvoExpressionTerm();

  static OrvoExpressionTerm* Create();
  static OrvoExpressionTerm* Create(double value);
  static OrvoExpressionTerm* Create(const OrvoString& name);
  static OrvoExpressionTerm* Create(OrvoExpressionType type);
  // Destroys the whole tree and sets the pointer to null.
  static void Destroy(OrvoExpressionTerm*& term);

  // --- Fields
  OrvoExpressionType GetType() const { return m_type; }
  void SetType(OrvoExpressionType type) { m_type = type; }
  OrvoExpressionTerm* GetLeft() const { return m_left; }
  void SetLeft(OrvoExpressionTerm* left) { m_left = left; }
  OrvoExpressionTerm* GetRight() const { return m_right; }
  void SetRight(OrvoExpressionTerm* right) { m_right = right; }
  const OrvoString& GetName() const { return m_name; }
  void SetName(const OrvoString& name) { m_name = name; }
  double GetValue() const { return m_value; }
  void SetValue(double value) { m_value = value; }

  // --- Printing
  // Binding priority; `left` is true when the node is a left operand.
  int GetPriority(unsigned char left) const;
  static unsigned char IsNeedParenthesis(const OrvoExpressionTerm* parent,
                                         const OrvoExpressionTerm* child, unsigned char left,
                                         unsigned char strict);
  // Infix form; strict also brackets operands of the same class ((a*b)*c).
  void Print(OrvoStream& stream, unsigned char strict);
  // One node per line, children indented by two more spaces.
  void Dump(OrvoStream& stream, int indent);

  // --- Simplification
  void SimplifyFullConstant();
  void SimplifyHalfConstant();
  void ReduceWithLeft();
  void ReduceWithRight();

  // --- Matching
  // Matches the tree in order against pattern from `index`; index ends after the last match.
  unsigned char CheckTerm(const OrvoExpressionNode* pattern, int& index);

 private:
  OrvoExpressionType m_type;
  OrvoExpressionTerm* m_left;
  OrvoExpressionTerm* m_right;
  OrvoString m_name;
  double m_value;
};
