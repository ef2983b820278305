/*
 * Turns a project description into the text of a GNU makefile and of an icon header, and writes
 * both to disk. For the makefile, values are first read from the project, checked and sorted into
 * lists, then written as variable assignments; the fixed text kBody follows and holds the build
 * rules that read those variables, so a variable renamed on one side must be renamed on the other.
 * Writing then repeats down the tree of subprojects that keep a Makefile. A failure comes back as
 * an empty text or false, with the message in *error when the caller passed a pointer.
 */
#include "bwproject/BWMakefileWriter.h"

#include <cctype>
#include <set>
#include <sstream>

#include "bwproject/BWProject.h"
#include "plinthar/HVFileManager.h"
#include "plinthar/HVFormat.h"
#include "plinthar/HVPath.h"

namespace {

// The suffixes in these five sets are the ones kBody has compile rules for: c, m, mm and s have a
// rule each, and cc, cpp, cxx and C share BW_CXX_RULE. A suffix added here without a rule there
// gives make an object file it cannot build. The comparison is case-sensitive, which is what keeps
// "c" (C) apart from "C" (C++).
const std::set<std::string> kCSuffixes = {"c"};
const std::set<std::string> kObjCSuffixes = {"m"};
const std::set<std::string> kCxxSuffixes = {"cc", "cpp", "cxx", "C"};
const std::set<std::string> kObjCxxSuffixes = {"mm"};
const std::set<std::string> kAsmSuffixes = {"s"};

// Decides which files of a source list become object files. Anything else in the list, a header
// for instance, is left out of CLASSES and OTHER_SOURCES, because kBody turns every word of those
// two into a ".o" target.
bool isSource(const std::string& name) {
  std::string e = HVPathExtension(name);
  return kCSuffixes.count(e) || kObjCSuffixes.count(e) || kCxxSuffixes.count(e) || kObjCxxSuffixes.count(e) ||
         kAsmSuffixes.count(e);
}

// Puts one blank between words and quotes nothing, so a word that contains a blank would be read
// by make as two. An empty list gives an empty string, which var() writes as an empty assignment.
std::string joined(const std::vector<std::string>& words) {
  std::string out;
  for (const auto& w : words) {
    if (!out.empty()) out += ' ';
    out += w;
  }
  return out;
}

// Languages used by a project and the subprojects linked into it.
struct Languages {
  // Both flags start false and are only ever raised, so one C++ or Objective-C file anywhere in
  // the linked tree is enough. They become BW_LINK_CXX and BW_LINK_OBJC.
  bool cxx = false;
  bool objc = false;
};

// Looks at file suffixes only and adds to langs, so the caller passes one fresh Languages for the
// whole walk. A C application with a C++ subproject must still be linked by $(CXX), which is why
// the subprojects count as well.
void collectLanguages(BWProject& project, Languages& langs) {
  for (const char* key : {BW_ClassesKey, BW_OtherSourcesKey})
    for (const auto& f : project.filesForKey(key)) {
      std::string e = HVPathExtension(f);
      // An "mm" file is in both tests and raises both flags: it needs the C++ linker and -lobjc.
      if (kCxxSuffixes.count(e) || kObjCxxSuffixes.count(e)) langs.cxx = true;
      if (kObjCSuffixes.count(e) || kObjCxxSuffixes.count(e)) langs.objc = true;
    }
  for (const auto& sub : project.parseSubprojects()) {
    auto t = sub->projectType();
    // A subproject of unknown type gets an empty kind and is passed over here; makefileText is
    // where an unknown type among the direct subprojects becomes an error. Other kinds, such as
    // bundles and tools, are linked on their own, so their languages do not matter to this
    // product.
    std::string kind = t ? t->productKind() : "";
    if (kind == "subproject" || kind == "library") collectLanguages(*sub, langs);
  }
}

// A path value of the project (build or install directory): relative or
// absolute, $(NAME) allowed, nothing a shell or make would read as more.
bool checkPathValue(const BWProject& project, const std::string& what, const std::string& value, std::string* error) {
  // The current directory is accepted before the file name check; "." is also the default build
  // directory, so this line decides whether a project without a BUILDDIR setting gets a makefile.
  if (value == "." || value == "./") return true;
  // An empty answer means there is no problem; otherwise the answer is the reason, which goes into
  // the message.
  std::string p = BWProject::problemWithFileName(value, "HEADERSEARCH");
  if (p.empty()) return true;
  if (error) *error = HVFormat("%@: the %@ \"%@\" is refused: %@", project.projectFilePath(), what, value, p);
  return false;
}

// Splits the value at white space and checks word by word, so "-Wall -DX=1" adds two words. Quotes
// do not group words here. An empty value adds nothing and succeeds. On a refusal the words before
// the bad one are already in the vector, so the caller must drop it, as makefileText does by
// returning.
bool checkWords(const BWProject& project, const std::string& what, const std::string& value,
                std::vector<std::string>& words, std::string* error) {
  std::istringstream in(value);
  std::string w;
  while (in >> w) {
    std::string p = BWProject::problemWithCommandWord(w);
    if (!p.empty()) {
      if (error) *error = HVFormat("%@: the %@ word \"%@\" is refused: %@", project.projectFilePath(), what, w, p);
      return false;
    }
    words.push_back(w);
  }
  return true;
}

// Makes a C string literal, with its quotes, for the icon header. Quotes and backslashes get a
// backslash, and bytes outside printable ASCII become octal escapes, so the header stays plain
// ASCII whatever the file names hold.
std::string cString(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7f) {
      // Exactly three octal digits are written, because C ends an octal escape after three: a
      // digit that follows in the name cannot be drawn into it. The two UTF-8 bytes C3 A9 become
      // \303\251.
      out += HVFormat("\\%03o", static_cast<unsigned>(c));
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// The fixed part of every makefile. It reads the variables written above
// it; "$$" reaches the shell as "$".
constexpr const char* kBody = R"MK(
# --- Goals and variants ---------------------------------------------------
BW_GOALS := all app debug profile install clean
BW_GOAL := $(firstword $(filter $(BW_GOALS),$(MAKECMDGOALS)) $(BW_DEFAULT_GOAL))
BW_GOAL := $(patsubst app,all,$(BW_GOAL))
BW_VARIANT := $(if $(filter debug,$(BW_GOAL)),debug,$(if $(filter profile,$(BW_GOAL)),profile,normal))
# Linked subprojects are built in the variant of this build; the others
# take the same goal.
BW_LINKED_GOAL := $(if $(filter install,$(BW_GOAL)),all,$(BW_GOAL))

# --- Compilers --------------------------------------------------------------
# The suite's driver reports every diagnostic to the build panel; plain gcc
# stands in where the suite has not been built.
ifeq ($(origin CC),default)
CC := $(if $(wildcard $(BW_BIN)/hvcc),$(BW_BIN)/hvcc,gcc)
endif
ifeq ($(origin CXX),default)
CXX := $(if $(wildcard $(BW_BIN)/hvc++),$(BW_BIN)/hvc++,g++)
endif

# --- Architectures ----------------------------------------------------------
# The build command line names architectures in TARGET_ARCHS (or RC_ARCHS).
# The local compiler builds for the machine it runs on only: asking for any
# other architecture stops the build with an error (clean still works).
BW_HOST_ARCH := $(shell uname -m)
BW_LOCAL_ARCH := $(patsubst i%86,i386,$(patsubst arm64,aarch64,$(patsubst parisc%,hppa,$(patsubst sparc64,sparc,$(BW_HOST_ARCH)))))
BW_ARCHS := $(sort $(patsubst arm64,aarch64,$(if $(TARGET_ARCHS),$(TARGET_ARCHS),$(RC_ARCHS))))
BW_UNSUPPORTED_ARCHS := $(filter-out $(BW_LOCAL_ARCH),$(BW_ARCHS))
ifneq ($(BW_UNSUPPORTED_ARCHS),)
ifneq ($(BW_GOAL),clean)
$(error $(NAME): cannot build for $(BW_UNSUPPORTED_ARCHS): the local compiler builds only for $(BW_LOCAL_ARCH))
endif
endif
ARCH := $(BW_LOCAL_ARCH)

# --- Flags --------------------------------------------------------------------
BW_OPT_normal := -O2 -g
BW_OPT_debug := -O0 -g -DDEBUG
BW_OPT_profile := -O2 -g -pg -DPROFILE
BW_CPPFLAGS := -I. $(addprefix -I,$(SUBPROJECT_DIRS) $(HEADERSEARCH)) $(PROJECT_CPPFLAGS)
BW_COMMON := $(BW_OPT_$(BW_VARIANT)) $(BW_PIC) -MMD -MP $(BW_CPPFLAGS) $(PROJECT_COMPILEROPTIONS) $(OTHER_CFLAGS)
ALL_CFLAGS = $(BW_COMMON) $(CFLAGS)
ALL_OBJCFLAGS = $(BW_COMMON) $(OBJCFLAGS) $(CFLAGS)
ALL_CXXFLAGS = $(BW_COMMON) $(OTHER_CXXFLAGS) $(CXXFLAGS)
ALL_LDFLAGS = $(BW_OPT_$(BW_VARIANT)) $(addprefix -L,$(LIBRARYSEARCH)) $(PROJECT_LINKEROPTIONS) $(OTHER_LDFLAGS) $(LDFLAGS)
BW_LINKER = $(if $(filter yes,$(BW_LINK_CXX)),$(CXX),$(CC))
BW_LINK_LIBS = $(BW_PROJECT_LIBS) $(if $(filter yes,$(BW_LINK_OBJC)),-lobjc) $(LDLIBS)

# --- Where things go ------------------------------------------------------------
OBJ_DIR := $(BUILD_DIR)/obj/$(NAME)/$(BW_VARIANT)-$(ARCH)
# Subprojects are one directory down; relative paths keep a project whose
# own path holds blanks buildable.
BW_SUB_BUILD_DIR := $(if $(filter /%,$(BUILD_DIR)),$(BUILD_DIR),../$(BUILD_DIR))
SRCS := $(CLASSES) $(OTHER_SOURCES)
OBJS := $(addprefix $(OBJ_DIR)/,$(addsuffix .o,$(SRCS)))
BW_WRAPPER_EXT := $(if $(filter app,$(PRODUCT_KIND)),$(if $(filter normal,$(BW_VARIANT)),app,$(BW_VARIANT)),$(BUNDLE_EXTENSION))
BW_WRAPPER := $(BUILD_DIR)/$(NAME).$(BW_WRAPPER_EXT)
BW_PRODUCT_tool := $(BUILD_DIR)/$(NAME)
BW_PRODUCT_app := $(BW_WRAPPER)/$(NAME)
BW_PRODUCT_bundle := $(BW_WRAPPER)/$(NAME).so
BW_PRODUCT_library := $(BUILD_DIR)/lib$(NAME).a
BW_PRODUCT_subproject := $(OBJ_DIR)/$(NAME)_subproj.o
BW_PRODUCT_aggregate :=
PRODUCT := $(BW_PRODUCT_$(PRODUCT_KIND))
# A tool named like its own directory, built where that directory lies.
ifneq ($(PRODUCT),)
ifneq ($(wildcard $(PRODUCT)/.),)
ifneq ($(BW_GOAL),clean)
$(error $(NAME): the product $(PRODUCT) would replace the directory of that name: give the root project a build directory (HALVANE_BUILDDIR))
endif
endif
endif

.PHONY: all app debug profile install clean bw_build bw_subprojects bw_resources FORCE
.SUFFIXES:

all app debug profile: bw_build
bw_build: bw_subprojects $(PRODUCT) bw_resources

# --- Subprojects, before this project's product ---------------------------------------
$(foreach s,$(BW_LINKED_SUBPROJECTS),$(eval $(BW_SUBPRODUCT_$(s)): FORCE ; +$$(MAKE) -C $(s) $$(BW_LINKED_GOAL) BUILD_DIR=$$(BW_SUB_BUILD_DIR)))
bw_subprojects: $(foreach s,$(BW_LINKED_SUBPROJECTS),$(BW_SUBPRODUCT_$(s)))
	+@for s in $(BW_OTHER_SUBPROJECTS); do $(MAKE) -C $$s $(BW_GOAL) BUILD_DIR=$(BW_SUB_BUILD_DIR) || exit 1; done

BW_SUBPRODUCTS := $(foreach s,$(BW_LINKED_SUBPROJECTS),$(BW_SUBPRODUCT_$(s)))

# --- Compiling --------------------------------------------------------------------------------
$(OBJ_DIR)/%.c.o: %.c
	@mkdir -p $(@D)
	$(CC) $(ALL_CFLAGS) -c $< -o $@
$(OBJ_DIR)/%.m.o: %.m
	@mkdir -p $(@D)
	$(CC) -x objective-c $(ALL_OBJCFLAGS) -c $< -o $@
$(OBJ_DIR)/%.mm.o: %.mm
	@mkdir -p $(@D)
	$(CXX) -x objective-c++ $(ALL_CXXFLAGS) -c $< -o $@
$(OBJ_DIR)/%.s.o: %.s
	@mkdir -p $(@D)
	$(CC) $(ALL_CFLAGS) -c $< -o $@
define BW_CXX_RULE
$(OBJ_DIR)/%.$(1).o: %.$(1)
	@mkdir -p $$(@D)
	$$(CXX) $$(ALL_CXXFLAGS) -c $$< -o $$@
endef
$(foreach e,cc cpp cxx C,$(eval $(call BW_CXX_RULE,$(e))))

-include $(OBJS:.o=.d)

# --- Products ---------------------------------------------------------------------------------
ifneq ($(filter tool app,$(PRODUCT_KIND)),)
$(PRODUCT): $(OBJS) $(BW_SUBPRODUCTS) $(OTHER_LINKED)
	@mkdir -p $(@D)
	$(BW_LINKER) $(ALL_LDFLAGS) -o $@ $(OBJS) $(BW_SUBPRODUCTS) $(OTHER_LINKED) $(BW_LINK_LIBS)
endif

ifeq ($(PRODUCT_KIND),bundle)
$(BW_PRODUCT_bundle): $(OBJS) $(BW_SUBPRODUCTS) $(OTHER_LINKED)
	@mkdir -p $(@D)
	$(BW_LINKER) -shared $(ALL_LDFLAGS) -o $@ $(OBJS) $(BW_SUBPRODUCTS) $(OTHER_LINKED) $(BW_LINK_LIBS)
endif

ifeq ($(PRODUCT_KIND),library)
$(BW_PRODUCT_library): $(OBJS) $(BW_SUBPRODUCTS)
	@mkdir -p $(@D)
	rm -f $@
	$(AR) rcs $@ $(OBJS) $(BW_SUBPRODUCTS)
endif

ifeq ($(PRODUCT_KIND),subproject)
$(BW_PRODUCT_subproject): $(OBJS) $(BW_SUBPRODUCTS)
	@mkdir -p $(@D)
ifeq ($(strip $(OBJS) $(BW_SUBPRODUCTS)),)
	printf '/* nothing to build */\n' > $(OBJ_DIR)/bw_empty.c
	$(CC) -c $(OBJ_DIR)/bw_empty.c -o $@
else
	$(CC) -r -nostdlib -o $@ $(OBJS) $(BW_SUBPRODUCTS)
endif
endif

# Resources of applications and bundles go into the wrapper.
bw_resources: $(PRODUCT)
ifneq ($(filter app bundle,$(PRODUCT_KIND)),)
	@mkdir -p $(BW_WRAPPER)/Resources
ifneq ($(strip $(RESOURCES)),)
	cp -R $(RESOURCES) $(BW_WRAPPER)/Resources/
endif
ifneq ($(strip $(LOCALIZED_RESOURCES)),)
	@mkdir -p $(BW_WRAPPER)/Resources/$(LANGUAGE).lproj
	cp -R $(addprefix $(LANGUAGE).lproj/,$(LOCALIZED_RESOURCES)) $(BW_WRAPPER)/Resources/$(LANGUAGE).lproj/
endif
ifneq ($(PRINCIPAL_CLASS),)
	printf '{\n    HVPrincipalClass = %s;\n}\n' $(PRINCIPAL_CLASS) > $(BW_WRAPPER)/Resources/Info.plist
endif
endif

# --- Install and clean ------------------------------------------------------------------------
# Subprojects that are not linked in were given the install goal by bw_build.
install: bw_build
ifneq ($(filter tool library,$(PRODUCT_KIND)),)
	mkdir -p $(INSTALLDIR)
	cp $(PRODUCT) $(INSTALLDIR)/
endif
ifneq ($(filter app bundle,$(PRODUCT_KIND)),)
	mkdir -p $(INSTALLDIR)
	rm -rf $(INSTALLDIR)/$(notdir $(BW_WRAPPER))
	cp -R $(BW_WRAPPER) $(INSTALLDIR)/
endif
ifneq ($(and $(PUBLICHEADERSDIR),$(PUBLIC_HEADERS)),)
	mkdir -p $(PUBLICHEADERSDIR)
	cp $(PUBLIC_HEADERS) $(PUBLICHEADERSDIR)/
endif

clean:
	+@for s in $(BW_LINKED_SUBPROJECTS) $(BW_OTHER_SUBPROJECTS); do $(MAKE) -C $$s clean BUILD_DIR=$(BW_SUB_BUILD_DIR) || exit 1; done
	rm -rf $(BUILD_DIR)/obj/$(NAME)
	@rmdir $(BUILD_DIR)/obj 2>/dev/null || true
ifneq ($(filter tool library,$(PRODUCT_KIND)),)
	rm -f $(PRODUCT)
endif
ifeq ($(PRODUCT_KIND),app)
	rm -rf $(BUILD_DIR)/$(NAME).app $(BUILD_DIR)/$(NAME).debug $(BUILD_DIR)/$(NAME).profile
endif
ifeq ($(PRODUCT_KIND),bundle)
	rm -rf $(BUILD_DIR)/$(NAME).$(BUNDLE_EXTENSION)
endif

FORCE:
)MK";

}  // namespace

