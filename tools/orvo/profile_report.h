// The pieces the reports of `orvo profile` share (profile.cpp: text and JSON; profile_svg.cpp:
// the picture): text cut on character boundaries, numbers, call paths in report order.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "profile_model.h"

namespace OrvoTool {

// Names longer than this many characters are cut in the tables and labels.
constexpr std::size_t kMaxShownChars = 60;

// Characters of valid UTF-8 text (bytes that do not continue a character).
std::size_t CharCount(std::string_view text);
// At most max characters; a longer text keeps max - 1 and ends with an ellipsis.
std::string Shown(std::string_view text, std::size_t max = kMaxShownChars);
// Decimal text with a fixed number of decimals ("null" for a value that is not finite).
std::string Fixed(double value, int decimals);
// Microseconds as milliseconds with three decimals.
std::string Milliseconds(double microseconds);
// "12.5%".
std::string Share(double part, double all);
// "0.100 (run 1, thread 0)": the slowest call, its run and its thread as the file names it.
std::string Slowest(const Profile& p, const Totals& t);
// "A > B > C", or for a deep path its first and last names around the count left out.
std::string PathLabel(const Profile& p, const std::vector<std::uint32_t>& path);

// The call paths in the order of the reports (depth first, the longest total first), each with
// the path of nodes from the root down to it, without recursion.
template <class Visit>
void WalkPaths(const Profile& p, std::uint32_t maxDepth, Visit&& visit) {
  std::vector<std::uint32_t> pending = p.Children(0);
  std::reverse(pending.begin(), pending.end());
  std::vector<std::uint32_t> path;
  while (!pending.empty()) {
    const std::uint32_t node = pending.back();
    pending.pop_back();
    const PathNode& n = p.nodes[node];
    path.resize(n.depth - 1);
    path.push_back(node);
    visit(node, path);
    if (n.depth >= maxDepth) continue;
    const std::vector<std::uint32_t> children = p.Children(node);
    pending.insert(pending.end(), children.rbegin(), children.rend());
  }
}

// Writes the timeline and the flame chart of p as an SVG picture; false when it cannot.
bool WriteSvg(const std::string& fileName, const std::string& source, const Profile& p);

}  // namespace OrvoTool
