#include "ui/TTarvo_GetValue_Form.h"

#include "ui/ClickLabel.h"
#include "ui/TarvoLook.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>

TTarvo_GetValue_Form::TTarvo_GetValue_Form(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("Tarvo_GetValue_Form"));
    setWindowTitle(QStringLiteral("Enter value..."));
    // Stated again, as some window managers add buttons to any window that does not refuse them.
    setWindowFlag(Qt::WindowMinMaxButtonsHint, false);
    setFixedSize(338, 149);
    setModal(true);
    ApplyTarvoPalette(this);
    setFont(TarvoFont(kTarvoTextSize, false));

    Message_Label = new QLabel(this);
    Message_Label->setObjectName(QStringLiteral("Message_Label"));
    Message_Label->setGeometry(36, 8, 265, 57);
    Message_Label->setAlignment(Qt::AlignCenter);
    Message_Label->setWordWrap(true);

    Value_Edit = new QLineEdit(this);
    Value_Edit->setObjectName(QStringLiteral("Value_Edit"));
    Value_Edit->setGeometry(20, 72, 297, 22);
    Value_Edit->setStyleSheet(TarvoEditStyle());

    const QFont buttonFont = TarvoCommandFont();
    Yes_Button = new TClickLabel(QStringLiteral("Ok"), this);
    Yes_Button->setObjectName(QStringLiteral("Yes_Button"));
    Yes_Button->setFont(buttonFont);
    Yes_Button->setGeometry(24, 112, 80, 26);
    No_Button = new TClickLabel(QStringLiteral("Cancel"), this);
    No_Button->setObjectName(QStringLiteral("No_Button"));
    No_Button->setFont(buttonFont);
    No_Button->setGeometry(234, 112, 80, 26);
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

bool TTarvo_GetValue_Form::ShowModal(const std::string& caption, const std::string& message)
{
    setWindowTitle(QString::fromStdString(caption));
    Message_Label->setText(QString::fromStdString(message));
    Confirmed = false;
    Value_Edit->clear();
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    if (Value_Edit->isVisibleTo(this)) Value_Edit->setFocus();
    exec();
    return Confirmed;
}

bool TTarvo_GetValue_Form::PromptValue(const std::string& caption, const std::string& message,
                                       std::string& value)
{
    Value_Edit->setVisible(true);
    No_Button->setVisible(true);
    const bool confirmed = ShowModal(caption, message);
    value = Value_Edit->text().toStdString();
    return confirmed;
}

bool TTarvo_GetValue_Form::ConfirmMessage(const std::string& caption, const std::string& message)
{
    Value_Edit->setVisible(false);
    No_Button->setVisible(true);
    return ShowModal(caption, message);
}

void TTarvo_GetValue_Form::NoteMessage(const std::string& caption, const std::string& message)
{
    Value_Edit->setVisible(false);
    No_Button->setVisible(false);
    ShowModal(caption, message);
}
