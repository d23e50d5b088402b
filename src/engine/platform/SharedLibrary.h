#pragma once
// Libraries that only some runs need (FFmpeg for films, SDL2 for windows and sound devices,
// libcurl for web requests) are opened on first use instead of being linked: each one linked
// in costs every start of the client its loading, and FFmpeg alone pulls in over a hundred
// more. A facility lists the functions it calls in a table of pointers of the functions' own
// types and asks for them once:
//
//   #define VM_ZLIB_FUNCTIONS(X) X(zlibVersion) X(crc32)
//   struct ZlibApi { VM_ZLIB_FUNCTIONS(VM_SHARED_FUNCTION_FIELD) };
//   static SharedLibrary lib{"zlib", {"libz.so.1"}};
//   const ZlibApi* api = lib.table<ZlibApi>([](SharedLibrary& l, ZlibApi& t) {
//     VM_ZLIB_FUNCTIONS(VM_SHARED_FUNCTION_BIND) });
//
// The table is null when a library or a function is missing; why() then says which.
#include <atomic>
#include <deque>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace engine::platform {

class SharedLibrary {
 public:
  // `name` is what messages call it; `files` are the library files (their sonames) opened in
  // order, all of them, and searched in that order for each function.
  SharedLibrary(std::string name, std::initializer_list<const char*> files);
  // The files are never closed: the functions handed out stay callable to the end, from any
  // thread the libraries started.
  SharedLibrary(const SharedLibrary&) = delete;
  SharedLibrary& operator=(const SharedLibrary&) = delete;

  // The table that `bind` fills, made once (the first caller binds; others wait for it).
  // Null when a file did not open or `bind` found a function missing.
  template <class Table, class Bind>
  const Table* table(Bind bind) {
    std::call_once(once_, [&] {
      auto t = std::make_shared<Table>();
      if (open()) {
        bind(*this, *t);
        if (why_.empty()) table_ = t;
      }
    });
    return static_cast<const Table*>(table_.get());
  }

  // What went wrong ("libavformat.so.59: cannot open shared object file..."); empty when the
  // table was made or not asked for yet.
  const std::string& why() const { return why_; }

  // Sets `slot` to the named function of the first file that has it; a missing one is noted
  // in why() and leaves the table unmade.
  template <class F>
  void bind(F*& slot, const char* function) {
    slot = reinterpret_cast<F*>(find(function));
  }

 private:
  bool open();
  void* find(const char* function);

  std::string name_;
  std::vector<std::string> files_;
  std::vector<void*> handles_;
  std::once_flag once_;
  std::shared_ptr<void> table_;
  std::string why_;
};

// A facility's library, which tests may swap for other files (a file that does not exist
// stands for the library not being installed). Tables handed out stay valid to the end, so
// the libraries swapped away from are kept.
class LibrarySlot {
 public:
  LibrarySlot(std::string name, std::initializer_list<const char*> files) : name_(name), own_(std::move(name), files) {}
  SharedLibrary& get() {
    SharedLibrary* l = current_.load(std::memory_order_acquire);
    return l ? *l : own_;
  }
  // From now on the library is made of these files; an empty list goes back to the own ones.
  // Not while the facility is in use.
  void use(std::initializer_list<const char*> files);

 private:
  std::string name_;
  SharedLibrary own_;
  std::mutex mutex_;
  std::deque<std::unique_ptr<SharedLibrary>> swapped_;
  std::atomic<SharedLibrary*> current_{nullptr};
};

}  // namespace engine::platform

// A field of a function table: a pointer of the function's own type, named as the function.
#define VM_SHARED_FUNCTION_FIELD(f) decltype(&::f) f = nullptr;
// Binds that field inside a table's bind callback (whose parameters are `l` and `t`).
#define VM_SHARED_FUNCTION_BIND(f) l.bind(t.f, #f);
