#pragma once
// A look over STEP text before Open CASCADE's reader gets it. That reader recurses along
// references and nested lists (a file that names itself, or nests 200,000 lists, overflows the
// stack) and its time grows with the square of long lists and of the parameters of one entity
// (one list of 2,000,000 references keeps it busy for hours). The look is linear in the text and
// refuses what the reader could not get through in a few seconds without crashing.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quarvel::kernel {

struct StepScanLimits {
  // Parentheses open at once; real files nest four or five deep.
  int maxNesting = 32;
  // Entities in the longest chain of references; real files have a few dozen. The reader
  // recurses along such chains and overflows a 1 MB stack at a few thousand.
  std::size_t maxChain = 1000;
  // Items of one list (at any level): a shell of 50,000 faces still reads in under 3 s.
  std::size_t maxListItems = 50'000;
  // Lists inside one entity (a surface's rows of poles, a triangulation's triangles).
  std::size_t maxSublists = 5'000;
  // The reader's work that grows with the square of list lengths and sublist counts, summed
  // over the file: n² per list of n items, 10·s² per entity with s lists. 7.5e9 are about 5 s.
  double maxQuadraticWork = 7.5e9;
};

struct StepScan {
  std::size_t entities = 0;
  std::size_t references = 0;
  int deepestNesting = 0;
  std::size_t longestChain = 0;
  std::size_t longestList = 0;
  std::size_t mostSublists = 0;
  double quadraticWork = 0;
  // Why the text would be refused, for logs and tests (not user text); empty when it passes.
  std::string refusal;
};

StepScan scanStepText(std::string_view text, const StepScanLimits& limits = {});

}  // namespace quarvel::kernel
