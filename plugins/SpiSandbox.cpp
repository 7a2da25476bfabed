// SPDX-License-Identifier: GPL-3.0-or-later
#include "SpiSandbox.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <new>
#include <utility>

#include <QCoreApplication>
#include <QString>

#include "Dib.h"
#include "Files.h"
#include "Rbcbutil.h"
#include "Strings.h"

extern char** environ;

using namespace spichannel;
using Clock = std::chrono::steady_clock;

namespace {

const char kHelperName[] = "lumesa-spi-helper";

// The helper's main thread has ended (killed from outside, say). Its socket shows that
// only once its last thread is gone too, which may be after our next question.
bool HelperEnded(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  const std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const size_t name = text.rfind(')');
  if (name == std::string::npos || name + 2 >= text.size()) return true;  // reaped already
  return text[name + 2] == 'Z' || text[name + 2] == 'X';
}
// More plug-ins than any folder holds; a longer list is not an answer.
constexpr int32_t kMaxPlugins = 4096;


// The helper's environment: ours, and in the sanitized build the sanitizer's own watch
// of the resident size instead of a limit (none fits beside its shadow memory). Its
// leak check at exit (ptrace) and its symbolizer (a new process) are what the sandbox
// refuses.
std::vector<std::string> HelperEnvironment([[maybe_unused]] int memoryLimitMb) {
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) env.emplace_back(*e);
#if defined(LUMESA_ADDRESS_SANITIZER)
  std::string options = "detect_leaks=0:symbolize=0";
  if (memoryLimitMb > 0) options += ":hard_rss_limit_mb=" + std::to_string(memoryLimitMb);
  const auto existing = std::find_if(env.begin(), env.end(), [](const std::string& v) { return v.rfind("ASAN_OPTIONS=", 0) == 0; });
  if (existing != env.end())
    *existing += ":" + options;
  else
    env.push_back("ASAN_OPTIONS=" + options);
#endif
  return env;
}

// A refused call's name as the helper reported it, if it looks like one.
std::string CallName(const std::string& text) {
  const bool plausible = !text.empty() && text.size() <= 32 &&
                         std::all_of(text.begin(), text.end(), [](char c) {
                           return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
                         });
  return plausible ? text : "?";
}

struct Mapping {
  void* address;
  size_t length;
};

void Unmap(void* info) {
  auto* mapping = static_cast<Mapping*>(info);
  munmap(mapping->address, mapping->length);
  delete mapping;
}

// Marks a request under way; a second one from inside a waiter's event loop would mix
// its messages with the first's.
class TBusy {
 public:
  explicit TBusy(bool& busy) : busy_(busy) {
    if (busy_) throw Exception("plug-in host: a request is already under way");
    busy_ = true;
  }
  ~TBusy() { busy_ = false; }

 private:
  bool& busy_;
};

}  // namespace

TSpiWaiter::Outcome TSpiWaiter::Wait(int fd, Deadline deadline, const std::string&) {
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    pollfd p{fd, POLLIN, 0};
    const int n = poll(&p, 1, static_cast<int>(std::clamp<long long>(left, 0, INT_MAX)));
    if (n != 0 && !(n < 0 && errno == EINTR)) return Outcome::Ready;  // an error shows when reading
    if (n == 0 && left <= 0) return Outcome::TimedOut;
  }
}

namespace {
// An installed program finds the helper in PREFIX/libexec/lumesa, as it is no command of
// its own; the build tree and a copy in a folder of its own keep it beside the program.
// The installed place comes first, so a helper left in bin/ by an older install is not
// taken for the current one.
std::string DefaultHelperPath() {
  const std::string folder = ExtractFilePath(OwnExecutablePath());
  const std::string installed = folder + LUMESA_HELPER_FROM_BIN + "/" + kHelperName;
  return FileExists(installed) ? installed : folder + kHelperName;
}
}  // namespace

TSpiSandbox::TSpiSandbox() : TSpiSandbox(DefaultHelperPath()) {}

TSpiSandbox::TSpiSandbox(std::string helperPath) : HelperPath(std::move(helperPath)) {}

TSpiSandbox::~TSpiSandbox() { StopHelper(); }

