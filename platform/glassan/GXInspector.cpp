/*
 * Registers the window setter and the two actions by name; ok: marks the active document edited,
 * if there is one.
 */
#include "glassan/GXInspector.h"

#include "glassan/GXEditor.h"

HV_CLASS_DEFINE(GXInspector, {"setWindow:", HVMethodOf(&GXInspector::setWindow)}, {"ok:", HVMethodOf(&GXInspector::ok)},
                {"revert:", HVMethodOf(&GXInspector::revert)})

void GXInspector::ok(HVObject*) {
  if (GXDocument* document = GXEditor::shared().activeDocument()) document->touch();
}
