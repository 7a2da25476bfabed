// SPDX-License-Identifier: GPL-3.0-or-later
// lumesa-cli encode under job runners: shards that add up to the whole run, reports a
// retried task resumes from, lists, the stream, and statuses that tell a retry from a
// fault.
#include <sys/mount.h>
#include <unistd.h>

#include <QDir>
#include <QProcess>
#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CliRun.h"
#include "Files.h"
#include "JpegCodec.h"
#include "Plan.h"
#include "Resume.h"
#include "Shard.h"
#include "TestFiles.h"

namespace {

// The sources of a CSV report's rows, and each one's status: the column before the
// last, color, which is empty for these untagged pictures.
std::map<std::string, std::string> Statuses(const std::string& csv) {
  std::map<std::string, std::string> statuses;
  const std::vector<std::string> lines = TextLines(csv);
  for (size_t i = 1; i < lines.size(); ++i) {
    const std::string row = lines[i].substr(0, lines[i].rfind(','));
    statuses[row.substr(0, row.find(','))] = row.substr(row.rfind(',') + 1);
  }
  return statuses;
}

class PipelineTest : public ::testing::Test, public CliRun {
 protected:
  // A folder of small, different pictures.
  void MakeFolder(const std::string& folder, int count) {
    QDir().mkpath(QString::fromStdString(dir.File(folder + "/sub")));
    for (int i = 0; i < count; ++i)
      SaveImage(MakeTestImage(24 + i, 16 + i % 5), dir.File(folder + (i % 3 ? "/p" : "/sub/q") + std::to_string(i) + ".png"),
                "PNG");
  }
};
}  // namespace

// The key's hash is the published FNV-1a, so other tools compute the same shard.
TEST(Shard, HashAndNotationAreTheDocumentedOnes) {
  const std::pair<const char*, uint64_t> hashes[] = {
      {"", 0xcbf29ce484222325ULL}, {"a", 0xaf63dc4c8601ec8cULL}, {"foobar", 0x85944171f73967e8ULL}};
  for (const auto& [text, hash] : hashes) EXPECT_EQ(batch::Fnv1a64(text), hash) << text;

  const std::pair<const char*, bool> notations[] = {{"0/1", true}, {"2/3", true},  {"3/3", false}, {"1/0", false},
                                                    {"-1/3", false}, {"1/", false}, {"/3", false},  {"1/3/", false},
                                                    {" 1/3", false}, {"a/3", false}, {"1", false}, {"0/99999999999999999999", false}};
  for (const auto& [text, valid] : notations) {
    batch::Shard shard;
    EXPECT_EQ(batch::ParseShard(text, shard), valid) << text;
  }
}

// Shards of a walk are disjoint and add up to the whole; the key is the path below the
// folder named, so the same folder named another way (another machine's mount) splits
// the same.
TEST_F(PipelineTest, ShardsAreDisjointCompleteAndTheSameFromAnyPath) {
  MakeFolder("pics", 30);
  batch::PlanSettings settings;
  settings.recursive = true;
  settings.outputDir = dir.File("out");
  settings.extensions = {".png"};
  const std::vector<batch::Job> whole = batch::PlanJobs({dir.File("pics")}, settings);
  const std::vector<batch::Job> elsewhere = batch::PlanJobs({dir.File("pics/sub/../")}, settings);
  ASSERT_EQ(whole.size(), 30u);
  std::multiset<std::string> seen;
  for (uint64_t k = 0; k < 3; ++k) {
    const std::vector<batch::Job> share = batch::JobsOfShard(whole, {k, 3});
    const std::vector<batch::Job> same = batch::JobsOfShard(elsewhere, {k, 3});
    EXPECT_FALSE(share.empty());
    ASSERT_EQ(share.size(), same.size());
    for (size_t i = 0; i < share.size(); ++i) {
      EXPECT_EQ(share[i].Key(), same[i].Key());
      seen.insert(share[i].source);
    }
  }
  EXPECT_EQ(seen.size(), whole.size());
  for (const batch::Job& job : whole) EXPECT_EQ(seen.count(job.source), 1u) << job.source;
  // A file named as such is keyed by the path as given.
  EXPECT_EQ(batch::PlanJobs({"x/a.png"}, settings)[0].Key(), "x/a.png");
}

