#pragma once
// Reading the `path` header of a save request: which bytes it may hold, how its percent escapes
// decode, and when the decoded path counts as absolute.
#include <optional>
#include <string>
#include <string_view>

namespace quarvel {

// True when every byte is TAB or visible ASCII (9, 32..126).
bool is_header_text(std::string_view text);

// Decodes "%XX" escapes byte by byte; every other byte stays as it is (a "+" stays a "+").
// Fails (nullopt) on a "%" without two hexadecimal digits after it, on decoded bytes that are not
// valid UTF-8, and on a decoded NUL byte, which no file name can hold and which would otherwise cut
// the path short at the system call.
std::optional<std::string> percent_decode_path(std::string_view text);

// On this platform a path is absolute when it begins with "/".
bool is_absolute_path(std::string_view path);

}  // namespace quarvel
