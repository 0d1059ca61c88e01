// The window's keys: Space, Left/Right, Home/End on the Animation page; Ctrl+E export, F1 help,
// Ctrl+Z undo of the last key-frame change, Ctrl+S / Ctrl+O the project; a double-click on a
// row of the frame list switches that frame.
#include "ui/TTarvo_Form.h"

#include "project/TTarvo_Application.h"
#include "ui/AnimationPage.h"
#include "ui/CommandErrors.h"
#include "ui/UrlLabel.h"

#include <QListWidget>
#include <QShortcut>
#include <QStackedWidget>

namespace {
// Undo steps kept; older ones are forgotten.
constexpr std::size_t kUndoSteps = 100;
} // namespace

void TTarvo_Form::SetUpKeys()
{
    const auto addKey = [this](const QKeySequence& keys, const char* name, auto action) {
        auto* shortcut = new QShortcut(keys, this);
        shortcut->setObjectName(QLatin1String(name));
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, [this, action] {
            if (Tarvo_App) action();
        });
        return shortcut;
    };
    // The Animation page's keys; elsewhere the arrows and Space belong to the focused control.
    AnimationKeys_ = {
        addKey(Qt::Key_Space, "PlayStopKey", [this] { AnimationPage_->PlayOrStop(); }),
        addKey(Qt::Key_Left, "PreviousFrameKey", [this] { AnimationPage_->StepFrame(-1); }),
        addKey(Qt::Key_Right, "NextFrameKey", [this] { AnimationPage_->StepFrame(1); }),
        addKey(Qt::Key_Home, "FirstFrameKey", [this] { AnimationPage_->GoToEnd(false); }),
        addKey(Qt::Key_End, "LastFrameKey", [this] { AnimationPage_->GoToEnd(true); }),
    };
    addKey(QKeySequence(Qt::CTRL | Qt::Key_E), "ExportKey",
           [this] { RunCommand([this] { Label55Click(); }); });
    addKey(Qt::Key_F1, "HelpKey", [this] { OpenHelp(); });
    addKey(QKeySequence::Undo, "UndoKey", [this] { RunCommand([this] { UndoKeyFrames(); }); });
    addKey(QKeySequence::Save, "SaveKey", [this] { RunCommand([this] { SaveProject(); }); });
    addKey(QKeySequence::Open, "OpenKey", [this] { RunCommand([this] { OpenProjectCommand(); }); });
    EnableAnimationKeys();

    AnimationPage_->SetBeforeKeyFrameChange([this] { RememberKeyFrames(); });
    connect(Morphs_lb, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        if (!Tarvo_App) return;
        const int row = Morphs_lb->row(item);
        RunCommand([this, row] { ToggleFrame(row); });
    });
}

void TTarvo_Form::EnableAnimationKeys()
{
    const bool shown = PageControl1->currentWidget() == TabSheet4;
    for (QShortcut* shortcut : AnimationKeys_)
        shortcut->setEnabled(shown);
}

void TTarvo_Form::OpenHelp()
{
    // The shown page's "Help" label, as a click on it would.
    for (const char* name : {"Help_Button", "UrlLabel2", "UrlLabel3", "UrlLabel4"}) {
        auto* label = PageControl1->currentWidget()->findChild<TUrlLabel*>(QLatin1String(name));
        if (!label) continue;
        RunCommand([this, label] { Help_ButtonClick(label); });
        label->OpenAddress();
        return;
    }
}

void TTarvo_Form::RememberKeyFrames()
{
    KeyFrameUndo_.push_back(KeyFrameSwitches());
    if (KeyFrameUndo_.size() > kUndoSteps) KeyFrameUndo_.erase(KeyFrameUndo_.begin());
}

void TTarvo_Form::ForgetKeyFrameChanges()
{
    KeyFrameUndo_.clear();
}

bool TTarvo_Form::CanUndoKeyFrames() const
{
    return !KeyFrameUndo_.empty();
}

std::vector<uint8_t> TTarvo_Form::KeyFrameSwitches() const
{
    std::vector<uint8_t> keys;
    keys.reserve(Tarvo_App->Frames.size());
    for (std::size_t i = 0; i < Tarvo_App->Frames.size(); ++i) {
        const TVorMesh* frame = Tarvo_App->Frame(static_cast<int32_t>(i));
        keys.push_back(frame ? frame->KeyFrame : 0);
    }
    return keys;
}

void TTarvo_Form::UndoKeyFrames()
{
    Tarvo_App->RequireMesh();
    // A step that changed nothing (a cancelled prompt) is passed over: Ctrl+Z always undoes
    // a change that shows.
    const std::vector<uint8_t> now = KeyFrameSwitches();
    while (!KeyFrameUndo_.empty() && KeyFrameUndo_.back() == now)
        KeyFrameUndo_.pop_back();
    if (KeyFrameUndo_.empty()) return;
    const std::vector<uint8_t> keys = std::move(KeyFrameUndo_.back());
    KeyFrameUndo_.pop_back();
    // Steps of another frame list (reloaded since) are of no use.
    if (keys.size() != now.size()) {
        KeyFrameUndo_.clear();
        return;
    }
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const auto frame = static_cast<int32_t>(i);
        if (keys[i] == 1)
            Tarvo_App->TurnFrameOn(frame);
        else
            Tarvo_App->TurnFrameOff(frame);
    }
    RefreshFrameList();
    AnimationPage_->UpdateFrameControls();
}

void TTarvo_Form::ToggleFrame(int row)
{
    Tarvo_App->RequireMesh();
    TVorMesh* frame = Tarvo_App->Frame(row);
    if (!frame) return;
    RememberKeyFrames();
    if (frame->KeyFrame == 1)
        Tarvo_App->TurnFrameOff(row);
    else
        Tarvo_App->TurnFrameOn(row);
    RefreshFrameList();
    AnimationPage_->UpdateFrameControls();
}
