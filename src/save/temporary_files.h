#pragma once
// The temporary file a save writes beside its target: its name, and the clean-up of the ones
// that saves of ended processes left behind.
#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace quarvel {

// ".<name>.<pid>.tmp". When that is longer than `name_max` bytes (the folder's limit for one
// name), the name is cut at a character boundary and followed by "~" and 16 hexadecimal digits
// of a hash of the whole name, so that the temporary file stays within the limit, stays
// recognisable by its start and end, and differs for names that share a long beginning.
std::string temporary_name(std::string_view name, pid_t pid, std::size_t name_max);

// The temporary file for the target path `target` in process `pid`, within the limit of the
// target's folder.
std::string temporary_path_for(const std::string& target, pid_t pid);

// Locks the temporary file open as `fd` for as long as the returned descriptor stays open, also
// after `fd` itself is closed: a save holds it until its file is renamed or deleted, so that a
// save on another computer sharing the folder does not take it for a leftover. Returns -1 where
// the file system has no locks, which only loses that guard.
int lock_temporary(int fd);

// Deletes the temporary files of earlier saves of `target_name` in `folder` whose process has
// ended: those of a living process (this one included) and those another program holds locked
// (a save on another computer sharing the folder) stay. Failures are ignored. Returns how many
// were deleted.
int remove_leftover_temporaries(const std::string& folder, std::string_view target_name,
                                pid_t own_pid);

}  // namespace quarvel
