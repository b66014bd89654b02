#pragma once
// GoogleTest's Windows build keeps thread-local values (the SCOPED_TRACE stack among them) in a
// registry that starts one watcher thread per test thread, the first time that thread uses one.
// Under Wine 8, a thread still starting up while the process exits can kill the process with
// SIGSEGV after every test has passed. StartGoogleTestThread starts the watcher before any test
// runs and returns once it runs Windows code, so no thread is ever starting at exit.

namespace qtest {

void StartGoogleTestThread();

}  // namespace qtest