// Three shards write the bytes of one whole run, and their reports name every input once.
TEST_F(PipelineTest, ShardsTogetherWriteTheWholeRunsBytes) {
  MakeFolder("pics", 12);
  ASSERT_EQ(Cli({"encode", "-r", "pics", "-o", "whole"}).status, 0);
  std::multiset<std::string> reported;
  for (int k = 0; k < 3; ++k) {
    const std::string report = dir.File("r" + std::to_string(k) + ".jsonl");
    const Outcome run = Cli({"encode", "-r", "pics", "-o", "shards", "-j", std::to_string(k + 1), "--shard",
                             std::to_string(k) + "/3", "--report", report});
    ASSERT_EQ(run.status, 0) << run.err;
    for (const std::string& line : TextLines(ReadText(report))) {
      batch::Record record;
      ASSERT_TRUE(batch::ParseRecord(line, record)) << line;
      EXPECT_EQ(record.status, "done");
      EXPECT_EQ(FileSizeOf(dir.File(record.output)), record.outputBytes);
      reported.insert(record.source);
    }
  }
  EXPECT_EQ(reported.size(), 12u);
  EXPECT_EQ(std::set<std::string>(reported.begin(), reported.end()).size(), 12u);
  for (const std::string& source : reported) {
    const std::string name = source.substr(5, source.size() - 9) + ".jpg";
    EXPECT_EQ(ReadBytes(dir.File("shards/" + name)), ReadBytes(dir.File("whole/" + name))) << name;
  }
}

// A record is read only when whole and of this schema; a name's bytes that are not
// UTF-8 come back as they were.
TEST(ResumeRecord, OnlyWholeRecordsAreRead) {
  const std::string line =
      R"({"schema": 1, "source": "a\tb\udcff.png", "source_bytes": 10, "source_mtime": "t", "output": "o/a.jpg", )"
      R"("output_bytes": 5, "quality": 90, "score": null, "status": "done", "reason": null, "color": null, )"
      R"("options": "0123456789abcdef", "version": "1"})";
  batch::Record record;
  ASSERT_TRUE(batch::ParseRecord(line, record));
  EXPECT_EQ(record.source, "a\tb\xff.png");
  EXPECT_EQ(record.sourceBytes, 10);
  EXPECT_EQ(record.outputBytes, 5);
  for (size_t cut = 0; cut < line.size(); ++cut) EXPECT_FALSE(batch::ParseRecord(line.substr(0, cut), record)) << cut;
  std::string other = line;
  other.replace(other.find("\"schema\": 1"), 11, "\"schema\": 2");
  EXPECT_FALSE(batch::ParseRecord(other, record));
  EXPECT_FALSE(batch::ParseRecord(line + "x", record));
}

