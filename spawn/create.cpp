// NPC creation: the loaded model is put into the hunter template for the length of one
// HostCreateEntity call, the new entity is named, counted and either left static or wired
// as a hunter, and the spawn ends with one report that carries the NPC's health.

// The float nearest to 1.65 (0x3FD33333): how far in front of the player the NPC stands.
constexpr float SpawnDistance = 1.65f;

// Truncation toward zero; NaN and values outside the 32-bit range give INT32_MIN. The range
// test comes first because converting an out-of-range float is undefined.
static std::int32_t TruncateHealth(float health) {
    if (!(health >= -2147483648.0f && health < 2147483648.0f)) return INT32_MIN;
    return static_cast<std::int32_t>(health);
}

// The template's head is kept only for the head-less template "no_hed" (any case).
static bool KeepsHead(const char* headName) {
    return headName != nullptr && lstrcmpiA(headName, "no_hed") == 0;
}

static void CreateNpc(std::uint8_t* templ, const std::uint8_t* transform, std::uint32_t model) {
    // In front of the player at the player's height, each operation in single precision.
    float position[4];
    const float dx = SpawnDistance * HostFloat(transform, 96);
    const float dy = SpawnDistance * HostFloat(transform, 100);
    position[0] = HostFloat(transform, 112) + dx;
    position[1] = HostFloat(transform, 116) + dy;
    position[2] = HostFloat(transform, 120);
    position[3] = 1.0f;

    // Every attempt spends a serial, also one that the engine refuses.
    ++gSpawnSerial;
    const std::uint32_t serial = gSpawnSerial;
    char entityName[48];
    StringCchPrintfA(entityName, sizeof entityName, "QELCustomNPC%u(hunter)", serial);

    // Swap the model in (and the head out) for the create call only.
    const std::uint32_t word = HostWord(templ, 12);
    const std::uint32_t heldModel = HostWord(templ, 32);
    const std::uint32_t heldHeadWord = HostWord(templ, 420);
    std::uint8_t* const heldHeadName = HostPointer(templ, 416);
    if (!KeepsHead(reinterpret_cast<const char*>(heldHeadName))) {
        SetHostWord(templ, 420, 0);
        SetHostPointer(templ, 416, nullptr);
    }
    SetHostWord(templ, 32, model);
    std::uint8_t* const entity = HostCreateEntity(entityName, word, position);
    SetHostWord(templ, 32, heldModel);
    SetHostWord(templ, 420, heldHeadWord);
    SetHostPointer(templ, 416, heldHeadName);

    if (entity == nullptr) {
        Report("The engine refused to create this NPC.");
        return;
    }
    ++gSpawnedInLevel;
    HostEntityVirtualOp25(entity, 0);

    const char* message = "Static NPC spawned.";
    bool motionStep = true;
    if (gHunterBehaviour) {
        if (WireHunter(entity, entityName, serial)) {
            message = "Hunter spawned with a hunt-player goal.";
            motionStep = false;
        } else {
            message = "NPC spawned. A leader or player AI target is unavailable.";
        }
    }
    if (motionStep) {
        std::uint8_t* const motion = HostPointer(entity, 120);
        if (motion != nullptr) {
            std::memset(entity + 1168, 0, 8);
            SetHostWord(motion, 44, 1);
        } else {
            message = "NPC spawned. The engine did not initialize motion state.";
        }
    }

    char line[160];
    StringCchPrintfA(line, sizeof line, "%s HP %d.", message, TruncateHealth(HostFloat(entity, 124)));
    Report(line);
}
