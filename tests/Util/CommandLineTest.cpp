/*
 * Tests how CommandLine turns a program's words and environment into an OptionSet, and how the
 * OptionSet tracks which options were used. Each fixture test runs in a fresh temporary directory
 * that SetUp makes current, so option files written with Write are found by relative names.
 * TearDown returns to the old directory and deletes the temporary one. Run hands Initialize the
 * words and a null-terminated environment, then returns the options. A second Initialize on the
 * same object asserts, so a test calls Run once in its own process; calls inside EXPECT_EXIT run
 * in a child, where failures end the run with status 1 and a CRASH or usage text.
 */
#include "Util/CommandLine.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "Util/File.h"

namespace {

class CommandLineTest : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X's in place, so the template must be a writable array, and the
    // name it leaves becomes the directory.
    char tmpl[] = "/tmp/trellis-cmdline-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    // The old working directory is kept so that TearDown can leave the temporary one before
    // removing it.
    ASSERT_NE(getcwd(oldDir, sizeof oldDir), nullptr);
    ASSERT_EQ(chdir(dir.c_str()), 0);
  }
  void TearDown() override {
    ASSERT_EQ(chdir(oldDir), 0);
    std::system(("rm -rf " + dir).c_str());
  }
  void Write(const std::string& name, const std::string& text) { std::ofstream(dir + "/" + name) << text; }

  // Runs Initialize over the words (the program's name first) and env.
  OptionSet Run(std::vector<const char*> words, std::vector<const char*> env = {}) {
    // The environment is passed null-terminated like envp; words.size() is the count with the
    // program's name first.
    env.push_back(nullptr);
    line.Initialize(words.size(), words.data(), env.data());
    return line.Options();
  }

  CommandLine line;
  std::string dir;
  char oldDir[4096];
};

// With only the program's name, the set holds just _COMMAND_NAME and _COMMAND_LINE, the words each
// followed by a space, and both count as used; the unprocessed argument array is empty.
TEST_F(CommandLineTest, NothingGivenHoldsTheTwoReservedKeys) {
  OptionSet o = Run({"glider"});
  ASSERT_EQ(o.options.size(), 2u);
  EXPECT_EQ(o.GetValue("_COMMAND_NAME"), "glider");
  EXPECT_EQ(o.GetValue("_COMMAND_LINE"), "glider ");
  EXPECT_TRUE(o.UsedAllOptions());
  EXPECT_EQ(line.GetUnprocessedArgv()[0], nullptr);
}

// A later -a replaces the earlier one, and environment entries split at their first '=' (EQ=a=b
// gives a=b, EMPTY= an empty value). Words after the first "--" are left for the program, and a
// second "--" among them is dropped, leaving p.fx, -v, p.
TEST_F(CommandLineTest, PairsEnvironmentAndProgramWords) {
  OptionSet o = Run({"osprey", "-a", "1", "-a", "2", "HOME", "x", "--", "p.fx", "-v", "--", "p"},
                    {"HOME=/root", "EMPTY=", "EQ=a=b"});
  EXPECT_EQ(o.GetValue("-a"), "2");
  EXPECT_EQ(o.GetValue("EMPTY"), "");
  EXPECT_EQ(o.GetValue("EQ"), "a=b");
  // The command line replaces the environment's entry, which is then unused.
  EXPECT_EQ(o.GetValue("HOME"), "x");
  EXPECT_FALSE(o.options.at("HOME").Used());
  EXPECT_TRUE(o.options.at("EQ").Used());
  EXPECT_EQ(o.GetValue("_COMMAND_LINE"), "osprey -a 1 -a 2 HOME x -- p.fx -v -- p ");
  // The array is null-terminated, and later calls return the same pointer.
  char** argv = line.GetUnprocessedArgv();
  ASSERT_NE(argv[2], nullptr);
  EXPECT_STREQ(argv[0], "p.fx");
  EXPECT_STREQ(argv[1], "-v");
  EXPECT_STREQ(argv[2], "p");
  EXPECT_EQ(argv[3], nullptr);
  EXPECT_EQ(line.GetUnprocessedArgv(), argv);
  EXPECT_EQ(line.ToString(), "osprey -a 1 -a 2 HOME x -- p.fx -v -- p ");
}

