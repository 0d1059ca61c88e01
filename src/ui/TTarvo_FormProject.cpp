// The project file in the window: Save Project and Open Project (Ctrl+S, Ctrl+O and on the
// Introduction page), the recent projects, the title with the project's name, and whether
// there is work that a close would lose.
#include "ui/TTarvo_Form.h"

#include "export/ExportFormats.h"
#include "project/FrameSource.h"
#include "project/ProjectFile.h"
#include "project/TTarvo_Application.h"
#include "project/WindowCommands.h"
#include "ui/AnimationPage.h"
#include "ui/ClickLabel.h"
#include "ui/CommandErrors.h"
#include "ui/PreviewView.h"
#include "ui/TTarvo_GetValue_Form.h"
#include "ui/TarvoDialogs.h"

#include "base/VorError.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QScrollBar>
#include <QSettings>
#include <QSpinBox>
#include <QStackedWidget>

namespace {
const QString kProjectFilter = QStringLiteral("Tarvo project (*.tarvo)");
const QString kRecentProjectsKey = QStringLiteral("Projects/Recent");
constexpr int kRecentProjects = 5;

// The position in this array is the index in KeyMode_cb. CurrentProject and OpenProject both bound
// that index with a literal 4, so a new mode needs those changed too.
const char* const kKeyModeNames[] = {"greedy", "fewest", "budget", "max-deviation"};

// The preview's bars and boxes kept in the project, by object name.
const char* const kViewBars[] = {"ZPos_ScrollBar",     "YRot_ScrollBar",     "XRot_ScrollBar",
                                 "LookAt_X_ScrollBar", "LookAt_Y_ScrollBar", "LookAt_Z_ScrollBar",
                                 "Ambient_sb",         "Diffuse_sb",         "Detail_sb"};
// The preview's background colour, as 0xRRGGBB.
constexpr const char* kBackgroundKey = "Background";
// Each name is both the widget's object name and its key in the project's View, so renaming a
// widget makes OpenProject pass over the value in projects saved before.
const char* const kViewBoxes[] = {"AutoLookX_cb", "AutoLookY_cb", "AutoLookZ_cb", "UseColors_cb",
                                  "Smoothing_cb"};
// The lists, by the index of their choice (the error measure: mean or worst vertex).
const char* const kViewLists[] = {"ErrorMeasure_cb"};
} // namespace

// Starts from what the application object knows and lays the window's own state over it; a widget
// that is not found leaves its field as ProjectOfApplication set it. Saving and the unsaved-work
// test share this snapshot.
TProjectFile TTarvo_Form::CurrentProject() const
{
    TTarvo_Application& app = *Tarvo_App;
    TProjectFile project = ProjectOfApplication(app);
    project.BaseMesh = app.BaseMeshLoaded == 1 ? app.GetMeshInfo().FileName : std::string();
    project.Frames = FrameFiles_;
    const auto mode = TabSheet3->findChild<QComboBox*>(QStringLiteral("KeyMode_cb"));
    if (mode && mode->currentIndex() >= 0 && mode->currentIndex() < 4)
        project.KeyMode = kKeyModeNames[mode->currentIndex()];
    project.Slider = Optimize_sb->value();
    if (const auto* maxKeys = TabSheet3->findChild<QSpinBox*>(QStringLiteral("MaxKeys_sb")))
        project.MaxKeys = maxKeys->value();
    if (const auto* deviation = TabSheet3->findChild<QDoubleSpinBox*>("MaxDeviation_sb"))
        project.MaxDeviationPercent = deviation->value();
    project.Fps = static_cast<float>(Fps_Spin->value());
    const std::string_view format = ExportFormatName(SelectedExportFormat());
    project.Format = std::string(format);
    project.Compact = Compact_cb && Compact_cb->isChecked();
    if (project.Compact) project.CompactBits = ProjectCompactBits_;
    if (!Export_LastName.isEmpty())
        project.Output = QDir::toNativeSeparators(QDir(Export_InitialDir).filePath(Export_LastName))
                             .toStdString();
    project.PreserveColors = app.PreserveColors != 0;
    project.MotionBlur = app.MotionBlur != 0;
    for (const char* name : kViewBars)
        if (const auto* bar = TabSheet4->findChild<QScrollBar*>(QLatin1String(name)))
            project.View[name] = bar->value();
    for (const char* name : kViewBoxes)
        if (const auto* box = TabSheet4->findChild<QCheckBox*>(QLatin1String(name)))
            project.View[name] = box->isChecked() ? 1 : 0;
    for (const char* name : kViewLists)
        if (const auto* list = TabSheet4->findChild<QComboBox*>(QLatin1String(name)))
            project.View[name] = list->currentIndex();
    // rgb() carries an opaque alpha in its top byte, and the mask drops it. Red 173, green 165,
    // blue 146 gives 0xFFADA592, stored as 0xADA592 or 11380114, which a double holds exactly.
    project.View[kBackgroundKey] =
        static_cast<double>(AnimationPage_->View()->Color().rgb() & 0xFFFFFFu);
    return project;
}

