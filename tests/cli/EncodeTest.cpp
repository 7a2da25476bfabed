// SPDX-License-Identifier: GPL-3.0-or-later
// lumesa-cli encode: what it writes, what it refuses, its reports and its statuses.
#include <unistd.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <array>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "Arguments.h"
#include "CliRun.h"
#include "ColourFixtures.h"
#include "ColourSpace.h"
#include "Files.h"
#include "JpegCodec.h"
#include "SourceMetadata.h"
#include "TestFiles.h"

namespace {
// Runs lumesa-cli encode and curve in a test folder and compares the files they write byte for
// byte with what jpegcodec::Encode gives inside the test. The fixture prepares one 40x30 PNG and,
// in expected, its JPEG at quality 90, the quality used when a command names none. Relative names
// such as "out" resolve inside the test folder. Tests read the CSV or JSON report and standard
// error for the outcome of each input, then list the output folder with Files to see that nothing
// else was left there.
class EncodeTest : public ::testing::Test, public CliRun {
 protected:
  EncodeTest() {
    picture = MakeTestImage(40, 30);
    png = SaveImage(picture, dir.File("a.png"), "PNG");
    expected = jpegcodec::Encode(picture, 90);
  }

  // Every file under the folder, relative to it, in byte order.
  std::vector<std::string> Files(const std::string& folder) const {
    // Pass the folder without a trailing slash: its length plus one is what gets cut from each
    // path. Hidden files are listed too, so a leftover temporary file whose name begins with a dot
    // shows up. A folder that doesn't exist gives an empty list.
    std::vector<std::string> names;
    QDirIterator it(QString::fromStdString(folder), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) names.push_back(it.next().mid(static_cast<int>(folder.size()) + 1).toStdString());
    std::sort(names.begin(), names.end());
    return names;
  }

  QImage picture;
  std::string png;
  std::vector<uint8_t> expected;
};

}  // namespace

// -1 marks a text that must be refused. A fraction is accepted only if whole bytes come out:
// "1.5M" is 1500000, but "1.5" and "1.0001k" (1000.1 bytes) are not whole. Suffixes are
// case-sensitive, so "10K" fails where "250k" passes.
TEST(EncodeArguments, ByteCountsTakeDecimalAndBinarySuffixes) {
  const std::pair<const char*, int64_t> cases[] = {
      {"4096", 4096}, {"250k", 250000}, {"1.5M", 1500000}, {"2Ki", 2048}, {"3Mi", 3145728},
      {"0", -1},      {"-5", -1},       {"1.5", -1},       {"k", -1},     {"10K", -1},
      {"10kB", -1},   {"1.0001k", -1},  {"", -1},          {" 5", -1},    {"1e3", -1},
  };
  for (const auto& [text, bytes] : cases) {
    int64_t parsed = -1;
    // The return value alone tells success; parsed is looked at only when the text was accepted.
    EXPECT_EQ(ParseByteCount(text, parsed), bytes > 0) << text;
    if (bytes > 0) {
      EXPECT_EQ(parsed, bytes) << text;
    }
  }
}

