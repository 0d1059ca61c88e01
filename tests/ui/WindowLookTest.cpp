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
         {"introduction", "a31ce1521528e0f8eb7154837b260853e8212313",
          "5087ecd5b655ad051911a406b0e45816e003156e"}},
        {&TTarvo_Form::TabSheet3,
         {"mesh-import", "a4c09ed1eced226d6e7c893b9b492bd462538599",
          "71f72a4eeb24008562ce12e3696b51bd46cea9ec"}},
        {&TTarvo_Form::TabSheet4,
         {"animation", "577015acf55f147585a1b0036f3af4b4f489f106",
          "d0ee071ee5ded2cb2f291a2a2c8b65592f57b70d"}},
        {&TTarvo_Form::TabSheet5,
         {"export", "baf70aaa25511bab5853950a0778f4115c437342",
          "be726f57fd37237674a476cdabfc15770bce102c"}},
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
    ExpectLook(Form.get(), {"mesh-import-loaded", "b5c1639b8fafccd9337eb50515b41d3e940c5ae6",
                            "b3bb7c2fa9222201f029457670125adc4d774cca"});
}

TEST_F(WindowLookTest, ValuePrompt)
{
    TTarvo_GetValue_Form* prompt = Form->GetValueForm();
    prompt->Message_Label->setText(QStringLiteral("Please enter the scaling factor"));
    prompt->Value_Edit->setText(QStringLiteral("2.5"));
    ExpectLook(prompt, {"value-prompt", "c59a6b0d970d66b8493aa996c054093ca8eaebd1",
                        "bce8aa0cb96b65e4c6af027a1f3f81cdba9c89d6"});
}

} // namespace
} // namespace tarvo_ui_test
