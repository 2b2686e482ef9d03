/*
 * Passes the command line to entry_point, whose result becomes the exit status.
 */
#include "shell_app.h"

int main(int argc, char** argv) { return quarvel::entry_point(argc, argv); }
