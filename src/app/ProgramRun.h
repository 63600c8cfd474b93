// The program's run from start to end: application object, private folder,
// settings, main window, the kept case, the event loop and the ordered end.
#pragma once

#include <functional>

class frmThumb;

// Runs Pictavon as `main` does and returns its exit code. `started`, when
// given, is called once the main window is shown and the kept case is back,
// before the event loop runs (a test drives the window from there).
int RunProgram(int& argc, char** argv, const std::function<void(frmThumb&)>& started = {});
