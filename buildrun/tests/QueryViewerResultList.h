// The result list the application gives a Build panel (a QueryViewer),
// kept where a test can reach its rows.
#pragma once

#include "buildrun/BuildQuery.h"
#include "find/QueryViewer.h"
#include "plinthar/HVObject.h"

class QueryViewerResultList : public BuildResultList {
 public:
  explicit QueryViewerResultList(QueryViewerDelegate& owner) : viewer(HVMake<QueryViewer>()) {
    viewer->setDelegate(&owner);
  }
  QueryObserver& observer() override { return *viewer; }
  void setResultBox(HVBox* box) override { viewer->setResultBox(box); }
  bool nextResult() override { return viewer->nextResult(); }
  bool prevResult() override { return viewer->prevResult(); }
  void currentResult() override { viewer->currentResult(); }
  HVRef<QueryViewer> viewer;
};
