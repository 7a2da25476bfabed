// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QImageWriter>
#include <fstream>
#include <functional>
#include <memory>

#include "Exceptions.h"
#include "Rbcbutil.h"
#include "Rsub.h"
#include "SpiFixtures.h"
#include "TestFiles.h"

namespace {

// Follows the Next links from the head, so comparing the result checks the order of the list as
// well as its members. An empty list gives an empty vector.
std::vector<std::string> KeptNames(const TSpiload& host) {
  std::vector<std::string> names;
  for (const TSpi_plugin* p = host.Plugins(); p; p = p->Next) names.push_back(ExtractFileName(p->Path));
  return names;
}

// Nothing selected gives an empty string, so a comparison fails normally instead of following a
// null pointer.
std::string SelectedName(const TSpiload& host) {
  return host.Selected() ? ExtractFileName(host.Selected()->Path) : "";
}

// A folder of plug-ins copied under the given names: {file name, test plug-in}.
struct PluginFolder {
  ScratchDir dir;
  explicit PluginFolder(std::initializer_list<std::pair<const char*, const char*>> plugins) {
    // Real copies, not links: dlopen recognises a file it already has by its identity on disk, so
    // one plug-in under two names would otherwise count as a single library.
    for (const auto& [name, plugin] : plugins) CopyFile(TestSpi(plugin), dir.File(name));
  }
};

}  // namespace

TEST(PluginHost, KeepsLoadableReadersInNameOrderAndFreesThemAll) {
  // b.spi is written before A.SPI, so the expected order cannot come from the order of creation.
  // The extensions vary in case, and the last entry is a working plug-in whose name lacks the
  // extension.
  PluginFolder folder({{"b.spi", "tiny"},
                       {"A.SPI", "noinfo"},
                       {"c.Spi", "failpic"},
                       {"d.spi", "noissupported"},
                       {"e.spi", "nogetpicture"},
                       {"tiny.so", "tiny"}});
  CopyFile(std::string(TEST_SPI_JUNK_DIR) + "/junk.spi", folder.dir.File("junk.spi"));
  // A folder whose name looks like a plug-in must be passed over.
  ASSERT_EQ(mkdir(folder.dir.File("x.spi").c_str(), 0755), 0);
  // dlopen would wait for a writer forever on a pipe.
  ASSERT_EQ(mkfifo(folder.dir.File("pipe.spi").c_str(), 0644), 0);

  // Held by pointer so the host can be destroyed halfway through the test and the libraries looked
  // at afterwards.
  auto host = std::make_unique<TSpiload>();
  ASSERT_TRUE(host->LoadPlugins(folder.dir.Path()));
  EXPECT_EQ(KeptNames(*host), (std::vector<std::string>{"A.SPI", "b.spi", "c.Spi"}));
  for (const char* kept : {"A.SPI", "b.spi", "c.Spi"}) EXPECT_TRUE(IsLoaded(folder.dir.File(kept))) << kept;
  // Being absent from the list is not enough: a library that was opened and then rejected must
  // have been closed again.
  for (const char* dropped : {"d.spi", "e.spi", "tiny.so"})
    EXPECT_FALSE(IsLoaded(folder.dir.File(dropped))) << dropped;

  // From here on no host holds the libraries, so each of them must be gone from the process.
  host.reset();
  for (const char* kept : {"A.SPI", "b.spi", "c.Spi"}) EXPECT_FALSE(IsLoaded(folder.dir.File(kept))) << kept;
}

TEST(PluginHost, FoldersWithoutPluginsGiveAnEmptyList) {
  ScratchDir empty;
  // Three ways to find nothing: a folder with only an unusable file, an empty one, and a path that
  // was never created.
  for (const std::string& folder : {std::string(TEST_SPI_JUNK_DIR), empty.Path(), empty.File("missing")}) {
    TSpiload host;
    EXPECT_FALSE(host.LoadPlugins(folder)) << folder;
    EXPECT_EQ(host.Plugins(), nullptr) << folder;
  }
}

TEST(PluginHost, TrailingSlashAndASecondLoad) {
  TSpiload host;
  ASSERT_TRUE(host.LoadPlugins(std::string(TEST_SPI_DIR) + "/"));
  EXPECT_EQ(KeptNames(host), (std::vector<std::string>{"failpic.spi", "noinfo.spi", "tiny.spi"}));
  // Compares the full path, so a slash doubled when the folder and the name are joined would show.
  EXPECT_EQ(host.Plugins()->Path, TestSpi("failpic"));

  ScratchDir empty;
  // A second load replaces the first even when it finds nothing, and the earlier plug-ins are
  // unloaded.
  EXPECT_FALSE(host.LoadPlugins(empty.Path()));
  EXPECT_FALSE(IsLoaded(TestSpi("tiny")));
}

