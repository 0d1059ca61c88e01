// The command handlers of the Mesh Import and Export pages and the "Help" labels. Each reads
// the controls, calls the project object and refreshes what the window shows; an error ends
// the handler where it is raised (RunCommand shows it).
#include "ui/TTarvo_Form.h"

#include "export/ExportFormats.h"
#include "project/FrameErrors.h"
#include "ui/AnimationPage.h"
#include "ui/KeyModeChoice.h"

#include "project/TTarvo_Application.h"
#include "project/WindowCommands.h"
#include "ui/TarvoDialogs.h"
#include "ui/UrlLabel.h"

#include <QCheckBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollBar>

namespace {
const QString kObjFilter = QStringLiteral("Wavefront OBJ (*.obj)");
const QString kDatFilter = QStringLiteral("Vertex Data (*.dat)");
// The export dialog's filters, one per format, the script first.
struct ExportFilter {
    const char* filter;
    TExportFormat format;
};
constexpr ExportFilter kExportFilters[] = {
    {"MAXScript and 3DS Export (*.ms)", TExportFormat::MaxScript},
    {"glTF binary (*.glb)", TExportFormat::Glb},
    {"glTF (*.gltf)", TExportFormat::Gltf},
    {"PC2 point cache (*.pc2)", TExportFormat::Pc2},
    {"MDD point cache (*.mdd)", TExportFormat::Mdd},
};

QString ExportFilters()
{
    QStringList filters;
    for (const ExportFilter& entry : kExportFilters)
        filters << QLatin1String(entry.filter);
    return filters.join(QStringLiteral(";;"));
}

TExportFormat FormatOfFilter(const QString& filter)
{
    for (const ExportFilter& entry : kExportFilters)
        if (filter == QLatin1String(entry.filter)) return entry.format;
    return TExportFormat::MaxScript;
}

// "Written to FOLDER: a.pc2, a.obj, a.mtl" when all sit in one folder, else the full paths.
QString WrittenText(const std::vector<std::string>& files)
{
    QStringList names;
    QString folder;
    bool oneFolder = true;
    for (const std::string& file : files) {
        const QFileInfo info(QString::fromStdString(file));
        const QString dir = QDir::toNativeSeparators(info.absolutePath());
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

std::vector<std::string> ToStdStrings(const QStringList& paths)
{
    std::vector<std::string> result;
    result.reserve(static_cast<std::size_t>(paths.size()));
    for (const QString& path : paths)
        result.push_back(QDir::toNativeSeparators(path).toStdString());
    return result;
}
} // namespace

QString TTarvo_Form::DirectoryOf(const QString& path) const
{
    // Up to and including the last separator.
    return QFileInfo(path).absolutePath() + QDir::separator();
}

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
    } else {
        BaseMesh_Edit->clear();
        BaseMesh_Edit->setToolTip(QString());
        AniName_Label->clear();
        Scale_Label->setText(QStringLiteral("x100"));
    }
}

void TTarvo_Form::RefreshFrameList()
{
    const int focused = Morphs_lb->currentRow();
    const std::vector<bool> selected = SelectedRows();
    const int oldCount = Morphs_lb->count();
    const int firstVisible = Morphs_lb->verticalScrollBar()->value();

    Morphs_lb->clear();
    for (const std::string& row : FrameListRows(*Tarvo_App))
        Morphs_lb->addItem(QString::fromStdString(row));

    if (focused >= 0 && focused < Morphs_lb->count())
        Morphs_lb->setCurrentRow(focused, QItemSelectionModel::NoUpdate);
    if (Morphs_lb->count() == oldCount) {
        for (int row = 0; row < Morphs_lb->count(); ++row)
            Morphs_lb->item(row)->setSelected(selected[static_cast<std::size_t>(row)]);
        Morphs_lb->verticalScrollBar()->setValue(firstVisible);
    }
    OptimizePercent_Label->setText(QString::fromStdString(ReductionLabelText(*Tarvo_App)));
    const QString firstFrame = QString::fromStdString(FirstFrameLabelText(*Tarvo_App));
    FirstFrame_Label->setText(firstFrame);
    FirstFrame_Label->setVisible(!firstFrame.isEmpty());
    const TFrameErrorTable& errors = AnimationPage_->FrameErrors();
    LargestError_Value->setText(errors.LargestFrame() < 0
                                    ? QStringLiteral("none")
                                    : QStringLiteral("%1 (frame %2)")
                                          .arg(static_cast<double>(errors.Largest()), 0, 'g', 4)
                                          .arg(errors.LargestFrame()));
}

