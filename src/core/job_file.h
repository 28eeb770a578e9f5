// The job file: its name, and a buffered writer that never follows a symbolic link.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace vantrel {

// Temp. directory, a path delimiter unless it ends with one, then I<peer>P<port>.PS.
std::string JobFileName(std::string_view temp_directory, std::string_view peer_address, int local_port,
                        char delimiter = '/');

// Who may read and write a file the writer creates.
enum class TFileAccess {
  OwnerOnly,  // mode 0600, only this user's own plain file: print data can be private
  Usual,      // mode 0666 less the umask, as the user's other files
};

class TJobFile {
 public:
  TJobFile() = default;
  ~TJobFile();
  TJobFile(const TJobFile&) = delete;
  TJobFile& operator=(const TJobFile&) = delete;

  // Creates the file, or empties it, by default readable and writable by its owner only.
  // Raises EInOutError. With OwnerOnly the open never blocks, and it takes only a regular
  // file of the effective user with a single link, never through a symbolic link; anything
  // else at the name is refused, with a short German reason as the text, and left as it was.
  void Open(const std::string& name, TFileAccess access = TFileAccess::OwnerOnly);
  bool IsOpen() const { return FDescriptor >= 0; }
  // Both raise EInOutError when the data cannot be written.
  void Write(std::string_view bytes);
  // Whole lines, each ending with a line feed: every line end that is a bare line feed is
  // written as carriage return and line feed; all other bytes go out unchanged.
  void WriteLines(std::string_view lines);
  // Writes out what is buffered and closes; the file is released even when that fails, and
  // the failure is raised as EInOutError.
  void Close();
  // Closes without writing out what is buffered: the job has failed.
  void Abandon();

  // The open file; readable too when it was opened OwnerOnly.
  int Descriptor() const { return FDescriptor; }
  // Where the next byte goes in the file, counting what waits in the buffer.
  std::uint64_t Size() const { return FWritten + FFill; }
  // Whether bytes wait in the buffer, not in the file yet.
  bool Buffered() const { return FFill > 0; }

  static constexpr std::size_t BufferSize = 512 * 1024;

 private:
  char* Buffer();
  // Gives 0 or the system's error number.
  int WriteOut(const char* data, std::size_t size);
  // Raises EInOutError.
  void WriteAll(const char* data, std::size_t size);

  int FDescriptor = -1;
  std::unique_ptr<char[]> FBuffer;
  std::size_t FFill = 0;
  std::uint64_t FWritten = 0;
};

}  // namespace vantrel
