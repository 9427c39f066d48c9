// A fill-reducing column order for the sparse LU: nested dissection of the column graph (two
// columns are neighbours when a row holds both, the graph of A^T A). Each part of the graph is
// cut by a level set of a breadth-first search from a far node, at the level that halves the
// part; the two sides are ordered first (recursively), the cut last. A separator of a mesh-like
// structure (assemblies of parts) is small, so the elimination of each side fills only within
// it and the separators, which is what keeps the factors near n log n on two-dimensional
// assemblies. Parts below a size are left in their order.
#include <algorithm>
#include <vector>

#include "ORVMathematics.m/src/OrvoSparseLUInternal.h"

namespace OrvoInternal {

namespace {

// Parts of at most this many columns are not cut further (cutting them saves little fill).
constexpr int kSmallPart = 64;

struct ColumnGraph {
  std::vector<int> start, adjacent;
};

ColumnGraph BuildColumnGraph(const SparsePattern& a) {
  SparsePattern rows;
  TransposePattern(a, rows);
  ColumnGraph g;
  g.start.assign(a.n + 1, 0);
  std::vector<int> mark(a.n, -1);
  std::vector<std::vector<int>> lists(a.n);
  for (int j = 0; j < a.n; ++j) {
    mark[j] = j;
    for (int t = a.start[j]; t < a.start[j + 1]; ++t) {
      const int i = a.index[t];
      for (int u = rows.start[i]; u < rows.start[i + 1]; ++u) {
        const int c = rows.index[u];
        if (mark[c] == j) continue;
        mark[c] = j;
        lists[j].push_back(c);
      }
    }
  }
  for (int j = 0; j < a.n; ++j) g.start[j + 1] = g.start[j] + static_cast<int>(lists[j].size());
  g.adjacent.reserve(g.start[a.n]);
  for (const auto& l : lists) g.adjacent.insert(g.adjacent.end(), l.begin(), l.end());
  return g;
}

class Dissection {
 public:
  Dissection(const ColumnGraph& g, int n) : m_g(g), m_part(n, -1), m_level(n, -1) {}

  // Orders the columns listed in nodes and appends them to order (an explicit stack, not
  // recursion: the depth of the cuts is not bounded for long, thin structures).
  void Order(std::vector<int> nodes, int id, std::vector<int>& order) {
    struct Task {
      std::vector<int> nodes;
      bool emit;  // a separator (or a small part) to append as it is
    };
    std::vector<Task> stack;
    stack.push_back({std::move(nodes), false});
    while (!stack.empty()) {
      Task task = std::move(stack.back());
      stack.pop_back();
      if (task.emit || static_cast<int>(task.nodes.size()) <= kSmallPart) {
        order.insert(order.end(), task.nodes.begin(), task.nodes.end());
        continue;
      }
      std::vector<int> first, second, cut;
      Cut(task.nodes, ++id, first, second, cut);
      // Popped in reverse: first side, second side, then the cut.
      stack.push_back({std::move(cut), true});
      stack.push_back({std::move(second), false});
      stack.push_back({std::move(first), false});
    }
  }

 private:
  // Breadth-first levels from start within the part marked id; returns the nodes in visiting
  // order (the reached component).
  std::vector<int> Levels(int start, int id) {
    std::vector<int> visited(1, start);
    m_level[start] = 0;
    for (std::size_t h = 0; h < visited.size(); ++h) {
      const int v = visited[h];
      for (int t = m_g.start[v]; t < m_g.start[v + 1]; ++t) {
        const int w = m_g.adjacent[t];
        if (m_part[w] != id || m_level[w] >= 0) continue;
        m_level[w] = m_level[v] + 1;
        visited.push_back(w);
      }
    }
    return visited;
  }

  void ClearLevels(const std::vector<int>& nodes) {
    for (const int v : nodes) m_level[v] = -1;
  }

  // Splits nodes into two sides and the level set between them. A part that is not connected
  // is split into its first component and the rest, with an empty cut.
  void Cut(const std::vector<int>& nodes, int id, std::vector<int>& first, std::vector<int>& second,
           std::vector<int>& cut) {
    for (const int v : nodes) m_part[v] = id;
    std::vector<int> reached = Levels(nodes[0], id);
    // The last node reached is far from the first: the levels from it are deep and narrow.
    const int far = reached.back();
    ClearLevels(reached);
    reached = Levels(far, id);
    if (reached.size() < nodes.size()) {
      first = reached;
      for (const int v : nodes)
        if (m_level[v] < 0) second.push_back(v);
      ClearLevels(reached);
      return;
    }
    const int depth = m_level[reached.back()];
    std::vector<int> count(depth + 2, 0);
    for (const int v : reached) ++count[m_level[v]];
    int middle = 0;
    for (int seen = 0;
         middle <= depth && 2 * (seen + count[middle]) < static_cast<int>(nodes.size()); ++middle)
      seen += count[middle];
    for (const int v : reached) {
      const int level = m_level[v];
      (level < middle ? first : level == middle ? cut : second).push_back(v);
    }
    ClearLevels(reached);
  }

  const ColumnGraph& m_g;
  std::vector<int> m_part, m_level;
};

}  // namespace

std::vector<int> DissectionColumnOrder(const SparsePattern& a) {
  const ColumnGraph g = BuildColumnGraph(a);
  std::vector<int> nodes(a.n);
  for (int j = 0; j < a.n; ++j) nodes[j] = j;
  std::vector<int> order;
  order.reserve(a.n);
  Dissection d(g, a.n);
  d.Order(std::move(nodes), 0, order);
  return order;
}

}  // namespace OrvoInternal
