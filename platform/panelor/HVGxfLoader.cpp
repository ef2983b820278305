/*
 * Builds live objects from interface text, and can check the same text without building any.
 * Loading by name finds a path, loading by path reads the bytes, and both end in
 * HVLoadGxfFromString, which runs one Loader. The Loader walks the object list twice, first to
 * make and name the objects, then to set properties and links, so an entry may refer to one
 * further down. Connections, awake calls and the showing of windows follow in that order. Faults
 * travel as exceptions to the entry point, which turns them into false and a message.
 */
#include "panelor/HVGxfLoader.h"

#include <cctype>
#include <map>

#include "panelor/HVApplication.h"
#include "panelor/HVMenu.h"
#include "panelor/HVPanel.h"
#include "panelor/HVView.h"
#include "panelor/HVWindow.h"
#include "plinthar/HVBundle.h"
#include "plinthar/HVClass.h"
#include "plinthar/HVException.h"
#include "plinthar/HVFileManager.h"
#include "plinthar/HVFormat.h"
#include "plinthar/HVLog.h"
#include "plinthar/HVPropertyList.h"

namespace {

// Carries a fault from any depth of the loader or validator to the entry point's catch, which
// copies the text to *error. It has no base class, so a catch for standard exceptions would not
// see it.
struct LoadError {
  std::string message;
};

// Never returns, so callers may use a pointer or optional right after the check that calls this.
[[noreturn]] void fail(const std::string& message) { throw LoadError{message}; }

// Keys that make and configure read themselves. One that is handled there but left off this list
// would also be sent to the object as a setter, and the load would fail on objects without that
// setter.
const char* const kStructural[] = {"name", "class", "frame", "contentRect", "styleMask", "defer",
                                   "contentView", "subviews", "items", "submenu", "visible"};

bool isStructural(const std::string& key) {
  for (const char* k : kStructural)
    if (key == k) return true;
  return false;
}

// Puts the key between "set" and ":" and raises the letter at index 3, the key's first: "title"
// gives "settitle:" and then "setTitle:". An empty key gives "set:", which is why connect refuses
// an empty outlet first.
std::string setterFor(const std::string& key) {
  std::string s = "set" + key + ":";
  // The cast matters: toupper is undefined for negative char values, which bytes outside ASCII can
  // have.
  s[3] = static_cast<char>(std::toupper(static_cast<unsigned char>(s[3])));
  return s;
}

// Required means present, not filled: an empty string passes, and callers that need more test for
// it. A missing optional key also gives an empty string, so the two cases look alike to the
// caller. A value of another type fails even when the key is optional.
std::string stringAt(const HVValue& dict, const char* key, bool required, const std::string& where) {
  const HVValue* v = dict.find(key);
  if (!v) {
    if (required) fail(HVFormat("%@: no \"%@\"", where, std::string(key)));
    return {};
  }
  if (!v->isString()) fail(HVFormat("%@: \"%@\" is not a string", where, std::string(key)));
  return v->string();
}

// A missing or empty value gives the zero rectangle.
HVRect rectAt(const HVValue& dict, const char* key, const std::string& where) {
  std::string s = stringAt(dict, key, false, where);
  if (s.empty()) return {};
  HVRect r = HVRectFromString(s);
  // A zero result can be a true zero or text that did not parse, so a digit from 1 to 9 decides:
  // "{{0, 0}, {0, 0}}" is accepted, while "{{10, 10" fails if it comes back as zero.
  if (r == HVRect{} && s.find_first_of("123456789") != std::string::npos)
    fail(HVFormat("%@: \"%@\" is not a rectangle: %@", where, std::string(key), s));
  return r;
}

// Holds the state of a single load. The tables are not cleared between loads, so each load needs a
// new Loader, and releaseWindows must be called on the same one after a failure.
class Loader {
 public:
  Loader(HVObject* owner, HVGxfContents* out) : owner_(owner), out_(out) {}

