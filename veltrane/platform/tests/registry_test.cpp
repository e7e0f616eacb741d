// Registry store: round trips, key hierarchy, case, escaping, damaged stores, concurrent writers.
#include <dirent.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/platform.h"

namespace {

using namespace Platform;

const char kClsid[] = "CLSID\\{3f2c9d71-5be4-4a06-8c1e-7d90b2e6a415}";
const char kProgId[] = "Veltrane.MeltReaction_DNA.1";

// One key set, as a change of its own through reg_apply (the way registration writes).
int set_default(const std::string& key, const std::string& value) {
    TRegChange change;
    change.set.emplace_back(key, value);
    return reg_apply(change, nullptr);
}

// One key removed, as a change of its own: the store's result, else the removal's own.
int delete_key(const std::string& key) {
    TRegChange change;
    change.remove.push_back(key);
    std::vector<int> removed;
    const int rc = reg_apply(change, &removed);
    // reg_apply prefills removed with one entry per removal, so at(0) exists even when the store
    // was never opened.
    return rc != REG_OK ? rc : removed.at(0);
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

std::set<std::string> list_dir(const std::string& dir) {
    std::set<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            const std::string n = e->d_name;
            if (n != "." && n != "..") names.insert(n);
        }
        closedir(d);
    }
    return names;
}

// unlink fails on a directory, which is then emptied recursively and removed by rmdir.
void remove_tree(const std::string& path) {
    for (const std::string& n : list_dir(path)) {
        const std::string p = path + "/" + n;
        if (unlink(p.c_str()) != 0) remove_tree(p);
    }
    rmdir(path.c_str());
}

// Each test gets its own store in a fresh temporary directory.
class RegistryTest : public ::testing::Test {
  protected:
    // The store is chosen through VELTRANE_REGISTRY, so each test writes only inside its own
    // directory. Any earlier value is saved for TearDown.
    void SetUp() override {
        const char* tmp = std::getenv("TMPDIR");
        std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/veltrane-reg-XXXXXX";
        std::vector<char> buf(templ.begin(), templ.end());
        buf.push_back('\0');
        ASSERT_NE(mkdtemp(buf.data()), nullptr);
        dir_ = buf.data();
        store_ = dir_ + "/registry";
        if (const char* old = std::getenv("VELTRANE_REGISTRY")) saved_ = old, had_saved_ = true;
        setenv("VELTRANE_REGISTRY", store_.c_str(), 1);
    }
    void TearDown() override {
        if (had_saved_)
            setenv("VELTRANE_REGISTRY", saved_.c_str(), 1);
        else
            unsetenv("VELTRANE_REGISTRY");
        remove_tree(dir_);
    }
    // Files beside the store other than the store and its lock file (temporary leftovers).
    std::set<std::string> leftovers() const {
        std::set<std::string> names = list_dir(dir_);
        names.erase("registry");
        names.erase("registry.lock");
        return names;
    }
    std::string dir_, store_, saved_;
    bool had_saved_ = false;
};

TEST_F(RegistryTest, RegistrationTableRoundTrip) {
    const std::string c = kClsid, p = kProgId;
    const std::vector<std::pair<std::string, std::string>> rows = {
        {c, "MeltReaction_DNA"},
        {c + "\\InprocServer32", "/opt/veltrane/lib/libveltrane.so.1"},
        {c + "\\ProgID", p},
        {p, "MeltReaction_DNA"},
        {p + "\\CLSID", "{3f2c9d71-5be4-4a06-8c1e-7d90b2e6a415}"}};
    // The second pass rewrites the same values, and the file text must match a single
    // registration.
    for (int pass = 0; pass < 2; ++pass)  // registering twice writes the same values again
        for (const auto& row : rows)
            ASSERT_EQ(set_default(row.first, row.second), REG_OK) << row.first;
    for (const auto& row : rows) {
        std::string v;
        EXPECT_EQ(reg_query_default(row.first, v), REG_OK) << row.first;
        EXPECT_EQ(v, row.second);
    }
    // Lines follow the lowercase key order, so the CLSID rows come before "veltrane.…". The parent
    // "CLSID", made on the way, has no tab because it holds no value.
    EXPECT_EQ(read_file(store_),
              "VELTRANE-REGISTRY 1\n"
              "CLSID\n"
              "CLSID\\{3f2c9d71-5be4-4a06-8c1e-7d90b2e6a415}\tMeltReaction_DNA\n"
              "CLSID\\{3f2c9d71-5be4-4a06-8c1e-7d90b2e6a415}\\InprocServer32\t/opt/veltrane/lib/"
              "libveltrane.so.1\n"
              "CLSID\\{3f2c9d71-5be4-4a06-8c1e-7d90b2e6a415}\\ProgID\tVeltrane.MeltReaction_DNA.1\n"
              "Veltrane.MeltReaction_DNA.1\tMeltReaction_DNA\n"
              "Veltrane.MeltReaction_DNA.1\\CLSID\t{3f2c9d71-5be4-4a06-8c1e-7d90b2e6a415}\n");
    // Removing in reverse takes children before parents. Forward order would meet REG_DENIED at
    // the first key while its subkeys remain.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
        EXPECT_EQ(delete_key(it->first), REG_OK) << it->first;
    std::string v;
    for (const auto& row : rows) {
        EXPECT_EQ(reg_query_default(row.first, v), REG_NOT_FOUND) << row.first;
        EXPECT_EQ(delete_key(row.first), REG_NOT_FOUND) << row.first;  // nothing left to delete
    }
    // The parent created on the way ("CLSID") stays, without a value, as it would in the classic
    // registry.
    EXPECT_EQ(read_file(store_), "VELTRANE-REGISTRY 1\nCLSID\n");
    EXPECT_TRUE(leftovers().empty());
}

