#include "service/request_text.h"

#include "json_nesting.h"

namespace quarvel::kernel {

bool requestNestingAllowed(const std::string& requestText) {
  return jsonNestingWithin(requestText);
}

json safeRequestId(const json& request, bool nestingAllowed) {
  if (!request.is_object()) return nullptr;
  const auto it = request.find("id");
  if (it == request.end()) return nullptr;
  return it->is_primitive() || nestingAllowed ? *it : json();
}

json requestId(const std::string& requestText) {
  // Parsing and destroying a value are iterative in the JSON library; only copies recurse.
  const json request = json::parse(requestText, nullptr, false);
  return safeRequestId(request, requestNestingAllowed(requestText));
}

}  // namespace quarvel::kernel