  void load(const HVValue& root) {
    if (!root.isDictionary()) fail("the file is not a dictionary");
    const HVValue* objects = root.find("objects");
    if (!objects || !objects->isArray()) fail("no list of objects");
    for (std::size_t i = 0; i < objects->count(); ++i) make(objects->at(i), i);
    // Starts only when all objects exist, since a window may name a content view that is listed
    // after it.
    for (std::size_t i = 0; i < objects->count(); ++i) configure(objects->at(i));
    if (const HVValue* connections = root.find("connections")) {
      if (!connections->isArray()) fail("\"connections\" is not a list");
      for (std::size_t i = 0; i < connections->count(); ++i) connect(connections->at(i), i);
    }
    static const HVSelector awake("awakeFromGxf");
    // Runs after the connections, so an object can use its outlets in awakeFromGxf.
    for (auto& [name, obj] : order_)
      if (obj->respondsToSelector(awake)) obj->perform(awake);
    // Windows come to the front only now, already filled, connected and awake.
    for (auto& w : visible_) w->orderFront(nullptr);
    // The last step, so a load that fails leaves the caller's contents as they were. A successful
    // one replaces the old list rather than adding to it.
    if (out_) out_->objects = order_;
  }

  // Undoes a failed load for the windows in order_: takes each off the screen and tells the
  // application, if there is one, to let it go. Other objects need no such step here; the loader's
  // references to them end with the loader.
  void releaseWindows() {
    HVApplication* app = HVApplication::sharedApplicationIfAny();
    for (auto& [name, obj] : order_)
      if (auto* w = dynamic_cast<HVWindow*>(obj.get())) {
        w->orderOut(nullptr);
        if (app) app->windowReleased(w);
      }
  }

 private:
  // Gives a plain pointer, kept alive by named_ or by its owner elsewhere. "Owner" may give null,
  // so callers test the result. "FirstResponder" is not known here and ends in the failure below,
  // as make lets no object take that name; connect handles it before calling.
  HVObject* resolve(const std::string& name, const std::string& where) {
    if (name == "Owner") return owner_;
    if (name == "Application") return HVApplication::sharedApplication();
    auto it = named_.find(name);
    if (it == named_.end()) fail(HVFormat("%@: no object named \"%@\"", where, name));
    return it->second.get();
  }

  // Makes one object and enters it in both tables; links to other objects are left to configure.
  // The class decides the path: windows, then views, then anything else through createInstance.
  void make(const HVValue& d, std::size_t index) {
    // Until the name is known, messages give the position counted from 1, so index 0 reads "object
    // 1".
    std::string where = HVFormat("object %d", static_cast<int>(index) + 1);
    if (!d.isDictionary()) fail(where + ": not a dictionary");
    std::string name = stringAt(d, "name", true, where);
    where = HVFormat("object \"%@\"", name);
    if (name == "Owner" || name == "Application" || name == "FirstResponder" || named_.count(name))
      fail(where + ": the name is reserved or used twice");
    std::string className = stringAt(d, "class", true, where);
    const HVClass* cls = HVClass::named(className);
    if (!cls) fail(HVFormat("%@: unknown class %@", where, className));
    HVRef<HVObject> obj;
    if (cls->isSubclassOf(HVWindow::staticClass())) {
      HVRect content = rectAt(d, "contentRect", where);
      // The default applies only when the key is absent; an explicit 0 stays 0.
      unsigned style = static_cast<unsigned>(d.get("styleMask").isNone() ? 15 : d.get("styleMask").integerValue());
      bool defer = d.get("defer").boolValue();
      HVRef<HVWindow> w;
      // The two exact classes go through their factories. A subclass must go through
      // createInstance, or the file would get a plain window instead of the class it names.
      if (cls == &HVWindow::staticClass()) {
        w = HVWindow::create(content, style, defer);
      } else if (cls == &HVPanel::staticClass()) {
        w = HVPanel::create(content, style, defer);
      } else {
        w = HVCast<HVWindow>(cls->createInstance());
        if (!w) fail(HVFormat("%@: class %@ cannot be made", where, className));
        // An instance that initialized itself is not initialized again. It keeps its own style,
        // and moves only if the file gives a contentRect, which is turned into a frame using that
        // style.
        if (!w->isInitialized()) w->initWithContentRect(content, style, defer);
        else if (d.find("contentRect")) w->setFrame(HVWindow::frameRectForContentRect(content, w->styleMask()));
      }
      if (d.get("visible").boolValue()) visible_.push_back(w);
      obj = w;
    } else if (cls->isSubclassOf(HVView::staticClass())) {
      HVRect frame = rectAt(d, "frame", where);
      HVRef<HVView> v = cls == &HVView::staticClass() ? HVView::create(frame) : HVCast<HVView>(cls->createInstance());
      if (!v) fail(HVFormat("%@: class %@ cannot be made", where, className));
      // Needed because createInstance takes no frame; views from the factory get the same one
      // again.
      v->setFrame(frame);
      obj = v;
    } else {
      obj = cls->createInstance();
      if (!obj) fail(HVFormat("%@: class %@ cannot be made", where, className));
    }
    // Two tables, because the map sorts by name while awake calls and the caller's list need file
    // order.
    named_[name] = obj;
    order_.emplace_back(name, obj);
  }

