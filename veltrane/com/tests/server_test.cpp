// libveltrane.so as a client sees it: exports, class object, registration, unloading.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "test_support.h"
#include "veltrane/client.h"
#include "veltrane/registry_store.h"

using veltrane::client::TComPtr;

namespace {

// Adds factory(), which fetches the DNA class object through the loaded library and records a test
// failure unless that returns S_OK; the caller owns the returned reference.
class ComServer : public com_test::LoadedLibrary {
  protected:
    IClassFactory* factory() {
        IClassFactory* f = nullptr;
        EXPECT_EQ(lib.get_class_object(CLSID_MeltReaction_DNA, IID_IClassFactory,
                                       reinterpret_cast<void**>(&f)),
                  S_OK);
        return f;
    }
};

// Follows can_unload_now through each kind of reference. A reaction holds the library, a packet
// outlives its reaction and still holds it, and LockServer(1) holds it until LockServer(0).
TEST_F(ComServer, CanUnloadNowFollowsObjectsAndLocks) {
    register_library();
    EXPECT_EQ(lib.can_unload_now(), S_OK) << "right after loading";
    TComPtr<IClassFactory> f(factory());
    ASSERT_TRUE(f);
    EXPECT_EQ(lib.can_unload_now(), S_OK) << "the class object is not counted";

    TComPtr<IMeltReaction> r;
    ASSERT_EQ(f->CreateInstance(nullptr, IID_IMeltReaction, r.put_void()), S_OK);
    EXPECT_EQ(lib.can_unload_now(), S_FALSE);
    // Releasing the only reaction must bring the answer straight back to S_OK.
    r.reset();
    EXPECT_EQ(lib.can_unload_now(), S_OK);

    // A packet still held keeps the library loaded after its reaction is gone.
    ASSERT_EQ(f->CreateInstance(nullptr, IID_IMeltReaction, r.put_void()), S_OK);
    TComPtr<INemMessagePacket> packet;
    // The packet is received through packet.put() and kept past r.reset() below, so it alone is
    // what holds the library.
    EXPECT_EQ(
        r->compute_duplex(com_test::perfect25(), com_test::perfect25(), 25, 0, 0, packet.put()), 1);
    r.reset();
    EXPECT_EQ(lib.can_unload_now(), S_FALSE);
    packet.reset();
    EXPECT_EQ(lib.can_unload_now(), S_OK);

    // The lock is a count separate from live objects: only the matching LockServer(0) lets
    // can_unload_now answer S_OK again.
    EXPECT_EQ(f->LockServer(1), S_OK);
    EXPECT_EQ(lib.can_unload_now(), S_FALSE);
    EXPECT_EQ(f->LockServer(0), S_OK);
    EXPECT_EQ(lib.can_unload_now(), S_OK);
}

TEST_F(ComServer, ClassObjectAnswersOnlyItsInterfaces) {
    register_library();
    struct Case {
        const GUID* clsid;
        const GUID* iid;
        HRESULT expected;
    };
    // The last case passes an interface id where a class id belongs, which must be refused with
    // CLASS_E_CLASSNOTAVAILABLE.
    const Case cases[] = {
        {&CLSID_MeltReaction_DNA, &IID_IClassFactory, S_OK},
        {&CLSID_MeltReaction_DNA, &IID_IUnknown, S_OK},
        {&CLSID_MeltReaction_DNA, &IID_IMeltReaction, E_NOINTERFACE},
        {&IID_IMeltReaction, &IID_IClassFactory, CLASS_E_CLASSNOTAVAILABLE},
    };
    void* first = nullptr;
    for (const Case& c : cases) {
        // out starts non-null, so a refused call is seen to reset it to null.
        void* out = reinterpret_cast<void*>(0x1);
        EXPECT_EQ(lib.get_class_object(*c.clsid, *c.iid, &out), c.expected);
        if (c.expected != S_OK) {
            EXPECT_EQ(out, nullptr);
            continue;
        }
        // The first successful pointer is kept, and every later success, whether asked for
        // IClassFactory or IUnknown, must be the same object.
        if (!first) first = out;
        EXPECT_EQ(out, first) << "one class object per library";
        static_cast<IUnknown*>(out)->Release();
    }
}

TEST_F(ComServer, CreateInstanceRules) {
    register_library();
    TComPtr<IClassFactory> f(factory());
    ASSERT_TRUE(f);
    void* out = reinterpret_cast<void*>(0x1);
    // Passing any outer object, here the factory itself, asks for aggregation, which is refused
    // and leaves out null.
    EXPECT_EQ(f->CreateInstance(f.get(), IID_IMeltReaction, &out), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(out, nullptr);
    out = reinterpret_cast<void*>(0x1);
    // Asking for an interface the reaction lacks fails, and can_unload_now below shows that the
    // object built for the call was destroyed.
    EXPECT_EQ(f->CreateInstance(nullptr, IID_INemMessage, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(lib.can_unload_now(), S_OK) << "the refused object was destroyed";

    TComPtr<IUnknown> unknown;
    ASSERT_EQ(f->CreateInstance(nullptr, IID_IUnknown, unknown.put_void()), S_OK);
    TComPtr<IMeltReaction> r;
    ASSERT_EQ(unknown->QueryInterface(IID_IMeltReaction, r.put_void()), S_OK);
    // Both pointers are compared as void*, so the IMeltReaction reached through QueryInterface
    // must be the very address of the IUnknown.
    EXPECT_EQ(static_cast<void*>(r.get()), static_cast<void*>(unknown.get()));
    TComPtr<IClassFactory> no;
    EXPECT_EQ(r->QueryInterface(IID_IClassFactory, no.put_void()), E_NOINTERFACE);
    EXPECT_FALSE(no);
    // The salt-model extension is the same object, and leads back to IMeltReaction.
    TComPtr<IMeltReaction2> r2;
    ASSERT_EQ(r->QueryInterface(IID_IMeltReaction2, r2.put_void()), S_OK);
    EXPECT_EQ(static_cast<void*>(r2.get()), static_cast<void*>(r.get()));
    TComPtr<IMeltReaction> again;
    ASSERT_EQ(r2->QueryInterface(IID_IMeltReaction, again.put_void()), S_OK);
    EXPECT_EQ(again.get(), r.get());
    TComPtr<IMeltReaction2> created;
    // A reaction created directly through IMeltReaction2 starts with the default salt model.
    ASSERT_EQ(f->CreateInstance(nullptr, IID_IMeltReaction2, created.put_void()), S_OK);
    int32_t model = -1;
    EXPECT_EQ(created->get_salt_model(&model), S_OK);
    EXPECT_EQ(model, VELTRANE_SALT_MODEL_DEFAULT);

    TComPtr<INemMessagePacket> packet;
    EXPECT_EQ(
        r->compute_duplex(com_test::perfect25(), com_test::perfect25(), 25, 0, 0, packet.put()), 1);
    float dS = 0;
    // The computed melting temperature only has to pass this lower bound here.
    EXPECT_GT(r->getTm(&dS), 40.0f);
    TComPtr<IMeltReaction> wrong;
    // A packet answers only its own interfaces, not those of the reaction that made it.
    EXPECT_EQ(packet->QueryInterface(IID_IMeltReaction, wrong.put_void()), E_NOINTERFACE);
    EXPECT_FALSE(wrong);
}

TEST_F(ComServer, RegistrationWritesFiveRowsAndRemovesThem) {
    register_library();
    // The row checks below must hold after a second registration.
    register_library();  // twice: the same values again
    std::string library_path;
    // module_path gives this test program's path, so the check below shows that the InprocServer32
    // row names the library, not the host program.
    ASSERT_TRUE(Platform::module_path(library_path));  // this program, for contrast
    // realpath gives the resolved form the registration row is compared with, and its malloc'd
    // buffer is freed once copied.
    char* real = realpath(VELTRANE_LIBRARY_PATH, nullptr);
    ASSERT_NE(real, nullptr);
    const std::string lib_real = real;
    std::free(real);
    EXPECT_NE(lib_real, library_path);

    const std::string clsid = "CLSID\\{3f2c9d71-5be4-4a06-8c1e-7d90b2e6a415}";
    const std::pair<std::string, std::string> rows[] = {
        {clsid, "MeltReaction_DNA"},
        {clsid + "\\InprocServer32", lib_real},
        {clsid + "\\ProgID", "Veltrane.MeltReaction_DNA.1"},
        {"Veltrane.MeltReaction_DNA.1", "MeltReaction_DNA"},
        {"Veltrane.MeltReaction_DNA.1\\CLSID", "{3f2c9d71-5be4-4a06-8c1e-7d90b2e6a415}"},
    };
    for (const auto& row : rows) {
        std::string value;
        EXPECT_EQ(Platform::reg_query_default(row.first, value), Platform::REG_OK) << row.first;
        EXPECT_EQ(value, row.second) << row.first;
    }
    std::string found, error;
    ASSERT_TRUE(veltrane::client::registered_library(found, error)) << error;
    EXPECT_EQ(found, lib_real) << "the client helper reads what registration wrote";

    ::testing::internal::CaptureStderr();
    // The first call removes the rows and the second returns S_FALSE, and neither writes anything
    // to standard error.
    EXPECT_EQ(lib.unregister_server(), S_OK);
    EXPECT_EQ(lib.unregister_server(), S_FALSE) << "nothing left to delete";
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "unregistration shows no message";
    for (const auto& row : rows) {
        std::string value;
        EXPECT_NE(Platform::reg_query_default(row.first, value), Platform::REG_OK) << row.first;
    }
    // Once the rows are gone, the client helper no longer finds a registered library.
    EXPECT_FALSE(veltrane::client::registered_library(found, error));
}

TEST_F(ComServer, RegistrationFailureIsReportedAndUndone) {
    // The store's folder is a plain file: nothing can be written.
    const std::string blocker = registry + "_file";
    // A plain file where the store's folder should be means nothing below it can be created.
    std::ofstream(blocker) << "x";
    // The last argument 1 makes setenv replace any existing value, so the library reads the
    // unusable path.
    setenv("VELTRANE_REGISTRY", (blocker + "/registry").c_str(), 1);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(lib.register_server(), E_FAIL);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(
        err.find("[error] Veltrane API Library.1: Cannot succefully register Veltrane server !"),
        std::string::npos)
        << err;
    std::remove(blocker.c_str());
}

// Unregistered, the class object cannot be built: the message goes out as an error box, the
// call fails, the process goes on, and nothing is left half-built (registering then works).
TEST_F(ComServer, UnregisteredLibraryFailsTheClassObjectAndKeepsTheHost) {
    // This exact single line is expected, and it is the same for both class ids asked for.
    const std::string box =
        "[error] CMeltReaction_DNA::CMeltReaction_DNA(): Fatal Error: Unable to locate DLL "
        "directory!\n";
    // The right class, and a wrong one (the class object is built whatever class is asked for).
    for (const GUID* clsid : {&CLSID_MeltReaction_DNA, &IID_IUnknown}) {
        // out starts non-null, so the failed call is seen to write null.
        void* out = reinterpret_cast<void*>(0x1);
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(lib.get_class_object(*clsid, IID_IClassFactory, &out), CLASS_E_CLASSNOTAVAILABLE);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), box);
        EXPECT_EQ(out, nullptr);
    }
    // The failed attempts leave no object alive, so the library could still be unloaded here.
    EXPECT_EQ(lib.can_unload_now(), S_OK);
    // Registering afterwards is enough for the same loaded library to build its class object and a
    // working reaction.
    register_library();
    TComPtr<IClassFactory> f(factory());
    ASSERT_TRUE(f);
    TComPtr<IMeltReaction> r;
    ASSERT_EQ(f->CreateInstance(nullptr, IID_IMeltReaction, r.put_void()), S_OK);
    EXPECT_EQ(r->compute_duplex(com_test::perfect25(), com_test::perfect25(), 25, 0, 0, nullptr),
              1);
}

// How many of the five registration rows a store holds with their values.
int registration_rows(const veltrane::registry::TStore& store) {
    // The parsed store is searched with the lower-case form of each key. A row counts only when it
    // is present and has_value is set, and each bool adds 0 or 1.
    const std::string clsid = "clsid\\{3f2c9d71-5be4-4a06-8c1e-7d90b2e6a415}";
    int rows = 0;
    for (const std::string& key : {clsid, clsid + "\\inprocserver32", clsid + "\\progid",
                                   std::string("veltrane.meltreaction_dna.1"),
                                   std::string("veltrane.meltreaction_dna.1\\clsid")}) {
        const auto it = store.find(key);
        rows += it != store.end() && it->second.has_value;
    }
    return rows;
}

// Ten processes register and unregister at once (half of them the other way round), while
// this one keeps reading the store: every version of it parses and holds all five rows or
// none, every call succeeds, and the store ends in one of the two states.
TEST_F(ComServer, ConcurrentRegisterAndUnregisterAreAllOrNothing) {
    constexpr int kProcesses = 10, kRounds = 5;
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        // Each child is a copy of this process, library loaded and store path set, so all the
        // children write the same store.
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 2);  // the information boxes of every registration
            int failures = 0;
            for (int round = 0; round < kRounds; ++round) {
                // Which call comes first alternates with p + round. In every round, half the
                // children register first and the other half unregister first.
                const bool register_first = (p + round) % 2 == 0;
                for (int step = 0; step < 2; ++step) {
                    const HRESULT hr = (step == 0) == register_first ? lib.register_server()
                                                                     : lib.unregister_server();
                    // S_FALSE counts as success, since unregistering an already empty store
                    // returns it.
                    failures += hr != S_OK && hr != S_FALSE;
                }
            }
            // _exit ends the child without running the parent's test teardown again, and the
            // status 0 or 1 reports whether any call failed.
            _exit(failures == 0 ? 0 : 1);
        }
        children.push_back(pid);
    }
    int reads = 0, bad = 0, running = kProcesses;
    std::string last_error;
    while (running > 0) {
        std::string text, error;
        veltrane::registry::TStore store;
        // Only reads that return text are counted. Text that does not parse scores -1 and counts
        // as bad, as does any count other than 0 or 5.
        if (veltrane::registry::read_text(registry, text)) {
            ++reads;
            const int rows =
                veltrane::registry::parse(text, store, error) ? registration_rows(store) : -1;
            if (rows != 0 && rows != 5)
                ++bad, last_error = error + " rows " + std::to_string(rows) + "\n" + text;
        }
        int status = 0;
        // WNOHANG lets the parent keep reading the store while children run. A reaped pid is set
        // to 0 so that it is never waited on twice.
        for (pid_t& pid : children)
            if (pid > 0 && waitpid(pid, &status, WNOHANG) == pid) {
                EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a call failed";
                pid = 0;
                --running;
            }
    }
    EXPECT_EQ(bad, 0) << last_error;
    EXPECT_GT(reads, 0);
    std::string text, error;
    veltrane::registry::TStore store;
    ASSERT_TRUE(veltrane::registry::read_text(registry, text));
    ASSERT_TRUE(veltrane::registry::parse(text, store, error)) << error;
    // After all the children finish, the store must still parse and hold all five rows or none.
    const int rows = registration_rows(store);
    EXPECT_TRUE(rows == 0 || rows == 5) << text;
}

