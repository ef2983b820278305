// The running system as the project framework numbers operating systems:
// its index in BWProject::OSList(). Project windows and inspectors use it to
// pick the settings of the system they run on.
#pragma once

// HVNotFound when the list does not hold the system's name; -1 (logged)
// when the system is not one we know.
int BWCurrentOSType();
