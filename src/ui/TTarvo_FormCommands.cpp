// The command handlers of the Mesh Import and Export pages and the "Help" labels. Each reads
// the controls, calls the project object and refreshes what the window shows; an error ends
// the handler where it is raised (RunCommand shows it).
#include "ui/TTarvo_Form.h"

#include "export/ExportAnimation.h"
#include "project/FrameErrors.h"
#include "ui/AnimationPage.h"
#include "ui/KeyModeChoice.h"
#include "ui/LargestErrorText.h"

#include "project/TTarvo_Application.h"
#include "project/WindowCommands.h"
#include "ui/ExportChoices.h"
#include "ui/FittedText.h"
#include "ui/GuiHost.h"
#include "ui/TTarvo_GetValue_Form.h"
#include "ui/TarvoDialogs.h"
#include "ui/UrlLabel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollBar>
#include <QSettings>

#include <string>

namespace {
// LoadMorph_LabelClick joins these filters with ";;", Qt's separator between file types. They only
// decide what the dialog lists; how the chosen files load does not depend on them.
const QString kObjFilter = QStringLiteral("Wavefront OBJ (*.obj)");
const QString kDatFilter = QStringLiteral("Vertex Data (*.dat)");
const QString kCacheFilter = QStringLiteral("Point Cache (*.pc2 *.mdd)");
// "Written to FOLDER: a.pc2, a.obj, a.mtl" when all sit in one folder, else the full paths.
QString WrittenText(const std::vector<std::string>& files)
{
    QStringList names;
    QString folder;
    bool oneFolder = true;
    for (const std::string& file : files) {
        const QFileInfo info(QString::fromStdString(file));
        const QString dir = QDir::toNativeSeparators(info.absolutePath());
        // The first file sets the folder and every later one is compared with it. For /out/a.obj
        // and /out/tex/b.png the second folder differs, so oneFolder turns false, stays false, and
        // the full paths are shown instead.
        if (folder.isEmpty()) folder = dir;
        oneFolder = oneFolder && dir == folder;
        names << info.fileName();
    }
    if (oneFolder)
        return QStringLiteral("Written to ") + folder + QStringLiteral(": ") +
               names.join(QStringLiteral(", "));
    QStringList paths;
    for (const std::string& file : files)
        paths << QString::fromStdString(file);
    return QStringLiteral("Written: ") + paths.join(QStringLiteral(", "));
}

// Qt's file dialogs return paths with forward slashes. The project object is given native
// separators here, as Label33Click and Label55Click also do for their single paths.
std::vector<std::string> ToStdStrings(const QStringList& paths)
{
    std::vector<std::string> result;
    result.reserve(static_cast<std::size_t>(paths.size()));
    for (const QString& path : paths)
        result.push_back(QDir::toNativeSeparators(path).toStdString());
    return result;
}
// Changing either key makes the program forget the choice stored by earlier runs. Both live in the
// same settings store as the window's placement.
const QString kFormatKey = QStringLiteral("Export/Format");
const QString kCompactKey = QStringLiteral("Export/Compact");

// Runs at the end of a scope however it ends: the page shows what a failed command left.
template <class F> class TAtExit {
  public:
    // F is deduced from the lambda, so a handler can write TAtExit refresh([this] { ... }) without
    // naming a type. The object must have a name: an unnamed one would run f at the end of its own
    // statement, before the command.
    explicit TAtExit(F f) : f_(std::move(f)) {}
    ~TAtExit() { f_(); }
    // A copy would run f a second time when it is destroyed.
    TAtExit(const TAtExit&) = delete;
    TAtExit& operator=(const TAtExit&) = delete;

  private:
    F f_;
};
} // namespace

// The combo box lists the formats in kExportFormats' order, so its row is also the index into that
// table. With nothing selected the row is -1, and MaxScript is the fallback for that and for a row
// past the table's end.
TExportFormat TTarvo_Form::SelectedExportFormat() const
{
    const int index = Format_Combo->currentIndex();
    if (index < 0 || index >= static_cast<int>(std::size(kExportFormats)))
        return TExportFormat::MaxScript;
    return kExportFormats[index];
}

// Searches the table for the row of this format. A format that is not in kExportFormats leaves the
// selection as it was.
void TTarvo_Form::SetSelectedExportFormat(TExportFormat format)
{
    for (int i = 0; i < static_cast<int>(std::size(kExportFormats)); ++i)
        if (kExportFormats[i] == format) Format_Combo->setCurrentIndex(i);
}

