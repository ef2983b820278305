// Shared pieces of the control tests: the panelor fixture, an action
// target that records its senders, and clicks through the headless server.
#pragma once

#include <string>
#include <vector>

#include "panelor/HVWindow.h"
#include "panelor/tests/PanelorTestSupport.h"

class ActionRecorder : public HVObject {
  HV_CLASS(ActionRecorder, HVObject)
 public:
  std::vector<HVObject*> senders;
  std::vector<std::string> actions;
  void clicked(HVObject* sender) {
    senders.push_back(sender);
    actions.push_back("clicked:");
  }
  void doubleClicked(HVObject* sender) {
    senders.push_back(sender);
    actions.push_back("doubleClicked:");
  }
};

class ControlsTest : public PanelorTest {
 protected:
  void SetUp() override {
    PanelorTest::SetUp();
    window = HVWindow::create(HVMakeRect(100, 100, 400, 300), HVTitledWindowMask);
    window->makeKeyAndOrderFront();
    recorder = HVMake<ActionRecorder>();
  }
  void TearDown() override {
    window->close();
    window.reset();
    PanelorTest::TearDown();
  }
  // A click (or several for a multiple click) at `p` in the content view's coordinates.
  void click(const HVPoint& p, unsigned flags = 0, int count = 1) {
    for (int i = 1; i <= count; ++i) {
      server_->injectMouse(window->windowNumber(), HVEventType::LeftMouseDown, p, flags, i);
      server_->injectMouse(window->windowNumber(), HVEventType::LeftMouseUp, p, flags, i);
    }
    app_->run();
  }
  void drag(const HVPoint& from, const HVPoint& to) {
    server_->injectMouse(window->windowNumber(), HVEventType::LeftMouseDown, from);
    server_->injectMouse(window->windowNumber(), HVEventType::LeftMouseDragged, to);
    server_->injectMouse(window->windowNumber(), HVEventType::LeftMouseUp, to);
    app_->run();
  }
  // The centre of a view in window coordinates.
  static HVPoint centre(HVView* v) {
    HVRect b = v->bounds();
    return v->convertPointToView({HVMidX(b), HVMidY(b)}, nullptr);
  }

  HVRef<HVWindow> window;
  HVRef<ActionRecorder> recorder;
};
