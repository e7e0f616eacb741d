#pragma once
// The few operating-system services the library needs: a registry of class keys,
// the path of the loaded library file, message boxes and interlocked counters.
//
// Registry store: the location, format and reader of the store are in
// include/veltrane/registry_store.h, shared with the client helper; its writer is in
// registry_writer.h, used by this library alone. A store that breaks the
// format is reported on standard error and the operation fails; such a file is never
// rewritten. Changes hold an exclusive flock on "<registry_path()>.lock" for one load, the
// edits and one save, and replace the store atomically (temporary file in the same directory,
// fsync, rename), so concurrent or interrupted changes never leave a half-written store or a
// half-applied change. Reads take no lock: they see either the old or the new file.
#include <atomic>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace Platform {

// Result codes of the registry operations (the numbers the classic registry uses).
enum TRegResult : int {
    REG_OK = 0,          // success
    REG_NOT_FOUND = 2,   // key missing, or it has no default value
    REG_DENIED = 5,      // key still has subkeys, or the store cannot be written
    REG_BAD_STORE = 13,  // the store file cannot be parsed (reported on standard error)
    REG_BAD_KEY = 87     // empty key or empty key component
};

// Store file: $VELTRANE_REGISTRY if set and not empty, else $XDG_CONFIG_HOME/veltrane/registry
// (when absolute), else $HOME/.config/veltrane/registry; empty when none can be found.
std::string registry_path();
// Reads the default value of key into value; REG_OK on success.
int reg_query_default(const std::string& key, std::string& value);

// One change of the store, applied as a single transaction by reg_apply.
struct TRegChange {
    std::vector<std::pair<std::string, std::string>>
        set;                          // keys (missing parents created) and their default values
    std::vector<std::string> remove;  // keys to delete, in this order, after the sets
};
// Applies change under the store's lock with one load and one save: REG_OK when the store holds
// it (a malformed key, or a store that cannot be read, parsed or written, changes nothing).
// removed, when given, receives one result per removal (REG_OK, REG_NOT_FOUND, REG_DENIED).
int reg_apply(const TRegChange& change, std::vector<int>* removed);
// reg_apply on the store file at path (empty: no store, as when no location applies); failures
// are appended to messages when given, else written on standard error.
int reg_apply_at(const std::string& path, const TRegChange& change, std::vector<int>* removed,
                 std::string* messages);

// Full real path of the loaded file (shared library or program) that holds this code.
bool module_path(std::string& out);

// Delivers a message box without blocking: one line "[error] caption: text" or
// "[info] caption: text" on standard error; line breaks (LF, CR) at the start and end
// of text are dropped and those inside it become blanks.
void message_box(const std::string& text, const std::string& caption, bool error);
// The line message_box writes, line feed included.
std::string message_box_line(const std::string& text, const std::string& caption, bool error);

// Atomic increment; returns the new value.
std::int32_t interlocked_increment(std::atomic<std::int32_t>& count);
// Atomic decrement; returns the new value.
std::int32_t interlocked_decrement(std::atomic<std::int32_t>& count);

}  // namespace Platform
