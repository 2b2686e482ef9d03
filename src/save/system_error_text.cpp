#include "system_error_text.h"

#include <cerrno>
#include <system_error>

namespace quarvel {

std::string system_error_text(int error) {
  switch (error) {
    case EROFS:
      return "Der Datenträger ist schreibgeschützt.";
    case ENAMETOOLONG:
      return "Der Dateiname ist zu lang.";
    case ENOENT:
    case ENOTDIR:
      return "Den Ordner gibt es nicht.";
    case ENOSPC:
    case EDQUOT:
      return "Der Datenträger ist voll.";
    case EACCES:
    case EPERM:
      return "Keine Berechtigung für diesen Ordner.";
    case EIO:
      return "Lese- oder Schreibfehler des Datenträgers.";
    case EFBIG:  // e.g. beyond the 4 GiB that a FAT-formatted stick holds in one file
      return "Die Datei ist zu groß für diesen Datenträger.";
    case EMFILE:
    case ENFILE:  // a passing shortage: the same action can succeed once other files are closed
      return "Zu viele Dateien gleichzeitig geöffnet – bitte später erneut versuchen.";
    default:
      return "Fehler des Betriebssystems: " + std::generic_category().message(error) + ".";
  }
}

}  // namespace quarvel
