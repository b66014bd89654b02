#include "tests/wine/runner/gtest_thread.h"

#include <windows.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace {

HANDLE gThreadRuns;

// Called by the loader on each new thread once Wine has set the thread up, before the
// thread's own function: from here on its exit is an ordinary one.
void NTAPI OnThreadEvent(PVOID, DWORD reason, PVOID) {
    if (reason == DLL_THREAD_ATTACH && gThreadRuns) SetEvent(gThreadRuns);
}

int CountOwnThreads() {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return -1;
    int count = 0;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
        if (entry.th32OwnerProcessID == GetCurrentProcessId()) ++count;
    CloseHandle(snapshot);
    return count;
}

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "test runner: %s\n", what);
    std::exit(1);
}

}  // namespace

// The executable's TLS callback list, which the loader calls on thread start and end.
extern "C" __attribute__((section(".CRT$XLF"), used)) const PIMAGE_TLS_CALLBACK qtestThreadEvents = OnThreadEvent;

namespace qtest {

void StartGoogleTestThread() {
    gThreadRuns = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!gThreadRuns) Fail("cannot create an event");
    const int before = CountOwnThreads();
    { SCOPED_TRACE("starts GoogleTest's thread-local watcher"); }
    const int after = CountOwnThreads();
    if (before < 0 || after < 0) Fail("cannot list this process's threads");
    // The watcher is created and resumed inside the trace's constructor: it exists by now.
    if (after != before + 1) Fail("GoogleTest started no watcher thread for its thread-local values");
    if (WaitForSingleObject(gThreadRuns, INFINITE) != WAIT_OBJECT_0) Fail("waiting for the watcher thread failed");
}

}  // namespace qtest
