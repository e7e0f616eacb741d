// The header-only client helper: its registry reader agrees with the library's store.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/platform.h"
#include "test_support.h"
#include "veltrane/client.h"

namespace {

// registered_library takes no store path, so it reads the same store the helper wrote;
// registry_query reads the store at the given path.
TEST(ComClientRegistry, ReadsWhatThePlatformWrote) {
    const std::string store = com_test::use_temp_registry("client_reader");
    // Values with escaped bytes (tab, percent, line feed) and a key differing in case.
    const std::string odd = "/opt/a b/%lib\tx\n.so";
    ASSERT_EQ(com_test::set_registry_value(VELTRANE_INPROC_KEY, odd), Platform::REG_OK);
    ASSERT_EQ(com_test::set_registry_value("CLSID\\Other", "v"), Platform::REG_OK);
    std::string value, error;
    ASSERT_TRUE(veltrane::client::registered_library(value, error)) << error;
    EXPECT_EQ(value, odd);
    // Key lookup ignores case: clsid\OTHER finds CLSID\Other.
    EXPECT_TRUE(veltrane::client::registry_query(store, "clsid\\OTHER", value, error));
    EXPECT_EQ(value, "v");
    // CLSID exists only as a parent of the keys written, with no value of its own, so the query
    // fails.
    EXPECT_FALSE(veltrane::client::registry_query(store, "CLSID", value, error))
        << "a parent key without a default value";
    EXPECT_FALSE(veltrane::client::registry_query(store, "CLSID\\Missing", value, error));
    // The error names the missing key.
    EXPECT_NE(error.find("CLSID\\Missing"), std::string::npos);
}

TEST(ComClientRegistry, MissingOrForeignStore) {
    std::string value, error;
    // A missing file is refused with its own error, apart from the format check.
    EXPECT_FALSE(veltrane::client::registry_query(::testing::TempDir() + "no_such_store", "k",
                                                  value, error));
    EXPECT_NE(error.find("no registry store"), std::string::npos);
    const std::string foreign = ::testing::TempDir() + "foreign_store";
    // The file lacks the store's header line, so it is refused for its format.
    std::ofstream(foreign) << "something else\nk\tv\n";
    EXPECT_FALSE(veltrane::client::registry_query(foreign, "k", value, error));
    EXPECT_NE(error.find("expected format"), std::string::npos);
}

// The client and the library read the store with one reader: what one refuses, so does the other.
TEST(ComClientRegistry, DamagedStoresAreRefusedByClientAndLibraryAlike) {
    const std::string store = com_test::use_temp_registry("client_damaged");
    // The header line every accepted store starts with.
    const std::string h = "VELTRANE-REGISTRY 1\n";
    const char* const cases[] = {
        "VELTRANE-REGISTRY 1\nk\tv",          // no final line feed
        "VELTRANE-REGISTRY 1\nA\\k\tv\n",     // parent key missing
        "VELTRANE-REGISTRY 1\nk\tv\nK\tw\n",  // key listed twice
        "VELTRANE-REGISTRY 1\nk\tv%4\n",      // broken escape
        "VELTRANE-REGISTRY 1\nk\tv\tw\n",     // two tabs
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        // Binary and trunc write exactly these bytes, including the missing final line feed.
        std::ofstream(store, std::ios::binary | std::ios::trunc) << text;
        std::string value, error;
        EXPECT_FALSE(veltrane::client::registry_query(store, "k", value, error));
        EXPECT_NE(error.find("expected format"), std::string::npos) << error;
        ::testing::internal::CaptureStderr();
        // The library's own reader must reject each damaged store too; its standard-error output
        // is captured only to keep the run quiet.
        EXPECT_EQ(Platform::reg_query_default("k", value), Platform::REG_BAD_STORE);
        ::testing::internal::GetCapturedStderr();
    }
    // The same key in a well-formed store is found, here by upper case.
    std::ofstream(store, std::ios::binary | std::ios::trunc) << h << "k\tv\n";
    std::string value, error;
    EXPECT_TRUE(veltrane::client::registry_query(store, "K", value, error)) << error;
    EXPECT_EQ(value, "v");
}

// VELTRANE_REGISTRY wins; otherwise an absolute XDG_CONFIG_HOME; otherwise HOME/.config; the
// client and Platform must agree at each step.
TEST(ComClientRegistry, PathFollowsTheEnvironment) {
    setenv("VELTRANE_REGISTRY", "/tmp/explicit", 1);
    EXPECT_EQ(veltrane::client::registry_path(), "/tmp/explicit");
    EXPECT_EQ(veltrane::client::registry_path(), Platform::registry_path());
    unsetenv("VELTRANE_REGISTRY");
    setenv("XDG_CONFIG_HOME", "/tmp/xdg", 1);
    EXPECT_EQ(veltrane::client::registry_path(), "/tmp/xdg/veltrane/registry");
    EXPECT_EQ(veltrane::client::registry_path(), Platform::registry_path());
    // A relative XDG_CONFIG_HOME is ignored, so HOME decides.
    setenv("XDG_CONFIG_HOME", "relative", 1);
    setenv("HOME", "/tmp/home", 1);
    EXPECT_EQ(veltrane::client::registry_path(), "/tmp/home/.config/veltrane/registry");
    EXPECT_EQ(veltrane::client::registry_path(), Platform::registry_path());
}

}  // namespace
