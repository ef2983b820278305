/*
 * Runs a floating panel with family, face and size lists, a size field and a preview line. Its
 * state is family_, traits_ and size_: clicks and typed sizes change one part and mark it as
 * chosen, while showFont replaces all three from a font. Set packs the chosen parts into a
 * conversion for the font manager and sends changeFont: to the receiver that changeFontTarget
 * finds. The lists read familyNames_, faceList_ and kSizes through the browser delegate methods,
 * so the vectors must be filled before a column is reloaded.
 */
#include "panelor/controls/HVFontPanel.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "dps/HVGraphicsContext.h"
#include "panelor/HVApplication.h"
#include "panelor/controls/HVBrowserCell.h"
#include "panelor/controls/HVMatrix.h"
#include "plinthar/HVFormat.h"
#include "plinthar/HVNotificationCenter.h"

HV_CLASS_DEFINE(HVFontPanel,
                {"familyClicked:", HVMethodOf(&HVFontPanel::familyClicked)},
                {"faceClicked:", HVMethodOf(&HVFontPanel::faceClicked)},
                {"sizeClicked:", HVMethodOf(&HVFontPanel::sizeClicked)},
                {"sizeEntered:", HVMethodOf(&HVFontPanel::sizeEntered)},
                {"set:", HVMethodOf(&HVFontPanel::set)})

