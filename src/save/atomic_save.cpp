#include "atomic_save.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <system_error>

#include "system_error_text.h"
#include "temporary_files.h"

namespace quarvel {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

// Waits before rename attempts 1 to 5: a scanner or sync client holding the file usually lets
// go within a second or so.
constexpr milliseconds kRenameWaits[] = {milliseconds(0), milliseconds(50), milliseconds(150),
                                         milliseconds(400), milliseconds(800)};

constexpr const char* kOldFileUnchanged = " Die bisherige Datei ist unverändert.";

// Owns one open file descriptor.
class FileHandle {
 public:
  FileHandle(SystemCalls& calls, int fd) : calls_(calls), fd_(fd) {}
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  ~FileHandle() {
    if (fd_ >= 0) calls_.close(fd_);
  }
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Closes now and returns 0 or the errno that close itself brings: a file system may report a
  // failed write-back only there.
  int close() {
    const int fd = fd_;
    fd_ = -1;
    return calls_.close(fd) == 0 ? 0 : errno;
  }

 private:
  SystemCalls& calls_;
  int fd_;
};

// Keeps the save lock of a temporary file until the save is over.
class LockHandle {
 public:
  explicit LockHandle(int fd = -1) : fd_(fd) {}
  LockHandle(const LockHandle&) = delete;
  LockHandle& operator=(const LockHandle&) = delete;
  LockHandle& operator=(LockHandle&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  ~LockHandle() {
    if (fd_ >= 0) ::close(fd_);
  }

 private:
  int fd_;
};

// Writes every byte; an interrupted write is repeated, a write that takes nothing is a failure.
// Returns 0 or the errno of the failure.
int write_all(SystemCalls& calls, int fd, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = calls.write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return EIO;
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

int sync_to_disk(SystemCalls& calls, int fd) {
  while (calls.fsync(fd) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

void remove_quietly(const std::string& path) { ::unlink(path.c_str()); }

// A rename lasts only once the folder entry is on the disk too. Returns 0, or the errno of a
// flush that failed; folders that cannot be opened for it, or file systems that do not flush
// folders, count as flushed.
int sync_folder(SystemCalls& calls, const std::string& folder) {
  FileHandle dir(calls, calls.open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0));
  if (!dir.valid()) return 0;
  const int error = sync_to_disk(calls, dir.get());
  if (error == EINVAL || error == ENOTSUP || error == EOPNOTSUPP || error == EBADF) return 0;
  return error;
}

// The renames that another program or the mount layout refuses, where writing the target in
// place still works: a file held or mounted into place, a folder that only lets the owner
// replace entries.
bool rename_refused(int error) {
  return error == EBUSY || error == EXDEV || error == EACCES || error == EPERM || error == ETXTBSY;
}

// Gives the file open as `fd` the permission bits `wanted`. Returns 0, or the errno of a refused
// change that would leave the file open to more than `wanted` (where the file system fixes the
// bits for every file, nothing widens).
int narrow_permissions(SystemCalls& calls, int fd, mode_t wanted) {
  if (calls.fchmod(fd, wanted) == 0) return 0;
  const int error = errno;
  struct stat now {};
  if (::fstat(fd, &now) == 0 && (now.st_mode & 07777 & ~wanted) == 0) return 0;
  return error;
}

// The permission bits the new file must have: the asked ones, else those of the file it
// replaces, so that saving never widens who may read it; nothing for a new file without asked
// bits.
std::optional<mode_t> wanted_permissions(const std::string& target, const SaveOptions& options) {
  if (options.mode) return *options.mode & 07777;
  struct stat old {};
  if (::stat(target.c_str(), &old) != 0) return std::nullopt;
  return old.st_mode & 07777;
}

// Creates the temporary file afresh with the permission bits the options and the old file ask for
// and writes the complete content to it; `lock` then keeps it marked as in use until the save is
// over. Asked bits are given at creation already, so the file is never open to more, not even
// before they are set. Returns 0 or the errno of the failed step.
int write_temporary(SystemCalls& calls, const std::string& temporary, const std::string& target,
                    const SaveOptions& options, std::string_view bytes, LockHandle& lock) {
  remove_quietly(temporary);
  FileHandle file(calls, calls.open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                                    options.mode.value_or(0666)));
  if (!file.valid()) return errno;
  lock = LockHandle(lock_temporary(file.get()));
  if (const std::optional<mode_t> wanted = wanted_permissions(target, options)) {
    if (const int error = narrow_permissions(calls, file.get(), *wanted)) return error;
  }
  if (const int error = write_all(calls, file.get(), bytes)) return error;
  if (const int error = sync_to_disk(calls, file.get())) return error;
  return file.close();
}

// The final location of `path`: links followed where it exists, the path as given otherwise.
fs::path resolve_target(const std::string& path) {
  std::error_code error;
  fs::path canonical = fs::canonical(fs::path(path), error);
  if (!error) return canonical;
  return fs::path(path);
}

// The direct write; with `mode`, the file gets exactly these bits before its old content is cut.
DirectWriteOutcome write_direct(const std::string& path, std::string_view bytes,
                                std::optional<mode_t> mode, SystemCalls& calls) {
  FileHandle file(calls,
                  calls.open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, mode.value_or(0666)));
  int error = file.valid() ? 0 : errno;
  if (!error && mode) error = narrow_permissions(calls, file.get(), *mode);
  if (error) return {DirectWriteResult::open_failed, error, system_error_text(error)};
  while (calls.ftruncate(file.get(), 0) != 0) {
    if (errno != EINTR) {
      error = errno;
      break;
    }
  }
  if (!error) error = write_all(calls, file.get(), bytes);
  if (!error) error = sync_to_disk(calls, file.get());
  if (!error) error = file.close();
  if (error) return {DirectWriteResult::write_failed, error, system_error_text(error)};
  return {DirectWriteResult::written, 0, {}};
}

}  // namespace

DirectWriteOutcome write_file_direct(const std::string& path, std::string_view bytes,
                                     SystemCalls& calls) {
  return write_direct(path, bytes, std::nullopt, calls);
}

std::string temporary_path_for(const std::string& target) {
  return quarvel::temporary_path_for(target, ::getpid());
}

std::optional<std::string> save_file_atomic(const std::string& path, std::string_view bytes,
                                            SystemCalls& calls) {
  return save_file_atomic(path, bytes, SaveOptions{}, calls);
}

std::optional<std::string> save_file_atomic(const std::string& path, std::string_view bytes,
                                            const SaveOptions& options, SystemCalls& calls) {
  const fs::path target_path = resolve_target(path);
  std::error_code error;
  if (fs::is_directory(target_path, error)) return "Das ist ein Ordner, keine Datei.";
  const fs::path name = target_path.filename();
  if (name.empty() || name == "." || name == "..") return "Ungültiger Dateiname";

  const std::string target = target_path.string();
  const std::string folder = target_path.parent_path().string();
  const std::string temporary = temporary_path_for(target);
  remove_leftover_temporaries(folder, name.string(), ::getpid());

  // The old file is not touched before the complete new content is on the disk beside it.
  LockHandle lock;
  if (const int failure = write_temporary(calls, temporary, target, options, bytes, lock)) {
    remove_quietly(temporary);
    return system_error_text(failure) + kOldFileUnchanged;
  }

  int refusal = 0;
  for (const milliseconds wait : kRenameWaits) {
    if (wait.count() > 0) calls.wait(wait);
    if (calls.rename(temporary.c_str(), target.c_str()) == 0) {
      if (const int failure = sync_folder(calls, folder)) {
        return system_error_text(failure) +
               " Die Datei ist ersetzt, ihr neuer Stand ist aber vielleicht nicht dauerhaft "
               "gespeichert.";
      }
      return std::nullopt;
    }
    refusal = errno;
    if (!rename_refused(refusal) || !options.write_in_place_when_refused) {
      remove_quietly(temporary);
      return system_error_text(refusal) + kOldFileUnchanged;
    }
  }

  const DirectWriteOutcome direct = write_direct(target, bytes, options.mode, calls);
  switch (direct.result) {
    case DirectWriteResult::written:
      remove_quietly(temporary);
      return std::nullopt;
    case DirectWriteResult::write_failed:
      return direct.system_error + " Der neue Stand liegt in " + temporary;
    case DirectWriteResult::open_failed:
      remove_quietly(temporary);
      return direct.system_error + " (Die bisherige Datei ist unverändert.)";
  }
  return "Das Speichern ist abgebrochen.";
}

}  // namespace quarvel
