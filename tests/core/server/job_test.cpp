// Jobs on a real server over loopback: what reaches the job file, the views and the log.
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <csignal>
#include <thread>

#include "banners.h"
#include "core/tcp_server.h"
#include "server_fixture.h"

namespace vantrel::testing {
namespace {

// What the job file holds with /L: every line end, LF or CR LF, as CR LF; the rest unchanged.
std::string WithCrLf(const std::string& sent) {
  std::string file;
  std::size_t start = 0;
  // Takes one line per turn, from start up to its line feed. "A\r\nB\nC\r\r\n" becomes
  // "A\r\nB\r\nC\r\r\n": only the carriage return directly before a line feed belongs to the line
  // end, an earlier one is data.
  for (std::size_t lf = sent.find('\n'); lf != std::string::npos; lf = sent.find('\n', start)) {
    std::size_t end = lf;
    // Without end > start, a line feed at the very beginning would read the byte before the
    // string.
    if (end > start && sent[end - 1] == '\r') {
      --end;
    }
    file.append(sent, start, end - start).append("\r\n");
    start = lf + 1;
  }
  // The rest after the last line feed goes in as it is, even when it ends in a carriage return.
  // With nothing left, start equals the size and append adds nothing.
  return file.append(sent, start);
}

std::string Lines(int count, const std::string& tag, const std::string& end) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    text += tag + " line " + std::to_string(i) + end;
  }
  return text;
}

TEST_F(ServerTest, CompleteJobWritesFileViewsAndLogInOrder) {
  const int port = Listen();
  // One line of each kind: ended by CR LF, by LF alone, and by CR LF after a carriage return that
  // is data. The file keeps all bytes, while the view drops the line end and so shows "C\r" for
  // the last.
  ASSERT_EQ(SendJob("127.0.0.1", port, "A\r\nB\nC\r\r\n"), TEnding::Closed);
  // The sender sees its connection closed before the converter has been logged, so the log is
  // complete only after this wait.
  ASSERT_TRUE(FWindow.WaitForStatusLine(kRunProgramm));
  ASSERT_TRUE(FWindow.WaitForIcon(TStateIcon::Idle));

  const std::string path = JobPath("127.0.0.1", port);
  EXPECT_EQ(ReadFile(path), "A\r\nB\nC\r\r\n");
  EXPECT_EQ(FWindow.DataLines(), (std::vector<std::string>{"A", "B", "C\r"}));

  auto log = FWindow.StatusLines();
  ASSERT_EQ(log.size(), 12U);
  EXPECT_EQ(log[5].rfind("Peer Port:", 0), 0U);
  // The sender's port differs from run to run; its label is checked above and the number dropped
  // before the whole log is compared.
  log[5] = "Peer Port:";
  EXPECT_EQ(log, (std::vector<std::string>{
                     "==================Binding Changed====================",
                     "IP       :127.  0.  0.  1",
                     "Port     :0",
                     "=======================Connect=======================",
                     "Peer IP  :127.0.0.1",
                     "Peer Port:",
                     "===================Output opened=====================",
                     "File     :" + path,
                     "--------------------DisConnect-----------------------",
                     "===================Run Programm======================",
                     "Programm :converter",
                     "Parameter:" + path + " " + path.substr(0, path.size() - 3) + ".PDF",
                 }));
  // The 2 in the middle belongs to the converter: with an empty run field the same job gives only
  // 1 and 0.
  EXPECT_EQ(FWindow.Icons(), (std::vector<int>{1, 2, 0}));
  EXPECT_EQ(FWindow.Locks(), (std::vector<bool>{true, false}));
  const auto starts = Starts();
  ASSERT_EQ(starts.size(), 1U);
  EXPECT_EQ(starts[0].Program, "converter");
  // Cutting three characters takes off ".PS", so the PDF gets the job file's name with another
  // ending.
  EXPECT_EQ(starts[0].Arguments, (std::vector<std::string>{path, path.substr(0, path.size() - 3) + ".PDF"}));

  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  // Only the owner may read or write the job file, whatever else is on the machine.
  EXPECT_EQ(info.st_mode & 0777, 0600U);
}

