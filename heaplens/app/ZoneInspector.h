// ZoneInspector: the panel that lists the zones of the front process window
// with their totals (bytes or nodes), largest first. It follows the process
// window that last became main and keeps showing it while another kind of
// window is in front.
#pragma once

#include "heaplens/app/MainWindow.h"
#include "panelor/HVPanel.h"
#include "panelor/controls/HVBrowser.h"
#include "panelor/controls/HVButton.h"

class ZoneInspector : public HVObject, public HVBrowserDelegate {
  HV_CLASS(ZoneInspector, HVObject)
 public:
  static ZoneInspector* zoneInspector();
  // Lets the one instance go (the end of the run; tests).
  static void releaseShared();
  ZoneInspector();
  ~ZoneInspector() override;

  void checkOutMainWindow(HVWindow* window);
  void nowActive(HVObject* notification);
  void newMainWindow(HVObject* notification);
  void somethingChanged(HVObject* notification);
  void show();
  void showSizes(HVObject* sender);
  void forgetZone(HVObject* sender);
  void enterZone(HVObject* sender);
  bool validateMenuItem(HVMenuItem* item);
  void browserCreateRowsForColumn(HVBrowser* browser, int column, HVMatrix* matrix) override;

  MainWindow* currentWindow() const { return currentWindow_.get(); }
  HVPanel* window() const { return window_.get(); }
  HVBrowser* browser() const { return browser_.get(); }

 private:
  std::string selectedZone() const;

  HVRef<HVPanel> window_;
  HVRef<HVBrowser> browser_;
  HVRef<HVButton> showSizesButton_;
  // Kept: a process window lives to the end of the run.
  HVWeak<MainWindow> currentWindow_;
  bool inited_ = false;
  bool showSizes_ = true;
};
