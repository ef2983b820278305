// A project-window test with the real index server: a private cache, the
// server program of this build, a link whose host lists the controller's
// windows, and the index hooks pointed at it; the server is asked to go at
// the end. Base is the test class the fixture extends.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/EditManager.h"
#include "find/Finder.h"
#include "find/ProjectServerLink.h"
#include "projects/Editor+Index.h"
#include "projects/tests/ProjectTestSupport.h"

struct IndexTestHost : BWIndexLinkHost {
  EditManager* controller = nullptr;
  std::vector<std::string> alerts;
  std::vector<BWIndexLinkWindow*> editorList() override {
    std::vector<BWIndexLinkWindow*> out;
    for (const HVValue& v : controller->editorList())
      if (auto* e = dynamic_cast<Editor*>(v.object().get())) out.push_back(EditorIndex::forEditor(e));
    return out;
  }
  bool terminating() override { return false; }
  bool debugging() override { return false; }
  std::string remoteHostname() override { return ""; }
  void alert(const std::string& m) override { alerts.push_back(m); }
  void projectServerDied() override { Finder::handleProjectServerDeath(); }
};

template <class Base>
class IndexServerTest : public Base {
 protected:
  void SetUp() override {
    Base::SetUp();
    cache_ = std::make_unique<ScopedEnv>("XDG_CACHE_HOME", (this->fixture_->home() + "/cache").c_str());
    server_ = std::make_unique<ScopedEnv>("TOOLVANE_SERVER", BW_BIN_DIR "/toolvane-server");
    host_.controller = this->controller_;
    link_ = HVMake<ProjectServerLink>(&host_);
    BWIndexServer().getQvServer = [this](bool connect) -> HVObject* { return link_->getQvServer(connect); };
    BWIndexServer().doKillProjectServer = [this] { link_->doKillProjectServer(); };
  }
  void TearDown() override {
    if (link_->getQvServer(false)) {
      link_->doKillProjectServer();
      HVRunLoop::currentRunLoop()->runUntil([&] { return link_->getQvServer(false) == nullptr; }, 10);
    }
    BWIndexServer().getQvServer = nullptr;
    BWIndexServer().doKillProjectServer = nullptr;
    link_ = nullptr;
    server_.reset();
    cache_.reset();
    Base::TearDown();
  }
  // Opens the window's project in the index and waits until it is indexed:
  // the window's index side.
  EditorIndex* indexed(Editor* e) {
    EditorIndex* index = EditorIndex::forEditor(e);
    EXPECT_TRUE(index->loadProject(true));
    HVRunLoop::currentRunLoop()->runUntil([&] { return index->indexingState() >= 2; }, 60);
    return index;
  }

  IndexTestHost host_;
  HVRef<ProjectServerLink> link_;
  std::unique_ptr<ScopedEnv> cache_, server_;
};
