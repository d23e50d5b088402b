/*
 * Holds all preferences in memory and treats the SQLite file as a copy brought up to date by
 * save(). The first use opens the default file and loads its rows into a map; reads are then
 * answered from the map alone. Changes go to the map at once and leave their keys in a dirty set,
 * or raise a clear-all flag, from which save() builds one transaction. If the file cannot be
 * opened, the same map keeps working with no database behind it.
 */
#include "engine/PlayerPrefs.h"

#include <sqlite3.h>

#include <limits>
#include <map>
#include <memory>
#include <set>
#include <variant>

#include <fmt/format.h>

#include "engine/Application.h"
#include "engine/Log.h"

namespace engine {

namespace {

// Stored kinds; numbers are what the kind column holds.
enum Kind : int { kInt = 0, kFloat = 1, kString = 2 };
using Value = std::variant<int32_t, float, std::string>;

// Owns one prepared statement and finalizes it on scope exit, early error returns included. If
// preparing fails the pointer stays null and the object tests false; finalizing null does nothing.
class Statement {
 public:
  Statement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr); }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  sqlite3_stmt* get() const { return stmt_; }
  explicit operator bool() const { return stmt_ != nullptr; }

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

class Store {
 public:
  // Saves silently: at program exit the log's own static state may already have been destroyed.
  ~Store() { close(false); }

  bool open(const std::filesystem::path& file) {
    close(true);
    // Set after close(), which resets it, and before anything can fail: a failed open still counts
    // as opened, so later calls use memory instead of retrying and logging each time.
    opened_ = true;
    std::error_code ec;
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
    std::string why;
    if (ec) why = ec.message();
    if (why.empty() &&
        sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
      why = db_ ? sqlite3_errmsg(db_) : "out of memory";
    if (why.empty()) why = prepare();
    if (why.empty()) why = load();
    if (!why.empty()) {
      Log::error(
          fmt::format("PlayerPrefs: cannot use \"{}\": {}; preferences are kept in memory only", file.string(), why));
      // SQLite can hand back a handle even when opening fails, and that must be closed too. The
      // message was copied into why beforehand, since it belongs to the handle.
      if (db_) sqlite3_close(db_);
      db_ = nullptr;
      return false;
    }
    path_ = file;
    return true;
  }

  void close(bool report) {
    if (db_) {
      // Must come before the maps are cleared, as they hold what is still to be written.
      save(report);
      sqlite3_close(db_);
      db_ = nullptr;
    }
    values_.clear();
    dirty_.clear();
    clearAll_ = false;
    path_.clear();
    opened_ = false;
  }

  void ensureOpen() {
    if (!opened_) open(Application::instance().persistentDataPath() / PlayerPrefs::kFileName);
  }

  const std::filesystem::path& path() const { return path_; }

  void set(const std::string& key, Value value) {
    ensureOpen();
    values_[key] = std::move(value);
    dirty_.insert(key);
  }

  // The pointer refers into values_, so it is good only until that key is erased or the store is
  // cleared or closed.
  const Value* find(const std::string& key) {
    ensureOpen();
    auto it = values_.find(key);
    return it == values_.end() ? nullptr : &it->second;
  }

  void erase(const std::string& key) {
    ensureOpen();
    // A key that was not in the map has no loaded row to delete, so it does not become dirty.
    if (values_.erase(key)) dirty_.insert(key);
  }

  void eraseAll() {
    ensureOpen();
    values_.clear();
    // Earlier pending keys are dropped because the table-wide delete covers them. Keys set
    // afterwards become dirty again and are written after that delete: set a, DeleteAll, set b
    // leaves only b in the file.
    dirty_.clear();
    clearAll_ = true;
  }

  bool save(bool report) {
    ensureOpen();
    if (!db_) return false;  // memory only: nothing can be made durable (the open said why)
    if (dirty_.empty() && !clearAll_) return true;
    std::string why = write();
    if (!why.empty()) {
      // Undoes a half-done transaction so that the next save can begin a new one. dirty_ and
      // clearAll_ are kept, so that save repeats the whole set of changes.
      sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
      if (report) Log::error(fmt::format("PlayerPrefs: saving \"{}\" failed: {}", path_.string(), why));
      return false;
    }
    dirty_.clear();
    clearAll_ = false;
    return true;
  }

 private:
  std::string exec(const char* sql) {
    char* message = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) == SQLITE_OK) return {};
    std::string why = message ? message : sqlite3_errmsg(db_);
    sqlite3_free(message);
    return why;
  }

  std::string prepare() {
    // Waits up to 2000 ms for a lock held by another connection before giving up. Set first so the
    // statements below benefit as well.
    sqlite3_busy_timeout(db_, 2000);
    // In WAL mode, synchronous=FULL syncs the log at each commit, which is what makes a finished
    // save durable. The value column has no declared type, so integers, floats and text are stored
    // as they were bound.
    for (const char* sql : {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=FULL",
                            "CREATE TABLE IF NOT EXISTS prefs (key TEXT PRIMARY KEY, kind INTEGER NOT NULL, value)"}) {
      if (auto why = exec(sql); !why.empty()) return why;
    }
    return {};
  }

