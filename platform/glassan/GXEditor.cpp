/*
 * Holds the one editor object, made on the first call to shared(), and the assertion failure that
 * inspectors raise.
 */
#include "glassan/GXEditor.h"

#include "plinthar/HVException.h"
#include "plinthar/HVFormat.h"
#include "plinthar/HVLog.h"

GXEditor& GXEditor::shared() {
  static GXEditor editor;
  return editor;
}

void GXAssertionFailed(const char* method, const HVObject* object, const char* file, int line, const char* condition) {
  const std::string reason = HVFormat("Invalid parameter not satisfying: %@", condition);
  // Logged before the throw, so the record remains even if a caller catches the exception.
  HVLog("*** Assertion failure in %@, object %@, %@:%d: %@", method, object ? object->className() : "(none)", file,
        line, reason);
  throw HVException(HVInternalInconsistencyException, reason);
}