TEST(PluginHost, AnnouncedExtensionsArePlainLowerCaseAndListedOnce) {
  TSpiload host;
  EXPECT_TRUE(host.AnnouncedExtensions().empty());
  // failpic announces odd patterns and a list without end, noinfo nothing, tiny two.
  ASSERT_TRUE(host.LoadPlugins(TEST_SPI_DIR));
  // Comparing whole vectors also rules out duplicates and fixes the order across plug-ins.
  EXPECT_EQ(host.AnnouncedExtensions(), (std::vector<std::string>{".fail", ".ok-2", ".tny", ".again", ".tiny"}));
}

// Gives each test four plug-ins in a fixed probing order, a log of the calls made to them, and one
// picture that two of them can read. Members are set up from top to bottom, and the order matters:
// the log and the picture path are both built from files. The host comes after the folder and the
// log, so it is destroyed before either of them.
class Probing : public ::testing::Test {
 protected:
  // 0.spi refuses "TINY" files after reading their head; a and b both read them;
  // n reads "NOIN" files and cannot tell their size.
  PluginFolder folder{{{"0.spi", "failpic"}, {"a.spi", "tiny"}, {"b.spi", "tiny"}, {"n.spi", "noinfo"}}};
  ScratchDir files;
  // Sets the variable that names the log before SetUp loads any plug-in.
  CallLog log{files.File("calls.log")};
  TSpiload host;
  std::string picture = files.File("pic.tny");

  void SetUp() override {
    ASSERT_TRUE(host.LoadPlugins(folder.dir.Path()));
    WriteTestPicture(picture, MakeDib(24, 5, 3, false));
  }
};

TEST_F(Probing, FirstAcceptingPluginWinsAndEachReadsFromTheStart) {
  ASSERT_TRUE(host.SelectPlugin(picture));
  // a.spi read the head through a descriptor of its own after 0.spi had read one.
  EXPECT_EQ(log.Take(), (std::vector<std::string>{"0.spi IsSupported no", "a.spi IsSupported yes"}));
  // b.spi could read the file as well, but it does not appear in the log: probing ends at the
  // first yes.
  EXPECT_EQ(SelectedName(host), "a.spi");

  ASSERT_TRUE(host.DecodePicture());
  // Take emptied the log above, so these are the calls of the decoding alone. All go to a.spi,
  // because the host remembers its choice between the two steps.
  EXPECT_EQ(log.Take(), (std::vector<std::string>{"a.spi GetPictureInfo", "a.spi GetPicture",
                                                   "a.spi GetPictureColorProfile"}));
  EXPECT_EQ(host.Bitmap().Image(), MakeDib(24, 5, 3, false).expected);
}

TEST_F(Probing, ColourProfileIsTakenOnlyWhereItsSizeHolds) {
  struct Case {
    const char* label;
    std::vector<uint8_t> bytes;  // the block the plug-in hands over
    uint32_t claimed;            // the size it says the block holds
    // Whether the host should keep the block; if not, its profile must be empty.
    bool taken;
  };
  const std::vector<uint8_t> some = {'a', 'c', 's', 'p', 1, 2, 3};
  const Case cases[] = {
      {"honest", some, 7, true},
      {"larger than the block", some, 1u << 20, false},
      {"empty", {}, 0, false},
      {"larger than any profile", std::vector<uint8_t>(16), 0xFFFFFFFFu, false},
  };
  for (const Case& c : cases) {
    // Written afresh for each case, because the profile is appended to the end of it.
    WriteTestPicture(picture, MakeDib(24, 5, 3, false));
    std::ofstream tail(picture, std::ios::binary | std::ios::app);
    auto put = [&](uint32_t v) { tail.write(reinterpret_cast<const char*>(&v), 4); };
    // The tail is a length, the block and then the claimed size. For the honest case that is 4 + 7
    // + 4 = 15 bytes, with 7 in both numbers.
    put(static_cast<uint32_t>(c.bytes.size()));
    tail.write(reinterpret_cast<const char*>(c.bytes.data()), std::streamsize(c.bytes.size()));
    put(c.claimed);
    // Closing flushes the stream; without it the plug-in could read a file that still lacks its
    // tail.
    tail.close();
    ASSERT_TRUE(host.SelectPlugin(picture));
    // A profile that is turned down does not cost the picture, which must decode in every case.
    ASSERT_TRUE(host.DecodePicture()) << c.label;
    // One host serves all cases, so an empty result after the honest one also shows that the
    // earlier profile was dropped.
    EXPECT_EQ(host.ColourProfile(), c.taken ? c.bytes : std::vector<uint8_t>()) << c.label;
  }
}

