// vantrel: the desktop program.
#include "gui/desktop_program.h"

int main(int argc, char* argv[]) { return vantrel::RunDesktopProgram(argc, argv); }
