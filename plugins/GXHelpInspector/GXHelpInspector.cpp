/*
 * Shows and edits the help topic and the tool tip of the inspected object. Both are stored in the
 * active document as connectors of one class, told apart by isToolTip. The inspector works on
 * copies of the connector and topic lists, which revert refreshes when the active document
 * changes. ok and disconnect change the document, reload the connector list, call revert to redraw
 * the controls and end in the base class's ok.
 */
#include "plugins/GXHelpInspector/GXHelpInspector.h"

#include "glassan/GXConstants.h"
#include "glassan/GXEditor.h"
#include "panelor/HVGxfLoader.h"
#include "panelor/controls/HVBrowserCell.h"
#include "panelor/controls/HVForm.h"
#include "panelor/controls/HVMatrix.h"
#include "plinthar/HVBundle.h"
#include "plinthar/HVLog.h"

HV_CLASS_DEFINE(GXHelpInspector, {"init", HVMethodOf(&GXHelpInspector::init)},
                {"revert:", HVMethodOf(&GXHelpInspector::revert)}, {"ok:", HVMethodOf(&GXHelpInspector::ok)},
                {"disconnect:", HVMethodOf(&GXHelpInspector::disconnect)},
                {"setTopicBrowser:", HVMethodOf(&GXHelpInspector::setTopicBrowser)},
                {"setTopicField:", HVMethodOf(&GXHelpInspector::setTopicField)},
                {"setDisconnectButton:", HVMethodOf(&GXHelpInspector::setDisconnectButton)},
                {"setToolTipFormCell:", HVMethodOf(&GXHelpInspector::setToolTipFormCell)},
                {"loadConnectors", HVMethodOf(&GXHelpInspector::loadConnectors)},
                {"loadHelpTopics", HVMethodOf(&GXHelpInspector::loadHelpTopics)},
                {"topicBrowser", HVMethodOf(&GXHelpInspector::topicBrowser)},
                {"topicField", HVMethodOf(&GXHelpInspector::topicField)},
                {"disconnectButton", HVMethodOf(&GXHelpInspector::disconnectButton)},
                {"toolTipFormCell", HVMethodOf(&GXHelpInspector::toolTipFormCell)},
                {"helpConnectorForObject:", HVMethodOf(&GXHelpInspector::helpConnectorForObject)},
                {"toolTipConnectorForObject:", HVMethodOf(&GXHelpInspector::toolTipConnectorForObject)})

void GXHelpInspector::init() {
  GXInspector::init();
  HVRef<HVBundle> bundle = HVBundle::bundleForClass(staticClass());
  // Loading with this object as owner is what fills the outlets. A failed load is only logged and
  // leaves them null, which is why the methods below test each outlet before use.
  if (!HVLoadGxfNamed("GXHelpInspector", this, bundle.get()))
    HVLog("GXHelpInspector: cannot load its interface from %@", bundle ? bundle->bundlePath() : std::string("?"));
  // Has to follow the load, since the browser is null before it. As delegate, this object supplies
  // the rows whenever column zero is loaded.
  if (topicBrowser_) topicBrowser_->setDelegate(this);
  if (disconnectButton_) disconnectButton_->setEnabled(false);
}

// Accepts either kind of object because the interface may connect the whole form. An object of
// another class leaves the present cell as it was.
void GXHelpInspector::setToolTipFormCell(HVObject* formOrCell) {
  if (auto* cell = dynamic_cast<HVFormCell*>(formOrCell)) {
    toolTipFormCell_ = HVRef<HVFormCell>(cell);
  } else if (auto* form = dynamic_cast<HVForm*>(formOrCell)) {
    HVFormCell* first = form->numberOfEntries() > 0 ? form->cellAtIndex(0) : form->addEntry("Tool Tip:");
    toolTipFormCell_ = HVRef<HVFormCell>(first);
  }
}

// Compares destinations by identity and answers the first match in the cached list, so the result
// is only as fresh as the last loadConnectors. The pointer is borrowed from that list.
HVGXHelpConnector* GXHelpInspector::helpConnectorForObject(HVObject* object) const {
  for (const HVRef<HVObject>& c : connectors_)
    if (auto* h = dynamic_cast<HVGXHelpConnector*>(c.get()); h && h->destination() == object && !h->isToolTip())
      return h;
  return nullptr;
}

HVGXHelpConnector* GXHelpInspector::toolTipConnectorForObject(HVObject* object) const {
  for (const HVRef<HVObject>& c : connectors_)
    if (auto* h = dynamic_cast<HVGXHelpConnector*>(c.get()); h && h->destination() == object && h->isToolTip())
      return h;
  return nullptr;
}

