// System error texts.
#include "core/system_error_text.h"

#include <cerrno>
#include <cstring>

namespace vantrel {

namespace {

// The system's texts follow the locale, which a service (C.UTF-8) and most desktops leave at
// English; the program's other texts are German, so the ones it meets are its own.
const char* GermanText(int error_number) {
  switch (error_number) {
    case EADDRINUSE:
      return "Adresse und Port sind bereits belegt";
    case EADDRNOTAVAIL:
      return "Adresse auf diesem Rechner nicht vorhanden";
    case EACCES:
      return "Keine Berechtigung";
    case EPERM:
      return "Vorgang nicht erlaubt";
    case ENOENT:
      return "Datei oder Verzeichnis nicht gefunden";
    case ENOTDIR:
      return "Ein Teil des Pfades ist kein Verzeichnis";
    case EISDIR:
      return "Ist ein Verzeichnis";
    case EEXIST:
      return "Datei existiert bereits";
    case ENAMETOOLONG:
      return "Dateiname zu lang";
    case ELOOP:
      return "Zu viele symbolische Verknüpfungen";
    case ENOSPC:
      return "Kein Platz mehr auf dem Datenträger";
    case EDQUOT:
      return "Speicherkontingent überschritten";
    case EFBIG:
      return "Datei zu groß";
    case EROFS:
      return "Dateisystem nur lesbar eingehängt";
    case EIO:
      return "Ein-/Ausgabefehler des Datenträgers";
    case EMFILE:
      return "Zu viele offene Dateien im Programm";
    case ENFILE:
      return "Zu viele offene Dateien im System";
    case ENOMEM:
      return "Nicht genügend Speicher";
    case EAGAIN:
      return "Betriebsmittel vorübergehend nicht verfügbar";
    case EBUSY:
      return "Gerät oder Betriebsmittel belegt";
    case ETXTBSY:
      return "Programmdatei wird gerade geschrieben";
    case ENOEXEC:
      return "Kein ausführbares Programm";
    case E2BIG:
      return "Argumentliste zu lang";
    case EINVAL:
      return "Ungültiger Wert";
    case ECONNRESET:
      return "Verbindung von der Gegenseite zurückgesetzt";
    case ECONNABORTED:
      return "Verbindung abgebrochen";
    case ECONNREFUSED:
      return "Verbindung abgelehnt";
    case EPIPE:
      return "Gegenseite hat die Verbindung geschlossen";
    case ETIMEDOUT:
      return "Zeitüberschreitung der Verbindung";
    case ENETDOWN:
      return "Netzwerk nicht aktiv";
    case ENETUNREACH:
      return "Netzwerk nicht erreichbar";
    case EHOSTUNREACH:
      return "Rechner nicht erreichbar";
    case ENOBUFS:
      return "Kein Pufferspeicher frei";
    default:
      return nullptr;
  }
}

}  // namespace

std::string SystemErrorText(int error_number) {
  if (const char* text = GermanText(error_number)) {
    return text;
  }
  // The GNU form: the text may be a constant of the library's rather than the buffer.
  char buffer[256];
  return ::strerror_r(error_number, buffer, sizeof buffer);
}

}  // namespace vantrel
