// The process's signal state, each case in a process of its own (a death
// test's child), since the handlers are installed once per process and stay.
#include "platform/posix/process_signals.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace tilkicano {
namespace {

/// Notes what the signals asked for, and says on the standard error that the
/// terminal was given back.
struct NotingActions : SignalActions {
  void giveBack() override {
    log += "giveBack ";
    std::fputs("given back\n", stderr);
  }
  void takeBack() override { log += "takeBack "; }
  void repaint() override { log += "repaint "; }
  std::string log;
};

TEST(ProcessSignalsDeathTest, ASecondInstallStopsTheProcessWithAMessage) {
  EXPECT_DEATH(
      {
        ProcessSignals::install();
        ProcessSignals::install();
      },
      "installed twice");
}

TEST(ProcessSignalsDeathTest, AnEndingSignalGivesTheTerminalBackAndEndsByThatSignal) {
  for (const int signal : {SIGTERM, SIGHUP}) {
    EXPECT_EXIT(
        {
          ProcessSignals& signals = ProcessSignals::install();
          NotingActions actions;
          raise(signal);
          signals.checkpoint(actions);
          std::exit(0);  // not reached
        },
        testing::KilledBySignal(signal), "given back")
        << signal;
  }
}

TEST(ProcessSignalsDeathTest, NotedSignalsWaitForACheckpointAndAreActedOnThere) {
  // The child prints what each checkpoint did; the break is kept for the
  // keyboard, a size change repaints, a continue takes back and repaints once.
  EXPECT_EXIT(
      {
        ProcessSignals& signals = ProcessSignals::install();
        NotingActions actions;
        std::string seen;
        const auto look = [&](const char* name) {
          seen += std::string(name) + (signals.pending() ? " pending: " : " quiet: ");
          signals.checkpoint(actions);
          seen += actions.log + (signals.takeBreak() ? "break" : "") + ";";
          actions.log.clear();
        };
        look("nothing");
        raise(SIGWINCH);
        look("resized");
        raise(SIGINT);
        look("interrupted");
        raise(SIGCONT);
        raise(SIGWINCH);
        look("continued and resized");
        signals.endIfAsked(actions);
        raise(SIGWINCH);
        signals.endIfAsked(actions);  // mid-frame: a resize waits
        look("resized mid-frame");
        std::fprintf(stderr, "%s\n", seen.c_str());
        std::exit(0);
      },
      testing::ExitedWithCode(0),
      "nothing quiet: ;"
      "resized pending: repaint ;"
      "interrupted pending: break;"
      "continued and resized pending: takeBack repaint ;"
      "resized mid-frame pending: repaint ;");
}

// Fatal signals without a core file, so that no child leaves one behind.
TEST(ProcessSignalsDeathTest, TheEmergencyPathWritesThePreparedBytesOnAFatalSignalOrAtExit) {
  const auto prepared = [] {
    ProcessSignals& signals = ProcessSignals::install();
    signals.prepareEmergency({}, 2, "restored\n");  // the standard error shows them
    signals.oweBytes(true);
    return &signals;
  };
  EXPECT_EXIT(
      {
        prepared();
        raise(SIGALRM);
      },
      testing::KilledBySignal(SIGALRM), "restored");
  EXPECT_EXIT(
      {
        prepared();
        raise(SIGUSR1);
      },
      testing::KilledBySignal(SIGUSR1), "restored");
  EXPECT_EXIT(
      {
        prepared();
        std::exit(3);
      },
      testing::ExitedWithCode(3), "restored");
  // Given back by the normal path: nothing is owed any more.
  EXPECT_EXIT(
      {
        prepared()->oweBytes(false);
        std::fputs("clean\n", stderr);
        raise(SIGUSR2);
      },
      testing::KilledBySignal(SIGUSR2), "^clean\n$");
}

}  // namespace
}  // namespace tilkicano