// --resume leaves out what the report shows done for this very source, options and
// version with its output still there; everything else runs again.
TEST_F(PipelineTest, ResumeRedoesOnlyWhatIsNotDone) {
  struct Case {
    const char* name;
    std::function<void()> change;
    std::vector<std::string> extra;
    std::set<std::string> redone;
  };
  const std::string report = dir.File("r.jsonl");
  const Case cases[] = {
      {"nothing changed", [] {}, {}, {}},
      {"cut last line",
       [&] {
         const std::string text = ReadText(report);
         WriteText(report, text.substr(0, text.size() - 20));
       },
       {},
       {"pics/sub/q3.png"}},
      {"deleted output", [&] { ::unlink(dir.File("out/p2.jpg").c_str()); }, {}, {"pics/p2.png"}},
      {"changed source", [&] { SaveImage(MakeTestImage(9, 9), dir.File("pics/p1.png"), "PNG"); }, {}, {"pics/p1.png"}},
      {"changed options", [] {}, {"-q", "80"}, {"pics/p1.png", "pics/p2.png", "pics/p4.png", "pics/sub/q0.png", "pics/sub/q3.png"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QDir(QString::fromStdString(dir.File("pics"))).removeRecursively();
    QDir(QString::fromStdString(dir.File("out"))).removeRecursively();
    ::unlink(report.c_str());
    MakeFolder("pics", 5);
    // One worker: the last line is the last input's.
    const std::vector<std::string> base = {"encode", "-r", "pics", "-o", "out", "-j", "1", "--csv", "--report", report};
    ASSERT_EQ(Cli(base).status, 0);
    c.change();
    std::vector<std::string> again = base;
    again.insert(again.end(), {"--resume", report});
    again.insert(again.end(), c.extra.begin(), c.extra.end());
    const Outcome run = Cli(again);
    EXPECT_EQ(run.status, 0) << run.err;
    std::set<std::string> redone;
    for (const auto& [source, status] : Statuses(run.out)) {
      EXPECT_EQ(status, "done") << source;
      redone.insert(source);
    }
    EXPECT_EQ(redone, c.redone);
    // The report now shows every input done, and a third run does nothing.
    EXPECT_TRUE(Statuses(Cli(again).out).empty());
  }
}

// A runner retries 75, gives up on 1 and 2; 2 outranks 75, which outranks 1.
TEST_F(PipelineTest, ExitStatusesTellARetryFromAFault) {
  MakeFolder("pics", 2);
  WriteText(dir.File("bad.png"), "not a picture");
  const std::string big = SaveImage(MakeTestImage(400, 300), dir.File("big.png"), "PNG");
  struct Case {
    std::vector<std::string> args;
    int status;
  };
  const Case usage[] = {
      {{"encode", "bad.png", "pics/p1.png", "-o", "o1"}, 1},
      {{"encode", "pics/p1.png", "-o", "o2", "--shard", "3/3"}, 2},
      {{"encode", "-", "pics/p1.png", "-o", "-"}, 2},
      {{"encode", "pics/p1.png", "-o", "-"}, 2},
      {{"encode", "-", "-o", "o3"}, 2},
      {{"encode", "--files-from", "-", "-", "-o", "-"}, 2},
      {{"encode", "-0", "pics/p1.png", "-o", "o4"}, 2},
      {{"encode", "--files-from", "missing.txt", "-o", "o5"}, 2},
      {{"encode", "--resume", "pics", "pics/p1.png", "-o", "o6"}, 1},
  };
  for (const Case& c : usage) EXPECT_EQ(Cli(c.args).status, c.status) << c.args[1] << " " << c.args[2];

  // A reader that went away: the table cannot be written, nothing to retry.
  QProcess pipe;
  pipe.setWorkingDirectory(QString::fromStdString(dir.Path()));
  pipe.start("bash", {"-c", QString::fromStdString(program) + " encode pics/p1.png -o o7 | true; echo ${PIPESTATUS[0]}"});
  ASSERT_TRUE(pipe.waitForFinished(60000));
  EXPECT_EQ(pipe.readAllStandardOutput().toStdString(), "1\n");

  // A full disk may pass: 75, even beside a damaged input, for an output and for the
  // report alike.
  const std::string full = dir.File("full");
  QDir().mkpath(QString::fromStdString(full));
  if (::mount("tmpfs", full.c_str(), "tmpfs", 0, "size=16k") != 0)
    GTEST_SKIP() << "no small file system can be mounted here";
  const Outcome output = Cli({"encode", big, "bad.png", "-o", "full/out"});
  EXPECT_EQ(output.status, 75) << output.err;
  EXPECT_NE(output.err.find("No space left on device"), std::string::npos) << output.err;
  WriteBytes(full + "/filler", std::vector<uint8_t>(64 * 1024, 0));
  const Outcome report = Cli({"encode", "pics/p1.png", "-o", "o8", "--report", "full/r.jsonl"});
  EXPECT_EQ(report.status, 75) << report.err;
  ::umount2(full.c_str(), MNT_DETACH);
}

// One picture from standard input to standard output, the report on standard error.
TEST_F(PipelineTest, StreamWritesTheJpegToStandardOutput) {
  const QImage picture = MakeTestImage(40, 30);
  const std::string png = SaveImage(picture, dir.File("a.png"), "PNG");
  const Outcome run = Cli({"encode", "-", "-o", "-", "--csv"}, ReadText(png));
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(std::vector<uint8_t>(run.out.begin(), run.out.end()), jpegcodec::Encode(picture, 90));
  EXPECT_NE(run.err.find("-,-,"), std::string::npos) << run.err;
  const Outcome damaged = Cli({"encode", "-", "-o", "-"}, "\xFF\xD8\xFF\xE0\x01\x02");
  EXPECT_EQ(damaged.status, 1);
  EXPECT_TRUE(damaged.out.empty());
  // Nothing of either run is left behind.
  EXPECT_EQ(QDir(QString::fromStdString(dir.Path())).entryList({"lumesa-cli.*"}, QDir::Dirs).size(), 0);
}

// A JPEG not smaller than its source is not written, counts as done and is not redone.
TEST_F(PipelineTest, SkipLargerWritesOnlySmallerJpegs) {
  const std::string tiny = SaveImage(MakeTestImage(4, 4), dir.File("tiny.png"), "PNG");
  const std::string photo = SaveImage(MakeTestImage(200, 150), dir.File("photo.bmp"), "BMP");
  const std::vector<std::string> args = {"encode", "tiny.png", "photo.bmp", "-o", "out", "--skip-larger",
                                         "--csv", "--report", "r.jsonl", "--resume", "r.jsonl"};
  const Outcome run = Cli(args);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Statuses(run.out), (std::map<std::string, std::string>{{"photo.bmp", "done"}, {"tiny.png", "not-smaller"}}));
  EXPECT_FALSE(FileExists(dir.File("out/tiny.jpg")));
  EXPECT_LT(FileSizeOf(dir.File("out/photo.jpg")), FileSizeOf(photo));
  EXPECT_TRUE(Statuses(Cli(args).out).empty());
}

// Names come from a list (NUL-separated ones may hold line breaks); a dry run shows the
// plan, skips included, and writes nothing.
TEST_F(PipelineTest, ListsAndDryRunsPlanWithoutWriting) {
  MakeFolder("pics", 3);
  WriteBytes(dir.File("we\nird.png"), ReadBytes(dir.File("pics/p1.png")));
  QDir().mkpath(QString::fromStdString(dir.File("out")));
  WriteText(dir.File("out/p2.jpg"), "an earlier run's");
  const std::string list = std::string("pics/p2.png") + '\0' + "we\nird.png" + '\0';
  WriteBytes(dir.File("list"), std::vector<uint8_t>(list.begin(), list.end()));
  const Outcome plan = Cli({"encode", "--files-from", "list", "-0", "-o", "out", "--dry-run", "--csv"});
  EXPECT_EQ(plan.status, 0) << plan.err;
  EXPECT_EQ(plan.out,
            "source,output,action,reason\n"
            "pics/p2.png,out/p2.jpg,exists,its output out/p2.jpg exists (--overwrite replaces it)\n"
            "\"we\nird.png\",\"out/we\nird.jpg\",encode,\n");
  EXPECT_EQ(QDir(QString::fromStdString(dir.File("out"))).entryList(QDir::Files), QStringList{"p2.jpg"});

  const std::string lines = "pics/p1.png\n\npics/sub\n";
  const Outcome run = Cli({"encode", "-r", "--files-from", "-", "-o", "out", "--csv"}, lines);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Statuses(run.out),
            (std::map<std::string, std::string>{{"pics/p1.png", "done"}, {"pics/sub/q0.png", "done"}}));
}

