// The design application's bundles in a host of our own: the help
// inspector on a real document and its interface file, and the palettes'
// set-up after their interfaces load.
#include <gtest/gtest.h>

#include "glassan/GXConstants.h"
#include "glassan/GXEditor.h"
#include "glassan/GXInspector.h"
#include "glassan/GXPalette.h"
#include "glassan/HVFormatters.h"
#include "panelor/HVWindowServer.h"
#include "panelor/backend/headless/HVHeadlessServer.h"
#include "panelor/controls/HVBrowser.h"
#include "panelor/controls/HVButton.h"
#include "panelor/controls/HVFormCell.h"
#include "panelor/controls/HVImageView.h"
#include "panelor/controls/HVMatrix.h"
#include "panelor/controls/HVScrollView.h"
#include "panelor/controls/HVTableColumn.h"
#include "panelor/controls/HVTableView.h"
#include "panelor/controls/HVTextField.h"
#include "panelor/text/view/HVTextView.h"
#include "plinthar/HVBundle.h"
#include "plinthar/HVException.h"
#include "plinthar/HVFileManager.h"

// A button that takes a tool tip, as the documents' objects may.
class TipButton : public HVButton {
  HV_CLASS(TipButton, HVButton)
 public:
  using HVButton::HVButton;
  void setToolTip(const std::string& tip) { tip_ = tip; }
  std::string tip_;
};
// Publishes the method under its selector, so that code which knows the button only as an HVObject
// can still call it by name.
HV_CLASS_DEFINE(TipButton, {"setToolTip:", HVMethodOf(&TipButton::setToolTip)})

namespace {

// What the host knows of a bundle: its principal class, made by name.
HVRef<HVObject> instanceOfBundle(const std::string& name) {
  HVRef<HVBundle> bundle = HVBundle::bundleWithPath(std::string(BW_BUNDLES) + "/" + name + ".bundle");
  // An absent bundle gives a null reference without recording a failure here, so callers have to
  // assert the result. A bundle without a principal class also gives null, but is recorded as a
  // failure.
  if (!bundle) return {};
  std::string error;
  const HVClass* cls = bundle->principalClass(&error);
  EXPECT_NE(cls, nullptr) << error;
  if (!cls) return {};
  EXPECT_EQ(cls->name(), name) << "a bundle's principal class bears its name";
  return cls->createInstance();
}

template <class T>
T* outlet(HVObject* o, const char* name) {
  // Sends the getter named after the outlet, so the tests need no header for a bundle's class.
  // Null means either that the outlet is empty or that it holds an object of another type. The
  // pointer is borrowed: the value goes at return, and the object asked has to keep the outlet
  // alive.
  HVValue v = o->perform(HVSelector(name));
  return v.isObject() ? dynamic_cast<T*>(v.object().get()) : nullptr;
}

class HostTest : public ::testing::Test {
 protected:
  // A headless server lets views and images be made without a display, and a new one for each test
  // carries no windows over.
  void SetUp() override { HVSetWindowServer(std::make_unique<HVHeadlessServer>()); }
  // The editor is shared by the process; without this the next test would start with this one's
  // document still active.
  void TearDown() override { GXEditor::shared().setActiveDocument({}); }
};

class HelpInspectorTest : public HostTest {
 protected:
  void SetUp() override {
    // The window server has to be in place before the inspector and its controls are created.
    HostTest::SetUp();
    document = openDocument();
    HVRef<HVObject> made = instanceOfBundle("GXHelpInspector");
    inspector = HVCast<GXInspector>(made);
    ASSERT_TRUE(inspector);
    inspector->init();
    browser = outlet<HVBrowser>(inspector.get(), "topicBrowser");
    field = outlet<HVTextField>(inspector.get(), "topicField");
    disconnectButton = outlet<HVButton>(inspector.get(), "disconnectButton");
    tip = outlet<HVFormCell>(inspector.get(), "toolTipFormCell");
    // The outlets are read only after init(); if one is still empty the set-up stops here, before
    // a test can follow a null pointer.
    ASSERT_TRUE(browser && field && disconnectButton && tip);
    start = document->objectNamed("Start");
    name = document->objectNamed("Name");
  }
  // Reads the interface file afresh on every call, so two documents opened this way share no
  // objects. It also makes the new document the active one, a side effect the refusal test depends
  // on.
  HVRef<GXDocument> openDocument(std::vector<std::string> topics = {"Intro.rtf", "Buttons.rtf"}) {
    auto doc = HVMake<GXDocument>();
    std::string error;
    EXPECT_TRUE(doc->readFromFile(std::string(BW_TEST_DATA) + "/Document.gxf", &error)) << error;
    auto project = HVMake<GXProject>("/src/Demo");
    project->setFilesForKey(topics, GXProjectContextHelpFilesFileKey);
    doc->setProject(project);
    GXEditor::shared().setActiveDocument(doc);
    return doc;
  }
  void inspect(HVObject* o) {
    inspector->setObject(o);
    // revert() fills the controls from the object set above, so the order matters. The document
    // active at this moment is also the one that ok: and disconnect: later insist on.
    inspector->revert(nullptr);
  }
  std::vector<std::string> rows() {
    std::vector<std::string> out;
    HVMatrix* m = browser->matrixInColumn(0);
    // The test of m makes a column without a matrix count as having no rows.
    for (int r = 0; m && r < m->numberOfRows(); ++r) out.push_back(m->cellAtRow(r, 0)->stringValue());
    return out;
  }
  // (file, marker, destination name) of every connector, in order.
  static std::vector<std::string> describe(const GXDocument& doc) {
    std::vector<std::string> out;
    // A null source asks for the connectors of every object. The class filter is what allows the
    // cast below to be used without a null check. A topic comes out as "Buttons.rtf||Start", with
    // no marker; a tool tip has HVToolTipHelpKey as its file and the text as its marker, as in
    // "HVToolTipHelpKey|Your name|Name".
    for (const HVRef<HVObject>& c : doc.connectorsForSource(nullptr, HVGXHelpConnector::staticClass())) {
      auto* h = dynamic_cast<HVGXHelpConnector*>(c.get());
      out.push_back(h->file() + "|" + h->marker() + "|" + doc.nameOfObject(h->destination()));
    }
    return out;
  }