// Takes a snapshot, which later changes to the document do not reach; whoever adds or removes a
// connector has to call this again. With no active document the list becomes empty.
void GXHelpInspector::loadConnectors() {
  GXDocument* active = GXEditor::shared().activeDocument();
  // A weak reference, so the inspector does not keep a closed document alive; it reads as null
  // once the document is gone.
  document_ = active;
  connectors_ =
      active ? active->connectorsForSource(nullptr, HVGXHelpConnector::staticClass()) : std::vector<HVRef<HVObject>>();
}

void GXHelpInspector::loadHelpTopics() {
  GXDocument* active = GXEditor::shared().activeDocument();
  GXProject* project = active ? active->project() : nullptr;
  helpTopics_ = project ? project->filesForKey(GXProjectContextHelpFilesFileKey) : std::vector<std::string>();
}

void GXHelpInspector::revert(HVObject*) {
  // While the same document stays active the cached lists are reused, so ok and disconnect reload
  // the connectors themselves before they come here.
  if (GXEditor::shared().activeDocument() != document_.get() || !document_) {
    loadConnectors();
    loadHelpTopics();
  }
  HVObject* inspected = object();
  HVGXHelpConnector* help = helpConnectorForObject(inspected);
  const std::string topic = help ? help->label() : std::string();
  if (disconnectButton_) disconnectButton_->setEnabled(!topic.empty());
  if (topicBrowser_) {
    // The rows must exist before setPath can select one of them, so the column is loaded first.
    topicBrowser_->loadColumnZero();
    topicBrowser_->setPath(topic);
  }
  if (topicField_) topicField_->setStringValue(topic);
  if (toolTipFormCell_) {
    // Only objects that answer setToolTip: can carry a tip; for others, and for no selection, the
    // field is disabled.
    toolTipFormCell_->setEnabled(inspected && inspected->respondsToSelector(HVSelector("setToolTip:")));
    HVGXHelpConnector* tip = toolTipConnectorForObject(inspected);
    toolTipFormCell_->setStringValue(tip ? tip->marker() : std::string());
  }
}

void GXHelpInspector::ok(HVObject* sender) {
  GXDocument* document = document_.get();
  // The cached connectors belong to document_, so an edit makes sense only while that document is
  // still the active one.
  if (!document || GXEditor::shared().activeDocument() != document)
    GXAssertionFailed("ok:", this, "GXHelpInspector", 84, "[HVApp activeDocument] == document");
  HVObject* inspected = object();
  // The old connector goes first, so that applying twice does not leave two topics on one object.
  // With no cell selected, the topic is removed and nothing replaces it.
  if (HVGXHelpConnector* help = helpConnectorForObject(inspected)) document->removeConnector(help);
  if (HVCell* selected = topicBrowser_ ? topicBrowser_->selectedCell() : nullptr)
    document->addConnector(HVMake<HVGXHelpConnector>(selected->stringValue(), "", inspected).get());
  if (HVGXHelpConnector* tip = toolTipConnectorForObject(inspected)) document->removeConnector(tip);
  const std::string text = toolTipFormCell_ ? toolTipFormCell_->stringValue() : std::string();
  // A tip keeps its text in the marker and the fixed key in the label, while a topic keeps its
  // file in the label and an empty marker. Empty text therefore just removes the tip.
  if (!text.empty()) document->addConnector(HVMake<HVGXHelpConnector>(HVToolTipHelpKey, text, inspected).get());
  loadConnectors();
  revert(sender);
  GXInspector::ok(sender);
}

// Removes the topic only and leaves the tool tip alone. It ends in the base class's ok, because
// this class's own ok would write both connectors again.
void GXHelpInspector::disconnect(HVObject* sender) {
  GXDocument* document = document_.get();
  if (!document || GXEditor::shared().activeDocument() != document)
    GXAssertionFailed("disconnect:", this, "GXHelpInspector", 123, "[HVApp activeDocument] == document");
  if (HVGXHelpConnector* help = helpConnectorForObject(object())) {
    document->removeConnector(help);
    loadConnectors();
  }
  revert(sender);
  GXInspector::ok(sender);
}

void GXHelpInspector::browserCreateRowsForColumn(HVBrowser*, int, HVMatrix* matrix) {
  matrix->renewRows(static_cast<int>(helpTopics_.size()), 1);
  // A selection left over from earlier rows would be taken by ok as the chosen topic.
  matrix->deselectAllCells();
  for (std::size_t i = 0; i < helpTopics_.size(); ++i) {
    auto* cell = dynamic_cast<HVBrowserCell*>(matrix->cellAtRow(static_cast<int>(i), 0));
    if (!cell) continue;
    cell->setStringValue(helpTopics_[i]);
    // Topics form a flat list, so no row opens a further column and the column number can be
    // ignored.
    cell->setLeaf(true);
    cell->setLoaded(true);
  }
  matrix->sizeToCells();
}