TEST_F(ServerTest, EveryJobReplacesTheFileWithTheReceivedBytes) {
  const std::size_t buffer = TIdTCPServer::ReadBufferSize;
  std::string all_bytes;
  for (int value = 0; value < 256; ++value) {
    // The zero byte is among the values, so the text has to travel with its length; anything that
    // stopped at a terminator would lose the rest.
    all_bytes += static_cast<char>(value);
  }
  struct TCase {
    std::string Name;
    std::string Sent;
  };
  // The last two cases put a carriage return on the final byte of a buffer-long piece: buffer - 1
  // letters, then "\r". Whether it belongs to a line end shows only in the next piece. With /L,
  // "\n" there must not make CR CR LF, and "x" there must not cost the carriage return.
  const std::vector<TCase> cases{
      {"a line feed alone", "\n"},
      {"unterminated rest", "abc\ndef"},
      {"rest ending in a carriage return", "x\r"},
      {"every byte value", all_bytes + all_bytes},
      {"many LF lines", Lines(20000, "lf", "\n")},
      {"many CR LF lines", Lines(20000, "crlf", "\r\n")},
      {"line longer than the read buffer", std::string(3 * buffer + 17, 'L') + "\r\nshort\n"},
      {"carriage return at the end of a buffer-long piece", std::string(buffer - 1, 'a') + "\r\nnext\n"},
      {"carriage return at a piece end that is data", std::string(buffer - 1, 'b') + "\rx\n"},
  };
  const int port = Listen();
  for (const bool crlf : {false, true}) {
    SCOPED_TRACE(crlf ? "with /L" : "as received");
    TJobOptions options = FSettings.Options();
    options.CrLfLineEnds = crlf;
    // The server keeps listening between the two passes, so the changed option has to reach jobs
    // that come after it without a new binding.
    FSettings.SetOptions(options);
    for (const TCase& job : cases) {
      SCOPED_TRACE(job.Name);
      // All jobs come from one address and so share one file. Short ones follow long ones, the
      // "\n" of the second pass for instance, so leftovers of an earlier job would show.
      ASSERT_EQ(SendJob("127.0.0.1", port, job.Sent), TEnding::Closed);
      EXPECT_EQ(ReadFile(JobPath("127.0.0.1", port)), crlf ? WithCrLf(job.Sent) : job.Sent);
    }
  }
  // Nine cases in two passes: each of the 18 jobs gets its own converter start, even the one that
  // is a line feed alone.
  EXPECT_TRUE(WaitForStarts(2 * cases.size()));
}

TEST_F(ServerTest, DataViewGetsEveryByteOfAnOverlongLine) {
  const int port = Listen();
  // Longer than two read buffers, so the line reaches the server in several pieces and still has
  // to be one entry in the view.
  const std::string line(2 * TIdTCPServer::ReadBufferSize + 5, 'Q');
  SendJob("127.0.0.1", port, line + "\nafter\n");
  const auto data = FWindow.DataLines();
  ASSERT_EQ(data.size(), 2U);
  // Compared inside EXPECT_TRUE, so a failure does not print two whole buffers of text.
  EXPECT_TRUE(data[0] == line);
  EXPECT_EQ(data[1], "after");
}

TEST_F(ServerTest, ASenderThatBreaksOffKeepsWhatCameButGetsNoConverter) {
  const int port = Listen();
  const std::string path = JobPath("127.0.0.1", port);
  TSender sender("127.0.0.1", port);
  sender.Send("line1\nrest");
  // A reset throws away what the receiver has not read yet; here it has.
  ASSERT_TRUE(FWindow.WaitForDataLine("line1"));
  sender.Reset();
  ASSERT_TRUE(FWindow.WaitForStatusLine("Fehler   :" + path +
                                        " vom Sender abgebrochen, kein Konverter; die Datei behält, was ankam"));
  EXPECT_EQ(ReadFile(path), "line1\nrest");
  EXPECT_EQ(FWindow.DataLines(), (std::vector<std::string>{"line1", "rest"}));
  // The log line can come before the job is quite over, so the state is waited for and not asked
  // once.
  EXPECT_TRUE(WaitUntil([this] { return !FServer->Busy(); }));
  EXPECT_TRUE(FWindow.WaitForIcon(TStateIcon::Idle));
  EXPECT_TRUE(Starts().empty());
}

