// BWProjectType: one kind of project (Application, Tool, Library, Loadable
// Bundle, Palette, Subproject, Aggregate) read from the framework's type
// tables: its keys, build targets, subproject types and generated files.
// The project window, inspectors, build panel and the makefile writer ask it.
#pragma once

#include <string>
#include <vector>

#include "plinthar/HVClass.h"
#include "plinthar/HVObject.h"
#include "plinthar/HVValue.h"

class BWProject;

class BWProjectType : public HVObject {
  HV_CLASS(BWProjectType, HVObject)

 public:
  BWProjectType() = default;
  explicit BWProjectType(HVDictionary table);

  // The type of that name; null for an unknown name. Types are made once
  // and shared; they never change.
  static HVRef<BWProjectType> projectTypeNamed(const std::string& name);
  // Every type name, in a fixed order (Application first).
  static std::vector<std::string> allTypeNames();
  // Types a user may create as a root project (all but Subproject).
  static std::vector<std::string> rootProjectTypeNames();

  // Makes the directory name (with defaultExtensionForProjectDir appended
  // when asked and not empty) inside dir, and a BW.project of this type in
  // it; an existing BW.project there is never replaced. Raises HVException
  // "BWProjectException" with a readable reason on a bad name or a failed
  // write.
  HVRef<BWProject> instantiateProjectNamed(const std::string& name, const std::string& dir,
                                           bool appendProjectExtension) const;

  const std::string& projectTypeName() const { return name_; }
  // "app", "tool", "library", "bundle", "subproject" or "aggregate": what a build makes.
  std::string productKind() const;
  // "Makefile" or "iconHeader".
  bool maintainsFile(const std::string& file) const;
  std::string inspectorClassName() const;
  std::vector<std::string> allowableSubprojectTypes() const;
  std::vector<std::string> buildTargets() const;
  std::vector<std::string> resourceKeys() const;
  bool isAggregate() const;
  bool isRootType() const;
  std::string defaultExtensionForProjectDir() const;
  // The wrapper extension a bundle product gets unless the project names one.
  std::string defaultBundleExtension() const;
  // Whether projects of this type carry that attribute
  // (BW_BundleExtension_ProjectAttribute, BW_PrincipalClass_ProjectAttribute, ...).
  bool projectHasAttribute(const std::string& attribute) const;

  // Key lists by role.
  std::vector<std::string> keys() const;
  std::vector<std::string> sourceKeys() const;
  std::vector<std::string> subprojectKeys() const;
  std::vector<std::string> publicKeys() const;
  std::vector<std::string> otherKeys() const;
  // "Localizable_Keys", "Public_Keys", "Default_Localizable_Keys".
  HVDictionary infoTable() const;

  const HVDictionary& table() const { return table_; }
  std::string description() const override;

 private:
  std::vector<std::string> list(const char* key) const;
  bool flag(const char* key) const;
  std::string text(const char* key) const;

  std::string name_;
  HVDictionary table_;
};

// Strings of an array value (others skipped).
std::vector<std::string> BWStringsOf(const HVValue& array);