// No store file exists. The removal returns before making a directory or lock file, and its
// prefilled result is REG_NOT_FOUND.
TEST_F(RegistryTest, MissingStoreIsEmpty) {
    std::string v = "unchanged";
    EXPECT_EQ(reg_query_default("CLSID", v), REG_NOT_FOUND);
    EXPECT_EQ(delete_key("CLSID"), REG_NOT_FOUND);
    EXPECT_EQ(v, "unchanged");
}

TEST_F(RegistryTest, ParentsCreatedAndSubkeysBlockDeletion) {
    ASSERT_EQ(set_default("A\\B\\C", "leaf"), REG_OK);
    std::string v;
    // Parents made by a set have no value, so reading them gives REG_NOT_FOUND.
    EXPECT_EQ(reg_query_default("A\\B", v), REG_NOT_FOUND);  // created without a value
    EXPECT_EQ(delete_key("A"), REG_DENIED);
    EXPECT_EQ(delete_key("A\\B"), REG_DENIED);
    ASSERT_EQ(set_default("A", "top"), REG_OK);
    EXPECT_EQ(delete_key("A"), REG_DENIED);
    EXPECT_EQ(reg_query_default("A", v), REG_OK);  // a refused deletion changes nothing
    EXPECT_EQ(v, "top");
    // A sibling whose name only starts like the key is not a subkey.
    ASSERT_EQ(set_default("A\\B2", "x"), REG_OK);
    EXPECT_EQ(delete_key("A\\B\\C"), REG_OK);
    EXPECT_EQ(delete_key("A\\B"), REG_OK);
    EXPECT_EQ(delete_key("A\\B2"), REG_OK);
    EXPECT_EQ(delete_key("A"), REG_OK);
    // The file stays, holding only its header, once all keys are gone.
    EXPECT_EQ(read_file(store_), "VELTRANE-REGISTRY 1\n");
}

TEST_F(RegistryTest, KeysIgnoreCaseAndKeepTheirFirstSpelling) {
    ASSERT_EQ(set_default("CLSID\\{ABC}\\InprocServer32", "one"), REG_OK);
    // This matches the first key in another case. The value is replaced, and the spelling written
    // first stays in the file.
    ASSERT_EQ(set_default("clsid\\{abc}\\INPROCSERVER32", "two"), REG_OK);
    // "Clsid\{Abc}" finds the existing parents, so the new leaf is stored under their first
    // spelling.
    ASSERT_EQ(set_default("Clsid\\{Abc}\\ProgID", "three"), REG_OK);
    std::string v;
    EXPECT_EQ(reg_query_default("ClSiD\\{aBc}\\inprocserver32", v), REG_OK);
    EXPECT_EQ(v, "two");
    EXPECT_EQ(read_file(store_),
              "VELTRANE-REGISTRY 1\nCLSID\nCLSID\\{ABC}\nCLSID\\{ABC}\\InprocServer32\ttwo\n"
              "CLSID\\{ABC}\\ProgID\tthree\n");
    EXPECT_EQ(delete_key("clsid\\{abc}\\progid"), REG_OK);
    EXPECT_EQ(reg_query_default("CLSID\\{ABC}\\ProgID", v), REG_NOT_FOUND);
}

