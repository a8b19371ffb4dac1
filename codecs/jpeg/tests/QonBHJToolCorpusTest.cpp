// JPEG files made on the spot by the independent JPEG library's tools and
// ImageMagick: the header reader must report what djpeg and identify report,
// and the entropy decoder must deliver the quantised coefficients that the
// library reads from the same files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <regex>
#include <set>
#include <map>
#include <sstream>

#include <jpeglib.h>

#include "JpegTestSupport.h"
#include "QonBasicLibs/core/QonZStorageMemBrowse.h"
#include "codecs/jpeg/QonBHJSegment.h"
#include "codecs/jpeg/QonBHJpegReadStorage.h"
#include "platform/tests/RequiredTool.h"

namespace {

// The name labels failures and becomes the file name. It also steers CoefficientsMatchTheLibrary,
// which leaves out the DC-only pass when the name contains "progressive", so a new progressive
// entry needs that word.
struct Made {
  const char* name;
  const char* command;  // {in} is the source picture, {out} the JPEG
};

const Made kCorpus[] = {
    {"baseline", "cjpeg -quality 85 {in} > {out}"},
    {"progressive", "cjpeg -progressive -quality 70 {in} > {out}"},
    {"restart-rows", "cjpeg -restart 1 -sample 2x1 {in} > {out}"},
    {"restart-blocks-grey-progressive", "cjpeg -grayscale -progressive -restart 3B {in} > {out}"},
    {"rgb", "cjpeg -rgb -quality 90 {in} > {out}"},
    {"optimised", "cjpeg -optimize -quality 40 -sample 1x1 {in} > {out}"},
    {"optimised-by-transcoding", "cjpeg -quality 95 {in} | jpegtran -optimize -copy none > {out}"},
    {"cmyk-dpi", "convert {in} -colorspace CMYK -density 300x200 -units PixelsPerInch {out}"},
    {"grey-dots-per-cm", "convert {in} -colorspace Gray -units PixelsPerCentimeter -density 28x11 -quality 60 {out}"},
    {"progressive-magick", "convert {in} -interlace JPEG -sampling-factor 2x2 -quality 50 {out}"},
};

// Paths are put in single quotes for the shell, so they must not contain one themselves. They also
// serve as regex replacement text, where a dollar sign has a special meaning.
std::string Substitute(std::string cmd, const std::string& in, const std::string& out) {
  cmd = std::regex_replace(cmd, std::regex("\\{in\\}"), "'" + in + "'");
  return std::regex_replace(cmd, std::regex("\\{out\\}"), "'" + out + "'");
}

// What djpeg's trace says about the headers before the first scan.
struct Trace {
  // A frameMarker of 0 means that no frame header line was found; the header test asserts on it
  // before it compares anything else.
  int frameMarker = 0, width = 0, height = 0, components = 0;
  std::vector<int> ids;
  bool jfif = false;
  int densityX = 0, densityY = 0, units = 0;
  std::map<int, std::vector<int>> quant;  // natural order, last definition before the first scan
};

// Reads the trace line by line with one piece of state: while table is 0 or more, lines are taken
// as rows of that quantisation table; otherwise each line is tried against the header patterns.
Trace ParseDjpegTrace(const std::string& text) {
  Trace t;
  std::istringstream in(text);
  std::string line;
  std::smatch m;
  int table = -1;
  std::vector<int> values;
  while (std::getline(in, line)) {
    if (table >= 0) {
      std::istringstream row(line);
      int v;
      while (row >> v) values.push_back(v);
      // Values gather over several lines until 64 are there, and only then is the table stored and
      // pattern matching resumed. A later definition with the same index replaces the earlier one.
      if (values.size() >= 64) {
        t.quant[table] = values;
        table = -1;
      }
      continue;
    }
    if (std::regex_search(line, m, std::regex(R"(Start Of Frame 0x([0-9a-f]+): width=(\d+), height=(\d+), components=(\d+))"))) {
      // The marker is printed in hexadecimal, so "c2" becomes 194, the same number the header
      // reader reports.
      t.frameMarker = std::stoi(m[1], nullptr, 16);
      t.width = std::stoi(m[2]);
      t.height = std::stoi(m[3]);
      t.components = std::stoi(m[4]);
    } else if (t.frameMarker && std::regex_search(line, m, std::regex(R"(^\s+Component (\d+): \d+hx\d+v q=)"))) {
      t.ids.push_back(std::stoi(m[1]));
    } else if (std::regex_search(line, m, std::regex(R"(JFIF APP0 marker: version \d+\.\d+, density (\d+)x(\d+)\s+(\d+))"))) {
      // Only the first JFIF marker counts; a second one leaves the density alone.
      if (!t.jfif) {
        t.jfif = true;
        t.densityX = std::stoi(m[1]);
        t.densityY = std::stoi(m[2]);
        t.units = std::stoi(m[3]);
      }
    } else if (std::regex_search(line, m, std::regex(R"(Define Quantization Table (\d+)\s+precision)"))) {
      table = std::stoi(m[1]);
      values.clear();
    } else if (line.find("Start Of Scan") != std::string::npos) {
      // Stopping here keeps tables that are redefined between scans out of the result.
      break;
    }
  }
  return t;
}

// The key is used as a regular expression and must follow a line break and optional indentation.
// The first match wins, and a missing field gives an empty string, which the callers' comparisons
// then reject.
std::string IdentifyField(const std::string& text, const std::string& key) {
  std::smatch m;
  if (std::regex_search(text, m, std::regex("\\n\\s*" + key + ": ([^\\n]*)"))) return m[1];
  return "";
}

// Quantised coefficients of every component, in blocks of 64 (natural order).
struct Coefficients {
  // All vectors are indexed by component. Coefficient k of the block at (bx, by) lies at (by x
  // blocksWide + bx) x 64 + k of its plane.
  std::vector<int> blocksWide, blocksHigh;
  std::vector<std::vector<int16_t>> planes;
};

// The independent library with a file's headers read.
struct LibraryReader {
  explicit LibraryReader(const Bytes& file) {
    // The error manager must be in place before the decompressor is created, because creation
    // already reports problems through it. The standard manager ends the process on a fatal error,
    // so a broken file stops the test program rather than failing one test.
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_decompress(&cinfo);
    // The library reads straight from the caller's bytes without copying them, so the file must
    // outlive this reader.
    jpeg_mem_src(&cinfo, file.data(), static_cast<unsigned long>(file.size()));
    jpeg_read_header(&cinfo, TRUE);
  }
  ~LibraryReader() { jpeg_destroy_decompress(&cinfo); }
  jpeg_decompress_struct cinfo;
  // cinfo keeps a pointer to this member, so a reader must not be copied or moved.
  jpeg_error_mgr jerr;
};

// The colour space the independent library sees in the stored data.
int LibraryColourSpace(const Bytes& file) { return LibraryReader(file).cinfo.jpeg_color_space; }

// The independent library's reading of the coefficients.
bool LibraryCoefficients(const Bytes& file, Coefficients* out) {
  LibraryReader reader(file);
  jpeg_decompress_struct& cinfo = reader.cinfo;
  // This reads all scans up to the end of the file and stops short of dequantising, so a
  // progressive file arrives with its refinements already combined.
  jvirt_barray_ptr* arrays = jpeg_read_coefficients(&cinfo);
  for (int c = 0; c < cinfo.num_components; ++c) {
    jpeg_component_info* comp = &cinfo.comp_info[c];
    // These counts cover the blocks that hold picture data, without the padding that fills up the
    // last MCU. OurCoefficients trims its planes to match.
    int w = static_cast<int>(comp->width_in_blocks), h = static_cast<int>(comp->height_in_blocks);
    out->blocksWide.push_back(w);
    out->blocksHigh.push_back(h);
    std::vector<int16_t> plane(static_cast<size_t>(w) * h * 64);
    for (int by = 0; by < h; ++by) {
      // The blocks are fetched one row at a time for reading only, and copied at once because the
      // next access may reuse the memory.
      JBLOCKARRAY row = (*cinfo.mem->access_virt_barray)(reinterpret_cast<j_common_ptr>(&cinfo), arrays[c],
                                                         static_cast<JDIMENSION>(by), 1, FALSE);
      for (int bx = 0; bx < w; ++bx)
        for (int k = 0; k < 64; ++k) plane[(static_cast<size_t>(by) * w + bx) * 64 + k] = row[0][bx][k];
    }
    out->planes.push_back(std::move(plane));
  }
  jpeg_finish_decompress(&cinfo);
  return true;
}

// A small scan walker over our parsers, bit reader and block decoders.
// dcOnly decodes sequential scans through the DC-only block function.
std::string OurCoefficients(const Bytes& file, bool dcOnly, Coefficients* out) {
  // Walks the markers in file order: tables are parsed as they come, the frame header sizes the
  // planes, and each scan decodes into those same planes. The result is ErrorOf's text, "none" on
  // success. The vectors of out are appended to, so it must start empty.
  QonZStorageMemBrowse storage(file.data(), static_cast<int32_t>(file.size()));
  QonBHJpegReadStorage d;
  if (!d.Attach(&storage, 1)) return "attach";
  std::vector<int> padWide(4), padHigh(4);
  std::string error = ErrorOf([&] {
    d.ReplaceReader(false);
    if (!d.FindSOI()) ThrowJpegProblem(QON_JPEG_PROBLEM_END);
    const QonBHJMcuGeometry& g = d.geometry;
    for (;;) {
      uint32_t m = NextMarker(d.reader);
      // The end-of-image marker is the one normal way out of the loop; any problem leaves it as an
      // exception that ErrorOf turns into text.
      if (m == 0xD9) return;
      if (m == 0xC0 || m == 0xC1 || m == 0xC2) {
        d.ParseFrameHeader();
        for (int c = 0; c < d.info.componentCount; ++c) {
          // Sizes round up twice, first to samples and then to blocks. At 75 x 53 with 2x2
          // sampling, chroma is 38 x 27 samples, so 5 x 4 blocks, while luminance has 10 x 7.
          int compW = (d.info.width * g.compH[c] + g.maxH - 1) / g.maxH;
          int compH = (d.info.height * g.compV[c] + g.maxV - 1) / g.maxV;
          out->blocksWide.push_back((compW + 7) / 8);
          out->blocksHigh.push_back((compH + 7) / 8);
          // Interleaved scans also code the padding blocks, so storage follows whole MCUs:
          // luminance in that example needs 10 x 8 blocks although only 7 rows are kept.
          padWide[c] = g.mcusPerRow * g.compH[c];
          padHigh[c] = g.mcuRows * g.compV[c];
          // The planes start at zero and live across scans, since a progressive scan adds to what
          // earlier ones left.
          out->planes.emplace_back(static_cast<size_t>(padWide[c]) * padHigh[c] * 64, 0);
        }
      } else if (m == 0xC4) {
        d.ParseHuffmanTables();
      } else if (m == 0xDB) {
        d.ParseQuantTables();
      } else if (m == 0xDD) {
        d.ParseRestartInterval();
      } else if (m == 0xDA) {
        d.ParseScanHeader();
        std::vector<int> comps;
        for (int c = 0; c < d.info.componentCount; ++c)
          if (d.scan.componentMask & (1 << c)) comps.push_back(c);
        QonBHJReadBitBuffer bits(d.reader);
        for (int c : comps) {
          const QonBHJComponentInfo& ci = d.info.components[c];
          // Setup is repeated for each scan because the tables and the scan parameters may have
          // changed since the last one.
          d.huffmanDecoders[c].Setup(&bits, &d.scan, &d.dcTables[ci.dcTable], &d.acTables[ci.acTable], dcOnly);
        }
        auto block = [&](int c, int bx, int by) {
          d.huffmanDecoders[c].DecodeBlock(&out->planes[c][(static_cast<size_t>(by) * padWide[c] + bx) * 64]);
        };
        // A scan of several components runs over the MCU grid, but a scan of one component runs
        // over just its own real blocks. Using the MCU grid there would read past the coded data.
        int mcusWide = comps.size() > 1 ? g.mcusPerRow : out->blocksWide[comps[0]];
        int mcusHigh = comps.size() > 1 ? g.mcuRows : out->blocksHigh[comps[0]];
        int total = mcusWide * mcusHigh;
        for (int mcu = 0; mcu < total; ++mcu) {
          if (d.restartInterval && mcu > 0 && mcu % d.restartInterval == 0) {
            // The buffered bits are dropped before the marker is sought, since the rest of the
            // last byte is padding. No marker comes before the first MCU: with an interval of 10
            // they stand before MCUs 10, 20 and so on.
            bits.Reset();
            uint32_t rst = NextMarker(d.reader);
            if (rst < 0xD0 || rst > 0xD7) ThrowJpegMarker(static_cast<int32_t>(rst));
            // DC values are coded as differences, so each decoder in the scan has to begin its
            // prediction afresh after the marker.
            for (int c : comps) d.huffmanDecoders[c].Restart();
          }
          int mx = mcu % mcusWide, my = mcu / mcusWide;
          if (comps.size() == 1) {
            block(comps[0], mx, my);
            continue;
          }
          for (int c : comps)
            for (int v = 0; v < g.compV[c]; ++v)
              for (int h = 0; h < g.compH[c]; ++h) block(c, mx * g.compH[c] + h, my * g.compV[c] + v);
        }
      } else if (m < 0xD0 || m > 0xD8) {
        // Markers 0xD0 to 0xD8 carry no length field, so skipping a segment after one would take
        // picture data for a length.
        SkipSegment(d.reader);
      }
    }
  });
  // Keep only the blocks inside the image, as the library reports them.
  for (size_t c = 0; c < out->planes.size(); ++c) {
    std::vector<int16_t> cut;
    // Rows are read at the padded pitch but only blocksWide blocks of each are kept, which also
    // drops the padding rows at the bottom.
    for (int by = 0; by < out->blocksHigh[c]; ++by)
      cut.insert(cut.end(), out->planes[c].begin() + (static_cast<ptrdiff_t>(by) * padWide[c]) * 64,
                 out->planes[c].begin() + (static_cast<ptrdiff_t>(by) * padWide[c] + out->blocksWide[c]) * 64);
    out->planes[c] = std::move(cut);
  }
  return error;
}

class QonBHJToolCorpus : public JpegTempFolder {
protected:
  void SetUp() override {
    for (const auto& [tool, package] :
         {std::pair{"cjpeg", "libjpeg-turbo-progs"}, std::pair{"djpeg", "libjpeg-turbo-progs"},
          std::pair{"jpegtran", "libjpeg-turbo-progs"}, std::pair{"convert", "imagemagick"},
          std::pair{"identify", "imagemagick"}})
      if (!HaveTool(tool)) QON_SKIP_WITHOUT_TOOL(tool, package);
    JpegTempFolder::SetUp();
    source = dir + "/source.ppm";
    int status = 0;
    // Neither 75 nor 53 is a multiple of 8, so every file has partly filled blocks at its right
    // and bottom edges. Swirl and noise give the high frequencies something to code.
    RunTool("convert -size 75x53 gradient:orange-navy -swirl 120 -noise 2 '" + source + "'", &status);
    ASSERT_EQ(status, 0);
  }
  std::string Make(const Made& m) {
    std::string out = dir + "/" + m.name + ".jpg";
    int status = 0;
    std::string log = RunTool(Substitute(m.command, source, out), &status);
    // A failed command is recorded but the path is still returned, because an ASSERT cannot be
    // used in a function with a result.
    EXPECT_EQ(status, 0) << m.name << ": " << log;
    return out;
  }
  std::string source;
};

}  // namespace

