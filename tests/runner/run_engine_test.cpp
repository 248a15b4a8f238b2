// The step logic against the simulated PIN-pad's model in virtual time: every fault the model
// can commit gives the verdict and reason a test engineer needs, with no real waiting.

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "model_rig.h"
#include "sim_test_support.h"

namespace kestrova {
namespace {

constexpr const char* kFirmware = ";@expect response <STX>44KT-PP*\n"
                                  ";@expect decoded Firmware/Revision: KT-PP 01.02.03*\n"
                                  "44\n";

TEST(RunEngine, AckAndAMatchingResponsePassAndTheResponseIsAcknowledged) {
    ModelRig rig(kFirmware);
    rig.run();
    const StepResult& result = rig.only();
    EXPECT_EQ(result.verdict, StepVerdict::Pass) << result.reason;
    EXPECT_EQ(result.line, 3);
    EXPECT_EQ(result.command, "44");
    // Passed as the response arrived: the model answers 30 ms after the frame.
    EXPECT_NEAR(result.elapsedMs, 30.0, 1.0);
    EXPECT_EQ(rig.model.hostAcks(), 1);
    EXPECT_EQ(rig.model.hostNaks(), 0);
    EXPECT_TRUE(rig.engine->finished());
    EXPECT_EQ(rig.engine->summary().counts.passed, 1u);
}

TEST(RunEngine, APlainCommandPassesOnItsAckOnceTheLineIsQuiet) {
    ModelRig rig("44\n041\n");
    rig.run();
    ASSERT_EQ(rig.results.size(), 2u);
    EXPECT_EQ(rig.results[0].verdict, StepVerdict::Pass) << rig.results[0].reason;
    // The response (30 ms) and then the quiet time after it.
    EXPECT_NEAR(rig.results[0].elapsedMs, 30.0 + kDefaultQuietMs, 1.0);
    // An SI/SO exchange is over at its EOT, with no quiet time.
    EXPECT_EQ(rig.results[1].verdict, StepVerdict::Pass) << rig.results[1].reason;
    EXPECT_LT(rig.results[1].elapsedMs, 60.0);
}

struct FaultCase {
    const char* name;
    std::function<void(PinPadFaults&)> fault;
    const char* script;
    StepVerdict verdict;
    const char* reason; // a fragment of the failure's reason
    const char* got;    // a fragment of what came, as the window's pane shows it
    const char* shown = ""; // a fragment of what came, as the runner writes it
};

TEST(RunEngine, EachFaultOfTheDeviceGivesItsVerdictAndReason) {
    const FaultCase cases[] = {
        {"nak", [](PinPadFaults& f) { f.nakNext = 1; }, kFirmware, StepVerdict::Fail,
         "the device refused the command", "NAK"},
        {"silence", [](PinPadFaults& f) { f.silent = true; }, kFirmware, StepVerdict::Fail,
         "no ACK within 3000 ms", "nothing"},
        {"wrong LRC", [](PinPadFaults& f) { f.badLrcNext = 1; }, kFirmware, StepVerdict::Fail,
         "wrong LRC (NAK sent)", "[02 34 34", "<ETX> (LRC wrong: 0x"},
        {"wrong LRC, plain", [](PinPadFaults& f) { f.badLrcNext = 1; }, "44", StepVerdict::Fail,
         "wrong LRC", "<STX>44KT-PP"},
        {"split frame",
         [](PinPadFaults& f) {
             f.splitResponse.parts = 4;
             f.splitResponse.delay = 0.05;
         },
         kFirmware, StepVerdict::Pass, "", ""},
        {"split frame never completed",
         [](PinPadFaults& f) {
             f.splitResponse.parts = 2;
             f.splitResponse.delay = 1.5;
         },
         kFirmware, StepVerdict::Fail, "of a frame that never ended", "<STX>44KT"},
        {"late answer within the timeout", [](PinPadFaults& f) { f.lateMs = 2000; }, kFirmware,
         StepVerdict::Pass, "", ""},
        {"late answer", [](PinPadFaults& f) { f.lateMs = 5000; }, kFirmware, StepVerdict::Fail,
         "no response within 3000 ms", "ACK"},
        {"garbage before STX", [](PinPadFaults& f) { f.garbageBeforeStx = "Z\xFF!"; }, kFirmware,
         StepVerdict::Fail, "3 stray bytes on the line", "[5A FF 21]", "[5A FF 21]"},
        {"different response", [](PinPadFaults&) {}, ";@expect response <STX>44KT-PP 09*\n44",
         StepVerdict::Fail, "the response differs", "<STX>44KT-PP 01.02.03<ETX>",
         "<STX>44KT-PP 01.02.03<ETX> (LRC ok) [02 34 34"},
        {"different decoded line", [](PinPadFaults&) {},
         ";@expect decoded Firmware/Revision: XX*\n44", StepVerdict::Fail,
         "the decoded response differs", "decoded \"Firmware/Revision: KT-PP 01.02.03",
         "\" from <STX>44KT-PP 01.02.03<ETX> (LRC ok)"},
        {"expected NAK", [](PinPadFaults& f) { f.nakNext = 1; }, ";@expect nak\n44", StepVerdict::Pass,
         "", ""},
        {"expected NAK, got ACK", [](PinPadFaults&) {}, ";@expect nak\n44", StepVerdict::Fail,
         "the device took the command", "ACK"},
        {"expected silence", [](PinPadFaults& f) { f.silent = true; }, ";@expect silence\n44",
         StepVerdict::Pass, "", ""},
        {"expected silence, got ACK", [](PinPadFaults&) {}, ";@expect silence\n44", StepVerdict::Fail,
         "an answer came where none was expected", "ACK"},
        {"expected EOT on an STX exchange", [](PinPadFaults&) {}, ";@timeout 400\n;@expect eot\n44",
         StepVerdict::Fail, "no EOT within 400 ms", ""},
    };
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.name);
        ModelRig rig(c.script);
        c.fault(rig.model.faults());
        rig.run();
        const StepResult& result = rig.only();
        EXPECT_EQ(result.verdict, c.verdict) << result.reason;
        EXPECT_NE(result.reason.find(c.reason), std::string::npos) << result.reason;
        EXPECT_NE(result.got.find(c.got), std::string::npos) << result.got;
        EXPECT_NE(result.gotShown.find(c.shown), std::string::npos) << result.gotShown;
        if (c.verdict == StepVerdict::Fail) {
            EXPECT_FALSE(result.expected.empty() && result.got.empty());
            EXPECT_EQ(rig.engine->summary().failures.size(), 1u);
        }
    }
}