void TTarvo_Form::ExportFormatChosen()
{
    // The name is stored rather than the row, so reordering kExportFormats does not change what a
    // stored choice means. A string_view need not end in a null character, so its size is passed
    // along below.
    const std::string_view name = ExportFormatName(SelectedExportFormat());
    QSettings(QStringLiteral("Tarvo"), QStringLiteral("Tarvo"))
        .setValue(kFormatKey,
                  QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())));
}

void TTarvo_Form::RestoreExportFormat()
{
    const QString name =
        QSettings(QStringLiteral("Tarvo"), QStringLiteral("Tarvo")).value(kFormatKey).toString();
    // A stored name that ExportFormatNamed does not recognise leaves the combo box as it is.
    if (const auto format = ExportFormatNamed(name.toStdString())) SetSelectedExportFormat(*format);
}

void TTarvo_Form::CompactChosen()
{
    QSettings(QStringLiteral("Tarvo"), QStringLiteral("Tarvo"))
        .setValue(kCompactKey, Compact_cb->isChecked());
}

void TTarvo_Form::RestoreCompactChoice()
{
    Compact_cb->setChecked(QSettings(QStringLiteral("Tarvo"), QStringLiteral("Tarvo"))
                               .value(kCompactKey, false)
                               .toBool());
}

QString TTarvo_Form::DirectoryOf(const QString& path) const
{
    // Up to and including the last separator.
    return QFileInfo(path).absolutePath() + QDir::separator();
}

// One flag per row, in row order, as the key-frame commands take them. RefreshFrameList uses the
// same vector to put the selection back after rebuilding the list.
std::vector<bool> TTarvo_Form::SelectedRows() const
{
    std::vector<bool> selected(static_cast<std::size_t>(Morphs_lb->count()));
    for (int row = 0; row < Morphs_lb->count(); ++row)
        selected[static_cast<std::size_t>(row)] = Morphs_lb->item(row)->isSelected();
    return selected;
}

void TTarvo_Form::RefreshMeshImportPage()
{
    if (Tarvo_App->BaseMeshLoaded == 1) {
        const TTarvo_Application::MeshInfo info = Tarvo_App->GetMeshInfo();
        BaseMesh_Edit->setText(QString::fromStdString(info.FileName));
        BaseMesh_Edit->setToolTip(BaseMesh_Edit->text()); // the box shows only its end
        AniName_Label->setText(QString::fromStdString(info.AnimationName));
        Scale_Label->setText(QStringLiteral("x") + QString::number(info.Scale));
        // The weld text is written by Label37Click alone. It is kept across refreshes while the
        // mesh counts as welded, so a new name or scale does not wipe it; a mesh that is not
        // welded must not show the count of an earlier one.
        if (Tarvo_App->Welded == 0) WeldResult_Label->clear();
    } else {
        WeldResult_Label->clear();
        BaseMesh_Edit->clear();
        BaseMesh_Edit->setToolTip(QString());
        AniName_Label->clear();
        // Without a mesh there is no scale to read, so the label shows a fixed text.
        Scale_Label->setText(QStringLiteral("x100"));
    }
}