// Works in two stages: all reading and checking comes first and may return an empty text, then the
// text is put together without further failures. A new setting that can be refused belongs in the
// first stage. The direct subprojects are parsed too, since their type and project name decide how
// this makefile treats them.
std::string BWMakefileWriter::makefileText(BWProject& project, std::string* error) const {
  auto type = project.projectType();
  if (!type) {
    if (error)
      *error = HVFormat("%@: unknown project type \"%@\"", project.projectFilePath(), project.projectTypeName());
    return "";
  }
  // This comes before any setting or file list is read, so a dictionary that fails the check
  // contributes nothing to the text.
  if (!project.checkDictionary()) {
    if (error) *error = project.errorMessage();
    return "";
  }
  std::string kind = type->productKind();
  int os = BWProject::halvaneOSType();
  // Settings that differ by system are stored under a key prefixed for the system; perOS reads the
  // one for halvaneOSType() from this project.
  auto perOS = [&](const char* setting) { return project.objectForKey(BWProject::prefixString(setting, os)).stringValue(); };

  std::string buildDir = perOS("BUILDDIR");
  if (buildDir.empty()) buildDir = ".";
  if (!checkPathValue(project, "build directory", buildDir, error)) return "";
  // Unlike the build directory and the options, this setting is read from
  // nonAggregateRootProject() and not from the project itself. The default depends on the product
  // kind: "$(HOME)/lib" for a library, and "$(HOME)/bin" for whatever is not an app, bundle or
  // library.
  std::string installDir = project.nonAggregateRootProject()->objectForKey(BWProject::prefixString("INSTALLDIR", os)).stringValue();
  if (installDir.empty())
    installDir = kind == "app" ? "$(HOME)/Apps" : kind == "bundle" ? "$(HOME)/Library/Bundles"
               : kind == "library" ? "$(HOME)/lib" : "$(HOME)/bin";
  if (!checkPathValue(project, "installation directory", installDir, error)) return "";
  std::string headersDir = perOS("PUBLICHEADERSDIR");
  // An empty value is allowed and skips the check: kBody installs public headers only when both
  // PUBLICHEADERSDIR and PUBLIC_HEADERS have a value.
  if (!headersDir.empty() && !checkPathValue(project, "public headers directory", headersDir, error)) return "";
  std::vector<std::string> compilerOptions, linkerOptions;
  if (!checkWords(project, "compiler option", perOS("COMPILEROPTIONS"), compilerOptions, error)) return "";
  if (!checkWords(project, "linker option", perOS("LINKEROPTIONS"), linkerOptions, error)) return "";
  std::string bundleExt, principal;
  // For other kinds both values stay empty, and kBody then writes no Info.plist.
  if (kind == "bundle") {
    bundleExt = project.bundleExtension();
    principal = project.principalClass();
    // Both values end up unquoted in shell commands of kBody, the extension in the wrapper's path
    // and the class in a printf, so they must pass the check for project names.
    for (const auto& [what, v] : {std::pair<const char*, std::string>{"bundle extension", bundleExt}, {"principal class", principal}}) {
      // A bundle may do without a principal class, but an empty extension still goes through the
      // check below.
      if (v.empty() && std::string(what) == "principal class") continue;
      if (auto p = BWProject::problemWithProjectName(v); !p.empty()) {
        if (error) *error = HVFormat("%@: the %@ \"%@\" is refused: %@", project.projectFilePath(), what, v, p);
        return "";
      }
    }
  }

  std::vector<std::string> sources, headers;
  for (const char* key : {BW_ClassesKey, BW_OtherSourcesKey})
    for (const auto& f : project.filesForKey(key))
      if (isSource(f)) sources.push_back(f);
  // The two lists stay apart as CLASSES and OTHER_SOURCES, and kBody joins them again in SRCS.
  // Given "A.m", "A.h" and "b.c", only "A.m" and "b.c" are kept.
  std::vector<std::string> classes, others;
  for (const auto& f : project.filesForKey(BW_ClassesKey))
    if (isSource(f)) classes.push_back(f);
  for (const auto& f : project.filesForKey(BW_OtherSourcesKey))
    if (isSource(f)) others.push_back(f);

  std::vector<std::string> libs;
  for (const auto& l : project.filesForKey(BW_OtherLibsKey)) {
    std::string e = HVPathExtension(l);
    // A library file or a path is passed to the linker as it stands; a bare name becomes an
    // option. So "libz.a" and "lib/foo" are unchanged, while "m" becomes "-lm".
    libs.push_back(e == "a" || e == "so" || l.find('/') != std::string::npos ? l : "-l" + l);
  }
  // No frameworks here: a framework name links the library of that name.
  for (const auto& f : project.filesForKey(BW_FrameworksKey)) libs.push_back("-l" + HVPathByDeletingExtension(HVLastPathComponent(f)));

  std::vector<std::string> resources, localized;
  // The split matters for the copy step in kBody: localizable files are taken from
  // $(LANGUAGE).lproj and copied into the directory of that name in the wrapper, the others go
  // straight into Resources.
  for (const auto& key : type->resourceKeys())
    for (const auto& f : project.filesForKey(key)) (project.isLocalizable(f) ? localized : resources).push_back(f);

  std::vector<std::string> subdirs, linked, otherSubs;
  std::vector<std::pair<std::string, std::string>> subProducts;
  for (const char* key : {BW_SubprojectsKey, BW_BundlesKey})
    for (const auto& name : project.filesForKey(key)) {
      // A subproject that cannot be parsed stops this makefile as well, since without its type and
      // name there is no telling whether or how to link it.
      auto sub = project.parseSubproject(name);
      if (!sub) {
        if (error) *error = project.errorMessage();
        return "";
      }
      auto st = sub->projectType();
      if (!st) {
        if (error) *error = HVFormat("%@: unknown project type \"%@\"", sub->projectFilePath(), sub->projectTypeName());
        return "";
      }
      // Every subproject is listed here whether linked or not, because SUBPROJECT_DIRS supplies
      // the -I options.
      subdirs.push_back(name);
      std::string sk = st->productKind();
      // A "subproject" is linked into any kind of parent. A library is linked only into a product
      // that the linker makes; under a library, subproject or aggregate it falls to otherSubs and
      // is merely built with the same goal.
      if (sk == "subproject") {
        linked.push_back(name);
        // This path must equal what the subproject's own makefile computes as
        // BW_PRODUCT_subproject. With BUILD_DIR "." and a project named Parser, the parent expects
        // ./obj/Parser/normal-x86_64/Parser_subproj.o; the subproject runs one directory down with
        // BUILD_DIR=../. and writes that same file.
        subProducts.emplace_back(name, HVFormat("$(BUILD_DIR)/obj/%@/$(BW_VARIANT)-$(ARCH)/%@_subproj.o",
                                                sub->projectName(), sub->projectName()));
      } else if (sk == "library" && (kind == "tool" || kind == "app" || kind == "bundle")) {
        linked.push_back(name);
        subProducts.emplace_back(name, HVFormat("$(BUILD_DIR)/lib%@.a", sub->projectName()));
      } else {
        otherSubs.push_back(name);
      }
    }
  Languages langs;
  collectLanguages(project, langs);

  std::string m;
  // This line also guarantees that a finished text is not empty, which writeMakefiles relies on to
  // tell success from failure.
  m += HVFormat("# Makefile of %@ (%@), written by FileWriter from BW.project.\n", project.projectName(),
                type->projectTypeName());
  m += "# It is rewritten whenever the project is saved: keep your own variables\n"
       "# and rules in Makefile.preamble (read first) and Makefile.postamble (read last).\n"
       "#\n";
  m += HVFormat("#   make [%@] [TARGET_ARCHS=\"arch ...\"] [VARIABLE=value ...]\n\n", joined(type->buildTargets()));
  // Written with "=", a value is expanded when it is used and not where it stands. The
  // BW_SUBPRODUCT_ values need this: they name BW_VARIANT and ARCH, which kBody defines only
  // further down, and ":=" would fix them as empty.
  auto var = [&](const std::string& name, const std::string& value, const char* op = "=") {
    m += name + " " + op + (value.empty() ? "" : " " + value) + "\n";
  };
  var("NAME", project.projectName());
  var("PROJECT_TYPE", type->projectTypeName());
  var("PRODUCT_KIND", kind);
  var("LANGUAGE", project.languageName());
  // kBody falls back on this goal when the command line names none of its goals, and it also
  // chooses the build variant from it.
  var("BW_DEFAULT_GOAL", type->buildTargets().empty() ? "all" : type->buildTargets().front());
  // Plain assignments: the command line overrides them, the environment does not.
  var("BW_BIN", binDir_);
  var("BUILD_DIR", buildDir);
  var("INSTALLDIR", installDir);
  var("PUBLICHEADERSDIR", headersDir);
  var("BUNDLE_EXTENSION", bundleExt);
  var("PRINCIPAL_CLASS", principal);
  m += "\n";
  var("CLASSES", joined(classes));
  var("OTHER_SOURCES", joined(others));
  var("H_FILES", joined(project.filesForKey(BW_HeadersKey)));
  var("PUBLIC_HEADERS", joined(project.filesForKey(BW_PublicHeadersKey)));
  var("OTHER_LINKED", joined(project.filesForKey(BW_OtherLinkedKey)));
  var("BW_PROJECT_LIBS", joined(libs));
  var("HEADERSEARCH", joined(project.filesForKey("HEADERSEARCH")));
  var("LIBRARYSEARCH", joined(project.filesForKey("LIBRARYSEARCH")));
  var("RESOURCES", joined(resources));
  var("LOCALIZED_RESOURCES", joined(localized));
  var("PROJECT_COMPILEROPTIONS", joined(compilerOptions));
  var("PROJECT_LINKEROPTIONS", joined(linkerOptions));
  var("SUBPROJECT_DIRS", joined(subdirs));
  var("BW_LINKED_SUBPROJECTS", joined(linked));
  var("BW_OTHER_SUBPROJECTS", joined(otherSubs));
  // The variable's name carries the subproject's name as listed in the project, the same word that
  // BW_LINKED_SUBPROJECTS holds, because kBody finds the product by $(BW_SUBPRODUCT_$(s)) for each
  // word s of that list.
  for (const auto& [name, product] : subProducts) var("BW_SUBPRODUCT_" + name, product);
  var("BW_LINK_CXX", langs.cxx ? "yes" : "no");
  var("BW_LINK_OBJC", langs.objc ? "yes" : "no");
  // A bundle is a shared object and needs position-independent code. A subproject gets it too,
  // since its object file may be linked into a bundle.
  var("BW_PIC", kind == "bundle" || kind == "subproject" ? "-fPIC" : "");
  // Set before the preamble is read; otherwise the first rule in the preamble would become the
  // default goal.
  m += "\n.DEFAULT_GOAL := $(BW_DEFAULT_GOAL)\n";
  // The preamble stands before kBody because kBody fixes several variables with ":=". OTHER_CFLAGS
  // set in the preamble reaches BW_COMMON; set in the postamble it would come too late for that.
  m += "\nifneq ($(wildcard Makefile.preamble),)\ninclude Makefile.preamble\nendif\n";
  m += kBody;
  m += "\nifneq ($(wildcard Makefile.postamble),)\ninclude Makefile.postamble\nendif\n";
  return m;
}

