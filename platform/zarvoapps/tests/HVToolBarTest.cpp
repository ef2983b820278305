#include "zarvoapps/HVToolBar.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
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

namespace {

class ToolListener : public HVObject, public HVToolBarValidator {
  HV_CLASS(ToolListener, HVObject)
 public:
  void toolBarAction(HVObject* sender) { clicked.push_back(bar->imageNameOfItem(dynamic_cast<HVButton*>(sender))); }
  bool validateToolBarButton(HVButton* button) override { return bar->imageNameOfItem(button) != "launcher"; }
  HVToolBar* bar = nullptr;
  std::vector<std::string> clicked;
};
HV_CLASS_DEFINE(ToolListener, {"toolBarAction:", HVMethodOf(&ToolListener::toolBarAction)})

std::string writeTemp(const std::string& name, const std::string& text) {
  std::string path = testing::TempDir() + "/" + name;
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
  return path;
}

}  // namespace

TEST_F(HVToolBarTest, AToolBarFileGivesButtonsThatCarryTheirImageNames) {
  std::string path = writeTemp("tools.toolbar",
                               "// two tools\n{ buttons = ( { image = build; title = Build; },\n"
                               "  { image = launcher; title = Launch; }, { title = Plain; } ); }\n");
  auto bar = HVMake<HVToolBar>(HVRect{{0, 0}, {400, HVToolBar::standardHeight()}});
  auto listener = HVMake<ToolListener>();
  listener->bar = bar.get();
  bar->setDelegate(listener.get());
  ASSERT_TRUE(bar->initWithContentsOfFile(path));
  ASSERT_EQ(bar->items().size(), 3u);
  EXPECT_EQ(bar->items()[0]->title(), "Build") << "no image of that name: the title shows";
  EXPECT_EQ(bar->imageNameOfItem(bar->items()[1].get()), "launcher");
  EXPECT_EQ(bar->imageNameOfItem(bar->items()[2].get()), "");
  EXPECT_TRUE(bar->items()[0]->isEnabled());
  EXPECT_FALSE(bar->items()[1]->isEnabled()) << "the validator said no";
  EXPECT_TRUE(bar->performClickOnItemWithTag(0));
  EXPECT_TRUE(bar->performClickOnItemWithTag(2));
  EXPECT_EQ(listener->clicked, (std::vector<std::string>{"build", ""}));
}

TEST_F(HVToolBarTest, AFileThatCannotBeReadLeavesTheToolBarAsItWas) {
  const char* bad[] = {"{ buttons = ( { image = build; } ",  // cut short
                       "( { image = build; } )",             // not a dictionary
                       "{ buttons = (); }",                  // no buttons
                       "{ buttons = ( { image = a; }, x ); }",  // a button that is no dictionary
                       "{ buttons = ( { } ); }"};               // a button with neither image nor title
  int n = 0;
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    auto bar = HVMake<HVToolBar>(HVRect{{0, 0}, {400, HVToolBar::standardHeight()}});
    bar->addItem("Kept", 9, "kept:");
    EXPECT_FALSE(bar->initWithContentsOfFile(writeTemp("bad" + std::to_string(n++) + ".toolbar", text)));
    ASSERT_EQ(bar->items().size(), 1u);
    EXPECT_EQ(bar->items()[0]->title(), "Kept");
  }
  auto bar = HVMake<HVToolBar>(HVRect{{0, 0}, {400, 30}});
  EXPECT_FALSE(bar->initWithContentsOfFile(testing::TempDir() + "/no-such.toolbar"));
}