// Rebuilds the list from the project object, then every label derived from the frames. Handlers
// call it after changing frames or key switches, since the list does not follow the project by
// itself.
void TTarvo_Form::RefreshFrameList()
{
    // These four must be read before clear(), which deletes the items and with them the focus, the
    // selection and the scroll position.
    const int focused = Morphs_lb->currentRow();
    const std::vector<bool> selected = SelectedRows();
    const int oldCount = Morphs_lb->count();
    const int firstVisible = Morphs_lb->verticalScrollBar()->value();

    Morphs_lb->clear();
    for (const std::string& row : FrameListRows(*Tarvo_App))
        Morphs_lb->addItem(QString::fromStdString(row));

    // NoUpdate moves the focus without selecting the row; the default would alter the selection
    // that is restored next.
    if (focused >= 0 && focused < Morphs_lb->count())
        Morphs_lb->setCurrentRow(focused, QItemSelectionModel::NoUpdate);
    // The old flags fit only a list of the same length. After a load with a different number of
    // frames they would mark unrelated rows, or be read past their end, so the selection and
    // scroll position are dropped.
    if (Morphs_lb->count() == oldCount) {
        for (int row = 0; row < Morphs_lb->count(); ++row)
            Morphs_lb->item(row)->setSelected(selected[static_cast<std::size_t>(row)]);
        // Set last, because making a row current can scroll the list.
        Morphs_lb->verticalScrollBar()->setValue(firstVisible);
    }
    OptimizePercent_Label->setText(QString::fromStdString(ReductionLabelText(*Tarvo_App)));
    const QString firstFrame = QString::fromStdString(FirstFrameLabelText(*Tarvo_App));
    SetFittedText(FirstFrame_Label, firstFrame,
                  QStringLiteral("The file number counted as frame 0 of the animation."));
    FirstFrame_Label->setVisible(!firstFrame.isEmpty());
    const TFrameErrorTable& errors = AnimationPage_->FrameErrors();
    // The value is of the measure chosen on the Animation page, or the worst vertex when the
    // key frames were chosen by it; the caption says which.
    const TLargestErrorText largest =
        LargestErrorOf(*Tarvo_App, errors, KeyModes_->Mode() == TKeyMode::MaxDeviation);
    // The caption is looked up by its object name, as the form keeps no member for it.
    if (auto* caption = findChild<QLabel*>(QStringLiteral("LargestError_Caption")))
        caption->setText(largest.Caption);
    SetFittedText(LargestError_Value,
                  largest.Frame < 0
                      ? QStringLiteral("none")
                      : QStringLiteral("%1 (frame %2)").arg(largest.Value).arg(largest.Frame),
                  LargestError_Value->property("hint").toString());
    const auto frames = static_cast<int64_t>(Tarvo_App->Frames.size());
    int64_t keys = 0;
    // A frame that Frame() returns as null counts in the total but not among the keys: 60 entries
    // of which 12 have KeyFrame 1 give "12 of 60 keys".
    for (int64_t i = 0; i < frames; ++i)
        if (const TVorMesh* frame = Tarvo_App->Frame(static_cast<int32_t>(i)))
            keys += frame->KeyFrame == 1 ? 1 : 0;
    KeyFrameCount_Label->setText(
        frames == 0 ? QString() : QStringLiteral("%1 of %2 keys").arg(keys).arg(frames));
    ShowSliderValue();
}

void TTarvo_Form::ShowSliderValue()
{
    // The tolerance stands for a share of the animation's own error; it is measured once per
    // frame list, and only when there are frames between which to measure.
    QString text = QStringLiteral("Position %1").arg(Optimize_sb->value());
    if (Tarvo_App->Frames.size() >= 2 && Tarvo_App->Model) {
        // A negative reference means not measured yet. Handlers that load a mesh or frames, or
        // weld, set it back to -1; any new command that changes the geometry has to do the same,
        // or the tolerance shown stays that of the old shape.
        if (SliderReference_ < 0.0f) {
            try {
                SliderReference_ = Tarvo_App->LargestInterpolationError(10);
            } catch (const std::exception&) {
                // Zero also counts as measured, so a failed measurement is not repeated at each
                // refresh, and the check below then leaves the tolerance out.
                SliderReference_ = 0.0f; // frames missing: no tolerance to show
            }
        }
        // SliderTolerance's arithmetic on the reference measured once.
        const float tolerance = static_cast<float>(100 - DetailToQuality(Optimize_sb->value())) *
                                0.01f * SliderReference_;
        if (SliderReference_ > 0.0f)
            text += QStringLiteral(": tolerance %1 (mean error)")
                        .arg(static_cast<double>(tolerance), 0, 'g', 3);
    }
    SliderValue_Label->setText(text);
}

QString TTarvo_Form::HelpPagePath() const
{
    return QString::fromStdString(Tarvo_App->StartDirectory) + QDir::separator() +
           QStringLiteral("Help") + QDir::separator() + QStringLiteral("index.html");
}

void TTarvo_Form::Help_ButtonClick(TUrlLabel* label)
{
    // The label opens the address itself once this handler has returned.
    label->URL = HelpPagePath();
}

void TTarvo_Form::Label33Click()
{
    const QString path = Dialogs_->GetOpenFileName(this, BaseFile_InitialDir, kObjFilter);
    // Cancelling ends here, before anything is cleared or reset.
    if (path.isEmpty()) return;
    // Paints the window at once instead of waiting for the event loop, which gets control again
    // only after this handler.
    repaint();
    BaseMesh_Edit->clear();
    AnimationPage_->ResetFrameErrors();
    SliderReference_ = -1.0f;
    ForgetKeyFrameChanges();
    // Created before the load, so the page is refreshed even when LoadBaseMesh throws. In that
    // case the lines after the load are skipped, and the dialogs keep their old start folders.
    const TAtExit refresh([this] {
        RefreshMeshImportPage();
        RefreshFrameList();
        AnimationPage_->FitNewFigure();
    });
    const TVorMesh* before = Tarvo_App->Model.get();
    Tarvo_App->LoadBaseMesh(QDir::toNativeSeparators(path).toStdString());
    if (Tarvo_App->Model.get() != before) FrameFiles_.clear(); // the frames went with the mesh
    BaseFile_InitialDir = DirectoryOf(path);
    Morphs_InitialDir = BaseFile_InitialDir;
}

