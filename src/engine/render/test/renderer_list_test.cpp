// The list of renderers that are on: constant cost per change, the order they came on kept.
#include <gtest/gtest.h>

#include <vector>

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/render/Components.h"

namespace {

std::vector<engine::Renderer*> live() {
  std::vector<engine::Renderer*> out;
  for (const auto& r : engine::Renderer::enabledRenderers())
    if (engine::Renderer* x = r.get()) out.push_back(x);
  return out;
}

// Guards the holes and compactions of the list: what is on is listed once, in the order it came
// on, through churn, re-enabling, objects destroyed while on, and a crowd turned off at once.
TEST(RendererList, KeepsTheOrderOfComingOnThroughChurn) {
  engine::Engine engine;
  std::vector<engine::Renderer*> all;
  std::vector<engine::GameObject*> objects;
  for (int i = 0; i < 300; ++i) {
    objects.push_back(engine::GameObject::Create("r" + std::to_string(i)));
    all.push_back(objects.back()->AddComponent<engine::MeshRenderer>());
  }
  EXPECT_EQ(live(), all);

  std::vector<engine::Renderer*> want;
  for (int i = 0; i < 300; ++i) {
    if (i % 3 == 0)
      all[static_cast<std::size_t>(i)]->setEnabled(false);
    else
      want.push_back(all[static_cast<std::size_t>(i)]);
  }
  EXPECT_EQ(live(), want);

  all[0]->setEnabled(true);  // back on: last
  all[1]->setEnabled(true);  // already on: stays where it is
  want.push_back(all[0]);
  EXPECT_EQ(live(), want);

  engine::Object::DestroyImmediate(objects[2]);
  std::erase(want, all[2]);
  EXPECT_EQ(live(), want);

  for (auto* r : want) r->setEnabled(false);
  EXPECT_TRUE(live().empty());
  EXPECT_LE(engine::Renderer::enabledRenderers().size(), 64u);  // compacted, not a list of holes
  all[5]->setEnabled(true);
  EXPECT_EQ(live(), std::vector<engine::Renderer*>{all[5]});
}

}  // namespace
