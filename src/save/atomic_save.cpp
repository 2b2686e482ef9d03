#include "atomic_save.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <system_error>
#include <thread>

namespace quarvel {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

// Waits before rename attempts 1 to 5: a scanner or sync client holding the file usually lets
// go within a second or so.
constexpr milliseconds kRenameWaits[] = {milliseconds(0), milliseconds(50), milliseconds(150),
                                         milliseconds(400), milliseconds(800)};

std::string describe(int error) { return std::generic_category().message(error); }

// Owns one open file descriptor.
class FileHandle {
 public:
  explicit FileHandle(int fd) : fd_(fd) {}
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  ~FileHandle() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Closes now and reports the error that close itself may bring (late write-back failures).
  int close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0 ? 0 : errno;
  }

 private:
  int fd_;
};

// Writes every byte; an interrupted write is repeated, a write that takes nothing is a failure.
// Returns 0 or the errno of the failure.
int write_all(int fd, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return EIO;
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

int sync_to_disk(int fd) {
  while (::fsync(fd) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

bool is_storage_full(int error) { return error == ENOSPC || error == EDQUOT; }

void remove_quietly(const std::string& path) { ::unlink(path.c_str()); }

// A rename is only durable once the folder entry is on the disk too; failures change nothing
// about the save's result.
void sync_folder_quietly(const std::string& folder) {
  FileHandle dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.valid()) ::fsync(dir.get());
}

// Creates the temporary file afresh and writes the complete content to it. The new file takes the
// permission bits of the file it replaces, so that saving never widens who may read it.
// Returns 0 or the errno of the failed step.
int write_temporary(const std::string& temporary, const std::string& target,
                    std::string_view bytes) {
  remove_quietly(temporary);
  FileHandle file(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
  if (!file.valid()) return errno;
  struct stat old {};
  if (::stat(target.c_str(), &old) == 0) ::fchmod(file.get(), old.st_mode & 07777);
  if (const int error = write_all(file.get(), bytes)) return error;
  if (const int error = sync_to_disk(file.get())) return error;
  return file.close();
}

// The final location of `path`: links followed where it exists, the path as given otherwise.
fs::path resolve_target(const std::string& path) {
  std::error_code error;
  fs::path canonical = fs::canonical(fs::path(path), error);
  if (!error) return canonical;
  return fs::path(path);
}

}  // namespace

DirectWriteOutcome write_file_direct(const std::string& path, std::string_view bytes) {
  FileHandle file(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666));
  if (!file.valid()) return {DirectWriteResult::open_failed, describe(errno)};
  int error = 0;
  while (::ftruncate(file.get(), 0) != 0) {
    if (errno != EINTR) {
      error = errno;
      break;
    }
  }
  if (!error) error = write_all(file.get(), bytes);
  if (!error) error = sync_to_disk(file.get());
  if (!error) error = file.close();
  if (error) return {DirectWriteResult::write_failed, describe(error)};
  return {DirectWriteResult::written, {}};
}

std::string temporary_path_for(const std::string& target) {
  const fs::path path(target);
  const std::string name =
      "." + path.filename().string() + "." + std::to_string(::getpid()) + ".tmp";
  return (path.parent_path() / name).string();
}

std::optional<std::string> save_file_atomic(const std::string& path, std::string_view bytes) {
  const fs::path target_path = resolve_target(path);
  std::error_code error;
  if (fs::is_directory(target_path, error)) return "Das ist ein Ordner, keine Datei.";
  const fs::path name = target_path.filename();
  if (name.empty() || name == "." || name == "..") return "Ungültiger Dateiname";

  const std::string target = target_path.string();
  const std::string temporary = temporary_path_for(target);

  if (const int failure = write_temporary(temporary, target, bytes)) {
    remove_quietly(temporary);
    if (is_storage_full(failure))
      return "Der Datenträger ist voll. Die bisherige Datei ist unverändert.";
    const DirectWriteOutcome direct = write_file_direct(target, bytes);
    if (direct.result == DirectWriteResult::written) return std::nullopt;
    return direct.system_error;
  }

  for (const milliseconds wait : kRenameWaits) {
    if (wait.count() > 0) std::this_thread::sleep_for(wait);
    if (::rename(temporary.c_str(), target.c_str()) == 0) {
      sync_folder_quietly(target_path.parent_path().string());
      return std::nullopt;
    }
  }

  const DirectWriteOutcome direct = write_file_direct(target, bytes);
  switch (direct.result) {
    case DirectWriteResult::written:
      remove_quietly(temporary);
      return std::nullopt;
    case DirectWriteResult::write_failed:
      return direct.system_error + ". Der neue Stand liegt in " + temporary;
    case DirectWriteResult::open_failed:
      remove_quietly(temporary);
      return direct.system_error + " (Die bisherige Datei ist unverändert.)";
  }
  return std::nullopt;
}

}  // namespace quarvel
