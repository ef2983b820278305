/*
 * Carries a change of the settings into the token colour table and then into the open views.
 * Installing registers a callback with the preferences; a change makes it ask for the current
 * views, refill the table and then, view by view, either re-colour the storage or set the plain
 * colour and font. The table must be filled first, since re-colouring takes its colours from it.
 */
#include "editor/TextAppearance.h"

#include <set>

#include "core/BWDefaults.h"
#include "editor/CodeEditText.h"
#include "editor/GenericText.h"
#include "editor/IndentCommands.h"
#include "editor/MyTextStorage.h"
#include "editor/SyntaxColors.h"
#include "editor/TextDocument.h"
#include "panelor/text/view/HVTextView.h"

void updateSyntaxColors(Preferences& prefs) {
  for (int type = SyntaxComment; type <= SyntaxPlain; ++type) {
    HVTextAttributes a = prefs.attributesForTokenType(type);
    HVTextAttributes colorOnly;
    // A token kind without a foreground colour gets an empty set of attributes; a font or other
    // attribute is dropped.
    if (const HVAttributeValue* c = a.get(HVForegroundColorAttributeName)) colorOnly.set(HVForegroundColorAttributeName, *c);
    setAttributesForTokenType(type, colorOnly);
  }
}

void applyTextAppearance(Preferences& prefs, BWAppearanceChange change, const std::vector<HVTextView*>& views) {
  updateSyntaxColors(prefs);
  const bool coloringOn = isDefaultTrue("UseSyntaxColoring");
  std::set<HVTextStorage*> recolored;
  for (HVTextView* view : views) {
    if (!view || view->isRichText()) continue;
    if (change == BWBackgroundColorChange) view->setBackgroundColor(getDefaultBGColor());
    auto* storage = dynamic_cast<MyTextStorage*>(view->textStorage());
    MyTextStorageDelegate* d = storage ? storage->textDelegate() : nullptr;
    const bool source = d && d->isSourceFile();
    // The document's flag has to change before shouldDoSyntaxColoring is asked below, as the
    // answer depends on it.
    if (change == BWSyntaxColoringChange && source)
      if (auto* doc = dynamic_cast<TextDocument*>(d)) doc->setSyntaxColoring(coloringOn);
    const bool coloring = d && d->shouldDoSyntaxColoring();
    if (!coloring) {
      if (change == BWTextColorChange) view->setTextColor(getDefaultFGColor());
      if (change == BWPlainFontChange) view->setFont(Preferences::plainTextFont());
    }
    const bool touchesText = change == BWTextColorChange || change == BWPlainFontChange ||
                             (change == BWSyntaxColoringChange && source);
    if (touchesText && storage && recolored.insert(storage).second) {
      storage->beginEditing();
      if (coloring) {
        storage->recolorAll();
      } else if (change == BWSyntaxColoringChange) {
        // Colouring is now off for this source file, so the default colour and plain font replace
        // what the tokens were given.
        view->setTextColor(getDefaultFGColor());
        view->setFont(Preferences::plainTextFont());
      }
      storage->endEditing();
    }
    view->setNeedsDisplay(true);
  }
}

void installTextAppearance(Preferences& prefs, std::function<std::vector<HVTextView*>()> views) {
  // Held weakly, so a callback that outlives the preferences does nothing.
  HVWeak<Preferences> weak(&prefs);
  prefs.setTextObjectsUpdater([weak, views = std::move(views)](BWAppearanceChange change) {
    if (Preferences* p = weak.get()) applyTextAppearance(*p, change, views ? views() : std::vector<HVTextView*>());
  });
  updateSyntaxColors(prefs);
  // The indentation example is a text view of ours, indented by the engine.
  Preferences::IndentationExampleHooks hooks;
  hooks.makeView = [](const HVRect& frame) { return HVRef<HVTextView>(HVMake<GenericText>(frame)); };
  hooks.indent = [](HVTextView* view) {
    auto* text = dynamic_cast<GenericText*>(view);
    if (!text) return;
    // Editing is switched on just for the indenting and off again after it.
    text->setEditable(true);
    IndentCommands(*text).indentSelection();
    text->setEditable(false);
  };
  hooks.redisplayCodeViews = [] { CodeEditText::forceDisplayAll(); };
  prefs.setIndentationExampleHooks(std::move(hooks));
}
