#include "step_scan.h"

#include <algorithm>
#include <limits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace quarvel::kernel {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The parameter list of an entity (depth 1) costs the reader far more per item than a list
// further in: 50,000 parameters of one entity take 27 s, a list of 50,000 inside it 2.7 s.
constexpr double kParameterListWeight = 16;
constexpr double kSublistWeight = 10;

// One open list: its commas, and whether anything stands in it yet.
struct OpenList {
  std::size_t commas = 0;
  bool filled = false;
  std::size_t items() const { return filled ? commas + 1 : 0; }
};

class Scanner {
 public:
  Scanner(std::string_view text, const StepScanLimits& limits) : text_(text), limits_(limits) {
    open_.reserve(static_cast<std::size_t>(limits.maxNesting) + 1);
  }

  StepScan run() {
    if (readText() && resolveReferences()) walkChains();
    return std::move(scan_);
  }

 private:
  bool refuse(std::string why) {
    scan_.refusal = std::move(why);
    return false;
  }

  std::uint64_t readNumber(std::size_t& i) const {
    std::uint64_t value = 0;
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    while (i < text_.size() && isDigit(text_[i])) {
      const std::uint64_t digit = static_cast<std::uint64_t>(text_[i] - '0');
      value = value > (kMax - digit) / 10 ? kMax : value * 10 + digit;
      ++i;
    }
    return value;
  }

  // A number defined twice leaves the reader one of two entities and references it cannot
  // resolve, and it does not check every use of a field it could not fill.
  bool define(std::uint64_t id) {
    const auto [found, added] = index_.try_emplace(id, static_cast<std::uint32_t>(ids_.size()));
    if (!added) return refuse("#" + std::to_string(id) + " defined twice");
    ids_.push_back(id);
    current_ = found->second;
    return true;
  }

  void markFilled() {
    if (!open_.empty()) open_.back().filled = true;
  }

  bool endEntity() {
    scan_.quadraticWork +=
        kSublistWeight * static_cast<double>(sublists_) * static_cast<double>(sublists_);
    sublists_ = 0;
    current_ = kNone;
    return scan_.quadraticWork <= limits_.maxQuadraticWork || refuse("quadratic work");
  }

  // Strings end as the reader ends them: at a quote followed by a comma or a closing
  // parenthesis (spaces between), so that a doubled quote or a lone one inside stays text.
  std::size_t stringEnd(std::size_t i) const {
    const std::size_t n = text_.size();
    for (++i; i < n; ++i) {
      if (text_[i] != '\'') continue;
      std::size_t j = i + 1;
      while (j < n && (text_[j] == ' ' || text_[j] == '\n' || text_[j] == '\r')) ++j;
      if (j < n && (text_[j] == ')' || text_[j] == ',')) return i + 1;
    }
    return std::string_view::npos;
  }

  // "END-ISO…;" as the reader's lexer sees it: at the start of a token, in any case, followed by
  // digits and dashes up to a semicolon. Anything narrower would stop this look before the
  // reader stops.
  bool endsTheData(std::size_t i) const {
    const auto isNameChar = [](char c) {
      return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || isDigit(c) || c == '_';
    };
    if (i > 0 && isNameChar(text_[i - 1])) return false;
    static constexpr char kEnd[] = "END-ISO";
    for (std::size_t k = 0; k < 7; ++k) {
      if (i + k >= text_.size()) return false;
      const char c = text_[i + k];
      if ((c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c) != kEnd[k]) return false;
    }
    std::size_t j = i + 7;
    while (j < text_.size() && (isDigit(text_[j]) || text_[j] == '-')) ++j;
    return j < text_.size() && text_[j] == ';';
  }

