// The main window's keyboard and screen-reader set-up.
#pragma once

class frmThumb;

// Gives the main window's commands their keys (named in their tooltips), every
// control its accessible name, and the tab order: command bar, each preview
// picture with its description, the swap button, the grid. Once, after the
// window's controls, bars and grid are made.
void SetUpKeyboardAndNames(frmThumb& w);
