// The Find menu of the application: Find Panel..., Find Next and Find
// Previous act through the simple Find panel on the view the user was
// working in. install() points the menu's items at it once the main menu
// is loaded.
#pragma once

#include "find/SimpleFinder.h"

class HVApplication;

class FindMenu : public HVObject {
  HV_CLASS(FindMenu, HVObject)
 public:
  SimpleFinder* simpleFinder();
  void orderFrontFindPanel(HVObject*);
  void findNext(HVObject*);
  void findPrevious(HVObject*);
  void enterSelection(HVObject*);
  // Items of the main menu with these actions get this object as target.
  void install(HVApplication* app);

 private:
  HVRef<SimpleFinder> finder_;
};
