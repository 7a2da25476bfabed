// SPDX-License-Identifier: GPL-3.0-or-later
// The plug-in host run by its helper process: it answers as the host in this process
// does, the helper is locked down and goes with its host, a failed helper is replaced
// for the next file, and no lie of the helper is believed.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>

#include "Files.h"
#include "Rbcbutil.h"
#include "SandboxFixtures.h"
#include "SpiFixtures.h"
#include "SpiSandbox.h"
#include "TestFiles.h"

namespace {

using namespace std::chrono_literals;

std::vector<std::string> PathsOf(const TSpiload& host) {
  std::vector<std::string> paths;
  for (const TSpi_plugin* p = host.Plugins(); p; p = p->Next) paths.push_back(p->Path);
  return paths;
}

// What a host answers about one file, asked as the window asks.
struct Answer {
  bool selected = false;
  std::string plugin;
  bool decoded = false;
  QImage picture;
};

Answer AskAbout(TSpiload& host, const std::string& file) {
  Answer answer;
  answer.selected = host.SelectPlugin(file);
  if (!answer.selected) return answer;
  answer.plugin = host.Selected() ? host.Selected()->Path : "";
  answer.decoded = host.DecodePicture();
  answer.picture = host.TakeBitmap().Image();
  return answer;
}

// The soft and hard values of a line of /proc/PID/limits.
std::string LimitOf(const std::string& limits, const std::string& name) {
  const size_t at = limits.find(name);
  if (at == std::string::npos) return "";
  std::istringstream line(limits.substr(at + name.size(), limits.find('\n', at) - at - name.size()));
  std::string soft, hard;
  line >> soft >> hard;
  return soft + " " + hard;
}

std::vector<std::string> OpenDescriptors(pid_t pid) {
  std::vector<std::string> names;
  DIR* dir = opendir(("/proc/" + std::to_string(pid) + "/fd").c_str());
  while (const dirent* entry = dir ? readdir(dir) : nullptr)
    if (entry->d_name[0] != '.') names.push_back(entry->d_name);
  if (dir) closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

TEST(SandboxHost, AnswersAsTheHostInThisProcessDoes) {
  ScratchDir files;
  TSpiload local;
  TSpiSandbox sandbox(LUMESA_SPI_HELPER);
  ASSERT_TRUE(local.LoadPlugins(TEST_SPI_DIR));
  ASSERT_TRUE(sandbox.LoadPlugins(TEST_SPI_DIR));
  EXPECT_EQ(PathsOf(sandbox), PathsOf(local));
  EXPECT_FALSE(local.AnnouncedExtensions().empty());
  EXPECT_EQ(sandbox.AnnouncedExtensions(), local.AnnouncedExtensions());

  // A top-down 24-bit DIB is adopted as it is; a bottom-up palette one is converted.
  const Dib adopted = MakeDib(24, 7, 4, true), converted = MakeDib(8, 5, 3, false);
  WriteTestPicture(files.File("top.tny"), adopted);
  WriteTestPicture(files.File("palette.tny"), converted);
  WriteTestPicture(files.File("noinfo"), converted, "NOIN");
  WriteTestPicture(files.File("fails.tny"), converted, "FAIL");
  WriteTestPicture(files.File("wrong-size.tny"), 4, 3, converted.info, converted.bits);
  WriteBytes(files.File("other.xyz"), {'O', 'T', 'H', 'R', 0, 0, 0, 0, 0, 0, 0, 0});
  SaveImage(MakeTestImage(6, 5), files.File("native.bmp"), "BMP");
  for (const char* name :
       {"top.tny", "palette.tny", "noinfo", "fails.tny", "wrong-size.tny", "other.xyz", "missing.tny", "native.bmp"}) {
    const Answer expected = AskAbout(local, files.File(name)), got = AskAbout(sandbox, files.File(name));
    EXPECT_EQ(got.selected, expected.selected) << name;
    EXPECT_EQ(got.plugin, expected.plugin) << name;
    EXPECT_EQ(got.decoded, expected.decoded) << name;
    EXPECT_EQ(got.picture, expected.picture) << name;
  }
  EXPECT_EQ(AskAbout(sandbox, files.File("top.tny")).picture, adopted.expected);
  EXPECT_EQ(AskAbout(sandbox, files.File("palette.tny")).picture, converted.expected);
  EXPECT_GT(sandbox.HelperPid(), 0);  // refusals are answers, not failures

  // A file asked about again is looked at again.
  WriteBytes(files.File("top.tny"), {'O', 'T', 'H', 'R', 0, 0, 0, 0, 0, 0, 0, 0});
  EXPECT_FALSE(sandbox.SelectPlugin(files.File("top.tny")));
}

TEST(SandboxHost, TheHelperIsLockedDownAndEndsWithItsHost) {
  // A descriptor the test leaves open to its children; the helper must not keep it.
  const int inherited = open("/dev/null", O_RDONLY);
  pid_t pid = -1;
  {
    TSpiSandbox sandbox(LUMESA_SPI_HELPER);
    sandbox.SetMemoryLimitMb(1024);
    ASSERT_TRUE(sandbox.LoadPlugins(TEST_SPI_DIR));
    pid = sandbox.HelperPid();
    ASSERT_GT(pid, 0);
    const std::string proc = "/proc/" + std::to_string(pid);
    const std::string status = ReadText(proc + "/status");
    EXPECT_NE(status.find("NoNewPrivs:\t1"), std::string::npos) << status;
    EXPECT_NE(status.find("Seccomp:\t2"), std::string::npos) << status;
    EXPECT_EQ(OpenDescriptors(pid), (std::vector<std::string>{"0", "1", "2", "3"}));
    const std::string limits = ReadText(proc + "/limits");
    EXPECT_EQ(LimitOf(limits, "Max core file size"), "0 0");
#if !defined(LUMESA_ADDRESS_SANITIZER)
    EXPECT_EQ(LimitOf(limits, "Max data size"), "1073741824 1073741824");
#endif
  }
  close(inherited);
  EXPECT_NE(kill(pid, 0), 0);  // gone, and no zombie left
}

TEST_F(HostileFolder, AFailedHelperIsReplacedForTheNextFile) {
  const std::vector<std::string> plugins = PathsOf(sandbox);
  const pid_t first = sandbox.HelperPid();
  ASSERT_TRUE(sandbox.SelectPlugin(Hostile("CRSH")));
  EXPECT_THROW(sandbox.DecodePicture(), ESpiPluginFailed);
  EXPECT_EQ(sandbox.HelperPid(), -1);
  EXPECT_TRUE(sandbox.Bitmap().Empty());

  EXPECT_EQ(AskAbout(sandbox, good).picture, dib.expected);
  const pid_t second = sandbox.HelperPid();
  EXPECT_GT(second, 0);
  EXPECT_NE(second, first);
  EXPECT_EQ(PathsOf(sandbox), plugins);

  // A helper gone while nobody asked anything (killed from outside) is replaced too.
  ASSERT_EQ(kill(second, SIGKILL), 0);
  while (ReadText("/proc/" + std::to_string(second) + "/stat").find(") Z ") == std::string::npos)
    std::this_thread::sleep_for(10ms);
  EXPECT_EQ(AskAbout(sandbox, good).picture, dib.expected);
  EXPECT_NE(sandbox.HelperPid(), second);
}

TEST_F(HostileFolder, ADecodePastTheTimeLimitIsStoppedAndTheNextOneWorks) {
  sandbox.SetTimeout(1s);
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(sandbox.SelectPlugin(Hostile("LOOP")));
  try {
    sandbox.DecodePicture();
    ADD_FAILURE() << "an endless decode came back";
  } catch (const ESpiPluginFailed& e) {
    EXPECT_NE(std::string(e.what()).find(Hostile("LOOP") + " を読むプラグインが 1 秒"), std::string::npos) << e.what();
  }
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, 1s);
  EXPECT_LT(waited, 10s);
  EXPECT_EQ(AskAbout(sandbox, good).picture, dib.expected);
}

TEST(SandboxHost, LiesOfTheHelperAreRefused) {
  ScratchDir files;
  const std::string file = files.File("any.pic");
  WriteBytes(file, {1, 2, 3, 4});
  struct Case {
    const char* forge;
    bool believed;
  };
  const Case cases[] = {
      {"honest", true},                // the fake speaks the language; the lies below are all it gets wrong
      {"oversized", false},            // a picture larger than the shared block
      {"short-rows", false},           // rows shorter than the width
      {"not-shared-memory", false},    // a descriptor that is no memfd
      {"unsealable", false},           // a block the helper could still shrink under the mapping
      {"profile-beyond-block", false}, // a colour profile that the shared block does not hold
      {"profile-too-large", false},    // a colour profile larger than any real one
      {"index-beyond-list", false},    // a plug-in that is not in the list
      {"garbage", false},              // a record of no known shape
  };
  for (const Case& c : cases) {
    setenv("LUMESA_FORGE", c.forge, 1);
    TSpiSandbox sandbox(FORGING_HELPER);
    ASSERT_TRUE(sandbox.LoadPlugins(files.Path())) << c.forge;
    bool decoded = false;
    std::string error;
    try {
      decoded = sandbox.SelectPlugin(file) && sandbox.DecodePicture();
    } catch (const ESpiPluginFailed& e) {
      error = e.what();
    }
    EXPECT_EQ(decoded, c.believed) << c.forge;
    // Of the extensions announced, only the plain one (once) is believed.
    EXPECT_EQ(sandbox.AnnouncedExtensions(), std::vector<std::string>{".ok"}) << c.forge;
    if (c.believed) {
      EXPECT_EQ(sandbox.Bitmap().Width(), 2) << c.forge;
    } else {
      EXPECT_EQ(error, file + " を読むプラグインの補助プログラムが不正な答えを返しました") << c.forge;
      EXPECT_TRUE(sandbox.Bitmap().Empty()) << c.forge;
      EXPECT_EQ(sandbox.HelperPid(), -1) << c.forge;
    }
  }
  unsetenv("LUMESA_FORGE");
}

TEST(SandboxHost, WithoutItsHelperNoPluginReadsAndTheErrorSaysWhy) {
  ScratchDir files;
  const std::string missing = files.File("no-such-helper");
  TSpiSandbox sandbox(missing);
  EXPECT_FALSE(sandbox.LoadPlugins(TEST_SPI_DIR));
  const std::string picture = files.File("pic.tny");
  WriteTestPicture(picture, MakeDib(24, 2, 2, true));
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      sandbox.SelectPlugin(picture);
      ADD_FAILURE() << "a plug-in was asked without a helper";
    } catch (const ESpiPluginFailed& e) {
      EXPECT_NE(std::string(e.what()).find(picture + " を読むためのプラグイン補助プログラム " + missing), std::string::npos)
          << e.what();
    }
  }
  // The formats read here need no helper.
  const QImage bitmap = MakeTestImage(3, 2);
  EXPECT_EQ(AskAbout(sandbox, SaveImage(bitmap, files.File("p.bmp"), "BMP")).picture, bitmap);
}
