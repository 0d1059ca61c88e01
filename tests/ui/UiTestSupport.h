#pragma once
// Driving the real window in tests: scripted file, colour and message dialogs behind the
// window's dialog seam, scripted answers for the modal value prompt, and a fixture that starts
// the window in a fresh run directory (Data/ with the backdrops and the template, "Poser
// Exports", "MAX Imports").
#include "support/SampleFiles.h"
#include "ui/ClickLabel.h"
#include "ui/TTarvo_Form.h"
#include "ui/TTarvo_GetValue_Form.h"
#include "ui/TarvoDialogs.h"
#include "ui/UrlLabel.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSettings>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>

#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

// Readable failure messages for Qt's strings.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QStringList& list, std::ostream* out)
{
    *out << '{';
    for (const QString& text : list)
        *out << " \"" << text.toStdString() << '"';
    *out << " }";
}

namespace tarvo_ui_test {

inline QString Native(const std::filesystem::path& path)
{
    return QDir::toNativeSeparators(QString::fromStdString(path.string()));
}

// The answers a user would give in the file, colour and message dialogs.
class FakeDialogs : public TTarvoDialogs {
  public:
    struct Call {
        QString kind; // "open", "open-many", "save", "color"
        QString directory;
        QString filter;
        QString suffix; // save: the filter selected when the dialog opened
    };
    std::vector<Call> Calls;
    std::deque<QStringList> OpenAnswers; // empty list = Cancel
    std::deque<QString> FilterAnswers;   // the filter chosen with each multi-file answer
    std::deque<QString> SaveAnswers;
    std::deque<QString>
        SaveFilterAnswers; // the filter chosen with each save answer (default: the first)
    std::deque<std::optional<QColor>> ColorAnswers;
    QStringList Messages; // every plain message box shown

    QString GetOpenFileName(QWidget*, const QString& directory, const QString& filter) override
    {
        Calls.push_back({"open", directory, filter, {}});
        return NextOpen().value(0);
    }
    QStringList GetOpenFileNames(QWidget*, const QString& directory, const QString& filters,
                                 QString& chosenFilter) override
    {
        Calls.push_back({"open-many", directory, filters, {}});
        QStringList files = NextOpen();
        if (!files.isEmpty() && !FilterAnswers.empty()) {
            chosenFilter = FilterAnswers.front();
            FilterAnswers.pop_front();
        }
        return files;
    }
    QString GetSaveFileName(QWidget*, const QString& directory, const QString& filters,
                            QString& chosenFilter) override
    {
        Calls.push_back({"save", directory, filters, chosenFilter});
        if (SaveAnswers.empty()) return {};
        QString answer = SaveAnswers.front();
        SaveAnswers.pop_front();
        if (!SaveFilterAnswers.empty()) {
            chosenFilter = SaveFilterAnswers.front();
            SaveFilterAnswers.pop_front();
        }
        return answer;
    }
    std::optional<QColor> GetColor(QWidget*, const QColor&) override
    {
        Calls.push_back({"color", {}, {}, {}});
        if (ColorAnswers.empty()) return std::nullopt;
        auto answer = ColorAnswers.front();
        ColorAnswers.pop_front();
        return answer;
    }
    void ShowMessage(QWidget*, const QString& text) override { Messages.push_back(text); }

  private:
    QStringList NextOpen()
    {
        if (OpenAnswers.empty()) return {};
        QStringList answer = OpenAnswers.front();
        OpenAnswers.pop_front();
        return answer;
    }
};

// Answers the modal value prompt as a user would: waits for it to be the active modal window,
// types into Value_Edit and clicks "Ok" or "Cancel". Records what each showing asked.
class PromptAnswers {
  public:
    struct Seen {
        QString caption;
        QString message;
        bool editVisible = false;
        bool cancelVisible = false;
        QString editTextAtStart;
    };
    std::vector<Seen> Shown;
    // Called with the dialog while it is open, before the answer is typed.
    std::function<void(TTarvo_GetValue_Form&)> WhileOpen;

    PromptAnswers()
    {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
        timer_.start();
    }
    void Answer(bool ok, const QString& text = {}) { answers_.push_back({ok, text}); }
    std::size_t Pending() const { return answers_.size(); }

