// The new-subproject panel: the types the containing project allows, and
// OK and Cancel.
#include "projects/SubprojectAsk.h"

#include "plinthar/HVRunLoop.h"
#include "projects/tests/ProjectTestSupport.h"

TEST_F(ProjectTest, TheSubprojectPanelOffersTheAllowedTypesAndAnswersOkOrCancel) {
  std::string dir = sample("CalcCxx");
  HVRef<BWProject> calc = BWProject::parse(dir + "/BW.project");
  ASSERT_NE(calc, nullptr);
  auto ask = HVMake<SubprojectAsk>();
  ask->prepare(calc.get());
  auto allowed = calc->projectType()->allowableSubprojectTypes();
  ASSERT_FALSE(allowed.empty());
  EXPECT_EQ(ask->typePopButton()->numberOfItems(), static_cast<int>(allowed.size()));
  EXPECT_EQ(ask->inField()->stringValue(), "CalcCxx");
  for (int i = 0; i < static_cast<int>(allowed.size()); ++i) {
    ask->typePopButton()->selectItemAtIndex(i);
    EXPECT_EQ(ask->getSelectedProjectType(), allowed[static_cast<std::size_t>(i)]);
  }
  // OK with an empty name keeps the panel up; with a name it confirms.
  HVRunLoop::currentRunLoop()->perform([&] {
    ask->nameField()->setStringValue("");
    ask->ok(nullptr);
    EXPECT_NE(HVApplication::sharedApplication()->modalWindow(), nullptr) << "still up";
    ask->nameField()->setStringValue("Parser");
    ask->ok(nullptr);
  });
  EXPECT_TRUE(ask->runItModalWithSuperproject(calc.get()));
  EXPECT_EQ(ask->getSubprojectName(), "Parser");
  // Cancel answers no whatever the name says.
  HVRunLoop::currentRunLoop()->perform([&] {
    ask->nameField()->setStringValue("Other");
    ask->cancel(nullptr);
  });
  EXPECT_FALSE(ask->runItModalWithSuperproject(calc.get()));
  // A type that allows no subprojects offers none.
  HVRef<BWProject> plain = HVMake<BWProject>(dir_, HVDictionary{{"PROJECTTYPE", HVValue("Subproject")}});
  ask->prepare(plain.get());
  if (plain->projectType() && plain->projectType()->allowableSubprojectTypes().empty()) {
    EXPECT_EQ(ask->typePopButton()->numberOfItems(), 0);
    EXPECT_EQ(ask->getSelectedProjectType(), "");
  }
}
