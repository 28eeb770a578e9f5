// Start-up: the switches into the setting fields, with their defaults.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>

#include "core/errors.h"
#include "core/help_text.h"
#include "core/integer_text.h"
#include "core/start_up.h"
#include "fake_host.h"

namespace vantrel {
namespace {

// A host at 192.168.0.10 with TEMP set.
struct THost : testing::TFakeHost {
  THost() {
    // The bytes C0 A8 00 0A are 192, 168, 0 and 10; htonl puts them in network byte order,
    // whatever the machine's own order is.
    Address = htonl(0xC0A8000AU);
    Variables = {{"TEMP", "/var/tmp/jobs"}};
  }
};

// Runs each command line against fresh settings and a fresh host, so no case sees what an earlier
// one wrote.
TEST(StartUp, SwitchesAndDefaultsFillTheFields) {
  struct TCase {
    std::vector<std::string> Arguments;
    std::string Address, Port, Temp, Run;
    bool Visible, Help;
  };
  // The default address comes from the host with each part padded to three places, as in "192.168.
  // 0. 10", while a given "10.1" is kept as typed. A switch with nothing after its colon leaves
  // the default standing. Letters count in either case, "/Verbose" works as "/V", and the stray
  // "readme.txt" changes nothing.
  const std::vector<TCase> cases{
      {{}, "192.168.  0. 10", "9100", "/var/tmp/jobs", ConverterDesignText(), false, false},
      {{"/i:10.1", "/p:515", "/T:/srv/jobs dir/", "/R:/usr/bin/ps2ps"},
       "10.1",
       "515",
       "/srv/jobs dir/",
       "/usr/bin/ps2ps",
       false,
       false},
      {{"/T:", "/P:", "/R:"}, "192.168.  0. 10", "9100", "/var/tmp/jobs", ConverterDesignText(), false, false},
      {{"/v"}, "192.168.  0. 10", "9100", "/var/tmp/jobs", ConverterDesignText(), true, false},
      {{"/Verbose", "readme.txt"}, "192.168.  0. 10", "9100", "/var/tmp/jobs", ConverterDesignText(), true, false},
      {{"/h"}, "192.168.  0. 10", "9100", "/var/tmp/jobs", ConverterDesignText(), false, true},
      {{"/H"}, "192.168.  0. 10", "9100", "/var/tmp/jobs", ConverterDesignText(), false, true},
      {{"/?", "/V"}, "192.168.  0. 10", "9100", "/var/tmp/jobs", ConverterDesignText(), true, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.Arguments));
    TSettings settings;
    THost host;
    const TStartFlags flags = ReadCommandLine(c.Arguments, settings, host, TPortSwitch::FieldText);
    EXPECT_EQ(settings.Read(TSetting::Address), c.Address);
    // The port is compared without surrounding blanks, so these cases do not pin how the field
    // pads it.
    EXPECT_EQ(Trim(settings.Read(TSetting::Port)), c.Port);
    EXPECT_EQ(settings.Read(TSetting::TempDirectory), c.Temp);
    EXPECT_EQ(settings.Read(TSetting::Converter), c.Run);
    EXPECT_EQ(flags.FVisibleStart, c.Visible);
    EXPECT_EQ(flags.FShowHelp, c.Help);
  }
}

// /E: neither takes nor gives up another switch's argument; absent, there is no IPP printer.
TEST(StartUp, IppPortSwitch) {
  struct TCase {
    std::vector<std::string> Arguments;
    int IppPort;
    std::string Port;
    bool Rejected;
  };
  // Zero is what an absent or empty "/E:" yields, yet "/E:0" is rejected. 65536 is one above the
  // highest port. In the second and third cases both switches stand side by side, and each must
  // keep its own number.
  const std::vector<TCase> cases{
      {{}, 0, "9100", false},
      {{"/e:8631", "/P:9101"}, 8631, "9101", false},
      {{"/P:8631", "/E:"}, 0, "8631", false},
      {{"/E:0"}, 0, "9100", true},
      {{"/E:ipp"}, 0, "9100", true},
      {{"/E:65536"}, 0, "9100", true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.Arguments));
    TSettings settings;
    THost host;
    const TStartFlags flags = ReadCommandLine(c.Arguments, settings, host, TPortSwitch::FieldText);
    EXPECT_EQ(settings.Options().IppPort, c.IppPort);
    EXPECT_EQ(Trim(settings.Read(TSetting::Port)), c.Port);
    // A rejected value must leave exactly one error, and the IPP port checked above stays 0.
    ASSERT_EQ(flags.FSwitchErrors.size(), c.Rejected ? 1U : 0U);
    if (c.Rejected) {
      EXPECT_EQ(flags.FSwitchErrors[0].Switch, "/E:");
    }
  }
}

