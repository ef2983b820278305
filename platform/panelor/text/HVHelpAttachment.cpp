/*
 * Registers the class, whose whole behaviour is inline in its header.
 */
#include "panelor/text/HVHelpAttachment.h"

HV_CLASS_DEFINE(HVHelpAttachment)
