// Icon: the file icon well of the Compare panel: shows the workspace icon
// of the file named in its text field, takes a file dropped on it, completes
// the typed path, opens an open panel on its double action, and tells its
// delegate of every change of the name.
#pragma once

#include <string>
#include <vector>

#include "dps/HVImage.h"
#include "panelor/HVView.h"
#include "panelor/controls/HVControl.h"
#include "panelor/controls/HVTextField.h"
#include "plinthar/HVTimer.h"

namespace juxtal::ui {

class Icon;

class IconDelegate {
 public:
  virtual ~IconDelegate() = default;
  virtual void notifyUpdateCompareButton(Icon* icon) = 0;
};

class Icon : public HVView, public HVControlTextDelegate {
  HV_CLASS(Icon, HVView)

 public:
  Icon();
  explicit Icon(const HVRect& frame);
  ~Icon() override;

  void setIconTitle(HVTextField* field);
  HVTextField* iconTitle() const { return iconTitle_.get(); }
  void setDelegate(IconDelegate* d) { delegate_ = d; }
  void setFileName(const std::string& path);
  const std::string& fileName() const { return fileName_; }
  std::string stringValue() const { return fileName_; }
  HVImage* image() const { return image_.get(); }
  void setImage(HVRef<HVImage> image);
  // The icon of the named file (none when it does not exist); runs once a
  // pause in typing, when the run loop is idle.
  void update();
  bool updatePending() const { return pending_ != nullptr; }

  void drawRect(const HVRect& rect) override;
  HVDragOperation draggingEntered(HVObject* sender) override;
  void draggingExited(HVObject* sender) override;
  bool prepareForDragOperation(HVObject*) override { return true; }
  bool performDragOperation(HVObject* sender) override;
  // The files dropped: exactly one is taken.
  bool takeDroppedFiles(const std::vector<std::string>& files);
  void mouseDown(HVEvent* e) override;
  bool acceptsFirstMouse(HVEvent*) override { return true; }
  void controlTextDidChange(HVControl*, HVTextView* fieldEditor) override;

  // Completion of the typed path: the prefix up to the insertion point, the
  // tail a previous completion selected. Answers false (and beeps) when
  // nothing completes; otherwise the name and the selected part are set.
  bool doFileCompletion(std::size_t insertionPoint, std::size_t selectionEnd);
  struct Completion {
    std::string name;
    std::size_t selectFrom = 0;  // the part after the prefix is selected
  };
  static std::optional<Completion> complete(const std::string& name, std::size_t insertionPoint,
                                            std::size_t selectionEnd);
  void doDoubleAction(HVObject* sender);

 private:
  HVWeak<HVTextField> iconTitle_;
  IconDelegate* delegate_ = nullptr;  // not owned: the panel that holds the well
  HVRef<HVImage> image_, savedImage_;
  std::string fileName_;
  HVRef<HVTimer> pending_;
};

}  // namespace juxtal::ui
