#pragma once
// The desktop shell: application object, web profile, scheme, window "main", page bridge and the
// services, run with the application context on the main thread.
#include "app_context.h"

namespace quarvel {

// The program's main function: builds the context and runs the shell (see run_app).
int entry_point(int argc, char** argv);

// Runs the shell until the window "main" is destroyed (exit code 0) or SIGTERM/SIGINT ends the
// event loop. Throws ShellError when the shell cannot run.
int run_shell(const AppContext& context, int& argc, char** argv);

}  // namespace quarvel
