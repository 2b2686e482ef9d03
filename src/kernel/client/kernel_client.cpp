/*
 * Runs the geometry kernel as a child process and passes it requests one at a time over its
 * standard input and output. Callers queue text under a mutex and wake the I/O thread through a
 * pipe; that thread owns the process, does the framing and runs the callbacks. When the process
 * dies, hangs or sends garbled output, pending requests are answered with an error and a new
 * process starts with the highest counter seen. If processes keep failing before they are ready,
 * the client gives up for good.
 */
#include "kernel_client.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <thread>

#include "../protocol/frame.h"

extern char** environ;

namespace quarvel::kernel {
namespace {

using Clock = std::chrono::steady_clock;
using json = nlohmann::json;

constexpr const char* kLoadFailurePrefix = "Der Geometriekern konnte nicht geladen werden: ";
// Restarted processes that die before they are ready, in a row, before the client gives up.
constexpr int kRestartAttempts = 3;

// The id is kept beside the text so that an error reply can be built without reading the request
// again.
struct Pending {
  json id;  // the request's id as sent (number or text)
  std::string text;
};

// Reads only as far as the top-level "id": requests can carry whole STEP files, and the
// client needs nothing else from them.
struct IdReader : nlohmann::json_sax<json> {
  int depth = 0;
  bool atId = false;
  json id = nullptr;

  // Returning false makes the parser stop, so the rest of a long request is not read once the id
  // is found.
  bool take(json value) {
    if (!atId) return true;
    id = std::move(value);
    return false;  // found: stop reading
  }
  bool null() override { return take(nullptr); }
  bool boolean(bool v) override { return take(v); }
  bool number_integer(number_integer_t v) override { return take(v); }
  bool number_unsigned(number_unsigned_t v) override { return take(v); }
  bool number_float(number_float_t v, const string_t&) override { return take(v); }
  bool string(string_t& v) override { return take(v); }
  bool binary(binary_t&) override { return take(nullptr); }
  bool start_object(std::size_t) override {
    // An id that is itself an object or array is answered as null.
    if (atId) return take(nullptr);
    ++depth;
    return true;
  }
  bool end_object() override {
    --depth;
    return true;
  }
  bool start_array(std::size_t) override {
    if (atId) return take(nullptr);
    ++depth;
    return true;
  }
  bool end_array() override {
    --depth;
    return true;
  }
  bool key(string_t& k) override {
    // Only a key directly in the outermost object counts. In {"args":{"id":7},"id":3} the first id
    // is met at depth 2 and passed over, so 3 is taken.
    atId = depth == 1 && k == "id";
    return true;
  }
  // Text that breaks off before its id leaves the id null; the request is still queued.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }
};

json requestId(const std::string& text) {
  IdReader reader;
  json::sax_parse(text, &reader);
  return reader.id;
}

std::string replyText(const json& id, const std::string& error) {
  return json{{"id", id}, {"ok", false}, {"error", error}}.dump();
}

// Setting -1 makes a second close harmless and tells the poll loop that the pipe is gone.
void closeFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

std::string exitReason(int status) {
  if (WIFSIGNALED(status)) {
    return "Der Prozess wurde durch Signal " + std::to_string(WTERMSIG(status)) + " beendet.";
  }
  if (WIFEXITED(status)) {
    return "Der Prozess endete mit Status " + std::to_string(WEXITSTATUS(status)) + ".";
  }
  return "Der Prozess endete unerwartet.";
}

}  // namespace

// Everything the I/O thread works with. Callers touch only the mutex-guarded fields, the atomics
// and the wake pipe; the fields marked as owned by the thread need no lock because nothing else
// uses them.
struct KernelClient::State {
  KernelClientOptions options;
  KernelClientCallbacks callbacks;

  // Shared with the caller's threads.
  mutable std::mutex mutex;
  std::deque<Pending> incoming;
  bool startRequested = false;
  bool stopping = false;
  // -1 while there is no process. It is atomic because pid() reads it from other threads.
  std::atomic<pid_t> childPid{-1};
  std::atomic<std::uint64_t> highestCounter{0};
  int wakeRead = -1;
  int wakeWrite = -1;
  std::thread thread;

