#pragma once
// The blocking file work of a save: temporary file beside the target, flush, rename over the
// target with retries, and the direct write that takes over when renaming keeps failing.
#include <optional>
#include <string>
#include <string_view>

namespace quarvel {

enum class DirectWriteResult {
  open_failed,   // the old file is untouched
  write_failed,  // the file was opened and may now be empty or partly written
  written,
};

struct DirectWriteOutcome {
  DirectWriteResult result = DirectWriteResult::written;
  std::string system_error;  // the operating system's description of the failed step
};

// Writes `bytes` into `path` in place: opens without cutting (so a failed open loses nothing),
// then cuts to zero, writes everything and flushes to the disk.
DirectWriteOutcome write_file_direct(const std::string& path, std::string_view bytes);

// The path of the temporary file for `target`: ".<name>.<pid>.tmp" in the target's folder.
std::string temporary_path_for(const std::string& target);

// Saves `bytes` to the absolute `path` so that the target holds its old or its complete new
// content. Returns nothing on success, else the German error text for the user.
std::optional<std::string> save_file_atomic(const std::string& path, std::string_view bytes);

}  // namespace quarvel