TEST_F(EncodeTest, WrongUsageIsRefusedBeforeAnythingIsWritten) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {{"encode", png}, "missing -o DIR"},
      {{"encode", "-o", "out"}, "missing FILE"},
      {{"encode", png, "-o", "out", "-q", "0"}, "-q needs a quality from 1 to 100, not '0'"},
      {{"encode", png, "-o", "out", "-q101"}, "not '101'"},
      {{"encode", png, "-o", "out", "-q", "\xd9\xa3"}, "-q needs a quality from 1 to 100"},  // a digit beyond ASCII
      {{"encode", png, "-o", "out", "--max-bytes", "10x"}, "--max-bytes needs a size"},
      {{"encode", png, "-o", "out", "--min-score", "high"}, "--min-score needs"},
      {{"encode", png, "-o", "out", "-q", "80", "--max-bytes=10k"}, "choose the quality one way"},
      {{"encode", png, "-o", "out", "--csv", "--json"}, "choose one report"},
      {{"encode", png, "-o", "out", "-j", "0"}, "-j needs a number of workers"},
      {{"encode", png, "-o", "out", "--subsampling", "411"}, "takes 420, 422, 444 or auto, not '411'"},
      // auto weighs the two subsamplings by the bound: none, nothing to weigh by.
      {{"encode", png, "-o", "out", "--subsampling", "auto"}, "--subsampling auto needs a bound"},
      {{"encode", png, "-o", "out", "-q", "80", "--subsampling=auto"}, "--subsampling auto needs a bound"},
      {{"curve", png, "--subsampling", "auto"}, "curve: --subsampling auto needs a bound"},
      {{"encode", png, "-o", "out", "--encoder", "fast"}, "--encoder takes standard or compact, not 'fast'"},
      {{"curve", png, "--encoder="}, "--encoder takes standard or compact, not ''"},
      {{"encode", png, "-o", "out", "--chroma-offset", "51"}, "--chroma-offset needs a whole number from -50 to 50"},
      {{"encode", png, "-o", "out", "--chroma-offset", "-51"}, "not '-51'"},
      {{"curve", png, "--chroma-offset=2.5"}, "not '2.5'"},
      {{"curve", png, "--chroma-offset", "+5"}, "not '+5'"},
      {{"curve", png, "--chroma-offset"}, "--chroma-offset needs a value"},
      {{"score", png, png, "--encoder", "compact"}, "--encoder is not an option of score"},
      {{"encode", png, "-o"}, "-o needs a value"},
      {{"encode", png, "-o", "out", "--metrics", "psnr"}, "--metrics is not an option of encode"},
      {{"score", png, png, "--overwrite"}, "--overwrite is not an option of score"},
      {{"curve", png, "-o", "out"}, "-o is not an option of curve"},
      {{"curve"}, "curve: missing FILE"},
      // A second value would silently replace the first.
      {{"encode", png, "-o", "a", "-o", "b"}, "-o is given twice"},
      {{"encode", png, "-o", "out", "-q", "50", "--quality=60"}, "-q and --quality are one option, given twice"},
      {{"encode", png, "-o", "out", "--overwrite", "--overwrite"}, "--overwrite is given twice"},
      {{"score", png, png, "--metrics", "psnr", "--metrics", "ssimulacra2"}, "--metrics is given twice"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const Outcome run = Cli(c.args);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
  }
  // One check after the loop covers all rows, since a single run that created the folder would
  // leave it behind.
  EXPECT_FALSE(DirectoryExists(dir.File("out")));
}

TEST_F(EncodeTest, NeverWritesOverASourceNorAnOutputUnlessAsked) {
  QDir().mkpath(QString::fromStdString(dir.File("out")));
  // Three bytes that are no JPEG: any write to the file would show, and the skip can't depend on
  // what the file holds.
  WriteBytes(dir.File("out/a.jpg"), {1, 2, 3});
  // An existing output is skipped, not failed: a second run of the same work ends well.
  const Outcome kept = Cli({"encode", png, "-o", "out", "--csv"});
  EXPECT_EQ(kept.status, 0) << kept.err;
  EXPECT_EQ(kept.err, "");
  // The six commas leave output, sizes, ratio and quality empty, so the reason lands in the error
  // column. It is followed by the status "exists" and an empty color.
  EXPECT_EQ(TextLines(kept.out).back(), png + ",,,,,,its output out/a.jpg exists (--overwrite replaces it),exists,");
  EXPECT_EQ(ReadBytes(dir.File("out/a.jpg")), std::vector<uint8_t>({1, 2, 3}));
  // Beside a failure it is still no failure of its own.
  const Outcome mixed = Cli({"encode", png, "missing.png", "-o", "out", "--csv"});
  EXPECT_EQ(mixed.status, 1);
  // The status 1 comes from missing.png alone. The skipped a.png is mentioned only in the report,
  // not on standard error.
  EXPECT_EQ(mixed.err.find("a.png"), std::string::npos) << mixed.err;

  const Outcome replaced = Cli({"encode", png, "-o", "out", "--overwrite"});
  EXPECT_EQ(replaced.status, 0) << replaced.err;
  // With no -q given, the replaced file must equal the fixture's quality-90 encoding.
  EXPECT_EQ(ReadBytes(dir.File("out/a.jpg")), expected);

  // A JPEG encoded into its own folder would take its own name: refused even so.
  const std::string source = dir.File("out/a.jpg");
  // --overwrite permits replacing an old output but does not lift the protection of a source.
  const Outcome self = Cli({"encode", source, "-q", "50", "-o", dir.File("out"), "--overwrite"});
  EXPECT_EQ(self.status, 1);
  EXPECT_NE(self.err.find("is the source " + source), std::string::npos) << self.err;
  // A rewrite at quality 50 would have changed these bytes, so equality with the quality-90 file
  // proves the source was left alone.
  EXPECT_EQ(ReadBytes(source), expected);
}