  // Sends the plain properties first, then builds the links. It relies on make having accepted
  // this entry, so the name is a string and is in named_.
  void configure(const HVValue& d) {
    std::string name = d.get("name").string();
    std::string where = HVFormat("object \"%@\"", name);
    HVObject* obj = named_[name].get();
    for (const auto& [key, value] : d.dictionary()) {
      if (isStructural(key)) continue;
      HVSelector setter(setterFor(key));
      // Asking first turns a misspelt key into a message that names the object, its class and the
      // setter tried.
      if (!obj->respondsToSelector(setter))
        fail(HVFormat("%@: %@ does not answer %@", where, obj->className(), setter.name()));
      obj->perform(setter, value);
    }
    if (const HVValue* cv = d.find("contentView")) {
      auto* w = dynamic_cast<HVWindow*>(obj);
      // A value that is not a string, a null owner and an object of the wrong type all become null
      // here and share the one error below.
      auto* v = dynamic_cast<HVView*>(cv->isString() ? resolve(cv->string(), where) : nullptr);
      if (!w || !v) fail(where + ": contentView needs a window and the name of a view");
      w->setContentView(HVRef<HVView>(v));
    }
    if (const HVValue* subs = d.find("subviews")) {
      auto* parent = dynamic_cast<HVView*>(obj);
      if (!parent || !subs->isArray()) fail(where + ": subviews needs a view and a list of names");
      // Views are added in list order; a bad name stops the load with the earlier ones already
      // added.
      for (const HVValue& s : subs->array()) {
        auto* v = dynamic_cast<HVView*>(s.isString() ? resolve(s.string(), where) : nullptr);
        if (!v) fail(where + ": a subview is not a view");
        parent->addSubview(HVRef<HVView>(v));
      }
    }
    if (const HVValue* items = d.find("items")) {
      auto* menu = dynamic_cast<HVMenu*>(obj);
      if (!menu || !items->isArray()) fail(where + ": items needs a menu and a list of names");
      for (const HVValue& s : items->array()) {
        auto* item = dynamic_cast<HVMenuItem*>(s.isString() ? resolve(s.string(), where) : nullptr);
        if (!item) fail(where + ": an item is not a menu item");
        menu->addItem(HVRef<HVMenuItem>(item));
      }
    }
    if (const HVValue* sub = d.find("submenu")) {
      auto* item = dynamic_cast<HVMenuItem*>(obj);
      auto* menu = dynamic_cast<HVMenu*>(sub->isString() ? resolve(sub->string(), where) : nullptr);
      if (!item || !menu) fail(where + ": submenu needs a menu item and the name of a menu");
      item->setSubmenu(HVRef<HVMenu>(menu));
    }
  }

  // Links two objects by sending setters to the source. If an entry has both keys, outlet wins and
  // action is not looked at.
  void connect(const HVValue& c, std::size_t index) {
    std::string where = HVFormat("connection %d", static_cast<int>(index) + 1);
    if (!c.isDictionary()) fail(where + ": not a dictionary");
    HVObject* source = resolve(stringAt(c, "source", true, where), where);
    // A source must exist to receive the setter. A null destination or target is allowed and is
    // passed on as an empty value.
    if (!source) fail(where + ": the owner is missing");
    if (c.find("outlet")) {
      std::string outlet = stringAt(c, "outlet", true, where);
      if (outlet.empty()) fail(where + ": empty outlet");
      std::string dest = stringAt(c, "destination", true, where);
      // Caught before resolve, which would fail on this name.
      HVObject* target = dest == "FirstResponder" ? nullptr : resolve(dest, where);
      HVSelector setter(setterFor(outlet));
      if (!source->respondsToSelector(setter))
        fail(HVFormat("%@: %@ has no outlet %@ (%@)", where, source->className(), outlet, setter.name()));
      source->perform(setter, target ? HVValue(target) : HVValue());
    } else if (c.find("action")) {
      std::string action = stringAt(c, "action", true, where);
      std::string targetName = stringAt(c, "target", true, where);
      HVObject* target = targetName == "FirstResponder" ? nullptr : resolve(targetName, where);
      // An action takes the sender as argument, so its selector ends in a colon: "copy:" passes
      // and "copy" fails.
      if (action.empty() || action.back() != ':') fail(HVFormat("%@: \"%@\" is not an action selector", where, action));
      // Both setters are checked before either is sent, so a source with just one is not left half
      // connected.
      if (!source->respondsToSelector("setAction:") || !source->respondsToSelector("setTarget:"))
        fail(HVFormat("%@: %@ takes no target and action", where, source->className()));
      source->perform("setTarget:", target ? HVValue(target) : HVValue());
      source->perform("setAction:", action);
    } else {
      fail(where + ": neither an outlet nor an action");
    }
  }