  private:
    struct Scripted {
        bool ok;
        QString text;
    };
    void Poll()
    {
        auto* form = qobject_cast<TTarvo_GetValue_Form*>(QApplication::activeModalWidget());
        if (!form || !form->isVisible() || busy_) return;
        busy_ = true;
        // Without the break hints the label puts after path separators.
        Shown.push_back({form->windowTitle(), form->Message_Label->text().remove(QChar(0x200B)),
                         form->Value_Edit->isVisible(), form->No_Button->isVisible(),
                         form->Value_Edit->text()});
        if (WhileOpen) WhileOpen(*form);
        if (!form->isVisible()) { // closed by WhileOpen itself
            busy_ = false;
            return;
        }
        Scripted answer{false, {}};
        if (answers_.empty()) {
            ADD_FAILURE() << "unexpected prompt: " << form->Message_Label->text().toStdString();
        } else {
            answer = answers_.front();
            answers_.pop_front();
        }
        if (!answer.text.isEmpty()) QTest::keyClicks(form->Value_Edit, answer.text);
        TClickLabel* button = answer.ok ? form->Yes_Button : form->No_Button;
        if (!button->isVisible()) button = form->Yes_Button; // a note has "Ok" alone
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        busy_ = false;
    }
    std::deque<Scripted> answers_;
    QTimer timer_;
    bool busy_ = false;
};

// A fresh run directory and the window started in it.
class WindowTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        Dir = tarvo_test::TestTempDir();
        const std::filesystem::path source = std::filesystem::path(TARVO_SOURCE_DIR) / "data";
        std::filesystem::copy(source / "Data", Dir / "Data",
                              std::filesystem::copy_options::recursive);
        std::filesystem::create_directories(Dir / "Help");
        std::filesystem::create_directories(Dir / "Poser Exports");
        std::filesystem::create_directories(Dir / "MAX Imports");
        OldDirectory = std::filesystem::current_path();
        std::filesystem::current_path(Dir);
        // Each test starts as a first run: no choices remembered from another.
        QSettings(QStringLiteral("Tarvo"), QStringLiteral("Tarvo")).clear();

        TUrlLabel::Opener() = [this](const QUrl& url) {
            Opened.push_back(url);
            return OpenSucceeds;
        };
        auto dialogs = std::make_unique<FakeDialogs>();
        Dialogs = dialogs.get();
        Form = std::make_unique<TTarvo_Form>(std::move(dialogs));
        Form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
    }
    void TearDown() override
    {
        Form.reset();
        TUrlLabel::Opener() = nullptr;
        std::filesystem::current_path(OldDirectory);
    }

    template <class T = QLabel> T* Find(const char* name) const
    {
        T* widget = Form->findChild<T*>(QLatin1String(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    // A left click in the middle of the label, as the user gives it.
    void Click(const char* name)
    {
        QLabel* label = Find(name);
        ASSERT_NE(label, nullptr);
        ASSERT_TRUE(label->isVisible()) << name << " is not on the shown page";
        QTest::mouseClick(label, Qt::LeftButton, {}, label->rect().center());
    }
    QWidget* ShownPage() const { return Form->PageControl1->currentWidget(); }
    QString Text(const char* name) const { return Find(name)->text(); }
    QStringList Rows() const;

    // The generated sample in "Poser Exports": walk_0.obj ... walk_{frames-1}.obj.
    std::string MakeWalk(int frames, int vertices = 300)
    {
        return MakeSample((Dir / "Poser Exports").string(), "--frames " + std::to_string(frames) +
                                                                " --vertices " +
                                                                std::to_string(vertices));
    }
    QString SamplePath(int frame) const
    {
        return QString::fromStdString(
            (Dir / "Poser Exports" / tarvo_test::SampleFrameName(frame)).string());
    }
    // Mesh Import page, Browse with the sample's base mesh (whose bump map is a BUM file, so
    // the load ends with a note).
    void BrowseBaseMesh()
    {
        if (ShownPage() != Form->TabSheet3) Click("Label3");
        Dialogs->OpenAnswers.push_back({SamplePath(0)});
        Prompts.Answer(true);
        Click("Label33");
        // Its corners without a texture vertex are reported once, in the plain box.
        EXPECT_EQ(Dialogs->Messages,
                  QStringList{"Invalid texture vertices were found and set to 0"});
        Dialogs->Messages.clear();
    }
    // Load with frames 0 .. frames-1, answering the conversion note.
    void LoadFrames(int frames)
    {
        QStringList files;
        for (int i = 0; i < frames; ++i)
            files << SamplePath(i);
        Dialogs->OpenAnswers.push_back(files);
        Dialogs->FilterAnswers.push_back(QStringLiteral("Wavefront OBJ (*.obj)"));
        Prompts.Answer(true);
        Click("LoadMorph_Label");
    }
    void SaveScreenshot(QWidget* widget, const std::string& name)
    {
        const auto dir = std::filesystem::path(TARVO_BINARY_DIR) / "screenshots";
        std::filesystem::create_directories(dir);
        QApplication::processEvents();
        EXPECT_TRUE(widget->grab().save(QString::fromStdString((dir / name).string())));
    }

    std::filesystem::path Dir;
    std::filesystem::path OldDirectory;
    FakeDialogs* Dialogs = nullptr;
    std::unique_ptr<TTarvo_Form> Form;
    PromptAnswers Prompts;
    std::vector<QUrl> Opened;
    bool OpenSucceeds = true; // what the recording opener answers
};

inline QStringList WindowTest::Rows() const
{
    QStringList rows;
    for (int i = 0; i < Form->Morphs_lb->count(); ++i)
        rows << Form->Morphs_lb->item(i)->text();
    return rows;
}

} // namespace tarvo_ui_test
