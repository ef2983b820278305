// The Find menu of the application: Find Panel..., Find Next and Find
// Previous act through the simple Find panel on the view the user was
// working in. install() points the menu's items at it once the main menu
// is loaded. It also keeps the incremental-search field.
#pragma once

#include "find/IsearchController.h"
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
  // The incremental-search field, made on first use.
  IsearchController* isearchController();
  // Items of the main menu with these actions get this object as target;
  // C-s and C-r in code views open the incremental search.
  void install(HVApplication* app);

 private:
  HVRef<SimpleFinder> finder_;
  HVRef<IsearchController> isearch_;
};
