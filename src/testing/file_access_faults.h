#pragma once
// Real failures to open a file, for tests that run as root (where file modes refuse nothing):
// the kernel itself refuses, so the code under test meets the errno a permission hiccup or an
// exhausted descriptor table gives, through its ordinary system calls.
#include <fcntl.h>
#include <linux/landlock.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <thread>

namespace quarvel::testing {

// Whether the kernel enforces Landlock, which `run_unable_to_read` needs.
inline bool can_refuse_reads() {
  return ::syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION) >= 1;
}

// Runs `work` on a thread of its own that may open no regular file for reading (EACCES), while
// it may still create, write, rename and remove files: it can save over a file it cannot read
// back. Only that thread is restricted; the call returns when `work` is done. False when the
// restriction could not be set up (then `work` did not run).
inline bool run_unable_to_read(const std::function<void()>& work) {
  bool restricted = false;
  std::thread worker([&] {
    landlock_ruleset_attr rules{};
    rules.handled_access_fs = LANDLOCK_ACCESS_FS_READ_FILE;  // and no rule that grants it
    const int ruleset =
        static_cast<int>(::syscall(SYS_landlock_create_ruleset, &rules, sizeof rules, 0));
    if (ruleset < 0) return;
    restricted = ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
                 ::syscall(SYS_landlock_restrict_self, ruleset, 0) == 0;
    ::close(ruleset);
    if (restricted) work();
  });
  worker.join();
  return restricted;
}

// While it lives, the process may open no further file (EMFILE): its descriptor limit is set to
// the lowest free descriptor.
class NoFreeDescriptors {
 public:
  NoFreeDescriptors() {
    ::getrlimit(RLIMIT_NOFILE, &previous_);
    const int lowest_free = ::fcntl(0, F_DUPFD, 0);
    ::close(lowest_free);
    rlimit limit = previous_;
    limit.rlim_cur = static_cast<rlim_t>(lowest_free);
    ::setrlimit(RLIMIT_NOFILE, &limit);
  }
  NoFreeDescriptors(const NoFreeDescriptors&) = delete;
  NoFreeDescriptors& operator=(const NoFreeDescriptors&) = delete;
  ~NoFreeDescriptors() { ::setrlimit(RLIMIT_NOFILE, &previous_); }

  // Whether opening a file is refused now, as it should be.
  static bool refuses_opens() {
    const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (fd >= 0) ::close(fd);
    return fd < 0 && errno == EMFILE;
  }

 private:
  rlimit previous_{};
};

}  // namespace quarvel::testing
