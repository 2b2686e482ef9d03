/*
 * Turns errno values into a kind that callers can branch on and a German text for the user. Codes
 * with the same meaning for the user share one kind, and a code without its own case keeps the
 * system's wording under the kind "other".
 */
#include "io_error.h"

#include <cerrno>
#include <cstring>

namespace quarvel::sync {

IoError error_from_errno(int error_number) {
  switch (error_number) {
    case EACCES:
    case EPERM:
      return {IoErrorKind::permission_denied, "Zugriff verweigert"};
    case ECONNREFUSED:
      return {IoErrorKind::connection_refused, "Verbindung abgelehnt"};
    case ECONNRESET:
    case EPIPE:
      return {IoErrorKind::connection_reset, "Verbindung vom Gegenüber zurückgesetzt"};
    case ECONNABORTED:
      return {IoErrorKind::connection_aborted, "Verbindung abgebrochen"};
    case EHOSTUNREACH:
    case EHOSTDOWN:
      return {IoErrorKind::host_unreachable, "Gerät nicht erreichbar"};
    case ENETUNREACH:
    case ENETDOWN:
      return {IoErrorKind::network_unreachable, "Netz nicht erreichbar"};
    case ETIMEDOUT:
      return {IoErrorKind::timed_out, "Zeitüberschreitung"};
#if EWOULDBLOCK != EAGAIN
    // Where both names have one value, as on Linux, a second label would not compile.
    case EWOULDBLOCK:
#endif
    case EAGAIN:
      return {IoErrorKind::would_block, "Zeitüberschreitung"};
    default: {
      char buffer[256] = {};
      // The GNU variant returns a pointer that may or may not be the buffer.
      const char* text = strerror_r(error_number, buffer, sizeof buffer);
      // The text is copied into the error's string before the buffer goes out of scope.
      return {IoErrorKind::other, text ? text : "Systemfehler"};
    }
  }
}

}  // namespace quarvel::sync
