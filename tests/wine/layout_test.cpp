// The double and the plug-in each state the supported build on their own: the double in its
// `addr` and `rec` tables, the plug-in in host/addresses.h and host/records.h. A fact changed on one
// side only stops the build here, so the two can never disagree silently.

#include "host/addresses.h"
#include "host/records.h"
#include "plugin/facts.h"
#include "plugin/words.h"
#include "double/addresses.h"
#include "double/world_level.h"

namespace {

constexpr bool SameText(const char (&a)[4], const char (&b)[4]) {
    return a[0] == b[0] && a[1] == b[1] && a[2] == b[2] && a[3] == b[3];
}

// Fingerprint and frame call site.
static_assert(dbl::addr::kImageBase == hostaddr::kImageBase);
static_assert(dbl::addr::kTitleMarker == hostaddr::kTitleMarker);
static_assert(SameText(dbl::addr::kTitleMarkerText, hostaddr::kTitleMarkerText));
static_assert(dbl::addr::kTimeDateStamp == hostaddr::kTimeDateStamp);
static_assert(dbl::addr::kSizeOfImage == hostaddr::kSizeOfImage);
static_assert(dbl::addr::kFrameCallSite == hostaddr::kFrameCallSite);
static_assert(dbl::addr::kFrameCallDisplacement == hostaddr::kFrameCallDisplacement);

// Host data items.
static_assert(dbl::addr::kPlayer == hostaddr::kPlayer);
static_assert(dbl::addr::kTemplateList == hostaddr::kTemplateList);
static_assert(dbl::addr::kLoadContext == hostaddr::kLoadContext);
static_assert(dbl::addr::kAiRoster == hostaddr::kAiRoster);
static_assert(dbl::addr::kPackRegistry == hostaddr::kPackRegistry);
static_assert(dbl::addr::kPackSlots == hostaddr::kPackSlots);
static_assert(dbl::addr::kPackSlotCount == hostaddr::kPackSlotCount);
static_assert(dbl::addr::kAiManager == hostaddr::kAiManager);
static_assert(dbl::addr::kAiCount == hostaddr::kAiCount);

// Host records.
static_assert(dbl::rec::kTemplateType == hostrec::kTemplateType);
static_assert(dbl::rec::kTemplateWord == hostrec::kTemplateWord);
static_assert(dbl::rec::kTemplateModel == hostrec::kTemplateModel);
static_assert(dbl::rec::kTemplateHeadName == hostrec::kTemplateHeadName);
static_assert(dbl::rec::kTemplateHeadWord == hostrec::kTemplateHeadWord);
static_assert(dbl::rec::kNodeRecord == hostrec::kNodeRecord);
static_assert(dbl::rec::kNodeNext == hostrec::kNodeNext);
static_assert(dbl::rec::kPlayerTransformCell == hostrec::kPlayerTransformCell);
static_assert(dbl::rec::kCellTransform == hostrec::kCellTransform);
static_assert(dbl::rec::kTransformFacingX == hostrec::kTransformFacingX);
static_assert(dbl::rec::kTransformFacingY == hostrec::kTransformFacingY);
static_assert(dbl::rec::kTransformPositionX == hostrec::kTransformPositionX);
static_assert(dbl::rec::kTransformPositionY == hostrec::kTransformPositionY);
static_assert(dbl::rec::kTransformPositionZ == hostrec::kTransformPositionZ);
static_assert(dbl::rec::kEntityTable == hostrec::kEntityTable);
static_assert(dbl::rec::kEntityVirtualOp == hostrec::kEntityVirtualOp);
static_assert(dbl::rec::kEntityMotion == hostrec::kEntityMotion);
static_assert(dbl::rec::kEntityHealth == hostrec::kEntityHealth);
static_assert(dbl::rec::kEntityMotionField == hostrec::kEntityMotionField);
static_assert(dbl::rec::kEntityMotionFieldSize == hostrec::kEntityMotionFieldSize);
static_assert(dbl::rec::kMotionWord == hostrec::kMotionWord);
static_assert(dbl::rec::kRosterEntries == hostrec::kRosterEntries);
static_assert(dbl::rec::kRosterEntryCount == hostrec::kRosterEntryCount);
static_assert(dbl::rec::kEntryRecordA == hostrec::kEntryRecordA);
static_assert(dbl::rec::kRecordALeader == hostrec::kRecordALeader);
static_assert(dbl::rec::kRecordAWord == hostrec::kRecordAWord);
static_assert(dbl::rec::kLeaderPackCount == hostrec::kLeaderPackCount);

// The plug-in's facts that players, model makers and a loader's log see, stated here on their
// own: the tests read them from plugin/facts.h, so a change there would otherwise pass unseen.
template <std::size_t N, std::size_t M>
constexpr bool SameString(const char (&a)[N], const char (&b)[M]) {
    if (N != M) return false;
    for (std::size_t i = 0; i < N; ++i)
        if (a[i] != b[i]) return false;
    return true;
}
static_assert(kMaxFileBufferSize == 32u * 1024 * 1024);
static_assert(kMaxEntries == 512);
static_assert(SameString(kInitialStatusLine, "Select an MDL and press ENTER to spawn."));
static_assert(SameString(kUnreadablePairMessage,
                         "Put matching MDL and TEX files with the same base name in ModModels."));
static_assert(SameString(kRejectedPairMessage, "Use a single humanoid PC model with a compatible PC TEX archive."));
static_assert(SameString(kInstalledMessage, "[Quenmarl] Diagnostic F6 menu installed.\n"));
static_assert(SameString(kUnsupportedHookMessage, "[Quenmarl] Unsupported frame hook.\n"));

}  // namespace
