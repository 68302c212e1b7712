/*
 * Checks what a scan leaves on disk: the report folder, the pruning of old session files and the
 * JSON lines of a session. The folder comes from an environment variable, which each test points
 * into its own temporary folder before using the code under test. buildPluginReport turns a
 * request and a worker outcome into a record, and the session log writes the records and counts
 * their statuses for the closing summary line.
 */
#include "plugins/ScanReports.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

using namespace TavrelDAWPluginScan;

TEST(ScanReports, QuotedRelativeFolderIsMadeUnderTheWorkingFolder)
{
    tavreltest::TempDir dir;
    // The working folder belongs to the whole process, so it is put back at the end, before the
    // temporary folder goes away.
    const auto previous = juce::File::getCurrentWorkingDirectory();
    dir.file().setAsCurrentWorkingDirectory();
    {
        // The outer blanks and the quotes are dropped, while the space inside the name stays.
        tavreltest::ScopedEnv env("TAVRELDAW_PLUGIN_SCAN_REPORT_DIR", "  'scan reports' ");
        EXPECT_EQ(pluginScanReportFolder(), dir / "scan reports");
        EXPECT_TRUE((dir / "scan reports").isDirectory());
    }
    previous.setAsCurrentWorkingDirectory();
}

// A new session keeps the 20 newest session files and every crash text (up to 20).
TEST(ScanReports, NewSessionKeepsTheTwentyNewestSessionFiles)
{
    tavreltest::TempDir dir;
    tavreltest::ScopedEnv env("TAVRELDAW_PLUGIN_SCAN_REPORT_DIR", dir.file().getFullPathName());
    const auto now = juce::Time::getCurrentTime();
    for (int i = 0; i < 25; ++i)
    {
        auto f = dir / ("PluginScan-old" + juce::String(i) + ".jsonl");
        ASSERT_TRUE(f.replaceWithText("{}\n"));
        // Times are set by hand because files written in a row would be almost equally old. old0
        // is 25 hours old and old24 one hour.
        f.setLastModificationTime(now - juce::RelativeTime::hours(25 - i)); // old24 is the newest
    }
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE((dir / ("t" + juce::String(i) + ".crash.txt")).replaceWithText("stack"));
    // Constructing the log does the pruning: 25 - 20 = 5 files go, old0 to old4.
    ScanSessionLog log;
    EXPECT_EQ(dir.file().findChildFiles(juce::File::findFiles, false, "PluginScan-*.jsonl").size(), 20);
    EXPECT_FALSE((dir / "PluginScan-old4.jsonl").exists());
    EXPECT_TRUE((dir / "PluginScan-old5.jsonl").exists());
    EXPECT_EQ(dir.file().findChildFiles(juce::File::findFiles, false, "*.crash.txt").size(), 3);
}

TEST(ScanReports, PluginAndSummaryLinesCountStatuses)
{
    tavreltest::TempDir dir;
    tavreltest::ScopedEnv env("TAVRELDAW_PLUGIN_SCAN_REPORT_DIR", dir.file().getFullPathName());
    ScanSessionLog log;
    ScanRequest request;
    request.token = "tok";
    request.format = "VST3";
    request.path = "/p.vst3";
    WorkerOutcome crashed;
    crashed.kind = outcomeConnectionLost;
    crashed.lastStage = "activate";
    crashed.lastCall = "VST3 IAudioProcessor::setupProcessing";
    crashed.lastCode = "0";
    WorkerOutcome garbage; // a reply that was not XML
    garbage.kind = outcomeResult;
    WorkerOutcome silent;
    silent.kind = outcomeTimedOut;
    // The crash goes in twice so that its count differs from the others. Four records and the
    // summary make the five lines expected below.
    for (const auto* outcome : { &crashed, &garbage, &silent, &crashed })
        log.appendPluginRecord(
            *buildPluginReport(request, *outcome, probePluginEnvironment("/p.vst3", nullptr), nullptr));
    log.appendSummaryRecord("VST3");
    juce::StringArray lines;
    log.getSessionFile().readLines(lines);
    // Drops the empty entry that a final line break can leave.
    lines.removeEmptyStrings();
    ASSERT_EQ(lines.size(), 5);
    const auto first = juce::JSON::parse(lines[0]);
    EXPECT_EQ(first["status"].toString(), "crash");
    EXPECT_EQ(first["failureStage"].toString(), "activate");
    EXPECT_EQ(first["failureCall"].toString(), "VST3 IAudioProcessor::setupProcessing");
    EXPECT_EQ(first["stack"].toString(), "stack unavailable; worker crashed before a stack could be captured");
    EXPECT_EQ(first["requestedPath"].toString(), "/p.vst3");
    EXPECT_EQ(juce::JSON::parse(lines[1])["errorCode"].toString(), "empty_result");
    // The code contains the timeout in force, so this relies on TAVRELDAW_PLUGIN_SCAN_TIMEOUT_MS
    // not being set to another value where the tests run.
    EXPECT_EQ(juce::JSON::parse(lines[2])["errorCode"].toString(), "timeout_120000ms");
    const auto summary = juce::JSON::parse(lines[4]);
    EXPECT_EQ(summary["recordType"].toString(), "summary");
    // Counts are kept by status, not by error code: the empty result is counted as
    // host_internal_error.
    EXPECT_EQ((int) summary["counts"]["crash"], 2);
    EXPECT_EQ((int) summary["counts"]["host_internal_error"], 1);
    EXPECT_EQ((int) summary["counts"]["timeout"], 1);
}
