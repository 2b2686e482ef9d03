#pragma once
// Start-up of the host: the application context is built on its own thread with an 8 MiB stack,
// then the shell runs with it on the main thread. Every start-up failure is an orderly stop with
// one line on standard error and exit code 101.
#include <functional>
#include <stdexcept>

#include "app_context.h"

namespace quarvel {

inline constexpr int kStartupFailureExitCode = 101;
inline constexpr std::size_t kContextThreadStack = 8u * 1024u * 1024u;

// Thrown by the shell when it cannot run (window or web view creation, event loop); the message
// is the shell's own description of the failure.
struct ShellError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

using ContextBuilder = std::function<AppContext()>;
using ShellRunner = std::function<int(const AppContext&)>;

// Builds the context on the 8 MiB thread and waits for it; then runs the shell. Returns the
// shell's exit code, or 101 after writing the failure line to standard error.
int run_app(const ContextBuilder& build_context, const ShellRunner& run_shell);

}  // namespace quarvel