TEST_F(Probing, NativeExtensionsAreNeverOffered) {
  ASSERT_TRUE(host.SelectPlugin(picture));
  // Throws away the entries of the first selection, so that an empty log below means no plug-in
  // was asked.
  log.Take();
  for (const char* name : {"x.bmp", "x.Bmp", "X.BMP", "i.ico", "I.Ico", "m.wmf", "M.WMF", "e.emf", "e.EmF"}) {
    // The contents are ones a.spi would accept, so only the name can keep the file from the
    // plug-ins.
    WriteTestPicture(files.File(name), MakeDib(24, 5, 3, false));
    EXPECT_TRUE(host.SelectPlugin(files.File(name))) << name;
  }
  EXPECT_TRUE(log.Take().empty());
  // Choosing a native file leaves the plug-in selected before in place.
  EXPECT_EQ(SelectedName(host), "a.spi");
}

TEST_F(Probing, EveryOtherNameIsOffered) {
  // Used by d.bmp/inside, where the dot belongs to the folder and the file itself has no
  // extension.
  ASSERT_EQ(mkdir(files.File("d.bmp").c_str(), 0755), 0);
  const std::string longExtension = "x." + std::string(200, 'b');
  for (const std::string name :
       {"noext", "x.bmpx", "x.bmp.tif", ".bmp.tny", "d.bmp/inside", longExtension.c_str()}) {
    WriteTestPicture(files.File(name), MakeDib(24, 5, 3, false));
    EXPECT_TRUE(host.SelectPlugin(files.File(name))) << name;
    // Two calls each time: 0.spi says no, a.spi says yes.
    EXPECT_EQ(log.Take().size(), 2u) << name;
  }
}

TEST_F(Probing, RefusalsAskNobodyWhoCannotRead) {
  EXPECT_FALSE(host.SelectPlugin(files.File("missing.tny")));
  EXPECT_TRUE(log.Take().empty());  // never handed a descriptor that is not one

  WriteBytes(files.File("other.tny"), {'O', 'T', 'H', 'R', 0, 0, 0, 0, 0, 0, 0, 0});
  EXPECT_FALSE(host.SelectPlugin(files.File("other.tny")));
  // All four plug-ins are asked once before the file is refused.
  EXPECT_EQ(log.Take().size(), 4u);

  TSpiload empty;
  // With no plug-ins loaded, a file without a native extension has nobody to read it.
  EXPECT_FALSE(empty.SelectPlugin(picture));
}

TEST_F(Probing, UntrustworthyResultsAreRefused) {
  // Rows take 64 * 3 = 192 bytes and need no padding, so the whole block is 12,288 bytes. The 1000
  // bytes of the short case do not even fill six rows.
  const Dib good = MakeDib(24, 64, 64, true);
  struct Case {
    const char* what;
    std::function<void(const std::string&)> write;
  };
  const Case cases[] = {
      {"no GetPictureInfo", [&](auto& p) { WriteTestPicture(p, good, "NOIN"); }},
      {"GetPicture fails", [&](auto& p) { WriteTestPicture(p, good, "FAIL"); }},
      {"width 0", [&](auto& p) { WriteTestPicture(p, 0, 64, good.info, good.bits); }},
      {"negative height", [&](auto& p) { WriteTestPicture(p, 64, -64, good.info, good.bits); }},
      {"side beyond the limit", [&](auto& p) { WriteTestPicture(p, 70000, 64, good.info, good.bits); }},
      {"pixels beyond the limit", [&](auto& p) { WriteTestPicture(p, 30000, 30000, good.info, good.bits); }},
      {"size other than announced", [&](auto& p) { WriteTestPicture(p, 64, 63, good.info, good.bits); }},
      {"no BITMAPINFO", [&](auto& p) { WriteTestPicture(p, 64, 64, {}, good.bits); }},
      {"no pixels", [&](auto& p) { WriteTestPicture(p, 64, 64, good.info, {}); }},
      {"pixel block too small",
       [&](auto& p) {
         WriteTestPicture(p, 64, 64, good.info,
                          std::vector<uint8_t>(good.bits.begin(), good.bits.begin() + 1000));
       }},
      {"unknown bit count",
       [&](auto& p) {
         std::vector<uint8_t> info = good.info;
         // Offset 14 holds the bits per pixel. The header is copied first because good is shared
         // by all the cases.
         Poke16(info, 14, 12);
         WriteTestPicture(p, 64, 64, info, good.bits);
       }},
  };
  for (const Case& c : cases) {
    // A picture decoded before stays with whoever copied it.
    ASSERT_TRUE(host.SelectPlugin(picture) && host.DecodePicture());
    // Having decoded a picture first also gives meaning to the check for an empty bitmap below:
    // the failure must clear it, while this copy keeps its pixels.
    const TBitmap copy = host.Bitmap();

    const std::string path = files.File("bad.tny");
    c.write(path);
    // Selection succeeds for every one of these, since the flaws only come to light when the
    // picture is decoded.
    EXPECT_TRUE(host.SelectPlugin(path)) << c.what;
    EXPECT_FALSE(host.DecodePicture()) << c.what;
    EXPECT_TRUE(host.Bitmap().Empty()) << c.what;
    EXPECT_EQ(copy.Image(), MakeDib(24, 5, 3, false).expected) << c.what;
  }
}

