#pragma once
// The file system calls of a save behind one seam: the program uses the real ones; tests put in
// a stand-in that makes one chosen call fail the way a broken disk or a full volume does, so
// that every checked result has a test that sees the check.
#include <sys/types.h>

#include <chrono>

namespace quarvel {

// Each call returns what its POSIX namesake returns and leaves the failure in errno.
class SystemCalls {
 public:
  virtual ~SystemCalls() = default;
  virtual int open(const char* path, int flags, mode_t mode);
  virtual ssize_t write(int fd, const void* data, size_t size);
  virtual int fsync(int fd);
  virtual int close(int fd);
  virtual int ftruncate(int fd, off_t length);
  virtual int fchmod(int fd, mode_t mode);
  virtual int rename(const char* from, const char* to);
  // Blocks the calling thread (the waits between rename attempts).
  virtual void wait(std::chrono::milliseconds time);
};

// The operating system's calls, shared by every save (the class keeps no state).
SystemCalls& real_system_calls();

}  // namespace quarvel
