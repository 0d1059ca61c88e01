// The value prompt dialog's three entry points, answered through its own widgets.
#include "UiTestSupport.h"

#include <QFileDialog>
#include <QFileInfo>

namespace tarvo_ui_test {
namespace {

class GetValueFormTest : public ::testing::Test {
  protected:
    TTarvo_GetValue_Form Form;
    PromptAnswers Prompts;
};

TEST_F(GetValueFormTest, PromptValueReturnsTheTextWithOkAndWithCancel)
{
    struct Case {
        bool ok;
        QString typed;
        bool expected;
        std::string value;
    };
    const Case cases[] = {
        {true, "", true, ""},
        {true, "Walker 2", true, "Walker 2"},
        {false, "typed then cancelled", false, "typed then cancelled"},
    };
    for (const Case& c : cases) {
        Prompts.Answer(c.ok, c.typed);
        std::string value = "left over";
        EXPECT_EQ(Form.PromptValue("Need info...", "Please enter the scaling factor", value),
                  c.expected);
        EXPECT_EQ(value, c.value);
    }
    ASSERT_EQ(Prompts.Shown.size(), 3u);
    for (const auto& seen : Prompts.Shown) {
        EXPECT_EQ(seen.caption, "Need info...");
        EXPECT_EQ(seen.message, "Please enter the scaling factor");
        EXPECT_TRUE(seen.editVisible);
        EXPECT_TRUE(seen.cancelVisible);
        EXPECT_EQ(seen.editTextAtStart, "") << "the edit box starts empty every time";
    }
}

TEST_F(GetValueFormTest, ConfirmShowsOkAndCancelNoteShowsOkAlone)
{
    Prompts.Answer(true);
    EXPECT_TRUE(Form.ConfirmMessage("Confirm...", "Proceed?"));
    Prompts.Answer(false);
    EXPECT_FALSE(Form.ConfirmMessage("Confirm...", "Proceed?"));
    Prompts.Answer(false); // "Cancel" is not there: the note closes with "Ok"
    Form.NoteMessage("Note...", "Converted.");
    EXPECT_TRUE(Form.Confirmed);

    ASSERT_EQ(Prompts.Shown.size(), 3u);
    EXPECT_FALSE(Prompts.Shown[0].editVisible);
    EXPECT_TRUE(Prompts.Shown[0].cancelVisible);
    EXPECT_EQ(Prompts.Shown[2].caption, "Note...");
    EXPECT_FALSE(Prompts.Shown[2].editVisible);
    EXPECT_FALSE(Prompts.Shown[2].cancelVisible);
}

TEST_F(GetValueFormTest, EnterDoesNotCloseAndEscapeCountsAsCancel)
{
    bool stillOpenAfterEnter = false;
    Prompts.WhileOpen = [&](TTarvo_GetValue_Form& form) {
        QTest::keyClicks(form.Value_Edit, "12");
        QTest::keyClick(form.Value_Edit, Qt::Key_Return);
        stillOpenAfterEnter = form.isVisible();
        QTest::keyClick(form.Value_Edit, Qt::Key_Escape);
    };
    Prompts.Answer(true); // never reached: Escape closed it
    std::string value;
    EXPECT_FALSE(Form.PromptValue("Need info...", "Turn on every [N] Frames. Enter N", value));
    EXPECT_TRUE(stillOpenAfterEnter);
    EXPECT_EQ(value, "12");
    Prompts.WhileOpen = nullptr;
    // The unused answer goes to the next showing.
    EXPECT_TRUE(Form.ConfirmMessage("Confirm...", "Again?"));
}

TEST_F(GetValueFormTest, LongMessageWrapsCentredInsideTheLabel)
{
    EXPECT_EQ(Form.size(), QSize(338, 149));
    EXPECT_TRUE(Form.Message_Label->wordWrap());
    EXPECT_EQ(Form.Message_Label->alignment(), Qt::AlignCenter);
    EXPECT_EQ(Form.Message_Label->size(), QSize(265, 57));
    EXPECT_FALSE(Form.windowFlags() & Qt::WindowCloseButtonHint);
    // A title bar with the caption alone: no minimise or maximise buttons either.
    EXPECT_TRUE(Form.windowFlags() & Qt::CustomizeWindowHint);
    EXPECT_FALSE(Form.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(Form.windowFlags() & Qt::WindowMaximizeButtonHint);

    const std::string message = "The OBJ files that you selected have been converted to small "
                                "DAT files. You may discard the OBJ files, leaving only one (for "
                                "your base mesh) when you see fit.";
    int lines = 0;
    Prompts.WhileOpen = [&](TTarvo_GetValue_Form& form) {
        const QFontMetrics metrics(form.Message_Label->font());
        const QRect needed =
            metrics.boundingRect(form.Message_Label->rect(), Qt::TextWordWrap | Qt::AlignCenter,
                                 form.Message_Label->text());
        lines = needed.height() / metrics.lineSpacing();
        EXPECT_LE(needed.width(), form.Message_Label->width());
        EXPECT_LE(needed.height(), form.Message_Label->height());
    };
    Prompts.Answer(true);
    Form.NoteMessage("Note...", message);
    EXPECT_GE(lines, 2);
}

// A message longer than the label, with a long path in it, as errors are: the dialog grows
// downwards so that every line shows, the buttons below it, and shrinks back for a short one.
// The program's plain messages come through this same note.
TEST_F(GetValueFormTest, LongMessagesGrowTheDialogAndEveryMessageUsesIt)
{
    const std::string message =
        "The glTF export of /home/artist/projects/a-very-long-project-name/MAX Imports/walk.glb "
        "failed while writing the file: No space left on device. Free some space on the disk "
        "and export again; the earlier export of this name is left as it was.";
    QRect needed, label;
    int buttonTop = 0;
    Prompts.WhileOpen = [&](TTarvo_GetValue_Form& form) {
        const QFontMetrics metrics(form.Message_Label->font());
        label = form.Message_Label->geometry();
        needed = metrics.boundingRect(QRect(0, 0, label.width(), 100000), Qt::TextWordWrap,
                                      form.Message_Label->text());
        buttonTop = form.Yes_Button->y();
    };
    Prompts.Answer(true);
    Form.NoteMessage("Tarvo", message);
    EXPECT_LE(needed.width(), label.width()) << "the path breaks after its separators";
    EXPECT_LE(needed.height(), label.height());
    EXPECT_GE(buttonTop, label.bottom());
    EXPECT_EQ(Prompts.Shown.back().message.toStdString(), message);

    Prompts.Answer(true);
    Form.NoteMessage("Note...", "Short.");
    EXPECT_EQ(Form.size(), QSize(338, 149));

    // The real dialogs hand their plain message to the note set by the window.
    TQtDialogs dialogs;
    QString noted;
    dialogs.Note = [&](const QString& text) { noted = text; };
    dialogs.ShowMessage(nullptr, QStringLiteral("Invalid texture vertices were found"));
    EXPECT_EQ(noted, "Invalid texture vertices were found");
    Prompts.WhileOpen = nullptr;
}

// The real save dialog opens in the folder of the name it is given, with that name and the
// chosen type selected, and leaves the overwrite question to the window.
TEST(QtDialogsTest, SaveDialogOpensWithTheLastNameAndType)
{
    const std::filesystem::path dir = tarvo_test::TestTempDir();
    const QString filters =
        QStringLiteral("MAXScript and 3DS Export (*.ms);;PC2 point cache (*.pc2)");
    QString folder, name, type;
    bool confirms = true;
    // Looked at as soon as it is the modal window, then cancelled.
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible()) return;
        poll.stop();
        folder = dialog->directory().absolutePath();
        type = dialog->selectedNameFilter();
        if (!dialog->selectedFiles().isEmpty())
            name = QFileInfo(dialog->selectedFiles().first()).fileName();
        confirms = !dialog->testOption(QFileDialog::DontConfirmOverwrite);
        dialog->reject();
    });
    poll.start();
    TQtDialogs dialogs;
    QString chosen = QStringLiteral("PC2 point cache (*.pc2)");
    EXPECT_EQ(dialogs.GetSaveFileName(nullptr, Native(dir / "walk.pc2"), filters, chosen), "");
    EXPECT_EQ(folder, QDir(Native(dir)).absolutePath());
    EXPECT_EQ(name, "walk.pc2");
    EXPECT_EQ(type, "PC2 point cache (*.pc2)");
    EXPECT_FALSE(confirms);
}

} // namespace
} // namespace tarvo_ui_test
