// Files the engine cannot use, through the executable: each image, model or
// program that exists and is refused, and each map a model names that is not
// there, gets one line on standard error, once per run; the probes' normal
// misses say nothing, and standard output and the exit status stay as they were.
#include <gtest/gtest.h>

#include <FreeImage.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "scene/scene_fixtures.h"
#include "support/headless.h"
#include "support/image_layouts.h"

namespace st = scenetest;

namespace {

std::string Text(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// A 1 x 1 GIF89a, as image tools write the smallest one.
const std::string kGif(
    "GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff!\xf9\x04\x01\x00\x00\x00\x00,"
    "\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00;",
    42);

// A small grey picture written by FreeImage in `format`, with its writer's flags.
std::string Picture(FREE_IMAGE_FORMAT format, int flags = 0) {
    FIBITMAP* image = FreeImage_Allocate(16, 16, 24);
    for (int y = 0; y < 16; ++y) std::memset(FreeImage_GetScanLine(image, y), 90, 16 * 3);
    FIMEMORY* memory = FreeImage_OpenMemory();
    std::string bytes;
    BYTE* data = nullptr;
    DWORD size = 0;
    if (FreeImage_SaveToMemory(format, image, memory, flags) && FreeImage_AcquireMemory(memory, &data, &size))
        bytes.assign(reinterpret_cast<const char*>(data), size);
    FreeImage_CloseMemory(memory);
    FreeImage_Unload(image);
    return bytes;
}

// A triangle in one material whose map is `map`; without a map, none.
std::string Triangle3ds(const std::string& map) {
    using namespace st;
    std::vector<uint8_t> material = MaterialName("skin");
    if (!map.empty()) material = Cat({material, TextureMap(map)});
    return Text(File3ds(
        Cat({Material(material), NamedObject("Tri01", Cat({Vertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}),
                                                           Faces({0, 1, 2}, FaceMaterial("skin", {0}))}))})));
}

// A square as a .gfx file whose group names the texture `texture`.
std::string SquareGfx(const std::string& texture) {
    return Text(st::GfxFile({st::Square(texture)}, 2, false).data);
}

std::string Utf16(const std::string& ascii) {
    std::string out = "\xFF\xFE";
    for (char c : ascii) out += c, out += '\0';
    return out;
}

const char kObj[] = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
const char kGoodFragment[] = "!!ARBfp1.0\nMOV result.color, {0, 1, 0, 1};\nEND\n";

// One row of a table: files of the bundle, the script's lines that load
// them, and the lines they give on standard error (one ending in '*' stands
// for every line that begins so). A table runs as one script, its rows in
// order, so that a row that says nothing shows it by adding no line.
struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;
    std::string script;
    std::vector<std::string> err;
    std::string out = "";
    int status = 0;
};

// The engine's own lines on standard error (a sanitizer's summary at the end
// of a run is not one of them) are the lines wanted.
::testing::AssertionResult SaysLines(const std::string& err, const std::vector<std::string>& want) {
    std::vector<std::string> got;
    for (size_t at = 0; at < err.size();) {
        size_t end = err.find('\n', at);
        if (end == std::string::npos) end = err.size();
        if (err.compare(at, 9, "morvane: ") == 0) got.push_back(err.substr(at, end - at));
        at = end + 1;
    }
    bool same = got.size() == want.size();
    for (size_t i = 0; same && i < got.size(); ++i) {
        const std::string& w = want[i];
        same = !w.empty() && w.back() == '*' ? got[i].compare(0, w.size() - 1, w, 0, w.size() - 1) == 0
                                             : got[i] == w;
    }
    if (same) return ::testing::AssertionSuccess();
    auto failure = ::testing::AssertionFailure() << "standard error:\n" << err << "wanted:\n";
    for (const std::string& w : want) failure << w << "\n";
    return failure;
}

template <size_t N>
void Check(const Case (&rows)[N]) {
    TestBundle bundle;
    std::string script, out;
    std::vector<std::string> err;
    int status = 0;
    for (const Case& c : rows) {
        for (const auto& f : c.files) bundle.Write(f.first, f.second);
        script += "// " + std::string(c.what) + "\n" + c.script;
        err.insert(err.end(), c.err.begin(), c.err.end());
        out += c.out;
        status = std::max(status, c.status);
    }
    bundle.Write("script.txt", script);
    const ProcessResult r =
        RunExecutable({"--headless", "--size", "16x16", "--until-done", bundle.bundlePath});
    EXPECT_EQ(r.status, status);
    EXPECT_EQ(r.out, out);
    EXPECT_TRUE(SaysLines(r.err, err)) << script;
}

}  // namespace

