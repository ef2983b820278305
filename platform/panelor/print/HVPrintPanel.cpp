/*
 * Runs the save panel on a print info's output path and writes the user's choice back into it only
 * after OK.
 */
#include "panelor/print/HVPrintPanel.h"

#include <cstdlib>
#include <filesystem>

#include "panelor/print/HVPrintInfo.h"

HV_CLASS_DEFINE(HVPrintPanel)

HVPrintPanel::HVPrintPanel() {
  setTitle("Print");
  setRequiredFileType("pdf");
  okButton()->setTitle("Print");
}

int HVPrintPanel::runModalWithPrintInfo(HVPrintInfo* info) {
  std::filesystem::path current = info->outputPath();
  std::string directory = current.parent_path().string();
  // A bare name such as "a.pdf" has no parent path, so it too starts at home.
  if (directory.empty()) {
    const char* home = std::getenv("HOME");
    directory = home && *home ? home : "/";
  }
  int answer = runModalForDirectory(directory, current.filename().string());
  if (answer == HVOKButton) info->setOutputPath(filename());
  return answer;
}
