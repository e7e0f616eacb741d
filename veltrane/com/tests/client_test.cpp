// The header-only client helper: its registry reader agrees with the library's store.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/platform.h"
#include "test_support.h"
#include "veltrane/client.h"

namespace {

TEST(ComClientRegistry, ReadsWhatThePlatformWrote) {
    const std::string store = com_test::use_temp_registry("client_reader");
    // Values with escaped bytes (tab, percent, line feed) and a key differing in case.
    const std::string odd = "/opt/a b/%lib\tx\n.so";
    ASSERT_EQ(Platform::reg_set_default(VELTRANE_INPROC_KEY, odd), Platform::REG_OK);
    ASSERT_EQ(Platform::reg_set_default("CLSID\\Other", "v"), Platform::REG_OK);
    std::string value, error;
    ASSERT_TRUE(veltrane::client::registered_library(value, error)) << error;
    EXPECT_EQ(value, odd);
    EXPECT_TRUE(veltrane::client::registry_query(store, "clsid\\OTHER", value, error));
    EXPECT_EQ(value, "v");
    EXPECT_FALSE(veltrane::client::registry_query(store, "CLSID", value, error))
        << "a parent key without a default value";
    EXPECT_FALSE(veltrane::client::registry_query(store, "CLSID\\Missing", value, error));
    EXPECT_NE(error.find("CLSID\\Missing"), std::string::npos);
}

TEST(ComClientRegistry, MissingOrForeignStore) {
    std::string value, error;
    EXPECT_FALSE(veltrane::client::registry_query(::testing::TempDir() + "no_such_store", "k", value, error));
    EXPECT_NE(error.find("no registry store"), std::string::npos);
    const std::string foreign = ::testing::TempDir() + "foreign_store";
    std::ofstream(foreign) << "something else\nk\tv\n";
    EXPECT_FALSE(veltrane::client::registry_query(foreign, "k", value, error));
    EXPECT_NE(error.find("expected format"), std::string::npos);
}

TEST(ComClientRegistry, PathFollowsTheEnvironment) {
    setenv("VELTRANE_REGISTRY", "/tmp/explicit", 1);
    EXPECT_EQ(veltrane::client::registry_path(), "/tmp/explicit");
    EXPECT_EQ(veltrane::client::registry_path(), Platform::registry_path());
    unsetenv("VELTRANE_REGISTRY");
    setenv("XDG_CONFIG_HOME", "/tmp/xdg", 1);
    EXPECT_EQ(veltrane::client::registry_path(), "/tmp/xdg/veltrane/registry");
    EXPECT_EQ(veltrane::client::registry_path(), Platform::registry_path());
    setenv("XDG_CONFIG_HOME", "relative", 1);
    setenv("HOME", "/tmp/home", 1);
    EXPECT_EQ(veltrane::client::registry_path(), "/tmp/home/.config/veltrane/registry");
    EXPECT_EQ(veltrane::client::registry_path(), Platform::registry_path());
}

}  // namespace
