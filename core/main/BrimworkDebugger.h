// The debugger's place in the application: the Build menu's Debug item
// builds the front project window's project for debugging and starts gdb on
// it in a debugger panel, whose marks go into the project's code views.
#pragma once

void BWInstallDebugger();