// A JPEG shows as its source does in other programs: the source's colour space goes
// with it as a profile, with metadata off too, also where the file named it by chunks
// or a mark. An untagged or sRGB source's JPEG carries none, as before.
TEST_F(EncodeTest, TheJpegCarriesTheSourcesColourSpace) {
  using colourtest::Be32s;
  using colourtest::PngChunk;
  // PNG stores chromaticities as x and y times 100000, in the order white, red, green, blue: 31270
  // means 0.3127. These same eight values are repeated in gammaChrm, so that the expected profile
  // can be computed without reading the file.
  const std::vector<uint8_t> chrm = Be32s({31270, 32900, 64000, 33000, 21000, 71000, 15000, 6000});
  colour::PngColourChunks gammaChrm;
  // The gamma is stored times 100000 as well: 100000 / 45455 gives the 2.2 named in the report
  // below.
  gammaChrm.gamma = 45455;
  gammaChrm.chrm = std::array<uint32_t, 8>{31270, 32900, 64000, 33000, 21000, 71000, 15000, 6000};
  struct Source {
    const char* name;
    std::vector<std::vector<uint8_t>> chunks;
    std::vector<uint8_t> profile;  // what the JPEG carries
  };
  // An empty profile means that the JPEG must carry no ICC data at all.
  const Source sources[] = {
      {"gamma-chrm.png", {PngChunk("gAMA", Be32s({45455})), PngChunk("cHRM", chrm)},
       colour::ColourSpace::FromPng(gammaChrm).ProfileToEmbed()},
      {"cicp-p3.png", {PngChunk("cICP", {12, 13, 0, 1})}, colour::ColourSpace::FromCicp(12, 13).ProfileToEmbed()},
      {"srgb.png", {PngChunk("sRGB", {0})}, {}},
      // sRGB as many writers mark it: gAMA 1/2.2 with sRGB's chromaticities.
      {"gamma-srgb.png",
       {PngChunk("gAMA", Be32s({45455})), PngChunk("cHRM", Be32s({31270, 32900, 64000, 33000, 30000, 60000, 15000, 6000}))},
       {}},
      {"untagged.png", {}, {}},
  };
  for (const Source& source : sources) colourtest::WritePngWithChunks(dir.File(source.name), source.chunks);
  const Outcome run = Cli({"encode", "gamma-chrm.png", "cicp-p3.png", "srgb.png", "gamma-srgb.png", "untagged.png",
                           "-o", "out", "--json"});
  ASSERT_EQ(run.status, 0) << run.err;
  // All five files hold the same pixels, so the JPEG of the untagged one serves as the baseline
  // for the rest.
  const std::vector<uint8_t> plain = ReadBytes(dir.File("out/untagged.jpg"));
  for (const Source& source : sources) {
    const std::string name = std::string(source.name);
    // Dropping four characters removes ".png": "srgb.png" is written as out/srgb.jpg.
    const std::vector<uint8_t> jpeg = ReadBytes(dir.File("out/" + name.substr(0, name.size() - 4) + ".jpg"));
    EXPECT_EQ(metadata::ReadSourceMetadata(jpeg.data(), jpeg.size()).icc, source.profile) << name;
    if (source.profile.empty()) EXPECT_EQ(jpeg, plain) << name;
    // Only the marker is added: the pictures are the same.
    EXPECT_EQ(jpegcodec::Decode(jpeg.data(), jpeg.size()), jpegcodec::Decode(plain.data(), plain.size())) << name;
  }
  // Checks the baseline against an encoding made here, since the comparisons above would also hold
  // if all five were wrong in the same way.
  EXPECT_EQ(plain, jpegcodec::Encode(MakeTestImage(7, 5), 90));
  // The report's last key names each picture's space; nothing was noted on the way.
  const QJsonArray rows = QJsonDocument::fromJson(QByteArray::fromStdString(run.out)).array();
  ASSERT_EQ(rows.size(), 5);
  // In the order of the command line. nullptr stands for a JSON null, which the untagged picture
  // gets although it is treated as sRGB: the report tells what the file declares.
  const char* const spaces[] = {"gamma 2.2, own primaries", "Display P3", "sRGB", "sRGB", nullptr};
  for (int i = 0; i < 5; ++i) {
    const QJsonValue colour = rows[i].toObject()["color"];
    if (spaces[i])
      EXPECT_EQ(colour.toString().toStdString(), spaces[i]) << i;
    else
      EXPECT_TRUE(colour.isNull()) << i;
  }
  EXPECT_EQ(run.err, "");
}

