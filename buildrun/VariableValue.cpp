#include "buildrun/VariableValue.h"

void VariableValue::printValueToString(std::string& out, int, int) const {
  out += name_;
  out += "=??";
}
