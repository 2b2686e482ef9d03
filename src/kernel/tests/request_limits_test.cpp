// What the kernel does with input no host would send: frames that declare more than a frame may
// hold, and requests nested far deeper than any operation needs. It must neither wait for bytes
// that will never make sense nor crash, and a refused request must not cost the shapes it holds.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <thread>

#include "frame_head.h"
#include "kernel_harness.h"
#include "protocol/frame.h"

extern char** environ;

namespace quarvel::kernel::testing {
namespace {

// A kernel process on plain pipes, without the host's client in between.
class RawKernel {
 public:
  RawKernel() {
    int in[2], out[2], err[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0 || ::pipe(err) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]})
      posix_spawn_file_actions_addclose(&actions, fd);
    char* argv[] = {const_cast<char*>(QUARVEL_KERNEL_EXE), nullptr};
    const int spawned = posix_spawn(&pid_, QUARVEL_KERNEL_EXE, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    toKernel_ = in[1];
    fromKernel_ = out[0];
    errors_ = err[0];
    if (spawned != 0) throw std::runtime_error("spawn");
    ::fcntl(errors_, F_SETFL, O_NONBLOCK);
  }

  ~RawKernel() {
    if (pid_ > 0 && !exited_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    for (int fd : {toKernel_, fromKernel_, errors_}) ::close(fd);
  }

  std::optional<Frame> readFrame() { return kernel::readFrame(fromKernel_, decoder_); }

  bool write(const std::string& bytes) { return writeAll(toKernel_, bytes.data(), bytes.size()); }

  // The exit code once the process has ended within `limit`, or nothing while it still runs.
  std::optional<int> exitWithin(std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        exited_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return std::nullopt;
  }

  std::string errorOutput() {
    std::string text;
    char chunk[4096];
    ssize_t n;
    while ((n = ::read(errors_, chunk, sizeof chunk)) > 0) text.append(chunk, n);
    return text;
  }

 private:
  pid_t pid_ = -1;
  bool exited_ = false;
  int toKernel_ = -1, fromKernel_ = -1, errors_ = -1;
  FrameDecoder decoder_;
};

TEST(KernelInput, AFrameDeclaringMoreThanTheLimitEndsTheKernelAtOnce) {
  const std::string request = encodeFrame(Frame{R"({"id":1,"op":"box","args":[[0,0,0],[1,1,1]]})"});
  struct Case {
    const char* what;
    std::string head;
  };
  const Case cases[] = {
      {"JSON length 0xFFFFFFF0", frameHead(0xFFFFFFF0u, 0, {})},
      {"block of 0xFFFFFFF0 bytes", frameHead(2, 1, {0xFFFFFFF0u})},
      {"absurd block count", frameHead(2, 0x7FFFFFFFu, {})},
  };
  for (const auto& c : cases) {
    RawKernel kernel;
    ASSERT_TRUE(kernel.readFrame().has_value()) << "ready message";
    // A valid request follows the broken frame; the kernel must not read on in the hope of
    // reaching the declared length, and it must not answer.
    ASSERT_TRUE(kernel.write(c.head + request)) << c.what;
    const auto code = kernel.exitWithin(std::chrono::seconds(10));
    ASSERT_TRUE(code.has_value()) << c.what << ": the kernel still waits";
    EXPECT_EQ(*code, 1) << c.what;
    const std::string errors = kernel.errorOutput();
    EXPECT_EQ(errors.rfind("quarvel-kernel: ", 0), 0u) << c.what << ": " << errors;
    EXPECT_EQ(errors.find('\n'), errors.size() - 1) << c.what << ": one line, " << errors;
  }
}

TEST(KernelInput, DeeplyNestedRequestsAreRefusedAndTheKernelKeepsItsShapes) {
  KernelHarness kernel;
  ASSERT_EQ(kernel.ok("box", json::parse("[[0,0,0],[10,10,10]]")), "k1");
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  struct Case {
    const char* where;
    std::string text;
    json id;  // the id the refusal carries
  };
  const Case cases[] = {
      {"args", R"({"id":7,"op":"box","args":)" + deep + "}", 7},
      {"args in a record", R"({"id":8,"op":"extrude","args":[{"curve":)" + deep + "}]}", 8},
      {"id", R"({"id":)" + deep + R"(,"op":"box","args":[]})", nullptr},
      {"op", R"({"id":9,"op":)" + deep + R"(,"args":[]})", 9},
  };
  for (const auto& c : cases) {
    const json reply = kernel.sendText(c.text).message;
    EXPECT_EQ(
        reply,
        (json{{"id", c.id}, {"ok", false}, {"error", "Ungültige Anfrage an den Geometriekern."}}))
        << c.where;
  }
  EXPECT_EQ(kernel.restarts(), 0);
  EXPECT_TRUE(kernel.ok("info", json::array({"k1"})).is_object());
  // Ordinary requests nest a few levels and still go through.
  const json nested = json::array({json::array({profile(rectangle(0, 0, 5, 5))}), 3});
  EXPECT_EQ(kernel.ok("extrude", nested), "k2");
}

}  // namespace
}  // namespace quarvel::kernel::testing