void TTarvo_Form::Help_ButtonClick(TUrlLabel* label)
{
    // The label opens the address itself once this handler has returned.
    label->URL = QString::fromStdString(Tarvo_App->StartDirectory) + QDir::separator() +
                 QStringLiteral("Help") + QDir::separator() + QStringLiteral("index.html");
}

void TTarvo_Form::Label33Click()
{
    const QString path = Dialogs_->GetOpenFileName(this, BaseFile_InitialDir, kObjFilter);
    if (path.isEmpty()) return;
    repaint();
    BaseMesh_Edit->clear();
    AnimationPage_->ResetFrameErrors();
    Tarvo_App->LoadBaseMesh(QDir::toNativeSeparators(path).toStdString());
    BaseFile_InitialDir = DirectoryOf(path);
    Morphs_InitialDir = BaseFile_InitialDir;
    RefreshMeshImportPage();
    RefreshFrameList();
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
    WeldCommand(*Tarvo_App);
    AnimationPage_->ResetFrameErrors();
    RefreshFrameList();
}

void TTarvo_Form::LoadMorph_LabelClick()
{
    Tarvo_App->RequireMesh();
    QString chosenFilter;
    const QStringList files = Dialogs_->GetOpenFileNames(
        this, Morphs_InitialDir, kObjFilter + QStringLiteral(";;") + kDatFilter, chosenFilter);
    if (files.isEmpty()) return;
    AnimationPage_->ResetFrameErrors();
    LoadFramesCommand(*Tarvo_App, ToStdStrings(files), chosenFilter == kDatFilter);
    Morphs_InitialDir = DirectoryOf(files.first());
    BaseFile_InitialDir = Morphs_InitialDir;
    RefreshFrameList();
}

void TTarvo_Form::Label68Click()
{
    AnimationPage_->SetTolerance(KeyModes_->Run(*Tarvo_App, Optimize_sb->value()));
    RefreshFrameList();
}

void TTarvo_Form::Label47Click()
{
    TurnOnSelectedCommand(*Tarvo_App, SelectedRows());
    RefreshFrameList();
}

void TTarvo_Form::Label45Click()
{
    TurnOffSelectedCommand(*Tarvo_App, SelectedRows());
    RefreshFrameList();
}

void TTarvo_Form::Label48Click()
{
    TurnOnEveryNCommand(*Tarvo_App, SelectedRows());
    RefreshFrameList();
}

void TTarvo_Form::Label44Click()
{
    Tarvo_App->RequireMesh();
    Morphs_lb->selectAll();
}

void TTarvo_Form::Label42Click()
{
    Tarvo_App->RequireMesh();
    Morphs_lb->clearSelection();
}

void TTarvo_Form::Label55Click()
{
    QString filter = QLatin1String(kExportFilters[0].filter);
    QString path = Dialogs_->GetSaveFileName(this, Export_InitialDir, ExportFilters(), filter);
    if (path.isEmpty()) return;
    const TExportFormat format = FormatOfFilter(filter);
    // The chosen filter decides the format; a name carrying another extension gets its own.
    // The script keeps the name as given, as it always has.
    if (format != TExportFormat::MaxScript) {
        const std::string_view name = ExportFormatName(format);
        const QString extension =
            QLatin1Char('.') +
            QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
        if (!path.endsWith(extension, Qt::CaseInsensitive)) path += extension;
    }
    ExportResult_Label->clear();
    TModernExportOptions options;
    options.Fps = static_cast<float>(Fps_Spin->value());
    const std::vector<std::string> written =
        ExportAnimation(*Tarvo_App, QDir::toNativeSeparators(path).toStdString(), format, options);
    Export_InitialDir = DirectoryOf(path);
    if (!written.empty()) ExportResult_Label->setText(WrittenText(written));
}

void TTarvo_Form::PreserveColors_cbClick()
{
    Tarvo_App->PreserveColors = PreserveColors_cb->isChecked() ? 1 : 0;
}

void TTarvo_Form::MotionBlur_cbClick()
{
    Tarvo_App->MotionBlur = MotionBlur_cb->isChecked() ? 1 : 0;
}
