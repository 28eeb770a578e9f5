// Loading Qt's German translations.
#include "gui/translations.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>
#include <cstdio>

namespace vantrel {

bool InstallGermanTranslations() {
  const QString directory = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  // A child of the application, so it lives exactly as long as the texts it translates.
  auto* translator = new QTranslator(QCoreApplication::instance());
  if (!translator->load(QStringLiteral("qtbase_de"), directory)) {
    delete translator;
    // Not in the status log: that holds what the server does, and the program works as before.
    std::fprintf(stderr, "Qt-Übersetzungen nicht gefunden: %s. Dialoge und Kontextmenüs bleiben englisch.\n",
                 qPrintable(QDir(directory).filePath(QStringLiteral("qtbase_de.qm"))));
    return false;
  }
  QCoreApplication::installTranslator(translator);
  return true;
}

}  // namespace vantrel
