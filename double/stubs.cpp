// Every host function the plug-in may call: its address, the double's implementation and
// the number of argument bytes that the host's convention makes the callee remove.

#include "double/stubs.h"

#include "double/impls.h"

namespace dbl {
namespace {

// Ties each host function's name and address to the double's implementation of it. Impl strips the
// function types so that pointers with different signatures fit one column, which means the
// compiler no longer checks a row's popBytes against its function. Stubs hands out the table with
// its length, and a row's position is its stub index.
template <typename Fn>
void* Impl(Fn fn) {
    return reinterpret_cast<void*>(fn);
}

// popBytes counts 4 for each stack word the callee removes, so the 12 of HostAiAssignHunt covers
// three. The two rows with address 0 are entered through the entity table that Level::EntityTable
// builds; it finds them by these exact names, so a rename must be made there too.
const StubSpec kStubs[] = {
    {"HostFrameFunction", 0x4E1150, Impl(&impl::FrameFunction), 0, false},
    {"HostSetTextColour", 0x53F490, Impl(&impl::SetTextColour), 0, false},
    {"HostDrawText", 0x5443A0, Impl(&impl::DrawLine), 0, false},
    {"HostFindTemplateByName", 0x4E9130, Impl(&impl::FindTemplateByName), 0, false},
    {"HostLoadModelPair", 0x5BC3D0, Impl(&impl::LoadModelPair), 8, false},
    {"HostModelPairAfterLoad", 0x5BC270, Impl(&impl::ModelPairAfterLoad), 0, false},
    {"HostModelPairFindModel", 0x5BC2B0, Impl(&impl::ModelPairFindModel), 4, false},
    {"HostSetLoadContext", 0x5CA4C0, Impl(&impl::SetLoadContext), 0, false},
    {"HostCreateEntity", 0x4E1920, Impl(&impl::CreateEntity), 0, false},
    {"EntityVirtualOp25", 0, Impl(&impl::EntityVirtualOp25), 4, false},
    {"EntityVirtualOther", 0, Impl(&impl::EntityVirtualOther), 4, false},
    {"HostFindEntityByName", 0x4EC530, Impl(&impl::FindEntityByName), 0, false},
    {"HostRegisterEntity", 0x4ED0D0, Impl(&impl::RegisterEntity), 0, false},
    {"HostAiRosterIndex", 0x41D890, Impl(&impl::AiRosterIndex), 4, true},
    {"HostLeaderPackAt", 0x41DFB0, Impl(&impl::LeaderPackAt), 4, false},
    {"HostPackRegistryIndex", 0x42C200, Impl(&impl::PackRegistryIndex), 4, true},
    {"HostAiFindHunt", 0x42F930, Impl(&impl::AiFindHunt), 4, false},
    {"HostAiCreatePack", 0x42E180, Impl(&impl::AiCreatePack), 8, false},
    {"HostAiLeaderSetPlayer", 0x42E2E0, Impl(&impl::AiLeaderSetPlayer), 8, false},
    {"HostAiLeaderSetPack", 0x42E510, Impl(&impl::AiLeaderSetPack), 12, false},
    {"HostAiCreateHunt", 0x430AA0, Impl(&impl::AiCreateHunt), 16, false},
    {"HostAiAssignHunt", 0x4309A0, Impl(&impl::AiAssignHunt), 12, false},
    {"HostAiEntityIndex", 0x42E0C0, Impl(&impl::AiEntityIndex), 4, false},
    {"HostAiAddToPack", 0x42E220, Impl(&impl::AiAddToPack), 12, false},
};

}  // namespace

const StubSpec* Stubs(std::uint32_t& count) {
    // The length follows from the array, so a new row needs no second edit here.
    count = sizeof kStubs / sizeof kStubs[0];
    return kStubs;
}

}  // namespace dbl