// A BMP header of a picture wider than any texture, with no pixels after it.
std::string WideBmp() {
    cBmpLayout l;
    l.width = 40000, l.height = 30;
    return Text(BmpFile(l));
}

// A 54-byte BMP that claims 8192 x 8192 at 32 bits and holds no pixels.
std::string HollowBmp() {
    cBmpLayout l;
    l.width = l.height = 8192, l.bits = 32;
    return Text(BmpFile(l));
}

// A 2 x 2 BMP of `bits` a pixel, compression `compression` (4 holds a JPEG, 5 a PNG).
std::string BmpOf(int bits, uint32_t compression) {
    cBmpLayout l;
    l.width = l.height = 2, l.bits = bits, l.compression = compression;
    l.pixels.assign(64, 0x11);
    return Text(BmpFile(l));
}

TEST(UnusableFiles, ImagesThatExistAndAreRefused) {
    const std::string png = Picture(FIF_PNG);
    const std::string tga = Picture(FIF_TARGA), rle = Picture(FIF_TARGA, TARGA_SAVE_RLE);
    const Case cases[] = {
        {"a GIF under a PNG name",
         {{"grass.png", kGif}},
         "t = load(\"grass\");\n",
         {"morvane: grass.png: not an image this engine reads (GIF)"}},
        {"a TIFF under a JPEG name",
         {{"bark.jpg", Picture(FIF_TIFF)}},
         "t = load(\"bark\");\n",
         {"morvane: bark.jpg: not an image this engine reads (TIFF)"}},
        {"bytes of no format",
         {{"noise.png", std::string(300, '\x5A')}},
         "t = load(\"noise\");\n",
         {"morvane: noise.png: not an image this engine reads"}},
        {"a PNG cut short",
         {{"half.png", png.substr(0, png.size() / 2)}},
         "t = load(\"half\");\n",
         {"morvane: half.png: a damaged or truncated PNG file"}},
        // TGA has no signature: a header that holds together over too few bytes is a TGA cut short.
        {"a TGA cut short",
         {{"cut.jpg", tga.substr(0, tga.size() / 2)}},
         "t = load(\"cut\");\n",
         {"morvane: cut.jpg: a damaged or truncated TGA file"}},
        {"a run-length TGA cut short",
         {{"runs.png", rle.substr(0, 20)}},
         "t = load(\"runs\");\n",
         {"morvane: runs.png: a damaged or truncated TGA file"}},
        // A BMP layout that is not read is said as such, not as a damaged file.
        {"a BMP holding a JPEG",
         {{"photo.jpg", BmpOf(24, 4)}},
         "t = load(\"photo\");\n",
         {"morvane: photo.jpg: not an image this engine reads (BMP holding a JPEG)"}},
        {"a BMP holding a PNG",
         {{"icon.png", BmpOf(32, 5)}},
         "t = load(\"icon\");\n",
         {"morvane: icon.png: not an image this engine reads (BMP holding a PNG)"}},
        {"a BMP of 64 bits a pixel",
         {{"deep.png", BmpOf(64, 0)}},
         "t = load(\"deep\");\n",
         {"morvane: deep.png: not an image this engine reads (BMP of 2 or 64 bits a pixel)"}},
        {"a BMP whose bit fields hold no colour",
         {{"odd.png", BmpOf(16, 3)}},
         "t = load(\"odd\");\n",
         {"morvane: odd.png: a damaged or truncated BMP file"}},
        {"a BMP header whose pixels the file does not hold",
         {{"hollow.png", HollowBmp()}},
         "t = load(\"hollow\");\n",
         {"morvane: hollow.png: a damaged or truncated BMP file"}},
        {"an empty file",
         {{"blank.jpg", ""}},
         "t = load(\"blank\");\n",
         {"morvane: blank.jpg: an empty file"}},
        {"a picture too large",
         {{"wide.png", WideBmp()}},
         "t = load(\"wide\");\n",
         {"morvane: wide.png: a picture of 40000 x 30 pixels, larger than this engine reads (sides up to *"}},
        {"once per file and run: grass.png again", {}, "t = load(\"grass\");\n", {}},
        {"images that read say nothing, nor do absent companions",
         {{"wood.png", png}, {"tri.3ds", Triangle3ds("wood.jpg")}},
         "t = load(\"wood\"); o = load(\"tri\"); object o active(1);\n",
         {}},
        {"a skybox face",
         {{"sky_top.png", png}, {"sky_bottom.png", kGif}},
         "s = new cSkybox; skybox sky 0; skybox active(1);\n",
         {"morvane: sky_bottom.png: not an image this engine reads (GIF)"}},
    };
    Check(cases);
}

