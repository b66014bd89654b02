/*
 * Turns the outcome of a file read into its words and its JSON key, and a file's size into an
 * outcome. One table holds both strings, so the text and the key of a status come from the same
 * row. The size checks work on the number alone and open nothing.
 */
#include "tools/check/read_status.h"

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
};

const ReadRow& RowOf(ReadStatus status) {
    for (const ReadRow& row : kReadRows)
        if (row.status == status) return row;
    // A status without a row falls back to the last one, Failed, so that row has to stay at the
    // end.
    return kReadRows[sizeof kReadRows / sizeof kReadRows[0] - 1];
}

}  // namespace

ReadStatus SizeStatus(std::uint64_t size) {
    if (size == 0) {
        return ReadStatus::Empty;
    }
    if (size > kMaxFileBufferSize) {
        return ReadStatus::TooLarge;
    }
    return ReadStatus::Ok;
}

const char* ReadStatusText(ReadStatus status) { return RowOf(status).text; }

const char* ReadStatusKey(ReadStatus status) { return RowOf(status).key; }

// A status not named here counts as an I/O error, Missing and Loop among them.
bool IsIoError(ReadStatus status) {
    return status != ReadStatus::Ok && status != ReadStatus::NotAFile && status != ReadStatus::Empty &&
           status != ReadStatus::TooLarge;
}

// Unlike in SizeStatus, zero bytes pass as Ok.
ReadStatus GameSizeStatus(std::uint64_t size) {
    return size > kMaxGameFileSize ? ReadStatus::TooLarge : ReadStatus::Ok;
}

}  // namespace qelcheck