TEST_F(RegistryTest, ValuesAndKeysAreEscaped) {
    // Percent signs and control bytes are written as "%XX", so text that already looks like an
    // escape ("%41") must survive a round trip.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Empty", ""},
        {"Percent%41", "100% sure %41"},
        {"Tab\tKey", "a\tb"},
        {"Lines", "first\nsecond\r\nthird\n"},
        {"Bytes", std::string("\x01\x7f\xc3\xa9 \\ end", 11)},
        {"Path", "C:\\Program Files\\veltrane.dll"}};
    for (const auto& c : cases) ASSERT_EQ(set_default(c.first, c.second), REG_OK) << c.first;
    for (const auto& c : cases) {
        std::string v = "stale";
        EXPECT_EQ(reg_query_default(c.first, v), REG_OK) << c.first;
        EXPECT_EQ(v, c.second) << c.first;
    }
    // One header line and one line per key: no raw line break or extra tab got through.
    const std::string text = read_file(store_);
    std::istringstream lines(text);
    std::string line;
    int n = 0;
    while (std::getline(lines, line)) {
        ++n;
        // A carriage return inside a value would appear raw here if it were not escaped.
        EXPECT_EQ(line.find('\r'), std::string::npos);
        if (n > 1) {
            // Each key line has exactly one tab, between key and value. "Empty" holds a value, so
            // even its empty value comes after a tab.
            EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 1) << line;
        }
    }
    // One header plus six single-component keys, so no parents are added.
    EXPECT_EQ(n, 1 + static_cast<int>(cases.size()));
    EXPECT_NE(text.find("Tab%09Key\ta%09b\n"), std::string::npos);
    EXPECT_NE(text.find("Percent%2541\t100%25 sure %2541\n"), std::string::npos);
}

TEST_F(RegistryTest, MalformedKeysAreRefused) {
    // The keys are empty, start with a separator, end with one, hold an empty component, or are a
    // lone separator.
    for (const std::string key : {"", "\\A", "A\\", "A\\\\B", "\\"}) {
        std::string v;
        EXPECT_EQ(set_default(key, "x"), REG_BAD_KEY) << key;
        EXPECT_EQ(reg_query_default(key, v), REG_BAD_KEY) << key;
        EXPECT_EQ(delete_key(key), REG_BAD_KEY) << key;
    }
    // Keys are refused before any file, directory or lock is made, so the test directory stays
    // empty.
    EXPECT_TRUE(list_dir(dir_).empty());  // nothing was written
}

TEST_F(RegistryTest, DamagedStoreIsReportedAndLeftUntouched) {
    const std::string h = "VELTRANE-REGISTRY 1\n";
    // Each text breaks the store format in one way. All four operations must refuse it with
    // REG_BAD_STORE, and the file must stay byte for byte as written.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"empty file", ""},
        {"unknown header", "VELTRANE-REGISTRY 2\nA\tx\n"},
        {"not a store", "garbage\n"},
        {"last line incomplete", h + "A\tx"},
        {"missing parent", h + "A\\B\tx\n"},
        {"key twice ignoring case", h + "Key\tx\nKEY\ty\n"},
        {"malformed escape", h + "A%4\tx\n"},
        {"bad hex digit", h + "A\tx%G1\n"},
        {"two tabs", h + "A\tx\ty\n"},
        {"empty key", h + "\n"},
        {"raw carriage return", h + "A\tx\r\n"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        write_file(store_, c.second);
        std::string v = "unchanged";
        testing::internal::CaptureStderr();
        EXPECT_EQ(set_default("A", "new"), REG_BAD_STORE);
        // A key unrelated to the damaged line is refused too: the whole store is refused, not just
        // one line.
        EXPECT_EQ(set_default("Other\\Key", "new"), REG_BAD_STORE);
        EXPECT_EQ(reg_query_default("A", v), REG_BAD_STORE);
        EXPECT_EQ(delete_key("A"), REG_BAD_STORE);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("\nError Platform::registry: " + store_), std::string::npos) << err;
        EXPECT_EQ(v, "unchanged");
        EXPECT_EQ(read_file(store_), c.second);
        EXPECT_TRUE(leftovers().empty());
    }
}

