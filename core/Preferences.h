// Preferences: Brimwork's settings object. Made once by the central
// controller; making it registers the factory defaults, so it must exist
// before any other part reads a setting.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "dps/HVColor.h"
#include "dps/HVFont.h"
#include "panelor/text/HVTextAttributes.h"
#include "plinthar/HVClass.h"
#include "plinthar/HVObject.h"

#include "panelor/HVPanel.h"
#include "panelor/controls/HVButton.h"
#include "panelor/controls/HVColorWell.h"
#include "panelor/controls/HVForm.h"
#include "panelor/controls/HVPopUpButton.h"
#include "panelor/controls/HVSlider.h"
#include "panelor/controls/HVTableView.h"
#include "panelor/controls/HVTextField.h"

// How one token type looks: token types 0 comment, 1 keyword, 2 numeric
// constant, 3 string constant. A type that uses the generic attributes
// takes the plain-text font and the text colour.
struct BWTokenAttributes {
  std::string type;  // the display name, also the record's identity
  HVRef<HVFont> font;
  HVColor color;
  bool useGeneric = false;
};

// What a change of appearance touches in the open text views.
enum BWAppearanceChange {
  BWTextColorChange = 0,
  BWBackgroundColorChange = 1,
  BWSelectionColorChange = 2,
  BWPlainFontChange = 3,
  BWSyntaxColoringChange = 4,
};

class Preferences : public HVObject, public HVTableDataSource {
  HV_CLASS(Preferences, HVObject)
 public:
  // Registers the factory defaults and sets the wrapped-line globals;
  // answers null (after logging) when the factory text cannot be read.
  static HVRef<Preferences> create();
  static HVRef<Preferences> createWithFactoryText(std::string_view text);

  // The factory defaults as compiled into the program.
  static std::string_view factoryDefaultsText();

  int currentPane() const { return currentPane_; }

  // The Preferences panel (Preferences+Panel.cpp): ten panes chosen from
  // the list on its left; every control shows its setting when the panel
  // is made and writes it back when changed. The panel keeps no settings
  // of its own.
  enum Pane {
    IndexingPane = 0, IndentationPane, KeyBindingsPane, AutosavePane, FindPane,
    BuildPane, FontsAndSizesPane, MiscPane, BundlesPane, SyntaxColoringPane, kPaneCount
  };
  void showPanel(HVObject* sender = nullptr);
  void setView(HVObject* sender);  // the pane chooser
  void _setView(int index);
  void changedState(HVObject* sender);
  void setTearOffWinSize(HVObject* sender);
  void setFGColorAction(HVObject* sender);
  void setBGColorAction(HVObject* sender);
  void setSelColorAction(HVObject* sender);
  HVPanel* preferencesWindow() const { return window_.get(); }
  HVView* paneView(int index) const;
  HVMatrix* paneChooser() const { return chooser_.get(); }
  HVMatrix* indexTime() const { return indexTime_.get(); }
  HVTextField* indexRemotelyHostname() const { return hostname_.get(); }
  HVMatrix* miscMatrix() const { return misc_.get(); }
  HVForm* toolsMatrix() const { return tools_.get(); }
  HVFormCell* editCell() const;
  HVFormCell* debuggerCell() const;
  HVTextField* tearOffWinColsNumField() const { return cols_.get(); }
  HVTextField* tearOffWinRowsNumField() const { return rows_.get(); }
  HVTextField* plainTextFontField() const { return plainFont_.get(); }
  HVTextField* richTextFontField() const { return richFont_.get(); }
  HVColorWell* fgColorWell() const { return fgWell_.get(); }
  HVColorWell* bgColorWell() const { return bgWell_.get(); }
  HVColorWell* selColorWell() const { return selWell_.get(); }
  HVMatrix* keybindingMatrixTab() const { return tab_.get(); }
  HVMatrix* tinkMatrix() const { return tink_.get(); }
  HVMatrix* isearchParameters() const { return isearch_.get(); }
  HVMatrix* clickToFindParameters() const { return clickToFind_.get(); }
  HVForm* buildSounds() const { return sounds_.get(); }
  HVMatrix* buildOptions() const { return buildOptions_.get(); }
  HVSlider* autosaveSlider() const { return slider_.get(); }
  HVTextField* autosaveText() const { return autosaveText_.get(); }
  HVMatrix* projectAutosaveMatrix() const { return projectAutosave_.get(); }

