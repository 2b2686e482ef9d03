#include "save_file.h"

#include <exception>
#include <optional>

#include "atomic_save.h"
#include "path_decoding.h"

namespace quarvel {
namespace {

constexpr const char* kInvalidPath = "Ungültiger Pfad";

// Checks the `path` header and returns the decoded absolute path, or nothing when the request
// must be answered "Ungültiger Pfad".
std::optional<std::string> checked_target(const std::map<std::string, std::string>& headers) {
  const auto header = headers.find("path");
  if (header == headers.end() || !is_header_text(header->second)) return std::nullopt;
  std::optional<std::string> decoded = percent_decode_path(header->second);
  if (!decoded || !is_absolute_path(*decoded)) return std::nullopt;
  return decoded;
}

// The blocking part of the command; a break-off of the job itself is answered with its own
// description rather than passed on as a crash of the host.
CommandOutcome save_file_job(const std::string& path, std::string_view bytes) {
  try {
    if (std::optional<std::string> error = save_file_atomic(path, bytes)) {
      return CommandOutcome::failure(std::move(*error));
    }
    return CommandOutcome::success();
  } catch (const std::exception& failure) {
    return CommandOutcome::failure(failure.what());
  }
}

}  // namespace

CommandOutcome save_file(std::string_view body, const std::map<std::string, std::string>& headers,
                         const PathPermission& permitted) {
  const std::optional<std::string> path = checked_target(headers);
  if (!path) return CommandOutcome::failure(kInvalidPath);
  // The same words as the file access's refusal: the page shows one text for one rule.
  if (!permitted || !permitted(*path))
    return CommandOutcome::failure("Zugriff verweigert: \u201E" + *path +
                                   "\u201C liegt nicht im erlaubten Bereich.");
  return save_file_job(*path, body);
}

CommandOutcome save_file_without_body(const std::map<std::string, std::string>& headers) {
  if (!checked_target(headers)) return CommandOutcome::failure(kInvalidPath);
  return CommandOutcome::failure("Ungültige Daten");
}

}  // namespace quarvel