TEST_F(ServerTest, ConnectionsWithoutDataLeaveTheLastJobAloneAndAreSummed) {
  const int port = Listen();
  const std::string path = JobPath("127.0.0.1", port);
  ASSERT_EQ(SendJob("127.0.0.1", port, "last job\n"), TEnding::Closed);
  ASSERT_TRUE(WaitForStarts(1));
  ASSERT_TRUE(FWindow.WaitForIcon(TStateIcon::Idle));
  // Taken only once the converter has ended and the icon is idle; otherwise late changes of the
  // first job would look like effects of the empty connections.
  const auto icons = FWindow.Icons();
  const auto locks = FWindow.Locks();
  FWindow.ClearStatus();

  // Health checks: a connect and a close, no byte.
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(SendJob("127.0.0.1", port, ""), TEnding::Closed);
  }
  // An empty connection from another address gets a line of its own and leaves the count of the
  // first sender standing.
  ASSERT_EQ(SendJob("127.0.0.2", port, ""), TEnding::Closed);
  ASSERT_TRUE(FWindow.WaitForStatusLine("Leer     :Verbindung von 127.0.0.2 ohne Daten, " + JobPath("127.0.0.2", port) +
                                        " und sein PDF bleiben unverändert"));
  EXPECT_EQ(ReadFile(path), "last job\n");
  EXPECT_EQ(FWindow.DataLines(), (std::vector<std::string>{"last job"}));
  EXPECT_EQ(FWindow.Icons(), icons);
  EXPECT_EQ(FWindow.Locks(), locks);
  EXPECT_EQ(Starts().size(), 1U);

  // The sender's next job with data names the repeats first.
  ASSERT_EQ(SendJob("127.0.0.1", port, "next job\n"), TEnding::Closed);
  ASSERT_TRUE(WaitForStarts(2));
  auto log = FWindow.StatusLines();
  // Keeps the three lines about empty connections and the start of the next job's block; the peer
  // port after that varies.
  log.resize(5);
  EXPECT_EQ(log, (std::vector<std::string>{
                     "Leer     :Verbindung von 127.0.0.1 ohne Daten, " + path + " und sein PDF bleiben unverändert",
                     "Leer     :Verbindung von 127.0.0.2 ohne Daten, " + JobPath("127.0.0.2", port) +
                         " und sein PDF bleiben unverändert",
                     "Leer     :2 weitere Verbindungen von 127.0.0.1 ohne Daten",
                     kConnect,
                     "Peer IP  :127.0.0.1",
                 }));
}

TEST_F(ServerTest, ConcurrentSendersEachGetTheirOwnFile) {
  const int port = Listen();
  constexpr int kSenders = 50;
  std::vector<std::string> sent(kSenders);
  // Preset to Reset, so a sender that never stores its ending fails the check below.
  std::vector<TEnding> endings(kSenders, TEnding::Reset);
  std::vector<std::thread> senders;
  for (int i = 0; i < kSenders; ++i) {
    // Length, tag and line end differ from sender to sender, so bytes that strayed into another
    // job's file cannot go unnoticed.
    sent[i] = Lines(3000 + i, "sender " + std::to_string(i), i % 2 ? "\n" : "\r\n");
    senders.emplace_back([&, i] { endings[i] = SendJob("127.0.0." + std::to_string(i + 2), port, sent[i]); });
  }
  // The endings may be read only after the joins.
  for (auto& sender : senders) {
    sender.join();
  }
  for (int i = 0; i < kSenders; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(endings[i], TEnding::Closed);
    EXPECT_EQ(ReadFile(JobPath("127.0.0." + std::to_string(i + 2), port)), sent[i]);
  }
  const auto log = FWindow.StatusLines();
  EXPECT_EQ(std::count(log.begin(), log.end(), kDisConnect), kSenders);
  // Blocks of different jobs never interleave.
  for (std::size_t i = 0; i < log.size(); ++i) {
    if (log[i] == kConnect) {
      // Keeps the two lookups below inside the log should it end right after a connect line.
      ASSERT_LT(i + 2, log.size());
      EXPECT_EQ(log[i + 1].rfind("Peer IP  :", 0), 0U);
      EXPECT_EQ(log[i + 2].rfind("Peer Port:", 0), 0U);
    }
  }
  // How many locks there are depends on how the jobs overlap; certain is only that the first entry
  // locks and the last one unlocks.
  const auto locks = FWindow.Locks();
  ASSERT_FALSE(locks.empty());
  EXPECT_TRUE(locks.front());
  EXPECT_FALSE(locks.back());
  EXPECT_FALSE(FServer->Busy());
  EXPECT_TRUE(WaitForStarts(kSenders));
  EXPECT_TRUE(FWindow.WaitForIcon(TStateIcon::Idle));
}