// The window's field keeps the last seven characters of the port text and its apply converts
// them; without a field the whole text is the port, and one that is none is rejected.
TEST(StartUp, PortSwitchAsFieldTextOrAsNumber) {
  struct TCase {
    std::string Argument;
    std::string FieldText;
    std::string Number;  // the port, or the rejection's reason
  };
  // "100019187" has nine characters, so the field keeps the last seven, "0019187", while the
  // rejection quotes the whole text. "$FF" is hexadecimal for 255. The two reasons differ: 65536
  // and -1 are integers outside the port range, whereas 2147483648, one more than a signed 32-bit
  // integer holds, and "abc" are no integers at all.
  const std::vector<TCase> cases{
      {"/P:9101", "9101", "9101"},
      {"/P: 9101 ", "9101", "9101"},
      {"/P:0", "0", "0"},
      {"/P:65535", "65535", "65535"},
      {"/P:$FF", "$FF", "255"},
      {"/P:65536", "65536", "'65536' ist kein gültiger Wert"},
      {"/P:-1", "-1", "'-1' ist kein gültiger Wert"},
      {"/P:100019187", "0019187", "'100019187' ist kein gültiger Wert"},
      {"/P:2147483648", "7483648", "'2147483648' ist kein gültiger Integerwert"},
      {"/P:abc", "abc", "'abc' ist kein gültiger Integerwert"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Argument);
    THost host;
    TSettings window;
    // As field text even "abc" raises no error here, since the text is stored without being
    // converted.
    EXPECT_TRUE(ReadCommandLine({c.Argument}, window, host, TPortSwitch::FieldText).FSwitchErrors.empty());
    EXPECT_EQ(Trim(window.Read(TSetting::Port)), c.FieldText);
    TSettings service;
    // "/K:0" is rejected in every case, so this run has one error at least; a second one means
    // that the port was rejected too.
    const TStartFlags flags = ReadCommandLine({c.Argument, "/K:0"}, service, host, TPortSwitch::Number);
    // The expected reasons begin with a quote and the port numbers do not, which tells the two
    // kinds of case apart.
    if (c.Number.starts_with("'")) {
      // Named before the option's error, as /P: comes before /K: in the switch table.
      ASSERT_EQ(flags.FSwitchErrors.size(), 2U);
      EXPECT_EQ(flags.FSwitchErrors[0].Switch, "/P:");
      EXPECT_EQ(flags.FSwitchErrors[0].Reason, c.Number);
    } else {
      ASSERT_EQ(flags.FSwitchErrors.size(), 1U);
      EXPECT_EQ(Trim(service.Read(TSetting::Port)), c.Number);
    }
  }
}

// /A is a presence switch of its own: it claims no argument of /E: or /P:, and none of theirs claims it.
TEST(StartUp, AnnounceSwitch) {
  struct TCase {
    std::vector<std::string> Arguments;
    bool Announce;
    int IppPort;
  };
  // "/Ankündigen" counts as "/A" because it begins with it. In "/P:/A" the same letters are the
  // argument of "/P:" and must not switch announcing on.
  const std::vector<TCase> cases{
      {{}, false, 0},
      {{"/a"}, true, 0},
      {{"/E:8631", "/Ankündigen"}, true, 8631},
      {{"/P:/A"}, false, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.Arguments));
    TSettings settings;
    THost host;
    ReadCommandLine(c.Arguments, settings, host, TPortSwitch::FieldText);
    EXPECT_EQ(settings.Options().AnnounceRawPort, c.Announce);
    EXPECT_EQ(settings.Options().IppPort, c.IppPort);
  }
}