  // Owned by the I/O thread.
  int toKernel = -1;
  int fromKernel = -1;
  bool ready = false;  // the current process has sent its ready message
  bool everStarted = false;
  // Set back to 0 by each ready message. With a limit of 3, the first two restarted processes that
  // die unready are replaced and the third ends the attempts.
  int failedRestarts = 0;
  std::optional<std::string> loadFailure;  // set once the kernel is given up
  std::deque<Pending> queue;
  std::optional<Pending> inFlight;
  std::string writeBuffer;
  std::size_t written = 0;
  // When the watchdog kills the process; looked at only while a request is in flight or the ready
  // message is due.
  Clock::time_point deadline{};
  FrameDecoder decoder;

  void wake() {
    const char byte = 1;
    // The result may be ignored: if the pipe is full, unread bytes are already there to wake the
    // poll.
    [[maybe_unused]] ssize_t n = ::write(wakeWrite, &byte, 1);
  }

  // Starts the process and returns nothing, or the error text if it could not be started. Both
  // pipes are close-on-exec, and the copies made by dup2 are not, so the child keeps just its
  // standard input and output of them.
  std::optional<std::string> spawn() {
    int in[2];
    int out[2];
    if (::pipe2(in, O_CLOEXEC) != 0) return std::string("pipe: ") + std::strerror(errno);
    if (::pipe2(out, O_CLOEXEC) != 0) {
      ::close(in[0]);
      ::close(in[1]);
      return std::string("pipe: ") + std::strerror(errno);
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // The I/O thread blocks SIGPIPE and a child inherits the signal mask, so the child gets an
    // empty mask and the default action.
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<std::string> args{options.executable,
                                  "--counter=" + std::to_string(highestCounter.load())};
    args.insert(args.end(), options.arguments.begin(), options.arguments.end());
    // The pointers refer into the strings of args, which must not change until posix_spawn has
    // returned.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e) env.emplace_back(*e);
    env.insert(env.end(), options.environment.begin(), options.environment.end());
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, options.executable.c_str(), &actions, &attributes,
                                 argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(in[0]);
    ::close(out[1]);
    // The host's copies of the child's ends are closed by now; otherwise reading fromKernel would
    // not report the end when the process dies.
    if (rc != 0) {
      ::close(in[1]);
      ::close(out[0]);
      return options.executable + ": " + std::strerror(rc);
    }
    ::fcntl(in[1], F_SETFL, ::fcntl(in[1], F_GETFL) | O_NONBLOCK);
    ::fcntl(out[0], F_SETFL, ::fcntl(out[0], F_GETFL) | O_NONBLOCK);
    toKernel = in[1];
    fromKernel = out[0];
    childPid = pid;
    ready = false;
    // A half-received frame of the previous process must not run into the output of the new one.
    decoder = FrameDecoder();
    // The ready message is watched as well, but loading the libraries of a busy machine may
    // take longer than a short request limit.
    deadline = Clock::now() + std::max<Clock::duration>(options.watchdog, std::chrono::seconds(30));
    everStarted = true;
    return std::nullopt;
  }

  void deliver(const std::function<void(const KernelMessage&)>& callback, KernelMessage message) {
    if (callback) callback(message);
  }

  // Answers in the order of sending, the request in flight first. Clearing the write buffer keeps
  // the rest of an old request from reaching the next process.
  void answerAllPending(const std::string& error) {
    if (inFlight) {
      deliver(callbacks.onReply, {replyText(inFlight->id, error), {}});
      inFlight.reset();
    }
    while (!queue.empty()) {
      Pending p = std::move(queue.front());
      queue.pop_front();
      deliver(callbacks.onReply, {replyText(p.id, error), {}});
    }
    writeBuffer.clear();
    written = 0;
  }

  // Final, since loadFailure is not reset. The failure goes out through onReady with id 0, then to
  // the waiting requests; run answers later ones with the same reason.
  void giveUp(const std::string& reason) {
    loadFailure = reason;
    deliver(callbacks.onReady,
            {json{{"id", 0}, {"ok", false}, {"error", kLoadFailurePrefix + reason}}.dump(), {}});
    answerAllPending(reason);
  }

  // Reaps the process after its output ended or the watchdog killed it, answers what is
  // pending and starts the next one.
  void processEnded() {
    // Taken out before the wait, so that nothing signals a pid that has been reaped.
    const pid_t pid = childPid.exchange(-1);
    closeFd(toKernel);
    closeFd(fromKernel);
    int status = 0;
    std::string reason = "Der Prozess endete unerwartet.";
    if (pid > 0) {
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      reason = exitReason(status);
    }
    const bool wasReady = ready;
    ready = false;
    // A first process that never got ready means the kernel cannot be loaded at all; so do
    // several restarted ones in a row.
    if (!wasReady && (!hadReadyProcess || ++failedRestarts >= kRestartAttempts)) {
      giveUp(reason);
      return;
    }
    // Lost requests are not sent again. Their error replies come first, then onRestart, then the
    // new process, so a caller hears of the loss before any new ready message.
    answerAllPending(kKernelCrashText);
    if (stoppingNow()) return;
    if (callbacks.onRestart) callbacks.onRestart(highestCounter.load());
    if (auto failure = spawn()) giveUp(*failure);
  }

  // Stays true after the first ready message, which tells a kernel that cannot be loaded from one
  // that crashed later.
  bool hadReadyProcess = false;

  bool stoppingNow() {
    std::lock_guard lock(mutex);
    return stopping;
  }

  // The first frame of each process is taken as its ready message, whatever it holds. A later one
  // answers the request in flight; ids need no comparison, as just one request is out at a time.
  void handleFrame(Frame frame) {
    if (frame.counter > highestCounter) highestCounter = frame.counter;
    KernelMessage message{std::move(frame.json), std::move(frame.blocks)};
    if (!ready) {
      ready = true;
      hadReadyProcess = true;
      failedRestarts = 0;
      deadline = Clock::now() + options.watchdog;
      deliver(callbacks.onReady, message);
      return;
    }
    if (!inFlight) return;  // nothing asked: ignore stray output
    inFlight.reset();
    writeBuffer.clear();
    written = 0;
    deliver(callbacks.onReply, message);
  }

  void startNextRequest() {
    if (inFlight || queue.empty() || toKernel < 0) return;
    inFlight = std::move(queue.front());
    queue.pop_front();
    Frame frame;
    frame.json = inFlight->text;
    writeBuffer = encodeFrame(frame);
    written = 0;
    deadline = Clock::now() + options.watchdog;
  }

  // Each turn collects new requests, starts the process if needed, prepares the next request, then
  // polls and handles what is ready.
  void run() {
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    // A write to a dead kernel must give EPIPE here, never end the host.
    pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
    char chunk[1 << 16];
    for (;;) {
      bool wantStart = false;
      {
        std::lock_guard lock(mutex);
        if (stopping) break;
        // Moved to the thread's own queue so that the mutex is free while callbacks run; a
        // callback may therefore call send.
        while (!incoming.empty()) {
          queue.push_back(std::move(incoming.front()));
          incoming.pop_front();
        }
        wantStart = startRequested;
      }
      if (loadFailure) {
        while (!queue.empty()) {
          deliver(callbacks.onReply, {replyText(queue.front().id, *loadFailure), {}});
          queue.pop_front();
        }
      } else if (!everStarted && (wantStart || !queue.empty())) {
        if (auto failure = spawn()) giveUp(*failure);
      }
      startNextRequest();

      pollfd fds[3];
      nfds_t count = 0;
      fds[count++] = {wakeRead, POLLIN, 0};
      const int outIndex = fromKernel >= 0 ? static_cast<int>(count) : -1;
      if (fromKernel >= 0) fds[count++] = {fromKernel, POLLIN, 0};
      // Write readiness is asked for only while bytes are left, because an idle writable pipe
      // would end every poll at once.
      const bool writing = toKernel >= 0 && written < writeBuffer.size();
      const int inIndex = writing ? static_cast<int>(count) : -1;
      if (writing) fds[count++] = {toKernel, POLLOUT, 0};
      int timeout = -1;
      const bool watching = childPid > 0 && (inFlight || !ready);
      if (watching) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        // A passed deadline gives 0, since poll takes a negative timeout as waiting forever. The
        // upper bound, about 12 days in milliseconds, keeps the value within an int.
        timeout = static_cast<int>(std::max<long long>(0, std::min<long long>(left, 1 << 30)));
      }
      const int n = ::poll(fds, count, timeout);
      if (n < 0 && errno != EINTR) break;
      if (n <= 0) {
        if (watching && Clock::now() >= deadline && childPid > 0) {
          ::kill(childPid, SIGKILL);  // hung: its output ends next and processEnded follows
          // Moved far ahead so that the kill is not repeated on every turn until the output ends.
          deadline = Clock::now() + std::chrono::hours(24);
        }
        continue;
      }
      if (fds[0].revents & POLLIN) {
        while (::read(wakeRead, chunk, sizeof chunk) > 0) {
        }
      }
      if (inIndex >= 0 && (fds[inIndex].revents & (POLLOUT | POLLERR | POLLHUP))) {
        // The pipe may take just part of the frame; written remembers how far it got and the next
        // turn continues there.
        const ssize_t w =
            ::write(toKernel, writeBuffer.data() + written, writeBuffer.size() - written);
        if (w > 0) written += static_cast<std::size_t>(w);
        // On EPIPE the output side reports the end right after; nothing to do here.
      }
      if (outIndex >= 0 && (fds[outIndex].revents & (POLLIN | POLLHUP | POLLERR))) {
        // The end is only noted here, so that complete frames read before it are still delivered
        // before processEnded runs.
        bool ended = false;
        for (;;) {
          const ssize_t r = ::read(fromKernel, chunk, sizeof chunk);
          if (r > 0) {
            decoder.feed(chunk, static_cast<std::size_t>(r));
            continue;
          }
          if (r < 0 && errno == EINTR) continue;
          if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
          ended = true;
          break;
        }
        try {
          while (auto frame = decoder.next()) handleFrame(std::move(*frame));
        } catch (const FrameError&) {
          if (childPid > 0) ::kill(childPid, SIGKILL);  // garbled output: the kernel is unusable
          ended = true;
        }
        if (ended) processEnded();
      }
    }
    shutdownChild();
  }