void TTarvo_Form::AniName_LabelClick()
{
    AssignNameCommand(*Tarvo_App);
    RefreshMeshImportPage();
}

void TTarvo_Form::Scale_LabelClick()
{
    ScaleCommand(*Tarvo_App);
    RefreshMeshImportPage();
}

void TTarvo_Form::Label37Click()
{
    const std::optional<int32_t> merged = WeldCommand(*Tarvo_App);
    // This tests whether there is a result, not its value: a weld that merged 0 vertices still
    // goes on and shows its text.
    if (!merged) return;
    WeldResult_Label->setText(QString::fromStdString(WeldResultText(*merged)));
    // Welding changes the mesh, so the frame errors and the slider's reference measured before it
    // no longer hold. Both must be dropped before RefreshFrameList, which reads them.
    AnimationPage_->ResetFrameErrors();
    SliderReference_ = -1.0f;
    RefreshFrameList();
}

void TTarvo_Form::LoadMorph_LabelClick()
{
    // Checked before the dialog opens, so nobody picks files that could not be loaded without a
    // base mesh.
    Tarvo_App->RequireMesh();
    QString chosenFilter;
    const QStringList files = Dialogs_->GetOpenFileNames(
        this, Morphs_InitialDir,
        kObjFilter + QStringLiteral(";;") + kDatFilter + QStringLiteral(";;") + kCacheFilter,
        chosenFilter);
    if (files.isEmpty()) return;
    // What was measured or recorded for the old frames is dropped before the load, including the
    // undo steps, whose key switches belong to those frames.
    AnimationPage_->ResetFrameErrors();
    SliderReference_ = -1.0f;
    ForgetKeyFrameChanges();
    FrameFiles_ = ToStdStrings(files);
    Morphs_InitialDir = DirectoryOf(files.first());
    BaseFile_InitialDir = Morphs_InitialDir;
    // Runs after the load, whether it succeeds or throws, so the list shows the frames the project
    // really holds.
    const TAtExit refresh([this] { RefreshFrameList(); });
    // The files' kind decides how they load, whichever filter listed them; the fps numbers an
    // MDD cache's frames.
    LoadFramesCommand(*Tarvo_App, ToStdStrings(files), static_cast<float>(Fps_Spin->value()));
}

void TTarvo_Form::Label68Click()
{
    Tarvo_App->RequireMesh();
    // The undo step has to be taken before the switches change, since it records the state to
    // return to. The three handlers below keep the same order.
    RememberKeyFrames();
    // Run sets the key frames by the chosen mode and the slider's position; what it returns
    // becomes the Animation page's tolerance.
    AnimationPage_->SetTolerance(KeyModes_->Run(*Tarvo_App, Optimize_sb->value()));
    RefreshFrameList();
}

void TTarvo_Form::Label47Click()
{
    Tarvo_App->RequireMesh();
    RememberKeyFrames();
    TurnOnSelectedCommand(*Tarvo_App, SelectedRows());
    RefreshFrameList();
}

void TTarvo_Form::Label45Click()
{
    Tarvo_App->RequireMesh();
    RememberKeyFrames();
    TurnOffSelectedCommand(*Tarvo_App, SelectedRows());
    RefreshFrameList();
}

void TTarvo_Form::Label48Click()
{
    Tarvo_App->RequireMesh();
    RememberKeyFrames();
    // The selected rows go along with the command, as for the two handlers above.
    TurnOnEveryNCommand(*Tarvo_App, SelectedRows());
    RefreshFrameList();
}

void TTarvo_Form::Label44Click()
{
    Tarvo_App->RequireMesh();
    // Only the selection changes here, not a key switch, so neither an undo step nor a refresh is
    // needed.
    Morphs_lb->selectAll();
}

void TTarvo_Form::Label42Click()
{
    Tarvo_App->RequireMesh();
    Morphs_lb->clearSelection();
}

