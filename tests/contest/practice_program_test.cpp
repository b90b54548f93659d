// SPDX-License-Identifier: GPL-3.0-or-later
// A practice contest on the scripted PC: what it never does (key a port,
// add to a contest's log), and a run worked from the truth with mistakes on
// purpose, whose report must name each one. The test plays the keyer's
// character tap and pumps the stations itself, tick by tick.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/posix_file_system.h"
#include "practice/keying.h"
#include "practice/practice_run.h"
#include "scoring/county_table.h"
#include "support/contest.h"

namespace varno::testing {
namespace {

namespace map = screen_map;

class Practice {
 public:
  explicit Practice(uint64_t seed) : run(files, seed) {
    c.settings.practice = &run;
    run.HearBandThrough([this](ReceiverAudio* heard) {
      band = heard;
      return true;
    });
    CountyTable counties;
    FillBuiltInCounties(counties);
    for (const Station& st : MakePopulation(seed, counties, nullptr, "LA9XX/B", 300))
      truth[st.call] = st.county;
  }

  struct Sent {
    std::string call, text;
    uint64_t tick;  // the start, as near as the record's tenths tell
  };
  // The stations' lines of the record from byte `from` on.
  std::vector<Sent> Read(size_t from) {
    std::vector<Sent> sent;
    std::istringstream lines(c.h.File("TEST.SIM").substr(from));
    std::string line;
    while (std::getline(lines, line)) {
      std::istringstream words(line);
      double when = 0;
      std::string call, rest;
      words >> when >> call;
      std::getline(words, rest);
      sent.push_back(
          {call, rest.empty() ? rest : rest.substr(1), static_cast<uint64_t>(when * kTicksPerSecond)});
    }
    return sent;
  }
  // Keys text as the tick would push it, gives the stations two seconds
  // and returns what they sent meanwhile, read from the record.
  std::vector<Sent> Key(const std::string& text, bool cut = false) {
    const size_t before = c.h.File("TEST.SIM").size();
    std::vector<TapEntry> entries;
    const uint64_t end = cut ? KeyTextCut(entries, text, tick) : KeyText(entries, text, tick);
    keyed_end = end;
    PushAll(keyed, entries);
    tick = end + 400;
    run.Pump(&keyed, tick);
    // The operator waits until the last station has done, even one that
    // sends as slowly as any here (16 wpm).
    uint64_t quiet = tick;
    for (const Sent& s : Read(before))
      quiet = std::max(quiet, s.tick + Simulator::SendingTicks(s.text, 16) + 20);
    tick = quiet;
    run.Pump(&keyed, tick);
    return Read(before);
  }

  // CQs until a station not yet used answers one; its call. (One that
  // called again before, while the operator was silent, may have little
  // patience left.)
  std::string NextCaller(std::set<std::string>& used) {
    for (int n = 0; n < 12; ++n)
      for (const Sent& s : Key("CQ TEST LA9XX/B"))
        if (s.tick + 20 >= keyed_end && s.text.starts_with(s.call) && used.insert(s.call).second)
          return s.call;
    ADD_FAILURE() << "nobody called";
    return {};
  }

  // Works call as an operator would: the exchange, the station's, the TU.
  void Work(const std::string& call) {
    bool answered = false;
    for (const Sent& s : Key(call + " 5NN \x9DST"))
      if (s.call == call)
        answered = s.text.find("5NN") != std::string::npos || s.text.find("599") != std::string::npos;
    EXPECT_TRUE(answered) << call;
    Key("TU LA9XX/B");
  }