TEST_F(QonBHJToolCorpus, HeaderMatchesDjpegAndIdentify) {
  for (const Made& made : kCorpus) {
    std::string path = Make(made);
    Bytes file = ReadFileBytes(path);
    ASSERT_FALSE(file.empty()) << made.name;
    // The picture itself is thrown away. The trace goes to the error stream, so the parser depends
    // on RunTool capturing that stream too.
    Trace t = ParseDjpegTrace(RunTool("djpeg -verbose -verbose '" + path + "' > /dev/null"));
    std::string id = RunTool("identify -verbose '" + path + "'");
    ASSERT_NE(t.frameMarker, 0) << made.name;

    QonZStorageMemBrowse storage(file.data(), static_cast<int32_t>(file.size()));
    QonBHJpegReadStorage d;
    ASSERT_TRUE(d.Attach(&storage, 1));
    QonBHJImageInfo info;
    ASSERT_TRUE(d.ReadHeader(&info, true)) << made.name;

    EXPECT_EQ(info.frameMarker, t.frameMarker) << made.name;
    EXPECT_EQ(info.width, t.width) << made.name;
    EXPECT_EQ(info.height, t.height) << made.name;
    EXPECT_EQ(IdentifyField(id, "Geometry"), std::to_string(info.width) + "x" + std::to_string(info.height) + "+0+0");
    EXPECT_EQ(info.outputWidth, t.width);
    EXPECT_EQ(info.componentCount, t.components) << made.name;
    for (size_t c = 0; c < t.ids.size(); ++c) EXPECT_EQ(info.components[c].id, t.ids[c]) << made.name;
    // The library's colour space of the stored data decides the kind; identify
    // agrees on the broad family.
    static const std::map<int, int> kKind = {{JCS_GRAYSCALE, QON_JPEG_COLOUR_GREY}, {JCS_RGB, QON_JPEG_COLOUR_RGB},
                                             {JCS_YCbCr, QON_JPEG_COLOUR_YCBCR}, {JCS_CMYK, QON_JPEG_COLOUR_FOUR},
                                             {JCS_YCCK, QON_JPEG_COLOUR_FOUR}};
    int space = LibraryColourSpace(file);
    // The lookup is asserted first, as at() would throw on a colour space the map lacks.
    ASSERT_TRUE(kKind.count(space)) << made.name << " colour space " << space;
    EXPECT_EQ(info.colourKind, kKind.at(space)) << made.name;
    static const std::map<std::string, std::set<int>> kFamily = {
        {"Gray", {QON_JPEG_COLOUR_GREY}},
        {"sRGB", {QON_JPEG_COLOUR_YCBCR, QON_JPEG_COLOUR_RGB}},
        {"CMYK", {QON_JPEG_COLOUR_FOUR}}};
    std::string family = IdentifyField(id, "Colorspace");
    ASSERT_TRUE(kFamily.count(family)) << made.name << " " << family;
    EXPECT_TRUE(kFamily.at(family).count(info.colourKind)) << made.name;

    // A file without a JFIF marker is expected to report 72 in both directions.
    int expectX = 72, expectY = 72;
    if (t.jfif) {
      // Dots per centimetre are converted and rounded: 28 x 2.54 = 71.12 gives 71.
      expectX = t.units == 2 ? static_cast<int>(std::lround(t.densityX * 2.54)) : t.densityX;
      expectY = t.units == 2 ? expectX : t.densityY;
    }
    EXPECT_EQ(info.xDensity, expectX) << made.name;
    EXPECT_EQ(info.yDensity, expectY) << made.name;
    if (t.jfif && t.units == 1) {
      EXPECT_EQ(IdentifyField(id, "Resolution"), std::to_string(expectX) + "x" + std::to_string(expectY));
    }

    // Without this check an empty table list would let the loop below pass with nothing compared.
    ASSERT_FALSE(t.quant.empty()) << made.name;
    for (const auto& [index, values] : t.quant) {
      for (int k = 0; k < 64; ++k) ASSERT_EQ(info.quantTables[index][k], values[k]) << made.name << " table " << index << " at " << k;
    }
  }
}

