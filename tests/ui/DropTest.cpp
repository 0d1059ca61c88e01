// Files dropped on the window load as the drop command decides; the window shows the result.
#include "ui/UiTestSupport.h"

#include "project/TTarvo_Application.h"

#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

namespace tarvo_ui_test {
namespace {

// Drops the local files at the middle of the window, as a file manager does.
void Drop(QWidget* window, const std::vector<std::filesystem::path>& paths)
{
    QMimeData data;
    QList<QUrl> urls;
    for (const auto& path : paths)
        urls.push_back(QUrl::fromLocalFile(QString::fromStdString(path.string())));
    data.setUrls(urls);
    const QPointF middle(window->width() / 2.0, window->height() / 2.0);
    QDragEnterEvent enter(middle.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(middle, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &drop);
}

} // namespace

TEST_F(WindowTest, DroppingAFolderLoadsItsTake)
{
    const std::filesystem::path take = Dir / "take";
    std::filesystem::create_directories(take);
    const char* quad = "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\nf 1 2 4\nf 1 4 3\n";
    for (int i = 0; i < 3; ++i)
        tarvo_test::WriteFileBytes((take / ("walk_" + std::to_string(i) + ".obj")).string(), quad);
    Prompts.Answer(true); // the note that the OBJ frames were converted
    Drop(Form.get(), {take});
    EXPECT_EQ(Form->App()->BaseMeshLoaded, 1);
    EXPECT_EQ(Rows(), (QStringList{"0    [ON]", "1    [ON]", "2    [ON]"}));
    EXPECT_EQ(Form->BaseMesh_Edit->text().toStdString(), (take / "walk_0.obj").string());
}

} // namespace tarvo_ui_test
