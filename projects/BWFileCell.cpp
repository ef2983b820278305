/*
 * Draws browser rows whose contents are worked out late. A setter records what the row stands for
 * and clears the loaded mark; the first drawing finds the browser through the view and calls
 * load(), which sets title, font, leaf flag and index state. Drawing then needs just those stored
 * values. load() also remembers the browser, which fileEditor() needs to find a file's document,
 * so a file cell has no document before that.
 */
#include "projects/BWFileCell.h"

#include <cmath>

#include "core/BWFileUtils.h"
#include "core/BWStringExtras.h"
#include "core/EditManager.h"
#include "dps/HVGraphicsContext.h"
#include "panelor/controls/HVBrowser.h"
#include "panelor/text/view/HVTextView.h"
#include "plinthar/HVPath.h"
#include "projects/BWProject+Files.h"
#include "projects/Editor.h"
#include "projects/FileEditor.h"
#include "projects/ProjectBrowser.h"
#include "projects/ProjectEditor.h"

HV_CLASS_DEFINE(BWFileCell)

namespace {

constexpr double kArrow = 12;
// Kind bits of a symbol that holds others, and of a declaration.
constexpr std::uint32_t kContainerKinds = 0x401E;
constexpr std::uint32_t kDeclaration = 0x2000000, kDefinition = 0x4000000;

// The comparison is case sensitive, which is why "C", "M" and "H" are listed beside the small
// letters; "CPP" would not count.
bool isSourcePath(const std::string& path) {
  static const char* const kExtensions[] = {"c", "h", "m", "cc", "cpp", "cxx", "hpp", "C", "mm", "M", "hh", "H"};
  std::string ext = HVPathExtension(path);
  for (const char* e : kExtensions)
    if (ext == e) return true;
  return false;
}

// Looked up once and shared by the cells. If Helvetica is missing the user font is taken, and
// obliqueFont falls back to this one, so neither depends on the font being installed.
const HVRef<HVFont>& normalFont() {
  static HVRef<HVFont> f = HVFont::fontWithName("Helvetica", 12) ? HVFont::fontWithName("Helvetica", 12)
                                                                 : HVFont::userFontOfSize(12);
  return f;
}

const HVRef<HVFont>& obliqueFont() {
  static HVRef<HVFont> f = HVFont::fontWithName("Helvetica-Oblique", 12) ? HVFont::fontWithName("Helvetica-Oblique", 12)
                                                                         : normalFont();
  return f;
}

// The arrow of a file by its index state: none, yellow, red, green.
HVColor arrowColor(int state, bool highlighted) {
  // A highlighted row is filled with white, so its arrow is darkened: the yellow goes from 0.85,
  // 0.7 to 0.68, 0.56.
  double dim = highlighted ? 0.8 : 1.0;
  switch (state) {
    case BWFileCell::Indexed: return HVColor::colorWithCalibratedRed(0.85 * dim, 0.7 * dim, 0);
    case BWFileCell::OutOfDate: return HVColor::colorWithCalibratedRed(0.8 * dim, 0.1, 0.1);
    case BWFileCell::BeingLoaded: return HVColor::colorWithCalibratedRed(0.1, 0.6 * dim, 0.1);
    default: return HVColor::blackColor();
  }
}

}  // namespace

BWFileCell::BWFileCell() { setFont(normalFont()); }
BWFileCell::BWFileCell(const std::string& title) : HVBrowserCell(title) { setFont(normalFont()); }

// Adds nothing to the inherited copy, so what the row stands for is not taken over here.
void BWFileCell::takeSettingsFrom(const HVCell& other) { HVBrowserCell::takeSettingsFrom(other); }

// Drops the symbol and document of the previous entry, so a reused cell does not hold on to them.
// Project, types and validity stay as they were. setSymbol and setFileEditor must therefore assign
// their object after this call, not before.
void BWFileCell::setEntry(Kind kind, std::string name) {
  kind_ = kind;
  name_ = std::move(name);
  symbol_ = nullptr;
  fileEditor_ = nullptr;
  cellLoaded_ = false;
}

void BWFileCell::setKey(const std::string& key) { setEntry(Kind::Key, key); }
void BWFileCell::setFile(const std::string& file) { setEntry(Kind::File, file); }
void BWFileCell::setFolder(const std::string& path) { setEntry(Kind::Folder, path); }
void BWFileCell::setSubproject(const std::string& name) { setEntry(Kind::Subproject, name); }
void BWFileCell::setFramework(const std::string& name) { setEntry(Kind::Framework, name); }
void BWFileCell::setSymbol(HVRef<BWSymbolRecord> symbol) {
  setEntry(Kind::Symbol, "");
  symbol_ = std::move(symbol);
}
void BWFileCell::setFileEditor(FileEditor* file) {
  setEntry(Kind::FileEditor, "");
  fileEditor_ = HVRef<HVObject>(file);
}

// An absolute name, or one without a project, is answered unchanged; other names are looked up
// through the project. Kinds that are neither file, folder nor document give "".
std::string BWFileCell::path() const {
  if (isFileEditor()) {
    auto* f = dynamic_cast<FileEditor*>(fileEditor_.get());
    return f ? f->fileName() : std::string();
  }
  if (!isFile() && !isFolder()) return {};
  if (HVIsAbsolutePath(name_) || !project_) return name_;
  return BWProjectFiles::pathForFile(*project_, name_);
}

// For a file cell this can create the document, so it is more than a plain getter. Before load()
// has set the browser it answers null.
FileEditor* BWFileCell::fileEditor() const {
  if (isFileEditor()) return dynamic_cast<FileEditor*>(fileEditor_.get());
  if (!isFile()) return nullptr;
  auto* b = dynamic_cast<ProjectBrowser*>(owner_.get());
  EditManager* em = b ? b->editManager() : nullptr;
  return em ? dynamic_cast<FileEditor*>(em->findOrCreateEditorForFile(path())) : nullptr;
}