// The whole project as text, used as a fingerprint. It is empty without an application or a loaded
// mesh. The second argument is the same on each call, so the save folder plays no part in the
// comparison.
std::string TTarvo_Form::ProjectState() const
{
    if (!Tarvo_App || Tarvo_App->BaseMeshLoaded != 1) return {};
    return ProjectFileText(CurrentProject(), "/");
}

// Compares content, not edits: a slider moved from 20 to 30 and back counts as saved. View
// settings belong to the state, so turning the preview counts as work too.
bool TTarvo_Form::HasUnsavedWork() const
{
    return ProjectState() != SavedState_;
}

// Only the last suffix is cut, so walk.v2.tarvo shows as walk.v2; with no project path the name is
// empty and the plain title is used.
void TTarvo_Form::ShowProjectTitle()
{
    const QString name = QFileInfo(ProjectPath_).completeBaseName();
    setWindowTitle(name.isEmpty() ? QStringLiteral("Tarvo")
                                  : QStringLiteral("Tarvo \u2014 ") + name);
}

// Returns false only when the user cancels the name dialog. A write that throws leaves before the
// path, the saved state and the title change, so the work still counts as it did before.
bool TTarvo_Form::SaveProject(bool askName)
{
    Tarvo_App->RequireMesh();
    QString path = ProjectPath_;
    if (askName || path.isEmpty()) {
        QString filter = kProjectFilter;
        const QString start = path.isEmpty() ? Export_InitialDir : path;
        path = Dialogs_->GetSaveFileName(this, start, kProjectFilter, filter);
        if (path.isEmpty()) return false;
        if (!path.endsWith(QLatin1String(kProjectFileExtension))) path += kProjectFileExtension;
    }
    SaveProjectFile(CurrentProject(), QDir::toNativeSeparators(path).toStdString());
    ProjectPath_ = QFileInfo(path).absoluteFilePath();
    SavedState_ = ProjectState();
    RememberRecentProject(ProjectPath_);
    ShowProjectTitle();
    return true;
}

void TTarvo_Form::OpenProjectCommand()
{
    const QString path = Dialogs_->GetOpenFileName(
        this, ProjectPath_.isEmpty() ? Export_InitialDir : ProjectPath_, kProjectFilter);
    if (path.isEmpty()) return;
    OpenProject(path);
}

