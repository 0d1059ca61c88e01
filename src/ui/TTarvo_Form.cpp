// The window's construction, page switching and the close confirmation. The pages' controls
// are built in TTarvo_FormPages.cpp, the command handlers live in TTarvo_FormCommands.cpp.
#include "ui/TTarvo_Form.h"

#include "project/TTarvo_Application.h"
#include "ui/AnimationPage.h"
#include "ui/Backdrop.h"
#include "ui/CommandErrors.h"
#include "ui/GuiHost.h"
#include "ui/HelpViewer.h"
#include "ui/KeyModeChoice.h"
#include "ui/PageGrowth.h"
#include "ui/PressEffect.h"
#include "ui/TTarvo_GetValue_Form.h"
#include "ui/TarvoDialogs.h"
#include "ui/TarvoLook.h"
#include "ui/UrlLabel.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QGuiApplication>
#include <QListWidget>
#include <QProgressBar>
#include <QResizeEvent>
#include <QScreen>
#include <QSettings>
#include <QStackedWidget>

TTarvo_Form::TTarvo_Form(std::unique_ptr<TTarvoDialogs> dialogs, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint),
      Dialogs_(dialogs ? std::move(dialogs) : std::make_unique<TQtDialogs>())
{
    // 1. The window and its controls.
    BuildWindow();
    setAcceptDrops(true);

    // 2. The project object; it reaches the user through the prompt dialog and the window.
    Host_ = std::make_unique<TTarvoGuiHost>([this] { return Tarvo_GetValue_Form; },
                                            [this] { return Dialogs_.get(); }, this,
                                            [this] { return ProgressBar; });
    Tarvo_App = std::make_unique<TTarvo_Application>(*Host_);
    Tarvo_App->Weights = KeyModes_->Weights(); // as remembered

    // 3. The Animation page's preview and controls (playback off until the page is entered).
    AnimationPage_ = std::make_unique<TAnimationPage>(*Tarvo_App, TabSheet4);
    AnimationPage_->SetColorChooser(
        [this](const QColor& initial) { return Dialogs_->GetColor(this, initial); });
    FollowGrowth();
    AnimationPage_->SetFpsSource([this] { return Fps_Spin->value(); });
    connect(Fps_Spin, &QDoubleSpinBox::valueChanged, this,
            [this] { AnimationPage_->SetFpsSource([this] { return Fps_Spin->value(); }); });

    // 4. The working directory at start-up (or the program's own directory when the working
    // directory does not hold the program's files, as the project object decided).
    // The file dialogs start in the sample folders there, or in the home folder when they do
    // not exist (the installed data folder has none).
    Tarvo_App->ProgramDirectory = Tarvo_App->StartDirectory;
    const QString programDirectory = QString::fromStdString(Tarvo_App->ProgramDirectory);
    const auto sampleFolderOrHome = [&programDirectory](const QString& name) {
        const QString dir = programDirectory + QDir::separator() + name;
        return QDir(dir).exists() ? dir : QDir::homePath();
    };
    BaseFile_InitialDir = sampleFolderOrHome(QStringLiteral("Poser Exports"));
    Morphs_InitialDir = BaseFile_InitialDir;
    Export_InitialDir = sampleFolderOrHome(QStringLiteral("MAX Imports"));

    // 5. The value prompt dialog; the real dialogs show their messages in it too, so every
    // message of the program has the one look.
    Tarvo_GetValue_Form = new TTarvo_GetValue_Form(this);
    if (auto* qtDialogs = dynamic_cast<TQtDialogs*>(Dialogs_.get()))
        qtDialogs->Note = [this](const QString& text) {
            Tarvo_GetValue_Form->NoteMessage("Tarvo", text.toStdString());
        };

    UrlLabel1->URL = HelpPagePath();

    // 6. Backdrops.
    AddBackdrop(TabSheet1, programDirectory, QStringLiteral("Data/BackDrop01.bmp"));
    AddBackdrop(TabSheet3, programDirectory, QStringLiteral("Data/BackDrop03.bmp"));
    AddBackdrop(TabSheet4, programDirectory, QStringLiteral("Data/BackDrop06.bmp"));
    AddBackdrop(TabSheet5, programDirectory, QStringLiteral("Data/BackDrop04.bmp"));
    AddBackdrop(Tarvo_GetValue_Form, programDirectory, QStringLiteral("Data/BackDrop07.bmp"));

    // 7. The Introduction page first.
    ShowPage(TabSheet1);

    // 8. The press effect of the command labels.
    PressEffect_ = new TLabelPressEffect(this);
    PressEffect_->SetUp(this);
    PressEffect_->Start();

    // Errors of every command are shown in the plain message box of this window (set last: a
    // constructor that fails leaves no handler pointing at a window that never was).
    CommandErrorDisplay() = [this](const QString& text) { Dialogs_->ShowMessage(this, text); };
    TUrlLabel::OpenFailureDisplay() = [this](const QString& text) {
        Dialogs_->ShowMessage(this, text);
    };
    TUrlLabel::LocalViewer() = [this](const QUrl& page) {
        if (!QFileInfo(page.toLocalFile()).isFile()) return false;
        if (!HelpViewer_) HelpViewer_ = new THelpViewer(this);
        return HelpViewer_->Show(page);
    };
    SetUpKeys();
    ShowSliderValue();
    ShowRecentProjects();
    // The largest-error line follows the key-frame mode's measure.
    if (auto* modes = TabSheet3->findChild<QComboBox*>(QStringLiteral("KeyMode_cb")))
        connect(modes, &QComboBox::currentIndexChanged, this, [this] {
            if (Tarvo_App) RunCommand([this] { RefreshFrameList(); });
        });
    RestoreWindowPlacement();
}