bool BWMakefileWriter::writeMakefiles(BWProject& project, const std::string& path, std::string* error) const {
  std::string text = makefileText(project, error);
  // makefileText has set *error by now, and nothing has been written for this project.
  if (text.empty()) return false;
  auto& fm = HVFileManager::defaultManager();
  HVFileError err;
  if (!fm.writeAtomically(path, text, std::nullopt, &err)) {
    if (error) *error = HVFormat("Cannot write %@: %@", path, err.message);
    return false;
  }
  // The project's own file is already in place at this point, so a failure further down leaves it
  // and the subproject makefiles written so far on disk.
  for (const auto& sub : project.parseSubprojects()) {
    auto t = sub->projectType();
    // Skipping a subproject also skips everything below it, as the recursion starts from the call
    // that follows.
    if (!t || !t->maintainsFile("Makefile")) continue;
    if (!writeMakefiles(*sub, HVPathByAppendingComponent(sub->projectDir(), "Makefile"), error)) return false;
  }
  return true;
}

std::string BWMakefileWriter::iconHeaderText(BWProject& project) const {
  int os = BWProject::halvaneOSType();
  std::string guard;
  // Everything but letters and digits becomes an underscore, so "My App" gives MY_APP_ICONHEADER.
  // The casts to unsigned char are needed because isalnum and toupper are undefined for negative
  // values, which a plain char may hold for non-ASCII bytes.
  for (char c : project.projectName()) guard += std::isalnum(static_cast<unsigned char>(c)) ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : '_';
  std::string h = HVFormat("/* Icons of %@, written by FileWriter from BW.project. */\n", project.projectName());
  h += "#ifndef " + guard + "_ICONHEADER\n#define " + guard + "_ICONHEADER\n\n";
  h += "#define BW_APP_ICON " + cString(project.appIconFileForOSType(os)) + "\n\n";
  h += "/* Document types: extension and icon file, ending with two null pointers. */\n";
  h += "static const char *const BWDocumentIcons[][2] = {\n";
  HVValue docs = project.objectForKey(BWProject::prefixString("DOCEXTENSIONS", os));
  // When the setting is missing or not an array, the table holds just its end marker, and code
  // that walks it to the null pointers still works.
  if (const HVArray* list = docs.arrayIf())
    for (const HVValue& e : *list)
      h += "    {" + cString(e.get("Extension").stringValue()) + ", " + cString(e.get("Image").stringValue()) + "},\n";
  h += "    {0, 0},\n};\n\n#endif\n";
  return h;
}

bool BWMakefileWriter::writeIconHeader(BWProject& project, const std::string& path, std::string* error) const {
  HVFileError err;
  if (!HVFileManager::defaultManager().writeAtomically(path, iconHeaderText(project), std::nullopt, &err)) {
    if (error) *error = HVFormat("Cannot write %@: %@", path, err.message);
    return false;
  }
  return true;
}
