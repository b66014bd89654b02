// The double and the plug-in each state the supported build on their own: the double in its
// `addr` and `rec` tables, the plug-in in host/addresses.h and host/records.h. A fact changed on one
// side only stops the build here, so the two can never disagree silently.

#include "host/addresses.h"
#include "host/records.h"
#include "plugin/facts.h"
#include "world_level.h"

namespace {

constexpr bool SameText(const char (&a)[4], const char (&b)[4]) {
    return a[0] == b[0] && a[1] == b[1] && a[2] == b[2] && a[3] == b[3];
}

// Fingerprint and frame call site.
static_assert(dbl::addr::ImageBase == hostaddr::ImageBase);
static_assert(dbl::addr::TitleMarker == hostaddr::TitleMarker);
static_assert(SameText(dbl::addr::TitleMarkerText, hostaddr::TitleMarkerText));
static_assert(dbl::addr::TimeDateStamp == hostaddr::TimeDateStamp);
static_assert(dbl::addr::SizeOfImage == hostaddr::SizeOfImage);
static_assert(dbl::addr::FrameCallSite == hostaddr::FrameCallSite);
static_assert(dbl::addr::FrameCallDisplacement == hostaddr::FrameCallDisplacement);

// Host data items.
static_assert(dbl::addr::Player == hostaddr::Player);
static_assert(dbl::addr::TemplateList == hostaddr::TemplateList);
static_assert(dbl::addr::LoadContext == hostaddr::LoadContext);
static_assert(dbl::addr::AiRoster == hostaddr::AiRoster);
static_assert(dbl::addr::PackRegistry == hostaddr::PackRegistry);
static_assert(dbl::addr::PackSlots == hostaddr::PackSlots);
static_assert(dbl::addr::PackSlotCount == hostaddr::PackSlotCount);
static_assert(dbl::addr::AiManager == hostaddr::AiManager);
static_assert(dbl::addr::AiCount == hostaddr::AiCount);
static_assert(dbl::addr::EntityVirtualOp == hostaddr::EntityVirtualOp);

// Host records.
static_assert(dbl::rec::TemplateType == hostrec::TemplateType);
static_assert(dbl::rec::TemplateWord == hostrec::TemplateWord);
static_assert(dbl::rec::TemplateModel == hostrec::TemplateModel);
static_assert(dbl::rec::TemplateHeadName == hostrec::TemplateHeadName);
static_assert(dbl::rec::TemplateHeadWord == hostrec::TemplateHeadWord);
static_assert(dbl::rec::NodeRecord == hostrec::NodeRecord);
static_assert(dbl::rec::NodeNext == hostrec::NodeNext);
static_assert(dbl::rec::PlayerTransformCell == hostrec::PlayerTransformCell);
static_assert(dbl::rec::CellTransform == hostrec::CellTransform);
static_assert(dbl::rec::TransformFacingX == hostrec::TransformFacingX);
static_assert(dbl::rec::TransformFacingY == hostrec::TransformFacingY);
static_assert(dbl::rec::TransformPositionX == hostrec::TransformPositionX);
static_assert(dbl::rec::TransformPositionY == hostrec::TransformPositionY);
static_assert(dbl::rec::TransformPositionZ == hostrec::TransformPositionZ);
static_assert(dbl::rec::EntityTable == hostrec::EntityTable);
static_assert(dbl::rec::EntityMotion == hostrec::EntityMotion);
static_assert(dbl::rec::EntityHealth == hostrec::EntityHealth);
static_assert(dbl::rec::EntityMotionField == hostrec::EntityMotionField);
static_assert(dbl::rec::EntityMotionFieldSize == hostrec::EntityMotionFieldSize);
static_assert(dbl::rec::MotionWord == hostrec::MotionWord);
static_assert(dbl::rec::RosterEntries == hostrec::RosterEntries);
static_assert(dbl::rec::RosterEntryCount == hostrec::RosterEntryCount);
static_assert(dbl::rec::EntryRecordA == hostrec::EntryRecordA);
static_assert(dbl::rec::RecordALeader == hostrec::RecordALeader);
static_assert(dbl::rec::RecordAWord == hostrec::RecordAWord);
static_assert(dbl::rec::LeaderPackCount == hostrec::LeaderPackCount);

// The plug-in's facts that players, model makers and a loader's log see, stated here on their
// own: the tests read them from plugin/facts.h, so a change there would otherwise pass unseen.
template <std::size_t N, std::size_t M>
constexpr bool SameString(const char (&a)[N], const char (&b)[M]) {
    if (N != M) return false;
    for (std::size_t i = 0; i < N; ++i)
        if (a[i] != b[i]) return false;
    return true;
}
static_assert(MaxFileBufferSize == 32u * 1024 * 1024);
static_assert(MaxEntries == 512);
static_assert(SameString(InitialStatusLine, "Select an MDL and press ENTER to spawn."));
static_assert(SameString(UnreadablePairMessage, "Put matching MDL and TEX files with the same base name in ModModels."));
static_assert(SameString(RejectedPairMessage, "Use a single humanoid PC model with a compatible PC TEX archive."));
static_assert(SameString(InstalledMessage, "[Quenmarl] Diagnostic F6 menu installed.\n"));
static_assert(SameString(UnsupportedHookMessage, "[Quenmarl] Unsupported frame hook.\n"));

}  // namespace
