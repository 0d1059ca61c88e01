#pragma once
// The program's only window: four pages (Introduction, Mesh Import, Animation, Export) switched
// by the navigation labels at the top of each page, the progress bar along the bottom, and
// one handler per command that calls the project object and refreshes what the window shows.
#include "export/ExportFormats.h"
#include "ui/TarvoDialogs.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <array>
#include <cstdint>
#include <vector>

#include <memory>
#include <string>

class QCheckBox;
class QDragEnterEvent;
class QDropEvent;
class QComboBox;
class QDoubleSpinBox;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QScrollBar;
class QShortcut;
class QStackedWidget;
class QLabel;
class TAnimationPage;
class TClickLabel;
class THelpViewer;
class TKeyModeChoice;
struct TProjectFile;
class TLabelPressEffect;
class TPageGrowth;
class TTarvoGuiHost;
class TTarvo_Application;
class TTarvo_GetValue_Form;
class TUrlLabel;

class TTarvo_Form : public QWidget {
    Q_OBJECT
  public:
    // dialogs: the file, colour and message dialogs (Qt's own when null).
    explicit TTarvo_Form(std::unique_ptr<TTarvoDialogs> dialogs = nullptr,
                         QWidget* parent = nullptr);
    ~TTarvo_Form() override;

    // The project object; null once the user has confirmed closing the window.
    TTarvo_Application* App() const { return Tarvo_App.get(); }
    TTarvo_GetValue_Form* GetValueForm() const { return Tarvo_GetValue_Form; }
    TAnimationPage* AnimationPage() const { return AnimationPage_.get(); }
    TLabelPressEffect* PressEffect() const { return PressEffect_; }
    TTarvoDialogs& Dialogs() const { return *Dialogs_; }

    // Page switching.
    void Label1Click();
    void Label3Click();
    void Label4Click();
    void Label5Click();
    void Help_ButtonClick(TUrlLabel* label);
    // StartDirectory + "/Help/index.html".
    QString HelpPagePath() const;

    // Mesh Import.
    void Label33Click();
    void AniName_LabelClick();
    void Label37Click();
    void Scale_LabelClick();
    void LoadMorph_LabelClick();
    void Label68Click();
    void Label47Click();
    void Label45Click();
    void Label48Click();
    void Label44Click();
    void Label42Click();

    // Introduction.
    void SaveProjectClick() { SaveProject(); }

    // Export.
    void Label55Click();
    void PreserveColors_cbClick();
    void MotionBlur_cbClick();

    void RefreshMeshImportPage();
    void RefreshFrameList();

    // Key-frame changes can be undone one by one (Ctrl+Z), back to the last load.
    void UndoKeyFrames();
    bool CanUndoKeyFrames() const;
    // A double-click on a row: that frame on or off.
    void ToggleFrame(int row);
    // F1: the help of the shown page.
    void OpenHelp();

    // The project file: Save Project (asks a name the first time, or always with askName;
    // false when the user cancelled), Open Project (the open dialog, or path itself). A project
    // that cannot be opened changes nothing.
    bool SaveProject(bool askName = false);
    void OpenProjectCommand();
    void OpenProject(const QString& path);
    // Work that closing would lose: a base mesh loaded and not saved as it is now.
    bool HasUnsavedWork() const;
    QStringList RecentProjects() const;

    // Start folders of the file dialogs (ProgramDirectory + "Poser Exports" / "MAX Imports" at
    // start, then wherever the user last picked a file).
    QString BaseFile_InitialDir;
    QString Morphs_InitialDir;
    QString Export_InitialDir;
    QString Export_LastName;     // the name the last export was given, offered again
    int ProjectCompactBits_ = 0; // an opened project's compact grid (no control); 0: default

    // The Export page's format choice, remembered between runs.
    TExportFormat SelectedExportFormat() const;
    void SetSelectedExportFormat(TExportFormat format);
    void ExportFormatChosen();  // stores the choice for the next run
    void RestoreExportFormat(); // the choice of the last run
    void CompactChosen();       // the compact glTF choice, stored for the next run
    void RestoreCompactChoice();