  HVPopUpButton* tokensPopup() const { return tokensPopup_.get(); }
  HVColorWell* tokenColorWell() const { return tokenWell_.get(); }
  HVTextField* tokenFontField() const { return tokenFont_.get(); }
  HVButton* tokenGenericRadio() const { return tokenGeneric_.get(); }
  HVButton* syntaxRadio() const { return syntaxSwitch_.get(); }
  // The font panel: opened on the plain (0) or rich (1) font, or on the
  // selected token type's font (2); its changeFont: comes back here
  // through the panel window.
  void setPlainTextFontAction(HVObject* sender);
  void setRichTextFontAction(HVObject* sender);
  void setTokenFontAction(HVObject* sender);
  void changeFont(HVObject* sender);
  int fontKind() const { return fontKind_; }

  // The syntax-colouring pane's controls.
  void installSyntaxColoringView(bool shown);
  void changeTokenType(HVObject* sender = nullptr);
  void tokenColorAction(HVObject* sender);
  void useGenericAttributesAction(HVObject* sender);
  void useSyntaxColoringAction(HVObject* sender);
  void applySyntaxAttributesAction(HVObject* sender);
  void resetSyntaxAttributesAction(HVObject* sender);

  HVForm* indentationParameters1() const { return indent1_.get(); }
  HVForm* indentationParameters2() const { return indent2_.get(); }
  HVMatrix* indentationToggles() const { return indentToggles_.get(); }
  HVMatrix* autoIndentCharsMatrix() const { return autoIndent_.get(); }
  void indentationParametersChanged();
  void indentationTogglesChanged();
  void autoIndentCharsChanged();
  // The setting that makes a character re-indent its line ("" for none).
  static std::string defaultNameForKey(char16_t c);
  // Whether typing the character re-indents the line.
  bool isAutoIndentChar(char16_t c);
  bool isIndentable() const { return true; }

  // Bundles loaded at the next start (BundlesLoadedAtLaunch).
  HVTableView* bundlesTableView() const { return bundlesTable_.get(); }
  const std::vector<std::string>& bundlesArray() const { return bundles_; }
  void initBundles(bool shown);
  void addBundles(HVObject* sender);
  void addBundlePaths(const std::vector<std::string>& paths);
  void removeBundles(HVObject* sender);
  int numberOfRowsInTableView(HVTableView* table) override;
  HVValue tableViewObjectValue(HVTableView* table, HVTableColumn* column, int row) override;
  void tableViewSetObjectValue(HVTableView* table, const HVValue& value, HVTableColumn* column, int row) override;

  // Setting questions. Seconds between autosaves, -1 for none.
  static int backupInterval();
  static bool isearchIgnoreCase();
  static bool allowNewlinesInIsearch();
  static bool isearchAutoplacePanel() { return true; }

  // Shows an autosave delay (a value of 0 or less is "Disabled") under the
  // slider's knob; moves the slider there when asked (121 for "Disabled").
  void revertAutosave(int value, bool moveSlider);
  void updateAutosaveText(bool shown);

  // The writers the controls' changes run.
  void keyBindingsChangedState();
  void findChangedState();
  void autosaveChangedState();
  void buildOptionsChangedState();
  void indexingParametersChanged();
  // Writes BrowserSort and has every project window sort its symbols again.
  void browserSortParamtersChanged();
  HVMatrix* browserSort() const { return browserSort_.get(); }
  // What sorts the project windows' symbols again (set by the application).
  void setSymbolsResorter(std::function<void()> resort) { resortSymbols_ = std::move(resort); }
  void miscChanged();
  void toolsChangedState();

  // Fonts and colours of text (Preferences+Appearance.cpp). The plain and
  // rich fonts come from PlainTextFont/PlainTextFontSize and
  // RichTextFont/RichTextFontSize.
  static HVRef<HVFont> plainTextFont();
  static HVRef<HVFont> richTextFont();
  // "%@ %3.1f" of a font's name and size, as the font fields show it.
  static std::string fontDescription(const HVFont& font);