void BWFileCell::load(ProjectBrowser* browser) {
  // Must be set before the switch, because the file case calls fileEditor(), which goes through
  // this reference.
  owner_ = browser;
  indexed_ = NotIndexed;
  setFont(normalFont());
  switch (kind_) {
    case Kind::File: {
      std::string p = path();
      setLeaf(true);
      // Only a source file can have symbols; its document is needed for its state.
      if (isSourcePath(p) && browser && browser->hasIndexInformation()) {
        indexed_ = browser->isFileIndexed(fileEditor());
        // A file that is out of date or being loaded still gets a branch; only the state
        // NotIndexed makes it a leaf.
        setLeaf(indexed_ == NotIndexed);
      }
      setTitle(HVLastPathComponent(name_));
      break;
    }
    case Kind::Key:
      setTitle(ProjectEditor::printNameForKey(name_));
      setLeaf(false);
      break;
    case Kind::Symbol:
      if (symbol_) {
        // A symbol with both bits counts as a definition: kind 0x2000000 is drawn oblique,
        // 0x6000000 upright.
        bool declaration = (symbol_->kind & kDeclaration) && !(symbol_->kind & kDefinition);
        setFont(declaration ? obliqueFont() : normalFont());
        setLeaf(!(symbol_->kind & kContainerKinds));
        setTitle(symbol_->displayName.empty() ? symbol_->name : symbol_->displayName);
      }
      break;
    case Kind::Subproject:
    case Kind::Framework:
      setTitle(name_);
      setLeaf(false);
      break;
    case Kind::FileEditor: {
      auto* f = dynamic_cast<FileEditor*>(fileEditor_.get());
      setTitle(browser && f ? browser->shortName(f) : (f ? HVLastPathComponent(f->fileName()) : ""));
      indexed_ = browser ? browser->isFileIndexed(f) : NotIndexed;
      setLeaf(indexed_ == NotIndexed);
      break;
    }
    case Kind::Folder:
      setTitle(HVLastPathComponent(name_));
      setLeaf(false);
      break;
  }
  cellLoaded_ = true;
}

void BWFileCell::drawInteriorWithFrame(const HVRect& frame, HVView* view) {
  if (!cellLoaded_) {
    // The matrix's target is the browser, whose delegate is this window's browser object.
    auto* m = dynamic_cast<HVControl*>(view);
    auto* b = m ? dynamic_cast<HVBrowser*>(m->target()) : nullptr;
    // If no browser is found this way the cell is still loaded, but with null: a file then stays a
    // leaf without index state. The loaded mark is set all the same, so later drawings do not try
    // again.
    load(b ? dynamic_cast<ProjectBrowser*>(b->delegate()) : nullptr);
  }
  HVGraphicsContext& ctx = HVGraphicsContext::requireCurrent();
  ctx.setColor(isHighlighted() ? HVColor::whiteColor() : HVControlColor());
  ctx.rectFill(frame);
  // A symbol shows its arrow only if canHaveChildren(true) was set. Such symbols leave the room
  // even when they are leaves, so titles in that column are cut at the same width.
  bool arrow = !isLeaf() && !(isSymbol() && !leaveSpace_);
  bool room = arrow || (isSymbol() && leaveSpace_);
  HVRect text = frame;
  text.origin.x += 2;
  // In a frame 200 wide starting at 0, a row with room has text from 2 to 186 and the arrow from
  // 189 to 195; without room the text runs to 200.
  text.size.width -= 2 + (room ? kArrow + 2 : 0);
  drawText(title(), text, valid_ ? HVColor::blackColor() : invalidColor());
  if (!arrow) return;
  double cx = HVMaxX(frame) - kArrow / 2 - 2, cy = HVMidY(frame);
  bool file = isFileOrFileEditor();
  ctx.setColor(file ? arrowColor(indexed_, isHighlighted()) : HVColor::blackColor());
  ctx.newPath();
  ctx.moveTo(cx - 3, cy - 4);
  ctx.lineTo(cx - 3, cy + 4);
  ctx.lineTo(cx + 3, cy);
  ctx.closePath();
  ctx.fill();
  if (file) {
    // A dark edge keeps the yellow arrow visible on the light background.
    ctx.setColor(HVColor::darkGrayColor());
    ctx.setLineWidth(0.5);
    ctx.newPath();
    ctx.moveTo(cx - 3, cy - 4);
    ctx.lineTo(cx - 3, cy + 4);
    ctx.lineTo(cx + 3, cy);
    ctx.closePath();
    ctx.stroke();
  }
}

void BWFileCell::highlight(bool flag, const HVRect&, HVView* view) {
  // An unchanged state returns early, which spares redrawing the view.
  if (flag == isHighlighted()) return;
  setHighlighted(flag);
  if (view) view->setNeedsDisplay(true);
}

HVTextView* BWFileCell::setUpFieldEditorAttributes(HVTextView* editor) {
  HVTextView* e = HVBrowserCell::setUpFieldEditorAttributes(editor);
  bool exists = true;
  // Only files and subprojects of a project are looked for on disk. Other kinds keep exists true
  // and are edited in black, while a missing file is edited in dark gray.
  if ((isFile() || isSubproject()) && project_)
    exists = ZRDoesFileExistLazy(BWProjectFiles::dirForFile(*project_, name_), name_);
  if (e) e->setTextColor(exists ? HVColor::blackColor() : HVColor::darkGrayColor());
  return e;
}
