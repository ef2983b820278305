// Test helpers for project windows: the document fixture with the project
// services installed and the sample projects copied into the test's home.
#pragma once

#include <sys/wait.h>

#include <string>

#include "core/services/BWProjectServices.h"
#include "projects/BWProject+Files.h"
#include "projects/Editor.h"
#include "projects/ProjectEditor.h"
#include "projects/tests/DocumentTestSupport.h"

class ProjectTest : public DocumentTest {
 protected:
  void SetUp() override {
    DocumentTest::SetUp();
    BWInstallProjects();
    putDefaultValue("FileWriterTool", std::string(BW_BIN_DIR) + "/FileWriter");
  }
  void TearDown() override {
    // No save thread outlives the test.
    HVRunLoop::currentRunLoop()->runUntil([] { return !BWProjectFiles::isSaving(); }, 20.0);
    BWProjects().openProject = nullptr;
    DocumentTest::TearDown();
  }
  // A copy of examples/<name> in the test's home; its directory.
  std::string sample(const std::string& name, const std::string& as = "") {
    std::string to = fixture_->home() + "/" + (as.empty() ? name : as);
    HVFileManager::defaultManager().copyPath(std::string(BW_SOURCE_DIR) + "/examples/" + name, to);
    return to;
  }
  Editor* openProject(const std::string& dir) {
    return dynamic_cast<Editor*>(controller_->openProjectNamed(dir + "/BW.project"));
  }
  static int run(const std::string& command) {
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
};
