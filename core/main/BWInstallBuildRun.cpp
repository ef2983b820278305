// The build and launch panels on the project window: their classes linked
// in (the project window makes its tools by class name) and the Build
// panel's result list, which lives beside it.
#include "buildrun/Launcher.h"
#include "buildrun/Maker.h"
#include "core/main/BWInstallBuildRun.h"
#include "find/QueryViewer.h"

namespace {

class QueryViewerList : public BuildResultList {
 public:
  explicit QueryViewerList(QueryViewerDelegate& owner) : viewer_(HVMake<QueryViewer>()) { viewer_->setDelegate(&owner); }
  ~QueryViewerList() override { viewer_->setDelegate(nullptr); }
  QueryObserver& observer() override { return *viewer_; }
  void setResultBox(HVBox* box) override {
    viewer_->resultScroll()->setFrame(box->contentView() ? box->contentView()->bounds() : box->bounds());
    viewer_->resultScroll()->setAutoresizingMask(HVViewWidthSizable | HVViewHeightSizable);
    viewer_->setResultBox(box);
  }
  bool nextResult() override { return viewer_->nextResult(); }
  bool prevResult() override { return viewer_->prevResult(); }
  void currentResult() override { viewer_->currentResult(); }

 private:
  HVRef<QueryViewer> viewer_;
};

}  // namespace

void BWInstallBuildRun() {
  (void)Maker::staticClass();
  (void)Launcher::staticClass();
  BWSetBuildResultListFactory(
      [](QueryViewerDelegate& owner) -> std::unique_ptr<BuildResultList> { return std::make_unique<QueryViewerList>(owner); });
}
