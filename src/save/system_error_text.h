#pragma once
// What a failed file operation tells the user: a German sentence for the causes people meet
// (write protection, a full disk, a missing folder ...), the system's own text otherwise.
#include <string>

namespace quarvel {

// One German sentence ending in "." for the errno value `error`. Causes without a German text
// read "Fehler des Betriebssystems: <the system's description>.".
std::string system_error_text(int error);

}  // namespace quarvel
