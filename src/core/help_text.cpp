// The help text. The example and default lines name this platform's converter and directory.
#include "core/help_text.h"

namespace vantrel {

// Supplies the switch summary as a fixed list of lines in display order, with an empty string for
// each blank line between entries. An entry gives the switch and its description, then an example
// and the default where there are any; /L, /A and /V have neither. The defaults are plain text
// here, not read from the settings, so a changed default such as the 600 seconds of /Z: must be
// changed in this list too.
const std::vector<std::string>& HelpText() {
  // Built on the first call and kept until the program ends; the language makes this first
  // initialisation safe when several threads call at once.
  static const std::vector<std::string> lines{
      "Aufrufparameter:",
      "",
      "/I:IP-Adresse",
      "IP-Adresse des \"Servers\"",
      "Beispiel      : /I:192.168.0.1",
      "Voreinstellung: erste eigene IP-Adresse",
      "",
      "/P:Port",
      "Auf diesem Port der Daten vom\"Server\" empfangen.",
      "Beispiel      : /P:9101",
      "Voreinstellung: 9100",
      "",
      "/R:Programm",
      "Nach dem Empfang der Daten wird dieses Programm gestartet.",
      "Beispiel      : /R:/usr/bin/ps2epsi",
      "Voreinstellung: vantrel-convert neben diesem Programm",
      "",
      "/T:temp",
      "In diesem Verzeichnis werden temporäre Daten abgelegt.",
      "Beispiel      : /T:/tmp",
      "Voreinstellung: entspr. Umgebungsvariable $TEMP, sonst $TMPDIR, sonst /tmp",
      "",
      "/L",
      "Jedes Zeilenende (LF oder CR LF) wird als CR LF abgelegt;",
      "ohne /L werden die Daten unverändert abgelegt.",
      "",
      "/K:Anzahl",
      "Höchstens so viele Programme (/R:) laufen gleichzeitig.",
      "Beispiel      : /K:2",
      "Voreinstellung: Anzahl der Prozessorkerne",
      "",
      "/Z:Sekunden",
      "Ein Programm (/R:), das länger läuft, wird beendet.",
      "Beispiel      : /Z:120",
      "Voreinstellung: 600",
      "",
      "/E:Port",
      "Auf diesem Port nimmt ein IPP-Everywhere-Drucker Aufträge an",
      "(gleiche IP-Adresse wie /I:, beim Start festgelegt).",
      "Beispiel      : /E:8631",
      "Voreinstellung: kein IPP-Drucker",
      "",
      "/A",
      "Der Port (/P:) wird per DNS-SD im Netz angekündigt",
      "(_pdl-datastream._tcp); vantreld kündigt ihn immer an.",
      "",
      "/V",
      "Mit Angabe dieses Schalters wird das Programm mit \"sichtbarem\" ",
      "Fenster gestartet, ohne /V startet das Programm in der Traylist.",
      "",
      "/? /H   ",
      "Hilfe (dieses Fenster)",
  };
  // The reference stays valid after the call, so a caller need not copy the lines.
  return lines;
}

}  // namespace vantrel
