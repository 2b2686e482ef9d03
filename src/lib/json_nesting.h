#pragma once
// How deeply a JSON text nests, found by one pass over its bytes before anything parses or walks
// it: copying, printing and comparing JSON values recurse once per level, so a short text nested
// a hundred thousand levels deep would exhaust the stack of whoever handles it.
#include <string_view>

namespace quarvel {

// Real messages nest a handful of levels; this leaves room for any of them.
inline constexpr int kMaxJsonNesting = 64;

// False when some array or object lies more than `limit` levels deep. Brackets inside strings do
// not count; a text that is not JSON at all may pass and is then refused by the parser.
inline bool jsonNestingWithin(std::string_view text, int limit = kMaxJsonNesting) {
  int depth = 0;
  bool in_string = false;
  bool escaped = false;
  for (const char c : text) {
    if (in_string) {
      if (escaped)
        escaped = false;
      else if (c == '\\')
        escaped = true;
      else if (c == '"')
        in_string = false;
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return false;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return true;
}

}  // namespace quarvel
