// The window looks exactly as recorded: every page, and the value prompt, rendered pixel for
// pixel, and every control's geometry, font, colours and style sheet. A change to the look
// constants that moves one pixel shows here. The tests draw with one pinned font (DejaVu
// Sans Condensed, see UiTestMain.cpp), so the pictures depend only on the Qt version; with
// another one the test is skipped, unless TARVO_REQUIRE_LOOK is set (scripts/test.sh sets it):
// then a skip is a failure. A failing or skipped case writes its picture and its control
// listing to build/screenshots/look-*, so a deliberate change can be inspected and recorded
// anew.
#include "UiTestSupport.h"

#include "ui/TarvoLook.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFontInfo>
#include <QImage>
#include <QPalette>
#include <QTextStream>

#include <fstream>
#include <string>

namespace tarvo_ui_test {
namespace {

// Where the recorded values below were taken.
constexpr const char* kRecordedFont = "DejaVu Sans Condensed";
constexpr const char* kRecordedQt = "6.4.2";

struct RecordedLook {
    const char* name;
    const char* pixels;   // SHA-1 of the RGB32 picture
    const char* controls; // SHA-1 of the control listing
};

QString ColorText(const QColor& color)
{
    return QStringLiteral("%1,%2,%3,%4")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alpha());
}

// One line per widget below root, in child order: what decides how it looks.
void ListControls(const QWidget* widget, const QString& path, QTextStream& out)
{
    // A window's place on the screen is the window manager's, not the look's.
    const QRect g = widget->isWindow() ? widget->rect() : widget->geometry();
    const QFont font = widget->font();
    const QPalette& palette = widget->palette();
    out << path << ' ' << widget->metaObject()->className() << " '" << widget->objectName() << "' "
        << g.x() << ',' << g.y() << ',' << g.width() << ',' << g.height()
        << (widget->isHidden() ? " hidden" : "") << " font=" << font.family() << '/'
        << font.pixelSize() << (font.bold() ? "b" : "");
    for (auto role : {QPalette::Window, QPalette::WindowText, QPalette::Base, QPalette::Text,
                      QPalette::Button, QPalette::ButtonText, QPalette::Highlight})
        out << ' ' << ColorText(palette.color(role));
    out << (widget->autoFillBackground() ? " fill" : "") << " style='" << widget->styleSheet()
        << "'";
    if (const auto* label = qobject_cast<const QLabel*>(widget))
        out << " text='" << label->text() << "'";
    out << '\n';
    int index = 0;
    for (const QObject* child : widget->children()) {
        if (const auto* childWidget = qobject_cast<const QWidget*>(child))
            ListControls(childWidget, path + '/' + QString::number(index), out);
        ++index;
    }
}

QString Sha1(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex());
}

QString PixelHash(const QImage& picture)
{
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    QByteArray bytes;
    for (int y = 0; y < image.height(); ++y)
        bytes.append(reinterpret_cast<const char*>(image.constScanLine(y)), image.width() * 4);
    return Sha1(bytes);
}

class WindowLookTest : public WindowTest {
  protected:
    // Compares what widget shows now with the recorded values of look.name.
    void ExpectLook(QWidget* widget, const RecordedLook& look)
    {
        QApplication::processEvents();
        const QImage picture = widget->grab().toImage();
        QString listing;
        {
            QTextStream out(&listing);
            ListControls(widget, QStringLiteral("."), out);
        }
        const QString pixels = PixelHash(picture);
        const QString controls = Sha1(listing.toUtf8());
        const std::string font = QFontInfo(TarvoFont(12, false)).family().toStdString();
        const bool recordedHere = font == kRecordedFont && std::string(qVersion()) == kRecordedQt;
        if (!recordedHere || pixels != look.pixels || controls != look.controls) {
            const auto dir = std::filesystem::path(TARVO_BINARY_DIR) / "screenshots";
            std::filesystem::create_directories(dir);
            const std::string base = (dir / ("look-" + std::string(look.name))).string();
            picture.save(QString::fromStdString(base + ".png"));
            std::ofstream(base + ".txt") << listing.toStdString();
        }
        if (!recordedHere) {
            const std::string why = std::string("recorded with the font ") + kRecordedFont +
                                    " and Qt " + kRecordedQt + "; here " + font + " and Qt " +
                                    qVersion();
            if (qEnvironmentVariableIsSet("TARVO_REQUIRE_LOOK")) FAIL() << why;
            GTEST_SKIP() << why;
        }
        EXPECT_EQ(pixels.toStdString(), look.pixels) << look.name << ": the pixels changed";
        EXPECT_EQ(controls.toStdString(), look.controls)
            << look.name << ": a control's geometry, font, colours or style changed";
    }
    void ShowPageDirectly(QWidget* page)
    {
        // Without the navigation handlers: the Animation and Export pages need no mesh here.
        Form->PageControl1->setCurrentWidget(page);
    }
};