// A store that cannot be changed makes unregistration fail and say so; nothing is removed.
TEST_F(ComServer, UnregistrationThatCannotWriteSaysSo) {
    register_library();
    // The store text before the call is kept for a byte-for-byte comparison afterwards.
    const std::string before = [&] {
        std::string t;
        veltrane::registry::read_text(registry, t);
        return t;
    }();
    // The lock file beside the store cannot be opened: a directory stands in its place.
    std::remove((registry + ".lock").c_str());
    // A directory put in place of the lock file makes the lock impossible to open, so
    // unregistration cannot write.
    ASSERT_EQ(mkdir((registry + ".lock").c_str(), 0755), 0);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(lib.unregister_server(), E_FAIL);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(
        err.find(
            "[error] Veltrane API Library.1: Cannot unregister Veltrane server: the registry store "
            "cannot be changed !"),
        std::string::npos)
        << err;
    std::string after;
    veltrane::registry::read_text(registry, after);
    EXPECT_EQ(after, before);
    // With the lock path usable again, the same unregistration succeeds without any message.
    rmdir((registry + ".lock").c_str());
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(lib.unregister_server(), S_OK);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

}  // namespace

TEST_F(ComServer, RegistrarWritesTheStoreItIsGivenAndHandsOverItsMessages) {
    // The registrar needs neither a registered library nor the default store.
    const std::string store = registry + "_explicit";
    TComPtr<IVeltraneRegistrar> registrar;
    // The registrar is taken straight from get_class_object as IVeltraneRegistrar, not through a
    // factory.
    ASSERT_EQ(
        lib.get_class_object(CLSID_VeltraneRegistrar, IID_IVeltraneRegistrar, registrar.put_void()),
        S_OK);
    EXPECT_EQ(lib.can_unload_now(), S_FALSE) << "a live registrar keeps the library loaded";
    ::testing::internal::CaptureStderr();
    // Standard error has been captured since just above, so the check near the end shows that the
    // registrar's messages go only to its own text.
    EXPECT_EQ(registrar->register_server(store.c_str()), S_OK);
    const std::string registered = "[info] Veltrane API Library.1: Veltrane Server registered!\n";
    // get_text(nullptr, 0) returns the length without a terminator, so the buffer below gets one
    // more byte.
    EXPECT_EQ(registrar->get_text(nullptr, 0), registered.size());
    std::string text(registered.size() + 1, '\0');
    registrar->get_text(&text[0], static_cast<uint32_t>(text.size()));
    // Comparing through c_str drops the trailing zero byte the buffer was padded with.
    EXPECT_EQ(text.c_str(), registered);

    std::string value, error;
    // Registering into the store passed in leaves the default store without the library.
    EXPECT_FALSE(veltrane::client::registered_library(value, error)) << "default store untouched";
    ASSERT_TRUE(veltrane::client::registry_query(store, VELTRANE_INPROC_KEY, value, error))
        << error;
    EXPECT_NE(value.find("libveltrane"), std::string::npos) << value;

    EXPECT_EQ(registrar->unregister_server(store.c_str()), S_OK);
    // The text holds only the last call's messages. After unregistration it is empty.
    EXPECT_EQ(registrar->get_text(nullptr, 0), 0u) << "unregistration says nothing";
    EXPECT_EQ(registrar->unregister_server(store.c_str()), S_FALSE) << "nothing left";

    // A store that cannot be written: the failure is the caller's text, not standard error.
    const std::string blocker = registry + "_blocker";
    std::ofstream(blocker) << "x";
    EXPECT_EQ(registrar->register_server((blocker + "/registry").c_str()), E_FAIL);
    // The buffer is sized from the reported length plus one, then filled.
    text.assign(registrar->get_text(nullptr, 0) + 1, '\0');
    registrar->get_text(&text[0], static_cast<uint32_t>(text.size()));
    EXPECT_NE(text.find("cannot open the lock file " + blocker + "/registry.lock"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("[error] Veltrane API Library.1: Cannot succefully register"),
              std::string::npos)
        << text;
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    // The blocker file, the explicit store and its lock file are removed so that later tests start
    // without them.
    std::remove(blocker.c_str());
    std::remove((store + ".lock").c_str());
    std::remove(store.c_str());
    registrar.reset();
    // Once the registrar is released, nothing holds the library any more.
    EXPECT_EQ(lib.can_unload_now(), S_OK);
}
