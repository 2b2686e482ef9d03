#pragma once
// A request's JSON text before any operation sees it: the refusal for texts that are no request
// or nest too deeply, and the id the reply carries.

#include <string>

#include "service/geometry_service.h"

namespace quarvel::kernel {

inline constexpr const char* kInvalidRequest = "Ungültige Anfrage an den Geometriekern.";

// Deeper than any operation needs: such requests are refused before their arguments are copied
// or their operation's name printed, both of which recurse once per level.
bool requestNestingAllowed(const std::string& requestText);

// The id of a parsed request when it can be copied safely: always when it is a plain value, and
// otherwise only when the request nests within the limit; null when there is none.
json safeRequestId(const json& request, bool nestingAllowed);

// The id a reply to this request text carries (null for a text that is no request).
json requestId(const std::string& requestText);

}  // namespace quarvel::kernel