TEST(StartUp, DefaultConverterIsTheOneBesideTheProgram) {
  // Needs the converter to be built already and to lie where ConverterDesignText points; the path
  // is printed when it does not.
  EXPECT_TRUE(std::filesystem::is_regular_file(ConverterDesignText())) << ConverterDesignText();
  EXPECT_EQ(std::filesystem::path(ConverterDesignText()).filename(), "vantrel-convert");
}

TEST(StartUp, TempDefaultFallsBackToTmpdirThenTmp) {
  THost host;
  // An empty TEMP counts as not set, so TMPDIR is taken. With neither variable the result is
  // "/tmp".
  host.Variables = {{"TEMP", ""}, {"TMPDIR", "/run/user/tmp"}};
  EXPECT_EQ(DefaultTempDirectory(host), "/run/user/tmp");
  host.Variables.clear();
  EXPECT_EQ(DefaultTempDirectory(host), "/tmp");
}

TEST(StartUp, HostWithoutAddressDefaultsToLoopback) {
  TSettings settings;
  THost host;
  // 0x7F000001 is 127.0.0.1. It replaces the address set by the constructor, and the expected text
  // shows the same padding to three places.
  host.Address = htonl(0x7F000001U);
  ReadCommandLine({}, settings, host, TPortSwitch::FieldText);
  EXPECT_EQ(settings.Read(TSetting::Address), "127.  0.  0.  1");
}

TEST(StartUp, JobOptionsFromTheirSwitches) {
  struct TCase {
    std::vector<std::string> Arguments;
    bool CrLf;
    unsigned Limit;
    std::chrono::milliseconds TimeLimit;
  };
  // Taken from the function and not written as a number, so the expectation follows whatever
  // default it returns.
  const unsigned cores = TJobOptions::DefaultConverterLimit();
  // The number after "/Z:" is in seconds and may have a blank before it: "/Z:90" compares equal to
  // 90000 ms. "/K:" without a number keeps the default limit.
  const std::vector<TCase> cases{
      {{}, false, cores, std::chrono::minutes(10)},
      {{"/l", "/k:3", "/Z:90"}, true, 3, std::chrono::seconds(90)},
      {{"/Lines", "/K:", "/Z: 5"}, true, cores, std::chrono::seconds(5)},
      // "/L" must not take the place of the other switches.
      {{"/V", "/H"}, false, cores, std::chrono::minutes(10)},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.Arguments));
    TSettings settings;
    THost host;
    ReadCommandLine(c.Arguments, settings, host, TPortSwitch::FieldText);
    const TJobOptions options = settings.Options();
    EXPECT_EQ(options.CrLfLineEnds, c.CrLf);
    EXPECT_EQ(options.ConverterLimit, c.Limit);
    EXPECT_EQ(options.ConverterTimeLimit, c.TimeLimit);
  }
}