  // The font and colour of a token type; 4 is plain text. Any other number
  // is logged and answered with the plain-text attributes.
  HVTextAttributes attributesForTokenType(int type);
  // The records in force, loaded from SyntaxColoringAttributes (stored
  // there at once when it holds nothing).
  const std::vector<BWTokenAttributes>& syntaxAttributes();
  // The panel's working copy: edits wait there until applied.
  const std::vector<BWTokenAttributes>& newSyntaxAttributes();
  bool syntaxAttributesEdited() const { return edited_; }
  void setTokenColor(int type, const HVColor& color);
  void setTokenFont(int type, const HVRef<HVFont>& font);
  void setUseGenericAttributes(int type, bool flag);
  void applySyntaxAttributes();
  void resetSyntaxAttributes();
  void setUseSyntaxColoring(bool flag);

  // Each writes its setting and brings every open text view along.
  void setPlainTextFont(const HVRef<HVFont>& font);
  void setRichTextFont(const HVRef<HVFont>& font);
  void setFGColor(const HVColor& color);
  void setBGColor(const HVColor& color);
  void setSelColor(const HVColor& color);

  // Hands a change to every open text view through the updater (set by
  // the application, which knows the views); nothing without one.
  using TextObjectsUpdater = std::function<void(BWAppearanceChange)>;
  void setTextObjectsUpdater(TextObjectsUpdater updater) { updater_ = std::move(updater); }
  void setAttributesForAllTextObjects(BWAppearanceChange change);

  // The indentation example: a window with a text view that the editor
  // makes (one that can indent) and re-indents after each indentation
  // change; code views redisplay when the wrapped-line indent changes.
  struct IndentationExampleHooks {
    std::function<HVRef<HVTextView>(const HVRect&)> makeView;
    std::function<void(HVTextView*)> indent;
    std::function<void()> redisplayCodeViews;
  };
  void setIndentationExampleHooks(IndentationExampleHooks hooks) { exampleHooks_ = std::move(hooks); }
  void showIndentationExample(HVObject* sender);
  // Re-indents the example while its window is on screen.
  void indentExampleText();
  HVTextView* indentationExampleText() const { return exampleText_.get(); }
  HVWindow* indentationExampleWindow() const { return exampleWindow_.get(); }

 private:
  void unarchiveSyntaxAttributes();
  void archiveSyntaxAttributes();
  void genericAttributesDidChange();

  void makePanel();
  std::vector<std::pair<HVMatrix*, std::vector<const char*>>> findSwitches() const;
  void fillControls();

  int currentPane_ = -1;
  HVRef<HVPanel> window_;
  HVRef<HVMatrix> chooser_;
  std::vector<HVRef<HVView>> views_;
  HVRef<HVMatrix> indexTime_, misc_, tab_, tink_, isearch_, clickToFind_, buildOptions_, projectAutosave_;
  HVRef<HVForm> sounds_, indent1_, indent2_;
  HVRef<HVMatrix> indentToggles_, autoIndent_;
  std::u16string autoIndentChars_;
  bool autoIndentCharsMade_ = false;
  void initializeAutoIndentChars();
  HVRef<HVSlider> slider_;
  HVRef<HVTextField> autosaveText_, tokenFont_;
  HVRef<HVPopUpButton> tokensPopup_;
  HVRef<HVColorWell> tokenWell_;
  HVRef<HVButton> tokenGeneric_, syntaxSwitch_, tokenSetFont_;
  bool syntaxPaneInstalled_ = false;
  int fontKind_ = 0;
  void openFontPanel(int kind, const HVRef<HVFont>& font);
  HVRef<HVTableView> bundlesTable_;
  std::vector<std::string> bundles_;
  void storeBundles();
  HVRef<HVTextField> hostname_, cols_, rows_, plainFont_, richFont_;
  HVRef<HVForm> tools_;
  HVRef<HVColorWell> fgWell_, bgWell_, selWell_;
  bool loaded_ = false;
  bool edited_ = false;
  std::vector<BWTokenAttributes> syntax_;
  std::vector<BWTokenAttributes> working_;
  HVTextAttributes generic_;
  TextObjectsUpdater updater_;
  IndentationExampleHooks exampleHooks_;
  HVRef<HVMatrix> browserSort_;
  std::function<void()> resortSymbols_;
  HVRef<HVPanel> exampleWindow_;
  HVRef<HVTextView> exampleText_;
};
