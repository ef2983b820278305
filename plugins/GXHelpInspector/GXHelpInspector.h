// GXHelpInspector: the design application's inspector that attaches a
// context-help topic (one of the project's context-help files) and a tool
// tip to the selected object of the active document, as help connectors
// stored in the document.
#pragma once

#include <string>
#include <vector>

#include "glassan/GXDocument.h"
#include "glassan/GXInspector.h"
#include "glassan/HVGXHelpConnector.h"
#include "panelor/controls/HVBrowser.h"
#include "panelor/controls/HVButton.h"
#include "panelor/controls/HVFormCell.h"
#include "panelor/controls/HVTextField.h"

class GXHelpInspector : public GXInspector, public HVBrowserDelegate {
  HV_CLASS(GXHelpInspector, GXInspector)
 public:
  GXHelpInspector() = default;

  // Loads the interface "GXHelpInspector" with the inspector as owner.
  void init() override;
  bool wantsButtons() const override { return false; }
  bool isResizable() const override { return true; }
  void revert(HVObject* sender) override;
  void ok(HVObject* sender) override;
  void disconnect(HVObject* sender);
  void browserCreateRowsForColumn(HVBrowser* sender, int column, HVMatrix* matrix) override;

  // GXHelpInspectorPrivate.
  HVGXHelpConnector* helpConnectorForObject(HVObject* object) const;
  HVGXHelpConnector* toolTipConnectorForObject(HVObject* object) const;
  void loadConnectors();
  void loadHelpTopics();

  // Outlets.
  void setTopicBrowser(HVBrowser* browser) { topicBrowser_ = HVRef<HVBrowser>(browser); }
  void setTopicField(HVTextField* field) { topicField_ = HVRef<HVTextField>(field); }
  void setDisconnectButton(HVButton* button) { disconnectButton_ = HVRef<HVButton>(button); }
  // A form (its first entry, made when it has none) or a form cell.
  void setToolTipFormCell(HVObject* formOrCell);

  HVBrowser* topicBrowser() const { return topicBrowser_.get(); }
  HVTextField* topicField() const { return topicField_.get(); }
  HVButton* disconnectButton() const { return disconnectButton_.get(); }
  HVFormCell* toolTipFormCell() const { return toolTipFormCell_.get(); }
  const std::vector<std::string>& helpTopics() const { return helpTopics_; }

 private:
  HVRef<HVBrowser> topicBrowser_;
  HVRef<HVTextField> topicField_;
  HVRef<HVButton> disconnectButton_;
  HVRef<HVFormCell> toolTipFormCell_;
  HVWeak<GXDocument> document_;
  std::vector<HVRef<HVObject>> connectors_;
  std::vector<std::string> helpTopics_;
};