TEST_F(EncodeTest, InputsThatWouldShareAnOutputAreBothRefused) {
  const std::string bmp = SaveImage(picture, dir.File("a.bmp"), "BMP");
  const std::string other = SaveImage(picture, dir.File("b.png"), "PNG");
  const Outcome run = Cli({"encode", png, bmp, other, "-o", "out", "--csv"});
  EXPECT_EQ(run.status, 1);
  // Neither input wins by coming first. Each is refused with a message of its own, and the
  // unrelated b.png is still encoded.
  for (const std::string& name : {png, bmp})
    EXPECT_NE(run.err.find(name + ": its output out/a.jpg would also be the output of "), std::string::npos)
        << run.err;
  EXPECT_EQ(Files(dir.File("out")), std::vector<std::string>{"b.jpg"});
}

TEST_F(EncodeTest, ADamagedInputFailsAloneWithItsReason) {
  const std::string broken = dir.File("broken.png"), missing = dir.File("missing.png");
  std::vector<uint8_t> bytes = ReadBytes(png);
  // Cut after the PNG header, so the file is recognised but can't be decoded.
  bytes.resize(60);
  WriteBytes(broken, bytes);
  const std::string bmp = SaveImage(picture, dir.File("c.bmp"), "BMP");
  // Two workers may finish in any order, yet the rows checked below must follow the command line.
  const Outcome run = Cli({"encode", png, broken, missing, bmp, "-o", "out", "--csv", "-j", "2"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("lumesa-cli: " + broken + ": "), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("lumesa-cli: " + missing + ": no such file"), std::string::npos) << run.err;
  const std::string size = std::to_string(ReadBytes(png).size());
  const std::vector<std::string> lines = TextLines(run.out);
  // The header and one row for each of the four inputs, failed ones included.
  ASSERT_EQ(lines.size(), 5u) << run.out;
  EXPECT_EQ(lines[0], "source,output,bytes_in,bytes_out,ratio,quality,error,status,color");
  // The comparison stops after bytes_out, leaving the ratio, quality and later columns unchecked
  // here.
  EXPECT_EQ(lines[1].rfind(png + ",out/a.jpg," + size + "," + std::to_string(expected.size()) + ",", 0), 0u)
      << lines[1];
  // The reason for the damaged file is not fixed, only that the fields before it are empty.
  EXPECT_EQ(lines[2].rfind(broken + ",,,,,,", 0), 0u) << lines[2];
  EXPECT_EQ(lines[3], missing + ",,,,,,no such file,failed,");
  EXPECT_EQ(lines[4].rfind(bmp + ",out/c.jpg,", 0), 0u) << lines[4];
  EXPECT_EQ(Files(dir.File("out")), (std::vector<std::string>{"a.jpg", "c.jpg"}));
  // BMP and PNG hold the same pixels, so both give the same JPEG.
  EXPECT_EQ(ReadBytes(dir.File("out/c.jpg")), expected);
}

TEST_F(EncodeTest, JsonHoldsEveryFieldAndNullsForAFailure) {
  const Outcome run = Cli({"encode", png, "missing.png", "-o", "out", "--json", "--score", "-q", "75"});
  EXPECT_EQ(run.status, 1);
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(run.out), &error);
  ASSERT_EQ(error.error, QJsonParseError::NoError) << run.out;
  const QJsonArray rows = document.array();
  ASSERT_EQ(rows.size(), 2);
  const QStringList fields = {"source",      "output",      "bytes_in", "bytes_out", "ratio", "quality",
                              "ssimulacra2", "butteraugli", "psnr",     "error",     "status", "color"};
  // A failed input keeps all twelve keys with nulls, so a reader needn't test whether a key
  // exists.
  for (const QJsonValue& row : rows) EXPECT_EQ(row.toObject().keys().size(), fields.size());
  const QJsonObject done = rows[0].toObject(), failed = rows[1].toObject();
  const double bytesOut = static_cast<double>(jpegcodec::Encode(picture, 75).size());
  EXPECT_EQ(done["source"].toString().toStdString(), png);
  EXPECT_EQ(done["output"].toString(), "out/a.jpg");
  EXPECT_EQ(done["bytes_in"].toDouble(), static_cast<double>(ReadBytes(png).size()));
  EXPECT_EQ(done["bytes_out"].toDouble(), bytesOut);
  // The ratio is output over input, below 1 when the JPEG is smaller. The tolerance allows for
  // rounding in the printed number.
  EXPECT_NEAR(done["ratio"].toDouble(), bytesOut / done["bytes_in"].toDouble(), 1e-4);
  EXPECT_EQ(done["quality"].toInt(), 75);
  EXPECT_GT(done["ssimulacra2"].toDouble(), 0);
  EXPECT_LT(done["ssimulacra2"].toDouble(), 100);
  EXPECT_GT(done["butteraugli"].toDouble(), 0);
  EXPECT_GT(done["psnr"].toDouble(), 20);
  EXPECT_TRUE(done["error"].isNull());
  EXPECT_EQ(done["status"].toString(), "done");
  EXPECT_EQ(failed["source"].toString(), "missing.png");
  EXPECT_EQ(failed["error"].toString(), "no such file");
  EXPECT_EQ(failed["status"].toString(), "failed");
  // mid(1, 12 - 4) takes the eight fields from output to psnr. It leaves out source, error and
  // status, which hold values even for a failure; color is checked on its own below.
  for (const QString& field : fields.mid(1, fields.size() - 4))
    EXPECT_TRUE(failed[field].isNull()) << field.toStdString();
  EXPECT_TRUE(failed["color"].isNull());
}