// On the command line a word that starts with a hyphen is not taken as a value, not even -5, so
// -sim/instCount has none. A key as the last word has none either, and both cases exit with status
// 1.
TEST_F(CommandLineTest, MissingValueEndsTheRun) {
  EXPECT_EXIT(Run({"glider", "-sim/instCount", "-5"}), testing::ExitedWithCode(1),
              "CRASH\\[Util/CommandLine.cpp:[0-9]+\\]:  Missing arguement to option -sim/instCount\n");
  EXPECT_EXIT(Run({"glider", "-a", "1", "-last"}), testing::ExitedWithCode(1),
              "Missing arguement to option -last\n");
}

// Lines led by # or // are skipped, and a key alone (-one) is not kept. The second word is the
// value and any further words are ignored. Tabs separate like spaces, a hyphen-led value such as
// -5 is kept, a trailing \r stays in the value, and a last line without a newline is still read.
TEST_F(CommandLineTest, OptionFileLines) {
  Write("opts",
        "-x 1\n# -c 1\n// -d 1\n-one\n-three a b\n-neg -5\n\t-tab\tv\n-cr v\r\n-last 42");
  OptionSet o = Run({"glider", "-include", "opts"});
  EXPECT_EQ(o.GetValue("-x"), "1");
  EXPECT_FALSE(o.HasValue("#"));
  EXPECT_FALSE(o.HasValue("# -c"));
  EXPECT_FALSE(o.HasValue("//"));
  EXPECT_FALSE(o.HasValue("-one"));
  EXPECT_EQ(o.GetValue("-three"), "a");
  EXPECT_EQ(o.GetValue("-neg"), "-5");
  EXPECT_EQ(o.GetValue("-tab"), "v");
  EXPECT_EQ(o.GetValue("-cr"), "v\r");
  EXPECT_EQ(o.GetValue("-last"), "42");
  EXPECT_FALSE(o.HasValue("-include"));
}

// Each -include tries "." and then the directories given by -I before it, printing every try to
// standard error; an empty file adds nothing.
TEST_F(CommandLineTest, IncludeSearchFollowsTheDirectoriesGivenBefore) {
  ASSERT_EQ(system("mkdir sub"), 0);
  Write("sub/inc", "-found yes\n");
  Write("empty", "");
  testing::internal::CaptureStderr();
  OptionSet o = Run({"glider", "-I", "sub", "-include", "inc", "-include", "empty"});
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "Trying ./inc\nTrying sub/inc\nTrying ./empty\n");
  EXPECT_EQ(o.GetValue("-found"), "yes");
  EXPECT_EQ(line.IncludeDirectories(), (std::vector<std::string>{".", "sub"}));
}

// Because -I comes after the include, inc is tried only in "." and the run ends.
TEST_F(CommandLineTest, IncludeBeforeItsDirectoryIsNotFound) {
  ASSERT_EQ(system("mkdir sub"), 0);
  Write("sub/inc", "-found yes\n");
  EXPECT_EXIT(Run({"glider", "-include", "inc", "-I", "sub"}), testing::ExitedWithCode(1),
              "Trying ./inc\nCRASH\\[Util/CommandLine.cpp:[0-9]+\\]:  Can't load options from inc\n");
}

// Two files that include each other pass the nesting limit; the second half builds a chain from n1
// to n16 that must still load.
TEST_F(CommandLineTest, IncludeCycleEndsWithAClearMessage) {
  Write("a", "-include b\n");
  Write("b", "-include a\n");
  EXPECT_EXIT(Run({"glider", "-include", "a"}), testing::ExitedWithCode(1),
              "Option files nested more than 16 deep");
  // Sixteen levels are fine.
  for (int i = 1; i < 16; i++) Write("n" + std::to_string(i), "-include n" + std::to_string(i + 1) + "\n");
  Write("n16", "-deep 16\n");
  // The "Trying" lines printed for each include are captured and thrown away.
  testing::internal::CaptureStderr();
  OptionSet o = Run({"glider", "-include", "n1"});
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(o.GetValue("-deep"), "16");
}

