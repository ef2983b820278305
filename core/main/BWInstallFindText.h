// Connects the project windows' code views to the find panels at start-up:
// the search string of the expression under the mouse and the
// application's find text (EditorFindText()).
#pragma once

void BWInstallFindText();
