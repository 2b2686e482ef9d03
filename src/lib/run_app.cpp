#include "run_app.h"

#include <pthread.h>

#include <cstdio>
#include <exception>
#include <optional>
#include <string>

namespace quarvel {

namespace {

struct ContextJob {
  const ContextBuilder* build = nullptr;
  std::optional<AppContext> context;
  std::string failure;
};

void* context_thread(void* raw) {
  auto* job = static_cast<ContextJob*>(raw);
  try {
    job->context = (*job->build)();
  } catch (const std::exception& error) {
    job->failure = error.what();
  } catch (...) {
    job->failure = "unbekannter Fehler";
  }
  return nullptr;
}

void reportFailure(const std::string& line) {
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
}

// Runs the builder on a thread of exactly the context stack size; false when no such thread
// could be made.
bool buildOnContextThread(ContextJob& job) {
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return false;
  pthread_t thread;
  const bool started = pthread_attr_setstacksize(&attributes, kContextThreadStack) == 0 &&
                       pthread_create(&thread, &attributes, &context_thread, &job) == 0;
  pthread_attr_destroy(&attributes);
  if (!started) return false;
  pthread_join(thread, nullptr);
  return true;
}

}  // namespace

int run_app(const ContextBuilder& build_context, const ShellRunner& run_shell) {
  ContextJob job;
  job.build = &build_context;
  if (!buildOnContextThread(job)) {
    reportFailure("unable to create thread with 8MiB stack");
    return kStartupFailureExitCode;
  }
  if (!job.context) {
    reportFailure("Der Anwendungskontext konnte nicht aufgebaut werden: " + job.failure);
    return kStartupFailureExitCode;
  }
  try {
    return run_shell(*job.context);
  } catch (const std::exception& error) {
    reportFailure(std::string("Fehler beim Starten von Quarvel: ") + error.what());
  } catch (...) {
    reportFailure("Fehler beim Starten von Quarvel: unbekannter Fehler");
  }
  return kStartupFailureExitCode;
}

}  // namespace quarvel
