// The read outcomes' words and JSON keys, and the readers' size decisions.
#include "tools/check/core/read_status.h"

namespace qelcheck {
namespace {

// One row per read outcome: its JSON key and its words.
struct ReadRow {
    ReadStatus status;
    const char* key;
    const char* text;
};
constexpr ReadRow kReadRows[] = {
    {ReadStatus::Ok, "ok", "read"},
    {ReadStatus::Missing, "missing", "no such file"},
    {ReadStatus::NotAFile, "not a file", "not a file"},
    {ReadStatus::Empty, "empty", "empty file"},
    {ReadStatus::TooLarge, "too large", "larger than 33554432 bytes"},
    {ReadStatus::Loop, "link loop", "its name leads through a loop of symbolic links"},
    {ReadStatus::NameTooLong, "name too long", "its name is too long for the system"},
    {ReadStatus::Permission, "permission denied", "permission denied: it cannot be opened for reading"},
    {ReadStatus::Failed, "unreadable", "cannot be read"},
    {ReadStatus::Outside, "outside", "a symbolic link that leads out of the game's folder, not followed"},
};

// RowOf falls back to this row by its index, so the build stops if the rows before it no longer
// match the enum's order.
static_assert(kReadRows[static_cast<int>(ReadStatus::Failed)].status == ReadStatus::Failed);

const ReadRow& RowOf(ReadStatus status) {
    for (const ReadRow& row : kReadRows)
        if (row.status == status) return row;
    // A status without a row is worded as Failed, so the callers always get a row to read from.
    return kReadRows[static_cast<int>(ReadStatus::Failed)];
}

}  // namespace

ReadStatus SizeStatus(std::uint64_t size, std::uint64_t limit) {
    if (size == 0) {
        return ReadStatus::Empty;
    }
    // The limit itself still passes: with the default, 33554432 bytes are Ok and 33554433 are
    // TooLarge.
    if (size > limit) {
        return ReadStatus::TooLarge;
    }
    return ReadStatus::Ok;
}

const char* ReadStatusText(ReadStatus status) { return RowOf(status).text; }

std::string ReadStatusText(ReadStatus status, std::uint64_t limit) {
    // The table's words hold the default limit as fixed text, so another limit has to be put in
    // here: 1000 gives "larger than 1000 bytes".
    if (status == ReadStatus::TooLarge) return "larger than " + std::to_string(limit) + " bytes";
    return ReadStatusText(status);
}

const char* ReadStatusKey(ReadStatus status) { return RowOf(status).key; }

bool IsIoError(ReadStatus status) {
    // The exceptions are listed rather than the errors, so a status added to the enum counts as an
    // I/O error until it is named here.
    return status != ReadStatus::Ok && status != ReadStatus::NotAFile && status != ReadStatus::Empty &&
           status != ReadStatus::TooLarge;
}

ReadStatus GameSizeStatus(std::uint64_t size) {
    // Exactly 268435456 bytes is still Ok.
    return size > kMaxGameFileSize ? ReadStatus::TooLarge : ReadStatus::Ok;
}

}  // namespace qelcheck
