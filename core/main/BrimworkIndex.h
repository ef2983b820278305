// Connects the project index at start-up: the controller's link to the
// index server behind BWIndexServer(), the project windows' index sides,
// indexing of each project a window opens, and the menu commands (Project
// ▸ Index Project, Index File, Indexer...; Find ▸ Project Find...). The
// answer holds all of it: keep it while the application runs.
#pragma once

#include "plinthar/HVObject.h"

HVRef<HVObject> BWInstallIndex();
