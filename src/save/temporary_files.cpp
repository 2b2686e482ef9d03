#include "temporary_files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <optional>

namespace quarvel {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kDefaultNameMax = 255;

// FNV-1a, 64 bits: stable across builds and platforms, which a name found on disk later needs.
std::uint64_t name_hash(std::string_view name) {
  std::uint64_t hash = 0xcbf29ce484222325ull;
  for (const char c : name) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3ull;
  }
  return hash;
}

std::string hex16(std::uint64_t value) {
  static const char* digits = "0123456789abcdef";
  std::string text(16, '0');
  for (int i = 15; i >= 0; --i, value >>= 4) text[i] = digits[value & 15];
  return text;
}

// The longest beginning of `text` of at most `size` bytes that does not split a UTF-8 sequence.
std::string_view utf8_prefix(std::string_view text, std::size_t size) {
  if (size >= text.size()) return text;
  while (size > 0 && (static_cast<unsigned char>(text[size]) & 0xC0) == 0x80) --size;
  return text.substr(0, size);
}

std::size_t name_max_of(const std::string& folder) {
  const long limit = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
  return limit > 0 ? static_cast<std::size_t>(limit) : kDefaultNameMax;
}

// The process id a temporary file's name carries: the digits between the last "." before
// ".tmp" and ".tmp".
std::optional<pid_t> pid_in(std::string_view entry) {
  constexpr std::string_view kEnd = ".tmp";
  if (entry.size() <= kEnd.size() || entry.substr(entry.size() - kEnd.size()) != kEnd)
    return std::nullopt;
  const std::string_view stem = entry.substr(0, entry.size() - kEnd.size());
  const std::size_t dot = stem.rfind('.');
  if (dot == std::string_view::npos) return std::nullopt;
  const std::string_view digits = stem.substr(dot + 1);
  pid_t pid = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
  if (error != std::errc() || end != digits.data() + digits.size() || pid <= 0) return std::nullopt;
  return pid;
}

bool process_is_running(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

// True when nobody holds the save lock on `path`, a regular file (not a link).
bool unlocked_regular_file(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info {};
  bool free =
      ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  ::close(fd);
  return free;
}

}  // namespace

std::string temporary_name(std::string_view name, pid_t pid, std::size_t name_max) {
  const std::string end = "." + std::to_string(pid) + ".tmp";
  std::string full = "." + std::string(name) + end;
  if (full.size() <= name_max) return full;
  const std::string tag = "~" + hex16(name_hash(name));
  const std::size_t fixed = 1 + tag.size() + end.size();
  const std::size_t room = name_max > fixed ? name_max - fixed : 0;
  return "." + std::string(utf8_prefix(name, room)) + tag + end;
}

std::string temporary_path_for(const std::string& target, pid_t pid) {
  const fs::path path(target);
  const std::string folder = path.parent_path().string();
  return (path.parent_path() / temporary_name(path.filename().string(), pid, name_max_of(folder)))
      .string();
}

int lock_temporary(int fd) {
  const int lock = ::dup(fd);
  if (lock < 0) return -1;
  // The lock belongs to the open file, which `lock` keeps open after `fd` has been closed.
  if (::flock(lock, LOCK_EX | LOCK_NB) != 0) {
    ::close(lock);
    return -1;
  }
  return lock;
}

int remove_leftover_temporaries(const std::string& folder, std::string_view target_name,
                                pid_t own_pid) {
  const std::size_t name_max = name_max_of(folder);
  std::error_code error;
  fs::directory_iterator entries(folder.empty() ? fs::path(".") : fs::path(folder), error);
  if (error) return 0;
  int removed = 0;
  for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
    const fs::directory_entry& entry = *entries;
    const std::string name = entry.path().filename().string();
    if (name.empty() || name[0] != '.') continue;
    const std::optional<pid_t> pid = pid_in(name);
    if (!pid || *pid == own_pid || temporary_name(target_name, *pid, name_max) != name) continue;
    if (process_is_running(*pid) || !unlocked_regular_file(entry.path().string())) continue;
    if (::unlink(entry.path().c_str()) == 0) ++removed;
  }
  return removed;
}

}  // namespace quarvel
