/// \file key_wait_test.cpp
/// The final key wait under a signal whose handler returns, as a library's or a debugger's may:
/// the signal interrupts the read, and the wait goes on until the key comes, at a terminal and
/// from a pipe. Built into the unit tests, run alone, and into the collective tests, run under
/// the launcher on every rank.
#include "common.h"
#include "run.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

std::atomic<int> SignalsTaken{0};

void TakeSignal(int) { SignalsTaken++; }

// Signals sent into the wait, one at a time, each once the one before has been taken.
const int SignalsSent = 5;
const auto SignalGap = std::chrono::milliseconds(20);
const auto Patience = std::chrono::seconds(20);

// Standard input on the descriptor given, and SIGUSR1 caught by a handler that returns, without
// SA_RESTART, so that it makes a blocked read fail with EINTR; both put back at the end.
class KeyWait : public testing::Test {
 protected:
  void Use(int input) {
    SavedInput = dup(STDIN_FILENO);
    ASSERT_GE(SavedInput, 0);
    ASSERT_EQ(dup2(input, STDIN_FILENO), STDIN_FILENO);
    clearerr(stdin);
    struct sigaction Catch = {};
    Catch.sa_handler = TakeSignal;
    sigemptyset(&Catch.sa_mask);
    ASSERT_EQ(sigaction(SIGUSR1, &Catch, &SavedAction), 0);
    SignalsTaken = 0;
  }

  void TearDown() override {
    if (SavedInput < 0) return;
    sigaction(SIGUSR1, &SavedAction, nullptr);
    dup2(SavedInput, STDIN_FILENO);
    close(SavedInput);
    clearerr(stdin);
  }

  // Runs the wait on this thread while another, once ready() holds, sends the signals into it
  // and then types the key on typing; checks that the wait outlasts the signals and ends on the key.
  template <typename Ready>
  void ExpectWaitOutlastsSignals(Ready ready, int typing) {
    std::atomic<bool> Ended{false}, EndedEarly{false}, TimedOut{false};
    pthread_t Waiting = pthread_self();
    std::thread Sender([&] {
      auto Deadline = std::chrono::steady_clock::now() + Patience;
      while (!ready() && std::chrono::steady_clock::now() < Deadline)
        std::this_thread::sleep_for(SignalGap);
      for (int Sent = 1; Sent <= SignalsSent && !Ended; Sent++) {
        std::this_thread::sleep_for(SignalGap);
        pthread_kill(Waiting, SIGUSR1);
        while (SignalsTaken < Sent && std::chrono::steady_clock::now() < Deadline)
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      std::this_thread::sleep_for(SignalGap);
      EndedEarly = Ended.load();
      TimedOut = std::chrono::steady_clock::now() >= Deadline;
      EXPECT_EQ(write(typing, "x", 1), 1);
    });
    WaitForKeyPress();
    Ended = true;
    Sender.join();
    EXPECT_FALSE(TimedOut) << "the wait was not ready, or the signals were not taken, in time";
    EXPECT_FALSE(EndedEarly) << "a signal whose handler returns ended the wait";
    EXPECT_EQ(SignalsTaken, SignalsSent);
  }

  int SavedInput = -1;
  struct sigaction SavedAction = {};
};

bool InLineMode(int terminal) {
  termios Modes;
  return tcgetattr(terminal, &Modes) == 0 && (Modes.c_lflag & ICANON) != 0;
}

TEST_F(KeyWait, AtATerminalOutlastsASignalWhoseHandlerReturns) {
  int Master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(Master, 0);
  ASSERT_EQ(grantpt(Master), 0);
  ASSERT_EQ(unlockpt(Master), 0);
  int Slave = open(ptsname(Master), O_RDWR | O_NOCTTY);
  ASSERT_GE(Slave, 0);
  Use(Slave);
  // The wait holds the terminal without line editing while it reads.
  ExpectWaitOutlastsSignals([&] { return !InLineMode(Slave); }, Master);
  EXPECT_TRUE(InLineMode(Slave)) << "the terminal was left without line editing";
  close(Slave);
  close(Master);
}

TEST_F(KeyWait, FromAPipeOnTheRootOutlastsASignalWhoseHandlerReturns) {
  if (ProcRank != 0) GTEST_SKIP() << "only the root reads a pipe in the wait";
  int Pipe[2];
  ASSERT_EQ(pipe(Pipe), 0);
  Use(Pipe[0]);
  ExpectWaitOutlastsSignals([] { return true; }, Pipe[1]);
  close(Pipe[0]);
  close(Pipe[1]);
}

}  // namespace
