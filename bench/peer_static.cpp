// A bare function-local static returned by a function in another shared
// library: the floor for Instance() after its first build.
struct PeerObject {
    int value = 1;
};

extern "C" __attribute__((visibility("default"))) PeerObject* QorvaBenchPeerInstance() {
    static PeerObject object;
    return &object;
}
