// quarvel-kernel: the geometry kernel process. Reads request frames on standard input,
// answers each with one reply frame on standard output, strictly in order; ends on the end of
// its input. Start: `quarvel-kernel [--counter=N]`, N the highest handle number already
// issued by earlier kernels of the same host (the next handle is "k" + (N + 1)).

#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <Message.hxx>
#include <Message_Messenger.hxx>
#include <OSD.hxx>
#include <Standard_Failure.hxx>
#include <cstdio>
#include <cstring>
#include <string>

#include "protocol/frame.h"
#include "service/operation_table.h"
#include "service/request_text.h"

using namespace quarvel::kernel;

namespace {

bool sendFrame(int fd, const json& message, std::vector<std::string> blocks,
               std::uint64_t counter) {
  Frame frame;
  frame.json = message.dump(-1, ' ', false, json::error_handler_t::replace);
  frame.blocks = std::move(blocks);
  frame.counter = counter;
  const std::string bytes = encodeFrame(frame);
  return writeAll(fd, bytes.data(), bytes.size());
}

// Open CASCADE turns a fault on the thread that runs a request into an exception. A fault on
// one of its worker threads (parallel meshing) has no handler to jump to and was seen to hang
// the process in its exit handlers: such a fault ends the process at once, and the host
// restarts it.
pid_t requestThread = 0;
struct sigaction kernelHandlers[NSIG];

void faultGuard(int sig, siginfo_t* info, void* context) {
  if (static_cast<pid_t>(::syscall(SYS_gettid)) != requestThread) _exit(128 + sig);
  const struct sigaction& next = kernelHandlers[sig];
  if (next.sa_flags & SA_SIGINFO) {
    next.sa_sigaction(sig, info, context);
  } else if (next.sa_handler != SIG_DFL && next.sa_handler != SIG_IGN) {
    next.sa_handler(sig);
  } else {
    _exit(128 + sig);
  }
}

void guardWorkerThreads() {
  requestThread = static_cast<pid_t>(::syscall(SYS_gettid));
  for (int sig : {SIGSEGV, SIGBUS, SIGILL, SIGFPE}) {
    struct sigaction guard {};
    guard.sa_sigaction = faultGuard;
    guard.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&guard.sa_mask);
    ::sigaction(sig, &guard, &kernelHandlers[sig]);
  }
}

// How long the kernel watches its input after a reply before it sleeps: long enough for the
// host to answer a reply with the next queued request, short enough to cost nothing between
// the requests of a person at work.
constexpr std::chrono::microseconds kWatchAfterReply{1000};

std::uint64_t counterArgument(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--counter=", 10) == 0) return std::stoull(argv[i] + 10);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Open CASCADE writes statistics to standard output: frames get their own copy of it, and
  // everything else printed goes to standard error.
  const int frameOut = ::dup(1);
  ::dup2(2, 1);
  if (frameOut < 0) return 2;

  std::string loadFailure;
  std::uint64_t counter = 0;
  try {
    counter = counterArgument(argc, argv);
    Message::DefaultMessenger()->ChangePrinters().Clear();
    OSD::SetSignal(false);
    guardWorkerThreads();
    operations();
  } catch (const Standard_Failure& e) {
    loadFailure = kernelErrorText(e.GetMessageString());
  } catch (const std::exception& e) {
    loadFailure = e.what();
  }
  GeometryService service(counter);
  const json ready =
      loadFailure.empty()
          ? json{{"id", 0}, {"ok", true}, {"result", "bereit"}}
          : json{{"id", 0},
                 {"ok", false},
                 {"error", "Der Geometriekern konnte nicht geladen werden: " + loadFailure}};
  if (!sendFrame(frameOut, ready, {}, service.counter())) return 1;

  FrameDecoder decoder;
  for (;;) {
    std::optional<Frame> frame;
    try {
      frame = readFrame(0, decoder, kWatchAfterReply);
    } catch (const FrameError& e) {
      std::fprintf(stderr, "quarvel-kernel: %s\n", e.what());
      return 1;
    }
    if (!frame) return 0;
    Reply reply;
    if (!loadFailure.empty()) {
      reply.message = json{{"id", requestId(frame->json)}, {"ok", false}, {"error", loadFailure}};
    } else {
      reply = handleRequest(service, frame->json);
    }
    bool sent = false;
    try {
      sent = sendFrame(frameOut, reply.message, std::move(reply.blocks), service.counter());
    } catch (const FrameError&) {
      // A result no frame can carry is answered as a failure of the operation.
      const json tooLarge = {{"id", reply.message["id"]},
                             {"ok", false},
                             {"error", "Das Ergebnis ist zu groß für die Übertragung."}};
      sent = sendFrame(frameOut, tooLarge, {}, service.counter());
    }
    if (!sent) return 1;
    if (reply.mustExit) _exit(3);  // answered; a fresh process takes over
    reply.leftovers.clear();       // the reply is out: now its working data is freed
  }
}
