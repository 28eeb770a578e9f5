// The reasons the program writes for system error numbers.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "core/system_error_text.h"

namespace vantrel {
namespace {

TEST(SystemErrorText, TheErrorsTheProgramMeetsAreGerman) {
  struct TCase {
    int Number;
    const char* Text;
  };
  const TCase cases[] = {
      {EADDRINUSE, "Adresse und Port sind bereits belegt"},
      {EADDRNOTAVAIL, "Adresse auf diesem Rechner nicht vorhanden"},
      {EACCES, "Keine Berechtigung"},
      {ENOENT, "Datei oder Verzeichnis nicht gefunden"},
      {ENOSPC, "Kein Platz mehr auf dem Datenträger"},
      {EROFS, "Dateisystem nur lesbar eingehängt"},
      {EMFILE, "Zu viele offene Dateien im Programm"},
      {ECONNRESET, "Verbindung von der Gegenseite zurückgesetzt"},
      {EINVAL, "Ungültiger Wert"},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(SystemErrorText(c.Number), c.Text) << std::strerror(c.Number);
  }
}

// The fallback keeps the reason: the system's text, and for a number the system does not know
// either, a text that still names it.
TEST(SystemErrorText, AnyOtherNumberGetsTheSystemsText) {
  EXPECT_EQ(SystemErrorText(EDOM), std::strerror(EDOM));
  EXPECT_NE(SystemErrorText(EDOM), "");
  EXPECT_NE(SystemErrorText(123456).find("123456"), std::string::npos) << SystemErrorText(123456);
}

}  // namespace
}  // namespace vantrel
