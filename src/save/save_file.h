#pragma once
// The host command `save_file`: writes one user file atomically (temporary file beside the
// target, flushed, renamed over it), falling back to a direct write when renames keep failing.
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "command_outcome.h"

namespace quarvel {

// Whether the page may write to a decoded absolute path: the host's file-access scope, so that
// saving reaches no folder that reading is refused (the host's own keys, the web view's data).
using PathPermission = std::function<bool(const std::string& path)>;

// The command as the dispatcher calls it with a raw body. `headers` carries lower-case names;
// `path` is the absolute target path, percent-encoded as the page's encodeURIComponent does it.
// A path that `permitted` refuses (or any path, when it is empty) is answered "Zugriff
// verweigert: …" and nothing is written. Blocks for the file work (up to about 1.4 s of rename
// retries): call it on a pool thread. Answers null on success, else one German error text.
CommandOutcome save_file(std::string_view body, const std::map<std::string, std::string>& headers,
                         const PathPermission& permitted);

// The answer for a call whose arguments arrived as JSON instead of a raw body: the path header is
// still checked first ("Ungültiger Pfad"), then the call is refused with "Ungültige Daten".
CommandOutcome save_file_without_body(const std::map<std::string, std::string>& headers);

}  // namespace quarvel