    // Controls, named as their object names.
    QStackedWidget* PageControl1 = nullptr;
    QWidget* TabSheet1 = nullptr;
    QWidget* TabSheet3 = nullptr;
    QWidget* TabSheet4 = nullptr;
    QWidget* TabSheet5 = nullptr;
    QProgressBar* ProgressBar = nullptr;
    QLineEdit* BaseMesh_Edit = nullptr;
    QListWidget* Morphs_lb = nullptr;
    QLabel* OptimizePercent_Label = nullptr;
    QLabel* FirstFrame_Label = nullptr;   // beside the reduction; hidden while the first frame is 0
    QLabel* WeldResult_Label = nullptr;   // how many vertices the last weld merged
    QLabel* LargestError_Value = nullptr; // the largest interpolation error and its frame
    QLabel* KeyFrameCount_Label = nullptr; // "12 of 60 keys" beside the reduction
    QLabel* SliderValue_Label = nullptr;   // the slide bar's position and its tolerance
    TClickLabel* AniName_Label = nullptr;
    TClickLabel* Scale_Label = nullptr;
    QScrollBar* Optimize_sb = nullptr;
    QCheckBox* PreserveColors_cb = nullptr;
    QCheckBox* MotionBlur_cb = nullptr;
    QDoubleSpinBox* Fps_Spin = nullptr;   // frames per second of glTF and MDD
    QCheckBox* Compact_cb = nullptr;      // glTF for the web and game engines, remembered
    QComboBox* Format_Combo = nullptr;    // the export format, in kExportFormats' order
    QLabel* ExportResult_Label = nullptr; // the files the last export wrote, and their folder
    TUrlLabel* UrlLabel1 = nullptr;
    THelpViewer* HelpViewer() const { return HelpViewer_; }

  protected:
    void closeEvent(QCloseEvent* event) override; // FormCloseQuery
    void resizeEvent(QResizeEvent* event) override;
    // A folder, a frame of a take or a point cache dropped on the window loads it.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    bool FormCloseQuery();
    void BuildWindow();
    void BuildIntroductionPage();
    void BuildMeshImportPage();
    void BuildAnimationPage();
    void BuildExportPage();
    void AddNavigationBar(QWidget* page, int pageIndex, const char* const names[4],
                          const char* helpName);
    TClickLabel* AddCommand(QWidget* page, const char* name, const QString& caption,
                            const QString& hint, int x, int y, int pixelSize,
                            void (TTarvo_Form::*handler)());
    void ShowPage(QWidget* page);
    void SetUpKeys();
    void EnableAnimationKeys();   // on the Animation page only
    void RememberKeyFrames();     // an undo step before a key-frame change
    void ForgetKeyFrameChanges(); // frames loaded anew
    std::vector<uint8_t> KeyFrameSwitches() const;
    TProjectFile CurrentProject() const;
    std::string ProjectState() const; // the project's text, or empty without a base mesh
    void ShowProjectTitle();
    void RememberRecentProject(const QString& path);
    void ShowRecentProjects();
    void ShowSliderValue();
    // The controls that follow a larger window: the navigation bars, the frame list, the
    // Animation page's preview.
    void FollowGrowth();
    // The window's size, place and maximised state, as the user left them.
    void RestoreWindowPlacement();
    void RememberWindowPlacement() const;
    std::vector<bool> SelectedRows() const;
    // Asks before an export replaces files: every one of outputs that exists is listed.
    bool ConfirmReplacing(const std::vector<std::string>& outputs);
    QString DirectoryOf(const QString& path) const;

    std::unique_ptr<TTarvoDialogs> Dialogs_;
    std::unique_ptr<TTarvoGuiHost> Host_;
    std::unique_ptr<TTarvo_Application> Tarvo_App;
    std::unique_ptr<TAnimationPage> AnimationPage_;
    TTarvo_GetValue_Form* Tarvo_GetValue_Form = nullptr;
    TLabelPressEffect* PressEffect_ = nullptr;
    TKeyModeChoice* KeyModes_ = nullptr;       // beside "4. Auto Optimize"
    std::array<TPageGrowth*, 4> PageGrowth_{}; // one per page, owned by the page
    std::vector<QShortcut*> AnimationKeys_;
    THelpViewer* HelpViewer_ = nullptr;   // made when no browser showed the help
    QString ProjectPath_;                 // the project saved or opened last
    std::string SavedState_;              // its text then, to tell unsaved work
    std::vector<std::string> FrameFiles_; // the frame files loaded last, for the project
    std::array<TClickLabel*, 5> RecentProject_Labels{};
    float SliderReference_ = -1.0f; // the slide bar's 100 % (measured on demand; -1: not yet)
    std::vector<std::vector<uint8_t>> KeyFrameUndo_; // every frame's key switch, oldest first
};
