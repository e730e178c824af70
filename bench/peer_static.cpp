// A bare function-local static returned by a function in another shared
// library: the floor for Instance() after its first build. Like the store,
// the object needs dynamic initialisation (it allocates), so the call pays
// for the same guard check; a constant-initialised object would not.
#include <string>

struct PeerObject {
    std::string text{"a text long enough to need the heap"};
};

extern "C" __attribute__((visibility("default"))) PeerObject* QorvaBenchPeerInstance() {
    static PeerObject object;
    return &object;
}