TEST_F(EncodeTest, FoldersAreWalkedInOrderAndMirrored) {
  QDir().mkpath(QString::fromStdString(dir.File("tree/sub/deeper")));
  // The mix covers an upper-case extension, nested folders and a hidden file. The hidden picture
  // and notes.txt must not appear in the report.
  for (const std::string name :
       {"tree/b.png", "tree/A.bmp", "tree/sub/c.PNG", "tree/sub/deeper/d.png", "tree/.hidden.png"})
    SaveImage(picture, dir.File(name), name.back() == 'p' ? "BMP" : "PNG");
  WriteText(dir.File("tree/notes.txt"), "not a picture");
  const Outcome without = Cli({"encode", "tree", "-o", "out"});
  EXPECT_EQ(without.status, 1);
  EXPECT_NE(without.err.find("tree: it is a folder (-r encodes the pictures in it)"), std::string::npos);

  // The output folder inside the tree is not walked again on a second run.
  for (int round = 0; round < 2; ++round) {
    // The trailing slash of "tree/" must not double in the reported names, which are expected as
    // "tree/A.bmp".
    const Outcome run = Cli({"encode", "-r", "tree/", "-o", "tree/out", "--csv", "--overwrite"});
    EXPECT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> lines = TextLines(run.out);
    ASSERT_EQ(lines.size(), 5u) << run.out;
    // Byte order puts upper case first, so A.bmp comes before b.png.
    EXPECT_EQ(lines[1].rfind("tree/A.bmp,tree/out/A.jpg,", 0), 0u);
    EXPECT_EQ(lines[2].rfind("tree/b.png,tree/out/b.jpg,", 0), 0u);
    EXPECT_EQ(lines[3].rfind("tree/sub/c.PNG,tree/out/sub/c.jpg,", 0), 0u);
    EXPECT_EQ(lines[4].rfind("tree/sub/deeper/d.png,tree/out/sub/deeper/d.jpg,", 0), 0u);
  }
  EXPECT_EQ(Files(dir.File("tree/out")),
            (std::vector<std::string>{"A.jpg", "b.jpg", "sub/c.jpg", "sub/deeper/d.jpg"}));

  // Reached through a link, the output folder is left out with a row saying so.
  ASSERT_EQ(::symlink("tree/sub", dir.File("link").c_str()), 0);
  const Outcome linked = Cli({"encode", "-r", "tree", "-o", "link", "--csv", "--overwrite"});
  EXPECT_EQ(linked.status, 1);
  // The newline at the front ties the match to the start of a row. Unlike an existing output, a
  // folder left out makes the run end with status 1.
  EXPECT_NE(linked.out.find("\ntree/sub,,,,,,it is the output folder link: not walked,"), std::string::npos)
      << linked.out;
  EXPECT_NE(linked.out.find("tree/b.png,link/b.jpg,"), std::string::npos) << linked.out;
}