TTarvo_Form::~TTarvo_Form()
{
    // The message box of a window that is gone cannot show anything.
    CommandErrorDisplay() = nullptr;
    TUrlLabel::OpenFailureDisplay() = nullptr;
    TUrlLabel::LocalViewer() = nullptr;
    if (AnimationPage_) AnimationPage_->StopAnimationView();
}

void TTarvo_Form::BuildWindow()
{
    setObjectName(QStringLiteral("Tarvo_Form"));
    setWindowTitle(QStringLiteral("Tarvo"));
    // The pages are drawn for this size; a larger window gives the preview and the frame list
    // the extra room.
    setMinimumSize(kTarvoClientWidth, kTarvoClientHeight);
    resize(kTarvoClientWidth, kTarvoClientHeight);
    ApplyTarvoPalette(this);
    setFont(TarvoFont(kTarvoTextSize, false));

    PageControl1 = new QStackedWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    PageControl1->setGeometry(0, 0, kTarvoPageWidth, kTarvoPageHeight);

    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setGeometry(0, kTarvoPageHeight, kTarvoClientWidth, kTarvoProgressHeight);
    ProgressBar->setRange(0, 100);
    ProgressBar->setValue(0);
    ProgressBar->setTextVisible(false);
    ProgressBar->setStyleSheet(TarvoProgressBarStyle());

    BuildIntroductionPage();
    BuildMeshImportPage();
    BuildAnimationPage();
    BuildExportPage();
}

void TTarvo_Form::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int pageHeight = height() - kTarvoProgressHeight;
    PageControl1->setGeometry(0, 0, width(), pageHeight);
    ProgressBar->setGeometry(0, pageHeight, width(), kTarvoProgressHeight);
    for (TPageGrowth* growth : PageGrowth_)
        if (growth) growth->Place(QSize(width(), pageHeight));
}

void TTarvo_Form::FollowGrowth()
{
    const QSize smallest(kTarvoPageWidth, kTarvoPageHeight);
    const char* const helpNames[4] = {"Help_Button", "UrlLabel2", "UrlLabel3", "UrlLabel4"};
    QWidget* const pages[4] = {TabSheet1, TabSheet3, TabSheet4, TabSheet5};
    for (int i = 0; i < 4; ++i) {
        auto* growth = new TPageGrowth(pages[i], smallest);
        PageGrowth_[static_cast<std::size_t>(i)] = growth;
        for (QWidget* band : pages[i]->findChildren<QWidget*>(QStringLiteral("NavigationBand"),
                                                              Qt::FindDirectChildrenOnly))
            growth->Follow(band, kGrowthWider);
        if (auto* help = pages[i]->findChild<QWidget*>(QLatin1String(helpNames[i])))
            growth->Follow(help, kGrowthMoveRight);
    }
    // The Mesh Import page: the frame list grows in height, the lines under it follow.
    TPageGrowth* meshImport = PageGrowth_[1];
    meshImport->Follow(Morphs_lb, kGrowthTaller);
    for (const char* name : {"LoadMorph_Label", "Label103", "OptimizePercent_Label",
                             "KeyFrameCount_Label", "LargestError_Caption", "LargestError_Value"})
        if (auto* control = TabSheet3->findChild<QWidget*>(QLatin1String(name)))
            meshImport->Follow(control, kGrowthMoveDown);
    AnimationPage_->FollowGrowth(*PageGrowth_[2]);
}

