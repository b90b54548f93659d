// SPDX-License-Identifier: GPL-3.0-or-later
// The settings file: its lines read, the user's file found, and the order
// environment, log's folder, user's folder kept when both are applied.

#include "platform/linux/settings_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace varno {
namespace {

// Each pair ends in a space, so the expected strings do too. The brackets make an empty value or a
// stray blank visible: "VARNO_COM1=" lists as "VARNO_COM1=[] ".
std::string Listed(const SettingsFile& file) {
  std::string text;
  for (const auto& [name, value] : file.settings) text += name + "=[" + value + "] ";
  return text;
}

TEST(ParseSettings, KnownNamesAndTheirValuesAndEachBadLineNamed) {
  const struct {
    const char* text;
    const char* settings;
    const char* bad;  // the bad lines joined by "|"
  } cases[] = {
      {"VARNO_COM1=/dev/ttyUSB0\nVARNO_SIDETONE=off\n", "VARNO_COM1=[/dev/ttyUSB0] VARNO_SIDETONE=[off] ",
       ""},
      {"# the station\n\n  VARNO_RATE = 1 \r\n", "VARNO_RATE=[1] ", ""},  // comments, blanks, CR
      {"VARNO_BACKUP=\"/media/usb stick\"\nVARNO_CONTEST='NRAU'\n",       // quotes around the whole value
       "VARNO_BACKUP=[/media/usb stick] VARNO_CONTEST=[NRAU] ", ""},
      {"VARNO_COM1=\nVARNO_PERIODS=1700-1730,1730-1800", "VARNO_COM1=[] VARNO_PERIODS=[1700-1730,1730-1800] ",
       ""},
      {"VARNO_SIDETONE=wav:a=b.wav\n", "VARNO_SIDETONE=[wav:a=b.wav] ", ""},  // the first "=" splits
      {"VARNO_COMM1=x\nvarno_com1=x\nexport VARNO_RATE=1\n", "",
       "F line 1: VARNO_COMM1 is no setting|F line 2: varno_com1 is no setting|"
       "F line 3: export?VARNO_RATE is no setting"},
      {"VARNO_RATE\nVARNO_RATE=1\n\x1b[2J=1\n", "VARNO_RATE=[1] ",
       "F line 1 is not NAME=value|F line 3: ??2J is no setting"},  // a control byte never reaches the
                                                                    // terminal
  };
  for (const auto& c : cases) {
    // "F" is only a label here: the text comes from memory, and the label opens each complaint.
    const SettingsFile file = ParseSettings(c.text, "F");
    EXPECT_EQ(Listed(file), c.settings) << c.text;
    std::string bad;
    for (const std::string& line : file.bad) bad += (bad.empty() ? "" : "|") + line;
    EXPECT_EQ(bad, c.bad) << c.text;
  }
}

// The whole name has to match, with its number in range: VARNO_COM12 is refused although it begins
// with VARNO_COM1, and so is the bare prefix.
TEST(IsSettingName, TheNamesTheProgramReads) {
  for (const char* name : {"VARNO_COM1", "VARNO_COM4", "VARNO_LPT1", "VARNO_LPT3", "VARNO_SIDETONE", "VARNO_RIGCTLD",
                           "VARNO_CONTEST", "VARNO_BACKUP", "VARNO_HISTORY", "VARNO_PERIODS", "VARNO_RATE"})
    EXPECT_TRUE(IsSettingName(name)) << name;
  for (const char* name : {"VARNO_COM0", "VARNO_COM5", "VARNO_LPT4", "VARNO_COMX", "VARNO_COM12", "HOME", "VARNO_"})
    EXPECT_FALSE(IsSettingName(name)) << name;
}

// A relative XDG_CONFIG_HOME counts the same as an empty or unset one. With no home either, the
// path is empty, which ApplySettingsFiles accepts without complaint.
TEST(UserSettingsPath, XdgConfigHomeWhenAbsoluteElseHome) {
  EXPECT_EQ(UserSettingsPath("/x/conf", "/home/la1abc"), "/x/conf/varno/varno.conf");
  EXPECT_EQ(UserSettingsPath("conf", "/home/la1abc"), "/home/la1abc/.config/varno/varno.conf");
  EXPECT_EQ(UserSettingsPath("", "/home/la1abc"), "/home/la1abc/.config/varno/varno.conf");
  EXPECT_EQ(UserSettingsPath(nullptr, "/home/la1abc"), "/home/la1abc/.config/varno/varno.conf");
  EXPECT_EQ(UserSettingsPath(nullptr, nullptr), "");
}

class SettingsFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the folder's real name over the X's, so this must be a writable array and is
    // copied only afterwards.
    char name[] = "/tmp/varno-settings-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    folder_ = name;
    // A value inherited from the shell would win over the files and spoil the expectations.
    for (const char* variable : kUsed) unsetenv(variable);
  }
  void TearDown() override {
    // The environment belongs to the whole process, so what a test leaves set would reach later
    // tests run in it.
    for (const char* variable : kUsed) unsetenv(variable);
    std::filesystem::remove_all(folder_);
  }
  std::string Put(const std::string& name, const std::string& text) {
    const std::string path = folder_ + "/" + name;
    // The temporary stream closes at the end of this statement, so the text is in the file before
    // the path is returned.
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  // Keeps an unset variable (nullopt) apart from one set to an empty value.
  static std::optional<std::string> Get(const char* name) {
    const char* value = getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
  }
  // A test that sets or applies another variable must add it here, or it is neither cleared before
  // nor after.
  static constexpr const char* kUsed[] = {"VARNO_RATE", "VARNO_CONTEST", "VARNO_BACKUP", "VARNO_SIDETONE"};
  std::string folder_;
};