// Only the lines whose first word is an option key (a hyphen and a letter)
// are taken; the others that an earlier run printed between the markers
// (trace text, a placement's set-up lines, the cost model's lines) are
// counted in one warning.
TEST_F(CommandLineTest, RerunReadsTheOptionLinesOfTheSettingsBlock) {
  // Lines before SETTINGS: and after STATISTICS: are outside the block. Inside it, -sim/a and the
  // indented -sim/b are taken, and the file's -sloppyArgs replaces the command line's. The five
  // skipped lines are "Illegal words", the dashes, "-5 wrapped", the cost line and the tab-led
  // peCont line; -empty is dropped unwarned and the blank line is not counted.
  Write("old",
        "noise before\n-x 9\nSETTINGS:\n-sim/a 1\n-sloppyArgs false\nIllegal words\n-empty\n"
        "----------- 7 7 0 0\n-5 wrapped\n\n  -sim/b 2\nCombined, Total cost = 0.380\n\tpeCont = 0.000\n"
        "STATISTICS:\n-after 1\n");
  testing::internal::CaptureStderr();
  OptionSet o = Run({"glider", "-sloppyArgs", "true", "-rerun", "old"});
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(o.GetValue("-sim/a"), "1");
  EXPECT_EQ(o.GetValue("-sim/b"), "2");
  EXPECT_EQ(o.GetValue("-sloppyArgs"), "false");
  for (const char* key : {"Illegal", "-----------", "-5", "Combined,", "peCont", "-x", "-after", "-empty"})
    EXPECT_FALSE(o.HasValue(key)) << key;
  // The first and last "WARN[" positions agree only for a single warning, or for none, which the
  // next check rules out.
  EXPECT_EQ(err.find("WARN["), err.rfind("WARN[")) << "one warning: " << err;
  EXPECT_NE(err.find("]:  Skipped 5 lines that begin with no option key (a hyphen and a letter) reading options "
                     "from old\n"),
            std::string::npos)
      << err;
}

// Without a SETTINGS: marker nothing is read, not even the -x line, and two warnings follow: one
// for running off the end and one for reading no options.
TEST_F(CommandLineTest, RerunWithoutMarkersWarnsTwice) {
  Write("plain", "-x 1\n");
  testing::internal::CaptureStderr();
  OptionSet o = Run({"glider", "-rerun", "plain"});
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(o.HasValue("-x"));
  EXPECT_NE(err.find("]:  Ran off end of file reading options: plain\n"), std::string::npos) << err;
  EXPECT_NE(err.find("]:  Ready no options from file: plain\n"), std::string::npos) << err;
  EXPECT_EQ(err.rfind("WARN[Util/CommandLine.cpp:", 0), 0u) << err;
}

TEST_F(CommandLineTest, RerunFileMissing) {
  EXPECT_EXIT(Run({"glider", "-rerun", "none"}), testing::ExitedWithCode(1),
              "Can't open file for option loading: none\n");
}

// The second Initialize of the same CommandLine trips its assertion, so only that call dies.
TEST_F(CommandLineTest, SecondInitializeAsserts) {
  Run({"glider"});
  EXPECT_DEATH(Run({"glider"}), "Assertion `!initialized' failed");
}

// After UseOption on an absent key, GetValue gives "<nil>" for it and the dump leaves it out,
// while GetValue on a key never named asserts. Adding an existing key again clears its used mark.
TEST(OptionSet, UseDumpAndAbsentKeys) {
  OptionSet o;
  EXPECT_TRUE(o.UsedAllOptions());
  o.AddOption("-b", "2");
  o.AddOption("-a", "1");
  o.AddOption("-B", "3");
  o.UseOption("-b");
  o.UseOption("-none");
  EXPECT_EQ(o.GetValue("-none"), "<nil>");
  EXPECT_FALSE(o.UsedAllOptions());
  FILE* f = tmpfile();
  File file(f, true);
  o.DumpUnusedOptions(file);
  fflush(f);
  // The dump is flushed and rewound before reading so the read starts at its first byte.
  rewind(f);
  char buf[100] = {0};
  fread(buf, 1, sizeof buf - 1, f);
  fclose(f);
  // Only the unused pairs appear, in byte order of their keys, so "-B" comes before "-a".
  EXPECT_STREQ(buf, "-B 3\n-a 1\n");
  o.AddOption("-b", "again");
  EXPECT_FALSE(o.options.at("-b").Used());
  EXPECT_DEATH(o.GetValue("-missing"), "Assertion `i != options.end\\(\\)' failed");
}

}  // namespace
