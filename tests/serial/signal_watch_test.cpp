// SignalWatch as a program under Ctrl+C meets it: the first signal calls its handler once, from
// the event loop; each later one calls the second handler once, always after the first's call,
// even when they all came before the loop turned, a later hangup excepted; without a second
// handler they are ignored.
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "SignalWatch.h"

namespace kvl {
namespace {

TEST(SignalWatch, TheFirstSignalIsToldOnceAndEachLaterOneApart) {
    struct Case {
        const char* what;
        bool withLater;
        std::vector<std::vector<int>> rounds;  // signals raised, the event loop turning after each
        std::vector<std::string> calls;
    };
    const std::vector<Case> cases = {
        {"one handler", false, {{SIGINT, SIGINT}, {SIGTERM}}, {"first"}},
        {"all at once", true, {{SIGINT, SIGTERM, SIGINT}}, {"first", "later", "later"}},
        {"one a turn", true, {{SIGTERM}, {SIGINT}, {SIGINT}}, {"first", "later", "later"}},
        {"just one", true, {{SIGTERM}}, {"first"}},
        // A closed session may hang up twice (the shell passes its hangup on to its jobs, the
        // kernel sends another as the shell goes), or a SIGTERM and a hangup together: no one
        // asked to leave sooner, and a restore under way goes on.
        {"a hangup, then another", true, {{SIGHUP}, {SIGHUP}}, {"first"}},
        {"a SIGTERM and a hangup", true, {{SIGTERM, SIGHUP}}, {"first"}},
        {"a hangup, then Ctrl+C", true, {{SIGHUP}, {SIGINT}}, {"first", "later"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> calls;
        const SignalWatch watch([&] { calls.push_back("first"); },
                                c.withLater
                                    ? std::function<void()>([&] { calls.push_back("later"); })
                                    : std::function<void()>());
        for (const std::vector<int>& round : c.rounds) {
            for (int signalNumber : round) std::raise(signalNumber);
            QTest::qWait(30);
        }
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(watch.caught(), c.rounds.front().front()) << "the first signal's number";
        EXPECT_GE(SignalWatch::pendingDescriptor(), 0);
    }
    EXPECT_EQ(SignalWatch::pendingDescriptor(), -1) << "no watch lives";
}

// A hangup (the terminal or the ssh session closed) is watched as SIGINT and SIGTERM are, so
// that a program ends as cleanly as after Ctrl+C; one ignored when the watch began (nohup)
// stays ignored. The disposition before the watch comes back after it.
TEST(SignalWatch, AHangupIsToldAsTheOthersAreUnlessItWasIgnored) {
    for (const bool ignored : {false, true}) {
        SCOPED_TRACE(ignored ? "ignored, as under nohup" : "default");
        struct sigaction before {};
        struct sigaction set {};
        set.sa_handler = ignored ? SIG_IGN : SIG_DFL;
        sigemptyset(&set.sa_mask);
        ::sigaction(SIGHUP, &set, &before);
        {
            int calls = 0;
            const SignalWatch watch([&] { ++calls; });
            struct sigaction during {};
            ::sigaction(SIGHUP, nullptr, &during);
            if (ignored) {
                EXPECT_EQ(during.sa_handler, SIG_IGN);
            } else {
                ASSERT_NE(during.sa_handler, SIG_DFL) << "a hangup would end the program at once";
                ASSERT_NE(during.sa_handler, SIG_IGN);
                std::raise(SIGHUP);
                QTest::qWait(30);
                EXPECT_EQ(calls, 1);
                EXPECT_EQ(watch.caught(), SIGHUP);
            }
        }
        struct sigaction after {};
        ::sigaction(SIGHUP, nullptr, &after);
        EXPECT_EQ(after.sa_handler, ignored ? SIG_IGN : SIG_DFL);
        ::sigaction(SIGHUP, &before, nullptr);
    }
}

}  // namespace
}  // namespace kvl