namespace {
const QString kWindowSizeKey = QStringLiteral("Window/Size");
const QString kWindowPositionKey = QStringLiteral("Window/Position");
const QString kWindowMaximizedKey = QStringLiteral("Window/Maximized");
} // namespace

void TTarvo_Form::RestoreWindowPlacement()
{
    const QSettings settings(QStringLiteral("Tarvo"), QStringLiteral("Tarvo"));
    const QSize size = settings.value(kWindowSizeKey).toSize();
    if (size.isValid()) resize(size.expandedTo(minimumSize()));
    const QPoint position = settings.value(kWindowPositionKey, QPoint(-1, -1)).toPoint();
    // A place on a screen that is no longer there is forgotten: the window opens centred.
    if (position != QPoint(-1, -1) && QGuiApplication::screenAt(position + QPoint(40, 20)))
        move(position);
    else if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    if (settings.value(kWindowMaximizedKey, false).toBool())
        setWindowState(windowState() | Qt::WindowMaximized);
}

void TTarvo_Form::RememberWindowPlacement() const
{
    QSettings settings(QStringLiteral("Tarvo"), QStringLiteral("Tarvo"));
    const bool maximized = isMaximized();
    settings.setValue(kWindowMaximizedKey, maximized);
    // A maximised window keeps the size it returns to.
    const QRect normal = maximized ? normalGeometry() : geometry();
    if (normal.isValid()) {
        // The position is the frame's, as move() takes it.
        const QPoint frameOffset = geometry().topLeft() - pos();
        settings.setValue(kWindowSizeKey, normal.size());
        settings.setValue(kWindowPositionKey, normal.topLeft() - frameOffset);
    }
}

void TTarvo_Form::ShowPage(QWidget* page)
{
    PageControl1->setCurrentWidget(page);
    if (!AnimationKeys_.empty()) EnableAnimationKeys();
}

void TTarvo_Form::Label1Click()
{
    ShowPage(TabSheet1);
}

void TTarvo_Form::Label3Click()
{
    ShowPage(TabSheet3);
    RefreshMeshImportPage();
    RefreshFrameList();
}

void TTarvo_Form::Label4Click()
{
    Tarvo_App->RequireMesh();
    ShowPage(TabSheet4);
    AnimationPage_->StartAnimationView();
    AnimationPage_->UpdateFrameControls();
    AnimationPage_->ComputeAnimationBounds();
}

void TTarvo_Form::Label5Click()
{
    Tarvo_App->RequireMesh();
    ShowPage(TabSheet5);
    PreserveColors_cb->setChecked(Tarvo_App->PreserveColors != 0);
    MotionBlur_cb->setChecked(Tarvo_App->MotionBlur != 0);
}

void TTarvo_Form::closeEvent(QCloseEvent* event)
{
    bool close = false;
    RunCommand([&] { close = FormCloseQuery(); });
    if (close) {
        RememberWindowPlacement();
        event->accept();
    } else
        event->ignore();
}

bool TTarvo_Form::FormCloseQuery()
{
    // Already confirmed once: nothing is left to lose.
    if (!Tarvo_App) return true;
    // Only work not saved as a project is asked about; on Ok the work may still be saved.
    if (HasUnsavedWork()) {
        if (!Tarvo_GetValue_Form->ConfirmMessage(
                "Confirm...",
                "Are you sure that you would like to exit Tarvo? (Your unsaved work will be lost)"))
            return false;
        if (Tarvo_GetValue_Form->AskQuestion("Confirm...",
                                             "Save the work as a project before Tarvo exits?",
                                             "Save", "Don't Save") &&
            !SaveProject())
            return false;
    }
    AnimationPage_->StopAnimationView();
    Tarvo_App.reset();
    return true;
}
