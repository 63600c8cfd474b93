// The program as main starts it (the same run, libraries and start-up), which
// reports its first painted frame to the start-up bench and then ends as Strg+Q does.
#include "FirstFrame.h"
#include "app/ProgramRun.h"
#include "app/frmThumb.h"

int main(int argc, char* argv[])
{
    return RunProgram(argc, argv, [](frmThumb& window) { new startupbench::FirstFrame(&window); });
}
