// NPC creation: the loaded model is put into the hunter template for the length of one
// HostCreateEntity call, the new entity is named, counted and either left static or wired
// as a hunter, and the spawn ends with one report that carries the NPC's health.

#include <windows.h>
#include <strsafe.h>

#include <cstdint>

#include "host/host.h"
#include "menu/report.h"
#include "plugin/state.h"
#include "plugin/words.h"
#include "spawn/create.h"
#include "spawn/hunter.h"

// The float nearest to 1.65 (0x3FD33333): how far in front of the player the NPC stands.
constexpr float kSpawnDistance = 1.65f;

// Truncation toward zero; NaN and values outside the 32-bit range give INT32_MIN. The range
// test comes first because converting an out-of-range float is undefined.
static std::int32_t TruncateHealth(float health) {
    if (!(health >= -2147483648.0f && health < 2147483648.0f)) return INT32_MIN;
    return static_cast<std::int32_t>(health);
}

// The template's head is kept only for the head-less template "no_hed" (any case).
static bool KeepsHead(const char* headName) {
    return headName != nullptr && lstrcmpiA(headName, kHeadlessTemplateHead) == 0;
}

void CreateNpc(std::uint8_t* templ, const std::uint8_t* transform, std::uint32_t model) {
    // In front of the player at the player's height, each operation in single precision.
    float position[4];
    const float dx = kSpawnDistance * HostFloat(transform, hostrec::kTransformFacingX);
    const float dy = kSpawnDistance * HostFloat(transform, hostrec::kTransformFacingY);
    position[0] = HostFloat(transform, hostrec::kTransformPositionX) + dx;
    position[1] = HostFloat(transform, hostrec::kTransformPositionY) + dy;
    position[2] = HostFloat(transform, hostrec::kTransformPositionZ);
    position[3] = 1.0f;

    // Every attempt spends a serial, also one that the engine refuses.
    ++gSpawnSerial;
    const std::uint32_t serial = gSpawnSerial;
    char entityName[48];
    StringCchPrintfA(entityName, sizeof entityName, kNpcNameFormat, serial);

    // Swap the model in (and the head out) for the create call only.
    const std::uint32_t word = HostWord(templ, hostrec::kTemplateWord);
    const std::uint32_t heldModel = HostWord(templ, hostrec::kTemplateModel);
    const std::uint32_t heldHeadWord = HostWord(templ, hostrec::kTemplateHeadWord);
    std::uint8_t* const heldHeadName = HostPointer(templ, hostrec::kTemplateHeadName);
    if (!KeepsHead(reinterpret_cast<const char*>(heldHeadName))) {
        SetHostWord(templ, hostrec::kTemplateHeadWord, 0);
        SetHostPointer(templ, hostrec::kTemplateHeadName, nullptr);
    }
    SetHostWord(templ, hostrec::kTemplateModel, model);
    std::uint8_t* const entity = HostCreateEntity(entityName, word, position);
    SetHostWord(templ, hostrec::kTemplateModel, heldModel);
    SetHostWord(templ, hostrec::kTemplateHeadWord, heldHeadWord);
    SetHostPointer(templ, hostrec::kTemplateHeadName, heldHeadName);

    if (entity == nullptr) {
        Report(kEngineRefusedNpcMessage);
        return;
    }
    ++gSpawnedInLevel;
    HostEntityVirtualOp25(entity, 0);

    const char* message = kStaticSpawnedMessage;
    bool motionStep = true;
    if (gHunterBehaviour) {
        if (WireHunter(entity, entityName, serial)) {
            message = kHunterSpawnedMessage;
            motionStep = false;
        } else {
            message = kNoHunterSetUpMessage;
        }
    }
    if (motionStep) {
        std::uint8_t* const motion = HostPointer(entity, hostrec::kEntityMotion);
        if (motion != nullptr) {
            ClearHostBytes(entity, hostrec::kEntityMotionField, hostrec::kEntityMotionFieldSize);
            SetHostWord(motion, hostrec::kMotionWord, 1);
        } else {
            message = kNoMotionStateMessage;
        }
    }

    char line[160];
    StringCchPrintfA(line, sizeof line, kHealthReportFormat, message,
                     TruncateHealth(HostFloat(entity, hostrec::kEntityHealth)));
    Report(line);
}
