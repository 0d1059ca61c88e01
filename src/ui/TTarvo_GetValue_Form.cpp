/*
 * Shows one modal dialog in four roles: asking for a value, confirming, asking a question with its
 * own captions, and giving a note. Each role sets the captions and the visibility of the edit and
 * the second button, then calls ShowModal, which lays out the message, runs the dialog and returns
 * Confirmed. The button handlers set that flag and end the dialog. Since the widgets keep their
 * state between calls, a role has to set all of it before ShowModal.
 */
#include "ui/TTarvo_GetValue_Form.h"

#include "ui/ClickLabel.h"
#include "ui/TarvoLook.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>

#include <algorithm>

namespace {
constexpr int kWidth = 338;
constexpr int kHeight = 149;
// The message area ends at y 65, 7 pixels above the edit. LayOut keeps these distances when a
// message needs more height.
constexpr QRect kMessage{36, 8, 265, 57};
constexpr int kEditTop = 72;
constexpr int kButtonTop = 112;
constexpr int kButtonHeight = 26;
constexpr int kButtonWidth = 80;
constexpr int kButtonMargin = 24;
} // namespace

// With CustomizeWindowHint only the title is asked for, so the frame offers no close button. The
// size is fixed because the children have absolute positions and no layout.
TTarvo_GetValue_Form::TTarvo_GetValue_Form(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("Tarvo_GetValue_Form"));
    setWindowTitle(QStringLiteral("Enter value..."));
    // Stated again, as some window managers add buttons to any window that does not refuse them.
    setWindowFlag(Qt::WindowMinMaxButtonsHint, false);
    setFixedSize(kWidth, kHeight);
    setModal(true);
    ApplyTarvoPalette(this);
    setFont(TarvoFont(kTarvoTextSize, false));

    Message_Label = new QLabel(this);
    Message_Label->setObjectName(QStringLiteral("Message_Label"));
    Message_Label->setGeometry(kMessage);
    Message_Label->setAlignment(Qt::AlignCenter);
    Message_Label->setWordWrap(true);

    Value_Edit = new QLineEdit(this);
    Value_Edit->setObjectName(QStringLiteral("Value_Edit"));
    Value_Edit->setGeometry(20, kEditTop, 297, 22);
    Value_Edit->setStyleSheet(TarvoEditStyle());

    const QFont buttonFont = TarvoCommandFont();
    Yes_Button = new TClickLabel(QStringLiteral("Ok"), this);
    Yes_Button->setObjectName(QStringLiteral("Yes_Button"));
    Yes_Button->setFont(buttonFont);
    Yes_Button->setGeometry(kButtonMargin, kButtonTop, kButtonWidth, kButtonHeight);
    No_Button = new TClickLabel(QStringLiteral("Cancel"), this);
    No_Button->setObjectName(QStringLiteral("No_Button"));
    No_Button->setFont(buttonFont);
    No_Button->setGeometry(kWidth - kButtonMargin - kButtonWidth, kButtonTop, kButtonWidth,
                           kButtonHeight);
    // Aligned right so that the caption ends at the margin, mirroring the left one.
    No_Button->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    for (TClickLabel* button : {Yes_Button, No_Button})
        button->setCursor(Qt::PointingHandCursor);

    connect(Yes_Button, &TClickLabel::clicked, this, &TTarvo_GetValue_Form::Yes_ButtonClick);
    connect(No_Button, &TClickLabel::clicked, this, &TTarvo_GetValue_Form::No_ButtonClick);
}

void TTarvo_GetValue_Form::Yes_ButtonClick()
{
    Confirmed = true;
    done(QDialog::Accepted);
}

void TTarvo_GetValue_Form::No_ButtonClick()
{
    Confirmed = false;
    done(QDialog::Rejected);
}

