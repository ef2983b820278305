/*
 * Registers the symbol record's class with the object runtime.
 */
#include "projects/BWSymbolRecord.h"

HV_CLASS_DEFINE(BWSymbolRecord)