// Checks the files, replaces the mesh, then brings back frames, keys and widgets. The path, saved
// state and title come after these, once the settings are in place.
void TTarvo_Form::OpenProject(const QString& path)
{
    // Read and check everything before anything changes: a damaged project, a newer one or
    // one whose frames are gone leaves the work as it is.
    const TProjectFile project = ReadProjectFile(QDir::toNativeSeparators(path).toStdString());
    std::vector<std::string> missing;
    std::vector<std::string> changed;
    // ChangedInputs marks an absent file by its ending, which the error text cuts off again:
    // "walk2.obj (missing)" has 19 characters, and without the last ten "walk2.obj" remains.
    for (const std::string& input : ChangedInputs(project))
        (input.ends_with("(missing)") ? missing : changed).push_back(input);
    if (!missing.empty()) {
        std::string list;
        for (const std::string& file : missing) {
            list += '\n';
            list.append(file, 0, file.size() - std::string_view(" (missing)").size());
        }
        throw TVorError("The project " + QDir::toNativeSeparators(path).toStdString() +
                        " cannot be opened: these files are missing:" + list);
    }
    if (!changed.empty()) {
        std::string list;
        for (const std::string& file : changed) {
            list += '\n';
            list += file;
        }
        Tarvo_GetValue_Form->NoteMessage("Note...",
                                         "These files changed since the project was saved:" + list);
    }

    TTarvo_Application& app = *Tarvo_App;
    // Replacing a loaded mesh asks first; a No leaves everything as it was.
    const TVorMesh* before = app.Model.get();
    app.LoadBaseMesh(project.BaseMesh);
    // An unchanged pointer means the old mesh was kept. After a load the old mesh may be gone, so
    // its pointer is only compared, never dereferenced.
    if (app.Model.get() == before) return;
    // State tied to the previous mesh and frames goes before new ones are loaded. FrameFiles_ must
    // be emptied, or a project without frames would be saved with the old list.
    AnimationPage_->ResetFrameErrors();
    ForgetKeyFrameChanges();
    SliderReference_ = -1.0f;
    FrameFiles_.clear();
    app.RequireMesh();
    for (const float weld : project.Welds)
        app.Weld(weld);
    app.SetName(project.Name);
    app.SetScale(static_cast<float>(project.Scale));
    if (!project.Frames.empty()) {
        app.FirstFrame = project.FirstFrame;
        app.LoadFrames(FrameSourceOf(project.Frames, project.Fps));
        // Recorded only after LoadFrames returns, so a load that throws leaves no file list
        // behind.
        FrameFiles_ = project.Frames;
    }
    // Without a stored key list the frames stay as loaded. Otherwise all are turned off first, so
    // that no key set by the load stays beside the saved ones: ten frames with keys 0, 4 and 9
    // take ten off calls, then three on calls.
    if (project.KeyFrames) {
        for (std::size_t i = 0; i < app.Frames.size(); ++i)
            app.TurnFrameOff(static_cast<int32_t>(i));
        for (const int32_t key : *project.KeyFrames)
            app.TurnFrameOn(key);
    }
    BaseFile_InitialDir = DirectoryOf(QString::fromStdString(project.BaseMesh));
    Morphs_InitialDir = BaseFile_InitialDir;
    if (auto* mode = TabSheet3->findChild<QComboBox*>(QStringLiteral("KeyMode_cb")))
        for (int i = 0; i < 4; ++i)
            if (project.KeyMode == kKeyModeNames[i]) mode->setCurrentIndex(i);
    Optimize_sb->setValue(project.Slider);
    if (auto* deviation = TabSheet3->findChild<QDoubleSpinBox*>("MaxDeviation_sb"))
        deviation->setValue(project.MaxDeviationPercent);
    if (auto* maxKeys = TabSheet3->findChild<QSpinBox*>(QStringLiteral("MaxKeys_sb")))
        maxKeys->setValue(project.MaxKeys);
    Fps_Spin->setValue(static_cast<double>(project.Fps));
    if (const auto format = ExportFormatNamed(project.Format)) SetSelectedExportFormat(*format);
    if (Compact_cb) Compact_cb->setChecked(project.Compact);
    ProjectCompactBits_ = project.CompactBits;
    // The weights as saved: the list's change sets the project object's weights and redraws.
    if (auto* weights = TabSheet3->findChild<QComboBox*>(QStringLiteral("Weights_cb")))
        weights->setCurrentIndex(project.SolvedWeights ? 1 : 0);
    // Set directly as well, because Qt signals no index change when the list already stands at
    // that entry, and the list may not be found. Without solved weights MaxActive is 0.
    app.Weights = project.SolvedWeights ? TWeightsMode::Solved : TWeightsMode::Neighbours;
    app.MaxActive = project.SolvedWeights ? project.MaxActive : 0;
    if (!project.Output.empty()) {
        const QString output = QString::fromStdString(project.Output);
        Export_InitialDir = DirectoryOf(output);
        Export_LastName = QFileInfo(output).fileName();
    }
    app.PreserveColors = project.PreserveColors ? 1 : 0;
    app.MotionBlur = project.MotionBlur ? 1 : 0;
    // Each name is tried as a bar, a box and a list; findChild gives null for the wrong type, so a
    // key without a matching widget is passed over.
    for (const auto& [name, value] : project.View) {
        if (auto* bar = TabSheet4->findChild<QScrollBar*>(QString::fromStdString(name)))
            bar->setValue(static_cast<int>(value));
        if (auto* box = TabSheet4->findChild<QCheckBox*>(QString::fromStdString(name))) {
            box->setChecked(value != 0);
            // setChecked emits toggled but not clicked, so clicked is sent by hand to run its
            // handlers.
            emit box->clicked(value != 0); // the look-at bars follow their Auto boxes
        }
        // A choice this list does not have keeps the current one.
        if (auto* list = TabSheet4->findChild<QComboBox*>(QString::fromStdString(name)))
            if (value >= 0 && value < list->count() && value == static_cast<int>(value))
                list->setCurrentIndex(static_cast<int>(value));
    }
    // fromRgb ignores the alpha that was masked off: 11380114 comes back as red 173, green 165,
    // blue 146. Without the key the colour stays.
    if (const auto background = project.View.find(kBackgroundKey); background != project.View.end())
        AnimationPage_->View()->SetColor(QColor::fromRgb(static_cast<QRgb>(background->second)));
    AnimationPage_->FitNewFigure();
    // The loop has already set this bar, but the fit runs after it; setting it again makes the
    // saved value stand whatever the fit did.
    if (const auto zoom = project.View.find("ZPos_ScrollBar"); zoom != project.View.end())
        if (auto* bar = TabSheet4->findChild<QScrollBar*>(QStringLiteral("ZPos_ScrollBar")))
            bar->setValue(static_cast<int>(zoom->second));
    ProjectPath_ = QFileInfo(path).absoluteFilePath();
    // Read back from the widgets rather than taken from the file: if a bar's range cuts a saved
    // 500 to 300, the state holds 300, and the project does not count as changed right after
    // opening.
    SavedState_ = ProjectState();
    RememberRecentProject(ProjectPath_);
    ShowProjectTitle();
    ShowPage(TabSheet3);
    RefreshMeshImportPage();
    RefreshFrameList();
}

