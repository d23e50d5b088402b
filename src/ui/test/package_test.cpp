#include <string>
#include <vector>

#include "engine/test/core_test_support.h"
#include "ui/GButton.h"
#include "ui/GGraph.h"
#include "ui/GImage.h"
#include "ui/GLoader.h"
#include "ui/GRoot.h"
#include "ui/GTextInput.h"
#include "ui/Timers.h"
#include "ui/test/UiTestSupport.h"

namespace ui::test {
namespace {

const std::string kData = std::string(VM_SOURCE_DIR) + "/src/ui/test/data/";

class Package : public UiTest {
 protected:
  coretest::QuietLog log;
};

// Guards: a description file becomes an object tree with the names, kinds, sizes and
// placements it gives, images get their package resource, and urls name items.
TEST_F(Package, DescriptionBuildsTheObjectTree) {
  UIPackage* pkg = UIPackage::AddPackage(kData + "Main_fui.json");
  ASSERT_NE(pkg, nullptr);
  EXPECT_EQ(pkg->name(), "Main");
  EXPECT_EQ(UIPackage::GetItemURL("Main", "OkButton"), "ui://Main/OkButton");
  EXPECT_EQ(UIPackage::GetItemURL("Main", "nothing"), "");

  auto obj = UIPackage::CreateObject("Main", "MainView");
  auto* view = dynamic_cast<GComponent*>(obj.get());
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->name(), "MainView");
  EXPECT_EQ(view->resourceURL(), "ui://Main/MainView");
  EXPECT_EQ(view->width(), 1920);
  EXPECT_FALSE(view->opaque());
  ASSERT_EQ(view->numChildren(), 5);
  EXPECT_EQ(view->GetController("tab")->selectedPage(), "shop");

  auto* ok = dynamic_cast<GButton*>(view->GetChild("ok"));
  ASSERT_NE(ok, nullptr);
  EXPECT_EQ(ok->title(), "OK");
  EXPECT_EQ(ok->x(), 860);
  EXPECT_EQ(ok->width(), 200);
  EXPECT_EQ(ok->GetChildAt(0)->height(), 80);
  auto* bg = dynamic_cast<GImage*>(ok->GetChild("bg"));
  ASSERT_TRUE(bg && bg->texture());
  // Resources are the files beside the description, named by asset path + "_" + file stem.
  EXPECT_EQ(std::any_cast<std::string>(bg->texture()->native), kData + "Main_icon.png");
  auto* badge = dynamic_cast<GImage*>(view->GetChild("badge"));
  ASSERT_NE(badge, nullptr);
  EXPECT_EQ(badge->width(), 64);
  EXPECT_EQ(badge->height(), 48);
  EXPECT_NE(dynamic_cast<GGraph*>(view->GetChild("shade")), nullptr);
  EXPECT_EQ(dynamic_cast<GTextInput*>(view->GetChild("chat"))->inputTextField().maxLength, 5);
  EXPECT_EQ(view->GetChildByPath("ok.title")->width(), 180);

  // Pressing the button's title hits the title, and the button hears the click.
  GRoot::inst()->AddChild(obj);
  int clicks = 0;
  ok->onClick.Add([&](EventContext&) { ++clicks; });
  Stage::inst().feedTouch(0, TouchPhase::Began, 900, 930);
  EXPECT_EQ(ok->GetController("button")->selectedPage(), "down");
  Stage::inst().feedTouch(0, TouchPhase::Ended, 900, 930);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(ok->GetController("button")->selectedPage(), "up");

  // The transition runs on stage time and reports its end once.
  int done = 0;
  view->GetTransition("show")->Play([&] { ++done; });
  EXPECT_EQ(ok->alpha(), 0);
  Stage::inst().update(0.25f);
  EXPECT_NEAR(ok->alpha(), 0.5f, 1e-4);
  Stage::inst().update(0.25f);
  Stage::inst().update(0.25f);
  EXPECT_EQ(ok->alpha(), 1);
  EXPECT_EQ(done, 1);

