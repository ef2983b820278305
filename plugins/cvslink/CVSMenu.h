// CVSMenu: what the cvs plug-in adds to Brimwork: a "CVS" submenu under the
// File menu whose commands run the framework's operations on the front
// project window's selected files (or its current file), a report of each
// file's status after Status, and the history after History. Failures are
// shown as alerts by the controller's reporter.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "BWPlugIn.h"
#include "panelor/HVMenu.h"
#include "plinthar/HVClass.h"

class CVSMenu : public HVObject {
  HV_CLASS(CVSMenu, HVObject)
 public:
  CVSMenu() = default;
  explicit CVSMenu(BWBundleHost* host) : host_(host) {}

  // The submenu, made once; its items target this object.
  HVMenu* menu();

  // Asks the user for a text (a commit comment, a tag): (title, message) ->
  // the text, or none when cancelled. A panel unless replaced.
  using Prompter = std::function<std::optional<std::string>(const std::string&, const std::string&)>;
  void setPrompter(Prompter prompter) { prompter_ = std::move(prompter); }
  // Shows a report (title, text). An alert unless replaced.
  using Reporter = std::function<void(const std::string&, const std::string&)>;
  void setReporter(Reporter reporter) { reporter_ = std::move(reporter); }

  // The files a command works on: the selected files, else the current file.
  std::vector<std::string> targetFiles() const;

  // Menu actions.
  void status(HVObject* sender);
  void update(HVObject* sender);
  void commit(HVObject* sender);
  void add(HVObject* sender);
  void remove(HVObject* sender);
  void tag(HVObject* sender);
  void history(HVObject* sender);
  void compare(HVObject* sender);

 private:
  std::optional<std::string> ask(const std::string& title, const std::string& message);
  void report(const std::string& title, const std::string& text);
  void reportStatus(const std::vector<std::string>& files);

  BWBundleHost* host_ = nullptr;
  HVRef<HVMenu> menu_;
  Prompter prompter_;
  Reporter reporter_;
};

// A modal panel with a message, a text field, OK and Cancel: the text, or
// none when cancelled.
std::optional<std::string> CVSRunPromptPanel(const std::string& title, const std::string& message);
