// HVFontPanel: the shared font panel. It shows the font manager's selected
// font (family, typeface, size and a preview line) and, when Set is
// pressed, makes the choice the manager's conversion and sends changeFont:
// with the font manager as sender to the first responder of the key (or
// main) window. Views change their fonts with the manager's convertFont.
#pragma once

#include <string>
#include <vector>

#include "dps/HVFontManager.h"
#include "panelor/HVPanel.h"
#include "panelor/controls/HVBrowser.h"
#include "panelor/controls/HVButton.h"
#include "panelor/controls/HVTextField.h"

class HVFontPanel : public HVPanel, public HVFontPanelLink, public HVBrowserDelegate {
  HV_CLASS(HVFontPanel, HVPanel)
 public:
  HVFontPanel();
  ~HVFontPanel() override;

  // The one panel of the application, made on first use.
  static HVFontPanel* sharedFontPanel();
  static bool sharedFontPanelExists();

  // What the panel shows now: its family, face and size as one font.
  HVRef<HVFont> panelFont() const;
  const std::string& family() const { return family_; }
  unsigned faceTraits() const { return traits_; }
  double size() const { return size_; }

  HVBrowser* familyBrowser() const { return families_.get(); }
  HVBrowser* faceBrowser() const { return faces_.get(); }
  HVBrowser* sizeBrowser() const { return sizes_.get(); }
  HVTextField* sizeField() const { return sizeField_.get(); }
  HVButton* setButton() const { return set_.get(); }

  // The controls' actions.
  void familyClicked(HVObject* sender);
  void faceClicked(HVObject* sender);
  void sizeClicked(HVObject* sender);
  void sizeEntered(HVObject* sender);
  // Set: only what the user chose since the selection came is changed, so
  // a selection of several fonts keeps what the user left alone.
  void set(HVObject* sender);

  void fontManagerSelectionDidChange() override;
  void orderFrontFontPanel() override { orderFront(nullptr); }

  int browserNumberOfRowsInColumn(HVBrowser* sender, int column) override;
  void browserWillDisplayCell(HVBrowser* sender, HVBrowserCell* cell, int row, int column) override;

 private:
  void showFont(const HVRef<HVFont>& font);
  void reloadFaces();
  void showSize();
  // The size typed in the field, when it differs from the one shown;
  // false (after a beep) when the text is not a size.
  bool takeTypedSize();
  void updatePreview();
  HVObject* changeFontTarget();

  std::vector<std::string> installedFamilies_, familyNames_;
  std::vector<unsigned> faceList_;
  std::string family_;
  unsigned traits_ = 0;
  double size_ = HVFont::kDefaultSize;
  bool familyChosen_ = false, faceChosen_ = false, sizeChosen_ = false;
  bool applying_ = false;
  HVRef<HVBrowser> families_, faces_, sizes_;
  HVRef<HVTextField> sizeField_;
  HVRef<HVButton> set_;
  HVRef<HVView> preview_;
  // The window that was key before the panel took the keyboard (for the size field).
  HVWeak<HVWindow> lastOtherKey_;
};