TEST(RunEngine, AFailedStepDoesNotLeakItsLateAnswerIntoTheNext) {
    // The first step fails at its ACK (a NAK was wanted); its response arrives afterwards and
    // must neither fail nor satisfy the next step.
    ModelRig rig(";@expect nak\n44\n;@expect response <STX>720*\n72\n");
    rig.run();
    ASSERT_EQ(rig.results.size(), 2u);
    EXPECT_EQ(rig.results[0].verdict, StepVerdict::Fail);
    EXPECT_EQ(rig.results[1].verdict, StepVerdict::Pass) << rig.results[1].reason;
    EXPECT_EQ(rig.model.hostAcks(), 2); // both responses acknowledged
}

TEST(RunEngine, SiSoExchangeWithItsEotAndRepeatsCountEveryStep) {
    ModelRig rig(";@repeat 2\n"
                 ";@expect response <SI>02*\n"
                 ";@expect eot\n"
                 "0210123456789ABCDEF\n"
                 ";@pause 100\n"
                 ";@end\n",
                 RunOptions{3, false});
    rig.run();
    ASSERT_EQ(rig.results.size(), 6u);
    for (std::size_t k = 0; k < rig.results.size(); ++k) {
        EXPECT_EQ(rig.results[k].verdict, StepVerdict::Pass) << k << rig.results[k].reason;
        EXPECT_EQ(rig.results[k].index, k + 1);
        EXPECT_EQ(rig.results[k].total, 6u);
    }
    EXPECT_EQ(static_cast<int>(rig.model.receivedFrames().size()), 6);
}

