/*
 * Asks through modal Qt dialogs, so a call returns only once the user has answered, and turns a
 * cancelled dialog into an empty result. The three file dialogs share Prepare and then read the
 * chosen files; the save dialog also presets a name and a filter and keeps the default suffix in
 * step with the filter. chosenFilter is written only after acceptance, so a cancelled dialog
 * leaves the caller's value alone.
 */
#include "ui/TarvoDialogs.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

namespace {
// Qt's own dialog (the same on every desktop), starting in directory, with the filters.
void Prepare(QFileDialog& dialog, const QString& directory, const QString& filters,
             QFileDialog::FileMode mode, QFileDialog::AcceptMode accept)
{
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setDirectory(directory);
    dialog.setNameFilter(filters);
    dialog.setFileMode(mode);
    dialog.setAcceptMode(accept);
}
} // namespace

// Takes the letters and digits after the first "*.": "Mesh (*.obj *.dat)" gives "obj". A filter
// without "*.", or with no letter or digit right after it, as in "*.*", gives an empty string.
QString FilterSuffix(const QString& filter)
{
    const qsizetype star = filter.indexOf(QStringLiteral("*."));
    if (star < 0) return {};
    qsizetype end = star + 2;
    while (end < filter.size() && filter[end].isLetterOrNumber())
        ++end;
    return filter.mid(star + 2, end - star - 2);
}

QString TQtDialogs::GetOpenFileName(QWidget* parent, const QString& directory,
                                    const QString& filter)
{
    QFileDialog dialog(parent);
    Prepare(dialog, directory, filter, QFileDialog::ExistingFile, QFileDialog::AcceptOpen);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().first();
}

QStringList TQtDialogs::GetOpenFileNames(QWidget* parent, const QString& directory,
                                         const QString& filters, QString& chosenFilter)
{
    QFileDialog dialog(parent);
    Prepare(dialog, directory, filters, QFileDialog::ExistingFiles, QFileDialog::AcceptOpen);
    if (dialog.exec() != QDialog::Accepted) return {};
    chosenFilter = dialog.selectedNameFilter();
    return dialog.selectedFiles();
}

QString TQtDialogs::GetSaveFileName(QWidget* parent, const QString& directory,
                                    const QString& filters, QString& chosenFilter)
{
    QFileDialog dialog(parent);
    // directory may name a file: the dialog opens in its folder with the name filled in.
    const QFileInfo start(directory);
    // A path that does not exist yet counts as a file, since isDir() is true only for existing
    // folders: /tmp/walk.ms opens /tmp with walk.ms filled in.
    const bool named = !directory.isEmpty() && !start.isDir();
    Prepare(dialog, named ? start.absolutePath() : directory, filters, QFileDialog::AnyFile,
            QFileDialog::AcceptSave);
    if (named) dialog.selectFile(start.fileName());
    // Must follow Prepare, which installs the list of filters to select from.
    if (!chosenFilter.isEmpty()) dialog.selectNameFilter(chosenFilter);
    // The window asks about every file the export replaces, not only this one.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    // The suffix follows the selected filter.
    const auto follow = [&dialog](const QString& filter) {
        dialog.setDefaultSuffix(FilterSuffix(filter));
    };
    // Called once by hand because the starting filter was selected before the connection existed;
    // later changes arrive by the signal.
    follow(dialog.selectedNameFilter());
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, follow);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    chosenFilter = dialog.selectedNameFilter();
    return dialog.selectedFiles().first();
}

std::optional<QColor> TQtDialogs::GetColor(QWidget* parent, const QColor& initial)
{
    const QColor color =
        QColorDialog::getColor(initial, parent, QString(), QColorDialog::DontUseNativeDialog);
    // Qt returns an invalid colour when the dialog is cancelled.
    if (!color.isValid()) return std::nullopt;
    return color;
}

void TQtDialogs::ShowMessage(QWidget* parent, const QString& text)
{
    if (Note) {
        Note(text);
        return;
    }
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Tarvo"), text, QMessageBox::Ok, parent);
    box.exec();
}
