// SPDX-License-Identifier: GPL-3.0-or-later
// The radio's frequency with each QSO: TEST.FRQ as the commits write it,
// the printed logs that read it, a damaged file and a disk that refuses
// it, and a run without the radio that writes none.

#include "logbook/qso_frequency.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <string>

#include "support/contest.h"
#include "support/harness.h"

namespace varno {
namespace {

using testing::Contest;
using testing::Harness;

// The radio where the client would put it.
void Radio(Harness& h, uint64_t hz) {
  h.machine().SetRadioFrequency(hz);
  h.Settle();
}

void Word(Harness& h, std::string_view word) {
  h.Type(word);
  h.Press("<enter>");
}

// A contest, started with the radio heard unless a test says otherwise,
// and the next run on its files.
class QsoFrequency : public ::testing::Test {
 protected:
  void StartWithTheRadio() {
    c.settings.frequencies = true;
    c.Start();
  }
  // Three QSOs logged with the radio and the run quit; the next run, with
  // the radio too, finds TEST.FRQ as given.
  Contest& NextRunFinding(const std::string& frq) {
    StartWithTheRadio();
    c.Log("LA1ABC/A", "OSL");
    c.Log("LA2ABC/C", "AKE");
    c.Log("LA3ABC/E", "BUS");
    c.Quit();
    h.PutFile("TEST.FRQ", frq);
    again.emplace(h.folder());
    again->settings.frequencies = true;
    again->Resume();
    return *again;
  }

