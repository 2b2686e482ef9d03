#pragma once
// The blocking file work of a save: temporary file beside the target, flush, rename over the
// target with retries, and the direct write that takes over when the rename keeps being refused.
#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

#include "system_calls.h"

namespace quarvel {

enum class DirectWriteResult {
  open_failed,   // the old file is untouched
  write_failed,  // the file was opened and may now be empty or partly written
  written,
};

struct DirectWriteOutcome {
  DirectWriteResult result = DirectWriteResult::written;
  int error = 0;             // errno of the failed step
  std::string system_error;  // what the failed step means, for the user (German)
};

// Writes `bytes` into `path` in place: opens without cutting (so a failed open loses nothing),
// then cuts to zero, writes everything, flushes to the disk and closes; a failure of any of
// these steps is a failure of the write.
DirectWriteOutcome write_file_direct(const std::string& path, std::string_view bytes,
                                     SystemCalls& calls = real_system_calls());

// The path of this process's temporary file for `target`, in the target's folder.
std::string temporary_path_for(const std::string& target);

// How a save treats the new file beyond its content.
struct SaveOptions {
  // Exactly these permission bits for the new file, from its creation on (before any byte is in
  // it), without touching the process's umask, which every thread shares. Without: the bits of
  // the file it replaces, or those the process gives new files.
  std::optional<mode_t> mode;
  // Whether the target is written in place when every rename of the complete temporary file is
  // refused. Without it such a save fails and the old file stays as it was: for files whose old
  // content is worth more than the new (a key that peers know).
  bool write_in_place_when_refused = true;
};

// Saves `bytes` to the absolute `path` so that the target holds its old or its complete new
// content. Returns nothing on success, else the German error text for the user, which says what
// became of the old file. The file is written in place only when the complete temporary file
// could not be renamed over the target.
std::optional<std::string> save_file_atomic(const std::string& path, std::string_view bytes,
                                            SystemCalls& calls = real_system_calls());
std::optional<std::string> save_file_atomic(const std::string& path, std::string_view bytes,
                                            const SaveOptions& options,
                                            SystemCalls& calls = real_system_calls());

}  // namespace quarvel