TEST_F(ServerTest, ASecondJobForTheSameFileWaitsForTheFirstAndItsConverter) {
  FLaunches->HoldConverters = true;
  const int port = Listen();
  const std::string path = JobPath("127.0.0.1", port);

  TSender first("127.0.0.1", port);
  first.Send("first job\n");
  // Makes sure the first job holds the file before the second connects; without it either could
  // win.
  ASSERT_TRUE(FWindow.WaitForDataLine("first job"));
  TSender second("127.0.0.1", port);
  second.Send("second job\n");
  // That something does not happen cannot be waited for, so the server gets time to do it wrongly.
  // The second sender is connected and has sent its data, yet no second connect block may appear.
  LetTheServerWork();
  auto log = FWindow.StatusLines();
  EXPECT_EQ(std::count(log.begin(), log.end(), kConnect), 1);

  // The end of the first job alone does not free the file: its converter is held, and the second
  // job would overwrite what it reads.
  ASSERT_EQ(first.Finish(), TEnding::Closed);
  ASSERT_TRUE(WaitForStarts(1));
  LetTheServerWork();
  log = FWindow.StatusLines();
  EXPECT_EQ(std::count(log.begin(), log.end(), kConnect), 1) << "the converter still reads the file";
  EXPECT_EQ(ReadFile(path), "first job\n");

  EndConverter(0);
  // Finish returns once the server has closed the connection, so the file holds the second job by
  // then.
  ASSERT_EQ(second.Finish(), TEnding::Closed);
  EXPECT_EQ(ReadFile(path), "second job\n");
  EXPECT_TRUE(WaitForStarts(2));
}

TEST_F(ServerTest, ConverterThatCannotStartIsLoggedAndReleasesTheFile) {
  FLaunches->FailToStart = true;
  const int port = Listen();
  ASSERT_EQ(SendJob("127.0.0.1", port, "x\n"), TEnding::Closed);
  // Comes from the same address and needs the same file: it can only end if the failed start has
  // released it. Hence the message is expected twice.
  ASSERT_EQ(SendJob("127.0.0.1", port, "y\n"), TEnding::Closed);
  EXPECT_TRUE(
      FWindow.WaitForStatusLine("Fehler   :converter nicht gestartet: Datei oder Verzeichnis nicht gefunden", 2));
  EXPECT_TRUE(FWindow.WaitForIcon(TStateIcon::Idle));
}

TEST_F(ServerTest, ConverterFailureIsLogged) {
  FLaunches->HoldConverters = true;
  const int port = Listen();
  ASSERT_EQ(SendJob("127.0.0.1", port, "x\n"), TEnding::Closed);
  ASSERT_TRUE(WaitForStarts(1));
  // The log is read right after this without a wait, so the failure has to be logged by the time
  // the call returns.
  EndConverter(0, "beendet mit Status 1");
  EXPECT_EQ(FWindow.StatusLines().back(),
            "Fehler   :converter beendet mit Status 1 (" + JobPath("127.0.0.1", port) + ")");
}

