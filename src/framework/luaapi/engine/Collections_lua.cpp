// Engine.IntList, Engine.Enumerator and the engine's coroutines: an enumerator made from a Lua
// function runs as a Lua coroutine, so Behaviour:StartCoroutine steps it once per frame and
// waits on what it yields (Engine.WaitForSeconds, an AsyncOperation, another enumerator).
#include <lua.hpp>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "engine/Component.h"
#include "engine/IntList.h"
#include "engine/Log.h"
#include "engine/Task.h"
#include "framework/luaapi/engine/AsyncValue.h"
#include "framework/luaapi/engine/Coroutines.h"
#include "framework/luaapi/engine/EngineExports.h"
#include "luabind/Core.h"
#include "luabind/Module.h"
#include "luabind/State.h"

namespace vastmoor::exports {

// What an enumerator walks. moveNext raises (a C++ exception that becomes the caller's Lua
// error) when the walk cannot go on.
struct Enumerator::Source {
  virtual ~Source() = default;
  // True means a step was made, false that the walk is over. The end has to be read from this
  // result and not from current, which is also empty after a bare yield.
  virtual bool moveNext() = 0;
  // Clears current as well; the first item is reached by the next moveNext.
  virtual void reset() = 0;
  // Kept as a reference and not on the Lua stack, because it has to last between two calls.
  luabind::Ref current;
};

namespace {

using engine::IntList;

// Walks the list's shared store, so the items stay alive even when the script drops the list
// during the walk.
class ListSource final : public Enumerator::Source {
 public:
  // version_ reads from store_ and not from the moved-out parameter. That works because store_ is
  // declared before version_, and members are initialised in the order of declaration; the store
  // must not be null.
  ListSource(lua_State* L, std::shared_ptr<IntList::Store> store)
      : L_(L), store_(std::move(store)), version_(store_->version) {}

  bool moveNext() override {
    // Tested before the end of the list, so a change is reported even when the walk has already
    // passed the last item.
    if (store_->version != version_)
      throw std::runtime_error("Enumerator.MoveNext: the IntList was changed while it was being walked");
    // next_ stays put here, so further calls keep returning false; an empty list ends at the first
    // one.
    if (next_ >= store_->items.size()) {
      current = {};
      return false;
    }
    // Reads, then advances: for {7, 9} the first call gives 7 and leaves next_ at 1.
    lua_pushinteger(L_, store_->items[next_++]);
    current = luabind::Ref::pop(L_);
    return true;
  }
  // Takes over the store's present version, so a walk that failed because of a change can start
  // again.
  void reset() override {
    next_ = 0;
    version_ = store_->version;
    current = {};
  }

 private:
  lua_State* L_;
  std::shared_ptr<IntList::Store> store_;
  std::uint64_t version_;
  std::size_t next_ = 0;
};

// A Lua function run as a coroutine: each MoveNext resumes it; what it yields is Current.
class CoroutineSource final : public Enumerator::Source {
 public:
  // reset creates the first thread and reads fn_, so fn_ has to be set beforehand. The call
  // reaches this class's own reset, as the class is final.
  CoroutineSource(luabind::Ref fn) : fn_(std::move(fn)) { reset(); }

  bool moveNext() override {
    // Also covers a coroutine that failed: its error is raised once, and later calls just return
    // false until reset.
    if (done_) return false;
    lua_State* L = fn_.state();
    if (!L) throw std::runtime_error("Enumerator.MoveNext: the Lua state is closed");
    // Pushed only to get at its lua_State. After the pop it is thread_ that keeps the coroutine
    // from being collected.
    thread_.push(L);
    lua_State* co = lua_tothread(L, -1);
    lua_pop(L, 1);
    // Stays 0: the function is called without arguments, and coroutine.yield returns nothing to
    // the script.
    int nargs = 0;
    // Only the first resume needs the function on the coroutine's stack; later ones go on from the
    // last yield.
    if (!started_) {
      fn_.push(co);
      started_ = true;
    }
    int nres = 0;
    int status;
    {
      luabind::detail::EntryScope entry(L);  // the watchdog watches the coroutine's run too
      status = lua_resume(co, L, nargs, &nres);
    }
    if (status == LUA_YIELD) {
      if (nres > 0) {
        // Keeps the first yielded value and drops the rest: yield(a, b, c) with 3 values on the
        // stack gives settop(3 - 3 + 1), which leaves a on top.
        lua_settop(co, lua_gettop(co) - nres + 1);
        current = luabind::Ref::pop(co);
      } else {
        current = {};
      }
      // Nothing yielded may be left on the stack, or the next resume would mix it with its own
      // values.
      lua_settop(co, 0);
      return true;
    }
    // Set before the status is examined, so that a failure ends the coroutine just as a normal
    // return does.
    done_ = true;
    current = {};
    // Values the function returns are dropped; only yielded ones become current.
    if (status == LUA_OK) {
      lua_settop(co, 0);
      return false;
    }
    const char* msg = lua_tostring(co, -1);
    // The traceback reads the stack of co, which a failed lua_resume leaves unwound, and puts its
    // text on L. An error object such as a table has no string form, hence the substitute message.
    luaL_traceback(L, co, msg ? msg : "(error object is not a string)", 0);
    std::string text = lua_tostring(L, -1);
    lua_pop(L, 1);
    thread_ = {};  // a dead coroutine cannot be resumed again; Reset makes a new one
    throw std::runtime_error("Lua error in coroutine: " + text);
  }