void TSpiSandbox::StartHelper(const std::string& what) {
  int pair[2] = {-1, -1};
  int error = socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) == 0 ? 0 : errno;
  TFd mine(pair[0]), theirs(pair[1]);
  // Above the numbers the child's descriptors are set up on: a dup2 onto its own number
  // would leave close-on-exec set, and /dev/null would take the place of a 0.
  if (!error && theirs.Get() <= kHelperSocketFd) {
    theirs = TFd(fcntl(theirs.Get(), F_DUPFD_CLOEXEC, kHelperSocketFd + 1));
    if (!theirs.Valid()) error = errno;
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // A plug-in's chatter never mixes into our standard output (lumesa-cli's results).
  posix_spawn_file_actions_adddup2(&actions, 2, 1);
  posix_spawn_file_actions_adddup2(&actions, theirs.Get(), kHelperSocketFd);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  const std::string limit = std::to_string(std::max(MemoryLimitMb, 0));
  std::vector<char*> argv = {const_cast<char*>(HelperPath.c_str()), const_cast<char*>("--memory-limit-mb"),
                             const_cast<char*>(limit.c_str()), nullptr};
  std::vector<std::string> environment = HelperEnvironment(MemoryLimitMb);
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);

  pid_t pid = -1;
  if (!error) error = posix_spawn(&pid, HelperPath.c_str(), &actions, &attributes, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (error != 0) {
    throw ESpiPluginFailed(
        FillIn(QCoreApplication::translate("TSpiSandbox", "%1 を読むためのプラグイン補助プログラム %2 を起動できません (%3)"),
               {what, HelperPath, std::strerror(error)}));
  }
  Pid = pid;
  Socket = std::move(mine);
}

int TSpiSandbox::StopHelper() {
  Socket.Reset();
  if (Pid <= 0) return 0;
  kill(Pid, SIGKILL);
  int status = 0;
  while (waitpid(Pid, &status, 0) < 0 && errno == EINTR) {
  }
  Pid = -1;
  return status;
}

bool TSpiSandbox::EnsureHelper(const std::string& what) {
  if (Pid > 0) {
    // Anything to read now is the helper gone or talking out of turn: start afresh.
    pollfd p{Socket.Get(), POLLIN, 0};
    if (poll(&p, 1, 0) == 0 && !HelperEnded(Pid)) return false;
    StopHelper();
  }
  StartHelper(what);
  if (FolderLoaded) LoadIntoHelper(what);
  return true;
}

void TSpiSandbox::Fail(Failure failure, const std::string& what, const std::string& detail) {
  const int status = StopHelper();
  // A forbidden call made while every signal was blocked ends the helper by SIGSYS.
  if (failure == Failure::Crashed && WIFSIGNALED(status) && WTERMSIG(status) == SIGSYS) failure = Failure::Forbidden;
  std::string text;
  switch (failure) {
    case Failure::Crashed:
      if (WIFSIGNALED(status) && WTERMSIG(status) != SIGKILL)
        std::fprintf(stderr, "lumesa: %s ended by signal %d (%s) while reading %s\n", kHelperName, WTERMSIG(status),
                     strsignal(WTERMSIG(status)), what.c_str());
      text = FillIn(QCoreApplication::translate("TSpiSandbox", "%1 を読むプラグインが異常終了しました"), {what});
      break;
    case Failure::TimedOut:
      text = FillIn(QCoreApplication::translate("TSpiSandbox", "%1 を読むプラグインが %2 秒たっても終わらないため中止しました"),
                    {what, QString::number(Timeout.count() / 1000.0).toStdString()});
      break;
    case Failure::Forbidden:
      text = detail.empty()
                 ? FillIn(QCoreApplication::translate("TSpiSandbox", "%1 を読むプラグインが禁止された操作を試みたため中止しました"),
                          {what})
                 : FillIn(QCoreApplication::translate("TSpiSandbox",
                                                      "%1 を読むプラグインが禁止された操作 (%2) を試みたため中止しました"),
                          {what, detail});
      break;
    case Failure::Broken:
      text = FillIn(QCoreApplication::translate("TSpiSandbox", "%1 を読むプラグインの補助プログラムが不正な答えを返しました"),
                    {what});
      break;
  }
  throw ESpiPluginFailed(text);
}