// Outputs appear under their names only when complete: a run stopped at any moment
// leaves whole JPEGs and no temporary files.
TEST_F(EncodeTest, AnInterruptedRunLeavesNoFileHalfWritten) {
  // A large picture makes each encoding take long enough for the signal to arrive in the middle of
  // the work.
  const QImage big = MakeTestImage(1600, 1200);
  const std::vector<uint8_t> whole = jpegcodec::Encode(big, 90);
  // Scores keep the run going for seconds after the first output.
  std::vector<std::string> args = {"encode", "-j", "2", "-o", "out", "--score"};
  for (int i = 0; i < 8; ++i)
    args.push_back(SaveImage(big, dir.File("p" + std::to_string(i) + ".bmp"), "BMP"));
  for (int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal);
    // Without this the outputs of the first signal's run would end the wait at once, and would be
    // mistaken for the second run's.
    QDir(QString::fromStdString(dir.File("out"))).removeRecursively();
    QProcess process;
    Start(process, args);
    ASSERT_TRUE(process.waitForStarted());
    // Stopped once the first output is there, with the next ones being written.
    auto finished = [&] {
      const std::vector<std::string> names = Files(dir.File("out"));
      return std::any_of(names.begin(), names.end(), [](const std::string& name) { return name[0] != '.'; });
    };
    // Gives up after 20000 naps of a millisecond. The signal is then sent all the same, and the
    // check for an empty folder reports the failure.
    for (int wait = 0; wait < 20000 && !finished(); ++wait)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ::kill(static_cast<pid_t>(process.processId()), signal);
    ASSERT_TRUE(process.waitForFinished(60000));
    // Qt reports CrashExit when a process was ended by a signal, so the program has to die by the
    // signal and not turn it into an ordinary exit status.
    EXPECT_EQ(process.exitStatus(), QProcess::CrashExit);
    const std::vector<std::string> left = Files(dir.File("out"));
    EXPECT_FALSE(left.empty());
    // Fewer than the eight inputs proves that the run was really cut short; otherwise the checks
    // of the files would show nothing about interruption.
    EXPECT_LT(left.size(), 8u);
    for (const std::string& name : left) {
      EXPECT_NE(name[0], '.') << name;
      // All eight inputs are the same picture, so one encoding is the measure for whichever
      // outputs were finished.
      EXPECT_EQ(ReadBytes(dir.File("out/" + name)), whole) << name;
    }
  }
}