TEST_F(ServerTest, EmptyRunFieldStartsNothing) {
  FSettings.Write(TSetting::Converter, "");
  const int port = Listen();
  ASSERT_EQ(SendJob("127.0.0.1", port, "x\n"), TEnding::Closed);
  const auto log = FWindow.StatusLines();
  // With no converter to run, nothing may follow the disconnect line.
  EXPECT_EQ(log.back(), kDisConnect);
  EXPECT_TRUE(Starts().empty());
  EXPECT_EQ(FWindow.Icons(), (std::vector<int>{1, 0}));
  EXPECT_EQ(ReadFile(JobPath("127.0.0.1", port)), "x\n");
}

TEST_F(ServerTest, JobFileThatCannotBeOpenedIsNamedAndResetsTheConnection) {
  const int port = Listen();
  const std::string path = JobPath("127.0.0.1", port);
  struct TCase {
    std::string Name;
    // Sets up the obstacle for one case. The cases build on each other: the second points the
    // directory back to FTemp, the third removes the second's link, so their order matters.
    std::function<void()> Prepare;
    std::string Reason;
    // A path that must not exist afterwards, which would show that the server made it; empty when
    // there is nothing to look for.
    std::filesystem::path Untouched;
  };
  const std::filesystem::path missing = FTemp / "missing";
  const std::filesystem::path target = FTemp / "target";
  const std::string missing_path = (missing / ("I127.0.0.1P" + std::to_string(port) + ".PS")).string();
  const std::vector<TCase> cases{
      {"Temp. directory missing", [&] { FSettings.Write(TSetting::TempDirectory, missing.string()); },
       missing_path + " nicht geöffnet: E/A-Fehler 2: Datei oder Verzeichnis nicht gefunden", missing},
      {"job file is a symbolic link",
       [&] {
         FSettings.Write(TSetting::TempDirectory, FTemp.string());
         // The target does not exist, so an open that followed the link would create it, and the
         // check on Untouched would find it.
         std::filesystem::create_symlink(target, path);
       },
       path + " nicht geöffnet: E/A-Fehler 40: Zu viele symbolische Verknüpfungen", target},
      {"job file is a named pipe nobody reads",
       [&] {
         // Removes the link itself, not what it points to, and so frees the name for the pipe.
         std::filesystem::remove(path);
         // Opening a pipe for writing normally blocks until somebody reads it; the server has to
         // refuse it instead of hanging there.
         ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
       },
       path + " nicht geöffnet: keine reguläre Datei",
       {}},
  };
  for (const TCase& job : cases) {
    SCOPED_TRACE(job.Name);
    FWindow.ClearStatus();
    job.Prepare();
    EXPECT_EQ(SendJob("127.0.0.1", port, "data\n"), TEnding::Reset);
    ASSERT_TRUE(FWindow.WaitForStatusLine(kDisConnect));
    const auto log = FWindow.StatusLines();
    // Connect, address, port, the reason and disconnect: no output block, because no file was
    // opened.
    ASSERT_EQ(log.size(), 5U);
    EXPECT_EQ(log[0], kConnect);
    EXPECT_EQ(log[3], "Fehler   :" + job.Reason);
    EXPECT_EQ(log[4], kDisConnect);
    if (!job.Untouched.empty()) {
      EXPECT_FALSE(std::filesystem::exists(job.Untouched));
    }
  }
  EXPECT_TRUE(Starts().empty());
  EXPECT_TRUE(FWindow.Locks().empty());
  // Three failures, each going from 1 back to 0 without the 2 of a converter.
  EXPECT_EQ(FWindow.Icons(), (std::vector<int>{1, 0, 1, 0, 1, 0}));
  // Nothing was left hanging: another sender still gets through.
  std::filesystem::remove(path);
  EXPECT_EQ(SendJob("127.0.0.2", port, "fine\n"), TEnding::Closed);
}