Message TSpiSandbox::Ask(uint32_t kind, const std::string& text, uint32_t answerKind, const std::string& what,
                         TSpiWaiter::Deadline deadline) {
  Header request;
  request.kind = kind;
  if (!Send(Socket.Get(), request, text)) Fail(Failure::Crashed, what);
  return Receive(answerKind, what, deadline);
}

Message TSpiSandbox::Receive(uint32_t answerKind, const std::string& what, TSpiWaiter::Deadline deadline) {
  TSpiWaiter blocking;
  TSpiWaiter& waiter = Waiter ? *Waiter : blocking;
  Message answer;
  for (;;) {
    switch (waiter.Wait(Socket.Get(), deadline, what)) {
      case TSpiWaiter::Outcome::Ready:
        break;
      case TSpiWaiter::Outcome::TimedOut:
        Fail(Failure::TimedOut, what);
      case TSpiWaiter::Outcome::Cancelled:
        StopHelper();
        throw ESpiCancelled();
    }
    const Received received = spichannel::Receive(Socket.Get(), answer, false);
    if (received == Received::Message) break;
    if (received == Received::Closed) Fail(Failure::Crashed, what);
    if (received == Received::Broken) Fail(Failure::Broken, what);
  }
  // Loading runs only the plug-ins' own start-up code, before any file of the user's:
  // what it was refused (a log file, say) failed harmlessly and proves no attack.
  if (answer.head.refusedCall >= 0 && answerKind != kLoaded) Fail(Failure::Forbidden, what, CallName(answer.text));
  if (answer.head.kind != answerKind) Fail(Failure::Broken, what);
  return answer;
}

void TSpiSandbox::LoadIntoHelper(const std::string& what) {
  const auto deadline = Clock::now() + Timeout;
  const Message loaded = Ask(kLoad, PluginFolder, kLoaded, what, deadline);
  if (loaded.head.count < 0 || loaded.head.count > kMaxPlugins) Fail(Failure::Broken, what);
  std::vector<std::string> paths;
  for (int32_t i = 0; i < loaded.head.count; ++i) {
    Message plugin = Receive(kPlugin, what, deadline);
    if (plugin.text.empty()) Fail(Failure::Broken, what);
    paths.push_back(std::move(plugin.text));
  }
  // Only plain extensions are kept, as from a plug-in in this process.
  Extensions.clear();
  AddAnnouncedExtensions(Receive(kExtensions, what, deadline).text, Extensions);
  // The same list again (a helper started afresh) keeps the records and the choice.
  if (paths == PluginPaths && (FirstPlugin != nullptr) == !paths.empty()) return;
  FreePlugins();
  TSpi_plugin** tail = &FirstPlugin;
  for (const std::string& path : paths) {
    auto* plugin = new TSpi_plugin;
    plugin->Path = path;
    *tail = plugin;
    tail = &plugin->Next;
  }
  PluginPaths = std::move(paths);
}

bool TSpiSandbox::LoadPlugins(const std::string& folder) {
  PluginFolder = folder;
  FolderLoaded = true;
  FreePlugins();
  PluginPaths.clear();
  Extensions.clear();
  // No event loop while the program starts: this load comes before any window.
  struct TQuiet {
    TSpiWaiter*& waiter;
    TSpiWaiter* saved = std::exchange(waiter, nullptr);
    ~TQuiet() { waiter = saved; }
  } quiet{Waiter};
  try {
    TBusy busy(Busy);
    if (!EnsureHelper(folder)) LoadIntoHelper(folder);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "lumesa: %s\n", e.what());
    return false;
  }
  return FirstPlugin != nullptr;
}

