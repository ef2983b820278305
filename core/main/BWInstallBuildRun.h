// Connects the build and launch panels at start-up.
#pragma once

void BWInstallBuildRun();
