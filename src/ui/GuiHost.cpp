/*
 * Forwards the project's questions, notices and progress to the window's dialogs and progress bar,
 * fetching each through a stored function at the moment of use. Only ShowMessage is affected by
 * collecting: its texts then queue up until the outermost EndCollecting joins them into one
 * message, while questions and notes still go straight to the prompt.
 */
#include "ui/GuiHost.h"

#include "ui/TTarvo_GetValue_Form.h"
#include "ui/TarvoDialogs.h"

#include <QProgressBar>
#include <QWidget>

TTarvoGuiHost::TTarvoGuiHost(std::function<TTarvo_GetValue_Form*()> prompt,
                             std::function<TTarvoDialogs*()> dialogs, QWidget* window,
                             std::function<QProgressBar*()> progressBar)
    : prompt_(std::move(prompt)), dialogs_(std::move(dialogs)), window_(window),
      progressBar_(std::move(progressBar))
{
}

bool TTarvoGuiHost::PromptValue(const std::string& caption, const std::string& message,
                                std::string& value)
{
    return prompt_()->PromptValue(caption, message, value);
}

bool TTarvoGuiHost::ConfirmMessage(const std::string& caption, const std::string& message)
{
    return prompt_()->ConfirmMessage(caption, message);
}

bool TTarvoGuiHost::AskQuestion(const std::string& caption, const std::string& message,
                                const std::string& yes, const std::string& no)
{
    return prompt_()->AskQuestion(caption, message, yes, no);
}

void TTarvoGuiHost::NoteMessage(const std::string& caption, const std::string& message)
{
    prompt_()->NoteMessage(caption, message);
}

void TTarvoGuiHost::ShowMessage(const std::string& text)
{
    if (collecting_ > 0) {
        collected_.push_back(text);
        return;
    }
    dialogs_()->ShowMessage(window_, QString::fromStdString(text));
}

void TTarvoGuiHost::BeginCollecting()
{
    // A counter rather than a flag, so collecting may nest; each call needs its own EndCollecting.
    ++collecting_;
}

void TTarvoGuiHost::EndCollecting()
{
    // An inner end (2 to 1) leaves the texts queued for the outer one, and a run without messages
    // shows nothing.
    if (--collecting_ > 0 || collected_.empty()) return;
    std::string text;
    for (const std::string& line : collected_) {
        // The break goes between texts, with none before the first: "a" and "b" become two lines.
        if (!text.empty()) text += '\n';
        text += line;
    }
    // Emptied before the dialog is called, so an error raised there cannot leave old texts to be
    // shown again with the next command's.
    collected_.clear();
    dialogs_()->ShowMessage(window_, QString::fromStdString(text));
}

void TTarvoGuiHost::SetProgressRange(int minimum, int maximum)
{
    progressBar_()->setRange(minimum, maximum);
}

void TTarvoGuiHost::SetProgressPosition(int position)
{
    // QProgressBar ignores a value outside its range, so the range has to be set first.
    progressBar_()->setValue(position);
}

int TTarvoGuiHost::ProgressPosition() const
{
    return progressBar_()->value();
}

void TTarvoGuiHost::RepaintNow()
{
    // Drawn at once, without handling input.
    window_->repaint();
}
