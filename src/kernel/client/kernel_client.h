#pragma once
// Client of the geometry kernel process `quarvel-kernel`, for the host (no Qt inside).
//
// What it does
// - Spawns the kernel executable (path given) with its standard input and output as pipes.
// - Sends request JSON texts (GeometryRequest {id, op, args}) strictly in the order of `send`,
//   one at a time: the next request is written only after the reply to the previous one.
// - Delivers the ready message and every reply through callbacks, on the client's own I/O
//   thread (marshal to the GUI thread yourself). Callbacks must not call back into the client's
//   destructor; calling `send` from a callback is fine.
// - Detects a dead kernel (end of its output, exit, signal) and a watchdog time-out (no reply
//   within `KernelClientOptions::watchdog`; the process is then killed by its process id).
//   Every pending request (the one in flight and all queued ones) is then answered, in order,
//   with a synthesized reply {"id": <id>, "ok": false, "error": "Geometriekern abgestürzt."}.
//   Then a fresh process is started whose handle counter continues after the highest handle
//   ever issued (passed as `--counter=N`), so a handle "kN" is never issued twice; `onRestart`
//   is called with that counter before the new process's ready message arrives by `onReady`.
// - Load failure: when the very first process cannot be started or ends before its ready
//   message (also when three restarted processes in a row do), `onReady` receives
//   {"id":0,"ok":false,"error":"Der Geometriekern konnte nicht geladen werden: <reason>"} and
//   from then on every request is answered with {"id", "ok":false, "error": "<reason>"}.
//
// The wire (both directions): one frame per message, all integers little-endian:
//   bytes 0..3   magic "QKF1"
//   bytes 4..7   uint32 length of the JSON text (UTF-8)
//   bytes 8..11  uint32 number of binary blocks B
//   bytes 12..19 uint64 handle counter of the kernel after this message (0 from the host)
//   then B x uint32 byte length of each block, the JSON text, the blocks back to back.
// Inside the JSON a binary array stands as {"$bin": <block index>, "type": "Float32Array" |
// "Float64Array" | "Uint32Array" | "Int32Array" | "Uint8Array"}; the block holds the array's
// elements in little-endian machine form, without padding (copy before making a typed view if
// alignment matters). See protocol/frame.h for the encoder and decoder.
//
// Where the kernel executable lies: `locateKernelExecutable(hostDir)` returns
// <hostDir>/quarvel-kernel when that file is executable (installed beside the host), else the
// absolute path of the build tree's kernel baked in at build time
// (<build dir>/src/kernel/quarvel-kernel).

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quarvel::kernel {

// One message from the kernel: the JSON text of a GeometryReply or of the ready message, and
// the binary blocks that its {"$bin": i} placeholders refer to (block i at index i).
struct KernelMessage {
  std::string json;
  std::vector<std::string> blocks;
};

struct KernelClientOptions {
  std::string executable;  // path of quarvel-kernel (see locateKernelExecutable)
  // Longest time one request may take before the kernel counts as hung and is killed (the
  // ready message of a new process gets at least 30 s).
  std::chrono::milliseconds watchdog{std::chrono::minutes(3)};
  // Extra command-line arguments for the kernel (tests); `--counter=N` is added by the client.
  std::vector<std::string> arguments;
  // Extra environment entries "NAME=value" for the kernel, on top of the host's environment.
  std::vector<std::string> environment;
};

struct KernelClientCallbacks {
  std::function<void(const KernelMessage&)> onReady;     // once per process (first and restarts)
  std::function<void(const KernelMessage&)> onReply;     // exactly one per request, in order
  std::function<void(std::uint64_t counter)> onRestart;  // kernel died; a new one is starting
};

class KernelClient {
 public:
  KernelClient(KernelClientOptions options, KernelClientCallbacks callbacks);
  // Ends the kernel (closes its input, waits up to a second, then kills it) and joins the
  // thread. Requests still pending get no reply.
  ~KernelClient();
  KernelClient(const KernelClient&) = delete;
  KernelClient& operator=(const KernelClient&) = delete;

  // Starts the kernel process if it is not running yet (the host calls this 400 ms after a
  // workspace opens); harmless when already started.
  void start();
  // Queues one request (a GeometryRequest JSON text with a numeric or text "id"); starts the
  // kernel when needed.
  void send(std::string requestJson);

  // Process id of the current kernel, or -1 (for tests and diagnostics).
  pid_t pid() const;
  // Highest handle counter any kernel of this client has reported so far.
  std::uint64_t counter() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The crash text every pending request receives when the kernel dies.
inline constexpr const char* kKernelCrashText = "Geometriekern abgestürzt.";

std::string locateKernelExecutable(const std::string& hostExecutableDir);

}  // namespace quarvel::kernel
