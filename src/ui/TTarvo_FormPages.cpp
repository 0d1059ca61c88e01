// The controls of the four pages: captions, headings, texts, hints and the command labels,
// each connected to its handler.
#include "ui/TTarvo_Form.h"

#include "export/ExportPoints.h"
#include "project/TTarvo_Application.h"
#include "ui/AnimationPage.h"
#include "ui/ClickLabel.h"
#include "ui/CommandErrors.h"
#include "ui/ExportChoices.h"
#include "ui/FpsSpinBox.h"
#include "ui/KeyModeChoice.h"
#include "ui/PressEffect.h"
#include "ui/PreviewView.h"
#include "ui/TarvoLook.h"
#include "ui/UrlLabel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollBar>
#include <QStackedWidget>

#include <algorithm>

namespace {

// Sizes and colours come from TarvoLook.h; these are the places on the pages.
constexpr int kPageWidth = kTarvoPageWidth;
// The same distance serves as the left margin and, in the width sums, as the right one, so a width
// is worked out as kPageWidth less the start and less kMargin.
constexpr int kMargin = 14;
// The navigation band and the labels on it.
constexpr int kNavTop = 2;
// The band starts at y 0, not at kNavTop, so it ends at 2 + 26 = 28, while the labels on it start
// at 2 + 3 = 5.
constexpr int kNavHeight = 26;
constexpr int kNavLabelTop = kNavTop + 3;
constexpr int kNavGap = 24;
constexpr int kHeadingTop = 27;
// The right column of the Mesh Import page; the Export page's second column lines up with it.
constexpr int kRightColumn = 330;
// Second lines under a numbered command, and the caption beside a check box.
constexpr int kIndent = 22;
// Boxes are 20 pixels wide, which leaves a gap of 4 before the caption. The captions are separate
// plain labels, so a click on one does not switch the box.
constexpr int kBoxCaptionOffset = 24;
// The width of the Mesh Import page's left boxes: the base mesh edit and the frame list.
constexpr int kLeftBoxWidth = 212;
// One line of text or of a list of commands.
constexpr int kLineHeight = 20;

// One row per page, one column per target page. These are the object names of the navigation
// labels, which differ from page to page though the captions repeat.
const char* const kNavigationNames[4][4] = {
    {"Label1", "Label3", "Label4", "Label5"},
    {"Label2", "Label11", "Label12", "Label13"},
    {"Label14", "Label15", "Label16", "Label17"},
    {"Label18", "Label19", "Label20", "Label21"},
};
// The order is that of the columns above and of the handlers and hints in AddNavigationBar. The
// four lists are matched by index alone, so a change of order has to be made in all of them.
const char* const kPageCaptions[4] = {"Introduction", "Mesh Import", "Animation", "Export"};

// The page is made without a parent and handed to the stack, which takes ownership. Pages are
// appended, so the order in which the Build functions run decides the index of each page in the
// stack.
QWidget* NewPage(QStackedWidget* pages, const char* name)
{
    auto* page = new QWidget;
    page->setObjectName(QLatin1String(name));
    ApplyTarvoPalette(page);
    pages->addWidget(page);
    return page;
}

// The page owns the label, so the returned pointer needs no delete. Without a name the label
// cannot be looked up by findChild. The text format stays at Qt's automatic detection, so callers
// that show text from outside the program switch it to plain text themselves.
QLabel* AddText(QWidget* page, const QString& text, int x, int y, int width, int height,
                int pixelSize, bool bold, const char* name = nullptr)
{
    auto* label = new QLabel(text, page);
    if (name) label->setObjectName(QLatin1String(name));
    label->setFont(TarvoFont(pixelSize, bold));
    label->setGeometry(x, y, width, height);
    // Wrapping follows from the box: it is on only when the height is more than two text sizes.
    // The heading "System Requirements" is 22 high at size 15, and 22 > 30 is false, so it stays
    // on one line.
    label->setWordWrap(height > pixelSize * 2);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

// The box runs from x to the right margin of the page, whatever column the heading stands in. A
// caller that wants to place something beside the heading has to shrink it first, as the Mesh
// Import page does for "Key Frames".
QLabel* AddHeading(QWidget* page, const QString& text, int x, int y, int pixelSize)
{
    QLabel* heading =
        AddText(page, text, x, y, kPageWidth - x - kMargin, pixelSize + 10, pixelSize, true);
    // The height is the text size plus 10, so AddText would turn wrapping on for a size below 10.
    // Setting it here keeps a heading on one line at any size.
    heading->setWordWrap(false);
    return heading;
}

} // namespace

// Builds a bold label that acts as a button, sized to its caption. The handler is a member
// function without arguments. With nullptr nothing is connected, and the caller connects the click
// itself, as the recent project labels do. The size is fixed at the caption given here, so a label
// whose text changes later needs a width of its own.
TClickLabel* TTarvo_Form::AddCommand(QWidget* page, const char* name, const QString& caption,
                                     const QString& hint, int x, int y, int pixelSize,
                                     void (TTarvo_Form::*handler)())
{
    auto* label = new TClickLabel(caption, page);
    label->setObjectName(QLatin1String(name));
    label->setFont(TarvoFont(pixelSize, true));
    label->setToolTip(hint);
    label->setCursor(Qt::PointingHandCursor);
    // This has to follow the font and the caption, as both decide the width. Callers read width()
    // straight away to place the next item, so a later call would give them a wrong position.
    label->adjustSize();
    label->move(x, y);
    if (handler) {
        // The form is the context object of the connection, so Qt drops it when either the label
        // or the form is destroyed, and the captured pointer is not used after that.
        connect(label, &TClickLabel::clicked, this, [this, handler] {
            // After the close confirmation no command runs against the destroyed project.
            if (!Tarvo_App) return;
            RunCommand([this, handler] { (this->*handler)(); });
        });
    }
    return label;
}

// Puts the same band on each page: four page commands from the left and "Help" at the right.
// helpName has to be one of the names that OpenHelp looks for, or F1 finds no label on that page
// and does nothing.
void TTarvo_Form::AddNavigationBar(QWidget* page, int pageIndex, const char* const names[4],
                                   const char* helpName)
{
    // Made before the labels because siblings created later are drawn on top; a band made last
    // would cover them and take their clicks.
    auto* band = new QWidget(page);
    band->setObjectName(QStringLiteral("NavigationBand"));
    band->setGeometry(0, 0, kPageWidth, kNavTop + kNavHeight);
    band->setStyleSheet(TarvoNavigationBandStyle());

    // Indexed together with names, kPageCaptions and hints: entry i is the command that leads to
    // page i. The label of the shown page is connected as well.
    void (TTarvo_Form::*handlers[4])() = {&TTarvo_Form::Label1Click, &TTarvo_Form::Label3Click,
                                          &TTarvo_Form::Label4Click, &TTarvo_Form::Label5Click};
    const QString introductionHint = pageIndex == 0
                                         ? QStringLiteral("Goto the introduction page")
                                         : QStringLiteral("Go to the \"Introduction\" page");
    const QString hints[4] = {introductionHint, QStringLiteral("Go to the \"Mesh Import\" page"),
                              QStringLiteral("Go to the \"Animation\" page"),
                              QStringLiteral("Go to the \"Export\" page")};
    int x = kMargin;
    for (int i = 0; i < 4; ++i) {
        TClickLabel* label = AddCommand(page, names[i], QString::fromLatin1(kPageCaptions[i]),
                                        hints[i], x, kNavLabelTop, kTarvoCommandSize, handlers[i]);
        // The label of the page itself is white, the others black.
        TLabelPressEffect::SetFontColor(label, i == pageIndex ? Qt::white : Qt::black);
        // The position is carried forward from the real width of each label, so longer captions or
        // another font push the rest along. A first label 90 pixels wide puts the second at 14 +
        // 90 + 24 = 128.
        x += label->width() + kNavGap;
    }

    auto* help = new TUrlLabel(QStringLiteral("Help"), page);
    help->setObjectName(QLatin1String(helpName));
    help->setFont(TarvoCommandFont());
    help->setToolTip(QStringLiteral("View the \"Help\" pages"));
    help->adjustSize();
    // Right-aligned by hand: the width is only known after adjustSize, and the label then ends
    // exactly at the right margin. A later change of font or caption would need both steps again.
    help->move(kPageWidth - kMargin - help->width(), kNavLabelTop);
    // Connected here and not through AddCommand because the handler takes the clicked label as its
    // argument. OpenHelp runs the same handler for F1 and then opens the address itself, so the
    // two ways in have to be kept alike.
    connect(help, &TClickLabel::clicked, this, [this, help] {
        if (!Tarvo_App) return;
        RunCommand([this, help] { Help_ButtonClick(help); });
    });
}

// Only this page is laid out by measuring: the requirement lines are stacked by their real heights
// and the link below them follows. The project commands on the right stand at fixed places.
void TTarvo_Form::BuildIntroductionPage()
{
    TabSheet1 = NewPage(PageControl1, "TabSheet1");
    QWidget* page = TabSheet1;
    AddNavigationBar(page, 0, kNavigationNames[0], "Help_Button");

    AddHeading(page, QStringLiteral("Tarvo"), 48, 72, kTarvoHeadingSize);
    AddText(page, QStringLiteral("OBJ sequence to 3D Studio MAX, glTF, PC2 and MDD translator"), 50,
            116, 560, 24, kTarvoCommandSize, false);

    int y = 168;
    AddText(page, QStringLiteral("System Requirements"), 52, y, 400, 22, 15, true);
    y += 28;
    for (const char* line :
         {"- Linux (Debian 12 or newer) with an X11 or Wayland desktop",
          "- OpenGL drivers for the preview (Mesa's software renderer will do)",
          "- A numbered sequence of OBJ files, one per frame, as a figure-posing program or a 3D "
          "suite exports it",
          "- For the exports: 3ds Max (MAXScript and .3ds); a glTF 2.0 reader such as Blender, "
          "Godot, Unity, Unreal or three.js; or a point-cache reader (3ds Max, Blender, LightWave)",
          "- Memory: 12 bytes per vertex and frame, plus the base mesh (200,000 vertices over "
          "60 frames: 266 MB measured for tarvo-batch; the window's preview adds to it)",
          "- Disk space for the .dat file written beside each OBJ file (the same 12 bytes per "
          "vertex)"}) {
        // The height of two lines is provisional; the measured one replaces it below.
        QLabel* text = AddText(page, QString::fromLatin1(line), 64, y, 520, 2 * kLineHeight,
                               kTarvoPageTextSize, false);
        // Wrapping has to be on before the height is measured, otherwise the measure is that of a
        // single unbroken line and the longer entries are cut off.
        text->setWordWrap(true);
        // The height the text needs at the fixed width of 520 pixels, in whatever font was really
        // found on the system.
        text->setFixedHeight(text->heightForWidth(text->width()));
        // Three pixels separate the entries. The first starts at 168 + 28 = 196; if it is 34 high,
        // the next one starts at 196 + 34 + 3 = 233.
        y += text->height() + 3;
    }

    // Tarvo's home page is the help that comes with it (its address is set once the program's
    // folder is known).
    // The project file: on the right, beside the requirements' heading.
    AddCommand(page, "SaveProject_Label", QStringLiteral("Save Project"),
               QStringLiteral("Save the work (mesh, frames, key frames, export settings) as a "
                              "project file to open again (Ctrl+S)"),
               420, 72, kTarvoSmallCommandSize, &TTarvo_Form::SaveProjectClick);
    // Runs the same member function as Ctrl+O, under the same check that the project object
    // exists.
    AddCommand(page, "OpenProject_Label", QStringLiteral("Open Project"),
               QStringLiteral("Open a project file saved before (Ctrl+O)"), 420, 92,
               kTarvoSmallCommandSize, &TTarvo_Form::OpenProjectCommand);
    // Fills every slot of RecentProject_Labels with an empty, hidden label. The names count from 1
    // while the slots count from 0, and the rows are 16 pixels apart: slot 2 is
    // "RecentProject3_Label" at y 72 + 32 = 104.
    for (std::size_t i = 0; i < RecentProject_Labels.size(); ++i) {
        const std::string name = "RecentProject" + std::to_string(i + 1) + "_Label";
        TClickLabel* recent =
            AddCommand(page, name.c_str(), QString(), QString(), 530, 72 + static_cast<int>(i) * 16,
                       kTarvoSmallTextSize, nullptr);
        recent->setFont(TarvoFont(kTarvoSmallTextSize, false));
        recent->setProperty("PressEffect", false);
        // The label was sized for an empty caption, so code that fills it has to set its text and
        // "path", give it a new size and then show it.
        recent->hide();
        // No handler was passed to AddCommand because the click has to know which label it came
        // from. The label is captured by value, so each connection keeps its own after the loop
        // has moved on.
        connect(recent, &TClickLabel::clicked, this, [this, recent] {
            if (!Tarvo_App) return;
            // Read at the time of the click, not when the page is built, so one connection serves
            // whichever project the label stands for. The inner lambda holds its own copy of the
            // string, which stays valid if opening the project changes the label's property.
            const QString path = recent->property("path").toString();
            RunCommand([this, path] { OpenProject(path); });
        });
        RecentProject_Labels[i] = recent;
    }

    UrlLabel1 = new TUrlLabel(QStringLiteral("Tarvo's help: Help/index.html"), page);
    UrlLabel1->setObjectName(QStringLiteral("UrlLabel1"));
    UrlLabel1->setFont(TarvoFont(kTarvoSmallCommandSize, true));
    UrlLabel1->setToolTip(QStringLiteral("Visit the \"Tarvo\" home page"));
    TLabelPressEffect::SetFontColor(UrlLabel1, QColor(kTarvoLinkColor));
    UrlLabel1->adjustSize();
    // At least 408, lower only if the list needs the room: with y at 380 the link stays at 408,
    // with y at 420 it moves to 428.
    UrlLabel1->move(52, std::max(408, y + 8));
}

// A page of two columns at fixed places, the left one ending 8 pixels or more before kRightColumn.
// Most labels that show results start empty or with a placeholder and are kept in members, so that
// other code can fill them.
void TTarvo_Form::BuildMeshImportPage()
{
    TabSheet3 = NewPage(PageControl1, "TabSheet3");
    QWidget* page = TabSheet3;
    AddNavigationBar(page, 1, kNavigationNames[1], "UrlLabel2");

    // Left column: the starting mesh and the frame list.
    const int left = kMargin;
    // The text runs from 14 to 304 and so stays clear of the right column at 330.
    const int leftWidth = 290;
    AddHeading(page, QStringLiteral("Select Starting Mesh"), left, 38, kTarvoSectionHeadingSize);
    AddText(page,
            QStringLiteral("   Please select the mesh in which you would like the animation "
                           "start from. Typically, you would select the first OBJ file in the "
                           "sequence (eg. My_Figure_0.obj)"),
            left, 68, leftWidth, 48, kTarvoSmallTextSize, false);
    BaseMesh_Edit = new QLineEdit(page);
    BaseMesh_Edit->setObjectName(QStringLiteral("BaseMesh_Edit"));
    // The box only shows the base mesh. Typing is off, so its text cannot come to differ from what
    // was loaded through a command.
    BaseMesh_Edit->setReadOnly(true);
    BaseMesh_Edit->setGeometry(left, 120, kLeftBoxWidth, 22);
    BaseMesh_Edit->setStyleSheet(TarvoEditStyle());
    AddCommand(page, "Label33", QStringLiteral("Browse"),
               QStringLiteral("Load the first file of the animation sequence."),
               left + kLeftBoxWidth + 12, 121, kTarvoCommandSize, &TTarvo_Form::Label33Click);

    QLabel* keyFrames =
        AddHeading(page, QStringLiteral("Key Frames"), left, 156, kTarvoSectionHeadingSize);
    // The heading's box reaches across to the right margin by default. It is cut to its text here
    // because the frame label beside it is placed by this width: a heading 110 wide puts that
    // label at 14 + 110 + 16 = 140.
    keyFrames->adjustSize();
    // Beside the heading of the list it counts; room for a seven-digit number.
    const int firstFrameLeft = left + keyFrames->width() + 16;
    FirstFrame_Label =
        AddText(page, QString(), firstFrameLeft, 163, kRightColumn - 8 - firstFrameLeft,
                kLineHeight, kTarvoPageTextSize, false, "FirstFrame_Label");
    FirstFrame_Label->setToolTip(
        QStringLiteral("The file number counted as frame 0 of the animation."));
    FirstFrame_Label->hide();
    Morphs_lb = new QListWidget(page);
    // A row number is used directly as a frame index: the double-click in SetUpKeys passes the row
    // to ToggleFrame. The list therefore has to hold one row per frame in frame order; sorting or
    // leaving out rows would switch the wrong frames.
    Morphs_lb->setObjectName(QStringLiteral("Morphs_lb"));
    // Allows ranges with Shift and single rows with Ctrl, which the commands that work on the
    // selected key frames depend on.
    Morphs_lb->setSelectionMode(QAbstractItemView::ExtendedSelection);
    Morphs_lb->setGeometry(left, 186, kLeftBoxWidth, 206);
    Morphs_lb->setFont(TarvoFont(kTarvoTextSize, false));
    Morphs_lb->setStyleSheet(TarvoListStyle());
    ApplyTarvoPalette(Morphs_lb);
    AddCommand(page, "LoadMorph_Label", QStringLiteral("Load"),
               QStringLiteral("Click here to load in the animation sequence that was exported by "
                              "Poser"),
               left, 400, kTarvoCommandSize, &TTarvo_Form::LoadMorph_LabelClick);
    const QString reductionHint = QStringLiteral(
        "Here we display the reduction percentage based on the keyframes that are turned \"off\".");
    QLabel* reduction = AddText(page, QStringLiteral("Reduction"), left + 100, 403, 80, kLineHeight,
                                kTarvoPageTextSize, true, "Label103");
    reduction->setToolTip(reductionHint);
    OptimizePercent_Label = AddText(page, QStringLiteral("0%"), left + 180, 403, 60, kLineHeight,
                                    kTarvoPageTextSize, false, "OptimizePercent_Label");
    OptimizePercent_Label->setToolTip(reductionHint);
    // The width is what remains up to 8 pixels before the right column: 330 - 8 - 14 - 218 = 90,
    // so the label spans 232 to 322.
    KeyFrameCount_Label = AddText(page, QString(), left + 218, 403, kRightColumn - 8 - left - 218,
                                  kLineHeight, kTarvoPageTextSize, false, "KeyFrameCount_Label");
    KeyFrameCount_Label->setToolTip(
        QStringLiteral("The key frames (kept as loaded) of all frames; the others are drawn as "
                       "the blend of the key frames around them."));
    const QString errorHint = QStringLiteral(
        "The largest distance, averaged over the vertices, between a frame as posed and as the "
        "key frames around it draw it.");
    // The whole line below "Load": room for the value at any frame number.
    QLabel* largestError = AddText(page, QStringLiteral("Largest error"), left, 425, 100,
                                   kLineHeight, kTarvoPageTextSize, true, "LargestError_Caption");
    largestError->setToolTip(errorHint);
    LargestError_Value = AddText(page, QString(), left + 100, 425, kRightColumn - 8 - left - 100,
                                 kLineHeight, kTarvoPageTextSize, false, "LargestError_Value");
    LargestError_Value->setToolTip(errorHint);
    // The plain hint is kept as a property as well, so it can still be read after the tooltip has
    // been given another text.
    LargestError_Value->setProperty("hint", errorHint);

    // Right column: mesh modifications and frame options.
    const int right = kRightColumn;
    const int rightWidth = kPageWidth - right - kMargin;
    AddHeading(page, QStringLiteral("Mesh Modifications"), right, 38, kTarvoSectionHeadingSize);
    AddCommand(page, "Label32", QStringLiteral("1. Assign a name for the animation"),
               QStringLiteral("Here you can select a unique name for the animation as it will "
                              "appear in 3D Studio MAX"),
               right, 70, kTarvoSmallCommandSize, &TTarvo_Form::AniName_LabelClick);
    AniName_Label =
        AddCommand(page, "AniName_Label", QStringLiteral("<Name>"), QString(), right + kIndent, 88,
                   kTarvoSmallCommandSize, &TTarvo_Form::AniName_LabelClick);
    AniName_Label->setFont(TarvoFont(kTarvoSmallCommandSize, false));
    // The placeholder "<Name>" looks like a tag, and a name chosen by the user may too. As plain
    // text both are shown as they are written instead of being taken for markup.
    AniName_Label->setTextFormat(Qt::PlainText);
    // AddCommand sized the label for the placeholder, so a longer name would be cut off. It gets
    // the rest of the column instead.
    AniName_Label->setFixedWidth(rightWidth - kIndent);
    AniName_Label->setProperty("PressEffect", false);
    AddCommand(page, "Label37", QStringLiteral("2. Weld Identical Vertices"),
               QStringLiteral("This option allows you to weld the seams of the mesh together, "
                              "creating a smooth, continuous surface."),
               right, 110, kTarvoSmallCommandSize, &TTarvo_Form::Label37Click);
    // What the last weld did, under the scale (the weld's own line is full).
    WeldResult_Label = AddText(page, QString(), right + kIndent, 146, rightWidth - kIndent, 14,
                               kTarvoSmallTextSize, false, "WeldResult_Label");
    TClickLabel* scaleCommand =
        AddCommand(page, "Label38", QStringLiteral("3. Set Scaling Factor"),
                   QStringLiteral("This option allows you to scale the animation so it \"fits\" "
                                  "in the 3D Studio MAX environment."),
                   right, 130, kTarvoSmallCommandSize, &TTarvo_Form::Scale_LabelClick);
    // Placed by the real width of the command before it, so the factor follows the caption with a
    // gap of 12 pixels in any font. A click on either of the two runs the same handler.
    Scale_Label = AddCommand(page, "Scale_Label", QStringLiteral("x1"), QString(),
                             right + scaleCommand->width() + 12, 130, kTarvoSmallCommandSize,
                             &TTarvo_Form::Scale_LabelClick);
    Scale_Label->setFont(TarvoFont(kTarvoSmallCommandSize, false));
    // Room for factors longer than the "x1" the label was sized for.
    Scale_Label->setFixedWidth(80);
    Scale_Label->setProperty("PressEffect", false);

    AddHeading(page, QStringLiteral("Frame Options"), right, 158, kTarvoSectionHeadingSize);
    AddText(page,
            QStringLiteral("If the animation in question involves a relatively low resolution "
                           "figure and the animation is not too large, then ignore this section "
                           "completely and proceed to export the animation."),
            right, 188, rightWidth, 62, kTarvoSmallTextSize, false);
    AddCommand(page, "Label68", QStringLiteral("4. Auto Optimize"),
               QStringLiteral("Click here to optimize the animation file size. You can set the "
                              "detail quality via the slide bar to the left"),
               right, 254, kTarvoSmallCommandSize, &TTarvo_Form::Label68Click);
    AddText(page, QStringLiteral("Detail"), right + kIndent, 274, 60, 16, kTarvoSmallTextSize,
            true);
    QLabel* worst = AddText(page, QStringLiteral("Worst"), right + kIndent, 292, 44, 16,
                            kTarvoSmallTextSize, false, "Label101");
    worst->setToolTip(QStringLiteral("Reduce the detail level helps reduce redundant key frames."));
    KeyModes_ = new TKeyModeChoice(page, right + 150, 252);
    KeyModes_->WeightsChanged = [this](TWeightsMode weights) {
        // Stored before the refreshes below, so that the list and the preview are renewed with the
        // new mode already in place.
        Tarvo_App->Weights = weights;
        RefreshFrameList();
        // Both pointers are checked because this page is built before the preview exists: the
        // animation page and its view are added once there is a project object.
        if (AnimationPage_ && AnimationPage_->View()) AnimationPage_->View()->update();
    };
    Optimize_sb = new QScrollBar(Qt::Horizontal, page);
    Optimize_sb->setObjectName(QStringLiteral("Optimize_sb"));
    Optimize_sb->setRange(0, 100);
    Optimize_sb->setSingleStep(1);
    Optimize_sb->setPageStep(1);
    // Set before valueChanged is connected, so the starting value does not run ShowSliderValue
    // while the page is still being built.
    Optimize_sb->setValue(65);
    Optimize_sb->setGeometry(right + 66, 291, 166, 16);
    Optimize_sb->setToolTip(
        QStringLiteral("This slide bar adjusts the animation quality. Better detail results in "
                       "larger file size. Try to achieve around 50% reduction."));
    SliderValue_Label = AddText(page, QString(), right + kIndent, 307, rightWidth - kIndent, 14,
                                kTarvoSmallTextSize, false, "SliderValue_Label");
    SliderValue_Label->setToolTip(
        QStringLiteral("The slide bar's position, and how far a frame may stray from the blend of "
                       "its key frames at it (the mean over the vertices, in OBJ units) for the "
                       "greedy pass and the fewest key frames."));
    // valueChanged also fires when code moves the bar, not just the user, so the shown value
    // follows in both cases. It does not fire when the bar is set to the value it already has;
    // text that depends on anything else needs its own call to ShowSliderValue.
    connect(Optimize_sb, &QScrollBar::valueChanged, this, [this] {
        if (Tarvo_App) RunCommand([this] { ShowSliderValue(); });
    });
    QLabel* best = AddText(page, QStringLiteral("Best"), right + 238, 292, 44, 16,
                           kTarvoSmallTextSize, false, "Label102");
    best->setToolTip(
        QStringLiteral("Better detail results in a higher quality animation with a larger file "
                       "size."));

    // A local table that keeps name, caption, hint and handler of a command together. The numbers
    // are part of the captions, so moving an entry means renumbering the texts too.
    struct KeyFrameCommand {
        const char* name;
        const char* caption;
        const char* hint;
        void (TTarvo_Form::*handler)();
    };
    const KeyFrameCommand commands[] = {
        {"Label47", "5. Turn On Selected Key Frames",
         "This option turns on all of the keyframes that are selected in the box to the left",
         &TTarvo_Form::Label47Click},
        {"Label45", "6. Turn Off Selected Key Frames",
         "This option turns off all of the keyframes that are selected in the box to the left.",
         &TTarvo_Form::Label45Click},
        {"Label48", "7. Turn On Every [N] Key Frames",
         "This option turns on every Nth frame of the set that is selected in the box to the left",
         &TTarvo_Form::Label48Click},
        {"Label44", "8. Select All Key Frames",
         "This option selects all of the frames in the box to the left.",
         &TTarvo_Form::Label44Click},
        {"Label42", "9. Deselect All Key Frames",
         "This option unselects all of the frames in the box to the left.",
         &TTarvo_Form::Label42Click},
    };
    // The five commands are one line apart, at 322, 342, 362, 382 and 402. Another entry in the
    // table would start at 422.
    int y = 322;
    for (const KeyFrameCommand& command : commands) {
        AddCommand(page, command.name, QString::fromLatin1(command.caption),
                   QString::fromLatin1(command.hint), right, y, kTarvoSmallCommandSize,
                   command.handler);
        y += kLineHeight;
    }
}

// EnableAnimationKeys compares the shown page with TabSheet4 to decide whether Space, the arrows,
// Home and End work as shortcuts, so the page has to be kept in that member.
void TTarvo_Form::BuildAnimationPage()
{
    TabSheet4 = NewPage(PageControl1, "TabSheet4");
    AddNavigationBar(TabSheet4, 2, kNavigationNames[2], "UrlLabel3");
    AddHeading(TabSheet4, QStringLiteral("Animation"), kMargin, kHeadingTop, kTarvoHeadingSize);
    // The preview and its controls are added by TAnimationPage once the project object exists.
}

// The saved choices are put back before the signals that store or react to a choice are connected.
// That order matters for the format box, whose signal also fires on changes made by code.
void TTarvo_Form::BuildExportPage()
{
    TabSheet5 = NewPage(PageControl1, "TabSheet5");
    QWidget* page = TabSheet5;
    AddNavigationBar(page, 3, kNavigationNames[3], "UrlLabel4");
    AddHeading(page, QStringLiteral("Export the Animation"), kMargin, 40, kTarvoHeadingSize);

    const int textLeft = kMargin + 8;
    // The same inset on both sides: textLeft is 14 + 8 = 22, so the text is 44 pixels narrower
    // than the page.
    const int textWidth = kPageWidth - 2 * textLeft;
    AddText(page,
            QStringLiteral("    You may now export the animation. Its movement will look exactly "
                           "the same in every format as it does in the animation preview window, "
                           "so make sure that it looks good before exporting."),
            textLeft, 86, textWidth, 38, kTarvoPageTextSize, false);
    AddText(page,
            QStringLiteral("    For 3D Studio MAX, Tarvo will create a MAXScript file: to import "
                           "the animation into MAX, simply run the MAXScript file and it will do "
                           "everything for you. glTF (.glb, .gltf) carries the mesh with a morph "
                           "target per key frame for Blender, game engines and the web; a PC2 or "
                           "MDD point cache carries every frame for the .obj mesh written beside "
                           "it. Choose the format, click on Export and select a filename; the file "
                           "gets the chosen format's extension (.ms, .glb, .gltf, .pc2 or .mdd)."),
            textLeft, 128, textWidth, 86, kTarvoPageTextSize, false);

    AddText(page, QStringLiteral("Format:"), textLeft, 224, 60, kLineHeight, kTarvoPageTextSize,
            true);
    Format_Combo = new QComboBox(page);
    Format_Combo->setObjectName(QStringLiteral("Format_Combo"));
    for (const TExportFormat format : kExportFormats) {
        Format_Combo->addItem(ExportFilterOf(format));
        // The entry just added is the last one, so its index is count() - 1: after the first
        // format the count is 1 and the index 0. The tooltip belongs to the entry in the open
        // list; showReaders sets the one of the closed box.
        Format_Combo->setItemData(Format_Combo->count() - 1, ExportFormatReaders(format),
                                  Qt::ToolTipRole);
    }
    Format_Combo->setGeometry(textLeft + 62, 220, kRightColumn - textLeft - 62 - 12, 24);
    Format_Combo->setFont(TarvoFont(kTarvoTextSize, false));
    QLabel* readers = AddText(page, QString(), textLeft, 250, textWidth, 34, kTarvoTextSize, false,
                              "FormatReaders_Label");
    // Wrapping is set outright so that it does not depend on how the box height compares with the
    // text size in AddText.
    readers->setWordWrap(true);
    // Captures pointers by value, and the connection below copies the lambda, so it goes on
    // working after this function has returned.
    const auto showReaders = [this, readers] {
        readers->setText(ExportFormatReaders(SelectedExportFormat()));
        Format_Combo->setToolTip(readers->text());
    };
    // Needs the filled box, and runs before the connection so that putting back the old choice
    // does not count as a new one in ExportFormatChosen. As no signal reaches showReaders at this
    // point, it is called by hand next.
    RestoreExportFormat();
    showReaders();
    // Fires only when the index really changes, so choosing the same format again does nothing.
    // The description is renewed before ExportFormatChosen runs.
    connect(Format_Combo, &QComboBox::currentIndexChanged, this, [this, showReaders] {
        showReaders();
        ExportFormatChosen();
    });

    // The newer formats' timeline, beside the format; the script has its own.
    AddText(page, QStringLiteral("Frames per second (glTF, MDD):"), kRightColumn, 224, 200,
            kLineHeight, kTarvoPageTextSize, false);
    Fps_Spin = new TFpsSpinBox(page);
    // The value is used beyond the export: dropEvent passes it to DropCommand when files are
    // dropped on the window.
    Fps_Spin->setObjectName(QStringLiteral("Fps_Spin"));
    Fps_Spin->setGeometry(534, 220, 70, 24);
    // Has to come before the range and the value, because the spin box rounds both to its
    // decimals. With Qt's default of two, the lower limit of 0.001 would become 0.
    Fps_Spin->setDecimals(3);
    // The lower limit keeps the rate above zero, as times are frame number divided by rate: frame
    // 45 at 30 fps plays at 1.5 seconds. The range also has to precede the value, since Qt's
    // default upper limit of 99.99 would clamp a higher rate.
    Fps_Spin->setRange(0.001, 1000.0);
    Fps_Spin->setValue(static_cast<double>(kDefaultFps));
    Fps_Spin->setToolTip(QStringLiteral("Frame f of the animation plays at f / fps seconds"));

    // The compact glTF, beside the command; remembered like the format.
    Compact_cb = new QCheckBox(page);
    Compact_cb->setObjectName(QStringLiteral("Compact_cb"));
    Compact_cb->setGeometry(kRightColumn, 290, 20, 20);
    Compact_cb->setToolTip(QStringLiteral("glTF quantised and meshopt-compressed, for three.js, "
                                          "Babylon.js and Unity (glTFast)"));
    AddText(page, QStringLiteral("Compact (web and game engines)"),
            kRightColumn + kBoxCaptionOffset, 291, 220, kLineHeight, kTarvoPageTextSize, false);
    RestoreCompactChoice();
    // clicked comes from the user's action and not from setChecked, so restoring the choice does
    // not run CompactChosen.
    connect(Compact_cb, &QCheckBox::clicked, this, [this] { CompactChosen(); });

    // The same function as Ctrl+E, so both ways of exporting use the choices made on this page.
    AddCommand(page, "Label55", QStringLiteral("Export Animation"),
               QStringLiteral("Export the animation in the chosen format"), textLeft, 288,
               kTarvoCommandSize, &TTarvo_Form::Label55Click);

    // The MAXScript's own options.
    PreserveColors_cb = new QCheckBox(page);
    PreserveColors_cb->setObjectName(QStringLiteral("PreserveColors_cb"));
    PreserveColors_cb->setGeometry(textLeft, 318, 20, 20);
    AddText(page,
            QStringLiteral("Preserve Poser's diffuse color when a texture is applied (MAXScript)."),
            textLeft + kBoxCaptionOffset, 319, textWidth - kBoxCaptionOffset, kLineHeight,
            kTarvoPageTextSize, false);
    MotionBlur_cb = new QCheckBox(page);
    MotionBlur_cb->setObjectName(QStringLiteral("MotionBlur_cb"));
    MotionBlur_cb->setGeometry(textLeft, 342, 20, 20);
    AddText(page, QStringLiteral("Enable Motion Blur (MAXScript)"), textLeft + kBoxCaptionOffset,
            343, textWidth - kBoxCaptionOffset, kLineHeight, kTarvoPageTextSize, false);
    // With clicked instead of toggled, code can set the box to match a project without running the
    // handler as if the user had changed the option. The same holds for the motion blur box below.
    connect(PreserveColors_cb, &QCheckBox::clicked, this, [this] {
        if (Tarvo_App) RunCommand([this] { PreserveColors_cbClick(); });
    });
    connect(MotionBlur_cb, &QCheckBox::clicked, this, [this] {
        if (Tarvo_App) RunCommand([this] { MotionBlur_cbClick(); });
    });

    // What the last export wrote, until the next one.
    ExportResult_Label = AddText(page, QString(), textLeft, 366, textWidth, 32, kTarvoTextSize,
                                 false, "ExportResult_Label");
    ExportResult_Label->setWordWrap(true);
    // Keeps characters such as "<" and "&" in a file name or message from being read as markup.
    ExportResult_Label->setTextFormat(Qt::PlainText);

    AddHeading(page, QStringLiteral("Fini"), textLeft, 396, 24);
    AddText(page, QStringLiteral("Thank you for using Tarvo"), textLeft, 426, textWidth, 22, 14,
            false);
}
