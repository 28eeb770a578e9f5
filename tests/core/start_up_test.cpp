// Start-up: the switches into the setting fields, with their defaults.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <map>

#include "core/help_text.h"
#include "core/start_up.h"

namespace vantrel {
namespace {

class TFields : public WindowPort {
 public:
  void AddStatusLines(std::vector<std::string>) override {}
  void AddDataLines(std::string_view) override {}
  void ClearData() override {}
  void ClearStatus() override {}
  void SetStateIcon(int) override {}
  void SetAddressLock(bool) override {}
  std::string ReadField(TSettingField field) override { return Fields[field]; }
  void WriteField(TSettingField field, const std::string& text) override { Fields[field] = text; }

  std::map<TSettingField, std::string> Fields{{TSettingField::Edit2, kEdit2DesignText}};
};

class THost : public THostEnvironment {
 public:
  std::uint32_t FirstLocalAddress() override { return Address; }
  std::optional<std::string> Variable(const std::string& name) override {
    const auto found = Variables.find(name);
    return found == Variables.end() ? std::nullopt : std::optional(found->second);
  }

  std::uint32_t Address = htonl(0xC0A8000AU);
  std::map<std::string, std::string> Variables{{"TEMP", "/var/tmp/jobs"}};
};

TEST(StartUp, SwitchesAndDefaultsFillTheFields) {
  struct TCase {
    std::vector<std::string> Arguments;
    std::string Address, Port, Temp, Run;
    bool Visible, Help;
  };
  const std::vector<TCase> cases{
      {{}, "192.168.  0. 10", "9100", "/var/tmp/jobs", "ps2pdf", false, false},
      {{"/i:10.1", "/p:515", "/T:/srv/jobs dir/", "/R:/usr/bin/ps2ps"}, "10.1", "515", "/srv/jobs dir/",
       "/usr/bin/ps2ps", false, false},
      {{"/T:", "/P:", "/R:"}, "192.168.  0. 10", "9100", "/var/tmp/jobs", "ps2pdf", false, false},
      {{"/v"}, "192.168.  0. 10", "9100", "/var/tmp/jobs", "ps2pdf", true, false},
      {{"/Verbose", "readme.txt"}, "192.168.  0. 10", "9100", "/var/tmp/jobs", "ps2pdf", true, false},
      {{"/h"}, "192.168.  0. 10", "9100", "/var/tmp/jobs", "ps2pdf", false, true},
      {{"/H"}, "192.168.  0. 10", "9100", "/var/tmp/jobs", "ps2pdf", false, true},
      {{"/?", "/V"}, "192.168.  0. 10", "9100", "/var/tmp/jobs", "ps2pdf", true, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.Arguments));
    TFields window;
    THost host;
    const TStartFlags flags = ReadCommandLine(c.Arguments, window, host);
    EXPECT_EQ(window.Fields[TSettingField::Edit3], c.Address);
    EXPECT_EQ(window.Fields[TSettingField::MaskEdit2], c.Port);
    EXPECT_EQ(window.Fields[TSettingField::Edit1], c.Temp);
    EXPECT_EQ(window.Fields[TSettingField::Edit2], c.Run);
    EXPECT_EQ(flags.FVisibleStart, c.Visible);
    EXPECT_EQ(flags.FShowHelp, c.Help);
  }
}

TEST(StartUp, TempDefaultFallsBackToTmpdirThenTmp) {
  THost host;
  host.Variables = {{"TEMP", ""}, {"TMPDIR", "/run/user/tmp"}};
  EXPECT_EQ(DefaultTempDirectory(host), "/run/user/tmp");
  host.Variables.clear();
  EXPECT_EQ(DefaultTempDirectory(host), "/tmp");
}

TEST(StartUp, HostWithoutAddressDefaultsToLoopback) {
  TFields window;
  THost host;
  host.Address = htonl(0x7F000001U);
  ReadCommandLine({}, window, host);
  EXPECT_EQ(window.Fields[TSettingField::Edit3], "127.  0.  0.  1");
}

TEST(HelpText, HasTheTwentyEightLinesWithTheirBlanks) {
  const auto& lines = HelpText();
  ASSERT_EQ(lines.size(), 28U);
  EXPECT_EQ(lines[8], "Auf diesem Port der Daten vom\"Server\" empfangen.");
  EXPECT_EQ(lines[23], "Mit Angabe dieses Schalters wird das Programm mit \"sichtbarem\" ");
  EXPECT_EQ(lines[26], "/? /H   ");
  // The colon of every example line stands under that of its default line.
  for (const std::size_t example : {4U, 9U, 14U, 19U}) {
    EXPECT_EQ(lines[example].find(':'), lines[example + 1].find(':'));
  }
}

}  // namespace
}  // namespace vantrel