  UIPackage::RemovePackage("Main");
  EXPECT_EQ(UIPackage::GetByName("Main"), nullptr);
  EXPECT_EQ(UIPackage::CreateObject("Main", "MainView"), nullptr);
  EXPECT_EQ(ok->title(), "OK") << "objects outlive their package";
}

class RecordingLoader : public GLoader {
 public:
  static inline std::vector<std::string> calls;
  void LoadExternal() override {
    calls.push_back("load " + url());
    OnExternalLoadSuccess(std::make_shared<NTexture>(std::string("tex"), 32, 32, url()));
  }
  void FreeExternal(std::shared_ptr<NTexture> t) override { calls.push_back("free " + t->name); }
};

// Guards: after SetLoaderExtension every loader the toolkit makes, also inside packages, is of
// the extension type, and its external load and free are the extension's.
TEST_F(Package, LoaderExtensionMakesEveryLoader) {
  RecordingLoader::calls.clear();
  UIObjectFactory::SetLoaderExtension<RecordingLoader>();
  UIPackage::AddPackage(kData + "Main_fui.json");
  auto obj = UIPackage::CreateObject("Main", "MainView");
  auto* avatar = dynamic_cast<RecordingLoader*>(dynamic_cast<GComponent*>(obj.get())->GetChild("avatar"));
  ASSERT_NE(avatar, nullptr);
  EXPECT_NE(dynamic_cast<RecordingLoader*>(UIObjectFactory::NewObject(ObjectType::Loader).get()), nullptr);
  avatar->setUrl("head/2.png");
  avatar->setUrl("ui://Main/icon");  // a package image: no external load
  EXPECT_EQ(avatar->texture()->width, 64);
  EXPECT_EQ(RecordingLoader::calls,
            (std::vector<std::string>{"load head/1.png", "free head/1.png", "load head/2.png", "free head/2.png"}));

  UIObjectFactory::Clear();
  auto plain = UIObjectFactory::NewObject(ObjectType::Loader);
  EXPECT_EQ(dynamic_cast<RecordingLoader*>(plain.get()), nullptr);
}

class ExtendedView : public GComponent {
 public:
  std::vector<std::string> seen;
  void ConstructFromDescription(const nlohmann::json& item) override {
    GComponent::ConstructFromDescription(item);
    seen.push_back("children:" + std::to_string(numChildren()));
    if (auto* cb = std::any_cast<std::function<void(GComponent*)>>(&data)) {
      auto call = *cb;
      data.reset();
      call(this);
    }
  }
};

// Guards: a per-url creator builds that item (also as a child of another item), its own
// construction step runs after the base built the children, and it can consume the data slot.
TEST_F(Package, PerUrlCreatorRunsAfterTheBaseStep) {
  UIPackage::AddPackage(kData + "Main_fui.json");
  int called = 0;
  UIObjectFactory::SetPackageItemExtension("ui://Main/OkButton", [&] {
    auto v = std::make_shared<ExtendedView>();
    v->data = std::function<void(GComponent*)>([&](GComponent* c) {
      ++called;
      EXPECT_EQ(c->GetChild("title")->name(), "title");
    });
    return v;
  });
  auto view = std::dynamic_pointer_cast<GComponent>(UIPackage::CreateObject("Main", "MainView"));
  auto* ok = dynamic_cast<ExtendedView*>(view->GetChild("ok"));
  ASSERT_NE(ok, nullptr);
  EXPECT_EQ(ok->seen, (std::vector<std::string>{"children:2"}));
  EXPECT_EQ(called, 1);
  EXPECT_FALSE(ok->data.has_value());
  EXPECT_EQ(ok->x(), 860) << "the child node's placement applies after construction";
}

// Guards: malformed descriptions fail with a message naming the package and the problem,
// and leave no package behind; self-including components do not recurse forever.
TEST_F(Package, MalformedDescriptionsFailClearly) {
  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {"", "UI package 'P': the description is not valid JSON"},
      {"[1]", "UI package 'P': the description: must be a JSON object"},
      {R"({"items": []})", "UI package 'P': the description: 'name' is missing"},
      {R"({"name": "A"})", "UI package 'A': 'items' is missing"},
      {R"({"name": "A", "items": [{"name": "x", "type": "movie"}]})",
       "UI package 'A': item 0 'x': unknown type \"movie\" (image or component)"},
      {R"({"name": "A", "items": [{"name": "x", "type": "image"}, {"name": "x", "type": "image"}]})",
       "UI package 'A': item 1 'x': the name is used twice"},
      {R"({"name": "A", "items": [{"name": "x", "type": "image", "width": -1}]})",
       "UI package 'A': item 0 'x': 'width' must not be negative"},
      {R"({"name": "A", "items": [{"name": "c", "type": "component", "children": [{"type": "text", "x": "1"}]}]})",
       "UI package 'A': item 0 'c' child 0: 'x' must be a number"},
      {R"({"name": "A", "items": [{"name": "c", "type": "component", "children": [{"type": "component"}]}]})",
       "UI package 'A': item 0 'c' child 0: 'src' is missing"},
      {R"({"name": "A", "items": [{"name": "c", "type": "component", "controllers": [{"name": "k", "pages": ["a"], "selected": 1}]}]})",
       "UI package 'A': item 0 'c' controller 0: 'selected' is not a page index"},
      {R"({"name": "A", "items": [{"name": "c", "type": "component", "children": [{"type": "graph", "fillColor": "red"}]}]})",
       "UI package 'A': item 0 'c' child 0: 'fillColor' must be \"#rrggbb\" or \"#rrggbbaa\", not \"red\""},
  };
  for (const auto& c : cases) {
    try {
      UIPackage::AddPackage(c.text, "P");
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const PackageError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
  EXPECT_TRUE(UIPackage::GetPackages().empty());

  UIPackage::AddPackage(R"({"name": "L", "items": [{"name": "loop", "type": "component",
      "children": [{"type": "component", "name": "inner", "src": "loop"}]}]})",
                        "L");
  auto loop = std::dynamic_pointer_cast<GComponent>(UIPackage::CreateObject("L", "loop"));
  ASSERT_NE(loop, nullptr);
  EXPECT_EQ(loop->numChildren(), 0);
  EXPECT_NE(log.lines.back().find("'loop' contains itself"), std::string::npos) << log.lines.back();
}

// Guards: the replace-text operation cuts to the length limit, puts the caret at the end and
// reports a change only when the text changed; replacing a selection counts characters.
TEST_F(Package, TextInputReplaceText) {
  GTextInput input;
  auto& f = input.inputTextField();
  f.maxLength = 4;
  int changes = 0;
  input.onChanged.Add([&](EventContext&) { ++changes; });
  input.ReplaceText("héllo");
  EXPECT_EQ(input.text(), "héll");
  EXPECT_EQ(f.caretPosition(), 4);
  input.ReplaceText("héll");
  EXPECT_EQ(changes, 1);
  f.SetSelection(1, 2);
  input.ReplaceSelection("ABC");
  EXPECT_EQ(input.text(), "hABl");
  EXPECT_EQ(f.caretPosition(), 3);
  EXPECT_EQ(changes, 2);
}

}  // namespace
}  // namespace ui::test