// Neither a nor a/b exists yet; the lock step creates both before the store is written.
TEST_F(RegistryTest, StoreDirectoryIsCreated) {
    const std::string deep = dir_ + "/a/b/registry";
    setenv("VELTRANE_REGISTRY", deep.c_str(), 1);
    ASSERT_EQ(set_default("K", "v"), REG_OK);
    EXPECT_EQ(read_file(deep), "VELTRANE-REGISTRY 1\nK\tv\n");
}

// Separate processes share nothing but the file lock. Each child sets 15 keys, deletes key j-1
// whenever j % 3 == 2 (keys 1, 4, 7, 10 and 13), and writes one shared key on every step.
TEST_F(RegistryTest, ConcurrentWritersLeaveAValidStore) {
    constexpr int kChildren = 6, kKeys = 15;
    std::vector<pid_t> children;
    for (int i = 0; i < kChildren; ++i) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            int failures = 0;
            for (int j = 0; j < kKeys; ++j) {
                const std::string s = std::to_string(i) + ":" + std::to_string(j);
                failures += set_default("Child" + std::to_string(i) + "\\Key" + std::to_string(j),
                                        s) != REG_OK;
                // Every writer also touches the same shared keys.
                failures += set_default(std::string(kClsid) + "\\InprocServer32", s) != REG_OK;
                if (j % 3 == 2)
                    failures += delete_key("Child" + std::to_string(i) + "\\Key" +
                                           std::to_string(j - 1)) != REG_OK;
            }
            // _exit leaves the child without running the test framework's exit handlers; only the
            // status reaches the parent.
            _exit(failures == 0 ? 0 : 1);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    for (int i = 0; i < kChildren; ++i)
        for (int j = 0; j < kKeys; ++j) {
            std::string v;
            const int rc =
                reg_query_default("Child" + std::to_string(i) + "\\Key" + std::to_string(j), v);
            // Keys 1, 4, 7, 10 and 13 were deleted by their own child; every other key keeps its
            // "i:j" value.
            if (j % 3 == 1) {
                EXPECT_EQ(rc, REG_NOT_FOUND) << i << " " << j;
            } else {
                EXPECT_EQ(rc, REG_OK) << i << " " << j;
                EXPECT_EQ(v, std::to_string(i) + ":" + std::to_string(j));
            }
        }
    std::string last;
    EXPECT_EQ(reg_query_default(std::string(kClsid) + "\\InprocServer32", last), REG_OK);
    // Each child's last write to the shared key has j = 14. Whichever child wrote last, the value
    // ends with ":14".
    EXPECT_EQ(last.substr(last.find(':')), ":" + std::to_string(kKeys - 1));
    EXPECT_TRUE(leftovers().empty());
}

TEST(RegistryPath, EnvironmentChoosesTheStore) {
    struct Case {
        const char* reg;
        const char* xdg;
        const char* home;
        std::string expected;
    };
    // An empty VELTRANE_REGISTRY falls through to the next rule, and a relative XDG_CONFIG_HOME is
    // skipped for HOME. With none of the three set, the path is empty.
    const std::vector<Case> cases = {
        {"/x/store", "/cfg", "/home/u", "/x/store"},
        {"", "/cfg", "/home/u", "/cfg/veltrane/registry"},
        {nullptr, "/cfg", "/home/u", "/cfg/veltrane/registry"},
        {nullptr, "relative", "/home/u", "/home/u/.config/veltrane/registry"},
        {nullptr, nullptr, "/home/u", "/home/u/.config/veltrane/registry"},
        {nullptr, nullptr, nullptr, ""}};
    std::vector<std::pair<const char*, std::string>> saved;
    for (const char* name : {"VELTRANE_REGISTRY", "XDG_CONFIG_HOME", "HOME"})
        if (const char* v = std::getenv(name)) saved.emplace_back(name, v);
    auto put = [](const char* name, const char* v) { v ? setenv(name, v, 1) : unsetenv(name); };
    for (const Case& c : cases) {
        put("VELTRANE_REGISTRY", c.reg);
        put("XDG_CONFIG_HOME", c.xdg);
        put("HOME", c.home);
        EXPECT_EQ(registry_path(), c.expected);
    }
    // All three are cleared before the saved values are put back, so variables that were unset
    // before stay unset.
    for (const char* name : {"VELTRANE_REGISTRY", "XDG_CONFIG_HOME", "HOME"}) unsetenv(name);
    for (const auto& s : saved) setenv(s.first, s.second.c_str(), 1);
}

}  // namespace
