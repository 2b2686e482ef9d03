/*
 * Passes file operations straight to the operating system; a short write or an interrupted call is
 * not retried here, so callers get the raw result and errno.
 */
#include "system_calls.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <thread>

namespace quarvel {

int SystemCalls::open(const char* path, int flags, mode_t mode) {
  return ::open(path, flags, mode);
}
ssize_t SystemCalls::write(int fd, const void* data, size_t size) {
  return ::write(fd, data, size);
}
int SystemCalls::fsync(int fd) { return ::fsync(fd); }
int SystemCalls::close(int fd) { return ::close(fd); }
int SystemCalls::ftruncate(int fd, off_t length) { return ::ftruncate(fd, length); }
int SystemCalls::fchmod(int fd, mode_t mode) { return ::fchmod(fd, mode); }
int SystemCalls::rename(const char* from, const char* to) { return ::rename(from, to); }
void SystemCalls::wait(std::chrono::milliseconds time) { std::this_thread::sleep_for(time); }

SystemCalls& real_system_calls() {
  // Constructed once, on the first call, even when several threads race; callers all share this
  // instance.
  static SystemCalls calls;
  return calls;
}

}  // namespace quarvel