  Contest c;
  // What the operator keys, as the tick would push it: a tap of its own, so
  // the scripted keyer's own sending (the F3 after "+") stays out of the
  // stations' timeline.
  CharTap keyed;
  PosixFileSystem files{c.h.folder()};
  PracticeRun run;
  std::map<std::string, std::string> truth;  // call -> county
  uint64_t tick = 100;
  uint64_t keyed_end = 0;         // of the last text keyed
  ReceiverAudio* band = nullptr;  // as the sidetone's stream would hear it
};

TEST(Practice, KeysNoPortAndKeepsARecordOfItsOwn) {
  Practice p(4711);
  p.c.Ports(OneComAsCom4());
  p.c.Start();
  EXPECT_TRUE(p.c.h.TextIs(map::kPanelPort, "SIM "));
  const std::string sim = p.c.h.File("TEST.SIM");
  EXPECT_TRUE(sim.starts_with("VARNO PRACTICE ")) << sim;
  for (const char* line : {"\nSEED 4711\n", "\nACTIVITY 6\n", "\nQSK OFF\n", "\nMINUTES 60\n"})
    EXPECT_NE(sim.find(line), std::string::npos) << line << sim;
  for (const char* word : {"COM4", "LPT1", "RTS"}) {
    p.c.h.Type(word);
    p.c.h.Press("<enter>");
    EXPECT_TRUE(p.c.h.TextIs(map::kErrorLine, 1, 1, "  Practice: no port is keyed")) << word;
    EXPECT_TRUE(p.c.h.TextIs(map::kPanelPort, "SIM ")) << word;
  }
  p.c.Quit();
  for (const ScriptedMachine::LineEvent& e : p.c.h.machine().LineEvents()) EXPECT_FALSE(e.select) << e.port;
}

TEST(Practice, TheSetupOfAFirstRunOffersNoPort) {
  Practice p(3);
  p.c.Ports(OneComAsCom4());
  p.c.h.machine().SetUtc(2026, 12, 22, 17, 5, 30);
  p.c.h.Start([&p](Pc& pc, const std::vector<std::string>& args,
                   std::string& report) { return RunProgramWith(pc, args, p.c.settings, report); },
              {"test"});
  p.c.h.Type("LA1ABC");
  p.c.h.Press("<enter><enter><enter><enter><enter>");
  p.c.h.Press("c<enter>");
  EXPECT_TRUE(p.c.h.TextIs(5, 17, "CW PORT         : SIM, practice keys no port"));
  EXPECT_TRUE(p.c.h.TextIs(26, 15, "C       Enter to accept,ESC to QUIT..."));
  p.c.h.Press("<enter>");
  p.c.h.Press("<esc>");  // the help
  p.c.h.Press("<enter><enter>");
  EXPECT_TRUE(p.c.h.TextIs(map::kPanelPort, "SIM "));
  p.c.Quit();
  EXPECT_TRUE(p.c.h.HasFile("TEST.SIM"));
  for (const ScriptedMachine::LineEvent& e : p.c.h.machine().LineEvents()) EXPECT_FALSE(e.select) << e.port;
}

TEST(Practice, RefusesALogWithQsosAndNoRecord) {
  // A contest's log: practice QSOs must never reach it.
  struct Case {
    bool qsos;
    bool record;
    int code;
  };
  for (const Case& k : {Case{true, false, 2}, Case{true, true, 0}, Case{false, false, 0}}) {
    SCOPED_TRACE(std::to_string(k.qsos) + std::to_string(k.record));
    Practice p(1);
    QsoRecord qso = EmptyQsoRecord();
    qso.nr = "   1";
    qso.call = "LA2XYZ/A";
    qso.msg_rcvd = "OSL";
    qso.points = 2;
    qso.part = 1;
    qso.band = 1;
    std::string log(kQsoRecordSize, '\0');
    std::memcpy(log.data(), &qso, kQsoRecordSize);
    p.c.h.PutFile("TEST.PAR", kContestParameterFile);
    p.c.h.PutFile("TEST.LOG", k.qsos ? log : "");
    if (k.record) p.c.h.PutFile("TEST.SIM", "VARNO PRACTICE 1.0.0\nMINUTES 30\n");
    if (k.code == 0) {
      p.c.Resume();
      p.c.Quit();
      // The settings of a record there stand for the run that follows.
      if (k.record) {
        EXPECT_NE(p.c.h.File("TEST.SIM").find("\nMINUTES 30\n", 20), std::string::npos);
      }
      continue;
    }
    p.c.h.Start([&p](Pc& pc, const std::vector<std::string>& args,
                     std::string& report) { return RunProgramWith(pc, args, p.c.settings, report); },
                {"test"});
    EXPECT_EQ(p.c.h.ExitCode(), 2);
    EXPECT_EQ(p.c.h.Report(), "TEST.LOG holds QSOs and has no TEST.SIM: practice keeps to a log of its own");
    EXPECT_FALSE(p.c.h.HasFile("TEST.SIM"));
    EXPECT_FALSE(p.c.h.HasFile(".TEST.LCK"));
    EXPECT_EQ(p.c.h.File("TEST.LOG"), log);
  }
}

TEST(Practice, AContestStartRefusesAPracticeLog) {
  // NAME.SIM beside the log: contest QSOs must never reach it, whether the
  // practice logged any or not.
  for (const bool qsos : {true, false}) {
    SCOPED_TRACE(qsos);
    Contest c;
    std::string log(qsos ? kQsoRecordSize : 0, '\0');
    if (qsos) {
      QsoRecord qso = EmptyQsoRecord();
      qso.nr = "   1";
      qso.call = "LA2XYZ/A";
      qso.msg_rcvd = "OSL";
      std::memcpy(log.data(), &qso, kQsoRecordSize);
    }
    const std::string record = "VARNO PRACTICE 1.0.0\nSEED 4\n";
    c.h.PutFile("TEST.PAR", kContestParameterFile);
    c.h.PutFile("TEST.LOG", log);
    c.h.PutFile("TEST.SIM", record);
    c.h.Start([&c](Pc& pc, const std::vector<std::string>& args,
                   std::string& report) { return RunProgramWith(pc, args, c.settings, report); },
              {"test"});
    EXPECT_EQ(c.h.ExitCode(), 2);
    EXPECT_EQ(c.h.Report(),
              "TEST.SIM is beside TEST.LOG: a practice log, for varno --practice TEST; a contest keeps to a "
              "log of its "
              "own");
    EXPECT_FALSE(c.h.HasFile(".TEST.LCK"));
    EXPECT_EQ(c.h.File("TEST.LOG"), log);
    EXPECT_EQ(c.h.File("TEST.SIM"), record);
  }
}

TEST(Practice, TheReportNamesEveryMistakeOfARunWorkedFromTheTruth) {
  Practice p(20261222);
  p.c.Start();
  std::set<std::string> used;

  const std::string good = p.NextCaller(used);
  p.Work(good);
  p.c.Log(good, p.truth[good]);

  const std::string wrong_county = p.NextCaller(used);
  p.Work(wrong_county);
  p.c.Log(wrong_county, p.truth[wrong_county] == "OSL" ? "AKE" : "OSL");

  // Esc in the middle of the call: the station asks, and is then worked
  // and logged with a letter wrong.
  const std::string cut = p.NextCaller(used);
  bool asked = false;
  for (const Practice::Sent& s : p.Key(cut.substr(0, 3), true))
    if (s.call == cut) asked = s.text == "?";
  EXPECT_TRUE(asked) << cut;
  p.Work(cut);
  std::string busted = cut;
  const size_t slash = busted.find('/');
  char& letter = busted[(slash == std::string::npos ? busted.size() : slash) - 1];
  letter = letter == 'Q' ? 'X' : 'Q';
  p.c.Log(busted, p.truth[cut]);

  // The exchange and no TU: the station never takes the QSO as complete.
  const std::string nil = p.NextCaller(used);
  p.Key(nil + " 5NN \x9DST");
  p.c.Log(nil, p.truth[nil]);

  p.c.Log(good, p.truth[good]);  // a dupe worked

  p.c.h.Type("SIM");
  p.c.h.Press("<enter>");
  EXPECT_TRUE(p.c.h.TextIs(map::kCheckArea, 1, 1, "PRACTICE REPORT, in full in TEST.SIM")) << p.c.h.Screen();
  EXPECT_TRUE(
      p.c.h.TextIs(map::kCheckArea, 1, 2, "QSOs 5: OK 1  BUSTED-CALL 1  BUSTED-COUNTY 1  NIL 1  DUPE 1"));
  const std::string sim = p.c.h.File("TEST.SIM");
  const std::string verdicts[][2] = {
      {good, "OK"}, {wrong_county, "BUSTED-COUNTY"}, {busted, "BUSTED-CALL"}, {nil, "NIL"}, {good, "DUPE"}};
  for (size_t n = 0; n < std::size(verdicts); ++n) {
    const std::string line = "QSO " + std::to_string(n + 1) + " " + verdicts[n][0] + " ";
    const size_t at = sim.find(line);
    ASSERT_NE(at, std::string::npos) << line << "\n" << sim;
    const std::string whole = sim.substr(at, sim.find('\n', at) - at);
    EXPECT_TRUE(whole.ends_with(" " + verdicts[n][1])) << whole;
  }
  EXPECT_NE(sim.find("QSOS 5 OK 1 BUSTED-CALL 1 BUSTED-COUNTY 1 NIL 1 DUPE 1\n"), std::string::npos) << sim;

  p.c.Quit();
  const std::string csv = p.c.h.File("PRACTICE.CSV");
  EXPECT_TRUE(
      csv.starts_with("date,seed,minutes,qsos,verified,busted,nil,score\n2026-12-22,20261222,60,5,1,2,1,"))
      << csv;
  // The quit's report follows the one asked for.
  const std::string final_sim = p.c.h.File("TEST.SIM");
  EXPECT_NE(final_sim.find("REPORT ", final_sim.find("REPORT ") + 1), std::string::npos);
}

// One seed and the same keying at the same practice times: the same
// record, report and band, sample for sample; another seed, another run.
TEST(Practice, TheSameSeedAndKeyingGiveTheSameRecordAndBand) {
  const auto run = [](uint64_t seed) {
    Practice p(seed);
    p.c.Start();
    std::set<std::string> used;
    const std::string first = p.NextCaller(used);
    p.Work(first);
    p.c.Log(first, p.truth[first]);
    const std::string second = p.NextCaller(used);
    p.Key("QRZ ?");
    p.Work(second);
    p.c.Log(second, "OSL");
    p.c.h.Type("SIM");
    p.c.h.Press("<enter>");
    std::vector<float> samples(48000 * 20);
    EXPECT_NE(p.band, nullptr);
    if (p.band)
      for (size_t at = 0; at < samples.size(); at += 120) p.band->Render(samples.data() + at, 120, false);
    p.c.Quit();
    std::string sim = p.c.h.File("TEST.SIM");
    const size_t start = sim.find("START ");
    sim.erase(start, sim.find('\n', start) - start);  // the wall clock's
    return std::pair{sim, samples};
  };
  const auto one = run(1001);
  const auto two = run(1001);
  EXPECT_EQ(one.first, two.first);
  EXPECT_TRUE(one.second == two.second);
  const auto other = run(1002);
  EXPECT_NE(one.first, other.first);
  EXPECT_FALSE(one.second == other.second);
}

TEST(Practice, EndsWithTheReportOnceTheSetLengthHasPassed) {
  Practice p(9);
  // The settings stand in the record's header, where the operator may
  // change them for the next run.
  p.c.h.PutFile("TEST.SIM", "VARNO PRACTICE 1.0.0\nSEED 3\nMINUTES 1\n");
  p.c.Start();
  EXPECT_NE(p.c.h.File("TEST.SIM").find("\nSEED 9\n"), std::string::npos);
  p.Key("CQ TEST LA9XX/B");
  p.tick = static_cast<uint64_t>(61 * kTicksPerSecond);
  p.run.Pump(&p.keyed, p.tick);
  EXPECT_TRUE(p.run.TimeUp());
  EXPECT_TRUE(p.Key("CQ TEST LA9XX/B").empty());  // nobody joins after the end
  EXPECT_FALSE(p.c.h.HasFile("PRACTICE.CSV"));
  p.c.Log("LA2XYZ/A", "OSL");  // the next step of the entry loop
  EXPECT_TRUE(p.c.h.TextIs(map::kCheckArea, 1, 1, "PRACTICE REPORT, in full in TEST.SIM"));
  EXPECT_NE(p.c.h.File("TEST.SIM").find("QSO 1 LA2XYZ/A OSL 1 80 BUSTED-CALL\n"), std::string::npos)
      << p.c.h.File("TEST.SIM");
  const std::string csv = p.c.h.File("PRACTICE.CSV");
  p.c.Quit();
  EXPECT_EQ(p.c.h.File("PRACTICE.CSV"), csv);  // one line a run
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 2);
}

// Through the program's own keyer: F1 goes out on the engine's grid, the
// tap carries what it keyed, and the stations answer that CQ.
TEST(Practice, StationsAnswerTheCqTheKeyerSends) {
  Practice p(4711);
  p.c.Start();
  const size_t before = p.c.h.File("TEST.SIM").size();
  p.c.h.Press("<f1>");
  Pc& pc = p.c.h.machine().pc();
  CharTap& tap = p.c.h.machine().tap();
  for (int second = 0; second < 20 && p.Read(before).empty(); ++second) {
    p.c.h.Tick(200);
    p.run.Pump(&tap, pc.Irq0Count());
  }
  const std::vector<Practice::Sent> sent = p.Read(before);
  ASSERT_FALSE(sent.empty()) << p.c.h.File("TEST.SIM");
  for (const Practice::Sent& s : sent) {
    EXPECT_TRUE(p.truth.count(s.call)) << s.call;
    EXPECT_TRUE(s.text.starts_with(s.call.substr(0, s.call.find('/')))) << s.call << ": " << s.text;
  }
  p.c.Quit();
}

}  // namespace
}  // namespace varno::testing