TEST_F(QonBHJToolCorpus, CoefficientsMatchTheLibrary) {
  for (const Made& made : kCorpus) {
    Bytes file = ReadFileBytes(Make(made));
    Coefficients theirs, ours, dcOnly;
    ASSERT_TRUE(LibraryCoefficients(file, &theirs));
    ASSERT_EQ(OurCoefficients(file, false, &ours), "none") << made.name;
    ASSERT_EQ(ours.planes.size(), theirs.planes.size()) << made.name;
    for (size_t c = 0; c < ours.planes.size(); ++c) {
      EXPECT_EQ(ours.blocksWide[c], theirs.blocksWide[c]) << made.name;
      EXPECT_EQ(ours.blocksHigh[c], theirs.blocksHigh[c]) << made.name;
      // Comparing inside EXPECT_TRUE keeps a mismatch from printing whole planes.
      EXPECT_TRUE(ours.planes[c] == theirs.planes[c]) << made.name << " component " << c;
    }
    // Only sequential files take the DC-only pass, and just the first coefficient of each block is
    // compared, as the others are not decoded for their values there.
    if (std::string(made.name).find("progressive") == std::string::npos) {
      // The DC-only path of sequential files: the same DC values.
      ASSERT_EQ(OurCoefficients(file, true, &dcOnly), "none") << made.name;
      for (size_t c = 0; c < dcOnly.planes.size(); ++c)
        for (size_t b = 0; b < dcOnly.planes[c].size(); b += 64) ASSERT_EQ(dcOnly.planes[c][b], theirs.planes[c][b]) << made.name;
    }
  }
}
