/*
 * Moves values between the active project and a form. revert() fills the fields from the project,
 * and an edit passes controlTextShouldEndEditing before controlTextDidEndEditing writes it back.
 * selectedOSType_ picks which system's interface, icon, help and document type entries are read
 * and written, so changing it calls for a revert(). A file dropped on the well reaches
 * tryToSetImage by way of the run loop and goes to the place last noted in lastFirstResponder_.
 * The table keeps no list of its own here: rows are read through extensions() and the whole list
 * is written back through storeExtensions().
 */
#include "projects/ApplicationInspector.h"

#include <algorithm>

#include "core/BWAlerts.h"
#include "core/BWFileUtils.h"
#include "panelor/HVApplication.h"
#include "panelor/HVWorkspace.h"
#include "panelor/controls/HVButton.h"
#include "panelor/controls/HVTableColumn.h"
#include "plinthar/HVFileManager.h"
#include "plinthar/HVFormat.h"
#include "plinthar/HVPath.h"
#include "plinthar/HVRunLoop.h"
#include "plinthar/HVString.h"
#include "projects/ProjectEditor.h"

// The names must be spelled as in the HVSelector calls of the constructor, since the pop-up and
// the two buttons reach these methods by name.
HV_CLASS_DEFINE(ApplicationInspector, {"switchOS:", HVMethodOf(&ApplicationInspector::switchOS)},
                {"addExtension:", HVMethodOf(&ApplicationInspector::addExtension)},
                {"removeExtension:", HVMethodOf(&ApplicationInspector::removeExtension)})

