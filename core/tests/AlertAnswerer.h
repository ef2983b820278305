// Test helper: answers every alert with a fixed code and records what was asked.
#pragma once

#include <vector>

#include "plinthar/HVAlertPanel.h"

struct AlertAnswerer {
  std::vector<HVAlertRequest> asked;
  int answer = HVAlertDefaultReturn;
  HVAlertHandler old;
  AlertAnswerer() {
    old = HVSetAlertHandler([this](const HVAlertRequest& r) {
      asked.push_back(r);
      return answer;
    });
  }
  ~AlertAnswerer() { HVSetAlertHandler(old); }
};
