/*
 * Holds the built-in settings as property-list text and turns them into the registered defaults
 * that the program reads its settings through. The class table at the top binds the panel's action
 * names to methods. Creation runs in a fixed order: parse the text, register the result, make the
 * object, then copy the two wrapped-line settings into globals. Text that does not parse to a
 * dictionary ends creation before any of the later steps.
 */
#include "core/Preferences.h"

#include "core/BWDefaults.h"
#include "core/BWGlobals.h"
#include "plinthar/HVException.h"
#include "plinthar/HVLog.h"
#include "plinthar/HVPropertyList.h"
#include "plinthar/HVUserDefaults.h"

// Controls send these actions by name, so a string here must match the selector a control was
// given. Some names differ from their method: "setFGColor:" runs setFGColorAction, which takes the
// sender, because setFGColor itself takes a colour. The same split holds for the other colours,
// the fonts, the token colour and the syntax switches.
HV_CLASS_DEFINE(Preferences, {"showPanel:", HVMethodOf(&Preferences::showPanel)},
                {"showIndentationExample:", HVMethodOf(&Preferences::showIndentationExample)},
                {"setView:", HVMethodOf(&Preferences::setView)},
                {"changedState:", HVMethodOf(&Preferences::changedState)},
                {"setTearOffWinSize:", HVMethodOf(&Preferences::setTearOffWinSize)},
                {"setFGColor:", HVMethodOf(&Preferences::setFGColorAction)},
                {"setBGColor:", HVMethodOf(&Preferences::setBGColorAction)},
                {"setSelColor:", HVMethodOf(&Preferences::setSelColorAction)},
                {"addBundles:", HVMethodOf(&Preferences::addBundles)},
                {"removeBundles:", HVMethodOf(&Preferences::removeBundles)},
                {"setPlainTextFont:", HVMethodOf(&Preferences::setPlainTextFontAction)},
                {"setRichTextFont:", HVMethodOf(&Preferences::setRichTextFontAction)},
                {"setTokenFont:", HVMethodOf(&Preferences::setTokenFontAction)},
                {"changeFont:", HVMethodOf(&Preferences::changeFont)},
                {"changeTokenType:", HVMethodOf(&Preferences::changeTokenType)},
                {"setTokenColor:", HVMethodOf(&Preferences::tokenColorAction)},
                {"setUseGenericAttributes:", HVMethodOf(&Preferences::useGenericAttributesAction)},
                {"setUseSyntaxColoring:", HVMethodOf(&Preferences::useSyntaxColoringAction)},
                {"applySyntaxAttributes:", HVMethodOf(&Preferences::applySyntaxAttributesAction)},
                {"resetSyntaxAttributes:", HVMethodOf(&Preferences::resetSyntaxAttributesAction)})

namespace {
// The values that hold where the user has set nothing. The font "Kaltor"
// and the sound files may not be installed: font and sound lookups fall
// back to what is.
constexpr std::string_view kFactoryDefaults = R"({
    IndentSpacesPerLevel = "4";
    IndentCaseStatement = "2";
    IndentBrace = "2";
    indentForKey_newline = "YES";
    indentForKey_leftBrace = "YES";
    indentForKey_colon = "YES";
    indentForKey_pound = "YES";
    AutosaveDelay = "60";
    AutosaveEnabled = "YES";
    AutoSaveProjects = "YES";
    Editor = "Brimwork";
    Debugger = "/bin/gdb";
    IndexOnOpen = "YES";
    InvalidateOnQuit = "YES";
    UpdateOnSave = "YES";
    TabKeyAction = "Tab";
    IsearchIgnoreCase = "YES";
    indentWrappedLines = "NO";
    indentOnPaste = "YES";
    indentableLines = "50";
    WrappedLinesIndent = "4";
    findAllMenuPicksChangesDefault = "YES";
    tabIndentsAnywhereOnLine = "NO";
    GlobalArgs = "";
    Args = "";
    Host = "";
    Target = "all";
    Archs = "0";
    SuccessSound = "/ZarvoLibrary/Sounds/Poit.snd";
    FailureSound = "/ZarvoLibrary/Sounds/Basso.snd";
    Terminal = "Terminal";
    ColumnPosition = ".85";
    SplitPosition = ".40";
    ContinueAfterError = "No";
    ShowBuildCommand = "No";
    DisplayWarnings = "Yes";
    StepThroughWarnings = "Yes";
    StopOnFirstError = "No";
    caseInsensitiveCompletion = "Yes";
    BrowserSort = "0";
    PlainTextFont = "Kaltor";
    PlainTextFontSize = "10.0";
    RichTextFont = "Times-Roman";
    RichTextFontSize = "14.0";
    TearOffWinColsNum = "80";
    TearOffWinRowsNum = "30";
    SelColor = "0.67 0.67 0.67";
    FGColor = "0.0 0.0 0.0";
    BGColor = "1.0 1.0 1.0";
    UseSyntaxColoring = "YES";
})";
}  // namespace

// The view points at a compile-time constant, so it stays valid for the whole run and needs no
// copy.
std::string_view Preferences::factoryDefaultsText() { return kFactoryDefaults; }

HVRef<Preferences> Preferences::create() { return createWithFactoryText(kFactoryDefaults); }

// Takes the text as a parameter so that a caller can supply other defaults than the compiled ones.
// On failure the answer is null, nothing has been registered and the wrapped-line globals keep
// their earlier values.
HVRef<Preferences> Preferences::createWithFactoryText(std::string_view text) {
  HVValue factory;
  try {
    // A parse error leaves the value empty, so the dictionary test below handles both malformed
    // text and well-formed text of another kind, such as a list.
    factory = HVPropertyListFromString(std::string(text));
  } catch (const HVException&) {
  }
  if (!factory.isDictionary()) {
    HVLogLine("\n");
    HVLogLine("Could not initialize Brimwork default defaults.");
    return {};
  }
  // Must come before the object is made and before the two reads below, which would otherwise find
  // no value for a setting the user has never touched.
  HVUserDefaults::standardUserDefaults()->registerDefaults(factory.dictionary());
  HVRef<Preferences> prefs = HVMake<Preferences>();
  // Both reads go through the defaults, so a user's own value wins over the factory one. With
  // nothing set, the compiled text gives a width of 4 and wrapping indent off. The globals are
  // copies: a later change to either setting must update them separately.
  globalWrapIndentWidth = getDefaultIntValue("WrappedLinesIndent");
  globalWrapIndent = isDefaultTrue("indentWrappedLines");
  return prefs;
}