  // Gives the process one second to end by itself, checking every 5 ms, then kills it and reaps
  // it.
  void shutdownChild() {
    const pid_t pid = childPid.exchange(-1);
    closeFd(toKernel);  // the kernel ends on the end of its input
    closeFd(fromKernel);
    if (pid <= 0) return;
    const auto until = Clock::now() + std::chrono::seconds(1);
    int status = 0;
    while (Clock::now() < until) {
      const pid_t r = ::waitpid(pid, &status, WNOHANG);
      if (r == pid || (r < 0 && errno != EINTR)) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ::kill(pid, SIGKILL);
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
};

KernelClient::KernelClient(KernelClientOptions options, KernelClientCallbacks callbacks)
    : state_(std::make_unique<State>()) {
  state_->options = std::move(options);
  state_->callbacks = std::move(callbacks);
  int wake[2];
  // Non-blocking at both ends: wake cannot stall a caller, and the draining read loop stops once
  // the pipe is empty.
  if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
    throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
  }
  state_->wakeRead = wake[0];
  state_->wakeWrite = wake[1];
  state_->thread = std::thread([s = state_.get()] { s->run(); });
}

// The thread must be joined before the wake pipe is closed, because it polls that pipe. Must not
// run inside a callback, where the thread would join itself. Requests still open get no reply.
KernelClient::~KernelClient() {
  {
    std::lock_guard lock(state_->mutex);
    state_->stopping = true;
  }
  state_->wake();
  if (state_->thread.joinable()) state_->thread.join();
  closeFd(state_->wakeRead);
  closeFd(state_->wakeWrite);
}

// Optional, as the first request starts the process too; repeated calls change nothing.
void KernelClient::start() {
  {
    std::lock_guard lock(state_->mutex);
    state_->startRequested = true;
  }
  state_->wake();
}

void KernelClient::send(std::string requestJson) {
  // Braced initialisers are evaluated from left to right, so the id is read before the text is
  // moved away.
  Pending pending{requestId(requestJson), std::move(requestJson)};
  {
    std::lock_guard lock(state_->mutex);
    state_->incoming.push_back(std::move(pending));
  }
  state_->wake();
}

pid_t KernelClient::pid() const { return state_->childPid.load(); }

std::uint64_t KernelClient::counter() const { return state_->highestCounter.load(); }

// Prefers an executable kernel beside the host; otherwise returns the path set at build time
// without checking it.
std::string locateKernelExecutable(const std::string& hostExecutableDir) {
  if (!hostExecutableDir.empty()) {
    const std::string beside = hostExecutableDir + "/quarvel-kernel";
    if (::access(beside.c_str(), X_OK) == 0) return beside;
  }
  return QUARVEL_KERNEL_BUILD_PATH;
}

}  // namespace quarvel::kernel
