// What the documents (file documents, the save-modified panel) offer the
// central controller, and what any document-like item answers. The
// controller lives below the documents, so it reaches them only through
// these interfaces; the application installs the implementations at
// start-up (BWDocuments()).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "plinthar/HVObject.h"

class EditManager;
class HVTextView;
class HVWindow;
struct HVRect;

// The File protocol: anything listed as an open file (file documents, files
// held by external editors). Items are HVObjects that also derive from it.
class BWFileItem {
 public:
  virtual ~BWFileItem() = default;
  virtual bool docEdited() const = 0;
  virtual bool setDocumentEdited(bool flag) = 0;
  virtual std::string fileName() const = 0;
  // True when the save was started or done.
  virtual bool attemptToSave() = 0;
};

// Short display names of a list of items.
class BWShortNames {
 public:
  virtual ~BWShortNames() = default;
  virtual std::string shortNameForFile(HVObject* file) = 0;
  virtual HVObject* fileForShortName(const std::string& name) = 0;
};

// The delegate of the save-modified panel: the controller for the whole
// application, a project window for its own files.
class BWModifiedFiles : public BWShortNames {
 public:
  virtual std::vector<HVRef<HVObject>> modifiedFilesIncludingNewFiles(bool includeNew) = 0;
  virtual bool attemptToSaveFile(HVObject* file) = 0;
  virtual void showFile(HVObject* file) = 0;
  virtual bool anyModified() = 0;
};

// One open file as the controller sees it.
class BWFileDocument : public BWFileItem {
 public:
  virtual std::string canonicalName() const = 0;
  virtual bool isNewFile() const = 0;
  // Shows the file and answers the text view it shows in (null when none).
  virtual HVTextView* edit() = 0;
  // The close request: false when the document refuses.
  virtual bool removeSelf() = 0;
  // The application came to the front: look for changes made on disk.
  virtual void applicationDidBecomeActive() = 0;
  virtual void removeBackupFile() = 0;
  virtual void cancelFutureAutosaves() = 0;
  virtual bool potentialBackupFileExists() = 0;
  // The views of the file, least recent first.
  virtual std::vector<HVTextView*> textObjects() const = 0;
  // A new text view of the kind that shows this document (not attached).
  virtual HVRef<HVTextView> makeTextView(const HVRect& frame) = 0;
  virtual void addTextObject(HVTextView* view, bool makeKey) = 0;
  virtual void removeTextObject(HVTextView* view) = 0;
  // The first view that lies in a window of its own (not a project window).
  virtual HVTextView* firstTearOff() const = 0;
  // Who holds the document besides the controller's table: its views and
  // the windows that list it. A document nobody holds may leave the table.
  virtual int holderCount() const = 0;
  // The menu commands, sent from a view of the file.
  virtual bool save(HVTextView* sender) = 0;
  virtual bool saveAs(HVTextView* sender) = 0;
  // Saves a copy elsewhere; the document keeps its name.
  virtual bool writeToFile(HVTextView* sender) = 0;
  virtual bool doRevert(HVTextView* sender) = 0;
  virtual void undo(HVTextView* sender) = 0;
  virtual void redo(HVTextView* sender) = 0;
};

// The implementations, installed by the application (and by tests).
struct BWDocumentServices {
  // A new, unloaded document for a canonical path; null when none can be made.
  std::function<HVRef<HVObject>(const std::string& path, EditManager* controller)> makeFileEditor;
  // Runs the shared save-modified panel for the delegate with the verb
  // ("quit", "close") and strictness; answers its result code.
  std::function<int(BWModifiedFiles* delegate, HVObject* delegateObject, const std::string& verb, bool strict)>
      runSaveModified;
  // The application's edit clock (the controller's own counter without).
  std::function<int()> currentTime;
  std::function<int()> nextTime;
  // The controller made its preferences: the documents' views follow them.
  std::function<void(EditManager* controller)> preferencesMade;
  // Shows the open-projects window.
  std::function<void(EditManager* controller)> showLoadedProjects;
  // Field editors: for file names (completing them) and for the text fields
  // of panels.
  std::function<HVRef<HVTextView>()> makeFileNameFieldEditor;
  std::function<HVRef<HVTextView>()> makeGenericTextFieldEditor;
  // The selector a method header ("- (id)initWith:(int)a;") or a message
  // expression ("[x initWith:3]") names, "" when it names none; positions
  // (when given) receive (start, length) per keyword, ended by -1. Installed
  // with the index's parser.
  std::function<std::string(const std::string& text, std::vector<int>* positions)> selectorFromMethodDeclaration;
  std::function<std::string(const std::string& text, std::vector<int>* positions)> selectorFromMessageExpression;
};
BWDocumentServices& BWDocuments();

// The document behind an object of the table (null for anything else).
inline BWFileDocument* BWAsDocument(HVObject* o) { return dynamic_cast<BWFileDocument*>(o); }
inline BWFileItem* BWAsFileItem(HVObject* o) { return dynamic_cast<BWFileItem*>(o); }
