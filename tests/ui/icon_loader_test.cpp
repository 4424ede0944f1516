/*
 * Checks how icon names become resource paths, how SVG icons are recoloured and rendered, and what
 * happens when a file is missing or unusable. Recolouring works on the file's text, so the bundled
 * icons are checked for the exact attribute it looks for, and small SVG files written to a
 * temporary folder cover the other spellings. Results are compared as rendered pixels. A
 * recoloured icon lists just the requested size in availableSizes(), which is how the tests tell
 * it from the plain icon used as a fallback.
 */
#include "ui/icon_loader.h"

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QStringDecoder>
#include <QSvgRenderer>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "support/temp_dir.h"

namespace vireth {
namespace {

using test_support::TempDir;
using test_support::write_file;
using ::testing::EndsWith;
using ::testing::HasSubstr;

// Feeds the IconFile cases. A constant added to Icons is not covered until it is listed here too.
const char* const ALL_ICONS[] = {
    Icons::CHECK_CIRCLE, Icons::ERROR_OUTLINE, Icons::WARNING_AMBER, Icons::CLOUD_DOWNLOAD,
    Icons::PLAY_ARROW,   Icons::FOLDER_OPEN,   Icons::MEMORY,        Icons::BUILD,
    Icons::BOLT,         Icons::TASK_ALT,      Icons::CLOSE,         Icons::FAVORITE,
};

// QImage comparison also compares the pixel format, so both sides are brought to one format first.
// ARGB32 also keeps the colour channels unmultiplied by alpha.
QImage image_of(const QIcon& icon, int size) {
    return icon.pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32);
}

// The body is drawn in a 24 by 24 view box, so coordinates in the tests run from 0 to 24 whatever
// the rendered size.
QString temp_svg(const TempDir& folder, const std::string& name, const std::string& body) {
    write_file(folder / name,
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\">" +
                   body + "</svg>\n");
    return QString::fromStdString((folder / name).string());
}

class IconFile : public ::testing::TestWithParam<const char*> {};

TEST_P(IconFile, IsAUtf8SquareSvgMarkedForRecolouring) {
    const QString path = get_icon_path(QString::fromLatin1(GetParam()));
    EXPECT_EQ(path, QStringLiteral(":/assets/icons/%1.svg").arg(QLatin1String(GetParam())));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_TRUE(bytes.contains("fill=\"currentColor\""));
    // Decoding is lazy: the decoder does its work only when its result is turned into a QString.
    // The otherwise unused conversion must therefore come before hasError(), or no error could be
    // seen.
    auto decoder = QStringDecoder(QStringDecoder::Utf8);
    (void)QString(decoder(bytes));
    EXPECT_FALSE(decoder.hasError());
    QSvgRenderer renderer(bytes);
    ASSERT_TRUE(renderer.isValid());
    // Icons are rendered into square pixmaps, and a square view box fills them without distortion.
    EXPECT_EQ(renderer.viewBoxF().width(), renderer.viewBoxF().height());
}

INSTANTIATE_TEST_SUITE_P(TheTwelveIcons, IconFile, ::testing::ValuesIn(ALL_ICONS));

TEST(GetIconPath, MissingIconNamesThePathItLookedFor) {
    try {
        get_icon_path(QStringLiteral("no_such_icon"));
        FAIL() << "no failure";
    } catch (const IconNotFoundError& failure) {
        EXPECT_EQ(std::string(failure.what()), "Icon not found: :/assets/icons/no_such_icon.svg");
    }
}

// Both ways through load_icon, without and with a colour, have to report a missing file with the
// same exception type.
TEST(LoadIcon, MissingIconFailsWithOrWithoutColour) {
    EXPECT_THROW(load_icon(QStringLiteral("no_such_icon")), IconNotFoundError);
    try {
        load_icon(QStringLiteral("no_such_icon"), 28, QStringLiteral("#22c55e"));
        FAIL() << "no failure";
    } catch (const IconNotFoundError& failure) {
        EXPECT_THAT(failure.what(), EndsWith("assets/icons/no_such_icon.svg"));
    }
}

// Without a colour the icon stays scalable and fills a 64 pixel request. With one it holds a
// single rendering at the size given, 20 here.
TEST(LoadIcon, WithoutColourScalesAndWithColourIsOnePixmapOfTheSize) {
    const QIcon plain = load_icon(QString::fromLatin1(Icons::BOLT));
    ASSERT_FALSE(plain.isNull());
    EXPECT_EQ(plain.pixmap(64, 64).size(), QSize(64, 64));

    const QIcon coloured =
        load_icon(QString::fromLatin1(Icons::FAVORITE), 20, QStringLiteral("#ef4444"));
    EXPECT_EQ(coloured.availableSizes(), QList<QSize>{QSize(20, 20)});
    // The heart fills the middle of its square.
    EXPECT_EQ(image_of(coloured, 20).pixelColor(10, 10), QColor(0xef, 0x44, 0x44));
}

// On a screen scaled to 150 % or 200 % a recoloured icon is drawn at the screen's pixels, as
// sharp as one asked for at that many pixels, never stretched from its size at 100 %.
class IconAtPixelRatio : public ::testing::TestWithParam<double> {};

// At ratio 1.5 a 28 pixel icon needs 42 pixels, at 1.25 it needs 35. Equality with an icon loaded
// at that pixel count shows a fresh rendering, since a stretched one would differ at the edges.
TEST_P(IconAtPixelRatio, IsDrawnAtThePixelsOfTheScreen) {
    const double ratio = GetParam();
    const QString green = QStringLiteral("#22c55e");
    const QIcon icon = load_icon(QString::fromLatin1(Icons::TASK_ALT), 28, green);
    const QPixmap drawn = icon.pixmap(QSize(28, 28), ratio);
    const int pixels = qRound(28 * ratio);
    EXPECT_EQ(drawn.size(), QSize(pixels, pixels));
    EXPECT_DOUBLE_EQ(drawn.devicePixelRatio(), ratio);
    EXPECT_EQ(drawn.toImage().convertToFormat(QImage::Format_ARGB32),
              image_of(load_icon(QString::fromLatin1(Icons::TASK_ALT), pixels, green), pixels));
    // Drawing at another ratio must not add a size: the icon still lists only its logical 28.
    EXPECT_EQ(icon.availableSizes(), QList<QSize>{QSize(28, 28)});
}

INSTANTIATE_TEST_SUITE_P(Scalings, IconAtPixelRatio, ::testing::Values(1.0, 1.25, 1.5, 2.0));

TEST(ColorizeSvgIcon, RecoloursFillAndStrokeWrittenExactly) {
    TempDir folder;
    const QString path =
        temp_svg(folder, "both.svg",
                 "<rect x=\"0\" y=\"0\" width=\"12\" height=\"24\" fill=\"currentColor\"/>"
                 "<line x1=\"18\" y1=\"0\" x2=\"18\" y2=\"24\" stroke-width=\"4\" "
                 "stroke=\"currentColor\"/>");
    // At size 24 one unit is one pixel. The rectangle covers x from 0 to 12, and the line, 4 wide
    // around x = 18, covers 16 to 20, so both sampled points lie well inside their shapes.
    const QImage image = image_of(colorize_svg_icon(path, 24, QStringLiteral("#22c55e")), 24);
    EXPECT_EQ(image.pixelColor(6, 12), QColor(0x22, 0xc5, 0x5e));
    EXPECT_EQ(image.pixelColor(18, 12), QColor(0x22, 0xc5, 0x5e));
}

struct UnchangedColourCase {
    const char* name;
    const char* body;
    QColor expected;
};

void PrintTo(const UnchangedColourCase& value, std::ostream* out) {
    *out << value.name;
}

class ColorizeLeavesColour : public ::testing::TestWithParam<UnchangedColourCase> {};

// The icon is still rendered at the requested 32 pixels; only the colour replacement finds nothing
// to change. The sampled point is the centre of a shape that fills the square.
TEST_P(ColorizeLeavesColour, WhenTheAttributeIsNotWrittenExactly) {
    TempDir folder;
    const QString path = temp_svg(folder, "icon.svg", GetParam().body);
    const QIcon icon = colorize_svg_icon(path, 32, QStringLiteral("#dc2626"));
    EXPECT_EQ(icon.availableSizes(), QList<QSize>{QSize(32, 32)});
    EXPECT_EQ(image_of(icon, 32).pixelColor(16, 16), GetParam().expected);
}

// Blue is the colour written in the file. The other two keep currentColor, which is drawn black
// when nothing sets a colour.
INSTANTIATE_TEST_SUITE_P(
    Cases, ColorizeLeavesColour,
    ::testing::Values(
        UnchangedColourCase{"OwnColour", "<rect width=\"24\" height=\"24\" fill=\"#0000ff\"/>",
                            Qt::blue},
        UnchangedColourCase{"SingleQuotes",
                            "<rect width=\"24\" height=\"24\" fill='currentColor'/>", Qt::black},
        UnchangedColourCase{"InsideStyle",
                            "<rect width=\"24\" height=\"24\" style=\"fill:currentColor\"/>",
                            Qt::black}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(ColorizeSvgIcon, UnparsableResultOrUnreadableTextGivesThePlainIcon) {
    TempDir folder;
    const QString path =
        temp_svg(folder, "icon.svg", "<rect width=\"24\" height=\"24\" fill=\"currentColor\"/>");
    // The colour text closes the attribute and the element, then opens a tag that never ends, so
    // the replaced text is no longer valid XML. The plain icon comes back instead of an empty one.
    const QIcon broken = colorize_svg_icon(path, 24, QStringLiteral("\"/><oops"));
    EXPECT_FALSE(broken.isNull());
    EXPECT_NE(broken.availableSizes(), QList<QSize>{QSize(24, 24)});

    // In UTF-8 the byte E9 must be followed by two continuation bytes. Here "<" follows, so the
    // text cannot be decoded.
    write_file(folder / "latin1.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\">\xE9</svg>");
    const QIcon undecodable = colorize_svg_icon(
        QString::fromStdString((folder / "latin1.svg").string()), 24, QStringLiteral("#ffffff"));
    EXPECT_NE(undecodable.availableSizes(), QList<QSize>{QSize(24, 24)});
}

// Icons have no equality operator, so their renderings are compared. Lower-case "ok" gives the
// check mark in #22c55e, and "Pending" gives ERROR_OUTLINE in #71717a.
TEST(GetStatusIcon, MapsStatusTextsInAnyCase) {
    const QImage ok = image_of(get_status_icon(QStringLiteral("ok"), 28), 28);
    EXPECT_EQ(ok, image_of(load_icon(QString::fromLatin1(Icons::CHECK_CIRCLE), 28,
                                     QStringLiteral("#22c55e")),
                           28));
    const QImage other = image_of(get_status_icon(QStringLiteral("Pending"), 28), 28);
    EXPECT_EQ(other, image_of(load_icon(QString::fromLatin1(Icons::ERROR_OUTLINE), 28,
                                        QStringLiteral("#71717a")),
                              28));
}

TEST(Resources, ApplicationIconHoldsSixteenToTwoHundredFiftySixPixels) {
    // The file name is appended directly, so resources_directory() has to end with a separator.
    const QString path = resources_directory() + QStringLiteral("icon.ico");
    QImageReader reader(path);
    ASSERT_TRUE(reader.canRead()) << reader.errorString().toStdString();
    QList<int> widths;
    // The widths are compared in stored order. An image that fails to decode comes back null with
    // width 0, so it fails the comparison too.
    for (int index = 0; index < reader.imageCount(); ++index) {
        reader.jumpToImage(index);
        widths.push_back(reader.read().width());
    }
    EXPECT_EQ(widths, (QList<int>{16, 24, 32, 48, 64, 128, 256}));
}

}  // namespace
}  // namespace vireth