namespace {

// Puts a label and an editable field on one line and answers the field alone, as the label is
// never changed later. The label runs from x 4 to 112 and the field starts at 114, leaving a gap
// of 2.
HVRef<HVTextField> row(HVView* in, const char* title, double y, HVObject* delegate) {
  auto l = HVMake<HVTextField>(HVRect{{4, y}, {108, 20}});
  l->setStringValue(BWLocalized(title));
  l->setEditable(false);
  l->setBezeled(false);
  l->setDrawsBackground(false);
  in->addSubview(l);
  auto f = HVMake<HVTextField>(HVRect{{114, y}, {166, 20}});
  f->setDelegate(delegate);
  in->addSubview(f);
  return f;
}

// Splits a system's entry at its spaces: "tiff icns" gives {"tiff", "icns"}. An index outside the
// list gives an empty vector, which the rest of the class reads as a system that is not offered.
std::vector<std::string> iconTypes(int os) {
  auto list = BWProject::OSIconTypesList();
  std::vector<std::string> out;
  if (os < 0 || os >= static_cast<int>(list.size())) return out;
  std::string s = list[static_cast<std::size_t>(os)];
  for (std::size_t at = 0; at < s.size();) {
    std::size_t end = s.find(' ', at);
    if (end == std::string::npos) end = s.size();
    // Two spaces in a row, or one at the start, make an empty piece that is dropped here. An empty
    // string in the result would let a file name without an extension pass checkIconType.
    if (end > at) out.push_back(s.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

// Answers "" for an entry that is no dictionary as well as for an absent key, so callers can read
// any element of the document types without testing its shape.
std::string text(const HVValue& entry, const char* key) {
  if (!entry.isDictionary()) return "";
  auto it = entry.dictionary().find(key);
  return it == entry.dictionary().end() ? "" : it->second.stringValue();
}

}  // namespace

ApplicationInspector::ApplicationInspector() {
  HVView* v = contentView();
  name_ = row(v, "Name:", 330, this);
  language_ = row(v, "Language:", 306, this);
  appClass_ = row(v, "Application Class:", 282, this);
  osPopUp_ = HVMake<HVPopUpButton>(HVRect{{80, 252}, {130, 22}});
  int running = BWProject::halvaneOSType();
  auto systems = BWProject::OSList();
  // This test has to stay the same as the one in OSTypeFromUIIndex, which turns a position in this
  // menu back into a system.
  for (std::size_t i = 0; i < systems.size(); ++i)
    if (!iconTypes(static_cast<int>(i)).empty()) osPopUp_->addItemWithTitle(ProjectEditor::printNameForKey(systems[i]));
  // Starts with the running system if it has icon types, otherwise with the first one listed. When
  // none is listed OSTypeFromUIIndex answers -1, and max makes that 0.
  selectedOSType_ = running >= 0 && !iconTypes(running).empty() ? running : std::max(0, OSTypeFromUIIndex(0));
  osPopUp_->setTarget(this);
  osPopUp_->setAction(HVSelector("switchOS:"));
  v->addSubview(osPopUp_);
  mainGxf_ = row(v, "Main Interface:", 224, this);
  icon_ = row(v, "Application Icon:", 200, this);
  help_ = row(v, "Help File:", 176, this);
  table_ = HVMake<HVTableView>(HVRect{{4, 40}, {220, 130}});
  for (const char* id : {"Extension", "Image"}) {
    auto c = HVMake<HVTableColumn>(id);
    table_->addTableColumn(c);
  }
  table_->setDataSource(this);
  table_->setDelegate(this);
  v->addSubview(table_);
  well_ = HVMake<DraggableImageView>(HVRect{{230, 100}, {48, 48}});
  well_->setDelegate(this);
  v->addSubview(well_);
  auto add = HVMake<HVButton>(HVRect{{4, 12}, {60, 22}});
  add->setTitle(BWLocalized("Add"));
  add->setTarget(this);
  add->setAction(HVSelector("addExtension:"));
  v->addSubview(add);
  auto remove = HVMake<HVButton>(HVRect{{70, 12}, {70, 22}});
  remove->setTitle(BWLocalized("Remove"));
  remove->setTarget(this);
  remove->setAction(HVSelector("removeExtension:"));
  v->addSubview(remove);
}

ApplicationInspector::~ApplicationInspector() {
  // The well and the table are reference counted and can outlive the inspector, so their pointers
  // back to it are cleared here.
  if (well_) well_->setDelegate(nullptr);
  if (table_) {
    table_->setDataSource(nullptr);
    table_->setDelegate(nullptr);
  }
}

// Counts just the systems that have icon types. If system 1 of three has none, positions 0 and 1
// give systems 0 and 2, and position 2 gives -1. A position of -1, for no selection, also gives
// -1, because seen is raised to 0 before the first comparison.
int ApplicationInspector::OSTypeFromUIIndex(int index) {
  int seen = -1;
  auto systems = BWProject::OSList();
  for (std::size_t i = 0; i < systems.size(); ++i)
    if (!iconTypes(static_cast<int>(i)).empty() && ++seen == index) return static_cast<int>(i);
  return -1;
}

// The new system has to be stored before revert(), which reads the per-system values by
// selectedOSType_. Without a usable selection system 0 is taken.
void ApplicationInspector::switchOS(HVObject*) {
  int os = OSTypeFromUIIndex(osPopUp_->indexOfSelectedItem());
  if (os < 0) {
    HVLog("ApplicationInspector: ERROR: selectedOSType==-1");
    os = 0;
  }
  selectedOSType_ = os;
  revert();
}

// Copies from the project to the form and writes nothing back, so it also serves to throw away
// text that was not accepted. Without an active project the form keeps what it shows.
void ApplicationInspector::revert() {
  BWProject* p = activeProject();
  if (!p) return;
  // One mapping: the pop-up's position of the chosen system.
  for (int i = 0; OSTypeFromUIIndex(i) >= 0; ++i)
    if (OSTypeFromUIIndex(i) == selectedOSType_) osPopUp_->selectItemAtIndex(i);
  mainGxf_->setStringValue(p->mainGxfFileForOSType(selectedOSType_));
  icon_->setStringValue(p->appIconFileForOSType(selectedOSType_));
  help_->setStringValue(p->appHelpFileForOSType(selectedOSType_));
  table_->reloadData();
  name_->setStringValue(p->projectName());
  language_->setStringValue(p->languageName());
  appClass_->setStringValue(p->principalClass());
}

// Judges the text in the field editor, before it is taken as the control's value. Only name,
// language and application class are tested here; for the other fields bad stays false, and their
// text is dealt with once editing has ended.
bool ApplicationInspector::controlTextShouldEndEditing(HVControl* control, HVTextView* editor) {
  BWProject* p = activeProject();
  if (!p || !editor) return true;
  std::string t = HVUTF8FromUTF16(editor->string());
  std::string reset;
  bool bad = false;
  if (control == name_.get()) {
    // The empty test comes first, so the file name check with its label is not run on an empty
    // text.
    bad = t.empty() || !ProjectEditor::isValidFileName(t, true, "Application Name") ||
          !BWProject::problemWithProjectName(t).empty();
    reset = p->projectName();
  } else if (control == language_.get()) {
    bad = t.empty() || !ProjectEditor::isValidFileName(t, true, "Language Name");
    reset = p->languageName();
  } else if (control == appClass_.get()) {
    bad = t.empty();
    reset = p->principalClass();
  }
  return !bad || refuseEdit(control, editor, reset);
}

// Compares the extension exactly, upper and lower case included: with "tiff" in the list,
// "App.tiff" passes and "App.TIFF" brings the alert. It looks at the name alone and does not open
// the file.
bool ApplicationInspector::checkIconType(const std::string& name) {
  auto types = iconTypes(selectedOSType_);
  if (std::find(types.begin(), types.end(), HVPathExtension(name)) != types.end()) return true;
  BWRunAlertPanel(nullptr, "The icon is not of the correct type", "OK", nullptr, nullptr);
  return false;
}

// The answer is the last path component whichever way the method ends, so callers can store it
// directly as the project's value.
std::string ApplicationInspector::addOrReplaceWithPathIfNeeded(const std::string& path, const std::string& key) {
  BWProject* p = activeProject();
  ProjectInspector* t = tool();
  ProjectEditor* pe = t ? t->projectEditor() : nullptr;
  std::string name = HVLastPathComponent(path);
  // A relative name, or a path directly in the project directory, is not added. With the project
  // in /work/Demo, "/work/Demo/App.tiff" just gives "App.tiff", while "/tmp/App.tiff" goes on to
  // be added.
  if (!p || !pe || !HVIsAbsolutePath(path) || path == HVPathByAppendingComponent(p->projectDir(), name)) return name;
  auto files = p->filesForKey(key);
  if (std::find(files.begin(), files.end(), name) != files.end()) {
    // Any answer but "Replace It" keeps the project's own file of that name, and the path given is
    // not used.
    if (BWRunAlertPanel(nullptr, "The Project already contains a file with that name", "Replace It", "Use It",
                        nullptr) != HVAlertDefaultReturn)
      return name;
    // The old entry has to go before the new path is added, as both have the same name under the
    // same key.
    pe->removeFileList({name}, key, p);
  }
  if (!pe->addPathList({path}, key, p)) BWRunAlertPanel(nullptr, "Could not add file to the Project", "OK", nullptr, nullptr);
  return name;
}

void ApplicationInspector::controlTextDidEndEditing(HVControl* control, HVTextView*) {
  BWProject* p = activeProject();
  if (!p) return;
  auto& fm = HVFileManager::defaultManager();
  std::string dir = p->projectDir();
  // Renames only when the old file is there and the new name is free, so an existing file is not
  // overwritten. Otherwise it answers false, which callers treat as nothing to do.
  auto renameIfFree = [&](const std::string& from, const std::string& to) {
    if (fm.fileExistsAtPath(HVPathByAppendingComponent(dir, from)) && !fm.fileExistsAtPath(HVPathByAppendingComponent(dir, to)))
      return ZRRenameFile(dir, from, to);
    return false;
  };
  if (control == name_.get()) {
    std::string n = name_->stringValue(), o = p->projectName();
    if (n == o) return;
    // The project's file list follows the disk: from "Demo" to "Editor", "Demo_main.m" is swapped
    // for "Editor_main.m" only if the rename succeeded. Otherwise the list keeps the entry that
    // was there.
    if (renameIfFree(o + "_main.m", n + "_main.m")) {
      p->removeFile(o + "_main.m", "OTHER_LINKED");
      p->addFile(n + "_main.m", "OTHER_LINKED");
    }
    renameIfFree(o + ".iconheader", n + ".iconheader");
    if (ProjectInspector* t = tool(); t && t->window()) t->window()->setTitle(HVFormat("%@ - %@", n, t->title()));
    p->setProjectName(n);
  } else if (control == language_.get()) {
    std::string l = language_->stringValue();
    if (l == p->languageName()) return;
    // Must come before setLanguageName, because the old folder name is made from the language the
    // project still has.
    renameIfFree(HVPathByAppendingExtension(p->languageName(), "lproj"), HVPathByAppendingExtension(l, "lproj"));
    p->setLanguageName(l);
  } else if (control == appClass_.get()) {
    if (appClass_->stringValue() != p->principalClass()) p->setPrincipalClass(appClass_->stringValue());
  } else if (control == mainGxf_.get()) {
    // The interface file is kept without its extension, so "Main.gxf" and "Main" are the same
    // value and typing the extension does not count as a change.
    std::string v = HVPathByDeletingExtension(mainGxf_->stringValue());
    if (v != p->mainGxfFileForOSType(selectedOSType_)) p->setMainGxfFile(v, selectedOSType_);
  } else if (control == icon_.get()) {
    std::string v = icon_->stringValue();
    if (v == p->appIconFileForOSType(selectedOSType_)) return;
    if (v.empty()) {
      p->setAppIconFile("", selectedOSType_);
      well_->setImage(nullptr);
    } else if (checkIconType(v)) {
      std::string name = addOrReplaceWithPathIfNeeded(v, "IMAGES");
      p->setAppIconFile(name, selectedOSType_);
      well_->setImage(HVImage::imageWithContentsOfFile(HVPathByAppendingComponent(dir, name)));
    }
    // Shows the stored name where a full path was typed, and brings back the old icon name when
    // the type was refused.
    revert();
  } else if (control == help_.get()) {
    std::string v = help_->stringValue();
    if (v == p->appHelpFileForOSType(selectedOSType_)) return;
    std::string name = v.empty() ? "" : addOrReplaceWithPathIfNeeded(v, "OTHER_RESOURCES");
    p->setAppHelpFile(name, selectedOSType_);
    well_->setImage(name.empty() ? nullptr : imageForExtension(HVPathExtension(name)));
    revert();
  }
}

// An empty name or a missing project clears the well, so an image of an earlier choice does not
// stay in it.
void ApplicationInspector::showProjectImage(const std::string& name) {
  BWProject* p = activeProject();
  well_->setImageValue(p && !name.empty() ? HVImage::imageWithContentsOfFile(HVPathByAppendingComponent(p->projectDir(), name))
                                          : HVRef<HVImage>());
}

// Looks in the project's list for the key, not on disk. A file that lies in the project directory
// but was never added is therefore reported too, as addOrReplaceWithPathIfNeeded passes over it.
void ApplicationInspector::warnIfNotPresent(const std::string& name, const std::string& key) {
  BWProject* p = activeProject();
  if (!p) return;
  auto files = p->filesForKey(key);
  if (std::find(files.begin(), files.end(), HVLastPathComponent(name)) != files.end()) return;
  BWRunAlertPanel(nullptr, "The file doesn't exist in the Project", "OK", nullptr, nullptr);
  well_->setImageValue(nullptr);
}

// Deselecting the table keeps one place active at a time. Name, language and application class
// take no file, so starting to edit one of them sets the place to None and a later drop asks the
// user to choose.
void ApplicationInspector::controlTextDidBeginEditing(HVControl* control, HVTextView*) {
  BWProject* p = activeProject();
  if (control == icon_.get()) {
    lastFirstResponder_ = Place::Icon;
    table_->deselectAll(nullptr);
    showProjectImage(p ? p->appIconFileForOSType(selectedOSType_) : "");
  } else if (control == help_.get()) {
    lastFirstResponder_ = Place::Help;
    table_->deselectAll(nullptr);
    std::string help = p ? p->appHelpFileForOSType(selectedOSType_) : "";
    well_->setImageValue(help.empty() ? HVRef<HVImage>() : imageForExtension(HVPathExtension(help)));
    if (!help.empty() && p) well_->setAlternateFilename(HVPathByAppendingComponent(p->projectDir(), help));
  } else if (control == name_.get() || control == language_.get() || control == appClass_.get()) {
    lastFirstResponder_ = Place::None;
    well_->setImageValue(nullptr);
  }
}

void ApplicationInspector::tableViewSelectionDidChange(HVTableView*) {
  int r = table_->selectedRow();
  HVArray list = extensions();
  // Leaves the place alone when no row is selected; otherwise the deselectAll calls made for the
  // icon and help fields could undo the place just set there.
  if (r < 0 || r >= static_cast<int>(list.size())) return;
  lastFirstResponder_ = Place::Table;
  const HVValue& e = list[static_cast<std::size_t>(r)];
  auto sys = BWProject::systemExtensions();
  // An extension the system knows shows the system's icon, even if the row names an image file.
  // The well's file name is cleared because that picture stands for no file.
  if (std::find(sys.begin(), sys.end(), text(e, "Extension")) != sys.end()) {
    well_->setImageValue(imageForExtension(text(e, "Extension")));
    well_->clearImageFileName();
  } else {
    showProjectImage(text(e, "Image"));
  }
}

void ApplicationInspector::draggableImageViewImageWasSetTo(DraggableImageView*, const std::string& path) {
  // Not inside the drop: the well finishes its drag first.
  HVWeak<ApplicationInspector> self(this);
  // The block holds a copy of the path and a weak reference, so it does nothing if the inspector
  // is gone by the time it runs.
  HVRunLoop::currentRunLoop()->perform([self, path] {
    if (ApplicationInspector* s = self.get()) s->tryToSetImage(path);
  });
}

void ApplicationInspector::tryToSetImage(const std::string& path) {
  BWProject* p = activeProject();
  if (!p) return;
  std::string name = HVLastPathComponent(path);
  int r = table_->selectedRow();
  // The table counts as a place only while a row is selected. Past this test r is a valid lower
  // bound wherever the place is Table, which the indexing below relies on.
  if (lastFirstResponder_ == Place::None || (lastFirstResponder_ == Place::Table && r < 0)) {
    BWRunAlertPanel(nullptr, "Click one of the following first: Application Help File, Application Icon, Document Icon row",
                    "OK", nullptr, nullptr);
    well_->setImageValue(nullptr);
    return;
  }
  // Puts back the picture of the row or of the application icon after a refused file. Help needs
  // no case, as it returns before the type is checked.
  auto resetWell = [&] {
    if (lastFirstResponder_ == Place::Table) {
      HVArray list = extensions();
      showProjectImage(r < static_cast<int>(list.size()) ? text(list[static_cast<std::size_t>(r)], "Image") : "");
    } else {
      showProjectImage(p->appIconFileForOSType(selectedOSType_));
    }
  };
  // Handled ahead of checkIconType because a help file may be of any type.
  if (lastFirstResponder_ == Place::Help) {
    addOrReplaceWithPathIfNeeded(path, "OTHER_RESOURCES");
    warnIfNotPresent(name, "OTHER_RESOURCES");
    help_->setStringValue(name);
    p->setAppHelpFile(name, selectedOSType_);
    well_->setImageValue(imageForExtension(HVPathExtension(name)));
    revert();
    return;
  }
  if (!checkIconType(name)) {
    resetWell();
    return;
  }
  addOrReplaceWithPathIfNeeded(path, "IMAGES");
  warnIfNotPresent(name, "IMAGES");
  if (lastFirstResponder_ == Place::Icon) {
    icon_->setStringValue(name);
    p->setAppIconFile(name, selectedOSType_);
    showProjectImage(name);
  } else {
    // Read again after the file was added, since the alerts and project changes before this may
    // have altered the list; r is tested against the new size.
    HVArray list = extensions();
    if (r >= static_cast<int>(list.size())) return;
    showProjectImage(name);
    if (text(list[static_cast<std::size_t>(r)], "Image") != name) {
      HVDictionary entry = list[static_cast<std::size_t>(r)].isDictionary() ? list[static_cast<std::size_t>(r)].dictionary()
                                                                            : HVDictionary{};
      entry["Image"] = HVValue(name);
      list[static_cast<std::size_t>(r)] = HVValue(entry);
      storeExtensions(list);
      // storeExtensions reloads the table, so the row is selected again to stay the target of the
      // next drop.
      table_->selectRow(r, false);
    }
  }
  revert();
}

// --- Document types -------------------------------------------------------------------------

HVArray ApplicationInspector::extensions() const {
  BWProject* p = activeProject();
  if (!p) return {};
  // Read without making the list: an untouched project stays as it was.
  std::string key = BWProject::prefixString("DOCEXTENSIONS", selectedOSType_);
  // An empty prefixed key falls back to plain "DOCEXTENSIONS" here and in storeExtensions alike.
  // The two must agree, or edits would be written to a list that is not read.
  HVValue v = p->objectForKey(key.empty() ? "DOCEXTENSIONS" : key);
  return v.isArray() ? v.array() : HVArray();
}

// Replaces the whole list for the chosen system. Callers change a copy from extensions() and must
// hand it back here for the change to last.
void ApplicationInspector::storeExtensions(const HVArray& list) {
  BWProject* p = activeProject();
  if (!p) return;
  std::string key = BWProject::prefixString("DOCEXTENSIONS", selectedOSType_);
  // Through the project, so that it knows it changed.
  p->setObject(HVValue(list), key.empty() ? "DOCEXTENSIONS" : key);
  table_->reloadData();
}

int ApplicationInspector::numberOfRowsInTableView(HVTableView*) { return static_cast<int>(extensions().size()); }

// Column identifiers double as the dictionary keys of an entry, so "Extension" and "Image" must
// match the constructor and addExtension. "System Defined" is made up for display and is not
// stored in the entry.
HVValue ApplicationInspector::tableViewObjectValue(HVTableView*, HVTableColumn* column, int r) {
  HVArray list = extensions();
  if (!column || r < 0 || r >= static_cast<int>(list.size())) return HVValue(std::string());
  const HVValue& e = list[static_cast<std::size_t>(r)];
  std::string v = text(e, column->identifier().c_str());
  if (column->identifier() == "Image" && v.empty()) {
    auto sys = BWProject::systemExtensions();
    if (std::find(sys.begin(), sys.end(), text(e, "Extension")) != sys.end()) return HVValue(std::string("System Defined"));
  }
  return HVValue(v);
}

bool ApplicationInspector::tableViewShouldEditTableColumn(HVTableView* t, HVTableColumn* column, int r) {
  if (!column) return false;
  if (column->identifier() == "Extension") return true;
  // Relies on the exact text made by tableViewObjectValue. An image cell with that text cannot be
  // edited, so the words do not come back as a file name.
  return tableViewObjectValue(t, column, r).stringValue() != "System Defined";
}

void ApplicationInspector::tableViewSetObjectValue(HVTableView*, const HVValue& value, HVTableColumn* column, int r) {
  HVArray list = extensions();
  if (!column || r < 0) return;
  std::string id = column->identifier(), v = value.stringValue();
  // Compares with the stored text rather than the displayed one, so ending an edit without a
  // change does not touch the project.
  std::string present = r < static_cast<int>(list.size()) ? text(list[static_cast<std::size_t>(r)], id.c_str()) : "";
  if (v == present || r >= static_cast<int>(list.size())) return;
  if (id == "Image") {
    if (!checkIconType(v)) return;
    v = addOrReplaceWithPathIfNeeded(v, "IMAGES");
    if (BWProject* p = activeProject())
      well_->setImage(HVImage::imageWithContentsOfFile(HVPathByAppendingComponent(p->projectDir(), v)));
  } else {
    // The row itself is skipped. With "txt" in row 0 and "rtf" in row 1, typing "txt" into row 1
    // beeps and leaves "rtf".
    for (std::size_t i = 0; i < list.size(); ++i)
      if (static_cast<int>(i) != r && text(list[i], "Extension") == v) {
        HVBeep();  // two rows never share an extension
        return;
      }
  }
  // Starts from the existing entry so that its other keys are kept; an element that is no
  // dictionary is replaced by a new one.
  HVDictionary entry = list[static_cast<std::size_t>(r)].isDictionary() ? list[static_cast<std::size_t>(r)].dictionary()
                                                                        : HVDictionary{};
  entry[id] = HVValue(v);
  list[static_cast<std::size_t>(r)] = HVValue(entry);
  storeExtensions(list);
}

void ApplicationInspector::addExtension(HVObject*) {
  HVArray list = extensions();
  list.emplace_back(HVDictionary{{"Extension", HVValue(std::string())}, {"Image", HVValue(std::string())}});
  storeExtensions(list);
  // The new entry is last: with three rows before, the list has four and row 3 is selected.
  table_->selectRow(static_cast<int>(list.size()) - 1, false);
}

void ApplicationInspector::removeExtension(HVObject*) {
  HVArray list = extensions();
  int r = table_->selectedRow();
  // With no selection r is -1, which must not reach the erase.
  if (r < 0 || r >= static_cast<int>(list.size())) return;
  list.erase(list.begin() + r);
  storeExtensions(list);
  well_->setImage(nullptr);
}

HVRef<HVImage> ApplicationInspector::imageForExtension(const std::string& extension) {
  // Drawn by the workspace from the extension alone: no file is made for it.
  HVRef<HVImage> image = HVWorkspace::sharedWorkspace()->iconForFileType(extension);
  if (!image) image = HVImage::imageNamed(BWProject::mysteryIcon());
  return image;
}
