#pragma once
// A real write failure for tests, without root or a small file system: while a FileSizeLimit
// lives, the kernel lets this process make no file longer than the limit. A write across it takes
// what fits and the next one fails with EFBIG, so a file is cut off the way a full disk cuts it.
// The kernel signals each refused write to the writing thread; the signal is caught (instead of
// ending the process) and the process's umask at the first refusal kept, so that a test can see
// what the code under test had done to the umask while it was writing.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string_view>

namespace quarvel::testing {

class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    status_length() = 0;
    struct sigaction caught {};
    caught.sa_handler = &FileSizeLimit::refused;
    sigemptyset(&caught.sa_mask);
    ::sigaction(SIGXFSZ, &caught, &previous_action_);
    ::getrlimit(RLIMIT_FSIZE, &previous_limit_);
    struct rlimit limit = previous_limit_;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &previous_limit_);
    ::sigaction(SIGXFSZ, &previous_action_, nullptr);
  }

  // Whether a write was refused since the limit was set.
  bool refused_a_write() const { return status_length() > 0; }

  // The umask when the first write was refused, or nothing when none was (or the system does not
  // show it).
  std::optional<mode_t> umask_at_refusal() const {
    const std::string_view status(status_text(), status_length());
    const std::size_t at = status.find("Umask:\t");
    if (at == std::string_view::npos) return std::nullopt;
    mode_t mask = 0;
    for (std::size_t i = at + 7; i < status.size() && status[i] >= '0' && status[i] <= '7'; ++i)
      mask = mask * 8 + static_cast<mode_t>(status[i] - '0');
    return mask;
  }

 private:
  static char* status_text() {
    static char text[4096];
    return text;
  }
  static volatile sig_atomic_t& status_length() {
    static volatile sig_atomic_t length = 0;
    return length;
  }
  // Runs in the signal handler: only calls that are safe there.
  static void refused(int) {
    if (status_length() > 0) return;
    const int saved_errno = errno;
    const int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    const ssize_t n = ::read(fd, status_text(), 4095);
    ::close(fd);
    status_length() = n > 0 ? static_cast<sig_atomic_t>(n) : 0;
    errno = saved_errno;
  }

  struct sigaction previous_action_ {};
  struct rlimit previous_limit_ {};
};

}  // namespace quarvel::testing
