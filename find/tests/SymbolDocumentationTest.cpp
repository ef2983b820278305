// An Alternate-click on a definitions result shows the reference
// documentation of its symbol through the project window's lookup; a
// symbol without documentation beeps. The results come from the index
// server over the HelloC sample, the documentation from a framework
// fixture with its index beside the reference documents.
#include <gtest/gtest.h>

#include "core/EditManager.h"
#include "find/Finder.h"
#include "find/LFind.h"
#include "find/ProjectServerLink.h"
#include "find/QueryViewer.h"
#include "find/ResultCell.h"
#include "panelor/HVEvent.h"
#include "panelor/backend/headless/HVHeadlessServer.h"
#include "panelor/controls/HVTextField.h"
#include "plinthar/HVArchiver.h"
#include "projects/Editor+Index.h"
#include "projects/FileEditor.h"
#include "projects/tests/ProjectTestSupport.h"
#include "find/tests/IndexServerTestSupport.h"

namespace {

class SymbolDocumentationTest : public IndexServerTest<ProjectTest> {
 protected:
  // A framework of the project whose reference documents the function
  // greeting (tagged as the symbol find describes a function) and nothing else.
  std::string addDocumentedFramework(Editor* e) {
    std::string frameworks = fixture_->home() + "/Frameworks";
    std::string reference = frameworks + "/Greetings.framework/Resources/Documentation/Reference";
    EXPECT_TRUE(HVFileManager::defaultManager().createDirectoryAtPath(reference + "/Functions", true));
    writeFile(reference + "/Functions/greeting.txt",
              "Functions\n\nHV_DEV_DOCFOR:function:greeting()\nAnswers a greeting for who.\n");
    EXPECT_TRUE(HVArchiver::archiveRootObject(
        HVValue(HVDictionary{{"function:greeting()", HVValue("Functions/greeting.txt")}}), reference + "/.BW.index"));
    BWProject* root = e->projectEditor()->rootProject();
    root->setObject(HVValue(HVArray{HVValue(frameworks)}), "FRAMEWORKSEARCH");
    EXPECT_TRUE(root->addFile("Greetings.framework", "FRAMEWORKS")) << root->errorMessage();
    return reference;
  }
  // Alternate-clicks a result row of the panel as a user does.
  void alternateClick(Finder* f, int row) {
    QueryMatrix* m = f->queryViewer()->resultMatrix();
    HVRect cell = m->cellFrameAtRow(row, 0);
    HVPoint at = m->convertPointToView({cell.origin.x + 20, cell.origin.y + cell.size.height / 2}, nullptr);
    int window = m->window()->windowNumber();
    fixture_->server()->injectMouse(window, HVEventType::LeftMouseDown, at, HVAlternateKeyMask);
    fixture_->server()->injectMouse(window, HVEventType::LeftMouseUp, at, HVAlternateKeyMask);
    app_->run();
  }
};

TEST_F(SymbolDocumentationTest, AlternateClickOnADefinitionShowsItsDocumentationOrBeeps) {
  std::string dir = sample("HelloC");
  Editor* hello = openProject(dir);
  ASSERT_NE(hello, nullptr);
  const std::string reference = addDocumentedFramework(hello);
  const std::string document = reference + "/Functions/greeting.txt";
  auto* finder = dynamic_cast<Finder*>(hello->projectEditor()->displayTool(1));
  ASSERT_NE(finder, nullptr);
  EditorIndex* index = indexed(hello);
  ASSERT_GE(index->indexingState(), 2);

  struct Case {
    const char* find;
    bool documented;
  };
  for (const Case& c : {Case{"main(){}", false}, Case{"greeting(){}", true}}) {
    SCOPED_TRACE(c.find);
    finder->setSearchType(Finder::Definitions);
    finder->findField()->setStringValue(c.find);
    finder->findAll(nullptr);
    HVRunLoop::currentRunLoop()->runUntil([&] { return !finder->findIsRunning(); }, 20);
    HVRunLoop::currentRunLoop()->runUntil([] { return false; }, 0.25);
    ASSERT_EQ(finder->foundMessage(), "1 found");
    QueryMatrix* m = finder->queryViewer()->resultMatrix();
    ASSERT_EQ(m->numberOfRows(), 2);
    ASSERT_NE(dynamic_cast<LFindRow*>(m->resultCellAtRow(1)->result()), nullptr);
    const int beeps = fixture_->server()->beepCount();
    FileEditor* before = hello->firstFile();

    alternateClick(finder, 1);
    auto* doc = dynamic_cast<FileEditor*>(controller_->findEditorForFile(document));
    if (!c.documented) {
      EXPECT_EQ(fixture_->server()->beepCount(), beeps + 1) << "a symbol without documentation beeps";
      EXPECT_EQ(doc, nullptr);
    } else {
      EXPECT_EQ(fixture_->server()->beepCount(), beeps);
      ASSERT_NE(doc, nullptr) << "the document that describes greeting is open";
      ASSERT_FALSE(doc->textObjects().empty());
      EXPECT_EQ(doc->textObjects().front()->selectedRange().location, 11u) << "at the function's description";
    }
    // The click only asks for documentation: the result is not opened and
    // no references find starts.
    EXPECT_EQ(hello->firstFile(), before);
    EXPECT_EQ(finder->findField()->stringValue(), c.find);
    EXPECT_FALSE(finder->findIsRunning());
  }
}

}  // namespace