TEST(UnusableFiles, ModelsThatGiveNoTriangle) {
    const std::string gfx = SquareGfx("");
    const Case cases[] = {
        {"an empty OBJ",
         {{"empty.obj", ""}},
         "m = load(\"empty\");\n",
         {"morvane: empty.obj: an empty file"}},
        {"random bytes as 3DS",
         {{"static.3ds", std::string("\x13\x37\xC0\xDE\x00\x01random bytes", 18)}},
         "m = load(\"static\");\n",
         {"morvane: static.3ds: not a 3DS file, or damaged"}},
        {"random bytes as OBJ",
         {{"hiss.obj", std::string("\x13\x37\xC0\xDE random\n bytes", 18)}},
         "m = load(\"hiss\");\n",
         {"morvane: hiss.obj: no triangle in it"}},
        {"a UTF-16 OBJ",
         {{"wide.obj", Utf16(kObj)}},
         "m = load(\"wide\");\n",
         {"morvane: wide.obj: no triangle in it: it is UTF-16 text (save it as ASCII or UTF-8)"}},
        {"a damaged .gfx before a good 3DS",
         {{"both.gfx", gfx.substr(0, gfx.size() - 7)}, {"both.3ds", Triangle3ds("")}},
         "m = load(\"both\"); object m active(1);\n",
         {"morvane: both.gfx: not a .gfx model this engine reads, or damaged"}},
        {"every reader refuses, each file once",
         {{"twice.gfx", "IX"}, {"twice.3ds", "MM"}},
         "a = load(\"twice\"); b = load(\"twice\");\n",
         {"morvane: twice.gfx: not a .gfx model this engine reads, or damaged",
          "morvane: twice.3ds: not a 3DS file, or damaged"}},
        {"models that read say nothing",
         {{"tri.obj", kObj}, {"cube.gfx", gfx}},
         "a = load(\"tri\"); b = load(\"cube\");\n",
         {}},
    };
    Check(cases);
}

TEST(UnusableFiles, MapsThatAModelNamesAndAreNotThere) {
    const Case cases[] = {
        {"a 3DS map, its model loaded twice",
         {{"oak.3ds", Triangle3ds("moss.jpg")}},
         "a = load(\"oak\"); b = load(\"oak\");\n",
         {"morvane: oak.3ds: its material map moss.jpg was not found"}},
        {"a .gfx texture",
         {{"elm.gfx", SquareGfx("lichen")}},
         "a = load(\"elm\");\n",
         {"morvane: elm.gfx: its material map lichen was not found"}},
        {"a map that is there but refused says that instead",
         {{"pine.3ds", Triangle3ds("BARK.JPG")}, {"bark.jpg", kGif}},
         "a = load(\"pine\");\n",
         {"morvane: bark.jpg: not an image this engine reads (GIF)"}},
        {"an exporter's map names found",
         {{"birch.3ds", Triangle3ds("BIRCH.BMP")}, {"birch.bmp", Picture(FIF_BMP)}},
         "a = load(\"birch\");\n",
         {}},
    };
    Check(cases);
}

TEST(UnusableFiles, ProgramsThatDoNotCompile) {
    const Case cases[] = {
        {"a fragment program",
         {{"dim.fp", "!!ARBfp1.0\nMOV result.color, ;\nEND\n"}},
         "p = load(\"dim\"); q = load(\"dim\");\n",
         {"morvane: dim.fp: the fragment program does not compile: position *"}},
        {"a vertex program",
         {{"bent.vp", "!!ARBvp1.0\nMOV result.position, nowhere;\nEND\n"}},
         "p = load(\"bent\");\n",
         {"morvane: bent.vp: the vertex program does not compile: position *"}},
        {"a text of neither kind",
         {{"plain.fp", "MOV result.color, {0, 1, 0, 1};\nEND\n"}},
         "p = load(\"plain\");\n",
         {"morvane: plain.fp: not an ARB program: it holds neither \"!!ARBvp\" nor \"!!ARBfp\""}},
        {"programs that compile say nothing", {{"good.fp", kGoodFragment}}, "p = load(\"good\");\n", {}},
        // A name with no file at all stays the unrecognised command it was.
        {"no file at all",
         {},
         "p = load(\"nothing\");\n",
         {},
         "script error\nunrecognized command: <nothing>\n",
         3},
    };
    Check(cases);
}
