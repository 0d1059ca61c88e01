#pragma once
// The window's file dialogs, colour dialog and plain message box behind one small interface,
// so tests can answer them without a modal dialog. Filters use Qt's notation
// ("Wavefront OBJ (*.obj)"); an empty result (or no colour) means the user cancelled.
#include <QColor>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QWidget;

class TTarvoDialogs {
  public:
    virtual ~TTarvoDialogs() = default;
    // One existing file.
    virtual QString GetOpenFileName(QWidget* parent, const QString& directory,
                                    const QString& filter) = 0;
    // Several existing files; chosenFilter receives the filter the user had selected.
    virtual QStringList GetOpenFileNames(QWidget* parent, const QString& directory,
                                         const QString& filters, QString& chosenFilter) = 0;
    // A file to write (the caller asks before replacing files). directory is a folder, or a
    // file whose folder the dialog opens in with its name filled in. filters are separated by
    // ";;"; chosenFilter, when set, is selected at the start and receives the filter the user
    // had selected; the suffix of the selected one (its first "*.EXT") is added to a name
    // without one.
    virtual QString GetSaveFileName(QWidget* parent, const QString& directory,
                                    const QString& filters, QString& chosenFilter) = 0;
    virtual std::optional<QColor> GetColor(QWidget* parent, const QColor& initial) = 0;
    // The plain message box: the text and an Ok button.
    virtual void ShowMessage(QWidget* parent, const QString& text) = 0;
};

// "ms" of "MAXScript and 3DS Export (*.ms)": the extension of a filter's first pattern.
QString FilterSuffix(const QString& filter);

// The real dialogs (Qt's own, not the desktop's, so they look the same everywhere).
class TQtDialogs : public TTarvoDialogs {
  public:
    QString GetOpenFileName(QWidget* parent, const QString& directory,
                            const QString& filter) override;
    QStringList GetOpenFileNames(QWidget* parent, const QString& directory, const QString& filters,
                                 QString& chosenFilter) override;
    QString GetSaveFileName(QWidget* parent, const QString& directory, const QString& filters,
                            QString& chosenFilter) override;
    std::optional<QColor> GetColor(QWidget* parent, const QColor& initial) override;
    // Through Note when set (the window's own note, so every message looks alike), else a
    // plain Qt message box.
    void ShowMessage(QWidget* parent, const QString& text) override;

    std::function<void(const QString& text)> Note;
};
