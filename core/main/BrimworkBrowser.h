// The project browser's commands in the Project menu (add files and
// subprojects, remove, rename, sort, new subproject, show in the file
// viewer), acting on the front project window's browser and enabled as it
// says; and the browser's symbols for every project window that opens. The
// answer holds it all: keep it while the application runs.
#pragma once

#include "plinthar/HVObject.h"

HVRef<HVObject> BWInstallBrowserCommands();
