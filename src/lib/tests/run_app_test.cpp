#include "run_app.h"

#include <gtest/gtest.h>
#include <pthread.h>

namespace {

using quarvel::AppContext;

TEST(RunApp, TheContextIsBuiltOnAThreadWithAnEightMebibyteStack) {
  std::size_t stack = 0;
  bool other_thread = false;
  const auto main_thread = pthread_self();
  const int code = quarvel::run_app(
      [&] {
        pthread_attr_t attributes;
        pthread_getattr_np(pthread_self(), &attributes);
        pthread_attr_getstacksize(&attributes, &stack);
        pthread_attr_destroy(&attributes);
        other_thread = !pthread_equal(pthread_self(), main_thread);
        return quarvel::build_app_context({}, false);
      },
      [](const AppContext& context) { return context.window.title == "Quarvel" ? 0 : 1; });
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(other_thread);
  EXPECT_GE(stack, quarvel::kContextThreadStack);
}

TEST(RunApp, StartupFailuresEndWith101AndOneLineOnStandardError) {
  struct Case {
    quarvel::ContextBuilder build;
    quarvel::ShellRunner shell;
    std::string line;
  } cases[] = {
      {[]() -> AppContext { throw std::runtime_error("kein Speicher"); },
       [](const AppContext&) { return 0; },
       "Der Anwendungskontext konnte nicht aufgebaut werden: kein Speicher\n"},
      {[] { return quarvel::build_app_context({}, false); },
       [](const AppContext&) -> int {
         throw quarvel::ShellError("Die Web-Ansicht konnte nicht erstellt werden");
       },
       "Fehler beim Starten von Quarvel: Die Web-Ansicht konnte nicht erstellt werden\n"},
  };
  for (const auto& c : cases) {
    testing::internal::CaptureStderr();
    const int code = quarvel::run_app(c.build, c.shell);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line);
    EXPECT_EQ(code, 101);
  }
}

TEST(RunApp, TheShellsOwnExitCodeIsReturned) {
  EXPECT_EQ(quarvel::run_app([] { return quarvel::build_app_context({}, false); },
                             [](const AppContext&) { return 0; }),
            0);
}

}  // namespace
