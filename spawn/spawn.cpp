// SpawnAsset: from a listed entry to a loaded model, then to a new NPC. The entry, the hunter
// template, the player and the per-level limit are tested first; the model comes from the
// cache or from a pair that the plug-in reads and validates before the engine loads it.

#include <windows.h>
#include <strsafe.h>

#include <cstdint>
#include <cstring>

#include "assets/qelassets.h"
#include "host/host.h"
#include "library/file_buffer.h"
#include "menu/report.h"
#include "plugin/state.h"
#include "plugin/words.h"
#include "spawn/create.h"
#include "spawn/pair_paths.h"
#include "spawn/spawn.h"

constexpr std::uint32_t kMaxSpawnsPerLevel = 12;
constexpr std::uint32_t kMaxTemplateNodes = 4096;
constexpr std::int32_t kUsableTemplateType = 31;

// The level's hunter template: the one known by name when it is usable, else the first
// usable record among the first 4096 nodes of the template list. Null when there is none.
static std::uint8_t* FindHunterTemplate() {
    std::uint8_t* const named = HostFindTemplateByName(kHunterTemplateName);
    if (named != nullptr && HostInt(named, hostrec::kTemplateType) == kUsableTemplateType &&
        HostWord(named, hostrec::kTemplateModel) != 0)
        return named;
    const std::uint8_t* node = HostTemplateList();
    for (std::uint32_t examined = 0; node != nullptr && examined < kMaxTemplateNodes; ++examined) {
        std::uint8_t* const record = HostPointer(node, hostrec::kNodeRecord);
        if (record != nullptr && HostInt(record, hostrec::kTemplateType) == kUsableTemplateType &&
            HostWord(record, hostrec::kTemplateWord) != 0 && HostWord(record, hostrec::kTemplateModel) != 0)
            return record;
        node = HostPointer(node, hostrec::kNodeNext);
    }
    return nullptr;
}

// Exact conversion to the host's ANSI code page: a character without an exact equivalent,
// or a result over MAX_PATH (260) bytes, fails. With the UTF-8 system code page (an option of
// current Windows) the first form is refused for its flag and its used-default argument; the form
// valid there converts every character exactly and fails only on an unpaired surrogate.
// Any other code page refuses that second form, so a failure of the first stays a failure.
static bool ToAnsiPath(const wchar_t* path, char (&ansi)[MAX_PATH]) {
    BOOL usedDefault = FALSE;
    const int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, path, -1, ansi, sizeof ansi, nullptr, &usedDefault);
    if (n != 0) return !usedDefault;
    return WideCharToMultiByte(CP_ACP, WC_ERR_INVALID_CHARS, path, -1, ansi, sizeof ansi, nullptr, nullptr) != 0;
}

// Reads, validates and loads the pair of `name` into a newly claimed slot. Returns the model
// handle, or 0 after reporting why there is none. The file buffers are released on return.
static std::uint32_t LoadModelPair(const wchar_t* name) {
    wchar_t mdlPath[MAX_PATH];
    wchar_t texPath[MAX_PATH];
    if (!FormPairPaths(gModModelsDir, name, mdlPath, texPath)) {
        Report(kModelPathTooLongMessage);
        return 0;
    }

    char mdlAnsi[MAX_PATH];
    char texAnsi[MAX_PATH];
    if (!ToAnsiPath(mdlPath, mdlAnsi) || !ToAnsiPath(texPath, texAnsi)) {
        Report(kUnencodablePathMessage);
        return 0;
    }

    // The plug-in's own copies serve the validation only; the engine opens the files itself.
    FileBuffer mdl;
    FileBuffer tex;
    if (!mdl.Read(mdlPath) || !tex.Read(texPath)) {
        Report(kUnreadablePairMessage);
        return 0;
    }
    qelassets::HumanoidModel model;
    std::memset(&model, 0, sizeof model);
    if (!qelassets::ValidateHumanoidMdl(mdl.data, mdl.size, model) ||
        qelassets::ValidateTextureArchive(tex.data, tex.size) == 0) {
        Report(kRejectedPairMessage);
        return 0;
    }

    // Claimed before the engine runs, so that a pair the engine fails on is never tried again.
    ModelCacheSlot& slot = gModelCache[gModelCacheCount];
    ++gModelCacheCount;
    StringCchCopyW(slot.fileName, MAX_PATH, name);

    const std::uint32_t context = HostLoadContext();
    const std::uint32_t loaded = HostLoadModelPair(slot.loadBlock, texAnsi, mdlAnsi);
    const std::uint32_t* block = slot.loadBlock;
    if (loaded != 0 && block[1] != 0 && block[2] != 0 && block[0] != 0 && block[3] == 1) {
        HostModelPairAfterLoad(slot.loadBlock);
        const std::uint32_t* cell = HostModelPairFindModel(slot.loadBlock, model.name);
        if (cell != nullptr) slot.model = *cell;
    }
    // The host's load context is handed back after every attempt, good or not.
    HostSetLoadContext(context);

    if (slot.model == 0) {
        Report(kEngineLoadFailedMessage);
        return 0;
    }
    char line[160];
    StringCchPrintfA(line, sizeof line, kLoadedModelFormat, model.name);
    Report(line);
    return slot.model;
}

// The cache key against a listed name, as the file system compares names: without regard to
// case by the system's upper-case table, and with no character ignored. A locale comparison
// gives some characters no weight (a soft hyphen, a zero-width joiner), so two different files
// of one folder could share a slot; an exact one gives a file renamed only in case a second slot
// and hands a pair that failed to the engine again.
static bool SameName(const wchar_t* key, const wchar_t* name) {
    return CompareStringOrdinal(key, -1, name, -1, TRUE) == CSTR_EQUAL;
}

void SpawnAsset(std::uint32_t entry, std::uint8_t* player) {
    const wchar_t* const name = gEntryFiles[entry];
    const int n = lstrlenW(name);
    if (lstrcmpiW(name + n - 4, kMdlExtension) != 0) {
        Report(kPickMdlEntryMessage);
        return;
    }

    std::uint8_t* const templ = FindHunterTemplate();
    if (templ == nullptr) {
        Report(kNoHunterTemplateMessage);
        return;
    }

    const std::uint8_t* const transformCell = HostPointer(player, hostrec::kPlayerTransformCell);
    const std::uint8_t* const transform =
        transformCell != nullptr ? HostPointer(transformCell, hostrec::kCellTransform) : nullptr;
    if (transform == nullptr || gSpawnedInLevel >= kMaxSpawnsPerLevel) {
        Report(kSpawnLimitMessage);
        return;
    }

    for (std::uint32_t i = 0; i < gModelCacheCount; ++i) {
        if (!SameName(gModelCache[i].fileName, name)) continue;
        if (gModelCache[i].model == 0) {
            Report(kFailedPairMessage);
            return;
        }
        CreateNpc(templ, transform, gModelCache[i].model);
        return;
    }
    if (gModelCacheCount == kModelCacheSlots) {
        Report(kCacheFullMessage);
        return;
    }

    const std::uint32_t model = LoadModelPair(name);
    if (model != 0) CreateNpc(templ, transform, model);
}

void ResetLevelState() {
    gSpawnedInLevel = 0;
    gHuntName[0] = '\0';
    gPackName[0] = '\0';
}