bool TSpiSandbox::SelectPlugin(const std::string& fileName) {
  RememberFile(fileName);
  if (IsNativeExtension()) return true;
  Refusal_ = Refusal::NoPlugin;
  if (!FolderLoaded) return false;
  TBusy busy(Busy);
  EnsureHelper(fileName);
  if (PluginPaths.empty()) return false;
  const Message answer = Ask(kSelect, fileName, kSelected, fileName, Clock::now() + Timeout);
  if (answer.head.result == kNo) return false;
  Refusal_ = Refusal::None;
  if (answer.head.result != kYes || answer.head.count < 0 ||
      static_cast<size_t>(answer.head.count) >= PluginPaths.size())
    Fail(Failure::Broken, fileName);
  SelectedPlugin = FirstPlugin;
  for (int32_t i = 0; i < answer.head.count; ++i) SelectedPlugin = SelectedPlugin->Next;
  return true;
}

bool TSpiSandbox::DecodePicture() {
  Bitmap_ = TBitmap();
  Refusal_ = Refusal::None;
  ColourProfile_.clear();
  if (IsNativeExtension()) return DecodeNative();
  if (!SelectedPlugin) {
    Refusal_ = Refusal::NoPlugin;
    return false;
  }
  TBusy busy(Busy);
  EnsureHelper(FileName);
  const Message answer = Ask(kDecode, FileName, kDecoded, FileName, Clock::now() + Timeout);
  QImage image = MapPicture(answer, FileName);
  if (image.isNull()) return false;
  ColourProfile_ = ReadProfile(answer, FileName);
  Bitmap_ = TBitmap(std::move(image));
  return true;
}

QImage TSpiSandbox::MapPicture(const Message& answer, const std::string& what) {
  const Header& h = answer.head;
  if (h.result == kOutOfMemory) throw std::bad_alloc();
  const std::pair<int32_t, Refusal> refusals[] = {
      {kNo, Refusal::NoPlugin}, {kDamaged, Refusal::Damaged}, {kTooLarge, Refusal::TooLarge}};
  for (const auto& [result, refusal] : refusals) {
    if (h.result != result) continue;
    Refusal_ = refusal;
    return QImage();
  }
  if (h.result != kYes || !WithinPictureLimits(h.width, h.height) || !answer.fd.Valid())
    Fail(Failure::Broken, what);
  // Rows as a 24-bit picture keeps them: packed, each padded to 4 bytes.
  const int64_t packed = int64_t{h.width} * 3;
  if (h.stride < packed || h.stride > packed + 3 || h.stride % 4 != 0) Fail(Failure::Broken, what);

  // Sealed first, so the helper can neither shrink the block under our mapping (a read
  // beyond its end would kill this process) nor change the pixels afterwards. Only a
  // memfd takes seals: any other descriptor is refused here.
  const int fd = answer.fd.Get();
  struct stat st;
  if (fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0 || fstat(fd, &st) != 0 ||
      !S_ISREG(st.st_mode))
    Fail(Failure::Broken, what);
  const uint64_t length = static_cast<uint64_t>(h.stride) * static_cast<uint64_t>(h.height);
  if (h.profileSize > kMaxColourProfile || static_cast<uint64_t>(st.st_size) < length + h.profileSize)
    Fail(Failure::Broken, what);

  void* pixels = mmap(nullptr, length, PROT_READ, MAP_SHARED | MAP_POPULATE, fd, 0);
  if (pixels == MAP_FAILED) throw std::bad_alloc();
  auto* mapping = new Mapping{pixels, length};
  // Read-only pixels: a writer gets a copy of its own.
  QImage image(static_cast<const uchar*>(pixels), h.width, h.height, h.stride, QImage::Format_BGR888, Unmap, mapping);
  if (image.isNull()) {
    Unmap(mapping);
    throw std::bad_alloc();
  }
  return image;
}

std::vector<uint8_t> TSpiSandbox::ReadProfile(const Message& answer, const std::string& what) {
  // The block is sealed and its size checked (MapPicture): the bytes are there.
  std::vector<uint8_t> profile(answer.head.profileSize);
  const off_t at = static_cast<off_t>(answer.head.stride) * answer.head.height;
  for (size_t done = 0; done < profile.size();) {
    const ssize_t n = pread(answer.fd.Get(), profile.data() + done, profile.size() - done, at + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) Fail(Failure::Broken, what);
    done += static_cast<size_t>(n);
  }
  return profile;
}