TEST_F(SettingsFilesTest, TheEnvironmentWinsThenTheFoldersFileThenTheUsers) {
  setenv("VARNO_RATE", "0", 1);
  // Between files the first one wins, but within a file the last line does. Setting each name as
  // it is read, unless already set, would give HERE instead of HERE2.
  const std::string here = Put("varno.conf", "VARNO_RATE=1\nVARNO_CONTEST=HERE\nVARNO_CONTEST=HERE2\n");
  const std::string user = Put("user.conf", "VARNO_RATE=2\nVARNO_CONTEST=USER\nVARNO_BACKUP=/media/usb\n");
  EXPECT_EQ(ApplySettingsFiles(here, user), "");
  EXPECT_EQ(Get("VARNO_RATE"), "0");
  EXPECT_EQ(Get("VARNO_CONTEST"), "HERE2");  // the last line of a name in one file
  EXPECT_EQ(Get("VARNO_BACKUP"), "/media/usb");
  EXPECT_EQ(Get("VARNO_SIDETONE"), std::nullopt);
}

TEST_F(SettingsFilesTest, BadLinesAreNamedInOneLineAndTheRestIsUsed) {
  const std::string here = Put("varno.conf", "VARNO_RATE=1\nVARNO_RAT=1\n");
  const std::string user = Put("user.conf", "# mine\nsidetone off\nVARNO_SIDETONE=off\n");
  EXPECT_EQ(ApplySettingsFiles(here, user), here + " line 2: VARNO_RAT is no setting; " + user +
                                                " line 2 is not NAME=value; the rest is used");
  EXPECT_EQ(Get("VARNO_RATE"), "1");
  EXPECT_EQ(Get("VARNO_SIDETONE"), "off");
}

// Missing files are no fault; a folder or a pipe in a file's place is
// named and never waited on.
TEST_F(SettingsFilesTest, OnlyRegularFilesAreRead) {
  EXPECT_EQ(ApplySettingsFiles(folder_ + "/none.conf", ""), "");
  // Nothing ever writes to this pipe, so an ordinary blocking open for reading would hang the test
  // instead of failing it.
  const std::string fifo = folder_ + "/fifo.conf";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(ApplySettingsFiles(folder_, fifo), folder_ + ": Is a directory, not read; " + fifo +
                                                   ": not a plain file, not read; the rest is used");
}

}  // namespace
}  // namespace varno
