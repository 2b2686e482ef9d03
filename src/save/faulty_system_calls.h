#pragma once
// A stand-in for the system calls of a save that passes every call to the real file system
// except the ones a test names: those fail with the test's errno, the way a broken disk, a full
// volume or a file held by another program makes them fail.
#include <fcntl.h>

#include <cerrno>
#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "atomic_save.h"
#include "system_calls.h"

namespace quarvel::testing {

enum class Call { open, write, fsync, close, ftruncate, fchmod, rename };
// Which file a call is about, as seen from the save of one target.
enum class On { temporary, target, folder, any };

struct Fault {
  Call call;
  On on;
  int error;              // errno of the failure; 0 on a write: it takes no bytes
  int times = 1'000'000;  // how many matching calls fail before they pass again
};

class FaultySystemCalls : public SystemCalls {
 public:
  FaultySystemCalls(std::string target, std::vector<Fault> faults)
      : target_(std::move(target)),
        temporary_(temporary_path_for(target_)),
        folder_(target_.substr(0, target_.rfind('/'))),
        faults_(std::move(faults)) {}

  int open(const char* path, int flags, mode_t mode) override {
    const On on = classify(path);
    if (on == On::target && (flags & (O_WRONLY | O_RDWR))) target_write_opens++;
    if (const Fault* fault = take(Call::open, on)) return fail(fault->error);
    const int fd = SystemCalls::open(path, flags, mode);
    if (fd >= 0) files_[fd] = on;
    return fd;
  }
  ssize_t write(int fd, const void* data, size_t size) override {
    if (const Fault* fault = take(Call::write, files_[fd])) {
      if (fault->error == 0) return 0;
      return fail(fault->error);
    }
    return SystemCalls::write(fd, data, size);
  }
  int fsync(int fd) override {
    if (const Fault* fault = take(Call::fsync, files_[fd])) return fail(fault->error);
    return SystemCalls::fsync(fd);
  }
  int close(int fd) override {
    const On on = files_[fd];
    files_.erase(fd);
    const int result = SystemCalls::close(fd);  // the descriptor is gone even when close fails
    if (const Fault* fault = take(Call::close, on)) return fail(fault->error);
    return result;
  }
  int ftruncate(int fd, off_t length) override {
    if (const Fault* fault = take(Call::ftruncate, files_[fd])) return fail(fault->error);
    return SystemCalls::ftruncate(fd, length);
  }
  int fchmod(int fd, mode_t mode) override {
    if (const Fault* fault = take(Call::fchmod, files_[fd])) return fail(fault->error);
    return SystemCalls::fchmod(fd, mode);
  }
  int rename(const char* from, const char* to) override {
    renames++;
    if (const Fault* fault = take(Call::rename, classify(to))) return fail(fault->error);
    return SystemCalls::rename(from, to);
  }
  void wait(std::chrono::milliseconds time) override { waited += time; }

  int renames = 0;
  int target_write_opens = 0;  // attempts to open the target itself for writing (in place)
  std::chrono::milliseconds waited{0};

 private:
  On classify(const std::string& path) const {
    if (path == target_) return On::target;
    if (path == temporary_) return On::temporary;
    if (path == folder_) return On::folder;
    return On::any;
  }
  const Fault* take(Call call, On on) {
    for (Fault& fault : faults_) {
      if (fault.call == call && (fault.on == on || fault.on == On::any) && fault.times > 0) {
        fault.times--;
        return &fault;
      }
    }
    return nullptr;
  }
  static int fail(int error) {
    errno = error;
    return -1;
  }

  std::string target_;
  std::string temporary_;
  std::string folder_;
  std::vector<Fault> faults_;
  std::map<int, On> files_;
};

}  // namespace quarvel::testing