TEST(RunEngine, StopOnFailEndsAtTheFirstFailureAndTellsTheStepsNotRun) {
    ModelRig rig("44\n72\n53\n", RunOptions{2, true});
    rig.model.faults().nakNext = 1;
    rig.run();
    ASSERT_EQ(rig.results.size(), 1u);
    EXPECT_TRUE(rig.engine->finished());
    EXPECT_TRUE(rig.engine->summary().stopped);
    EXPECT_FALSE(rig.engine->summary().interrupted);
    EXPECT_EQ(rig.model.receivedFrames().size(), 1u);
    EXPECT_EQ(rig.notRun(), (std::vector<std::string>{"72", "53", "44", "72", "53"}));
}

TEST(RunEngine, AWaitPortStepWaitsForTheDeviceToRestart) {
    constexpr const char* kRestart = "44\n;@wait-port 5\n72\n53\n";
    struct Case {
        const char* name;
        double goneAfter; // seconds after the restart command; < 0: never
        double backAfter; // seconds after it went; < 0: never
        StepVerdict verdict;
        const char* reason;
        std::vector<std::string> notRun;
    };
    const Case cases[] = {
        {"gone after its answer, back in time", 0.5, 2.0, StepVerdict::Pass, "", {}},
        {"gone before its ACK", 0.01, 2.0, StepVerdict::Pass, "", {}},
        {"never gone", -1.0, -1.0, StepVerdict::Fail,
         "the port did not go away within 5 s (did the command restart the device?)", {}},
        {"not back", 0.5, -1.0, StepVerdict::Fail, "the port did not come back within 5 s", {"53"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModelRig rig(kRestart);
        rig.runUntil(rig.now + 1.0); // 44 passes on its quiet time
        ASSERT_EQ(rig.results.size(), 1u);
        ASSERT_TRUE(rig.engine->waitsForPort());
        const double sent = rig.now;
        if (c.goneAfter >= 0.0) {
            rig.runUntil(sent + c.goneAfter);
            ASSERT_TRUE(rig.engine->waitsForPort());
            rig.unplug();
            EXPECT_TRUE(rig.engine->waitingForPortBack());
            if (c.backAfter >= 0.0) {
                rig.runUntil(rig.now + c.backAfter);
                rig.plugIn();
            }
        }
        rig.run();
        ASSERT_GE(rig.results.size(), 2u);
        const StepResult& restart = rig.results[1];
        EXPECT_EQ(restart.verdict, c.verdict) << restart.reason;
        EXPECT_EQ(restart.reason, c.reason);
        EXPECT_EQ(rig.notRun(), c.notRun);
        if (c.notRun.empty()) {
            EXPECT_EQ(rig.results.size(), 3u); // the run went on
        }
    }
}

TEST(RunEngine, AStopFailsTheStepUnderWayAndSendsNothingMore) {
    ModelRig rig(";@expect silence\n44\n72\n");
    rig.model.faults().silent = true;
    rig.engine->start(rig.now);
    rig.deliver();
    rig.now += 0.5;
    rig.engine->tick(rig.now);
    rig.engine->stop(rig.now, "interrupted");
    rig.deliver();
    ASSERT_EQ(rig.results.size(), 1u);
    EXPECT_EQ(rig.results[0].verdict, StepVerdict::Error);
    EXPECT_EQ(rig.results[0].reason, "stopped: interrupted");
    EXPECT_EQ(rig.engine->summary().counts, (StepCounts{0, 0, 1, 0}));
    EXPECT_TRUE(rig.engine->summary().stopped);
    EXPECT_EQ(rig.model.receivedFrames().size(), 1u);
    EXPECT_FALSE(rig.engine->nextDeadline().has_value());
}

TEST(RunEngine, AStepNeverPassesOnHalfAnAnswerAndTheNextStartsClean) {
    // The answer to 72 comes in two pieces 0.8 s apart; its step gives up at 0.5 s.
    const char* script = ";@timeout 500\n72\n;@timeout 3000\n;@expect response <STX>44KT-PP*\n44\n";
    ModelRig rig(script);
    rig.model.faults().splitResponse.parts = 2;
    rig.model.faults().splitResponse.delay = 0.8;
    rig.run();
    ASSERT_EQ(rig.results.size(), 2u);
    const StepResult& half = rig.results[0];
    EXPECT_EQ(half.verdict, StepVerdict::Fail);
    EXPECT_EQ(half.reason, "answer not complete within 500 ms");
    EXPECT_NE(half.got.find("<STX>7"), std::string::npos) << half.got;
    EXPECT_NE(half.gotShown.find("[02 37"), std::string::npos) << half.gotShown;
    // Both pieces are given up where the trace sees them, and the next step is not blamed.
    EXPECT_EQ(rig.dropped.substr(0, 2), "\x02" "7");
    EXPECT_NE(rig.dropped.find('\x03'), std::string::npos);
    EXPECT_EQ(rig.results[1].verdict, StepVerdict::Pass) << rig.results[1].reason;

    // With nothing expected after the ACK, the same half answer is no pass either.
    ModelRig plain(";@timeout 500\n72\n");
    plain.model.faults().splitResponse.parts = 2;
    plain.model.faults().splitResponse.delay = 0.8;
    plain.run();
    EXPECT_EQ(plain.only().verdict, StepVerdict::Fail);
    EXPECT_EQ(plain.only().reason, "answer not complete within 500 ms");
}

TEST(RunEngine, TheEotThatClosesAnExchangeBelongsToIt) {
    // The SI/SO exchange passes on its response; its EOT comes after the next command went.
    ModelRig rig(";@expect response <SI>02*\n0210123456789ABCDEF\n44\n"
                 ";@expect response <SI>02*\n0210123456789ABCDEF\n;@expect eot\n"
                 "0210123456789ABCDEF\n");
    rig.run();
    ASSERT_EQ(rig.results.size(), 4u);
    for (const StepResult& result : rig.results) {
        EXPECT_EQ(result.verdict, StepVerdict::Pass) << result.line << " " << result.reason;
    }
    // An EOT the step before does not owe still fails a step before its ACK.
    ModelRig stray("44\n");
    stray.model.faults().silent = true;
    stray.engine->start(stray.now);
    stray.deliver();
    stray.engine->received("\x04", stray.now + 0.01);
    stray.deliver();
    ASSERT_EQ(stray.results.size(), 1u);
    EXPECT_EQ(stray.results[0].reason, "EOT before the ACK");
}

TEST(RunEngine, AStoppedRunOfEmptyRepeatsEndsAndListsWhatItCanInBoundedTime) {
    ModelRig rig(";@repeat 1000000000\n;@pause 0\n;@end\n44\n");
    rig.engine->start(rig.now);
    rig.deliver();
    // The engine hands back to its driver between rounds, with the next round due at once.
    for (int k = 0; k < 3; ++k) {
        ASSERT_TRUE(rig.engine->nextDeadline().has_value());
        EXPECT_LE(*rig.engine->nextDeadline(), rig.now);
        rig.engine->tick(rig.now);
    }
    rig.engine->stop(rig.now, "stopped by SIGTERM");
    rig.deliver();
    EXPECT_TRUE(rig.engine->finished());
    // A pass of a block that sent nothing is not read again: the walk reaches the 44 after
    // the billion pauses at once.
    EXPECT_EQ(rig.notRun(), (std::vector<std::string>{"44"}));
}

TEST(RunEngine, TheLastExchangeEndsWithItsEotBeforeTheRunDoes) {
    // The SI/SO exchange passes on its response; the device's EOT follows it.
    ModelRig rig(";@expect response <SI>02*\n0210123456789ABCDEF\n");
    rig.run();
    ASSERT_EQ(rig.results.size(), 1u);
    EXPECT_EQ(rig.results[0].verdict, StepVerdict::Pass) << rig.results[0].reason;
    EXPECT_TRUE(rig.engine->finished());
    // Nothing of the exchange is left for whoever opens the port next.
    EXPECT_FALSE(rig.model.nextDue().has_value());

    // An EOT that never comes holds the end no longer than the step's time.
    ModelRig silent(";@timeout 700\n;@expect response <SI>02*\n0210123456789ABCDEF\n");
    silent.engine->start(silent.now);
    silent.deliver();
    const double start = silent.now;
    while (silent.results.empty() && silent.model.nextDue()) {
        silent.now = *silent.model.nextDue();
        silent.engine->received(silent.model.takeDue(silent.now), silent.now);
        silent.deliver();
    }
    ASSERT_EQ(silent.results.size(), 1u);
    silent.portUp = false; // what the device sends from now on never arrives
    silent.run();
    EXPECT_TRUE(silent.engine->finished());
    EXPECT_LE(silent.now, start + 0.7 + 1e-6);
    EXPECT_EQ(silent.results.size(), 1u);
}

TEST(RunEngine, TheLineDialectExpectsLines) {
    PinPadSettings udv;
    udv.dialect = Dialect::Udv;
    ModelRig pass(";@dialect udv\n;@expect line Kestrova PIN-pad KT-PP*\n/ver\n/get port_name\n",
                  {}, udv);
    pass.run();
    ASSERT_EQ(pass.results.size(), 2u);
    EXPECT_EQ(pass.results[0].verdict, StepVerdict::Pass) << pass.results[0].reason;
    EXPECT_EQ(pass.results[1].verdict, StepVerdict::Pass) << pass.results[1].reason;
    EXPECT_EQ(pass.model.receivedLines(), (std::vector<std::string>{"/ver", "/get port_name"}));

    ModelRig fail(";@dialect udv\n;@expect line nothing like it\n/ver\n", {}, udv);
    fail.run();
    EXPECT_EQ(fail.only().verdict, StepVerdict::Fail);
    EXPECT_EQ(fail.only().reason, "the answer line differs");
    EXPECT_NE(fail.only().got.find("Kestrova PIN-pad"), std::string::npos);
}

} // namespace
} // namespace kestrova