TEST_F(WindowLookTest, EveryPageAsAtStart)
{
    const struct {
        QWidget* TTarvo_Form::*page;
        RecordedLook look;
    } pages[] = {
        {&TTarvo_Form::TabSheet1,
         {"introduction", "44c76c680814fc92538d78370b98c96736a089e7",
          "d4b98644f23e1155c18e46f2a88f01558c2a12b0"}},
        {&TTarvo_Form::TabSheet3,
         {"mesh-import", "6e9d15eb4dac9195a7b19abb9ef2a39a3dcda21c",
          "eca7a7afca4472e6564b135e591ca505b4aeb679"}},
        {&TTarvo_Form::TabSheet4,
         {"animation", "e4206ecc40a3f15d6f284921b2874c50e1b140e1",
          "a54a62be0da7f60ba94ea2ba9331942cc45b2f38"}},
        {&TTarvo_Form::TabSheet5,
         {"export", "f75eef8f212416b1969416b9ed60b297d570ec22",
          "70652a32950bf3a29f49b9ecacc76261c8cdb44a"}},
    };
    for (const auto& page : pages) {
        ShowPageDirectly(Form.get()->*page.page);
        ExpectLook(Form.get(), page.look);
    }
}

TEST_F(WindowLookTest, MeshImportPageWithFramesLoaded)
{
    MakeWalk(6, 60);
    BrowseBaseMesh();
    LoadFrames(6);
    Form->Morphs_lb->item(2)->setSelected(true);
    // The base mesh's box shows the end of a path that depends on where the tests run.
    ASSERT_TRUE(Form->BaseMesh_Edit->text().endsWith(QStringLiteral("walk_0.obj")));
    Form->BaseMesh_Edit->setText(QStringLiteral("/home/artist/Poser Exports/walk_0.obj"));
    ExpectLook(Form.get(), {"mesh-import-loaded", "60e24eb38d4911f7ab787609d187af07310956eb",
                            "09b268f22569b0c3aab0e5b9d5e9cec1fb227d92"});
}

TEST_F(WindowLookTest, LargeWindow)
{
    Form->resize(1400, 1000);
    QTRY_COMPARE(Form->size(), QSize(1400, 1000));
    const struct {
        QWidget* TTarvo_Form::*page;
        RecordedLook look;
    } pages[] = {
        {&TTarvo_Form::TabSheet1,
         {"large-introduction", "dcf1720dffb5e62dc4d6e299d07531d832b557cd",
          "ad4097a60db5c6624f83d674e232b64a3f0727f0"}},
        {&TTarvo_Form::TabSheet3,
         {"large-mesh-import", "70f164a5e3f6dcb72793f33d0ac1e2588d4322a7",
          "1a9fff32108d2bcd491fe1d5e2d272e7145f3a69"}},
        {&TTarvo_Form::TabSheet4,
         {"large-animation", "fec631b85d3fbbe2590f4aa64618c883b8669e68",
          "8da8254cd22004e672395d97729b5c1789a23f68"}},
        {&TTarvo_Form::TabSheet5,
         {"large-export", "597edff7f10fab14f68ba0db9c6cf3ff747f3f1a",
          "608a38136cc1dc3e8f67b563589a9d81887854c3"}},
    };
    for (const auto& page : pages) {
        ShowPageDirectly(Form.get()->*page.page);
        ExpectLook(Form.get(), page.look);
    }
}

TEST_F(WindowLookTest, ValuePrompt)
{
    TTarvo_GetValue_Form* prompt = Form->GetValueForm();
    prompt->Message_Label->setText(QStringLiteral("Please enter the scaling factor"));
    prompt->Value_Edit->setText(QStringLiteral("2.5"));
    ExpectLook(prompt, {"value-prompt", "b923b9160cfb116ed078a5ae341f6e4ac2005502",
                        "bce8aa0cb96b65e4c6af027a1f3f81cdba9c89d6"});
}

} // namespace
} // namespace tarvo_ui_test
