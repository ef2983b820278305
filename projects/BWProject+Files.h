// Saving a project's BW.project and the files generated from it (the
// makefile, the icon header) on the save thread, and where a project's files
// live on disk. Another thread only ever works on a copy: each request queues
// a copy of the project (a request for a project still waiting replaces its
// copy), one save thread writes the queue, and the results reach the project
// on the main thread as ProjectSavedNotification or ProjectSaveErrorNotification.
#pragma once

#include <string>
#include <vector>

class BWProject;
class HVObject;

inline constexpr const char* ProjectSavedNotification = "ProjectSavedNotification";
inline constexpr const char* ProjectSaveErrorNotification = "ProjectSaveErrorNotification";

namespace BWProjectFiles {

// Queues a save of the project. Without block the request runs on the next
// pass of the event loop (requests for one project in one pass write it
// once) and answers true once queued. With block it waits until every queued
// save has been written and its result delivered, and answers whether this
// project's files were written. False at once when canSave refuses.
bool saveProjectFiles(BWProject& project, HVObject* sender, bool block);
// Whether the directory and the files a save writes may be written (asks
// before overwriting write-protected files).
bool canSave(BWProject& project);
// The two writes the save thread runs on its copy.
bool writeBWProject(BWProject& project);
bool writeGeneratedFiles(BWProject& project);
bool shouldWriteMakeFile(const BWProject& project);
bool shouldWriteIconHeader(const BWProject& project);
std::string makefilePath(const BWProject& project);
// The generator program (the default FileWriterTool, else FileWriter in the
// suite's bin directory).
std::string fileWriterPath();
// Runs the generator with "-project <BW.project>" and the arguments
// (never through a shell); true when it exits with status 0.
bool writeAncillaryFilesUsingArguments(const BWProject& project, const std::vector<std::string>& arguments);
// Hands the results of finished saves to their projects (main thread).
void deliverSaveResults();
// Whether a save thread runs now.
bool isSaving();
// Where a file of the project lives: absolute names as they are, localizable
// files in the language directory, others in the project directory.
std::string pathForFile(const BWProject& project, const std::string& name);
std::string dirForFile(const BWProject& project, const std::string& name);

}  // namespace BWProjectFiles