namespace kestrova {
namespace {

// Once the step that tells the unit's identity has its verdict, the engine begins nothing
// more until it is let go: the station asks the store about that unit first. Let go, it goes
// on; refused, it ends with the steps left not run, none of them failed or blamed.
TEST(RunEngine, AHoldAfterTheIdentitySendsNothingMoreUntilLetGoOrRefused) {
    constexpr const char* kScript = ";@ask serial \"Scan the label\" KTPP*\n"
                                    "44\n"
                                    "72\n";
    for (const bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "refused" : "let go");
        ModelRig rig(kScript);
        rig.engine->holdAfterCapture("serial");
        rig.typed = {"KTPP0001"};
        rig.runUntil(rig.now + 60.0);
        ASSERT_EQ(rig.results.size(), 1u);
        EXPECT_EQ(rig.results[0].verdict, StepVerdict::Pass) << rig.results[0].reason;
        EXPECT_TRUE(rig.engine->held());
        EXPECT_FALSE(rig.engine->finished());
        EXPECT_TRUE(rig.model.receivedFrames().empty()) << "nothing sent while held";
        EXPECT_FALSE(rig.engine->nextDeadline().has_value());
        if (refused) {
            rig.engine->refuse(rig.now, "send to repair: failed 1 times (limit 1)");
            rig.deliver();
            EXPECT_TRUE(rig.engine->finished());
            EXPECT_TRUE(rig.engine->summary().stopped);
            EXPECT_FALSE(rig.engine->summary().interrupted);
            EXPECT_EQ(rig.engine->summary().counts, (StepCounts{1, 0, 0, 0}));
            EXPECT_TRUE(rig.model.receivedFrames().empty());
            EXPECT_EQ(rig.notRun(), (std::vector<std::string>{"44", "72"}));
        } else {
            rig.engine->release(rig.now);
            rig.deliver();
            rig.run();
            EXPECT_EQ(rig.results.size(), 3u);
            EXPECT_EQ(rig.model.receivedFrames().size(), 2u);
            EXPECT_FALSE(rig.engine->held());
        }
    }
}

// The hold comes once, with the first step that tells the identity, whether it passed or not.
TEST(RunEngine, TheHoldComesOnceWithTheFirstStepThatTellsTheIdentity) {
    ModelRig rig(";@expect response <STX>XX*\n;@capture serial decoded *DSN=\"{*}\"\n99\n"
                 ";@capture serial decoded *DSN=\"{*}\"\n99\n44\n");
    rig.engine->holdAfterCapture("serial");
    rig.runUntil(rig.now + 60.0);
    ASSERT_EQ(rig.results.size(), 1u);
    EXPECT_EQ(rig.results[0].verdict, StepVerdict::Fail);
    EXPECT_TRUE(rig.engine->held());
    rig.engine->release(rig.now);
    rig.deliver();
    rig.run();
    EXPECT_EQ(rig.results.size(), 3u);
    EXPECT_TRUE(rig.engine->finished());
}

} // namespace
} // namespace kestrova