// Limits for shared machines: a picture too large or too slow gets a failed row and no
// file, the others are done.
TEST_F(PipelineTest, LimitsRefuseWithARowAndWriteNothing) {
  SaveImage(MakeTestImage(40, 30), dir.File("wide.png"), "PNG");
  SaveImage(MakeTestImage(20, 20), dir.File("small.png"), "PNG");
  SaveImage(MakeTestImage(1600, 1200), dir.File("slow.png"), "PNG");
  const Outcome pixels = Cli({"encode", "wide.png", "small.png", "-o", "out", "--max-pixels", "1000", "--csv"});
  EXPECT_EQ(pixels.status, 1);
  EXPECT_NE(pixels.out.find("wide.png,,,,,,its 40x30 pixels are more than --max-pixels 1000,failed,\n"),
            std::string::npos)
      << pixels.out;
  EXPECT_EQ(Statuses(pixels.out)["small.png"], "done");
  // Refused by its header, before any of it is decoded: this JPEG claims 4000x3000.
  std::vector<uint8_t> claims = jpegcodec::Encode(MakeTestImage(40, 30), 90);
  for (size_t i = 0; i + 8 < claims.size(); ++i) {
    if (claims[i] == 0xFF && claims[i + 1] == 0xC0) {
      const uint8_t size[] = {0x0B, 0xB8, 0x0F, 0xA0};  // height 3000, width 4000
      std::copy(size, size + 4, claims.begin() + static_cast<long>(i) + 5);
      break;
    }
  }
  WriteBytes(dir.File("claims.jpg"), claims);
  EXPECT_NE(Cli({"encode", "claims.jpg", "-o", "out", "--max-pixels", "1M", "--csv"})
                .out.find("its 4000x3000 pixels are more than --max-pixels 1000000"),
            std::string::npos);

  const Outcome slow = Cli({"encode", "slow.png", "small.png", "-o", "out2", "-j", "2", "--min-score", "70",
                            "--timeout", "0.2", "--csv"});
  EXPECT_EQ(slow.status, 1) << slow.err;
  EXPECT_NE(slow.out.find("slow.png,,,,,,given up after 0.2 seconds (--timeout),failed,\n"), std::string::npos)
      << slow.out;
  EXPECT_EQ(Statuses(slow.out)["small.png"], "done");
  EXPECT_EQ(QDir(QString::fromStdString(dir.File("out2"))).entryList(QDir::Files | QDir::Hidden), QStringList{"small.jpg"});
}