#ifdef LUMESA_SPI_DIR
// A walk takes the formats the plug-ins announce; workers decode them side by side.
TEST_F(EncodeTest, PluginFormatsAreWalkedAndDecodedByEveryWorker) {
  WriteText(dir.File("lumesa.ini"), std::string("[config]\nsusie=") + LUMESA_SPI_DIR + "\n");
  QDir().mkpath(QString::fromStdString(dir.File("tree")));
  for (const char* name : {"tree/a.ppm", "tree/b.ppm", "tree/c.ppm", "tree/d.png"})
    SaveImage(picture, dir.File(name), QString(name).endsWith("ppm") ? "PPM" : "PNG");
  // Three workers for three PPM files and a PNG, so plug-in decoding can overlap with itself and
  // with the built-in reader.
  const Outcome run = Cli({"encode", "-r", "tree", "-o", "out", "-j", "3"});
  EXPECT_EQ(run.status, 0) << run.err;
  for (const char* name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg"})
    EXPECT_EQ(ReadBytes(dir.File("out/") + name), expected) << name;
}
#endif

TEST_F(EncodeTest, AnInputNoQualityServesFailsWithThatReason) {
  // The headers and tables of a JPEG alone take more than 100 bytes, so even quality 1 can't fit.
  // The score of 99.9 is out of reach at quality 100 as well.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"--max-bytes", "100"}, "no quality gives a JPEG of at most 100 bytes"},
      {{"--min-score", "99.9"}, "no quality reaches a SSIMULACRA 2 score of 99.90"},
  };
  for (const auto& [bound, reason] : cases) {
    std::vector<std::string> args = {"encode", png, "-o", "out", "--csv"};
    args.insert(args.end(), bound.begin(), bound.end());
    const Outcome run = Cli(args);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(png + ": " + reason), std::string::npos) << run.err;
    // As in other failures, the five fields between the source and the reason stay empty.
    EXPECT_NE(run.out.find(png + ",,,,,," + reason), std::string::npos) << run.out;
  }
  // A profile the JPEG must carry, larger than the bound: the reason names its size.
  using namespace colourtest;
  const std::string tagged = dir.File("tagged.png");
  WritePngWithChunks(tagged, {PngChunk("gAMA", Be32s({55556})), AdobeChrmChunk()});
  // Built from the same gamma and primaries as the file, so the size in the expected message
  // follows the profile code instead of being a fixed number.
  const size_t profile = colour::ColourSpace::FromPng(AdobeGammaChunks(55556)).ProfileToEmbed().size();
  // Makes sure that the profile by itself breaks the bound of 500 bytes. With a smaller one the
  // run below might fail for another reason, or succeed.
  ASSERT_GT(profile, 500u);
  const Outcome run = Cli({"encode", tagged, "-o", "out", "--max-bytes", "500"});
  EXPECT_NE(run.err.find("no quality gives a JPEG of at most 500 bytes (the color profile it carries takes " +
                         std::to_string(profile) + " bytes)"),
            std::string::npos)
      << run.err;
  // Covers all three runs: an input that fails its bound leaves neither a JPEG nor a temporary
  // file.
  EXPECT_TRUE(Files(dir.File("out")).empty());
}

TEST_F(EncodeTest, CurveGivesTheSizeAtEveryQuality) {
  const Outcome plain = Cli({"curve", png});
  ASSERT_EQ(plain.status, 0) << plain.err;
  const std::vector<std::string> lines = TextLines(plain.out);
  // One line for each quality and no header, so quality q stands at index q - 1.
  ASSERT_EQ(lines.size(), 100u);
  for (int quality = 1; quality <= 100; ++quality)
    EXPECT_EQ(lines[quality - 1],
              std::to_string(quality) + " " + std::to_string(jpegcodec::Encode(picture, quality).size()));

  const Outcome json = Cli({"curve", png, "--json", "--score"});
  ASSERT_EQ(json.status, 0) << json.err;
  const QJsonArray rows = QJsonDocument::fromJson(QByteArray::fromStdString(json.out)).array();
  ASSERT_EQ(rows.size(), 100);
  for (int quality = 1; quality <= 100; ++quality) {
    const QJsonObject row = rows[quality - 1].toObject();
    // The keys come back sorted by QJsonObject, not in the order they were printed.
    EXPECT_EQ(row.keys().join(",").toStdString(), "butteraugli,bytes,psnr,quality,ssimulacra2");
    EXPECT_EQ(row["bytes"].toDouble(), static_cast<double>(jpegcodec::Encode(picture, quality).size())) << quality;
  }
  // Only the two ends are compared. The score need not rise at every single step of quality.
  EXPECT_LT(rows[0].toObject()["ssimulacra2"].toDouble(), rows[99].toObject()["ssimulacra2"].toDouble());
}
