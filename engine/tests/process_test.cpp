/*
 * Runs real programs through process::run and checks what reaches the child and what comes back.
 * It covers arguments passed with no shell processing, stdout and stderr each discarded or
 * captured, empty standard input, exit codes kept apart from killing signals, and lookup through
 * PATH. run_ok records a non-fatal failure when the launch itself fails and returns an empty
 * Output, so the test carries on.
 */
#include "vantu/process.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "vantu/temp_dir.hpp"

namespace vantu::process {
namespace {

namespace fs = std::filesystem;

Output run_ok(const Command& command) {
  auto output = run(command);
  EXPECT_TRUE(output.has_value()) << (output ? "" : output.error().display_alternate());
  return output ? std::move(*output) : Output{};
}

TEST(Process, ArgumentsReachTheChildUnchanged) {
  const std::vector<std::string> args = {"plain", "two words", "'quoted'", "$HOME", "a;b|c",
                                         "",      "-n",        "\xC3\xA9", "*"};
  // printf reuses its format for each remaining argument, so "%s|" prints every argument followed
  // by a bar; metacharacters, an empty string and "-n" would all be altered by a shell.
  std::vector<std::string> printf_args = {"%s|"};
  printf_args.insert(printf_args.end(), args.begin(), args.end());
  Output out = run_ok({.program = "printf", .args = printf_args, .stdout_mode = Stream::Capture});
  std::string expected;
  for (const auto& a : args) expected += a + "|";
  EXPECT_EQ(out.stdout_bytes, expected);
  EXPECT_TRUE(out.status.success());
}

TEST(Process, StreamsAreDiscardedOrCaptured) {
  const std::vector<std::string> script = {"-c", "printf out; printf err >&2"};
  struct Case {
    Stream out_mode, err_mode;
    std::string out, err;
  };
  // All four mode combinations; a discarded stream must come back as an empty string.
  for (const Case& c : std::vector<Case>{{Stream::Discard, Stream::Discard, "", ""},
                                         {Stream::Capture, Stream::Discard, "out", ""},
                                         {Stream::Discard, Stream::Capture, "", "err"},
                                         {Stream::Capture, Stream::Capture, "out", "err"}}) {
    Output out = run_ok(
        {.program = "sh", .args = script, .stdout_mode = c.out_mode, .stderr_mode = c.err_mode});
    EXPECT_EQ(out.stdout_bytes, c.out);
    EXPECT_EQ(out.stderr_bytes, c.err);
  }
}

TEST(Process, LargeOutputOnBothStreamsDoesNotBlock) {
  // Each stream gets 300000 bytes, stderr first; a parent that drained one pipe before the other
  // would leave the child blocked on the undrained one.
  Output out = run_ok({.program = "sh",
                       .args = {"-c", "head -c 300000 /dev/zero >&2; head -c 300000 /dev/zero"},
                       .stdout_mode = Stream::Capture,
                       .stderr_mode = Stream::Capture});
  EXPECT_EQ(out.stdout_bytes.size(), 300000u);
  EXPECT_EQ(out.stderr_bytes.size(), 300000u);
}

TEST(Process, StandardInputIsTheNullDevice) {
  // With no arguments cat copies standard input, so a clean exit with no output shows the child's
  // input is at end of file.
  Output out = run_ok({.program = "cat", .args = {}, .stdout_mode = Stream::Capture});
  EXPECT_TRUE(out.status.success());
  EXPECT_EQ(out.stdout_bytes, "");
}

TEST(Process, ExitStatus) {
  Output failed = run_ok({.program = "sh", .args = {"-c", "exit 3"}});
  EXPECT_EQ(failed.status.code, 3);
  EXPECT_FALSE(failed.status.signal.has_value());
  EXPECT_FALSE(failed.status.success());

  // The shell sends SIGTERM to itself, so the status carries the signal and no exit code.
  Output killed = run_ok({.program = "sh", .args = {"-c", "kill -TERM $$"}});
  EXPECT_FALSE(killed.status.code.has_value());
  EXPECT_EQ(killed.status.signal, SIGTERM);
  EXPECT_FALSE(killed.status.success());
}

TEST(Process, ProgramIsSearchedOnPath) {
  const TempDir temp = TempDir::must_create();
  const fs::path& dir = temp.path();
  fs::path tool = dir / "vantu-test-tool";
  std::ofstream(tool) << "#!/bin/sh\nprintf found\n";
  fs::permissions(tool, fs::perms::owner_all);
  // setenv changes PATH for the whole test process, so the old value is kept to put back at the
  // end.
  std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";

  setenv("PATH", (dir.string() + ":/usr/bin:/bin").c_str(), 1);
  Output out = run_ok({.program = "vantu-test-tool", .stdout_mode = Stream::Capture});
  EXPECT_EQ(out.stdout_bytes, "found");

  setenv("PATH", "/nonexistent", 1);
  auto missing = run({.program = "vantu-test-tool"});
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().display(), "cannot run vantu-test-tool");
  // display names only the program; display_alternate adds the system's reason for the failed
  // launch.
  EXPECT_EQ(missing.error().display_alternate(),
            "cannot run vantu-test-tool: No such file or directory");

  setenv("PATH", old_path.c_str(), 1);
}

}  // namespace
}  // namespace vantu::process