  std::string load() {
    Statement select(db_, "SELECT key, kind, value FROM prefs");
    if (!select) return sqlite3_errmsg(db_);
    int rc;
    while ((rc = sqlite3_step(select.get())) == SQLITE_ROW) {
      sqlite3_stmt* s = select.get();
      auto* keyText = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
      // The length comes from SQLite, not from a terminator, so keys containing zero bytes
      // survive. The text is fetched first, so the byte count describes its UTF-8 form.
      std::string key(keyText ? keyText : "", static_cast<size_t>(sqlite3_column_bytes(s, 0)));
      switch (sqlite3_column_int(s, 1)) {
        case kInt: values_[key] = static_cast<int32_t>(sqlite3_column_int64(s, 2)); break;
        case kFloat:
          // SQLite keeps a NaN as NULL.
          values_[key] = sqlite3_column_type(s, 2) == SQLITE_NULL ? std::numeric_limits<float>::quiet_NaN()
                                                                  : static_cast<float>(sqlite3_column_double(s, 2));
          break;
        case kString: {
          auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, 2));
          values_[key] = std::string(text ? text : "", static_cast<size_t>(sqlite3_column_bytes(s, 2)));
          break;
        }
        default: break;  // a kind this build does not know: left alone
      }
    }
    // The loop also ends on an error, and only SQLITE_DONE means that every row was read.
    return rc == SQLITE_DONE ? std::string{} : std::string(sqlite3_errmsg(db_));
  }

  std::string write() {
    // IMMEDIATE takes the write lock now, so a competing writer is met here and not halfway
    // through the changes.
    if (auto why = exec("BEGIN IMMEDIATE"); !why.empty()) return why;
    // Must precede the upserts, or it would delete the rows just written.
    if (clearAll_)
      if (auto why = exec("DELETE FROM prefs"); !why.empty()) return why;
    Statement upsert(db_, "INSERT OR REPLACE INTO prefs (key, kind, value) VALUES (?1, ?2, ?3)");
    Statement remove(db_, "DELETE FROM prefs WHERE key = ?1");
    if (!upsert || !remove) return sqlite3_errmsg(db_);
    for (const auto& key : dirty_) {
      auto it = values_.find(key);
      // A dirty key missing from the map was deleted, so its row is removed; otherwise its current
      // value is written. A key set several times since the last save costs one write.
      sqlite3_stmt* s = it == values_.end() ? remove.get() : upsert.get();
      sqlite3_reset(s);
      sqlite3_bind_text(s, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
      if (it != values_.end()) {
        const Value& v = it->second;
        // The variant's index serves as the kind number: int32_t is 0, float 1 and string 2,
        // matching Kind. Reordering Value's alternatives would make existing files read back as
        // the wrong kinds.
        sqlite3_bind_int(s, 2, static_cast<int>(v.index()));
        if (auto* i = std::get_if<int32_t>(&v)) sqlite3_bind_int64(s, 3, *i);
        if (auto* f = std::get_if<float>(&v)) sqlite3_bind_double(s, 3, *f);
        if (auto* t = std::get_if<std::string>(&v))
          sqlite3_bind_text(s, 3, t->data(), static_cast<int>(t->size()), SQLITE_TRANSIENT);
      }
      if (sqlite3_step(s) != SQLITE_DONE) return sqlite3_errmsg(db_);
    }
    return exec("COMMIT");
  }

  sqlite3* db_ = nullptr;
  bool opened_ = false;
  std::filesystem::path path_;
  std::map<std::string, Value> values_;
  std::set<std::string> dirty_;
  bool clearAll_ = false;
};

// Catches an alternative added to Value without a matching Kind; it checks the count, not the
// order.
static_assert(std::variant_size_v<Value> == 3);

Store& store() {
  static Store s;
  return s;
}

// T must be exactly one of Value's alternatives, and numbers are not converted: after SetInt("a",
// 5), GetFloat("a", 1.5f) returns 1.5, although HasKey("a") is true.
template <typename T>
T getAs(const std::string& key, T fallback) {
  const Value* v = store().find(key);
  if (!v) return fallback;
  // A key stored as another kind reads as absent.
  const T* typed = std::get_if<T>(v);
  return typed ? *typed : fallback;
}

}  // namespace

bool PlayerPrefs::open(const std::filesystem::path& file) { return store().open(file); }

bool PlayerPrefs::openDefault() { return open(Application::instance().persistentDataPath() / kFileName); }

void PlayerPrefs::close() { store().close(true); }

// Does not open the store, so it is also empty before the first use.
std::filesystem::path PlayerPrefs::path() { return store().path(); }

void PlayerPrefs::SetInt(const std::string& key, int32_t value) { store().set(key, value); }
int32_t PlayerPrefs::GetInt(const std::string& key, int32_t defaultValue) { return getAs(key, defaultValue); }
void PlayerPrefs::SetFloat(const std::string& key, float value) { store().set(key, value); }
float PlayerPrefs::GetFloat(const std::string& key, float defaultValue) { return getAs(key, defaultValue); }
void PlayerPrefs::SetString(const std::string& key, const std::string& value) { store().set(key, value); }
std::string PlayerPrefs::GetString(const std::string& key, const std::string& defaultValue) {
  return getAs(key, defaultValue);
}
bool PlayerPrefs::HasKey(const std::string& key) { return store().find(key) != nullptr; }
void PlayerPrefs::DeleteKey(const std::string& key) { store().erase(key); }
void PlayerPrefs::DeleteAll() { store().eraseAll(); }
bool PlayerPrefs::Save() { return store().save(true); }

}  // namespace engine
