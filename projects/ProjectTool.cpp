#include "projects/ProjectTool.h"

#include "projects/ProjectEditor.h"

HV_CLASS_DEFINE(ProjectTool)

void ProjectTool::setProjectEditor(ProjectEditor* editor) { projectEditor_ = editor; }
