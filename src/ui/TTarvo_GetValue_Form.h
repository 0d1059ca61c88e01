#pragma once
// The one modal dialog through which the program asks for a value, asks for a confirmation
// or shows a note, styled like the main window.
#include <QDialog>

#include <string>

class QLabel;
class QLineEdit;
class TClickLabel;

class TTarvo_GetValue_Form : public QDialog {
    Q_OBJECT
  public:
    explicit TTarvo_GetValue_Form(QWidget* parent = nullptr);

    // True for "Ok"; value receives the edit box's text however the dialog was closed.
    bool PromptValue(const std::string& caption, const std::string& message, std::string& value);
    // "Ok" and "Cancel", no edit box; true for "Ok".
    bool ConfirmMessage(const std::string& caption, const std::string& message);
    // "Ok" alone.
    void NoteMessage(const std::string& caption, const std::string& message);
    // A question whose buttons say the two answers (yes on the left); true for yes.
    bool AskQuestion(const std::string& caption, const std::string& message, const std::string& yes,
                     const std::string& no);

    void Yes_ButtonClick();
    void No_ButtonClick();

    QLabel* Message_Label;
    QLineEdit* Value_Edit;
    TClickLabel* Yes_Button;
    TClickLabel* No_Button;
    bool Confirmed = false;

  private:
    bool ShowModal(const std::string& caption, const std::string& message);
    // The fixed layout, grown downwards when the message needs more lines than its label has.
    void LayOut(const QString& message);
    void SetButtons(const QString& yes, const QString& no);
};