QStringList TTarvo_Form::RecentProjects() const
{
    return QSettings(QStringLiteral("Tarvo"), QStringLiteral("Tarvo"))
        .value(kRecentProjectsKey)
        .toStringList();
}

void TTarvo_Form::RememberRecentProject(const QString& path)
{
    QStringList recent = RecentProjects();
    // Removing before prepending keeps one entry per path, newest first. From A B C D E,
    // remembering C gives C A B D E, while F gives F A B C D and E falls off the end.
    recent.removeAll(path);
    recent.prepend(path);
    while (recent.size() > kRecentProjects)
        recent.removeLast();
    QSettings(QStringLiteral("Tarvo"), QStringLiteral("Tarvo"))
        .setValue(kRecentProjectsKey, recent);
    ShowRecentProjects();
}

void TTarvo_Form::ShowRecentProjects()
{
    const QStringList recent = RecentProjects();
    for (int i = 0; i < static_cast<int>(RecentProject_Labels.size()); ++i) {
        TClickLabel* label = RecentProject_Labels[static_cast<std::size_t>(i)];
        const bool shown = i < recent.size();
        label->setVisible(shown);
        if (!shown) continue;
        label->setText(QFileInfo(recent[i]).completeBaseName());
        label->setToolTip(QStringLiteral("Open the project ") +
                          QDir::toNativeSeparators(recent[i]));
        label->setProperty("path", recent[i]);
        label->adjustSize();
    }
}
