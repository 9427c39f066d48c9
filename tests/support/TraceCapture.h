// Test helpers around the trace stream (standard output) and the assertion mode.
#pragma once

#include <iostream>
#include <sstream>
#include <streambuf>
#include <string>

#include "OrvoGlobalParameters.h"

// Collects what the trace stream (standard output) receives while it lives.
class TraceCapture {
 public:
  TraceCapture() : previous_(std::cout.rdbuf(text_.rdbuf())) {}
  ~TraceCapture() { std::cout.rdbuf(previous_); }
  TraceCapture(const TraceCapture&) = delete;
  TraceCapture& operator=(const TraceCapture&) = delete;
  std::string Text() const { return text_.str(); }

 private:
  std::ostringstream text_;
  std::streambuf* previous_;
};

// Reports of broken preconditions go to the trace stream for the object's lifetime.
class TraceAsserts {
 public:
  TraceAsserts() : previous_(GetGlobalParameters().GetAssertMode()) {
    GetGlobalParameters().SetAssertMode(OrvoAssertMode_TRACE);
  }
  ~TraceAsserts() { GetGlobalParameters().SetAssertMode(previous_); }
  TraceAsserts(const TraceAsserts&) = delete;
  TraceAsserts& operator=(const TraceAsserts&) = delete;

 private:
  OrvoAssertMode previous_;
};

// What the trace stream receives while action runs, with broken preconditions reported there.
template <class Action>
std::string TraceOf(Action&& action) {
  TraceAsserts asserts;
  TraceCapture out;
  action();
  return out.Text();
}