TEST_F(ServerTest, JobThatCannotBeWrittenWholeIsNamedRemovedAndReset) {
  const int port = Listen();
  const std::string path = JobPath("127.0.0.1", port);
  struct TCase {
    std::string Name;
    // Both jobs exceed their limit: 200000 lines of at least 16 bytes are over 3 MB against 256
    // KiB, and the 20 small lines make 10 * 13 + 10 * 14 = 270 bytes against 100.
    rlim_t FileSizeLimit;
    std::string Sent;
  };
  // A small job fails only when the buffer is written out at the close.
  const std::vector<TCase> cases{
      {"part-way", 256 * 1024, Lines(200000, "too much", "\n")},
      {"at the close", 100, Lines(20, "small", "\n")},
  };
  // By default this signal ends the process. Ignored, it lets the write fail with error 27, which
  // the server can report.
  const auto previous_handler = std::signal(SIGXFSZ, SIG_IGN);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const TCase& job = cases[i];
    SCOPED_TRACE(job.Name);
    // Puts a good file in place first, so the failing job replaces something, and its removal
    // below is not just a file that never existed.
    ASSERT_EQ(SendJob("127.0.0.1", port, "the last good job\n"), TEnding::Closed);
    // Only the good jobs start converters, one per round, so the expected number is i + 1.
    ASSERT_TRUE(WaitForStarts(i + 1));
    FWindow.ClearStatus();
    rlimit previous{};
    ::getrlimit(RLIMIT_FSIZE, &previous);
    rlimit limited = previous;
    // Only the soft limit is lowered. A lowered hard limit could not be raised again without
    // privileges.
    limited.rlim_cur = job.FileSizeLimit;
    ::setrlimit(RLIMIT_FSIZE, &limited);
    // The limit holds for the whole process, in which the server runs too. The ending is therefore
    // kept and checked only after the limit is back, so a failed check cannot leave it in force.
    const TEnding ending = SendJob("127.0.0.1", port, job.Sent);
    ::setrlimit(RLIMIT_FSIZE, &previous);

    EXPECT_EQ(ending, TEnding::Reset);
    ASSERT_TRUE(FWindow.WaitForStatusLine(kDisConnect));
    const auto log = FWindow.StatusLines();
    EXPECT_EQ(std::count(log.begin(), log.end(),
                         "Fehler   :" + path +
                             " nicht vollständig geschrieben: E/A-Fehler 27: Datei zu groß, Teildatei gelöscht"),
              1);
    EXPECT_EQ(std::count(log.begin(), log.end(), kRunProgramm), 0);
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_TRUE(FWindow.WaitForIcon(TStateIcon::Idle));
    EXPECT_FALSE(FServer->Busy());
  }
  std::signal(SIGXFSZ, previous_handler);
  EXPECT_EQ(Starts().size(), cases.size());
}

TEST_F(ServerTest, ShutdownCutsAnOpenJobWithoutAConverter) {
  const int port = Listen();
  const std::string path = JobPath("127.0.0.1", port);
  TSender sender("127.0.0.1", port);
  sender.Send("abc\npartial");
  ASSERT_TRUE(FWindow.WaitForDataLine("abc"));
  // The log, the file and the starts are checked without waiting: the open job has to be cut and
  // logged before this returns.
  FServer->Deactivate();
  const auto log = FWindow.StatusLines();
  EXPECT_EQ(std::count(log.begin(), log.end(),
                       "Fehler   :" + path + " vom Server beendet, kein Konverter; die Datei behält, was ankam"),
            1);
  EXPECT_EQ(std::count(log.begin(), log.end(), kRunProgramm), 0);
  EXPECT_EQ(ReadFile(path), "abc\npartial");
  EXPECT_TRUE(Starts().empty());
  // The reset tells the sender that its job was not taken whole; a normal close would look like
  // success.
  EXPECT_EQ(sender.Finish(), TEnding::Reset);
}

TEST_F(ServerTest, ApplyChangesNothingWhileAJobIsOpen) {
  const int port = Listen();
  TSender sender("127.0.0.1", port);
  sender.Send("x\n");
  // The first line comes only after the connect event has set the lock.
  ASSERT_TRUE(FWindow.WaitForDataLine("x"));
  // Taken while the job is open and its first line is through, so any line added later would come
  // from the attempt to apply.
  const auto before = FWindow.StatusLines();
  FSettings.Write(TSetting::Port, "1");
  FServer->ApplyBinding();
  EXPECT_EQ(FWindow.StatusLines(), before);
  EXPECT_TRUE(FServer->Active());
  // The open connection outlives the refused change, and its job ends as usual.
  EXPECT_EQ(sender.Finish(), TEnding::Closed);
}

}  // namespace
}  // namespace vantrel::testing
