/*
 * Runs the bundle manager against real bundle files and a stepped engine, covering loading, merged
 * requests, dependencies, disposal and failures. Each case writes a manifest and bundles to the
 * scratch folder, loads the manifest, sends requests whose callbacks record into locals, and steps
 * frames until a condition holds. It then compares what the callbacks got with the log and with
 * the bundle lists of both the manager and the engine. The manifest must be loaded before the
 * requests, because the dependencies come from it. Tables of cases share one manifest, so each
 * turn has to leave the manager without bundles or pending loads for the next.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "engine/assets/TextAsset.h"
#include "framework/assets/test/BundleFixture.h"
#include "framework/test_support/LogCapture.h"

using engine::AssetBundle;
using engine::AssetType;
using engine::Object;
using engine::Ref;
using vastmoor::testing::BundleFixture;
using vastmoor::testing::LogCapture;
using Names = std::vector<std::string>;

namespace {

// Warnings and plain lines are left out, so a case can demand zero here while the manager still
// logs its success lines.
std::size_t errorLines(const LogCapture& log) {
  return static_cast<std::size_t>(std::count_if(log.lines.begin(), log.lines.end(), [](const auto& l) {
    return l.first == engine::LogType::Error || l.first == engine::LogType::Exception;
  }));
}

// Bundle names the engine holds, manifest excluded.
std::set<std::string> engineBundles() {
  // Read from the engine and not from the manager, so a bundle the manager has forgotten but not
  // unloaded still shows up. The set makes comparisons independent of load order.
  std::set<std::string> out;
  for (AssetBundle* b : AssetBundle::GetAllLoadedAssetBundles())
    if (b->toc().name != "AssetBundles") out.insert(b->toc().name);
  return out;
}

}  // namespace

// The empty subclass gives these cases their own suite name, which BundleFixture puts into the
// scratch folder's name.
class ABManagerTest : public BundleFixture {};

// Guards: two requests in one frame loading the file twice, or answering out of order.
TEST_F(ABManagerTest, RequestsInOneFrameShareOneLoad) {
  writeManifest({{"a.ab", {}}});
  writeTextBundle("a.ab", {"Assets/a.txt"});
  loadManifest();
  LogCapture log;
  std::vector<std::pair<int, AssetBundle*>> calls;
  abm().LoadBundle("a.ab", [&](AssetBundle* b) { calls.emplace_back(1, b); });
  // No frame is stepped between the two calls, so this request arrives while the first is still
  // under way and has to join it.
  abm().LoadBundle("a.ab", [&](AssetBundle* b) { calls.emplace_back(2, b); });
  ASSERT_TRUE(stepUntil([&] { return calls.size() >= 2; }));
  // Extra frames give a surplus answer time to arrive; without them the size check could pass
  // before a third call came in.
  steps(5);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].first, 1);
  EXPECT_EQ(calls[1].first, 2);
  ASSERT_NE(calls[0].second, nullptr);
  EXPECT_EQ(calls[0].second, calls[1].second);
  EXPECT_EQ(log.count("LoadAssetBundle----Success!abName=a.ab"), 1u);
  EXPECT_EQ(errorLines(log), 0u);
  EXPECT_TRUE(abm().loading().empty());
  EXPECT_TRUE(abm().callbacks().empty());
  // Once loaded, a request is answered at once.
  AssetBundle* again = nullptr;
  abm().LoadBundle("a.ab", [&](AssetBundle* b) { again = b; });
  EXPECT_EQ(again, calls[0].second);
  // The lookup ignores letter case: "A.AB" finds the bundle loaded as "a.ab".
  EXPECT_EQ(abm().GetAssetBundle("A.AB"), again);
}

// Guards: dependencies loaded twice, or their reference lists missing a dependent.
TEST_F(ABManagerTest, DependenciesLoadOnceAndRecordTheirDependents) {
  writeManifest({{"c.ab", {}}, {"b.ab", {"c.ab"}}, {"a.ab", {"b.ab", "c.ab"}}});
  for (const char* n : {"a.ab", "b.ab", "c.ab"}) writeTextBundle(n);
  loadManifest();
  LogCapture log;
  AssetBundle* got = nullptr;
  abm().LoadBundle("a.ab", [&](AssetBundle* b) { got = b; });
  ASSERT_TRUE(stepUntil([&] { return got != nullptr; }));
  // c.ab is reached by two paths, a -> c and a -> b -> c, so a count of 1 shows that the second
  // path reused the first load.
  for (const char* n : {"a.ab", "b.ab", "c.ab"}) EXPECT_EQ(log.count(std::string("Success!abName=") + n), 1u) << n;
  EXPECT_EQ(errorLines(log), 0u);
  // The manifest gives a.ab the list b.ab, c.ab, but c.ab is expected first because b.ab itself
  // needs it. The parentheses keep the macro from splitting its arguments at the comma inside the
  // braces.
  EXPECT_EQ(relation("a.ab")->GetDependences(), (Names{"c.ab", "b.ab"}));
  EXPECT_EQ(relation("a.ab")->GetRefference(), Names{});
  EXPECT_EQ(relation("b.ab")->GetRefference(), Names{"a.ab"});
  // c is loaded first as a's dependency, then b's load adds b.
  EXPECT_EQ(relation("c.ab")->GetRefference(), (Names{"a.ab", "b.ab"}));
}

// Guards: DisposeBundle unloading a bundle still referenced or pinned, or leaving one only it
// used; and a bundle that stays losing its dependencies (with removeAll their objects were
// destroyed under it) or its place in their reference lists.
TEST_F(ABManagerTest, DisposeFollowsReferencesAndPins) {
  struct Case {
    const char* what;
    Names load;
    // Applied in order, which is why this is a list and not a map: "pin removed" sets the same
    // bundle to 1 and then to 0.
    std::vector<std::pair<std::string, int>> pins;
    std::set<std::string> left;
  };
  // With a and d loaded and a disposed of, e goes because only a used it, while d still needs b
  // and b needs c, which leaves b, c, d. Pinning b alone keeps b and its dependency c, but a and e
  // go. Pinning a keeps all that a reaches.
  const std::vector<Case> cases = {
      {"shared dependencies stay", {"a.ab", "d.ab"}, {}, {"b.ab", "c.ab", "d.ab"}},
      {"nothing shared", {"a.ab"}, {}, {}},
      {"pinned dependency", {"a.ab"}, {{"c.ab", 1}}, {"c.ab"}},
      {"pinned middle", {"a.ab"}, {{"b.ab", 1}}, {"b.ab", "c.ab"}},
      {"pinned itself", {"a.ab"}, {{"a.ab", 1}}, {"a.ab", "b.ab", "c.ab", "e.ab"}},
      {"pinned itself, shared", {"a.ab", "d.ab"}, {{"a.ab", 1}}, {"a.ab", "b.ab", "c.ab", "d.ab", "e.ab"}},
      {"pin removed", {"a.ab"}, {{"a.ab", 1}, {"c.ab", 1}, {"a.ab", 0}, {"c.ab", 0}}, {}},
  };
  // e.ab is used by a.ab only.
  writeManifest({{"c.ab", {}}, {"b.ab", {"c.ab"}}, {"e.ab", {}}, {"a.ab", {"b.ab", "e.ab"}}, {"d.ab", {"b.ab"}}});
  for (const char* n : {"a.ab", "b.ab", "c.ab", "d.ab", "e.ab"}) writeTextBundle(n, {std::string("Assets/") + n});
  loadManifest();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& name : c.load) {
      bool done = false;
      abm().LoadBundle(name, [&](AssetBundle*) { done = true; });
      ASSERT_TRUE(stepUntil([&] { return done; }));
    }
    std::map<std::string, Names> refsBefore;
    // A Ref turns false once its object is destroyed, so these show after the disposal whether a
    // surviving bundle lost what it had handed out.
    std::map<std::string, Ref<Object>> objects;
    for (const auto& [name, rel] : abm().bundles()) {
      refsBefore[name] = rel.GetRefference();
      objects[name] = rel.LoadObj("Assets/" + name);
      ASSERT_TRUE(objects[name]) << name;
    }
    for (const auto& [name, n] : c.pins) abm().SetBundleRefCount(name, n);
    abm().DisposeBundle("a.ab", true, false);
    std::set<std::string> left;
    for (const auto& [name, rel] : abm().bundles()) left.insert(name);
    EXPECT_EQ(left, c.left);
    // Checked on both sides: the manager dropping its entry is not enough if the engine still
    // holds the bundle, and the reverse.
    EXPECT_EQ(engineBundles(), c.left);
    for (const auto& [name, rel] : abm().bundles()) {
      // Every bundle left keeps what it handed out and has its dependencies loaded.
      EXPECT_TRUE(objects[name]) << name;
      for (const auto& dep : rel.GetDependences()) EXPECT_TRUE(left.contains(dep)) << name << " lost " << dep;
    }
    // Compared only when a.ab stays. When it goes, lists are expected to change, as b.ab had a.ab
    // among its dependents.
    if (left.contains("a.ab")) {
      // A bundle that stays changes no reference list.
      for (const auto& [name, rel] : abm().bundles()) EXPECT_EQ(rel.GetRefference(), refsBefore[name]) << name;
    }
    // Clears bundles and pins so the next row starts from nothing; the manifest is loaded once,
    // before the loop, and serves every row.
    abm().DisposeAllBundle();
    EXPECT_TRUE(engineBundles().empty());
    EXPECT_TRUE(abm().pins().empty());
  }
}

// Guards: DisposeAllObj missing a bundle's assets, a repeated request going back to the
// bundle, and releasing a template destroying it.
TEST_F(ABManagerTest, HandedOutAssetsAreKeptAndReleased) {
  writeManifest({{"x.ab", {}}, {"y.ab", {}}, {"z.ab", {}}});
  writeTextBundle("x.ab", {"Assets/x.txt"});
  writeTextBundle("y.ab", {"Assets/y.txt"});
  writeBundle("z.ab", {{"Assets/z.txt", AssetType::TextAsset, "z"},
                       {"Assets/p.prefab.json", AssetType::Prefab, R"({"format": 1, "root": {"name": "P"}})"}});
  loadManifest();
  const std::vector<std::pair<std::string, std::string>> wanted = {
      {"x.ab", "Assets/x.txt"}, {"y.ab", "Assets/y.txt"}, {"z.ab", "Assets/z.txt"}, {"z.ab", "Assets/p.prefab.json"}};
  // Sized before the requests because each callback writes to its own index, so the answers may
  // come in any order.
  std::vector<Ref<Object>> got(wanted.size());
  for (std::size_t i = 0; i < wanted.size(); ++i)
    abm().LoadSingleObject(wanted[i].first, wanted[i].second, [&got, i](Object* o) { got[i] = o; });
  ASSERT_TRUE(stepUntil([&] { return std::all_of(got.begin(), got.end(), [](auto& r) { return bool(r); }); }));
  auto* x = dynamic_cast<engine::TextAsset*>(got[0].get());
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(x->text(), "text of Assets/x.txt");

  // The second request is answered from the record, even with the bundle gone.
  abm().DisposeBundle("x.ab", false, false);
  // Checked without stepping a frame, so the answer has to come from inside the call itself.
  Object* again = nullptr;
  abm().LoadSingleObject("x.ab", "Assets/x.txt", [&](Object* o) { again = o; });
  EXPECT_EQ(again, got[0].get());

  abm().DisposeResObj("z.ab", "Assets/p.prefab.json");
  EXPECT_TRUE(got[3]) << "a template stays in memory";
  // Releasing drops the manager's record of the prefab even though the object itself lives on.
  EXPECT_EQ(abm().assets().at("z.ab").GetAsset("Assets/p.prefab.json"), nullptr);

  abm().DisposeAllObj();
  EXPECT_TRUE(abm().assets().empty());
  // Stops at index 2: index 3 is the prefab, which was released above. The asset of x.ab must go
  // too, though its bundle was disposed of earlier.
  for (std::size_t i = 0; i < 3; ++i) EXPECT_FALSE(got[i]) << wanted[i].second;
}

// Guards: failed loads crashing, calling back twice or not at all, or staying "loading".
TEST_F(ABManagerTest, FailedLoadsAnswerNullOrNothing) {
  writeManifest({{"ok.ab", {}}, {"bad.ab", {}}, {"none.ab", {}}});
  writeTextBundle("ok.ab", {"Assets/here.txt"});
  // Starts with the signature of a zip entry but holds no archive, so the file is found and then
  // fails to open. The space also ends the \x04 escape, since a "b" straight after it would be
  // read as another hex digit.
  writeFile("bad.ab", bytesOf("PK\x03\x04 broken"));
  loadManifest();
  struct Case {
    const char* bundle;
    const char* asset;
    bool bundleCallback;  // LoadBundle answers null
    const char* line;
  };
  // A failed bundle request answers null, while a failed asset request only logs and never calls
  // back. The last row asks for an asset in a bundle that has no file, so the failure comes from
  // the bundle load beneath it.
  const std::vector<Case> cases = {
      {"none.ab", nullptr, true, "file not exist, resName=none.ab"},
      {"bad.ab", nullptr, true, "assetbundle==null, url="},
      {"ok.ab", "Assets/missing.txt", false, "no res \"Assets/missing.txt\" in bundle \"ok.ab\""},
      {"none.ab", "Assets/here.txt", false, "file not exist, resName=none.ab"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.bundle) + (c.asset ? std::string(" ") + c.asset : ""));
    LogCapture log;
    int calls = 0;
    Object* obj = nullptr;
    // Starts as a non-null address that is never dereferenced, so a null afterwards can only have
    // come from the callback.
    AssetBundle* bundle = reinterpret_cast<AssetBundle*>(&calls);
    if (c.asset)
      abm().LoadSingleObject(c.bundle, c.asset, [&](Object* o) { ++calls, obj = o; });
    else
      abm().LoadBundle(c.bundle, [&](AssetBundle* b) { ++calls, bundle = b; });
    // Waits for the log line and not for a callback, because the asset rows never get one.
    ASSERT_TRUE(stepUntil([&] { return log.count(c.line) > 0; }));
    steps(20);
    EXPECT_EQ(calls, c.bundleCallback ? 1 : 0);
    if (c.bundleCallback) {
      EXPECT_EQ(bundle, nullptr);
    }
    EXPECT_EQ(obj, nullptr);
    EXPECT_TRUE(abm().loading().empty());
  }
}

// Guards: a failed load answering its requester with null and again when a later load
// succeeds, or dropping the requesters merged into it.
TEST_F(ABManagerTest, FailedLoadAnswersItsRequesterOnceAndKeepsTheMergedOnes) {
  writeManifest({{"late.ab", {}}});
  writeFile("late.ab", bytesOf("PK\x03\x04 broken"));
  loadManifest();
  LogCapture log;
  std::vector<std::pair<int, AssetBundle*>> calls;
  abm().LoadBundle("late.ab", [&](AssetBundle* b) { calls.emplace_back(1, b); });
  abm().LoadBundle("late.ab", [&](AssetBundle* b) { calls.emplace_back(2, b); });
  ASSERT_TRUE(stepUntil([&] { return !calls.empty() && abm().loading().empty(); }));
  steps(5);
  ASSERT_EQ(calls.size(), 1u);
  // The request that started the load gets the null; the one merged into it hears nothing yet.
  EXPECT_EQ(calls[0], (std::pair<int, AssetBundle*>{1, nullptr}));
  // Must be an ASSERT, as at() on the next line throws when the key is missing.
  ASSERT_EQ(abm().callbacks().count("late.ab"), 1u);
  EXPECT_EQ(abm().callbacks().at("late.ab").size(), 1u) << "only the merged requester stays queued";

  writeTextBundle("late.ab", {"Assets/late.txt"});
  // Replacing the broken file lets this third request succeed, and its load also answers requester
  // 2, which was still queued. The calls end up as 1 with null, then 2 and 3 with the same bundle.
  abm().LoadBundle("late.ab", [&](AssetBundle* b) { calls.emplace_back(3, b); });
  ASSERT_TRUE(stepUntil([&] { return calls.size() >= 3; }));
  steps(5);
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[1].first, 2);
  EXPECT_EQ(calls[2].first, 3);
  EXPECT_NE(calls[1].second, nullptr);
  EXPECT_EQ(calls[1].second, calls[2].second);
  EXPECT_TRUE(abm().callbacks().empty());
  EXPECT_EQ(log.count("assetbundle==null, url="), 1u);
}

// Guards: a cyclic manifest (outside input) making a load wait on itself for ever.
TEST_F(ABManagerTest, DependencyCycleFailsTheLoadWithOneLine) {
  writeManifest({{"x.ab", {"y.ab"}}, {"y.ab", {"x.ab"}}, {"a.ab", {"x.ab"}}, {"ok.ab", {}}});
  for (const char* n : {"x.ab", "y.ab", "a.ab", "ok.ab"}) writeTextBundle(n);
  loadManifest();
  struct Case {
    const char* bundle;
    const char* line;
  };
  // The line names the loop from the bundle where it was entered, then the one asked for: a.ab is
  // outside the loop, so its row reads x -> y -> x and ends with a.ab.
  const Case cases[] = {
      {"x.ab", "dependency cycle x.ab -> y.ab -> x.ab in the bundle manifest, cannot load x.ab"},
      {"y.ab", "dependency cycle y.ab -> x.ab -> y.ab in the bundle manifest, cannot load y.ab"},
      {"a.ab", "dependency cycle x.ab -> y.ab -> x.ab in the bundle manifest, cannot load a.ab"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bundle);
    LogCapture log;
    std::vector<AssetBundle*> got;
    abm().LoadBundle(c.bundle, [&](AssetBundle* b) { got.push_back(b); });
    // A tenth of the usual frame limit, so a load that waits on itself fails the case sooner.
    ASSERT_TRUE(stepUntil([&] { return !got.empty(); }, 2000));
    steps(5);
    EXPECT_EQ(got, (std::vector<AssetBundle*>{nullptr}));
    EXPECT_EQ(errorLines(log), 1u);
    EXPECT_EQ(log.count(c.line), 1u);
    EXPECT_TRUE(abm().loading().empty());
    EXPECT_TRUE(abm().callbacks().empty());
    EXPECT_TRUE(engineBundles().empty());
  }
  // ok.ab has no part in the loop, so it must still load after the three failures.
  AssetBundle* ok = nullptr;
  abm().LoadBundle("ok.ab", [&](AssetBundle* b) { ok = b; });
  EXPECT_TRUE(stepUntil([&] { return ok != nullptr; }));
}
