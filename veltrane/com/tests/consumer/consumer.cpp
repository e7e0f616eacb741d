// A C++ client built against the installed header only: registers the library given
// on the command line, then finds it again through the registry like any client.
#include <veltrane/client.h>

#include <cstdio>
#include <string>

using veltrane::client::TComPtr;
using veltrane::client::TLibrary;

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    std::string error;
    {
        TLibrary lib;
        if (!lib.open(argv[1], error) || lib.register_server() != S_OK) {
            std::fprintf(stderr, "registration failed: %s\n", error.c_str());
            return 1;
        }
    }
    TLibrary lib;
    if (!veltrane::client::open_registered(lib, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    {
        TComPtr<IMeltReaction> reaction;
        if (lib.create_reaction(reaction.put()) != S_OK) return 1;
        TComPtr<INemMessagePacket> packet;
        const char* s = "gcatgcgtacgttagcctagcaagt";
        if (reaction->compute_duplex(s, s, 25, 0, 0, packet.put()) != 1 || !packet) return 1;
        float dGdH[2], dS;
        reaction->get_dGdH(dGdH);
        const float tm = reaction->getTm(&dS);
        std::printf("cxx dG %.2f dH %.2f Tm %.2f\n", double(dGdH[0]), double(dGdH[1]), double(tm));
        if (!(tm > 0 && tm < 100) || packet->count() != 0) return 1;
        if (lib.can_unload_now() != S_FALSE) return 1;
    }
    if (lib.can_unload_now() != S_OK || !lib.close()) return 1;
    return 0;
}
