// Pictavon: starts the main window.
#include "app/ProgramRun.h"

int main(int argc, char* argv[])
{
    return RunProgram(argc, argv);
}