// Grows the dialog to fit the message. A text 90 pixels high gives 90 - 57 = 33, so the dialog
// becomes 182 high, the edit moves to 105 and the buttons to 145; a shorter text gives 0.
// Positions start from the constants, so growth does not add up over calls.
void TTarvo_GetValue_Form::LayOut(const QString& message)
{
    const QFontMetrics metrics(Message_Label->font());
    const int needed =
        metrics.boundingRect(QRect(0, 0, kMessage.width(), 100000), Qt::TextWordWrap, message)
            .height();
    const int grow = std::max(0, needed - kMessage.height());
    setFixedSize(kWidth, kHeight + grow);
    Message_Label->setGeometry(kMessage.adjusted(0, 0, 0, grow));
    Value_Edit->move(Value_Edit->x(), kEditTop + grow);
    Yes_Button->move(Yes_Button->x(), kButtonTop + grow);
    No_Button->move(No_Button->x(), kButtonTop + grow);
}

// Sets only the horizontal places; LayOut sets the vertical ones.
void TTarvo_GetValue_Form::SetButtons(const QString& yes, const QString& no)
{
    Yes_Button->setText(yes);
    No_Button->setText(no);
    // Captions longer than "Cancel" get half the width each.
    const int width =
        std::max({kButtonWidth, Yes_Button->sizeHint().width(), No_Button->sizeHint().width()});
    // Capped at 338 / 2 - 16 = 153. At a width of 200 the buttons cover 8 to 161 and 177 to 330,
    // leaving a gap of 16.
    const int room = std::min(width, kWidth / 2 - 16);
    const int margin = width == kButtonWidth ? kButtonMargin : 8;
    Yes_Button->setGeometry(margin, Yes_Button->y(), room, kButtonHeight);
    No_Button->setGeometry(kWidth - margin - room, No_Button->y(), room, kButtonHeight);
}

bool TTarvo_GetValue_Form::ShowModal(const std::string& caption, const std::string& message)
{
    setWindowTitle(QString::fromStdString(caption));
    // A path breaks after its separators rather than running out of the label.
    QString shown = QString::fromStdString(message);
    shown.replace(QLatin1Char('/'), QStringLiteral("/\u200B"));
    Message_Label->setText(shown);
    LayOut(shown);
    // Escape closes a dialog without either button handler, so the answer has to start as no.
    Confirmed = false;
    Value_Edit->clear();
    // Centred after LayOut, since rect() needs the final size.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    // The dialog is not shown yet, so isVisible() would be false here; isVisibleTo tells whether
    // the edit will appear with it.
    if (Value_Edit->isVisibleTo(this)) Value_Edit->setFocus();
    exec();
    return Confirmed;
}

bool TTarvo_GetValue_Form::PromptValue(const std::string& caption, const std::string& message,
                                       std::string& value)
{
    SetButtons(QStringLiteral("Ok"), QStringLiteral("Cancel"));
    Value_Edit->setVisible(true);
    No_Button->setVisible(true);
    const bool confirmed = ShowModal(caption, message);
    // Written on Cancel too, so callers have to check the result before using the value.
    value = Value_Edit->text().toStdString();
    return confirmed;
}

bool TTarvo_GetValue_Form::ConfirmMessage(const std::string& caption, const std::string& message)
{
    SetButtons(QStringLiteral("Ok"), QStringLiteral("Cancel"));
    Value_Edit->setVisible(false);
    No_Button->setVisible(true);
    return ShowModal(caption, message);
}

bool TTarvo_GetValue_Form::AskQuestion(const std::string& caption, const std::string& message,
                                       const std::string& yes, const std::string& no)
{
    SetButtons(QString::fromStdString(yes), QString::fromStdString(no));
    Value_Edit->setVisible(false);
    No_Button->setVisible(true);
    return ShowModal(caption, message);
}

void TTarvo_GetValue_Form::NoteMessage(const std::string& caption, const std::string& message)
{
    // Resets captions left by AskQuestion, even though the second button is hidden.
    SetButtons(QStringLiteral("Ok"), QStringLiteral("Cancel"));
    Value_Edit->setVisible(false);
    No_Button->setVisible(false);
    ShowModal(caption, message);
}
