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
          "3dd52504a0631eabcdb89a587f0920993e9e8267"}},
        {&TTarvo_Form::TabSheet3,
         {"mesh-import", "63ef2735b5c11332dd0d8e67f5d92f837464582d",
          "9bfb17fa12423a9dbf2660025a95bff7c9ce6003"}},
        {&TTarvo_Form::TabSheet4,
         {"animation", "e4206ecc40a3f15d6f284921b2874c50e1b140e1",
          "803e6f2b2e2b0d4e8d46fcc016bd9c3abe6bed06"}},
        {&TTarvo_Form::TabSheet5,
         {"export", "baf70aaa25511bab5853950a0778f4115c437342",
          "8702b7a60fbfcf79f52cd3fbeb15d29fe3d620cd"}},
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
    ExpectLook(Form.get(), {"mesh-import-loaded", "30fb6d05873cdafba1cac1002d3ebd578841d719",
                            "4a1d054ddf40e05934e060c5910c3cb7165313f7"});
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
          "fd6107e7577c6188e2477bea8bd786ced6a9c450"}},
        {&TTarvo_Form::TabSheet3,
         {"large-mesh-import", "930e4c5024495858da57f916c29ea019a636a62f",
          "d0c6d30b2f4d2978737e7dd26265ba8ba3d2919a"}},
        {&TTarvo_Form::TabSheet4,
         {"large-animation", "fec631b85d3fbbe2590f4aa64618c883b8669e68",
          "83e6a2db261dcc9a43049801ccf414d92f0f947f"}},
        {&TTarvo_Form::TabSheet5,
         {"large-export", "007d32daae63203c6b8c09fbf09c6a5ec00fdec0",
          "7e15b526b916914a810a01e38ce90944e8a2a0fe"}},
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
