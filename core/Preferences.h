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

class Preferences : public HVObject {
  HV_CLASS(Preferences, HVObject)
 public:
  // Registers the factory defaults and sets the wrapped-line globals;
  // answers null (after logging) when the factory text cannot be read.
  static HVRef<Preferences> create();
  static HVRef<Preferences> createWithFactoryText(std::string_view text);

  // The factory defaults as compiled into the program.
  static std::string_view factoryDefaultsText();

  int currentPane() const { return currentPane_; }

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

 private:
  void unarchiveSyntaxAttributes();
  void archiveSyntaxAttributes();
  void genericAttributesDidChange();

  int currentPane_ = -1;
  bool loaded_ = false;
  bool edited_ = false;
  std::vector<BWTokenAttributes> syntax_;
  std::vector<BWTokenAttributes> working_;
  HVTextAttributes generic_;
  TextObjectsUpdater updater_;
};
