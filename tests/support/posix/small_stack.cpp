/*
 * Runs one library call on a pthread with a limited stack and brings its outcome or exception back
 * to the caller. CallOnSmallStack wraps the call in a ThreadRun, RunOnSmallStack starts and joins
 * the thread, and RunBody executes the body there. The ThreadRun and the outcome live on the
 * caller's stack, so the join must come before either is read or goes away.
 */
#include "small_stack.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <exception>
#include <functional>

#include "library_fixture.h"

namespace dorvane::testing {
namespace {

struct ThreadRun {
  std::function<void()> body;
  std::exception_ptr error;  // what the body raised, to be raised again on the caller's thread
};

void* RunBody(void* argument) {
  auto* run = static_cast<ThreadRun*>(argument);
  try {
    run->body();
  } catch (...) {
    // An exception leaving a thread's start function would end the whole program, so it is stored
    // for the joining thread.
    run->error = std::current_exception();
  }
  return nullptr;
}

/// Runs body on a new thread with a small stack and waits for it.
void RunOnSmallStack(ThreadRun& run) {
  pthread_attr_t attributes;
  ASSERT_EQ(pthread_attr_init(&attributes), 0);
  pthread_t thread;
  const bool started = pthread_attr_setstacksize(&attributes, kSmallStackBytes) == 0 &&
                       pthread_create(&thread, &attributes, RunBody, &run) == 0;
  // Destroyed before the assertion, which returns on failure; a thread already started does not
  // need the attributes any more.
  pthread_attr_destroy(&attributes);
  ASSERT_TRUE(started) << "cannot start a thread with a stack of " << kSmallStackBytes << " bytes";
  pthread_join(thread, nullptr);
  if (run.error) std::rethrow_exception(run.error);
}

}  // namespace

host::CallOutcome CallOnSmallStack(const std::string& method,
                                   const std::vector<std::string>& args) {
  host::CallOutcome outcome;
  ThreadRun run{[&] {
                  std::vector<std::u16string> texts;
                  for (const std::string& arg : args) texts.push_back(host::Utf16(arg));
                  // Both objects are made inside the body, so creating and destroying them also
                  // happens on the small stack.
                  host::HostMemory memory;
                  host::Component object(TheLibrary(), memory);
                  outcome = object.Call(host::Utf16(method), texts);
                },
                nullptr};
  RunOnSmallStack(run);
  return outcome;
}

}  // namespace dorvane::testing