void TTarvo_Form::Label55Click()
{
    Tarvo_App->RequireMesh();
    const TExportFormat chosen = SelectedExportFormat();
    QString filter = ExportFilterOf(chosen);
    // Once something has been exported, the dialog opens with that name filled in: the folder plus
    // "walk.glb", say, instead of the folder alone.
    const QString start = Export_LastName.isEmpty()
                              ? Export_InitialDir
                              : QDir(Export_InitialDir).filePath(Export_LastName);
    const QString typed = Dialogs_->GetSaveFileName(this, start, ExportFilters(), filter);
    if (typed.isEmpty()) return;
    // One rule with tarvo-batch's --format: a missing extension is the chosen type's, another
    // format's extension is refused.
    const TExportTarget target = ExportTargetOf(QDir::toNativeSeparators(typed).toStdString(),
                                                FormatOfFilter(filter, chosen));
    const QString path = QString::fromStdString(target.Path);
    // Folder, name and format are remembered before the question about replacing files, so a user
    // who answers Cancel finds them offered again next time.
    Export_InitialDir = DirectoryOf(path);
    Export_LastName = QFileInfo(path).fileName();
    SetSelectedExportFormat(target.Format);
    // Cleared before the export, so that a cancelled or failed one does not leave the previous
    // export's files on show.
    ExportResult_Label->clear();
    if (!ConfirmReplacing(ExportOutputs(*Tarvo_App, target.Format, target.Path))) return;

    TModernExportOptions options;
    options.Fps = static_cast<float>(Fps_Spin->value());
    // The box may stay ticked while another format is exported; it counts only for the two glTF
    // formats.
    options.Compact = Compact_cb->isChecked() &&
                      (target.Format == TExportFormat::Glb || target.Format == TExportFormat::Gltf);
    // Without a value from an opened project, the default of the options is left alone.
    if (ProjectCompactBits_ > 0) options.CompactBits = ProjectCompactBits_;
    TModernExportReport report;
    options.Report = &report;
    std::vector<std::string> written;
    {
        // The export's warnings (textures not found, ...) come as one message at its end.
        const TCollectedMessages collected(*Host_);
        // written is declared outside the block because it is needed after collected has gone out
        // of scope.
        written = ExportAnimation(*Tarvo_App, target.Path, target.Format, options);
    }
    if (written.empty()) return;
    QString result = WrittenText(written);
    // A negative value means there is no decoding error to report, so no second line is added.
    if (report.DecodedWorstVertex >= 0.0)
        result += QStringLiteral("\nDecoded worst vertex %1 (%2 % of the figure's size)")
                      .arg(report.DecodedWorstVertex, 0, 'g', 4)
                      .arg(report.DecodedWorstVertexPercent, 0, 'g', 3);
    ExportResult_Label->setText(result);
}

// Returns true when the export may go ahead, which includes the case where none of the outputs
// exists and no question is asked.
bool TTarvo_Form::ConfirmReplacing(const std::vector<std::string>& outputs)
{
    QStringList existing;
    for (const std::string& output : outputs) {
        const QFileInfo info(QString::fromStdString(output));
        // exists() follows a link and is false when its target is gone, so a dangling link is
        // caught by the second test.
        if (info.exists() || info.isSymLink()) existing << info.fileName();
    }
    if (existing.isEmpty()) return true;
    // outputs cannot be empty here, since at least one of its files was found to exist.
    const QString folder =
        QDir::toNativeSeparators(QFileInfo(QString::fromStdString(outputs.front())).absolutePath());
    const QString question =
        (existing.size() == 1 ? QStringLiteral("This file exists in %1 and will be replaced:\n")
                              : QStringLiteral("These files exist in %1 and will be replaced:\n"))
            .arg(folder) +
        existing.join(QStringLiteral("\n")) + QStringLiteral("\nReplace them?");
    return Tarvo_GetValue_Form->AskQuestion("Confirm...", question.toStdString(), "Replace",
                                            "Cancel");
}

void TTarvo_Form::PreserveColors_cbClick()
{
    // The project keeps this as a number, 1 or 0. Label5Click reads it back into the box whenever
    // the Export page is opened, and treats MotionBlur the same way.
    Tarvo_App->PreserveColors = PreserveColors_cb->isChecked() ? 1 : 0;
}

void TTarvo_Form::MotionBlur_cbClick()
{
    Tarvo_App->MotionBlur = MotionBlur_cb->isChecked() ? 1 : 0;
}