  // Not held by the loader and may be null; the caller keeps it alive during the load.
  HVObject* owner_;
  HVGxfContents* out_;
  std::map<std::string, HVRef<HVObject>> named_;
  std::vector<std::pair<std::string, HVRef<HVObject>>> order_;
  // Windows marked visible, kept back until load has finished everything else.
  std::vector<HVRef<HVWindow>> visible_;
};

}  // namespace

// Searches from the front and gives null when nothing matches. The pointer is not retained for the
// caller, who must keep these contents or take a reference.
HVObject* HVGxfContents::objectNamed(const std::string& name) const {
  for (const auto& [n, o] : objects)
    if (n == name) return o.get();
  return nullptr;
}

namespace {
// Process-wide: what loads without a caller to hold it made.
std::vector<HVGxfContents>& keptContents() {
  static std::vector<HVGxfContents> kept;
  return kept;
}
}  // namespace

// Both kinds of exception lead to the same cleanup at the end; an HVException, for example from a
// setter, is reported as its name and reason.
bool HVLoadGxfFromString(const std::string& text, HVObject* owner, HVGxfContents* contents, std::string* error) {
  HVGxfContents local;
  Loader loader(owner, contents ? contents : &local);
  try {
    HVPropertyListError perr;
    std::optional<HVValue> root = HVPropertyListTryFromString(text, &perr);
    if (!root) fail(HVFormat("not a property list: line %d: %@", perr.line, perr.message));
    loader.load(*root);
    // Must follow load, which fills local through the loader's pointer as its last step. Failed
    // loads are not kept.
    if (!contents) keptContents().push_back(std::move(local));
    return true;
  } catch (const LoadError& e) {
    if (error) *error = e.message;
  } catch (const HVException& e) {
    if (error) *error = e.name() + ": " + e.reason();
  }
  loader.releaseWindows();
  return false;
}

bool HVLoadGxfFile(const std::string& path, HVObject* owner, HVGxfContents* contents, std::string* error) {
  std::optional<HVData> data = HVFileManager::defaultManager().contentsAtPath(path);
  if (!data) {
    if (error) *error = "cannot read " + path;
    return false;
  }
  // A local string, so the reason can be prefixed with the path and the caller may still pass null
  // for error.
  std::string why;
  bool ok = HVLoadGxfFromString(std::string(data->bytes.begin(), data->bytes.end()), owner, contents, &why);
  if (!ok) {
    if (error) *error = path + ": " + why;
  }
  return ok;
}

// Has no error parameter: both a missing resource and a failed load are logged and answered with
// false.
bool HVLoadGxfNamed(const std::string& name, HVObject* owner, HVBundle* bundle, HVGxfContents* contents) {
  HVRef<HVBundle> b(bundle);
  if (!b) b = HVBundle::mainBundle();
  std::string path = b ? b->pathForResource(name, "gxf") : std::string();
  if (path.empty()) {
    HVLog("Interface file %@.gxf not found", name);
    return false;
  }
  std::string error;
  if (!HVLoadGxfFile(path, owner, contents, &error)) {
    HVLog("Could not load interface file %@", error);
    return false;
  }
  return true;
}

namespace {

// Fails unless list is an array of strings that are all keys of known. An empty list passes.
void checkNames(const HVValue& list, const std::map<std::string, std::string>& known, const std::string& where,
                const char* key) {
  if (!list.isArray()) fail(HVFormat("%@: \"%@\" is not a list of names", where, std::string(key)));
  for (const HVValue& n : list.array())
    if (!n.isString() || !known.count(n.string()))
      fail(HVFormat("%@: \"%@\" names an object that is not in the file", where, std::string(key)));
}

}  // namespace