  HVRef<GXDocument> document;
  HVRef<GXInspector> inspector;
  // These plain pointers own nothing: the controls belong to the inspector, and start and name to
  // the document. A test that replaces document has to look its objects up again.
  HVBrowser* browser = nullptr;
  HVTextField* field = nullptr;
  HVButton* disconnectButton = nullptr;
  HVFormCell* tip = nullptr;
  HVObject* start = nullptr;
  HVObject* name = nullptr;
};

TEST_F(HelpInspectorTest, ShowsTheProjectsTopicsAndTheObjectsState) {
  EXPECT_FALSE(inspector->wantsButtons());
  EXPECT_TRUE(inspector->isResizable());
  EXPECT_FALSE(disconnectButton->isEnabled());
  inspect(start);
  // The rows keep the project's order and are not sorted, so Intro.rtf stays ahead of Buttons.rtf.
  EXPECT_EQ(rows(), (std::vector<std::string>{"Intro.rtf", "Buttons.rtf"}));
  EXPECT_EQ(field->stringValue(), "");
  EXPECT_FALSE(disconnectButton->isEnabled());
  EXPECT_TRUE(tip->isEnabled());
  EXPECT_EQ(tip->stringValue(), "");
  // An object that takes no tool tip: the cell is off but shows the text
  // the document already holds for it.
  inspect(name);
  EXPECT_FALSE(tip->isEnabled());
  EXPECT_EQ(tip->stringValue(), "Your name");
}

TEST_F(HelpInspectorTest, OkStoresTopicAndToolTipInTheInterfaceFileThatLoadsBackEqual) {
  inspect(start);
  // Choosing a topic and typing a tip change only the controls; the document gets its connectors
  // when ok() runs.
  ASSERT_TRUE(browser->setPath("Buttons.rtf"));
  tip->setStringValue("Starts the run");
  inspector->ok(nullptr);
  EXPECT_EQ(field->stringValue(), "Buttons.rtf");
  EXPECT_TRUE(disconnectButton->isEnabled());
  EXPECT_TRUE(document->isEdited());
  // Name's tool tip came with the interface file and stays first; ok() adds Start's topic and then
  // its tool tip. The comparison includes this order, which has to survive saving and loading too.
  const std::vector<std::string> want = {"HVToolTipHelpKey|Your name|Name", "Buttons.rtf||Start",
                                         "HVToolTipHelpKey|Starts the run|Start"};
  EXPECT_EQ(describe(*document), want);

  auto dir = HVFileManager::defaultManager().createTemporaryDirectory("glassan");
  ASSERT_TRUE(dir);
  const std::string file = *dir + "/Saved.gxf";
  std::string error;
  ASSERT_TRUE(document->writeToFile(file, &error)) << error;
  auto again = HVMake<GXDocument>();
  ASSERT_TRUE(again->readFromFile(file, &error)) << error;
  EXPECT_EQ(describe(*again), want);
  // And the inspector reads the loaded copy the same way.
  again->setProject(HVRef<GXProject>(document->project()));
  // The inspector works on the shared active document, so the loaded copy has to become active
  // before inspect() runs revert().
  GXEditor::shared().setActiveDocument(again);
  inspect(again->objectNamed("Start"));
  EXPECT_EQ(field->stringValue(), "Buttons.rtf");
  EXPECT_EQ(browser->selectedCell()->stringValue(), "Buttons.rtf");
  EXPECT_EQ(tip->stringValue(), "Starts the run");
  HVFileManager::defaultManager().removePath(*dir);
}

TEST_F(HelpInspectorTest, OkWithNothingChosenRemovesBoth) {
  inspect(start);
  ASSERT_TRUE(browser->setPath("Intro.rtf"));
  tip->setStringValue("tip");
  inspector->ok(nullptr);
  // Three connectors: Name's tool tip from the file, and the topic and the tool tip just stored
  // for Start.
  ASSERT_EQ(describe(*document).size(), 3u);
  // An empty path clears the browser's selection. With both controls empty, ok() takes Start's two
  // connectors away and does not store blank ones, which leaves Name's alone.
  browser->setPath("");
  tip->setStringValue("");
  inspector->ok(nullptr);
  EXPECT_EQ(describe(*document), (std::vector<std::string>{"HVToolTipHelpKey|Your name|Name"}));
  EXPECT_FALSE(disconnectButton->isEnabled());
}

TEST_F(HelpInspectorTest, DisconnectKeepsTheToolTip) {
  inspect(start);
  ASSERT_TRUE(browser->setPath("Intro.rtf"));
  tip->setStringValue("tip");
  inspector->ok(nullptr);
  // Sent by selector, as a button's action would be. Only the topic's connector "Intro.rtf||Start"
  // goes; the tool tip is a connector of its own and stays, in the document and in the cell.
  inspector->perform(HVSelector("disconnect:"), HVValue());
  EXPECT_EQ(describe(*document),
            (std::vector<std::string>{"HVToolTipHelpKey|Your name|Name", "HVToolTipHelpKey|tip|Start"}));
  EXPECT_EQ(field->stringValue(), "");
  EXPECT_EQ(browser->selectedCell(), nullptr);
  EXPECT_EQ(tip->stringValue(), "tip");
}

TEST_F(HelpInspectorTest, ADocumentChangedSinceRevertIsRefused) {
  inspect(start);
  ASSERT_TRUE(browser->setPath("Intro.rtf"));
  HVRef<GXDocument> other = openDocument();  // now the active one
  // The inspector still shows an object of document while other is active. Both actions have to
  // throw, and ADD_FAILURE is reached only when one returns normally.
  for (const char* action : {"ok:", "disconnect:"}) {
    try {
      inspector->perform(HVSelector(action), HVValue());
      ADD_FAILURE() << action << " went through";
    } catch (const HVException& e) {
      EXPECT_EQ(e.name(), HVInternalInconsistencyException);
      EXPECT_EQ(e.reason(), "Invalid parameter not satisfying: [HVApp activeDocument] == document");
    }
  }
  // The refusal comes before any change: the chosen Intro.rtf was not stored, and neither document
  // counts as edited.
  EXPECT_EQ(describe(*document), (std::vector<std::string>{"HVToolTipHelpKey|Your name|Name"}));
  EXPECT_FALSE(document->isEdited());
  EXPECT_FALSE(other->isEdited());
}

TEST_F(HelpInspectorTest, AProjectWithoutHelpFilesGivesAnEmptyColumn) {
  document = openDocument({});
  // The object is looked up in the new document, because start still refers to the one that has
  // just been replaced.
  inspect(document->objectNamed("Start"));
  EXPECT_TRUE(rows().empty());
}

TEST_F(HostTest, DataViewsPaletteSetsUpItsSamples) {
  HVRef<GXPalette> palette = HVCast<GXPalette>(instanceOfBundle("GXDataViewsPalette"));
  ASSERT_TRUE(palette);
  std::string error;
  // The outlets are read after this call, since the samples are set up only once the palette's
  // interface has loaded.
  ASSERT_TRUE(palette->loadPalette(&error)) << error;
  auto* text = outlet<HVTextView>(palette.get(), "textView");
  auto* image = outlet<HVImageView>(palette.get(), "imageView");
  auto* dateView = outlet<HVView>(palette.get(), "dateFormatterView");
  auto* numberView = outlet<HVView>(palette.get(), "numberFormatterView");
  ASSERT_TRUE(text && image && dateView && numberView);
  ASSERT_TRUE(text->font());
  EXPECT_EQ(text->font()->pointSize(), 12.0);
  EXPECT_EQ(image->imageFrameStyle(), HVImageFrameStyle::Photo);
  ASSERT_TRUE(image->image());
  EXPECT_EQ(image->image()->size().width, 48);
  // Three views stand for something else when dragged: the image view and the two formatter views
  // looked up below.
  ASSERT_EQ(palette->associations().size(), 3u);
  auto* dragged = dynamic_cast<HVImageView*>(palette->objectAssociatedWithView(image, GXViewPboardType));
  ASSERT_NE(dragged, nullptr);
  // Dragging has to hand out a separate view of the same frame and style; if it were the sample
  // itself, the palette would give its own view away.
  EXPECT_NE(dragged, image);
  EXPECT_EQ(dragged->frame(), image->frame());
  EXPECT_EQ(dragged->imageFrameStyle(), HVImageFrameStyle::Photo);
  auto* date = dynamic_cast<HVDateFormatter*>(palette->objectAssociatedWithView(dateView, GXFormatterPboardType));
  auto* number = dynamic_cast<HVNumberFormatter*>(palette->objectAssociatedWithView(numberView, GXFormatterPboardType));
  ASSERT_TRUE(date && number);
  EXPECT_EQ(date->stringForTime(0), "01 Jan 1970");
  // Seven digits before the point take two separators, and the third decimal is rounded away, so
  // .891 becomes .89.
  EXPECT_EQ(number->stringForNumber(-1234567.891), "-1,234,567.89");
}

TEST_F(HostTest, TabulationViewsPaletteSetsItsHeadersInBold) {
  HVRef<GXPalette> palette = HVCast<GXPalette>(instanceOfBundle("GXTabulationViewsPalette"));
  ASSERT_TRUE(palette);
  std::string error;
  ASSERT_TRUE(palette->loadPalette(&error)) << error;
  auto* scroll = outlet<HVScrollView>(palette.get(), "tableViewScrollView");
  ASSERT_NE(scroll, nullptr);
  // The outlet holds the scroll view; the table is reached as its document view, and the cast
  // gives null if something else sits there.
  auto* table = dynamic_cast<HVTableView*>(scroll->documentView());
  ASSERT_NE(table, nullptr);
  ASSERT_EQ(table->tableColumns().size(), 2u);
  for (const HVRef<HVTableColumn>& column : table->tableColumns()) {
    // The font is taken from the header cell and not from the cells of the rows, as only the
    // headers are meant to be bold.
    HVRef<HVFont> font = column->headerCell()->font();
    ASSERT_TRUE(font) << column->identifier();
    EXPECT_EQ(font->fontName(), "Helvetica-Bold");
    EXPECT_EQ(font->pointSize(), 12.0);
  }
  EXPECT_NE(outlet<HVBrowser>(palette.get(), "browser"), nullptr);
}

}  // namespace