  // Replaces the thread, so a function stopped halfway is abandoned, not run to its end. With a
  // closed state it does nothing, and moveNext then raises the error.
  void reset() override {
    lua_State* L = fn_.state();
    if (!L) return;
    lua_newthread(L);
    thread_ = luabind::Ref::pop(L);
    started_ = false;
    done_ = false;
    current = {};
  }

 private:
  luabind::Ref fn_;
  luabind::Ref thread_;
  bool started_ = false;
  bool done_ = false;
};

// Returns a shared pointer by value, which keeps the source alive during a step even if the Lua
// code run by that step lets go of the enumerator.
std::shared_ptr<Enumerator::Source> need(const Enumerator& e, const char* what) {
  if (!e.source) throw std::runtime_error(std::string("Enumerator.") + what + ": the enumerator is empty");
  return e.source;
}

Enumerator fromFunction(luabind::Ref fn) {
  // Checked here so that the mistake shows where the enumerator is made and not at its first step.
  if (fn.type() != LUA_TFUNCTION) throw std::invalid_argument("Enumerator.FromFunction: a function is needed");
  return Enumerator{std::make_shared<CoroutineSource>(std::move(fn))};
}

// The value on top of L, if it is one of the waits a coroutine may yield.
template <class T>
T* asValue(lua_State* L) {
  // The pointer leads into the value on the stack, so it may be used only until that value is
  // popped.
  return luabind::Conv<T>::match(L, -1) ? luabind::Conv<T>::get(L, -1) : nullptr;
}

// Steps a source and waits between steps according to what it yielded. Both parameters are taken
// by value because the task goes on over many frames, long after the caller's variables are gone.
engine::Task drive(std::shared_ptr<Enumerator::Source> e, std::string owner) {
  for (;;) {
    bool more = false;
    try {
      more = e->moveNext();
    } catch (const std::exception& ex) {
      // No Lua caller is waiting for this error, so it is logged and the task ends. In a nested
      // enumerator only the inner walk ends; the outer one continues with its next step.
      engine::Log::error(owner + ": " + ex.what());
      co_return;
    }
    if (!more) co_return;
    lua_State* L = e->current.state();
    if (!L || !e->current) {
      co_await engine::NextFrame{};
      continue;
    }
    // Put on the stack just for the type tests. Every branch pops it before waiting, since other
    // code uses the same Lua stack in the meantime.
    e->current.push(L);
    if (auto* w = asValue<WaitForSeconds>(L)) {
      // Copied out before the pop, after which w may point to a collected value.
      const float s = w->seconds;
      lua_pop(L, 1);
      co_await engine::WaitForSeconds{s};
    } else if (auto* op = asValue<AsyncOperationValue>(L)) {
      // A shared pointer of its own keeps the operation alive through the wait.
      auto held = op->op;
      lua_pop(L, 1);
      co_await engine::WaitUntil(held);
    } else if (auto* inner = asValue<Enumerator>(L)) {
      auto nested = inner->source;
      lua_pop(L, 1);
      // The outer walk stands still until the inner one has finished, then steps at once without a
      // further frame. An empty enumerator is skipped the same way.
      if (nested) co_await drive(std::move(nested), owner);
    } else {
      lua_pop(L, 1);
      co_await engine::NextFrame{};  // nil, WaitForEndOfFrame and anything else: the next frame
    }
  }
}

// Indices are 0-based except in ToArray: for {10, 20}, Get(0) and ToArray()[1] are both 10.
void exportIntList(luabind::Scope& ns) {
  ns.beginClass<IntList>("IntList")
      .doc("A list of integers with 0-based indices; pairs(list) walks (index, value)")
      .constructors<luabind::Ctor<>, luabind::Ctor<std::vector<std::int32_t>>>()
      .doc("IntList() or IntList({1, 2, 3})")
      .params({"items"})
      .property("Count", &IntList::Count)
      .doc("How many items it holds")
      .method("Get", &IntList::Get)
      .doc("The item at index (0-based); raises past the end")
      .params({"index"})
      .method("Set", &IntList::Set)
      .doc("Replaces the item at index (0-based)")
      .params({"index", "value"})
      .method("Add", &IntList::Add)
      .doc("Appends an item")
      .params({"value"})
      .method("AddRange", &IntList::AddRange)
      .doc("Appends the items of a Lua sequence")
      .params({"values"})
      .method("Insert", &IntList::Insert)
      .doc("Inserts before index (0..Count)")
      .params({"index", "value"})
      .method("Remove", &IntList::Remove)
      .doc("Removes the first equal item; false when there is none")
      .params({"value"})
      .method("RemoveAt", &IntList::RemoveAt)
      .doc("Removes the item at index")
      .params({"index"})
      .method("RemoveRange", &IntList::RemoveRange)
      .doc("Removes count items from index")
      .params({"index", "count"})
      .method("Clear", &IntList::Clear)
      .doc("Removes every item")
      .params({})
      .method("Contains", &IntList::Contains)
      .doc("Whether an equal item is in the list")
      .params({"value"})
      .method("IndexOf", &IntList::IndexOf)
      .doc("The first equal item's index, or -1")
      .params({"value"})
      .method("Sort", &IntList::Sort)
      .doc("Sorts ascending")
      .params({})
      .method("Reverse", &IntList::Reverse)
      .doc("Reverses the order")
      .params({})
      .method("ToArray", [](const IntList& l) { return l.items(); })
      .doc("The items as a Lua sequence (1-based, as Lua counts)")
      .params({})
      .method("GetEnumerator",
                [](IntList& l, luabind::CallSelf self) {
                  return Enumerator{std::make_shared<ListSource>(self.L, l.store())};
                })
      .doc("An enumerator over the items; changing the list ends the walk with an error")
      .params({})
      .metamethod("__len", [](const IntList& l) { return l.Count(); })
      .doc("#list: the Count")
      .params({"list"})
      .metamethod("__pairs",
                  [](IntList& l, luabind::CallSelf self) {
                    // A stateless iterator over the list's store: (list, i) -> i + 1, value.
                    lua_State* L = self.L;
                    // Captured by the iterator below, so the items outlive the list for as long as
                    // the loop holds the iterator.
                    auto store = l.store();
                    auto next = [store](luabind::Value, std::optional<int> index) -> std::tuple<std::optional<int>, std::optional<std::int32_t>> {
                      // Lua passes nil first and then the previous index: {10, 20} gives (0, 10),
                      // (1, 20), and at i = 2 the nil that ends the loop.
                      const int i = index ? *index + 1 : 0;
                      // The size is read anew at each step and no version is compared, so unlike
                      // GetEnumerator this walk tolerates changes and also visits items appended
                      // meanwhile.
                      if (i < 0 || i >= static_cast<int>(store->items.size())) return {std::nullopt, std::nullopt};
                      return {i, store->items[static_cast<std::size_t>(i)]};
                    };
                    luabind::detail::pushFunction(L, "IntList.__pairs iterator", std::move(next));
                    luabind::Ref fn = luabind::Ref::pop(L);
                    // Slot 1 is the list itself, the metamethod's first argument. The function was
                    // popped into a Ref, so that slot is undisturbed; with no third result the
                    // loop's index starts as nil.
                    return std::tuple<luabind::Ref, luabind::Value>{std::move(fn), luabind::Value{L, 1}};
                  })
      .doc("pairs(list): (index, value) from index 0")
      .params({"list"})
      .metamethod("__tostring", [](const IntList& l) {
        std::string s = "IntList{";
        // The separator is skipped for i = 0, so an empty list prints as IntList{}.
        for (std::size_t i = 0; i < l.items().size(); ++i) s += (i ? ", " : "") + std::to_string(l.items()[i]);
        return s + "}";
      })
      .doc("IntList{1, 2, 3}")
      .params({"list"})
      .endClass();
}

void exportEnumerator(luabind::Scope& ns) {
  // A for loop stops at the first nil, so a bare yield ends it although the function has more to
  // give; such a walk needs MoveNext.
  ns.beginClass<Enumerator>("Enumerator")
      .doc("Walks a sequence one MoveNext at a time; `for v in e do` iterates until Current is nil")
      .function("FromFunction", &fromFunction)
      .doc("An enumerator over a Lua function run as a coroutine: MoveNext resumes it, Current is what it yielded")
      .params({"fn"})
      .method("MoveNext", [](Enumerator& e) { return need(e, "MoveNext")->moveNext(); })
      .doc("Steps to the next item; false at the end. A Lua error inside the function is raised here")
      .params({})
      .property("Current", [](const Enumerator& e) { return e.source ? e.source->current.copy() : luabind::Ref{}; })
      .doc("The item the last MoveNext reached (nil before the first and after the end)")
      .method("Reset", [](Enumerator& e) { need(e, "Reset")->reset(); })
      .doc("Starts over (a function's coroutine from its beginning)")
      .params({})
      .metamethod("__call", [](Enumerator& e) {
        auto s = need(e, "__call");
        // The step has to come first, as current still holds the previous item until then.
        return s->moveNext() ? s->current.copy() : luabind::Ref{};
      })
      .doc("e(): MoveNext, then Current (nil at the end), so that `for v in e do` walks it")
      .params({"enumerator"})
      .endClass();

  ns.beginClass<WaitForSeconds>("WaitForSeconds")
      .doc("Yielded from a coroutine: resume after seconds of scaled game time")
      .constructors<luabind::Ctor<float>>()
      .doc("WaitForSeconds(seconds)")
      .params({"seconds"})
      .field("seconds", &WaitForSeconds::seconds)
      .doc("Seconds of game time")
      .endClass();
  ns.beginClass<WaitForEndOfFrame>("WaitForEndOfFrame")
      .doc("Yielded from a coroutine: resume at the next frame's task step")
      .constructors<luabind::Ctor<>>()
      .doc("WaitForEndOfFrame()")
      .params({})
      .endClass();
  ns.beginClass<Coroutine>("Coroutine")
      .doc("A running coroutine, as StartCoroutine returns it")
      .property("isRunning", [](const Coroutine& c) { return c.owner && c.owner->isTaskRunning(c.handle); })
      .doc("Whether it still runs")
      .endClass();
}

}  // namespace

// A function gets a fresh source, while an Enumerator shares its own: one already partly walked
// goes on from where it stands, and starting it twice makes both tasks step the same source.
Coroutine StartCoroutine(engine::Behaviour& owner, luabind::Value routine) {
  std::shared_ptr<Enumerator::Source> src;
  if (routine.type() == LUA_TFUNCTION) {
    src = fromFunction(luabind::Ref::fromStack(routine.L, routine.index)).source;
  } else if (luabind::Conv<Enumerator>::match(routine.L, routine.index)) {
    src = luabind::Conv<Enumerator>::get(routine.L, routine.index)->source;
  }
  // Catches both a value of the wrong type and an enumerator without a source.
  if (!src) throw std::invalid_argument("StartCoroutine: an Enumerator or a function is needed");
  // Becomes the start of a logged error, such as: coroutine on 'Door': Lua error in coroutine.
  const std::string who = "coroutine on '" + owner.name() + "'";
  return Coroutine{&owner, owner.StartTask(drive(std::move(src), who))};
}

// A handle counts only together with the behaviour that issued it, so a coroutine of another owner
// is ignored.
void StopCoroutine(engine::Behaviour& owner, const Coroutine& c) {
  if (c.owner.get() == &owner) owner.StopTask(c.handle);
}

void StopAllCoroutines(engine::Behaviour& owner) { owner.StopAllTasks(); }

void OpenCollectionExports(luabind::State& state) {
  luabind::Module root(state);
  luabind::Scope ns = root.beginNamespace("Engine");
  exportEnumerator(ns);
  exportIntList(ns);
}

}  // namespace vastmoor::exports
