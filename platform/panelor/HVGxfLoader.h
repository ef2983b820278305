// Interface files (.gxf): the layer's own text format for the objects of a
// window, panel or menu. A file is a property list:
//
//   {
//     objects = (
//       { name = Panel; class = HVPanel; contentRect = "{{100, 100}, {240, 120}}";
//         styleMask = 3; title = "Find"; contentView = Content; visible = YES; },
//       { name = Content; class = HVView; subviews = (Canvas); },
//       { name = Canvas; class = MyView; frame = "{{10, 10}, {100, 50}}"; autoresizingMask = 18; },
//       { name = Edit; class = HVMenu; title = Edit; items = (Copy); },
//       { name = Copy; class = HVMenuItem; title = Copy; keyEquivalent = c; },
//     );
//     connections = (
//       { outlet = panel; source = Owner; destination = Panel; },
//       { action = "copy:"; source = Copy; target = FirstResponder; },
//     );
//   }
//
// Objects are made in file order (windows, panels and views through their
// factories, others by class name). Keys other than the structural ones
// (name, class, frame, contentRect, styleMask, defer, contentView, subviews,
// items, submenu, visible) call the object's setter: "title" calls "setTitle:".
// Connections are made in file order: an outlet calls set<Outlet>: on the
// source with the destination, an action sets the source's target
// ("setTarget:"; FirstResponder: none) and action ("setAction:"). "Owner"
// names the owner, "Application" the shared application. Then every object
// that answers "awakeFromGxf" gets it, in file order, and windows marked
// visible are ordered front.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "plinthar/HVObject.h"

class HVBundle;

struct HVGxfContents {
  std::vector<std::pair<std::string, HVRef<HVObject>>> objects;
  HVObject* objectNamed(const std::string& name) const;
};

// Lifetime: with `contents`, the caller holds the objects made (windows are
// also held by the application until released). Without it, as for
// loadGxfNamed:owner:, the objects of a successful load are kept for the
// life of the process, so that controllers made by the file (delegates,
// targets: weak links everywhere else) stay alive.
//
// Loads interface text. False, with the reason in *error, when the text is
// not a valid interface file; windows made before the fault are released.
bool HVLoadGxfFromString(const std::string& text, HVObject* owner, HVGxfContents* contents = nullptr,
                         std::string* error = nullptr);
bool HVLoadGxfFile(const std::string& path, HVObject* owner, HVGxfContents* contents = nullptr,
                   std::string* error = nullptr);
// Checks a file's structure without making anything: names unique and
// known, references and connections well formed. Answers the class names
// used (in file order) and whether connections involve the owner.
bool HVValidateGxfString(const std::string& text, std::vector<std::string>* classNames = nullptr,
                         bool* usesOwner = nullptr, std::string* error = nullptr);
// The resource name.gxf of the bundle (the main bundle when null).
bool HVLoadGxfNamed(const std::string& name, HVObject* owner, HVBundle* bundle = nullptr,
                    HVGxfContents* contents = nullptr);