  Contest c;
  Harness& h = c.h;
  std::optional<Contest> again;
};

TEST_F(QsoFrequency, EachQsoKeepsWhereTheRadioWas) {
  StartWithTheRadio();
  Radio(h, 3'512'345);
  c.Log("LA1ABC/A", "OSL");
  EXPECT_EQ(h.File("TEST.FRQ"), "1 3512345\n");  // on disk with its record
  Radio(h, 14'025'000);                          // off the contest's bands: the QSO stays on 80
  c.Log("LA2ABC/C", "AKE");
  Radio(h, 0);  // the radio is not heard
  c.Log("LA3ABC/E", "BUS");
  Radio(h, 7'012'000);
  c.Log("LA4ABC/F", "HED");
  const std::string kept = "1 3512345\n2 14025000\n4 7012000\n";
  EXPECT_EQ(h.File("TEST.FRQ"), kept);
  EXPECT_EQ(h.File("TEST.LOG").size(), 4 * kQsoRecordSize);

  // Only a frequency on the QSO's own band is printed; the band edge
  // stands for the others.
  Word(h, "CABRILLO");
  const std::string cabrillo = h.File("TEST.CBR");
  for (const char* line : {"QSO:  3512 CW 2026-12-22 1705 LA9XX/B       599 OEST   LA1ABC/A",
                           "QSO:  3500 CW 2026-12-22 1705 LA9XX/B       599 OSL    LA2ABC/C",
                           "QSO:  3500 CW 2026-12-22 1705 LA9XX/B       599 AKE    LA3ABC/E",
                           "QSO:  7012 CW 2026-12-22 1705 LA9XX/B       599 BUS    LA4ABC/F"})
    EXPECT_NE(cabrillo.find(std::string("\r\n") + line + " "), std::string::npos) << line << "\n" << cabrillo;
  Word(h, "ADIF");
  const std::string adif = h.File("TEST.ADI");
  EXPECT_NE(
      adif.find("<call:8>LA1ABC/A <qso_date:8:d>20261222 <time_on:4>1705 <band:3>80m <freq:8>3.512345 \r\n"),
      std::string::npos)
      << adif;
  EXPECT_NE(
      adif.find("<call:8>LA4ABC/F <qso_date:8:d>20261222 <time_on:4>1705 <band:3>40m <freq:8>7.012000 \r\n"),
      std::string::npos)
      << adif;
  EXPECT_EQ(adif.find("<freq:", adif.find("LA2ABC/C")), adif.find("<freq:", adif.find("LA4ABC/F")));

  // A correction of a logged QSO keeps the frequency it was logged on.
  Radio(h, 3'555'000);
  c.Quit();
  EXPECT_EQ(h.File("TEST.FRQ"), kept);
  EXPECT_FALSE(h.HasFile(".TEST.FRQ.tmp"));
}

TEST_F(QsoFrequency, WithoutTheRadioNoFileAndTheBandEdges) {
  c.Start();
  Radio(h, 3'512'345);
  c.Log("LA1ABC/A", "OSL");
  Word(h, "CABRILLO");
  EXPECT_NE(h.File("TEST.CBR").find("\r\nQSO:  3500 CW "), std::string::npos) << h.File("TEST.CBR");
  Word(h, "ADIF");
  EXPECT_EQ(h.File("TEST.ADI").find("<freq:"), std::string::npos) << h.File("TEST.ADI");
  c.Quit();
  EXPECT_FALSE(h.HasFile("TEST.FRQ"));
}

// The lines of a file the next run finds: the QSOs of the log are read,
// the last line of a QSO holding; the rest is counted in one line and
// dropped when the file is next written.
TEST_F(QsoFrequency, ADamagedFileIsReadAsFarAsItGoesAndWrittenAgain) {
  Contest& again = NextRunFinding("1 3512345\n2 junk\n9 3520000\n\n3 3530000\nx\n1 3513000\n3 35");
  EXPECT_NE(again.h.Row(23).find(" Radio: TEST.FRQ: 4 lines not read "), std::string::npos)
      << again.h.Screen();
  Radio(again.h, 3'540'000);
  again.Log("LA4ABC/F", "HED");
  EXPECT_EQ(again.h.File("TEST.FRQ"), "1 3513000\n3 3530000\n4 3540000\n");
  again.Quit();
}

// A file opened in another editor comes back with CR LF line ends and
// blanks around its fields: every QSO's frequency is still read, nothing
// is said, and the next commit writes the file as the program does.
TEST_F(QsoFrequency, LinesWithCrLfAndBlanksAroundTheFieldsAreRead) {
  Contest& again = NextRunFinding("1 3512345\r\n 2  3520000 \r\n3\t7030000\t\r\n\r\n");
  EXPECT_EQ(again.h.Row(23).find("Radio"), std::string::npos) << again.h.Screen();
  Radio(again.h, 3'540'000);
  again.Log("LA4ABC/F", "HED");
  EXPECT_EQ(again.h.File("TEST.FRQ"), "1 3512345\n2 3520000\n3 7030000\n4 3540000\n");
  again.Quit();
}

// A disk that refuses the file costs no QSO: one line says so, and the
// next commit that can writes the whole file.
TEST_F(QsoFrequency, ARefusingDiskIsSaidOnceAndCaughtUp) {
  StartWithTheRadio();
  Radio(h, 3'512'000);
  c.Log("LA1ABC/A", "OSL");
  h.disk().FailWholeWritesOf("TEST.FRQ", ENOSPC);
  h.disk().Fill();
  c.Log("LA2ABC/C", "AKE");
  EXPECT_NE(h.Row(23).find(" Radio: TEST.FRQ not written: No space left on device "), std::string::npos)
      << h.Screen();
  c.Log("LA3ABC/E", "BUS");
  EXPECT_EQ(h.File("TEST.FRQ"), "1 3512000\n");
  h.disk().Heal();
  c.Log("LA4ABC/F", "HED");
  EXPECT_EQ(h.File("TEST.FRQ"), "1 3512000\n2 3512000\n3 3512000\n4 3512000\n");
  EXPECT_EQ(h.File("TEST.LOG").size(), 4 * kQsoRecordSize);
  c.Quit();
}

}  // namespace
}  // namespace varno