  static bool isWordChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || isDigit(c) || c == '_' || c == '-';
  }

  // Inside parameters: numbers, enumerations, typed parameters, omitted values, binaries.
  static bool isParameterChar(char c) {
    return isWordChar(c) || c == '.' || c == '+' || c == '$' || c == '*' || c == '"' || c == '!';
  }

  // The reader recovers from a syntax error by skipping to the next semicolon, which can make
  // it see entities this look never saw (inside what looked like a string): a text that is not
  // plain Part 21 structure is refused rather than guessed at.
  bool readText() {
    enum class Top { free, afterEquals, name, nameEnded, afterClose };
    Top top = Top::free;
    const std::size_t n = text_.size();
    std::size_t i = 0;
    while (i < n) {
      const char c = text_[i];
      if (c == '/' && i + 1 < n && text_[i + 1] == '*') {
        const std::size_t end = text_.find("*/", i + 2);
        if (end == std::string_view::npos) return refuse("open comment");
        i = end + 2;
        continue;
      }
      if (isSpace(c)) {
        if (top == Top::name) top = Top::nameEnded;
        ++i;
        continue;
      }
      if (open_.empty()) {
        if (c == '#' && top == Top::free) {
          ++i;
          if (i >= n || !isDigit(text_[i])) return refuse("syntax");
          const std::uint64_t id = readNumber(i);
          while (i < n && isSpace(text_[i])) ++i;
          if (i >= n || text_[i] != '=') return refuse("syntax");
          if (!define(id)) return false;
          ++scan_.entities;
          top = Top::afterEquals;
          ++i;
        } else if (isWordChar(c)) {
          if (top == Top::free && endsTheData(i)) break;  // the reader reads no further either
          if (top == Top::afterEquals) top = Top::name;
          if (top != Top::free && top != Top::name) return refuse("syntax");
          ++i;
        } else if (c == '(') {
          if (top == Top::afterClose) return refuse("syntax");
          if (!openList()) return false;
          ++i;
        } else if (c == ';') {
          if (top != Top::free && top != Top::afterClose) return refuse("syntax");
          if (top == Top::afterClose && !endEntity()) return false;
          top = Top::free;
          ++i;
        } else {
          return refuse("syntax");
        }
        continue;
      }
      if (c == '\'') {
        markFilled();
        const std::size_t end = stringEnd(i);
        if (end == std::string_view::npos) return refuse("open string");
        i = end;
      } else if (c == '#') {
        ++i;
        if (i >= n || !isDigit(text_[i])) return refuse("syntax");
        const std::uint64_t id = readNumber(i);
        markFilled();
        ++scan_.references;
        if (current_ != kNone) edges_.emplace_back(current_, id);
      } else if (c == '(') {
        if (!openList()) return false;
        ++i;
      } else if (c == ')') {
        const double items = static_cast<double>(open_.back().items());
        scan_.quadraticWork += (open_.size() == 1 ? kParameterListWeight : 1.0) * items * items;
        open_.pop_back();
        if (scan_.quadraticWork > limits_.maxQuadraticWork) return refuse("quadratic work");
        if (open_.empty()) top = Top::afterClose;
        ++i;
      } else if (c == ',') {
        OpenList& list = open_.back();
        ++list.commas;
        list.filled = true;
        scan_.longestList = std::max(scan_.longestList, list.items());
        if (list.items() > limits_.maxListItems) return refuse("list length");
        ++i;
      } else if (isParameterChar(c)) {
        markFilled();
        ++i;
      } else {
        return refuse("syntax");
      }
    }
    if (!open_.empty() || top != Top::free) return refuse("unfinished entity");
    return endEntity();
  }

  bool openList() {
    markFilled();
    if (static_cast<int>(open_.size()) >= limits_.maxNesting) return refuse("nesting");
    open_.emplace_back();
    scan_.deepestNesting = std::max(scan_.deepestNesting, static_cast<int>(open_.size()));
    if (open_.size() >= 2 && ++sublists_ > limits_.maxSublists) return refuse("sublists");
    scan_.mostSublists = std::max(scan_.mostSublists, sublists_);
    return true;
  }

  // The references of every entity, in the order they stand, as offsets into one array. A
  // reference to a number that is not defined leaves a field empty that the reader's transfer
  // then uses without a check (a loop whose edge is missing ends in a null access).
  bool resolveReferences() {
    const std::size_t nodes = ids_.size();
    first_.assign(nodes + 1, 0);
    for (const auto& [from, to] : edges_) {
      if (!index_.count(to)) return refuse("#" + std::to_string(to) + " not defined");
      ++first_[from + 1];
    }
    for (std::size_t k = 0; k < nodes; ++k) first_[k + 1] += first_[k];
    targets_.assign(first_[nodes], 0);
    std::vector<std::size_t> fill(first_.begin(), first_.end() - 1);
    for (const auto& [from, to] : edges_) targets_[fill[from]++] = index_.find(to)->second;
    edges_.clear();
    edges_.shrink_to_fit();
    return true;
  }

  // Depth-first without recursion (the point is not to overflow the stack here either): a
  // reference back to an entity still being walked is a cycle, and the longest chain below
  // each entity is kept so that every entity is walked once.
  bool walkChains() {
    const std::size_t nodes = ids_.size();
    enum : std::uint8_t { kNew, kWalking, kDone };
    std::vector<std::uint8_t> state(nodes, kNew);
    std::vector<std::size_t> chain(nodes, 1);
    std::vector<std::pair<std::uint32_t, std::size_t>> stack;  // node, next reference
    for (std::uint32_t root = 0; root < nodes; ++root) {
      if (state[root] != kNew) continue;
      stack.emplace_back(root, first_[root]);
      state[root] = kWalking;
      while (!stack.empty()) {
        auto& [node, next] = stack.back();
        if (next < first_[node + 1]) {
          const std::uint32_t target = targets_[next++];
          if (state[target] == kWalking) {
            return refuse("reference cycle through #" + std::to_string(ids_[target]));
          }
          if (state[target] == kNew) {
            if (stack.size() >= limits_.maxChain) return refuse("reference chain");
            state[target] = kWalking;
            stack.emplace_back(target, first_[target]);
          } else {
            chain[node] = std::max(chain[node], chain[target] + 1);
          }
          continue;
        }
        const std::uint32_t done = node;
        state[done] = kDone;
        stack.pop_back();
        scan_.longestChain = std::max(scan_.longestChain, chain[done]);
        if (chain[done] > limits_.maxChain) return refuse("reference chain");
        if (!stack.empty()) {
          const std::uint32_t parent = stack.back().first;
          chain[parent] = std::max(chain[parent], chain[done] + 1);
        }
      }
    }
    return true;
  }

  static constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

  std::string_view text_;
  const StepScanLimits& limits_;
  StepScan scan_;
  std::vector<OpenList> open_;
  std::uint32_t current_ = kNone;
  std::size_t sublists_ = 0;
  std::unordered_map<std::uint64_t, std::uint32_t> index_;
  std::vector<std::uint64_t> ids_;
  std::vector<std::pair<std::uint32_t, std::uint64_t>> edges_;
  std::vector<std::size_t> first_;
  std::vector<std::uint32_t> targets_;
};

}  // namespace

StepScan scanStepText(std::string_view text, const StepScanLimits& limits) {
  return Scanner(text, limits).run();
}

}  // namespace quarvel::kernel