TEST(NativeFormats, IconsGiveTheirLargestImageMetafilesAndDamageGiveFalse) {
  ScratchDir dir;
  // Three single icons joined into one file, the largest in the middle.
  std::vector<uint8_t> head = {0, 0, 1, 0, 3, 0}, entries, data;
  const std::pair<int, QColor> icons[] = {{16, Qt::red}, {48, Qt::blue}, {32, Qt::green}};
  for (const auto& [side, colour] : icons) {
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(colour);
    const std::vector<uint8_t> one = ReadBytes(SaveImage(image, dir.File("one.ico"), "ico"));
    // A file with one icon is a 6-byte header, a 16-byte entry and then the image data from byte
    // 22.
    std::vector<uint8_t> entry(one.begin() + 6, one.begin() + 22);
    // Bytes 12 to 15 of an entry say where its image begins. With three entries the data starts at
    // 6 + 48 = 54, so the first icon gets 54 and each later one adds the sizes before it.
    Poke32(entry, 12, static_cast<uint32_t>(6 + 16 * 3 + data.size()));
    entries.insert(entries.end(), entry.begin(), entry.end());
    data.insert(data.end(), one.begin() + 22, one.end());
  }
  // Entries go first and data last, as the offsets computed above assume.
  head.insert(head.end(), entries.begin(), entries.end());
  head.insert(head.end(), data.begin(), data.end());
  WriteBytes(dir.File("three.ICO"), head);

  // No plug-ins are loaded here, so whatever is selected and decoded is handled by the host
  // itself.
  TSpiload host;
  ASSERT_TRUE(host.SelectPlugin(dir.File("three.ICO")));
  ASSERT_TRUE(host.DecodePicture());
  EXPECT_EQ(host.Bitmap().Width(), 48);
  // Blue was given to the 48-pixel icon alone, which confirms the pixels and not just the width.
  EXPECT_EQ(host.Bitmap().Image().pixel(20, 20), qRgb(0, 0, 255));

  // The header promises one image, but its entry breaks off after a single byte.
  WriteBytes(dir.File("broken.ico"), {0, 0, 1, 0, 1, 0, 16});
  WriteBytes(dir.File("empty.ico"), {});
  WriteBytes(dir.File("m.wmf"), {0xD7, 0xCD, 0xC6, 0x9A, 0, 0});
  WriteBytes(dir.File("e.EMF"), {1, 0, 0, 0});
  for (const char* name : {"broken.ico", "empty.ico", "m.wmf", "e.EMF"}) {
    // Selection goes by the name and succeeds even for the empty file; the contents only matter to
    // DecodePicture.
    ASSERT_TRUE(host.SelectPlugin(dir.File(name))) << name;
    EXPECT_FALSE(host.DecodePicture()) << name;
    EXPECT_TRUE(host.Bitmap().Empty()) << name;
  }
}

TEST(NativeFormats, BitmapsLoadThroughTheBitmapReader) {
  ScratchDir dir;
  const QImage picture = MakeTestImage(7, 5);
  TSpiload host;
  ASSERT_TRUE(host.SelectPlugin(SaveImage(picture, dir.File("p.Bmp"), "BMP")));
  ASSERT_TRUE(host.DecodePicture());
  EXPECT_EQ(host.Bitmap().Image(), picture);

  // The name picks the bitmap reader although the contents are JPEG. Here decoding throws, unlike
  // damaged icons and metafiles, which return false.
  ASSERT_TRUE(host.SelectPlugin(SaveImage(picture, dir.File("jpeg.bmp"), "JPEG")));
  EXPECT_THROW(host.DecodePicture(), EInvalidGraphic);
}
