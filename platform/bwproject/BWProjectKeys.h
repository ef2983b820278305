// The names the project framework shares with its callers: file-list keys,
// attribute keys, touched kinds and notification names. Brimwork's project
// window, browser, inspectors, build and launch panels use them.
#pragma once

// File-list keys (entries of "FILESTABLE" in BW.project).
inline constexpr const char* BW_ClassesKey = "CLASSES";
inline constexpr const char* BW_HeadersKey = "H_FILES";
inline constexpr const char* BW_OtherSourcesKey = "OTHER_SOURCES";
inline constexpr const char* BW_OtherLibsKey = "OTHER_LIBS";
inline constexpr const char* BW_OtherLinkedKey = "OTHER_LINKED";
inline constexpr const char* BW_FrameworksKey = "FRAMEWORKS";
inline constexpr const char* BW_SupportingFilesKey = "SUPPORTING_FILES";
inline constexpr const char* BW_NonProjectFilesKey = "NON_PROJECT_FILES";
inline constexpr const char* BW_PublicHeadersKey = "PUBLIC_HEADERS";
inline constexpr const char* BW_ProjectHeadersKey = "PROJECT_HEADERS";
inline constexpr const char* BW_PrecompiledHeadersKey = "PRECOMPILED_HEADERS";
inline constexpr const char* BW_SubprojectsKey = "SUBPROJECTS";
inline constexpr const char* BW_BundlesKey = "BUNDLES";
inline constexpr const char* BW_InterfacesKey = "INTERFACES";
inline constexpr const char* BW_ImagesKey = "IMAGES";
inline constexpr const char* BW_OtherResourcesKey = "OTHER_RESOURCES";

// Attribute keys (top level of BW.project).
inline constexpr const char* BW_ProjectName_ProjectAttribute = "PROJECTNAME";
inline constexpr const char* BW_ProjectType_ProjectAttribute = "PROJECTTYPE";
inline constexpr const char* BW_ProjectVersion_ProjectAttribute = "PROJECTVERSION";
inline constexpr const char* BW_Language_ProjectAttribute = "LANGUAGE";
inline constexpr const char* BW_FilesTable_ProjectAttribute = "FILESTABLE";
inline constexpr const char* BW_LocalizableFiles_ProjectAttribute = "LOCALIZABLE_FILES";
inline constexpr const char* BW_ApplicationClass_ProjectAttribute = "APPCLASS";
inline constexpr const char* BW_BundleExtension_ProjectAttribute = "BUNDLE_EXTENSION";
inline constexpr const char* BW_PrincipalClass_ProjectAttribute = "PRINCIPAL_CLASS";
inline constexpr const char* BW_Targets_ProjectAttribute = "TARGETS";
inline constexpr const char* BW_InstallDir_ProjectAttribute = "INSTALLDIR";

// Kinds of change, or-ed into `touched` and passed as "touched" in the
// change notification's user info. 2 and 8 are set by Brimwork itself.
inline constexpr int BWTouchedFiles = 1;
inline constexpr int BWTouchedSubprojectRename = 2;
inline constexpr int BWTouchedAttributes = 4;
inline constexpr int BWTouchedType = 8;
inline constexpr int BWTouchedFileAttributes = 16;
inline constexpr int BWTouchedName = 32;
inline constexpr int BWTouchedBuildTargets = 512;

// Posted by a project on every change (object: the project; user info
// "touched": the kind of this change, "key": the attribute or list key).
inline constexpr const char* BWProjectDidChangeNotification = "BWProjectDidChangeNotification";
inline constexpr const char* BWProjectWillCloseNotification = "BWProjectWillCloseNotification";
inline constexpr const char* BWProjectBuildWillBeginNotification = "BWProjectBuildWillBeginNotification";
inline constexpr const char* BWProjectBuildDidSucceedNotification = "BWProjectBuildDidSucceedNotification";
inline constexpr const char* BWProjectBuildDidFailNotification = "BWProjectBuildDidFailNotification";
inline constexpr const char* BWProjectBuildDidStopNotification = "BWProjectBuildDidStopNotification";