// Puts one bad switch among good ones, then checks that it is reported, that its own option keeps
// the default and that the others still take effect.
TEST(StartUp, RejectedCountOrTimeLimitKeepsItsDefaultAndTheOtherSwitchesApply) {
  struct TCase {
    std::string Argument;
    // Reason is the bare cause and Text is what() of the error. For a number out of range the text
    // adds the switch, as in "für /K:"; for text that is no integer both are the same.
    std::string Switch, Reason, Text;
  };
  const std::vector<TCase> cases{
      {"/K:0", "/K:", "'0' ist kein gültiger Wert", "'0' ist kein gültiger Wert für /K:"},
      {"/Z:-5", "/Z:", "'-5' ist kein gültiger Wert", "'-5' ist kein gültiger Wert für /Z:"},
      {"/K:zwei", "/K:", "'zwei' ist kein gültiger Integerwert", "'zwei' ist kein gültiger Integerwert"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Argument);
    TSettings settings;
    THost host;
    // The bad switch stands second, so a reader that gave up at the first error would miss the six
    // switches behind it.
    const std::vector<std::string> arguments{"/I:10.1",      c.Argument, "/P:515", "/T:/srv/jobs",
                                             "/R:/bin/true", "/L",       "/V",     "/?"};
    const TStartFlags flags = ReadCommandLine(arguments, settings, host, TPortSwitch::FieldText);
    ASSERT_EQ(flags.FSwitchErrors.size(), 1U);
    EXPECT_EQ(flags.FSwitchErrors[0].Switch, c.Switch);
    EXPECT_EQ(flags.FSwitchErrors[0].Reason, c.Reason);
    EXPECT_EQ(flags.FSwitchErrors[0].what(), c.Text);
    EXPECT_EQ(settings.Read(TSetting::Address), "10.1");
    EXPECT_EQ(Trim(settings.Read(TSetting::Port)), "515");
    EXPECT_EQ(settings.Read(TSetting::TempDirectory), "/srv/jobs");
    EXPECT_EQ(settings.Read(TSetting::Converter), "/bin/true");
    EXPECT_TRUE(flags.FVisibleStart);
    EXPECT_TRUE(flags.FShowHelp);
    const TJobOptions options = settings.Options();
    EXPECT_TRUE(options.CrLfLineEnds);
    EXPECT_EQ(options.ConverterLimit, TJobOptions::DefaultConverterLimit());
    EXPECT_EQ(options.ConverterTimeLimit, std::chrono::minutes(10));
  }
  TSettings settings;
  THost host;
  // Given as /Z: and then /K:, but reported the other way round: the errors follow the switch
  // table and not the command line.
  const TStartFlags both = ReadCommandLine({"/Z:0", "/K:-1"}, settings, host, TPortSwitch::FieldText);
  ASSERT_EQ(both.FSwitchErrors.size(), 2U);
  EXPECT_EQ(both.FSwitchErrors[0].Switch, "/K:");
  EXPECT_EQ(both.FSwitchErrors[1].Switch, "/Z:");
}

TEST(HelpText, NamesEverySwitchWithItsBlanks) {
  const auto& lines = HelpText();
  // The count and the fixed indexes below belong together: a line added to or removed from the
  // help text changes the count and shifts the lines after it.
  ASSERT_EQ(lines.size(), 52U);
  EXPECT_EQ(lines[8], "Auf diesem Port der Daten vom\"Server\" empfangen.");
  EXPECT_EQ(lines[47], "Mit Angabe dieses Schalters wird das Programm mit \"sichtbarem\" ");
  // The blank at the end is part of the expected text, as are the three after "/? /H" below.
  EXPECT_EQ(lines[50], "/? /H   ");
  // A switch counts as named when some line begins with it. "/H" and "/?" are not in the list, as
  // their shared line is compared in full above.
  for (const std::string name : {"/I:", "/P:", "/R:", "/T:", "/L", "/K:", "/Z:", "/E:", "/A", "/V"}) {
    EXPECT_NE(
        std::find_if(lines.begin(), lines.end(), [&](const std::string& line) { return line.rfind(name, 0) == 0; }),
        lines.end())
        << name;
  }
  // The colon of every example line stands under that of its default line.
  for (std::size_t line = 0; line + 1 < lines.size(); ++line) {
    // Each line beginning with "Beispiel" is compared with the one after it, so the loop stops one
    // short of the end.
    if (lines[line].rfind("Beispiel", 0) == 0) {
      EXPECT_EQ(lines[line].find(':'), lines[line + 1].find(':')) << lines[line];
    }
  }
}

}  // namespace
}  // namespace vantrel