// Repeats the loader's structural checks on the parsed text, so a rule changed in Loader must be
// changed here too. Class names are collected but not looked up, and property keys are not tested
// against setters, so a file that passes can still fail to load.
bool HVValidateGxfString(const std::string& text, std::vector<std::string>* classNames, bool* usesOwner,
                         std::string* error) {
  try {
    HVPropertyListError perr;
    std::optional<HVValue> root = HVPropertyListTryFromString(text, &perr);
    if (!root) fail(HVFormat("not a property list: line %d: %@", perr.line, perr.message));
    if (!root->isDictionary()) fail("the file is not a dictionary");
    const HVValue* objects = root->find("objects");
    if (!objects || !objects->isArray()) fail("no list of objects");
    std::map<std::string, std::string> known;  // name to class
    for (std::size_t i = 0; i < objects->count(); ++i) {
      const HVValue& d = objects->at(i);
      std::string where = HVFormat("object %d", static_cast<int>(i) + 1);
      if (!d.isDictionary()) fail(where + ": not a dictionary");
      std::string name = stringAt(d, "name", true, where);
      if (name == "Owner" || name == "Application" || name == "FirstResponder" || known.count(name))
        fail(HVFormat("object \"%@\": the name is reserved or used twice", name));
      known[name] = stringAt(d, "class", true, where);
      // Filled while scanning, so after a failure it may hold the classes read so far. Names are
      // added to what the caller's list already holds.
      if (classNames) classNames->push_back(known[name]);
      // Called for the failure it can raise; the rectangle is dropped. Both keys are checked
      // whatever the class.
      rectAt(d, "frame", where);
      rectAt(d, "contentRect", where);
    }
    // A second walk, as references may point to entries further down.
    for (std::size_t i = 0; i < objects->count(); ++i) {
      const HVValue& d = objects->at(i);
      std::string where = HVFormat("object \"%@\"", d.get("name").string());
      // These keys hold one name, which is wrapped in a list so that checkNames serves both forms.
      for (const char* key : {"contentView", "submenu"})
        if (const HVValue* v = d.find(key)) checkNames(HVValue::makeArray({*v}), known, where, key);
      for (const char* key : {"subviews", "items"})
        if (const HVValue* v = d.find(key)) checkNames(*v, known, where, key);
    }
    bool owner = false;
    if (const HVValue* connections = root->find("connections")) {
      if (!connections->isArray()) fail("\"connections\" is not a list");
      // Added only now, so connections may use the reserved names while the object references
      // checked above may not.
      known["Owner"] = "";
      known["Application"] = "";
      known["FirstResponder"] = "";
      for (std::size_t i = 0; i < connections->count(); ++i) {
        const HVValue& c = connections->at(i);
        std::string where = HVFormat("connection %d", static_cast<int>(i) + 1);
        if (!c.isDictionary()) fail(where + ": not a dictionary");
        std::string source = stringAt(c, "source", true, where);
        // FirstResponder stands for no object, so it can be a destination or target but not a
        // source.
        if (!known.count(source) || source == "FirstResponder") fail(where + ": unknown source " + source);
        owner = owner || source == "Owner";
        if (c.find("outlet")) {
          if (stringAt(c, "outlet", true, where).empty()) fail(where + ": empty outlet");
          std::string dest = stringAt(c, "destination", true, where);
          if (!known.count(dest)) fail(where + ": unknown destination " + dest);
          owner = owner || dest == "Owner";
        } else if (c.find("action")) {
          std::string action = stringAt(c, "action", true, where);
          if (action.empty() || action.back() != ':') fail(where + ": \"" + action + "\" is not an action selector");
          std::string target = stringAt(c, "target", true, where);
          if (!known.count(target)) fail(where + ": unknown target " + target);
          owner = owner || target == "Owner";
        } else {
          fail(where + ": neither an outlet nor an action");
        }
      }
    }
    // Written only on success; after a failure the caller's flag is unchanged.
    if (usesOwner) *usesOwner = owner;
    return true;
  } catch (const LoadError& e) {
    if (error) *error = e.message;
  } catch (const HVException& e) {
    if (error) *error = e.name() + ": " + e.reason();
  }
  return false;
}
