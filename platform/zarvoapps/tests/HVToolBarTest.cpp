#include "zarvoapps/HVToolBar.h"

#include <gtest/gtest.h>

#include <vector>

#include "panelor/tests/PanelorTestSupport.h"

namespace {

class Listener : public HVObject {
  HV_CLASS(Listener, HVObject)
 public:
  void build(HVObject* sender) { tags.push_back(dynamic_cast<HVButton*>(sender)->tag()); }
  std::vector<int> tags;
};
HV_CLASS_DEFINE(Listener, {"build:", HVMethodOf(&Listener::build)})

}  // namespace

class HVToolBarTest : public PanelorTest {};

TEST_F(HVToolBarTest, ClicksReachTheDelegateOnlyForActionsItAnswers) {
  auto bar = HVMake<HVToolBar>(HVRect{{0, 0}, {400, HVToolBar::standardHeight()}});
  bar->addItem("Build", 0, "build:");
  bar->addItem("Find", 1, "find:");
  ASSERT_EQ(bar->items().size(), 2u);
  EXPECT_GT(bar->itemWithTag(1)->frame().origin.x,
            bar->itemWithTag(0)->frame().origin.x + bar->itemWithTag(0)->frame().size.width)
      << "items lie side by side";
  EXPECT_FALSE(bar->performClickOnItemWithTag(0)) << "no delegate yet";
  auto listener = HVMake<Listener>();
  bar->setDelegate(listener.get());
  bar->itemWithTag(0)->performClick(nullptr);
  EXPECT_EQ(listener->tags, std::vector<int>{0});
  EXPECT_FALSE(bar->performClickOnItemWithTag(1)) << "the delegate has no find:";
  EXPECT_FALSE(bar->performClickOnItemWithTag(7));
  listener.reset();
  EXPECT_EQ(bar->delegate(), nullptr) << "the delegate is held weakly";
}