namespace {

const double kSizes[] = {8, 9, 10, 11, 12, 14, 16, 18, 20, 24, 28, 36, 48, 64, 72};
constexpr double kMaxSize = 1000;
// The two traits the panel tells apart; other bits are masked off when a font is shown or a face
// named.
constexpr unsigned kFaceMask = HVBoldFontMask | HVItalicFontMask;

std::string faceName(unsigned traits) {
  switch (traits & kFaceMask) {
    case HVBoldFontMask: return "Bold";
    case HVItalicFontMask: return "Italic";
    case HVBoldFontMask | HVItalicFontMask: return "Bold Italic";
    default: return "Regular";
  }
}

// %g drops trailing zeros, so 12.0 reads "12" and 10.5 reads "10.5". takeTypedSize compares the
// field with this same text to see whether the user typed anything.
std::string sizeText(double size) { return HVFormat("%g", size); }

std::string lower(std::string s) {
  // The lambda takes unsigned char because std::tolower is undefined for negative char values.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

// The panel's size field must take the keyboard, so the panel becomes key
// when it is clicked.
class SizeField : public HVTextField {
 public:
  bool needsPanelToBecomeKey() const override { return true; }
};

// The preview line: the font's name set in the font, on a white ground;
// large sizes are shown no taller than the line.
class Preview : public HVView {
 public:
  explicit Preview(const HVRect& frame) : HVView(frame) {}
  HVRef<HVFont> font;
  std::string text;
  void drawRect(const HVRect&) override {
    HVGraphicsContext& ctx = HVGraphicsContext::requireCurrent();
    HVDrawWhiteBezel(bounds(), isFlipped());
    if (!font) return;
    HVRect inside = HVInsetRect(bounds(), 6, 3);
    HVRef<HVFont> shown = font;
    double room = inside.size.height;
    // Scales by room over line height: a 72 pt font with a line height of 90 in a room of 50 is
    // drawn at 40 pt. The text still names the real size.
    if (shown->lineHeight() > room)
      shown = HVFontManager::sharedFontManager().convertFontToSize(font, font->pointSize() * room / font->lineHeight());
    ctx.gsave();
    ctx.rectClip(inside);
    ctx.setColor(HVColor::blackColor());
    ctx.setFont(shown);
    double textHeight = shown->ascender() - shown->descender();
    // Centres the span from ascender to descender. The descender is negative, so subtracting it
    // raises the baseline: with 30 and -10 in a height of 50, the baseline lies 5 + 10 = 15 above
    // the lower edge.
    double baseline = HVMinY(inside) + (inside.size.height - textHeight) / 2 - shown->descender();
    double width = shown->widthOfString(text);
    // Text wider than the line starts at the left edge, so its beginning stays visible and the
    // clip cuts the end.
    double x = std::max(HVMinX(inside), HVMidX(inside) - width / 2);
    ctx.showAt(text, {x, baseline});
    ctx.grestore();
  }
};

// A weak slot: it does not keep the panel alive, and it reads null once the panel is gone.
HVWeak<HVFontPanel>& sharedSlot() {
  static HVWeak<HVFontPanel> slot;
  return slot;
}

// The font manager makes the panel through this when its library is loaded.
[[maybe_unused]] const bool registered = [] {
  HVFontManager::setFontPanelMaker([] {
    HVRef<HVFontPanel> panel = HVMake<HVFontPanel>();
    sharedSlot() = panel.get();
    return HVRef<HVObject>(panel.get());
  });
  return true;
}();

// The panel is both delegate and target of each list. Empty selections must be allowed, since a
// font's size or face may have no row.
HVRef<HVBrowser> makeList(const HVRect& frame, const std::string& title, HVFontPanel* panel, const char* action) {
  auto b = HVMake<HVBrowser>(frame);
  b->setMaxVisibleColumns(1);
  b->setTitled(!title.empty());
  b->setAllowsEmptySelection(true);
  b->setDelegate(panel);
  b->setTarget(panel);
  b->setAction(action);
  return b;
}

}  // namespace

HVFontPanel::HVFontPanel() : HVPanel(HVMakeRect(560, 340, 380, 316), HVTitledWindowMask | HVClosableWindowMask) {
  setTitle("Font Panel");
  setReleasedWhenClosed(false);
  setFloatingPanel(true);
  setHidesOnDeactivate(true);
  // List clicks can thus leave the user's window key; SizeField overrides needsPanelToBecomeKey to
  // ask for the keyboard.
  setBecomesKeyOnlyIfNeeded(true);
  setWorksWhenModal(true);

  auto preview = HVMake<Preview>(HVMakeRect(10, 250, 360, 56));
  preview_ = preview;
  families_ = makeList(HVMakeRect(10, 46, 176, 194), "Family", this, "familyClicked:");
  faces_ = makeList(HVMakeRect(192, 46, 104, 194), "Typeface", this, "faceClicked:");
  sizes_ = makeList(HVMakeRect(302, 46, 68, 166), "", this, "sizeClicked:");
  sizeField_ = HVMake<SizeField>();
  sizeField_->setFrame(HVMakeRect(302, 218, 68, 22));
  sizeField_->setEditable(true);
  sizeField_->setBezeled(true);
  sizeField_->setAlignment(HVTextAlignment::Right);
  sizeField_->setTarget(this);
  sizeField_->setAction("sizeEntered:");
  set_ = HVMake<HVButton>(HVMakeRect(290, 10, 80, 26));
  set_->setTitle("Set");
  set_->setTarget(this);
  set_->setAction("set:");
  for (HVView* v : {preview_.get(), static_cast<HVView*>(families_.get()), static_cast<HVView*>(faces_.get()),
                    static_cast<HVView*>(sizes_.get()), static_cast<HVView*>(sizeField_.get()),
                    static_cast<HVView*>(set_.get())})
    contentView()->addSubview(HVRef<HVView>(v));

  // Must come before showFont below, which copies these names into familyNames_. The size list is
  // loaded just once because its table is constant, and showSize needs its rows in place to select
  // one.
  installedFamilies_ = HVFontManager::sharedFontManager().availableFontFamilies();
  sizes_->loadColumnZero();

  HVNotificationCenter::defaultCenter()->addObserver(
      this,
      [this](const HVNotification& n) {
        auto* w = n.object().isObject() ? dynamic_cast<HVWindow*>(n.object().object().get()) : nullptr;
        // Remembers the latest other window to lose key status, for changeFontTarget to use while
        // the panel itself is key.
        if (w && w != this) lastOtherKey_ = w;
      },
      HVWindowDidResignKeyNotification);

  HVFontManager& fm = HVFontManager::sharedFontManager();
  showFont(fm.selectedFont() ? fm.selectedFont() : HVFont::userFontOfSize(HVFont::kDefaultSize));
}

// The observer's lambda captures this, so it must be removed before the panel goes away.
HVFontPanel::~HVFontPanel() { HVNotificationCenter::defaultCenter()->removeObserver(this); }

HVFontPanel* HVFontPanel::sharedFontPanel() {
  // Asks the manager to make the panel if need be; the maker registered above fills the slot that
  // is read next.
  HVFontManager::sharedFontManager().fontPanel(true);
  return sharedSlot().get();
}

bool HVFontPanel::sharedFontPanelExists() { return sharedSlot().get() != nullptr; }

HVRef<HVFont> HVFontPanel::panelFont() const {
  return HVFontManager::sharedFontManager().fontWithFamily(family_, traits_, size_);
}

// --- Showing a font ---------------------------------------------------------------

void HVFontPanel::fontManagerSelectionDidChange() {
  HVFontManager& fm = HVFontManager::sharedFontManager();
  // A new selection forgets earlier choices, so they are not applied to unrelated fonts. While
  // set() installs its converted font, applying_ keeps them, and pressing Set again repeats the
  // same choices.
  if (!applying_) familyChosen_ = faceChosen_ = sizeChosen_ = false;
  if (fm.selectedFont()) showFont(fm.selectedFont());
}

void HVFontPanel::showFont(const HVRef<HVFont>& font) {
  family_ = font->familyName();
  traits_ = font->traits() & kFaceMask;
  size_ = font->pointSize();
  // A font named after a family that is not listed (a mapped or missing
  // name) still shows under its own name, while it is the one shown.
  familyNames_ = installedFamilies_;
  // Case is ignored, so a font reporting "courier" finds the row "Courier" and no second entry is
  // added.
  auto same = [&](const std::string& f) { return lower(f) == lower(family_); };
  if (std::none_of(familyNames_.begin(), familyNames_.end(), same)) {
    auto at = std::lower_bound(familyNames_.begin(), familyNames_.end(), family_,
                               [](const std::string& a, const std::string& b) { return lower(a) < lower(b); });
    familyNames_.insert(at, family_);
  }
  families_->loadColumnZero();
  families_->setTitleOfColumn("Family", 0);
  auto row = std::find_if(familyNames_.begin(), familyNames_.end(), same);
  // The row is valid here, because a family without a match was inserted above.
  int r = static_cast<int>(row - familyNames_.begin());
  families_->selectRowInColumn(r, 0);
  if (HVMatrix* m = families_->matrixInColumn(0)) m->scrollCellToVisible(r, 0);
  reloadFaces();
  showSize();
  updatePreview();
}

void HVFontPanel::reloadFaces() {
  faceList_ = HVFontManager::sharedFontManager().availableFacesOfFamily(family_);
  faces_->loadColumnZero();
  faces_->setTitleOfColumn("Typeface", 0);
  // When the family lacks the face, no row is selected but traits_ keeps its value, so a bold
  // choice survives a click on a family without bold.
  auto it = std::find(faceList_.begin(), faceList_.end(), traits_);
  if (it != faceList_.end()) faces_->selectRowInColumn(static_cast<int>(it - faceList_.begin()), 0);
}

void HVFontPanel::showSize() {
  sizeField_->setStringValue(sizeText(size_));
  HVMatrix* m = sizes_->matrixInColumn(0);
  // Deselecting first matters for sizes outside the table: 13 matches no row and must not leave
  // the previous size selected.
  if (m) m->deselectAllCells();
  for (int r = 0; r < static_cast<int>(std::size(kSizes)); ++r)
    if (kSizes[r] == size_) {
      sizes_->selectRowInColumn(r, 0);
      if (m) m->scrollCellToVisible(r, 0);
    }
  sizes_->setNeedsDisplay(true);
}

void HVFontPanel::updatePreview() {
  auto* p = static_cast<Preview*>(preview_.get());
  p->font = panelFont();
  p->text = HVFormat("%@ %@ %@ pt", family_, faceName(traits_), sizeText(size_));
  p->setNeedsDisplay(true);
}

// --- The user's choices ----------------------------------------------------------------

void HVFontPanel::familyClicked(HVObject*) {
  int r = families_->selectedRowInColumn(0);
  // The list may have no selection, in which case the current family stays and is not marked as
  // chosen.
  if (r < 0 || r >= static_cast<int>(familyNames_.size())) return;
  family_ = familyNames_[static_cast<std::size_t>(r)];
  familyChosen_ = true;
  reloadFaces();
  updatePreview();
}

void HVFontPanel::faceClicked(HVObject*) {
  int r = faces_->selectedRowInColumn(0);
  if (r < 0 || r >= static_cast<int>(faceList_.size())) return;
  traits_ = faceList_[static_cast<std::size_t>(r)];
  faceChosen_ = true;
  updatePreview();
}

void HVFontPanel::sizeClicked(HVObject*) {
  int r = sizes_->selectedRowInColumn(0);
  if (r < 0 || r >= static_cast<int>(std::size(kSizes))) return;
  size_ = kSizes[r];
  sizeChosen_ = true;
  // Also rewrites the size field, so a later takeTypedSize finds it unchanged.
  showSize();
  updatePreview();
}

bool HVFontPanel::takeTypedSize() {
  std::string text = sizeField_->stringValue();
  // Untouched text counts as success without marking the size as chosen, so Set leaves the sizes
  // of a mixed selection alone. It also spares size_ from being reread from its rounded text.
  if (text == sizeText(size_)) return true;
  const char* begin = text.c_str();
  char* end = nullptr;
  double v = std::strtod(begin, &end);
  while (end && std::isspace(static_cast<unsigned char>(*end))) ++end;
  // The whole text must be one number, trailing spaces aside: "14 " is taken, while "14pt" stops
  // at "p" and is refused. So are an empty field, zero, negative or infinite values and sizes over
  // 1000; showSize then puts the old size back.
  if (end == begin || (end && *end) || !std::isfinite(v) || v <= 0 || v > kMaxSize) {
    HVBeep();
    showSize();
    return false;
  }
  size_ = v;
  sizeChosen_ = true;
  showSize();
  updatePreview();
  return true;
}

void HVFontPanel::sizeEntered(HVObject*) { takeTypedSize(); }

void HVFontPanel::set(HVObject*) {
  // Picks up a size typed but not yet entered; an unusable one stops Set before anything is
  // changed.
  if (!takeTypedSize()) return;
  HVRef<HVFontPanel> hold(this);
  HVFontManager& fm = HVFontManager::sharedFontManager();
  // Parts the user left alone become nullopt. The lambda captures copies, so the conversion does
  // not depend on the panel's later state.
  std::optional<std::string> family = familyChosen_ ? std::optional(family_) : std::nullopt;
  std::optional<unsigned> face = faceChosen_ ? std::optional(traits_) : std::nullopt;
  std::optional<double> size = sizeChosen_ ? std::optional(size_) : std::nullopt;
  fm.setConversion([family, face, size](const HVRef<HVFont>& font) {
    HVFontManager& m = HVFontManager::sharedFontManager();
    HVRef<HVFont> out = font;
    // Family comes first because the face is then looked up within the new family, at the size the
    // font already has. With only Bold chosen, a 10 pt and a 14 pt font of different families each
    // keep family and size.
    if (family) out = m.convertFontToFamily(out, *family);
    if (face) out = m.fontWithFamily(out->familyName(), *face, out->pointSize());
    if (size) out = m.convertFontToSize(out, *size);
    return out;
  });
  HVRef<HVFont> before = fm.selectedFont();
  bool multiple = fm.isMultiple();
  if (HVObject* target = changeFontTarget()) {
    // Keeps the receiver alive while it handles changeFont:, which may replace or close what it
    // belongs to.
    HVRef<HVObject> holdTarget(target);
    target->perform("changeFont:", HVValue(static_cast<HVObject*>(&fm)));
  }
  // The receiver may have given the manager its new selection; if not,
  // the panel goes on from the converted one.
  if (fm.selectedFont() == before && before) {
    applying_ = true;
    // applying_ is up around this call so that fontManagerSelectionDidChange, when called during
    // it, keeps the chosen flags.
    fm.setSelectedFont(fm.convertFont(before), multiple);
    applying_ = false;
  }
}

// Takes the first object that responds to changeFont:, trying the key window's responder chain and
// delegate, then the main window's, then the application and its delegate. Null means nobody does,
// and set() then skips the message.
HVObject* HVFontPanel::changeFontTarget() {
  HVApplication* app = HVApplication::sharedApplication();
  const HVSelector sel("changeFont:");
  auto inWindow = [&](HVWindow* w) -> HVObject* {
    // The panel never searches its own responder chain, even when it is the key or main window.
    if (!w || w == this) return nullptr;
    for (HVResponder* r = w->firstResponder(); r; r = r->nextResponder())
      if (r->respondsToSelector(sel)) return r;
    if (HVObject* d = w->delegate(); d && d->respondsToSelector(sel)) return d;
    return nullptr;
  };
  // While the panel has the keyboard, the window it took it from is the
  // one whose font is being set.
  HVWindow* key = app->keyWindow() == this ? lastOtherKey_.get() : app->keyWindow();
  if (HVObject* t = inWindow(key)) return t;
  // When one window is both key and main, it has been searched already.
  if (app->mainWindow() != key)
    if (HVObject* t = inWindow(app->mainWindow())) return t;
  if (app->respondsToSelector(sel)) return app;
  if (HVObject* d = app->delegate(); d && d->respondsToSelector(sel)) return d;
  return nullptr;
}

// --- Lists ---------------------------------------------------------------------------

int HVFontPanel::browserNumberOfRowsInColumn(HVBrowser* sender, int column) {
  // Each list has a single column; rows of the size list come from the fixed table.
  if (column != 0) return 0;
  if (sender == families_.get()) return static_cast<int>(familyNames_.size());
  if (sender == faces_.get()) return static_cast<int>(faceList_.size());
  return static_cast<int>(std::size(kSizes));
}

void HVFontPanel::browserWillDisplayCell(HVBrowser* sender, HVBrowserCell* cell, int row, int) {
  // A leaf has no further column to open. The row is then checked against the current list, and a
  // negative one becomes a huge unsigned number that fails each test, leaving the cell's text
  // unset.
  cell->setLeaf(true);
  auto r = static_cast<std::size_t>(row);
  if (sender == families_.get() && r < familyNames_.size()) cell->setStringValue(familyNames_[r]);
  else if (sender == faces_.get() && r < faceList_.size()) cell->setStringValue(faceName(faceList_[r]));
  else if (sender == sizes_.get() && r < std::size(kSizes)) {
    cell->setStringValue(sizeText(kSizes[r]));
    cell->setAlignment(HVTextAlignment::Right);
  }
}
