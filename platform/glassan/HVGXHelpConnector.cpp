/*
 * Registers the connector's selectors and tells a tool tip from a help file by comparing the file
 * with HVToolTipHelpKey, with no separate flag.
 */
#include "glassan/HVGXHelpConnector.h"

#include "glassan/GXConstants.h"

HV_CLASS_DEFINE(HVGXHelpConnector, {"file", HVMethodOf(&HVGXHelpConnector::file)},
                {"setFile:", HVMethodOf(&HVGXHelpConnector::setFile)},
                {"marker", HVMethodOf(&HVGXHelpConnector::marker)},
                {"setMarker:", HVMethodOf(&HVGXHelpConnector::setMarker)},
                {"label", HVMethodOf(&HVGXHelpConnector::label)})

bool HVGXHelpConnector::isToolTip() const { return file_ == HVToolTipHelpKey; }
