// HVPrintPanel: where the user chooses the PDF file a print operation
// writes: a save panel for ".pdf" files titled "Print". HVPrintOperation
// runs it when its print info names no output file.
#pragma once

#include "panelor/controls/HVSavePanel.h"

class HVPrintInfo;

class HVPrintPanel : public HVSavePanel {
  HV_CLASS(HVPrintPanel, HVSavePanel)
 public:
  HVPrintPanel();

  // Runs the panel in the directory of the print info's output file (the
  // home directory when it names none); after OK the chosen file is the
  // print info's output path. HVOKButton or HVCancelButton.
  int runModalWithPrintInfo(HVPrintInfo* info);
};
