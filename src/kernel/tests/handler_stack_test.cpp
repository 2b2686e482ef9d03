// Open CASCADE's error handlers in the kernel's own per-thread stack: a jump after a signal
// lands in the newest block of the thread it happened on, on many threads at once, and a block
// that has ended is gone from the stack.

#include <gtest/gtest.h>

#include <Standard_ErrorHandler.hxx>
#include <Standard_Failure.hxx>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

// Jumps the way a signal inside a block does (not a C++ throw) and reports which block's
// catch received it and with which message.
std::string jumpInNestedBlocks(const std::string& message) {
  std::string caught;
  try {
    OCC_CATCH_SIGNALS
    try {
      OCC_CATCH_SIGNALS
      Handle(Standard_Failure) failure = new Standard_Failure(message.c_str());
      failure->Jump();
      caught = "nothing";
    } catch (const Standard_Failure& e) {
      caught = std::string("inner: ") + e.GetMessageString();
    }
    // The outer block is still there after the inner one has handled its jump.
    if (!Standard_ErrorHandler::IsInTryBlock()) caught += " (outer block lost)";
  } catch (const Standard_Failure& e) {
    caught = std::string("outer: ") + e.GetMessageString();
  }
  return caught;
}

TEST(HandlerStack, JumpsLandInTheNewestBlockOfTheirOwnThread) {
  EXPECT_FALSE(Standard_ErrorHandler::IsInTryBlock());
  EXPECT_EQ(jumpInNestedBlocks("first"), "inner: first");
  EXPECT_FALSE(Standard_ErrorHandler::IsInTryBlock());

  // Threads interleave their blocks; each jump must reach its own thread's block, never one
  // that another thread opened or already closed.
  constexpr int threads = 8;
  constexpr int rounds = 2000;
  std::atomic<int> wrong{0};
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([t, &wrong] {
      for (int i = 0; i < rounds; ++i) {
        const std::string message = std::to_string(t) + "/" + std::to_string(i);
        if (jumpInNestedBlocks(message) != "inner: " + message) ++wrong;
        if (Standard_ErrorHandler::IsInTryBlock()) ++wrong;
      }
    });
  }
  for (auto& w : workers) w.join();
  EXPECT_EQ(wrong.load(), 0);
}

TEST(HandlerStack, AnEndedBlockLeavesNoHandlerBehind) {
  {
    OCC_CATCH_SIGNALS
    EXPECT_TRUE(Standard_ErrorHandler::IsInTryBlock());
    std::thread([] { EXPECT_FALSE(Standard_ErrorHandler::IsInTryBlock()); }).join();
  }
  EXPECT_FALSE(Standard_ErrorHandler::IsInTryBlock());
  // A C++ exception leaving a block unwinds it as well.
  try {
    OCC_CATCH_SIGNALS
    throw Standard_Failure("thrown");
  } catch (const Standard_Failure&) {
  }
  EXPECT_FALSE(Standard_ErrorHandler::IsInTryBlock());
}

}  // namespace
