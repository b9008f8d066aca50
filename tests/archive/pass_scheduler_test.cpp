// The archives of a pass side by side: whatever the threads do, what meets keeps its order,
// what cannot be known runs alone, and the first error in the pass's order is the one raised.
#include "archive/pass_scheduler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace dorvane {
namespace {

std::vector<NativeString> Keys(const std::vector<std::string>& texts) {
  std::vector<NativeString> keys;
  for (const std::string& text : texts) keys.emplace_back(text.begin(), text.end());
  return keys;
}

TEST(RunPassTest, WhatMeetsKeepsItsOrderAndTheFirstErrorInOrderIsRaised) {
  struct Plan {
    std::optional<std::vector<std::string>> places;
    bool fails;
  };
  const std::vector<Plan> plans = {
      {std::vector<std::string>{"a", "d/x"}, false},
      {std::vector<std::string>{"b"}, false},
      {std::vector<std::string>{"d"}, false},  // meets the first: a file where it needs a folder
      {std::nullopt, false},                   // alone
      {std::vector<std::string>{"c"}, true},
      {std::vector<std::string>{"e"}, true},
  };
  for (const size_t threads : {1, 2, 8}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    std::mutex mutex;
    std::vector<std::string> events;
    const auto log = [&](const std::string& event) {
      std::lock_guard<std::mutex> lock(mutex);
      events.push_back(event);
    };
    std::vector<PassJob> jobs;
    for (size_t i = 0; i < plans.size(); ++i) {
      std::optional<std::vector<NativeString>> places;
      if (plans[i].places) places = Keys(*plans[i].places);
      jobs.push_back({places, [&, i] {
                        log("start " + std::to_string(i));
                        std::this_thread::sleep_for(std::chrono::milliseconds(10));
                        log("end " + std::to_string(i));
                        if (plans[i].fails) throw std::runtime_error("job " + std::to_string(i));
                      }});
    }
    try {
      RunPass(jobs, threads);
      ADD_FAILURE() << "no error raised";
    } catch (const std::runtime_error& error) {
      EXPECT_STREQ(error.what(), "job 4");
    }
    const auto at = [&](const std::string& event) {
      const auto found = std::find(events.begin(), events.end(), event);
      EXPECT_NE(found, events.end()) << event;
      return found - events.begin();
    };
    EXPECT_EQ(events.size(), 2 * plans.size());  // every job ran, the failing ones too
    EXPECT_LT(at("end 0"), at("start 2"));
    for (const char* before : {"end 0", "end 1", "end 2"}) EXPECT_LT(at(before), at("start 3"));
    for (const char* after : {"start 4", "start 5"}) EXPECT_LT(at("end 3"), at(after));
  }
}

}  // namespace
}  // namespace dorvane
